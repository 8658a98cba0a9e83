// The route table over HTTP: redirects, the page, the pictures, the failure guard and body caps.
#include "common/files.h"
#include "server/page_routes.h"
#include "server/request_helpers.h"
#include "common/tasks.h"
#include "support/desktop_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>

namespace velkin {
namespace {

DesktopOptions withTestRoutes() {
  DesktopOptions o;
  o.extraRoutes = [](RouteTable& t) {
    t.add("/t-prefix/", [](Desktop&, const Request& r, ReplyWriter& w) {
      writeJSON(w, 200, Json{{"path", r.path}});
    });
    t.add("/t-fail", [](Desktop&, const Request&, ReplyWriter& w) {
      w.setHeader("X-Before", "1");
      throw std::runtime_error("handler failed");
    });
    t.add("/t-fail-late", [](Desktop&, const Request&, ReplyWriter& w) {
      writeJSON(w, 200, Json{{"ok", true}});
      throw std::runtime_error("failed after replying");
    });
    t.add("/t-stream-fail", [](Desktop&, const Request&, ReplyWriter& w) {
      w.setHeader("Content-Type", "text/event-stream");
      w.stream(200, [](StreamSink& out) {
        out.write("data: 1\n\n");
        throw std::runtime_error("stream failed");
      });
    });
    t.add("/t-query", [](Desktop&, const Request& r, ReplyWriter& w) {
      writeJSON(w, 200, Json{{"x", r.queryOr("x")}, {"raw", r.rawQuery}});
    });
    t.add("/t-body", [](Desktop&, const Request& r, ReplyWriter& w) {
      writeJSON(w, 200, Json{{"size", r.body.size()}, {"too_large", r.bodyTooLarge}});
    }, 10);
    t.add("/t-cap", [](Desktop&, const Request& r, ReplyWriter& w) {
      writeJSON(w, 200, Json{{"cap", r.bodyCap}});
    }, 4096);
  };
  return o;
}

class ServerRoutes : public ::testing::Test {
 protected:
  DesktopServer server{withTestRoutes()};
};

TEST_F(ServerRoutes, RedirectsBehindTheSecurityChain) {
  RawResponse r = server.request("GET", "/t-prefix?x=1");
  EXPECT_EQ(r.status, 301);
  EXPECT_EQ(r.header("location"), "/t-prefix/?x=1");
  r = server.request("GET", "//api/version");
  EXPECT_EQ(r.status, 301);
  EXPECT_EQ(r.header("location"), "/api/version");
  r = server.request("GET", "/t-prefix/a/../b");
  EXPECT_EQ(r.header("location"), "/t-prefix/b");
  EXPECT_EQ(server.request("GET", "/t-prefix/deep/x").body, "{\"path\":\"/t-prefix/deep/x\"}\n");
  // Without a session the chain answers first.
  EXPECT_EQ(server.bare("GET", "//api/version").status, 403);
}

TEST_F(ServerRoutes, UnknownPathsGetThePlainNotFound) {
  for (const char* path : {"/api/nope", "/nope.html", "/api/v07/unknown"}) {
    const RawResponse r = server.request("GET", path);
    EXPECT_EQ(r.status, 404) << path;
    EXPECT_EQ(r.body, "404 page not found\n") << path;
    EXPECT_EQ(r.header("content-type"), "text/plain; charset=utf-8") << path;
    EXPECT_EQ(r.header("x-content-type-options"), "nosniff") << path;
    EXPECT_EQ(r.header("referrer-policy"), "no-referrer") << path;
    EXPECT_EQ(r.header("x-frame-options"), "DENY") << path;
  }
}

TEST_F(ServerRoutes, ThePageCarriesItsMetaTagsOnceAndItsPolicy) {
  const RawResponse root = server.request("GET", "/");
  const RawResponse index = server.request("POST", "/index.html");
  ASSERT_EQ(root.status, 200);
  EXPECT_EQ(index.status, 200);
  EXPECT_EQ(root.body, index.body);
  EXPECT_EQ(root.header("content-security-policy"), std::string(kPageCSP));
  EXPECT_EQ(root.header("cache-control"), "no-store");
  EXPECT_EQ(root.header("content-type"), "text/html; charset=utf-8");
  const std::string tags = "<meta name=\"velkin-csrf\" content=\"" + server.desk().csrfToken() +
                           "\"><meta name=\"velkin-start-route\" content=\"\">\n</head>";
  const auto at = root.body.find(tags);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(root.body.find("<meta name=\"velkin-csrf\"", at + 20), std::string::npos);
  EXPECT_EQ(root.body.find("</head>"), at + tags.size() - 7);
}

TEST_F(ServerRoutes, PicturesAndIcon) {
  RawResponse logo = server.request("POST", "/logo.png");
  EXPECT_EQ(logo.status, 200);
  EXPECT_EQ(logo.header("content-type"), "image/png");
  EXPECT_EQ(logo.header("cache-control"), "public, max-age=86400");
  EXPECT_EQ(logo.body.substr(1, 3), "PNG");
  const RawResponse head = server.request("HEAD", "/favicon.ico");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.header("content-type"), "image/x-icon");
  const RawResponse icon = server.request("GET", "/favicon.ico");
  EXPECT_EQ(icon.body.substr(0, 4), std::string("\0\0\1\0", 4));
  const RawResponse post = server.request("POST", "/favicon.ico");
  EXPECT_EQ(post.status, 405);
  EXPECT_EQ(post.body, "");
}

// Replies go out as they are, whatever encodings the request accepts, refusals of the chain too.
TEST_F(ServerRoutes, RepliesAreNeverCompressed) {
  const HeaderList browser = {{"Accept-Encoding", "gzip, deflate, br"}};
  for (const char* target : {"/", "/api/version", "/js/room-stage.js", "/styles/matte-apple.css", "/api/nope"}) {
    const RawResponse plain = server.request("GET", target);
    const RawResponse asked = server.request("GET", target, browser);
    EXPECT_EQ(asked.status, plain.status) << target;
    EXPECT_TRUE(asked.headerValues("content-encoding").empty()) << target;
    EXPECT_EQ(asked.body, plain.body) << target;
  }
  const RawResponse refused = server.bare("GET", "/api/version", browser);
  EXPECT_EQ(refused.status, 403);
  EXPECT_TRUE(refused.headerValues("content-encoding").empty());
  EXPECT_NE(refused.body.find("\"ok\":false"), std::string::npos);
}

// A reply goes out in one send, its head with its body, where it fits in one segment; a reply
// without a body and a HEAD too; the page, from the one prepared copy, whole as announced.
TEST_F(ServerRoutes, SmallRepliesGoOutInOneSend) {
  RawConnection c(server.port());
  ASSERT_TRUE(c.connected());
  const std::string head = " HTTP/1.1\r\nHost: " + server.host() + "\r\nCookie: " + server.sessionCookie() +
                           "\r\nX-Velkin-CSRF: " + server.desk().csrfToken() + "\r\n";
  long before = c.dataSegmentsReceived();
  ASSERT_GE(before, 0);
  for (const char* request : {"GET /api/version", "GET /t-prefix", "HEAD /favicon.ico", "GET /logo.png",
                              "POST /t-body"}) {
    const std::string body = std::string(request).starts_with("POST") ? "Content-Length: 2\r\n\r\n{}" : "\r\n";
    const RawResponse r = c.exchange(request + head + body, std::string(request).starts_with("HEAD"));
    EXPECT_GT(r.status, 0) << request;
    EXPECT_TRUE(r.complete || std::string(request).starts_with("HEAD")) << request;
    const long now = c.dataSegmentsReceived();
    EXPECT_EQ(now - before, 1) << request;
    before = now;
  }
  const RawResponse page = c.exchange("GET /" + head + "\r\n");
  EXPECT_TRUE(page.complete);
  EXPECT_EQ(page.body, server.desk().preparedPage().text());
  EXPECT_EQ(page.header("content-length"), std::to_string(page.body.size()));
  const RawResponse pageHead = c.exchange("HEAD /" + head + "\r\n", true);
  EXPECT_EQ(pageHead.header("content-length"), std::to_string(page.body.size()));
  // A range across the meta tags comes from both sides of them.
  const std::size_t at = server.desk().preparedPage().before.size() - 5;
  const RawResponse range = c.exchange("GET /" + head + "Range: bytes=" + std::to_string(at) + "-" +
                                       std::to_string(at + 200) + "\r\n\r\n");
  EXPECT_EQ(range.body, page.body.substr(at, 201));
}

// The redirect keeps the query as sent, a raw "?" included.
TEST_F(ServerRoutes, ARedirectKeepsTheQueryAsSent) {
  const RawResponse r = server.request("GET", "/t-prefix?x=a?b&y=%3F");
  EXPECT_EQ(r.status, 301);
  EXPECT_EQ(r.header("location"), "/t-prefix/?x=a?b&y=%3F");
}

// A target holding raw control bytes is malformed: 400 before anything else, so that none of it
// reaches a reply header (a redirect carries the query into Location). Escaped, they are text.
TEST_F(ServerRoutes, ATargetWithControlBytesIsRefused) {
  for (const std::string target :
       {"/t-prefix?x=a\rSet-Cookie:%20x=1", "/t-prefix?x=\x01", "/t-query?x=\x7f", "/t\x02-query"}) {
    const RawResponse r = server.request("GET", target);
    EXPECT_EQ(r.status, 400) << target;
    EXPECT_EQ(r.header("location"), "") << target;
    EXPECT_EQ(r.body, "400 Bad Request") << target;
  }
  const RawResponse escaped = server.request("GET", "/t-query?x=%0D%01");
  EXPECT_EQ(escaped.status, 200);
  EXPECT_EQ(escaped.body, "{\"raw\":\"x=%0D%01\",\"x\":\"\\r\\u0001\"}\n");
}

// One connection carries request after request, each line and query read as its own.
TEST_F(ServerRoutes, AKeptAliveConnectionCarriesRequestAfterRequest) {
  RawConnection c(server.port());
  ASSERT_TRUE(c.connected());
  const std::string head = " HTTP/1.1\r\nHost: " + server.host() + "\r\nCookie: " + server.sessionCookie() +
                           "\r\nX-Velkin-CSRF: " + server.desk().csrfToken() + "\r\nAccept-Encoding: br\r\n";
  const struct {
    std::string request;
    std::string body;
  } steps[] = {
      {"GET /t-query?x=a?b" + head + "\r\n", "{\"raw\":\"x=a?b\",\"x\":\"a?b\"}\n"},
      {"POST /t-body" + head + "Content-Length: 4\r\n\r\nb?dy", "{\"size\":4,\"too_large\":false}\n"},
      {"GET /t-query?x=?&x=2" + head + "\r\n", "{\"raw\":\"x=?&x=2\",\"x\":\"?\"}\n"},
      {"GET /api/version" + head + "\r\n", "{\"ok\":true,\"version\":\"0.8.0\"}\n"},
  };
  for (const auto& step : steps) {
    const RawResponse r = c.exchange(step.request);
    EXPECT_EQ(r.status, 200) << step.request;
    EXPECT_EQ(r.body, step.body) << step.request;
    EXPECT_EQ(r.header("connection"), "") << step.request;
    EXPECT_TRUE(r.headerValues("content-encoding").empty()) << step.request;
  }
}

// Requests that arrive together (one write holding several) are each answered, in their order:
// what the server received beyond one request waits for the next, a body included.
TEST_F(ServerRoutes, RequestsSentTogetherAreAnsweredInTurn) {
  RawConnection c(server.port());
  ASSERT_TRUE(c.connected());
  const std::string head = " HTTP/1.1\r\nHost: " + server.host() + "\r\nCookie: " + server.sessionCookie() +
                           "\r\nX-Velkin-CSRF: " + server.desk().csrfToken() + "\r\n";
  const std::string together = "GET /t-query?x=1" + head + "\r\n" + "POST /t-body" + head +
                               "Content-Length: 3\r\n\r\nabc" + "GET /t-query?x=3" + head + "\r\n";
  const std::string replies = c.sendAndReadUntil(together, "{\"raw\":\"x=3\"");
  const auto first = replies.find("{\"raw\":\"x=1\",\"x\":\"1\"}\n");
  const auto second = replies.find("{\"size\":3,\"too_large\":false}\n");
  const auto third = replies.find("{\"raw\":\"x=3\",\"x\":\"3\"}\n");
  ASSERT_NE(first, std::string::npos) << replies;
  ASSERT_NE(second, std::string::npos) << replies;
  ASSERT_NE(third, std::string::npos) << replies;
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);
}

