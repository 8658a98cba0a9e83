#include "features/inner/inner_routes.h"

#include "features/inner/adult_intimacy_route.h"
#include "features/inner/autonomy_rhythm_route.h"
#include "features/inner/emotional_tension_route.h"
#include "features/inner/sensory_character_route.h"
#include "features/inner/stance_containment_route.h"
#include "living/kit/route_registry.h"
#include "living/kit/v07_frame.h"

namespace velkin {

void registerInnerRoutes(PartnerRouteBindings& bindings) {
  bindV07Family(bindings, autonomyRhythmFamily());
  bindV07Family(bindings, emotionalTensionFamily());
  bindV07Family(bindings, stanceContainmentFamily());
  bindV07Family(bindings, adultIntimacyFamily());
  // Its own GET document and raw body; the row of /api/v07/character-pack shares this handler.
  bindings.bind(kSensoryCharacterPattern, handleV07SensoryCharacter);
}

}  // namespace velkin
