// Co-reading over HTTP. The relays and their checks run against the stand-in day service
// (DaySim) with what it received read back from its journal; the reading bind runs end to end on
// a laid-out backend whose day service the desktop starts and restarts (TownBackend), with the
// instance files, the supply socket's journal and the service's pid read back.
#include "common/files.h"
#include "support/sim_fixture.h"
#include "support/town_backend.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <sys/stat.h>

#include <algorithm>
#include <future>
#include <set>

namespace velkin {
namespace {

using namespace std::chrono_literals;

// Checks the co-reading routes from both ends: what the desktop answers, and what it sends on. In
// the first half scripted rules stand for the bound material, and the posts that got through are
// compared with the requests that caused them. The second half runs the import path in full. A
// title that matches the bound material becomes a revision of it; a new one asks the supply socket
// for an artifact, writes its id into both instance files and restarts the day service. The path
// here is the day service's, not one of the desktop's /api/v05 routes.
const std::string kMaterial = "/api/phone/reading/material";

// The key is the prefix, a run of digits and 20 lowercase hex digits. A body without a key yields
// an empty string and fails. The prefix goes into the pattern unescaped, so it must hold no
// characters that are special in a regex.
bool keyed(const Json& body, const std::string& prefix) {
  return RE2::FullMatch(body.value("operation_key", ""), prefix + "-\\d+-[0-9a-f]{20}");
}

// A desktop on a laid-out backend (its day root has no instance file) and a stand-in day service
// of its own, with no material bound unless a rule says otherwise.
class Relays {
 public:
  explicit Relays(const Json& scenario = Json::object()) : srv_({.dayPort = day_.port(), .layOutBackend = true}) {
    day_.setScenario(scenario);
  }
  DaySim& day() { return day_; }
  std::pair<int, Json> call(const std::string& method, const std::string& target, const std::string& body = "") {
    return srv_.requestJSON(method, target, body);
  }
  Json post(const std::string& target, const Json& body) { return call("POST", target, dumpJson(body)).second; }
  std::vector<Json> received(const std::string& path) const { return day_.posted(path); }

