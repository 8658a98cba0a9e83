/*
 * Both functions walk a JSON value recursively: one returns a reduced copy for the partner, the
 * other only answers whether a forbidden key occurs. Both compare keys through normalisedKey, so
 * the names in the header's tables have to stay trimmed and lower-case to match at all. Neither
 * changes its input.
 */
#include "features/town/living_world_privacy.h"

#include "common/text.h"

#include <algorithm>

namespace velkin {

namespace {

std::string normalisedKey(std::string_view key) { return toLowerUnicode(trimSpace(key)); }

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& names, std::string_view key) {
  return std::find(names.begin(), names.end(), key) != names.end();
}

// A missing member or one of another type is not false, so it withholds nothing; get<bool> is
// reached only after the type check, since it throws on other types.
bool isFalseMember(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_boolean() && !it->get<bool>();
}

// A list element the partner does not see: an object its own sharing flags withhold.
bool isWithheldEntry(const Json& element) {
  return element.is_object() && (isFalseMember(element, "shared") || isFalseMember(element, "shared_with_partner"));
}

bool isForbiddenRawTextKey(std::string_view key) {
  const std::string k = normalisedKey(key);
  // The exact names matter for keys that hold none of the parts, such as "title" or "html";
  // "note_cn" would be caught by "note" anyway.
  if (listed(kV05ForbiddenRawTextKeys, k)) return true;
  return std::any_of(kV05ForbiddenRawTextKeyParts.begin(), kV05ForbiddenRawTextKeyParts.end(),
                     [&k](std::string_view part) { return k.find(part) != std::string::npos; });
}

}  // namespace

Json v05DeepSanitize(const Json& value) {
  if (value.is_object()) {
    Json out = Json::object();
    for (const auto& [key, member] : value.items()) {
      // " API_Key " is compared as "api_key" and dropped with everything below it.
      if (!listed(kV05DroppedKeys, normalisedKey(key))) out[key] = v05DeepSanitize(member);
    }
    return out;
  }
  if (value.is_array()) {
    Json out = Json::array();
    for (const Json& element : value) {
      // Only list elements are judged by their sharing flags; an object that is a member's value
      // stays and is walked.
      if (!isWithheldEntry(element)) out.push_back(v05DeepSanitize(element));
    }
    return out;
  }
  return value;
}

bool v05HasForbiddenRawTextKeyDepth(const Json& value, int depth) {
  if (depth > kV05RawTextGuardMaxDepth) return false;
  if (value.is_object()) {
    for (const auto& [key, member] : value.items()) {
      // The key is judged before its value, so a forbidden key counts even when it holds null or
      // an empty text.
      if (isForbiddenRawTextKey(key) || v05HasForbiddenRawTextKeyDepth(member, depth + 1)) return true;
    }
    return false;
  }
  if (value.is_array()) {
    return std::any_of(value.begin(), value.end(),
                       [depth](const Json& element) { return v05HasForbiddenRawTextKeyDepth(element, depth + 1); });
  }
  return false;
}

}  // namespace velkin
