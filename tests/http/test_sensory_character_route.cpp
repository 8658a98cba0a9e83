// /api/v07/sensory-character and /api/v07/character-pack over HTTP against the stand-in day service,
// on a laid-out backend with a window and a supervisor that record what they are asked: the GET
// document and how it fails, the route's operations and refusals, the resend without
// seed_siblings, the companion renamed by an applied pack, and the pack transfer (export, import,
// attestation). Each case is a scenario, a request, the reply and the requests the day service got.
#include "common/config_store.h"
#include "common/files.h"
#include "support/desktop_fixture.h"
#include "support/fake_window.h"
#include "support/partner_exchange.h"
#include "support/recording_supervisor.h"
#include "support/sim_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

namespace velkin {
namespace {

constexpr const char* kRoute = "/api/v07/sensory-character";
constexpr const char* kPackRoute = "/api/v07/character-pack";
// This path and the next belong to the day service, not to the server under test. The scenario
// rules match on them.
constexpr const char* kPack = "/api/phone/character/pack";
constexpr const char* kSensory = "/api/phone/body/sensory";
// The wording for operations on the sensory-character route. Export, import and attestation each
// have an offline sentence of their own.
constexpr const char* kOffline = "日常服务尚未启动，暂时无法同步角色包或感官便签";

// Replies are compared as whole documents, so a member beyond these two, such as reason_code,
// makes the comparison fail.
Json refusal(const std::string& reason) { return {{"ok", false}, {"reason", reason}}; }
// A body that cannot be read carries its code twice, under error and under reason, unlike the
// other refusals.
Json badJSON() { return {{"ok", false}, {"error", "BAD_JSON"}, {"reason", "BAD_JSON"}}; }

// The day service answers the POSTs of a path with these documents, one each, then as the stand-in does.
Json answersInTurn(const char* path, std::vector<Json> docs, int status = 200) {
  Json rules = Json::array();
  for (Json& doc : docs) {
    rules.push_back({{"method", "POST"}, {"path", path}, {"times", 1}, {"status", status}, {"json", std::move(doc)}});
  }
  return {{"rules", std::move(rules)}};
}

// A body of exactly n bytes that leaves a note.
std::string noteBodyOf(std::size_t n) {
  // The head is 50 bytes, as each of the two Chinese characters takes three in UTF-8, and the
  // closing quote and brace are 2 more. For n = 262145 the padding is 262145 - 50 - 2 = 262093
  // bytes. n must be at least 52, or the unsigned subtraction wraps around.
  const std::string head = R"({"op":"leave_sensory_note","text":"海风","pad":")";
  return head + std::string(n - head.size() - 2, 'x') + "\"}";
}

class SensoryCharacterRoute : public ::testing::Test {
 protected:
  PartnerExchange post(const std::string& body, const Json& scenario = Json::object(), bool offline = false,
                       const char* route = kRoute) {
    return partnerExchange(srv, sim, scenario, offline, "POST", route, body);
  }
  PartnerExchange get(const Json& scenario = Json::object(), bool offline = false) {
    return partnerExchange(srv, sim, scenario, offline, "GET", kRoute, "");
  }
  // Reads the state back with a fresh GET, so a test sees what the day service now holds and not
  // what an earlier reply claimed. The member has to be in the reply: looking up an absent key in
  // a const Json is undefined.
  Json view(const char* member) {
    const PartnerExchange got = get();
    EXPECT_EQ(got.reply["supported"], true) << got.reply.dump();
    return got.reply[member];
  }
  // Resolves a name in the profile folder of the laid-out backend, where the server writes the
  // companion's name.
  std::string profileFile(const char* name) const {
    return joinPath(srv.backend()["profile"].get<std::string>(), name);
  }
  Json identityFile() const { return Json::parse(readFile(profileFile(".velkin-desktop.json")).bytes); }
  // Searches the whole history of the window, so a title set earlier in the test counts as well.
  // The calls are fetched once because begin and end must come from the same vector.
  bool retitled(const std::string& name) const {
    const std::vector<std::string> calls = window.calls();
    return std::find(calls.begin(), calls.end(), "title:" + name) != calls.end();
  }
  DaySim sim;
  RecordingSupervisor sup;
  FakeWindow window;
  // Declared last because it takes the port of sim and the addresses of window and sup. Members
  // are destroyed in reverse order, so the server stops before the objects it points to go away.
  DesktopServer srv{{.dayPort = sim.port(), .window = &window, .sup = &sup, .layOutBackend = true}};
};

TEST_F(SensoryCharacterRoute, ReadsThePackTheSensoryFieldAndTheLocalIdentity) {
  const PartnerExchange got = get();
  ASSERT_EQ(got.status, 200);
  const Json& reply = got.reply;
  EXPECT_EQ(reply["ok"], true);
  EXPECT_EQ(reply["supported"], true);
  EXPECT_EQ(reply["reason_code"], nullptr);
  EXPECT_EQ(reply["local_identity"]["name"], "TA");
  // The pack is given twice, under data and under character_pack, and the two must not drift
  // apart.
  EXPECT_EQ(reply["data"], reply["character_pack"]);

  const Json& pack = reply["character_pack"];
  EXPECT_EQ(pack["subject_view"], "partner_default");
  EXPECT_EQ(pack["active_pack"]["pack_id"], "neutral_resident");
  EXPECT_EQ(pack["active_pack"]["seed_summary"]["effective_seed_status"], "DRAFT");
  EXPECT_EQ(pack["active_pack"]["body_summary"], (Json{{"preset", "neutral"}}));
  EXPECT_EQ(pack["presets"].size(), 4u);
  // Members that the partner's view must leave out, looked for both at the top of the document and
  // inside the active pack, as either place would expose them.
  for (const char* key : {"sexual_seed", "stances", "orientation", "solo_inclination", "raw_subject_seed",
                          "optional_processes", "private_note"}) {
    EXPECT_FALSE(pack.contains(key)) << key;
    EXPECT_FALSE(pack["active_pack"].contains(key)) << key;
  }
  EXPECT_FALSE(pack.contains("raw_doc"));

  const Json& sensory = reply["sensory_field"];
  EXPECT_EQ(sensory["view"], "partner_default");
  // Asserted, because the next lines index the first card.
  ASSERT_EQ(sensory["sound_cards"].size(), 1u) << "the unshared card stays with the companion";
  EXPECT_EQ(sensory["sound_cards"][0]["card_id"], "card-harbour-bell");
  EXPECT_EQ(sensory["sound_cards"][0]["medium"], "text_sound_card");
  EXPECT_FALSE(sensory["sound_cards"][0].contains("operation_key"));
  // Even a bare count would tell the partner that unshared cards exist.
  EXPECT_FALSE(sensory["sound_cards_summary"].contains("private_count"));
  for (const char* key : {"private_count", "total_count", "unshared_count", "private_note"}) {
    EXPECT_FALSE(sensory.contains(key)) << key;
  }
  EXPECT_EQ(sensory["channels"]["auditory"]["attenuation"], "partial_window");

  // The name is kept locally, so each failure document below must still carry it while both remote
  // members are null.
  const Json identity = reply["local_identity"];
  // Builds the whole failure document, in which ok stays true: the route itself worked, and
  // supported and reason_code say what the day service lacks.
  const auto failure = [&identity](const char* code) {
    return Json{{"ok", true},           {"supported", false},    {"reason_code", code},
                {"local_identity", identity}, {"character_pack", nullptr}, {"sensory_field", nullptr}};
  };
  const auto packAnswer = [](int status, Json doc) {
    return Json{{"rules", {phoneRule("GET", kPack, status, std::move(doc))}}};
  };
  // A 404 counts as not deployed although its body says ok true. A code in a refusal is handed on
  // as it is. The text "true" is not the boolean, so that answer is a refusal, and as it has no
  // code it gets CHARACTER_PACK_REFUSED.
  const struct {
    const char* name;
    Json scenario;
    bool offline;
    Json reply;
  } failures[] = {
      {"port closed", Json::object(), true, failure("DAY_PORT_OFFLINE")},
      {"404 with ok true", packAnswer(404, {{"ok", true}, {"data", Json::object()}}), false,
       failure("SENSORY_CHARACTER_API_NOT_DEPLOYED")},
      {"not JSON", {{"rules", {phoneTextRule("GET", kPack, 200, "<html>")}}}, false,
       failure("SENSORY_CHARACTER_UNREACHABLE")},
      {"a refusal with its code", packAnswer(200, {{"ok", false}, {"reason_code", "PACK_STORE_LOCKED"}}), false,
       failure("PACK_STORE_LOCKED")},
      {"ok as the text true", packAnswer(200, {{"ok", "true"}, {"data", Json::object()}}), false,
       failure("CHARACTER_PACK_REFUSED")},
  };
  for (const auto& c : failures) {
    const PartnerExchange failed = get(c.scenario, c.offline);
    // A failing day service does not turn into an HTTP error.
    EXPECT_EQ(failed.status, 200) << c.name;
    EXPECT_EQ(failed.reply, c.reply) << c.name;
  }

  // The sensory read only nulls its own member.
  for (const Json& answer : {phoneRule("GET", kSensory, 500, {{"ok", true}, {"data", Json::object()}}),
                             phoneRule("GET", kSensory, 200, {{"ok", true}, {"data", {1}}})}) {
    // Two ways for the sensory read to fail: status 500 with a body that looks fine, and status
    // 200 whose data is a list and not an object. The pack read is left alone in both.
    const PartnerExchange partial = get({{"rules", {answer}}});
    EXPECT_EQ(partial.reply["supported"], true) << answer.dump();
    EXPECT_EQ(partial.reply["sensory_field"], nullptr) << answer.dump();
    EXPECT_EQ(partial.reply["character_pack"]["active_pack"]["pack_id"], "neutral_resident");
  }
  for (const char* method : {"PUT", "DELETE"}) {
    // Calls partnerExchange directly, as get and post fix the method.
    const PartnerExchange other = partnerExchange(srv, sim, Json::object(), false, method, kPackRoute, "{}");
    EXPECT_EQ(other.status, 405) << method;
    EXPECT_EQ(other.reply, refusal("METHOD_NOT_ALLOWED")) << method;
  }
}

TEST_F(SensoryCharacterRoute, SelectingAPresetRenamesTheCompanionEverywhere) {
  // The id comes with spaces and a capital: " Haru " is trimmed and lowered to "haru" before it is
  // sent.
  const PartnerExchange got = post(R"({"op":"select_preset","preset_id":" Haru "})");
  ASSERT_EQ(got.status, 200);
  // The browser's op becomes the day service's action, and the server adds seed_siblings by
  // itself.
  EXPECT_EQ(got.posts, (std::vector<Json>{{{"action", "select_preset"}, {"preset_id", "haru"}, {"seed_siblings", true}}}));
  EXPECT_EQ(got.reply["ok"], true);
  EXPECT_EQ(got.reply["status"], "SELECT_PRESET");
  EXPECT_EQ(got.reply["data"]["active_pack"]["pack_id"], "haru");
  EXPECT_FALSE(got.reply["data"]["active_pack"].contains("sexual_seed"));
  EXPECT_EQ(got.reply["identity"]["name"], "晴");
  EXPECT_EQ(got.reply["identity"]["pronoun"], "他");

  // One change has to reach four places: the identity file, SOUL.md, the window title and the
  // supervisor. A companion renamed in only some of them would answer to two names.
  EXPECT_EQ(identityFile()["name"], "晴");
  EXPECT_EQ(identityFile()["pronoun"], "他");
  const std::string soul = readFile(profileFile("SOUL.md")).bytes;
  EXPECT_NE(soul.find("你叫晴。"), std::string::npos) << soul;
  EXPECT_NE(soul.find("开朗的修船学徒"), std::string::npos) << "the pack's persona is in the block:\n" << soul;
  EXPECT_TRUE(retitled("晴"));
  // Exactly one reconfigure for one rename; the value is a running total for this test.
  EXPECT_EQ(sup.reconfigures.load(), 1);
  // The supervisor must receive the configuration now in force, not the one from before the
  // rename.
  EXPECT_EQ(sup.lastConfig(), srv.desk().config().current());

  EXPECT_EQ(view("character_pack")["active_pack"]["display_name"], "晴");
  // With the day service down, the name can only come from the local side.
  EXPECT_EQ(get(Json::object(), true).reply["local_identity"]["name"], "晴") << "read while the day service is down";

  // A custom pack through the other path renames the companion once more.
  const PartnerExchange custom = post(
      R"({"op":"apply_custom_pack","pack":{"kind":"proposed.character_pack.v1","fictional":true,"pack_id":"ah-qing",)"
      R"("display_name":"阿青","pronouns":"她","persona":{"core":"在灯塔值夜班的人"}}})",
      Json::object(), false, kPackRoute);
  EXPECT_EQ(custom.reply["identity"]["name"], "阿青");
  EXPECT_EQ(custom.posts.size(), 1u);
  EXPECT_TRUE(retitled("阿青"));
  // The total was 1 after the preset, and the custom pack adds one more.
  EXPECT_EQ(sup.reconfigures.load(), 2);
}

TEST_F(SensoryCharacterRoute, TheStudioSaveSendsItsChoicesAndRenames) {
  const PartnerExchange got = post(
      R"({"op":"update_identity","display_name":" 小满 ","pronouns":"她","subject_calls_user":["你"," 宝 "],)"
      R"("sensory_preferences":{"noise_sensitivity":"high","light_preference":"soft_warm","scent_note_enabled":true},)"
      R"("everyday_accessories":[{"kind":"HEADPHONES","label":"耳机"},{"kind":"scarf","label":""}],"has_accessories":true})");
  // Names are trimmed, so " 小满 " becomes "小满" and " 宝 " becomes "宝". HEADPHONES is lowered and
  // gets the mode "wear", as none was given. The scarf has an empty label and is dropped.
  // has_accessories is not passed on, and no seed_siblings is added for this action.
  EXPECT_EQ(got.posts,
            (std::vector<Json>{{{"action", "update_identity"},
                                {"display_name", "小满"},
                                {"pronouns", "她"},
                                {"subject_calls_user", {"你", "宝"}},
                                {"sensory_preferences",
                                 {{"noise_sensitivity", "high"}, {"light_preference", "soft_warm"}, {"scent_note_enabled", true}}},
                                {"everyday_accessories", {{{"kind", "headphones"}, {"label", "耳机"}, {"mode", "wear"}}}}}}));
  EXPECT_EQ(got.reply["identity"]["name"], "小满");
  EXPECT_EQ(identityFile()["pronoun"], "她");
  EXPECT_EQ(sup.reconfigures.load(), 1);
  // Read back through a GET, to show that the cleaned list was stored and not just sent.
  EXPECT_EQ(view("character_pack")["active_pack"]["everyday_accessories"],
            (Json{{{"kind", "headphones"}, {"label", "耳机"}, {"mode", "wear"}}}));

  const PartnerExchange refused =
      post(R"({"op":"update_identity","everyday_accessories":[{"kind":"glasses","label":"眼镜","mode":"ambient_filter"}]})");
  EXPECT_EQ(refused.reply, refusal("只有耳机类配饰可以开启「隔音滤噪」模式哦")) << "the stand-in's own check";
  // Still 1 from the save above: a refused save must not start an identity sync.
  EXPECT_EQ(sup.reconfigures.load(), 1);
}

TEST_F(SensoryCharacterRoute, ResendsAPackRequestWithoutSeedSiblingsWhenAsked) {
  // The same request with and without seed_siblings; the second is what an older day service,
  // which does not know the field, can accept.
  const Json select = {{"action", "select_preset"}, {"preset_id", "sola"}, {"seed_siblings", true}};
  const Json selectOlder = {{"action", "select_preset"}, {"preset_id", "sola"}};
  // The refusal text comes from reason_code, or from error when reason_code is empty. Only a
  // boolean ok of false leads to a resend: with the text "false" the request counts as refused but
  // goes out once. PRESET_LOCKED hides an UNKNOWN_FIELD under error, so nothing is resent there
  // either. update_identity never had the field, so there is nothing to take out.
  const struct {
    const char* name;
    std::string body;
    Json first;  // the day service's first answer
    std::vector<Json> posts;
    Json reason;  // null: accepted
  } cases[] = {
      {"the code names the field, in any case", R"({"op":"select_preset","preset_id":"sola"})",
       {{"ok", false}, {"reason_code", "unknown_field: seed_siblings"}}, {select, selectOlder}, nullptr},
      {"an empty code gives way to error", R"({"op":"apply_preset","preset_id":"sola"})",
       {{"ok", false}, {"reason_code", ""}, {"error", "Invalid_Fields"}}, {select, selectOlder}, nullptr},
      {"a code of its own wins over error", R"({"op":"select_preset","preset_id":"sola"})",
       {{"ok", false}, {"reason_code", "PRESET_LOCKED"}, {"error", "UNKNOWN_FIELD"}}, {select}, "PRESET_LOCKED"},
      {"ok as the text false is no refusal to resend", R"({"op":"select_preset","preset_id":"sola"})",
       {{"ok", "false"}, {"reason_code", "SEED_SIBLINGS"}}, {select}, "SEED_SIBLINGS"},
      {"update_identity carries no seed_siblings", R"({"op":"update_identity","pronouns":"TA"})",
       {{"ok", false}, {"reason_code", "UNKNOWN_FIELD"}}, {{{"action", "update_identity"}, {"pronouns", "TA"}}},
       "UNKNOWN_FIELD"},
  };
  for (const auto& c : cases) {
    const PartnerExchange got = post(c.body, answersInTurn(kPack, {c.first}));
    EXPECT_EQ(got.posts, c.posts) << c.name;
    // A null reason stands for acceptance, so ok has to be true exactly then.
    EXPECT_EQ(got.reply["ok"], c.reason.is_null()) << c.name << ": " << got.reply.dump();
    if (!c.reason.is_null()) {
      EXPECT_EQ(got.reply, refusal(c.reason.get<std::string>())) << c.name;
    }
  }
  // Only the first two rows were accepted and both chose sola; the refused ones after them must
  // not have changed the name.
  EXPECT_EQ(identityFile()["name"], "空") << "the resent preset was applied";
}

TEST_F(SensoryCharacterRoute, RefusesBadBodiesAndMapsTheDayServicesRefusals) {
  // Builds 41 copies of a character of three UTF-8 bytes each, one more than the 40 characters the
  // refusal allows.
  const std::string longName = std::string(R"({"op":"update_identity","display_name":")") + [] {
    std::string name;
    for (int i = 0; i < 41; ++i) name += "晴";
    return name;
  }() + "\"}";
  // Requests that the server answers without asking the day service. The order of the checks shows
  // in the rows with "not json": while the day service is down the offline sentence comes first,
  // with status 200, and only when it is up is the body judged, with 400. An overlong name is
  // well-formed JSON and gets a refusal with status 200.
  const struct {
    const char* name;
    std::string body;
    bool offline;
    int status;
    Json reply;
  } before[] = {
      {"one byte over the cap", noteBodyOf(262145), false, 400, badJSON()},
      {"a body that is no JSON, while the day service is down", "not json", true, 200, refusal(kOffline)},
      {"a body that is no JSON", "not json", false, 400, badJSON()},
      {"trailing data", R"({"op":"select_preset","preset_id":"haru"} {})", false, 400, badJSON()},
      {"a pack given as text to apply_custom_pack", R"({"op":"apply_custom_pack","pack":"{\"kind\":\"k\"}"})", false,
       400, badJSON()},
      {"an empty body", "", false, 400, badJSON()},
      {"an unknown operation", R"({"op":"dance"})", false, 400, refusal("UNKNOWN_SENSORY_CHARACTER_OP")},
      {"a display name of 41 characters", longName, false, 200, refusal("显示名请控制在 40 字以内")},
      {"a known operation while the day service is down", R"({"op":"clear_sensory_notes"})", true, 200,
       refusal(kOffline)},
  };
  for (const auto& c : before) {
    const PartnerExchange got = post(c.body, Json::object(), c.offline);
    EXPECT_EQ(got.status, c.status) << c.name;
    EXPECT_EQ(got.reply, c.reply) << c.name;
    // The refusal must come before anything is forwarded.
    EXPECT_TRUE(got.posts.empty()) << c.name;
  }
  const PartnerExchange atCap = post(noteBodyOf(262144));
  EXPECT_EQ(atCap.reply["ok"], true) << "a body of exactly the cap is read";
  // The padding member is not passed on: only the members this operation knows reach the day
  // service.
  EXPECT_EQ(atCap.posts, (std::vector<Json>{{{"action", "leave_sensory_note"}, {"text", "海风"}}}));

  const char* select = R"({"op":"select_preset","preset_id":"haru"})";
  const char* note = R"({"op":"leave_sensory_note","text":"窗外在下雨"})";
  const auto answer = [](const char* path, int status, Json doc) { return Json{{"rules", {phoneRule("POST", path, status, std::move(doc))}}}; };
  // An answer with status 200, ok false and a code. The code is a Json and not a string, so that a
  // row can also send a number.
  const auto refusedWith = [&answer](const char* path, Json code) {
    return answer(path, 200, {{"ok", false}, {"reason_code", std::move(code)}});
  };
  // Known codes are turned into sentences for the user, and a code that names a field keeps that
  // name in the sentence. Codes without a sentence go through unchanged, as does a known one with
  // a leading space or in lower case. The number 7 cannot serve as text and becomes
  // SENSORY_CHARACTER_REJECTED. A 404 is judged by its status, although its body says ok true.
  const struct {
    const char* name;
    const char* body;
    Json scenario;
    Json reply;
  } answers[] = {
      {"404", select, answer(kPack, 404, {{"ok", true}}), refusal("当前运行环境尚未部署多感官与开源角色包接口")},
      {"no JSON", note, {{"rules", {phoneTextRule("POST", kSensory, 200, "<html>")}}},
       refusal("保存角色包或感官留言失败，请稍后重试")},
      {"a field the pack may not carry", select, refusedWith(kPack, "PACK_FIELD_NOT_ALLOWED:adult_gate"),
       refusal("角色包里夹带了部署或用户层专属字段（PACK_FIELD_NOT_ALLOWED:adult_gate），按合同整份拒收")},
      {"an unknown kind", select, refusedWith(kPack, "PACK_KIND_UNKNOWN"), refusal("角色包 kind 必须为 proposed.character_pack.v1")},
      {"not fictional", select, refusedWith(kPack, "PACK_NOT_FICTIONAL"), refusal("角色包必须显式声明 fictional: true（虚构角色）")},
      {"three notes", note, refusedWith(kSensory, "PARTNER_SENSORY_NOTE_LIMIT"),
       refusal("环境贴心便签已满 3 条，可以先清空旧便签再写新的")},
      {"a filter on glasses", select, refusedWith(kPack, "ACCESSORY_MODE_INVALID"),
       refusal("只有耳机类配饰可以开启「隔音滤噪」模式哦")},
      {"codes are matched exactly", note, refusedWith(kSensory, " partner_sensory_note_limit"),
       refusal(" partner_sensory_note_limit")},
      {"another code stands as it is", note, refusedWith(kSensory, "NOTE_TOO_SOON"), refusal("NOTE_TOO_SOON")},
      {"a code that is no text", note, refusedWith(kSensory, 7), refusal("SENSORY_CHARACTER_REJECTED")},
      {"a success keeps data that is no object as it came", note, answer(kSensory, 200, {{"ok", true}, {"data", {1}}}),
       {{"ok", true}, {"status", nullptr}, {"data", {1}}}},
  };
  for (const auto& c : answers) {
    const PartnerExchange got = post(c.body, c.scenario);
    EXPECT_EQ(got.status, 200) << c.name;
    // The whole reply is compared, so a refusal must not bring along the day service's own code.
    EXPECT_EQ(got.reply, c.reply) << c.name;
  }
  // The presets above were refused and the accepted notes do not touch the identity, so no sync
  // may have run.
  EXPECT_EQ(sup.reconfigures.load(), 0);
}

