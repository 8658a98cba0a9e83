// The living world's three partner routes against the stand-in day service: walked documents,
// writes rebuilt by their builders (as the day service's journal shows), and the refusals that
// answer before anything reaches it.
#include "features/town/home_craft_payload.h"
#include "features/town/inner_spark_payload.h"
#include "features/town/living_town_payload.h"
#include "features/town/living_world_routes.h"
#include "server/route_table.h"
#include "support/desktop_fixture.h"
#include "support/fake_reply_writer.h"
#include "support/sim_fixture.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace velkin {
namespace {

// These tests drive the three routes from the page's side and judge them from two ends: the reply
// the page gets, and the journal of posts the day service kept. Each test starts its own DaySim
// first and passes its port to the desktop, so the simulator must exist before the server. The
// journal grows for the whole test, so the counts of posts are running totals and depend on the
// order of the requests. Two of the tests also rewrite or stop the simulator or call a handler
// directly, to reach answers that a healthy service behind a full server would not give.
const HeaderList kJSON = {{"Content-Type", "application/json"}};

// Parsing throws on a body that is not JSON, so several callers check the status first and print
// the raw body when it is wrong.
Json json(const RawResponse& r) { return Json::parse(r.body); }

// The bodies the day service received on a path by POST, in order.
std::vector<Json> posted(const DaySim& day, const std::string& path) {
  // The journal is also filled by reads on the same path, and a read has no body to compare, so
  // just the POST entries are kept. Each body is stored as a string inside the entry and needs a
  // second parse.
  std::vector<Json> out;
  for (const Json& entry : day.journal(path)) {
    if (entry["method"] == "POST") out.push_back(Json::parse(entry["body"].get<std::string>()));
  }
  return out;
}

// The body without its operation key, after checking the key's form.
Json withoutKey(Json body, const std::string& prefix) {
  // A missing key becomes an empty string, which then fails the pattern below as a readable
  // expectation rather than as an exception.
  const std::string key = body.value("operation_key", "");
  // The whole key must match: the route's prefix and exactly 19 digits, so "mine" from a page
  // fails here. This is an EXPECT because the ASSERT macros return without a value and cannot be
  // used in a function that returns one.
  EXPECT_TRUE(std::regex_match(key, std::regex(prefix + "[0-9]{19}"))) << key;
  // The digits differ from write to write, so the key has to go before bodies can be compared for
  // equality. The body was taken by value, which leaves the caller's journal copy whole.
  body.erase("operation_key");
  return body;
}

// The full reply for a day service that cannot answer. The tests expect it with status 200, so a
// page has to read "ok" and "available" and not the HTTP status. Only the sentence is a parameter.
Json offline(const std::string& sentence) {
  return Json{{"ok", false},      {"available", false}, {"status", "unavailable"}, {"reason_code", "UPSTREAM_UNAVAILABLE"},
              {"reason", sentence}, {"llm_calls", 0},    {"data", Json::object()}};
}

// Replies are compared as whole objects, so one extra member in a refusal fails the test. Refusals
// with a sentence of their own or an added reason_code are therefore written out where they are
// used.
Json codeReply(const std::string& code) { return Json{{"ok", false}, {"error", code}, {"reason", code}}; }

// Follows one town through a read, a move and a second read, then sends a series of bad requests
// and shows that the count of posts stays at one.
TEST(LivingTownRoute, RelaysTheWalkedTownAndPostsTheRebuiltMove) {
  DaySim day;
  DesktopServer s({.dayPort = day.port()});

  const RawResponse read = s.request("GET", "/api/v05/living-town");
  ASSERT_EQ(read.status, 200) << read.body;
  const Json town = json(read);
  EXPECT_EQ(town["available"], true);
  EXPECT_EQ(town["ok"], true);
  std::vector<std::string> regulars;
  for (const Json& r : town["regulars"]) regulars.push_back(r["regular_id"]);
  // The vector comparison fixes the order of the regulars as well as their names.
  EXPECT_EQ(regulars, (std::vector<std::string>{"baker_lin", "ferryman_he", "librarian_su"}));
  // The field is looked for inside a list element, so the walk has to filter nested objects too
  // and not just the top level.
  EXPECT_FALSE(town["regulars"][0].contains("private_notes"));
  EXPECT_EQ(town["generator"], Json({{"model", "stand-in"}}));
  EXPECT_EQ(town["drifting_bookbox"]["books"].size(), 1u);

  // One body exercises several rebuilding rules: the padded action is trimmed, spot_id goes out as
  // target_spot_id, 3.9 is cut to 3, the page's own operation_key "mine" gives way to a generated
  // one, and "extra" is dropped.
  const std::string move = R"({"action":" move_partner_to_spot ","spot_id":"river_pier","bringing_umbrella":true,
                               "carried_heavy_count":3.9,"carried_kind":"菜","operation_key":"mine","extra":1})";
  const RawResponse moved = s.request("POST", "/api/v05/living-town", kJSON, move);
  ASSERT_EQ(moved.status, 200) << moved.body;
  EXPECT_EQ(json(moved)["action_receipt"]["reply_hint"], "已经走到河岸渡口了。");
  // The journal is asked for the day service's own path under /api/phone, not for the path the
  // page called.
  const std::vector<Json> sent = posted(day, "/api/phone/v05/living-town");
  // An ASSERT, since the next check indexes sent[0] and would read past the end of an empty
  // vector.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(withoutKey(sent[0], "op_v05lt_"), Json({{"action", "move_partner_to_spot"},
                                                    {"target_spot_id", "river_pier"},
                                                    {"bringing_umbrella", true},
                                                    {"carried_heavy_count", 3},
                                                    {"carried_kind", "菜"}}));
  EXPECT_EQ(json(s.request("GET", "/api/v05/living-town"))["partner_presence"]["location_id"], "river_pier");

  // Refused before the day service is asked.
  const std::string big = R"({"action":"claim_surplus_bag","pad":")" + std::string(300 * 1024, 'x') + "\"}";
  // Each row pairs a body with its status and complete reply. The large one carries 300 * 1024 =
  // 307,200 bytes of padding against a cap of 131,072 and gets the same 400 BAD_JSON as malformed
  // text. The last row names a well-formed action that a partner may not take, hence 403 and not
  // 400.
  const struct {
    const char* what;
    std::string body;
    int status;
    Json reply;
  } refusals[] = {
      {"an empty object", "{}", 400, codeReply("MISSING_ACTION")},
      {"a numeric action", R"({"action":7})", 400, codeReply("MISSING_ACTION")},
      {"a blank action", R"({"action":"  "})", 400, codeReply("MISSING_ACTION")},
      {"an empty body", "", 400, codeReply("BAD_JSON")},
      {"a list", "[]", 400, codeReply("BAD_JSON")},
      {"trailing data", R"({"action":"claim_surplus_bag"} {})", 400, codeReply("BAD_JSON")},
      {"300 KiB, over this route's cap", big, 400, codeReply("BAD_JSON")},
      {"the companion's own action", R"({"action":"advance_town_pulse","target_spot_id":"home"})", 403,
       {{"ok", false}, {"error", "FORBIDDEN_PARTNER_ACTION"}, {"reason", "该动作仅限 TA 本人自主执行，伴侣端不可代签"}}},
  };
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.what);
    const RawResponse r = s.request("POST", "/api/v05/living-town", kJSON, c.body);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(json(r), c.reply);
  }
  // The session cookie is the real one and only the token is wrong, so the 403 can be laid to the
  // token.
  const RawResponse forged = s.bare("POST", "/api/v05/living-town",
                                    {{"Cookie", s.sessionCookie()}, {"X-Velkin-CSRF", "forged"}}, R"({"action":"claim_surplus_bag"})");
  EXPECT_EQ(forged.status, 403);
  EXPECT_EQ(json(forged)["reason"], "FORBIDDEN_CSRF");
  // Still the single move from above: neither the refused bodies nor the forged request reached
  // the day service.
  EXPECT_EQ(posted(day, "/api/phone/v05/living-town").size(), 1u);

  for (const char* method : {"HEAD", "PUT", "DELETE"}) {
    const RawResponse r = s.request(method, "/api/v05/living-town");
    EXPECT_EQ(r.status, 405) << method;
    // A reply to HEAD has no body, and parsing an empty string would throw, so only its status is
    // checked.
    if (std::string(method) != "HEAD") {
      EXPECT_EQ(json(r), codeReply("METHOD_NOT_ALLOWED"));
    }
  }
}

