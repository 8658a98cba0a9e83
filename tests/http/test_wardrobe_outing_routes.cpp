// The wardrobe-pocket and outing drawers over HTTP against the stand-in day service
// (sim/phone_wardrobe_outing.py): the overviews read and scrubbed, the side-by-side revisit of a
// work, the suggestion cards and the six outing writes, each checked in the stand-in's journal.
#include "http/partner_route_test.h"

namespace velkin {
namespace {

// A date of the stand-in's wardrobe and outing fixtures as it serves it today.
std::string onTheStandInsDay(const Json& fixtureText) { return standInDate(fixtureText.get<std::string>(), "2025-05-02"); }

constexpr const char* kWardrobe = "/api/v07/wardrobe-pocket";
constexpr const char* kOuting = "/api/v07/outing-places";
constexpr const char* kPhoneLists = "/api/phone/pocket/lists";
constexpr const char* kPhoneRevisit = "/api/phone/pocket/work-revisit";
// The full reply, sent with status 400, to a body that cannot be decoded into the expected shape.
// It carries the code under both error and reason, unlike refusal() below.
const Json kBadJSON = {{"ok", false}, {"error", "BAD_JSON"}, {"reason", "BAD_JSON"}};

// A refused request as the routes word it, either a sentence for the reader or a bare code. Tests
// compare the whole object, so an extra member in a reply fails them.
Json refusal(const char* reason) { return {{"ok", false}, {"reason", reason}}; }

// Fixture shared by the tests below. Requests go through srv, the server under test, and the
// journal of sim shows what that server then asked of the day service, so a test can check both
// sides of one call.
class WardrobeOutingRoutes : public PartnerRouteTest {
 protected:
  struct Reply {
    int status = 0;
    Json body;
  };

  // Sends a request and parses the reply with exceptions turned off. A reply that is not JSON
  // becomes a discarded value instead of throwing here. Tests that must search the reply's text
  // call srv.request directly.
  Reply call(const std::string& method, const std::string& target, const std::string& body = "") {
    const RawResponse r = srv.request(method, target, {{"Content-Type", "application/json"}}, body);
    return {r.status, Json::parse(r.body, nullptr, false)};
  }

  // The POST bodies the stand-in received on a path so far.
  std::vector<Json> posted(const std::string& path) const {
    std::vector<Json> bodies;
    for (const Json& entry : sim.journal(path)) {
      // The journal keeps a body as text, so it is parsed again here. That makes comparisons
      // independent of member order and spacing in what was posted.
      if (entry["method"] == "POST") bodies.push_back(Json::parse(entry["body"].get<std::string>()));
    }
    return bodies;
  }

  // Every POST the stand-in received, as {path, body}.
  std::vector<Json> writes() const {
    // Kept in journal order, because tests compare size() before and after a call and take back()
    // as the latest write.
    std::vector<Json> all;
    for (const Json& entry : sim.journal()) {
      if (entry["method"] == "POST") all.push_back({{"path", entry["path"]}, {"body", Json::parse(entry["body"].get<std::string>())}});
    }
    return all;
  }

  // A POST the route refuses (day service up or stopped) without posting anything upstream.
  struct RefusedWrite {
    const char* name;
    // Runs the case with the day service stopped. Which refusal comes back then shows whether a
    // check runs before or after the probe of the service.
    bool offline;
    std::string body;
    int status;
    Json reply;
  };
  // Taking the table by reference to an array lets N be deduced, so callers pass a table of any
  // length without its size. Each case must match in status and whole reply and must leave no POST
  // upstream.
  template <std::size_t N>
  void expectRefused(const char* route, const RefusedWrite (&cases)[N]) {
    for (const RefusedWrite& c : cases) {
      const PartnerExchange got = partnerExchange(srv, sim, Json::object(), c.offline, "POST", route, c.body);
      EXPECT_EQ(got.status, c.status) << c.name;
      EXPECT_EQ(got.reply, c.reply) << c.name;
      EXPECT_TRUE(got.posts.empty()) << c.name;
    }
  }

