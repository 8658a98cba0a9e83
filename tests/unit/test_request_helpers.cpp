// Reply and body helpers every handler uses.
#include "server/request_helpers.h"
#include "support/fake_reply_writer.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

TEST(WriteJSON, SetsTheTwoHeadersAndEndsWithOneLineFeed) {
  // The writer starts with a Content-Type of its own, so the count of two headers below shows that
  // writeJSON replaces that value and adds only Cache-Control. The characters <, > and & go out as
  // they are, not as escapes.
  FakeReplyWriter w;
  w.setHeader("Content-Type", "text/plain");
  writeJSON(w, 201, Json{{"ok", true}, {"s", "<a>&"}});
  EXPECT_EQ(w.status, 201);
  EXPECT_EQ(w.body, "{\"ok\":true,\"s\":\"<a>&\"}\n");
  EXPECT_EQ(w.headers.size(), 2u);
  EXPECT_EQ(w.header("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(w.header("Cache-Control"), "no-store");
}

TEST(MethodGuard, PassesTheNamedMethodsAndAnswersEveryOtherAsTheRouteDoes) {
  const struct {
    const char* method;
    std::initializer_list<std::string_view> allowed;
    MethodRefusal refusal;
    bool passes;
    const char* body;
    const char* contentType;
    // Rows that leave this out get METHOD_NOT_ALLOWED. In the last row the given text replaces
    // only "reason", while "error" keeps the fixed code.
    std::string_view reason = "METHOD_NOT_ALLOWED";
  } cases[] = {
      {"POST", {"POST"}, MethodRefusal::plain, true, "", ""},
      {"GET", {"POST"}, MethodRefusal::plain, false, "{\"ok\":false}\n", "application/json; charset=utf-8"},
      {"post", {"POST"}, MethodRefusal::plain, false, "{\"ok\":false}\n", "application/json; charset=utf-8"},
      {"HEAD", {"GET", "HEAD"}, MethodRefusal::named, true, "", ""},
      {"PUT", {"GET", "HEAD"}, MethodRefusal::named, false, "{\"ok\":false,\"reason\":\"METHOD_NOT_ALLOWED\"}\n",
       "application/json; charset=utf-8"},
      {"DELETE", {"GET", "HEAD"}, MethodRefusal::noBody, false, "", ""},
      {"PUT", {"GET", "POST"}, MethodRefusal::withError, false,
       "{\"error\":\"METHOD_NOT_ALLOWED\",\"ok\":false,\"reason\":\"METHOD_NOT_ALLOWED\"}\n",
       "application/json; charset=utf-8"},
      {"PATCH", {"GET", "POST"}, MethodRefusal::withError, false,
       "{\"error\":\"METHOD_NOT_ALLOWED\",\"ok\":false,\"reason\":\"不支持该请求方式\"}\n",
       "application/json; charset=utf-8", "不支持该请求方式"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    FakeReplyWriter w;
    Request r;
    r.method = c.method;
    EXPECT_EQ(requireMethod(r, w, c.allowed, c.refusal, c.reason), c.passes);
    // A guard that passes must leave the writer untouched, because the handler goes on to write
    // its own reply. A guard that refuses has already replied, so the handler must stop there.
    EXPECT_EQ(w.replied(), !c.passes);
    if (c.passes) continue;
    EXPECT_EQ(w.status, 405);
    EXPECT_EQ(w.body, c.body);
    EXPECT_EQ(w.header("Content-Type"), c.contentType);
  }
}

TEST(PlainNotFound, IsTheTextReplyOfAPathNothingServes) {
  FakeReplyWriter w;
  writePlainNotFound(w);
  EXPECT_EQ(w.status, 404);
  EXPECT_EQ(w.body, "404 page not found\n");
  // One header only: unlike writeJSON, this reply sets no Cache-Control.
  EXPECT_EQ(w.headers.size(), 1u);
  EXPECT_EQ(w.header("Content-Type"), "text/plain; charset=utf-8");
}

struct BodyCase {
  std::string body;
  // Zero selects the default cap of 65536 bytes. A limit of 5 refuses the 7 bytes of {"a":1}.
  std::int64_t limit;
  bool allowEmpty;
  bool accepted;
};

TEST(DecodeBody, AcceptsExactlyOneObjectUnderTheCap) {
  // The frame around the filler takes 8 bytes, 6 before it and 2 after it, so 65528 x's bring the
  // body to exactly 65536.
  const std::string atCap = "{\"a\":\"" + std::string(65536 - 8, 'x') + "\"}";
  ASSERT_EQ(atCap.size(), 65536u);
  const BodyCase cases[] = {
      {"", 0, true, true},
      {"", 0, false, false},
      {" \n\n ", 0, true, true},
      {" \n ", 0, false, false},
      {"[1]", 0, true, false},
      {"\"s\"", 0, true, false},
      {"null", 0, true, false},
      {" {\"a\":1} \n", 0, false, true},
      {"{\"a\":1}{\"b\":2}", 0, true, false},
      {"{\"a\":1}x", 0, true, false},
      {"{\"a\":", 0, true, false},
      {atCap, 0, false, true},            // exactly at the default cap
      {atCap + " ", 0, false, false},     // one byte over
      {"{\"a\":1}", 5, false, false},     // over a small cap
  };
  for (const auto& c : cases) {
    FakeReplyWriter w;
    Request r;
    r.body = c.body;
    Json target;
    EXPECT_EQ(decodeJSONObjectBody(w, r, c.limit, c.allowEmpty, &target), c.accepted)
        << "body of " << c.body.size() << " bytes: " << c.body.substr(0, 20);
    // The decoder reports refusal only through its result and writes no reply, so the caller has
    // to answer a false itself.
    EXPECT_FALSE(w.replied());
  }
}

TEST(DecodeBody, OverCapMarksTheConnectionAndStrictRefusesEmpty) {
  FakeReplyWriter w;
  Request r;
  r.body = "{}";
  // The body {} would pass and allowEmpty is true, so the flag alone causes this refusal.
  r.bodyTooLarge = true;
  EXPECT_FALSE(decodeJSONObjectBody(w, r, 0, true, static_cast<Json*>(nullptr)));
  EXPECT_EQ(w.header("Connection"), "close");
  Request empty;
  EXPECT_FALSE(decodeStrictJSONObject(w, empty, 0, static_cast<Json*>(nullptr)));
}

}  // namespace
}  // namespace velkin