 private:
  // Must stay above srv_: members are built in order of declaration, and srv_ needs this one's
  // port. For the same reason it is destroyed after srv_.
  DaySim day_;
  DesktopServer srv_;
};

// The material as a rule serves it: bound, on revision r-3 with head h-7, titled 海.
Json boundMaterialRule() {
  // The values show up in the tests: h-7 is sent where a request gives no head, and r-3 where an
  // import gives no revision.
  const Json data{{"available", true}, {"title", "海"}, {"source_revision", "r-3"}, {"private_head", "h-7"}};
  return {{"method", "GET"}, {"path", kMaterial}, {"json", {{"ok", true}, {"data", data}}}};
}

TEST(ReadingRoutes, OnlyAPageFromOneToSixtyFourIsAskedFor) {
  Relays r;
  // A page that is out of range or no whole number is dropped, not refused: the material is asked
  // for without a page. %2007%20 is 07 between spaces and goes on as 7; of two pages the first
  // counts.
  const struct {
    const char* query;
    const char* target;
  } cases[] = {
      {"", "/api/phone/reading/material"},           {"?page=0", "/api/phone/reading/material"},
      {"?page=65", "/api/phone/reading/material"},   {"?page=x", "/api/phone/reading/material"},
      {"?page=2.5", "/api/phone/reading/material"},  {"?page=64", "/api/phone/reading/material?page=64"},
      {"?page=%2007%20", "/api/phone/reading/material?page=7"},
      {"?page=3&page=9", "/api/phone/reading/material?page=3"},
  };
  for (const auto& c : cases) {
    const auto [status, reply] = r.call("GET", std::string("/api/v05/reading") + c.query);
    EXPECT_EQ(status, 200) << c.query;
    // The refusal is in the body; the desktop itself answers 200.
    EXPECT_EQ(reply["reason_code"], "READING_UNBOUND") << "the service's 409 is relayed as it came";
    EXPECT_EQ(r.day().journal(kMaterial).back()["target"], c.target) << c.query;
  }
}

TEST(ReadingRoutes, APositionIsCheckedAndNamesTheMaterialsHead) {
  Relays r(Json{{"rules", {boundMaterialRule()}}});
  for (const Json& page : {Json(0), Json(65), Json(-1)}) {
    EXPECT_EQ(r.post("/api/v05/reading/position", {{"page", page}, {"expected_head", "h"}}),
              (Json{{"ok", false}, {"reason", "无效的页码"}}))
        << page;
  }
  EXPECT_TRUE(r.received("/api/phone/reading/positions").empty());

  // An empty head is looked up; one given is sent as it is, with no lookup.
  EXPECT_EQ(r.post("/api/v05/reading/position", {{"page", 64}, {"source_revision", " r-3 "}, {"expected_head", " "}})
                .value("reason_code", ""),
            "READING_UNBOUND")
      << "the service's own verdict comes back";
  // One lookup for the blank head; the three refused pages caused none.
  const std::size_t lookups = r.day().journal(kMaterial).size();
  EXPECT_EQ(lookups, 1u);
  r.post("/api/v05/reading/position", {{"page", 1}, {"expected_head", " mine "}});
  EXPECT_EQ(r.day().journal(kMaterial).size(), lookups);
  const auto posts = r.received("/api/phone/reading/positions");
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0], (Json{{"page", 64}, {"source_revision", "r-3"}, {"expected_head", "h-7"},
                            {"operation_key", posts[0]["operation_key"]}}));
  EXPECT_TRUE(keyed(posts[0], "desk-read-pos"));
  EXPECT_EQ(posts[1]["expected_head"], "mine");
  EXPECT_NE(posts[0]["operation_key"], posts[1]["operation_key"]);
}

TEST(ReadingRoutes, AnAnnotationOfEachKindSendsItsTexts) {
  Relays r(Json{{"rules", {boundMaterialRule()}}});
  // Kinds are compared without case or outer spaces, and question goes out as unclear. Its note is
  // the first non-blank text among note, body and title: in the second case the note is blank, so
  // the body is sent and the title is not. The kind note sends title and body and ignores the note
  // field. A missing revision goes out as an empty string.
  const struct {
    Json request;
    Json sent;  // without operation_key; null: refused with `refusal`
    const char* refusal;
  } cases[] = {
      {{{"kind", "QUESTION"}, {"page", 3}, {"title", " 这句何意 "}},
       {{"kind", "unclear"}, {"page", 3}, {"source_revision", ""}, {"expected_head", "h-7"}, {"note", "这句何意"}}},
      {{{"kind", " Unclear "}, {"page", 2}, {"note", " "}, {"body", " 正文里的疑问 "}, {"title", "标题"}},
       {{"kind", "unclear"}, {"page", 2}, {"source_revision", ""}, {"expected_head", "h-7"}, {"note", "正文里的疑问"}}},
      // The page goes on with no range check; the service judges it.
      {{{"kind", "note"}, {"page", 65}, {"source_revision", "r-3"}, {"expected_head", "h-1"}, {"title", " 潮 "},
        {"body", " 退潮时 "}, {"note", "ignored"}},
       {{"kind", "note"}, {"page", 65}, {"source_revision", "r-3"}, {"expected_head", "h-1"}, {"title", "潮"},
        {"body", "退潮时"}}},
      {{{"kind", "memo"}, {"page", 1}, {"title", "t"}, {"body", "b"}}, nullptr, "批注类型必须是笔记（note）或疑问（unclear）"},
      {{{"page", 1}, {"note", "n"}}, nullptr, "批注类型必须是笔记（note）或疑问（unclear）"},
      {{{"kind", "note"}, {"page", 1}, {"title", "t"}, {"body", "  "}}, nullptr, "阅读笔记需要填写标题与正文"},
      {{{"kind", "question"}, {"page", 1}, {"note", " "}, {"body", ""}}, nullptr, "请写明哪里还不理解"},
  };
  // The journal keeps the posts of all cases. A refused case must leave the count as it is, and an
  // accepted one must raise it by exactly one.
  std::size_t sentSoFar = 0;
  for (const auto& c : cases) {
    const Json reply = r.post("/api/v05/reading/annotation", c.request);
    const auto posts = r.received("/api/phone/reading/annotations");
    if (c.sent.is_null()) {
      EXPECT_EQ(reply, (Json{{"ok", false}, {"reason", c.refusal}})) << c.request;
      EXPECT_EQ(posts.size(), sentSoFar) << c.request;
      continue;
    }
    ASSERT_EQ(posts.size(), ++sentSoFar) << c.request;
    Json sent = posts.back();
    EXPECT_TRUE(keyed(sent, "desk-read-ann")) << sent;
    sent.erase("operation_key");
    EXPECT_EQ(sent, c.sent) << c.request;
  }
}

