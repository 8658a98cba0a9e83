// The chat session routes (no method check of their own; replies 200 unless the body is bad):
//   /api/sessions  {ok: true, current, sessions: ListSessions(40)}
//   /api/session   POST {rename_id, title}: {ok: true, session, sessions} or {ok: false, reason}
//                  POST {switch_id}:        {ok: true, session} or {ok: false, reason}
//                  POST {new: true}:        {ok: true, session}
//                  anything else:           the bare SessionInfo of the current session
// A POST body is its first JSON value under the default cap; one that holds no JSON object
// (empty, malformed, null or another kind of value) gets 400 {"ok": false, "reason": "BAD_JSON"}, and a field of
// the wrong type counts as absent. The fields are tried in the order above (a non-blank
// rename_id first). A switch and a new session start the day-service notice before the reply.
#pragma once

namespace velkin {

class Desktop;
class RouteTable;

void registerSessionRoutes(RouteTable& table);

// Tells the day service that the conversation changed, in the background (the readers' tasks):
// when its port answers a 240 ms probe, posts {"action": "clear_session_threads"} to
// /api/phone/autonomy/rhythm (1.5 s). The result is ignored.
void notifyClearSessionThreadsAsync(Desktop& desk);

}  // namespace velkin
