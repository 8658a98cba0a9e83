// /api/v05-stage/twists over HTTP against the stand-in day service: the offline texts and the
// callsign of the moment, the documents' derivations with their fallback paths, the ink dial
// reaching the day service's budget mode, and the actions and bodies the route refuses.
#include "common/files.h"
#include "features/stage/ink_dial.h"
#include "features/stage/paper_lots.h"
#include "features/stage/shortwave_callsign.h"
#include "features/stage/twists_route.h"
#include "http/partner_route_test.h"
#include "support/fake_reply_writer.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <chrono>

namespace velkin {
namespace {

using namespace std::chrono;

constexpr const char* kRoute = "/api/v05-stage/twists";
// Used in both directions: the receipt depends on a GET of this path, and setting the dial sends a
// POST to it. Rules and journal checks therefore name the method as well.
constexpr const char* kRuntimePath = "/api/phone/v02/runtime-migration";

// The journaled GET paths, in the order they were asked.
std::vector<std::string> readPaths(const DaySim& sim) {
  // Reads of /api/phone/state are left out, so that counting the result counts the route's
  // document reads. Journal order is kept, which lets a test check that a fallback came after the
  // path it replaces.
  std::vector<std::string> paths;
  for (const Json& entry : sim.journal()) {
    if (entry["method"] == "GET" && entry["path"] != "/api/phone/state") paths.push_back(entry["path"]);
  }
  return paths;
}

bool journaled(const DaySim& sim, const std::string& path) {
  const std::vector<std::string> paths = readPaths(sim);
  return std::find(paths.begin(), paths.end(), path) != paths.end();
}

// Works out the dial's path from the server's own data folder, so the tests open the same file the
// route writes. act() posts under an empty scenario; a test that needs a special reply from the
// day service calls post() itself.
class StageTwistsRoutesTest : public PartnerRouteTest {
 protected:
  std::string dialFile() { return v05InkDialConfigPath(srv.desk().appDataDir()); }
  PartnerExchange act(const std::string& body, bool offline = false) {
    return post(kRoute, body, Json::object(), offline);
  }
};

// Two halves: over HTTP at the current time, where the clock's values can be checked by form and
// agreement, and then at a fixed moment, where they can be checked by number.
TEST_F(StageTwistsRoutesTest, ClosedPortAnswersTheOfflineTextsAndTheCallsignOfTheMoment) {
  const PartnerExchange got = get(kRoute, Json::object(), true);
  ASSERT_EQ(got.status, 200);
  const Json& reply = got.reply;
  EXPECT_EQ(reply["ok"], true);
  EXPECT_EQ(reply["llm_calls"], 0);
  EXPECT_EQ(reply["ink_dial_mode"], "offline_zero");
  EXPECT_EQ(reply["diner_chalkboard"], (Json{{"chalkboard_text", "离线模式：街角餐馆黑板待联网同步"},
                                             {"locked_price", 0},
                                             {"milk_packaging", "离线模式：待连接生活后台后同步"}}));
  EXPECT_EQ(reply["street_scene_cn"], "离线模式：未连接生活后台，暂无法读取实时街景。");
  EXPECT_EQ(reply["scorecard_receipt"], "当前未连接本地生活后台，暂无法核对真实度回执。");
  EXPECT_EQ(reply["season_solar"]["season_source"], "calendar_live");
  // The moon follows the time of the run, so the types are checked here and a number further down.
  EXPECT_TRUE(reply["lunar_phase"]["cycle"].is_number());
  EXPECT_TRUE(reply["lunar_phase"]["floor_moonbeam_night"].is_boolean());
  const std::string callsign = reply["shortwave_callsign"];
  // FullMatch needs the whole string to fit, so extra characters before or after the callsign fail
  // too.
  EXPECT_TRUE(RE2::FullMatch(callsign, "VLK-[0-9A-F]{4}-[0-9A-F]{2}")) << callsign;
  const auto decoded = decodeShortwaveCallsignGo(callsign);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->themeIdx, 1);
  // The callsign and the season block are both made from the current time, and must name the same
  // solar term.
  EXPECT_EQ(decoded->solarTermIdx, reply["season_solar"]["solar_term"]["solar_term_idx"]);
  EXPECT_TRUE(sim.journal().empty()) << "nothing may reach the day service";

