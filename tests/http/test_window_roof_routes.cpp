// The window roof and the window pad over HTTP: the roof's state across requests, its memos, the
// bedtime alarm with the window's tint, the local-only actions and the refusals; the pad's draft,
// its fold into the stand-in's room and its retract.
#include "common/files.h"
#include "features/stage/window_roof_store.h"
#include "support/desktop_fixture.h"
#include "support/fake_window.h"
#include "support/sim_fixture.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

namespace velkin {
namespace {

// Both paths take GET for reading and POST for changing. The kind of change is named by the
// "action" field in the body, so the tests below differ in their JSON and not in their target.
constexpr const char* kRoof = "/api/v05/window-roof";
constexpr const char* kPad = "/api/v05/window-roof/pad";
// This path belongs to the day service, not to the desktop. The tests use it to look up what the
// desktop sent on and to script the service's answer.
constexpr const char* kTraces = "/api/phone/v08/living-traces";
// With this header a request no longer counts as made on this computer, which is how the tests
// reach the DEPLOYER_LOCAL_ONLY refusals. The address comes from a block reserved for
// documentation.
const HeaderList kForwarded = {{"X-Forwarded-For", "192.0.2.7"}};

Json bodyOf(const RawResponse& r) { return Json::parse(r.body); }

// The status is checked on every call, also where the caller drops the reply, so a refusal has to
// pass its own code instead of the default 200. The check is an EXPECT, so the body is still
// parsed and returned after a mismatch.
Json post(DesktopServer& s, const char* path, const Json& body, int status = 200, HeaderList headers = {}) {
  const RawResponse r = s.request("POST", path, std::move(headers), body.dump());
  EXPECT_EQ(r.status, status) << body.dump() << " -> " << r.body;
  return bodyOf(r);
}

// The piece may be a character of several bytes, so n counts characters and not bytes. For
// example, 160 times "字" is 480 bytes of UTF-8, which lets the limit tests show that lengths are
// counted in characters.
std::string repeated(std::string_view piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

TEST(WindowRoofRoute, AFreshGetAnswersTheDefaultsAndTheDefaultOptics) {
  DesktopServer s;
  const RawResponse r = s.request("GET", kRoof);
  EXPECT_EQ(r.status, 200);
  // The whole reply is compared, so a field that is added, dropped or renamed fails here.
  // zero_write is true for a read and turns false in the reply to a change.
  EXPECT_EQ(bodyOf(r), (Json{{"ok", true},
                             {"zero_write", true},
                             {"llm_calls", 0},
                             {"optics",
                              {{"dock_side", "center"},
                               {"effective_light_side", "center"},
                               {"lock_default_light", false},
                               {"is_secondary_monitor", false},
                               {"corridor_transit_at_ms", 0},
                               {"is_narrow_peep", false},
                               {"window_w", 1180},
                               {"window_h", 830}}},
                             {"bedtime_alarm",
                              {{"enabled", false},
                               {"bedtime_hhmm", "01:00"},
                               {"tonight_override_bright", false},
                               {"override_date", ""},
                               {"dwm_tint_active", false},
                               {"last_bedtime_water_date", ""}}},
                             {"tin_box", {{"memos", Json::array()}}},
                             {"reunion_cup",
                              {{"last_sipped_sig", ""}, {"last_reunion_cup_at_ms", 0}, {"water_ring_started_at_ms", 0}}}}));
  EXPECT_FALSE(fileExists(windowRoofPath(s.appDir()))) << "a read writes nothing";
}

TEST(WindowRoofRoute, MemosAreStoredNumberedCappedAtTwelveAndDismissed) {
  DesktopServer s;
  // The text says three in the afternoon tomorrow, which gives the due time 15:00. Because it is
  // tomorrow, is_due is false at whatever hour the test runs.
  Json reply = post(s, kRoof, {{"action", "store_tin_memo"}, {"text", "明天下午3点取快递"}});
  EXPECT_EQ(reply["zero_write"], false);
  const Json first = reply["tin_box"]["memos"][0];
  EXPECT_EQ(first["memo_id"], "tm_1");
  EXPECT_EQ(first["due_hhmm"], "15:00");
  // Only the time part is looked for, since the date in front of it depends on the day of the run.
  EXPECT_NE(first["due_at_iso"].get<std::string>().find("T15:00:00"), std::string::npos);
  EXPECT_EQ(first["is_due"], false);
  // The ends are trimmed and each run of line breaks or tabs becomes one space, so "\r\n" does not
  // leave two. The text names no time, and both due fields stay empty strings instead of being
  // absent.
  reply = post(s, kRoof, {{"action", "store_tin_memo"}, {"text", " 买\r\n牛奶\t和面包 "}});
  const Json second = reply["tin_box"]["memos"][1];
  EXPECT_EQ(second["text"], "买 牛奶 和面包");
  EXPECT_EQ(second["due_hhmm"], "");
  EXPECT_EQ(second["due_at_iso"], "");

  const std::string memoRefusal = "铁皮盒短事需为 1-160 字纯文本，且不包含表情符号或控制字符";
  // The text is a Json value so that one row can hold a number, which gets a reason of its own;
  // the other rows share memoRefusal. That string is declared before the table because the rows
  // keep pointers into it. The bytes C2 85 are the UTF-8 form of U+0085, a control character above
  // the ASCII range.
  const struct {
    const char* name;
    Json text;
    const char* reason;
  } refused[] = {
      {"a number", 5, "请填写 1-160 字的短事备忘"},
      {"161 characters", repeated("字", 161), memoRefusal.c_str()},
      {"blank", " \t ", memoRefusal.c_str()},
      {"an emoji", "买牛奶🥛", memoRefusal.c_str()},
      {"a degree sign", "烤箱200°", memoRefusal.c_str()},
      {"U+0007", "响\x07铃", memoRefusal.c_str()},
      {"U+0085", "下\xC2\x85行", memoRefusal.c_str()},
  };
  // A refused text must neither be stored nor use up a number. The counts below rely on it: two
  // memos are stored before this loop, and the next accepted one makes three.
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(post(s, kRoof, {{"action", "store_tin_memo"}, {"text", c.text}}, 400),
              (Json{{"ok", false}, {"error", "INVALID_MEMO_TEXT"}, {"reason", c.reason}}));
  }
  // Exactly 160 characters are still accepted, one fewer than the refused row above.
  EXPECT_EQ(post(s, kRoof, {{"action", "store_tin_memo"}, {"text", repeated("字", 160)}})["tin_box"]["memos"].size(), 3u);

  // Three memos exist, tm_1 to tm_3, and ten more follow, so thirteen are stored in total. With
  // room for twelve, tm_1 goes and the list runs from tm_2 to tm_13.
  for (int i = 4; i <= 13; ++i) reply = post(s, kRoof, {{"action", "store_tin_memo"}, {"text", "第" + std::to_string(i) + "件"}});
  Json memos = reply["tin_box"]["memos"];
  ASSERT_EQ(memos.size(), 12u);
  EXPECT_EQ(memos[0]["memo_id"], "tm_2") << "the thirteenth drops the first";
  EXPECT_EQ(memos[11]["memo_id"], "tm_13");

  // The id is trimmed before the lookup, so " tm_5 " finds tm_5 and twelve memos become eleven.
  memos = post(s, kRoof, {{"action", "dismiss_tin_memo"}, {"memo_id", " tm_5 "}})["tin_box"]["memos"];
  EXPECT_EQ(memos.size(), 11u);
  // Dismissing an unknown id is no error: it answers 200 with the list unchanged. Only a blank id
  // is refused.
  EXPECT_EQ(post(s, kRoof, {{"action", "dismiss_tin_memo"}, {"memo_id", "tm_99"}})["tin_box"]["memos"].size(), 11u);
  EXPECT_EQ(post(s, kRoof, {{"action", "dismiss_tin_memo"}, {"memo_id", " "}}, 400)["reason"], "缺少 memo_id");
  // The loop walks the copy taken from the earlier reply, so the dismissals do not disturb it.
  // That copy is still complete, because the two calls after it removed nothing.
  for (const Json& memo : memos) post(s, kRoof, {{"action", "dismiss_tin_memo"}, {"memo_id", memo["memo_id"]}});
  reply = post(s, kRoof, {{"action", "store_tin_memo"}, {"text", "重新开始"}});
  // Comparing the list with an array made of its own first element passes only when it holds
  // exactly that one memo.
  EXPECT_EQ(reply["tin_box"]["memos"], Json::array({reply["tin_box"]["memos"][0]}));
  EXPECT_EQ(reply["tin_box"]["memos"][0]["memo_id"], "tm_14") << "numbers keep counting after all were dismissed";

  // What the route wrote is what a restart reads.
  const v05WindowRoofPersisted stored = loadWindowRoofStateZeroWrite(s.appDir(), std::chrono::system_clock::now());
  // The stored counter equals the number of the newest memo, tm_14, and not the number that comes
  // after it.
  EXPECT_EQ(stored.next_memo_seq, 14);
  EXPECT_FALSE(stored.updated_at.empty());
  EXPECT_EQ(bodyOf(s.request("GET", kRoof))["tin_box"], reply["tin_box"]);
}

TEST(WindowRoofRoute, TheAlarmTheCordAndTheTintSyncSwitchTheWindowsTint) {
  FakeWindow window;
  DesktopServer s({.window = &window});
  // The time is sent with blanks around it and comes back trimmed.
  Json alarm = post(s, kRoof, {{"action", "set_bedtime_alarm"}, {"enabled", true}, {"bedtime_hhmm", " 23:30 "}})["bedtime_alarm"];
  EXPECT_EQ(alarm["enabled"], true);
  EXPECT_EQ(alarm["bedtime_hhmm"], "23:30");
  alarm = post(s, kRoof, {{"action", "set_bedtime_alarm"}, {"enabled", true}})["bedtime_alarm"];
  EXPECT_EQ(alarm["bedtime_hhmm"], "23:30") << "no time keeps the stored one";
  // A time that is present but invalid is refused, while an absent one keeps the stored time; the
  // empty string counts as present. "24:00" lies past the last minute of the day, "7:30" lacks its
  // leading zero, and 730 is no string.
  for (const Json& bad : {Json("24:00"), Json("7:30"), Json(""), Json(730)}) {
    EXPECT_EQ(post(s, kRoof, {{"action", "set_bedtime_alarm"}, {"enabled", true}, {"bedtime_hhmm", bad}}, 400),
              (Json{{"ok", false},
                    {"error", "INVALID_TIME_HHMM"},
                    {"reason_code", "INVALID_TIME_HHMM"},
                    {"reason", "bedtime_hhmm 必须为 00:00 至 23:59 的 HH:MM 格式"}}))
        << bad;
  }
  // The string "true" is not taken for a boolean.
  EXPECT_EQ(post(s, kRoof, {{"action", "set_bedtime_alarm"}, {"enabled", "true"}}, 400)["reason"], "缺少布尔字段 enabled");
  EXPECT_TRUE(window.calls().empty()) << "enabling the alarm does not tint by itself";

  // No value is sent, so the cord flips the override from false to true. That records a date of
  // ten characters and turns the tint off although the alarm is enabled.
  alarm = post(s, kRoof, {{"action", "toggle_ceiling_cord"}})["bedtime_alarm"];
  EXPECT_EQ(alarm["tonight_override_bright"], true);
  EXPECT_EQ(alarm["override_date"].get<std::string>().size(), 10u);
  EXPECT_EQ(alarm["dwm_tint_active"], false);
  // A value that is no boolean is ignored instead of refused, and the cord flips back to false.
  // Releasing the override also clears its date.
  alarm = post(s, kRoof, {{"action", "toggle_ceiling_cord"}, {"override_bright", "no"}})["bedtime_alarm"];
  EXPECT_EQ(alarm["tonight_override_bright"], false) << "a non-boolean flips";
  EXPECT_EQ(alarm["override_date"], "");
  EXPECT_EQ(alarm["dwm_tint_active"], true) << "released, the tint follows the enabled alarm";

  // The date has the right shape, but February has no 30th day. The call also asks for the tint,
  // yet no entry for it appears in the list at the end, so a refused request must not touch the
  // window.
  EXPECT_EQ(post(s, kRoof, {{"action", "sync_bedtime_dwm"}, {"active", true}, {"mark_water_date", "2026-02-30"}}, 400)["reason"],
            "mark_water_date 必须为 YYYY-MM-DD");
  EXPECT_EQ(post(s, kRoof, {{"action", "sync_bedtime_dwm"}, {"active", "true"}}, 400)["reason"], "缺少布尔字段 active");
  // An empty mark_water_date is accepted, unlike an invalid one, and leaves the date empty here.
  alarm = post(s, kRoof, {{"action", "sync_bedtime_dwm"}, {"active", false}, {"mark_water_date", ""}})["bedtime_alarm"];
  EXPECT_EQ(alarm["last_bedtime_water_date"], "");
  alarm = post(s, kRoof, {{"action", "sync_bedtime_dwm"}, {"active", true}, {"mark_water_date", "2026-12-16"}})["bedtime_alarm"];
  EXPECT_EQ(alarm["last_bedtime_water_date"], "2026-12-16");
  EXPECT_EQ(alarm["dwm_tint_active"], true);

  // Disabling the alarm releases the tint at once, whereas enabling it above made no call to the
  // window.
  alarm = post(s, kRoof, {{"action", "set_bedtime_alarm"}, {"enabled", false}})["bedtime_alarm"];
  EXPECT_EQ(alarm["dwm_tint_active"], false);
  // In order, the entries come from the cord pulled, the cord released, the sync to false, the
  // sync to true and the alarm disabled. Refused requests and the enabling of the alarm add
  // nothing, so an extra entry means that one of them reached the window.
  EXPECT_EQ(window.calls(), (std::vector<std::string>{"tint:off", "tint:on", "tint:off", "tint:on", "tint:off"}));
}

TEST(WindowRoofRoute, TheLightLockAndTheCupAndWhatAForwardedRequestMayDo) {
  FakeWindow window;
  window.setMonitor({0, 0, 900, 800, 0, 0, 1920, 1040, true, true, 1});
  DesktopServer s({.window = &window});
  // With the window placed as above the dock side is "left", but the lock holds the effective
  // light side at "center". The two fields are reported separately, so the lock does not hide
  // where the window sits.
  const Json optics = post(s, kRoof, {{"action", "set_light_lock"}, {"lock_default_light", true}})["optics"];
  EXPECT_EQ(optics["dock_side"], "left");
  EXPECT_EQ(optics["effective_light_side"], "center");
  // This is an ASSERT because the next line reads the first call, which must exist.
  ASSERT_EQ(window.calls().size(), 1u);
  EXPECT_NE(window.calls()[0].find("velkin:window-optics"), std::string::npos) << "the new optics reach the page";
  EXPECT_EQ(post(s, kRoof, {{"action", "set_light_lock"}, {"lock_default_light", "true"}}, 400)["reason"],
            "缺少布尔字段 lock_default_light");

  // The body carries both active and enabled, so none of the three actions can fail for a missing
  // field. The 403 therefore comes from the forwarded header alone.
  for (const char* action : {"sync_bedtime_dwm", "set_bedtime_alarm", "toggle_ceiling_cord"}) {
    const Json refused = post(s, kRoof, {{"action", action}, {"active", true}, {"enabled", true}}, 403, kForwarded);
    EXPECT_EQ(refused["error"], "DEPLOYER_LOCAL_ONLY") << action;
  }
  // Sipping the cup is open to a forwarded request, unlike the three actions above. The signature
  // is trimmed before it is stored.
  const Json cup = post(s, kRoof, {{"action", "sip_sill_cup"}, {"drink_sig", " 桂花乌龙 "}}, 200, kForwarded)["reunion_cup"];
  EXPECT_EQ(cup["last_sipped_sig"], "桂花乌龙");
  EXPECT_GT(cup["last_reunion_cup_at_ms"].get<std::int64_t>(), 0);
  // One sip sets both times to the same value, so the ring starts with the sip.
  EXPECT_EQ(cup["water_ring_started_at_ms"], cup["last_reunion_cup_at_ms"]);
  EXPECT_EQ(post(s, kRoof, {{"action", "sip_sill_cup"}, {"drink_sig", repeated("茶", 161)}}, 400)["reason"],
            "缺少有效的 drink_sig");
  // This also shows that the refused signature of 161 characters left the cup as it was.
  EXPECT_EQ(bodyOf(s.request("GET", kRoof, kForwarded))["reunion_cup"], cup) << "a paired reader may read";
}

TEST(WindowRoofRoute, RefusesBadRequestsAndReportsAFailedWrite) {
  DesktopServer s;
  // The JSON around the run of x takes 40 bytes, 38 before it and 2 after, so the body is 16385
  // bytes long, one more than 16 KiB. If the wording of the body changes, the 40 has to change
  // with it, which the ASSERT checks. The signature is too long as well, so the BAD_JSON reply
  // shows that the size is judged first.
  const std::string longBody = R"({"action":"sip_sill_cup","drink_sig":")" + std::string(16385 - 40, 'x') + "\"}";
  ASSERT_EQ(longBody.size(), 16385u);
  // The rows follow the request inwards: first the size and the JSON itself, then whether an
  // action is given, then whether it is known. A blank action counts as missing, and an action in
  // capitals is unknown because the names are case-sensitive here.
  const struct {
    const char* name;
    std::string method;
    std::string body;
    int status;
    Json reply;
  } cases[] = {
      {"16,385 bytes", "POST", longBody, 400, {{"ok", false}, {"error", "BAD_JSON"}, {"reason", "BAD_JSON"}}},
      {"trailing data", "POST", R"({"action":"sip_sill_cup"} x)", 400, {{"ok", false}, {"error", "BAD_JSON"}, {"reason", "BAD_JSON"}}},
      {"an empty body", "POST", "", 400, {{"ok", false}, {"error", "BAD_JSON"}, {"reason", "BAD_JSON"}}},
      {"an array", "POST", "[]", 400, {{"ok", false}, {"error", "BAD_JSON"}, {"reason", "BAD_JSON"}}},
      {"no action", "POST", "{}", 400, {{"ok", false}, {"error", "MISSING_ACTION"}, {"reason", "MISSING_ACTION"}}},
      {"a numeric action", "POST", R"({"action":5})", 400, {{"ok", false}, {"error", "MISSING_ACTION"}, {"reason", "MISSING_ACTION"}}},
      {"a blank action", "POST", R"({"action":"  "})", 400, {{"ok", false}, {"error", "MISSING_ACTION"}, {"reason", "MISSING_ACTION"}}},
      {"another case", "POST", R"({"action":"SIP_SILL_CUP"})", 400,
       {{"ok", false}, {"error", "UNSUPPORTED_ACTION"}, {"reason", "不支持的屋顶状态动作"}}},
      {"a PUT", "PUT", "{}", 405, {{"ok", false}, {"error", "METHOD_NOT_ALLOWED"}, {"reason", "METHOD_NOT_ALLOWED"}}},
  };
  // All rows run against the same server, so the single file check after the loop covers every
  // refusal.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RawResponse r = s.request(c.method, kRoof, {}, c.body);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(bodyOf(r), c.reply);
  }
  // HEAD stands outside the table because its reply carries no body that could be compared as
  // JSON.
  EXPECT_EQ(s.request("HEAD", kRoof).status, 405);
  EXPECT_FALSE(fileExists(windowRoofPath(s.appDir()))) << "refusals write nothing";

