// The memory routes over HTTP: a desktop on a laid-out backend, whose snippets run on this
// machine against the stand-in engine (its stores from sim/stores.py, its memory modules from
// sim/engine_*.py), and the stand-in day service's memory (sim/phone_memory.py), with what each
// received read back from its journal.
#include "common/decimal.h"
#include "common/files.h"
#include "common/text.h"
#include "common/url_encoding.h"
#include "support/desktop_fixture.h"
#include "support/sim_fixture.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <charconv>
#include <filesystem>
#include <optional>

namespace velkin {
namespace {

// Compared as a pair with status 400, so a test fails if either the status or a member of the body
// changes.
const Json kBadJSON{{"ok", false}, {"error", "BAD_JSON"}, {"reason", "BAD_JSON"}};

class Memory {
 public:
  // A desktop on its own laid-out backend; with the day service unless `online` is false.
  explicit Memory(bool online = true)
      : day_(online ? std::make_unique<DaySim>() : nullptr),
        srv_(online ? DesktopOptions{.dayPort = day_->port(), .layOutBackend = true}
                    : DesktopOptions{.layOutBackend = true}) {
    srv_.setReplyTimeout(std::chrono::seconds(30));  // snippets and a read held past its limit
  }

  DesktopServer& srv() { return srv_; }
  // There is no day service behind this when the object was made with false, so day(), queries()
  // and received() may be called only on an online one.
  DaySim& day() { return *day_; }
  std::string profile() const { return srv_.backend()["profile"]; }
  // The name may contain folders, as in memory/evidence.sqlite, and is appended without any check
  // that the file exists.
  std::string state(const std::string& name) const { return profile() + "/tavik/state/" + name; }

  std::pair<int, Json> call(const std::string& method, const std::string& target, const std::string& body = "") {
    return srv_.requestJSON(method, target, body);
  }
  // get and post throw the HTTP status away. A test that cares about it goes through call, which
  // returns the status with the body.
  Json get(const std::string& target) { return call("GET", target).second; }
  Json post(const std::string& target, const Json& body) { return call("POST", target, dumpJson(body)).second; }

  // The raw queries the day service received on a path.
  std::vector<std::string> queries(const std::string& path) const {
    // Queries come without the question mark, still escaped and in order of arrival. They add up
    // over a test, so the latest request is the last element.
    std::vector<std::string> out;
    for (const Json& e : day_->journal(path)) out.push_back(e["query"].get<std::string>());
    return out;
  }
  // The JSON bodies the day service received on a path.
  std::vector<Json> received(const std::string& path) const {
    std::vector<Json> bodies;
    // A body that does not parse becomes null instead of being skipped, so the size of the result
    // is still the number of requests.
    for (const Json& e : day_->journal(path)) bodies.push_back(parseJson(e["body"].get<std::string>()).valueOr(Json()));
    return bodies;
  }

  // What the stand-in engine's modules were called with (sim/engine_scenario.py).
  std::vector<Json> engineCalls(const std::string& call) const {
    std::vector<Json> out;
    const FileRead file = readFile(state("memory-engine-calls.jsonl"));
    // The file holds one JSON document per line and is read from the start on each call, so the
    // result covers the whole test so far. An empty file never enters the loop.
    std::size_t start = 0;
    while (start < file.bytes.size()) {
      // For a last line without a newline, find returns npos. The length given to substr is then
      // larger than what is left, which substr cuts to the rest of the text, and the assignment to
      // start ends the loop.
      const std::size_t end = file.bytes.find('\n', start);
      Json line = parseJson(file.bytes.substr(start, end - start)).valueOr(Json());
      if (line.value("call", "") == call) out.push_back(std::move(line));
      start = end == std::string::npos ? file.bytes.size() : end + 1;
    }
    return out;
  }
  void setEngineScenario(const Json& scenario) const {
    // ASSERT_TRUE needs a function that returns void, and a failure leaves this helper, not the
    // test that called it.
    ASSERT_TRUE(writeFileAtomic(state("memory-engine.json"), dumpJson(scenario)).ok());
  }

  // The memory notes as the evidence route shows them, by id.
  std::map<std::string, Json> notes() {
    std::map<std::string, Json> byID;
    // The page must have a name: looping over get(...)["items"] directly would refer into a
    // temporary that is destroyed before the loop runs. If two items shared an id, the later one
    // would stay in the map.
    const Json page = get("/api/evidence");
    for (const Json& item : page["items"]) byID[item["id"]] = item;
    return byID;
  }