  // The moment handed in decides the callsign's weather (day of the month mod 4) and spot
  // (hour mod 6), and the moon.
  srv.setDayPort(0);
  // The moment is 11:30 UTC, but the callsign goes by local time, so the expected values come from
  // the machine's zone. In UTC the weather is 15 mod 4 = 3 and the spot 11 mod 6 = 5; eight hours
  // east the hour is 19 and the spot becomes 1.
  const SystemTime moment = sys_days(year(2026) / 12 / 15) + hours(11) + minutes(30);
  const std::tm local = localTm(moment);
  // Calls the handler directly with a writer that keeps the reply, because a request over HTTP has
  // no place to hand in the moment.
  Request request;
  request.method = "GET";
  request.path = kRoute;
  FakeReplyWriter writer;
  handleV05StageTwistsAt(srv.desk(), request, writer, moment);
  ASSERT_EQ(writer.status, 200);
  const Json atMoment = Json::parse(writer.body);
  const auto fixed = decodeShortwaveCallsignGo(atMoment["shortwave_callsign"].get<std::string>());
  ASSERT_TRUE(fixed.has_value());
  EXPECT_EQ(fixed->weatherIdx, local.tm_mday % 4);
  EXPECT_EQ(fixed->spotIdx, local.tm_hour % 6);
  EXPECT_EQ(fixed->solarTermIdx, 22) << "daxue";
  EXPECT_EQ(atMoment["lunar_phase"]["cycle"], 0.204);
}

// With the first paths answering, the board, the scene and the receipt come from the documents and
// not from the fallback texts.
TEST_F(StageTwistsRoutesTest, TheStandInsStreetReachesTheBoardTheSceneAndTheReceipt) {
  const Json drizzle = {{"world_weather", "drizzle"}};  // the stand-in's weather, pinned
  const Json reply = get(kRoute, drizzle).reply;
  EXPECT_EQ(reply["diner_chalkboard"], (Json{{"chalkboard_text", "海堤小食堂：蛤蜊味噌汤定食 680"},
                                             {"locked_price", 680},
                                             {"milk_packaging", "热牛奶用玻璃瓶装，自带杯子也行"}}));
  const std::string scene = reply["street_scene_cn"];
  EXPECT_TRUE(scene.ends_with(" · 天气微雨 · " + sim.world()["weather"]["street_scene_cn"].get<std::string>())) << scene;
  EXPECT_EQ(reply["scorecard_receipt"],
            "今天她的作息、天气和去处都来自本地规则与记录；没有调用语言模型编造生活细节；花费 0 元。");
  EXPECT_EQ(readPaths(sim).size(), 4u) << "no fallback path while the first paths answer";
  for (const char* path : {kRuntimePath, "/api/phone/world", "/api/phone/v04/neighborhood", "/api/phone/home"}) {
    EXPECT_TRUE(journaled(sim, path)) << path;
  }
}

TEST_F(StageTwistsRoutesTest, RefusedAndMissingDocumentsFallBack) {
  // The board's text says 500 while its price says 680, a contradiction the route has to settle.
  const Json board500 = {{"ok", true},
                         {"data",
                          {{"diner_chalkboard", {{"chalkboard_text", "今日特价500"}, {"price", 680}}},
                           {"street_scene_cn", "渡轮靠岸"},
                           {"weather", "snow"}}}};
  // Four documents, four kinds of trouble: a board that contradicts itself, a world that says ok
  // false, a runtime document with empty data, and a home that fails with 500.
  const Json got = get(kRoute, phoneScenario({phoneRule("GET", "/api/phone/v04/neighborhood", 200, board500),
                                              phoneRule("GET", "/api/phone/world", 200,
                                                        {{"ok", false}, {"data", {{"place_label", "不该出现"}}}}),
                                              phoneRule("GET", kRuntimePath, 200, {{"ok", true}, {"data", {}}}),
                                              phoneRule("GET", "/api/phone/home", 500, {{"ok", true}})}))
                       .reply;
  // The price member wins. The text naming 500 is replaced with a plain one built from 680, so the
  // board and the locked price agree.
  EXPECT_EQ(got["diner_chalkboard"]["chalkboard_text"], "今日供应 680");
  EXPECT_EQ(got["diner_chalkboard"]["locked_price"], 680);
  EXPECT_EQ(got["scorecard_receipt"], "真实度回执读取超时，请稍后再试");
  // The refused world adds no place, so the scene is put together from the neighbourhood document:
  // its weather, then its street text.
  EXPECT_EQ(got["street_scene_cn"], "天气小雪 · 渡轮靠岸") << "the world is absent, the home window has no time";
  EXPECT_EQ(decodeShortwaveCallsignGo(got["shortwave_callsign"].get<std::string>())->weatherIdx, 3) << "snow";
  // The failed home is followed by a read of its fallback path. The neighbourhood answered, so its
  // older path is left alone even though its board text was refused.
  EXPECT_TRUE(journaled(sim, "/api/phone/home/window"));
  EXPECT_FALSE(journaled(sim, "/api/phone/neighborhood"));

  // The v04 path not deployed: the older neighbourhood path; private members never count.
  const Json older = get(kRoute, phoneScenario({phoneRule("GET", "/api/phone/v04/neighborhood", 404, {{"ok", false}}),
                                                phoneRule("GET", "/api/phone/neighborhood", 200,
                                                          {{"ok", true},
                                                           {"data",
                                                            {{"diner_chalkboard",
                                                              {{"chalkboard_text", "熟客暗号菜单"}, {"private_only", true}}},
                                                             {"chalkboard", {{"chalkboard_text", "桂花拿铁"}, {"price", 480}}},
                                                             {"private_street_note", "不该出现"}}}})}))
                         .reply;
  // The first board is marked private_only and passed over as a whole, its text included; the
  // plain "chalkboard" member supplies both text and price.
  EXPECT_EQ(older["diner_chalkboard"]["chalkboard_text"], "桂花拿铁");
  EXPECT_EQ(older["diner_chalkboard"]["locked_price"], 480);
  // Searches the whole reply as text, so the private note would be found under whatever name it
  // came. It works because dump() writes Chinese characters as they are, not as escapes.
  EXPECT_EQ(older.dump().find("不该出现"), std::string::npos);
  const std::vector<std::string> paths = readPaths(sim);
  // The second search starts at the v04 entry and not at the beginning, so finding the older path
  // also proves the order.
  const auto v04 = std::find(paths.begin(), paths.end(), "/api/phone/v04/neighborhood");
  ASSERT_NE(v04, paths.end());
  EXPECT_NE(std::find(v04, paths.end(), "/api/phone/neighborhood"), paths.end()) << "the older path comes after";
}

// Every read hangs past every limit: the reply comes back on the reads' own limits, with the
// texts of documents that did not come.
TEST_F(StageTwistsRoutesTest, AHangingServiceCostsOnlyTheReadLimits) {
  const Json got = get(kRoute, phoneScenario({Json{{"method", "GET"}, {"path_prefix", "/api/phone/"},
                                                   {"delay_ms", kHangPastEveryLimitMs}, {"json", {{"ok", true}}}}}))
                       .reply;
  EXPECT_EQ(got["scorecard_receipt"], "真实度回执读取超时，请稍后再试");
  // This text differs from the one for a closed port: the service was reached, but no scene came
  // in time.
  EXPECT_EQ(got["street_scene_cn"], "已连接生活后台，当前暂未读取到实时街景。");
}

// The stand-in holds each of the four reads until all four have arrived, then answers them. Read
// one after another, the first would wait out its limit for the others and its receipt would
// be missing.
TEST_F(StageTwistsRoutesTest, TheReadsRunInParallel) {
  // The first rule lets the state path answer at once. It falls under the same prefix as the four
  // documents, and held with them it would take one of the four places.
  const Json got = get(kRoute, phoneScenario({Json{{"path", "/api/phone/state"}, {"own_reply", true}},
                                              Json{{"method", "GET"}, {"path_prefix", "/api/phone/"},
                                                   {"gather", 4}, {"own_reply", true}}}))
                       .reply;
  // This receipt comes from a document that arrived; a read that ran out its limit would leave the
  // text about a timeout.
  EXPECT_EQ(got["scorecard_receipt"],
            "今天她的作息、天气和去处都来自本地规则与记录；没有调用语言模型编造生活细节；花费 0 元。");
  EXPECT_EQ(got["diner_chalkboard"]["locked_price"], 680);
  EXPECT_EQ(readPaths(sim).size(), 4u) << "no fallback path while the first paths answer";
}

TEST_F(StageTwistsRoutesTest, TheInkDialIsSavedAndReachesTheBudgetMode) {
  // The mode is trimmed before it is looked up, and the reply names it without the spaces.
  const PartnerExchange set = act(R"({"action": "set_ink_dial", "mode": " micro_amber "})");
  EXPECT_EQ(set.status, 200);
  EXPECT_EQ(set.reply, (Json{{"ok", true},
                             {"ink_dial_mode", "micro_amber"},
                             {"budget_mode", "LOW_BUDGET_CONSERVATION"},
                             {"budget_synced", true}}));
  // Reads the journal for this path alone. A single entry means that setting the dial sent one
  // POST and did not read the document first.
  const std::vector<Json> sent = sim.journal(kRuntimePath);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["method"], "POST");
  EXPECT_FALSE(sent[0]["headers"].value("x-csrf-token", "").empty());
  ASSERT_EQ(set.posts.size(), 1u);
  const Json& body = set.posts[0];
  EXPECT_EQ(body["action"], "set_budget_mode");
  EXPECT_EQ(body["mode"], "LOW_BUDGET_CONSERVATION");
  // The key is a fixed prefix, a run of digits and twenty hex digits. The form is checked and not
  // the value.
  EXPECT_TRUE(RE2::FullMatch(body.value("operation_key", ""), R"(desk-v05dial-\d+-[0-9a-f]{20})")) << body;
  // The file holds the trimmed mode and a time that parses as RFC 3339, and 0600 lets its owner
  // alone read or write it.
  const Json file = Json::parse(readFile(dialFile()).bytes);
  EXPECT_EQ(file["mode"], "micro_amber");
  EXPECT_TRUE(parseRFC3339(file["updated_at"].get<std::string>()).has_value());
  EXPECT_EQ(fileMode(dialFile()), 0600u);
  EXPECT_EQ(get(kRoute).reply["ink_dial_mode"], "micro_amber");

