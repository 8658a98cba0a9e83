// The home drawers over HTTP against the stand-in day service (sim/phone_home_body.py): the
// workbench curios, the home hearth and somatic comfort read and cut for the partner, every write
// as the exact request the stand-in received (or a refusal that reached nothing), and the
// refusals of the care slots in the companion's pronoun.
#include "conversation/identity/identity_file.h"
#include "common/config_store.h"
#include "http/partner_route_test.h"

namespace velkin {
namespace {

constexpr const char* kCurio = "/api/v07/workbench-curio";
constexpr const char* kHearth = "/api/v07/home-hearth";
constexpr const char* kSomatic = "/api/v07/somatic-comfort";
// The day service's side of the writes, used to look up what it received. The hearth route spreads
// over three of these paths by its kind: the plan kinds go to tentative-plans, upsert_recipe to
// recipes and capture_reunion to reunion-anchor.
constexpr const char* kTrioPath = "/api/phone/home/trio-exchange";
constexpr const char* kPlansPath = "/api/phone/home/tentative-plans";
constexpr const char* kRecipesPath = "/api/phone/home/recipes";
constexpr const char* kReunionPath = "/api/phone/home/reunion-anchor";
constexpr const char* kCarePath = "/api/phone/body/care-offering";

// The short refusal shape, with no error member. Replies are compared whole, so a case built with
// this also fails when the route adds a member that is not expected.
Json reason(const char* text) { return {{"ok", false}, {"reason", text}}; }
// A malformed body is told apart from the short refusals by carrying its code twice, under error
// and under reason.
const Json kBadJSON = {{"ok", false}, {"error", "BAD_JSON"}, {"reason", "BAD_JSON"}};

class HomeDrawers : public PartnerRouteTest {
 protected:
  // The route's read reply, answered 200.
  Json read(const char* route) {
    // The status check does not stop the test, and parsing runs with exceptions off, so a body
    // that is not JSON comes back as a discarded value instead of throwing here.
    const RawResponse r = srv.request("GET", route);
    EXPECT_EQ(r.status, 200) << route;
    return Json::parse(r.body, nullptr, false);
  }
};

TEST_F(HomeDrawers, TheWorkbenchCuriosAndTrioCutForThePartner) {
  const RawResponse raw = srv.request("GET", kCurio);
  ASSERT_EQ(raw.status, 200);
  const Json bench = sim.world()["workbench"];
  // The search below runs over the raw body before it is parsed, so a private string fails the
  // test under whatever member it turns up, not just where a leak might be expected.
  std::vector<std::string> hidden = {bench["notes"], bench["resume_hint"], "雨后的石阶", "还在路上的一样小东西",
                                     "share/rain-steps", "等晚上再给"};
  // Image and clipping titles are private too: the partner may learn how many there are, which the
  // counts below check against the same two arrays, but not what they are called.
  for (const Json& title : bench["images"]) hidden.push_back(title);
  for (const Json& title : bench["clippings"]) hidden.push_back(title);
  for (const std::string& text : hidden) EXPECT_EQ(raw.body.find(text), std::string::npos) << text;
  const Json reply = Json::parse(raw.body);
  EXPECT_EQ(reply["supported"], true);
  // On a good read the member is present and null; a failed read puts its code here, as
  // TheReadsFailTogether shows.
  EXPECT_EQ(reply["reason_code"], nullptr);
  // A bare world's works pages hold no work, so the tray counts no manuscript.
  EXPECT_EQ(reply["workbench"], (Json{{"schema", "velkin.workbench.v1"}, {"read_only", true}, {"view", "partner_default"},
                                      {"state", "paused"}, {"has_materials", true},
                                      {"counts", {{"images", bench["images"].size()}, {"materials", bench["clippings"].size()},
                                                  {"works", 0}}},
                                      {"status", "available"}, {"updated_at", reply["workbench"]["updated_at"]},
                                      {"no_obligation", true}, {"local_only", true}}));
  sim.setScenario({{"v03_town", true}});
  EXPECT_EQ(read(kCurio)["workbench"]["counts"]["works"], 1) << "the lived-in works pages hold the tray's manuscript";
  // Returns to the bare world before the write further down. The checks that follow still concern
  // the first read, because reply was parsed before the switch.
  sim.setScenario(Json::object());
  // Asserted, not just expected, because the next line indexes the first item.
  ASSERT_EQ(reply["curios"]["items"].size(), 3u);
  EXPECT_EQ(reply["curios"]["items"][0]["position"]["area_id"], "living");
  const Json& trio = reply["trio"];
  EXPECT_EQ(trio["no_obligation"], true);
  EXPECT_EQ(trio["partner_contributed"], true);
  // The two picks show both outcomes of the cut. The first keeps its text, loses its title and has
  // no text_withheld member at all, not even a false one; the second is marked as withheld.
  const Json& picks = trio["her"]["picks"];
  ASSERT_EQ(picks.size(), 2u);
  EXPECT_EQ(picks[0]["text"], "雨后石阶上的青苔，踩上去软软的");
  EXPECT_EQ(picks[0]["source_text_included"], false);
  EXPECT_FALSE(picks[0].contains("title"));
  EXPECT_FALSE(picks[0].contains("text_withheld"));
  EXPECT_EQ(picks[1]["text_withheld"], true);
  // Before any write the partner's side is an empty list, so the page always has an array to walk
  // here and needs no null case.
  EXPECT_EQ(trio["partner"], (Json{{"picks", Json::array()}}));

  // Two entries go in and one comes out: the null is skipped, the title loses its surrounding
  // spaces, and the empty description is kept as an empty string.
  const PartnerExchange placed = post(kCurio, R"({"partner_picks":[null,{"title":" 海风 ","description":""}]})");
  // The extra brace level matters: it makes partner_picks an array holding one object. With one
  // level fewer the same pairs would build a bare object and the comparison would fail.
  EXPECT_EQ(placed.posts, (std::vector<Json>{{{"action", "set_partner_picks"},
                                              {"partner_picks", {{{"title", "海风"}, {"description", ""}}}}}}));
  EXPECT_EQ(placed.reply["ok"], true);
  EXPECT_EQ(placed.reply["status"], "saved");
  // Reads back through the route, so the saved pick is checked in the partner's view as well as in
  // the request that stored it.
  EXPECT_EQ(read(kCurio)["trio"]["partner"]["picks"][0]["title"], "海风") << "the partner's side passes as it came";
}

TEST_F(HomeDrawers, APlanProposedShowsInTheNextReadAndTheReunionComparesWithTheCapture) {
  Json reply = read(kHearth);
  EXPECT_EQ(reply["supported"], true);
  EXPECT_EQ(reply["reunion"]["has_anchor"], false);
  // A reference into reply, good only until reply is assigned the second read below. The later
  // plans reference is therefore bound after that assignment.
  const Json& arrangements = reply["plans"]["arrangements"];
  // Compared whole: of the arrangements the partner gets a status and a count, and a further
  // member would fail here.
  EXPECT_EQ(arrangements, (Json{{"status", "available"}, {"plan_count", 3}}));
  EXPECT_EQ(reply["plans"]["view"], "partner_default");
  EXPECT_EQ(reply["plans"]["auto_hijack_activity"], false);
  EXPECT_EQ(reply["recipes"]["recipes"][0]["title"], "桂花乌龙");
  EXPECT_FALSE(reply["recipes"]["recipes"][0].contains("private_note"));

  // The kind is trimmed before it is matched, a window_note of only spaces is left out of the
  // request, and the route itself adds the proposer, which the body never names.
  const PartnerExchange proposed = post(kHearth, R"({"kind":" propose_plan ","title":"去看海","window_note":" "})");
  EXPECT_EQ(proposed.posts, (std::vector<Json>{{{"action", "propose"}, {"title", "去看海"}, {"proposer", "partner"}}}));
  reply = read(kHearth);
  const Json& plans = reply["plans"]["tentative_plans"];
  // One plan was there before, and the new one is appended after it, hence index 1 below.
  ASSERT_EQ(plans.size(), 2u);
  EXPECT_EQ(plans[1]["title"], "去看海");
  EXPECT_EQ(plans[1]["status"], "TENTATIVE");
  EXPECT_EQ(plans[1]["proposer"], "partner");

  const PartnerExchange captured = post(kHearth, R"({"kind":"capture_reunion","title":"x","plan_id":"p","memo":"m"})");
  EXPECT_EQ(captured.posts, (std::vector<Json>{{{"action", "capture"}}})) << "extra fields are not sent";
  EXPECT_EQ(captured.reply["ok"], true);
  // The order matters: the anchor is captured first and the room changes afterwards, so the next
  // read has a difference to report.
  sim.setScenario({{"room_changed", true}});
  // Copied by value because read() returns a temporary; a reference into it would dangle on the
  // next line.
  const Json reunion = read(kHearth)["reunion"];
  EXPECT_EQ(reunion["has_anchor"], true);
  EXPECT_FALSE(reunion.contains("private_room_snapshot"));
  EXPECT_EQ(reunion["reading"]["page_delta"], sim.get("/api/phone/home/reunion-anchor")["data"]["reading"]["page_delta"]);
  EXPECT_GT(reunion["reading"]["page_delta"], 0);
  EXPECT_EQ(reunion["delivered"]["new_count"], 1);
  EXPECT_EQ(reunion["items"]["new_count"], 1);
  EXPECT_EQ(reunion["items"]["moved"], (Json{{{"name", "贝壳风铃"}, {"from", "living"}, {"to", "balcony"}}}));
}

TEST_F(HomeDrawers, TheSomaticSignalsFollowTheCareSlots) {
  Json reply = read(kSomatic);
  EXPECT_EQ(reply["supported"], true);
  // The starting point for the comparison further down: no touch signal, and both care slots
  // present as null instead of missing.
  EXPECT_EQ(reply["somatic"]["modalities"]["tactile"]["status"], "none");
  EXPECT_FALSE(reply["somatic"].contains("private_body_note"));
  EXPECT_EQ(reply["garment_window"]["garment"]["dryness"], "damp");
  EXPECT_EQ(reply["care"], (Json{{"drink", nullptr}, {"cushion", nullptr}}));

  // A cushion offer needs only its slot. The route fills in the kind floor_cushion and the
  // position hand_side, and adds the partner as the actor.
  const PartnerExchange offered = post(kSomatic, R"({"op":"offer","slot":"cushion"})");
  EXPECT_EQ(offered.posts, (std::vector<Json>{{{"action", "offer"}, {"slot", "cushion"}, {"kind", "floor_cushion"},
                                               {"actor_side", "partner"}, {"position", "hand_side"}}}));
  EXPECT_EQ(offered.reply["data"]["cushion"]["state"], "available");
  // Asserted because the taken state and the warm touch signal below both depend on this drink
  // having been offered.
  ASSERT_EQ(post(kSomatic, R"({"op":"offer","slot":"drink","kind":"hot_tea"})").reply["ok"], true);
  // Both slots are now offered, so letting the companion take them moves two signals at once: the
  // drink turns tactile from none to held_warm_contact, and the cushion supports the posture.
  sim.setScenario({{"subject_takes_care", true}});
  reply = read(kSomatic);
  EXPECT_EQ(reply["care"]["drink"]["state"], "taken");
  EXPECT_EQ(reply["somatic"]["modalities"]["tactile"]["quality"], "held_warm_contact");
  EXPECT_EQ(reply["somatic"]["modalities"]["posture"]["quality"], "supported_local_cushion");
  // The post names the scenario itself, so the withdraw meets a drink that was already taken. The
  // sentence starts with TA because this test writes no identity file.
  EXPECT_EQ(post(kSomatic, R"({"op":"withdraw","slot":"drink"})", {{"subject_takes_care", true}}).reply,
            reason("TA已经碰过这份照顾，不能再撤回啦"));

  // A withdraw is made of its action and slot alone; the kind and position sent here would be
  // invalid in an offer, yet they are neither checked nor passed on.
  const PartnerExchange withdrawn = post(kSomatic, R"({"op":"withdraw","slot":"cushion","kind":"x","position":"y"})");
  EXPECT_EQ(withdrawn.posts, (std::vector<Json>{{{"action", "withdraw"}, {"slot", "cushion"}}}));
  EXPECT_EQ(read(kSomatic)["care"]["cushion"]["state"], "withdrawn");
}

TEST_F(HomeDrawers, TheTrioPicksChecks) {
  // Wraps the expected picks in the request the trio path should receive. A single pick needs its
  // own braces inside the list's braces, or the argument becomes an object instead of an array.
  const auto sentPicks = [](Json picks) { return Json{{"action", "set_partner_picks"}, {"partner_picks", std::move(picks)}}; };
  // Forty characters of three UTF-8 bytes each, so 120 bytes. That this title is sent and one more
  // character is refused shows the limit counts characters, not bytes.
  std::string longTitle;
  for (int i = 0; i < 40; ++i) longTitle += "海";
  // The same boundary for descriptions: 120 characters, 360 bytes, accepted as they are and
  // refused with one more.
  std::string longDescription;
  for (int i = 0; i < 120; ++i) longDescription += "风";
  // Member names match in any letter case and unknown members are dropped. The limit of 3 counts
  // raw entries: two empty objects, one pick and a null make 4 and are refused, though only one
  // would be sent. Entries are judged in order, so a nameless second pick is reported before an
  // overlong third. Content problems answer 200 with a sentence, malformed bodies 400. The last
  // case is valid JSON whose padding alone is 32768 bytes, so it is refused for its size.
  checkOps(kCurio, kTrioPath, {
      sends(R"({"partner_picks":[]})", sentPicks(Json::array())),
      sends(R"({"Partner_Picks":[{"Title":" 贝壳 ","description":" 捡来的 ","extra":1},{}],"other":true})",
            sentPicks({{{"title", "贝壳"}, {"description", "捡来的"}}})),
      sends(R"({"partner_picks":[{"title":")" + longTitle + R"(","description":")" + longDescription + R"("}]})",
            sentPicks({{{"title", longTitle}, {"description", longDescription}}})),
      sends(R"({"partner_picks":[{"title":"a","description":null},{"title":"b"},{"title":"c"}]})",
            sentPicks({{{"title", "a"}, {"description", ""}}, {{"title", "b"}, {"description", ""}},
                       {{"title", "c"}, {"description", ""}}})),
      refuses(R"({"partner_picks":[{},{},{"title":"a"},null]})", 200, reason("交换匣最多放入 3 样喜欢的小东西")),
      refuses(R"({"partner_picks":[{"description":"只有说明"}]})", 200, reason("每张交换小卡都需要填一个简短名称")),
      refuses(R"({"partner_picks":[{"title":")" + longTitle + R"(海"}]})", 200, reason("小卡名称请控制在 40 字以内")),
      refuses(R"({"partner_picks":[{"title":"a","description":")" + longDescription + R"(风"}]})", 200,
              reason("小卡说明请控制在 120 字以内")),
      refuses(R"({"partner_picks":[{"title":"a"},{"title":" ","description":"b"},{"title":")" + longTitle + R"(海"}]})",
              200, reason("每张交换小卡都需要填一个简短名称")),
      refuses(R"({})", 400, kBadJSON),
      refuses(R"({"partner_picks":null})", 400, kBadJSON),
      refuses(R"({"partner_picks":{"title":"a"}})", 400, kBadJSON),
      refuses(R"({"partner_picks":"[]"})", 400, kBadJSON),
      refuses(R"({"partner_picks":[1]})", 400, kBadJSON),
      refuses(R"({"partner_picks":[{"title":7}]})", 400, kBadJSON),
      refuses(R"({"partner_picks":[]} [])", 400, kBadJSON),
      refuses(R"([])", 400, kBadJSON),
      refuses(R"({"partner_picks":[],"pad":")" + std::string(32768, 'x') + R"("})", 400, kBadJSON),
  });
}

TEST_F(HomeDrawers, TheHearthOperations) {
  // Strings exactly at their limits, again of three-byte characters; memo240, for one, is 720
  // bytes. A case that appends one more character to them probes the first refused length.
  std::string title60, note40, memo240, name40;
  for (int i = 0; i < 60; ++i) title60 += "约";
  for (int i = 0; i < 40; ++i) note40 += "时";
  for (int i = 0; i < 240; ++i) memo240 += "茶";
  for (int i = 0; i < 40; ++i) name40 += "名";
  const Json unknown = reason("UNKNOWN_HEARTH_KIND");
  // One sentence covers a missing name and a missing memo alike, and it also wins over a length
  // problem: a 41-character name without a memo gets this one, not the length sentence.
  const Json needsRecipe = reason("请填写菜谱或夜茶的名称与做法备忘");
  const Json needsWindow = reason("改期需要指定条目与新的时间窗备注");
  const Json noteTooLong = reason("时间备注请控制在 40 字以内");
  // Fixes the route and the day service path for the plan kinds, since checkOps looks at one path
  // at a time and recipes and reunion are sent elsewhere.
  const auto plans = [&](std::vector<PartnerOpCase> cases) { checkOps(kHearth, kPlansPath, cases); };
  // The kind is trimmed, tab included, but compared with its letter case, so Propose_Plan is
  // unknown. Missing fields are reported before lengths: a reschedule with no plan_id and a
  // 41-character note is told about the missing field. A proposer named in the body is overridden
  // with partner. A missing or empty kind is unknown, while a kind or title of the wrong JSON type
  // makes the whole body BAD_JSON.
  plans({
      sends(R"({"kind":"drop_plan","plan_id":" tp-1 ","title":"x"})", {{"action", "drop"}, {"plan_id", "tp-1"}}),
      refuses(R"({"kind":"drop_plan","plan_id":"  "})", 200, reason("缺少要放下的暂定项编号")),
      sends(R"({"kind":"  propose_plan\t","title":")" + title60 + R"(","window_note":")" + note40 + R"("})",
            {{"action", "propose"}, {"title", title60}, {"proposer", "partner"}, {"window_note", note40}}),
      sends(R"({"kind":"propose_plan","title":"散步","window_note":"","proposer":"subject"})",
            {{"action", "propose"}, {"title", "散步"}, {"proposer", "partner"}}),
      refuses(R"({"kind":"propose_plan","title":" "})", 200, reason("请写下想约的暂定小事")),
      refuses(R"({"kind":"propose_plan","title":")" + title60 + R"(约"})", 200, reason("小约定标题请控制在 60 字以内")),
      refuses(R"({"kind":"propose_plan","title":"a","window_note":")" + note40 + R"(时"})", 200, noteTooLong),
      sends(R"({"kind":"reschedule_plan","plan_id":"tp-1","window_note":" 周日 "})",
            {{"action", "reschedule"}, {"plan_id", "tp-1"}, {"window_note", "周日"}}),
      refuses(R"({"kind":"reschedule_plan","plan_id":"tp-1"})", 200, needsWindow),
      refuses(R"({"kind":"reschedule_plan","window_note":")" + note40 + R"(时"})", 200, needsWindow),
      refuses(R"({"kind":"reschedule_plan","plan_id":"tp-1","window_note":")" + note40 + R"(时"})", 200, noteTooLong),
      refuses(R"({"kind":"Propose_Plan","title":"a"})", 400, unknown),
      refuses(R"({"kind":""})", 400, unknown),
      refuses(R"({})", 400, unknown),
      refuses(R"({"kind":"propose_plan","title":5})", 400, kBadJSON),
      refuses(R"({"kind":["propose_plan"]})", 400, kBadJSON),
      refuses(R"("propose_plan")", 400, kBadJSON),
  });
  // A recipe_id of only spaces is left out of the request, while rcp-1 is passed on. Names stop at
  // 40 characters here, although a plan's title may have 60.
  checkOps(kHearth, kRecipesPath, {
      sends(R"({"kind":"upsert_recipe","title":" 蜂蜜柚子茶 ","memo":"温水冲","recipe_id":"   "})",
            {{"action", "upsert"}, {"title", "蜂蜜柚子茶"}, {"memo", "温水冲"}, {"author_side", "partner"}}),
      sends(R"({"kind":"upsert_recipe","title":")" + name40 + R"(","memo":")" + memo240 + R"(","recipe_id":"rcp-1"})",
            {{"action", "upsert"}, {"title", name40}, {"memo", memo240}, {"author_side", "partner"}, {"recipe_id", "rcp-1"}}),
      refuses(R"({"kind":"upsert_recipe","title":"只有名字"})", 200, needsRecipe),
      refuses(R"({"kind":"upsert_recipe","memo":"只有做法"})", 200, needsRecipe),
      refuses(R"({"kind":"upsert_recipe","title":")" + name40 + R"(名"})", 200, needsRecipe),
      refuses(R"({"kind":"upsert_recipe","title":")" + name40 + R"(名","memo":"m"})", 200, reason("名称请控制在 40 字以内")),
      refuses(R"({"kind":"upsert_recipe","title":"t","memo":")" + memo240 + R"(茶"})", 200,
              reason("做法或口味备忘请控制在 240 字以内")),
  });
  checkOps(kHearth, kReunionPath, {sends(R"({"kind":"capture_reunion","recipe_id":"r","window_note":"w"})",
                                            {{"action", "capture"}})});
}

TEST_F(HomeDrawers, TheCareSlotChecks) {
  // The full request an offer should produce. The actor is fixed to partner, so the case whose
  // body claims subject also proves that the claim is ignored.
  const auto offer = [](const char* slot, const char* kind, const char* position) {
    return Json{{"action", "offer"}, {"slot", slot}, {"kind", kind}, {"actor_side", "partner"}, {"position", position}};
  };
  // The slot is checked before the operation: toss with sofa is refused for the slot, toss with
  // drink for the operation. The allowed kinds depend on the slot, and only the cushion has a
  // default kind; a drink without one is refused. Values are trimmed but keep their letter case,
  // so Hot_Tea and Offer do not match. The last case carries 16384 bytes of padding, half of what
  // the trio case uses, and is refused as BAD_JSON.
  checkOps(kSomatic, kCarePath, {
      sends(R"({"op":"offer","slot":"cushion"})", offer("cushion", "floor_cushion", "hand_side")),
      sends(R"({"op":" offer ","slot":" drink ","kind":" warm_water ","position":" desk_side "})",
            offer("drink", "warm_water", "desk_side")),
      sends(R"({"op":"offer","slot":"drink","kind":"hot_tea","actor_side":"subject"})", offer("drink", "hot_tea", "hand_side")),
      sends(R"({"op":"withdraw","slot":"drink","kind":"floor_cushion","position":"roof"})",
            {{"action", "withdraw"}, {"slot", "drink"}}),
      refuses(R"({"op":"offer","slot":"drink"})", 400, reason("DRINK_KIND_INVALID")),
      refuses(R"({"op":"offer","slot":"drink","kind":"floor_cushion"})", 400, reason("DRINK_KIND_INVALID")),
      refuses(R"({"op":"offer","slot":"drink","kind":"Hot_Tea"})", 400, reason("DRINK_KIND_INVALID")),
      refuses(R"({"op":"offer","slot":"cushion","kind":"hot_tea"})", 400, reason("CUSHION_KIND_INVALID")),
      refuses(R"({"op":"offer","slot":"cushion","position":"bedside"})", 400, reason("CARE_POSITION_INVALID")),
      refuses(R"({"op":"offer","slot":"Drink","kind":"hot_tea"})", 400, reason("CARE_SLOT_INVALID")),
      refuses(R"({"op":"toss","slot":"drink"})", 400, reason("UNKNOWN_SOMATIC_OP")),
      refuses(R"({"op":"Offer","slot":"drink","kind":"hot_tea"})", 400, reason("UNKNOWN_SOMATIC_OP")),
      refuses(R"({"op":"toss","slot":"sofa"})", 400, reason("CARE_SLOT_INVALID")),
      refuses(R"({"op":"offer","slot":"drink","kind":1})", 400, kBadJSON),
      refuses(R"({"op":"offer","slot":"cushion","pad":")" + std::string(16384, 'x') + R"("})", 400, kBadJSON),
  });
}

TEST_F(HomeDrawers, WithTheDayServiceStoppedEveryWriteGetsTheOfflineSentence) {
  // These bodies would be refused on their own while the service runs: five picks against a limit
  // of 3, an unknown kind and an unknown slot. Getting the offline sentence instead shows that the
  // probe comes before those checks.
  const struct {
    const char* route;
    std::string body;
    const char* sentence;
  } cases[] = {
      {kCurio, R"({"partner_picks":[{"title":"1"},{"title":"2"},{"title":"3"},{"title":"4"},{"title":"5"}]})",
       "日常服务尚未启动，暂时无法保存交换匣"},
      {kHearth, R"({"kind":"PROPOSE"})", "日常服务尚未启动，暂时无法保存"},
      {kSomatic, R"({"op":"offer","slot":"sofa"})", "日常服务尚未启动，暂时无法递上照顾"},
  };
  for (const auto& c : cases) {
    // The last argument stops the day service for this exchange; the refusal still answers 200,
    // with the reason in the body.
    const PartnerExchange got = post(c.route, c.body, Json::object(), true);
    EXPECT_EQ(got.status, 200) << c.route;
    EXPECT_EQ(got.reply, reason(c.sentence)) << c.route;
  }
  // The other side of that order: the shape of the body is settled before the probe, so even with
  // the service down this stays a 400 and not an offline sentence.
  const PartnerExchange missing = post(kCurio, R"({"picks":[]})", Json::object(), true);
  EXPECT_EQ(missing.status, 400) << "a missing list is refused before the probe";
  EXPECT_EQ(missing.reply, kBadJSON);
  EXPECT_TRUE(sim.journal(kTrioPath).empty());
}

TEST_F(HomeDrawers, TheReadsFailTogether) {
  srv.setDayPort(closedLoopbackPort());
  const struct {
    const char* route;
    std::vector<const char*> sections;
  } routes[] = {{kCurio, {"workbench", "curios", "trio"}},
                {kHearth, {"reunion", "recipes", "plans"}},
                {kSomatic, {"somatic", "garment_window", "care"}}};
  for (const auto& r : routes) {
    // An offline read still says ok, with supported false. Its sections stay present as null, and
    // comparing the whole reply also catches a section that is missing or one too many.
    Json expected = {{"ok", true}, {"supported", false}, {"reason_code", "DAY_PORT_OFFLINE"}};
    for (const char* section : r.sections) expected[section] = nullptr;
    EXPECT_EQ(read(r.route), expected) << r.route;
  }
  srv.setDayPort(sim.port());
  // Two failures of different reach. Data that is an array instead of an object empties only its
  // own section, so the trio survives and the read stays supported; a 404 from the somatic path
  // names the whole drawer as not deployed.
  sim.setScenario({{"rules", {phoneRule("GET", "/api/phone/home/workbench", 200, {{"ok", true}, {"data", {1, 2}}}),
                              phoneRule("GET", "/api/phone/home/curios", 200, {{"ok", true}, {"data", {1}}}),
                              phoneRule("GET", "/api/phone/body/somatic", 404, {{"ok", true}})}}});
  const Json curio = read(kCurio);
  EXPECT_EQ(curio["supported"], true);
  EXPECT_EQ(curio["workbench"], nullptr) << "a workbench whose data is no object";
  EXPECT_EQ(curio["curios"], nullptr);
  EXPECT_TRUE(curio["trio"].is_object());
  EXPECT_EQ(read(kSomatic)["reason_code"], "SOMATIC_COMFORT_API_NOT_DEPLOYED");
}

// The care refusals name the companion by the identity file's pronoun, read at each refusal.
TEST(HomeDrawersPronoun, CareRefusalsNameTheCompanion) {
  DaySim sim;
  DesktopServer srv({.dayPort = sim.port(), .layOutBackend = true});
  const auto refusal = [&](const char* code) {
    const PartnerExchange got = partnerExchange(srv, sim, {{"care_refusal", code}}, false, "POST", kSomatic,
                                                R"({"op":"withdraw","slot":"drink"})");
    EXPECT_EQ(got.status, 200) << code;
    return got.reply.value("reason", "");
  };
  // Each row gives a code and its sentence before and after the identity file exists. The unstable
  // position has the pronoun twice and both must change; the unreadable position has none;
  // CARE_SLOT_EMPTY has no sentence and passes through as the bare code.
  const struct {
    const char* code;
    const char* withTA;
    const char* withShe;
  } cases[] = {
      {"SUBJECT_HAS_TOUCHED", "TA已经碰过这份照顾，不能再撤回啦", "她已经碰过这份照顾，不能再撤回啦"},
      {"LOCAL_POSITION_UNSTABLE", "TA正在走动途中，等停稳再递给TA吧", "她正在走动途中，等停稳再递给她吧"},
      {"NO_DECLARED_DESK_SURFACE", "TA当前所在位置没有书桌台面，已改为手边可用范围",
       "她当前所在位置没有书桌台面，已改为手边可用范围"},
      {"LOCAL_POSITION_UNREADABLE", "当前位置尚未同步，请稍后再试", "当前位置尚未同步，请稍后再试"},
      {"CARE_SLOT_LOCKED_BY_SUBJECT", "TA已经拿在手里或正在使用，先别替换啦", "她已经拿在手里或正在使用，先别替换啦"},
      {"CARE_SLOT_EMPTY", "CARE_SLOT_EMPTY", "CARE_SLOT_EMPTY"},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal(c.code), c.withTA) << "no identity file yet";
  // The same server answers both loops, so a pronoun remembered from the first would fail the
  // second. It is written with spaces around it, and the sentences must come out without them.
  ASSERT_TRUE(writeIdentityFile(srv.desk().wsl(), srv.desk().config().current(), {"岚", " 她 ", ""}).ok());
  for (const auto& c : cases) EXPECT_EQ(refusal(c.code), c.withShe);
  sim.setScenario({{"rules", {phoneRule("POST", kCarePath, 200, {{"ok", false}, {"reason_code", ""}})}}});
  srv.setDayPort(sim.port());
  EXPECT_EQ(Json::parse(srv.request("POST", kSomatic, {{"Content-Type", "application/json"}},
                                    R"({"op":"withdraw","slot":"drink"})").body)["reason"],
            "SOMATIC_CARE_REJECTED");
}

// The day service's other answers to a write, one per route.
TEST_F(HomeDrawers, TheDayServicesAnswersToAWrite) {
  // The status 404 wins over the body, even one that says ok. A reply that is not a JSON object,
  // be it plain text or an array, asks for a retry. A refusal with a code passes that code on,
  // also under 409, and one without gets the route's own REJECTED code. The string "true" does not
  // count as success.
  const struct {
    const char* route;
    const char* phonePath;
    std::string body;
    Json rule;
    Json reply;
  } cases[] = {
      {kCurio, kTrioPath, R"({"partner_picks":[]})", phoneRule("POST", kTrioPath, 404, {{"ok", true}}),
       reason("当前运行环境尚未启用交换匣接口")},
      {kCurio, kTrioPath, R"({"partner_picks":[]})", phoneTextRule("POST", kTrioPath, 200, "not json"),
       reason("保存交换匣失败，请稍后重试")},
      {kCurio, kTrioPath, R"({"partner_picks":[]})", phoneRule("POST", kTrioPath, 200, {{"ok", false}}),
       reason("TRIO_EXCHANGE_REJECTED")},
      {kHearth, kPlansPath, R"({"kind":"drop_plan","plan_id":"x"})", phoneRule("POST", kPlansPath, 404, {{"ok", false}}),
       reason("当前运行环境尚未启用该居家接口")},
      {kHearth, kPlansPath, R"({"kind":"drop_plan","plan_id":"x"})", phoneTextRule("POST", kPlansPath, 500, ""),
       reason("保存失败，请稍后重试")},
      {kHearth, kPlansPath, R"({"kind":"drop_plan","plan_id":"x"})",
       phoneRule("POST", kPlansPath, 409, {{"ok", false}, {"reason_code", "PLAN_NOT_FOUND"}}), reason("PLAN_NOT_FOUND")},
      {kHearth, kPlansPath, R"({"kind":"drop_plan","plan_id":"x"})", phoneRule("POST", kPlansPath, 200, {{"ok", "true"}}),
       reason("HOME_HEARTH_REJECTED")},
      {kSomatic, kCarePath, R"({"op":"withdraw","slot":"drink"})", phoneRule("POST", kCarePath, 404, {{"ok", true}}),
       reason("当前运行环境尚未启用桌边照顾接口")},
      {kSomatic, kCarePath, R"({"op":"withdraw","slot":"drink"})", phoneTextRule("POST", kCarePath, 200, "[]"),
       reason("操作失败，请稍后重试")},
  };
  for (const auto& c : cases) {
    const PartnerExchange got = post(c.route, c.body, {{"rules", {c.rule}}});
    // Whatever the day service answered, the page gets 200 and reads the outcome from the body.
    EXPECT_EQ(got.status, 200) << c.route << " " << c.rule.dump();
    EXPECT_EQ(got.reply, c.reply) << c.route << " " << c.rule.dump();
    // Exactly one request shows two things: the refusal came from the day service's answer and not
    // from an earlier check, and a failed write is not sent again.
    EXPECT_EQ(got.posts.size(), 1u) << c.route;
  }
}

}  // namespace
}  // namespace velkin