 private:
  // The order of these two members matters. srv_ is built with the port of day_, so day_ must be
  // declared first, and since destruction runs backwards the desktop goes away before the service
  // it talks to.
  std::unique_ptr<DaySim> day_;
  DesktopServer srv_;
};

bool keyed(const Json& body, const std::string& prefix) {
  // The key has to match from end to end: the prefix, a decimal number and 20 lowercase
  // hexadecimal digits. A missing key reads as an empty text and fails. The prefix is used as part
  // of the pattern, so one with special characters would need escaping.
  return RE2::FullMatch(body.value("operation_key", ""), prefix + "-\\d+-[0-9a-f]{20}");
}

std::string repeated(std::string_view piece, int n) {
  // n counts copies, not bytes: 80 copies of one Chinese character are 80 characters but 240 bytes
  // in UTF-8. The test of the search text's length rests on that difference.
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

// ---- insights ----

TEST(MemoryRoutes, InsightsWithTheDayServiceDownStillCarryTheEngineStores) {
  Memory m(false);
  const auto [status, reply] = m.call("GET", "/api/v05/memory/insights");
  EXPECT_EQ(status, 200);
  EXPECT_EQ(reply["ok"], true);
  EXPECT_EQ(reply["day_online"], false);
  // Documents of the day service that could not be read are absent, not null, so a reader has to
  // test for the key.
  for (const char* key : {"memory", "decisions", "claims", "experiences"}) EXPECT_FALSE(reply.contains(key)) << key;

  // episodes.sqlite: its meta table passed over, the newest rows first, the row with nothing in
  // it left out, the binary column dropped.
  const Json& episodes = reply["m1_episodes"];
  // The checks below index up to 2, so a wrong size must stop the test here.
  ASSERT_EQ(episodes.size(), 3u) << reply;
  const std::string opened = standInDate("2026-03-03T08:20:00+08:00", "2026-03-04");  // the laid-out rows' day, moved
  EXPECT_EQ(episodes[0], (Json{{"episode_id", "epi-3"}, {"status", "OPEN"}, {"summary", "聊起窗台上的薄荷该换盆了"},
                               {"turn_count", 2}, {"opened_at", opened}, {"_table", "episodes"}}));
  EXPECT_EQ(episodes[2]["episode_id"], "epi-1");
  EXPECT_FALSE(episodes[2].contains("embedding"));
  EXPECT_FALSE(episodes[1].contains("summary"));
  const Json& understandings = reply["m2_understandings"];
  ASSERT_EQ(understandings.size(), 3u);
  EXPECT_EQ(understandings[0]["status"], "仍在慢慢体会");
  EXPECT_EQ(understandings[0]["_table"], "understandings");
  // The same two lists appear a second time under shorter names, and the copies must stay equal to
  // the ones above.
  EXPECT_EQ(reply["consolidated"], (Json{{"episodes", episodes}, {"understandings", understandings}}));
}

TEST(MemoryRoutes, InsightsGatherTheFourDocumentsAndSearchWithTheCutText) {
  Memory m;
  const Json reply = m.get("/api/v05/memory/insights");
  EXPECT_EQ(reply["day_online"], true);
  EXPECT_EQ(reply["memory"]["data"]["binding_status"], "UNBOUND");
  EXPECT_EQ(reply["decisions"]["data"]["items"].size(), 4u);
  EXPECT_EQ(reply["claims"]["data"]["claims"].size(), 5u);
  EXPECT_EQ(reply["experiences"]["data"]["items"].size(), 4u);
  EXPECT_EQ(reply["m1_episodes"].size(), 3u);
  // Comparing the whole list also shows that one insights request reads the decisions once.
  EXPECT_EQ(m.queries("/api/phone/decisions/review"), std::vector<std::string>{"limit=15"});

  const std::string cjk100 = repeated("海", 100);
  // The text searched for is trimmed, cut and escaped anew. 100 characters are cut to 80, counted
  // in characters and not bytes; the outer spaces go and an inner one becomes a plus sign;
  // a%26b%3Dc stays one value and does not split into parameters. q stands in for query: query
  // wins even when q comes first, but a blank query gives way to q.
  const struct {
    std::string query;
    std::string sent;  // the experiences read's query
  } cases[] = {
      {"", "limit=20"},
      {"?query=%E6%B5%B7" + repeated("%E6%B5%B7", 99), "limit=20&query=" + queryComponentEscape(repeated("海", 80))},
      {"?query=%20%E9%9B%A8%20%E5%A4%A9%20", "limit=20&query=%E9%9B%A8+%E5%A4%A9"},
      {"?q=a%26b%3Dc", "limit=20&query=a%26b%3Dc"},
      {"?q=%E9%B1%BC&query=%E7%81%AF", "limit=20&query=%E7%81%AF"},
      {"?q=%E9%B1%BC&query=%20", "limit=20&query=%E9%B1%BC"},
  };
  for (const auto& c : cases) {
    const Json got = m.get("/api/v05/memory/insights" + c.query);
    EXPECT_EQ(m.queries("/api/phone/memory/experiences").back(), c.sent) << c.query;
    EXPECT_TRUE(got.contains("experiences")) << c.query;
  }
  // The escaped text is 码头. One experience matches it, against the four that come back without a
  // search.
  EXPECT_EQ(m.get("/api/v05/memory/insights?query=%E7%A0%81%E5%A4%B4")["experiences"]["data"]["items"].size(), 1u)
      << "the service searches with what arrived";
  EXPECT_EQ(m.call("POST", "/api/v05/memory/insights").first, 200) << "no method check";
}

TEST(MemoryRoutes, ADocumentReadPastItsLimitLeavesOnlyItsKeyOut) {
  Memory m;
  // The claims answer is held for 6 seconds, beyond the route's limit for one document, while the
  // test's own client waits up to 30. The decisions answer comes at once with status 503, which
  // separates a late answer from an unhappy one.
  m.day().setScenario({{"rules", {{{"path", "/api/phone/claims"}, {"delay_ms", 6000}, {"json", {{"ok", true}}}},
                                  {{"path", "/api/phone/decisions/review"}, {"status", 503},
                                   {"json", {{"ok", false}, {"reason", "busy"}}}}}}});
  const Json reply = m.get("/api/v05/memory/insights");
  EXPECT_FALSE(reply.contains("claims")) << reply;
  EXPECT_EQ(reply["decisions"], (Json{{"ok", false}, {"reason", "busy"}})) << "any status, as long as it is an object";
  for (const char* key : {"memory", "experiences", "m1_episodes", "m2_understandings", "consolidated"}) {
    EXPECT_TRUE(reply.contains(key)) << key;
  }
}

// One table of a store laid out by sim/stores.py ("store_tables").
Json table(const std::string& name, const std::string& columns, Json rows = Json::array()) {
  // The columns are written as in an SQL table definition, and each row is an array of values in
  // that same order. Without rows the table is created empty.
  return Json{{"table", name}, {"columns", columns}, {"rows", std::move(rows)}};
}

TEST(MemoryRoutes, TheStoreDumpReadsOnlyTheFirstTableWithRowsWhateverItsName) {
  Memory m(false);
  // An object with the member blob stands for a binary value in a row, since JSON has no type for
  // one.
  const Json blob{{"blob", "0a0b"}};
  Json rows = Json::array();
  for (int i = 1; i <= 20; ++i) rows.push_back(Json::array({i, "第" + std::to_string(i) + "段", blob, nullptr}));
  // The name contains a double quote and an SQL statement aimed at the table called later. The
  // read works only if the name is quoted as an identifier, with its inner quote handled.
  const std::string odd = R"(odd"name; DROP TABLE later; --)";
  // The order of the tables is the test. The first two hold values and are still passed over,
  // empty_one has no rows, and only_blanks has a row with nothing showable in it. The oddly named
  // table is the first with content, so the dump stops there and never gets to later.
  const Json episodes = Json::array({
      table("episode_meta", "k TEXT", Json::array({Json::array({"v1"})})),
      table("read_cursor", "pos INTEGER", Json::array({Json::array({7})})),
      table("empty_one", "x TEXT"),
      table("only_blanks", "x TEXT, y BLOB", Json::array({Json::array({nullptr, blob})})),
      table(odd, "id INTEGER, text TEXT, raw BLOB, gone TEXT", rows),
      table("later", "x TEXT", Json::array({Json::array({"never shown"})})),
  });
  const Json understandings = Json::array({
      table("schema_versions", "v INTEGER", Json::array({Json::array({1})})),
      table("understandings", "statement TEXT", Json::array({Json::array({"会记得"})})),
  });
  fillStores(m.profile(), {{"store_tables", {{"episodes", episodes}, {"understandings", understandings}}}});

  const Json reply = m.get("/api/v05/memory/insights");
  const Json& dumped = reply["m1_episodes"];
  // Twenty rows are cut to 15, newest first, so the ids run from 20 down to 6.
  ASSERT_EQ(dumped.size(), 15u) << reply;
  EXPECT_EQ(dumped[0], (Json{{"id", 20}, {"text", "第20段"}, {"_table", odd}}))
      << "quoted as a name, the table is read; null and binary columns are dropped";
  EXPECT_EQ(dumped[14]["id"], 6) << "the newest 15";
  EXPECT_EQ(reply["m2_understandings"], Json::array({{{"statement", "会记得"}, {"_table", "understandings"}}}));

  // With its store gone the key stays and holds an empty list, unlike a day service document,
  // whose key disappears.
  std::filesystem::remove(m.state("memory/understandings.sqlite"));
  EXPECT_EQ(m.get("/api/v05/memory/insights")["m2_understandings"], Json::array()) << "a missing store";
}

// ---- enable and claims ----

TEST(MemoryRoutes, EnableAndClaimsPostOnlyAFreshKey) {
  Memory m;
  const struct {
    const char* route;
    const char* path;
    const char* prefix;
  } routes[] = {{"/api/v05/memory/enable", "/api/phone/memory/enable", "desk-mem-en"},
                {"/api/v05/claims/observe", "/api/phone/claims/observations", "desk-claim-obs"}};
  for (const auto& route : routes) {
    // An empty body and one of spaces count as an empty object. The last body brings its own
    // operation_key and another member, and neither may reach the day service.
    for (const std::string body : {"", "  ", "{}", R"({"operation_key":"mine","x":[1]})"}) {
      const auto [status, reply] = m.call("POST", route.route, body);
      EXPECT_EQ(status, 200) << route.route << body;
      EXPECT_EQ(reply["ok"], true) << route.route << body;
      const Json sent = m.received(route.path).back();
      // One member in total, and it matches the route's prefix, so the caller's key was replaced
      // and not sent along.
      EXPECT_EQ(sent.size(), 1u) << sent;
      EXPECT_TRUE(keyed(sent, route.prefix)) << sent;
    }
    const std::size_t posted = m.received(route.path).size();
    // This is well-formed JSON of 16392 bytes, 16384 letters and 8 bytes around them, so its
    // length is the one thing that can get it refused.
    const std::string overCap = "{\"x\":\"" + std::string(16384, 'y') + "\"}";
    for (const std::string& body : {std::string("[]"), std::string("{"), std::string(R"({} {})"), overCap}) {
      EXPECT_EQ(m.call("POST", route.route, body), std::make_pair(400, kBadJSON)) << route.route << body.substr(0, 20);
    }
    EXPECT_EQ(m.call("GET", route.route), std::make_pair(405, Json{{"ok", false}}));
    EXPECT_EQ(m.received(route.path).size(), posted) << "nothing sent for a refused body";
  }
  EXPECT_EQ(m.get("/api/v05/memory/insights")["memory"]["data"]["binding_status"], "bound") << "enabling switched it on";
  // Enabling again under a new key succeeds and is reported as reused, so repeating the call does
  // no harm.
  EXPECT_EQ(m.post("/api/v05/memory/enable", Json::object())["data"]["reused"], true);

  m.day().stop();
  // With the day service stopped, the reply has http_status 0, as no HTTP answer came. The reason
  // is merely required to be present, because its wording depends on the connection error.
  const Json down = m.post("/api/v05/claims/observe", Json::object());
  EXPECT_EQ(down["ok"], false);
  EXPECT_EQ(down["http_status"], 0);
  EXPECT_FALSE(down.value("reason", "").empty());
}

// ---- control ----

TEST(MemoryRoutes, StopRecallAndCorrectTakeEffectInTheEvidence) {
  Memory m(false);
  // This note gives the correction a known text to replace; ev-4, used for the delete, is among
  // the notes laid out with the backend.
  fillStores(m.profile(), {{"evidence", {{{"event_id", "n-1"}, {"occurred_at", "2026-03-04T08:00:00+08:00"},
                                          {"speaker", "user"}, {"content", "周五去看海"}, {"turn_id", "t-9"},
                                          {"conversation_id", "velkin-desktop"}}}}});
  // Without its control store the first command has to create one, which the count of initialize
  // calls below confirms.
  std::filesystem::remove(m.state("memory-controls.sqlite"));

  // The action is trimmed and lowercased and the id trimmed, so this runs as delete on ev-4.
  const Json stopped = m.post("/api/v05/memory/control", {{"action", " Delete "}, {"event_id", " ev-4 "}, {"text", "不用"}});
  EXPECT_EQ(stopped["ok"], true) << stopped;
  EXPECT_FALSE(stopped.value("reply", "").empty());
  EXPECT_EQ(m.notes()["ev-4"]["suppressed"], true);
  EXPECT_EQ(m.engineCalls("initialize").size(), 1u) << "the ledger starts its missing store";

  const Json corrected = m.post("/api/v05/memory/control", {{"action", "correct"}, {"event_id", "n-1"}, {"text", " 周六去看海 "}});
  EXPECT_EQ(corrected["ok"], true) << corrected;
  const auto notes = m.notes();
  // A correction does not edit the note. It suppresses the old one and adds another under a new
  // id, which is why the new note is looked for by its text and its corrected mark.
  EXPECT_EQ(notes.at("n-1")["suppressed"], true);
  std::vector<Json> fixed;
  for (const auto& [id, item] : notes) {
    if (item["corrected"] == true && item["text"] == "周六去看海") fixed.push_back(item);
  }
  ASSERT_EQ(fixed.size(), 1u) << "the correction shows as the new text";
  EXPECT_EQ(fixed[0]["suppressed"], false);

  const std::vector<Json> events = m.engineCalls("write_user_event");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["text"], "/memory delete ev-4") << "a delete sends no text";
  EXPECT_EQ(events[1]["text"], "/memory correct n-1 周六去看海");
  EXPECT_NE(events[0]["turn_id"], events[1]["turn_id"]) << "each run writes a new event";
  EXPECT_EQ(events[0]["source_kind"], "ridiri_personal_input");
  EXPECT_EQ(events[0]["source_context"],
            "ridiri:api_server:dbb674d9aca547865a5c2c9ee4758e9e17309a02dc6aa736485e3109b99226d5");
  // The engine finds its files through these settings. They must point into this test's own
  // profile and backend, or the command would work on other stores.
  const Json& settings = events[0]["settings"];
  EXPECT_EQ(settings["TAVIK_ORIGINAL_M0_DB"], m.state("memory/evidence.sqlite"));
  EXPECT_EQ(settings["TAVIK_MEMORY_CONTROL_DB"], m.state("memory-controls.sqlite"));
  EXPECT_EQ(settings["TAVIK_NATIVE_MEMORY_CONTEXT_CONFIG"], m.state("config/memory-wiring.json"));
  EXPECT_EQ(settings["TAVIK_NATIVE_MEMORY_RUNTIME_ROOT"], m.srv().backend()["root"].get<std::string>() + "/components/native");
  EXPECT_EQ(m.engineCalls("run_once").size(), 2u) << "one episode pass after each command";
}

TEST(MemoryRoutes, TheSourceReferenceNamesTheOwnerOrLocalOwner) {
  Memory m(false);
  const std::string config = m.profile() + "/tavik/config.json";
  // The owner is trimmed, and a blank one counts as missing. Settings that lack an owner, are no
  // JSON or cannot be read as a file all lead to local-owner, and the command still succeeds.
  const struct {
    const char* file;  // the engine settings; nullptr: a folder in its place
    const char* owner;
  } cases[] = {
      {R"({"owner":" ting "})", "ting"},
      {R"({"memory":true})", "local-owner"},
      {R"({"owner":"   "})", "local-owner"},
      {"{not json", "local-owner"},
      {nullptr, "local-owner"},
  };
  for (const auto& c : cases) {
    // remove_all clears whatever stands at the path, file or folder, so each row starts from
    // nothing.
    std::filesystem::remove_all(config);
    if (c.file) {
      ASSERT_TRUE(writeFileAtomic(config, c.file).ok());
    } else {
      std::filesystem::create_directory(config);
    }
    EXPECT_EQ(m.post("/api/v05/memory/control", {{"action", "delete"}, {"event_id", "ev-4"}})["ok"], true);
    // The calls of earlier rows are still in the journal, so this row's event is the last one.
    const Json event = m.engineCalls("write_user_event").back();
    const std::string ref = event["source_ref"];
    EXPECT_EQ(event["settings"]["TAVIK_NATIVE_MEMORY_OWNER_USER_IDS"], c.owner) << (c.file ? c.file : "folder");
    const std::string prefix = "telegram:" + std::string(c.owner) + ":";
    ASSERT_TRUE(ref.starts_with(prefix)) << ref;
    // the decimal value of the turn id's first 15 hexadecimal digits
    const std::string turn = event["turn_id"];
    ASSERT_TRUE(RE2::FullMatch(turn, "[0-9a-f]{32}")) << turn;
    std::uint64_t value = 0;
    // Fifteen hexadecimal digits are 60 bits, so the value fits in 64 bits without overflow. A
    // turn id beginning 000000000000010 gives 16. The match above must come first, since this
    // reads 15 characters without checking the length.
    std::from_chars(turn.data(), turn.data() + 15, value, 16);
    EXPECT_EQ(ref.substr(prefix.size()), std::to_string(value));
  }
}

TEST(MemoryRoutes, ControlRefusesBadInputBeforeRunningAnything) {
  Memory m(false);
  // The rows also fix the order of the checks: id, then action, then text. forget without an id is
  // answered with the message about the id, and with a valid id as an unsupported action. Inner
  // spaces, tabs and newlines make an id invalid, since it becomes one word of a command line. A
  // member of the wrong type, trailing data or a body that is too long gets 400 instead of a
  // reason.
  const struct {
    std::string body;
    const char* reason;  // nullptr: 400 BAD_JSON
  } cases[] = {
      {R"({"action":"delete","event_id":"a b"})", "缺少有效的记忆 ID"},
      {R"({"action":"delete","event_id":"a\tb"})", "缺少有效的记忆 ID"},
      {R"({"action":"delete","event_id":"a\nb"})", "缺少有效的记忆 ID"},
      {R"({"action":"delete","event_id":"  "})", "缺少有效的记忆 ID"},
      {R"({"action":"forget"})", "缺少有效的记忆 ID"},
      {R"({"action":"forget","event_id":"ev-4"})", "不支持的操作"},
      {R"({"event_id":"ev-4"})", "不支持的操作"},
      {R"({"action":"correct","event_id":"ev-4","text":" \n "})", "纠正内容不能为空"},
      {R"({"action":"CORRECT","event_id":"ev-4"})", "纠正内容不能为空"},
      {"", nullptr},
      {"[]", nullptr},
      {R"({"action":"delete","event_id":4})", nullptr},
      {R"({"action":"delete","event_id":"ev-4"} {})", nullptr},
      {R"({"action":"delete","event_id":"ev-4","text":")" + std::string(131072, 'x') + "\"}", nullptr},
  };
  for (const auto& c : cases) {
    const auto got = m.call("POST", "/api/v05/memory/control", c.body);
    const auto wanted = c.reason ? std::make_pair(200, Json{{"ok", false}, {"reason", c.reason}})
                                 : std::make_pair(400, kBadJSON);
    EXPECT_EQ(got, wanted) << c.body.substr(0, 60);
  }
  EXPECT_EQ(m.call("GET", "/api/v05/memory/control"), std::make_pair(405, Json{{"ok", false}}));
  EXPECT_TRUE(m.engineCalls("write_user_event").empty()) << "nothing reached the engine";
}

