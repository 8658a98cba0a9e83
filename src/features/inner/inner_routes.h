// The inner-life routes: the partner proxies of the companion's autonomy rhythm, emotional
// tension, shared desk and adult-intimacy boundary (/api/v07/autonomy-rhythm,
// /api/v07/emotional-tension, /api/v07/stance-containment, /api/v07/adult-intimacy), each a
// family of the /api/v07 frame (living/kit/v07_frame.h), and of its character pack and sensory notes
// (/api/v07/sensory-character and /api/v07/character-pack, sensory_character_route.h).
#pragma once

namespace velkin {

class PartnerRouteBindings;

// Binds the five handlers to their rows of the partner route table, with the rows' body caps.
void registerInnerRoutes(PartnerRouteBindings& bindings);

}  // namespace velkin
