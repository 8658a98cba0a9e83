// The street-and-yard and elastic-play routes over HTTP against the stand-in day service: how each
// reads and fails, what the partner sees of the street and the playful days, writes reaching the
// day service and showing in the next read, the day service's answers to a write, and the
// refusals that never reach it. Each case is a scenario, a request, the reply and the journal.
#include "common/text.h"
#include "http/partner_route_test.h"
#include "support/v04_private_names.h"

#include <re2/re2.h>

namespace velkin {
namespace {

constexpr const char* kNeighborhoodRoute = "/api/v07/v04-neighborhood";
constexpr const char* kElasticPlayRoute = "/api/v07/v04-elastic-play";
constexpr const char* kNeighborhood = "/api/phone/v04/neighborhood";
constexpr const char* kElasticPlay = "/api/phone/v04/elastic-play";

// A scenario of one rule: the path answers with this status and document.
Json answer(const char* method, const char* path, int status, Json json) {
  return phoneScenario({phoneRule(method, path, status, std::move(json))});
}

// What differs between the two routes, so that one test body can serve both. The strings are
// pointers to literals, which live as long as the program, so nothing here is owned.
struct Family {
  const char* route;
  const char* phonePath;
  const char* member;
  // The code for a day service that gives no usable answer. A read also falls back to it when the
  // service says ok false without a reason_code.
  const char* unavailable;
  // The reason given for a write whose answer cannot be used, such as a 404 or text that is not
  // JSON. A closed port gives a different sentence, the one in offlineWrite.
  const char* notDeployed;
  // The reason of last resort for a refused write, used when the day service sends neither a code
  // nor a reason.
  const char* rejected;
  // It has to pass the route's own checks, or the request would be refused before the day service
  // could give the answer under test.
  const char* write;  // an operation the stand-in takes
  Json (*view)(Json members);  // the partner view of a document of these members, as the writer sends it
};

Json streetView(Json members) {
  members.update({{"view", "partner_default"}, {"private_text_included", false}});
  return members;
}
// private_two_phrasings, stamped by the scrubber, never leaves the partner-safe writer.
Json playView(Json members) {
  // The two_phrasings stub with no drafts and both withheld_private flags are expected even for a
  // document that never mentioned phrasings: {"lane": 1} comes back with five members.
  members.update({{"view", "partner_default"},
                  {"private_text_included", false},
                  {"two_phrasings", {{"drafts", Json::array()}, {"withheld_private", true}}},
                  {"withheld_private", true}});
  return members;
}

// Entries fill Family by position, and as the first seven fields are all strings, two swapped ones
// would compile and show up only as failing cases. A route added here joins the loops over reads,
// offline writes and write answers.
const Family kFamilies[] = {
    {kNeighborhoodRoute, kNeighborhood, "neighborhood", "V04_NEIGHBORHOOD_UNAVAILABLE",
     "当前运行环境尚未部署或暂不可达 0.4 街区院子接口", "V04_NEIGHBORHOOD_REJECTED",
     R"({"op":"set_local_weather","weather":"clear"})", streetView},
    {kElasticPlayRoute, kElasticPlay, "elastic_play", "V04_ELASTIC_PLAY_UNAVAILABLE",
     "当前运行环境尚未部署或暂不可达 0.4 弹性日常玩心接口", "V04_ELASTIC_PLAY_REJECTED",
     R"({"op":"teach_scoped_preference","scope":"work_revision","instruction":"只提建议"})", playView},
};

Json offlineWrite(const Family& f) {
  return {{"ok", false}, {"supported", false}, {"reason_code", f.unavailable}, {"reason", "日常后台尚未就绪，请稍后再试"}};
}

class NeighbourhoodV04Routes : public PartnerRouteTest {};

TEST_F(NeighbourhoodV04Routes, ReadingAndItsFailures) {
  for (const Family& f : kFamilies) {
    SCOPED_TRACE(f.route);
    // A failed read still says ok true and signals the failure through supported false and a code.
    // It has no data member, only the family's own key set to null.
    const auto failure = [&f](const std::string& code) {
      return Json{{"ok", true}, {"supported", false}, {"reason_code", code}, {f.member, nullptr}};
    };
    const auto shown = [&f](const Json& view) {
      return Json{{"ok", true}, {"supported", true}, {f.member, view}, {"data", view}};
    };
    // The 200 opening and 200 closing brackets balance, so the text is well-formed and its depth
    // is the point of the case. It has a name so that the pointer from c_str() stays valid through
    // the checkReads call below.
    const std::string tooDeep = std::string(200, '[') + std::string(200, ']');
    // The HTTP status outranks the body, so a 404 fails even with ok true, and ok must be a real
    // boolean: the text "true" fails too. Only reason_code is taken over as the code; a lone
    // reason gives the family's own. data becomes the view only when it is an object, so for
    // {"data": [1]} the whole answer does, its ok and data included. The {1} in these documents is
    // a list of one number, whereas {{"lane", 1}} is an object.
    checkReads(f.route, {
        {"port closed", Json::object(), true, failure(f.unavailable)},
        {"404 with ok true", answer("GET", f.phonePath, 404, {{"ok", true}, {"data", Json::object()}}), false,
         failure(f.unavailable)},
        {"not JSON", phoneScenario({phoneTextRule("GET", f.phonePath, 200, "<html>")}), false, failure(f.unavailable)},
        {"nested past the limit", phoneScenario({phoneTextRule("GET", f.phonePath, 200, tooDeep.c_str())}), false,
         failure(f.unavailable)},
        {"ok false with its code", answer("GET", f.phonePath, 200, {{"ok", false}, {"reason_code", "STREET_ASLEEP"}}), false,
         failure("STREET_ASLEEP")},
        {"ok false without a code", answer("GET", f.phonePath, 200, {{"ok", false}, {"reason", "睡了"}}), false,
         failure(f.unavailable)},
        {"ok as the text true", answer("GET", f.phonePath, 200, {{"ok", "true"}, {"data", Json::object()}}), false,
         failure(f.unavailable)},
        {"with data", answer("GET", f.phonePath, 200, {{"ok", true}, {"data", {{"lane", 1}, {"raw_prompt", "p"}}}}), false,
         shown(f.view({{"lane", 1}}))},
        {"without data: the whole answer", answer("GET", f.phonePath, 200, {{"ok", true}, {"status", "fresh"}, {"lane", 1}}),
         false, shown(f.view({{"ok", true}, {"status", "fresh"}, {"lane", 1}}))},
        {"data as a list: the whole answer", answer("GET", f.phonePath, 200, {{"ok", true}, {"data", {1}}}), false,
         shown(f.view({{"ok", true}, {"data", {1}}}))},
    });
    checkOtherMethodsRefused(f.route);
  }
}

// The stand-in's street holds what the partner must not see; none of it comes through, and what
// the strip draws does.
TEST_F(NeighbourhoodV04Routes, TheStreetAsThePartnerSeesIt) {
  // Drizzle, and the companion out on its walk: the journey turns back in the rain.
  const Json street = viewAndData(kNeighborhoodRoute, "neighborhood", {{"world_weather", "drizzle"}, {"stage_walk", true}});
  // Read after viewAndData has been given the weather and walk settings, so that both documents
  // describe the same world and can be compared.
  const Json told = sim.get("/api/phone/v04/neighborhood")["data"];  // the stand-in's own document
  // Comparing with an empty list, rather than testing for emptiness, makes a failure print the
  // names that were found.
  EXPECT_EQ(labelledNamesIn(street, {&kV04PrivateNames, &kV04NeighborhoodPrivateNames, &kV04ShelfPrivateNames}),
            std::vector<std::string>{});
  EXPECT_EQ(street["view"], "partner_default");
  EXPECT_EQ(street["private_text_included"], false);
  for (const char* gone : {"inner_errand", "subject_mood", "unshared_sketches"}) {
    EXPECT_EQ(street.dump().find(gone), std::string::npos) << gone;
  }
  EXPECT_EQ(street["weather_and_ground"]["weather"], "drizzle");
  EXPECT_EQ(street["weather_and_ground"]["ground_by_place"]["street_corner"], told["weather_and_ground"]["ground_by_place"]["street_corner"]);
  EXPECT_EQ(street["courtyard"]["drying_rack"]["items"][0]["spot_id"], "porch_hook");

  const Json& cards = street["crafts"]["cards"];
  // ASSERT stops the test here, because reading past the end of a const JSON array is undefined
  // and could bring down the whole run.
  ASSERT_EQ(cards.size(), 3u);
  EXPECT_EQ(cards[0]["inscribed_text"], "屋檐下的水珠排成一行");
  // Comparing the whole object proves that nothing besides these four members is left: the private
  // card keeps its id and title, and its text gives way to a flag.
  EXPECT_EQ(cards[1], (Json{{"card_id", "card-2"}, {"title", "写给自己的"}, {"shared_or_displayed", false},
                            {"inscribed_text_withheld", true}}));
  EXPECT_EQ(cards[2]["inscribed_text"], "秋天的味道") << "displayed though not shared";
  EXPECT_EQ(street["crafts"]["blank_paper_units"], 6);

  ASSERT_EQ(street["place_booklets"].size(), 1u) << "the private booklet and the one with private notes are left out";
  const Json& booklet = street["place_booklets"][0];
  EXPECT_EQ(booklet["count"], 2);
  EXPECT_EQ(booklet["visible_count"], 2);
  EXPECT_EQ(booklet["entries"][0]["entry_id"], "e-1");
  EXPECT_EQ(booklet["entries"][1]["entry_id"], "e-4");

  const Json& shelf = street["concern_tinted_shelf"];
  ASSERT_EQ(shelf["shelf_books"].size(), 3u);
  EXPECT_EQ(shelf["shelf_books"][0], (Json{{"title", "雨天读的小诗"}, {"public_blurb", "适合坐在窗边慢慢翻"}}));
  EXPECT_EQ(shelf["shelf_books"][2], "旧城地图册");
  EXPECT_EQ(shelf.dump().find("四十层之下"), std::string::npos) << "the entry 40 levels down is cut off";

  const Json& keeper = street["bookstore"]["shopkeeper_life"];
  EXPECT_EQ(keeper["shopkeeper_name"], "老周");
  EXPECT_FALSE(keeper.contains("ledger_private_total"));
  EXPECT_FALSE(keeper.contains("mood_score"));
  ASSERT_EQ(keeper["heard_rumors"].size(), 2u);
  EXPECT_FALSE(keeper["heard_rumors"][0].contains("source_phone"));
  EXPECT_EQ(keeper["heard_rumors"][0]["verified_firsthand"], true);
  EXPECT_FALSE(keeper["card_spot_suggestions"][0].contains("internal_score"));
  EXPECT_EQ(keeper["remembered_interactions"][0], (Json{{"kind", "card_left"}, {"ref_id", "card-1"},
                                                        {"note_cn", "留过一张雨天的卡片"},
                                                        {"at", standInDate("2025-10-12T18:00:00+08:00", "2025-10-15")}}));

  const Json& journey = street["journey"];
  const std::string where = told["journey"]["transit_location_cn"];
  // This guard also keeps the substr below from throwing: with more than 80 characters left after
  // trimming, find_first_not_of must find one and cannot return npos.
  ASSERT_GT(runeCount(trimmed(where)), 80u) << "the stand-in's way must be longer than the cut";
  // The limit counts characters, not bytes. A common Chinese character takes three bytes in UTF-8,
  // so a cut at 80 bytes would leave far fewer and could split one.
  EXPECT_EQ(runeCount(journey["transit_location_cn"].get<std::string>()), 80u);
  EXPECT_TRUE(where.substr(where.find_first_not_of(' ')).starts_with(journey["transit_location_cn"].get<std::string>()))
      << "trimmed and cut";
  EXPECT_FALSE(journey.contains("active_route_sheltered")) << "\"yes\" is no boolean";
  EXPECT_EQ(journey["halt_reason"], "weather_turnback");

  const Json& season = street["environment"]["season_ecology"];
  EXPECT_EQ(season["season"], sim.world()["season"]["code"]);
  EXPECT_FALSE(season.contains("daylight_note_cn")) << "private-looking";
  const Json& festival = street["public_life"]["seasonal_festival"];
  EXPECT_EQ(festival["phase"], "residual_traces");
  // Two plain strings in one pair of braces make a list of two; with double braces they would
  // become an object with one key.
  EXPECT_EQ(festival["residue_objects"], (Json{"彩纸屑", "纸风车"}));
  const Json& plants = street["courtyard"]["plants"];
  EXPECT_EQ(plants[0]["leaf_count"], 7);
  EXPECT_EQ(plants[0]["seasonal_state"], "leafy");
  EXPECT_FALSE(plants[0].contains("public_care_note_cn"));
  EXPECT_FALSE(plants[1].contains("leaf_count")) << "-1 leaves";
  EXPECT_EQ(street["potted_plant"]["leaf_count"], 5);
  EXPECT_EQ(street["second_resident"]["coasters"].size(), 2u);
  EXPECT_EQ(street["shared_shelf"]["tools"][1]["due_at"], standInDate("2025-10-15T18:00:00+08:00", "2025-10-15"));
  EXPECT_EQ(street["roadblocks"][1]["blocked"], true);
  EXPECT_EQ(street["public_notices"][0]["roadblock_edge"], "riverside_steps");
}

TEST_F(NeighbourhoodV04Routes, ThePlayfulDaysAsThePartnerSeesThem) {
  const Json play = viewAndData(kElasticPlayRoute, "elastic_play");
  EXPECT_EQ(labelledNamesIn(play, {&kV04PrivateNames, &kV04ElasticPrivateNames}), std::vector<std::string>{});
  // Counts are on the list as well as texts: hidden_annotation_count and waiting_count would tell
  // the partner that something is being kept back.
  for (const char* gone : {"private_two_phrasings", "private_drafts", "inner_plan", "hidden_annotation_count",
                           "imagined_reply_cn", "waiting_count", "candidate_a"}) {
    EXPECT_EQ(play.dump().find(gone), std::string::npos) << gone;
  }
  EXPECT_FALSE(play.contains("active_concerns"));
  EXPECT_EQ(play["two_phrasings"], (Json{{"selected_tone", "gentle"}, {"drafts", Json::array()}, {"withheld_private", true}}));
  EXPECT_EQ(play["withheld_private"], true);

  const Json& surprises = play["prepared_surprises"];
  EXPECT_EQ(surprises["visible_count"], 2);
  EXPECT_EQ(surprises["items"][0], (Json{{"surprise_id", "sur-offered"}, {"status", "offered"}, {"kind", "small_gift"},
                                        {"offered_at", standInDate("2025-10-14T10:00:00+08:00", "2025-10-15")},
                                        {"invite_hint", "攒了一点小东西想拿给你看，现在有空拆开吗？"},
                                        {"content_withheld", true}}));
  EXPECT_EQ(surprises["items"][1]["content_cn"], "屋檐滴答，像在数我们的步子");

  EXPECT_EQ(play["shared_notebook"]["head_revision"], 7);
  EXPECT_EQ(play["shared_notebook"]["entries"].size(), 3u);
  ASSERT_EQ(play["personal_projects"].size(), 1u);
  const Json& project = play["personal_projects"][0];
  EXPECT_EQ(project["entries"].size(), 2u);
  EXPECT_EQ(project["entries"][1]["place_id"], "");
  EXPECT_EQ(project["world_fact_authority"], false);
  EXPECT_EQ(project["next_step_cn"], "下一页写旧石桥");

  EXPECT_EQ(play["distinct_annotations"]["visible_count"], 2);
  EXPECT_EQ(play["distinct_annotations"]["items"][1]["noticed_detail_cn"], "第三行的停顿很像下雨");
  EXPECT_EQ(play["distinct_annotations"]["items"][1]["page"], 3);
  ASSERT_EQ(play["distinct_annotation_pairs"].size(), 1u);
  EXPECT_EQ(play["distinct_annotation_pairs"][0]["subject"]["noticed_detail_cn"], "渡口两个字写得很用力");

  const Json& direction = play["day_direction"];
  EXPECT_EQ(direction["count"], 2);
  EXPECT_EQ(direction["optional_directions"].size(), 2u);
  // The second note is expected with its author " " and author_side "Partner" just so: a blank or
  // capitalised author neither hides a note nor gets tidied.
  EXPECT_EQ(direction["preserved_work_notes"], (Json{{{"note_id", "wn-1"}, {"text", "停在了旧伞那一段"}, {"shared", true}},
                                                     {{"note_id", "wn-2"}, {"text", "你说先写伞"}, {"author", " "},
                                                      {"author_side", "Partner"}}}));
  EXPECT_EQ(play["preserved_work_notes"].size(), 1u);
  EXPECT_EQ(play["admin_world_edits"][0]["subject_opinion_cn"], "一开始不习惯，后来觉得读书更方便了");
  EXPECT_FALSE(play["grounded_alternatives"][0].contains("private_reason"));
  EXPECT_EQ(play["temporary_game"]["turns"].size(), 3u);
  EXPECT_EQ(play["scoped_preferences"].size(), 2u);
}

TEST_F(NeighbourhoodV04Routes, WritesReachTheDayServiceAndShowInTheNextRead) {
  PartnerExchange got =
      post(kNeighborhoodRoute, R"({"op":"set_roadblock","route_id":"Open_Shortcut","blocked":true,"reason":"地面修整"})");
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(got.reply["ok"], true);
  EXPECT_EQ(got.reply["status"], "ROADBLOCK_SET");
  EXPECT_EQ(got.reply["neighborhood"], got.reply["data"]);
  ASSERT_EQ(got.posts.size(), 1u);
  // The default turns a missing key into an empty string, which fails the pattern below with a
  // readable message instead of throwing. The key found is then put into the exact comparison,
  // since its digits cannot be known beforehand.
  const std::string key = got.posts[0].value("operation_key", "");
  EXPECT_TRUE(RE2::FullMatch(key, R"(desk-v04nb-set_roadblock-\d+)")) << key;
  EXPECT_EQ(got.posts[0], (Json{{"action", "set_roadblock"}, {"route_id", "open_shortcut"}, {"blocked", true},
                                {"reason", "地面修整"}, {"operation_key", key}}));
  EXPECT_EQ(got.reply["neighborhood"]["roadblocks"][0]["blocked"], true);
  EXPECT_FALSE(got.reply["neighborhood"]["weather_and_ground"].contains("moisture_pct")) << "the write's view is scrubbed";

  got = post(kNeighborhoodRoute, R"({"op":"set_local_weather","weather":"rain","airflow":"strong","season":"Winter",
                                     "operation_key":"ui-weather-1"})");
  EXPECT_EQ(got.posts.at(0)["operation_key"], "ui-weather-1");
  // Read without scenario settings, so the street still holds what the writes above changed.
  const Json street = viewAndData(kNeighborhoodRoute, "neighborhood");
  EXPECT_EQ(street["weather_and_ground"]["weather"], "rain");
  EXPECT_EQ(street["environment"]["season_ecology"]["season"], "winter");
  EXPECT_EQ(street["roadblocks"][0]["reason"], "地面修整");

