// The shared-works routes over HTTP: a desktop on a laid-out profile (where the companion stores
// live) and the stand-in day service's works (sim/phone_works.py), with what the service received
// read back from its journal.
#include "common/files.h"
#include "support/desktop_fixture.h"
#include "support/sim_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <re2/re2.h>

namespace velkin {
namespace {


// Joins a desktop to the day service it talks to, so that a test can follow one request through
// both. Requests enter through call, get and post; received and worksCalls read what arrived at
// the service, and storeFile reads what the desktop kept in the profile.
class Works {
 public:
  explicit Works(const Json& scenario = Json::object()) : srv_({.dayPort = day_.port(), .layOutBackend = true}) {
    day_.setScenario(scenario);
    // The works start from an empty question store (the laid-out profile comes with two).
    std::remove(tavik("future_questions.json").c_str());
  }

  DesktopServer& srv() { return srv_; }
  DaySim& day() { return day_; }

  // The reply's status and JSON body (the raw text when it is no JSON).
  std::pair<int, Json> call(const std::string& method, const std::string& target, const std::string& body = "") {
    return srv_.requestJSON(method, target, body);
  }
  // get and post drop the status. Many refusals here come with 200 and show only in the body, so a
  // test that cares about the code uses call.
  Json get(const std::string& target) { return call("GET", target).second; }
  Json post(const std::string& target, const Json& body) { return call("POST", target, dumpJson(body)).second; }

  // The JSON bodies the day service received on a path, in order.
  std::vector<Json> received(const std::string& path) const {
    std::vector<Json> bodies;
    // A body that does not parse becomes null but keeps its place, so counts and positions still
    // match the requests.
    for (const Json& e : day_.journal(path)) bodies.push_back(parseJson(e["body"].get<std::string>()).valueOr(Json()));
    return bodies;
  }
  // Requests of the works' phone paths so far.
  std::size_t worksCalls() const {
    std::size_t n = 0;
    for (const Json& e : day_.journal()) {
      const std::string path = e["path"];
      // The comparison adds one or zero. Only the two phone path families count, so other requests
      // to the service do not disturb the tests that expect none.
      n += path.starts_with("/api/phone/notes") || path.starts_with("/api/phone/projects");
    }
    return n;
  }
  std::string tavik(const std::string& name) const {
    return srv_.backend()["profile"].get<std::string>() + "/tavik/" + name;
  }
  // A file that is missing or does not parse gives null instead of stopping the test.
  Json storeFile(const std::string& name) const { return parseJson(readFile(tavik(name)).bytes).valueOr(Json()); }

