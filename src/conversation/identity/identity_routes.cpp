/*
 * Serves reading and changing the identity and the persona text over HTTP. A POST handler takes
 * one copy of the settings, decodes the body, lets the store validate and write, and turns a
 * refusal into a reply; after success it schedules the gateway's reconfiguration and answers
 * without waiting for it. A rename also starts a background task that reports the new identity to
 * the day service. The store has finished writing by then, so nothing that fails afterwards undoes
 * the change.
 */
#include "conversation/identity/identity_routes.h"

#include "common/config_store.h"
#include "common/error_text.h"
#include "common/record_decode.h"
#include "common/task_group.h"
#include "conversation/gateway/supervisor.h"
#include "conversation/identity/identity_store.h"
#include "conversation/profile/backend_paths.h"
#include "living/kit/phone_client.h"
#include "living/kit/phone_paths.h"
#include "server/desktop.h"
#include "server/request_helpers.h"
#include "server/route_table.h"
#include "server/shell_routes.h"

namespace velkin {

namespace {

using namespace std::chrono_literals;

// Applies to each post by itself, so a notice that needs both can take about eight seconds.
constexpr std::chrono::milliseconds kNoticeLimit = 4s;

void writeBadJSON(ReplyWriter& w) { writeJSON(w, 400, Json{{"ok", false}, {"reason", "BAD_JSON"}}); }

void writeRefused(ReplyWriter& w, const std::string& error) {
  writeJSON(w, 200, Json{{"ok", false}, {"reason", shortErr(error)}});
}

OrderedJson identityReply(const IdentityView& view) {
  OrderedJson reply = OrderedJson::object();
  reply["ok"] = true;
  reply["identity"] = recordJson(view);
  return reply;
}

// The gateway takes SOUL.md and the identity up when it starts.
void writeChangedAndReconfigure(Desktop& desk, ReplyWriter& w, const IdentityView& view) {
  desk.sup().ReconfigureLater(desk.config().current());
  OrderedJson reply = identityReply(view);
  reply["restarting"] = true;
  writeJSON(w, 200, reply);
}

void handleIdentity(Desktop& desk, const Request& r, ReplyWriter& w) {
  if (!requireMethod(r, w, {"GET", "POST"})) return;
  const Config cfg = desk.config().current();
  // The bare view, whereas /api/soul wraps the same view in {"ok", "identity"}.
  if (r.method == "GET") return writeJSON(w, 200, recordJson(ReadIdentityView(desk.wsl(), cfg)));
  std::string name;
  std::string pronoun;
  RecordFields body;
  body.add("name", name).add("pronoun", pronoun);
  if (!decodeFirstJSONValue(w, r, kDefaultBodyCap, body)) return writeBadJSON(w);

  // An empty value does not keep the current one: it is saved as "TA".
  const Result<IdentityView> view = WriteIdentity(desk.wsl(), cfg, name, pronoun);
  if (!view.ok()) return writeRefused(w, view.error());
  // The view was read back after the write, so this is the trimmed name.
  syncWindowTitle(desk, view->identity.name);
  // On the readers' tasks, which the desktop joins before the phone client goes.
  desk.readers().tasks().spawn("identity.notice",
                               [&phone = desk.phone(), identity = view->identity] {
    // Works on a copy of the identity, since the view ends with the handler.
    notifyDayServiceOfIdentity(phone, identity);
  });
  writeChangedAndReconfigure(desk, w, *view);
}

void handleSoul(Desktop& desk, const Request& r, ReplyWriter& w) {
  if (!requireMethod(r, w, {"GET", "POST"})) return;
  const Config cfg = desk.config().current();
  if (r.method == "GET") return writeJSON(w, 200, identityReply(ReadIdentityView(desk.wsl(), cfg)));
  std::string content;
  bool reset = false;
  bool resetTemplate = false;
  RecordFields body;
  body.add("content", content).add("reset", reset).add("reset_template", resetTemplate);
  if (!decodeFirstJSONValue(w, r, kDefaultBodyCap, body)) return writeBadJSON(w);

  // Either flag resets, and content is then ignored, however long or blank.
  const Result<IdentityView> view = WriteSOUL(desk.wsl(), cfg, content, reset || resetTemplate);
  if (!view.ok()) return writeRefused(w, view.error());
  writeChangedAndReconfigure(desk, w, *view);
}

}  // namespace

void notifyDayServiceOfIdentity(PhoneClient& phone, const Identity& identity) {
  if (!phone.dayServiceUp(kDayProbeLimit)) return;
  Json notice = {{"action", "update_identity"}, {"display_name", identity.name}, {"pronouns", identity.pronoun}};
  const PhoneReply first = phone.phonePostJSON(kCharacterPackPath, notice, kNoticeLimit);
  if (!first.doc) return;
  // A reply without "ok" counts as accepted: 200 with {} ends here, while 200 with {"ok": false}
  // or 404 with a JSON body goes on to the second post.
  if (first.status < 400 && jsonBool(first.doc->members(), "ok", true)) return;
  notice["action"] = "update_pack";
  (void)phone.phonePostJSON(kCharacterPackPath, notice, kNoticeLimit);
}

void registerIdentityRoutes(RouteTable& table) {
  table.add("/api/identity", handleIdentity);
  table.add("/api/soul", handleSoul);
}

}  // namespace velkin
