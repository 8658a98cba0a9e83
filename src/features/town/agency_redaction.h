// What the v0.9 partner routes cut out of the day service's replies before anything reaches the
// page: members whose names mark them private or secret, credentials written inside texts, the
// address of the backend's language-model endpoint, and malformed counters.
//
// The walks take the value handed in as depth 0 and work to depth 48; anything nested deeper
// comes back as null (a reply that deep carries nothing the page needs, and nothing below the
// walk is let through unread). Every walk returns a copy.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"

namespace velkin {

inline constexpr int kV09ScrubMaxDepth = 48;

// On the key trimmed and lower-cased: the subject-private names of the partner filter, names
// starting "hidden_", "unshared_", "unobserved_private" or "internal_private", credentials and
// private counters ("token", "api_key", "authorization", "private_count", ...) and anything
// holding "score". A few names that only describe the view ("private_text_included",
// "solo_talk", ...) are never sensitive.
bool v09IsSensitiveOutputKey(std::string_view key);
// A copy without sensitive members at any level; list elements are never dropped.
Json v09StripSensitiveKeysDeep(const Json& value, int depth = 0);

// One text with its credentials replaced by "[REDACTED]": trimmed, CR, LF and tab made blanks,
// then five rules in order: user-info in http(s) addresses, secret query parameters, "Bearer" or
// "Basic" with at least six token characters, well-known vendor key forms, and credential
// assignments ("password=...", "api_key: '...'"). Applying it again changes nothing.
std::string v09ScrubSecretString(std::string_view text);
// A copy with every string inside redacted (keys are kept as they are).
Json v09ScrubSecretsInValue(const Json& value, int depth = 0);
// Host and port of an endpoint address, never its scheme, user-info, path or query: redacted,
// trimmed, at most 120 characters.
std::string v09ScrubEndpointHost(std::string_view text);

// Compiles the patterns; the routes call it while they are bound, before the server serves.
void warmV09Redaction();

// A non-negative whole number (an integer, or a finite number without fraction), lowered to cap
// when cap is positive; anything else (missing, negative, fractional, a numeric text) gives
// fallback.
std::int64_t v09ExtractNonNegInt(const Json* value, std::int64_t fallback, std::int64_t cap);
// The usage counters prompt_tokens, completion_tokens, total_tokens and reasoning_tokens that are
// non-negative whole numbers (at most 10,000,000); nothing when none is, or for a non-object.
std::optional<Json> v09ScrubTokenUsage(const Json& value);

// Secret-redacted text of a string member, cut to max characters ("" when it is no string).
std::string v09RedactedText(const Json& object, std::string_view key, std::size_t max);

}  // namespace velkin