  got = post(kElasticPlayRoute, R"({"op":"append_shared_notebook","text":"旧伞的主人","expected_head_revision":7})");
  EXPECT_EQ(got.reply["ok"], true) << got.reply.dump();
  EXPECT_EQ(got.reply["elastic_play"]["shared_notebook"]["head_revision"], 8);
  // The line above moved the notebook from 7 to 8, so expecting 7 again is out of date. The day
  // service refuses it, and the partner gets REVISION_CONFLICT at status 200.
  got = post(kElasticPlayRoute, R"({"op":"append_shared_notebook","text":"晚了一步","expected_head_revision":7})");
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(got.reply, (Json{{"ok", false}, {"reason", "REVISION_CONFLICT"}, {"reason_code", "REVISION_CONFLICT"}}));
  // One post shows that the refusal came from the day service, not from the route, and that the
  // route did not try again.
  EXPECT_EQ(got.posts.size(), 1u);

  got = post(kElasticPlayRoute, R"({"op":"respond_prepared_surprise","surprise_id":"sur-offered","decision":"reveal"})");
  EXPECT_EQ(got.reply["status"], "REVEALED");
  const Json play = viewAndData(kElasticPlayRoute, "elastic_play");
  EXPECT_EQ(play["prepared_surprises"]["items"][0]["content_cn"], "一张手绘的书店门口") << "revealed, shown whole";
  EXPECT_EQ(play["shared_notebook"]["entries"].back()["text"], "旧伞的主人");
}

TEST_F(NeighbourhoodV04Routes, RefusalsNeverReachTheDayService) {
  const char* neighbourhood = "私人铭写、小册记录与主体亲自出行属于TA自己的动作，伴侣端不代为写入";
  const char* play = "悄悄准备小惊喜、私下草拟两种说法与今日方向属于TA自己的私人空间，伴侣端不代为写入";
  const auto companionOnly = [](const char* code, const char* detail) {
    return Json{{"ok", false}, {"reason", code}, {"detail", detail}};
  };
  // The 403 rows are recognised by the operation's name alone: start_journey has no other member,
  // and Advance_Journey comes through action with capitals. Unknown names get 400, as does a known
  // operation with a bad value. The last row has a valid summary and is still refused, for the
  // mere presence of subject_opinion_cn.
  checkRefusals({
      {kNeighborhoodRoute, R"({"op":"cut_paper"})", 403, companionOnly("SUBJECT_V04_NEIGHBORHOOD_FORBIDDEN", neighbourhood)},
      {kNeighborhoodRoute, R"({"op":"inscribe_card","text":"x"})", 403,
       companionOnly("SUBJECT_V04_NEIGHBORHOOD_FORBIDDEN", neighbourhood)},
      {kNeighborhoodRoute, R"({"op":"start_journey"})", 403, companionOnly("SUBJECT_V04_NEIGHBORHOOD_FORBIDDEN", neighbourhood)},
      {kNeighborhoodRoute, R"({"action":"Advance_Journey"})", 403,
       companionOnly("SUBJECT_V04_NEIGHBORHOOD_FORBIDDEN", neighbourhood)},
      {kNeighborhoodRoute, R"({"op":"write_place_booklet"})", 403,
       companionOnly("SUBJECT_V04_NEIGHBORHOOD_FORBIDDEN", neighbourhood)},
      {kNeighborhoodRoute, R"({"op":"open_bookstore"})", 400, {{"ok", false}, {"reason", "UNKNOWN_V04_NEIGHBORHOOD_OP"}}},
      {kNeighborhoodRoute, R"({"op":"set_roadblock","route_id":"open_shortcut","blocked":"yes"})", 400,
       {{"ok", false}, {"reason", "INVALID_BLOCKED_BOOL"}}},
      {kElasticPlayRoute, R"({"op":"prepare_surprise","title":"x"})", 403, companionOnly("SUBJECT_ELASTIC_PLAY_FORBIDDEN", play)},
      {kElasticPlayRoute, R"({"op":"offer_surprise"})", 403, companionOnly("SUBJECT_ELASTIC_PLAY_FORBIDDEN", play)},
      {kElasticPlayRoute, R"({"op":"draft_two_phrasings"})", 403, companionOnly("SUBJECT_ELASTIC_PLAY_FORBIDDEN", play)},
      {kElasticPlayRoute, R"({"op":"set_day_direction","mode":"rest"})", 403,
       companionOnly("SUBJECT_ELASTIC_PLAY_FORBIDDEN", play)},
      {kElasticPlayRoute, R"({"op":"grade_annotation"})", 400, {{"ok", false}, {"reason", "UNKNOWN_V04_ELASTIC_PLAY_OP"}}},
      {kElasticPlayRoute, R"({"op":"note_admin_world_change","change_summary_cn":"长椅挪了","subject_opinion_cn":null})", 403,
       {{"ok", false}, {"reason", "FORBIDDEN_ACTOR_SIDE"}, {"detail", "房间改动的感受只能由TA本人补写，伴侣端不能代为署名。"}}},
  });
  // The journals are read before the loop below, which posts writes that pass the route's checks.
  EXPECT_TRUE(sim.journal(kNeighborhood).empty());
  EXPECT_TRUE(sim.journal(kElasticPlay).empty());
  for (const Family& f : kFamilies) {
    EXPECT_EQ(post(f.route, f.write, Json::object(), true).reply, offlineWrite(f)) << f.route;
  }
}

TEST_F(NeighbourhoodV04Routes, TheDayServicesAnswersToAWrite) {
  for (const Family& f : kFamilies) {
    SCOPED_TRACE(f.route);
    const auto refused = [](Json reason, Json code) { return Json{{"ok", false}, {"reason", reason}, {"reason_code", code}}; };
    const Json unreachable = {{"ok", false}, {"supported", false}, {"reason_code", f.unavailable}, {"reason", f.notDeployed}};
    const auto says = [&f](int status, Json doc) { return answer("POST", f.phonePath, status, std::move(doc)); };
    // reason is filled from the first of three that is there: a non-empty reason_code, then
    // reason, then the family's rejected code. An empty code with the reason 店里忙 therefore gives
    // 店里忙 as reason and still "" as code. A missing ok counts as a refusal. Status 403 is kept,
    // while 409 and 500 are answered at 200 with what their body says; a 404, text that is not
    // JSON and a bare null count as unreachable. An accepted write whose data is absent or a list
    // stays ok but shows null views.
    checkAnswers(f.route, f.write, {
        {"a 403 stays 403", says(403, {{"ok", false}, {"reason_code", "PARTNER_PAUSED"}}), 403,
         refused("PARTNER_PAUSED", "PARTNER_PAUSED")},
        {"a 409 is answered at 200 with its code", says(409, {{"ok", false}, {"reason_code", "SHELF_BUSY"}}), 200,
         refused("SHELF_BUSY", "SHELF_BUSY")},
        {"a reason alone", says(200, {{"ok", false}, {"reason", "店里忙"}}), 200, refused("店里忙", nullptr)},
        {"an empty code gives way to the reason", says(200, {{"ok", false}, {"reason_code", ""}, {"reason", "店里忙"}}), 200,
         refused("店里忙", "")},
        {"neither", says(200, {{"ok", false}}), 200, refused(f.rejected, nullptr)},
        {"a reply without ok is a refusal", says(200, {{"status", "queued"}}), 200, refused(f.rejected, nullptr)},
        {"a 500 with a JSON object is read as an answer", says(500, {{"ok", false}, {"reason_code", "BUSY"}}), 200,
         refused("BUSY", "BUSY")},
        {"ok without data", says(200, {{"ok", true}, {"status", "queued"}}), 200,
         {{"ok", true}, {"status", "queued"}, {f.member, nullptr}, {"data", nullptr}}},
        {"ok with data as a list", says(200, {{"ok", true}, {"data", {1}}}), 200,
         {{"ok", true}, {"status", nullptr}, {f.member, nullptr}, {"data", nullptr}}},
        {"ok with data", says(200, {{"ok", true}, {"status", "done"}, {"data", {{"lane", 1}, {"raw_prompt", "p"}}}}), 200,
         {{"ok", true}, {"status", "done"}, {f.member, f.view({{"lane", 1}})}, {"data", f.view({{"lane", 1}})}}},
        {"404", says(404, {{"ok", true}}), 200, unreachable},
        {"no JSON", phoneScenario({phoneTextRule("POST", f.phonePath, 200, "oops")}), 200, unreachable},
        {"null", phoneScenario({phoneTextRule("POST", f.phonePath, 200, "null")}), 200, unreachable},
    });
  }
}

}  // namespace
}  // namespace velkin