// Separates three outcomes: a module that is not there or not readable gives 200 with the offline
// body, a refusal by the day service keeps its own status, and a request the route itself rejects
// is answered even when the service is down.
TEST(InnerSparkRoute, TellsAnAbsentModuleFromARefusalAndJudgesBeforeTheProbe) {
  DaySim day;
  DesktopServer s({.dayPort = day.port()});
  const std::string kPath = "/api/phone/v05/inner-spark";
  const Json kOffline = offline("小愿望、雾窗留言与延迟伏笔模块暂未连接");

  const Json spark = json(s.request("GET", "/api/v05/inner-spark"));
  std::vector<std::string> wishes;
  for (const Json& d : spark["desires"]["items"]) wishes.push_back(d["desire_id"]);
  EXPECT_EQ(wishes, (std::vector<std::string>{"desire-roasted-tea", "desire-pier-sunset", "desire-sea-cabin"}));
  // Absence is checked at the top level here and one object deeper on the next line, because
  // private fields can sit at either depth.
  EXPECT_FALSE(spark.contains("private_desires"));
  EXPECT_FALSE(spark["sleep_wake_state"].contains("unshared_dream"));
  EXPECT_EQ(spark["window_frost"]["text"], "早安");

  day.setScenario({{"rules", {{{"method", "GET"}, {"path", kPath}, {"status", 404}, {"json", {{"ok", false}}}}}}});
  const RawResponse absent = s.request("GET", "/api/v05/inner-spark");
  EXPECT_EQ(absent.status, 200);
  EXPECT_EQ(json(absent), kOffline);

  // The body claims "ok": true, yet the 503 decides: a server error counts as offline whatever its
  // body says.
  day.setScenario({{"rules", {{{"method", "GET"}, {"path", kPath}, {"status", 503}, {"json", {{"ok", true}}}}}}});
  EXPECT_EQ(json(s.request("GET", "/api/v05/inner-spark")), kOffline);
  // These texts are valid JSON that still cannot serve as a document: a list, a null, and an
  // object holding 200 nested lists. The last must be turned away for its depth alone.
  const std::string tooDeep = std::string(200, '[') + std::string(200, ']');
  for (const std::string& text : {std::string("[1]"), std::string("null"), "{\"a\":" + tooDeep + "}"}) {
    day.setScenario({{"rules", {{{"method", "GET"}, {"path", kPath}, {"text", text}}}}});
    // The message is cut to 20 characters because the nested text runs to more than 400.
    EXPECT_EQ(json(s.request("GET", "/api/v05/inner-spark")), kOffline) << text.substr(0, 20);
  }

  // A 403 is an answer from a module that is present, so its status and reason_code pass through
  // and "available": true is added. The private_notes member must still be filtered out of a
  // refusal.
  day.setScenario({{"rules",
                    {{{"method", "GET"},
                      {"path", kPath},
                      {"status", 403},
                      {"json", {{"ok", false}, {"reason_code", "PAIRING_REQUIRED"}, {"private_notes", "x"}}}}}}});
  const RawResponse forbidden = s.request("GET", "/api/v05/inner-spark");
  EXPECT_EQ(forbidden.status, 403);
  EXPECT_EQ(json(forbidden), Json({{"ok", false}, {"reason_code", "PAIRING_REQUIRED"}, {"available", true}}));

  // A refused write keeps its 409 and loses api_key, but unlike the refused read above it gains no
  // "available" member.
  day.setScenario({{"rules", {{{"method", "POST"}, {"path", kPath}, {"status", 409},
                               {"json", {{"ok", false}, {"reason_code", "DESIRE_SETTLED"}, {"api_key", "k"}}}}}}});
  const RawResponse settled = s.request("POST", "/api/v05/inner-spark", kJSON,
                                        R"({"action":"respond_to_desire","desire_id":"d1","note_cn":"好呀"})");
  EXPECT_EQ(settled.status, 409);
  EXPECT_EQ(json(settled), Json({{"ok", false}, {"reason_code", "DESIRE_SETTLED"}}));
  // The reads made earlier in this test share the path, but posted() leaves them out, so one entry
  // is expected. Its note_cn has become partner_note.
  const std::vector<Json> sent = posted(day, kPath);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(withoutKey(sent[0], "op_v05is_"),
            Json({{"action", "respond_to_desire"}, {"desire_id", "d1"}, {"partner_note", "好呀"}}));

  // From here nothing upstream can answer. A 403 or 400 below therefore proves that the body was
  // judged before the service was tried; otherwise those requests would get the offline reply too.
  day.stop();
  const RawResponse companionOnly = s.request("POST", "/api/v05/inner-spark", kJSON, R"({"action":"keep_or_share_dream"})");
  EXPECT_EQ(companionOnly.status, 403);
  EXPECT_EQ(json(companionOnly)["error"], "FORBIDDEN_PARTNER_ACTION");
  // Title and note are both filled in, so the page number is what fails: it is the text "36",
  // where the page's card sends the number 36.
  const RawResponse noPage = s.request("POST", "/api/v05/inner-spark", kJSON,
                                       R"({"action":"tuck_page_note","book_title":"书","target_page":"36","note_text":"x"})");
  EXPECT_EQ(noPage.status, 400);
  EXPECT_EQ(json(noPage), Json({{"ok", false}, {"error", "INVALID_FIELDS"}, {"reason", "请填写书名、页码与折纸条文字"}}));
  // A valid write passes the checks, finds no service and gets the offline body with 200, the same
  // as the read after it.
  const RawResponse down = s.request("POST", "/api/v05/inner-spark", kJSON, R"({"action":"sketch_window_frost","text":"早"})");
  EXPECT_EQ(down.status, 200);
  EXPECT_EQ(json(down), kOffline);
  EXPECT_EQ(json(s.request("GET", "/api/v05/inner-spark")), kOffline);
}

