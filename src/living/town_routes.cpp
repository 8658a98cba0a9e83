/*
 * Holds what the town routes share: reply writers, item name clean-up and the call that registers
 * each route group.
 */
#include "living/town_routes.h"

#include "common/error_text.h"
#include "common/text.h"
#include "server/request_helpers.h"

namespace velkin {

void writeTownPhoneReply(ReplyWriter& w, const PhoneReply& reply) {
  if (!reply.failed() && reply.doc) {
    writeJSON(w, 200, *reply.doc);
    return;
  }
  // Failure still answers 200; without an error text, the reason comes from "empty reply".
  writeJSON(w, 200, Json{{"ok", false}, {"reason", shortErr(reply.error.value_or("empty reply"))},
                         {"http_status", reply.status}});
}

void writeTownBadJSON(ReplyWriter& w) {
  writeJSON(w, 400, Json{{"ok", false}, {"error", "BAD_JSON"}, {"reason", "BAD_JSON"}});
}

std::string cleanCustomItemName(std::string_view name) {
  std::string kept;
  for (const char c : name) {
    // Line breaks vanish before blanks are joined: "red\nhat" becomes "redhat".
    if (c != '\r' && c != '\n' && c != '\0') kept.push_back(c);
  }
  const std::string line = collapseWhiteSpace(kept);
  if (runeCount(line) <= 40) return line;
  // The cut may end on a blank, hence the second trim.
  return trimmed(truncateRunes(line, 40));
}

void registerTownRoutes(PartnerRouteBindings& bindings) {
  registerOverviewRoute(bindings);
  registerShopRoutes(bindings);
  registerWorldActionRoute(bindings);
  registerWorldEditorRoutes(bindings);
  registerWorldgenRoutes(bindings);
}

}  // namespace velkin
