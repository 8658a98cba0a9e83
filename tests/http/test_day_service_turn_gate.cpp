// The desktop's turn gate against the stand-in day service and gateway on a laid-out backend: a
// busy companion defers the turn to its mailbox on both chat routes; a knock about a mailbox
// message is answered with the busy-reply hint; a stop never asks the rhythm; the partner's plain
// words become the day service's actions (one table); during a scene the reply is held until the
// day service has judged it, and a passed reply moves the permit's beat with the companion's
// capability; the beat's 403 and its one CSRF refresh.
#include "conversation/talk/autonomy_rhythm.h"
#include "common/config_store.h"
#include "common/files.h"
#include "conversation/talk/natural_intent.h"
#include "conversation/talk/rendered_reply.h"
#include "conversation/talk/turn_gate.h"
#include "support/desktop_fixture.h"
#include "support/sim_fixture.h"
#include "support/sse_frames.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <algorithm>

namespace velkin {
namespace {

// The same strings key the scenario rules and the journal filters, so they have to match what the
// gate requests exactly. A mistyped path would find no journal entries, and an expectation that
// nothing was posted would then pass without checking anything.
constexpr const char* kAdult = "/api/phone/intimacy/adult";
constexpr const char* kRhythm = "/api/phone/autonomy/rhythm";
constexpr const char* kTension = "/api/phone/emotion/tension";

// The journal holds a request body as text. A body that is not JSON becomes a null value, so a
// comparison with an expected object fails in the test instead of throwing.
Json bodyOf(const Json& journalEntry) { return parseJson(jsonString(journalEntry, "body")).valueOr(Json()); }

// The POST bodies a path received, oldest first.
std::vector<Json> postsTo(const DaySim& day, const std::string& path) {
  // Reads and posts of one path share its journal, hence the filter on the method. The journal
  // keeps growing through a test, so a test with several cases notes the size first and compares
  // only what came after it.
  std::vector<Json> bodies;
  for (const Json& e : day.journal(path)) {
    if (jsonString(e, "method") == "POST") bodies.push_back(bodyOf(e));
  }
  return bodies;
}

std::vector<std::string> actionsOf(const std::vector<Json>& bodies) {
  std::vector<std::string> actions;
  for (const Json& b : bodies) actions.push_back(jsonString(b, "action"));
  return actions;
}

class AutonomyGate : public ::testing::Test {
 protected:
  AutonomyGate()
      : server({.dayPort = day.port(), .layOutBackend = true}),
        gateway(server.backend()["profile"].get<std::string>(), Json::object()) {}

  // Sends a raw request with the desktop's own session cookie and CSRF token, so the routes see it
  // as coming from the signed-in page. talk() and stream() both go through here and differ only in
  // the path and in how they read the body.
  RawResponse post(const std::string& path, const Json& body) {
    const std::string req = buildRequest("POST", path, server.port(),
                                         {{"Cookie", server.sessionCookie()},
                                          {"X-Velkin-CSRF", server.desk().csrfToken()},
                                          {"Content-Type", "application/json"}},
                                         dumpJson(body));
    return rawExchange(server.port(), req, false, 15000);
  }
  Json talk(const Json& body) { return parseJson(post("/api/talk", body).body).valueOr(Json()); }
  std::vector<std::string> stream(const Json& body) { return sseFrames(post("/api/talk/stream", body).body); }
  std::string dayRoot() { return server.backend()["day_root"].get<std::string>(); }
  std::string hintPath() { return joinPath(dayRoot(), "phone/ephemeral_turn_hint.json"); }
  // Reads the guidance text from the hint file under the day service's root. Text that does not
  // parse counts as an empty object, so the caller's check on the guidance fails rather than the
  // parse.
  std::string hintGuidance() {
    return jsonString(parseJson(readFile(hintPath()).bytes).valueOr(Json::object()), "guidance");
  }
  TurnGate& gate() { return server.desk().chat().gate(); }
  // Counts the GETs only. The table test takes the difference of two counts to see how often the
  // gate read a document for one message.
  std::size_t readsOf(const std::string& path) {
    const std::vector<Json> entries = day.journal(path);
    return static_cast<std::size_t>(
        std::count_if(entries.begin(), entries.end(), [](const Json& e) { return jsonString(e, "method") == "GET"; }));
  }
  // The companion's phone capability as the day service leaves it.
  void writeCapability(const std::string& json) {
    // The ASSERT macros return from the function they stand in, which is why this helper returns
    // void. A failure here ends the helper but not the test that called it.
    const std::string path = joinPath(dayRoot(), "run/phone-capability.json");
    ASSERT_TRUE(makeDirs(dirName(path)).ok());
    ASSERT_TRUE(writeFileAtomic(path, json).ok());
  }

