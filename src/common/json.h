// JSON reading and writing with the program's rules:
//  - every document from outside is parsed through parseJson, which refuses nesting deeper than
//    kMaxJsonDepth, trailing data, and invalid UTF-8;
//  - dumpJson never throws: invalid UTF-8 becomes U+FFFD, HTML characters stay unescaped, and an
//    integral floating-point number is written as an integer.
#pragma once

#include "common/result.h"

#include <nlohmann/json.hpp>

#include <optional>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The two document types are compiled once, in json.cpp, not again in every file that uses them:
// most of the program's files use them, and their code was the largest part of the build.
extern template class nlohmann::basic_json<>;
extern template class nlohmann::basic_json<nlohmann::ordered_map>;

namespace velkin {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Containers nested deeper than this make a document malformed.
inline constexpr int kMaxJsonDepth = 128;

// Parses exactly one JSON value (white space around it allowed, nothing else); the error is the
// parser's text, or "JSON nested too deeply".
Result<Json> parseJson(std::string_view text);
// A program's printed output as one JSON object (surrounding white space ignored); nothing when it
// is not one.
std::optional<Json> outputObject(std::string_view output);
// Same, into an order-keeping document.
Result<OrderedJson> parseOrderedJson(std::string_view text);

// The top-level members of one JSON object, in document order, duplicates kept. Fails for
// anything that is not exactly one object ("not a JSON object" for another value).
using JsonMembers = std::vector<std::pair<std::string, Json>>;
Result<JsonMembers> parseObjectMembers(std::string_view text);
// The members of the first JSON value of the text when it is an object, none when it is null;
// whatever follows that value is not read. Fails for an empty text, a malformed value, nesting
// deeper than kMaxJsonDepth, or a first value of another kind ("not a JSON object").
Result<JsonMembers> parseFirstObjectMembers(std::string_view text);
// The members of a parsed object (none for any other value), in the object's key order.
JsonMembers membersOf(const Json& object);

// Compact (indent < 0) or indented output; see the header comment.
std::string dumpJson(const Json& value, int indent = -1);
std::string dumpJson(const OrderedJson& value, int indent = -1);

// Small accessors for free-form documents. A member of the wrong type counts as absent: the
// fallback, or null for the pointers.
const Json* jsonMember(const Json& object, std::string_view key);
const Json* jsonObject(const Json& object, std::string_view key);  // the member when it is an object
Json jsonMemberOrNull(const Json& object, std::string_view key);    // a copy of the member, or null
std::string jsonString(const Json& object, std::string_view key, std::string_view fallback = "");
bool jsonBool(const Json& object, std::string_view key, bool fallback = false);

}  // namespace velkin