 private:
  // The service must be declared before the desktop, whose initializer asks it for the port.
  // Members are destroyed in reverse, so the desktop also goes first at the end.
  DaySim day_;
  DesktopServer srv_;
};

// The key is the prefix, a number and 20 hexadecimal digits. The whole key must match, so
// "desk-proj" does not accept a "desk-proj-commit" key, and a body without a key fails.
bool keyed(const Json& body, const std::string& prefix) {
  return RE2::FullMatch(body.value("operation_key", ""), prefix + "-\\d+-[0-9a-f]{20}");
}

TEST(WorksRoutes, NotesGoToNotesAndProjectsOnlyForTheExactKind) {
  Works w;
  // Only the exact word "project" makes a project. A capital, a leading blank or a missing kind,
  // written as null here, all lead to a note.
  const struct {
    Json kind;
    const char* path;
  } cases[] = {
      {"Project", "/api/phone/notes"}, {" project", "/api/phone/notes"}, {nullptr, "/api/phone/notes"},
      {"note", "/api/phone/notes"},    {"project", "/api/phone/projects"},
  };
  for (const auto& c : cases) {
    Json body{{"title", " 海边 "}, {"body", " 今天起雾 "}, {"note_id", "  "}, {"expected_head", ""}};
    if (!c.kind.is_null()) body["kind"] = c.kind;
    // The count is taken before the request, since the rows share one service and its journal
    // keeps growing.
    const std::size_t before = w.received(c.path).size();
    EXPECT_EQ(w.post("/api/v05/note", body)["ok"], true) << c.kind;
    EXPECT_EQ(w.received(c.path).size(), before + 1) << c.kind;
  }
  const auto notes = w.received("/api/phone/notes");
  ASSERT_EQ(notes.size(), 4u);
  // The expected value borrows the key from the body itself, so this line checks the other fields,
  // and the next one the key.
  EXPECT_EQ(notes[0], (Json{{"title", "海边"}, {"body", "今天起雾"}, {"operation_key", notes[0]["operation_key"]}}))
      << "blank note_id and expected_head are not sent";
  EXPECT_TRUE(keyed(notes[0], "desk-note"));
  EXPECT_NE(notes[0]["operation_key"], notes[1]["operation_key"]) << "every write gets a fresh key";
  const Json project = w.received("/api/phone/projects").at(0);
  EXPECT_EQ(project["title"], "海边");
  // The desktop's "body" field goes out under the name "content" for a project.
  EXPECT_EQ(project["content"], "今天起雾");
  EXPECT_TRUE(keyed(project, "desk-proj"));

  // The current head is used so that the unknown note id is the only thing the service can object
  // to. The request after it does the reverse, with an outdated head and no id.
  const std::string head = w.get("/api/v05/overview")["notes"]["data"]["head"];
  Json revision = w.post("/api/v05/note", {{"title", "t"}, {"body", "b"}, {"note_id", " nope "}, {"expected_head", head}});
  EXPECT_EQ(revision["reason_code"], "NOTE_NOT_FOUND") << "the service's refusal is relayed";
  EXPECT_EQ(w.received("/api/phone/notes").back()["note_id"], "nope");
  revision = w.post("/api/v05/note", {{"title", "t"}, {"body", "b"}, {"expected_head", "rev-0"}});
  EXPECT_EQ(revision["reason_code"], "STALE_HEAD");

  // A title of blanks counts as empty and is refused by the desktop itself.
  EXPECT_EQ(w.post("/api/v05/note", {{"title", " "}, {"body", "b"}}), (Json{{"ok", false}, {"reason", "标题和正文不能为空"}}));
  const auto [status, body] = w.call("GET", "/api/v05/note");
  EXPECT_EQ(status, 405);
  EXPECT_EQ(body, (Json{{"ok", false}}));
}

TEST(WorksRoutes, MalformedBodiesAreRefusedBeforeAnythingIsSent) {
  Works w;
  const Json badJSON{{"ok", false}, {"error", "BAD_JSON"}, {"reason", "BAD_JSON"}};
  const std::string head = R"({"title":"t","body":")";
  // The length of the head and the two closing bytes are subtracted, so the body has 131073 bytes,
  // one more than 128 KiB.
  const std::string overCap = head + std::string(131073 - head.size() - 2, 'x') + "\"}";
  // Valid JSON with a field of the wrong type gets the same answer as broken JSON. Numbers are
  // strict as well: neither the string "1" nor 1.5 passes as a revision.
  const struct {
    const char* target;
    std::string body;
  } cases[] = {
      {"/api/v05/note", ""},
      {"/api/v05/note", "[]"},
      {"/api/v05/note", R"({"title":"t","body":"b"} {})"},
      {"/api/v05/note", overCap},
      {"/api/v05/note", R"({"title":1,"body":"b"})"},
      {"/api/v05/project/close", R"({"id":"p1","expected_revision":"1"})"},
      {"/api/v05/project/close", R"({"id":"p1","expected_revision":1.5})"},
      {"/api/v05/project/commit", R"({"id":"p1","content":["x"]})"},
      {"/api/v05/project/questions", R"({"action":"upsert","version_number":"2"})"},
      {"/api/v05/phrases", R"({"phrase":{}})"},
  };
  for (const auto& c : cases) {
    const auto [status, reply] = w.call("POST", c.target, c.body);
    // The message shows only the first 60 bytes, because one of the bodies is over 128 KiB long.
    EXPECT_EQ(status, 400) << c.target << " " << c.body.substr(0, 60);
    EXPECT_EQ(reply, badJSON) << c.target << " " << c.body.substr(0, 60);
  }
  EXPECT_EQ(w.worksCalls(), 0u);
}

// A project created with a question, read, committed to, compared and archived.
TEST(WorksRoutes, AProjectLivesFromCreationToArchive) {
  Works w;
  // The question travels with the new project. It is saved only on the desktop, trimmed and tied
  // to the first version that the service reported.
  Json created = w.post("/api/v05/note", {{"kind", "project"}, {"title", " 海堤风物记 "}, {"body", "第一版"},
                                          {"future_question", " 下一版会写到灯塔吗？ "}});
  ASSERT_EQ(created["ok"], true) << created;
  const std::string id = created["data"]["project"]["id"];
  const std::string v1 = created["data"]["project"]["head_version_id"];
  const Json saved = created["saved_future_question"];
  EXPECT_EQ(saved["artifact_id"], id);
  EXPECT_EQ(saved["artifact_title"], "海堤风物记");
  EXPECT_EQ(saved["version_id"], v1);
  EXPECT_EQ(saved["version_number"], 1);
  EXPECT_EQ(saved["question"], "下一版会写到灯塔吗？");
  EXPECT_EQ(w.storeFile("future_questions.json")["items"], Json::array({saved}));

  // The id is sent with encoded blanks and a second value. The first value wins and is trimmed, as
  // the single journal entry on the plain path confirms.
  Json read = w.get("/api/v05/project?id=%20" + id + "%20&id=other");
  EXPECT_EQ(read["data"]["project"]["lifecycle"], "ACTIVE");
  EXPECT_NE(read["data"]["project"]["content"].get<std::string>().find("<!-- velkin-"), std::string::npos);
  EXPECT_EQ(read["future_questions"], Json::array({saved}));
  EXPECT_EQ(w.day().journal("/api/phone/projects/" + id).size(), 1u);
  EXPECT_EQ(w.get("/api/v05/overview")["projects"]["data"]["projects"][0]["id"], id);

  // The id, title and expected head are trimmed, but the content keeps its blanks and line break.
  // The title is not sent to the service; it only labels the saved question.
  const Json commit = w.post("/api/v05/project/commit", {{"id", " " + id + " "}, {"title", " 海堤 "}, {"content", "  第二版\n"},
                                                         {"expected_head", " " + v1 + " "}, {"future_question", "灯塔呢？"}});
  EXPECT_EQ(commit["status"], "applied") << commit;
  EXPECT_EQ(commit["saved_future_question"]["version_number"], 2);
  EXPECT_EQ(commit["saved_future_question"]["artifact_title"], "海堤");
  const Json sent = w.received("/api/phone/projects/" + id + "/commits").at(0);
  EXPECT_EQ(sent["content"], "  第二版\n") << "the content goes as written";
  EXPECT_EQ(sent["expected_head"], v1);
  EXPECT_FALSE(sent.contains("title"));
  EXPECT_TRUE(keyed(sent, "desk-proj-commit"));

  // The commit above moved the head away from v1, so this one is refused. Its question must not be
  // saved, and the store stays at two.
  const Json stale = w.post("/api/v05/project/commit", {{"id", id}, {"content", "旧的"}, {"expected_head", v1},
                                                        {"future_question", "不该存下"}});
  EXPECT_EQ(stale["reason_code"], "STALE_HEAD");
  EXPECT_FALSE(stale.contains("saved_future_question"));
  EXPECT_EQ(w.storeFile("future_questions.json")["items"].size(), 2u);
  // A blank head is trimmed and still sent as an empty string, unlike for a note, where the field
  // is left out. The service accepts it, which makes this the third version.
  EXPECT_EQ(w.post("/api/v05/project/commit", {{"id", id}, {"content", "第三版"}, {"expected_head", " "}})["ok"], true);
  EXPECT_EQ(w.received("/api/phone/projects/" + id + "/commits").back()["expected_head"], "") << "sent even when empty";

  EXPECT_EQ(w.get("/api/v05/project/versions?id=" + id)["data"]["history"]["entries"].size(), 3u);
  const Json version = w.get("/api/v05/project/version?id=" + id + "&vid=" + v1);
  EXPECT_EQ(version["ok"], true);
  EXPECT_EQ(version["version"]["data"]["version"]["content"], "第一版");
  // The comparison runs from the requested version to the current one, so the first text is
  // removed and the third is added.
  EXPECT_EQ(version["compare"]["data"]["compare"]["diff_lines"], Json::array({"-第一版", "+第三版"}));

  // A revision of zero is refused by the desktop as an invalid parameter, with a reason of its
  // own.
  EXPECT_EQ(w.post("/api/v05/project/close", {{"id", id}, {"expected_revision", 0}}),
            (Json{{"ok", false}, {"reason", "参数无效"}}));
  const Json staleClose = w.post("/api/v05/project/close", {{"id", id}, {"expected_revision", 1}});
  EXPECT_EQ(staleClose["reason_code"], "STALE_REVISION") << "a 409 reaches the page with 200";
  // Each of the two accepted commits since the read raised the revision by one. The refused commit
  // did not count.
  const int revision = read["data"]["project"]["revision"].get<int>() + 2;
  EXPECT_EQ(w.post("/api/v05/project/close", {{"id", id}, {"expected_revision", revision}})["ok"], true);
  EXPECT_TRUE(keyed(w.received("/api/phone/projects/" + id + "/close").back(), "desk-proj-close"));
  EXPECT_EQ(w.get("/api/v05/project?id=" + id)["data"]["project"]["lifecycle"], "ARCHIVED");
  EXPECT_EQ(w.post("/api/v05/project/commit", {{"id", id}, {"content", "第四版"}})["reason_code"], "PROJECT_ARCHIVED");
}

TEST(WorksRoutes, TheHookRunsOnlyOnAnAcceptedCommit) {
  // The first rule serves one request only, so the first commit is answered "applied" and the
  // second "queued". Both replies say ok false, which shows that the status decides about saving
  // the question and not the ok field.
  Works w(Json::parse(R"({"rules": [
    {"method": "POST", "path": "/api/phone/projects/p1/commits", "times": 1, "status": 200,
     "json": {"ok": false, "status": "applied", "data": {"commit": {"version_id": "v9", "version_number": 9}}}},
    {"method": "POST", "path": "/api/phone/projects/p1/commits", "status": 200,
     "json": {"ok": false, "status": "queued", "data": {"version_id": "v10"}}}]})"));
  const Json applied = w.post("/api/v05/project/commit", {{"id", "p1"}, {"content", "c"}, {"future_question", "q"}});
  // The version id is taken from the nested commit object in the reply.
  EXPECT_EQ(applied["saved_future_question"]["version_id"], "v9");
  EXPECT_EQ(applied["ok"], false) << "the hook changes nothing of the reply";
  const Json queued = w.post("/api/v05/project/commit", {{"id", "p1"}, {"content", "c"}, {"future_question", "q"}});
  // A queued commit brings a version id too, but its question is not saved.
  EXPECT_FALSE(queued.contains("saved_future_question"));
  EXPECT_EQ(w.storeFile("future_questions.json")["items"].size(), 1u);
}

