// Reply and body helpers every handler uses.
#include "server/request_helpers.h"
#include "support/fake_reply_writer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velkin {
namespace {

TEST(WriteJSON, SetsTheTwoHeadersAndEndsWithOneLineFeed) {
  FakeReplyWriter w;
  w.setHeader("Content-Type", "text/plain");
  writeJSON(w, 201, Json{{"ok", true}, {"s", "<a>&"}});
  EXPECT_EQ(w.status, 201);
  EXPECT_EQ(w.body, "{\"ok\":true,\"s\":\"<a>&\"}\n");
  EXPECT_EQ(w.headers.size(), 2u);
  EXPECT_EQ(w.header("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(w.header("Cache-Control"), "no-store");
}

struct BodyCase {
  std::string body;
  std::int64_t limit;
  bool allowEmpty;
  bool accepted;
};

TEST(DecodeBody, AcceptsExactlyOneObjectUnderTheCap) {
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
    EXPECT_FALSE(w.replied());
  }
}

TEST(DecodeBody, OverCapMarksTheConnectionAndStrictRefusesEmpty) {
  FakeReplyWriter w;
  Request r;
  r.body = "{}";
  r.bodyTooLarge = true;
  EXPECT_FALSE(decodeJSONObjectBody(w, r, 0, true, static_cast<Json*>(nullptr)));
  EXPECT_EQ(w.header("Connection"), "close");
  Request empty;
  EXPECT_FALSE(decodeStrictJSONObject(w, empty, 0, static_cast<Json*>(nullptr)));
}

TEST(PortProbe, RefusesNonPositivePortsAndFindsAListener) {
  EXPECT_FALSE(portOpenTimeout(0, std::chrono::milliseconds(50)));
  EXPECT_FALSE(portOpenTimeout(-3, std::chrono::milliseconds(50)));
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(fd, 1), 0);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  const int port = ntohs(a.sin_port);
  EXPECT_TRUE(portOpen(port));
  ::close(fd);
  EXPECT_FALSE(portOpen(port));
}

TEST(ErrorTexts, ShortErrAndErrTextCutAsDocumented) {
  EXPECT_EQ(shortErr(""), "");
  EXPECT_EQ(shortErr("  open C:\\Users\\ann\\velkin\\config.json: access denied \n"), "config.json: access denied");
  EXPECT_EQ(shortErr("plain message"), "plain message");
  EXPECT_EQ(shortErr("ends with slash/"), "ends with slash/");
  EXPECT_EQ(shortErr(std::string("a\0b", 3)), "ab");
  std::string chinese;
  for (int i = 0; i < 200; ++i) chinese += "雾";
  std::string first160;
  for (int i = 0; i < 160; ++i) first160 += "雾";
  EXPECT_EQ(shortErr(chinese), first160);
  EXPECT_EQ(errText(std::string(301, 'x')), std::string(300, 'x') + "…");
  EXPECT_EQ(errText(std::string(300, 'x')), std::string(300, 'x'));
}

}  // namespace
}  // namespace velkin