  void stopDayService() { srv.setDayPort(closedLoopbackPort()); }
  void startDayService() { srv.setDayPort(sim.port()); }
};

// ---- wardrobe and pocket ----

TEST_F(WardrobeOutingRoutes, TheWardrobeOverviewShowsOnlyWhatThePartnerMaySee) {
  // The raw text is searched before anything is parsed, so a private string is caught wherever it
  // turns up, even under a member that no later check names.
  const RawResponse raw = srv.request("GET", kWardrobe);
  ASSERT_EQ(raw.status, 200);
  for (const char* hidden : {"其实开衫是想等你来的那天穿的", "inst-", "只在雨夜听的曲子", "字符串的公开", "一个人去灯塔", "private_draft_count"}) {
    EXPECT_EQ(raw.body.find(hidden), std::string::npos) << hidden;
  }
  const Json reply = Json::parse(raw.body);
  EXPECT_EQ(reply["ok"], true);
  EXPECT_EQ(reply["supported"], true);
  EXPECT_EQ(reply["reason_code"], nullptr);

  const Json& wardrobe = reply["wardrobe"];
  EXPECT_EQ(wardrobe["view"], "partner_default");
  EXPECT_EQ(wardrobe["pairing_note"], nullptr);
  EXPECT_EQ(wardrobe["selection_only"], true);
  EXPECT_EQ(wardrobe["outfit"]["homewear"], (Json{{"style", "亚麻宽松家居服"}, {"item", {{"name", "亚麻家居服"}}}}));
  // An accessory with nothing to show is expected as an empty object, not as null.
  EXPECT_EQ(wardrobe["accessories"]["hairclip"], Json::object());
  EXPECT_EQ(wardrobe["season_textiles"]["blanket"]["season"], "spring_autumn");
  EXPECT_EQ(wardrobe["related_owned_items"], (Json::parse(R"([{"name":"旧围巾","acquired":"雾汀旧货摊"}])")));

  const Json& pocket = reply["pocket"];
  EXPECT_EQ(pocket["lists"]["playlist"], (Json::parse(R"([{"title":"海边的第一首歌","status":"active","shared":true}])")));
  EXPECT_EQ(pocket["lists"]["favorites"].size(), 1u) << "an entry without a title is left out";
  // The counts agree with the lists as shown: favorites counts 1, the same as the size checked
  // above, so the entry left out is not given away by its number.
  EXPECT_EQ(pocket["counts"], (Json{{"playlist", 1}, {"favorites", 1}, {"want_to_try", 2}}));
  EXPECT_EQ(pocket["partner_suggestions"], Json::array());

  // The suggested pair is the first and the last delivered version: of three versions, ver-tide-1
  // goes left and ver-tide-3 right. The middle one appears in versions alone.
  Json works = Json::parse(R"([{
      "artifact_id": "work-tide", "label": "潮汐笔记 · 第三稿",
      "left_version_id": "ver-tide-1", "right_version_id": "ver-tide-3", "version_count": 3,
      "versions": [
        {"version_id": "ver-tide-1", "share_id": "share-tide-1", "delivered_at": "2025-04-20T09:30:00+08:00"},
        {"version_id": "ver-tide-2", "share_id": "share-tide-2", "delivered_at": "2025-04-25T22:15:00+08:00"},
        {"version_id": "ver-tide-3", "share_id": "share-tide-3", "delivered_at": "2025-04-30T20:00:00+08:00"}]}])");
  for (Json& version : works[0]["versions"]) version["delivered_at"] = onTheStandInsDay(version["delivered_at"]);
  EXPECT_EQ(reply["revisitable_works"], works);

  // Reads of the state path are left out, and the rest must match in number, order and query. The
  // filter uses path, but target is what gets compared, since it includes the query and so pins
  // limit=60.
  std::vector<std::string> targets;
  for (const Json& entry : sim.journal()) {
    if (entry["path"] != "/api/phone/state") targets.push_back(entry["target"]);
  }
  EXPECT_EQ(targets, (std::vector<std::string>{"/api/phone/home/wardrobe", kPhoneLists, "/api/phone/shares?limit=60"}));
}

