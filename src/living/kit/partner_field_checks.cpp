/*
 * Tests and reduces JSON values for partner requests and replies, changing nothing but the object
 * handed in. The set, forbidden-name and private-id tests share one normal form, so case and outer
 * white space never decide a match. The optional cleaners keep absent, good and bad values apart.
 * The preview scrubber builds on these readers: it passes the known members of a placement preview
 * through them, and a member whose reader gives nothing is removed, not replaced by a default.
 */
#include "living/kit/partner_field_checks.h"

#include "common/text.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velkin {

namespace {

constexpr std::size_t kPreviewLabelRunes = 80;
constexpr std::size_t kPreviewReasonRunes = 160;
constexpr std::size_t kPreviewEffectRunes = 120;
constexpr std::size_t kPreviewEffectsKept = 6;

// Only the tested text is normalised, never the table: " Half_Showing " matches "half_showing",
// but a table entry holding a capital could match no text.
std::string normalised(std::string_view text) { return toLowerUnicode(trimSpace(text)); }

std::optional<Json> wholeNumberOfZeroOrMore(const Json& value) {
  const auto n = v08PreviewInt(value);
  if (!n || *n < 0) return std::nullopt;
  return Json(*n);
}

}  // namespace

bool v08InSet(std::string_view text, V08ValueSet set) {
  const std::string key = normalised(text);
  return std::find(set.begin(), set.end(), key) != set.end();
}

const Json& v08Member(const Json& object, std::string_view key) {
  // Lives as long as the program, so a miss can be returned by reference. A found member refers
  // into the object and must not outlive it.
  static const Json null;
  const Json* member = jsonMember(object, key);
  return member != nullptr ? *member : null;
}

// Trimming first keeps leading blanks from using up n, but a blank at the cut stays: "  ab cd" cut
// to 3 gives "ab" and a space.
std::string v08CutText(std::string_view text, std::size_t n) { return toValidUTF8(truncateRunes(trimSpace(text), n)); }

std::optional<std::string> v08NonBlankText(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  const std::string_view text = trimSpace(value.get_ref<const std::string&>());
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

std::optional<Json> v08NonBlankCut(const Json& value, std::size_t n) {
  const auto text = v08NonBlankText(value);
  if (!text) return std::nullopt;
  return Json(v08CutText(*text, n));
}

void v08KeepIfBoolean(Json& object, std::string_view key) {
  const auto it = object.find(key);
  if (it != object.end() && !it->is_boolean()) object.erase(it);
}

// Returns the table's spelling, so a member " UID " is reported as "uid". With several hits, the
// request's own iteration order decides which one.
std::string v08FirstForbiddenField(const Json& request, V08ValueSet names) {
  if (!request.is_object()) return {};
  for (const auto& [key, value] : request.items()) {
    const std::string k = normalised(key);
    if (const auto it = std::find(names.begin(), names.end(), k); it != names.end()) return std::string(*it);
  }
  return {};
}

std::string v08HasForbiddenPartnerField(const Json& request) {
  return v08FirstForbiddenField(request, v08ForbiddenPartnerFields);
}

bool v08MatterIDLooksPrivate(std::string_view id) {
  const std::string k = normalised(id);
  if (k.empty()) return false;
  return k == "subject_private_drawer" || k.find("private") != std::string::npos ||
         k.find("hidden") != std::string::npos;
}

bool v08MatterPrivateTarget(std::string_view id) { return v08MatterIDLooksPrivate(id); }

OptionalText v08CleanOptionalEnum(const Json& value, V08ValueSet set) {
  if (value.is_null()) return {};
  if (value.is_string()) {
    std::string key = normalised(value.get_ref<const std::string&>());
    if (std::find(set.begin(), set.end(), key) != set.end()) return {std::move(key), true, true};
  }
  return {"", true, false};
}

OptionalPositive v08CleanOptionalPositiveFloat(const Json& value) {
  if (value.is_null()) return {};
  if (value.is_number()) {
    const double x = value.get<double>();
    // Infinity is above 0, so the finite test is what turns it away.
    if (std::isfinite(x) && x > 0) return {true, true, x};
  }
  return {true, false, 0};
}

std::optional<std::int64_t> v08PreviewInt(const Json& value) {
  // Must precede the signed test, which also accepts unsigned values: 2^63 read there as signed
  // would come out negative.
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(n);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (!value.is_number_float()) return std::nullopt;
  const double x = value.get<double>();
  // -2^63 is exact as a double; 2^63, the first value past the range, is too.
  constexpr double kLow = -9223372036854775808.0;
  // The upper bound is exclusive because 2^63-1 has no exact double; 2^63 itself would overflow
  // the cast below.
  if (!std::isfinite(x) || std::trunc(x) != x || x < kLow || x >= -kLow) return std::nullopt;
  return static_cast<std::int64_t>(x);
}

void v08ScrubPreviewPlacement(Json& object) {
  // Presence alone counts, and it is tested before the removals below: {"can_place": "yes"} loses
  // that member, yet its other preview members are still reduced.
  if (!object.is_object() || (!object.contains("can_place") && !object.contains("mutated_state"))) return;
  v08KeepIfBoolean(object, "can_place");
  v08KeepIfBoolean(object, "mutated_state");
  v08RewriteMember(object, "target_parent_id", [](const Json& value) -> std::optional<Json> {
    const auto id = v08NonBlankText(value);
    if (!id || v08MatterIDLooksPrivate(*id)) return std::nullopt;
    return Json(*id);
  });
  v08RewriteMember(object, "target_label_cn", [](const Json& value) { return v08NonBlankCut(value, kPreviewLabelRunes); });
  v08RewriteMember(object, "blocking_reason_cn", [](const Json& value) { return v08NonBlankCut(value, kPreviewReasonRunes); });
  // The reader's integer replaces the value: 3.0 becomes 3, while -1, 2.5 and "3" remove the
  // member.
  for (const char* slots : {"capacity_slots", "slots_used_before", "slots_after"}) {
    v08RewriteMember(object, slots, wholeNumberOfZeroOrMore);
  }
  v08RewriteMember(object, "predicted_effects_cn", [](const Json& value) -> std::optional<Json> {
    std::vector<std::string> effects = v08PreviewEffects(value);
    if (effects.empty()) return std::nullopt;
    return Json(std::move(effects));
  });
}

std::vector<std::string> v08PreviewEffects(const Json& value) {
  std::vector<std::string_view> texts;
  if (value.is_string()) {
    texts.push_back(value.get_ref<const std::string&>());
  } else if (value.is_array()) {
    for (const Json& element : value) {
      if (element.is_string()) texts.push_back(element.get_ref<const std::string&>());
    }
  }
  std::vector<std::string> kept;
  for (const std::string_view text : texts) {
    // Counts kept texts only, so blank or private-looking ones do not use up a place among the
    // six.
    if (kept.size() == kPreviewEffectsKept) break;
    std::string cut = v08CutText(text, kPreviewEffectRunes);
    if (!cut.empty() && !v08MatterIDLooksPrivate(cut)) kept.push_back(std::move(cut));
  }
  return kept;
}

}  // namespace velkin
