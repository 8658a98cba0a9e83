// The partner generation's routes: one fixed table of the 95 patterns that the registries mount,
// in mounting order, each with the registry that mounts it and the route's body cap. Handlers are
// not in the table: each family binds its own (route_registry.h), and a row without a handler is
// not mounted. Every row answers through the partner-safe writer (partner_safe_writer.h); a row
// whose own contract shows the partner a member the key rule marks private names it in keptNames.
//
// Three handlers serve more than one pattern; such a row names the first pattern of its group in
// `sharedWith` and takes that pattern's handler.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace velkin {

enum class PartnerRegistry {
  V05,              // registerV05Routes: the core /api/v05 patterns, the /api/v08 four, honest UX
  V05Extra,         // registerV05ExtraRoutes
  V07,              // registerV07Routes
  V02Deep,          // registerV02DeepRoutes
  V05Stage,         // registerV05StageRoutes
  V09LivingAgency,  // registerV09LivingAgencyRoutes
};

struct PartnerRouteRow {
  std::string_view pattern;
  PartnerRegistry registry;
  std::size_t bodyCap;
  std::string_view sharedWith = {};  // the group's first pattern; empty for a row of its own
  std::span<const std::string_view> keptNames = {};  // trimmed, lower case; see above
};

inline constexpr std::size_t kPartnerRouteCount = 95;

// All rows, in mounting order.
std::span<const PartnerRouteRow> partnerRouteRows();
// The row of a pattern, or nullptr.
const PartnerRouteRow* findPartnerRoute(std::string_view pattern);
// The body cap of a pattern's row; a pattern outside the table is a programming error and throws
// std::logic_error.
std::size_t partnerRouteBodyCap(std::string_view pattern);
// The partner routes that their families mount themselves, beside the registries (the body-health
// reading, the window roof, the living world, the LAN bridge's control route), with their body
// caps; they are mounted with mountPartnerSideRoute (route_registry.h).
struct PartnerSideRoute {
  std::string_view pattern;
  std::size_t bodyCap;
};
std::span<const PartnerSideRoute> partnerSideRoutes();

// The pattern whose handler serves this row: sharedWith, else its own.
inline std::string_view handlerPattern(const PartnerRouteRow& row) {
  return row.sharedWith.empty() ? row.pattern : row.sharedWith;
}

}  // namespace velkin
