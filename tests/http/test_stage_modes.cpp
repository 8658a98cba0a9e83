// The stage modes over HTTP: the mini companion strip (with and without a window), the workbench
// mode, the hatched world and the co-reading book.
#include "support/desktop_fixture.h"
#include "support/fake_window.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

// Drives four stage routes through a DesktopServer and compares their JSON replies with literal
// values. Within a test the requests share one server, so a mode entered, a topic refused or a
// note tucked by one request is what the next one meets, and the order of the requests is part of
// what is tested. A new DesktopServer at the top of a test brings back the opening state. With a
// FakeWindow attached, the log of window calls is compared as well as the replies.
constexpr const char* kMini = "/api/v05-stage/mini-companion";

// Parses the body without looking at the status, so it serves refusals as well as successes; a
// test that cares about the status keeps the RawResponse and checks it separately.
Json bodyOf(const RawResponse& r) { return Json::parse(r.body); }

// Builds the geometry object with the capitalised member names the route replies with. Maximized
// is fixed at false, so each comparison pins that flag too. Four zeros with valid false stand for
// "nothing captured".
Json stateJson(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, bool valid) {
  return {{"X", x}, {"Y", y}, {"W", w}, {"H", h}, {"Maximized", false}, {"Valid", valid}};
}

// The server is built without a window, so what is tested here is the route's own state: active,
// the captured geometry, and whether that geometry counts as valid.
TEST(MiniCompanionRoute, WithNoWindowTheStateChangesAndNothingMoves) {
  DesktopServer s;
  const Json strip{{"w", 280}, {"h", 64}};
  EXPECT_EQ(bodyOf(s.request("GET", kMini)),
            (Json{{"ok", true}, {"active", false}, {"window_size", strip}, {"pre_mini_valid", false}}));

  // The extra member "other" is ignored. With no window to measure, entering captures the built-in
  // rectangle 120,80 1180x760 and marks it valid, so a later exit still has something to hand
  // back.
  const RawResponse entered = s.request("POST", kMini, {}, R"({"active":true,"other":[1,2]})");
  EXPECT_EQ(entered.status, 200);
  EXPECT_EQ(bodyOf(entered), (Json{{"ok", true},
                                   {"active", true},
                                   {"window_size", strip},
                                   {"pre_mini_state", stateJson(120, 80, 1180, 760, true)}}));
  EXPECT_EQ(bodyOf(s.request("GET", kMini))["pre_mini_valid"], true);

  // The first exit hands back the rectangle captured on entry and uses it up. The same body sent
  // again finds nothing captured and gets four zeros with Valid false, while the mode stays off.
  const Json exited = bodyOf(s.request("POST", kMini, {}, R"({"active":false})"));
  EXPECT_EQ(exited["active"], false);
  EXPECT_EQ(exited["pre_mini_state"], stateJson(120, 80, 1180, 760, true));
  const Json again = bodyOf(s.request("POST", kMini, {}, R"({"active":false})"));
  EXPECT_EQ(again["pre_mini_state"], stateJson(0, 0, 0, 0, false)) << "a second exit hands back nothing";

  // Each row is a request that must be refused, with the exact status and reason. The PUT row
  // carries a body that would be accepted in a POST, so its 405 can come from the method alone.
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
    // Compares the whole object, so a refusal that also carried active or window_size would fail
    // here.
    EXPECT_EQ(bodyOf(r), (Json{{"ok", false}, {"reason", c.reason}}));
  }
  // The mode was off before the table ran. Several rows contain "active":true in a form or under a
  // method that is refused, so a route that acted before checking would show true here.
  EXPECT_EQ(bodyOf(s.request("GET", kMini))["active"], false) << "refused bodies change nothing";

  // A long body whose object comes first within the cap counts; one cut by the cap does not.
  const std::string padded = std::string(R"({"active":true})") + std::string(5000 - 15, ' ');
  // The object is 15 characters long and spaces bring the body to 5000, so whatever the cap cuts
  // off is blank and the object before it is complete.
  EXPECT_EQ(bodyOf(s.request("POST", kMini, {}, padded))["active"], true);
  const std::string cut = R"({"active":true,"pad":")" + std::string(5000, 'x') + "\"}";
  // This body is 5024 characters long and its closing quote and brace are the last two. Cut
  // anywhere earlier it ends inside the "pad" string, so it is refused even though "active":true
  // stood whole at its start.
  EXPECT_EQ(s.request("POST", kMini, {}, cut).status, 400);
}

