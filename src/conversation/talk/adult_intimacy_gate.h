// The adult-intimacy gate against the day service: reads the adult-intimacy document, decides
// (conversation/talk/adult_gate.h) and sends the decision's post; the ecology's illness check; and the
// notice sent when the page goes away in the middle of a turn.
//
// Nothing here fails a turn or waits long: a closed day port (one 240 ms probe), a slow, broken
// or unexpected reply all give the empty verdict. Limits: document 0.9 s, ecology 0.5 s (with
// its own probe), stop 1.8 s, idle pause 1.2 s, so a gate costs at most about 2.9 s. A stop the
// service did not take keeps the stop verdict (the partner asked for it), is logged without the
// message text and is sent once more on a background task of the caller's group, so that the
// scene does not silently stay active.
#pragma once

#include "common/task_group.h"
#include "conversation/talk/adult_gate.h"
#include "living/kit/phone_client.h"

#include <string>
#include <string_view>

namespace velkin {

// The verdict for the partner's message; `background` runs the stop's one retry.
AdultGateVerdict evaluateAdultIntimacyBeforeTalk(PhoneClient& phone, std::string_view message, TaskGroup& background);

// Whether the town ecology's illness blocks intimacy now; false when the service cannot say.
bool isV03EcologyBlockingIntimacy(PhoneClient& phone);

// The disconnect notice, on the caller's thread (the chat routes run it on a background task):
// "handle_disconnect", then the host's "pause_scene" when the service did not take it and a
// permit id is known.
void notifyAdultDisconnect(PhoneClient& phone, std::string_view permitID);

}  // namespace velkin
