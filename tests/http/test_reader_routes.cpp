// /api/snapshot, /api/evidence and /api/history over HTTP on a backend laid out by sim/layout, its
// stores filled by sim/stores.py; the readers' clock is the test's.
#include "conversation/profile/backend_paths.h"
#include "common/clock.h"
#include "common/config_store.h"
#include "common/files.h"
#include "conversation/sessions/chat_history.h"
#include "conversation/sessions/chat_sessions.h"
#include "conversation/talk/run_client.h"
#include "platform/py_worker.h"
#include "platform/wsl_host.h"
#include "support/desktop_fixture.h"
#include "support/sim_fixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>

namespace velkin {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// Drives a desktop server over HTTP and compares its JSON with what lies in the backend's files.
// The fixture gives each test a laid-out backend of its own and a clock that stands at 08:00 UTC
// on 1 March 2026 until the test moves it. Tests write rows or a heartbeat straight into the
// profile, then ask a route, so expected counts are the laid-out rows plus their own: 4 evidence
// rows and 600 more make 604. The last test leaves the server out and calls the readers directly
// on a store that a gateway run has filled.
const SystemTime kStart = sys_days{2026y / March / 1} + 8h;


Json evidence(const std::string& id, const std::string& content, const std::string& turn = "",
              const std::string& conversation = "") {
  return {{"event_id", id}, {"occurred_at", "2026-03-04T08:00:00+08:00"}, {"speaker", "user"},
          {"content", content}, {"turn_id", turn}, {"conversation_id", conversation}};
}

class ReaderRoutesTest : public ::testing::Test {
 protected:
  std::string profile() const { return s.backend()["profile"].get<std::string>(); }
  // A status other than 200 is recorded but does not stop the helper, so the body is still parsed.
  Json get(const std::string& path) {
    const RawResponse r = s.request("GET", path);
    EXPECT_EQ(r.status, 200) << path << r.body;
    return Json::parse(r.body);
  }
  // Each call overwrites the one heartbeat file. ASSERT in here returns only from this helper; the
  // calling test runs on after a failure.
  void beatAt(SystemTime t) {
    ASSERT_TRUE(makeDirs(joinPath(profile(), "state")).ok());
    ASSERT_TRUE(writeFileAtomic(joinPath(profile(), "state/gateway.heartbeat"),
                                Json{{"pid", 321}, {"updated_at", rfc3339Local(t)}}.dump())
                    .ok());
  }
  void advance(milliseconds d) { offset += d.count(); }

  // Declared before the server, so it is still there while the server, whose clock lambda reads
  // it, is being destroyed. Atomic, because requests may be served on another thread than the one
  // calling advance().
  std::atomic<long long> offset{0};  // ms after kStart
  DesktopServer s{{.layOutBackend = true, .now = [this] { return kStart + milliseconds(offset.load()); }}};
};

TEST_F(ReaderRoutesTest, TheSnapshotReadsTheLaidOutBackend) {
  beatAt(kStart - 89s);
  ASSERT_EQ(s.request("POST", "/api/identity", {}, R"({"name":"小满","pronoun":"她"})").status, 200);
  const RawResponse raw = s.request("GET", "/api/snapshot");
  ASSERT_EQ(raw.status, 200);
  EXPECT_NE(raw.body.find(R"(,"name":"小满","pronoun":"她","alive":true,"pid":321,"modules":{"memory":"ready",)"),
            std::string::npos)
      << "the name follows the identity file; keys in their order: " << raw.body;
  const Json snap = Json::parse(raw.body);
  EXPECT_EQ(snap["modules"]["supply_count"], 2);
  const Json runtime = Json::parse(readFile(joinPath(s.backend()["profile"].get<std::string>(), "tavik/runtime-status.json")).bytes);
  EXPECT_EQ(snap["modules"]["world_location"], runtime["modules"]["world_body"]["location"]["name"]);
  EXPECT_EQ(snap["authority"]["instance"], "stand-in-life-1");
  EXPECT_EQ(snap["audit"]["records_committed"], 127);
  EXPECT_EQ(snap["inbound"].size(), 4u);
  EXPECT_TRUE(snap["problems"].is_null());
  // The whole object is compared, so an added or missing key fails too. Open and closed episodes
  // add up to 3 against 4 episodes: the two counts need not cover them all.
  Json memory = Json::parse(R"({"evidence":4,"episodes":4,"understandings":3,"recall":5,"controls":1,
      "open_episodes":1,"closed_episodes":2,"last_decision":"close_segment",
      "last_text":"下周三要体检","db_error":""})");
  memory["last_at"] = standInDate("2026-03-03T08:30:00+08:00", "2026-03-04");  // the demo stores' newest event
  EXPECT_EQ(snap["memory"], memory);

