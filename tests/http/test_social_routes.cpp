// The social routes over HTTP: a desktop on a laid-out backend and the stand-in day service
// (sim/phone_social.py), with what the service received read back from its journal. The share
// deliveries that ask for a disclosure grant run against a day service serving the laid-out day
// root, whose supply socket the grant program reaches.
#include "common/config_store.h"
#include "common/text.h"
#include "support/desktop_fixture.h"
#include "support/sim_fixture.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <memory>

namespace velkin {
namespace {

using namespace std::chrono_literals;

// Held without a query: the journal is looked up by path, so reads sent with ?limit=20 are still
// found under it. The tests append "/" to reach the path of a single event.
const std::string kEvents = "/api/phone/contact/events";
const std::string kMaterials = "/api/phone/materials";
// Compared whole against replies to malformed bodies, so a body refused for its form is told apart
// from one refused for its content, which carries a Chinese reason and no error key.
const Json kBadJSON{{"ok", false}, {"error", "BAD_JSON"}, {"reason", "BAD_JSON"}};

// The prefix is quoted so that its characters match literally, and FullMatch leaves no room for
// text on either side. "desk-mat-17-" followed by 20 lowercase hex digits passes for the prefix
// "desk-mat", but a key made with "desk-sp-mat" does not. A body without the field yields "" and
// fails.
bool keyed(const Json& body, const std::string& prefix) {
  return RE2::FullMatch(body.value("operation_key", ""), RE2::QuoteMeta(prefix) + "-\\d+-[0-9a-f]{20}");
}

// The body without its operation key (checked to carry the prefix).
Json withoutKey(Json body, const std::string& prefix) {
  // EXPECT rather than ASSERT, because gtest's fatal assertions need a function returning void.
  // After a bad key the caller's comparison still runs, so one failure shows both the key and the
  // fields.
  EXPECT_TRUE(keyed(body, prefix)) << body;
  body.erase("operation_key");
  return body;
}

// A desktop on a laid-out backend and a stand-in day service: one of its own, or, with
// servingDayRoot, the one of the laid-out day root (its supply socket answers there).
class Social {
 public:
  // The desktop has to exist before the day service, since the laid-out day root is read from its
  // backend document. The port is handed over last, once the day service is there to have one.
  // With servingDayRoot false, DaySim gets no root, and the tests that count grants therefore pass
  // true.
  explicit Social(const Json& scenario = Json::object(), bool servingDayRoot = false)
      : srv_({.layOutBackend = true}),
        day_(servingDayRoot ? std::make_unique<DaySim>(srv_.backend()["day_root"].get<std::string>())
                            : std::make_unique<DaySim>()) {
    // Given before the desktop learns the port, so no request from the desktop can meet the day
    // service without its scenario.
    day_->setScenario(scenario);
    srv_.setDayPort(day_->port());
    // Well above the 6.5 s for which the hub test holds one read, so a slow upstream shows as a
    // reply with a key left out and not as a timeout in the test.
    srv_.setReplyTimeout(30s);
  }
  DesktopServer& srv() { return srv_; }
  DaySim& day() { return *day_; }
  // Sends the body text as it stands, which lets the tests post truncated, doubled or oversized
  // JSON that post() could not produce from a Json value.
  std::pair<int, Json> call(const std::string& method, const std::string& target, const std::string& body = "") {
    return srv_.requestJSON(method, target, body);
  }
  // Drops the HTTP status, as post() does. Tests that care about the status go through call() and
  // compare the pair.
  Json get(const std::string& target) { return call("GET", target).second; }
  Json post(const std::string& target, const Json& body) { return call("POST", target, dumpJson(body)).second; }
  std::vector<Json> received(const std::string& path) const { return day_->posted(path); }
  // The requests of a method on a path (query included in each entry's target).
  std::size_t reads(const std::string& path) const {
    // The journal is filtered by the exact path, so reading "/api/phone/shares/x" does not count
    // towards "/api/phone/shares". The comparison adds 1 for a GET and 0 otherwise, which keeps
    // posts to the same path out of the number.
    std::size_t n = 0;
    for (const Json& e : day_->journal(path)) n += e["method"] == "GET";
    return n;
  }
  // The requests on every path below the prefix ("/api/phone/x/" for each id's path).
  std::size_t requestsBelow(const std::string& prefix) const {
    // Walks the whole journal whatever the method. Callers end the prefix with "/" so that
    // requests to the collection itself stay out, and an id that should never have been sent is
    // still noticed without knowing its exact path.
    std::size_t n = 0;
    for (const Json& e : day_->journal()) n += startsWith(e.value("path", ""), prefix);
    return n;
  }
  // Grant requests do not travel over the HTTP port, so they are read from the day service's state
  // directory and not from the journal that received() and reads() use.
  std::vector<Json> grants() const { return SimState(day_->stateDir()).supplyRequests("issue_grant"); }