  // A directory in the place of the state file makes the write fail. This has to come after the
  // check above, which expects nothing at that path.
  ASSERT_TRUE(makeDirs(windowRoofPath(s.appDir())).ok());
  const Json failed = post(s, kRoof, {{"action", "sip_sill_cup"}, {"drink_sig", "茶"}}, 500);
  EXPECT_EQ(failed["error"], "PERSIST_FAILED");
  // The reason must name the file, so that the reader of the message knows what could not be
  // written.
  EXPECT_NE(failed["reason"].get<std::string>().find("window_roof.json"), std::string::npos) << failed;
}

TEST(WindowRoofRoute, AnUndecodableFileIsSetAsideByTheNextChange) {
  DesktopServer s;
  const std::string path = windowRoofPath(s.appDir());
  // This content is no JSON. A read then answers with the defaults, and the bytes must survive
  // until a change replaces the file.
  ASSERT_TRUE(writeFileAtomic(path, "{not json").ok());
  EXPECT_EQ(bodyOf(s.request("GET", kRoof))["bedtime_alarm"]["bedtime_hhmm"], "01:00");
  post(s, kRoof, {{"action", "set_light_lock"}, {"lock_default_light", true}});
  // The change keeps the old bytes under the added suffix before the new state takes their place,
  // so the content is not lost.
  EXPECT_EQ(readFile(path + ".damaged").bytes, "{not json");
  EXPECT_TRUE(loadWindowRoofStateZeroWrite(s.appDir(), std::chrono::system_clock::now()).lock_default_light);
}

