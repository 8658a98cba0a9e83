/*
 * Turns a loosely shaped pack document into a name, a pronoun, a persona core and a list of
 * speaking habits. readCharacterPack picks the objects to read from, then tries keys in order of
 * preference, and the first that converts to non-empty text wins. packValToString and
 * extractPackPronoun do the converting; a value of an unusable type comes out as "", so the search
 * moves on. Objects travel as references into the caller's document, which must outlive the
 * reading.
 */
#include "conversation/identity/character_pack.h"

#include "common/text.h"
#include "conversation/identity/persona_text.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace velkin {

namespace {

using Keys = std::initializer_list<std::string_view>;

// At namespace scope because member and objectMember return references to it.
const Json kNone;  // null: what a missing member reads as

// The member of an object, or null when the value is no object or has no such member.
const Json& member(const Json& object, std::string_view key) {
  if (!object.is_object()) return kNone;
  const auto it = object.find(key);
  return it == object.end() ? kNone : *it;
}

// The member when it is an object, else null.
const Json& objectMember(const Json& object, std::string_view key) {
  const Json& value = member(object, key);
  return value.is_object() ? value : kNone;
}

// The first non-empty result of convert over the keys of object.
template <class Convert>
std::string firstOf(const Json& object, Keys keys, Convert convert) {
  for (const std::string_view key : keys) {
    std::string text = convert(member(object, key));
    if (!text.empty()) return text;
  }
  return {};
}

std::string firstText(const Json& object, Keys keys) { return firstOf(object, keys, packValToString); }
std::string firstPronoun(const Json& object, Keys keys) { return firstOf(object, keys, extractPackPronoun); }

// The separators a long pronoun text is cut before ("she/her", "她，她的").
std::size_t firstPronounSeparator(std::string_view text) {
  std::size_t first = std::string_view::npos;
  // An absent separator gives npos, the largest value, so min passes over it. The result is a byte
  // offset at the start of a separator, so a cut there splits no character.
  for (const std::string_view sep : {"/", "／", ",", "，", " "}) first = std::min(first, text.find(sep));
  return first;
}

// Collects habits in the order added; the first of two equal texts keeps its place.
class HabitList {
 public:
  void add(const Json& value) { addText(packValToString(value)); }
  void addText(std::string text) {
    text = trimmed(text);
    // Whole entries are compared: a list ["a", "b"] is one entry "a；b", so a later "a" is still
    // added.
    if (text.empty() || std::find(habits_.begin(), habits_.end(), text) != habits_.end()) return;
    habits_.push_back(std::move(text));
  }
  void addEach(const Json& object, Keys keys) {
    for (const std::string_view key : keys) add(member(object, key));
  }
  std::vector<std::string> take() { return std::move(habits_); }

 private:
  std::vector<std::string> habits_;
};

std::vector<std::string> speakingHabits(const Json& pack, const Json& persona, const Json& address) {
  HabitList habits;
  habits.addEach(persona, {"speaking_habits", "speech_style", "voice_notes", "voice", "tone", "habits"});
  habits.addEach(pack, {"speaking_habits", "speech_style", "voice_notes"});
  const Json& conversation = member(pack, "conversation");
  // A text or list counts as one habit; an object is read by its keys in the next call, which
  // finds nothing in a text or list.
  if (conversation.is_string() || conversation.is_array()) habits.add(conversation);
  habits.addEach(objectMember(pack, "conversation"),
                 {"speaking_habits", "speech_style", "style", "tone", "rhythm", "summary", "notes", "catchphrases"});
  if (const std::string self = packValToString(member(address, "self_call")); !self.empty()) {
    habits.addText("日常自称「" + self + "」");
  }
  // Just one of these becomes a habit, the first with text, unlike the keys above, which can add
  // one each.
  const std::string partner =
      firstText(address, {"partner_call", "call_partner", "preferred_partner_call", "subject_calls_user"});
  if (!partner.empty()) habits.addText("习惯称呼对方「" + partner + "」");
  return habits.take();
}

}  // namespace

std::string packValToString(const Json& value) {
  if (value.is_string()) return trimmed(value.get_ref<const std::string&>());
  if (!value.is_array()) return {};
  std::string out;
  for (const Json& item : value) {
    // Nested lists flatten: ["a", ["b", " "], "c"] gives "a；b；c".
    const std::string text = packValToString(item);
    if (text.empty()) continue;
    if (!out.empty()) out.append("；");
    out.append(text);
  }
  return out;
}

std::string extractPackPronoun(const Json& value) {
  if (value.is_object()) return firstPronoun(value, {"subject", "primary", "third_person", "pronoun", "default"});
  if (value.is_array()) {
    for (const Json& item : value) {
      if (std::string text = extractPackPronoun(item); !text.empty()) return text;
    }
    return {};
  }
  if (!value.is_string()) return {};
  std::string text = trimmed(value.get_ref<const std::string&>());
  // Short texts stay whole, so "she/her" is kept, while the 20 characters of
  // "she/her/hers/herself" are cut to "she".
  if (runeCount(text) <= kMaxPronounRunes) return text;
  // A separator at the very start would leave nothing, so such a text goes on to the plain cut
  // below.
  if (const std::size_t sep = firstPronounSeparator(text); sep != std::string::npos && sep > 0) {
    text = trimmed(std::string_view(text).substr(0, sep));
  }
  return runeCount(text) > kMaxPronounRunes ? truncateRunes(text, kMaxPronounRunes) : text;
}

CharacterPackPersona readCharacterPack(const Json& document) {
  const Json& inner = objectMember(document, "pack");
  // The presence of "persona" decides, even when it is empty: {"pack": {...}, "persona": {}} is
  // read at the top level.
  const Json& pack = !inner.empty() && !document.contains("persona") ? inner : document;
  const Json& fullPersona = objectMember(pack, "persona");
  // An empty or mistyped persona falls back to the summary; null counts as empty too.
  const Json& persona = !fullPersona.empty() ? fullPersona : objectMember(pack, "persona_summary");
  const Json& identity = objectMember(pack, "identity");
  const Json& address = objectMember(pack, "address");

  CharacterPackPersona out;
  std::string name = firstText(pack, {"display_name", "character_name", "name"});
  if (name.empty()) name = firstText(persona, {"display_name", "name"});
  if (name.empty()) name = firstText(identity, {"display_name", "name"});
  // Left unset when no name is found, so the caller can keep the current one.
  if (!name.empty()) out.name = truncateRunes(name, kMaxNameRunes);

  std::string pronoun = firstPronoun(pack, {"pronoun", "pronouns"});
  if (pronoun.empty()) pronoun = firstPronoun(persona, {"pronoun", "pronouns"});
  if (pronoun.empty()) pronoun = firstPronoun(identity, {"pronoun", "pronouns"});
  if (!pronoun.empty()) out.pronoun = std::move(pronoun);

  out.core = firstText(persona, {"core", "summary", "description", "temperament"});
  if (out.core.empty()) out.core = packValToString(member(pack, "persona_core"));
  out.habits = speakingHabits(pack, persona, address);
  return out;
}

}  // namespace velkin