TEST(ReadingRoutes, AHeadThatCannotBeReadGoesOutEmpty) {
  // The lookup gets a 502 and text that is not JSON. That does not stop either write: both still
  // go out, with an empty head in place of the looked-up one.
  Relays r(Json{{"rules", {{{"method", "GET"}, {"path", kMaterial}, {"status", 502}, {"text", "bad gateway"}}}}});
  r.post("/api/v05/reading/position", {{"page", 2}});
  r.post("/api/v05/reading/annotation", {{"kind", "unclear"}, {"page", 2}, {"note", "?"}});
  EXPECT_EQ(r.received("/api/phone/reading/positions").at(0)["expected_head"], "");
  EXPECT_EQ(r.received("/api/phone/reading/annotations").at(0)["expected_head"], "");
}

TEST(ReadingRoutes, MalformedBodiesAreRefusedBeforeAnythingIsSent) {
  Relays r;
  const std::string head = R"({"content":")";
  // Exactly 4,194,305 bytes, one over 4 MiB: the 2 taken off are the closing quote and brace. It
  // is well-formed JSON, so BAD_JSON can only come from its length.
  const std::string overCap = head + std::string(4194305 - head.size() - 2, 'x') + "\"}";
  // The bodies fail in different ways: a wrong type, a fraction for a page, text after the object,
  // an array for the content, no body at all, and one that is too long.
  const struct {
    const char* target;
    std::string body;
  } cases[] = {
      {"/api/v05/reading/position", R"({"page":"3"})"},
      {"/api/v05/reading/position", R"({"page":1.5})"},
      {"/api/v05/reading/annotation", R"({"kind":"note","page":"x"})"},
      {"/api/v05/reading/annotation", R"({"kind":"note","page":2} [])"},
      {"/api/v05/reading/material", R"({"content":["x"]})"},
      {"/api/v05/reading/material", ""},
      {"/api/v05/reading/material", overCap},
  };
  for (const auto& c : cases) {
    const auto [status, reply] = r.call("POST", c.target, c.body);
    EXPECT_EQ(status, 400) << c.target << " " << c.body.substr(0, 40);
    EXPECT_EQ(reply, (Json{{"ok", false}, {"error", "BAD_JSON"}, {"reason", "BAD_JSON"}})) << c.target;
  }
  EXPECT_EQ(r.call("GET", "/api/v05/reading/material").first, 405);
  // The whole journal is empty, so not even a lookup of the material went out, nor did the GET
  // above reach the service.
  EXPECT_TRUE(r.day().journal().empty());
}