// A kept-alive connection sleeps between requests until its idle limit (30 s); stopping the
// server ends it at once, so the stop never waits for that limit.
TEST_F(ServerRoutes, StoppingEndsAnIdleKeptAliveConnectionAtOnce) {
  RawConnection c(server.port());
  ASSERT_TRUE(c.connected());
  const std::string request = "GET /api/version HTTP/1.1\r\nHost: " + server.host() + "\r\nCookie: " +
                              server.sessionCookie() + "\r\n\r\n";
  ASSERT_EQ(c.exchange(request).status, 200);
  auto stopped = std::async(std::launch::async, [this] { server.desk().stopServing(); });
  ASSERT_EQ(stopped.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the stop waited for the idle limit";
  EXPECT_EQ(c.exchange(request, false, 1000).status, 0) << "the connection was ended";
}

TEST_F(ServerRoutes, AFailingHandlerIsAnswered500AndRecorded) {
  const RawResponse r = server.request("GET", "/t-fail");
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, R"({"ok":false,"reason":"internal error"})");
  EXPECT_EQ(r.header("content-type"), "application/json; charset=utf-8");
  // The server goes on.
  EXPECT_EQ(server.request("GET", "/api/version").status, 200);
}

TEST_F(ServerRoutes, AFailureAfterTheReplyStartedAbortsInsteadOfAppending) {
  const RawResponse late = server.request("GET", "/t-fail-late");
  EXPECT_FALSE(late.complete && late.body.find("internal error") != std::string::npos);
  EXPECT_FALSE(late.complete);
  TempDir logs;
  const std::string panic = joinPath(logs.path(), "panic.log");
  setPanicLogPath(panic);
  const RawResponse stream = server.request("GET", "/t-stream-fail");
  EXPECT_EQ(stream.status, 200);
  EXPECT_FALSE(stream.complete);
  // A failure inside a stream is recorded under the request's path, as a handler's is.
  EXPECT_NE(readFile(panic).bytes.find("  http /t-stream-fail ===\nstream failed"), std::string::npos)
      << readFile(panic).bytes;
  setPanicLogPath("");
}