// ---- the window pad ----

TEST(WindowPadRoute, KeepsTheDraftOnThisComputerOnly) {
  DesktopServer s;
  // Unlike the roof, the pad may not even be read by a forwarded request.
  EXPECT_EQ(s.request("GET", kPad, kForwarded).status, 403);
  EXPECT_EQ(bodyOf(s.request("GET", kPad)),
            (Json{{"ok", true},
                  {"zero_write", true},
                  {"llm_calls", 0},
                  {"pad",
                   {{"outer_text", ""}, {"folded_in", false}, {"folded_trace_id", ""}, {"folded_object_id", ""},
                    {"folded_at", ""}, {"updated_at", ""}}}}));
  EXPECT_EQ(post(s, kPad, {{"action", "save_outer_draft"}, {"text", "a"}}, 403, kForwarded)["error"], "DEPLOYER_LOCAL_ONLY");

  // "\r\n" and a lone "\r" both become "\n", and the tab stays. A draft keeps its lines, where a
  // memo on the roof is squeezed into a single one.
  const Json saved = post(s, kPad, {{"action", "save_outer_draft"}, {"text", "第一行\r\n第二行\r第三行\t尾"}});
  EXPECT_EQ(saved["zero_write"], false);
  EXPECT_EQ(saved["pad"]["outer_text"], "第一行\n第二行\n第三行\t尾");
  // The limit counts characters: 600 of them, 1800 bytes of UTF-8, are accepted and one more is
  // refused.
  EXPECT_EQ(post(s, kPad, {{"action", "save_outer_draft"}, {"text", repeated("字", 600)}})["pad"]["outer_text"],
            repeated("字", 600));
  EXPECT_EQ(post(s, kPad, {{"action", "save_outer_draft"}, {"text", repeated("字", 601)}}, 400),
            (Json{{"ok", false},
                  {"error", "PAD_DRAFT_TOO_LONG"},
                  {"reason_code", "PAD_DRAFT_TOO_LONG"},
                  {"reason", "窗沿草稿最多保留 600 字"}}));
  EXPECT_EQ(post(s, kPad, {{"action", "save_outer_draft"}, {"text", "🥛"}}, 400)["reason"], "窗沿便签仅支持纯文本内容");
  EXPECT_EQ(post(s, kPad, {{"action", "save_outer_draft"}}, 400)["reason"], "缺少字符串字段 text");
  // The action has to be named in full; "fold" does not stand for "fold_into_room".
  EXPECT_EQ(post(s, kPad, {{"action", "fold"}}, 400)["reason"], "不支持的窗沿便签动作");
  // Four refused requests came after the 600 characters were saved, and the stored draft still
  // holds them.
  EXPECT_EQ(loadWindowPadStateZeroWrite(s.appDir()).outer_text, repeated("字", 600));
}

