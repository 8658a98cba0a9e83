// The stage modes over HTTP: the mini companion strip, with and without a window.
#include "support/desktop_fixture.h"
#include "support/fake_window.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

constexpr const char* kMini = "/api/v05-stage/mini-companion";

Json bodyOf(const RawResponse& r) { return Json::parse(r.body); }

Json stateJson(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, bool valid) {
  return {{"X", x}, {"Y", y}, {"W", w}, {"H", h}, {"Maximized", false}, {"Valid", valid}};
}

TEST(MiniCompanionRoute, WithNoWindowTheStateChangesAndNothingMoves) {
  DesktopServer s;
  const Json strip{{"w", 280}, {"h", 64}};
  EXPECT_EQ(bodyOf(s.request("GET", kMini)),
            (Json{{"ok", true}, {"active", false}, {"window_size", strip}, {"pre_mini_valid", false}}));

  const RawResponse entered = s.request("POST", kMini, {}, R"({"active":true,"other":[1,2]})");
  EXPECT_EQ(entered.status, 200);
  EXPECT_EQ(bodyOf(entered), (Json{{"ok", true},
                                   {"active", true},
                                   {"window_size", strip},
                                   {"pre_mini_state", stateJson(120, 80, 1180, 760, true)}}));
  EXPECT_EQ(bodyOf(s.request("GET", kMini))["pre_mini_valid"], true);

  const Json exited = bodyOf(s.request("POST", kMini, {}, R"({"active":false})"));
  EXPECT_EQ(exited["active"], false);
  EXPECT_EQ(exited["pre_mini_state"], stateJson(120, 80, 1180, 760, true));
  const Json again = bodyOf(s.request("POST", kMini, {}, R"({"active":false})"));
  EXPECT_EQ(again["pre_mini_state"], stateJson(0, 0, 0, 0, false)) << "a second exit hands back nothing";

  const struct {
    const char* name;
    std::string method;
    std::string body;
    int status;
    std::string reason;
  } refused[] = {
      {"active as a string", "POST", R"({"active":"yes"})", 400, "INVALID_JSON"},
      {"empty body", "POST", "", 400, "INVALID_JSON"},
      {"no active member", "POST", R"({"other":true})", 400, "INVALID_JSON"},
      {"an array", "POST", R"([{"active":true}])", 400, "INVALID_JSON"},
      {"a PUT", "PUT", R"({"active":true})", 405, "METHOD_NOT_ALLOWED"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    const RawResponse r = s.request(c.method, kMini, {}, c.body);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(bodyOf(r), (Json{{"ok", false}, {"reason", c.reason}}));
  }
  EXPECT_EQ(bodyOf(s.request("GET", kMini))["active"], false) << "refused bodies change nothing";

  // A long body whose object comes first within the cap counts; one cut by the cap does not.
  const std::string padded = std::string(R"({"active":true})") + std::string(5000 - 15, ' ');
  EXPECT_EQ(bodyOf(s.request("POST", kMini, {}, padded))["active"], true);
  const std::string cut = R"({"active":true,"pad":")" + std::string(5000, 'x') + "\"}";
  EXPECT_EQ(s.request("POST", kMini, {}, cut).status, 400);
}

TEST(MiniCompanionRoute, TheWindowGoesToTheStripAndBackToItsCapturedRectangle) {
  FakeWindow window;
  window.setState({200, 150, 1180, 830, false, true});
  DesktopServer s({.window = &window});

  const Json entered = bodyOf(s.request("POST", kMini, {}, R"({"active":true})"));
  EXPECT_EQ(entered["pre_mini_state"], stateJson(200, 150, 1180, 830, true));
  // Entering again moves the window to the strip again and keeps the first geometry.
  window.setState({48, 48, 280, 64, false, true});
  EXPECT_EQ(bodyOf(s.request("POST", kMini, {}, R"({"active":true})"))["pre_mini_state"],
            stateJson(200, 150, 1180, 830, true));
  EXPECT_EQ(bodyOf(s.request("POST", kMini, {}, R"({"active":false})"))["active"], false);
  EXPECT_EQ(bodyOf(s.request("POST", kMini, {}, R"({"active":false})"))["pre_mini_state"]["Valid"], false);
  EXPECT_EQ(window.calls(), (std::vector<std::string>{"strip:48,48 280x64", "strip:48,48 280x64",
                                                      "restore:200,150 1180x830"}));

  // A window closed to the tray: the built-in geometry, nothing moves.
  window.setOpen(false);
  EXPECT_EQ(bodyOf(s.request("POST", kMini, {}, R"({"active":true})"))["pre_mini_state"],
            stateJson(120, 80, 1180, 760, true));
  EXPECT_EQ(window.calls().size(), 3u);
}

}  // namespace
}  // namespace velkin
