#include "common/record_decode.h"

#include "common/text.h"

#include <limits>

namespace velkin {

RecordFields& RecordFields::seen(std::string name, bool& present) {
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

std::optional<std::string> RecordFields::apply(
    const std::vector<std::pair<std::string, Json>>& members) const {
  for (const auto& [key, value] : members) {
    // Several bindings may share one name (a value and its presence flag).
    const std::string folded = toLowerUnicode(key);
    bool matched = false;
    for (const auto& f : fields_) {
      if (f.name != key) continue;
      matched = true;
      if (f.present) *f.present = true;
      if (!value.is_null() && !f.set(value)) return "json: wrong type for field " + key;
    }
    if (matched) continue;
    for (const auto& f : fields_) {
      if (toLowerUnicode(f.name) != folded) continue;
      if (f.present) *f.present = true;
      if (!value.is_null() && !f.set(value)) return "json: wrong type for field " + key;
    }
  }
  return std::nullopt;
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
      out.emplace_back();
      continue;
    }
    if (!item.is_string()) return false;
    out.push_back(item.get<std::string>());
  }
  t = std::move(out);
  return true;
}

bool RecordFields::assign(const Json& v, std::map<std::string, std::string>& t) {
  if (!v.is_object()) return false;
  for (const auto& [k, item] : v.items()) {
    if (item.is_null()) continue;
    if (!item.is_string()) return false;
    t[k] = item.get<std::string>();
  }
  return true;
}

std::optional<std::string> decodeRecord(std::string_view text, const RecordFields& fields) {
  std::string error;
  auto members = parseObjectMembers(text, &error);
  if (!members) return error;
  return fields.apply(*members);
}

}  // namespace velkin
