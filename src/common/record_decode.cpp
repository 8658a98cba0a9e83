/*
 * Moves JSON object members into bound variables and back, through a list of named fields that
 * each carry a setter, a getter or a presence flag. Decoding parses the text into members, matches
 * each key to its bindings, and lets the assign overload for the target's type check and convert
 * the value. A refused value travels back as false and becomes the status.
 */
#include "common/record_decode.h"

#include "common/text.h"

#include <algorithm>
#include <limits>

namespace velkin {

RecordFields& RecordFields::seen(std::string name, bool& present) {
  // The setter accepts any value and stores nothing; the getter is empty, so toJson leaves this
  // binding out. The flag is held by pointer and must outlive the decode.
  fields_.push_back({std::move(name), [](const Json&) { return true; }, {}, &present});
  return *this;
}

OrderedJson RecordFields::toJson() const {
  OrderedJson out = OrderedJson::object();
  for (const auto& f : fields_) {
    if (f.get) out[f.name] = f.get();
  }
  return out;
}

Status RecordFields::apply(const JsonMembers& members, WrongType onWrongType) const {
  Status first;
  for (const auto& [key, value] : members) {
    if (applyMember(key, value)) continue;
    // Only the first mismatch is kept. Unless the policy is failsDecode, later members are still
    // applied; values already stored stay in either case.
    if (first.ok()) first = Error{"json: wrong type for field " + key};
    if (onWrongType == WrongType::failsDecode) break;
  }
  return first;
}

bool RecordFields::applyMember(const std::string& key, const Json& value) const {
  // Several bindings may share one name (a value and its presence flag).
  const bool exact = std::any_of(fields_.begin(), fields_.end(), [&](const Field& f) { return f.name == key; });
  const std::string folded = exact ? std::string() : toLowerUnicode(key);
  for (const auto& f : fields_) {
    if (exact ? f.name != key : toLowerUnicode(f.name) != folded) continue;
    if (f.present) *f.present = true;
    // Null counts as present but leaves the target's value alone.
    if (!value.is_null() && !f.set(value)) return false;
  }
  return true;
}

bool RecordFields::assign(const Json& v, std::string& t) {
  if (!v.is_string()) return false;
  t = v.get<std::string>();
  return true;
}

bool RecordFields::assign(const Json& v, bool& t) {
  if (!v.is_boolean()) return false;
  t = v.get<bool>();
  return true;
}

bool RecordFields::assign(const Json& v, std::int64_t& t) {
  // The parser stores non-negative integers as unsigned, so both forms are handled. Fractions and
  // 9223372036854775808, one above the maximum, are refused.
  if (v.is_number_integer() && !v.is_number_unsigned()) {
    t = v.get<std::int64_t>();
    return true;
  }
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
    t = static_cast<std::int64_t>(u);
    return true;
  }
  return false;
}

bool RecordFields::assign(const Json& v, int& t) {
  std::int64_t wide = 0;
  if (!assign(v, wide)) return false;
  // Checked before narrowing: 3000000000 fits 64 bits but not a 32-bit int.
  if (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max()) return false;
  t = static_cast<int>(wide);
  return true;
}

bool RecordFields::assign(const Json& v, double& t) {
  if (!v.is_number()) return false;
  t = v.get<double>();
  return true;
}

bool RecordFields::assign(const Json& v, Json& t) {
  t = v;
  return true;
}

bool RecordFields::assign(const Json& v, std::vector<std::string>& t) {
  if (!v.is_array()) return false;
  std::vector<std::string> out;
  for (const auto& item : v) {
    if (item.is_null()) {
      // A null item becomes an empty string, which keeps positions: ["a", null] gives two entries.
      out.emplace_back();
      continue;
    }
    if (!item.is_string()) return false;
    out.push_back(item.get<std::string>());
  }
  t = std::move(out);
  return true;
}

bool RecordFields::assign(const Json& v, std::map<std::string, std::vector<std::string>>& t) {
  if (!v.is_object()) return false;
  std::map<std::string, std::vector<std::string>> out;
  for (const auto& [k, item] : v.items()) {
    if (item.is_null()) continue;
    // Filled in a local map, so a wrong type leaves the target untouched.
    if (!assign(item, out[k])) return false;
  }
  t = std::move(out);
  return true;
}

bool RecordFields::assign(const Json& v, std::map<std::string, std::string>& t) {
  if (!v.is_object()) return false;
  for (const auto& [k, item] : v.items()) {
    if (item.is_null()) continue;
    if (!item.is_string()) return false;
    // Entries merge into the target: keys it holds that the object does not name remain.
    t[k] = item.get<std::string>();
  }
  return true;
}

Status decodeRecord(std::string_view text, const RecordFields& fields, WrongType onWrongType) {
  const Result<JsonMembers> members = parseObjectMembers(text);
  // Text that fails to parse returns here, before any bound variable is touched.
  if (!members.ok()) return Error{members.error()};
  return fields.apply(*members, onWrongType);
}

}  // namespace velkin