TEST(WindowPadRoute, AFoldWhileTheDayServiceIsDownLeavesThePadAsItWas) {
  DaySim day;
  // The port is taken while the service is up and the service is stopped afterwards, so the
  // desktop is pointed at a port where it no longer answers.
  const int port = day.port();
  day.stop();
  DesktopServer s({.dayPort = port});
  post(s, kPad, {{"action", "save_outer_draft"}, {"text", "晚点回来"}});
  // Comparing the raw bytes later also catches a changed timestamp, which a comparison of the text
  // alone would miss.
  const std::string before = readFile(windowPadPath(s.appDir())).bytes;
  // The failed fold answers with status 200, the default of post, and reports the outage in its
  // fields. The pad comes along so that the page can go on showing the draft.
  const Json offline = post(s, kPad, {{"action", "fold_into_room"}});
  EXPECT_EQ(offline["ok"], false);
  EXPECT_EQ(offline["available"], false);
  EXPECT_EQ(offline["reason_code"], "UPSTREAM_UNAVAILABLE");
  EXPECT_EQ(offline["reason"], "本地生活后台暂未连接，便签暂保留在本机窗沿");
  EXPECT_EQ(offline["pad"]["outer_text"], "晚点回来");
  EXPECT_EQ(readFile(windowPadPath(s.appDir())).bytes, before);

  // A draft may hold 600 characters, but 81 are already too many for a note that is folded in. The
  // 400 arrives although the service is down, so the text is checked before anything is sent.
  const Json tooLong = post(s, kPad, {{"action", "fold_into_room"}, {"text", repeated("字", 81)}}, 400);
  EXPECT_EQ(tooLong["reason_code"], "PAD_NOTE_TOO_LONG_FOR_PAPERWEIGHT");
  // A text that is given but blank is refused; it does not fall back to the stored draft, which is
  // not empty here.
  EXPECT_EQ(post(s, kPad, {{"action", "fold_into_room"}, {"text", " \r\n "}}, 400)["reason"],
            "请先写一句简短留话，再折角压进书桌镇纸下");
  EXPECT_EQ(post(s, kPad, {{"action", "fold_into_room"}, {"text", 3}}, 400)["reason"], "text 必须为字符串");
}

