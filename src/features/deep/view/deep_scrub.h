// The partner's view of the five deep modules' documents (agency depth, cross-modal perception,
// runtime migration and governance, common ground, recall projection).
//
// Every route scrubber:
//  - takes any value and never changes it; null in gives null out, any other value an object;
//  - walks the value with v02WalkScrub and its own extra private names (path keys on, except for
//    agency depth); a walk that withholds the whole document leaves an empty object;
//  - rewrites its closure sections (closure_scrub.h) in its own copy;
//  - stamps view "partner_default" and private_text_included false, whatever the day service sent;
//  - ends in scrubPartnerMapDeep, which cuts everything nested below level 64.
// Besides the deep routes, the room display reads through scrubPartnerV02Crossmodal and the
// proactive outreach through scrubPartnerV02CommonGround.
#pragma once

#include "common/json.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velkin {

// The shared walk. Withheld objects (unshared or private entries, closure_scrub.h) become null
// and are dropped from their parent object or list; keys that are subject-private, private by
// isV04PrivateKeyName with the extra names, or (with pathKeys) path keys are dropped; a member
// that was null stays null. In every object the count and visible_count members, where present,
// are set to the length of the last of the twelve counted lists (items, entries, list,
// preferences, parked_conflicts, open_incubations, second_order_rules, palette_studies,
// reading_uncertainty_marks, studies, marks, options) that it holds. Values below level 64 are
// handed on unchanged.
Json v02WalkScrub(const Json& value, std::span<const std::string_view> extraLowerCase, bool pathKeys, int depth);

// Regrets withheld: regret_reflections is always an empty list and regret_reflections_withheld
// true; the six agency sections hold only what the companion shared.
Json scrubPartnerV02AgencyDepth(const Json& doc);
// No file paths, raw images or hashes at any depth; the unshown box as its public items only;
// unsafe album ids removed; audio_note_count matching the audio notes shown.
Json scrubPartnerV02Crossmodal(const Json& doc);
// No key material or private paths; the decay matrix and the scorecard shown (walked) even when
// the document around them is withheld, unless they are withheld themselves; the chatless review
// as scrubPartnerV02ChatlessReview gives it.
Json scrubPartnerV02RuntimeMigration(const Json& doc);
// Items that are PRIVATE_UNSHARED gone (the counts follow); the closure sections and the contact
// directory cut.
Json scrubPartnerV02CommonGround(const Json& doc);
// No verbatim text, cognition summary or archive path.
Json scrubPartnerV02RecallProjection(const Json& doc);

// A string that, trimmed, is 1 to 96 characters of [a-z0-9_.:-] starting with a letter or digit,
// holds no "..", and does not speak of a leak, a private or a secret thing (any case): the
// trimmed id.
std::optional<std::string> isSafePartnerAlbumID(const Json& value);
// In every object at any depth, an album_id member is replaced by its safe trimmed form or
// removed.
void sanitizeCrossmodalAlbumIDs(Json& value);

}  // namespace velkin
