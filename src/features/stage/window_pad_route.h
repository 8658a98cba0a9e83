// The window pad: a draft that stays on this machine (window_pad.json) until the user folds a
// one-line note of it into the companion's room as a partner trace on the day service, and takes
// it back. The pad-store lock is held around each load and each load-change-save, never while the
// day service is asked; a fold or retract therefore reads the file again before it saves.
//
// A fold while the day service is down or does not answer leaves the pad as it was (the offline
// pad reply, 200); a refusal is passed on with the service's own status. A retract always returns
// the pad to not folded, whether or not the trace could be cleared upstream.
#pragma once

#include "common/json.h"
#include "server/reply_writer.h"
#include "server/request.h"

#include <string>

namespace velkin {

class Desktop;

inline constexpr std::size_t kMaxPadDraftChars = 600;
inline constexpr std::size_t kMaxPadNoteChars = 80;

void handleV05WindowRoofPad(Desktop& desk, const Request& r, ReplyWriter& w);

// The room object a note is pressed under, from a living-traces document's reachable objects:
// the first of desk_paperweight, home_desk, home_shelf, home_window that is offered; else the
// first offered id naming a paperweight, desk or table; else the first indoor one; else the first;
// else "home_desk".
std::string chooseWindowPadTraceObject(const Json& livingTraces);
// The same over the day service (3 s); "home_desk" when it is down or does not answer.
std::string resolveWindowPadTraceObjectID(Desktop& desk);

// The trimmed trace_id at the top level, else inside data; "" when neither is a non-blank string.
std::string extractLivingTraceID(const Json& reply);

}  // namespace velkin