TEST(WindowPadRoute, FoldsIntoTheStandInsRoomAndComesBack) {
  DaySim day;
  DesktopServer s({.dayPort = day.port()});
  post(s, kPad, {{"action", "save_outer_draft"}, {"text", "今晚\n早点睡"}});

  // No text is given, so the stored draft is folded. Its line break becomes a space, and the pad
  // then holds the one-line form too.
  const Json folded = post(s, kPad, {{"action", "fold_into_room"}});
  const std::string traceID = folded["trace_id"];
  EXPECT_TRUE(traceID.starts_with("trace-")) << folded;
  EXPECT_EQ(folded["object_id"], "desk_cup") << "the stand-in's room offers a desk object";
  EXPECT_EQ(folded["pad"]["outer_text"], "今晚 早点睡");
  EXPECT_EQ(folded["pad"]["folded_in"], true);
  EXPECT_EQ(folded["pad"]["folded_trace_id"], traceID);
  const std::vector<Json> sent = day.posted(kTraces);
  ASSERT_EQ(sent.size(), 1u);
  // A copy is taken so that the key, which differs from run to run, can be checked by its pattern
  // and erased. What remains is compared as a whole, so no unexpected field goes out unnoticed.
  Json body = sent[0];
  EXPECT_TRUE(RE2::FullMatch(body["operation_key"].get<std::string>(), R"(op_v05pad_fold_\d{18,20})")) << body;
  body.erase("operation_key");
  EXPECT_EQ(body, (Json{{"action", "leave_partner_trace"},
                        {"object_id", "desk_cup"},
                        {"gesture_cn", "把窗沿便签折角压进书桌镇纸底下"},
                        {"state_sticker_cn", "今晚 早点睡"},
                        {"fade_mode", "until_touched"}}));

  // Retracting clears the fold flag and the trace id but not the text, so the same note can be
  // folded again.
  const Json retracted = post(s, kPad, {{"action", "retract_from_room"}});
  EXPECT_EQ(retracted["upstream_cleared"], true);
  EXPECT_EQ(retracted["pad"]["folded_in"], false);
  EXPECT_EQ(retracted["pad"]["folded_trace_id"], "");
  EXPECT_EQ(retracted["pad"]["outer_text"], "今晚 早点睡") << "the draft stays";
  // The retract is the latest request on this path, after the fold. It must carry the id that the
  // fold was given and a key with a prefix of its own.
  const Json clear = day.posted(kTraces).back();
  EXPECT_EQ(clear["action"], "clear_partner_trace");
  EXPECT_EQ(clear["trace_id"], traceID);
  EXPECT_TRUE(RE2::FullMatch(clear["operation_key"].get<std::string>(), R"(op_v05pad_retract_\d{18,20})"));

  // The first retract emptied the trace id, so this one has nothing to clear in the room. It still
  // succeeds, and the count stays at two: the fold and the first retract.
  const Json again = post(s, kPad, {{"action", "retract_from_room"}});
  EXPECT_EQ(again["upstream_cleared"], false) << "without an id nothing goes upstream";
  EXPECT_EQ(day.posted(kTraces).size(), 2u);
}

