// The two routes that answer from the companion stores alone.
//   /api/v05/phrases          GET: the phrase book; POST {action, id, phrase, meaning, origin}:
//                             "delete" by id (else by phrase), anything else an upsert
//   /api/v05/action-receipts  any method, ?since_ms=&limit=: the latest action receipts
#include "common/decimal.h"
#include "common/error_text.h"
#include "common/text.h"
#include "features/works/relay_frame.h"
#include "features/works/works_routes.h"
#include "living/stores/companion_stores.h"
#include "server/desktop.h"
#include "server/request_helpers.h"

namespace velkin {

namespace {

struct PhraseBody {
  std::string action, id, phrase, meaning, origin;
};

void bindFields(RecordFields& fields, PhraseBody& b) {
  fields.add("action", b.action).add("id", b.id).add("phrase", b.phrase).add("meaning", b.meaning).add("origin", b.origin);
}

OrderedJson phraseList(bool ok, CompanionStores& stores) {
  OrderedJson reply = OrderedJson::object();
  reply["ok"] = ok;
  reply["items"] = companionRowsJson(stores.listSharedPhrases());
  return reply;
}

void changePhrase(Desktop& desk, const Request& r, ReplyWriter& w, std::size_t cap) {
  PhraseBody b;
  if (!readRelayBody(r, w, cap, b)) return;
  CompanionStores& stores = desk.companionStores();
  if (toLowerUnicode(trimSpace(b.action)) == "delete") {
    const std::string id = trimmed(b.id);
    const bool removed = stores.deleteSharedPhrase(id.empty() ? trimmed(b.phrase) : id);
    return writeJSON(w, 200, phraseList(removed, stores));
  }
  const Result<SharedPhraseEntry> saved = stores.upsertSharedPhrase(b.id, b.phrase, b.meaning, b.origin);
  if (!saved.ok()) return writeRelayRefusal(w, shortErr(saved.error()));
  OrderedJson reply = phraseList(true, stores);
  reply["entry"] = companionRowJson(*saved);
  writeJSON(w, 200, reply);
}

void handlePhrases(Desktop& desk, const Request& r, ReplyWriter& w, std::size_t cap) {
  if (!requireMethod(r, w, {"GET", "POST"})) return;
  if (r.method == "GET") return writeJSON(w, 200, phraseList(true, desk.companionStores()));
  changePhrase(desk, r, w, cap);
}

// A query number: absent, not a decimal integer, or 0 or less gives 0.
std::int64_t positiveQueryNumber(const Request& r, std::string_view name) {
  const auto n = parseDecimalInt64(relayQuery(r, name));
  return n && *n > 0 ? *n : 0;
}

void handleActionReceipts(Desktop& desk, const Request& r, ReplyWriter& w, std::size_t) {
  const std::int64_t since = positiveQueryNumber(r, "since_ms");
  const std::int64_t limit = positiveQueryNumber(r, "limit");  // 0: the default
  OrderedJson reply = OrderedJson::object();
  reply["ok"] = true;
  reply["items"] = companionRowsJson(desk.companionStores().listActionReceipts(since, limit));
  writeJSON(w, 200, reply);
}

}  // namespace

void registerStoreRoutes(PartnerRouteBindings& bindings) {
  bindRelay(bindings, "/api/v05/phrases", handlePhrases);
  bindRelay(bindings, "/api/v05/action-receipts", handleActionReceipts);
}

}  // namespace velkin
