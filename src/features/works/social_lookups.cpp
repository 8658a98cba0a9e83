/*
 * Picks ids and versions out of JSON records by trying keys in order of preference and keeping the
 * first usable value. The lookups share textAt, which turns a missing key, a non-string and a
 * blank text alike into "", so callers need test only for emptiness. Numbers count in the share
 * head lookup alone, where integerPartText spells them out. No state is kept between calls.
 */
#include "features/works/social_lookups.h"

#include "common/text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace velkin {

namespace {

// The trimmed text under the key; "" when it is no text.
std::string textAt(const Json& record, std::string_view key) {
  const Json* value = jsonMember(record, key);
  return value && value->is_string() ? trimmed(value->get_ref<const std::string&>()) : "";
}

// The first of the keys holding a text that is not blank.
std::string firstText(const Json& record, std::initializer_list<std::string_view> keys) {
  for (std::string_view key : keys) {
    if (std::string text = textAt(record, key); !text.empty()) return text;
  }
  return "";
}

// A number's integer part in decimal: exact for every double, however large.
std::string integerPartText(const Json& number) {
  if (number.is_number_integer()) return number.dump();
  const double whole = std::trunc(number.get<double>());
  constexpr double kInt64Bound = 9223372036854775808.0;  // 2^63
  // The cast is defined only inside the int64 range, hence the bound check first. It also turns
  // the -0.0 that -0.5 truncates to into "0".
  if (whole > -kInt64Bound && whole < kInt64Bound) return std::to_string(static_cast<std::int64_t>(whole));
  // The largest finite double has 309 integer digits, so 400 characters hold it with its sign.
  char buffer[400];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, whole, std::chars_format::fixed, 0);
  return std::string(buffer, written.ptr);
}

}  // namespace

std::string shareExpectedHeadOf(const Json* record) {
  if (record == nullptr || !record->is_object()) return "";
  for (std::string_view key : {"head_version_id", "current_head_version_id", "head", "state_head", "expected_head",
                               "revision", "source_version_id"}) {
    const Json* value = jsonMember(*record, key);
    if (value == nullptr) continue;
    // A number settles the search even when it is 0: {"head": 0, "revision": 7} gives "0", while a
    // blank head would move on to "7".
    if (value->is_number()) return integerPartText(*value);
    if (std::string text = textAt(*record, key); !text.empty()) return text;
  }
  return "";
}

SourceRef shareSourceRefOf(const Json* record) {
  if (record == nullptr || !record->is_object()) return {};
  if (const Json* source = jsonObject(*record, "source")) {
    SourceRef ref{firstText(*source, {"artifact_id", "source_artifact_id"}),
                  firstText(*source, {"version_id", "source_version_id"})};
    // Half a pair is dropped whole, so an artifact from the nested object is not joined to a
    // version from the outer record.
    if (!ref.artifactID.empty() && !ref.versionID.empty()) return ref;
  }
  return {textAt(*record, "source_artifact_id"), textAt(*record, "source_version_id")};
}

SourceRef materialRefOf(const Json* record) {
  if (record == nullptr || !record->is_object()) return {};
  SourceRef ref{firstText(*record, {"artifact_id", "source_artifact_id", "material_id", "id"}),
                firstText(*record, {"version_id", "head_version_id", "source_version_id", "source_revision",
                                    "latest_version_id", "head"})};
  if (ref.versionID.empty()) {
    const Json* versions = jsonMember(*record, "versions");
    // The emptiness test must precede front(), which is undefined on an empty array.
    if (versions && versions->is_array() && !versions->empty() && versions->front().is_object()) {
      ref.versionID = firstText(versions->front(), {"version_id", "id", "revision"});
    }
  }
  return ref;
}

}  // namespace velkin
