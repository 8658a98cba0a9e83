// The inner-life routes over HTTP against the stand-in day service: what each route reads and how
// it fails, the frame's order of checks and probe, the retries, and the stand-in's state following
// the accepted operations. Each case is a scenario, a request, the reply and the journal.
#include "http/partner_route_test.h"

namespace velkin {
namespace {

constexpr const char* kRhythmRoute = "/api/v07/autonomy-rhythm";
constexpr const char* kTensionRoute = "/api/v07/emotional-tension";
constexpr const char* kStanceRoute = "/api/v07/stance-containment";
constexpr const char* kRhythm = "/api/phone/autonomy/rhythm";
constexpr const char* kTension = "/api/phone/emotion/tension";
constexpr const char* kStance = "/api/phone/stance/containment";

// The body of a refusal in full. The tests compare it with the whole reply, so an extra member
// beside ok and reason fails them too.
Json refusal(const char* reason) { return {{"ok", false}, {"reason", reason}}; }

// A JSON document nested deeper than any reader takes.
std::string tooDeep() { return std::string(200, '[') + std::string(200, ']'); }

class InnerRoutes : public PartnerRouteTest {};

// What differs between the three readings: the route asked, the phone path read for it, the reply
// member that carries the view, and the prefix of the family's own reason codes.
struct Family {
  const char* route;
  const char* phonePath;
  const char* member;
  const char* tag;
};
constexpr Family kFamilies[] = {
    {kRhythmRoute, kRhythm, "rhythm", "AUTONOMY_RHYTHM"},
    {kTensionRoute, kTension, "tension", "EMOTIONAL_TENSION"},
    {kStanceRoute, kStance, "containment", "STANCE_CONTAINMENT"},
};

// Runs one table of day-service failures against each family, so a family that departs from the
// shared frame shows up under its route in the trace.
TEST_F(InnerRoutes, ReadingFailsAsTheFrameSays) {
  for (const Family& f : kFamilies) {
    SCOPED_TRACE(f.route);
    const std::string tag = f.tag;
    // A failed reading still says ok true. The page learns of the failure from supported false,
    // the code, and the family's member being null.
    const auto failure = [&f](const std::string& code) {
      return Json{{"ok", true}, {"supported", false}, {"reason_code", code}, {f.member, nullptr}};
    };
    // A scenario with a single rule on this family's GET, so the rule's answer alone decides the
    // case.
    const auto only = [&f](int status, Json json) { return Json{{"rules", {phoneRule("GET", f.phonePath, status, json)}}}; };
    // The order of the checks shows in the codes. A 404 means not deployed even when its body says
    // ok true, and the text "true" does not count as ok. A refusal's own code passes through,
    // while an empty one gives way to the family's _REFUSED. Data of the wrong shape is still a
    // supported reading, with a null member.
    const struct {
      const char* name;
      Json scenario;
      bool offline;
      Json reply;
    } cases[] = {
        {"port closed", Json::object(), true, failure("DAY_PORT_OFFLINE")},
        {"404 with ok true", only(404, {{"ok", true}, {"data", Json::object()}}), false,
         failure(tag + "_API_NOT_DEPLOYED")},
        {"ok as the text true", only(200, {{"ok", "true"}, {"data", Json::object()}}), false, failure(tag + "_REFUSED")},
        {"a refusal with a code", only(200, {{"ok", false}, {"reason_code", "MODULE_SLEEPING"}}), false,
         failure("MODULE_SLEEPING")},
        {"a refusal with an empty code", only(409, {{"ok", false}, {"reason_code", ""}}), false, failure(tag + "_REFUSED")},
        {"not JSON", {{"rules", {phoneTextRule("GET", f.phonePath, 200, "<html>")}}}, false,
         failure(tag + "_UNREACHABLE")},
        {"nested past the limit", {{"rules", {phoneTextRule("GET", f.phonePath, 200, tooDeep().c_str())}}}, false,
         failure(tag + "_UNREACHABLE")},
        {"data as a list", only(200, {{"ok", true}, {"data", {1, 2}}}), false,
         {{"ok", true}, {"supported", true}, {"reason_code", nullptr}, {f.member, nullptr}}},
    };
    for (const auto& c : cases) {
      const PartnerExchange got = get(f.route, c.scenario, c.offline);
      // The route answers 200 in each case, also where the day service sent 404 or 409; its status
      // is not handed on.
      EXPECT_EQ(got.status, 200) << c.name;
      EXPECT_EQ(got.reply, c.reply) << c.name;
    }
    for (const char* method : {"PUT", "DELETE"}) {
      const PartnerExchange got = partnerExchange(srv, sim, Json::object(), false, method, f.route, "{}");
      EXPECT_EQ(got.status, 405) << method;
      EXPECT_EQ(got.reply, refusal("METHOD_NOT_ALLOWED")) << method;
      // The method is turned away by the route itself, with nothing posted to the day service.
      EXPECT_TRUE(got.posts.empty());
    }
  }
}

// The stand-in's documents hold every key the partner views drop; none of them reaches the page.
TEST_F(InnerRoutes, TheViewsLeaveOutWhatTheCompanionKeeps) {
  const Json rhythm = view(kRhythmRoute, "rhythm");
  EXPECT_EQ(rhythm["view"], "partner_default");
  // These keys must be absent, not merely null, which is why contains is asked instead of the
  // value.
  for (const char* key : {"private_note", "subject_only_note", "subject_only_summary", "raw_internal", "operation_key"}) {
    EXPECT_FALSE(rhythm.contains(key)) << key;
  }
  const Json& locks = rhythm["refusal_guard"]["active_locks"];
  // Stops the test on a wrong count, because the lines below read locks[0].
  ASSERT_EQ(locks.size(), 1u) << "the text entry is dropped";
  EXPECT_EQ(locks[0]["capitulation_allowed"], false);
  EXPECT_FALSE(locks[0].contains("operation_key"));
  const Json& thread = rhythm["topic_threads"]["held_threads"][0];
  EXPECT_EQ(thread["topic_label"], "雨天散步的路线");
  EXPECT_FALSE(thread.contains("target_artifact_id"));
  // The cue loses its artifact id but keeps its label: the view drops single members, not the
  // object around them.
  EXPECT_FALSE(rhythm["spontaneous_pivot"]["candidate_cue"].contains("target_artifact_id"));
  EXPECT_EQ(rhythm["spontaneous_pivot"]["candidate_cue"]["short_label"], "窗台薄荷");

  const Json tension = view(kTensionRoute, "tension");
  EXPECT_EQ(tension["view"], "partner");
  EXPECT_FALSE(tension.contains("private_memo"));
  EXPECT_FALSE(tension["schedule"].contains("obligations"));
  EXPECT_EQ(tension["schedule"]["availability_summary"], "TA在家整理书桌，目前有空");
  // The cause of the low mood reads as null and the favour ledger count as 0, while the private
  // members around them must be gone altogether.
  EXPECT_EQ(tension["low_mood"]["cause"], nullptr);
  EXPECT_FALSE(tension["missing_partner"].contains("kept_notes"));
  EXPECT_EQ(tension["asking_partner"]["favor_ledger_count"], 0);

  const Json desk = view(kStanceRoute, "containment");
  EXPECT_EQ(desk["subject_view"], false);
  const Json& stances = desk["stance_revisions"];
  ASSERT_EQ(stances["current_stances"].size(), 1u) << "unshared and withdrawn stances are left out";
  EXPECT_EQ(stances["current_stances"][0]["facet"], "appearance");
  // The count has to agree with the filtered list. A count taken before filtering would tell the
  // partner how many stances were held back.
  EXPECT_EQ(stances["current_count"], 1);
  EXPECT_FALSE(stances.contains("private_stances"));
  const Json& planter = desk["object_containment"]["containers"][3];
  // Containers are found by position, so the id is checked first. Without it, the checks for
  // absent keys could pass on some other container that has no such keys.
  EXPECT_EQ(planter["container_id"], "planter-window");
  for (const char* key : {"plant_affinity", "soil_moisture_pct", "Private_Watering_Log"}) {
    EXPECT_FALSE(planter.contains(key)) << key;
  }
}

// Goes through the day service's failures and refusals first, then a value the route refuses
// itself, and last the accepted operations, each followed by a fresh read that shows its effect.
TEST_F(InnerRoutes, AutonomyRhythm) {
  // Closed port: every body gets the sentence, judged before the body is read.
  const PartnerExchange offline = post(kRhythmRoute, "not json", Json::object(), true);
  EXPECT_EQ(offline.status, 200);
  EXPECT_EQ(offline.reply, refusal("日常服务尚未启动，暂时无法调整对话节律或敲门提醒"));

  // Answers the POST with status 200 and the given body, so the outcome hangs on the body alone.
  // The list case below uses it for an accepted answer as well.
  const auto refusedWith = [this](Json answer, const std::string& body) {
    return post(kRhythmRoute, body, {{"rules", {phoneRule("POST", kRhythm, 200, std::move(answer))}}});
  };
  const PartnerExchange full = refusedWith({{"ok", false}, {"reason_code", "PENDING_INBOX_FULL"}},
                                           R"({"op":"evaluate_turn","user_text":"在吗"})");
  EXPECT_EQ(full.reply, refusal("手机上待回的消息已满 8 条，等TA忙完看一眼手机再发吧"));
  // One post: a full inbox is reported at once and not tried again.
  EXPECT_EQ(full.posts.size(), 1u);
  const char* knock = R"({"op":"urgent_knock","msg_id":"m"})";
  EXPECT_EQ(refusedWith({{"ok", false}, {"reason_code", "REFUSAL_LOCKED_FIRM"}}, knock).reply,
            refusal("TA已经明确决定不帮这件事了，软磨硬泡也不会改口哦"));
  // The leading space and the small letters keep this code from matching its sentence, so it comes
  // back as the reason, unchanged.
  EXPECT_EQ(refusedWith({{"ok", false}, {"reason_code", " pending_inbox_full"}}, knock).reply,
            refusal(" pending_inbox_full"))
      << "codes are matched exactly";
  // A code that is a number is not taken as text, and the family's own rejection code stands in
  // for it. The next case gets the same code, because ok as the text "true" is no acceptance and
  // no code came with it.
  EXPECT_EQ(refusedWith({{"ok", false}, {"reason_code", 7}}, knock).reply, refusal("AUTONOMY_RHYTHM_REJECTED"));
  EXPECT_EQ(refusedWith({{"ok", "true"}}, knock).reply, refusal("AUTONOMY_RHYTHM_REJECTED"));
  // The 404 decides before the body's ok true is looked at, as it does when reading.
  EXPECT_EQ(post(kRhythmRoute, knock, {{"rules", {phoneRule("POST", kRhythm, 404, {{"ok", true}})}}}).reply,
            refusal("当前运行环境尚未部署自主边界与对话节律接口"));
  EXPECT_EQ(post(kRhythmRoute, knock, {{"rules", {phoneTextRule("POST", kRhythm, 200, tooDeep().c_str())}}}).reply,
            refusal("同步对话节律状态失败，请稍后重试"));
  // The list [1, {"private_note": "x"}] comes back as [1, {}]: the note is removed although the
  // data is not the object the family's view expects. The status is null because the answer gave
  // none.
  EXPECT_EQ(refusedWith({{"ok", true}, {"data", {1, {{"private_note", "x"}}}}}, knock).reply,
            (Json{{"ok", true}, {"status", nullptr}, {"data", {1, Json::object()}}}))
      << "a list passes unscrubbed by the family, through the program-wide filter";

  // 481 is one minute past the upper end of 15 to 480. The route refuses it before posting, as the
  // empty list of posts shows.
  const PartnerExchange late = post(kRhythmRoute, R"({"op":"update_preferences","away_delay_minutes":481})");
  EXPECT_EQ(late.reply, refusal("忙时/出门延迟回信时长请在 15 ~ 480 分钟（8 小时）之间"));
  EXPECT_TRUE(late.posts.empty());

  // Accepted operations change the module: preferences, a waved-off thread, a knock, claimed and
  // cleared messages.
  const PartnerExchange saved = post(kRhythmRoute, R"({"op":"update_preferences","away_delay_minutes":240})");
  EXPECT_EQ(saved.reply["ok"], true);
  EXPECT_EQ(saved.reply["status"], "UPDATE_PREFERENCES");
  EXPECT_EQ(saved.reply["data"]["view"], "partner_default") << "the success's data is the partner view";
  EXPECT_FALSE(saved.reply["data"].contains("private_note"));
  EXPECT_EQ(view(kRhythmRoute, "rhythm")["preferences"]["away_delay_minutes"], 240);

  EXPECT_EQ(post(kRhythmRoute, R"({"op":"wave_off_retracted"})").reply["ok"], true);
  EXPECT_EQ(view(kRhythmRoute, "rhythm")["topic_threads"]["held_threads"][1]["waved_off"], true);

  // One message waits until the year 2999 and so cannot come due during the test; the other is
  // ready. Claiming must therefore take m-ready and leave m-queued where it is.
  const Json mailbox = {{"pending_messages",
                         {{{"msg_id", "m-queued"}, {"status", "QUEUED_ON_PHONE"}, {"operation_key", "k-1"},
                           {"deliver_after", "2999-01-01T00:00:00Z"}},
                          {{"msg_id", "m-ready"}, {"status", "READY_TO_REPLY"}, {"text", "还在吗"}}}}};
  EXPECT_EQ(post(kRhythmRoute, R"({"op":"urgent_knock","msg_id":"m-queued"})", mailbox).reply["ok"], true);
  const PartnerExchange claimed = post(kRhythmRoute, R"({"op":"claim_ready_messages"})", mailbox);
  ASSERT_EQ(claimed.reply["data"]["claimed_messages"].size(), 1u);
  EXPECT_EQ(claimed.reply["data"]["claimed_messages"][0]["msg_id"], "m-ready");
  const Json pending = view(kRhythmRoute, "rhythm", mailbox)["reply_rhythm"]["pending_messages"];
  // Claiming marks a message as delivered but keeps it in the list, so both are still there. The
  // knock has made the first one urgent.
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(pending[0]["urgent"], true);
  EXPECT_FALSE(pending[0].contains("operation_key"));
  EXPECT_EQ(pending[1]["status"], "DELIVERED");
  EXPECT_EQ(post(kRhythmRoute, R"({"op":"clear_delivered_messages"})", mailbox).reply["ok"], true);
  // Clearing removes the delivered message and leaves the queued one: two less one is one.
  EXPECT_EQ(view(kRhythmRoute, "rhythm", mailbox)["reply_rhythm"]["pending_messages"].size(), 1u);
}

TEST_F(InnerRoutes, EmotionalTension) {
  // thought_of_you: one retry in the older form when the code holds INVALID_FIELDS in any case.
  const Json invalidOnce = {{"rules",
                             {{{"method", "POST"}, {"path", kTension}, {"times", 1},
                               {"json", {{"ok", false}, {"reason_code", "thought_Invalid_Fields_by"}}}}}}};
  const PartnerExchange thought = post(kTensionRoute, R"({"op":"thought_of_you","note":"刚突然想到你"})", invalidOnce);
  // Both attempts carry the same action and cue; the member naming the partner changes from "by"
  // to "actor". The action's name also differs from the op the page sends.
  EXPECT_EQ(thought.posts, (std::vector<Json>{
                               {{"action", "thought_of_him"}, {"by", "partner"}, {"cue", "刚突然想到你"}},
                               {{"action", "thought_of_him"}, {"actor", "partner"}, {"cue", "刚突然想到你"}}}));
  EXPECT_EQ(thought.reply["ok"], true);
  EXPECT_EQ(thought.reply["status"], "THOUGHT_OF_HIM");
  // The refusal of the first attempt leaves no trace in the reply once the retry is accepted.
  EXPECT_EQ(thought.reply["reason_code"], nullptr);
  EXPECT_EQ(thought.reply["data"]["view"], "partner");
  const Json otherCode = {{"rules", {phoneRule("POST", kTension, 200, {{"ok", false}, {"reason_code", "TOO_SOON"}})}}};
  const PartnerExchange once = post(kTensionRoute, R"({"op":"thought_of_you"})", otherCode);
  // TOO_SOON does not hold the mark, so there is one post and the code itself becomes the reason.
  EXPECT_EQ(once.posts.size(), 1u);
  EXPECT_EQ(once.reply, refusal("TOO_SOON"));
  EXPECT_EQ(post(kTensionRoute, R"({"op":"partner_arrive"})", invalidOnce).posts.size(), 1u)
      << "other operations are not retried";

  // The port is closed, yet the answer is 403 and not the outage sentence: a forbidden operation
  // is turned away before the probe. Capitals in the op do not get it past the check.
  const PartnerExchange rupture = post(kTensionRoute, R"({"op":"OPEN_RUPTURE"})", Json::object(), true);
  EXPECT_EQ(rupture.status, 403);
  EXPECT_EQ(rupture.reply["detail"], "日程去留、生不生气以及认不认可实际行动改变，都由TA自己说了算，伴侣端不能代填哦");
  const PartnerExchange offline = post(kTensionRoute, R"({"op":"partner_arrive"})", Json::object(), true);
  EXPECT_EQ(offline.reply, refusal("日常后台未启动，暂时无法同步情绪与心事状态"));

  // A favour: unknown ones map to their sentence; the open one, answered, leaves the module.
  const Json astir = {{"tension_astir", true}};
  const PartnerExchange stale = post(kTensionRoute, R"({"op":"respond_favor","favor_id":"f-gone","decision":"accept"})", astir);
  EXPECT_EQ(stale.reply, refusal("这件小忙已经自然翻篇或过期啦，完全不用放在心上"));
  // The unknown favour was posted. Whether it is still open is for the day service to say, and the
  // route puts its refusal into words.
  ASSERT_EQ(stale.posts.size(), 1u);
  // The id is taken from the view, so the answer names the favour that is open in this scenario.
  const std::string favorID = view(kTensionRoute, "tension", astir)["asking_partner"]["open_favor"]["favor_id"];
  const PartnerExchange answered = post(
      kTensionRoute, R"({"op":"respond_favor","favor_id":")" + favorID + R"(","decision":"accept"})", astir);
  EXPECT_EQ(answered.reply["reason_code"], "FAVOR_ANSWERED");
  EXPECT_EQ(answered.reply["data"]["asking_partner"]["open_favor"], nullptr);
  // Read again with the same scenario, which began with an open favour; the answer given above
  // still holds.
  EXPECT_EQ(view(kTensionRoute, "tension", astir)["asking_partner"]["open_favor"], nullptr);
  EXPECT_EQ(post(kTensionRoute, R"({"op":"thought_of_you"})", {{"rules", {phoneRule("POST", kTension, 404, {{"ok", true}})}}}).reply,
            refusal("当前运行环境尚未部署 0.3 情绪脾气与日常张力接口"));
}

TEST_F(InnerRoutes, StanceContainment) {
  // 30 is over the limit of 24. The port is closed here too, so the 400 shows that numbers are
  // judged before the probe.
  const PartnerExchange numbers = post(kStanceRoute, R"({"op":"revise_stance","portions":30})", Json::object(), true);
  EXPECT_EQ(numbers.status, 400);
  EXPECT_EQ(numbers.reply, (Json{{"ok", false}, {"error", "BAD_PORTIONS"}, {"reason", "点心份数需在 1 到 24 份之间"}}));

  // Placing an item refused as unknown moves the container to the study desk instead.
  const Json unknownOnce = {{"rules",
                             {{{"method", "POST"}, {"path", kStance}, {"times", 1},
                               {"json", {{"ok", false}, {"reason_code", "UNKNOWN_ACTION"}}}}}}};
  const PartnerExchange moved =
      post(kStanceRoute, R"({"op":"partner_place_in_container","container_id":"tin-cookies","title":"橡皮"})", unknownOnce);
  ASSERT_EQ(moved.posts.size(), 2u);
  // The second post names the container and its new place but not the item: the title has no part
  // in a move.
  EXPECT_EQ(moved.posts[1], (Json{{"action", "partner_move_container"}, {"container_id", "tin-cookies"},
                                  {"to_place_id", "study_desk"}, {"subject_witnessed", false}}));
  EXPECT_EQ(moved.reply["ok"], true);
  // The reply names the action that was carried out in place of the one asked for, so the page can
  // tell the two apart.
  EXPECT_EQ(moved.reply["fallback"], "partner_move_container");
  EXPECT_EQ(view(kStanceRoute, "containment")["object_containment"]["containers"][1]["place_id"], "study_desk");

  const Json fullRule = {{"rules", {phoneRule("POST", kStance, 200, {{"ok", false}, {"reason_code", "CONTAINER_FULL"}})}}};
  const PartnerExchange full =
      post(kStanceRoute, R"({"op":"partner_place_in_container","container_id":"mug-blue","label":"橡皮"})", fullRule);
  // A full container is a known refusal and leads to no fallback; a second post here would move
  // the container against the request.
  EXPECT_EQ(full.posts.size(), 1u);
  EXPECT_EQ(full.reply, refusal("那个桌面容器已经塞满啦"));

  // A place that the stand-in takes: no fallback member.
  const PartnerExchange placed =
      post(kStanceRoute, R"({"op":"partner_place_in_container","container_id":"mug-blue","title":"橡皮"})");
  EXPECT_EQ(placed.reply["ok"], true);
  EXPECT_FALSE(placed.reply.contains("fallback"));
  EXPECT_EQ(placed.reply["data"]["object_containment"]["containers"][0]["occupied_slots"], 2);

  // Accepted operations change the desk: portions, copresence, a lid, a container's place.
  EXPECT_EQ(post(kStanceRoute, R"({"op":"take_portion","dish_id":"dish-almond-cookies","portions":2})").reply["ok"], true);
  // The same request as the one just accepted. The first took two portions and left one, so two
  // more cannot be had.
  EXPECT_EQ(post(kStanceRoute, R"({"op":"take_portion","dish_id":"dish-almond-cookies","portions":2})").reply,
            refusal("盘子已经吃空啦，不能凭空多拿一份哦"));
  EXPECT_EQ(post(kStanceRoute, R"({"op":"switch_copresence_mode","mode":"break_chat"})").reply["ok"], true);
  EXPECT_EQ(post(kStanceRoute, R"({"op":"set_container_open_state","container_id":"tin-cookies","open_state":"open"})")
                .reply["ok"],
            true);
  EXPECT_EQ(post(kStanceRoute,
                 R"({"op":"partner_move_container","container_id":"mug-blue","to_place_id":"bookshelf"})")
                .reply["ok"],
            true);
  const Json desk = view(kStanceRoute, "containment");
  // The refused second helping took nothing: the one portion left by the first is still there.
  EXPECT_EQ(desk["shared_desk_table"]["table_dishes"][0]["portions_remaining"], 1);
  EXPECT_EQ(desk["shared_desk_table"]["copresence"]["mode"], "break_chat");
  EXPECT_EQ(desk["object_containment"]["containers"][1]["open_state"], "open");
  EXPECT_EQ(desk["object_containment"]["containers"][0]["place_id"], "bookshelf");
  // Moving the mug also marks the impression of it as stale.
  EXPECT_EQ(desk["object_containment"]["containers"][0]["impression_stale"], true);
  // One portion is still on the dish, and the request does not say that leftovers may go, so
  // clearing is refused.
  EXPECT_EQ(post(kStanceRoute, R"({"op":"clear_table_dish","dish_id":"dish-almond-cookies"})").reply,
            refusal("盘子里还有剩余份数，若要收走请先勾选收掉剩余"));
  // An empty object holds neither ok nor a code, and that counts as a rejection under the family's
  // own code.
  EXPECT_EQ(post(kStanceRoute, R"({"op":"take_portion","dish_id":"d"})", {{"rules", {phoneRule("POST", kStance, 200, Json::object())}}})
                .reply,
            refusal("STANCE_CONTAINMENT_REJECTED"));
}

}  // namespace
}  // namespace velkin