TEST(WorksRoutes, IdsReachPathsEscapedOrNotAtAll) {
  Works w;
  // The blank inside the id is kept and escaped again on the way to the service. The versions
  // route below refuses the very same id.
  const Json read = w.get("/api/v05/project?id=a%20b");
  EXPECT_EQ(read["reason_code"], "PROJECT_NOT_FOUND");
  EXPECT_EQ(read["future_questions"], Json::array());
  EXPECT_EQ(w.day().journal("/api/phone/projects/a%20b").size(), 1u);

  // A null body means that none is sent. Bad ids in a query answer 400, while the commit and close
  // actions report theirs with 200. "v%2F1" is refused because it decodes to a slash, which would
  // add a step to the path.
  const struct {
    const char* method;
    const char* target;
    Json body;
    int status;
    Json reply;
  } refused[] = {
      {"GET", "/api/v05/project/versions?id=a%20b", nullptr, 400, {{"ok", false}, {"reason", "INVALID_ARTIFACT_ID"}}},
      {"GET", "/api/v05/project?id=a/b", nullptr, 400, {{"ok", false}, {"reason", "INVALID_ARTIFACT_ID"}}},
      {"GET", "/api/v05/project?id=..", nullptr, 400, {{"ok", false}, {"reason", "INVALID_ARTIFACT_ID"}}},
      {"POST", "/api/v05/project?id=%20", nullptr, 400, {{"ok", false}, {"reason", "INVALID_ARTIFACT_ID"}}},
      {"GET", "/api/v05/project/versions?id=a..b", nullptr, 400, {{"ok", false}, {"reason", "INVALID_ARTIFACT_ID"}}},
      {"GET", "/api/v05/project/version?id=p1", nullptr, 400, {{"ok", false}, {"reason", "INVALID_VERSION_ARGS"}}},
      {"GET", "/api/v05/project/version?id=p1&vid=v%2F1", nullptr, 400, {{"ok", false}, {"reason", "INVALID_VERSION_ARGS"}}},
      {"POST", "/api/v05/project/commit", {{"id", "../p1"}, {"content", "c"}}, 200, {{"ok", false}, {"reason", "无效的作品 ID"}}},
      {"POST", "/api/v05/project/commit", {{"id", "p1"}, {"content", " \n"}}, 200, {{"ok", false}, {"reason", "新版本正文不能为空"}}},
      {"POST", "/api/v05/project/close", {{"id", "a/b"}, {"expected_revision", 2}}, 200, {{"ok", false}, {"reason", "参数无效"}}},
  };
  for (const auto& c : refused) {
    const auto [status, reply] = w.call(c.method, c.target, c.body.is_null() ? "" : dumpJson(c.body));
    EXPECT_EQ(status, c.status) << c.target;
    EXPECT_EQ(reply, c.reply) << c.target;
  }
  EXPECT_EQ(w.worksCalls(), 1u) << "only the one good read went out";
}