TEST_F(SensoryCharacterRoute, SensoryNotesFollowTheStandIn) {
  // Exactly as many notes as the limit allows, so that the next one meets the refusal.
  for (const char* text : {"窗外在下雨", "楼下有人弹琴", "水壶响了"}) {
    const PartnerExchange left = post(std::string(R"({"op":"leave_sensory_note","text":")") + text + "\"}");
    EXPECT_EQ(left.reply["ok"], true) << text;
    EXPECT_EQ(left.reply["data"]["view"], "partner_default") << "the reply is the partner's view";
    EXPECT_FALSE(left.reply["data"].contains("private_count"));
  }
  EXPECT_EQ(post(R"({"op":"leave_sensory_note","text":"第四条"})").reply,
            refusal("环境贴心便签已满 3 条，可以先清空旧便签再写新的"));
  const Json notes = view("sensory_field")["partner_sensory_notes"];
  // Asserted, because the first note is indexed below. Notes keep the order in which they were
  // left.
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(notes[0]["text"], "窗外在下雨");

  const std::string first = notes[0]["note_id"].get<std::string>();
  // The id is sent with a space on either side and still finds its note, so it is trimmed first.
  EXPECT_EQ(post(R"({"op":"remove_sensory_note","note_id":" )" + first + " \"}").reply["ok"], true);
  EXPECT_EQ(view("sensory_field")["partner_sensory_notes"].size(), 2u);
  // Here the operation is named by action and not by op, and the route takes either.
  EXPECT_EQ(post(R"({"action":"clear_sensory_notes"})").reply["ok"], true);
  // Clearing leaves an empty list, not null or an absent member.
  EXPECT_EQ(view("sensory_field")["partner_sensory_notes"], Json::array());
  EXPECT_EQ(sup.reconfigures.load(), 0) << "notes leave the identity alone";
}

