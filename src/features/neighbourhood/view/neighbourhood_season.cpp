/*
 * Holds a fixed set of season, festival and plant fields to known words, short safe texts and
 * counts. normaliseKeys drives it: it passes each listed value to a small function that returns
 * the normal form or nothing, and nothing deletes the key. v04KeepSeasonObservables finds the
 * places in a view and applies the matching normaliser to each. All changes are made in place, so
 * a caller that must keep its document has to pass a copy.
 */
#include "features/neighbourhood/view/neighbourhood_season.h"

#include "common/text.h"
#include "living/kit/partner_field_checks.h"
#include "living/kit/proxy_kit.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string_view>

namespace velkin {

namespace {

// These limits count runes, not bytes, so a Chinese note may have as many characters as an English
// one.
constexpr int kNoteRunes = 160;
constexpr int kResidueRunes = 40;
constexpr int kPlantStateRunes = 64;

constexpr std::array<std::string_view, 4> kSeasons = {"spring", "summer", "autumn", "winter"};
constexpr std::array<std::string_view, 5> kFestivalPhases = {"none", "upcoming", "active", "ended", "residual_traces"};

// What a normaliser makes of one value: its normal form, or nothing (the key goes).
using Normal = std::optional<Json>;

// Each present key of the object rewritten by normal, or deleted when normal rejects its value.
template <class Normalise>
void normaliseKeys(Json& object, std::initializer_list<std::string_view> keys, Normalise&& normal) {
  // Runs over the fixed names and looks each one up afresh, so erasing a member cannot upset the
  // iteration.
  for (const std::string_view key : keys) {
    const auto it = object.find(key);
    if (it == object.end()) continue;
    if (Normal kept = normal(*it)) {
      *it = std::move(*kept);
    } else {
      object.erase(it);
    }
  }
}

template <std::size_t N>
Normal oneOf(const Json& value, const std::array<std::string_view, N>& words) {
  if (!value.is_string()) return std::nullopt;
  // " Autumn " is stored as "autumn", while a word outside the list, such as "fall", is rejected
  // and its key deleted.
  std::string word = toLowerUnicode(trimSpace(value.get_ref<const std::string&>()));
  if (std::find(words.begin(), words.end(), word) == words.end()) return std::nullopt;
  return Json(std::move(word));
}

Normal safeText(const Json& value, int n) {
  if (std::optional<std::string> text = v04SeasonSafeString(value, n)) return Json(std::move(*text));
  return std::nullopt;
}

Normal safeNote(const Json& value) { return safeText(value, kNoteRunes); }

Normal safeTexts(const Json& value, int n) {
  // A value that is not a list loses its key, but a list whose elements all fail stays as an empty
  // list.
  if (!value.is_array()) return std::nullopt;
  Json kept = Json::array();
  for (const Json& element : value) {
    if (std::optional<std::string> text = v04SeasonSafeString(element, n)) kept.push_back(std::move(*text));
  }
  return kept;
}

Normal count(const Json& value) {
  const std::optional<std::int64_t> n = asInt64Value(value);
  // Zero is a valid count and stays; a negative number or a value that gives no integer removes
  // the key.
  if (!n || *n < 0) return std::nullopt;
  return Json(*n);
}

// When parent[key] is a list, each of its objects handed to normalise.
void normaliseEachObject(Json& parent, std::string_view key, void (*normalise)(Json&)) {
  const auto it = parent.find(key);
  if (it == parent.end() || !it->is_array()) return;
  // Elements go over unchecked because the normalisers passed here return at once on anything but
  // an object; such elements stay in the list as they are.
  for (Json& element : *it) normalise(element);
}

// When parent[outer] is an object whose inner member is an object, that handed to normalise.
void normaliseNested(Json& parent, std::string_view outer, std::string_view inner, void (*normalise)(Json&)) {
  const auto it = parent.find(outer);
  if (it == parent.end() || !it->is_object()) return;
  const auto nested = it->find(inner);
  if (nested != it->end() && nested->is_object()) normalise(*nested);
}

}  // namespace

std::optional<std::string> v04SeasonSafeString(const Json& value, int n) {
  if (!value.is_string()) return std::nullopt;
  // NULs go before the trim, so that spaces in front of a trailing NUL are trimmed too and a text
  // of only spaces and NULs counts as empty.
  const std::string text = trimmed(removeNul(value.get_ref<const std::string&>()));
  // Judged on the full text before it is cut, so a private-looking part beyond the limit still
  // rejects the value.
  if (text.empty() || v08MatterIDLooksPrivate(text)) return std::nullopt;
  // A negative n counts as 0; cast directly to size_t it would become a huge number and lift the
  // limit.
  return truncateRunes(text, static_cast<std::size_t>(std::max(n, 0)));
}

void v04NormalizeSeasonEcology(Json& object) {
  if (!object.is_object()) return;
  normaliseKeys(object, {"season"}, [](const Json& v) { return oneOf(v, kSeasons); });
  normaliseKeys(object,
                {"season_summary_cn", "season_phase", "season_phase_cn", "sunlight_window", "temperature_band_cn",
                 "public_trace_note_cn", "ecology_note_cn", "daylight_note_cn"},
                safeNote);
}

void v04NormalizeSeasonalFestival(Json& object) {
  if (!object.is_object()) return;
  normaliseKeys(object, {"phase"}, [](const Json& v) { return oneOf(v, kFestivalPhases); });
  normaliseKeys(object,
                {"title_cn", "summary_cn", "location_cn", "place_cn", "market_name_cn", "residue_note_cn",
                 "leftover_note_cn", "cleanup_note_cn"},
                safeNote);
  normaliseKeys(object, {"residue_objects"}, [](const Json& v) { return safeTexts(v, kResidueRunes); });
}

void v04NormalizePottedPlantSeason(Json& object) {
  if (!object.is_object()) return;
  normaliseKeys(object, {"seasonal_state"}, [](const Json& v) -> Normal {
    // Lower-cased so that "Budding" and "budding" reach readers as one state. Unlike the season,
    // the word is not checked against a list.
    if (Normal text = safeText(v, kPlantStateRunes)) return Json(toLowerUnicode(text->get_ref<const std::string&>()));
    return std::nullopt;
  });
  normaliseKeys(object, {"new_leaf_note_cn", "recovery_note_cn", "public_care_note_cn"}, safeNote);
  normaliseKeys(object, {"leaf_count", "wilt_recovered_count"}, count);
}

void v04KeepSeasonObservables(Json& view) {
  if (!view.is_object()) return;
  normaliseNested(view, "environment", "season_ecology", v04NormalizeSeasonEcology);
  normaliseNested(view, "public_life", "seasonal_festival", v04NormalizeSeasonalFestival);
  // No type check is needed here, since the normaliser ignores anything but an object; courtyard
  // below needs one because it is searched for a further member.
  if (const auto plant = view.find("potted_plant"); plant != view.end()) v04NormalizePottedPlantSeason(*plant);
  normaliseEachObject(view, "potted_plants", v04NormalizePottedPlantSeason);
  if (const auto courtyard = view.find("courtyard"); courtyard != view.end() && courtyard->is_object()) {
    normaliseEachObject(*courtyard, "plants", v04NormalizePottedPlantSeason);
  }
  normaliseEachObject(view, "plants", v04NormalizePottedPlantSeason);
}

}  // namespace velkin
