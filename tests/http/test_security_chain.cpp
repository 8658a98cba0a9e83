// The security chain over real HTTP: every refusal, in order, byte for byte.
#include "server/pairing_state.h"
#include "support/desktop_fixture.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

// Talks to a live DesktopServer over real HTTP, mostly with raw requests, and compares status,
// body and headers. The matrix starts from requests that pass and changes a header or the method,
// so the reason in the reply shows which check answered: host, fetch site, origin, session or
// CSRF. The later tests cover what the table cannot hold: a method name the library rejects, the
// root page, a body that never arrives, and tailnet hosts after permission is switched on. Each
// test gets its own server, so that permission does not reach the matrix.
class SecurityChain : public ::testing::Test {
 protected:
  DesktopServer server;
};

struct RefusalCase {
  const char* label;
  std::string method;
  HeaderList headers;  // exactly these (Host added when absent)
  int status;
  const char* reason;  // "" when the request passes
};

TEST_F(SecurityChain, RefusalMatrix) {
  // The cookie string already has the form name=value, so rows can use it as a whole header or
  // join it to other cookies with "; ". The paired token is a bare value and needs the cookie name
  // put in front.
  const std::string cookie = server.sessionCookie();
  const std::string csrf = server.desk().csrfToken();
  const std::string host = server.host();
  const std::string paired = "velkin_session=" + server.desk().pairing().pairedTokenValue();
  // Some rows pin how a value is read. "Same-Origin" passes, so case is ignored there, while
  // "bearer" in lower case is refused, so the scheme is matched as written. A blank Origin counts
  // as none. The own address with port 1 is refused, so the port is part of the host check. The
  // last host row sends no cookie and still gets FORBIDDEN_HOST, which fixes the order of host
  // before session.
  const RefusalCase cases[] = {
      {"session cookie passes", "GET", {{"Cookie", cookie}}, 200, ""},
      {"localhost host", "GET", {{"Host", "localhost:" + std::to_string(server.port())}, {"Cookie", cookie}}, 403, "FORBIDDEN_HOST"},
      {"other port", "GET", {{"Host", "127.0.0.1:1"}, {"Cookie", cookie}}, 403, "FORBIDDEN_HOST"},
      {"tailnet host while not allowed", "GET", {{"Host", "desk.tail1.ts.net"}, {"Cookie", cookie}}, 403, "FORBIDDEN_HOST"},
      {"host is checked before the session", "GET", {{"Host", "evil.example"}}, 403, "FORBIDDEN_HOST"},
      {"same-site fetch", "GET", {{"Sec-Fetch-Site", "same-site"}, {"Cookie", cookie}}, 403, "FORBIDDEN_FETCH_SITE"},
      {"cross-site fetch", "GET", {{"Sec-Fetch-Site", " Cross-Site "}, {"Cookie", cookie}}, 403, "FORBIDDEN_FETCH_SITE"},
      {"same-origin fetch", "GET", {{"Sec-Fetch-Site", "Same-Origin"}, {"Cookie", cookie}}, 200, ""},
      {"user-typed fetch", "GET", {{"Sec-Fetch-Site", "none"}, {"Cookie", cookie}}, 200, ""},
      {"null origin", "GET", {{"Origin", "null"}, {"Cookie", cookie}}, 403, "FORBIDDEN_ORIGIN"},
      {"localhost origin", "GET", {{"Origin", "http://localhost:" + std::to_string(server.port())}, {"Cookie", cookie}}, 403, "FORBIDDEN_ORIGIN"},
      {"https own origin", "GET", {{"Origin", "https://" + host}, {"Cookie", cookie}}, 403, "FORBIDDEN_ORIGIN"},
      {"own origin", "GET", {{"Origin", "http://" + host}, {"Cookie", cookie}}, 200, ""},
      {"blank origin", "GET", {{"Origin", "  "}, {"Cookie", cookie}}, 200, ""},
      {"no session", "GET", {}, 403, "UNAUTHORIZED_LOCAL_SESSION"},
      {"wrong cookie", "GET", {{"Cookie", "velkin_session=00"}}, 403, "UNAUTHORIZED_LOCAL_SESSION"},
      {"first cookie of the name counts", "GET", {{"Cookie", "velkin_session=00; " + cookie}}, 403, "UNAUTHORIZED_LOCAL_SESSION"},
      {"other cookies around", "GET", {{"Cookie", "a=1; " + cookie + "; b=2"}}, 200, ""},
      {"bearer", "GET", {{"Authorization", "Bearer " + server.desk().sessionToken()}}, 200, ""},
      {"bearer lower case", "GET", {{"Authorization", "bearer " + server.desk().sessionToken()}}, 403, "UNAUTHORIZED_LOCAL_SESSION"},
      {"paired cookie", "GET", {{"Cookie", paired}}, 200, ""},
      {"post without csrf", "POST", {{"Cookie", cookie}}, 403, "FORBIDDEN_CSRF"},
      {"post with wrong csrf", "POST", {{"Cookie", cookie}, {"X-Velkin-CSRF", "x"}}, 403, "FORBIDDEN_CSRF"},
      {"post with csrf", "POST", {{"Cookie", cookie}, {"X-Velkin-CSRF", " " + csrf + " "}}, 200, ""},
      {"delete needs csrf too", "DELETE", {{"Cookie", cookie}}, 403, "FORBIDDEN_CSRF"},
      {"head passes without csrf", "HEAD", {{"Cookie", cookie}}, 200, ""},
  };
  for (const auto& c : cases) {
    // A HEAD reply has no body even if its headers announce a length, so the reader must be told
    // not to wait for one.
    const bool head = c.method == "HEAD";
    const RawResponse r = rawExchange(server.port(), buildRequest(c.method, "/api/version", server.port(), c.headers), head);
    EXPECT_EQ(r.status, c.status) << c.label;
    if (std::string(c.reason).empty()) continue;
    // Compared as text and not as parsed JSON, so member order and the lack of spaces count too.
    EXPECT_EQ(r.body, std::string(R"({"ok":false,"reason":")") + c.reason + "\"}") << c.label;
    EXPECT_EQ(r.header("content-type"), "application/json; charset=utf-8") << c.label;
    EXPECT_EQ(r.header("cache-control"), "no-store") << c.label;
    EXPECT_EQ(r.header("x-content-type-options"), "nosniff") << c.label;
  }
}

