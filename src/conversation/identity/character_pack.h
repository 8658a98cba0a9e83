// What a character pack says about the companion's identity and persona.
//
// A pack document is a JSON object as the day service's character pack feature gives it; its
// members come in several shapes (texts, lists, nested objects), and a member of an unexpected
// type is passed over, member by member, never an error. All functions are pure.
#pragma once

#include "common/json.h"

#include <optional>
#include <string>
#include <vector>

namespace velkin {

// A text trimmed; a list's members converted by this same rule, blank results dropped, joined by
// "；"; anything else (numbers, objects, null) "".
std::string packValToString(const Json& value);

// An object: the first non-empty result of its subject, primary, third_person, pronoun and
// default members; a list: the first non-empty result among its members; a text: trimmed, and
// when longer than 16 characters cut before its first "/", "／", ",", "，" or space (unless that
// is its first character), trimmed again, and cut to 16 characters. Anything else: "".
std::string extractPackPronoun(const Json& value);

struct CharacterPackPersona {
  std::optional<std::string> name;     // found: not blank, at most 40 characters
  std::optional<std::string> pronoun;  // found: not blank, at most 16 characters
  std::string core;                    // the persona core, "" when the pack has none
  std::vector<std::string> habits;     // speaking habits in the order found, without repeats
};

// Reads a pack document: the name, pronoun, persona core and speaking habits it gives. A document
// whose member "pack" is a non-empty object and which has no member "persona" is read through
// that member.
CharacterPackPersona readCharacterPack(const Json& document);

}  // namespace velkin