  // With the port closed nothing is posted, yet the reply still names the budget mode that belongs
  // to the dial, here NORMAL, and says it was not synced.
  const PartnerExchange offline = act(R"({"action": "set_ink_dial", "mode": "local_small_model"})", true);
  EXPECT_EQ(offline.reply["budget_synced"], false);
  EXPECT_EQ(offline.reply["budget_mode"], "NORMAL");
  EXPECT_TRUE(offline.posts.empty());

  // Spaces around a mode are forgiven but its case is not, unlike action names, where " PAPER_LOT
  // " is accepted.
  const PartnerExchange refused = act(R"({"action": "set_ink_dial", "mode": "Micro_amber"})");
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.reply, (Json{{"ok", false}, {"reason", "INVALID_INK_DIAL"}}));
  // The day service answers 200 but says ok false, which counts as not synced. The dial is set all
  // the same, as the GET afterwards shows: the saved mode does not depend on the budget being
  // accepted.
  const PartnerExchange declined = post(kRoute, R"({"action": "set_ink_dial", "mode": "offline_zero"})",
                                        phoneScenario({phoneRule("POST", kRuntimePath, 200, {{"ok", false}})}));
  EXPECT_EQ(declined.reply["ok"], true);
  EXPECT_EQ(declined.reply["budget_synced"], false);
  EXPECT_EQ(get(kRoute).reply["ink_dial_mode"], "offline_zero");
}

