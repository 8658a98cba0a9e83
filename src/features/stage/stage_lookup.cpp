/*
 * Reads members out of loosely typed JSON by trying keys in order of preference. Each lookup goes
 * through memberOf, which turns a null document, a non-object and a missing key into the same null
 * pointer, so callers only have to check the value's type. Where several keys are given, one with
 * an unusable value does not end the search; the next gets its turn.
 */
#include "features/stage/stage_lookup.h"

#include "common/text.h"

#include <cmath>
#include <limits>

namespace velkin {

namespace {

using Limits = std::numeric_limits<std::int64_t>;

// The member under key when doc is an object that has it.
const Json* memberOf(const Json* doc, std::string_view key) {
  if (doc == nullptr || !doc->is_object()) return nullptr;
  const auto it = doc->find(key);
  return it == doc->end() ? nullptr : &*it;
}

std::int64_t cutTowardZero(double value) {
  // 2^63 is exactly representable; anything at or beyond it (or NaN) cannot be converted.
  constexpr double kTwo63 = 9223372036854775808.0;
  // NaN fails both comparisons below, so without this test it would reach the cast, which is
  // undefined for it.
  if (std::isnan(value)) return 0;
  if (value >= kTwo63) return Limits::max();
  if (value <= -kTwo63) return Limits::min();
  return static_cast<std::int64_t>(std::trunc(value));
}

}  // namespace

std::optional<std::int64_t> stageInteger(const Json& value) {
  // The unsigned test has to come first: is_number_integer also holds for unsigned values, and
  // reading 9223372036854775808 as signed would wrap instead of stopping at the maximum.
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    return n > static_cast<std::uint64_t>(Limits::max()) ? Limits::max() : static_cast<std::int64_t>(n);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) return cutTowardZero(value.get<double>());
  return std::nullopt;
}

std::string stageStr(const Json* doc, StageKeys keys) {
  for (std::string_view key : keys) {
    const Json* value = memberOf(doc, key);
    if (value == nullptr || !value->is_string()) continue;
    const std::string_view text = trimSpace(value->get_ref<const std::string&>());
    if (!text.empty()) return std::string(text);
  }
  return {};
}

// The pointer returned leads into doc, so it is valid only while doc lives unchanged.
const Json* stageObject(const Json* doc, StageKeys keys) {
  for (std::string_view key : keys) {
    const Json* value = memberOf(doc, key);
    if (value != nullptr && value->is_object()) return value;
  }
  return nullptr;
}

// A stored false ends the search just as true does; nullopt means that no key held a boolean.
std::optional<bool> stageFlag(const Json* doc, StageKeys keys) {
  for (std::string_view key : keys) {
    const Json* value = memberOf(doc, key);
    if (value != nullptr && value->is_boolean()) return value->get<bool>();
  }
  return std::nullopt;
}

std::optional<std::int64_t> stageNumber(const Json* doc, StageKeys keys) {
  for (std::string_view key : keys) {
    const Json* value = memberOf(doc, key);
    if (value == nullptr) continue;
    if (const auto n = stageInteger(*value)) return n;
  }
  return std::nullopt;
}

std::int64_t stageCount(const Json* doc, std::string_view key) {
  const Json* value = memberOf(doc, key);
  return value != nullptr && value->is_array() ? static_cast<std::int64_t>(value->size()) : 0;
}

}  // namespace velkin