  // The clock has not moved; only the beat is older. 89 s counted as alive and 91 s does not, so
  // the limit lies between them.
  beatAt(kStart - 91s);
  EXPECT_EQ(get("/api/snapshot")["alive"], false) << "91 s old";
}

TEST_F(ReaderRoutesTest, MemoryCountsAreCachedPerProfileForASecondAndAHalf) {
  EXPECT_EQ(get("/api/snapshot")["memory"]["evidence"], 4);
  fillStores(profile(), {{"evidence", {evidence("n-1", "新的"), evidence("n-2", "又一条")}}});
  advance(1400ms);
  EXPECT_EQ(get("/api/snapshot")["memory"]["evidence"], 4) << "cached";
  // 1,400 + 200 = 1,600 ms is past the 1,500 ms, so the two new rows show: 4 + 2 = 6.
  advance(200ms);
  EXPECT_EQ(get("/api/snapshot")["memory"]["evidence"], 6) << "read again";

  fillStores(profile(), {{"evidence", {evidence("n-3", "第三条")}}});
  const Config original = s.desk().config().current();
  Config other = original;
  other.profile = joinPath(s.backend()["root"].get<std::string>(), "no-profile-here");
  s.desk().config().replace(other);
  EXPECT_EQ(get("/api/snapshot")["memory"]["evidence"], 0) << "another profile misses the cache";
  s.desk().config().replace(original);
  // The clock has stood still since the count of 6, so a cache with one entry per profile would
  // still say 6. Reading the other profile has replaced the entry; the store is read again and n-3
  // is counted.
  EXPECT_EQ(get("/api/snapshot")["memory"]["evidence"], 7) << "the cache holds one profile";
}

TEST_F(ReaderRoutesTest, EvidenceShowsCorrectionsAndSuppressions) {
  // The command is only stored as text here. Its own row comes back suppressed, while ev-4, which
  // it names, does not.
  fillStores(profile(), {{"evidence", {evidence("ev-5", "/memory forget ev-4", "t-5", "c")}}});
  const Json page = get("/api/evidence");
  EXPECT_EQ(page["total"], 5);
  EXPECT_EQ(page["shown"], 5);
  EXPECT_EQ(page["error"], "");
  Json brief = Json::array();
  for (const Json& item : page["items"]) {
    brief.push_back({item["id"], item["text"], item["corrected"], item["suppressed"]});
  }
  EXPECT_EQ(brief, Json::parse(R"([
      ["ev-5", "/memory forget ev-4", false, true],
      ["ev-4", "下周三要体检", false, false],
      ["ev-3", "我其实只是不喜欢生的香菜", true, false],
      ["ev-2", "记住了，不放香菜。", false, true],
      ["ev-1", "我不喜欢香菜", false, true]])"))
      << "newest first; the corrected target's whole turn is suppressed";
  const Json& first = page["items"][1];
  EXPECT_EQ(first["origin"], "weixin");
  EXPECT_EQ(first["epistemic"], "claim");
  EXPECT_EQ(first["status"], "delivered");
}

TEST_F(ReaderRoutesTest, EvidenceLimitsFallBackToAHundred) {
  // 600 rows are more than the largest accepted limit of 500, so the limit cuts the page and not a
  // lack of rows.
  Json events = Json::array();
  for (int i = 0; i < 600; ++i) events.push_back(evidence("bulk-" + std::to_string(i), "第" + std::to_string(i) + "条"));
  fillStores(profile(), {{"evidence", events}});
  // A limit out of range or not a number falls back to the default; it is not cut to the nearest
  // bound, so 600 gives 100 and not 500.
  const struct {
    const char* query;
    int shown;
  } cases[] = {{"", 100}, {"?limit=0", 100}, {"?limit=600", 100}, {"?limit=x", 100},
               {"?limit=500", 500}, {"?limit=2", 2}};
  for (const auto& c : cases) {
    const Json page = get(std::string("/api/evidence") + c.query);
    EXPECT_EQ(page["shown"], c.shown) << c.query;
    EXPECT_EQ(page["items"].size(), static_cast<std::size_t>(c.shown)) << c.query;
    EXPECT_EQ(page["total"], 604) << c.query;
  }
}

TEST_F(ReaderRoutesTest, AWriterHoldingTheWalStoreDoesNotStopTheReaders) {
  // Holds its write transaction until the test ends. In WAL mode readers go on from the last
  // commit, so both reads must succeed without a lock error.
  const StoreWriterHold writer(profile());
  const Json page = get("/api/evidence");
  EXPECT_EQ(page["error"], "") << page;
  EXPECT_EQ(page["total"], 4) << "the uncommitted row is not seen";
  EXPECT_EQ(get("/api/snapshot")["memory"]["db_error"], "");
}

