/*
 * Flattens the reply into an ordered list of candidate objects, then walks that list separately
 * for each field, so the id, the version id and the number may come from different objects. Text
 * fields stop at the first hit, while the number keeps the last usable one. The list holds
 * pointers into the reply, which must outlive it unchanged.
 */
#include "features/works/artifact_meta.h"

#include <array>
#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

namespace velkin {

namespace {

constexpr std::array<std::string_view, 5> kOuterKeys = {"data", "project", "artifact", "commit", "version"};
constexpr std::array<std::string_view, 4> kInnerKeys = {"project", "artifact", "commit", "version"};

// Beyond this a number's integer part is no longer exact.
constexpr double kLargestExact = 9007199254740991.0;

// Goes two levels down and no further: data.artifact is a candidate, data.project.artifact is not.
std::vector<const Json*> candidatesOf(const Json& reply) {
  std::vector<const Json*> out{&reply};
  for (const auto key : kOuterKeys) {
    const Json* outer = jsonObject(reply, key);
    if (outer == nullptr) continue;
    out.push_back(outer);
    for (const auto inner : kInnerKeys) {
      if (const Json* nested = jsonObject(*outer, inner)) out.push_back(nested);
    }
  }
  return out;
}

// The first of the two keys holding non-empty text, over the candidates in order.
std::string firstText(const std::vector<const Json*>& candidates, std::string_view key, std::string_view fallbackKey) {
  for (const Json* c : candidates) {
    // Both keys are tried on one candidate before the next, so an id on the reply itself wins over
    // an artifact_id inside data.
    for (const auto k : {key, fallbackKey}) {
      const Json* v = jsonMember(*c, k);
      if (v && v->is_string() && !v->get_ref<const std::string&>().empty()) return v->get<std::string>();
    }
  }
  return "";
}

// The integer part of a version number above 0, or nothing.
std::optional<std::int64_t> positiveWholePart(const Json& v) {
  // Must come before the signed test, which is also true for unsigned numbers and would read one
  // above INT64_MAX wrongly.
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u == 0 || u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) {
    const auto n = v.get<std::int64_t>();
    return n > 0 ? std::optional(n) : std::nullopt;
  }
  if (v.is_number_float()) {
    const double whole = std::trunc(v.get<double>());
    // Written as a negation so that NaN fails too. 2.9 gives 2; 0.9 truncates to 0 and is refused.
    if (!(whole >= 1.0 && whole <= kLargestExact)) return std::nullopt;
    return static_cast<std::int64_t>(whole);
  }
  return std::nullopt;
}

}  // namespace

ArtifactMeta extractArtifactMetaFromDoc(const Json* reply) {
  ArtifactMeta meta;
  if (reply == nullptr || !reply->is_object()) return meta;
  const std::vector<const Json*> candidates = candidatesOf(*reply);
  meta.artifactID = firstText(candidates, "artifact_id", "id");
  meta.versionID = firstText(candidates, "version_id", "head_version_id");
  for (const Json* c : candidates) {
    const Json* number = jsonMember(*c, "version_number");
    if (!number) continue;
    // An unusable number leaves the earlier one standing: 3 on the reply and 0 in data keep 3.
    if (const auto n = positiveWholePart(*number)) meta.versionNumber = *n;
  }
  return meta;
}

}  // namespace velkin