// Covers the route with the larger cap: images go both ways, while anything that describes a
// discarded draft is stopped on the desktop.
TEST(HomeCraftRoute, CarriesPostcardsAndTheWastebasketsSignalButNeverTheDraft) {
  DaySim day;
  DesktopServer s({.dayPort = day.port()});
  const std::string kPath = "/api/phone/v05/home-craft";

  const Json craft = json(s.request("GET", "/api/v05/home-craft"));
  // Equality with a one-member object means that any further relay detail in the reply would fail
  // the test.
  EXPECT_EQ(craft["postcard_relay"], Json({{"endpoint", "local"}}));
  EXPECT_EQ(craft["object_patina"]["objects"][0]["patina_notes"].size(), 1u);

  // The room's wastebasket: the fact and the kind, nothing of the text.
  const RawResponse crumpled = s.request("POST", "/api/v05/home-craft", kJSON,
                                         R"({"action":"signal_crumpled_draft","disposal_kind":" Winter_Hearth "})");
  ASSERT_EQ(crumpled.status, 200) << crumpled.body;
  // Even the length of a draft is refused, and it is found inside an object in a list, so the
  // search has to go through nested values. The action itself is the one accepted just before.
  const RawResponse carried = s.request("POST", "/api/v05/home-craft", kJSON,
                                        R"({"action":"signal_crumpled_draft","meta":[{"draft_len":12}]})");
  EXPECT_EQ(carried.status, 400);
  EXPECT_EQ(json(carried), Json({{"ok", false}, {"error", "RAW_TEXT_FORBIDDEN"}, {"reason", "RAW_TEXT_FORBIDDEN"},
                                 {"reason_code", "RAW_TEXT_FORBIDDEN"}}));

  // A postcard of 300 KiB fits this route's cap; the same body is too large for the town.
  const std::string png = "iVBORw0KGgoA" + std::string(300 * 1024, 'A');  // the PNG signature, then zeros
  // The image text is 12 + 307,200 = 307,212 characters, under this route's 524,288 and over the
  // town's 131,072. The data URL prefix, with PNG in capitals, must be stripped: the journal check
  // below expects the bare base64.
  const std::string card = R"({"action":"import_parallel_postcard","png_base64":"data:image/PNG;base64,)" + png +
                           R"(","from_friend_note_cn":"来自北方"})";
  const RawResponse imported = s.request("POST", "/api/v05/home-craft", kJSON, card);
  ASSERT_EQ(imported.status, 200) << imported.body;
  EXPECT_EQ(json(imported)["action_receipt"]["reply_hint"], "明信片钉上了漂流墙。");
  // The town answers BAD_JSON and not an error about the action, so the size is judged before the
  // content.
  EXPECT_EQ(json(s.request("POST", "/api/v05/living-town", kJSON, card)), codeReply("BAD_JSON"));

  const RawResponse minted = s.request("POST", "/api/v05/home-craft", kJSON,
                                       R"({"action":"mint_parallel_postcard","greeting_cn":"海边见","town_name_cn":""})");
  ASSERT_EQ(minted.status, 200);
  // The identifier contains a slash, and the relay must hand it on unchanged rather than reject or
  // cut it.
  EXPECT_NE(json(minted)["postcard_id"].get<std::string>().find('/'), std::string::npos);
  EXPECT_TRUE(json(minted)["postcard_png_base64"].get<std::string>().starts_with("iVBORw0KGgo"));

  const std::vector<Json> sent = posted(day, kPath);
  // Three accepted writes. The draft_len request was refused on the desktop, and the oversized one
  // went to the town's route, so neither is counted here.
  ASSERT_EQ(sent.size(), 3u);
  // " Winter_Hearth " arrives trimmed and in lower case. In the third body below, the empty
  // town_name_cn is left out rather than sent as an empty string.
  EXPECT_EQ(withoutKey(sent[0], "op_v05hc_"), Json({{"action", "signal_crumpled_draft"}, {"disposal_kind", "winter_hearth"}}));
  EXPECT_EQ(withoutKey(sent[1], "op_v05hc_"),
            Json({{"action", "import_parallel_postcard"}, {"png_base64", png}, {"from_friend_note_cn", "来自北方"}}));
  EXPECT_EQ(withoutKey(sent[2], "op_v05hc_"), Json({{"action", "mint_parallel_postcard"}, {"greeting_cn", "海边见"}}));
  EXPECT_EQ(json(s.request("GET", "/api/v05/home-craft"))["crumpled_drafts"]["last_disposal_kind"], "winter_hearth");
}

