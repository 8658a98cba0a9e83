// How a request's query is read: the text after the first "?" of the target, split into pairs.
#include "server/httplib_server.h"
#include "server/request.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace velkin {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs pairsOf(std::string_view rawQuery) {
  const auto query = parseQuery(rawQuery);
  return Pairs(query.begin(), query.end());
}

TEST(ParseQuery, SplitsOnAmpersandsAndKeepsEveryQuestionMark) {
  const struct {
    const char* raw;
    Pairs want;
  } cases[] = {
      {"", {}},
      {"page=talk?", {{"page", "talk?"}}},
      {"value=a?b=c", {{"value", "a?b=c"}}},  // cut at the first "=" only
      {"?a=1", {{"?a", "1"}}},
      {"a=1&a=1&a=2", {{"a", "1"}, {"a", "1"}, {"a", "2"}}},  // repeats kept, in order
      {"a&b=&=c", {{"", "c"}, {"a", ""}, {"b", ""}}},
      {"&&a=1&", {{"a", "1"}}},
      {"a=x+y%2By%3f%E9%9B%BE", {{"a", "x y+y?雾"}}},
      {"a=%zz&b=%4&c=%&d=1", {{"d", "1"}}},  // a malformed escape drops its pair
      {"a=1;b=2&c=3", {{"c", "3"}}},         // ";" separates nothing and drops its pair
      {"k%20=v%00", {{"k ", std::string("v\0", 2)}}},
  };
  for (const auto& c : cases) EXPECT_EQ(pairsOf(c.raw), c.want) << c.raw;
}

TEST(RequestLine, LaterQuestionMarksAreEscapedForTheLibraryAndRestoredAfter) {
  const struct {
    const char* sent;
    const char* escaped;
    const char* parsedTarget;  // what the library makes of the escaped line
    const char* target;
  } cases[] = {
      {"GET /a HTTP/1.1\r\n", "GET /a HTTP/1.1\r\n", "/a", "/a"},
      {"GET /a?b=c HTTP/1.1\r\n", "GET /a?b=c HTTP/1.1\r\n", "/a?b=c", "/a?b=c"},
      {"GET /a?v=a?b=c HTTP/1.1\r\n", "GET /a?v=a%3Fb=c HTTP/1.1\r\n", "/a?v=a%3Fb=c", "/a?v=a?b=c"},
      {"POST /api/ui/nav?page=talk?? HTTP/1.1\r\n", "POST /api/ui/nav?page=talk%3F%3F HTTP/1.1\r\n",
       "/api/ui/nav?page=talk%3F%3F", "/api/ui/nav?page=talk??"},
      {"GET /a?x=%3F? HTTP/1.1\r\n", "GET /a?x=%3F%3F HTTP/1.1\r\n", "/a?x=%3F%3F", "/a?x=%3F?"},
      {"GET /a?x=1?#frag? HTTP/1.1\r\n", "GET /a?x=1%3F#frag%3F HTTP/1.1\r\n", "/a?x=1%3F", "/a?x=1?"},
      {"GET http://h/a?x?y HTTP/1.1\r\n", "GET http://h/a?x%3Fy HTTP/1.1\r\n", "http://h/a?x%3Fy", "http://h/a?x?y"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escapeLaterQueryMarks(c.sent), c.escaped) << c.sent;
    EXPECT_EQ(targetAsSent(c.parsedTarget, c.sent), c.target) << c.sent;
  }
}

}  // namespace
}  // namespace velkin
