// The registries of the partner generation: thin functions over the rows of partner_route_table.h
// that mount, in table order, every row whose handler a family has bound, and skip the others.
//
//   PartnerRouteBindings bindings;
//   registerStageAssetRoutes(bindings);      // each family binds its own rows
//   registerV05Routes(table, bindings);      // mounts the bound rows in the specified order
//
// registerV05Routes mounts its own rows and calls the other five registries where their rows
// begin, so the 95 patterns go in in the table's order. Each pattern is mounted at most once, with
// its row's body cap, and answers through the partner-safe writer (partner_safe_writer.h) with its
// row's kept names; a row that shares a handler takes the one bound to its group's first pattern.
#pragma once

#include "living/kit/partner_route_table.h"
#include "server/route_table.h"

#include <map>
#include <string>
#include <string_view>

namespace velkin {

class PartnerRouteBindings {
 public:
  // Binds the handler of a row (for a shared handler: of its group's first pattern). A pattern
  // outside the table, a row that takes another row's handler, or a second binding is a
  // programming error and throws std::logic_error.
  PartnerRouteBindings& bind(std::string_view pattern, Handler handler);
  // The handler that serves the row, or nullptr when its family has not bound one.
  const Handler* handlerFor(const PartnerRouteRow& row) const;

 private:
  std::map<std::string, Handler, std::less<>> handlers_;
};

// Mounts one of the partner side routes (partner_route_table.h) through the partner-safe writer,
// with its cap; a pattern that is not one of them is a programming error and throws
// std::logic_error.
void mountPartnerSideRoute(RouteTable& table, std::string_view pattern, Handler handler);

void registerV05Routes(RouteTable& table, const PartnerRouteBindings& bindings);
void registerV05ExtraRoutes(RouteTable& table, const PartnerRouteBindings& bindings);
void registerV07Routes(RouteTable& table, const PartnerRouteBindings& bindings);
void registerV02DeepRoutes(RouteTable& table, const PartnerRouteBindings& bindings);
void registerV05StageRoutes(RouteTable& table, const PartnerRouteBindings& bindings);
void registerV09LivingAgencyRoutes(RouteTable& table, const PartnerRouteBindings& bindings);

}  // namespace velkin
