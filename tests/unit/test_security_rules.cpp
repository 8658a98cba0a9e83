// The pure rules of the security chain.
#include "server/page_routes.h"
#include "server/security_chain.h"
#include "server/script_literal.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

TEST(SecurityRules, LoopbackHostOrIP) {
  const std::pair<const char*, bool> cases[] = {
      {"", true},           {"  ", true},          {"localhost", true},   {"LocalHost:8080", true},
      {"127.0.0.1", true},  {"127.9.8.7", true},   {"127.0.0.1:5000", true}, {"[::1]:443", true},
      {"::1", true},        {"::ffff:127.0.0.1", true}, {"[::1]", true},
      {"10.0.0.5", false},  {"192.168.1.2:80", false}, {"example.com", false}, {"128.0.0.1", false},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(isLoopbackHostOrIP(text), want) << text;
}

// The suffix must end the name, whatever its letter case, with at least one label before it. Empty
// labels and underscores are refused.
TEST(SecurityRules, TailnetHostNames) {
  const std::pair<const char*, bool> cases[] = {
      {"desk.tail1234.ts.net", true},   {"desk.tail1234.ts.net:443", true}, {"DESK.Tail1234.TS.NET", true},
      {".desk.ts.net", false},          {"desk..ts.net", false},            {"my_desk.ts.net", false},
      {"ts.net", false},                {".ts.net", false},                 {"desk.ts.net.evil.com", false},
      {"", false},                      {"a:b:c", false},                   {"x.ts.net", true},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(isTailnetHostName(text), want) << text;
}

// Without a port there is no result, and a bare ::1 has none because its colons are ambiguous.
// "a:" does split, with an empty port.
TEST(SecurityRules, SplitHostPort) {
  EXPECT_EQ(splitHostPort("a:1")->first, "a");
  EXPECT_EQ(splitHostPort("[::1]:8")->first, "::1");
  EXPECT_EQ(splitHostPort("a:")->second, "");
  EXPECT_FALSE(splitHostPort("a"));
  EXPECT_FALSE(splitHostPort("::1"));
  EXPECT_FALSE(splitHostPort("[::1]"));
}

// The second head end is left alone, so the tags are inserted once.
TEST(PageText, MetaTagsGoBeforeTheFirstHeadEnd) {
  const std::string page = "<html><head><title>x</title></head><body></head></body></html>";
  const std::string out = preparePageText(page, "abc", "install");
  EXPECT_EQ(out, "<html><head><title>x</title><meta name=\"velkin-csrf\" content=\"abc\">"
                 "<meta name=\"velkin-start-route\" content=\"install\">\n</head><body></head></body></html>");
}

// A raw line feed would break a quoted JavaScript string, so it becomes \n. UTF-8 text passes
// unchanged.
TEST(ShellScripts, StringLiteralsStayWellFormed) {
  EXPECT_EQ(jsStringLiteral("a\"b\\c"), R"("a\"b\\c")");
  EXPECT_EQ(jsStringLiteral("x\ny\x01"), "\"x\\ny\\x01\"");
  EXPECT_EQ(jsStringLiteral("雾"), "\"雾\"");
  EXPECT_EQ(jsStringLiteral("</script>"), "\"</script>\"");
}

}  // namespace
}  // namespace velkin