TEST_F(SensoryCharacterRoute, AFailedIdentitySyncLeavesTheReplyWithoutIdentity) {
  // Folders where the identity file and SOUL.md belong: neither can be written (also as root).
  ASSERT_EQ(::mkdir(profileFile(".velkin-desktop.json").c_str(), 0700), 0);
  // Both files are blocked, so the sync cannot succeed in part.
  ASSERT_EQ(::mkdir(profileFile("SOUL.md").c_str(), 0700), 0);
  const PartnerExchange got = post(R"({"op":"select_preset","preset_id":"haru"})");
  EXPECT_EQ(got.status, 200);
  // The day service has already taken the preset, so the reply reports success with the new pack.
  // The local failure shows only in the absent identity member.
  EXPECT_EQ(got.reply["ok"], true);
  EXPECT_EQ(got.reply["data"]["active_pack"]["display_name"], "晴");
  EXPECT_FALSE(got.reply.contains("identity")) << got.reply.dump();
  // The title and the supervisor follow the local files: when those cannot be written, both stay
  // with the old name.
  EXPECT_FALSE(retitled("晴"));
  EXPECT_EQ(sup.reconfigures.load(), 0);
}

// ---- the pack transfer ----

TEST_F(SensoryCharacterRoute, AnExportedPackImportsBack) {
  ASSERT_EQ(post(R"({"op":"select_preset","preset_id":"haru"})").reply["identity"]["name"], "晴");
  const PartnerExchange exported = post(R"({"op":"export_pack"})", Json::object(), false, kPackRoute);
  EXPECT_EQ(exported.posts, (std::vector<Json>{{{"action", "export_pack"}}}));
  const Json& reply = exported.reply;
  ASSERT_EQ(reply["ok"], true) << reply.dump();
  // The file name is built from the pack's id.
  EXPECT_EQ(reply["filename"], "haru.pack.json");
  const Json& pack = reply["pack"];
  EXPECT_EQ(pack["kind"], "proposed.character_pack.v1");
  EXPECT_EQ(pack["fictional"], true);
  EXPECT_EQ(pack["display_name"], "晴");
  EXPECT_FALSE(pack.contains("updated_at")) << "cleaned of its deployment members";
  // The same pack is offered in three forms: as an object under two names and as text.
  EXPECT_EQ(reply["exportable_pack"], pack);
  EXPECT_EQ(Json::parse(reply["pack_json"].get<std::string>()), pack);
  // A comparison of texts, which also fixes the indentation and the order of the members.
  EXPECT_EQ(reply["pack_json"], pack.dump(2)) << "indented by two spaces";

  // Moves on to another companion first; otherwise the name after the import would be right even
  // if the import did nothing.
  ASSERT_EQ(post(R"({"op":"select_preset","preset_id":"sola"})").reply["identity"]["name"], "空");
  // The body carries the pack both as text and as an object. The day service must get it once, as
  // an object under pack.
  const Json body = {{"op", "import_pack_json"}, {"pack_json", reply["pack_json"]}, {"pack", pack}};
  const PartnerExchange imported = post(body.dump(), Json::object(), false, kPackRoute);
  EXPECT_EQ(imported.posts,
            (std::vector<Json>{{{"action", "import_pack_json"}, {"pack", pack}, {"seed_siblings", true}}}));
  EXPECT_EQ(imported.reply["ok"], true) << imported.reply.dump();
  EXPECT_EQ(imported.reply["data"]["active_pack"]["pack_id"], "haru");
  EXPECT_EQ(imported.reply["identity"]["name"], "晴");
  EXPECT_EQ(identityFile()["pronoun"], "他");
  // Three changes ran a sync: haru, sola and the import. The export added none.
  EXPECT_EQ(sup.reconfigures.load(), 3);
  // Checks the step in between. The title of the imported pack would prove little here, as the
  // first selection had already set it.
  EXPECT_TRUE(retitled("空"));
}

