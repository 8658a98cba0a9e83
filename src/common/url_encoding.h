// Text placed into URLs that the desktop builds for its own calls (the day service's phone API):
// each value is escaped for the one place it goes, so that no value can change the URL's shape.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace velkin {

// The text as one path segment: the unreserved characters (letters, digits, "-", ".", "_", "~")
// and ":" and "@" stay as they are, every other byte becomes "%XX" (upper-case hex), so "/", "?",
// "#", "%" and blanks can never split or end the path. A segment that would read as "." or ".."
// is written with its dots escaped ("%2E"), so it always stays where it is put.
//   pathSegmentEscape("a b") == "a%20b"
std::string pathSegmentEscape(std::string_view text);

// The text as one query component (form encoding): letters, digits, "-", ".", "_" and "~" stay,
// a blank becomes "+", every other byte "%XX" (upper-case hex), so "&", "=", "+" and "#" can never
// end the value or start another.
//   queryComponentEscape("a b&c") == "a+b%26c"
std::string queryComponentEscape(std::string_view text);

// One member of a form-encoded query.
struct FormMember {
  std::string_view name;
  std::string_view value;
};

// The members as a form-encoded query, in the order given, without the leading "?": each name
// and value through queryComponentEscape, joined by "=" and "&".
//   formEncode({{"id", "a b"}, {"q", "x&y"}}) == "id=a+b&q=x%26y"
std::string formEncode(std::initializer_list<FormMember> members);

}  // namespace velkin
