// The room stage's first-match lookups in the day service's loosely typed documents.
//
// Each lookup takes a document (nullptr, or a value that is no object, yields nothing) and a list
// of keys, and answers from the first key whose value has the wanted kind; a missing or wrongly
// typed member never fails:
//  - stageStr: a string that is not blank once trimmed (Unicode white space), returned trimmed;
//  - stageObject: an object (null is none);
//  - stageFlag: a boolean;
//  - stageNumber: a number; an integer as it is, a floating value cut toward zero, both held to
//    the 64-bit range (a larger magnitude saturates);
//  - stageCount: the length of the list under one key, 0 for anything else.
#pragma once

#include "common/json.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace velkin {

using StageKeys = std::initializer_list<std::string_view>;

std::string stageStr(const Json* doc, StageKeys keys);
const Json* stageObject(const Json* doc, StageKeys keys);
std::optional<bool> stageFlag(const Json* doc, StageKeys keys);
std::optional<std::int64_t> stageNumber(const Json* doc, StageKeys keys);
std::int64_t stageCount(const Json* doc, std::string_view key);

// A JSON number as the stage reads it (see above); nothing for any other value.
std::optional<std::int64_t> stageInteger(const Json& value);

}  // namespace velkin
