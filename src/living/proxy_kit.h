// Pure helpers of the partner proxies: id checks for values placed into phone-API paths, text
// cutting by characters, and lenient integer reading of JSON values.
#pragma once

#include "common/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velkin {

// True when the id, as given (not trimmed), is 1 to 200 characters of letters, digits, ".",
// "_", ":" and "-", holds neither ".." nor "/", and is not "." alone: placed into a phone-API
// path, an accepted id is always one segment that stays where it is put.
bool validProtoID(std::string_view id);

// NUL characters removed and the text trimmed; then, when it has more than n characters, its
// first n (not trimmed again). n of 0 or less gives the empty text.
std::string v04TruncateRunes(std::string_view s, int n);

// An integer from a JSON value: a string that, trimmed, is a base-10 64-bit integer, or a
// number within +-(2^53 - 1), cut toward zero. Anything else (booleans, null, NaN, larger
// magnitudes, containers) gives nullopt.
std::optional<std::int64_t> asInt64Value(const Json& value);

}  // namespace velkin