TEST_F(StageTwistsRoutesTest, ADialThatCannotBeSavedIsNotReportedAsSet) {
  // Sets a known mode first, so the test can tell the old value from the one that fails to save.
  ASSERT_TRUE(act(R"({"action": "set_ink_dial", "mode": "local_small_model"})").reply["ok"] == true);
  ASSERT_TRUE(removeFile(dialFile()).ok());
  // With a folder standing at the file's path, the save has to fail.
  ASSERT_TRUE(makeDirs(dialFile()).ok());  // a folder where the file goes
  const PartnerExchange failed = act(R"({"action": "set_ink_dial", "mode": "micro_amber"})");
  EXPECT_EQ(failed.status, 200);
  EXPECT_EQ(failed.reply["ok"], false);
  EXPECT_TRUE(failed.reply["reason"].get<std::string>().starts_with("烟火档位未能保存：")) << failed.reply;
  // An unsaved dial must not change the day service's budget, so the save has to come before the
  // post.
  EXPECT_TRUE(failed.posts.empty()) << "nothing goes upstream";
  // The file is gone by now, so the earlier mode comes from what the server still holds, and the
  // failed attempt did not replace it.
  EXPECT_EQ(get(kRoute).reply["ink_dial_mode"], "local_small_model");
}

TEST_F(StageTwistsRoutesTest, TheActionsAndTheBodiesTheyRefuse) {
  struct ActionCase {
    std::string body;
    int status;
    Json reply;
  };
  // The attributes use single quotes, so the text can go inside a JSON string without escaping.
  const std::string skin = R"(<g id='sky-outside'/><g id='window-glass'/><g id='room-base'/><g id='lamp-glow'/><g id='spots'/>)";
  const Json invalid = {{"ok", false}, {"reason", "INVALID_JSON"}};
  // These spaces are used twice. After a complete object they do no harm; before its closing brace
  // they push the end too far out, and the body is refused as invalid.
  const std::string padding(140000, ' ');
  // A callsign is accepted in lower case and with spaces around it, but one changed digit at its
  // end, 8D for 8C, is refused. Text after a complete object is ignored. A missing action is
  // answered as an unknown one, while an action of the wrong type makes the whole body invalid.
  const ActionCase cases[] = {
      {R"({"action": "decode_callsign", "callsign": " vlk-3725-8c "})", 200,
       {{"ok", true}, {"decoded", {{"theme_idx", 1}, {"solar_term_idx", 23}, {"weather_idx", 2}, {"spot_idx", 5}}}}},
      {R"({"action": "decode_callsign", "callsign": "VLK-3725-8D"})", 400,
       {{"ok", false}, {"reason", "CALLSIGN_CRC_OR_FORMAT_ERROR"}}},
      {R"({"action": " PAPER_LOT ", "user_tore_ticket": true})", 200,
       {{"ok", true}, {"chosen", ""}, {"mode", "TORN_TICKET_TRUE_WISH"}, {"recorded", true}}},
      {R"({"action": "paper_lot", "drawn_option": " 再看十页书 ", "other_option": "关灯早点睡"})", 200,
       {{"ok", true}, {"chosen", "再看十页书"}, {"mode", "ACCEPTED_LOT"}, {"recorded", true}}},
      {R"({"action": "validate_svg_skin", "svg_text": ")" + skin + R"("})", 200,
       {{"ok", true}, {"valid", true}, {"reason", "OK"}}},
      {R"({"action": "validate_svg_skin", "svg_text": "<svg onload=x()>"})", 200,
       {{"ok", false}, {"valid", false}, {"reason", "FORBIDDEN_SVG_SCRIPT_OR_EVENT"}}},
      {R"({"action": "draw_straws"})", 400, {{"ok", false}, {"reason", "UNKNOWN_ACTION"}}},
      {R"({"callsign": "VLK-3725-8C"})", 400, {{"ok", false}, {"reason", "UNKNOWN_ACTION"}}},
      {R"({"action": "decode_callsign", "callsign": "VLK-0000-FF"} and then some text)", 200,
       {{"ok", true}, {"decoded", {{"theme_idx", 0}, {"solar_term_idx", 0}, {"weather_idx", 0}, {"spot_idx", 0}}}}},
      {R"({"action": "decode_callsign", "callsign": "VLK-0000-FF"})" + padding, 200,
       {{"ok", true}, {"decoded", {{"theme_idx", 0}, {"solar_term_idx", 0}, {"weather_idx", 0}, {"spot_idx", 0}}}}},
      {R"({"action": "decode_callsign", "callsign": "VLK-0000-FF",)" + padding + "}", 400, invalid},
      {"", 400, invalid},
      {"   ", 400, invalid},
      {"{\"action\": ", 400, invalid},
      {"[1, 2]", 400, invalid},
      {R"({"action": 5})", 400, invalid},
      {R"({"action": "paper_lot", "user_tore_ticket": "yes"})", 400, invalid},
  };
  for (const ActionCase& c : cases) {
    const PartnerExchange got = act(c.body);
    // The message shows 120 characters of the body, since the padded ones would print 140000
    // spaces.
    EXPECT_EQ(got.status, c.status) << c.body.substr(0, 120);
    EXPECT_EQ(got.reply, c.reply) << c.body.substr(0, 120);
    // None of these actions posts to the day service; of the actions tested here, that is left to
    // the dial.
    EXPECT_TRUE(got.posts.empty()) << c.body.substr(0, 120);
  }
  // Three bodies in the table name paper_lot, but the one with "yes" for a flag was refused before
  // it was recorded, so the log holds two draws in the order they were sent.
  const Json log = Json::parse(readFile(v05PaperLotsPath(srv.desk().appDataDir())).bytes);
  ASSERT_EQ(log["draws"].size(), 2u);
  // A torn ticket is logged too, with an empty drawn option and the flag that tells it from a draw
  // that was accepted.
  EXPECT_EQ(log["draws"][0]["drawn_option"], "");
  EXPECT_EQ(log["draws"][0]["user_tore_ticket"], true);
  EXPECT_EQ(log["draws"][1]["other_option"], "关灯早点睡");

  for (const char* method : {"HEAD", "PUT", "DELETE"}) {
    const RawResponse r = srv.request(method, kRoute, {{"Content-Type", "application/json"}}, "{}");
    EXPECT_EQ(r.status, 405) << method;
    if (std::string(method) != "HEAD") {
      EXPECT_EQ(Json::parse(r.body), (Json{{"ok", false}, {"reason", "METHOD_NOT_ALLOWED"}})) << method;
    }
  }
}

}  // namespace
}  // namespace velkin
