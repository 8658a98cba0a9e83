// /api/health: the day service's body-health reading relayed (through the partner-safe writer), or
// why there is none.
#include "support/desktop_fixture.h"
#include "support/sim_fixture.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

constexpr const char* kPhonePath = "/api/phone/body/health";

// A body that is not JSON makes the parse throw, which fails the test.
Json json(const RawResponse& r) { return Json::parse(r.body); }

TEST(BodyHealth, RelaysTheDayServicesDocumentWhateverItsStatus) {
  DaySim day;
  DesktopServer s({.dayPort = day.port()});

  const RawResponse up = s.request("GET", "/api/health");
  ASSERT_EQ(up.status, 200);
  EXPECT_EQ(json(up)["available"], true);
  EXPECT_EQ(json(up)["body"]["energy"], 0.72);
  EXPECT_FALSE(json(up).contains("private_note")) << "the companion's private note stays with her";
  EXPECT_EQ(day.journal(kPhonePath).size(), 1u);

  // The rule replaces the usual answer on this path. The day service's 503 does not become the
  // route's status: the document is relayed under a 200.
  day.setScenario({{"rules", {{{"path", kPhonePath}, {"status", 503}, {"json", {{"ok", false}, {"why", "asleep"}}}}}}});
  const RawResponse refused = s.request("GET", "/api/health");
  EXPECT_EQ(refused.status, 200);
  EXPECT_EQ(json(refused), Json({{"ok", false}, {"why", "asleep"}}));

  // A 200 whose text is not JSON counts as no reading, so the route answers with its own document
  // and a non-empty error.
  day.setScenario({{"rules", {{{"path", kPhonePath}, {"text", "<html>"}}}}});
  const Json garbled = json(s.request("GET", "/api/health"));
  EXPECT_EQ(garbled["ok"], false);
  EXPECT_EQ(garbled["available"], false);
  EXPECT_FALSE(garbled["error"].get<std::string>().empty());
}

TEST(BodyHealth, DownAndOtherMethods) {
  DaySim day;
  DesktopServer s({.dayPort = day.port()});
  // Stopped only after the server has taken the port, so the route meets a service that has gone
  // away.
  day.stop();
  const RawResponse down = s.request("GET", "/api/health");
  EXPECT_EQ(down.status, 200);
  const Json body = json(down);
  EXPECT_EQ(body["ok"], false);
  EXPECT_EQ(body["available"], false);
  EXPECT_FALSE(body["error"].get<std::string>().empty()) << down.body;

  for (const char* method : {"HEAD", "POST", "DELETE"}) {
    const RawResponse refused = s.request(method, "/api/health");
    EXPECT_EQ(refused.status, 405) << method;
    // A HEAD reply carries no body, and parsing an empty text would throw.
    if (std::string(method) != "HEAD") {
      EXPECT_EQ(json(refused), Json({{"ok", false}, {"error", "method_not_allowed"}}));
    }
  }
}

}  // namespace
}  // namespace velkin
