/*
 * Checks how a path is turned into a registered handler, a redirect or nothing. The tests build a
 * small table, and a helper turns each lookup result into a short text that can be compared. A
 * path that is not in clean form, or that lacks the final slash of a prefix pattern, gives a
 * redirect; the others go to their exact pattern or to the longest matching prefix.
 */
#include "server/route_table.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

RouteTable sampleTable() {
  RouteTable t;
  // One prefix lies inside another here, so /js/deep/a.js matches both and shows that the longer
  // wins.
  for (const char* p : {"/", "/api/version", "/js/", "/js/deep/", "/api/v07/pair-access"}) {
    const std::string pattern = p;
    t.add(pattern, [](Desktop&, const Request&, ReplyWriter&) {});
  }
  return t;
}

std::string resolve(const RouteTable& t, const std::string& path, const std::string& query = "") {
  const auto found = t.lookup(path, query);
  if (const auto* r = std::get_if<Redirect>(&found)) return "301 " + r->location;
  if (std::holds_alternative<std::monostate>(found)) return "none";
  // Tell entries apart by re-looking their patterns up.
  for (const char* p : {"/api/version", "/js/deep/", "/js/", "/api/v07/pair-access", "/"}) {
    const auto e = t.lookup(p, "");
    // Compares entry addresses, so both lookups must use the same table.
    if (std::get_if<const RouteEntry*>(&e) && std::get<const RouteEntry*>(e) == std::get<const RouteEntry*>(found)) {
      return p;
    }
  }
  return "?";
}

TEST(RouteTable, MatchesExactAndLongestPrefix) {
  const RouteTable t = sampleTable();
  EXPECT_EQ(resolve(t, "/api/version"), "/api/version");
  EXPECT_EQ(resolve(t, "/api/version/x"), "/");        // exact patterns take only their path
  EXPECT_EQ(resolve(t, "/js/room-stage.js"), "/js/");
  EXPECT_EQ(resolve(t, "/js/deep/a.js"), "/js/deep/");
  EXPECT_EQ(resolve(t, "/api/unknown"), "/");          // everything else falls to "/"
  EXPECT_EQ(resolve(t, "/api/version", "a=1"), "/api/version");
}

TEST(RouteTable, RedirectsUncleanPathsAndMissingSlashes) {
  const RouteTable t = sampleTable();
  EXPECT_EQ(resolve(t, "/js"), "301 /js/");
  EXPECT_EQ(resolve(t, "/js", "v=2"), "301 /js/?v=2");
  EXPECT_EQ(resolve(t, "//api/version"), "301 /api/version");
  EXPECT_EQ(resolve(t, "/api/./version"), "301 /api/version");
  EXPECT_EQ(resolve(t, "/api/x/../version"), "301 /api/version");
  EXPECT_EQ(resolve(t, "/js//a.js"), "301 /js/a.js");
  // Cleaning gives "/c d", and the space is escaped only for the Location.
  EXPECT_EQ(resolve(t, "/a b/../c d"), "301 /c%20d");
}

TEST(RouteTable, CleansLikeURLPaths) {
  EXPECT_EQ(cleanURLPath(""), "/");
  EXPECT_EQ(cleanURLPath("/"), "/");
  EXPECT_EQ(cleanURLPath("/../.."), "/");
  EXPECT_EQ(cleanURLPath("/a/b/"), "/a/b/");
  EXPECT_EQ(cleanURLPath("a/b"), "/a/b");
  EXPECT_EQ(cleanURLPath("/a/./b/../c//"), "/a/c/");
}

TEST(RouteTable, RefusesADoubleRegistration) {
  RouteTable t = sampleTable();
  // A repeated pattern throws and does not replace the first handler.
  EXPECT_THROW(t.add("/api/version", [](Desktop&, const Request&, ReplyWriter&) {}), std::logic_error);
}

}  // namespace
}  // namespace velkin
