/*
 * Copies upstream JSON while leaving out private members and masking credentials inside strings.
 * The two deep cleaners share one depth-limited walk, copyWalk, and differ in the predicates and
 * the leaf function they pass: one drops members and entries by key or mark, the other rewrites
 * strings through v09ScrubSecretString. That function applies an ordered table of patterns, built
 * once on first use and then shared by all callers. The smaller helpers reduce an endpoint to its
 * host, counters to bounded integers and a member to a short redacted text.
 */
#include "features/town/agency_redaction.h"

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "common/text.h"
#include "living/kit/privacy_filter.h"

namespace velkin {

namespace {

constexpr std::size_t kEndpointHostMax = 120;
constexpr std::int64_t kTokenCounterCap = 10000000;
// INT64_MAX has no exact double; the nearest one is this value, 2^63, already one too large for
// int64.
constexpr double kTwoTo63 = 9223372036854775808.0;

// Looked up before the other rules, so a name here stays visible even if a prefix or the partner
// filter would catch it.
constexpr auto kNeverSensitive = std::to_array<std::string_view>({
    "solo_talk",
    "private_space",
    "solo_and_memory",
    "private_text_included",
    "private_diary_isolated",
    "solo_partition_redacted",
    "unobserved_notice_count",
});

constexpr auto kSensitivePrefixes = std::to_array<std::string_view>({
    "hidden_",
    "unshared_",
    "unobserved_private",
    "internal_private",
});

constexpr auto kSensitiveNames = std::to_array<std::string_view>({
    "token",
    "apikey",
    "passwd",
    "secret",
    "api_key",
    "raw_url",
    "affinity",
    "intimacy",
    "password",
    "x-api-key",
    "x_api_key",
    "auth_token",
    "secret_key",
    "auth_header",
    "credentials",
    "private_key",
    "access_token",
    "auth_headers",
    "bearer_token",
    "favorability",
    "hidden_count",
    "private_count",
    "private_notes",
    "private_state",
    "authorization",
    "refresh_token",
    "internal_state",
    "unshared_count",
    "obedience_level",
    "internal_private_state",
    "subject_observed_venues",
    "unobserved_private_notes",
});

// An allow-list: other members of a usage object are not copied.
constexpr auto kTokenCounters = std::to_array<std::string_view>({
    "prompt_tokens",
    "completion_tokens",
    "total_tokens",
    "reasoning_tokens",
});

template <std::size_t N>
bool isOneOf(std::string_view key, const std::array<std::string_view, N>& names) {
  return std::find(names.begin(), names.end(), key) != names.end();
}

// The five credential forms, compiled once. Each rule's replacement keeps what names the secret
// and puts "[REDACTED]" where its value was; a value that is already "[REDACTED]" matches as it
// stands, so that redacting twice gives what redacting once gave.
struct SecretRule {
  RE2 pattern;
  std::string_view rewrite;
};

// Rules that should ignore case say so with (?i) in the pattern; the vendor key rule does not and
// matches its prefixes exactly.
RE2::Options caseSensitive() {
  RE2::Options options;
  options.set_log_errors(false);
  return options;
}

// Key prefixes of well-known vendors, each followed by at least eight key characters: a model
// vendor's secret keys (with a project or a product infix), a cloud API key, two forms of a
// code host's personal tokens, a chat platform's tokens of five kinds, a code-search tool's keys.
constexpr std::string_view kVendorKeyPattern =
    R"(\b(?:sk-(?:proj-|ant-)?|AIza|ghp_|github_pat_|xox[abprs]-|sgp_)[A-Za-z0-9._-]{8,})";

// The order matters. "Authorization: Bearer abcdef123" first becomes "Authorization: Bearer
// [REDACTED]", then "Authorization=[REDACTED] [REDACTED]". With the assignment rule first,
// "Bearer" would be taken as the value and abcdef123 would remain. That rule lists \[REDACTED\]
// separately because its value class excludes "]": without it, a second pass would leave an extra
// "]" behind.
const std::array<SecretRule, 5>& secretRules() {
  static const std::array<SecretRule, 5> rules = {{
      {RE2(R"((?i)(https?://)[^/\s@]+@)", caseSensitive()), R"(\1[REDACTED]@)"},
      {RE2(R"((?i)([?&])(api_key|api-key|apikey|key|token|access_token|secret|password)=[^&\s"'#]+)", caseSensitive()),
       R"(\1\2=[REDACTED])"},
      {RE2(R"((?i)\b(bearer|basic)\s+[A-Za-z0-9._~+/=-]{6,})", caseSensitive()), R"(\1 [REDACTED])"},
      {RE2(kVendorKeyPattern, caseSensitive()), "[REDACTED]"},
      {RE2(R"((?i)\b(api[_-]?key|access[_-]?token|auth[_-]?token|refresh[_-]?token|secret[_-]?key|token|secret|)"
           R"(password|passwd|authorization)\s*[:=]\s*["']?(?:\[REDACTED\]|[^\s"',;{}\]]+)["']?)",
           caseSensitive()),
       R"(\1=[REDACTED])"},
  }};
  return rules;
}

// With asBlank "a\nb" becomes "a b", so words stay apart; without it the character vanishes and
// the result is "ab".
std::string withoutLineBreaks(std::string_view text, bool asBlank) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '\r' || c == '\n' || c == '\t') {
      if (asBlank) out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// A copy of value keeping the members whose key passes keepMember and the entries (member values
// and array elements) that pass keepEntry, with every other value (strings, numbers, ...) through
// leaf; null below kV09ScrubMaxDepth.
template <class KeepMember, class KeepEntry, class Leaf>
Json copyWalk(const Json& value, int depth, KeepMember keepMember, KeepEntry keepEntry, Leaf leaf) {
  // Applies to scalars as well: a string at depth 48 is kept, one at depth 49 becomes null.
  if (depth > kV09ScrubMaxDepth) return nullptr;
  if (value.is_object()) {
    Json out = Json::object();
    for (const auto& [key, child] : value.items()) {
      // A dropped member is not descended into. The value first handed to the walk is tested by
      // neither predicate.
      if (keepMember(key) && keepEntry(child)) out[key] = copyWalk(child, depth + 1, keepMember, keepEntry, leaf);
    }
    return out;
  }
  if (value.is_array()) {
    Json out = Json::array();
    for (const Json& child : value) {
      // Dropped elements leave no gap, so later ones move to a lower index.
      if (keepEntry(child)) out.push_back(copyWalk(child, depth + 1, keepMember, keepEntry, leaf));
    }
    return out;
  }
  return leaf(value);
}

bool anyEntry(const Json&) { return true; }

}  // namespace

