// The small readers the proactive outreach, the talk presence and the room display share over the
// day service's documents. Pure functions.
#pragma once

#include "common/json.h"
#include "living/kit/phone_types.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace velkin {

// The first of the keys whose member is a string that is not blank, trimmed; "" when none. Values
// of other types are skipped, never converted; a document that is no object (or none) gives "".
std::string v07PickStr(const Json& doc, std::initializer_list<std::string_view> keys);
std::string v07PickStr(const Json* doc, std::initializer_list<std::string_view> keys);

// Reason codes as one line: a string trimmed; the string elements of a list trimmed, blanks
// dropped, joined with " · "; "" for anything else.
std::string v07JoinReasonCodes(const Json& value);

// The part of a phone-API reply that partner views read: its `data` member when that is an
// object, else the reply itself.
const Json& v07WorkingDocument(const Json& reply);
const Json& v07WorkingDocument(const Json&& reply) = delete;  // the reference would outlive the reply

// Whether a phone read counts as answered: no error, status 200 and a document.
bool v07ReadAnswered(const PhoneReply& reply);

}  // namespace velkin