TEST(ReadingMaterial, ContentIsCheckedInBytesAfterItsLineEndsBecomeLF) {
  Relays r(Json{{"rules", {boundMaterialRule()}}});
  // 24,000 characters of 3 bytes each in UTF-8 are 72,000 bytes. A limit counted in characters
  // would let them through.
  std::string lots;
  for (int i = 0; i < 24000; ++i) lots += "读";
  EXPECT_EQ(r.post("/api/v05/reading/material", {{"title", "海"}, {"content", lots}}),
            (Json{{"ok", false}, {"reason", "读物正文超过 24000 字节上限，请分段导入"}}));
  EXPECT_EQ(r.post("/api/v05/reading/material", {{"title", "海"}, {"content", " \r\n\t "}}),
            (Json{{"ok", false}, {"reason", "读物正文不能为空"}}));
  EXPECT_TRUE(r.received(kMaterial).empty());

  // 12,000 CR LF pairs are 24,000 bytes, and 12,000 once they are LF.
  std::string crlf;
  // With the leading x the text is 24,001 bytes as sent and 12,001 after the change. It would be
  // refused if the size were checked first.
  for (int i = 0; i < 12000; ++i) crlf += "\r\n";
  // The title matches the bound 海 once its book marks are off, so this is a revision and not a
  // bind.
  r.post("/api/v05/reading/material", {{"title", "《海》"}, {"content", "x" + crlf}});
  // A lone CR becomes LF as well. The content keeps its leading space and last line end, while
  // title and revision are trimmed; the r-9 given wins over the material's r-3.
  r.post("/api/v05/reading/material", {{"title", " 海 "}, {"content", " 第一行\r\n第二行\r第三行\n"}, {"expected_revision", " r-9 "}});
  const auto imports = r.received(kMaterial);
  ASSERT_EQ(imports.size(), 2u);
  EXPECT_EQ(imports[0]["content"], "x" + std::string(12000, '\n'));
  EXPECT_EQ(imports[0]["expected_revision"], "r-3") << "the material's own revision";
  EXPECT_EQ(imports[1], (Json{{"content", " 第一行\n第二行\n第三行\n"}, {"expected_revision", "r-9"},
                              {"operation_key", imports[1]["operation_key"]}}));
  EXPECT_TRUE(keyed(imports[1], "desk-read-imp"));
}

TEST(ReadingMaterial, WithoutABindingOrARevisionNothingIsImported) {
  // Unbound, and the day root has no instance file: the bind says so.
  Relays unbound;
  // The service reports nothing bound, so the import turns to the bind, which needs the instance
  // file.
  EXPECT_EQ(unbound.post("/api/v05/reading/material", {{"title", "潮汐表"}, {"content", "一"}}),
            (Json{{"ok", false}, {"reason", "INSTANCE_MISSING"}}));
  EXPECT_TRUE(unbound.received(kMaterial).empty());

  // Available without a revision: nothing to bind, nothing to name.
  Relays noRevision(Json{{"rules", {{{"method", "GET"}, {"path", kMaterial},
                                 {"json", {{"ok", true}, {"data", {{"available", true}, {"title", "海"}}}}}}}}});
  // The title matches, so no bind is tried, and an import must name the revision it follows.
  EXPECT_EQ(noRevision.post("/api/v05/reading/material", {{"title", "海"}, {"content", "一"}}),
            (Json{{"ok", false}, {"reason", "缺少当前读物版本号（expected_revision），请刷新后重试"}}));
  EXPECT_TRUE(noRevision.received(kMaterial).empty());

  // A revision given while the service is down: no bind (which would find no instance), only the
  // import's failed post.
  Relays down;
  down.day().stop();
  const Json reply = down.post("/api/v05/reading/material", {{"title", "海"}, {"content", "一"}, {"expected_revision", "r-1"}});
  EXPECT_EQ(reply["ok"], false);
  EXPECT_EQ(reply["http_status"], 0);
  EXPECT_NE(reply.value("reason", ""), "INSTANCE_MISSING");
  EXPECT_FALSE(reply.value("reason", "").empty());
}

// ---- the bind, end to end ----

class ReadingBindTest : public ::testing::Test {
 protected:
  void SetUp() override { town.startDay(); }

