/*
 * Builds the partner's view of the body-care document by allow-list: a fresh object receives only
 * named members, and nothing else is copied over. The input first loses private entries and pack
 * fields; care entries and directions are then filtered and rebuilt one by one, and the finished
 * view is scrubbed again. The smaller public functions are the steps of scrubPartnerComposableBody
 * and keep no state.
 */
#include "features/traces/composable_body_scrub.h"

#include "common/text.h"
#include "features/traces/v08_entry_list.h"
#include "living/kit/privacy_filter.h"

#include <algorithm>
#include <initializer_list>

namespace velkin {

namespace {

constexpr int kStripMaxDepth = 64;

// Names must be lower-case, since keys are folded before the lookup. The size must match the list:
// a larger one would leave empty names at the end, and an empty key would then count as a pack
// field.
constexpr std::array<std::string_view, 14> kBodyPackFields = {
    "packs",          "menstrual_cycle",     "nocturnal_emission",   "cycle_length_days",
    "active_days",    "day_in_cycle",        "in_active_window",     "discomfort_profile",
    "pre_symptom_enabled", "probability_permille", "sleep_activities", "pending_garment_care",
    "needs_supply_change", "current_feeling_cn"};

constexpr std::array<std::string_view, 6> kCompanionSides = {"self",        "user",        "owner",
                                                             "subject",     "local_owner", "subject_side"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& set, std::string_view value) {
  return std::find(set.begin(), set.end(), value) != set.end();
}

// The member's trimmed text when it is a string that is not blank; "" otherwise.
std::string nonBlank(const Json& object, std::string_view key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return {};
  return trimmed(it->get_ref<const std::string&>());
}

// A new entry of the named members that are non-blank strings, trimmed.
Json pickTexts(const Json& entry, std::initializer_list<std::string_view> keys) {
  // Members not named by the caller, blank texts and values that are not strings are all missing
  // from the result.
  Json out = Json::object();
  for (const std::string_view key : keys) {
    if (std::string text = nonBlank(entry, key); !text.empty()) out[std::string(key)] = std::move(text);
  }
  return out;
}

bool sharedObject(const Json& element) { return element.is_object() && !v08IsPrivateEntry(element); }

bool keepCare(const Json& element) { return sharedObject(element) && v08ComposableBodyPartnerOffered(element); }

// The side fields that decided whether the entry is kept are not copied into it.
Json rebuildCare(const Json& element) {
  return pickTexts(element, {"care_id", "care_kind", "note_cn", "created_at", "offered_at"});
}

Json rebuildDirection(const Json& element) {
  Json entry = pickTexts(element, {"direction_id", "label_cn", "title_cn", "summary_cn", "note_cn", "shared_at"});
  const std::string status = toLowerUnicode(nonBlank(element, "status"));
  // An unknown status is left out while the rest of the direction stays; a known one is written
  // trimmed and lower-case.
  if (contains(kV08DirectionStatuses, status)) entry["status"] = status;
  return entry;
}

// The shared care hint as the view keeps it; null when nothing of it may be shown.
Json careHint(const Json& source) {
  const auto it = source.find("shared_care_hint");
  if (it == source.end()) return nullptr;
  // A hint may be a plain text or an object. A blank text, an object left empty by the scrub, or
  // any other type gives null, and the caller then omits the member.
  if (it->is_string()) {
    std::string text = trimmed(it->get_ref<const std::string&>());
    return text.empty() ? Json(nullptr) : Json(std::move(text));
  }
  if (!it->is_object()) return nullptr;
  Json hint = scrubPartnerMapDeep(v08ComposableBodyStripPackDeep(*it, 0));
  return hint.empty() ? Json(nullptr) : hint;
}

}  // namespace

bool v08ComposableBodyIsPackField(std::string_view key) {
  // " Hidden_Mood" is folded to "hidden_mood" and so caught by its prefix; without the folding,
  // case or padding would let it through.
  const std::string k = toLowerUnicode(trimSpace(key));
  return k.starts_with("hidden_") || k.starts_with("private_") || contains(kBodyPackFields, k);
}

Json v08ComposableBodyStripPackDeep(const Json& value, int depth) {
  if (depth > kStripMaxDepth) return value;
  if (value.is_object()) {
    Json out = Json::object();
    for (const auto& [key, member] : value.items()) {
      // A pack field goes with its whole subtree; other members keep their key as it came.
      if (!v08ComposableBodyIsPackField(key)) out[key] = v08ComposableBodyStripPackDeep(member, depth + 1);
    }
    return out;
  }
  if (value.is_array()) {
    Json out = Json::array();
    for (const Json& element : value) out.push_back(v08ComposableBodyStripPackDeep(element, depth + 1));
    return out;
  }
  return value;
}

bool v08ComposableBodyPartnerOffered(const Json& entry) {
  // One companion side under any of these keys is enough: by "partner" with actor "Owner" gives
  // false. Values that are not strings are passed over, and an entry naming no side counts as the
  // partner's.
  for (const char* key : {"actor_side", "by", "author_side", "offered_by", "actor"}) {
    const auto it = entry.find(key);
    if (it == entry.end() || !it->is_string()) continue;
    if (contains(kCompanionSides, toLowerUnicode(trimSpace(it->get_ref<const std::string&>())))) return false;
  }
  return true;
}

Json v08ComposableBodyFilterCare(const Json& value) { return filterV08Entries(value, keepCare, rebuildCare); }

Json v08ComposableBodyFilterDirections(const Json& value) {
  return filterV08Entries(value, sharedObject, rebuildDirection);
}

Json scrubPartnerComposableBody(const Json& payload) {
  // Null stays null, whereas another value that is not an object still gives a view, with nothing
  // taken from it.
  if (payload.is_null()) return nullptr;
  // The private filter runs first because the strip removes every key beginning with "private_",
  // and a mark under such a name would be gone before entries were judged.
  Json source = v08ComposableBodyStripPackDeep(v08FilterPrivateDeepDepth(payload, 0), 0);
  if (!source.is_object()) source = Json::object();

  Json view = Json::object();
  for (const char* key : {"reason", "reason_code"}) {
    if (std::string text = nonBlank(source, key); !text.empty()) view[key] = std::move(text);
  }
  // Kept only as a real boolean; the string "true" is left out.
  if (const auto ok = source.find("ok"); ok != source.end() && ok->is_boolean()) view["ok"] = *ok;
  for (const char* key : {"schema", "status"}) {
    if (std::string text = nonBlank(source, key); !text.empty()) view[key] = std::move(text);
  }
  if (Json hint = careHint(source); !hint.is_null()) view["shared_care_hint"] = std::move(hint);
  // Declared outside the lambda, which returns a reference: a null created inside it would be gone
  // by the time the caller read it.
  const Json empty;
  const auto member = [&source, &empty](const char* key) -> const Json& {
    const auto it = source.find(key);
    return it == source.end() ? empty : *it;
  };
  view["recent_partner_care"] = v08ComposableBodyFilterCare(member("recent_partner_care"));
  // Left out when no direction survives, whereas recent_partner_care is assigned in every case.
  if (Json directions = v08ComposableBodyFilterDirections(member("day_directions")); !directions.empty()) {
    view["day_directions"] = std::move(directions);
  }

  view = v08ComposableBodyStripPackDeep(scrubPartnerMapDeep(view), 0);
  // These two must follow the strip above: "private_text_included" begins with "private_" and
  // would be removed if it were set earlier.
  view["view"] = "partner_default";
  view["private_text_included"] = false;
  return view;
}

}  // namespace velkin