TEST_F(WardrobeOutingRoutes, TheWardrobeOverviewsOutcomes) {
  const Json failed = {{"ok", true}, {"supported", false}, {"wardrobe", nullptr}, {"pocket", nullptr},
                       {"revisitable_works", Json::array()}};
  // Works on a copy, so the reason code set for one case does not leak into the shared object and
  // the next case.
  const auto failure = [&failed](const char* code) {
    Json f = failed;
    f["reason_code"] = code;
    return f;
  };
  // The wardrobe read decides supported. A 404 fails even when its body says ok, while a 500 that
  // says ok counts as read and, having no data, gives a null wardrobe. Trouble with the lists or
  // the shares empties only their own part of the reply.
  const struct {
    const char* name;
    Json rules;
    bool offline = false;
    Json reply;  // the whole reply, or only the members that matter for a success
  } cases[] = {
      {"day service stopped", Json::array(), true, failure("DAY_PORT_OFFLINE")},
      {"404 even with ok true", {phoneRule("GET", "/api/phone/home/wardrobe", 404, {{"ok", true}})}, false,
       failure("WARDROBE_POCKET_API_NOT_DEPLOYED")},
      {"not a document", {phoneTextRule("GET", "/api/phone/home/wardrobe", 200, "<html>")}, false,
       failure("WARDROBE_POCKET_UNREACHABLE")},
      {"refusal with a code", {phoneRule("GET", "/api/phone/home/wardrobe", 200, {{"ok", false}, {"reason_code", "NOT_AT_HOME"}})},
       false, failure("NOT_AT_HOME")},
      {"refusal without one", {phoneRule("GET", "/api/phone/home/wardrobe", 200, {{"ok", false}})}, false,
       failure("WARDROBE_POCKET_REFUSED")},
      {"500 with ok true reads; no data, no wardrobe", {phoneRule("GET", "/api/phone/home/wardrobe", 500, {{"ok", true}})}, false,
       {{"supported", true}, {"wardrobe", nullptr}}},
      {"the lists with status 201 do not count",
       {phoneRule("GET", kPhoneLists, 201, {{"ok", true}, {"data", {{"lists", Json::object()}}}})}, false,
       {{"supported", true}, {"pocket", nullptr}}},
      {"shares that fail give no works", {phoneRule("GET", "/api/phone/shares", 503, {{"ok", true}})}, false,
       {{"supported", true}, {"revisitable_works", Json::array()}}},
      {"shares refused give no works", {phoneRule("GET", "/api/phone/shares", 200, {{"ok", false}})}, false,
       {{"supported", true}, {"revisitable_works", Json::array()}}},
      {"mode in another case reads the overview", Json::array(), false, {{"supported", true}}},
  };
  for (const auto& c : cases) {
    sim.setScenario({{"rules", c.rules}});
    // Set on every pass, because the first case stops the service and the cases after it need it
    // back.
    c.offline ? stopDayService() : startDayService();
    const Reply got = call("GET", std::string(kWardrobe) + "?mode=Revisit&artifact_id=work-tide");
    EXPECT_EQ(got.status, 200) << c.name;
    // Failures are compared whole and successes only by the members their row lists. Each row must
    // therefore carry supported, since that member picks the branch.
    if (!c.reply["supported"].get<bool>()) {
      EXPECT_EQ(got.body, c.reply) << c.name;
      continue;
    }
    EXPECT_EQ(got.body["ok"], true) << c.name;
    for (const auto& [key, value] : c.reply.items()) EXPECT_EQ(got.body[key], value) << c.name << ": " << key;
  }
  // Every request above carried mode=Revisit and a work's id. An empty journal here shows that the
  // mode is matched by case and that another spelling falls back to the overview.
  EXPECT_TRUE(sim.journal(kPhoneRevisit).empty());
}

TEST_F(WardrobeOutingRoutes, ARevisitComparesTwoDeliveredVersionsAndWithholdsTheOther) {
  // A plus sign in a query decodes to a space, so the mode arrives as " revisit " and has to be
  // trimmed before it matches.
  const Reply both = call("GET", std::string(kWardrobe) + "?mode=+revisit+&artifact_id=work-tide&left_version_id=ver-tide-1&right_version_id=ver-tide-3");
  ASSERT_EQ(both.status, 200);
  EXPECT_EQ(both.body["ok"], true);
  // Exactly ok and revisit: a comparison reply carries none of the overview's members.
  EXPECT_EQ(both.body.size(), 2u) << both.body.dump();
  const Json& revisit = both.body["revisit"];
  EXPECT_EQ(revisit["view"], "partner_default");
  EXPECT_EQ(revisit["comparison"]["changed"], true);
  EXPECT_EQ(revisit["versions"]["left"]["excerpt"], "潮水退去的时候，我在沙上写下第一行。");
  EXPECT_EQ(revisit["versions"]["right"]["version_number"], 3);
  EXPECT_EQ(revisit["versions"]["right"]["source_work_body_included"], false);

  // The left side is a delivered version and the right side, ver-tide-4, is not. The request as a
  // whole still succeeds, and only the right side is withheld.
  const RawResponse raw = srv.request("GET", std::string(kWardrobe) + "?mode=revisit&artifact_id=work-tide&left_version_id=ver-tide-2&right_version_id=ver-tide-4");
  EXPECT_EQ(raw.body.find("还没寄出的第四稿"), std::string::npos) << "an undelivered version's text reached the partner";
  // Held by value, because the parsed document is a temporary that is gone at the end of this
  // statement.
  const Json withheld = Json::parse(raw.body)["revisit"]["versions"]["right"];
  EXPECT_EQ(withheld["status"], "withheld");
  EXPECT_EQ(withheld["reason_code"], "VERSION_NOT_DELIVERED");
  EXPECT_EQ(withheld["excerpt"], nullptr);
  // Length and hash are blanked along with the excerpt, since either would still tell something
  // about the withheld text.
  EXPECT_EQ(withheld["excerpt_chars"], 0);
  EXPECT_EQ(withheld["content_sha256"], nullptr);
}

