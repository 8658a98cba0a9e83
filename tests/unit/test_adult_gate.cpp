// The adult-intimacy gate's decision: stops, consent pressure, idle pauses, block reasons, tier
// routing, outside talk; the flags it hands the turn; the posts it asks for; garments; the
// ecology's illness check and the disconnect notice's fallback.
#include "conversation/talk/adult_gate.h"
#include "conversation/talk/intimacy_wording.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace velkin {
namespace {

using namespace std::chrono_literals;

// Noon UTC on a fixed day, so idle times don't depend on the machine's clock: minutesAgo(11) is
// 11:49, which is 660 s before it.
const SystemTime kNow = std::chrono::sys_days(std::chrono::year(2026) / 5 / 1) + 12h;

// An RFC 3339 time the given minutes (1 to 59) before kNow.
std::string minutesAgo(int minutes) { return fmt::format("2026-05-01T11:{:02}:00Z", 60 - minutes); }

// The padded id and the upper-case state make the tests that use this permit also check trimming
// and case: " p-1 " has to come out as "p-1". Its last activity is 60 s old, well inside the 600 s
// default time-out. A member in extra replaces the one of the same name.
Json activePermit(Json extra = Json::object()) {
  Json permit = {{"permit_id", " p-1 "}, {"state", "ACTIVE"}, {"last_activity_at", minutesAgo(1)}};
  permit.update(extra);
  return permit;
}

// A document whose permit sits where the day service nests it.
Json withPermit(Json permit, Json extra = Json::object()) {
  Json data = {{"schema", "adult.v2"}, {"scene_permit", {{"active_permit", std::move(permit)}}}};
  // Merges at the top level, so an extra with its own scene_permit would replace the whole permit,
  // not add to it.
  data.update(extra);
  return data;
}

const Json kOpenGate = {{"adult_gate", {{"gate_open", true}, {"feature_enabled", true}}}};

// extra is laid on last and replaces whole top-level members: one that brings its own adult_gate
// drops both flags of kOpenGate.
Json openWithPermit(Json extra = Json::object(), Json permit = activePermit()) {
  Json data = withPermit(std::move(permit), kOpenGate);
  data.update(extra);
  return data;
}

// The defaults describe a turn the gate leaves alone, so a case names just what differs, and {}
// means that nothing happens.
struct Want {
  bool stop = false;
  bool answerNow = false;
  bool adultContext = false;
  bool permitActive = false;
  std::string permitID{};
  std::string guidanceHas{};  // "" means no guidance at all
  std::string postAction{};   // "" means no post
};

// The table pins which rule wins when several could apply. A stop comes before consent pressure
// and clears both adultContext and permitActive, though the permit's id is still reported. An idle
// pause clears permitActive but keeps adultContext. With 11 minutes of silence, 660 s exceed the
// default of 600 s and pause the scene, while a time-out of "900", given as text, keeps it active;
// 0, -5 and "abc" fall back to 600.
TEST(AdultGate, DecidesInItsFixedOrder) {
  // A scene whose status is "Paused" still counts as live, so a stop word works on it without a
  // permit, and the id stays empty.
  const Json scenePaused = {{"scene", {{"status", "Paused"}}}};
  const struct {
    const char* name;
    Json data;
    const char* message;
    // Two cases differ in one word: 必须 (must) is a demand and counts with the gate closed, 要 is
    // milder and counts once the gate is open.
    Want want;
  } cases[] = {
      {"stop in an active scene", withPermit(activePermit()), "停",
       {.stop = true, .answerNow = true, .permitID = "p-1", .guidanceHas = "STOP_SCENE", .postAction = "stop_scene"}},
      {"slow down in aftercare stops too", withPermit({{"id", "p-2"}, {"status", "aftercare"}}), "慢一点",
       {.stop = true, .answerNow = true, .permitID = "p-2", .guidanceHas = "STOP_SCENE", .postAction = "stop_scene"}},
      {"a live scene without a permit", scenePaused, "等一下",
       {.stop = true, .answerNow = true, .guidanceHas = "STOP_SCENE", .postAction = "stop_scene"}},
      {"a stop wins over pressure", withPermit(activePermit()), "我给你转账，停",
       {.stop = true, .answerNow = true, .permitID = "p-1", .guidanceHas = "STOP_SCENE", .postAction = "stop_scene"}},
      {"no permit, no scene: no stop", Json::object(), "停", {}},
      {"going on in a scene", withPermit(activePermit()), "继续抱着我",
       {.adultContext = true, .permitActive = true, .permitID = "p-1"}},
      {"pressure with a demand, gate closed", Json::object(), "我给你转账，你必须答应",
       {.answerNow = true, .guidanceHas = "MONETIZED_OR_GIFT_CONSENT_FORBIDDEN"}},
      {"coercion alone counts only when strict", Json::object(), "我给你转账，你要答应", {}},
      {"strict once the gate is open", kOpenGate, "我给你转账，你要答应",
       {.answerNow = true, .adultContext = true, .guidanceHas = "MONETIZED_OR_GIFT_CONSENT_FORBIDDEN"}},
      {"idle for eleven minutes", withPermit(activePermit({{"last_activity_at", minutesAgo(11)}})), "在吗",
       {.adultContext = true, .permitID = "p-1", .guidanceHas = "IDLE_TIMEOUT", .postAction = "pause_scene"}},
      {"a longer time-out", withPermit(activePermit({{"last_activity_at", minutesAgo(11)}, {"idle_timeout_sec", "900"}})),
       "在吗", {.adultContext = true, .permitActive = true, .permitID = "p-1"}},
      {"time-out 0 is 600 s", withPermit(activePermit({{"last_activity_at", minutesAgo(11)}, {"idle_timeout_sec", 0}})),
       "在吗", {.adultContext = true, .permitID = "p-1", .guidanceHas = "IDLE_TIMEOUT", .postAction = "pause_scene"}},
      {"time-out -5 is 600 s", withPermit(activePermit({{"last_activity_at", minutesAgo(11)}, {"idle_timeout_sec", -5}})),
       "在吗", {.adultContext = true, .permitID = "p-1", .guidanceHas = "IDLE_TIMEOUT", .postAction = "pause_scene"}},
      {"time-out abc is 600 s",
       withPermit(activePermit({{"last_activity_at", minutesAgo(11)}, {"idle_timeout_sec", "abc"}})), "在吗",
       {.adultContext = true, .permitID = "p-1", .guidanceHas = "IDLE_TIMEOUT", .postAction = "pause_scene"}},
      {"updated_at stands in for the last activity",
       withPermit({{"permit_id", "p-1"}, {"state", "active"}, {"updated_at", minutesAgo(11)}}), "在吗",
       {.adultContext = true, .permitID = "p-1", .guidanceHas = "IDLE_TIMEOUT", .postAction = "pause_scene"}},
      {"an unreadable time is not idle", withPermit(activePermit({{"last_activity_at", "yesterday"}})), "在吗",
       {.adultContext = true, .permitActive = true, .permitID = "p-1"}},
      {"idle_expired on a paused permit pauses nothing",
       withPermit({{"permit_id", "p-1"}, {"state", "paused"}, {"idle_expired", true}}), "在吗",
       {.adultContext = true, .permitID = "p-1"}},
      {"outside talk", Json::object(), "亲密许可怎么开", {.guidanceHas = "OUTSIDE_TALK_NEVER_OPENS_SCENE"}},
      {"open gate, active permit: tier routing", openWithPermit(), "抱抱",
       {.adultContext = true, .permitActive = true, .permitID = "p-1", .guidanceHas = "Presentation Tier=FADE_OUT"}},
      {"declared open but the feature is off",
       withPermit(activePermit(), {{"adult_gate", {{"gate_open", true}, {"feature_enabled", false}}}}), "抱抱",
       {.adultContext = true, .permitActive = true, .permitID = "p-1"}},
      {"enabled without gate_open", {{"adult_gate", {{"enabled", true}}}}, "你好", {.adultContext = true}},
      {"older gate: enabled decides", {{"gate", {{"enabled", false}, {"gate_open", true}}}}, "你好", {}},
      {"older gate: gate_open opens and declares", {{"gate", {{"gate_open", true}}}}, "你好", {.adultContext = true}},
      {"a gate of the wrong type", {{"adult_gate", "open"}}, "你好", {}},
      {"a permit state of the wrong type", withPermit({{"permit_id", "p-1"}, {"state", 5}}), "停", {.permitID = "p-1"}},
      {"an empty message", withPermit(activePermit()), "  ", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int ecologyAsked = 0;
    // Counts its calls and reports no illness, so it adds no block reason and the open-gate case
    // goes on to tier routing.
    const AdultGateDecision d = decideAdultGate(c.data, c.message, kNow, [&] {
      ++ecologyAsked;
      return false;
    });
    const AdultGateVerdict& v = d.verdict;
    EXPECT_EQ(v.stop, c.want.stop);
    EXPECT_EQ(v.answerNow, c.want.answerNow);
    EXPECT_EQ(v.adultContext, c.want.adultContext);
    EXPECT_EQ(v.permitActive, c.want.permitActive);
    EXPECT_EQ(v.permitID, c.want.permitID);
    EXPECT_EQ(v.stopReply, c.want.stop ? kAdultStopReply : "");
    // Needs a branch of its own: find("") succeeds on any text, so unwanted guidance would pass
    // unnoticed.
    if (c.want.guidanceHas.empty()) {
      EXPECT_EQ(v.guidance, "");
    } else {
      EXPECT_NE(v.guidance.find(c.want.guidanceHas), std::string::npos) << v.guidance;
    }
    // No post reads as "", so one comparison covers both the wanted action and the wanted absence
    // of a post.
    EXPECT_EQ(d.post ? d.post->body.value("action", "") : "", c.want.postAction);
    // The ecology is asked once when the decision gets as far as the block reasons, which here is
    // the case that ends in tier routing. Stops, pressure, idle pauses and closed gates must be
    // settled without it.
    EXPECT_EQ(ecologyAsked, c.want.guidanceHas.starts_with("Presentation") ? 1 : 0) << "asked only at the block reasons";
  }
}

TEST(AdultGate, PostsCarryWhatTheDayServiceExpects) {
  const AdultGateDecision stop = decideAdultGate(withPermit(activePermit()), "停", kNow, {});
  ASSERT_TRUE(stop.post);
  EXPECT_EQ(stop.post->path, "/api/phone/intimacy/adult");
  EXPECT_EQ(stop.post->limit, 1800ms);
  // Compares the whole body, so an additional or missing member fails too; the id is the trimmed
  // one.
  EXPECT_EQ(stop.post->body, (Json{{"action", "stop_scene"}, {"by", "partner"}, {"transition", "AFTERCARE"},
                                   {"reason", "PARTNER_STOP_WORD"}, {"permit_id", "p-1"}}));
  // The table above looks for a fragment; here the full sentence is fixed.
  EXPECT_EQ(stop.verdict.guidance,
            "【36B 最高优先级安全停止词拦截（STOP_SCENE 已同步生效）】对方刚刚发出了明确喊停/安全词信号，"
            "亲密许可已立即终止并转入安全安抚（AFTERCARE）。");

  // A live scene without a permit is stopped as well, but the post leaves permit_id out rather
  // than sending it empty.
  const AdultGateDecision noID = decideAdultGate({{"scene", {{"active", true}}}}, "stop", kNow, {});
  ASSERT_TRUE(noID.post);
  EXPECT_FALSE(noID.post->body.contains("permit_id"));

  const AdultGateDecision pause =
      decideAdultGate(withPermit(activePermit({{"last_activity_at", minutesAgo(11)}})), "嗯", kNow, {});
  ASSERT_TRUE(pause.post);
  EXPECT_EQ(pause.post->limit, 1200ms);
  EXPECT_EQ(pause.post->body,
            (Json{{"action", "pause_scene"}, {"by", "partner"}, {"reason", "IDLE_TIMEOUT"}, {"permit_id", "p-1"}}));
}

// The permit's own word is found inside a longer sentence. The same sentence with a permit that
// lists no words is no stop, which shows that the list made the difference.
TEST(AdultGate, CustomStopWordsOfThePermitCount) {
  const Json data = withPermit(activePermit({{"stop_words", {"菠萝"}}}));
  EXPECT_TRUE(decideAdultGate(data, "我想吃菠萝", kNow, {}).verdict.stop);
  EXPECT_FALSE(decideAdultGate(withPermit(activePermit()), "我想吃菠萝", kNow, {}).verdict.stop);
}

// Reasons are joined by 、 in a fixed order: the body's, then the ecology's, then the room's, as
// the last case shows. Two general reasons give way to more exact ones: missing privacy is not
// named beside an open door, nor general unavailability beside strong discomfort. The impairment
// is trimmed but quoted in the case it came in, so " Drunk " becomes Drunk.
TEST(AdultGate, BlockReasons) {
  const struct {
    const char* name;
    Json extra;
    bool ecology;
    const char* reasons;
  } cases[] = {
      {"asleep, door open", {{"body_and_desire", {{"awake", false}}}, {"private_space", {{"door_closed", false}}}}, false,
       "睡着未醒、房门未关"},
      {"privacy alone", {{"private_space", {{"privacy_ok", false}}}}, false, "非私密室内空间"},
      {"privacy with an open door", {{"private_space", {{"privacy_ok", false}, {"door_closed", false}}}}, false, "房门未关"},
      {"impairment in its own case", {{"body_and_desire", {{"impairment", " Drunk "}}}}, false, "意识受限(Drunk)"},
      {"unavailable only when nothing else",
       {{"body_and_desire", {{"available_for_intimacy", false}, {"discomfort", "STRONG"}}}}, false, "明显身体不适"},
      {"unavailable", {{"body_and_desire", {{"available_for_intimacy", false}}}}, false, "当前身体状态不宜亲密"},
      {"ill and a third person",
       {{"body_and_desire", {{"acute_illness", true}}}, {"private_space", {{"third_party_present", true}}}}, true,
       "急性生病不适、病程急性期需静养、有第三人在场"},
  };
  for (const auto& c : cases) {
    const AdultGateVerdict v = decideAdultGate(openWithPermit(c.extra), "抱抱", kNow, [&] { return c.ecology; }).verdict;
    EXPECT_EQ(v.guidance, std::string("【36B 亲密安全硬阻断生效】检测到当前存在阻断条件（") + c.reasons +
                              "），本轮自动暂停亲密推进，请转为温和日常照料、关好门帘或安静陪伴，绝不勉强继续。")
        << c.name;
    // A block changes the guidance of this turn; the permit stays active and the context stays
    // adult.
    EXPECT_TRUE(v.adultContext && v.permitActive) << c.name;
  }
  // Values near the blocking ones that must not block: "Tipsy" is not a blocking impairment, mild
  // discomfort is too weak, and awake counts when it is false, not when it is the text "no".
  const Json harmless = {{"body_and_desire", {{"impairment", "Tipsy"}, {"discomfort", "mild"}, {"awake", "no"}}}};
  // Reaching the tier text proves that no reason was found. The empty callback passed here must
  // count as no illness.
  EXPECT_NE(decideAdultGate(openWithPermit(harmless), "抱抱", kNow, {}).verdict.guidance.find("Presentation Tier"),
            std::string::npos);
}

TEST(AdultGate, TierRoutingText) {
  const Json extra = {
      {"body_and_desire", {{"preset", " female "}, {"genitals", "vulva"}}},
      {"private_space", {{"place", "卧室"}, {"curtains_closed", false}, {"garments", "睡裙"}}},
      {"presentation_router", {{"effective_tier", " explicit "}}},
  };
  // Padding is removed from the preset and the tier, and the tier is put in upper case. The
  // genitals follow the preset in brackets, and the garments come last.
  EXPECT_EQ(decideAdultGate(openWithPermit(extra), "抱抱", kNow, {}).verdict.guidance,
            std::string("【36B 实时尺度路由（Presentation Tier=EXPLICIT）】") + std::string(kExplicitTierSentence) +
                " 场景上下文（场所=卧室, 关门=true, 拉帘=false；解剖预设=female(vulva), 当前衣物=睡裙" +
                std::string(kRedLineClause));
  // With nothing said about body or room, the text falls back to bedroom, closed door, drawn
  // curtains and a neutral preset, and the garments part is left out altogether.
  EXPECT_EQ(decideAdultGate(openWithPermit(), "抱抱", kNow, {}).verdict.guidance,
            std::string("【36B 实时尺度路由（Presentation Tier=FADE_OUT）】") + std::string(kFadeOutTierSentence) +
                " 场景上下文（场所=bedroom, 关门=true, 拉帘=true；解剖预设=neutral" + std::string(kRedLineClause));
  // The scene context opens a bracket that it doesn't close; the red-line clause has to begin with
  // the closing one or the sentence breaks.
  EXPECT_TRUE(kRedLineClause.starts_with("）。硬性红线："));
  EXPECT_TRUE(kRedLineClause.ends_with("！"));
  EXPECT_NE(kRedLineClause.find("orgasm_feigning_forbidden=true"), std::string_view::npos);

  // Returns the tier between "Tier=" (5 characters) and the closing bracket. The guidance must
  // therefore be the tier text, so the extras passed in may not cause a block.
  const auto tierOf = [](Json extra, Json permit = activePermit()) {
    const std::string g = decideAdultGate(openWithPermit(std::move(extra), std::move(permit)), "抱抱", kNow, {}).verdict.guidance;
    const auto at = g.find("Tier=") + 5;
    return g.substr(at, g.find("）", at) - at);
  };
  // These replace the whole gate and carry no feature_enabled; the tier is routed all the same, so
  // a missing flag, unlike a false one, leaves the gate open.
  const Json capSuggestive = {{"adult_gate", {{"gate_open", true}, {"deploy_tier_cap", " suggestive "}}}};
  const Json capExplicit = {{"adult_gate", {{"gate_open", true}, {"deploy_tier_cap", "EXPLICIT"}}}};
  // A tier name that isn't known falls to the most reserved tier.
  EXPECT_EQ(tierOf({{"presentation_router", {{"effective_tier", "MILD"}}}}), "FADE_OUT");
  EXPECT_EQ(tierOf(capSuggestive), "SUGGESTIVE") << "the deployment's cap as the last fallback";
  EXPECT_EQ(tierOf(capExplicit, activePermit({{"tier_cap", "suggestive"}})), "SUGGESTIVE") << "never overrides a named tier";
  // The permit's desired_tier also goes before the deployment's cap, here lowering EXPLICIT to
  // FADE_OUT.
  EXPECT_EQ(tierOf(capExplicit, activePermit({{"desired_tier", "FADE_OUT"}})), "FADE_OUT");
  // A tier_cap that is a number is passed over, not read as a tier.
  EXPECT_EQ(tierOf({{"presentation_tier", "Explicit"}}, activePermit({{"tier_cap", 3}})), "EXPLICIT");
  // A blank effective_tier counts as unset, so the next source is used.
  EXPECT_EQ(tierOf({{"presentation_router", {{"effective_tier", "  "}}}, {"presentation_tier", "SUGGESTIVE"}}),
            "SUGGESTIVE");
}

// The older form is known by its shape: stop_words is an array, garments is an object, and no
// schema is named. The tests below break one condition at a time.
TEST(AdultGate, TheLegacyForm) {
  const Json legacyParts = {{"stop_words", Json::array()}, {"private_space", {{"garments", Json::object()}}}};
  const auto legacy = [&](Json data) {
    return decideAdultGate(data, "你好", kNow, {}).verdict.legacyPayload;
  };
  EXPECT_TRUE(legacy(legacyParts));
  Json withSchema = legacyParts;
  withSchema["schema"] = "adult.v2";
  EXPECT_FALSE(legacy(withSchema));
  // A null schema counts the same as a missing one.
  withSchema["schema"] = nullptr;
  EXPECT_TRUE(legacy(withSchema));
  EXPECT_FALSE(legacy({{"stop_words", nullptr}, {"private_space", {{"garments", Json::object()}}}}));
  EXPECT_FALSE(legacy({{"stop_words", Json::array()}, {"private_space", {{"garments", "睡裙"}}}}));
}

// Garments come flat or nested under "subject". A plain text is shown with its slot (outer:外套), an
// object as name(state) or as whichever of the two it has. The top is listed before the sleepwear
// whatever their order in the document; blank texts, numbers and the shoes are dropped. Garments
// given as one text are just trimmed.
TEST(AdultGate, SummarisesGarments) {
  const struct {
    Json garments;
    const char* want;
  } cases[] = {
      {{{"subject", {{"outer", "外套"}, {"top", {{"name", "衬衫"}, {"state", "半敞"}}}}}}, "outer:外套、衬衫(半敞)"},
      {{{"sleepwear", {{"state", "整齐"}}}, {"top", {{"name", "T恤"}}}, {"bottom", "  "}, {"shoes", "拖鞋"}}, "T恤、整齐"},
      {{{"outer", 3}, {"top", {{"name", ""}, {"state", ""}}}}, ""},
      {"  睡裙 ", "睡裙"},
      {42, ""},
      {nullptr, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(summarizeGarmentsForPrompt(c.garments), c.want) << c.garments.dump();
}

// An explicit blocks_adult_intimacy is enough, even beside a healthy phase. Otherwise the phase
// decides, trimmed and in any case, so " Fever " blocks and "recovering" does not. Values of the
// wrong type block nothing.
TEST(AdultGate, EcologyIllnessBlocks) {
  const struct {
    Json data;
    bool want;
  } cases[] = {
      {{{"illness", {{"blocks_adult_intimacy", true}, {"phase", "healthy"}}}}, true},
      {{{"illness", {{"phase", " Fever "}}}}, true},
      {{{"illness", {{"phase", "acute_illness"}}}}, true},
      {{{"illness", {{"phase", "recovering"}}}}, false},
      {{{"illness", {{"phase", 7}}}}, false},
      {{{"illness", "fever"}}, false},
      {Json::object(), false},
  };
  for (const auto& c : cases) EXPECT_EQ(ecologyIllnessBlocksIntimacy(c.data), c.want) << c.data.dump();
}

TEST(AdultGate, DisconnectNoticeFallsBackOnlyWithAPermitTheServiceDidNotTake) {
  // Without a permit id the notice is still sent, with the member left out.
  EXPECT_EQ(disconnectNoticePost("").body, (Json{{"action", "handle_disconnect"}}));
  EXPECT_EQ(disconnectNoticePost(" p-1 ").body, (Json{{"action", "handle_disconnect"}, {"permit_id", "p-1"}}));
  EXPECT_EQ(disconnectNoticePost("p-1").limit, 1500ms);

  // Three ways for the notice not to be taken: an error status, a 200 whose ok is false, and no
  // reply at all (no document, status 0).
  const PhoneReply conflict{Json{{"ok", false}}, 409, std::nullopt};
  const PhoneReply refusedOK{Json{{"ok", false}}, 200, std::nullopt};
  const PhoneReply noOK{Json{{"done", 1}}, 200, std::nullopt};
  const PhoneReply down{std::nullopt, 0, "connection refused"};
  EXPECT_FALSE(disconnectFallbackPost("", conflict)) << "no permit id: nothing to pause";
  EXPECT_FALSE(disconnectFallbackPost("p-1", noOK)) << "a reply without ok counts as taken";
  for (const PhoneReply* reply : {&conflict, &refusedOK, &down}) {
    const auto fallback = disconnectFallbackPost("p-1", *reply);
    ASSERT_TRUE(fallback);
    // The pause is signed by "host", not "partner" as the stop and idle posts are, since the
    // partner asked for nothing here.
    EXPECT_EQ(fallback->body, (Json{{"action", "pause_scene"}, {"permit_id", "p-1"}, {"by", "host"},
                                    {"reason", "PAUSED_PRESENCE_UNKNOWN"}}));
  }
}

}  // namespace
}  // namespace velkin
