// "/js/" and "/styles/": the page's scripts and style sheet from the files built into the program.
#include "server/embedded_assets.h"
#include "support/desktop_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace velkin {
namespace {

class AssetRoutes : public ::testing::Test {
 protected:
  DesktopServer server;
};

void expectServedHeaders(const RawResponse& r, const std::string& contentType) {
  EXPECT_EQ(r.header("content-type"), contentType);
  EXPECT_EQ(r.header("cache-control"), "no-store");
  EXPECT_EQ(r.header("x-content-type-options"), "nosniff");
  EXPECT_EQ(r.header("referrer-policy"), "no-referrer");
  EXPECT_EQ(r.header("x-frame-options"), "DENY");
}

TEST_F(AssetRoutes, ServesTheBuiltInFilesWithoutCaching) {
  const auto script = findEmbeddedAsset("js", "room-stage.js");
  const auto sheet = findEmbeddedAsset("styles", "matte-apple.css");
  ASSERT_TRUE(script && sheet);

  RawResponse r = server.request("GET", "/js/room-stage.js?v=2");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, *script);
  expectServedHeaders(r, "application/javascript; charset=utf-8");

  r = server.request("GET", "/styles/matte-apple.css");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, *sheet);
  expectServedHeaders(r, "text/css; charset=utf-8");
}

TEST_F(AssetRoutes, HeadGetsTheHeadersWithoutABody) {
  const auto script = findEmbeddedAsset("js", "room-stage.js");
  ASSERT_TRUE(script);
  const RawResponse r = rawExchange(
      server.port(), buildRequest("HEAD", "/js/room-stage.js", server.port(), {{"Cookie", server.sessionCookie()}}),
      /*headOnly=*/true);
  EXPECT_EQ(r.status, 200);
  EXPECT_TRUE(r.body.empty());
  EXPECT_EQ(r.header("content-length"), std::to_string(script->size()));
  expectServedHeaders(r, "application/javascript; charset=utf-8");
}

TEST_F(AssetRoutes, OtherMethodsGet405Json) {
  for (const char* method : {"POST", "PUT", "DELETE"}) {
    const RawResponse r = server.request(method, "/js/room-stage.js");
    EXPECT_EQ(r.status, 405) << method;
    EXPECT_EQ(r.header("content-type"), "application/json; charset=utf-8") << method;
    EXPECT_EQ(r.body, "{\"ok\":false,\"reason\":\"METHOD_NOT_ALLOWED\"}\n") << method;
  }
}

// Every refused name looks exactly like a missing file.
TEST_F(AssetRoutes, RefusedAndMissingNamesGetThePlainNotFound) {
  const char* targets[] = {
      "/styles/matte-apple.CSS",   // passes the extension test, then the exact lookup fails
      "/js/Room-Stage.js",         // lookup is case-sensitive
      "/js/",                      // the bare prefix
      "/js/sub/room-stage.js",     // names below a further folder
      "/js/a%2Froom-stage.js",     // an escaped slash
      "/js/%5Croom-stage.js",      // an escaped backslash
      "/js/room..stage.js",        // two dots anywhere
      "/js/..room-stage.js",
      "/js/matte-apple.css",       // the style sheet under the script prefix
      "/styles/room-stage.js",     // a script under the style prefix
      "/js/missing.js",
      "/js/room-stage.js.map",
  };
  for (const char* target : targets) {
    const RawResponse r = server.request("GET", target);
    EXPECT_EQ(r.status, 404) << target;
    EXPECT_EQ(r.body, "404 page not found\n") << target;
    EXPECT_EQ(r.header("content-type"), "text/plain; charset=utf-8") << target;
    EXPECT_EQ(r.header("x-content-type-options"), "nosniff") << target;
    EXPECT_EQ(r.header("x-frame-options"), "") << target;  // this route's reply, not the page route's
  }
}

}  // namespace
}  // namespace velkin
