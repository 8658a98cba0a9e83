/*
 * Mounts the partner routes on a RouteTable, wrapping each handler with partnerSafeHandler.
 * Handlers are first gathered by pattern through bind(); registerV05Routes then walks the rows in
 * order, mounting its own and calling another registry's function where that registry's rows
 * begin. A row with no handler is skipped silently, so binding must be finished before
 * registration. Side routes come from a list of their own and are mounted one at a time.
 */
#include "living/kit/route_registry.h"

#include "living/kit/partner_safe_writer.h"

#include <algorithm>
#include <stdexcept>

namespace velkin {

namespace {

// Every row answers through the partner-safe writer: no handler of the table holds the bare one.
void mountRow(RouteTable& table, const PartnerRouteBindings& bindings, const PartnerRouteRow& row) {
  if (const Handler* handler = bindings.handlerFor(row)) {
    table.add(std::string(row.pattern), partnerSafeHandler(*handler, row.keptNames), row.bodyCap);
  }
}

// Mounts the bound rows of one registry, in table order.
void mountRows(RouteTable& table, const PartnerRouteBindings& bindings, PartnerRegistry registry) {
  for (const PartnerRouteRow& row : partnerRouteRows()) {
    if (row.registry == registry) mountRow(table, bindings, row);
  }
}

// There is no default case: a registry added to the enum without a case here would have none of
// its rows mounted by the walk.
void callRegistry(RouteTable& table, const PartnerRouteBindings& bindings, PartnerRegistry registry) {
  switch (registry) {
    case PartnerRegistry::V05: break;  // the caller's own rows
    case PartnerRegistry::V05Extra: return registerV05ExtraRoutes(table, bindings);
    case PartnerRegistry::V07: return registerV07Routes(table, bindings);
    case PartnerRegistry::V02Deep: return registerV02DeepRoutes(table, bindings);
    case PartnerRegistry::V05Stage: return registerV05StageRoutes(table, bindings);
    case PartnerRegistry::V09LivingAgency: return registerV09LivingAgencyRoutes(table, bindings);
  }
}

}  // namespace

void mountPartnerSideRoute(RouteTable& table, std::string_view pattern, Handler handler) {
  const auto routes = partnerSideRoutes();
  const auto route = std::find_if(routes.begin(), routes.end(), [pattern](const auto& r) { return r.pattern == pattern; });
  // Also guards the use of route->bodyCap below, which needs a found entry.
  if (route == routes.end()) throw std::logic_error("no partner side route " + std::string(pattern));
  table.add(std::string(pattern), partnerSafeHandler(std::move(handler)), route->bodyCap);
}

PartnerRouteBindings& PartnerRouteBindings::bind(std::string_view pattern, Handler handler) {
  const PartnerRouteRow* row = findPartnerRoute(pattern);
  if (row == nullptr) throw std::logic_error("no partner route " + std::string(pattern));
  // handlerFor() finds a shared row's handler through handlerPattern, so a handler is bound only
  // under the pattern that owns it.
  if (!row->sharedWith.empty()) {
    throw std::logic_error(std::string(pattern) + " takes the handler of " + std::string(row->sharedWith));
  }
  // emplace leaves the first handler in place when the pattern is already bound.
  if (!handlers_.emplace(std::string(pattern), std::move(handler)).second) {
    throw std::logic_error("partner route bound twice: " + std::string(pattern));
  }
  return *this;
}

const Handler* PartnerRouteBindings::handlerFor(const PartnerRouteRow& row) const {
  const auto it = handlers_.find(handlerPattern(row));
  return it == handlers_.end() ? nullptr : &it->second;
}

void registerV05Routes(RouteTable& table, const PartnerRouteBindings& bindings) {
  PartnerRegistry previous = PartnerRegistry::V05;
  for (const PartnerRouteRow& row : partnerRouteRows()) {
    if (row.registry == PartnerRegistry::V05) {
      mountRow(table, bindings, row);
    } else if (row.registry != previous) {
      // Called only at the first row of a run, because the registry's function mounts all its rows
      // itself: V05, V07, V07, V05 gives one registerV07Routes call. A registry's rows must
      // therefore stand together in the table, since a second run would add them all again.
      callRegistry(table, bindings, row.registry);
    }
    previous = row.registry;
  }
}

// registerV05Routes already reaches this and the registry functions below; calling one beside it
// would add the same rows twice.
void registerV05ExtraRoutes(RouteTable& table, const PartnerRouteBindings& bindings) {
  mountRows(table, bindings, PartnerRegistry::V05Extra);
}

void registerV07Routes(RouteTable& table, const PartnerRouteBindings& bindings) {
  mountRows(table, bindings, PartnerRegistry::V07);
}

void registerV02DeepRoutes(RouteTable& table, const PartnerRouteBindings& bindings) {
  mountRows(table, bindings, PartnerRegistry::V02Deep);
}

void registerV05StageRoutes(RouteTable& table, const PartnerRouteBindings& bindings) {
  mountRows(table, bindings, PartnerRegistry::V05Stage);
}

void registerV09LivingAgencyRoutes(RouteTable& table, const PartnerRouteBindings& bindings) {
  mountRows(table, bindings, PartnerRegistry::V09LivingAgency);
}

}  // namespace velkin
