/*
 * Answers the body-health request with one time-limited read of the day service and turns a read
 * without a document into a 200 reply that says unavailable.
 */
#include "living/runtime/body_health_route.h"

#include "living/kit/route_registry.h"
#include "living/kit/phone_client.h"
#include "living/kit/phone_paths.h"
#include "living/runtime/day_runtime.h"
#include "server/desktop.h"
#include "server/request_helpers.h"
#include "server/route_table.h"

namespace velkin {

namespace {

// A JSON null from the day service gives no document and no error of the client's.
constexpr const char* kNoDocument = "decode phone reply: not a JSON object";

void handleBodyHealth(Desktop& desk, const Request& r, ReplyWriter& w) {
  if (r.method != "GET") return writeJSON(w, 405, Json{{"ok", false}, {"error", "method_not_allowed"}});
  const PhoneReply reply = desk.phone().phoneGetJSON(kBodyHealthPath, desk.dayRuntime().timings().healthLimit);
  // Both tests are needed: a reply can lack a document without having failed, and value_or then
  // puts kNoDocument into the error field.
  if (reply.failed() || !reply.doc) {
    return writeJSON(w, 200, Json{{"ok", false}, {"available", false}, {"error", reply.error.value_or(kNoDocument)}});
  }
  writeDayDocumentAsIs(w, 200, *reply.doc);
}

}  // namespace

void registerBodyHealthRoute(RouteTable& table) { mountPartnerSideRoute(table, "/api/health", handleBodyHealth); }

}  // namespace velkin