TEST(WorksRoutes, WithTheDayServiceDownWritesFailAndVersionsAreNull) {
  Works w;
  w.day().stop();
  // A version that cannot be fetched is no error for the page: the reply is ok, with both parts
  // null.
  const auto [status, version] = w.call("GET", "/api/v05/project/version?id=p1&vid=v1");
  EXPECT_EQ(status, 200);
  EXPECT_EQ(version, (Json{{"ok", true}, {"version", nullptr}, {"compare", nullptr}}));
  const Json failed = w.post("/api/v05/note", {{"kind", "project"}, {"title", "t"}, {"body", "b"}, {"future_question", "q"}});
  EXPECT_EQ(failed["ok"], false);
  // An http_status of 0 marks that no answer came at all, unlike a refusal by the service.
  EXPECT_EQ(failed["http_status"], 0);
  EXPECT_FALSE(failed["reason"].get<std::string>().empty());
  // The constructor removed this file, so finding it here would mean that the failed write had
  // saved its question.
  EXPECT_FALSE(fileExists(w.tavik("future_questions.json"))) << "nothing is stored";
}

TEST(WorksRoutes, FutureQuestionsAreKeptAnsweredAndDeleted) {
  Works w;
  // No action is given, and the question is added as with "upsert". The version number 0 is raised
  // to 1, and the id is trimmed.
  const Json added = w.post("/api/v05/project/questions", {{"artifact_id", " p1 "}, {"artifact_title", "灯塔"},
                                                           {"version_id", "v1"}, {"version_number", 0}, {"question", "结尾？"}});
  ASSERT_EQ(added["ok"], true) << added;
  const std::string qid = added["entry"]["id"];
  EXPECT_EQ(added["entry"]["version_number"], 1);
  EXPECT_EQ(added["items"].size(), 1u);
  w.post("/api/v05/project/questions", {{"action", "UPSERT"}, {"artifact_id", "p2"}, {"question", "别的"}});

  // The action is trimmed and read regardless of case. The reply lists only the questions of the
  // answered one's work, so it holds one item while the store holds two.
  const Json answered = w.post("/api/v05/project/questions", {{"action", " Answer "}, {"question_id", qid}, {"reflection", "会改"}});
  EXPECT_EQ(answered["entry"]["reflection"], "会改");
  EXPECT_EQ(answered["items"].size(), 1u) << "the answered question's own work";
  EXPECT_EQ(w.get("/api/v05/project/questions")["items"].size(), 2u);
  EXPECT_EQ(w.get("/api/v05/project/questions?id=p2")["items"].size(), 1u);

  const Json missed = w.post("/api/v05/project/questions", {{"action", "delete"}, {"question_id", "fq_0000000000"}});
  EXPECT_EQ(missed["ok"], false);
  EXPECT_EQ(missed["items"].size(), 2u) << "the current list";
  // The given artifact id narrows the returned list. It is empty because p1 had only this
  // question; the one for p2 is still stored.
  const Json deleted = w.post("/api/v05/project/questions", {{"action", "delete"}, {"question_id", qid}, {"artifact_id", "p1"}});
  EXPECT_EQ(deleted, (Json{{"ok", true}, {"items", Json::array()}}));

  const struct {
    Json body;
    const char* reason;
  } refused[] = {
      {{{"action", "archive"}}, "不支持的版本问题操作"},
      {{{"artifact_id", "a/b"}, {"question", "q"}}, "无效的作品 ID"},
      {{{"artifact_id", "p1"}, {"question", " "}}, "作品 ID 与留给未来的问题不能为空"},
      {{{"action", "answer"}, {"question_id", "fq_0000000000"}}, "未找到这条版本问题"},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(w.post("/api/v05/project/questions", c.body), (Json{{"ok", false}, {"reason", c.reason}})) << c.body;
  }
  EXPECT_EQ(w.call("GET", "/api/v05/project/questions?id=a/b").first, 400);
  EXPECT_EQ(w.call("DELETE", "/api/v05/project/questions").first, 405);
  // Questions live on the desktop alone, so nothing in this test may have reached the works' paths
  // of the service.
  EXPECT_EQ(w.worksCalls(), 0u);
}