TEST_F(SensoryCharacterRoute, ExportTakesThePackFromWhatTheDayServiceOffers) {
  // Held as a Json so that the rows can place it in the expected packs, where the server fills in
  // kind and fictional when they are absent.
  const Json kind = "proposed.character_pack.v1";
  const auto exportAnswer = [](int status, Json doc) { return phoneRule("POST", kPack, status, std::move(doc)); };
  // Members such as attested_by, updated_at and Adult_Gate, in whatever case, are removed from an
  // exported pack. The file name is the suggested one, trimmed and with no second suffix if it has
  // one, then the pack id, then the display name. "__晴 空!__" loses its underscores, space and
  // exclamation mark and gives "晴空.pack.json". A pack with none of these becomes
  // "character.pack.json". If the export answers 500, the pack is taken from the ordinary read.
  const struct {
    const char* name;
    Json rules;
    Json reply;  // the members compared: filename and pack, or the whole refusal
  } cases[] = {
      {"the active pack under data, cleaned",
       {exportAnswer(200, {{"ok", true},
                           {"data", {{"active_pack", {{"attested_by", "deployer"}, {"updated_at", "t"},
                                                      {"Adult_Gate", {{"open", true}}}, {"persona", {{"core", "c"}}}}}}}})},
       {{"filename", "character.pack.json"}, {"pack", {{"persona", {{"core", "c"}}}, {"kind", kind}, {"fictional", true}}}}},
      {"a suggested name in capitals",
       {exportAnswer(200, {{"ok", true}, {"filename", " Mine.PACK.JSON "}, {"pack", {{"pack_id", "p"}}}})},
       {{"filename", "Mine.PACK.JSON"}, {"pack", {{"pack_id", "p"}, {"kind", kind}, {"fictional", true}}}}},
      {"the pack as text",
       {exportAnswer(200, {{"ok", true}, {"pack_json", R"({"display_name":"__晴 空!__"})"}})},
       {{"filename", "晴空.pack.json"}, {"pack", {{"display_name", "__晴 空!__"}, {"kind", kind}, {"fictional", true}}}}},
      {"an export answering 500 falls back to the read",
       {exportAnswer(500, {{"ok", true}, {"pack", {{"pack_id", "from-the-export"}}}})},
       {{"filename", "neutral_resident.pack.json"}}},
      {"the read failing too", {exportAnswer(500, {{"ok", true}}), phoneRule("GET", kPack, 500, {{"ok", true}})},
       refusal("读取角色包失败，请稍后重试")},
      {"nothing to export", {exportAnswer(200, {{"ok", true}}), phoneRule("GET", kPack, 200, {{"ok", false}, {"data", Json::object()}})},
       refusal("当前没有可导出的角色包")},
  };
  for (const auto& c : cases) {
    const PartnerExchange got = post(R"({"op":"export_pack"})", {{"rules", c.rules}}, false, kPackRoute);
    EXPECT_EQ(got.status, 200) << c.name;
    // A refusal is compared whole. If a row that expects a pack is refused instead, the documents
    // differ and it fails here.
    if (got.reply["ok"] == false) {
      EXPECT_EQ(got.reply, c.reply) << c.name;
      continue;
    }
    // Only the listed members are compared, so a row need not spell out the text form of its pack.
    for (const auto& [member, value] : c.reply.items()) EXPECT_EQ(got.reply[member], value) << c.name << " " << member;
  }
  // The row above compared only the file name. This looks into the pack itself, to show that it
  // came from the read and was cleaned in the same way.
  const PartnerExchange fellBack = post(R"({"op":"export_pack"})", {{"rules", {exportAnswer(500, {{"ok", true}})}}},
                                        false, kPackRoute);
  EXPECT_EQ(fellBack.reply["pack"]["pack_id"], "neutral_resident");
  EXPECT_FALSE(fellBack.reply["pack"].contains("updated_at"));
  EXPECT_EQ(post(R"({"op":"export_pack"})", Json::object(), true, kPackRoute).reply,
            refusal("日常服务尚未启动，暂时无法导出角色包"));
}

