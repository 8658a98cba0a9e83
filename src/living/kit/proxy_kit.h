// The partner proxies' checks of untrusted input. A proxy never forwards the page's body: it
// rebuilds the phone-API request from the values these functions hand back (nullopt: refused; the
// caller picks the reply, as a rule 400 with its family's code) and adds an operation key.
//
// A missing member and a member whose value is null are alike unless said otherwise. Characters
// are code points (an invalid byte counts as one); "trimmed" strips Unicode white space. Numbers
// never go through the process locale.
#pragma once

#include "common/json.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace velkin {

// True when the id, as given (not trimmed), is 1 to 200 characters of letters, digits, ".",
// "_", ":" and "-", holds neither ".." nor "/", and is not "." alone: placed into a phone-API
// path, an accepted id is always one segment that stays where it is put. For ids placed into
// phone-API paths and run ids.
bool validProtoID(std::string_view id);

// NUL characters removed and the text trimmed; then, when it has more than n characters, its
// first n (not trimmed again). n of 0 or less gives the empty text.
std::string v04TruncateRunes(std::string_view s, int n);

// An integer from a JSON value: a string that, trimmed, is a base-10 64-bit integer, or a
// number within +-(2^53 - 1), cut toward zero. Anything else (booleans, null, NaN, larger
// magnitudes, containers) gives nullopt.
std::optional<std::int64_t> asInt64Value(const Json& value);

// The requested action: absent or null gives "", a string gives it trimmed (its case kept), any
// other value gives nullopt. Callers answer nullopt and "" with 400 "MISSING_ACTION".
std::optional<std::string> v02ExtractAction(const Json& body);

// A whole number within [lo, hi]: a string that, trimmed, is a base-10 integer with an optional
// sign within 64 bits, or a number without a fractional part. Booleans, null, containers, blank
// text, "1.5", "1e3" and 1.5 are refused, as is any value outside the range.
std::optional<std::int64_t> v02StrictIntRange(const Json& value, std::int64_t lo, std::int64_t hi);

// A finite number within [lo, hi]: a number, or a string that, trimmed, reads as a 64-bit
// floating-point number (decimal with an optional exponent, or hexadecimal "0x1.8p3"). NaN and
// infinity (as numbers or texts) and texts beyond the 64-bit range ("1e400") are refused; a text
// too small to tell from zero reads as 0.
std::optional<double> v02StrictFloatRange(const Json& value, double lo, double hi);

// body[key]: absent or null gives "", a string gives v04TruncateRunes(text, max) (long text is
// cut, never refused), any other value gives nullopt.
std::optional<std::string> v02OptStr(const Json& body, std::string_view key, int max);

// A string that, trimmed, is not empty and has min to max characters: the trimmed text.
std::optional<std::string> v08CleanRequiredStr(const Json& value, int min, int max);

struct OptionalText {
  std::string text;
  bool present = false;  // send the member upstream only when present
  bool ok = true;        // refuse the request when false
};
// Absent, null or blank: not present, ok. A string whose trimmed text has at most max characters
// (any length when max <= 0): the trimmed text, present, ok. A longer string or any other value:
// present, not ok.
OptionalText v08CleanOptionalStr(const Json& value, int max);

// v08CleanRequiredStr(value, 1, max), then at most 96 characters matching
// [A-Za-z0-9][A-Za-z0-9_.:-]* without "..". For ids the partner names.
std::optional<std::string> v02CleanSafeID(const Json& value, int max);

// The first of the keys whose member is a string that is not blank, trimmed; "" when none (and
// for a value that is not an object).
std::string v05Str(const Json& object, std::initializer_list<std::string_view> keys);

// The partner's own operation_key cut to 96 characters (v04TruncateRunes) when that leaves
// something; else "desk-<prefix>-<Unix time in nanoseconds>".
std::string v04OperationKey(const Json& body, std::string_view prefix);

}  // namespace velkin