bool v09IsSensitiveOutputKey(std::string_view key) {
  const std::string name = toLowerUnicode(trimSpace(key));
  if (name.empty() || isOneOf(name, kNeverSensitive)) return false;
  if (isSubjectPrivateKeyForPartner(name)) return true;
  for (const std::string_view prefix : kSensitivePrefixes) {
    if (startsWith(name, prefix)) return true;
  }
  // Listed names must match whole, so "token" does not cover "total_tokens", whereas "score"
  // counts anywhere in a name.
  return isOneOf(name, kSensitiveNames) || name.find("score") != std::string::npos;
}

// Strings come through unchanged; masking credentials inside them is left to
// v09ScrubSecretsInValue.
Json v09StripSensitiveKeysDeep(const Json& value, int depth) {
  return copyWalk(
      value, depth, [](const std::string& key) { return !v09IsSensitiveOutputKey(key); },
      // the mark of an entry she keeps to herself is a sensitive key: the entry goes before its mark
      [](const Json& entry) { return !isSubjectOnlyEntry(entry); }, [](const Json& leaf) { return leaf; });
}

std::string v09ScrubSecretString(std::string_view text) {
  std::string out = withoutLineBreaks(trimSpace(text), true);
  if (out.empty()) return out;
  for (const SecretRule& rule : secretRules()) {
    RE2::GlobalReplace(&out, rule.pattern, rule.rewrite);
  }
  return trimmed(out);
}