// Follows one window through enter, enter, exit, exit and then an entry while closed. The replies
// show which geometry was kept, and the fake's log shows which moves were really asked for.
TEST(MiniCompanionRoute, TheWindowGoesToTheStripAndBackToItsCapturedRectangle) {
  FakeWindow window;
  window.setState({200, 150, 1180, 830, false, true});
  // The server holds a pointer to the window, so the window is declared first: locals are
  // destroyed in reverse order, and the pointer stays good until the server is gone.
  DesktopServer s({.window = &window});

  const Json entered = bodyOf(s.request("POST", kMini, {}, R"({"active":true})"));
  EXPECT_EQ(entered["pre_mini_state"], stateJson(200, 150, 1180, 830, true));
  // Entering again moves the window to the strip again and keeps the first geometry.
  window.setState({48, 48, 280, 64, false, true});
  // The fake now reports the strip's own rectangle, as a real window would after the move. If the
  // second entry captured again, the reply would hold 48,48 280x64 and the user's 200,150 1180x830
  // would be lost.
  EXPECT_EQ(bodyOf(s.request("POST", kMini, {}, R"({"active":true})"))["pre_mini_state"],
            stateJson(200, 150, 1180, 830, true));
  EXPECT_EQ(bodyOf(s.request("POST", kMini, {}, R"({"active":false})"))["active"], false);
  // This second exit must leave the window alone as well as hand back nothing; the log compared
  // next has no entry for it.
  EXPECT_EQ(bodyOf(s.request("POST", kMini, {}, R"({"active":false})"))["pre_mini_state"]["Valid"], false);
  // Four requests, three moves: two entries to the strip and one restore to the captured
  // rectangle.
  EXPECT_EQ(window.calls(), (std::vector<std::string>{"strip:48,48 280x64", "strip:48,48 280x64",
                                                      "restore:200,150 1180x830"}));

  // A window closed to the tray: the built-in geometry, nothing moves.
  window.setOpen(false);
  // The built-in rectangle must come back here, not the 48,48 280x64 last set on the fake, so a
  // closed window's state is not taken for the user's geometry.
  EXPECT_EQ(bodyOf(s.request("POST", kMini, {}, R"({"active":true})"))["pre_mini_state"],
            stateJson(120, 80, 1180, 760, true));
  // The count is still the three moves made before the window closed, so this entry changed the
  // mode without touching the window.
  EXPECT_EQ(window.calls().size(), 3u);
}

constexpr const char* kWorkbench = "/api/v05-stage/workbench-mode";
constexpr const char* kHatch = "/api/v05-stage/hatch-world";
constexpr const char* kCoReading = "/api/v05-stage/co-reading";

// The title and page pair that the workbench route uses both for parked_bookmark on entry and for
// resumed_bookmark on exit.
Json bookmarkJson(const char* title, int page) { return {{"title", title}, {"page", page}}; }

