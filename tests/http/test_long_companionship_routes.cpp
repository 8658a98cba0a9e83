// The long-companionship drawer over HTTP against the stand-in day service (sim/phone_longterm.py):
// the three documents read and scrubbed with the lantern layer journaled and echoed, the layer
// refused before anything else, the four writes as the day service receives them, and its
// refusals as the partner reads them.
#include "conversation/identity/identity_file.h"
#include "common/config_store.h"
#include "http/partner_route_test.h"

namespace velkin {
namespace {

// The drawer's own route comes first; the three paths after it belong to the day service. Tests
// use them both to script its answers and to check in its journal which path a request went to.
constexpr const char* kRoute = "/api/v07/long-companionship";
constexpr const char* kPhoneHabits = "/api/phone/longterm/first-room-habits";
constexpr const char* kPhoneGifts = "/api/phone/longterm/gifts-lantern";
constexpr const char* kPhoneResume = "/api/phone/longterm/resume-hub";
// A write with the day service stopped answers with this sentence and status 200, not with an
// error status.
constexpr const char* kOffline = "日常服务尚未启动，暂时无法保存长久相处互动";
// This carries the code under both error and reason, unlike refusal() below. Both are compared
// whole, so a member added to either reply breaks the tests.
const Json kBadJSON = {{"ok", false}, {"error", "BAD_JSON"}, {"reason", "BAD_JSON"}};

Json refusal(const char* reason) { return {{"ok", false}, {"reason", reason}}; }

// A failed read still says ok: true and comes with status 200. The failure shows in supported and
// reason_code, the layer asked for is echoed, and the three documents are present as null rather
// than left out.
Json readFailure(const char* layer, const char* code) {
  return {{"ok", true}, {"supported", false}, {"reason_code", code}, {"layer", layer},
          {"first_room_habits", nullptr}, {"gifts_lantern", nullptr}, {"resume_hub", nullptr}};
}

class LongCompanionshipRoutes : public PartnerRouteTest {
 protected:
  // The query is appended as it stands, so a caller brings its own question mark and any escaping.
  // That lets a test send plus signs or a repeated parameter exactly as written.
  PartnerExchange read(const std::string& query = "", const Json& scenario = Json::object(), bool offline = false) {
    return partnerExchange(srv, sim, scenario, offline, "GET", std::string(kRoute) + query, "");
  }
  // The targets of the day service's reads so far, the CSRF fetch left out.
  std::vector<std::string> readTargets() const {
    // The journal keeps growing over a test, so this returns the targets of all reads so far, in
    // order of arrival. The target includes the query string, which is how a test sees whether the
    // layer was passed on.
    std::vector<std::string> targets;
    for (const Json& entry : sim.journal()) {
      if (entry["method"] == "GET" && entry["path"] != "/api/phone/state") targets.push_back(entry["target"]);
    }
    return targets;
  }
};

TEST_F(LongCompanionshipRoutes, TheLaterLayerIsAskedForAndEchoedAndOnlyWhatThePartnerMaySeeComesBack) {
  // The plus signs decode to spaces and are then trimmed, so this asks for with_later_context. The
  // echo and the gifts target below both show the trimmed form.
  const PartnerExchange got = read("?layer=+with_later_context+");
  ASSERT_EQ(got.status, 200);
  // The whole reply is searched as text, so a private value fails the test wherever it turns up,
  // even in a member that no line below looks at.
  const std::string body = got.reply.dump();
  const std::string book = sim.world()["reading"]["title"];  // the reading cue's title is the companion's
  // The last two entries are member names, not values: the partner must not learn even how many
  // items or drafts are being withheld.
  for (const std::string& hidden : {std::string("album-private-first-day"), std::string("第一天其实有点紧张"),
                                    std::string("仙人掌"), std::string("album-private-77"), std::string("浇水时想起你"),
                                    std::string("想给你织一条围巾"), std::string("包好的贝壳灯"), std::string("手在抖"),
                                    std::string("还没寄出的第四稿"), std::string("只写给自己的回望"),
                                    std::string("/private/drafts"), book, std::string("放弃的长篇"),
                                    std::string("hidden_count"), std::string("her_draft_count")}) {
    EXPECT_EQ(body.find(hidden), std::string::npos) << hidden;
  }
  const Json& reply = got.reply;
  EXPECT_EQ(reply["ok"], true);
  EXPECT_EQ(reply["supported"], true);
  EXPECT_EQ(reply["reason_code"], nullptr);
  EXPECT_EQ(reply["layer"], "with_later_context");
  // Comparing the whole list fixes three things: each document is read once, habits come before
  // gifts and resume, and the layer goes to the gifts read alone.
  EXPECT_EQ(readTargets(), (std::vector<std::string>{kPhoneHabits, std::string(kPhoneGifts) + "?layer=with_later_context", kPhoneResume}));

  const Json& room = reply["first_room_habits"];
  EXPECT_EQ(room["first_room"]["no_absence_guilt"], true);
  EXPECT_EQ(room["first_room"]["item_delta"], 6);
  EXPECT_EQ(room["plant_sketch_links"]["visible_count"], 2);
  EXPECT_EQ(room["plant_sketch_links"]["items"][0]["target_artifact_id"], "work-mint-journal");
  EXPECT_EQ(room["shared_habits"]["items"][0]["revisions"][0]["previous_text"], "十一点前说晚安");

  const Json& gifts = reply["gifts_lantern"]["shared_gifts"];
  EXPECT_EQ(gifts["visible_count"], 1);
  EXPECT_EQ(gifts["gifted_count"], 1);
  EXPECT_EQ(gifts["gifts"][0]["draft_seed_note"], "一开始只是想写一句话");
  const Json& lantern = reply["gifts_lantern"]["memory_lantern"];
  EXPECT_EQ(lantern["layer"], "with_later_context");
  // A remake that was not delivered stays in the list with a reason code in its place, so the
  // count is 2 and not 1.
  EXPECT_EQ(lantern["entries"][0]["later_remakes"].size(), 2u);
  EXPECT_EQ(lantern["entries"][0]["later_remakes"][1]["reason_code"], "VERSION_NOT_DELIVERED");
  EXPECT_EQ(lantern["entries"][0]["later_reflection"]["reflection_note"], "回头看，第一稿的笨拙也很可爱");
  EXPECT_EQ(lantern["entries"][1]["then_snapshot"]["reason_code"], "ARCHIVED_SOURCE");

  const Json& hub = reply["resume_hub"];
  EXPECT_EQ(hub["project_cue"]["title"], "潮汐笔记 · 第三稿");
  EXPECT_EQ(hub["reading_cue"], (Json{{"has_book", false}})) << "no reading is bound in a bare world";
  // Compared whole, so the closed projects come back as a count and two flags. A title added here
  // would fail the test.
  EXPECT_EQ(hub["closed_projects"], (Json{{"archived_count", 3}, {"closed_cleanly", true}, {"no_nagging", true}}));
  EXPECT_EQ(hub["topic_cue"]["latest_share_title"], "潮汐笔记 · 第三稿");
}

TEST_F(LongCompanionshipRoutes, ADocumentThatSaysThenOnlyKeepsTheLaterLayerDark) {
  // The request asks for the later layer while the day service's document declares then_only. The
  // two can differ: the layer at the top of the reply echoes the request, the one inside
  // memory_lantern comes from the document and decides what is shown.
  const PartnerExchange got = read("?layer=with_later_context&layer=then_only", {{"longterm_lantern_layer", "then_only"}});
  EXPECT_EQ(got.reply["layer"], "with_later_context") << "the first value is the one asked for";
  const Json& lantern = got.reply["gifts_lantern"]["memory_lantern"];
  EXPECT_EQ(lantern["layer"], "then_only");
  EXPECT_EQ(lantern["later_context_included"], false);
  // The list of remakes becomes an empty array but the reflection becomes null, so a reader can
  // loop over the first and must test the second.
  EXPECT_EQ(lantern["entries"][0]["later_remakes"], Json::array());
  EXPECT_EQ(lantern["entries"][0]["later_reflection"], nullptr);
  EXPECT_EQ(read().reply["layer"], "then_only") << "no layer reads the snapshot of that time";
}

TEST_F(LongCompanionshipRoutes, ABadLayerIsRefusedBeforeTheProbe) {
  // Outer spaces are forgiven, as the first test shows, but letter case is not: With_Later_Context
  // is refused just like a word that is no layer at all.
  for (const char* query : {"?layer=With_Later_Context", "?layer=later", "?layer=THEN_ONLY"}) {
    // With the day service stopped, a valid layer would give 200 and DAY_PORT_OFFLINE. Getting 400
    // in that state too shows that the layer is checked first.
    for (const bool offline : {true, false}) {
      const PartnerExchange got = read(query, Json::object(), offline);
      EXPECT_EQ(got.status, 400) << query;
      EXPECT_EQ(got.reply, refusal("INVALID_LANTERN_LAYER")) << query;
    }
  }
  EXPECT_TRUE(readTargets().empty());
}

TEST_F(LongCompanionshipRoutes, ReadOutcomes) {
  // Each row with rules replaces one of the day service's three answers. The habits document
  // decides for the whole drawer: a 404, text that is no JSON or a refusal there makes the read
  // unsupported, while a failure of gifts or resume nulls that document alone. ok must be the
  // boolean true, so the text "true" counts as a refusal, and an empty reason_code falls back to
  // LONGTERM_REFUSED.
  const struct {
    const char* name;
    Json rules;
    bool offline;
    Json reply;  // the whole reply, or the members that matter for a success
  } cases[] = {
      {"day service stopped", Json::array(), true, readFailure("with_later_context", "DAY_PORT_OFFLINE")},
      {"404", {phoneRule("GET", kPhoneHabits, 404, {{"ok", true}})}, false, readFailure("with_later_context", "LONGTERM_API_NOT_DEPLOYED")},
      {"not a document", {phoneTextRule("GET", kPhoneHabits, 200, "<html>")}, false,
       readFailure("with_later_context", "LONGTERM_UNREACHABLE")},
      {"a refusal with a code", {phoneRule("GET", kPhoneHabits, 200, {{"ok", false}, {"reason_code", "NOT_YET"}})}, false,
       readFailure("with_later_context", "NOT_YET")},
      {"ok as text", {phoneRule("GET", kPhoneHabits, 200, {{"ok", "true"}, {"reason_code", ""}})}, false,
       readFailure("with_later_context", "LONGTERM_REFUSED")},
      {"data no object", {phoneRule("GET", kPhoneHabits, 200, {{"ok", true}, {"data", Json::array()}})}, false,
       {{"supported", true}, {"first_room_habits", nullptr}}},
      {"the gifts with status 500 null only themselves",
       {phoneRule("GET", kPhoneGifts, 500, {{"ok", true}, {"data", Json::object()}})}, false,
       {{"supported", true}, {"gifts_lantern", nullptr}, {"layer", "with_later_context"}}},
      {"a refused resume hub", {phoneRule("GET", kPhoneResume, 200, {{"ok", false}})}, false,
       {{"supported", true}, {"resume_hub", nullptr}}},
  };
  for (const auto& c : cases) {
    const PartnerExchange got = read("?layer=with_later_context", {{"rules", c.rules}}, c.offline);
    EXPECT_EQ(got.status, 200) << c.name;
    // A failure must match member for member. A success row lists just the members its case is
    // about, so those are compared one at a time below.
    if (!c.reply["supported"].get<bool>()) {
      EXPECT_EQ(got.reply, c.reply) << c.name;
      continue;
    }
    for (const auto& [key, value] : c.reply.items()) EXPECT_EQ(got.reply[key], value) << c.name << ": " << key;
    // Without this check, a gifts or resume row would also pass if the route had nulled the habits
    // along with them.
    EXPECT_TRUE(got.reply["first_room_habits"].is_object() || c.reply.contains("first_room_habits")) << c.name;
  }
}

TEST_F(LongCompanionshipRoutes, TheFourWritesReachTheDayServiceAsRebuilt) {
  // This body mixes a padded title, an empty habit_id and an unknown member. The post below has
  // the title trimmed, the other two gone and author_side added, so the route builds a new body
  // and does not forward the old one.
  const PartnerExchange added = post(kRoute, R"({"op":"upsert_habit","title":" 晚安 ","habit_text":"睡前说晚安","habit_id":"","x":1})");
  ASSERT_EQ(added.reply.value("ok", false), true) << added.reply.dump();
  EXPECT_EQ(added.reply["status"], "upsert_habit");
  ASSERT_EQ(added.posts.size(), 1u);
  EXPECT_EQ(added.posts[0], (Json{{"action", "upsert_habit"}, {"author_side", "partner"}, {"title", "晚安"}, {"habit_text", "睡前说晚安"}}));
  // A new habit lands at the end of the list, and its id is assigned on the other side, so it must
  // be taken from the reply for the revision and the retirement below.
  const Json habit = added.reply["data"]["shared_habits"]["items"].back();
  const std::string habitId = habit["habit_id"];

  // Member names, the op and the stage are matched without regard to case: OP, Upsert_Gift and
  // Wrapped arrive as action, upsert_gift and wrapped.
  const PartnerExchange gift = post(kRoute, R"({"OP":"Upsert_Gift","Stage":"Wrapped","title":"明信片","draft_seed_note":"海边"})");
  ASSERT_EQ(gift.reply.value("ok", false), true) << gift.reply.dump();
  ASSERT_EQ(gift.posts.size(), 1u);
  EXPECT_EQ(gift.posts[0], (Json{{"action", "upsert_gift"}, {"author_side", "partner"}, {"stage", "wrapped"}, {"title", "明信片"},
                                 {"draft_seed_note", "海边"}}));
  const std::string giftId = gift.reply["data"]["shared_gifts"]["gifts"].back()["gift_id"];

  // The rows depend on their order and on the habit and gift created above: the checks after the
  // loop expect a habit that was first revised, then retired. The blank retired_reason is dropped
  // from the post, not sent as an empty text.
  const struct {
    const char* name;
    std::string body;
    const char* path;
    Json sent;
  } cases[] = {
      {"a revision", Json{{"op", "upsert_habit"}, {"habit_id", habitId}, {"title", "晚安"}, {"habit_text", "晚一点也说"},
                          {"revised_reason", "有时候会晚"}}.dump(),
       kPhoneHabits,
       {{"action", "upsert_habit"}, {"author_side", "partner"}, {"title", "晚安"}, {"habit_text", "晚一点也说"},
        {"habit_id", habitId}, {"revised_reason", "有时候会晚"}}},
      {"a retire without a reason", Json{{"op", "retire_habit"}, {"habit_id", habitId}, {"retired_reason", " "}}.dump(), kPhoneHabits,
       {{"action", "retire_habit"}, {"author_side", "partner"}, {"habit_id", habitId}}},
      {"a send", Json{{"op", "send_gift"}, {"gift_id", giftId}, {"finished_note", "生日快乐"}}.dump(), kPhoneGifts,
       {{"action", "send_gift"}, {"author_side", "partner"}, {"gift_id", giftId}, {"finished_note", "生日快乐"}}},
  };
  for (const auto& c : cases) {
    const PartnerExchange got = post(kRoute, c.body);
    EXPECT_EQ(got.reply.value("ok", false), true) << c.name << ": " << got.reply.dump();
    ASSERT_EQ(got.posts.size(), 1u) << c.name;
    EXPECT_EQ(got.posts[0], c.sent) << c.name;
    // The last journal entry on this path being the POST shows that it went to the right
    // document's path and that no read of that path followed it.
    EXPECT_EQ(sim.journal(c.path).back()["method"], "POST") << c.name;
  }

  // These reads go through the route again, so they check what was stored and not merely what was
  // sent. The gifted count is 2 because the world starts with one given gift and the loop sends
  // another.
  const Json after = view(kRoute, "first_room_habits")["shared_habits"]["items"].back();
  EXPECT_EQ(after["status"], "RETIRED");
  EXPECT_EQ(after["revisions"][0]["previous_text"], "睡前说晚安");
  const Json given = view(kRoute, "gifts_lantern")["shared_gifts"];
  EXPECT_EQ(given["gifted_count"], 2);
  EXPECT_EQ(given["gifts"].back()["stage"], "gifted");
  EXPECT_EQ(given["gifts"].back()["draft_seed_note"], "海边") << "the draft's first idea stays with the given gift";
}

TEST_F(LongCompanionshipRoutes, RequestsRefusedBeforeTheDayServiceIsAsked) {
  // The status tells two kinds of refusal apart. A malformed body or an unknown op gets 400, while
  // well-formed input that breaks a rule gets 200 with a sentence to show. The stopped rows come
  // out as 200 even for a malformed body, so that state is noticed before the body is parsed. The
  // title of 41 is one past the limit of 40.
  const struct {
    const char* name;
    bool offline;
    std::string body;
    int status;
    Json reply;
  } cases[] = {
      {"stopped: a malformed body gets the sentence", true, "{nope", 200, refusal(kOffline)},
      {"stopped: an unknown op too", true, R"({"op":"x"})", 200, refusal(kOffline)},
      {"malformed", false, "{nope", 400, kBadJSON},
      {"trailing data", false, R"({"op":"send_gift"} 1)", 400, kBadJSON},
      {"a member of the wrong type", false, R"({"op":"send_gift","gift_id":7})", 400, kBadJSON},
      {"empty", false, "", 400, kBadJSON},
      {"an unknown op", false, R"({"op":"delete_habit"})", 400, refusal("UNKNOWN_LONGTERM_OP")},
      {"upsert_gift may not give", false, R"({"op":"upsert_gift","stage":"gifted","title":"t","draft_seed_note":"s"})", 200,
       refusal("保存礼物草稿或包装阶段请选 draft 或 wrapped；正式送出请点送礼按钮")},
      {"a title of 41", false, R"({"op":"upsert_habit","habit_text":"x","title":")" + runes(41) + R"("})", 200,
       refusal("标题≤40字、习惯内容≤160字、修订附言≤120字")},
  };
  for (const auto& c : cases) {
    const PartnerExchange got = post(kRoute, c.body, Json::object(), c.offline);
    EXPECT_EQ(got.status, c.status) << c.name;
    EXPECT_EQ(got.reply, c.reply) << c.name;
    EXPECT_TRUE(got.posts.empty()) << c.name;
  }
  checkOtherMethodsRefused(kRoute);
}

TEST_F(LongCompanionshipRoutes, TheDayServicesRefusalsAsThePartnerReadsThem) {
  // With no identity written, the sentence falls back to the neutral pronoun TA. The identity test
  // at the end of the file expects the same sentence with the companion's own pronoun.
  EXPECT_EQ(post(kRoute, R"({"op":"send_gift","gift_id":"gf-her-given"})").reply,
            refusal("这条记录是TA亲手写下的那一页，伴侣只能修改或送出自己署名的内容哦"));
  // This code reaches the partner bare, where the author mismatch above was turned into a
  // sentence.
  EXPECT_EQ(post(kRoute, R"({"op":"retire_habit","habit_id":"nope"})").reply, refusal("HABIT_NOT_FOUND"));
  const char* send = R"({"op":"send_gift","gift_id":"g"})";
  const auto answer = [](int status, Json doc) { return phoneScenario({phoneRule("POST", kPhoneGifts, status, std::move(doc))}); };
  // The route answers 200 in all five rows, whatever status the day service gave. A 404 counts as
  // not deployed even with ok: true in its body, and an empty reason_code falls back to the
  // general rejection.
  checkAnswers(kRoute, send, {
      {"given already", answer(409, {{"ok", false}, {"reason_code", "GIFT_ALREADY_SENT"}}), 200,
       refusal("这份礼物已经正式送出，草稿与成品心意已永久留存")},
      {"the box is full", answer(409, {{"ok", false}, {"reason_code", "SHARED_GIFTS_FULL"}}), 200, refusal("共同礼物匣已满 12 件")},
      {"no code", answer(200, {{"ok", false}, {"reason_code", ""}}), 200, refusal("LONGTERM_COMPANIONSHIP_REJECTED")},
      {"not deployed", answer(404, {{"ok", true}}), 200, refusal("当前运行环境尚未启用长久相处接口")},
      {"no document", phoneScenario({phoneTextRule("POST", kPhoneGifts, 200, "busy")}), 200,
       refusal("保存长久相处互动失败，请稍后重试")},
  });
}

// The stand-in's own refusals where the real service would give them: the twelfth active habit
// and the retired one.
TEST_F(LongCompanionshipRoutes, FullAndRetiredHabitsAreRefusedByTheDayService) {
  for (int i = 0; i < 11; ++i) {
    ASSERT_EQ(post(kRoute, Json{{"op", "upsert_habit"}, {"title", "习惯" + std::to_string(i)}, {"habit_text", "x"}}.dump()).reply["ok"], true) << i;
  }
  EXPECT_EQ(post(kRoute, R"({"op":"upsert_habit","title":"再多一条","habit_text":"x"})").reply,
            refusal("活跃共同习惯已满 12 条，可以先温和收起一条旧习惯再添新的"));
  // The last item is the newest of the eleven and still active, so the first retirement succeeds
  // and the second, with the same id, meets the retired state.
  const std::string id = view(kRoute, "first_room_habits")["shared_habits"]["items"].back()["habit_id"];
  ASSERT_EQ(post(kRoute, Json{{"op", "retire_habit"}, {"habit_id", id}}.dump()).reply["ok"], true);
  EXPECT_EQ(post(kRoute, Json{{"op", "retire_habit"}, {"habit_id", id}}.dump()).reply,
            refusal("这条习惯已经温和收起，留在历史轨迹里啦"));
}

TEST(LongCompanionshipIdentity, AuthorMismatchNamesTheCompanionByItsPronoun) {
  DaySim sim;
  DesktopServer srv({.dayPort = sim.port(), .layOutBackend = true});
  // The second field is the pronoun. It has to be written before the request, since the sentence
  // expected below contains it in place of TA.
  ASSERT_TRUE(writeIdentityFile(srv.desk().wsl(), srv.desk().config().current(), {"岚", "她", ""}).ok());
  const RawResponse r = srv.request("POST", kRoute, {{"Content-Type", "application/json"}}, R"({"op":"retire_habit","habit_id":"hb-her-1"})");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(Json::parse(r.body), refusal("这条记录是她亲手写下的那一页，伴侣只能修改或送出自己署名的内容哦"));
}

}  // namespace
}  // namespace velkin
