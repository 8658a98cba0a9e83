// The room stage's own privacy pass, run after the program-wide partner filter
// (living/kit/privacy_filter.h) on every document the stage shows.
//
// Levels 0 to 64 are walked (the value handed in is level 0); deeper values pass as they are. In
// an object, a member goes when its name, trimmed and lower-cased, is "solo", "unshared_count" or
// "hidden_count", begins with "private_", "secret_" or "diary_ref", or is subject-private for the
// partner; "subject_private_drawer" holding an object becomes the fixed closed-drawer object,
// holding anything else it goes. An object whose zone_id is "subject_private_drawer" or whose
// storage_status is "PRIVATE" (trimmed, any case) is a private drawer: it shows item_count null and
// loses items, objects, entries and contents. Kept members keep their names exactly; list
// elements are never dropped; the input is never changed.
#pragma once

#include "common/json.h"

namespace velkin {

inline constexpr int kStagePrivacyMaxDepth = 64;

Json scrubStageExtraPrivacyDepth(const Json& value, int depth);

}  // namespace velkin
