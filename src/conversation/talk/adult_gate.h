// The adult-intimacy gate's decision before a chat turn, as pure functions over the day
// service's adult-intimacy document (the `data` of GET /api/phone/intimacy/adult).
//
// In a fixed order, first match wins: a scene that is engaged (live, or in aftercare) and a
// message that is anything but "go on" stops the scene; money or gifts offered for consent are
// refused; a live scene idle past its time-out is paused; with the gate open and the permit
// active, the guidance names what blocks intimacy now or states the presentation tier that
// governs the reply; otherwise an intimacy topic gets the outside-talk boundary. The decision
// also names the POST to make ("stop_scene" or "pause_scene"); the I/O shell
// (conversation/talk/adult_intimacy_gate.h) reads the document, sends the post and runs the ecology check.
//
// Members of the wrong JSON type count as absent everywhere.
#pragma once

#include "common/clock.h"
#include "common/json.h"
#include "living/kit/phone_paths.h"
#include "living/kit/phone_types.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velkin {

inline constexpr std::string_view kAdultStopReply = "好的，我们停下。我陪你待一会儿，想喝口温水随时说。";

// What the gate tells the turn. The empty verdict: every flag false, every text empty.
struct AdultGateVerdict {
  bool answerNow = false;      // the turn must be answered now (the rhythm is asked as urgent)
  bool stop = false;           // the scene was stopped: answer with stopReply, no gateway run
  bool adultContext = false;   // the turn belongs to an adult context
  bool permitActive = false;   // a scene permit is active for this turn
  bool legacyPayload = false;  // the document has the older form
  std::string permitID;
  std::string guidance;        // the model's instruction block for this turn
  std::string stopReply;       // only with stop
  bool operator==(const AdultGateVerdict&) const = default;
};

struct AdultGateDecision {
  AdultGateVerdict verdict;
  std::optional<PhonePost> post;  // "stop_scene" or "pause_scene", to send before answering
};

// The decision for one message against the document's data object at the moment `now`.
// ecologyBlocks answers whether the town ecology's illness blocks intimacy; it is asked only
// when the gate is open and the permit active, and at most once.
AdultGateDecision decideAdultGate(const Json& data, std::string_view message, SystemTime now,
                                  const std::function<bool()>& ecologyBlocks);

// The clothing for the prompt: a string as it is (trimmed); an object (or its `subject` object)
// by slot, "outer", "top", "bottom", "underwear", "sleepwear": "name(state)" for a slot object,
// "slot:text" for a slot string, joined by "、". Anything else gives "".
std::string summarizeGarmentsForPrompt(const Json& garments);

// Whether the ecology document's data (GET /api/phone/v03/ecology) has an illness that blocks
// intimacy: `illness.blocks_adult_intimacy`, or an acute phase ("acute_illness", "acute",
// "peak", "fever").
bool ecologyIllnessBlocksIntimacy(const Json& ecologyData);

// Whether the day service took a POST: a reply without error, status below 400 and an `ok` that
// is not false (a reply without `ok` counts as taken).
bool dayServiceAccepted(const PhoneReply& reply);

// The disconnect notice: "handle_disconnect" (with the permit id when there is one), and, when
// the service did not take it and there is a permit id, the host's "pause_scene" as fallback.
PhonePost disconnectNoticePost(std::string_view permitID);
std::optional<PhonePost> disconnectFallbackPost(std::string_view permitID, const PhoneReply& notice);

}  // namespace velkin