TEST_F(WardrobeOutingRoutes, RevisitIdsReachTheDayServiceFormEncodedAndItsRefusalsAreTranslated) {
  // The ids hold characters that have a meaning inside a query. If the route passed the decoded
  // values on unescaped, the & in the first would start a new parameter, the + in the second would
  // read as a space, and the = in the third would be ambiguous.
  const Reply sent = call("GET", std::string(kWardrobe) +
                                     "?mode=revisit&artifact_id=%E6%BD%AE%20%E6%B1%90%261&left_version_id=a%2Bb&right_version_id=c%3Dd");
  EXPECT_EQ(sent.body, refusal("该编号不是可并排对照的作品手稿"));
  const std::vector<Json> reads = sim.journal(kPhoneRevisit);
  ASSERT_EQ(reads.size(), 1u);
  // The space came in as %20 and goes out as +, so the route decodes and encodes again rather than
  // copying the query through. The other escapes come out as they went in.
  EXPECT_EQ(reads[0]["query"], "artifact_id=%E6%BD%AE+%E6%B1%90%261&left_version_id=a%2Bb&right_version_id=c%3Dd")
      << "decodes to 潮 汐&1, a+b, c=d";

  const struct {
    const char* name;
    const char* ids;
    Json rules;
    Json reply;
  } cases[] = {
      {"a share's id", "artifact_id=share-tide-1&left_version_id=a&right_version_id=b", Json::array(),
       refusal("该编号不是可并排对照的作品手稿")},
      {"another work's version", "artifact_id=work-tide&left_version_id=ver-tide-1&right_version_id=ver-lamp-1", Json::array(),
       refusal("所选版本不属于同一份作品")},
      {"versions the service finds equal", "artifact_id=work-tide&left_version_id=a&right_version_id=b",
       {phoneRule("GET", kPhoneRevisit, 422, {{"ok", false}, {"reason_code", "VERSIONS_NOT_DISTINCT"}})},
       refusal("左右两侧需要选择不同的历史版本")},
      {"a code it does not know", "artifact_id=w&left_version_id=a&right_version_id=b",
       {phoneRule("GET", kPhoneRevisit, 200, {{"ok", false}, {"reason_code", "ARCHIVED_SOURCE"}})}, refusal("ARCHIVED_SOURCE")},
      {"no code", "artifact_id=w&left_version_id=a&right_version_id=b",
       {phoneRule("GET", kPhoneRevisit, 200, {{"ok", false}, {"reason_code", ""}})}, refusal("WORK_REVISIT_REJECTED")},
      {"not deployed", "artifact_id=w&left_version_id=a&right_version_id=b",
       {phoneRule("GET", kPhoneRevisit, 404, {{"ok", true}})}, refusal("当前运行环境尚未启用作品旧版并排接口")},
      {"no document", "artifact_id=w&left_version_id=a&right_version_id=b",
       {phoneTextRule("GET", kPhoneRevisit, 200, "oops")}, refusal("读取作品版本对比失败，请稍后重试")},
      {"ok with no data", "artifact_id=w&left_version_id=a&right_version_id=b",
       {phoneRule("GET", kPhoneRevisit, 500, {{"ok", true}, {"data", Json::array()}})}, {{"ok", true}, {"revisit", nullptr}}},
  };
  for (const auto& c : cases) {
    sim.setScenario({{"rules", c.rules}});
    EXPECT_EQ(call("GET", std::string(kWardrobe) + "?mode=revisit&" + c.ids).body, c.reply) << c.name;
  }
}

TEST_F(WardrobeOutingRoutes, ARevisitIsRefusedBeforeTheDayServiceIsAsked) {
  // The rows follow the order of the checks: the probe of the service, then the presence of all
  // three ids, then whether the versions differ. Ids are trimmed first, so %20 counts as missing,
  // and v1 and %20v1 are the same version.
  const struct {
    const char* name;
    bool offline;
    const char* query;
    const char* reason;
  } cases[] = {
      {"stopped, without ids: the probe comes first", true, "mode=revisit", "日常服务尚未启动，暂时无法读取作品版本"},
      {"an id missing", false, "mode=revisit&artifact_id=w&left_version_id=a", "请指定作品编号与左右两个不同的版本编号"},
      {"an id blank", false, "mode=revisit&artifact_id=%20&left_version_id=a&right_version_id=b",
       "请指定作品编号与左右两个不同的版本编号"},
      {"the same version twice", false, "mode=revisit&artifact_id=w&left_version_id=v1&right_version_id=%20v1",
       "左右两侧需要选择不同的历史版本"},
  };
  for (const auto& c : cases) {
    c.offline ? stopDayService() : startDayService();
    const Reply got = call("GET", std::string(kWardrobe) + "?" + c.query);
    EXPECT_EQ(got.status, 200) << c.name;
    EXPECT_EQ(got.body, refusal(c.reason)) << c.name;
  }
  EXPECT_TRUE(sim.journal(kPhoneRevisit).empty());
}

