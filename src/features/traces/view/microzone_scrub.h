// The partner's view of the room's microzone ecology: the weather, window, lamp, the scent and
// sound of the room, why it stands out, and its spots (light, draft, shelter). The living-traces
// scrubber runs it on the document's microzone_ecology (top level and under data); the room stage
// calls it on its own.
#pragma once

#include "common/json.h"

#include <optional>

namespace velkin {

// A new object of, each only when the source member has the right type and is not blank:
// weather (cut to 40), window_state (16, not checked against a set), lamp_angle (24),
// aroma_cue_cn and sound_cue_cn (60); lamp_on and is_quiet_background (booleans);
// salient_reasons (v08PreviewEffects, when one is left); spots by key, each of light_quality,
// draft_state, shelter_exposure (32) and label_cn (60), kept when it has one. Only a source whose
// visibility is "shared" and that is no private entry adds preserved_work_ref (96),
// preserved_breakpoint_cn (120) and continuity_preserved (a boolean). Nothing else is carried
// over (no visibility, no stamp). nullopt for a value that is not an object and for one that gives
// no member at all (the room stage then tries the nested member).
std::optional<Json> scrubV08MicrozoneEcology(const Json& value);

}  // namespace velkin