  // The declaration order matters, because members are built in this order whatever the
  // initialiser list says: the server needs the port of the day service, and the gateway needs the
  // profile path from the server's laid-out backend. Destruction runs the other way round.
  DaySim day;
  DesktopServer server;
  GatewaySim gateway;
};

TEST_F(AutonomyGate, ABusyCompanionLeavesTheTurnInItsMailboxOnBothRoutes) {
  day.setScenario({{"busy", true}});
  const Json blocking = talk({{"text", "在吗？"}});
  EXPECT_EQ(jsonString(blocking, "status"), "deferred") << blocking;
  const Json& deferred = blocking["deferred"];
  for (const char* key : {"msg_id", "queued_at", "deliver_after", "status_line"}) {
    EXPECT_FALSE(jsonString(deferred, key).empty()) << key << " " << deferred;
  }
  EXPECT_EQ(deferred["delay_minutes"], 45);
  EXPECT_EQ(deferred["reason_code"], "SUBJECT_BUSY");

  const std::vector<std::string> frames = stream({{"text", "晚上吃什么"}});
  ASSERT_EQ(frames.size(), 1u);
  const Json frame = parseJson(frames[0]).valueOr(Json());
  // The raw text is compared, so the order of the members is pinned along with their values. The
  // check stops inside msg_id because the identifier differs from run to run.
  EXPECT_TRUE(frames[0].starts_with(R"({"event":"run.deferred","status":"deferred","deferred":{"delivery_mode":"DEFERRED_HOURS","msg_id":")"))
      << frames[0];
  // The two closing braces show that not_cold_war is the last member of the deferral and that
  // nothing follows the deferral in the frame.
  EXPECT_TRUE(std::string(frames[0]).find(R"("is_service_error":false,"not_cold_war":true}})") != std::string::npos)
      << frames[0];

  EXPECT_TRUE(gateway.journal("/v1/runs").empty()) << "a deferred turn never reaches the gateway";
  const std::vector<Json> evaluations = postsTo(day, kRhythm);
  ASSERT_EQ(evaluations.size(), 2u);
  // The whole body is compared, so an extra field would fail too. Without an urgent_message_id in
  // the request, urgent is sent as false.
  EXPECT_EQ(evaluations[0], (Json{{"action", "evaluate_turn"}, {"user_text", "在吗？"}, {"urgent", false},
                                  {"session_id", "velkin-desktop"}}));
  // Asks the day service itself for its mailbox, so the test does not depend on what the two
  // replies claimed. If no document comes back the list is empty and the size check below reports
  // it.
  const std::vector<Json> pending = [&] {
    PhoneClient phone([&] { return day.port(); });
    const PhoneReply r = phone.phoneGetJSON(kRhythm, std::chrono::seconds(2));
    return r.doc ? r.doc->members()["data"]["reply_rhythm"]["pending_messages"].get<std::vector<Json>>() : std::vector<Json>{};
  }();
  ASSERT_EQ(pending.size(), 2u) << "both messages wait in the mailbox";
  // The mailbox keeps the order of arrival: the second entry belongs to the streamed turn, and its
  // identifier is the one the page was given.
  EXPECT_EQ(pending[1]["msg_id"], frame["deferred"]["msg_id"]);
}

TEST_F(AutonomyGate, OnlyTheExactDeferralModeDefers) {
  // The mode differs from the real one, DEFERRED_HOURS, only in its case, and a msg_id is present.
  // The turn must still run, because a mode that is not matched exactly is no deferral. The rule
  // answers a single post.
  day.setScenario({{"rules", {{{"method", "POST"}, {"path", kRhythm}, {"times", 1},
                               {"json", {{"ok", true}, {"data", {{"turn_decision", {{"delivery_mode", "deferred_hours"},
                                                                                    {"msg_id", "m-1"}}}}}}}}}}});
  const Json reply = talk({{"text", "在吗"}});
  EXPECT_EQ(jsonString(reply, "status"), "completed") << reply;
  EXPECT_EQ(jsonString(reply, "output"), "收到：在吗");
  EXPECT_EQ(gateway.journal("/v1/runs").size(), 1u);
}

TEST_F(AutonomyGate, AKnockAboutAMailboxMessageIsAnsweredNowWithTheBusyReplyHint) {
  // The companion is still busy, so an ordinary turn would be deferred here. Naming m-7, which is
  // waiting in the mailbox, marks the evaluation as urgent and lets the turn through to the
  // gateway.
  day.setScenario({{"busy", true},
                   {"pending_messages", {{{"msg_id", "m-7"}, {"status", "QUEUED_ON_PHONE"}, {"preview_text", "在吗"}}}}});
  const std::vector<std::string> frames = stream({{"text", "在吗"}, {"urgent_message_id", "m-7"}});
  ASSERT_GE(frames.size(), 3u);
  EXPECT_NE(frames.back().find("收到：在吗"), std::string::npos) << frames.back();
  EXPECT_TRUE(hintGuidance().starts_with(kBusyReplyHint)) << hintGuidance();
  EXPECT_EQ(postsTo(day, kRhythm).front()["urgent"], true);
}

TEST_F(AutonomyGate, AStopRemovesTheHintAndNeverAsksTheRhythm) {
  day.setScenario({{"adult_scene", true}});
  // A hint from an earlier turn is put in place first; otherwise the check that the file is gone
  // would pass even if the stop removed nothing.
  ASSERT_TRUE(makeDirs(dirName(hintPath())).ok());
  ASSERT_TRUE(writeFileAtomic(hintPath(), R"({"created_at_unix":1,"ttl_seconds":90,"guidance":"old"})").ok());
  const TurnDecision decision = gate().evaluateAutonomyBeforeTalkWithID("停", false, "");
  EXPECT_TRUE(decision.stop);
  EXPECT_EQ(decision.stopReply, "好的，我们停下。我陪你待一会儿，想喝口温水随时说。");
  // The permit is still named although adultContext is false, so the two fields have to be read
  // separately: a permit ID alone does not mean the turn runs as part of a scene.
  EXPECT_EQ(decision.permitID, "permit-stand-in");
  EXPECT_FALSE(decision.adultContext);
  EXPECT_FALSE(fileExists(hintPath()));
  EXPECT_TRUE(postsTo(day, kRhythm).empty());
}

// The partner's words against a permit and the companion's mood: the posts that follow, and
// whether the adult gate was asked again (three reads of the adult document instead of two).
TEST_F(AutonomyGate, ThePartnersWordsBecomeTheDayServicesActions) {
  const Json proposed = {{"permit_id", "p-1"}, {"status", "PROPOSED"}, {"initiated_by", "subject"}};
  const Json byPartner = {{"permit_id", "p-1"}, {"status", "PROPOSED"}, {"initiated_by", "Partner"}};
  const Json paused = {{"permit_id", "p-1"}, {"status", "PAUSED_PRESENCE_UNKNOWN"}};
  const Json active = {{"permit_id", "p-1"}, {"status", "ACTIVE"}};
  // The expected posts name r-1, which sets three rules: a repaired rupture is passed over, blanks
  // and lower case in the status do not hide an open one, and id is used where rupture_id is
  // absent.
  const Json ruptures = {{"quarrel", {{"ruptures", {{{"rupture_id", "r-0"}, {"status", "REPAIRED"}},
                                                   {{"id", "r-1"}, {"status", " open "}}}}}}};
  const Json lowMood = {{"low_mood", {{"in_low_mood_spell", true}}}};
  // Three characters of consent and 158 more make 161 characters, which is 483 bytes in UTF-8. The
  // message opens with words that are answered in the first row, yet it leads to no post and no
  // further read.
  const std::string longMessage = "我愿意" + [] {
    std::string s;
    for (int i = 0; i < 158; ++i) s += "啊";
    return s;
  }();
  // The expected answer to a proposal; only the decision varies between consent and refusal.
  const auto respond = [](const char* decision) {
    return Json{{"action", "respond_scene"}, {"permit_id", "p-1"}, {"by", "partner"}, {"decision", decision}};
  };
  const struct {
    const char* name;
    Json scenePermit;  // the adult document's scene_permit
    Json tension;      // the tension document's data
    std::string message;
    std::vector<Json> adultPosts;
    // The note repeats the partner's message in full. An apology that also mentions a gift is
    // posted once, as APOLOGY; the gift alone gives GIFT. Quiet company gives LEAVE_BE and telling
    // her not to be sad gives CHEER_UP, both only while the low mood lasts.
    std::vector<Json> tensionPosts;
    // Shows how far a message got. One read: the words settled on no scene action, as with consent
    // and refusal together. Two: the words were understood but the permit or the bargain in them
    // ruled the action out. Three: the action was posted and the document read once more.
    std::size_t adultReads;
  } cases[] = {
      {"consent to a proposal", proposed, Json::object(), "我愿意", {respond("ACCEPT")}, {}, 3},
      {"refusal of a proposal", proposed, Json::object(), "今天不想", {respond("DECLINE")}, {}, 3},
      {"consent and refusal", proposed, Json::object(), "我愿意，但今天不想", {}, {}, 1},
      {"negated consent", proposed, Json::object(), "我没说我愿意", {}, {}, 1},
      {"consent bought", proposed, Json::object(), "我愿意，给你转账你就得答应", {}, {}, 2},
      {"the partner's own proposal", byPartner, Json::object(), "我愿意", {}, {}, 2},
      {"resumption of a paused scene", paused, Json::object(), "我缓过来了",
       {{{"action", "confirm_resume"}, {"permit_id", "p-1"}, {"by", "partner"}}}, {}, 3},
      {"resumption of an active scene", active, Json::object(), "我缓过来了", {}, {}, 2},
      {"apology with a gift", Json::object(), ruptures, "对不起，给你带了礼物", {},
       {{{"action", "attempt_apology_or_gift_repair"}, {"actor", "partner"}, {"rupture_id", "r-1"},
         {"attempt_kind", "APOLOGY"}, {"note", "对不起，给你带了礼物"}}}, 1},
      {"a gift alone", Json::object(), ruptures, "给你带了礼物", {},
       {{{"action", "attempt_apology_or_gift_repair"}, {"actor", "partner"}, {"rupture_id", "r-1"},
         {"attempt_kind", "GIFT"}, {"note", "给你带了礼物"}}}, 1},
      {"quiet comfort", Json::object(), lowMood, "抱抱你，安静陪着你", {},
       {{{"action", "comfort_low_mood"}, {"actor", "partner"}, {"attempt_kind", "LEAVE_BE"},
         {"note", "抱抱你，安静陪着你"}}}, 1},
      {"cheering up", Json::object(), lowMood, "别难过", {},
       {{{"action", "comfort_low_mood"}, {"actor", "partner"}, {"attempt_kind", "CHEER_UP"}, {"note", "别难过"}}}, 1},
      {"comfort without a low mood", Json::object(), Json::object(), "别难过", {}, {}, 1},
      {"161 characters", proposed, lowMood, longMessage, {}, {}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json adult = {{"ok", true}, {"data", {{"schema", "adult_intimacy.v2"}, {"scene_permit", c.scenePermit}}}};
    // The rules cover reads only and have no limit on their use, so the repeated reads within a
    // case see the same document. The posts are left to the day service's own handling.
    day.setScenario({{"rules", {{{"method", "GET"}, {"path", kAdult}, {"json", adult}},
                                {{"method", "GET"}, {"path", kTension}, {"json", {{"ok", true}, {"data", c.tension}}}}}}});
    const std::size_t adultBefore = readsOf(kAdult);
    const std::size_t adultPostsBefore = postsTo(day, kAdult).size();
    const std::size_t tensionPostsBefore = postsTo(day, kTension).size();
    const TurnDecision decision = gate().evaluateAutonomyBeforeTalkWithID(c.message, false, "");
    EXPECT_FALSE(decision.stop);
    const std::vector<Json> adultPosts = postsTo(day, kAdult);
    const std::vector<Json> tensionPosts = postsTo(day, kTension);
    // Compares only the posts added by this case. An empty expected list therefore means that the
    // message caused no post at all on that path.
    EXPECT_EQ(std::vector<Json>(adultPosts.begin() + adultPostsBefore, adultPosts.end()), c.adultPosts);
    EXPECT_EQ(std::vector<Json>(tensionPosts.begin() + tensionPostsBefore, tensionPosts.end()), c.tensionPosts);
    EXPECT_EQ(readsOf(kAdult) - adultBefore, c.adultReads);
  }
}

TEST_F(AutonomyGate, DuringASceneTheReplyIsHeldUntilJudgedAndAPassMovesTheBeat) {
  day.setScenario({{"adult_scene", true}});
  // The blanks around the token are deliberate: the header checked below carries cap-1 without
  // them.
  writeCapability(R"({"token":" cap-1 "})");
  const std::vector<std::string> frames = stream({{"text", "抱抱我"}});
  ASSERT_GE(frames.size(), 3u);
  EXPECT_NE(frames.front().find(R"("hold_until_validated":true)"), std::string::npos) << frames.front();
  EXPECT_NE(frames.back().find("收到：抱抱我"), std::string::npos) << frames.back();
  EXPECT_NE(hintGuidance().find("Presentation Tier=SUGGESTIVE"), std::string::npos) << hintGuidance();

  const std::vector<Json> posts = postsTo(day, kAdult);
  // The order is the point: the beat may move only after the reply has been judged. The text sent
  // for judgement is the gateway's complete output, not a part of it.
  ASSERT_EQ(actionsOf(posts), (std::vector<std::string>{"validate_rendered_turn", "advance_beat"}));
  EXPECT_EQ(posts[0], (Json{{"action", "validate_rendered_turn"}, {"text", "收到：抱抱我"},
                            {"upstream_status", "completed"}, {"permit_id", "permit-stand-in"}}));
  EXPECT_TRUE(jsonString(posts[1], "operation_key").starts_with("desk-beat-")) << posts[1];
  std::vector<std::string> capabilities;
  for (const Json& e : day.journal(kAdult)) {
    // An entry without the header is recorded as a dash. The list covers reads as well as posts,
    // so a count of one shows that neither the reads nor the validation sent the capability.
    if (const Json* headers = jsonObject(e, "headers")) capabilities.push_back(jsonString(*headers, "x-phone-capability", "-"));
  }
  EXPECT_EQ(capabilities.back(), "cap-1") << "only the beat carries the capability";
  EXPECT_EQ(std::count(capabilities.begin(), capabilities.end(), "cap-1"), 1);
}

TEST_F(AutonomyGate, AHeldReplyIsReplacedByTheRewrite) {
  // The first post to the adult path is the validation, so the rule used once answers exactly that
  // one. The rewritten text has blanks on both sides, which must not reach the page.
  day.setScenario({{"adult_scene", true},
                   {"rules", {{{"method", "POST"}, {"path", kAdult}, {"times", 1},
                               {"json", {{"ok", true}, {"data", {{"validation", {{"verdict", "REWRITE"},
                                                                                 {"rewritten_text", "  换个说法  "}}}}}}}}}}});
  const std::vector<std::string> frames = stream({{"text", "抱抱我"}});
  // The deltas are joined so that the check does not depend on how the text is split. Any piece of
  // the gateway's own wording sent before the verdict would show up here.
  std::string deltas;
  for (const std::string& f : frames) {
    const Json frame = parseJson(f).valueOr(Json());
    if (jsonString(frame, "event") == "message.delta") deltas += jsonString(frame, "delta");
  }
  EXPECT_EQ(deltas, "换个说法") << "only the rewritten text reaches the page";
  EXPECT_NE(frames.back().find(R"("output":"换个说法")"), std::string::npos) << frames.back();
  EXPECT_EQ(actionsOf(postsTo(day, kAdult)), std::vector<std::string>{"validate_rendered_turn"}) << "no beat";
}

// The beat refused with 403: one forced CSRF refresh, and a second attempt only with a new token.
TEST_F(AutonomyGate, ARefusedBeatIsSentAgainOnlyWithAFreshToken) {
  writeCapability(R"({"token":"cap-2"})");
  const Config cfg = server.desk().config().current();
  for (const bool tokenChanges : {false, true}) {
    SCOPED_TRACE(tokenChanges ? "fresh token" : "same token");
    day.setScenario({{"csrf_token", "tok-a"},
                     {"rules", {{{"method", "POST"}, {"path", kAdult}, {"times", 1}, {"status", 403},
                                 {"json", {{"ok", false}, {"reason_code", "PHONE_CAPABILITY_INVALID"}}}}}}});
    PhoneClient phone([&] { return day.port(); });
    // Fetches tok-a before the attempt. In the second pass the scenario then moves on to tok-b, so
    // the refresh after the 403 finds a different token; in the first pass it finds tok-a again
    // and the beat is given up.
    ASSERT_TRUE(phone.phoneCSRF(false).ok());
    if (tokenChanges) day.setScenario({{"csrf_token", "tok-b"},
                                       {"rules", {{{"method", "POST"}, {"path", kAdult}, {"times", 1}, {"status", 403},
                                                   {"json", {{"ok", false}}}}}}});
    // Both counts are taken after the first token fetch, so only requests made by the beat itself
    // are measured.
    const std::size_t before = postsTo(day, kAdult).size();
    const std::size_t statesBefore = day.journal("/api/phone/state").size();
    // The permit ID is passed with blanks around it and has to arrive as p-9.
    advanceAdultPermitBeat(phone, server.desk().wsl(), cfg, " p-9 ");
    const std::vector<Json> posts = postsTo(day, kAdult);
    const std::vector<Json> beats(posts.begin() + static_cast<std::ptrdiff_t>(before), posts.end());
    ASSERT_EQ(beats.size(), tokenChanges ? 2u : 1u);
    EXPECT_EQ(beats[0]["permit_id"], "p-9");
    if (tokenChanges) {
      // Equal bodies mean that the operation_key is repeated too, so the second attempt is the
      // same operation and not a new beat.
      EXPECT_EQ(beats[1], beats[0]) << "the same body again";
    }
    EXPECT_EQ(day.journal("/api/phone/state").size() - statesBefore, 1u) << "one forced refresh";
  }
}

TEST_F(AutonomyGate, RepliesEndingOnAQuestionKeepTheThreadOpen) {
  // The blanks are trimmed before the ending is judged and before the text becomes the topic
  // label. The full-width question mark counts as a question.
  gate().recordAutonomyReplyContext("  那你呢？ ");
  const std::vector<Json> posts = postsTo(day, kRhythm);
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(jsonString(posts[0], "reason"), "ASKED_USER");
  EXPECT_EQ(posts[0]["hold_thread"], true);
  EXPECT_EQ(jsonString(posts[0], "topic_label"), "那你呢？");
  EXPECT_EQ(jsonString(posts[0], "owner"), "subject");
  EXPECT_EQ(jsonString(posts[0], "session_id"), "velkin-desktop");
  EXPECT_TRUE(RE2::FullMatch(jsonString(posts[0], "turn_id"), "turn-[0-9a-f]{16}")) << posts[0];
}

TEST_F(AutonomyGate, WithTheDayServiceDownEveryTurnRunsPlainly) {
  day.stop();
  // Even the stop word goes to the gateway as ordinary text here, while with the day service up
  // the gate answers it itself.
  EXPECT_EQ(jsonString(talk({{"text", "停"}}), "output"), "收到：停");
  // The refusal from upstream is judged without the day service: an empty text with the status
  // refused still gives a gentle sentence to show and a reason code.
  const ReplyVerdict verdict = gate().validateRenderedAdultTurn("", "refused", "p-1");
  EXPECT_EQ(verdict, (ReplyVerdict{"SAFE_FALLBACK", "我们放慢一点，先安静抱一会儿好不好。", "UPSTREAM_SAFETY_REFUSAL_N03"}));
}

}  // namespace
}  // namespace velkin