TEST(MemoryRoutes, ControlAnswersTheEnginesFailures) {
  Memory m(false);
  const Json stop{{"action", "delete"}, {"event_id", "ev-4"}};
  // Each row makes one stage fail. Stray output from the bridge spoils the result the desktop has
  // to parse, a status of rejected means the event was not stored, and an exception in the bridge
  // or the ledger comes back as its type and message.
  const struct {
    Json scenario;
    Json reply;
  } cases[] = {
      {{{"bridge", {{"print", "桥接模块的调试输出"}}}}, {{"ok", false}, {"reason", "解析结果失败"}}},
      {{{"bridge", {{"status", "rejected"}}}}, {{"ok", false}, {"reason", "记忆控制事件未入库"}}},
      {{{"bridge", {{"raise", "记忆库未挂载"}}}}, {{"ok", false}, {"reason", "RuntimeError: 记忆库未挂载"}}},
      {{{"ledger", {{"raise", "账本被锁住了"}}}}, {{"ok", false}, {"reason", "RuntimeError: 账本被锁住了"}}},
  };
  for (const auto& c : cases) {
    // The scenario file is replaced whole, so the failure of one row does not carry over into the
    // next.
    m.setEngineScenario(c.scenario);
    EXPECT_EQ(m.post("/api/v05/memory/control", stop), c.reply) << c.scenario;
  }
  m.setEngineScenario({{"bridge", {{"status", "duplicate"}}}, {"worker", {{"raise", "判断器不可用"}}}});
  const Json done = m.post("/api/v05/memory/control", stop);
  EXPECT_EQ(done["ok"], true) << "a duplicate counts as written; a failed episode pass is ignored: " << done;
}

}  // namespace
}  // namespace velkin