TEST_F(WardrobeOutingRoutes, SuggestionCardsArePostedAsCheckedAndShowInTheLists) {
  // One request covers several rules of the rebuild. Member names match in any case, texts are
  // trimmed, the unknown member extra is dropped, an empty note is left out and a null card is
  // skipped, so three entries become the two cards expected below.
  const Reply saved = call("POST", kWardrobe,
                           R"({"suggestions":[{"title":" 清晨去码头 ","note":"","extra":1},null,{"Title":"一起学做挞","NOTE":" 周末 "}]})");
  ASSERT_EQ(saved.status, 200) << saved.body.dump();
  EXPECT_EQ(saved.body["ok"], true);
  EXPECT_EQ(saved.body["status"], "saved");
  EXPECT_FALSE(saved.body["data"].contains("private_draft_count")) << "the writer's deep scrub applies";
  EXPECT_EQ(posted(kPhoneLists), (std::vector<Json>{Json::parse(R"({"action":"set_partner_suggestions","suggestions":[
      {"title":"清晨去码头"},{"title":"一起学做挞","note":"周末"}]})")}));
  const Json cards = call("GET", kWardrobe).body["pocket"]["partner_suggestions"];
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(cards[1]["note"], "周末");

  // The limits count characters, not bytes. Each of these characters takes three bytes in UTF-8,
  // so the title is 180 bytes and the note 360, and a limit on bytes would refuse both.
  std::string title60, note120;
  for (int i = 0; i < 60; ++i) title60 += "海";
  for (int i = 0; i < 120; ++i) note120 += "风";
  EXPECT_EQ(call("POST", kWardrobe, Json{{"suggestions", {{{"title", title60}, {"note", note120}}}}}.dump()).body["ok"], true)
      << "60 and 120 characters pass";
  // An empty list is a valid request to clear the cards. It is still posted upstream, with an
  // empty array, and is answered with cleared instead of saved.
  EXPECT_EQ(call("POST", kWardrobe, R"({"suggestions":[]})").body["status"], "cleared");
  EXPECT_EQ(posted(kPhoneLists).back(), (Json{{"action", "set_partner_suggestions"}, {"suggestions", Json::array()}}));

  // Here the POST does reach the day service, which turns it down. A code is passed on, a missing
  // one gets the route's own default, and a 404 or a reply that is no document gets a sentence.
  const struct {
    const char* name;
    Json rule;
    Json reply;
  } upstream[] = {
      {"a refusal with a code", phoneRule("POST", kPhoneLists, 409, {{"ok", false}, {"reason_code", "TOO_MANY_SUGGESTIONS"}}),
       refusal("TOO_MANY_SUGGESTIONS")},
      {"a refusal without one", phoneRule("POST", kPhoneLists, 200, {{"ok", false}}), refusal("POCKET_SUGGESTIONS_REJECTED")},
      {"not deployed", phoneRule("POST", kPhoneLists, 404, {{"ok", true}}), refusal("当前运行环境尚未启用随身清单接口")},
      {"no document", phoneTextRule("POST", kPhoneLists, 200, "busy"), refusal("保存想试建议失败，请稍后重试")},
  };
  for (const auto& c : upstream) {
    sim.setScenario({{"rules", {c.rule}}});
    EXPECT_EQ(call("POST", kWardrobe, R"({"suggestions":[{"title":"t"}]})").body, c.reply) << c.name;
  }
}

TEST_F(WardrobeOutingRoutes, BadSuggestionsNeverReachTheDayService) {
  // One character over the limit that the test above shows to pass. The lambda runs at once and
  // its text is set between the two halves of the JSON body.
  const std::string title61 = std::string(R"({"suggestions":[{"title":")") + [] {
    std::string s;
    for (int i = 0; i < 61; ++i) s += "海";
    return s;
  }() + R"("}]})";
  // A body of the wrong shape gives 400 even while the service is stopped, so decoding comes
  // before the probe. Well-formed cards that break a rule give 200 with a sentence. The limit of
  // three applies before empty cards are dropped: a, {}, null and b count as four, though only two
  // have content.
  const RefusedWrite cases[] = {
      {"no suggestions, while stopped: decoded before the probe", true, R"({})", 400, kBadJSON},
      {"suggestions null", false, R"({"suggestions":null})", 400, kBadJSON},
      {"suggestions a string", false, R"({"suggestions":"[]"})", 400, kBadJSON},
      {"suggestions an object", false, R"({"suggestions":{"title":"t"}})", 400, kBadJSON},
      {"a card that is a number", false, R"({"suggestions":[1]})", 400, kBadJSON},
      {"a title that is a number", false, R"({"suggestions":[{"title":7}]})", 400, kBadJSON},
      {"trailing data", false, R"({"suggestions":[]} [])", 400, kBadJSON},
      {"a valid card while stopped", true, R"({"suggestions":[{"title":"t"}]})", 200, refusal("日常服务尚未启动，暂时无法保存想试小建议")},
      {"four cards, two of them empty", false, R"({"suggestions":[{"title":"a"},{},null,{"title":"b"}]})", 200,
       refusal("共同想试的小建议最多保留 3 张卡片")},
      {"a note without a title beside a valid card", false, R"({"suggestions":[{"title":"a"},{"note":"只有备注"}]})", 200,
       refusal("每张想试小建议都需要填写一个简短标题")},
      {"a title of 61 characters", false, title61, 200, refusal("建议标题请控制在 60 字以内")},
  };
  expectRefused(kWardrobe, cases);
}