  // With no revision given the field is sent empty, and the route takes the one it reads from the
  // material.
  Json importText(const std::string& title, const std::string& content, const std::string& revision = "") {
    return town.post("/api/v05/reading/material",
                     {{"title", title}, {"content", content}, {"expected_revision", revision}});
  }
  // Text that does not parse gives a null Json.
  Json fileAt(const std::string& relative) const {
    return parseJson(readFile(joinPath(town.dayRoot(), relative)).bytes).valueOr(Json());
  }
  // Permission bits with setuid, setgid and sticky, without the file type; 0 when stat fails.
  unsigned modeOf(const std::string& relative) const {
    struct stat st {};
    return ::stat(joinPath(town.dayRoot(), relative).c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
  }
  // A restarted service has another pid, which is how the tests tell a restart from none.
  std::int64_t dayPid() const { return fileAt("run/velkin-day.json").value("pid", std::int64_t{0}); }
  std::string boundID() const { return fileAt("instance.json").value("reading_artifact_id", ""); }
  // The day service's state folder: its journal, scenario and supply requests.
  SimState day() const { return SimState(joinPath(town.dayRoot(), "sim")); }
  // Counts what was asked for, so a refused creation is in it too.
  std::size_t creations() const { return day().supplyRequests("create_artifact").size(); }
  std::size_t stops() {
    std::size_t n = 0;
    for (const Json& call : town.commandCalls()) n += call["command"] == "stop";
    return n;
  }

  TownBackend town;
};

TEST_F(ReadingBindTest, TheFirstImportBindsRestartsAndReadsBackTheMaterial) {
  EXPECT_EQ(town.get("/api/v05/reading")["reason_code"], "READING_UNBOUND");
  // Pid and modes are taken before the import, because the bind restarts the service and rewrites
  // both files.
  const std::int64_t firstPid = dayPid();
  const unsigned instanceMode = modeOf("instance.json");
  const unsigned oneDayMode = modeOf("one-day/instance.json");

  // The title loses its outer spaces and book marks, the CR LF becomes LF, and the %%PAGE%% line
  // splits the text in two. The reply shows page one.
  const Json bound = importText(" 《海堤风物记》 ", "第一页\r\n%%PAGE%%\n第二页");
  ASSERT_EQ(bound["ok"], true) << bound;
  const Json& data = bound["data"];
  EXPECT_EQ(data["title"], "海堤风物记");
  EXPECT_EQ(data["pages"], 2);
  EXPECT_EQ(data["text"], "第一页");
  const std::string artifact = data["artifact_id"];
  EXPECT_EQ(boundID(), artifact);
  EXPECT_NE(dayPid(), firstPid) << "the day service was restarted to read its binding";
  EXPECT_EQ(stops(), 1u);

  // The supply socket was asked once, with the instance's grant, subject and workspace.
  const std::vector<Json> asked = day().supplyRequests("create_artifact");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0]["grant_id"], "grant-stand-in");
  EXPECT_TRUE(keyed(asked[0], "desk-read-init"));
  EXPECT_EQ(asked[0]["artifact"], (Json{{"subject_id", "tavik"}, {"workspace_id", "workspace-stand-in"},
                                        {"title", "海堤风物记"}, {"content", "第一页\n%%PAGE%%\n第二页"}}));

  // instance.json is rewritten with its keys sorted and nothing else changed; one-day's gets the
  // id in its env too and keeps its other members.
  const std::string instanceText = readFile(joinPath(town.dayRoot(), "instance.json")).bytes;
  // OrderedJson keeps the keys as the file has them, so the sort check below looks at the file and
  // not at the parser's own order.
  const OrderedJson instance = OrderedJson::parse(instanceText);
  std::vector<std::string> keys;
  for (const auto& [key, value] : instance.items()) keys.push_back(key);
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())) << instanceText;
  EXPECT_NE(instanceText.find("\n  \"reading_artifact_id\": \"" + artifact + "\""), std::string::npos);
  EXPECT_EQ(instance["world_id"], "wuting");
  const Json oneDay = fileAt("one-day/instance.json");
  EXPECT_EQ(oneDay["reading_artifact_id"], artifact);
  EXPECT_EQ(oneDay["env"], (Json{{"TAVIK_LIFE_READING_ARTIFACT_ID", artifact}}));
  EXPECT_TRUE(oneDay["environment"].contains("TAVIK_WORLD_HOME"));
  // Rewriting a file by replacing it can lose its mode, so both must come out as they were.
  EXPECT_EQ(modeOf("instance.json"), instanceMode);
  EXPECT_EQ(modeOf("one-day/instance.json"), oneDayMode);

  // The same title, with or without its book marks, imports a revision: no bind, no restart.
  const std::int64_t boundPid = dayPid();
  const Json revised = importText("海堤风物记", "修订后的第一页");
  EXPECT_EQ(revised["status"], "applied") << revised;
  // The bind made r1, so the first import after it is r2 and the next r3.
  EXPECT_EQ(revised["data"]["source_revision"], artifact + "-r2");
  EXPECT_EQ(revised["data"]["text"], "修订后的第一页");
  const Json again = importText("「海堤风物记」", "第三版");
  EXPECT_EQ(again["data"]["source_revision"], artifact + "-r3") << again;
  EXPECT_EQ(creations(), 1u);
  EXPECT_EQ(dayPid(), boundPid);
  const auto imports = day().posted(kMaterial);
  ASSERT_FALSE(imports.empty());
  EXPECT_EQ(imports.back()["expected_revision"], artifact + "-r2") << "the revision read from the material";

  // A new title binds a new artifact.
  const Json rebound = importText("灯塔手记", "灯塔的第一页");
  EXPECT_EQ(rebound["data"]["title"], "灯塔手记") << rebound;
  EXPECT_NE(boundID(), artifact);
  EXPECT_EQ(rebound["data"]["artifact_id"], boundID());
  EXPECT_EQ(creations(), 2u);
  EXPECT_NE(dayPid(), boundPid);
  EXPECT_EQ(stops(), 2u);
  EXPECT_TRUE(day().supplyRequests("create_artifact").back()["operation_key"] != asked[0]["operation_key"]);
}

