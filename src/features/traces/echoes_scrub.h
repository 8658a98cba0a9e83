// The partner's view of the emergent-echoes document: what has grown between the companion and
// the user, as far as the companion shared it. The document passes through as it came, except:
//
//   1. the v0.8 filter (private entries, hidden_/unshared_ members and private_count go);
//   2. the lists, each replaced by its filtered form (a value that is not a list becomes []):
//        future_self_questions, style_and_interest_sparks   always written   shared visibility
//        memory_reinterpretations                           always written   shared with partner
//        day_directions                                     when present     shared visibility
//        lingering_threads                                  when present     shared, active now
//        craft_genealogy                                    when present     shared tips, rebuilt
//        personal_rituals                                   when present     shared, rebuilt
//   3. score members go at every depth (v08EmergentStripScoreKeysDeep);
//   4. the program-wide subject-private walk (scrubPartnerMapDeep);
//   5. the stamp: view "partner_default", private_text_included false.
//
// Every entry filter keeps the list's order and only objects that v08IsPrivateEntry passes.
// "Cut to n" keeps the first n characters of the trimmed text.
#pragma once

#include "common/json.h"

#include <array>
#include <string_view>

namespace velkin {

// The hypothesis statuses a reinterpretation may carry (lower case).
inline constexpr std::array<std::string_view, 3> kV08HypothesisStatuses = {"open_question", "revised_by_observation",
                                                                          "confirmed"};
// The statuses a personal ritual may carry (lower case).
inline constexpr std::array<std::string_view, 5> kV08RitualStatuses = {
    "provisional_custom", "reused_variant", "faded_quietly", "technique_retained", "milestone_option"};

struct KeptEntry {
  Json entry{};
  bool kept = false;
};
// An object, not private, whose visibility (trimmed, any case) is "shared": kept as it is.
KeptEntry v08EmergentKeepSharedVisibility(const Json& value);

// The entries of shared visibility, unchanged.
Json v08EmergentFilterSharedVisibility(const Json& value);
// The entries of shared visibility whose active_now is true and whose status (trimmed, any case)
// is "active", unchanged.
Json v08EmergentFilterActiveSharedLingeringThreads(const Json& value);
// The reinterpretations whose shared_with_partner is true, rebuilt: the texts of the
// reinterpretation fields cut to their caps; hypothesis_status when it is one of the three;
// exact_page_known with exact_page_ref (cut to 24) only when exact_page_known is true; and
// shared_with_partner true.
Json v08EmergentFilterSharedWithPartner(const Json& value);
// The craft entries whose shared_tip_only is true, rebuilt from the craft fields (cut to their
// caps); an entry with no field left is dropped. The flag itself is not written.
Json v08EmergentFilterSharedCraftGenealogy(const Json& value);
// The rituals of shared visibility, rebuilt from the ritual fields (cut to their caps) and an
// allowed status, with omission_debt 0 and auto_declared_by_count false; an entry with nothing
// besides those two is dropped.
Json v08EmergentFilterSharedPersonalRituals(const Json& value);

// A copy without members whose name (trimmed, lower-cased) contains "score" or is favorability,
// intimacy or affinity. Levels 0 to 48 are walked; a container below level 48 is dropped (null),
// so no score member can pass under the walk.
Json v08EmergentStripScoreKeysDeep(const Json& value, int depth);

// The route's scrubber: null gives null; anything else gives the stamped view above (a value that
// is not an object is taken as {}).
Json scrubPartnerEmergentEchoes(const Json& document);

}  // namespace velkin