// One run through the mode: park the open book, refuse two summaries, exit and resume, then check
// topics. The topic checks lean on refused topics and deferred hours left by the requests before
// them.
TEST(WorkbenchModeRoute, EnterExitAndTheTopicChecks) {
  DesktopServer s;
  EXPECT_EQ(bodyOf(s.request("GET", kWorkbench)), (Json{{"ok", true},
                                                        {"workbench_mode", false},
                                                        {"active_book_title", "《海堤风物记》"},
                                                        {"active_book_page", 4},
                                                        {"parked_book_title", ""},
                                                        {"parked_book_page", 0},
                                                        {"deferred_hours_active", false},
                                                        {"last_summary_cn", ""}}));
  // The action is trimmed and its case ignored, so " ENTER " counts as enter. A book_page of 0
  // does not replace the open page: the bookmark parked is the active book at page 4.
  const Json entered = bodyOf(s.request("POST", kWorkbench, {}, R"({"action":" ENTER ","book_page":0})"));
  // The partner-safe writer drops every private_ name, the drafts flag included.
  EXPECT_EQ(entered, (Json{{"ok", true},
                           {"workbench_mode", true},
                           {"parked_bookmark", bookmarkJson("《海堤风物记》", 4)},
                           {"bypass_idle_deferral", true}}));
  // Entering while already in the mode parks the book named here instead. The reply is not looked
  // at; the exit below proves it by resuming this title, trimmed, at page 12.
  s.request("POST", kWorkbench, {}, R"({"action":"enter","book_title":" 《潮汐表》 ","book_page":12})");

  // A summary that names a path or a secret is refused and the mode stays on.
  for (const char* summary : {R"(C:\\tmp)", "my secret plan"}) {
    SCOPED_TRACE(summary);
    // The raw string holds C: and two backslashes, which JSON decodes to a single one, so the
    // route sees an ordinary path. The second summary is refused for a word in the middle of the
    // sentence.
    const RawResponse refused =
        s.request("POST", kWorkbench, {}, std::string(R"({"action":"exit","summary_cn":")") + summary + "\"}");
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(bodyOf(refused)["reason"], "SENSITIVE_WORKSPACE_PATH_OR_SECRET_FORBIDDEN");
    EXPECT_EQ(bodyOf(s.request("GET", kWorkbench))["workbench_mode"], true);
  }
  // The summary loses its outer spaces and keeps the inner one. The bookmark resumed is the one
  // from the second entry, not the book that was open at the start.
  const Json exited = bodyOf(s.request("POST", kWorkbench, {}, R"({"action":"exit","summary_cn":" 修好 测试 "})"));
  EXPECT_EQ(exited, (Json{{"ok", true},
                          {"workbench_mode", false},
                          {"resumed_bookmark", bookmarkJson("《潮汐表》", 12)},
                          {"logged_summary_cn", "修好 测试"}}));
  // Exit moves the parked book back to active and empties the parked title, while the summary
  // stays readable for later GETs.
  const Json after = bodyOf(s.request("GET", kWorkbench));
  EXPECT_EQ(after["last_summary_cn"], "修好 测试");
  EXPECT_EQ(after["parked_book_title"], "");
  EXPECT_EQ(after["active_book_title"], "《潮汐表》");
  EXPECT_EQ(after["active_book_page"], 12);

  // The rows run in order against one server and build on each other. The first adds money to the
  // refused topics, the third turns deferred hours on, and the next two leave those members out to
  // show that both settings last. The sixth turns deferred hours off.
  const struct {
    const char* name;
    std::string body;
    Json want;
  } checks[] = {
      {"refused topics merge before the check",
       R"({"action":"check","topic_id":"money","refused_firm_topics":["  money ",""]})",
       {{"ok", true}, {"allowed", false}, {"reason", "REFUSED_FIRM_NON_CAPITULATION"}}},
      {"a remote channel for an in-room topic",
       R"({"action":"check","topic_id":"hug","channel":"WeChat-Group","requires_in_room":true})",
       {{"ok", true}, {"allowed", false}, {"reason", "REQUIRES_IN_ROOM_PRESENCE"}}},
      {"deferred hours while the mode is off",
       R"({"action":"check","topic_id":"plans","channel":"WeChat-Group","deferred_hours_active":true})",
       {{"ok", true}, {"allowed", false}, {"reason", "DEFERRED_IN_PHONE_BOX"}}},
      {"deferred hours stay on without the member", R"({"action":"check","topic_id":"plans"})",
       {{"ok", true}, {"allowed", false}, {"reason", "DEFERRED_IN_PHONE_BOX"}}},
      {"the refused topic stays refused", R"({"action":"check","topic_id":"money"})",
       {{"ok", true}, {"allowed", false}, {"reason", "REFUSED_FIRM_NON_CAPITULATION"}}},
      {"deferred hours off", R"({"action":"check","topic_id":"plans","deferred_hours_active":false})",
       {{"ok", true}, {"allowed", true}, {"reason", "OK"}, {"channel", "IN_ROOM_TOGETHER"}}},
  };
  for (const auto& c : checks) {
    SCOPED_TRACE(c.name);
    // Whole replies are compared: a refused topic comes back without a channel, and an allowed one
    // names it. The last row sends no channel and is answered with IN_ROOM_TOGETHER.
    EXPECT_EQ(bodyOf(s.request("POST", kWorkbench, {}, c.body)), c.want);
  }
  // At the workbench, deferred hours do not hold a topic back.
  s.request("POST", kWorkbench, {}, R"({"action":"enter","deferred_hours_active":true})");
  // The same channel with deferred hours on was refused in the table, while the mode was off. Here
  // it passes, and WeChat-Group is reported under the general name REMOTE_PHONE_MESSAGE.
  EXPECT_EQ(bodyOf(s.request("POST", kWorkbench, {}, R"({"action":"check","channel":"WeChat-Group"})")),
            (Json{{"ok", true}, {"allowed", true}, {"reason", "OK"}, {"channel", "REMOTE_PHONE_MESSAGE"}}));

  // A page sent as the string "12" is refused, not converted. The DELETE has an empty body, which
  // in a POST gives 400, so its 405 shows that the method is judged before the body.
  const struct {
    const char* name;
    std::string method;
    std::string body;
    int status;
    const char* reason;
  } refused[] = {
      {"an empty action", "POST", R"({"action":""})", 400, "UNKNOWN_ACTION"},
      {"a wrong-typed member", "POST", R"({"action":"enter","book_page":"12"})", 400, "INVALID_JSON"},
      {"an empty body", "POST", "", 400, "INVALID_JSON"},
      {"a DELETE", "DELETE", "", 405, "METHOD_NOT_ALLOWED"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    const RawResponse r = s.request(c.method, kWorkbench, {}, c.body);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(bodyOf(r), (Json{{"ok", false}, {"reason", c.reason}}));
  }
}

TEST(HatchWorldRoute, PostOnlyAndTheSentencesRules) {
  DesktopServer s;
  EXPECT_EQ(bodyOf(s.request("GET", kHatch)), (Json{{"ok", false}, {"reason", "METHOD_NOT_ALLOWED"}}));
  // The text "tail" after the closing brace is ignored. The sentence picks the terrain and with it
  // the drying zone. Of the four starter objects the blank one and the last are left out, and the
  // other two keep their order.
  const Json urban = bodyOf(s.request(
      "POST", kHatch, {}, R"({"opening_sentence_cn":"能听见高架电车的十楼都市公寓","starter_objects":[" ","猫","灯","书"]}tail)"));
  EXPECT_EQ(urban["terrain_base"], "urban_apartment");
  EXPECT_EQ(urban["outdoor_drying_zone"], "balcony");
  EXPECT_EQ(urban["starter_objects"], (Json{"猫", "灯"}));
  // Seven places are listed and four of them are unlocked. The first is home, unlocked and with an
  // empty edge hint.
  EXPECT_EQ(urban["places"].size(), 7u);
  EXPECT_EQ(urban["unlocked_count"], 4);
  EXPECT_EQ(urban["places"][0], (Json{{"place_id", "home"}, {"name_cn", "自己的小家"}, {"ring_tier", 1},
                                      {"unlocked", true}, {"edge_hint_cn", ""}}));
  // No opening sentence is sent, and the upgrade still hatches a world; its unlocked count of 7
  // equals the number of places listed above.
  EXPECT_EQ(bodyOf(s.request("POST", kHatch, {}, R"({"is_legacy_upgrade":true})"))["unlocked_count"], 7);
  // A single string is not taken as a list of one.
  EXPECT_EQ(bodyOf(s.request("POST", kHatch, {}, R"({"starter_objects":"灯"})"))["reason"], "INVALID_JSON");
}

// The page reached by one request is where the next one starts, and notes count as visible or
// hidden by that page.
TEST(CoReadingRoute, TurnsLoadsAndKeepsNotesAhead) {
  DesktopServer s;
  const Json first = bodyOf(s.request("GET", kCoReading));
  EXPECT_EQ(first["title"], "《海堤风物记》");
  EXPECT_EQ(first["current_page"], 1);
  EXPECT_EQ(first["total_pages"], 3);
  // The count is in characters, not bytes: the text is Chinese, where one character takes several
  // bytes in UTF-8.
  EXPECT_EQ(first["page_rune_count"], 76);
  EXPECT_EQ(first["max_runes_per_page"], 1000);
  EXPECT_EQ(first["visible_notes"], (Json::array({{{"target_page", 1}, {"kind", "note"}, {"note_cn", "石阶潮湿，慢点走。"}}})));
  EXPECT_EQ(first["hidden_future_notes"], 1);
  EXPECT_EQ(first["spoiler_free"], true);

  // A page past the end stops at the last one, so 99 becomes 3, and with no page left ahead no
  // note is hidden.
  const Json last = bodyOf(s.request("POST", kCoReading, {}, R"({"action":"turn","page":99})"));
  EXPECT_EQ(last["current_page"], 3);
  EXPECT_EQ(last["page_rune_count"], 66);
  EXPECT_EQ(last["hidden_future_notes"], 0);
  // Page 0 is not treated like 99: it leaves the reader on page 3 instead of moving to the nearest
  // valid page, which would be 1.
  EXPECT_EQ(bodyOf(s.request("POST", kCoReading, {}, R"({"action":"turn","page":0})"))["current_page"], 3);

  // At 1000 characters a page, 2500 make pages of 1000, 1000 and 500. The two spaces on either
  // side must be trimmed off: kept, they would make 2504 characters and a last page of 504.
  std::string text(2500, 'a');
  const Json loaded = bodyOf(s.request("POST", kCoReading, {}, R"({"action":"load","title":"练习","text":"  )" + text + R"(  "})"));
  EXPECT_EQ(loaded["title"], "练习");
  EXPECT_EQ(loaded["total_pages"], 3);
  EXPECT_EQ(loaded["current_page"], 1);
  EXPECT_EQ(loaded["page_rune_count"], 1000);
  // The note seen on page 1 of the first book does not carry over to the loaded one.
  EXPECT_EQ(loaded["visible_notes"], Json::array());
  // Without a text, load changes the title alone. The opening book has three pages too, so it is
  // the 500 characters counted on page 3 below that show the loaded text was kept.
  const Json titled = bodyOf(s.request("POST", kCoReading, {}, R"({"action":"load","title":"只换书名"})"));
  EXPECT_EQ(titled["title"], "只换书名");
  EXPECT_EQ(titled["total_pages"], 3);

  // A note tucked on page 2 belongs to page 3 and stays hidden until then.
  s.request("POST", kCoReading, {}, R"({"action":"next"})");
  const Json tucked = bodyOf(s.request("POST", kCoReading, {}, R"({"action":"tuck_note","note_cn":"<b>灯塔</b>"})"));
  EXPECT_EQ(tucked["hidden_future_notes"], 1);
  EXPECT_EQ(tucked["visible_notes"], Json::array());
  // The action is trimmed and its case ignored here as well. Reaching page 3 turns the hidden note
  // into a visible one.
  const Json third = bodyOf(s.request("POST", kCoReading, {}, R"({"action":" Next "})"));
  EXPECT_EQ(third["current_page"], 3);
  EXPECT_EQ(third["page_rune_count"], 500);
  // The note comes back character for character, tags included, and its kind is "leaf" where the
  // book's own note has "note".
  EXPECT_EQ(third["visible_notes"], (Json::array({{{"target_page", 3}, {"kind", "leaf"}, {"note_cn", "<b>灯塔</b>"}}})));

  EXPECT_EQ(bodyOf(s.request("POST", kCoReading, {}, R"({"action":""})"))["reason"], "UNKNOWN_ACTION");
  EXPECT_EQ(bodyOf(s.request("POST", kCoReading, {}, R"({"action":"turn","page":"2"})"))["reason"], "INVALID_JSON");
  EXPECT_EQ(s.request("PUT", kCoReading, {}, "{}").status, 405);
}

}  // namespace
}  // namespace velkin
