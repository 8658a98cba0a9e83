// One list of a record's fields serves both ways: decoding one JSON object into the record, and
// writing the record as an object with its fields in the listed order (toJson).
//
// Decoding follows the program's rules:
//  - keys are matched to field names without regard to case (an exact match is preferred),
//  - for a key that occurs twice the last one wins, in document order,
//  - a value of the wrong type fails the whole decode,
//  - null leaves the field unchanged, unknown keys are ignored,
//  - the text must be one object and nothing after it (white space aside).
//
//   RecordFields f;
//   f.add("distro", cfg.distro).add("port", cfg.port);
//   if (auto err = decodeRecord(text, f)) ...
#pragma once

#include "common/json.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkin {

class RecordFields {
 public:
  // Supported targets: std::string, bool, int, int64_t, double, Json (any value),
  // std::optional<T> of those (set when present and not null), std::vector<std::string>,
  // std::map<std::string, std::string>.
  template <class T>
  RecordFields& add(std::string name, T& target) {
    fields_.push_back({std::move(name), [&target](const Json& v) { return assign(v, target); },
                       [&target] { return encode(target); }});
    return *this;
  }
  // A field whose presence the caller wants to know (even when null).
  RecordFields& seen(std::string name, bool& present);

  // Applies a list of members (document order). Returns an error text, or nullopt on success.
  std::optional<std::string> apply(const std::vector<std::pair<std::string, Json>>& members) const;

  // The bound fields' current values as one object, in the order they were added (presence
  // flags are not written).
  OrderedJson toJson() const;

 private:
  struct Field {
    std::string name;
    std::function<bool(const Json&)> set;  // false: wrong type
    std::function<OrderedJson()> get;      // empty for presence flags
    bool* present = nullptr;
  };
  static bool assign(const Json& v, std::string& t);
  static bool assign(const Json& v, bool& t);
  static bool assign(const Json& v, int& t);
  static bool assign(const Json& v, std::int64_t& t);
  static bool assign(const Json& v, double& t);
  static bool assign(const Json& v, Json& t);
  static bool assign(const Json& v, std::vector<std::string>& t);
  static bool assign(const Json& v, std::map<std::string, std::string>& t);
  template <class T>
  static OrderedJson encode(const T& t) {
    return OrderedJson(t);
  }
  template <class T>
  static OrderedJson encode(const std::optional<T>& t) {
    return t ? OrderedJson(*t) : OrderedJson(nullptr);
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

// Decodes text (exactly one JSON object) into the fields. Returns an error text, or nullopt.
std::optional<std::string> decodeRecord(std::string_view text, const RecordFields& fields);

}  // namespace velkin