TEST_F(ServerRoutes, BodiesAreReadOnlyUpToTheRouteCap) {
  RawResponse r = server.request("POST", "/t-body", {}, "0123456789");
  EXPECT_EQ(r.body, "{\"size\":10,\"too_large\":false}\n");
  r = server.request("POST", "/t-body", {}, std::string(200000, 'x'));
  EXPECT_EQ(r.body, "{\"size\":11,\"too_large\":true}\n");
  EXPECT_EQ(r.header("connection"), "close");
}

// Handlers read their bodies under the cap their route was mounted with, never one of their own.
TEST_F(ServerRoutes, AHandlerSeesTheCapOfItsRoute) {
  for (const char* method : {"GET", "POST"}) {
    EXPECT_EQ(server.request(method, "/t-cap", {}, "").body, "{\"cap\":4096}\n") << method;
  }
}

// A stop can come before the serve thread has reached the library's loop (on a busy machine, or
// when the desktop quits as it starts); the server must end all the same, every time.
TEST(ServerStop, AStopRightAfterTheStartEndsTheServer) {
  auto ended = std::make_shared<std::promise<void>>();
  std::future<void> done = ended->get_future();
  std::thread rounds([ended] {
    for (int round = 0; round < 40; ++round) {
      DesktopServer server;
    }
    ended->set_value();
  });
  // Only a hang guard, far above what forty starts and stops take on a busy machine.
  const bool finished = done.wait_for(std::chrono::seconds(120)) == std::future_status::ready;
  if (finished) {
    rounds.join();
  } else {
    rounds.detach();
  }
  EXPECT_TRUE(finished) << "a server stopped right after its start went on serving";
}

}  // namespace
}  // namespace velkin
