/*
 * Binds the town's route groups and holds the reply and name helpers they share.
 */
#include "living/world/town_routes.h"

#include "common/text.h"
#include "living/kit/phone_relay.h"

namespace velkin {

void writeTownPhoneReply(ReplyWriter& w, const PhoneReply& reply) { writePhoneRelayReply(w, reply); }

void writeTownBadJSON(ReplyWriter& w) { writeRelayBadJSON(w); }

std::string cleanCustomItemName(std::string_view name) {
  std::string kept;
  for (const char c : name) {
    // These are removed, not turned into blanks, so "a\nb" becomes "ab".
    if (c != '\r' && c != '\n' && c != '\0') kept.push_back(c);
  }
  const std::string line = collapseWhiteSpace(kept);
  if (runeCount(line) <= 40) return line;
  // Cutting after 40 characters can leave a blank at the end, hence the second trim.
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