TEST(WorksRoutes, ThePhraseBookLivesInTheProfile) {
  Works w;
  const Json saved = w.post("/api/v05/phrases", {{"phrase", " 窗台 "}, {"meaning", "等雨停"}, {"origin", "梅雨"}});
  ASSERT_EQ(saved["ok"], true) << saved;
  const std::string id = saved["entry"]["id"];
  // An edit replaces the entry as a whole, so the origin that is missing here is cleared instead
  // of kept.
  const Json edited = w.post("/api/v05/phrases", {{"id", id}, {"phrase", "窗台"}, {"meaning", "等雨停了再出门"}});
  EXPECT_EQ(edited["entry"]["origin"], "") << "an edit by id may clear the origin";
  EXPECT_EQ(w.storeFile("shared_phrases.json")["items"][0]["meaning"], "等雨停了再出门");
  EXPECT_EQ(w.storeFile("shared_phrases.json")["schema"], "velkin.shared_phrases.v1");
  EXPECT_EQ(w.get("/api/v05/phrases")["items"].size(), 1u);
  EXPECT_EQ(w.post("/api/v05/phrases", {{"phrase", "x"}}), (Json{{"ok", false}, {"reason", "说法词条与约定含义都不能为空"}}));

  EXPECT_EQ(w.post("/api/v05/phrases", {{"action", "delete"}, {"phrase", "没有"}})["ok"], false);
  // A blank id counts as none, and the entry is found by its trimmed phrase. Here, too, the action
  // may be in capitals.
  EXPECT_EQ(w.post("/api/v05/phrases", {{"action", "DELETE"}, {"id", " "}, {"phrase", " 窗台 "}}),
            (Json{{"ok", true}, {"items", Json::array()}}));
  // Deleting the last phrase leaves the file in place with an empty list.
  EXPECT_EQ(w.storeFile("shared_phrases.json")["items"], Json::array());
  EXPECT_EQ(w.call("PUT", "/api/v05/phrases", "{}"), std::make_pair(405, Json{{"ok", false}}));
}

