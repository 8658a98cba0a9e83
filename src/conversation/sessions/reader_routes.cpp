/*
 * Answers the read-only views of the desktop by turning each request into one call of a backend
 * reader and writing the record it returns as JSON. Each handler takes its paths from the desk
 * anew, so nothing is kept between requests. Limits and session ids that do not fit are replaced
 * rather than refused, and a reader's failure travels inside the record, with status 200.
 */
#include "conversation/sessions/reader_routes.h"

#include "common/decimal.h"
#include "common/record_decode.h"
#include "common/text.h"
#include "conversation/identity/identity_file.h"
#include "conversation/profile/backend_paths.h"
#include "conversation/sessions/chat_history.h"
#include "conversation/sessions/current_session.h"
#include "conversation/sessions/evidence_page.h"
#include "conversation/sessions/status_snapshot.h"
#include "server/desktop.h"
#include "server/request_helpers.h"
#include "server/route_table.h"

#include <limits>

namespace velkin {

namespace {

constexpr int kDefaultEvidenceLimit = 100;
constexpr int kDefaultHistoryLimit = 80;
constexpr int kMaxHistoryLimit = 300;

void handleSnapshot(Desktop& desk, const Request&, ReplyWriter& w) {
  const Paths paths = pathsOf(desk);
  Snapshot snap = Collect(paths);
  // The name and pronoun come from the identity file and are filled in after Collect; both reads
  // use the same Paths, hence the same settings.
  const Identity identity = ReadIdentity(paths.host(), paths.config());
  snap.name = identity.name;
  snap.pronoun = identity.pronoun;
  writeJSON(w, 200, recordJson(snap));
}

void handleEvidence(Desktop& desk, const Request& r, ReplyWriter& w) {
  // Any integer goes on; readEvidence itself keeps 1 to 500.
  const int limit = limitWithin(r.queryValue("limit"), std::numeric_limits<int>::min(),
                                std::numeric_limits<int>::max(), kDefaultEvidenceLimit);
  writeJSON(w, 200, recordJson(readEvidence(pathsOf(desk), limit)));
}

// The session a history request names, else the current one of the settings the process started
// with (the default session before they are known).
std::string historySession(Desktop& desk, const Request& r) {
  // Trimmed first because validSessionID checks the whole id: " abc " is accepted as "abc", while
  // "a b" falls through to the current session.
  const std::string asked = trimmed(r.queryOr("session"));
  if (validSessionID(asked)) return asked;
  const AppContext* ctx = desk.appContext();
  // This lookup can write: without a usable session file, CurrentSession makes the default session
  // current.
  return ctx ? CurrentSession(desk.wsl(), ctx->cfg) : std::string(kDefaultSessionID);
}

void handleHistory(Desktop& desk, const Request& r, ReplyWriter& w) {
  // A limit out of range is not clamped: 300 is kept, but 301 and 0 both give 80.
  const int limit = limitWithin(r.queryValue("limit"), 1, kMaxHistoryLimit, kDefaultHistoryLimit);
  writeJSON(w, 200, recordJson(readHistory(pathsOf(desk), historySession(desk, r), limit)));
}

}  // namespace

int limitWithin(std::optional<std::string_view> value, int low, int high, int fallback) {
  if (!value) return fallback;
  const std::optional<std::int64_t> n = parseDecimalInt64(*value);
  // The range is checked on the 64-bit number, before the cast, so 5000000000 gives the fallback
  // instead of being narrowed to some other int.
  return n && *n >= low && *n <= high ? static_cast<int>(*n) : fallback;
}

void registerReaderRoutes(RouteTable& table) {
  table.add("/api/snapshot", handleSnapshot);
  table.add("/api/evidence", handleEvidence);
  table.add("/api/history", handleHistory);
}

}  // namespace velkin