TEST_F(ReadingBindTest, PagesBookmarksAndAnnotationsReachTheBoundMaterial) {
  ASSERT_EQ(importText("潮汐表", "涨潮\n%%PAGE%%\n退潮\n%%PAGE%%\n平潮")["ok"], true);
  const Json page2 = town.get("/api/v05/reading?page=2");
  EXPECT_EQ(page2["data"]["text"], "退潮");
  // Kept from before the writes: it is the head the bookmark must name, and by the end of the test
  // it is out of date.
  const std::string head = page2["data"]["private_head"];
  const std::string revision = page2["data"]["source_revision"];

  // Neither write names the head: the route looks it up.
  const Json bookmark = town.post("/api/v05/reading/position", {{"page", 3}, {"source_revision", revision}});
  EXPECT_EQ(bookmark["status"], "applied") << bookmark;
  // Only a title is given, so it becomes the note.
  const Json question =
      town.post("/api/v05/reading/annotation", {{"kind", "Question"}, {"page", 2}, {"source_revision", revision},
                                                 {"title", "为什么退潮时更安静"}});
  EXPECT_EQ(question["status"], "applied") << question;
  const auto positions = day().posted("/api/phone/reading/positions");
  ASSERT_EQ(positions.size(), 1u);
  EXPECT_EQ(positions[0]["expected_head"], head);

  const Json current = town.get("/api/v05/reading");
  EXPECT_EQ(current["data"]["page"], 3) << "opens at the bookmark";
  EXPECT_EQ(current["data"]["bookmark"]["page"], 3);
  EXPECT_EQ(current["data"]["annotations"].at(0)["kind"], "unclear");
  EXPECT_EQ(current["data"]["annotations"].at(0)["note"], "为什么退潮时更安静");

  // A stale head is the service's refusal, relayed with 200.
  const Json stale = town.post("/api/v05/reading/position", {{"page", 1}, {"source_revision", revision}, {"expected_head", head}});
  // The writes above moved the head on, so naming the one read at the start is refused.
  EXPECT_EQ(stale["reason_code"], "STALE_HEAD");
}

