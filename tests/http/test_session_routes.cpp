// /api/session and /api/sessions over HTTP on a backend laid out by sim/layout (its message store
// holds a few sessions), with the stand-in day service taking the notices of switches.
#include "conversation/sessions/session_titles.h"
#include "common/clock.h"
#include "common/files.h"
#include "common/text.h"
#include "support/desktop_fixture.h"
#include "support/sim_fixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <thread>

namespace velkin {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

constexpr const char* kRhythmPath = "/api/phone/autonomy/rhythm";
// A fixed instant handed to the server as its clock, so ids built from the time can be computed in
// the tests and two requests always fall in the same second.
const SystemTime kNow = sys_days{2026y / March / 1} + 1h + 30min;

// Repeats a whole UTF-8 string n times, which std::string(n, c) cannot do for characters of
// several bytes. Lengths in the tests are therefore counted in characters: runes("海", 40) is 40
// characters but 120 bytes.
std::string runes(const std::string& rune, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += rune;
  return out;
}

// Builds one row for the message list given to fillStores. Rows are ordered by ts, and envelope
// marks a user turn whose stored text is wrapped, so that titles can be checked to come out
// without the wrapping.
Json message(const std::string& session, const std::string& role, const std::string& content, double ts,
             bool envelope = false) {
  return {{"session", session}, {"role", role}, {"content", content}, {"timestamp", ts}, {"envelope", envelope}};
}

class SessionRoutesTest : public ::testing::Test {
 protected:
  std::string profile() const { return s.backend()["profile"].get<std::string>(); }
  std::string titlesFile() const { return joinPath(profile(), ".velkin-sessions-meta.json"); }
  // A status other than 200 marks the test as failed but does not stop it; a body that is not JSON
  // then throws from the parse.
  Json get(const std::string& path) {
    const RawResponse r = s.request("GET", path);
    EXPECT_EQ(r.status, 200) << path << r.body;
    return Json::parse(r.body);
  }
  // Leaves the status unchecked, so that tests can read refusals and successes alike from the
  // returned body.
  Json post(const Json& body) { return Json::parse(s.request("POST", "/api/session", {}, body.dump()).body); }
  static std::vector<std::string> ids(const Json& list) {
    std::vector<std::string> out;
    for (const Json& item : list) out.push_back(item["id"].get<std::string>());
    return out;
  }
  // Returns a reference into list, so the list must outlive the result. A missing id throws, which
  // fails the test with the id named instead of reading a wrong entry.
  static const Json& find(const Json& list, const std::string& id) {
    for (const Json& item : list) {
      if (item["id"] == id) return item;
    }
    throw std::runtime_error("no session " + id);
  }
  // The notices the stand-in day service received, waiting (bounded) for at least n.
  std::vector<Json> notices(std::size_t n) const {
    // The deadline uses the steady clock, independent of the fixed time the server sees. With n =
    // 0 the loop never runs and the notices received so far are returned at once.
    const auto end = steady_clock::now() + 10s;
    std::vector<Json> entries = day.journal(kRhythmPath);
    while (entries.size() < n && steady_clock::now() < end) {
      std::this_thread::sleep_for(20ms);
      entries = day.journal(kRhythmPath);
    }
    std::vector<Json> bodies;
    // The journal keeps each request body as a string, so it needs a parse of its own.
    for (const Json& e : entries) bodies.push_back(Json::parse(e["body"].get<std::string>()));
    return bodies;
  }

