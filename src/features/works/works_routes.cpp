/*
 * Gathers the registrations of the shared-works route groups into one call, so that a caller binds
 * them all to the same table in one step.
 */
#include "features/works/works_routes.h"

#include "features/works/memory_routes.h"

namespace velkin {

void registerWorksRoutes(PartnerRouteBindings& bindings) {
  registerProjectRoutes(bindings);
  registerQuestionRoutes(bindings);
  registerStoreRoutes(bindings);
  registerReadingRoutes(bindings);
  registerAlbumRoutes(bindings);
  registerMemoryRoutes(bindings);
  registerSocialRoutes(bindings);
  registerShareRoutes(bindings);
  registerPracticeRoutes(bindings);
  registerResearchRoutes(bindings);
}

}  // namespace velkin