// Every action of the page's cards, with the body its card sends, reaches the day service as its
// route's builder makes it, and the stand-in takes each one (in an order its state allows).
TEST(LivingWorldRoutes, EveryCardActionReachesTheDayServiceAsItsBuilderMadeIt) {
  DaySim day;
  DesktopServer s({.dayPort = day.port()});
  const struct {
    const char* route;
    V05PayloadBuilder build;
    Json body;
  } cards[] = {
      {"living-town", buildV05LivingTownPartnerPayload,
       {{"action", "move_partner_to_spot"}, {"target_spot_id", "bakery_corner"}, {"bringing_umbrella", false}}},
      {"living-town", buildV05LivingTownPartnerPayload,
       {{"action", "invite_walk_together"}, {"target_spot_id", "hillside_overlook"}, {"bringing_umbrella", true}}},
      {"living-town", buildV05LivingTownPartnerPayload,
       {{"action", "visit_third_space"}, {"spot_id", "coin_laundromat"}, {"note_cn", "顺路过来坐了一会儿"}}},
      {"living-town", buildV05LivingTownPartnerPayload, {{"action", "claim_surplus_bag"}}},
      {"living-town", buildV05LivingTownPartnerPayload,
       {{"action", "greet_or_feed_kitten"}, {"interaction_kind", "feed"}, {"note_cn", "顺手给小猫留了口吃的"}, {"nickname", "团子"}}},
      {"living-town", buildV05LivingTownPartnerPayload,
       {{"action", "leave_drifting_book"}, {"book_title", "潮汐表"}, {"slip_note_cn", "夹了一张书签"}, {"spot_id", "old_bookshop"}}},
      {"living-town", buildV05LivingTownPartnerPayload,
       {{"action", "borrow_or_annotate_drifting_book"}, {"book_id", "book-sea-charts"}, {"op", "borrow"}}},
      {"living-town", buildV05LivingTownPartnerPayload,
       {{"action", "borrow_or_annotate_drifting_book"}, {"book_id", "book-sea-charts"}, {"op", "return_with_note"},
        {"margin_note_cn", "礁石还在"}}},
      {"living-town", buildV05LivingTownPartnerPayload,
       {{"action", "post_bulletin_followup"}, {"followup_cn", "蓝伞的主人找到了"}, {"notice_id", "notice-lost-umbrella"}}},
      {"living-town", buildV05LivingTownPartnerPayload,
       {{"action", "post_bulletin_followup"}, {"followup_cn", "周日有人一起去吗"}, {"title_cn", "海边拾贝"}}},
      {"living-town", buildV05LivingTownPartnerPayload,
       {{"action", "log_neighbor_favor"}, {"regular_id", "ferryman_he"}, {"favor_kind", "return_umbrella"},
        {"note_cn", "顺路搭了把手"}}},
      {"inner-spark", buildV05InnerSparkPartnerPayload,
       {{"action", "sketch_window_frost"}, {"text", "晚安"}, {"weather", "breezy_cool"}, {"temp_c", 11.5}}},
      {"inner-spark", buildV05InnerSparkPartnerPayload,
       {{"action", "tuck_page_note"}, {"book_title", "海边旧书"}, {"target_page", 36}, {"note_text", "等你"}}},
      {"inner-spark", buildV05InnerSparkPartnerPayload,
       {{"action", "advance_reading_page"}, {"book_title", "海边旧书"}, {"new_page", 36}}},
      {"inner-spark", buildV05InnerSparkPartnerPayload,
       {{"action", "respond_to_desire"}, {"desire_id", "desire-roasted-tea"}, {"partner_note", "我来烤"}}},
      {"inner-spark", buildV05InnerSparkPartnerPayload, {{"action", "trigger_object_chemistry"}, {"kind", "same_bag_condensation"}}},
      {"home-craft", buildV05HomeCraftPartnerPayload,
       {{"action", "log_object_patina_or_repair"}, {"object_id", "lamp-brass"}, {"event_kind", "mended"}, {"note_cn", "换了灯芯"}}},
      {"home-craft", buildV05HomeCraftPartnerPayload,
       {{"action", "propose_arrangement_change"}, {"object_id", "mug-enamel"}, {"target_zone", "window_sill"},
        {"reason_cn", "早上有太阳"}}},
      {"home-craft", buildV05HomeCraftPartnerPayload,
       {{"action", "resolve_arrangement_compromise"}, {"proposal_id", "prop-lamp-bedside"}, {"decision", "compromise_middle"},
        {"compromise_zone", "hearth_table"}, {"note_cn", "各让一步"}}},
      {"home-craft", buildV05HomeCraftPartnerPayload,
       {{"action", "pack_moving_carton"}, {"origin_town_cn", "南湾"},
        {"items", {{{"label_cn", "木梳"}, {"keepsake_note_cn", "从旧居一起带过来的纪念小物"}},
                   {{"label_cn", "旧车票"}, {"keepsake_note_cn", "打包时顺手放进来的旧物"}}}}}},
      {"home-craft", buildV05HomeCraftPartnerPayload,
       {{"action", "unpack_carton_item"}, {"carton_id", "carton-north-shore"}, {"item_id", "item-photo-frame"},
        {"target_zone", "window_sill"}, {"settle_note_cn", "放在贝壳风铃旁边"}}},
      {"home-craft", buildV05HomeCraftPartnerPayload,
       {{"action", "mint_parallel_postcard"}, {"greeting_cn", "海边起雾了"}, {"sender_label_cn", "我"}, {"town_name_cn", "海边小镇"}}},
      {"home-craft", buildV05HomeCraftPartnerPayload,
       {{"action", "import_parallel_postcard"}, {"png_base64", "iVBORw0KGgoAAAANSUhEUg=="}, {"from_friend_note_cn", "来自山城"}}},
  };
  for (const auto& c : cards) {
    const std::string action = c.body["action"];
    SCOPED_TRACE(action);
    const std::string phonePath = std::string("/api/phone/v05/") + c.route;
    // Many rows post to the same path, so the count is taken before each request and must rise by
    // exactly one.
    const std::size_t before = posted(day, phonePath).size();
    const RawResponse r = s.request("POST", std::string("/api/v05/") + c.route, kJSON, c.body.dump());
    EXPECT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(json(r)["ok"], true) << r.body;
    const std::vector<Json> sent = posted(day, phonePath);
    ASSERT_EQ(sent.size(), before + 1);
    // The expected body comes from the builder itself, so this proves that the route uses that
    // builder and adds or loses nothing on the way. It does not prove the builder's rules; the
    // literal bodies in the tests above do that. The clock here is read later than the handler's,
    // so the key is erased and only its form is checked.
    Json expected = c.build(action, c.body, std::chrono::system_clock::now()).upstream;
    expected.erase("operation_key");
    // The route is a plain C string; wrapping the literal in std::string compares the text and not
    // the two pointers.
    const std::string prefix = c.route == std::string("living-town") ? "op_v05lt_"
                               : c.route == std::string("inner-spark") ? "op_v05is_" : "op_v05hc_";
    EXPECT_EQ(withoutKey(sent.back(), prefix), expected);
  }
}