// ---- outing places ----

TEST_F(WardrobeOutingRoutes, TheOutingOverviewShowsOnlySharedEntriesAndDeliveredExhibits) {
  const RawResponse raw = srv.request("GET", kOuting);
  ASSERT_EQ(raw.status, 200);
  for (const char* hidden : {"一个人坐到天黑", "有点想家", "album-private-7", "深夜独自走的那条路", "想起小时候的猫",
                             "还没寄出的第四稿", "还没想好展签", "源稿正文，不该展出"}) {
    EXPECT_EQ(raw.body.find(hidden), std::string::npos) << hidden;
  }
  const Json reply = Json::parse(raw.body);
  EXPECT_EQ(reply["supported"], true);
  EXPECT_EQ(reply["reason_code"], nullptr);
  const Json& bench = reply["bench_bookstore"];
  EXPECT_EQ(bench["view"], "partner_default");
  Json visit = Json::parse(R"({"visit_id":"visit-1","place_id":"harbor-bench","place_name":"码头长椅",
      "note":"看了一会儿归港的船","shared":true})");
  visit["visited_at"] = onTheStandInsDay("2025-04-30T17:40:00+08:00");
  EXPECT_EQ(bench["bench"]["visits"], Json::array({visit}));
  EXPECT_EQ(bench["bench"]["no_streak_score"], true);
  EXPECT_EQ(bench["bench"]["candidate_places"].size(), 4u);
  EXPECT_EQ(bench["bookstore_window"]["her_bookmarks"], Json::array({{{"book_code", "bk-cat"}, {"title", "书店的猫"}, {"shared", true},
                                                                      {"updated_at", onTheStandInsDay("2025-04-28T10:00:00+08:00")}}}));
  EXPECT_EQ(bench["bookstore_window"]["featured_slots"].size(), 3u);

  const Json& market = reply["routes_market"];
  EXPECT_EQ(market["routes"].size(), 2u);
  EXPECT_EQ(market["routes"][1]["caption"], nullptr);
  EXPECT_EQ(market["festival_market"]["her_wishes"].size(), 2u);
  EXPECT_EQ(market["festival_market"]["does_not_debit_wallet"], true);
  EXPECT_EQ(market["festival_market"]["balance_jpy"], sim.world()["wallet"]["balance"]);

  const Json& gallery = reply["gallery_blueprint"]["gallery"];
  EXPECT_EQ(gallery["available_count"], 1);
  EXPECT_EQ(gallery["withheld_count"], 2);
  // A withheld exhibit stays in the list with its id, reason and date, but both its excerpt and
  // its wall caption are null. It is one of the two that withheld_count reports.
  Json exhibit = Json::parse(R"({"exhibit_id":"ex-3","status":"withheld","reason_code":"VERSION_NOT_DELIVERED",
      "excerpt_basis":"delivered_share_text","excerpt":null,"wall_caption":null})");
  exhibit["curated_at"] = onTheStandInsDay("2025-05-01T09:10:00+08:00");
  EXPECT_EQ(gallery["exhibits"][2], exhibit);
  const Json& book = reply["gallery_blueprint"]["place_blueprints"];
  EXPECT_EQ(book["blueprint_only"], true);
  EXPECT_EQ(book["cards"][0]["author_side"], "her") << "the companion's card passes";

  // The data is a string where an object is expected. Only that section becomes null: the other
  // two are still read and the overview still counts as supported.
  sim.setScenario({{"rules", {phoneRule("GET", "/api/phone/outing/gallery-blueprint", 200, {{"ok", true}, {"data", "x"}})}}});
  const Json partly = call("GET", kOuting).body;
  EXPECT_EQ(partly["supported"], true);
  EXPECT_EQ(partly["gallery_blueprint"], nullptr);
  EXPECT_TRUE(partly["routes_market"].is_object());
  // With the service stopped, the reply still names all three sections, each as null, so its shape
  // is the same as on success.
  stopDayService();
  EXPECT_EQ(call("GET", kOuting).body, (Json{{"ok", true}, {"supported", false}, {"reason_code", "DAY_PORT_OFFLINE"},
                                             {"bench_bookstore", nullptr}, {"routes_market", nullptr},
                                             {"gallery_blueprint", nullptr}}));
}