TEST(WorksRoutes, ReceiptsAreServedNewestFirst) {
  Works w;
  // The route answers a POST with the list as well, not only a GET.
  const Json laidOut = w.call("POST", "/api/v05/action-receipts").second;
  ASSERT_EQ(laidOut["items"].size(), 3u) << "the stand-in's row with a blank label is no receipt";
  EXPECT_EQ(laidOut["items"][0]["id"], "rcpt-0004");
  EXPECT_TRUE(laidOut["items"][0].contains("operation_key"));
  EXPECT_FALSE(laidOut["items"][1].contains("operation_key")) << "an empty operation key is left out";

  std::string rows;
  // The rows run from r100 down to r1, with times of 1000 ms for each number. r100 gets a blank
  // label and is dropped, so 99 receipts remain and r99 is the newest.
  for (int i = 100; i > 0; --i) {
    rows += (rows.empty() ? "" : ",") + std::string(R"({"id":"r)") + std::to_string(i) + R"(","epoch_ms":)" +
            std::to_string(i * 1000) + R"(,"label":")" + (i == 100 ? "" : "动作") + "\"}";
  }
  ASSERT_TRUE(writeFileAtomic(w.tavik("chat_action_receipts.json"), "{\"items\":[" + rows + "]}").ok());
  // Without a usable limit 20 rows come back, and 500 is cut to 80. since_ms includes its own
  // value: 95000 leaves r95 to r99, five rows. It is trimmed, the first of two values wins, and
  // one that is no number is ignored.
  const struct {
    const char* query;
    std::size_t count;
    const char* first;
  } cases[] = {
      {"", 20, "r99"},          {"?limit=500", 80, "r99"},     {"?since_ms=x&limit=5", 5, "r99"},
      {"?limit=x", 20, "r99"},  {"?since_ms=95000", 5, "r99"}, {"?since_ms=%2095000%20&since_ms=1", 5, "r99"},
      {"?limit=-3", 20, "r99"}, {"?since_ms=1e3", 20, "r99"},
  };
  for (const auto& c : cases) {
    const Json reply = w.get(std::string("/api/v05/action-receipts") + c.query);
    EXPECT_EQ(reply["ok"], true) << c.query;
    // This is an ASSERT because the next line reads the first item.
    ASSERT_EQ(reply["items"].size(), c.count) << c.query;
    EXPECT_EQ(reply["items"][0]["id"], c.first) << c.query;
  }
}

}  // namespace
}  // namespace velkin