  DaySim day;
  DesktopServer s{{.dayPort = day.port(), .layOutBackend = true, .now = [] { return kNow; }}};
};

TEST_F(SessionRoutesTest, TheStoreListsItsSessionsNewestFirst) {
  const RawResponse raw = s.request("GET", "/api/sessions");
  ASSERT_EQ(raw.status, 200);
  // Compared as raw text because a parsed object no longer shows the order in which the keys were
  // sent.
  EXPECT_TRUE(raw.body.starts_with(R"({"ok":true,"current":"velkin-desktop","sessions":[{"id":"velkin-20260301-093000","title":)"))
      << raw.body;
  const Json list = Json::parse(raw.body)["sessions"];
  EXPECT_EQ(ids(list), (std::vector<std::string>{"velkin-20260301-093000", "velkin-desktop"}))
      << "inactive and blank rows are not messages; a session with no other rows is not listed";

  const Json& beach = list[0];
  EXPECT_EQ(beach["title"], "周末去海边走走吧") << "the first user turn without its envelope";
  EXPECT_EQ(beach["messages"], 2);
  EXPECT_EQ(beach["preview"], "好呀，带上相机。");
  EXPECT_EQ(beach["current"], false);
  EXPECT_TRUE(beach["updated_at"].get<std::string>().ends_with("+00:00")) << beach;
  // Comparing the strings compares the times, as long as both are written in the same format and
  // offset.
  EXPECT_LT(beach["started_at"].get<std::string>(), beach["updated_at"].get<std::string>());

  const Json& desktop = list[1];
  EXPECT_EQ(desktop["title"], "早上好，今天打算做什么？");
  EXPECT_EQ(desktop["messages"], 4);
  EXPECT_EQ(desktop["current"], true);

  const RawResponse bare = s.request("GET", "/api/session");
  EXPECT_TRUE(bare.body.starts_with(R"({"id":"velkin-desktop","title":"早上好，今天打算做什么？","started_at":")"))
      << "the bare record, keys in their order: " << bare.body;
  const Json info = Json::parse(bare.body);
  EXPECT_FALSE(info.contains("ok"));
  EXPECT_EQ(info["messages"], 4);
  EXPECT_EQ(info["preview"], "嗯，已经倒好一杯了。");
  EXPECT_EQ(info["updated_at"], desktop["updated_at"]);
  // The start of the current session is expected from its record in the profile, not from its
  // first message.
  EXPECT_EQ(info["started_at"], Json::parse(readFile(joinPath(profile(), ".velkin-session.json")).bytes)["started_at"]);
}

TEST_F(SessionRoutesTest, AFreshProfileHasTheDefaultSessionAsItsPlaceholder) {
  // Removing the message store before the first request leaves the session record as the sole
  // source, so the reply must come from placeholders.
  ASSERT_EQ(::unlink(joinPath(profile(), "state.db").c_str()), 0);
  const Json info = get("/api/session");
  EXPECT_EQ(info["id"], "velkin-desktop");
  EXPECT_EQ(info["title"], "默认对话");
  EXPECT_EQ(info["messages"], 0);
  EXPECT_EQ(info["current"], true);
  EXPECT_EQ(Json::parse(readFile(joinPath(profile(), ".velkin-session.json")).bytes)["id"], "velkin-desktop");

  const Json list = get("/api/sessions")["sessions"];
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["title"], "默认对话");
  EXPECT_EQ(list[0]["preview"], "尚未发送消息");
  EXPECT_EQ(list[0]["started_at"], info["started_at"]);
}

TEST_F(SessionRoutesTest, NewSessionsInOneSecondShareAnIdAndTellTheDayService) {
  // Both posts see the same fixed second and so get the same id, yet each one still sends its own
  // notice.
  const Json first = post({{"new", true}});
  const Json second = post({{"new", true}});
  ASSERT_EQ(first["ok"], true) << first;
  const std::string id = first["session"]["id"];
  EXPECT_EQ(id, "velkin-" + compactLocalTime(kNow));
  EXPECT_EQ(second["session"]["id"], id);
  EXPECT_EQ(second["session"]["title"], id) << "no messages, no title: the id";
  EXPECT_EQ(second["session"]["current"], true);
  EXPECT_EQ(notices(2), (std::vector<Json>(2, Json{{"action", "clear_session_threads"}})));

  const Json list = get("/api/sessions");
  EXPECT_EQ(list["current"], id);
  // Two stored sessions plus the new one, which has no messages yet. The count relies on the new
  // id differing from both stored ids.
  EXPECT_EQ(list["sessions"].size(), 3u) << "a placeholder in front of the stored sessions";
  EXPECT_EQ(list["sessions"][0]["id"], id);
  // The list names an empty new session with a fixed text, while the reply to the post above gave
  // the id as its title.
  EXPECT_EQ(list["sessions"][0]["title"], "新对话");
  EXPECT_EQ(list["sessions"][0]["preview"], "尚未发送消息");
  EXPECT_EQ(list["sessions"][0]["current"], true);
}

TEST_F(SessionRoutesTest, SwitchAndRenameCheckIdsAndTitles) {
  // The cases run in order against one server, so state carries over. Ids may have 120 characters
  // and are refused at 121. Titles are trimmed before they are counted: 40 characters between two
  // spaces pass, 41 do not. The last two rows show the fall-through: a blank rename_id gives way
  // to switch_id, and a switch_id that is not a string gives way to new.
  const struct {
    Json body;
    Json want;  // the reply's ok and reason, or the session id it gives
  } cases[] = {
      {{{"switch_id", " abc "}}, {{"ok", true}, {"id", "abc"}}},
      {{{"switch_id", "a b"}}, {{"ok", false}, {"reason", "无效的会话标识"}}},
      {{{"switch_id", "a/b"}}, {{"ok", false}, {"reason", "无效的会话标识"}}},
      {{{"switch_id", std::string(121, 'x')}}, {{"ok", false}, {"reason", "无效的会话标识"}}},
      {{{"switch_id", std::string(120, 'x')}}, {{"ok", true}, {"id", std::string(120, 'x')}}},
      {{{"switch_id", "u_1:x@y.z-2"}}, {{"ok", true}, {"id", "u_1:x@y.z-2"}}},
      {{{"rename_id", "abc"}, {"title", " " + runes("海", 40) + " "}}, {{"ok", true}, {"id", "abc"}}},
      {{{"rename_id", "abc"}, {"title", runes("海", 41)}}, {{"ok", false}, {"reason", "会话名称最多 40 个字"}}},
      {{{"rename_id", "a b"}, {"title", "x"}}, {{"ok", false}, {"reason", "无效的会话标识"}}},
      {{{"rename_id", "  "}, {"switch_id", "after-blank-rename"}}, {{"ok", true}, {"id", "after-blank-rename"}}},
      {{{"switch_id", 5}, {"new", true}}, {{"ok", true}, {"id", "velkin-" + compactLocalTime(kNow)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.dump());
    const Json reply = post(c.body);
    EXPECT_EQ(reply["ok"], c.want["ok"]);
    if (c.want["ok"] == true) {
      EXPECT_EQ(reply["session"]["id"], c.want["id"]);
    } else {
      EXPECT_EQ(reply, c.want) << "nothing but ok and the reason";
    }
  }
  // The refused title of 41 characters came after the accepted one and left it in place, and the
  // switches added no entries.
  EXPECT_EQ(Json::parse(readFile(titlesFile()).bytes), (Json{{"abc", runes("海", 40)}}));
}

TEST_F(SessionRoutesTest, ARenameOnlyRenamesAndABlankTitleRemovesIt) {
  // The body carries a switch_id as well, to show that a rename takes precedence and the switch is
  // ignored.
  const Json renamed = post({{"rename_id", "velkin-20260301-093000"}, {"title", "海边"}, {"switch_id", "other"}});
  ASSERT_EQ(renamed["ok"], true) << renamed;
  EXPECT_EQ(renamed["session"]["title"], "海边");
  EXPECT_EQ(renamed["session"]["current"], false) << "no switch";
  EXPECT_EQ(find(renamed["sessions"], "velkin-20260301-093000")["title"], "海边");
  EXPECT_EQ(get("/api/sessions")["current"], "velkin-desktop");
  // Compared byte for byte: two-space indent, characters unescaped, no newline at the end.
  EXPECT_EQ(readFile(titlesFile()).bytes, "{\n  \"velkin-20260301-093000\": \"海边\"\n}");

  const Json cleared = post({{"rename_id", "velkin-20260301-093000"}, {"title", "  "}});
  EXPECT_EQ(cleared["session"]["title"], "周末去海边走走吧") << "back to the first user turn";
  // Removing the last title leaves an empty object in the file; the file itself stays.
  EXPECT_EQ(Json::parse(readFile(titlesFile()).bytes), Json::object());
  EXPECT_TRUE(notices(0).empty()) << "renames do not tell the day service";
}

TEST_F(SessionRoutesTest, ABrokenTitlesFileIsRefusedOnRenameAndKeptAsItIs) {
  // JSON cut off after a comma, so it cannot be parsed. A rename that treated it as empty would
  // overwrite whatever titles it still holds.
  ASSERT_TRUE(writeFileAtomic(titlesFile(), "{\"abc\": \"x\",").ok());
  const Json reply = post({{"rename_id", "abc"}, {"title", "新名字"}});
  EXPECT_EQ(reply["ok"], false);
  EXPECT_FALSE(reply["reason"].get<std::string>().empty());
  EXPECT_EQ(readFile(titlesFile()).bytes, "{\"abc\": \"x\",");
  EXPECT_EQ(get("/api/sessions")["sessions"].size(), 2u) << "the list reads it as no titles";
}

TEST_F(SessionRoutesTest, BodiesWithoutAnObjectAreRefused) {
  // "null" followed by an object is refused too, since the first value alone decides and it is not
  // an object.
  for (const char* body : {"", "{", "[1]", "\"new\"", "5", " null", "null {\"new\":true}"}) {
    const RawResponse r = s.request("POST", "/api/session", {}, body);
    EXPECT_EQ(r.status, 400) << body;
    EXPECT_EQ(Json::parse(r.body), (Json{{"ok", false}, {"reason", "BAD_JSON"}})) << body;
  }
  const Json plain = Json::parse(s.request("POST", "/api/session", {}, R"({"other":1} {"new":true})").body);
  EXPECT_EQ(plain["id"], "velkin-desktop") << "no known field: the bare current session; the second value is not read";
  const Json bigger = Json::parse(s.request("PUT", "/api/session", {}, R"({"new":true})").body);
  EXPECT_EQ(bigger["id"], "velkin-desktop") << "another method gets the bare record";
}

TEST_F(SessionRoutesTest, CountsCutsAndPreviewsOfLongSessions) {
  // 700 messages lie above the 500 at which the single-session record stops counting, so the two
  // routes give different numbers for the same session.
  Json messages = Json::array();
  for (int i = 0; i < 700; ++i) {
    messages.push_back(message("long", i % 2 ? "assistant" : "user", "第" + std::to_string(i) + "句", 1000 + i, i == 0));
  }
  // Texts at and beyond the cuts: a title of 18 characters and a preview of 48 stay whole, while
  // the 30-character title is cut. The last reply also has outer spaces and a blank line, to show
  // how whitespace is folded.
  messages.push_back(message("t18", "user", runes("一", 18), 5000, true));
  messages.push_back(message("t18", "assistant", runes("二", 48), 5001));
  messages.push_back(message("t30", "user", runes("三", 30), 5002, true));
  messages.push_back(message("t30", "assistant", "  " + runes("四", 30) + "\n\n  " + runes("五", 30), 5003));
  fillStores(profile(), {{"messages", messages}});

  const Json list = get("/api/sessions")["sessions"];
  EXPECT_EQ(find(list, "long")["messages"], 700);
  EXPECT_EQ(find(list, "t18")["title"], runes("一", 18));
  EXPECT_EQ(find(list, "t30")["title"], runes("三", 18) + "…");
  // Trimmed and folded, the text is 30 + 1 + 30 = 61 characters; the list keeps 60, so one 五 is
  // lost.
  EXPECT_EQ(find(list, "t30")["preview"], runes("四", 30) + " " + runes("五", 29)) << "60 characters, no ellipsis";

  EXPECT_EQ(post({{"switch_id", "long"}})["session"]["messages"], 500);
  const Json t18 = post({{"switch_id", "t18"}})["session"];
  EXPECT_EQ(t18["preview"], runes("二", 48));
  EXPECT_EQ(t18["title"], runes("一", 18));
  const Json t30 = post({{"switch_id", "t30"}})["session"];
  // The single record cuts the same text at 48 and adds the ellipsis after that: 30 + 1 + 17 = 48.
  EXPECT_EQ(t30["preview"], runes("四", 30) + " " + runes("五", 17) + "…");
  EXPECT_EQ(t30["title"], runes("三", 18) + "…");
  EXPECT_EQ(t30["current"], true);
}

}  // namespace
}  // namespace velkin
