/*
 * Wraps nlohmann::json so that parse errors come back as Result values and output never throws.
 * Whole documents are parsed with a callback that limits nesting. Member lists come from a second
 * callback that takes each top-level member out as soon as it is complete, which keeps duplicates
 * and order. Both callbacks leave the parser by throwing private types, which are caught next to
 * the parse call. Output goes through one template for both document types, and the accessors at
 * the end read parsed documents without changing them.
 */
#include "common/json.h"

#include "common/text.h"

#include <cmath>

// These pair with the extern template declarations in the header; without them the other files
// would fail to link.
template class nlohmann::basic_json<>;
template class nlohmann::basic_json<nlohmann::ordered_map>;

namespace velkin {

namespace {

// Not derived from std::exception, so it needs its own catch clause and cannot be mistaken for a
// parser error.
struct DepthExceeded {};

template <class J>
typename J::parser_callback_t depthGuard() {
  return [](int depth, nlohmann::detail::parse_event_t event, J&) {
    // depth is the number of containers already open, 0 for the outermost. The 128th level arrives
    // with depth 127 and passes; the 129th arrives with 128 and throws before its contents are
    // read.
    if ((event == nlohmann::detail::parse_event_t::object_start ||
         event == nlohmann::detail::parse_event_t::array_start) &&
        depth + 1 > kMaxJsonDepth) {
      throw DepthExceeded{};
    }
    return true;
  };
}

constexpr const char* kTooDeep = "JSON nested too deeply";

template <class J>
Result<J> parseWith(std::string_view text) {
  try {
    // The last two arguments make the parser throw on errors and refuse comments.
    return J::parse(text.begin(), text.end(), depthGuard<J>(), true, false);
  } catch (const DepthExceeded&) {
    return Error{kTooDeep};
  } catch (const std::exception& e) {
    return Error{e.what()};
  }
}

// Integral doubles are written as integers, as the page and the peers expect of whole numbers.
template <class J>
void normaliseNumbers(J& value) {
  if (value.is_number_float()) {
    const double d = value.template get<double>();
    // 3.0 becomes 3, while 2.5 and 1e15 stay as they are. Below this limit a double holds whole
    // numbers exactly and the cast cannot overflow.
    if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 1e15) {
      value = static_cast<std::int64_t>(d);
    }
    return;
  }
  if (value.is_structured()) {
    for (auto& child : value) normaliseNumbers(child);
  }
}

template <class J>
bool hasFloat(const J& value) {
  if (value.is_number_float()) return true;
  if (value.is_structured()) {
    for (const auto& child : value) {
      if (hasFloat(child)) return true;
    }
  }
  return false;
}

template <class J>
std::string dumpWith(const J& value, int indent) {
  try {
    // The document is copied only when it holds a float, since the caller's value is const and
    // must not be changed.
    if (hasFloat(value)) {
      J copy = value;
      normaliseNumbers(copy);
      return copy.dump(indent, ' ', false, nlohmann::detail::error_handler_t::replace);
    }
    return value.dump(indent, ' ', false, nlohmann::detail::error_handler_t::replace);
  } catch (const std::exception&) {
    // An empty string therefore means failure, as no JSON value is written as empty text.
    return {};
  }
}

}  // namespace

Result<Json> parseJson(std::string_view text) { return parseWith<Json>(text); }

Result<OrderedJson> parseOrderedJson(std::string_view text) { return parseWith<OrderedJson>(text); }

namespace {

// Ends a parse at the end of the first value, before anything after it is read.
struct FirstValueDone {};

// The top-level members of an object, collected while it is parsed; with firstValueOnly the
// parse stops at the end of the first value, and a first value of null has no members.
Result<JsonMembers> collectMembers(std::string_view text, bool firstValueOnly) {
  using Event = nlohmann::detail::parse_event_t;
  JsonMembers members;
  std::string currentKey;
  bool topIsObject = false;
  bool topIsNull = false;
  auto collect = [&](int depth, Event event, Json& parsed) {
    if ((event == Event::object_start || event == Event::array_start) && depth + 1 > kMaxJsonDepth) {
      throw DepthExceeded{};
    }
    if (depth == 0) {
      if (event == Event::object_start) topIsObject = true;
      if (event == Event::value) topIsNull = parsed.is_null();
      // Stops at the end of the first value: for '{"a":1} rest' the throw comes at the closing
      // brace and "rest" is never looked at.
      if (firstValueOnly && (event == Event::value || event == Event::object_end || event == Event::array_end)) {
        throw FirstValueDone{};
      }
      return true;
    }
    // Deeper events must not get past this line: a nested key would overwrite currentKey before
    // its member is complete.
    if (depth != 1) return true;
    if (event == Event::key) {
      currentKey = parsed.get<std::string>();
    } else if (event == Event::value || event == Event::object_end || event == Event::array_end) {
      // '{"a":1,"a":2}' gives two entries, because each value is moved out before the parser could
      // merge them under one key.
      members.emplace_back(currentKey, std::move(parsed));
      return false;  // the caller only needs the member list
    }
    return true;
  };
  try {
    Json top = Json::parse(text.begin(), text.end(), collect, true, false);
    (void)top;
  } catch (const FirstValueDone&) {
  } catch (const DepthExceeded&) {
    return Error{kTooDeep};
  } catch (const std::exception& e) {
    return Error{e.what()};
  }
  // Only the first-value form accepts null; parseObjectMembers falls through to the error below.
  if (firstValueOnly && topIsNull) return members;
  // A top-level array also puts its elements into members, under an empty key; this return
  // discards them.
  if (!topIsObject) return Error{"not a JSON object"};
  return members;
}

}  // namespace

Result<JsonMembers> parseObjectMembers(std::string_view text) { return collectMembers(text, false); }

Result<JsonMembers> parseFirstObjectMembers(std::string_view text) { return collectMembers(text, true); }

JsonMembers membersOf(const Json& object) {
  JsonMembers members;
  if (!object.is_object()) return members;
  for (const auto& [key, value] : object.items()) members.emplace_back(key, value);
  return members;
}

std::string dumpJson(const Json& value, int indent) { return dumpWith(value, indent); }
std::string dumpJson(const OrderedJson& value, int indent) { return dumpWith(value, indent); }

// The pointer refers into object and is valid only while object lives and the member is not
// removed. A member holding null gives a pointer, not nullptr.
const Json* jsonMember(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

Json jsonMemberOrNull(const Json& object, std::string_view key) {
  const Json* member = jsonMember(object, key);
  return member ? *member : Json(nullptr);
}

const Json* jsonObject(const Json& object, std::string_view key) {
  const Json* value = jsonMember(object, key);
  return value != nullptr && value->is_object() ? value : nullptr;
}

std::string jsonString(const Json& object, std::string_view key, std::string_view fallback) {
  if (!object.is_object()) return std::string(fallback);
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::string(fallback);
  return it->get<std::string>();
}

bool jsonBool(const Json& object, std::string_view key, bool fallback) {
  if (!object.is_object()) return fallback;
  const auto it = object.find(key);
  if (it == object.end() || !it->is_boolean()) return fallback;
  return it->get<bool>();
}

// The parser's error text is dropped: malformed output and a valid value of another kind look the
// same to the caller.
std::optional<Json> outputObject(std::string_view output) {
  Result<Json> parsed = parseJson(trimSpace(output));
  if (!parsed.ok() || !parsed->is_object()) return std::nullopt;
  return std::move(parsed).value();
}

}  // namespace velkin