TEST_F(ReadingBindTest, ARefusedRebindImportsTheTextAsARevision) {
  ASSERT_EQ(importText("海堤风物记", "第一版")["ok"], true);
  const std::string artifact = boundID();
  const std::int64_t pid = dayPid();
  // Set after the first import, so only the second creation is refused.
  day().setScenario({{"supply_refusals", {{"create_artifact", {{"status", "GRANT_REVOKED"}, {"detail", "授权已撤销"}}}}}});

  // The new title leads to a bind. Once that is refused, the text is imported as r2 of the bound
  // artifact, which keeps its old title.
  const Json reply = importText("灯塔手记", "第二版");
  EXPECT_EQ(reply["status"], "applied") << reply;
  EXPECT_EQ(reply["data"]["title"], "海堤风物记");
  EXPECT_EQ(reply["data"]["source_revision"], artifact + "-r2");
  EXPECT_EQ(reply["data"]["text"], "第二版");
  EXPECT_EQ(creations(), 2u) << "the rebind was asked for";
  EXPECT_EQ(boundID(), artifact);
  EXPECT_EQ(dayPid(), pid);
}

// A damaged instance file is never written over, and nothing is bound into half of the files.
TEST_F(ReadingBindTest, ADamagedInstanceFileStopsTheBindBeforeAnythingIsMade) {
  // The damaged file is the one-day one while instance.json is whole, so both must be read before
  // either is written or an artifact is asked for.
  const std::string oneDay = joinPath(town.dayRoot(), "one-day/instance.json");
  ASSERT_TRUE(writeFileAtomic(oneDay, "{\"environment\": ").ok());
  const std::string instanceBefore = readFile(joinPath(town.dayRoot(), "instance.json")).bytes;

  EXPECT_EQ(importText("海堤风物记", "第一版"), (Json{{"ok", false}, {"reason", "ONE_DAY_INSTANCE_UNREADABLE"}}));
  EXPECT_EQ(creations(), 0u);
  EXPECT_EQ(readFile(joinPath(town.dayRoot(), "instance.json")).bytes, instanceBefore);
  EXPECT_EQ(readFile(oneDay).bytes, "{\"environment\": ");
  EXPECT_EQ(stops(), 0u);
}

TEST_F(ReadingBindTest, TwoImportsAtOnceBindOnce) {
  // launch::async runs the import on a thread of its own. With the default policy the call could
  // wait until get(), and the two imports would run one after the other.
  const auto importing = [this] {
    return std::async(std::launch::async, [this] { return importText("海堤风物记", "同一段文字"); });
  };
  auto first = importing();
  auto second = importing();
  const Json a = first.get();
  const Json b = second.get();
  EXPECT_EQ(a["ok"], true) << a;
  EXPECT_EQ(b["ok"], true) << b;
  EXPECT_EQ(creations(), 1u);
  EXPECT_EQ(stops(), 1u);
  // One of them bound (revision 1), the other imported on top of it (revision 2).
  const auto revisionOf = [](const Json& reply) {
    // A reply without data gives an empty string, which fails the comparison below instead of
    // throwing.
    return reply.value("data", Json::object()).value("source_revision", "");
  };
  // A set, because either import may be the one that binds. Had both bound, there would be two
  // creations, and each reply would carry an r1.
  const std::set<std::string> revisions{revisionOf(a), revisionOf(b)};
  EXPECT_EQ(revisions, (std::set<std::string>{boundID() + "-r1", boundID() + "-r2"}));
}

}  // namespace
}  // namespace velkin