// HTTP method names are case-sensitive. With a valid cookie and no CSRF token a POST would get
// 403, so the 400 shows that "post" is turned away before the chain judges it.
TEST_F(SecurityChain, TheLibraryAnswersMethodNamesItDoesNotKnow) {
  const RawResponse r = rawExchange(server.port(), buildRequest("post", "/api/version", server.port(),
                                                                {{"Cookie", server.sessionCookie()}}));
  EXPECT_EQ(r.status, 400);
}

TEST_F(SecurityChain, TheRootWithoutSessionIsJSONNotThePage) {
  const RawResponse r = server.bare("GET", "/");
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(r.body, R"({"ok":false,"reason":"UNAUTHORIZED_LOCAL_SESSION"})");
}

TEST_F(SecurityChain, ARefusedBodyIsNeverRead) {
  // The body is announced but never sent: the refusal must still come at once.
  const std::string req = "POST /api/version HTTP/1.1\r\nHost: " + server.host() +
                          "\r\nContent-Length: 100000\r\n\r\n";
  const RawResponse r = rawExchange(server.port(), req, false, 2000);
  EXPECT_EQ(r.status, 403);
  // The announced 100000 bytes were not read, so the connection cannot carry another request: what
  // follows could be body or a new request line.
  EXPECT_EQ(r.header("connection"), "close");
}

TEST_F(SecurityChain, TailnetHostsPassOnceAllowed) {
  // Changes the running server without a restart. The matrix gets FORBIDDEN_HOST for this same
  // host while the setting is off.
  server.desk().pairing().setTailnetAllowed(true);
  // Capitals in the host name do not matter, and here an https origin passes, whereas the loopback
  // address accepts its own origin with http only.
  const HeaderList viaTailnet = {{"Host", "Desk.Tail1.ts.net"}, {"Origin", "https://Desk.Tail1.ts.net"},
                                 {"Cookie", server.sessionCookie()}};
  EXPECT_EQ(server.bare("GET", "/api/version", viaTailnet).status, 200);
  // Sharing the ts.net suffix is not enough: the origin has to name the host of the request. The
  // reason is FORBIDDEN_ORIGIN, so the Host header itself was accepted.
  const HeaderList foreignOrigin = {{"Host", "desk.tail1.ts.net"}, {"Origin", "https://other.ts.net"},
                                    {"Cookie", server.sessionCookie()}};
  EXPECT_EQ(server.bare("GET", "/api/version", foreignOrigin).body, R"({"ok":false,"reason":"FORBIDDEN_ORIGIN"})");
}

}  // namespace
}  // namespace velkin
