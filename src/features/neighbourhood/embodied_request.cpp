/*
 * Normalises what the page sends for contacts, presence, pantry restocks and loans into the words
 * and ranges used in the outgoing request. Each rule reads the body through small helpers that
 * turn a missing or wrongly typed member into "" or no value, then either accepts a newly built
 * fragment or refuses with a code. The last three functions work on the rebuilt request instead
 * and derive an older form of it; two of them return null when there is no such form to send.
 */
#include "features/neighbourhood/embodied_request.h"

#include "common/text.h"
#include "living/kit/proxy_kit.h"

#include <array>
#include <string_view>
#include <utility>

namespace velkin {

namespace {

struct WordMap {
  std::string_view word;
  std::string_view meaning;
};

// Keys must be lower case, because wordOf folds the input before the lookup. Adding a synonym
// means adding a row and raising the array size.
constexpr std::array<WordMap, 10> kDecisions = {{{"accept", "accept"},
                                                 {"accepted", "accept"},
                                                 {"decline", "decline"},
                                                 {"declined", "decline"},
                                                 {"reject", "decline"},
                                                 {"later", "later"},
                                                 {"defer", "later"},
                                                 {"gentle_defer", "later"},
                                                 {"shift", "gentle_shift"},
                                                 {"gentle_shift", "gentle_shift"}}};

constexpr std::array<WordMap, 8> kPresences = {{{"absent", "absent"},
                                                {"bed_side_user", "bed_side_user"},
                                                {"beside_bed", "bed_side_user"},
                                                {"beside_at_desk", "beside_at_desk"},
                                                {"beside_on_sofa", "beside_on_sofa"},
                                                {"same_room_apart", "same_room_apart"},
                                                {"doorway_shoe_zone", "doorway_shoe_zone"},
                                                {"at_entryway", "doorway_shoe_zone"}}};

// Keyed by the ingredient id after "egg" has become "eggs", and matched with its case kept.
constexpr std::array<WordMap, 10> kPantryCategories = {{{"rice", "staple"},
                                                        {"dried_noodles", "staple"},
                                                        {"eggs", "protein"},
                                                        {"tofu", "protein"},
                                                        {"milk", "protein"},
                                                        {"honey", "seasoning"},
                                                        {"tomato", "produce"},
                                                        {"scallion", "produce"},
                                                        {"seasonal_produce", "produce"},
                                                        {"tea_leaves", "tea_and_drink"}}};

constexpr std::array<WordMap, 3> kPantryUnits = {{{"eggs", "枚"}, {"honey", "勺"}, {"dried_noodles", "把"}}};

constexpr int kIngredientRunes = 64;
constexpr int kUnitNameRunes = 16;
constexpr std::int64_t kMaxUnits = 99;
constexpr std::int64_t kMaxLoanHours = 720;

// The default answer for an unknown word is empty, which the callers use as their refusal test, so
// no row may have an empty meaning.
template <std::size_t N>
std::string_view lookUp(const std::array<WordMap, N>& map, std::string_view word, std::string_view otherwise = {}) {
  for (const WordMap& entry : map) {
    if (entry.word == word) return entry.meaning;
  }
  return otherwise;
}

// The member's text when it is a string; "" otherwise.
std::string textOf(const Json& body, std::string_view key) {
  const auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The member as a word: its text trimmed and lower-cased.
std::string wordOf(const Json& body, std::string_view key) { return toLowerUnicode(trimSpace(textOf(body, key))); }

// The first of the members whose text is given (not blank), cleaned and cut to n.
std::string firstGiven(const Json& body, std::initializer_list<std::string_view> keys, int n) {
  for (const std::string_view key : keys) {
    // Cleaning happens before the test, so a label of spaces falls through to the title.
    std::string text = v04TruncateRunes(textOf(body, key), n);
    if (!text.empty()) return text;
  }
  return {};
}

std::optional<std::int64_t> integerOf(const Json& body, std::string_view key) {
  const auto it = body.find(key);
  return it == body.end() ? std::nullopt : asInt64Value(*it);
}

}  // namespace

RuleOutcome contactDecision(const Json& body) {
  const std::string_view decision = lookUp(kDecisions, wordOf(body, "decision"));
  if (decision.empty()) return RuleOutcome::refused("INVALID_CONTACT_DECISION");
  return RuleOutcome::accepted({{"decision", decision}});
}

RuleOutcome partnerPresenceMode(const Json& body) {
  std::string word = wordOf(body, "presence_mode");
  // The fallback applies to a blank presence_mode, not to an unknown one: "balcony" is refused
  // even when presence holds a valid word.
  if (word.empty()) word = wordOf(body, "presence");
  const std::string_view mode = lookUp(kPresences, word);
  if (mode.empty()) return RuleOutcome::refused("INVALID_PARTNER_PRESENCE");
  return RuleOutcome::accepted({{"presence_mode", mode}});
}

RuleOutcome pantryRestock(const Json& body) {
  std::string id = v04TruncateRunes(textOf(body, "ingredient_id"), kIngredientRunes);
  // An exact match after cleaning: "Egg" keeps its case, misses both pantry tables and gets
  // category "other" and unit 份.
  if (id == "egg") id = "eggs";
  const std::string label = firstGiven(body, {"label", "title"}, kIngredientRunes);
  std::optional<std::int64_t> units = integerOf(body, "units_added");
  // units is read when units_added gives no integer. An integer out of range does not fall back:
  // units_added 0 with units 5 is refused.
  if (!units) units = integerOf(body, "units");
  if (id.empty() || label.empty() || !units || *units < 1 || *units > kMaxUnits) {
    return RuleOutcome::refused("INVALID_PANTRY_RESTOCK");
  }
  std::string category = wordOf(body, "category");
  // Consulted only when the page gave no category; a given word is not checked against the table,
  // so "Snack" is sent as "snack".
  if (category.empty()) category = lookUp(kPantryCategories, id, "other");
  std::string unit = v04TruncateRunes(textOf(body, "unit_name"), kUnitNameRunes);
  if (unit.empty()) unit = lookUp(kPantryUnits, id, "份");
  // For example, ingredient_id "egg", title "Brown eggs" and units 6 give eggs, "Brown eggs", 6,
  // protein and 枚.
  return RuleOutcome::accepted({{"ingredient_id", std::move(id)},
                                {"label", label},
                                {"units_added", *units},
                                {"category", std::move(category)},
                                {"unit_name", std::move(unit)}});
}

RuleOutcome loanHours(const Json& body) {
  const std::optional<std::int64_t> hours = integerOf(body, "duration_hours");
  // An unusable duration is left out and the loan goes ahead without it: 720 is sent, while 0 and
  // 721 give an empty object.
  if (!hours || *hours < 1 || *hours > kMaxLoanHours) return RuleOutcome::accepted(Json::object());
  return RuleOutcome::accepted({{"duration_hours", *hours}});
}

Json olderUpperCaseDecision(const Json& rebuilt) {
  // Works on a copy, so the caller's request keeps its lower-case decision; "gentle_shift" becomes
  // "GENTLE_SHIFT" and the other members stay as they were.
  Json older = rebuilt;
  older["decision"] = toUpperUnicode(jsonString(rebuilt, "decision"));
  return older;
}

Json olderContactWithoutProposal(const Json& rebuilt) {
  // Without a proposal_id there is nothing to take out, and null says that no older form exists.
  if (!rebuilt.contains("proposal_id")) return nullptr;
  // Built afresh with named members, so any other field of the request is left behind along with
  // the proposal.
  Json older{{"action", "respond_contact"}, {"decision", jsonMemberOrNull(rebuilt, "decision")}};
  if (const auto note = rebuilt.find("reason_note"); note != rebuilt.end()) older["reason_note"] = *note;
  return older;
}

Json olderPresenceModeOnly(const Json& rebuilt) {
  // Either field is enough to produce the older form. With neither present, dropping them would
  // change nothing, so the answer is null.
  if (!rebuilt.contains("pose") && !rebuilt.contains("declared_minutes")) return nullptr;
  return Json{{"action", "set_partner_presence"}, {"presence_mode", jsonMemberOrNull(rebuilt, "presence_mode")}};
}

}  // namespace velkin
