/*
 * Serves the chat session routes: one lists the sessions, the other renames, switches, starts or
 * describes one. handleSession decodes the body into a SessionRequest and runs the first action
 * whose field is set; the session functions do the file work, and the replies are built from what
 * they return or from a fresh reading. A switch or a new session also queues a notice to the day
 * service, which the reply does not wait for.
 */
#include "conversation/sessions/session_routes.h"

#include "common/config_store.h"
#include "common/error_text.h"
#include "common/record_decode.h"
#include "common/text.h"
#include "conversation/profile/backend_paths.h"
#include "conversation/sessions/chat_sessions.h"
#include "conversation/sessions/current_session.h"
#include "living/kit/phone_client.h"
#include "living/kit/phone_paths.h"
#include "server/desktop.h"
#include "server/request_helpers.h"
#include "server/route_table.h"

namespace velkin {

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kNoticeLimit = 1500ms;

// The defaults stand for absent fields and choose no action. A member of the wrong type is skipped
// and keeps its default, so {"new": "yes"} is answered like {}, with the current session.
struct SessionRequest {
  bool isNew = false;
  std::string switchID;
  std::string renameID;
  std::string title;
};

void bindFields(RecordFields& f, SessionRequest& r) {
  f.add("new", r.isNew).add("switch_id", r.switchID).add("rename_id", r.renameID).add("title", r.title);
}

OrderedJson sessionListJson(const std::vector<SessionInfo>& sessions) {
  OrderedJson list = OrderedJson::array();
  for (const SessionInfo& s : sessions) list.push_back(recordJson(s));
  return list;
}

OrderedJson okReply() {
  OrderedJson reply = OrderedJson::object();
  reply["ok"] = true;
  return reply;
}

// A refusal still has status 200, so a client must look at `ok` to tell it from success.
void writeRefused(ReplyWriter& w, const std::string& error) {
  writeJSON(w, 200, Json{{"ok", false}, {"reason", shortErr(error)}});
}

void renameSession(const Paths& paths, const SessionRequest& req, ReplyWriter& w) {
  if (const Status st = RenameSession(paths, req.renameID, req.title); !st.ok()) return writeRefused(w, st.error());
  OrderedJson reply = okReply();
  // RenameSession stores the title under the trimmed id, so the lookup has to trim as well to find
  // it. No notice is sent on this path, since a rename leaves the current session as it is.
  reply["session"] = recordJson(SessionInfoOf(paths, trimmed(req.renameID)));
  reply["sessions"] = sessionListJson(ListSessions(paths, kSessionListLimit));
  writeJSON(w, 200, reply);
}

void switchSession(Desktop& desk, const Paths& paths, const SessionRequest& req, ReplyWriter& w) {
  const Result<SessionInfo> info = SwitchSession(paths, req.switchID);
  if (!info.ok()) return writeRefused(w, info.error());
  // Comes after the error check, so a refused switch, which changes nothing, does not clear the
  // day service's threads.
  notifyClearSessionThreadsAsync(desk);
  OrderedJson reply = okReply();
  reply["session"] = recordJson(*info);
  writeJSON(w, 200, reply);
}

void startSession(Desktop& desk, const Paths& paths, ReplyWriter& w) {
  const std::string id = NewSession(paths);
  notifyClearSessionThreadsAsync(desk);
  OrderedJson reply = okReply();
  reply["session"] = recordJson(SessionInfoOf(paths, id));
  writeJSON(w, 200, reply);
}

void handleSession(Desktop& desk, const Request& r, ReplyWriter& w) {
  const Paths paths = pathsOf(desk);
  if (r.method == "POST") {
    SessionRequest req;
    RecordFields fields;
    // Binds the fields to req, which the decode below then fills; req therefore has to outlive
    // `fields`.
    bindFields(fields, req);
    // The shared reader lets a null first value through as "no fields"; here it is no object either.
    if (!decodeFirstJSONValue(w, r, kDefaultBodyCap, fields, WrongType::skipsMember) ||
        trimSpace(r.body).starts_with("null")) {
      return writeJSON(w, 400, Json{{"ok", false}, {"reason", "BAD_JSON"}});
    }
    // A blank rename_id falls through to the next action, but switch_id is tested untrimmed: "  "
    // goes to SwitchSession and is refused there as an invalid id.
    if (!trimSpace(req.renameID).empty()) return renameSession(paths, req, w);
    if (!req.switchID.empty()) return switchSession(desk, paths, req, w);
    if (req.isNew) return startSession(desk, paths, w);
  }
  // Reached by every method other than POST and by a POST that names no action, such as {}. This
  // reply has no `ok` member.
  writeJSON(w, 200, recordJson(SessionInfoOf(paths, CurrentSession(paths.host(), paths.config()))));
}

void handleSessions(Desktop& desk, const Request&, ReplyWriter& w) {
  const Paths paths = pathsOf(desk);
  OrderedJson reply = okReply();
  // Asked before the list is built, because this call may itself make the default session current.
  reply["current"] = CurrentSession(paths.host(), paths.config());
  reply["sessions"] = sessionListJson(ListSessions(paths, kSessionListLimit));
  writeJSON(w, 200, reply);
}

}  // namespace

void notifyClearSessionThreadsAsync(Desktop& desk) {
  // The task holds a reference to the desk's phone client, which must outlive it, and captures
  // nothing of the request.
  desk.readers().tasks().spawn("session.notice", [&phone = desk.phone()] {
    // The short probe spares the post when the service is down; with both limits used up, the task
    // waits about 1.74 s.
    if (!phone.dayServiceUp(kDayProbeLimit)) return;
    (void)phone.phonePostJSON(kAutonomyRhythmPath, Json{{"action", "clear_session_threads"}}, kNoticeLimit);  // ignored
  });
}

void registerSessionRoutes(RouteTable& table) {
  table.add("/api/session", handleSession);
  table.add("/api/sessions", handleSessions);
}

}  // namespace velkin