Json v09ScrubSecretsInValue(const Json& value, int depth) {
  return copyWalk(
      value, depth, [](const std::string&) { return true; }, anyEntry,
      [](const Json& leaf) {
        return leaf.is_string() ? Json(v09ScrubSecretString(leaf.get_ref<const std::string&>())) : leaf;
      });
}

std::string v09ScrubEndpointHost(std::string_view text) {
  std::string host = withoutLineBreaks(trimSpace(text), false);
  if (const std::size_t scheme = host.find("://"); scheme != std::string::npos) host.erase(0, scheme + 3);
  // The path has to go before the search for "@": "u:p@host:8080/a@b" is cut to "u:p@host:8080"
  // and then to "host:8080". Searching first would find the "@" in the path and leave "b".
  if (const std::size_t rest = host.find_first_of("/?#"); rest != std::string::npos) host.erase(rest);
  if (const std::size_t at = host.rfind('@'); at != std::string::npos) host.erase(0, at + 1);
  return truncateRunes(v09ScrubSecretString(host), kEndpointHostMax);
}

// Calling this early moves the cost of compiling the patterns out of the first request that
// redacts a text.
void warmV09Redaction() { (void)secretRules(); }

std::int64_t v09ExtractNonNegInt(const Json* value, std::int64_t fallback, std::int64_t cap) {
  if (value == nullptr) return fallback;
  // Must come before the signed test, which is also true for unsigned values: one above INT64_MAX
  // would turn negative when read as int64.
  if (value->is_number_unsigned()) {
    const auto n = value->get<std::uint64_t>();
    // With a positive cap even a value beyond int64 is lowered to cap; without one it gives
    // fallback.
    if (cap > 0 && n > static_cast<std::uint64_t>(cap)) return cap;
    return n > static_cast<std::uint64_t>(INT64_MAX) ? fallback : static_cast<std::int64_t>(n);
  }
  if (value->is_number_integer()) {
    const auto n = value->get<std::int64_t>();
    if (n < 0) return fallback;
    return cap > 0 && n > cap ? cap : n;
  }
  if (!value->is_number_float()) return fallback;
  const double d = value->get<double>();
  // 3.0 counts as 3, while 3.5, -1.0 and infinity give fallback.
  if (!std::isfinite(d) || std::trunc(d) != d || d < 0) return fallback;
  if (cap > 0 && d > static_cast<double>(cap)) return cap;
  // Casting a double of 2^63 or more to int64 is undefined, so the range is tested first.
  return d >= kTwoTo63 ? fallback : static_cast<std::int64_t>(d);
}

std::optional<Json> v09ScrubTokenUsage(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  Json usage = Json::object();
  for (const std::string_view counter : kTokenCounters) {
    const Json* given = jsonMember(value, counter);
    if (given == nullptr || given->is_null()) continue;
    // The fallback -1 marks an unusable counter, which is then left out; a real 0 is kept and
    // 25,000,000 becomes 10,000,000.
    const std::int64_t n = v09ExtractNonNegInt(given, -1, kTokenCounterCap);
    if (n >= 0) usage[std::string(counter)] = n;
  }
  if (usage.empty()) return std::nullopt;
  return usage;
}

std::string v09RedactedText(const Json& object, std::string_view key, std::size_t max) {
  const Json* value = jsonMember(object, key);
  if (value == nullptr || !value->is_string()) return {};
  // Redaction comes before the cut, because a credential cut short might no longer match its
  // pattern. The outer trim removes a blank that the cut may leave at the end.
  return trimmed(truncateRunes(v09ScrubSecretString(value->get_ref<const std::string&>()), max));
}

}  // namespace velkin