TEST_F(SensoryCharacterRoute, ImportFallsBackForOlderDayServices) {
  const Json pack = {{"kind", "proposed.character_pack.v1"}, {"fictional", true}, {"pack_id", "ah-qing"},
                     {"display_name", "阿青"}, {"pronouns", "她"}};
  // The pack goes in as text under pack. Import accepts that form, while apply_custom_pack answers
  // it with BAD_JSON.
  const std::string body = Json{{"op", "import_pack"}, {"pack", pack.dump()}}.dump();
  // Builds an expected request. The pack is always the parsed object, though the body held it as
  // text.
  const auto sent = [&pack](const char* action, bool seeds) {
    Json request{{"action", action}, {"pack", pack}};
    if (seeds) request["seed_siblings"] = true;
    return request;
  };
  const PartnerExchange chain = post(body, answersInTurn(kPack, {{{"ok", false}, {"reason_code", "UNKNOWN_FIELD"}},
                                                                 {{"ok", false}, {"error", "action_invalid"}},
                                                                 {{"ok", false}, {"reason_code", "INVALID_FIELDS"}}}));
  EXPECT_EQ(chain.posts, (std::vector<Json>{sent("import_pack_json", true), sent("import_pack_json", false),
                                            sent("apply_custom_pack", true), sent("apply_custom_pack", false)}));
  EXPECT_EQ(chain.reply["ok"], true) << chain.reply.dump();
  EXPECT_EQ(chain.reply["identity"]["name"], "阿青");
  // Four requests make one import, so the identity is synced once.
  EXPECT_EQ(sup.reconfigures.load(), 1);

  // The refusal for a body without a usable pack. Unlike refusal(), it has a reason_code beside
  // the sentence.
  const Json invalid = {{"ok", false}, {"reason", "请提供有效的 .pack.json 角色包对象"}, {"reason_code", "INVALID_PACK_JSON"}};
  // An empty pack is refused with 400 even while the day service is down, so import looks at the
  // pack first, the reverse of the order on the other route. Pack members directly in the body
  // count as the pack, as the row with other.v1 shows. A refusal from the day service keeps its
  // code beside the sentence, or an empty code if it had none. A 404 or a reply that is not JSON
  // gives a reason only.
  const struct {
    const char* name;
    std::string body;
    Json scenario;
    bool offline;
    int status;
    Json reply;
    std::size_t posts;
  } cases[] = {
      {"a pack text holding a list", R"({"op":"import_pack","pack":"[]"})", Json::object(), false, 400, invalid, 0},
      {"a pack text holding an empty object", R"({"op":"import_pack_json","pack_json":"{}"})", Json::object(), true, 400,
       invalid, 0},
      {"only the op", R"({"op":"import_pack"})", Json::object(), false, 400, invalid, 0},
      {"the day service down", body, Json::object(), true, 200, refusal("日常服务尚未启动，暂时无法导入角色包"), 0},
      {"an unknown kind, from the stand-in",
       R"({"op":"import_pack","kind":"other.v1","fictional":true,"display_name":"x"})", Json::object(), false, 200,
       {{"ok", false}, {"reason_code", "PACK_KIND_UNKNOWN"}, {"reason", "角色包 kind 必须为 proposed.character_pack.v1"}}, 1},
      {"a deployment member, from the stand-in",
       R"({"op":"import_pack","pack":{"kind":"proposed.character_pack.v1","fictional":true,"adult_gate":{}}})",
       Json::object(), false, 200,
       {{"ok", false}, {"reason_code", "PACK_FIELD_NOT_ALLOWED:adult_gate"},
        {"reason", "角色包里夹带了部署或用户层专属字段（PACK_FIELD_NOT_ALLOWED:adult_gate），按合同整份拒收"}}, 1},
      {"a refusal without a code", body, answersInTurn(kPack, {{{"ok", false}}}), false, 200,
       {{"ok", false}, {"reason_code", ""}, {"reason", "CHARACTER_PACK_IMPORT_REJECTED"}}, 1},
      {"404", body, answersInTurn(kPack, {{{"ok", false}}}, 404), false, 200,
       refusal("当前运行环境尚未部署开源角色包接口"), 1},
      {"no JSON", body, {{"rules", {phoneTextRule("POST", kPack, 200, "<html>")}}}, false, 200,
       refusal("导入角色包失败，请稍后重试"), 1},
  };
  for (const auto& c : cases) {
    const PartnerExchange got = post(c.body, c.scenario, c.offline, kPackRoute);
    EXPECT_EQ(got.status, c.status) << c.name;
    EXPECT_EQ(got.reply, c.reply) << c.name;
    // The count tells a refusal made here (0) from one made by the day service (1), and shows that
    // these answers cause no resend.
    EXPECT_EQ(got.posts.size(), c.posts) << c.name;
  }
  // Unchanged since the chain above, as none of these rows imported anything.
  EXPECT_EQ(sup.reconfigures.load(), 1);
}