TEST_F(WardrobeOutingRoutes, TheSixOutingWritesReachTheDayServiceAsRebuilt) {
  // The sent body is compared whole, so it shows both what the route drops and what it adds. A tip
  // on a window note and the slot or stall on a clearing are dropped, as is a blank blueprint_id,
  // which makes the blueprint a new one. The author_side is added by the route. The op is trimmed
  // and matched in any case.
  const struct {
    const char* name;
    std::string body;
    const char* path;
    Json sent;
  } cases[] = {
      {"a window note without a slot writes slot 0", R"({"op":"set_window_note","note":" 雨天读正好 ","tip":"x"})",
       "/api/phone/outing/bench-bookstore", {{"action", "set_partner_window_note"}, {"slot_index", 0}, {"note", "雨天读正好"}}},
      {"a window note on slot 2", R"({"OP":" Set_Window_Note ","Slot_Index":2,"note":"猫"})", "/api/phone/outing/bench-bookstore",
       {{"action", "set_partner_window_note"}, {"slot_index", 2}, {"note", "猫"}}},
      {"clearing it sends the action alone", R"({"op":"clear_window_note","slot_index":1,"note":"x"})",
       "/api/phone/outing/bench-bookstore", {{"action", "clear_partner_window_note"}}},
      {"a market tip in upper case", R"({"op":"SET_MARKET_TIP","stall_code":" stall-lantern ","tip":"先看灯笼"})",
       "/api/phone/outing/routes-market", {{"action", "set_partner_market_tip"}, {"stall_code", "stall-lantern"}, {"tip", "先看灯笼"}}},
      {"clearing the tip", R"({"op":"clear_market_tip","stall_code":"stall-lantern"})", "/api/phone/outing/routes-market",
       {{"action", "clear_partner_market_tip"}}},
      {"a new blueprint", R"({"op":"upsert_blueprint","title":" 屋顶菜园 ","sketch_note":"木箱和番茄","intended_use":"夏天摘菜","blueprint_id":" "})",
       "/api/phone/outing/gallery-blueprint",
       {{"action", "upsert_blueprint"}, {"title", "屋顶菜园"}, {"sketch_note", "木箱和番茄"}, {"intended_use", "夏天摘菜"},
        {"author_side", "partner"}}},
  };
  for (const auto& c : cases) {
    // Counted on every pass, so the size check below proves that each operation caused exactly one
    // POST.
    const std::size_t before = writes().size();
    const Reply got = call("POST", kOuting, c.body);
    EXPECT_EQ(got.status, 200) << c.name;
    EXPECT_EQ(got.body["ok"], true) << c.name << ": " << got.body.dump();
    const std::vector<Json> all = writes();
    ASSERT_EQ(all.size(), before + 1) << c.name;
    EXPECT_EQ(all.back(), (Json{{"path", c.path}, {"body", c.sent}})) << c.name;
  }

  // One card comes from the fixture and one from the last case above, so the new blueprint is at
  // index 1.
  const Json book = call("GET", kOuting).body["gallery_blueprint"]["place_blueprints"]["cards"];
  ASSERT_EQ(book.size(), 2u);
  // The request that created the card sent no id, so it is read back from the overview. Sending it
  // again makes the next upsert change this card instead of adding one.
  const std::string id = book[1]["blueprint_id"];
  ASSERT_EQ(call("POST", kOuting, Json{{"op", "upsert_blueprint"}, {"blueprint_id", id}, {"title", "屋顶小菜园"},
                                       {"sketch_note", "木箱"}, {"intended_use", "摘菜"}}.dump()).body["ok"], true);
  ASSERT_EQ(call("POST", kOuting, Json{{"op", "archive_blueprint"}, {"blueprint_id", id}}.dump()).body["ok"], true);
  const std::vector<Json> all = writes();
  // The last two writes are the edit and then the archiving, so the edit is the second from the
  // end. Both must carry the id that was read back.
  EXPECT_EQ(all[all.size() - 2]["body"]["blueprint_id"], id);
  EXPECT_EQ(all.back()["body"], (Json{{"action", "archive_blueprint"}, {"blueprint_id", id}, {"author_side", "partner"}}));
  // Archiving changes the status and leaves the card in the list at the same index, with the title
  // from the edit.
  const Json after = call("GET", kOuting).body["gallery_blueprint"]["place_blueprints"]["cards"][1];
  EXPECT_EQ(after["title"], "屋顶小菜园");
  EXPECT_EQ(after["status"], "ARCHIVED");
}

