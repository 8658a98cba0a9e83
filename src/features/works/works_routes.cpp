#include "features/works/works_routes.h"

namespace velkin {

void registerWorksRoutes(PartnerRouteBindings& bindings) {
  registerProjectRoutes(bindings);
  registerQuestionRoutes(bindings);
  registerStoreRoutes(bindings);
}

}  // namespace velkin
