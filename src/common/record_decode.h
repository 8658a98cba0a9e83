// One list of a record's fields serves both ways: decoding one JSON object into the record, and
// writing the record as an object with its fields in the listed order.
//
// Every record has one binding function, found by argument-dependent lookup:
//
//   void bindFields(RecordFields& fields, Config& cfg) {
//     fields.add("distro", cfg.distro).add("port", cfg.port);
//   }
//
// and the two templates below give its JSON (recordJson) and its decoding (decodeRecord).
//
// Decoding follows the program's rules:
//  - keys are matched to field names without regard to case (an exact match is preferred),
//  - for a key that occurs twice the last one wins, in document order,
//  - a value of the wrong type fails the whole decode (WrongType::failsDecode), or, where a file is
//    read member by member, leaves that field as it was and is reported after the rest is decoded
//    (WrongType::skipsMember); either way the first such problem is the error,
//  - null leaves the field unchanged, unknown keys are ignored,
//  - the text must be one object and nothing after it (white space aside).
#pragma once

#include "common/json.h"
#include "common/result.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkin {

enum class WrongType { failsDecode, skipsMember };

class RecordFields;

// A record type with a binding function bindFields(RecordFields&, R&).
template <class R>
concept BoundRecord = requires(RecordFields& fields, R& record) { bindFields(fields, record); };

class RecordFields {
 public:
  // Supported targets: std::string, bool, int, int64_t, double, Json (any value),
  // std::optional<T> of those (set when present and not null), std::vector<std::string> (null
  // items as ""), std::map<std::string, std::string> and std::map<std::string,
  // std::vector<std::string>> (null members skipped); and records with a binding of their own
  // (BoundRecord: written as nested objects, decoded by the same rules, a wrong type inside one
  // failing it), lists of them (null items as default records) and std::optional of either.
  template <class T>
  RecordFields& add(std::string name, T& target) {
    fields_.push_back({std::move(name), [&target](const Json& v) { return assign(v, target); },
                       [&target] { return encode(target); }});
    return *this;
  }
  // A list or map written as null while it is empty; decoded as add does.
  template <class T>
  RecordFields& addNullWhenEmpty(std::string name, T& target) {
    fields_.push_back({std::move(name), [&target](const Json& v) { return assign(v, target); },
                       [&target] { return target.empty() ? OrderedJson(nullptr) : encode(target); }});
    return *this;
  }
  // A field whose presence the caller wants to know (even when null); never written.
  RecordFields& seen(std::string name, bool& present);

  // Applies a list of members (document order).
  [[nodiscard]] Status apply(const JsonMembers& members, WrongType onWrongType = WrongType::failsDecode) const;

  // The bound fields' current values as one object, in the order they were added.
  OrderedJson toJson() const;

 private:
  struct Field {
    std::string name;
    std::function<bool(const Json&)> set;  // false: wrong type
    std::function<OrderedJson()> get;      // empty for presence flags
    bool* present = nullptr;
  };
  // The member's value applied to every field it names; false: a wrong type.
  bool applyMember(const std::string& key, const Json& value) const;

  static bool assign(const Json& v, std::string& t);
  static bool assign(const Json& v, bool& t);
  static bool assign(const Json& v, int& t);
  static bool assign(const Json& v, std::int64_t& t);
  static bool assign(const Json& v, double& t);
  static bool assign(const Json& v, Json& t);
  static bool assign(const Json& v, std::vector<std::string>& t);
  static bool assign(const Json& v, std::map<std::string, std::string>& t);
  static bool assign(const Json& v, std::map<std::string, std::vector<std::string>>& t);
  template <BoundRecord R>
  static bool assign(const Json& v, R& t) {
    if (!v.is_object()) return false;
    RecordFields fields;
    bindFields(fields, t);
    return fields.apply(membersOf(v)).ok();
  }
  template <BoundRecord R>
  static bool assign(const Json& v, std::vector<R>& t) {
    if (!v.is_array()) return false;
    std::vector<R> out(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (!v[i].is_null() && !assign(v[i], out[i])) return false;
    }
    t = std::move(out);
    return true;
  }
  template <class T>
  static OrderedJson encode(const T& t) {
    return OrderedJson(t);
  }
  template <BoundRecord R>
  static OrderedJson encode(const R& t) {
    R copy = t;  // the binding takes the fields by reference, for decoding
    RecordFields fields;
    bindFields(fields, copy);
    return fields.toJson();
  }
  template <BoundRecord R>
  static OrderedJson encode(const std::vector<R>& t) {
    OrderedJson out = OrderedJson::array();
    for (const R& item : t) out.push_back(encode(item));
    return out;
  }
  template <class T>
  static OrderedJson encode(const std::optional<T>& t) {
    return t ? encode(*t) : OrderedJson(nullptr);
  }
  template <class T>
  static bool assign(const Json& v, std::optional<T>& t) {
    T value = t.value_or(T{});
    if (!assign(v, value)) return false;
    t = std::move(value);
    return true;
  }

  std::vector<Field> fields_;
};

// Decodes text (exactly one JSON object) into the fields.
[[nodiscard]] Status decodeRecord(std::string_view text, const RecordFields& fields,
                                  WrongType onWrongType = WrongType::failsDecode);

// The record as one object, its fields in the order its binding lists them.
template <BoundRecord R>
OrderedJson recordJson(const R& record) {
  R copy = record;  // the binding takes the fields by reference, for decoding
  RecordFields fields;
  bindFields(fields, copy);
  return fields.toJson();
}

// Decodes text (exactly one JSON object) into the record, over what it holds.
template <BoundRecord R>
[[nodiscard]] Status decodeRecord(std::string_view text, R& record,
                                  WrongType onWrongType = WrongType::failsDecode) {
  RecordFields fields;
  bindFields(fields, record);
  return decodeRecord(text, fields, onWrongType);
}

}  // namespace velkin