// The handler's own check of the page's token, wherever the routes are mounted (the security
// chain refuses such a write before it, on the desktop's own server).
TEST(LivingWorldRoutes, RefuseAWriteWithoutThePagesTokenThemselvesAndMountWithTheirCaps) {
  // The handlers are taken from a table and called directly, with no server or security chain in
  // front, so a 403 here can only come from the handler.
  DaySim day;
  TestDesktop t({.dayPort = day.port()});
  RouteTable table;
  registerV05LivingWorldRoutes(table);
  for (const std::string pattern : {"/api/v05/living-town", "/api/v05/inner-spark", "/api/v05/home-craft"}) {
    SCOPED_TRACE(pattern);
    const auto found = table.lookup(pattern, "");
    // The lookup returns a variant, and std::get on the wrong alternative would throw, so the kind
    // is asserted first.
    ASSERT_TRUE(std::holds_alternative<const RouteEntry*>(found));
    const RouteEntry& entry = *std::get<const RouteEntry*>(found);
    // The caps are 512 * 1024 bytes for home-craft, which carries images, and 128 * 1024 for the
    // other two.
    EXPECT_EQ(entry.bodyCap, pattern == "/api/v05/home-craft" ? 524288u : 131072u);
    // The third token is the right one with a character added, which a comparison of only the
    // leading part would accept. The empty one stands for a request with no such header at all.
    for (const std::string& token : std::vector<std::string>{"", "wrong", t.desk().csrfToken() + "0"}) {
      Request r;
      r.method = "POST";
      r.path = pattern;
      r.body = R"({"action":"signal_crumpled_draft"})";
      if (!token.empty()) r.headers.emplace("X-Velkin-CSRF", token);
      FakeReplyWriter w;
      entry.handler(t.desk(), r, w);
      EXPECT_EQ(w.status, 403);
      EXPECT_EQ(Json::parse(w.body), codeReply("FORBIDDEN_CSRF"));
    }
    // Blanks around a correct token are tolerated. The body "{}" makes that visible:
    // MISSING_ACTION can only be reached once the token has been accepted.
    Request padded;
    padded.method = "POST";
    padded.path = pattern;
    padded.body = "{}";
    padded.headers.emplace("X-Velkin-CSRF", " " + t.desk().csrfToken() + " ");
    FakeReplyWriter w;
    entry.handler(t.desk(), padded, w);
    EXPECT_EQ(Json::parse(w.body), codeReply("MISSING_ACTION"));
  }
  // The refused bodies named a home-craft action, so this is the journal where one that slipped
  // through would show.
  EXPECT_TRUE(posted(day, "/api/phone/v05/home-craft").empty());
}

}  // namespace
}  // namespace velkin
