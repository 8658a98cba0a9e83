/*
 * Builds the partner's view of two day-service documents by copying the data and then removing,
 * replacing or rebuilding parts of the copy. The pack is filtered by folded names, reshaped in its
 * active_pack and finally passed through the program-wide privacy walk. The sensory field loses
 * its counts and has its sound cards filtered to the shared ones. The shape helpers change the
 * JSON value they are given in place, so they are applied only to the copies.
 */
#include "features/inner/character_pack_view.h"

#include "common/text.h"
#include "living/kit/partner_view_shape.h"
#include "living/kit/privacy_filter.h"

#include <array>
#include <span>

namespace velkin {

namespace {

// ---- the character pack ----

// What the pack keeps from the partner: the companion's own seed and leanings, and (at the top
// level only) the raw document. Compared trimmed and lower-cased.
constexpr std::array<std::string_view, 8> kWithheld = {"sexual_seed",        "stances",           "orientation",
                                                       "solo_inclination",   "raw_subject_seed",  "optional_processes",
                                                       "private_note",       "raw_doc"};
// Takes the first seven names, which leaves out raw_doc, so raw_doc has to stay last in kWithheld.
// A name added before it needs this length raised too, or the active pack will not withhold the
// last of the names meant for it.
constexpr std::span<const std::string_view> kWithheldFromActivePack{kWithheld.data(), 7};

// Rebuilt from one member instead of erasing the others, so a member the day service adds later
// does not reach the partner by default.
void shapeBodySummary(Json& summary) { summary = Json{{"preset", jsonMemberOrNull(summary, "preset")}}; }

void shapeSeedSummary(Json& summary) {
  // The status is a constant whatever the input says: {"present": true, "effective_seed_status":
  // "CONFIRMED"} still shows DRAFT. The new object is complete before it replaces summary, so
  // present is read from the old value.
  summary = Json{{"present", jsonBool(summary, "present")},
                 {"effective_seed_status", "DRAFT"},
                 {"pack_never_confirms_seed", true}};
}

void shapeAccessory(Json& accessory) {
  Json shaped{{"kind", jsonMemberOrNull(accessory, "kind")},
              {"label", jsonMemberOrNull(accessory, "label")},
              {"mode", jsonMemberOrNull(accessory, "mode")}};
  const auto note = accessory.find("note");
  // Trimming only decides whether the note is blank; the text is copied with its outer spaces. The
  // type test comes first because get_ref needs a string.
  if (note != accessory.end() && note->is_string() && !trimSpace(note->get_ref<const std::string&>()).empty()) {
    shaped["note"] = *note;
  }
  // Replaces the entry last, because note still points into the old one until here.
  accessory = std::move(shaped);
}

void shapeActivePack(Json& pack) {
  // The names are withheld before the reshaping, so the helpers below work on a pack that has
  // already lost them.
  pack = copyWithoutFoldedMembers(pack, kWithheldFromActivePack);
  reshapeObjectMember(pack, "body_summary", shapeBodySummary);
  reshapeObjectMember(pack, "seed_summary", shapeSeedSummary);
  reshapeObjectEntries(pack, "everyday_accessories", shapeAccessory);
}

// ---- the sensory field ----

// The counts that would tell how much the companion keeps to itself.
void eraseCounts(Json& object) { eraseMembers(object, {"private_count", "total_count", "hidden_count", "unshared_count"}); }

// The shared cards of a list, each without its operation key and marked as a text card.
Json sharedCards(const Json& cards) {
  Json kept = Json::array();
  if (!cards.is_array()) return kept;
  for (const Json& card : cards) {
    // A card whose shared is missing or not true is dropped, so the default for an unmarked card
    // is to stay hidden.
    if (!card.is_object() || !jsonBool(card, "shared")) continue;
    Json shown = copyWithoutMembers(card, {"operation_key"});
    shown["medium"] = "text_sound_card";
    shown["has_audio_recording"] = false;
    kept.push_back(std::move(shown));
  }
  return kept;
}

void shapeSoundCards(Json& cards) {
  if (cards.is_array()) {
    cards = sharedCards(cards);
    return;
  }
  if (!cards.is_object()) return;
  eraseCounts(cards);
  const auto items = cards.find("items");
  // A missing items list becomes a null value, for which sharedCards returns an empty list.
  Json kept = sharedCards(items == cards.end() ? Json() : *items);
  // The size is taken before the next line moves the list away. It counts the kept cards only: of
  // five items with three shared, the partner sees 3.
  cards["visible_count"] = kept.size();
  cards["items"] = std::move(kept);
  cards["medium"] = "text_sound_card";
  cards["has_audio_recording"] = false;
}

}  // namespace

Json scrubPartnerCharacterPack(const Json& data) {
  if (!data.is_object()) return nullptr;
  Json view = copyWithoutFoldedMembers(data, kWithheld);
  view["subject_view"] = "partner_default";
  reshapeObjectMember(view, "active_pack", shapeActivePack);
  // The walk runs last so that it also covers the members reshaped above.
  return scrubPartnerMapDeep(std::move(view));
}

Json scrubPartnerSensoryField(const Json& data) {
  if (!data.is_object()) return nullptr;
  Json view = data;
  eraseCounts(view);
  view["view"] = "partner_default";
  view["subject_view"] = "partner_default";
  view["private_text_included"] = false;
  // Works through the iterator on the copy in view, so the caller's data keeps its private cards.
  if (const auto cards = view.find("sound_cards"); cards != view.end()) shapeSoundCards(*cards);
  reshapeObjectMember(view, "sound_cards_summary", eraseCounts);
  return view;
}

}  // namespace velkin
