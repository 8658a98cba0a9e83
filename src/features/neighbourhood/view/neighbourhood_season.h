// The season fields of the neighbourhood document held to what the partner may see: fixed words
// for the season and the festival's phase, short texts that do not look private, and plain counts.
// The neighbourhood's partner view (v04_neighborhood_scrub.h) runs them on its own copy; the room
// stage can run them on the documents it folds.
//
// A normaliser changes the object it is given, and only keys that are present: a value it accepts
// is rewritten in its normal form, one it rejects is deleted; every other key stays. Anything but
// an object is left alone.
//
//   season ecology   season: spring, summer, autumn or winter (trimmed, lower-cased);
//                    season_summary_cn, season_phase, season_phase_cn, sunlight_window,
//                    temperature_band_cn, public_trace_note_cn, ecology_note_cn,
//                    daylight_note_cn: safe texts of 160
//   festival         phase: none, upcoming, active, ended or residual_traces; title_cn,
//                    summary_cn, location_cn, place_cn, market_name_cn, residue_note_cn,
//                    leftover_note_cn, cleanup_note_cn: safe texts of 160; residue_objects: a
//                    list of the safe texts of 40 among its elements, in order
//   potted plant     seasonal_state: a safe text of 64, lower-cased; new_leaf_note_cn,
//                    recovery_note_cn, public_care_note_cn: safe texts of 160; leaf_count,
//                    wilt_recovered_count: integers of 0 or more (asInt64Value: 3.7 is 3)
#pragma once

#include "common/json.h"

#include <optional>
#include <string>

namespace velkin {

// A string that, NUL characters removed and trimmed, is not empty and does not look private
// (v08MatterIDLooksPrivate), cut to its first n characters; nullopt for anything else.
std::optional<std::string> v04SeasonSafeString(const Json& value, int n);

void v04NormalizeSeasonEcology(Json& object);
void v04NormalizeSeasonalFestival(Json& object);
void v04NormalizePottedPlantSeason(Json& object);

// The three normalisers at their places in a neighbourhood view: environment.season_ecology,
// public_life.seasonal_festival, potted_plant, and each object of potted_plants, plants and
// courtyard.plants (each place only when it holds an object, or a list, there).
void v04KeepSeasonObservables(Json& view);

}  // namespace velkin
