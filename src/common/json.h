// JSON reading and writing with the program's rules:
//  - every document from outside is parsed through parseJson, which refuses nesting deeper than
//    kMaxJsonDepth, trailing data, and invalid UTF-8;
//  - dumpJson never throws: invalid UTF-8 becomes U+FFFD, HTML characters stay unescaped, and an
//    integral floating-point number is written as an integer.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velkin {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Containers nested deeper than this make a document malformed.
inline constexpr int kMaxJsonDepth = 128;

struct JsonParseResult {
  std::optional<Json> value;  // empty on failure
  std::string error;          // why it failed
  bool ok() const { return value.has_value(); }
};

// Parses exactly one JSON value (white space around it allowed, nothing else).
JsonParseResult parseJson(std::string_view text);
// Same, into an order-keeping document.
std::optional<OrderedJson> parseOrderedJson(std::string_view text, std::string* error = nullptr);

// The top-level members of one JSON object, in document order, duplicates kept. Fails (nullopt)
// for anything that is not exactly one object.
std::optional<std::vector<std::pair<std::string, Json>>> parseObjectMembers(std::string_view text,
                                                                            std::string* error = nullptr);
// The members of the first JSON value of the text when it is an object, none when it is null;
// whatever follows that value is not read. Fails for an empty text, a malformed value, nesting
// deeper than kMaxJsonDepth, or a first value of another kind.
std::optional<std::vector<std::pair<std::string, Json>>> parseFirstObjectMembers(std::string_view text,
                                                                                 std::string* error = nullptr);

// Compact (indent < 0) or indented output; see the header comment.
std::string dumpJson(const Json& value, int indent = -1);
std::string dumpJson(const OrderedJson& value, int indent = -1);

// Small accessors for free-form documents.
std::string jsonString(const Json& object, std::string_view key, std::string_view fallback = "");
bool jsonBool(const Json& object, std::string_view key, bool fallback = false);

}  // namespace velkin
