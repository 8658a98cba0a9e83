// The chat turn routes: a turn carried from the page to the companion and back.
//
//   POST /api/talk         body talkReq (conversation/talk/talk_records.h); the finished reply as talkResp
//   POST /api/talk/stream  the same turn as server-sent events ("data: {event, ...}" frames,
//                          upstream keepalives relayed), or a JSON error before the stream starts
//   POST /api/talk/stop    body {"run_id"}; asks the gateway to stop that run
//
// Bodies are read from their first JSON value (what follows it is ignored) under an 8 MiB cap.
// Around the gateway run each turn tells the day service that the partner has arrived (in the
// background), asks the turn gate (conversation/talk/turn_gate.h) how the turn goes, writes the turn hint,
// and after a completed run clears the urgent mailbox message it answered and records the
// reply's context (in the background). A streamed turn runs its gateway work inside the stream's
// producer, so a page that goes away ends it at once.
#pragma once

#include <cstddef>
#include <string>

namespace velkin {

class Desktop;
class RouteTable;

inline constexpr std::size_t kTalkBodyCap = 8u << 20;

void registerTalkRoutes(RouteTable& table);

// The conversation every turn continues: the current session of the settings loaded at start,
// "velkin-desktop" before they are set.
std::string turnSessionID(Desktop& desk);

}  // namespace velkin
