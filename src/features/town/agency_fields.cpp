/*
 * Checks the members of a request body one after another and collects the cleaned values in a
 * second object, fields_, which result() hands out. The checks chain by returning *this and share
 * refusal_: once it is set, later checks and sends change neither it nor fields_. The body is held
 * by reference, so it must outlive the checker and the pointers that member() and firstOf()
 * return.
 */
#include "features/town/agency_fields.h"

#include <cmath>

#include "living/kit/proxy_kit.h"

namespace velkin {

// Folds JSON null into nullptr, so the checks need a single test for absent and null.
const Json* AgencyFields::member(std::string_view key) const {
  const Json* value = jsonMember(body_, key);
  return value == nullptr || value->is_null() ? nullptr : value;
}

// Unlike member(), this also passes over blank strings, so a blank first alias does not hide a
// filled second one.
const Json* AgencyFields::firstOf(std::initializer_list<std::string_view> aliases) const {
  return v09FirstPresent(body_, aliases);
}

AgencyFields& AgencyFields::requiredText(std::string_view key, int min, int max, std::string_view code) {
  return requiredText(member(key), min, max, code, key);
}

AgencyFields& AgencyFields::requiredText(const Json* value, int min, int max, std::string_view code,
                                         std::string_view as) {
  if (failed()) return *this;
  // A null pointer and a value the cleaner refuses both end as nullopt, so missing and malformed
  // share one code.
  std::optional<std::string> text = value != nullptr ? v08CleanRequiredStr(*value, min, max) : std::nullopt;
  if (!text) return fail(400, code);
  return send(as, std::move(*text));
}

AgencyFields& AgencyFields::optionalText(std::string_view key, int max, std::string_view code) {
  return optionalText(member(key), max, code, key);
}

AgencyFields& AgencyFields::optionalText(const Json* value, int max, std::string_view code, std::string_view as) {
  if (failed() || value == nullptr) return *this;
  OptionalText text = v08CleanOptionalStr(*value, max);
  if (!text.ok) return fail(400, code);
  return text.present ? send(as, std::move(text.text)) : *this;
}

AgencyFields& AgencyFields::idToken(std::string_view key, bool required, std::string_view code) {
  if (failed()) return *this;
  IDToken id = v09CleanIDToken(member(key), required);
  if (!id.ok) return fail(400, code);
  return id.present ? send(key, std::move(id.text)) : *this;
}

AgencyFields& AgencyFields::optionalBool(std::string_view key, std::string_view code) {
  const Json* value = member(key);
  if (failed() || value == nullptr) return *this;
  if (!value->is_boolean()) return fail(400, code);
  return send(key, *value);
}

AgencyFields& AgencyFields::present(const Json* value, std::string_view code) {
  return failed() || value != nullptr ? *this : fail(400, code);
}

// *out is written only for a present boolean; otherwise the caller's initial value stands.
AgencyFields& AgencyFields::flag(std::string_view key, std::string_view code, bool* out) {
  const Json* value = member(key);
  if (failed() || value == nullptr) return *this;
  if (!value->is_boolean()) return fail(400, code);
  *out = value->get<bool>();
  return *this;
}

AgencyFields& AgencyFields::optionalInt(std::string_view key, std::int64_t lo, std::int64_t hi, std::string_view code) {
  const Json* value = member(key);
  if (failed() || value == nullptr) return *this;
  // The parsed integer is sent, not the member itself: the text "12" goes out as the number 12.
  const std::optional<std::int64_t> n = v02StrictIntRange(*value, lo, hi);
  return n ? send(key, *n) : fail(400, code);
}

AgencyFields& AgencyFields::optionalNumber(std::string_view key, double lo, double hi, std::string_view code) {
  const Json* value = member(key);
  if (failed() || value == nullptr) return *this;
  return v09CleanPositiveFloatRange(*value, lo, hi) ? send(key, *value) : fail(400, code);
}

AgencyFields& AgencyFields::optionalObject(std::string_view key, std::string_view code) {
  const Json* value = member(key);
  if (failed() || value == nullptr) return *this;
  return value->is_object() ? send(key, *value) : fail(400, code);
}

AgencyFields& AgencyFields::fail(int status, std::string_view code, Json extra) {
  // The first refusal stays, so the order of the chained checks decides which code is answered.
  if (!failed()) refusal_ = v09Refusal(status, code, extra);
  return *this;
}

AgencyFields& AgencyFields::send(std::string_view key, Json value) {
  // A later send under the same key replaces the earlier value.
  if (!failed()) fields_[std::string(key)] = std::move(value);
  return *this;
}

AgencyFields& AgencyFields::sendIfMissing(std::string_view key, Json value) {
  return fields_.contains(key) ? *this : send(key, std::move(value));
}

AgencyBuild AgencyFields::result(bool llm) const {
  // A refusal wins over fields already collected, so a half-checked body is not handed on.
  if (refusal_) return *refusal_;
  return AgencyWrite{fields_, llm};
}

std::optional<double> v09CleanPositiveFloatRange(const Json& value, double lo, double hi) {
  if (!value.is_number()) return std::nullopt;
  const double x = value.get<double>();
  // Both comparisons are false for NaN, so isfinite has to refuse it; lo and hi themselves are
  // accepted.
  if (!std::isfinite(x) || x < lo || x > hi) return std::nullopt;
  return x;
}

}  // namespace velkin
