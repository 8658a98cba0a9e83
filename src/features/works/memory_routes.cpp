/*
 * Answers the memory endpoints either by relaying to the day service or by running Python against
 * the engine's stores. The insights read mixes both: a short probe decides whether the relayed
 * documents are fetched, while the engine dump runs on its own thread into the same GatheredReply.
 * The two key-only posts share one helper that checks a body and then discards it. Control checks
 * its fields first, then gathers paths and owner and leaves the work to runMemoryControl.
 */
#include "features/works/memory_routes.h"

#include "common/config_store.h"
#include "common/text.h"
#include "common/url_encoding.h"
#include "conversation/profile/backend_paths.h"
#include "conversation/profile/tavik_config.h"
#include "features/works/memory_snippets.h"
#include "features/works/relay_frame.h"
#include "features/works/works_routes.h"
#include "living/kit/phone_client.h"
#include "living/kit/phone_paths.h"
#include "platform/wsl_paths.h"
#include "server/desktop.h"
#include "server/request_helpers.h"

#include <array>
#include <future>

namespace velkin {

namespace {

using namespace std::chrono_literals;

// The probe runs before either read starts, so its wait adds to theirs: with the limits here an
// insights reply takes at most about 160 ms plus the longer of 5 s and 10 s.
constexpr std::chrono::milliseconds kDayProbe = 160ms;
constexpr std::chrono::milliseconds kDocumentLimit = 5s;
constexpr std::chrono::milliseconds kDumpLimit = 10s;
constexpr std::chrono::milliseconds kPostLimit = 10s;
constexpr std::chrono::milliseconds kControlLimit = 20s;
constexpr std::size_t kSearchRunes = 80;
constexpr std::string_view kLocalOwner = "local-owner";

// ---- /api/v05/memory/insights ----

// The search text: `query`, else `q`, trimmed and cut to 80 characters.
std::string insightsSearch(const Request& r) {
  // An empty `query` counts as absent, so "?query=&q=tea" searches for "tea". The cut comes before
  // insightsDocuments escapes the text, so it cannot split a percent escape.
  std::string search = relayQuery(r, "query");
  if (search.empty()) search = relayQuery(r, "q");
  return truncateRunes(search, kSearchRunes);
}

// Each pair is a reply key and the path read for it. The search narrows only the experiences; it
// is joined with "&" because the limit already opened the query string.
std::array<GatheredDocument, 4> insightsDocuments(const std::string& search) {
  std::string experiences = pathWithLimit(kMemoryExperiencesPath, 20);
  if (!search.empty()) experiences += "&query=" + queryComponentEscape(search);
  return {{{"memory", kMemoryPath},
           {"decisions", pathWithLimit(kDecisionsReviewPath, 15)},
           {"claims", kClaimsPath},
           {"experiences", std::move(experiences)}}};
}

// The engine's dump: its episodes and understandings on their own keys, and the whole of it.
void putDump(GatheredReply& reply, Json dump) {
  // Both lists are taken out before the dump is moved into "consolidated"; moving it first would
  // leave nothing to read here.
  reply.put("m1_episodes", dump.contains("episodes") ? dump["episodes"] : Json(nullptr));
  reply.put("m2_understandings", dump.contains("understandings") ? dump["understandings"] : Json(nullptr));
  reply.put("consolidated", std::move(dump));
}

void handleInsights(Desktop& desk, const Request& r, ReplyWriter& w, std::size_t) {
  const std::string search = insightsSearch(r);
  const Paths paths = pathsOf(desk);
  const bool online = desk.phone().dayServiceUp(kDayProbe);
  GatheredReply reply(Json{{"ok", true}, {"day_online", online}});
  // The task holds `paths` and `reply` by reference. Both are declared before the future, whose
  // destructor waits for the task, so they outlive it even if the gathering below throws.
  auto dump = std::async(std::launch::async, [&paths, &reply] {
    if (std::optional<Json> found = runMemoryDump(paths, kDumpLimit)) putDump(reply, std::move(*found));
  });
  if (online) gatherRelayDocuments(desk, reply, insightsDocuments(search), kDocumentLimit);
  // The wait has to come before reply.doc(), or the dump's keys could be missing from the answer.
  dump.get();
  writeJSON(w, 200, reply.doc());
}

// ---- /api/v05/memory/enable and /api/v05/claims/observe ----

// A post that carries nothing but a fresh operation key; the body only has to be an object (or
// nothing) within the cap.
void postKeyOnly(const Request& r, ReplyWriter& w, std::size_t cap, Desktop& desk, const std::string& path,
                 std::string_view keyPrefix) {
  if (!requireMethod(r, w, {"POST"})) return;
  // The null target means the body is only checked, so nothing the caller sent reaches the
  // upstream post.
  if (!decodeJSONObjectBody(w, r, static_cast<std::int64_t>(cap), true, static_cast<Json*>(nullptr))) {
    return writeRelayBadJSON(w);
  }
  writePhoneRelayReply(w, relayWrite(desk, path, Json::object(), keyPrefix, kPostLimit));
}

void handleEnable(Desktop& desk, const Request& r, ReplyWriter& w, std::size_t cap) {
  postKeyOnly(r, w, cap, desk, kMemoryEnablePath, "desk-mem-en");
}

void handleObserveClaims(Desktop& desk, const Request& r, ReplyWriter& w, std::size_t cap) {
  postKeyOnly(r, w, cap, desk, kClaimObservationsPath, "desk-claim-obs");
}

// ---- /api/v05/memory/control ----

struct ControlBody {
  std::string action, eventID, text;
};

void bindFields(RecordFields& fields, ControlBody& b) {
  fields.add("action", b.action).add("event_id", b.eventID).add("text", b.text);
}

// The id becomes one word of a space-separated command, so a blank inside it would blur where the
// id ends and the corrected text begins.
bool validEventID(std::string_view id) {
  return !id.empty() && id.find_first_of(" \t\r\n") == std::string_view::npos;
}

// The engine's owner; "local-owner" when it names none or its settings cannot be read.
std::string engineOwner(Desktop& desk, const Config& cfg) {
  const TavikRead tavik = ReadTavik(desk.wsl(), cfg);
  const std::string owner = trimmed(tavik.config.owner);
  return tavik.status.ok() && !owner.empty() ? owner : std::string(kLocalOwner);
}

void handleControl(Desktop& desk, const Request& r, ReplyWriter& w, std::size_t cap) {
  if (!requireMethod(r, w, {"POST"})) return;
  ControlBody b;
  if (!readRelayBody(r, w, cap, b)) return;
  const std::string eventID = trimmed(b.eventID);
  if (!validEventID(eventID)) return writeRelayRefusal(w, "缺少有效的记忆 ID");
  const std::string action = toLowerUnicode(trimSpace(b.action));
  // The snippet compares the action with "correct" exactly and treats every other value as a
  // delete, so nothing but these two lowercase words may pass.
  if (action != "delete" && action != "correct") return writeRelayRefusal(w, "不支持的操作");
  const std::string text = trimmed(b.text);
  if (action == "correct" && text.empty()) return writeRelayRefusal(w, "纠正内容不能为空");

  const Config cfg = desk.config().current();
  const MemoryControlInput input{.root = wslPath(cfg.root),
                                 .prof = wslPath(cfg.profile),
                                 .owner = engineOwner(desk, cfg),
                                 .act = action,
                                 .eid = eventID,
                                 .txt = text};
  writeJSON(w, 200, runMemoryControl(desk.py(), cfg, input, kControlLimit));
}

}  // namespace

void registerMemoryRoutes(PartnerRouteBindings& bindings) {
  bindRelay(bindings, "/api/v05/memory/insights", handleInsights);
  bindRelay(bindings, "/api/v05/memory/enable", handleEnable);
  bindRelay(bindings, "/api/v05/claims/observe", handleObserveClaims);
  bindRelay(bindings, "/api/v05/memory/control", handleControl);
}

}  // namespace velkin