 private:
  // Declared before day_ on purpose: members are initialised in declaration order, and the
  // initialiser of day_ reads srv_.backend(). Swapping the two would read a desktop that is not
  // built yet.
  DesktopServer srv_;
  std::unique_ptr<DaySim> day_;
};

Json rule(const std::string& method, const std::string& path, const Json& doc, int status = 200) {
  return {{"method", method}, {"path", path}, {"status", status}, {"json", doc}};
}

// ---- the hub ----

TEST(SocialHub, GathersTheSevenDocumentsAndThePhrases) {
  Social s;
  // The phrase goes through the desktop's own route, so the hub has a phrase to show next to the
  // day service's documents. ASSERT, because the later at(0) needs it.
  ASSERT_EQ(s.post("/api/v05/phrases", {{"phrase", "看海"}, {"meaning", "想一起出去走走"}})["ok"], true);
  const Json hub = s.get("/api/v05/social");
  EXPECT_EQ(hub["ok"], true);
  EXPECT_EQ(hub["day_online"], true);
  EXPECT_EQ(hub["shared_phrases"].at(0)["phrase"], "看海");
  EXPECT_EQ(hub["contact"]["data"]["presence"], "apart");
  EXPECT_EQ(hub["contact_events"]["data"]["events"].at(0)["event_id"], "evt-morning-note");
  EXPECT_EQ(hub["shares"]["data"]["items"].at(0)["id"], "share-harbor-sketch");
  EXPECT_EQ(hub["share_sources"]["data"]["sources"].at(0)["artifact_id"], "work-harbor");
  EXPECT_EQ(hub["shared_practice"]["data"]["works"].at(0)["id"], "spw-harbor-lines");
  EXPECT_EQ(hub["materials"]["data"]["materials"].at(0)["artifact_id"], "mat-harbor-clip");
  EXPECT_EQ(hub["research"]["data"]["projects"].at(0)["id"], "res-tide-twice");
  // Ten keys are ok, day_online, shared_phrases and the seven documents. Checking the size as well
  // means that an extra key fails the test, which the lookups above would not notice.
  EXPECT_EQ(hub.size(), 10u) << hub;
  // The entry is found by path while its target keeps the query, which is how the limit sent
  // upstream can be checked.
  EXPECT_EQ(s.day().journal("/api/phone/contact/events").at(0)["target"], "/api/phone/contact/events?limit=20");
  EXPECT_EQ(s.day().journal("/api/phone/research").at(0)["target"], "/api/phone/research?limit=20");

  // A read held past its 5 s leaves only its key out; a refusal document is kept as it came.
  const Json refused{{"ok", false}, {"reason_code", "RESEARCH_LOCKED"}};
  // The delay of 6500 ms exceeds the 5 s allowed for a read, while the 409 answers at once with a
  // JSON body. Together they separate a document that never came from one that came as a refusal.
  s.day().setScenario({{"rules",
                        {{{"method", "GET"}, {"path", kMaterials}, {"delay_ms", 6500}, {"json", {{"ok", true}}}},
                         rule("GET", "/api/phone/research", refused, 409)}}});
  const Json slow = s.get("/api/v05/social");
  EXPECT_FALSE(slow.contains("materials")) << slow;
  EXPECT_EQ(slow["research"], refused);
  // Nine is the ten of the full hub less materials: a single late read costs its own key and
  // leaves the other documents in place.
  EXPECT_EQ(slow.size(), 9u) << slow;
}

TEST(SocialHub, WithTheDayServiceDownHoldsOnlyThePhrases) {
  Social s;
  s.day().stop();
  // The status stays 200 with the upstream gone, so a client has to look at day_online. The exact
  // comparison also shows that the seven documents are absent, not present as null. The phrase
  // list is empty because this test posts none.
  const auto [status, hub] = s.call("GET", "/api/v05/social");
  EXPECT_EQ(status, 200);
  EXPECT_EQ(hub, (Json{{"ok", true}, {"day_online", false}, {"shared_phrases", Json::array()}}));
}

// ---- contact ----

TEST(ContactRoute, EventsAreRebuiltByTheirKind) {
  // What the rows pin down: a blank event_kind gives way to kind, and the kind is trimmed and
  // upper-cased. Runs of whitespace inside a scope become one space. expires_after_s is dropped at
  // 59 and sent at 60, and a duration of 0 or -5 is dropped while 1800 is sent. For an ending, a
  // given reason wins over the text. Fields foreign to the kind, such as a scope on a message, are
  // not passed on.
  Social s;
  const struct {
    Json request;
    Json sent;  // without operation_key; null: refused with `refusal`
    const char* refusal;
  } cases[] = {
      {{{"event_kind", " local_message "}, {"text", " 你好 "}, {"scope", "ignored"}},
       {{"event_kind", "LOCAL_MESSAGE"}, {"text", "你好"}}},
      {{{"event_kind", " "}, {"kind", "Local_Message"}, {"text", "在吗"}}, {{"event_kind", "LOCAL_MESSAGE"}, {"text", "在吗"}}},
      {{{"kind", "co_presence_invitation"}, {"scope", "\t一起  看海\t\t然后  散步 "}, {"text", " "}, {"expires_after_s", 59},
        {"duration_seconds", 0}},
       {{"event_kind", "CO_PRESENCE_INVITATION"}, {"scope", "一起 看海 然后 散步"}}},
      {{{"kind", "CO_PRESENCE_INVITATION"}, {"scope", "散步"}, {"text", " 来吗 "}, {"expires_after_s", 60},
        {"duration_seconds", 1800}},
       {{"event_kind", "CO_PRESENCE_INVITATION"}, {"scope", "散步"}, {"text", "来吗"}, {"expires_after_s", 60},
        {"duration_seconds", 1800}}},
      {{{"kind", "CO_PRESENCE_INVITATION"}, {"scope", "散步"}, {"duration_seconds", -5}},
       {{"event_kind", "CO_PRESENCE_INVITATION"}, {"scope", "散步"}}},
      // Only the text: it becomes the reason.
      {{{"kind", "CO_PRESENCE_END"}, {"invitation_id", " inv-1 "}, {"text", " 晚安 "}},
       {{"event_kind", "CO_PRESENCE_END"}, {"invitation_id", "inv-1"}, {"explicit_end", true}, {"reason", "晚安"}}},
      {{{"kind", "CO_PRESENCE_END"}, {"invitation_id", "inv-1"}, {"reason", " 累了 "}, {"text", "晚安"}},
       {{"event_kind", "CO_PRESENCE_END"}, {"invitation_id", "inv-1"}, {"explicit_end", true}, {"reason", "累了"}}},
      {{{"kind", "CO_PRESENCE_END"}, {"invitation_id", "inv-1"}},
       {{"event_kind", "CO_PRESENCE_END"}, {"invitation_id", "inv-1"}, {"explicit_end", true}}},
      {{{"kind", "LOCAL_MESSAGE"}, {"text", " \n "}}, nullptr, "来话正文不能为空"},
      {{{"kind", "CO_PRESENCE_INVITATION"}, {"scope", " \t "}, {"text", "来吗"}}, nullptr, "请写明邀约范围（想一起做什么）"},
      {{{"kind", "wave"}, {"text", "hi"}}, nullptr, "不支持的来访事件类型"},
      {Json::object(), nullptr, "不支持的来访事件类型"},
  };
  // One fixture serves all the rows, so its list of received posts keeps growing. This counter is
  // what tells a new post from those of earlier rows.
  std::size_t sentSoFar = 0;
  for (const auto& c : cases) {
    const Json reply = s.post("/api/v05/contact", c.request);
    const auto posts = s.received(kEvents);
    // A null in the sent column marks a row that must be refused. Rows that are sent leave the
    // refusal pointer null, so it may be read in this branch alone.
    if (c.sent.is_null()) {
      EXPECT_EQ(reply, (Json{{"ok", false}, {"reason", c.refusal}})) << c.request;
      EXPECT_EQ(posts.size(), sentSoFar) << c.request;
      continue;
    }
    // The increment happens inside the assertion: exactly one more post must have arrived. It is
    // fatal because back() on an empty or unchanged list would compare the wrong body.
    ASSERT_EQ(posts.size(), ++sentSoFar) << c.request;
    EXPECT_EQ(withoutKey(posts.back(), "contact_op:desk"), c.sent) << c.request;
  }
  // Posts go to the events path, a different one, so a zero here means that no lookup of the
  // running session took place.
  EXPECT_EQ(s.reads("/api/phone/contact"), 0u) << "every ending named its invitation";
}

TEST(ContactRoute, AnEndingWithoutItsInvitationEndsTheRunningOne) {
  Social s;
  const Json end{{"kind", "CO_PRESENCE_END"}, {"text", "下次见"}};
  // Asked before anything has been invited, so the session lookup finds nothing to end. The same
  // reason returns below when the contact document is unusable.
  EXPECT_EQ(s.post("/api/v05/contact", end), (Json{{"ok", false}, {"reason", "当前没有进行中的共同时间邀约"}}));

  // The stand-in's own session, under co_presence, then under session.
  for (const char* holder : {"co_presence", "session"}) {
    s.day().setScenario({{"contact_session_key", holder}});
    const Json invited = s.post("/api/v05/contact", {{"kind", "CO_PRESENCE_INVITATION"}, {"scope", "看海"}});
    ASSERT_EQ(invited["ok"], true) << invited;
    const Json ended = s.post("/api/v05/contact", end);
    EXPECT_EQ(ended["ok"], true) << holder << ended;
    // The ending request carried no id, so equality with the id from the invitation's reply shows
    // that the desktop looked it up.
    EXPECT_EQ(ended["data"]["event"]["invitation_id"], invited["data"]["event"]["invitation_id"]) << holder;
  }

  // co_presence is looked at before session, and an id serves when it names no invitation_id.
  const struct {
    Json data;
    const char* invitation;  // "": refused
  } cases[] = {
      {{{"session", {{"invitation_id", "inv-session"}}}, {"co_presence", {{"id", "cp-1"}}}}, "cp-1"},
      {{{"co_presence", "cp-text"}, {"session", {{"invitation_id", " "}, {"id", "s-1"}}}}, "s-1"},
      {{{"active_session", {{"id", ""}}}, {"active_invitation", {{"invitation_id", "inv-a"}}}}, "inv-a"},
      {{{"co_presence", nullptr}, {"session", {{"invitation_id", 7}}}}, ""},
  };
  // The rows trace the search through the contact data. A co_presence that is text and not an
  // object is skipped. A blank invitation_id falls through to id, giving "s-1". An active_session
  // with an empty id yields to active_invitation. The number 7 is not accepted as an id, so that
  // row is refused with nothing posted.
  for (const auto& c : cases) {
    s.day().setScenario({{"rules", {rule("GET", "/api/phone/contact", {{"ok", true}, {"data", c.data}})}}});
    // Counted per row because accepted endings add to the same list, and the refused row must
    // leave it as it was.
    const std::size_t before = s.received(kEvents).size();
    const Json reply = s.post("/api/v05/contact", end);
    if (std::string(c.invitation).empty()) {
      EXPECT_EQ(reply["reason"], "当前没有进行中的共同时间邀约") << c.data;
      EXPECT_EQ(s.received(kEvents).size(), before);
      continue;
    }
    // The expected ids differ from row to row, so a post left by the previous row cannot pass for
    // this one.
    EXPECT_EQ(s.received(kEvents).back()["invitation_id"], c.invitation) << c.data;
  }
  // An upstream error whose body is not JSON is treated like a contact document without a session:
  // the caller gets the ordinary refusal, not a transport error.
  s.day().setScenario({{"rules", {{{"method", "GET"}, {"path", "/api/phone/contact"}, {"status", 502}, {"text", "x"}}}}});
  EXPECT_EQ(s.post("/api/v05/contact", end)["reason"], "当前没有进行中的共同时间邀约");
}

TEST(ContactRoute, AnEventIsReadByAValidRefOnly) {
  Social s;
  // The %20 on both sides decodes to spaces, which are trimmed before the ref is used.
  EXPECT_EQ(s.get("/api/v05/contact?ref=%20evt-morning-note%20")["data"]["event"]["text"], "早上好，海边起雾了");
  // A well-formed ref that does not exist is still sent on, and the day service's own reason_code
  // comes back. The 400 below is the desktop's own answer.
  EXPECT_EQ(s.get("/api/v05/contact?ref=evt-none")["reason_code"], "EVENT_NOT_FOUND");
  // "%2F" decodes to a slash and ".." is a path step, and either would change the upstream path if
  // put into it. A missing ref gets the same answer as a malformed one.
  for (const char* target : {"/api/v05/contact?ref=evt%2Fx", "/api/v05/contact?ref=..", "/api/v05/contact"}) {
    EXPECT_EQ(s.call("GET", target), (std::pair<int, Json>{400, {{"ok", false}, {"reason", "INVALID_EVENT_REF"}}}))
        << target;
  }
  EXPECT_EQ(s.requestsBelow(kEvents + "/"), 2u) << "only the two valid refs were read";
}

// ---- bodies and methods ----

TEST(SocialRoutes, MalformedBodiesAndOtherMethodsAreRefusedBeforeAnythingIsSent) {
  Social s;
  const std::string head = R"({"text":")";
  // Head, filler and the two closing characters add up to exactly 4194305 bytes, one more than 4
  // MiB (4194304). The text is valid JSON, so its size is what earns the refusal. If it were
  // parsed, the missing kind would bring a different reason.
  const std::string overCap = head + std::string(4194305 - head.size() - 2, 'x') + "\"}";
  const struct {
    const char* target;
    std::string body;
  } cases[] = {
      {"/api/v05/contact", R"({"kind":"CO_PRESENCE_INVITATION","scope":"s","expires_after_s":"60"})"},
      {"/api/v05/contact", R"({"kind":"CO_PRESENCE_INVITATION","scope":"s","duration_seconds":90.5})"},
      {"/api/v05/contact", overCap},
      {"/api/v05/share/action", "[]"},
      {"/api/v05/share/prepare", R"({"title":1})"},
      {"/api/v05/material/import", R"({"title":"t","text":"x"} {})"},
      {"/api/v05/shared-practice/open", ""},
      {"/api/v05/shared-practice/action", R"({"id":["x"]})"},
      {"/api/v05/research", R"({"question":"q","source_refs":"mat-1"})"},
      {"/api/v05/research", R"({"question":"q","source_refs":["mat-1"]})"},
      {"/api/v05/research", R"({"question":"q","source_refs":{"artifact_id":"mat-1"}})"},
      {"/api/v05/research/update", R"({"id":"r","content":3})"},
      {"/api/v05/research/close", R"({"id":"r","expected_revision":1.5})"},
      {"/api/v05/research/close", R"({"id":"r","expected_revision":"1"})"},
  };
  // The table covers numbers given as text or with a fraction, a top-level array, a second
  // document after the first, an empty body, and source_refs that is not an array or holds plain
  // strings. The type is checked before the content: these bodies get a 400, while a well-formed
  // body with unusable values gets a worded reason.
  for (const auto& c : cases) {
    // The printed body is cut to 60 characters so that a failure of the oversized row does not put
    // 4 MiB into the log.
    EXPECT_EQ(s.call("POST", c.target, c.body), (std::pair<int, Json>{400, kBadJSON})) << c.target << " " << c.body.substr(0, 60);
  }
  const struct {
    const char* method;
    const char* target;
  } wrongMethods[] = {
      {"PUT", "/api/v05/contact"},           {"GET", "/api/v05/share/prepare"},          {"GET", "/api/v05/share/action"},
      {"GET", "/api/v05/material/import"},   {"GET", "/api/v05/shared-practice/open"},   {"GET", "/api/v05/shared-practice/action"},
      {"DELETE", "/api/v05/research"},       {"GET", "/api/v05/research/update"},        {"GET", "/api/v05/research/close"},
  };
  // The body of a 405 is just ok false, without a reason. Research accepts both GET and POST,
  // which is why DELETE stands for the wrong method there.
  for (const auto& c : wrongMethods) {
    EXPECT_EQ(s.call(c.method, c.target), (std::pair<int, Json>{405, {{"ok", false}}})) << c.method << " " << c.target;
  }
  // Nothing has been sent upstream since the fixture was built, so an empty journal covers both
  // tables at once. It has to be checked before the reads that follow.
  EXPECT_TRUE(s.day().journal().empty());
  // The reads answer every method alike.
  EXPECT_EQ(s.call("POST", "/api/v05/share?id=share-lamp-note").second["data"]["share"]["revision"], 3);
  EXPECT_EQ(s.call("DELETE", "/api/v05/shared-practice/work?id=spw-harbor-lines").second["data"]["work"]["state"], "ACTIVE");
}

// ---- shares ----

TEST(ShareRoutes, TheDetailIsReadByAValidIDOnly) {
  Social s;
  // This share names its head as text under state_head, whereas share-lamp-note has the number 3
  // under revision. The action test relies on both forms.
  EXPECT_EQ(s.get("/api/v05/share?id=%20share-tide-excerpt%20")["data"]["share"]["state_head"], "st-tide-2");
  for (const char* target : {"/api/v05/share?id=a%2Fb", "/api/v05/share?id=", "/api/v05/share"}) {
    EXPECT_EQ(s.call("GET", target), (std::pair<int, Json>{400, {{"ok", false}, {"reason", "INVALID_SHARE_ID"}}}))
        << target;
  }
  // One entry for four requests: the three bad ids were answered without asking the day service.
  EXPECT_EQ(s.day().journal().size(), 1u);
}

TEST(ShareRoutes, AnActionNamesTheHeadItActsOn) {
  // Without an expected_head the desktop reads the share's detail, and then the inbox if the
  // detail gives none, which is why the last row expects 1 and 1. A head still not found is sent
  // as "" for the day service to judge. A numeric revision is sent as text, so 3 becomes "3". A
  // defer_condition accompanies a defer and is left out of a drop.
  Social s;
  const struct {
    const char* what;
    Json request;
    Json sent;  // the action's body without operation_key
    std::size_t detailReads, inboxReads;
  } cases[] = {
      {"the number 3 under revision, and the default condition",
       {{"id", "share-lamp-note"}, {"action", "defer"}, {"reason", " "}},
       {{"action", "defer"}, {"expected_head", "3"}, {"defer_condition", "稍后空闲时再看"}}, 1, 0},
      {"a drop with its head makes no read",
       {{"id", " share-harbor-sketch "}, {"action", " drop "}, {"expected_head", " sh-harbor-1 "},
        {"defer_condition", "不用"}, {"reason", " 不合适 "}},
       {{"action", "drop"}, {"expected_head", "sh-harbor-1"}, {"reason", "不合适"}}, 0, 0},
      {"a condition of its own",
       {{"id", "share-tide-excerpt"}, {"action", "defer"}, {"defer_condition", " 周末 "}},
       {{"action", "defer"}, {"expected_head", "st-tide-2"}, {"defer_condition", "周末"}}, 1, 0},
      {"nowhere to be found: an empty head", {{"id", "share-nowhere"}, {"action", "drop"}},
       {{"action", "drop"}, {"expected_head", ""}}, 1, 1},
  };
  for (const auto& c : cases) {
    // The routes trim ids before building the upstream path, so the test must do the same to look
    // under the right path in the journal.
    const std::string id = trimmed(c.request["id"].get<std::string>());
    // Counts are taken before the request and subtracted afterwards, because the inbox path is
    // shared by all the rows.
    const std::size_t detailBefore = s.reads("/api/phone/shares/" + id);
    const std::size_t inboxBefore = s.reads("/api/phone/shares");
    s.post("/api/v05/share/action", c.request);
    // The rows use four different ids and so four different paths, which makes a non-empty list
    // enough to prove that this row was sent.
    const auto posts = s.received("/api/phone/shares/" + id + "/actions");
    ASSERT_FALSE(posts.empty()) << c.what;
    EXPECT_EQ(withoutKey(posts.back(), "desk-share-act"), c.sent) << c.what;
    EXPECT_EQ(s.reads("/api/phone/shares/" + id) - detailBefore, c.detailReads) << c.what;
    EXPECT_EQ(s.reads("/api/phone/shares") - inboxBefore, c.inboxReads) << c.what;
  }

  // Only the three actions, as written ("deliver" aside), on a valid id.
  for (const Json& refused : {Json{{"id", "share-lamp-note"}, {"action", "Deliver"}},
                              Json{{"id", "share-lamp-note"}, {"action", "DEFER"}},
                              Json{{"id", "share-lamp-note"}, {"action", ""}},
                              Json{{"id", "share/lamp"}, {"action", "drop"}, {"expected_head", "3"}}}) {
    // The comparison is case-sensitive: "Deliver" and "DEFER" fail although "deliver" and "defer"
    // are accepted. A slash in the id is refused even when the head is given.
    EXPECT_EQ(s.post("/api/v05/share/action", refused), (Json{{"ok", false}, {"reason", "无效的分享操作"}})) << refused;
  }
  // The single post is the defer from the table above, so the refused requests for this share
  // added nothing.
  EXPECT_EQ(s.received("/api/phone/shares/share-lamp-note/actions").size(), 1u);
}

TEST(ShareRoutes, ADeliveryReadsTheShareEvenWithItsHeadAndAsksNoGrantWithoutADayRoot) {
  Social s(Json::object(), /*servingDayRoot=*/true);
  // A copy is edited and put back whole. The blank day root leaves the desktop without a place to
  // ask for a grant, while the day service goes on serving its own root, so the delivery itself
  // can still be judged.
  Config cfg = s.srv().desk().config().current();
  cfg.dayRoot = " ";
  s.srv().desk().config().replace(cfg);

  const Json reply = s.post("/api/v05/share/action", {{"id", "share-harbor-sketch"}, {"action", "deliver"},
                                                       {"expected_head", "sh-harbor-1"}, {"defer_condition", "x"}});
  EXPECT_EQ(reply["reason_code"], "DISCLOSURE_NOT_GRANTED") << "the day service's verdict, relayed";
  // A drop with its head makes no read, but a delivery needs the source artifact and version ids
  // for the grant, and those are in the share's detail.
  EXPECT_EQ(s.reads("/api/phone/shares/share-harbor-sketch"), 1u);
  EXPECT_EQ(s.reads("/api/phone/shares"), 0u) << "the detail named both source ids";
  // "deliver" travels upstream as "send_local", and the defer_condition is dropped because the
  // action is not a defer.
  EXPECT_EQ(withoutKey(s.received("/api/phone/shares/share-harbor-sketch/actions").at(0), "desk-share-act"),
            (Json{{"action", "send_local"}, {"expected_head", "sh-harbor-1"}}));
  EXPECT_TRUE(s.grants().empty());
}

TEST(ShareRoutes, ADeliveryFirstAsksTheSupplySocketForAOneUseGrant) {
  Social s(Json::object(), /*servingDayRoot=*/true);
  const Json delivered = s.post("/api/v05/share/action", {{"id", "share-harbor-sketch"}, {"action", "send_local"}});
  EXPECT_EQ(delivered["ok"], true) << delivered;
  EXPECT_EQ(delivered["data"]["share"]["state"], "LOCAL_DELIVERED");
  // Fatal, since the next line indexes the first grant.
  ASSERT_EQ(s.grants().size(), 1u);
  const Json grant = s.grants()[0]["grant"];
  // The field here is operation_id, not operation_key, so keyed() cannot be used and the pattern
  // is spelled out.
  EXPECT_TRUE(RE2::FullMatch(grant.value("operation_id", ""), "desk-disc-\\d+-[0-9a-f]{20}")) << grant;
  EXPECT_EQ(delivered["data"]["disclosure_grant_id"].is_string(), true);
  // The id changes from run to run. With it removed from a copy, the remaining grant can be
  // compared whole, so an unexpected extra field or a wider scope would fail too.
  Json rest = grant;
  rest.erase("operation_id");
  EXPECT_EQ(rest, (Json{{"subject", "tavik"},
                        {"capability", "artifact.disclose"},
                        {"scope", {{"kind", "artifact_version"}, {"artifact_id", "work-harbor"}, {"version_id", "ver-harbor-2"}}},
                        {"target", "local_owner"},
                        {"use_mode", "ONE_SHOT"},
                        {"max_uses", 1}}));

  // The detail cannot be read: the inbox gives the head, and the share's own ids where its
  // source names no version.
  s.day().setScenario({{"rules", {{{"method", "GET"}, {"path", "/api/phone/shares/share-lamp-note"}, {"status", 503},
                                   {"text", "busy"}}}}});
  // The rule makes the detail answer 503, so head and ids have to come from the inbox, and the
  // delivery still succeeds.
  EXPECT_EQ(s.post("/api/v05/share/action", {{"id", "share-lamp-note"}, {"action", "deliver"}})["ok"], true);
  EXPECT_EQ(s.reads("/api/phone/shares"), 1u);
  // The list of grants is cumulative over the test: this is the second, and the refused one below
  // makes three.
  ASSERT_EQ(s.grants().size(), 2u);
  EXPECT_EQ(s.grants()[1]["grant"]["scope"]["version_id"], "ver-lamp-1");
  EXPECT_EQ(s.received("/api/phone/shares/share-lamp-note/actions").at(0)["expected_head"], "3");

  // A refused grant does not stop the delivery: the day service judges it.
  s.day().setScenario({{"supply_refusals", {{"issue_grant", {{"status", "DENY"}, {"reason", "not now"}}}}}});
  // The grant request is refused at the supply socket, yet the share action is still posted. The
  // caller sees the day service's reason_code and not the "not now" of the refused grant.
  EXPECT_EQ(s.post("/api/v05/share/action", {{"id", "share-tide-excerpt"}, {"action", "send_local"}})["reason_code"],
            "DISCLOSURE_NOT_GRANTED");
  // A refused request is recorded like a granted one, so the count shows that the desktop did ask.
  EXPECT_EQ(s.grants().size(), 3u);
  EXPECT_EQ(s.received("/api/phone/shares/share-tide-excerpt/actions").size(), 1u);
}

TEST(ShareRoutes, ADraftAndAMaterialAreRebuiltFromTheirFields) {
  // A blank share_text gives way to summary, and a blank title is left out. The draft's source id
  // may hold a slash, because it travels in the body and not in a path. For a material,
  // "fictional" counts after trimming but in lower case alone: "Fictional" becomes
  // "user_supplied". A blank origin gets the default wording.
  Social s;
  const struct {
    const char* target;
    Json request;
    Json sent;  // null: refused with `refusal`
    const char* refusal;
  } cases[] = {
      {"/api/v05/share/prepare",
       {{"source_artifact_id", " work-harbor "}, {"share_text", " "}, {"summary", " 船回来了 "}, {"title", " 港口 "},
        {"source_version_id", "ver-harbor-1"}, {"source_kind", "fictional"}},
       {{"source_artifact_id", "work-harbor"}, {"share_text", "船回来了"}, {"title", "港口"}}},
      {"/api/v05/share/prepare", {{"source_artifact_id", "work/harbor"}, {"share_text", " 摘录 "}, {"title", " "}},
       {{"source_artifact_id", "work/harbor"}, {"share_text", "摘录"}}},
      {"/api/v05/share/prepare", {{"source_artifact_id", " "}, {"share_text", "摘录"}}, nullptr,
       "请选择来源作品并填写分享摘录内容"},
      {"/api/v05/share/prepare", {{"source_artifact_id", "work-harbor"}, {"summary", "\t"}}, nullptr,
       "请选择来源作品并填写分享摘录内容"},
      {"/api/v05/material/import", {{"title", " 潮汐表 "}, {"text", " 一日两潮 "}, {"source_kind", "Fictional"}, {"origin", " "}},
       {{"title", "潮汐表"}, {"text", "一日两潮"}, {"source_kind", "user_supplied"}, {"origin", "使用者在桌面端提供"}}},
      {"/api/v05/material/import", {{"title", "灯塔传说"}, {"text", "很久以前"}, {"source_kind", " fictional "}, {"origin", " 镇志 "}},
       {{"title", "灯塔传说"}, {"text", "很久以前"}, {"source_kind", "fictional"}, {"origin", "镇志"}}},
      {"/api/v05/material/import", {{"title", "t"}, {"text", " "}}, nullptr, "资料标题与正文不能为空"},
  };
  for (const auto& c : cases) {
    // Both routes share the table and the loop. The target decides which upstream path is counted
    // and which key prefix is expected.
    const bool draft = std::string(c.target) == "/api/v05/share/prepare";
    const std::string path = draft ? "/api/phone/shares" : kMaterials;
    // Taken per row because the two paths have separate counts, so one running counter as in the
    // contact test would not do.
    const std::size_t before = s.received(path).size();
    const Json reply = s.post(c.target, c.request);
    const auto posts = s.received(path);
    if (c.sent.is_null()) {
      EXPECT_EQ(reply, (Json{{"ok", false}, {"reason", c.refusal}})) << c.request;
      EXPECT_EQ(posts.size(), before);
      continue;
    }
    ASSERT_EQ(posts.size(), before + 1) << c.request;
    EXPECT_EQ(withoutKey(posts.back(), draft ? "desk-share-prep" : "desk-mat"), c.sent) << c.request;
  }
  // Read back through the hub to show that what was sent was also stored. The material at the
  // front is the last one imported.
  EXPECT_EQ(s.get("/api/v05/social")["shares"]["data"]["items"].at(0)["share_text"], "船回来了");
  EXPECT_EQ(s.get("/api/v05/social")["materials"]["data"]["materials"].at(0)["title"], "灯塔传说");
}

// ---- shared practice ----

TEST(PracticeRoutes, OpenedWithoutAMaterialTheVersionOfANewOneIsUsed) {
  for (const char* replyShape : {"whole", "split"}) {
    // A new fixture for each reply shape, so the exact counts below start from zero. The two
    // shapes must lead to the same practice.
    Social s(Json{{"material_reply", replyShape}});
    // No source_artifact_id is given, and that is what makes the desktop create a material from
    // the title and text. The blank version counts as not given.
    const Json opened = s.post("/api/v05/shared-practice/open",
                               {{"title", " 海边的早晨 "}, {"text", " 第一段 "}, {"source_version_id", " "}});
    EXPECT_EQ(opened["ok"], true) << replyShape << opened;
    const auto made = s.received(kMaterials);
    ASSERT_EQ(made.size(), 1u);
    // A material made on the way to a practice carries its own key prefix, "desk-sp-mat", where a
    // direct import uses "desk-mat". The source kind and origin are the same defaults as for an
    // import.
    EXPECT_EQ(withoutKey(made[0], "desk-sp-mat"), (Json{{"title", "海边的早晨"}, {"text", "第一段"},
                                                        {"source_kind", "user_supplied"}, {"origin", "使用者在桌面端提供"}}));
    const Json material = s.get("/api/v05/social")["materials"]["data"]["materials"].at(0);
    const auto practices = s.received("/api/phone/shared-practice");
    ASSERT_EQ(practices.size(), 1u);
    EXPECT_EQ(withoutKey(practices[0], "contact_op:sp-open"),
              (Json{{"source_artifact_id", material["artifact_id"]}, {"source_version_id", material["head_version_id"]},
                    {"title", "海边的早晨"}, {"text", "第一段"}}))
        << replyShape;
    // No read of the new material's document: both ids were taken from the reply to the post,
    // whichever shape it had.
    EXPECT_EQ(s.reads(kMaterials + "/" + material["artifact_id"].get<std::string>()), 0u);
  }
}

TEST(PracticeRoutes, AMaterialWithoutAVersionIsLookedUpInItsDocumentThenTheShareSources) {
  Social s;
  const Json open{{"source_artifact_id", " mat-harbor-clip "}, {"title", "三行诗"}, {"text", "船"}};
  EXPECT_EQ(s.post("/api/v05/shared-practice/open", open)["ok"], true);
  EXPECT_EQ(s.received("/api/phone/shared-practice").at(0)["source_version_id"], "mat-harbor-clip-v1");
  // The material's document already named its version, so the second place to look was not
  // consulted.
  EXPECT_EQ(s.reads("/api/phone/shares/sources"), 0u);

  // The material document names no version: the share sources whose artifact matches exactly.
  const Json sources{{"ok", true},
                     {"data",
                      {{"sources", {{{"artifact_id", "mat-x2"}, {"version_id", "no"}}, {{"artifact_id", "mat-x"}}}},
                       {"items", {{{"id", "mat-x"}, {"versions", {{{"version_id", "mat-x-v2"}}}}}}},
                       {"materials", {{{"artifact_id", "mat-x"}, {"version_id", "too-late"}}}}}}};
  // The sources are laid out to catch a loose search. "mat-x2" merely begins with the wanted id
  // and must not match. The exact entry under sources has no version, so the search goes on to
  // items, where the id matches and the nested versions hold "mat-x-v2". The entry under materials
  // comes after that and must not be used.
  s.day().setScenario({{"rules",
                        {rule("GET", kMaterials + "/mat-x", {{"ok", true}, {"data", {{"material", {{"artifact_id", "mat-x"}}}}}}),
                         rule("GET", "/api/phone/shares/sources", sources)}}});
  const Json onX = s.post("/api/v05/shared-practice/open", {{"source_artifact_id", "mat-x"}, {"title", "t"}, {"text", "x"}});
  EXPECT_EQ(onX["reason_code"], "MATERIAL_VERSION_NOT_FOUND") << "the day service judges the version";
  EXPECT_EQ(s.received("/api/phone/shared-practice").at(1)["source_version_id"], "mat-x-v2");

  // Neither names one (nor is the id one to read by): refused, and no material is made.
  const Json refusal{{"ok", false}, {"reason", "请选择一份参考资料并填写共同实践标题与首段内容"}};
  // The share sources set above are still being served, but they hold nothing for "mat-none", so
  // both lookups come up empty. A named material without a version is refused and not replaced by
  // a new one.
  EXPECT_EQ(s.post("/api/v05/shared-practice/open", {{"source_artifact_id", "mat-none"}, {"title", "t"}, {"text", "x"}}),
            refusal);
  EXPECT_EQ(s.post("/api/v05/shared-practice/open", {{"source_artifact_id", "mat/x"}, {"title", "t"}, {"text", "x"}}),
            refusal);
  EXPECT_EQ(s.requestsBelow(kMaterials + "/"), 3u) << "mat-harbor-clip, mat-x and mat-none; never mat/x";
  // With no material named, the reason asks for the title and text alone. The other refusal also
  // asks the user to choose a material.
  EXPECT_EQ(s.post("/api/v05/shared-practice/open", {{"title", " "}, {"text", "x"}}),
            (Json{{"ok", false}, {"reason", "请填写共同实践标题与首段内容"}}));
  // The two posts are the practices on mat-harbor-clip and mat-x. The latter counts although the
  // day service turned it down.
  EXPECT_EQ(s.received("/api/phone/shared-practice").size(), 2u);
  EXPECT_TRUE(s.received(kMaterials).empty());

  // A material is made, but its reply names neither id: the practice is refused.
  s.day().setScenario({{"rules", {rule("POST", kMaterials, {{"ok", true}, {"data", {{"material", {{"title", "t"}}}}}})}}});
  // The material has already been posted when the reply proves unusable, so this refusal, unlike
  // those above, leaves one material post behind.
  EXPECT_EQ(s.post("/api/v05/shared-practice/open", {{"title", "t"}, {"text", "x"}}), refusal);
  EXPECT_EQ(s.received(kMaterials).size(), 1u);
}

TEST(PracticeRoutes, ActionsCarryTheFieldsOfTheirKind) {
  // Submit and modify carry the text and must have one, while pause and end carry a reason. A head
  // is passed on if given and otherwise left out, with no lookup. The action's case matters, so
  // "Submit" is refused, and the refusal quotes the action after trimming.
  Social s;
  const std::string actions = "/api/phone/shared-practice/works/spw-harbor-lines/actions";
  const struct {
    Json request;
    Json sent;  // without operation_key; null: refused with `refusal`
    std::string refusal;
  } cases[] = {
      {{{"id", " spw-harbor-lines "}, {"action", "submit"}, {"text", " 海鸥落下 "}, {"reason", "ignored"},
        {"expected_head", " spw-harbor-lines-h1 "}},
       {{"action", "submit"}, {"text", "海鸥落下"}, {"expected_head", "spw-harbor-lines-h1"}}},
      {{{"id", "spw-harbor-lines"}, {"action", "modify"}, {"text", "改一句"}}, {{"action", "modify"}, {"text", "改一句"}}},
      {{{"id", "spw-harbor-lines"}, {"action", "pause"}, {"text", "not sent"}, {"reason", " 累了 "}},
       {{"action", "pause"}, {"reason", "累了"}}},
      {{{"id", "spw-harbor-lines"}, {"action", "end"}, {"expected_head", "h9"}}, {{"action", "end"}, {"expected_head", "h9"}}},
      {{{"id", "spw-harbor-lines"}, {"action", "Submit"}, {"text", "x"}}, nullptr, "不支持的共同实践操作：Submit"},
      {{{"id", "spw-harbor-lines"}, {"action", " wave "}}, nullptr, "不支持的共同实践操作：wave"},
      {{{"id", "spw-harbor-lines"}, {"action", "modify"}, {"text", " "}}, nullptr, "提交或修改的内容不能为空"},
      {{{"id", "../spw"}, {"action", "submit"}, {"text", "x"}}, nullptr, "无效的共同实践 ID"},
  };
  std::size_t sentSoFar = 0;
  // The rows act on one work in order, and the state checked at the end depends on it: the pause
  // is accepted before the end with the stale head "h9" is tried.
  for (const auto& c : cases) {
    const Json reply = s.post("/api/v05/shared-practice/action", c.request);
    const auto posts = s.received(actions);
    // Refusals happen in the desktop, so besides the reason the count of posts must stand still.
    if (c.sent.is_null()) {
      EXPECT_EQ(reply, (Json{{"ok", false}, {"reason", c.refusal}})) << c.request;
      EXPECT_EQ(posts.size(), sentSoFar);
      continue;
    }
    ASSERT_EQ(posts.size(), ++sentSoFar) << c.request;
    EXPECT_EQ(withoutKey(posts.back(), "contact_op:sp-act"), c.sent) << c.request;
  }
  EXPECT_EQ(s.get("/api/v05/shared-practice/work?id=spw-harbor-lines")["data"]["work"]["state"], "PAUSED")
      << "the stale end was refused by the day service";
  EXPECT_EQ(s.call("GET", "/api/v05/shared-practice/work?id=a%2Fb"),
            (std::pair<int, Json>{400, {{"ok", false}, {"reason", "INVALID_WORK_ID"}}}));
}

// ---- research ----

TEST(ResearchRoutes, TheListOrOneStudyIsRead) {
  // An empty id means the list, as a missing one does. When id is repeated the first one is taken,
  // so "&id=x" has no effect. An id that is present but malformed is refused and does not fall
  // back to the list.
  Social s;
  const struct {
    const char* target;
    const char* upstream;  // "": refused
  } cases[] = {
      {"/api/v05/research", "/api/phone/research?limit=20"},
      {"/api/v05/research?id=", "/api/phone/research?limit=20"},
      {"/api/v05/research?id=%20res-tide-twice%20&id=x", "/api/phone/research/res-tide-twice"},
      {"/api/v05/research?id=res%2F1", ""},
      {"/api/v05/research?id=..", ""},
  };
  for (const auto& c : cases) {
    // Measured before the call, so that the refused rows can show that the journal did not grow.
    const std::size_t before = s.day().journal().size();
    const auto [status, reply] = s.call("GET", c.target);
    if (std::string(c.upstream).empty()) {
      EXPECT_EQ(status, 400) << c.target;
      EXPECT_EQ(reply, (Json{{"ok", false}, {"reason", "INVALID_RESEARCH_ID"}}));
      EXPECT_EQ(s.day().journal().size(), before);
      continue;
    }
    EXPECT_EQ(reply["ok"], true) << c.target;
    // The last journal entry is the request just made, and its target includes the query, so the
    // limit of the list is checked as well.
    EXPECT_EQ(s.day().journal().back()["target"], c.upstream) << c.target;
  }
}

TEST(ResearchRoutes, ANewStudyKeepsItsValidReferencesOnly) {
  Social s;
  // A slash, a ".." that appears once the spaces are trimmed, and a null: none gives a usable id,
  // so no reference is left. A null entry is dropped here, whereas a plain string entry makes the
  // whole body malformed.
  const Json invalidOnly{{"question", "为什么"}, {"source_refs", {{{"artifact_id", "mat/x"}}, {{"artifact_id", " .. "}}, nullptr}}};
  EXPECT_EQ(s.post("/api/v05/research", invalidOnly),
            (Json{{"ok", false}, {"reason", "请至少选择一份参考资料作为研究依据"}}));
  EXPECT_EQ(s.post("/api/v05/research", {{"question", " "}, {"source_refs", {{{"artifact_id", "mat-1"}}}}}),
            (Json{{"ok", false}, {"reason", "请填写研究问题"}}));
  EXPECT_TRUE(s.received("/api/phone/research").empty());

  // The invalid reference is dropped together with its revision and the study is still created
  // from the other two. Both name the same artifact and both are kept. The one without a revision
  // is sent with an empty one.
  const Json created = s.post(
      "/api/v05/research",
      {{"question", " 雾从哪里来 "}, {"title", " "}, {"scope", " 海湾 "}, {"uncertainty", "很多"},
       {"source_refs",
        {{{"artifact_id", "bad/ref"}, {"source_revision", "v1"}},
         {{"artifact_id", " mat-harbor-clip "}, {"source_revision", " mat-harbor-clip-v1 "}},
         {{"artifact_id", "mat-harbor-clip"}}}}});
  EXPECT_EQ(created["ok"], true) << created;
  EXPECT_EQ(withoutKey(s.received("/api/phone/research").at(0), "desk-res-new"),
            (Json{{"question", "雾从哪里来"},
                  {"scope", "海湾"},
                  {"uncertainty", "很多"},
                  {"source_refs",
                   {{{"artifact_id", "mat-harbor-clip"}, {"source_revision", "mat-harbor-clip-v1"}},
                    {{"artifact_id", "mat-harbor-clip"}, {"source_revision", ""}}}}}));
}

TEST(ResearchRoutes, AnUpdateBuildsOnTheHeadAndACloseOnTheRevision) {
  Social s;
  const std::string updates = "/api/phone/research/res-tide-twice/updates";
  // The note's content keeps its leading spaces and its newline, while the fields around it are
  // trimmed and left out when blank. Trimming serves only to decide whether there is any content
  // at all.
  const Json updated = s.post("/api/v05/research/update", {{"id", " res-tide-twice "}, {"content", "  月亮在拉海水\n"},
                                                           {"scope", " "}, {"uncertainty", " 不确定 "}});
  EXPECT_EQ(updated["ok"], true) << updated;
  // No head was given, so the study was read once to find "res-tide-twice-v1", the head that the
  // update is then sent with.
  EXPECT_EQ(s.reads("/api/phone/research/res-tide-twice"), 1u);
  EXPECT_EQ(withoutKey(s.received(updates).at(0), "desk-res-upd"),
            (Json{{"content", "  月亮在拉海水\n"}, {"expected_head", "res-tide-twice-v1"}, {"uncertainty", "不确定"}}));
  // The accepted update above has moved the head on, so the same version is now out of date. The
  // desktop does not replace it with the current head, since that would hide the conflict from the
  // user.
  const Json stale =
      s.post("/api/v05/research/update", {{"id", "res-tide-twice"}, {"content", "x"}, {"expected_head", " res-tide-twice-v1 "}});
  EXPECT_EQ(stale["reason_code"], "STALE_HEAD") << "the day service's verdict, relayed";
  EXPECT_EQ(s.reads("/api/phone/research/res-tide-twice"), 1u) << "a head given is not looked up";
  EXPECT_EQ(s.received(updates).at(1)["expected_head"], "res-tide-twice-v1");

  const struct {
    Json request;
    const char* refusal;
  } refusals[] = {
      {{{"id", "res/1"}, {"content", "x"}}, "无效的研究课题 ID"},
      {{{"id", "res-tide-twice"}, {"content", " \n "}}, "研究笔记正文不能为空"},
      {{{"id", "res-none"}, {"content", "x"}}, "缺少当前研究版本号（expected_head），请重新打开后再试"},
  };
  // For "res-none" the head lookup finds nothing and the update is refused, whereas a share action
  // in the same position is sent with an empty head.
  for (const auto& c : refusals) {
    EXPECT_EQ(s.post("/api/v05/research/update", c.request), (Json{{"ok", false}, {"reason", c.refusal}})) << c.request;
  }
  // The two are the accepted update and the stale one, so none of the refused requests was sent.
  EXPECT_EQ(s.received(updates).size(), 2u);

  const std::string close = "/api/phone/research/res-tide-twice/close";
  // A revision has to be positive: 0 and -1 are refused by the desktop with the same reason as a
  // bad id. These are well-formed integers, so the answer is not BAD_JSON as it is for 1.5 or "1".
  for (const Json& refused : {Json{{"id", "res-tide-twice"}, {"expected_revision", 0}},
                              Json{{"id", "res-tide-twice"}, {"expected_revision", -1}},
                              Json{{"id", "res/x"}, {"expected_revision", 2}}}) {
    EXPECT_EQ(s.post("/api/v05/research/close", refused), (Json{{"ok", false}, {"reason", "参数无效"}})) << refused;
  }
  // Revision 1 passes the desktop's check and is turned down by the day service, because the study
  // stands at 2 after the update accepted earlier in this test.
  EXPECT_EQ(s.post("/api/v05/research/close", {{"id", "res-tide-twice"}, {"expected_revision", 1}})["reason_code"],
            "STALE_REVISION");
  const Json closed = s.post("/api/v05/research/close", {{"id", "res-tide-twice"}, {"expected_revision", 2}});
  EXPECT_EQ(closed["data"]["project"]["state"], "CLOSED") << closed;
  const auto posts = s.received(close);
  // The stale close and the accepted one. Index 1 below is therefore the one that closed the
  // study, and its revision is sent as a number, not as text.
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(withoutKey(posts[1], "desk-res-close"), (Json{{"expected_revision", 2}}));
}

}  // namespace
}  // namespace velkin
