// The talk workbench's mode: the user and the companion side by side at the workbench. Entering
// parks the desk book as a bookmark, leaving hands it back and logs a short summary; deferred
// hours and the topics the companion has firmly refused decide whether a topic may be raised now
// from a channel. One state per process, in memory only (RoomStage, under the stage mode lock).
//
// Route /api/v05-stage/workbench-mode (body cap 65,536): GET answers the state (not the refused
// topics); POST {"action": enter | exit | check, ...} first merges refused topics and the deferred
// flag whatever the action, then acts. A summary naming a path or a secret is refused and nothing
// else changes. Undecodable bodies are 400 INVALID_JSON, other actions 400 UNKNOWN_ACTION.
#pragma once

#include <string>
#include <string_view>

namespace velkin {

class PartnerRouteBindings;

// "REMOTE_PHONE_MESSAGE" for a channel (trimmed, lower-cased) naming a phone messenger or a remote
// one, else "IN_ROOM_TOGETHER".
std::string classifyDesktopChannel(std::string_view channel);
// True for a summary that names a path ("/" or "\") or a secret ("secret" in any case).
bool isForbiddenWorkbenchSummary(std::string_view summary);

void bindWorkbenchModeRoute(PartnerRouteBindings& bindings);

}  // namespace velkin
