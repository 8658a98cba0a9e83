#include "common/json.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace velkin {

namespace {

struct DepthExceeded {};

template <class J>
typename J::parser_callback_t depthGuard() {
  return [](int depth, nlohmann::detail::parse_event_t event, J&) {
    if ((event == nlohmann::detail::parse_event_t::object_start ||
         event == nlohmann::detail::parse_event_t::array_start) &&
        depth + 1 > kMaxJsonDepth) {
      throw DepthExceeded{};
    }
    return true;
  };
}

constexpr const char* kTooDeep = "JSON nested too deeply";

// Reads one JSON value and keeps nothing of it but its nesting depth (so a deep value is refused
// before it is built) and the parser's error.
class DepthOnlySax {
 public:
  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(Json::number_integer_t) { return true; }
  bool number_unsigned(Json::number_unsigned_t) { return true; }
  bool number_float(Json::number_float_t, const std::string&) { return true; }
  bool string(std::string&) { return true; }
  bool binary(Json::binary_t&) { return true; }
  bool key(std::string&) { return true; }
  bool start_object(std::size_t) { return enter(); }
  bool end_object() { return leave(); }
  bool start_array(std::size_t) { return enter(); }
  bool end_array() { return leave(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    error = e.what();
    return false;
  }

  std::string error;

 private:
  bool enter() {
    if (++depth_ > kMaxJsonDepth) {
      error = kTooDeep;
      return false;
    }
    return true;
  }
  bool leave() {
    --depth_;
    return true;
  }
  int depth_ = 0;
};

// The length of the text's first JSON value, leading white space included. The value is read from
// a stream so that the stream's position tells where it ended: after an object, an array, a
// string or a literal nothing beyond the value is read.
Result<std::size_t> firstValueLength(std::string_view text) {
  std::istringstream in{std::string(text)};
  DepthOnlySax sax;
  bool ok = false;
  try {
    ok = Json::sax_parse(in, &sax, Json::input_format_t::json, false);
  } catch (const std::exception& e) {
    return Error{e.what()};
  }
  if (!ok) return Error{sax.error.empty() ? "syntax error" : sax.error};
  in.clear();
  const auto end = in.tellg();
  if (end < 0) return text.size();
  return std::min(text.size(), static_cast<std::size_t>(end));
}

template <class J>
Result<J> parseWith(std::string_view text) {
  try {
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
    if (hasFloat(value)) {
      J copy = value;
      normaliseNumbers(copy);
      return copy.dump(indent, ' ', false, nlohmann::detail::error_handler_t::replace);
    }
    return value.dump(indent, ' ', false, nlohmann::detail::error_handler_t::replace);
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

Result<Json> parseJson(std::string_view text) { return parseWith<Json>(text); }

Result<OrderedJson> parseOrderedJson(std::string_view text) { return parseWith<OrderedJson>(text); }

Result<JsonMembers> parseObjectMembers(std::string_view text) {
  using Event = nlohmann::detail::parse_event_t;
  JsonMembers members;
  std::string currentKey;
  bool topIsObject = false;
  auto collect = [&](int depth, Event event, Json& parsed) {
    if ((event == Event::object_start || event == Event::array_start) && depth + 1 > kMaxJsonDepth) {
      throw DepthExceeded{};
    }
    if (depth == 0 && event == Event::object_start) topIsObject = true;
    if (depth != 1) return true;
    if (event == Event::key) {
      currentKey = parsed.get<std::string>();
    } else if (event == Event::value || event == Event::object_end || event == Event::array_end) {
      members.emplace_back(currentKey, std::move(parsed));
      return false;  // the caller only needs the member list
    }
    return true;
  };
  try {
    Json top = Json::parse(text.begin(), text.end(), collect, true, false);
    (void)top;
  } catch (const DepthExceeded&) {
    return Error{kTooDeep};
  } catch (const std::exception& e) {
    return Error{e.what()};
  }
  if (!topIsObject) return Error{"not a JSON object"};
  return members;
}

Result<JsonMembers> parseFirstObjectMembers(std::string_view text) {
  const Result<std::size_t> length = firstValueLength(text);
  if (!length.ok()) return Error{length.error()};
  const std::string_view value = text.substr(0, *length);
  const std::size_t start = value.find_first_not_of(" \t\r\n");
  if (start != std::string_view::npos && value.substr(start) == "null") return JsonMembers{};
  return parseObjectMembers(value);
}

std::string dumpJson(const Json& value, int indent) { return dumpWith(value, indent); }
std::string dumpJson(const OrderedJson& value, int indent) { return dumpWith(value, indent); }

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

}  // namespace velkin
