/*
 * Hands six family descriptions, one after another, to bindV07Family, which puts them into the
 * caller's route table. A further family needs its header included above and a line of its own in
 * the function below.
 */
#include "features/neighbourhood/neighbourhood_routes.h"

#include "features/neighbourhood/builder_trylive_route.h"
#include "features/neighbourhood/clock_route.h"
#include "features/neighbourhood/ecology_route.h"
#include "features/neighbourhood/embodied_social_route.h"
#include "features/neighbourhood/v04_elastic_play_route.h"
#include "features/neighbourhood/v04_neighborhood_route.h"
#include "living/kit/v07_frame.h"

namespace velkin {

void registerNeighbourhoodRoutes(PartnerRouteBindings& bindings) {
  bindV07Family(bindings, ecologyFamily());
  bindV07Family(bindings, embodiedSocialFamily());
  bindV07Family(bindings, clockFamily());
  bindV07Family(bindings, v04NeighborhoodFamily());
  bindV07Family(bindings, v04ElasticPlayFamily());
  bindV07Family(bindings, builderTryLiveFamily());
}

}  // namespace velkin