TEST_F(ReaderRoutesTest, HistoryFallsBackToTheCurrentSessionAndItsLimits) {
  // 350 messages exceed the top limit of 300. Odd numbers are the assistant's, and the timestamps
  // rise by one second, which fixes the order.
  Json messages = Json::array();
  for (int i = 0; i < 350; ++i) {
    messages.push_back({{"session", "velkin-desktop"}, {"role", i % 2 ? "assistant" : "user"},
                        {"content", "句" + std::to_string(i)}, {"timestamp", 1.9e9 + i}, {"envelope", true}});
  }
  fillStores(profile(), {{"messages", messages}});
  // A session with a space inside (a b) gives way to the current one, but spaces around a good id
  // are trimmed. Limits of 0 and 301 give the default 80, not the nearest bound.
  const struct {
    const char* query;
    const char* session;
    std::size_t count;
  } cases[] = {{"", "velkin-desktop", 80},
               {"?session=a%20b", "velkin-desktop", 80},
               {"?session=%20velkin-20260301-093000%20&limit=300", "velkin-20260301-093000", 2},
               {"?limit=0", "velkin-desktop", 80},
               {"?limit=301", "velkin-desktop", 80},
               {"?limit=300", "velkin-desktop", 300},
               {"?limit=1", "velkin-desktop", 1}};
  for (const auto& c : cases) {
    const Json history = get(std::string("/api/history") + c.query);
    EXPECT_EQ(history["session"], c.session) << c.query;
    EXPECT_EQ(history["messages"].size(), c.count) << c.query;
    EXPECT_EQ(history["error"], "") << c.query;
  }
  // The limit keeps the newest two, 348 and 349. 1.9e9 s falls at 17:46:40 UTC, and 348 s later is
  // 17:52:28.
  const Json newest = get("/api/history?limit=2")["messages"];
  EXPECT_EQ(newest, Json::parse(R"([{"role":"user","text":"句348","at":"2030-03-17T17:52:28+00:00"},
                                    {"role":"assistant","text":"句349","at":"2030-03-17T17:52:29+00:00"}])"))
      << "oldest first, without the envelope";
}

TEST_F(ReaderRoutesTest, NoStoresGiveTheirPlaceholders) {
  // A missing chat store is named in the error; a missing evidence store, below, is an empty page
  // with no error.
  ASSERT_EQ(::unlink(joinPath(profile(), "state.db").c_str()), 0);
  EXPECT_EQ(get("/api/history"), Json::parse(R"({"session":"velkin-desktop","messages":[],"error":"没有会话库"})"));
  ASSERT_EQ(::unlink(joinPath(profile(), "tavik/state/memory/evidence.sqlite").c_str()), 0);
  EXPECT_EQ(get("/api/evidence"), Json::parse(R"({"total":0,"shown":0,"items":[],"error":""})"));
}

TEST(GatewayTurnStore, ARunTheStandInAnsweredShowsInHistoryAndTheSessionList) {
  GatewaySim gateway;
  const std::string run = postRun(gateway.baseURL(), gateway.key(), {{"input", " 你好 "}, {"session_id", "talk-1"}}).value();
  // Both messages are read from the store below, so the run has to be finished first.
  ASSERT_EQ(waitRun(gateway.baseURL(), gateway.key(), run, 20s).status, "completed");

  TempDir installed;  // the backend's Python, which the snippets run on
  // Only distro and root come from this layout. The profile is the gateway's, where the run was
  // stored.
  const Json laidOut = layOutBackend(installed.path());
  LocalWslHost host;
  PyWorker py(host);
  BackendReaders readers(host, py);
  const Paths paths(readers, Config{.distro = laidOut["distro"], .root = laidOut["root"], .profile = gateway.profile()});
  const ChatHistory history = readHistory(paths, "talk-1", 80);
  ASSERT_TRUE(history.messages.has_value()) << history.error;
  ASSERT_EQ(history.messages->size(), 2u) << history.error;
  EXPECT_EQ((*history.messages)[0].role, "user");
  EXPECT_EQ((*history.messages)[0].text, "你好") << "stored with the envelope, shown without it";
  EXPECT_EQ((*history.messages)[1].role, "assistant");
  // Only the ends are trimmed: the space after the colon stays.
  EXPECT_EQ((*history.messages)[1].text, "收到： 你好") << "the stand-in's reply, trimmed on reading";
  const std::vector<SessionInfo> list = ListSessions(paths, 40);
  ASSERT_FALSE(list.empty());
  const auto talk = std::find_if(list.begin(), list.end(), [](const SessionInfo& i) { return i.id == "talk-1"; });
  ASSERT_NE(talk, list.end());
  EXPECT_EQ(talk->messages, 2);
  EXPECT_EQ(talk->title, "你好");
}

}  // namespace
}  // namespace velkin