TEST_F(SensoryCharacterRoute, AttestationsAreTakenOnlyFromThisComputer) {
  const char* attest = R"({"op":"attest_character_pack","action":"attest_character_pack","pack_id":"haru",)"
                       R"("pack_sha256":" abc123 ","adult_confirmed":true})";
  // Each set of headers marks the request as coming from another place. All must be refused before
  // the day service hears of them.
  for (const auto& c : headersFromElsewhere(srv)) {
    const PartnerExchange got = partnerPostWith(srv, sim, c.headers, kPackRoute, attest);
    EXPECT_EQ(got.status, 403) << c.name;
    EXPECT_EQ(got.reply, deployerLocalOnlyRefusal()) << c.name;
    EXPECT_TRUE(got.posts.empty()) << c.name;
  }

  const PartnerExchange local = partnerPostWith(srv, sim, localDeployerHeaders(srv), kPackRoute, attest);
  EXPECT_EQ(local.status, 200);
  // The server writes attested_by itself and trims the hash. pack_id and adult_confirmed from the
  // body are not forwarded.
  EXPECT_EQ(local.posts, (std::vector<Json>{{{"action", "attest_character_pack"}, {"attested_by", "deployer"},
                                             {"pack_sha256", "abc123"}}}));
  EXPECT_EQ(local.reply["ok"], true);
  EXPECT_EQ(local.reply["data"]["deployment_attestation"]["adult_confirmed"], true);
  EXPECT_FALSE(local.reply.contains("identity")) << "no identity sync follows an attestation";
  // A new read shows that the attestation was stored.
  EXPECT_EQ(view("character_pack")["attested"], true);

  // The shortest body gives the shortest request. The second form is the resend for a day service
  // that does not know attested_by.
  const Json first = {{"action", "attest_character_pack"}, {"attested_by", "deployer"}};
  const Json older = {{"action", "attest_character_pack"}};
  // A resend needs status 400 and a code containing INVALID_FIELDS or attested_by, matched with
  // case: "invalid_fields" is not enough, and neither is the right code with 409. A code without a
  // reason also serves as the reason. A reason without a code leaves reason_code null. With
  // neither, the reason is CHARACTER_PACK_ATTEST_REJECTED.
  const struct {
    const char* name;
    int status;
    Json answer;  // the first answer
    std::vector<Json> posts;
    Json reply;  // null: accepted
  } cases[] = {
      {"400 holding INVALID_FIELDS is resent without attested_by", 400, {{"ok", false}, {"reason_code", "X_INVALID_FIELDS"}},
       {first, older}, nullptr},
      {"400 naming attested_by", 400, {{"ok", false}, {"reason_code", "unknown field attested_by"}}, {first, older}, nullptr},
      {"409 is not resent", 409, {{"ok", false}, {"reason_code", "X_INVALID_FIELDS"}}, {first},
       {{"ok", false}, {"reason", "X_INVALID_FIELDS"}, {"reason_code", "X_INVALID_FIELDS"}}},
      {"the words are matched as written", 400, {{"ok", false}, {"reason_code", "invalid_fields"}}, {first},
       {{"ok", false}, {"reason", "invalid_fields"}, {"reason_code", "invalid_fields"}}},
      {"a reason without a code", 200, {{"ok", false}, {"reason", "先选一个角色包"}}, {first},
       {{"ok", false}, {"reason", "先选一个角色包"}, {"reason_code", nullptr}}},
      {"nothing said", 200, {{"ok", false}}, {first},
       {{"ok", false}, {"reason", "CHARACTER_PACK_ATTEST_REJECTED"}, {"reason_code", nullptr}}},
  };
  for (const auto& c : cases) {
    // The status applies to the prepared first answer only, so a resend can still be accepted.
    const PartnerExchange got = post(R"({"op":"attest_character_pack"})", answersInTurn(kPack, {c.answer}, c.status),
                                     false, kPackRoute);
    EXPECT_EQ(got.posts, c.posts) << c.name;
    if (c.reply.is_null()) {
      EXPECT_EQ(got.reply["ok"], true) << c.name << ": " << got.reply.dump();
    } else {
      EXPECT_EQ(got.reply, c.reply) << c.name;
    }
  }
  EXPECT_EQ(post(R"({"op":"attest_character_pack"})", Json::object(), true, kPackRoute).reply,
            refusal("日常服务尚未启动，暂时无法完成角色包部署确认"));
  // Neither the accepted nor the refused attestations may reconfigure the backend, since they
  // change no name.
  EXPECT_EQ(sup.reconfigures.load(), 0);
}

}  // namespace
}  // namespace velkin