TEST_F(WardrobeOutingRoutes, OutingRefusals) {
  // One character over the limit of 40 that the refusal names.
  const std::string title41 = [] {
    std::string s;
    for (int i = 0; i < 41; ++i) s += "灯";
    return s;
  }();
  // Slots count from 0 in the request but from 1 in the sentence, so slot 3 would be a fourth. A
  // slot of the wrong type gives 400, one out of range gives 200 with a sentence. An unknown op
  // gives 400 only while the service is up: stopped, the probe answers first. A malformed body is
  // refused even before that.
  const RefusedWrite cases[] = {
      {"slot 3", false, R"({"op":"set_window_note","slot_index":3,"note":"n"})", 200, refusal("请选择第 1 至第 3 格橱窗展位")},
      {"slot -1", false, R"({"op":"set_window_note","slot_index":-1,"note":"n"})", 200, refusal("请选择第 1 至第 3 格橱窗展位")},
      {"slot 1.5", false, R"({"op":"set_window_note","slot_index":1.5,"note":"n"})", 400, kBadJSON},
      {"slot as text", false, R"({"op":"set_window_note","slot_index":"1","note":"n"})", 400, kBadJSON},
      {"an op that is no string", false, R"({"op":3})", 400, kBadJSON},
      {"an empty note", false, R"({"op":"set_window_note","note":"  "})", 200, refusal("请写下一句橱窗共读短笺")},
      {"a tip without a stall", false, R"({"op":"set_market_tip","tip":"t"})", 200, refusal("请选择集市摊位并写下一句逛集小贴士")},
      {"a title of 41 characters", false,
       Json{{"op", "upsert_blueprint"}, {"title", title41}, {"sketch_note", "s"}, {"intended_use", "u"}}.dump(), 200,
       refusal("名称≤40字、草图≤160字、用途≤120字")},
      {"a blueprint without a use", false, R"({"op":"upsert_blueprint","title":"t","sketch_note":"s"})", 200,
       refusal("请填好新地点名称、画面草图与打算用来做什么")},
      {"archiving without an id", false, R"({"op":"archive_blueprint"})", 200, refusal("请指定要收起的新地点草图编号")},
      {"an unknown operation", false, R"({"op":"paint_wall"})", 400, refusal("UNKNOWN_OUTING_OP")},
      {"an unknown operation while stopped", true, R"({"op":"paint_wall"})", 200, refusal("日常服务尚未启动，暂时无法保存户外互动")},
      {"a malformed body while stopped", true, R"({"op":)", 400, kBadJSON},
  };
  expectRefused(kOuting, cases);
}

TEST_F(WardrobeOutingRoutes, TheDayServicesBlueprintRefusalsReadAsSentences) {
  // The card belongs to the companion, so the request is turned down and the card stays active. It
  // still counts towards the limit tested next.
  const Json mismatch = call("POST", kOuting, R"({"op":"archive_blueprint","blueprint_id":"bp-her-1"})").body;
  EXPECT_EQ(mismatch, refusal("这张新地点草图是TA画的那一页，伴侣只能改自己署名的卡片哦"));
  // One card is active already, so these five bring the number to six. The request after the loop
  // would make a seventh and is refused.
  for (int i = 0; i < 5; ++i) {
    const Json added = call("POST", kOuting, Json{{"op", "upsert_blueprint"}, {"title", "角落 " + std::to_string(i)},
                                                  {"sketch_note", "s"}, {"intended_use", "u"}}.dump()).body;
    ASSERT_EQ(added["ok"], true) << i << ": " << added.dump();
  }
  EXPECT_EQ(call("POST", kOuting, R"({"op":"upsert_blueprint","title":"第七张","sketch_note":"s","intended_use":"u"})").body,
            refusal("活跃新地点草图已满 6 张，可以先收起一张旧草图再添新的"));
  // Each rule covers one path, so the two calls below fail differently: a refusal without a code
  // gets the route's default code, and a 404 gets the sentence for a missing interface although
  // its body says ok.
  sim.setScenario({{"rules", {phoneRule("POST", "/api/phone/outing/routes-market", 200, {{"ok", false}}),
                              phoneRule("POST", "/api/phone/outing/bench-bookstore", 404, {{"ok", true}})}}});
  EXPECT_EQ(call("POST", kOuting, R"({"op":"clear_market_tip"})").body, refusal("OUTING_PLACES_REJECTED"));
  EXPECT_EQ(call("POST", kOuting, R"({"op":"clear_window_note"})").body, refusal("当前运行环境尚未启用房间外日常接口"));
}

TEST_F(WardrobeOutingRoutes, OtherMethodsAreNotAllowed) {
  const Json notAllowed = {{"ok", false}, {"reason", "METHOD_NOT_ALLOWED"}};
  // Naming std::pair on the first element fixes the type of the list, so the others can be plain
  // braces. Both routes are tried with PUT and one further method.
  for (const auto& [method, target] : {std::pair{"PUT", kWardrobe}, {"DELETE", kWardrobe}, {"PUT", kOuting}, {"PATCH", kOuting}}) {
    const Reply got = call(method, target, "{}");
    EXPECT_EQ(got.status, 405) << method << " " << target;
    EXPECT_EQ(got.body, notAllowed) << method << " " << target;
  }
  // The refusal comes before any work is done: none of these requests led to a POST upstream.
  EXPECT_TRUE(writes().empty());
}

}  // namespace
}  // namespace velkin
