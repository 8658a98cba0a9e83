// What the fuzz targets of the partner views share: the view of a document with the promises
// every scrubber keeps checked, and how the flags that decide about an object are read (a JSON
// boolean, or a text compared trimmed and lower-cased, Unicode).
#pragma once

#include "common/json.h"
#include "common/text.h"
#include "fuzz_target.h"
#include "living/kit/privacy_filter.h"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>

namespace velkin::fuzz {

// No key anywhere in the value is one the partner may not see.
inline void checkNoPrivateKey(const Json& value, const char* where) {
  if (value.is_object()) {
    for (const auto& [key, member] : value.items()) {
      FUZZ_CHECK(!isSubjectPrivateKeyForPartner(key), "{}: private key {}", where, key);
      checkNoPrivateKey(member, where);
    }
  } else if (value.is_array()) {
    for (const Json& element : value) checkNoPrivateKey(element, where);
  }
}

// object[key] is the boolean value (a flag of another type is no flag).
inline bool flagIs(const Json& object, const char* key, bool value) {
  const auto it = object.find(key);
  return it != object.end() && it->is_boolean() && it->get<bool>() == value;
}

// object[key] is a string that, trimmed and lower-cased, is one of the words.
inline bool textIs(const Json& object, const char* key, std::initializer_list<const char*> words) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return false;
  const std::string text = toLowerUnicode(trimSpace(it->get_ref<const std::string&>()));
  return std::any_of(words.begin(), words.end(), [&text](const char* w) { return text == w; });
}

// The scrubber's view of doc, checking that doc is left as it came and that anything but an
// object gives null (then nothing is handed back).
inline std::optional<Json> objectView(Json (*scrub)(const Json&), const Json& doc) {
  const Json before = doc;
  Json view = scrub(doc);
  FUZZ_CHECK(doc == before, "the input changed");
  if (doc.is_object()) return view;
  FUZZ_CHECK(view.is_null(), "a {} gave a view", doc.type_name());
  return std::nullopt;
}

}  // namespace velkin::fuzz
