// How the fuzz targets of the partner views read the flags that decide about an object: a JSON
// boolean, or a text compared trimmed and lower-cased (Unicode).
#pragma once

#include "common/json.h"
#include "common/text.h"

#include <algorithm>
#include <initializer_list>
#include <string>

namespace velkin::fuzz {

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

}  // namespace velkin::fuzz