TEST(WindowPadRoute, ChoosesTheObjectTheNoteIsPressedUnder) {
  DaySim day;
  DesktopServer s({.dayPort = day.port()});
  // The bench leads the list in every row, so a choice by position alone would take it. It may win
  // only in the last row, where nothing else is left.
  const Json outdoorBench{{"object_id", "porch_bench"}, {"is_outdoor", true}};
  // Each row takes away what won the row before. A paperweight wins even from last place, with its
  // id trimmed. home_shelf beats home_window though it is listed later, so the order of preference
  // counts and not that of the list. "Tea_TABLE" matches regardless of case but is returned as
  // written. The number 7 and the blank id are passed over.
  const struct {
    const char* name;
    Json objects;
    const char* chosen;
  } cases[] = {
      {"the paperweight first", Json::array({outdoorBench, {{"object_id", "home_shelf"}}, {{"object_id", " desk_paperweight "}}}),
       "desk_paperweight"},
      {"then the known places", Json::array({outdoorBench, {{"object_id", "home_window"}}, {{"object_id", "home_shelf"}}}),
       "home_shelf"},
      {"then a desk or table", Json::array({outdoorBench, {{"object_id", "lamp"}}, {{"object_id", "Tea_TABLE"}}}), "Tea_TABLE"},
      {"then the first indoor one", Json::array({outdoorBench, 7, {{"object_id", " "}}, {{"object_id", "lamp"}}}), "lamp"},
      {"then the first", Json::array({outdoorBench}), "porch_bench"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The room is set anew for every row while the pad keeps its state, so from the second row on
    // the fold starts from a pad that is already folded in.
    day.setScenario({{"reachable_objects", c.objects}});
    EXPECT_EQ(post(s, kPad, {{"action", "fold_into_room"}, {"text", "留一句"}})["object_id"], c.chosen);
    // The object named in the reply must also be the one that was sent to the service.
    EXPECT_EQ(day.posted(kTraces).back()["object_id"], c.chosen);
  }
}

TEST(WindowPadRoute, ARefusedFoldPassesTheServicesStatusOnAndChangesNothing) {
  DaySim day;
  DesktopServer s({.dayPort = day.port()});
  post(s, kPad, {{"action", "save_outer_draft"}, {"text", "留一句"}});
  const std::string before = readFile(windowPadPath(s.appDir())).bytes;
  // The rule makes the service answer the fold with a 409 and its own reason code and detail.
  day.setScenario({{"rules",
                    {{{"method", "POST"},
                      {"path", kTraces},
                      {"status", 409},
                      {"json", {{"ok", false}, {"reason_code", "TRACE_LIMIT"}, {"detail", "今天留的贴纸够多了"}}}}}}});
  const Json refused = post(s, kPad, {{"action", "fold_into_room"}}, 409);
  // The service's reason code fills both error and reason_code, and its detail becomes the reason
  // shown to the user.
  EXPECT_EQ(refused["error"], "TRACE_LIMIT");
  EXPECT_EQ(refused["reason_code"], "TRACE_LIMIT");
  EXPECT_EQ(refused["reason"], "今天留的贴纸够多了");
  EXPECT_EQ(refused["pad"]["outer_text"], "留一句");
  // Equal bytes mean that neither the text, the fold fields nor the timestamp changed.
  EXPECT_EQ(readFile(windowPadPath(s.appDir())).bytes, before);
}

}  // namespace
}  // namespace velkin
