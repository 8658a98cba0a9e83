// The member names found anywhere in a value that are on labelled lists of names the partner must
// never see: for the tests and fuzz targets of the partner views, whose lists are written apart
// from the scrubbers' own tables so that a name dropped from those is caught.
#pragma once

#include "common/json.h"

#include <initializer_list>
#include <set>
#include <string>
#include <vector>

namespace velkin {

using PrivateNames = std::set<std::string>;

// The member names (as they came) anywhere in value that, trimmed and lower-cased, are on one of
// the lists.
std::vector<std::string> labelledNamesIn(const Json& value, std::initializer_list<const PrivateNames*> lists);

// Every member name (as it came) anywhere in value, and whether one of them is exactly name.
std::vector<std::string> memberNamesIn(const Json& value);
bool hasMemberNamed(const Json& value, const std::string& name);

}  // namespace velkin
