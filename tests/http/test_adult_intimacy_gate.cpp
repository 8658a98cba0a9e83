// The adult-intimacy gate against the stand-in day service: the stop it posts and the retry of
// a stop the service did not take, the ecology read only where the block reasons need it, the
// disconnect notice, and a service that is down or hangs.
#include "conversation/talk/adult_intimacy_gate.h"
#include "common/files.h"
#include "common/log.h"
#include "support/desktop_fixture.h"
#include "support/sim_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

using namespace std::chrono_literals;

constexpr const char* kAdult = "/api/phone/intimacy/adult";

class AdultIntimacyGateTest : public ::testing::Test {
 protected:
  AdultGateVerdict evaluate(const std::string& message) {
    return evaluateAdultIntimacyBeforeTalk(phone, message, background);
  }
  // The bodies of the POSTs to the adult path so far, oldest first.
  std::vector<Json> posts() const {
    std::vector<Json> bodies;
    for (const Json& entry : day.journal(kAdult)) {
      if (entry["method"] == "POST") bodies.push_back(Json::parse(entry["body"].get<std::string>()));
    }
    return bodies;
  }
  std::string sceneState() {
    const PhoneReply reply = phone.phoneGetJSON(kAdult, 2s);
    return reply.doc ? reply.doc->members().at("data").at("scene").value("status", "") : "";
  }

  DaySim day;
  TestDesktop desktop{{.dayPort = day.port()}};
  PhoneClient& phone = desktop.desk().phone();
  TaskGroup background;  // last: joined before the rest goes
};

TEST_F(AdultIntimacyGateTest, AStopWordEndsTheSceneWithAftercare) {
  day.setScenario({{"adult_scene", true}});
  const AdultGateVerdict v = evaluate("停");
  EXPECT_TRUE(v.stop);
  EXPECT_TRUE(v.answerNow);
  EXPECT_FALSE(v.adultContext);
  EXPECT_FALSE(v.permitActive);
  EXPECT_EQ(v.permitID, "permit-stand-in");
  EXPECT_EQ(v.stopReply, kAdultStopReply);
  background.joinAll();
  ASSERT_EQ(posts().size(), 1u) << "taken at once: no retry";
  EXPECT_EQ(posts()[0], (Json{{"action", "stop_scene"}, {"by", "partner"}, {"transition", "AFTERCARE"},
                              {"reason", "PARTNER_STOP_WORD"}, {"permit_id", "permit-stand-in"}}));
  EXPECT_EQ(sceneState(), "aftercare");

  const AdultGateVerdict going = evaluate("抱抱我");
  EXPECT_FALSE(going.stop);
  EXPECT_EQ(going.guidance, "") << "aftercare is no active permit";
}

TEST_F(AdultIntimacyGateTest, NeutralServiceLetsTheTurnThrough) {
  EXPECT_EQ(evaluate("停"), AdultGateVerdict{});
  EXPECT_TRUE(posts().empty());
  EXPECT_NE(evaluate("亲密许可怎么开").guidance.find("OUTSIDE_TALK_NEVER_OPENS_SCENE"), std::string::npos);
}

TEST_F(AdultIntimacyGateTest, AStopTheServiceDidNotTakeIsSentOnceMore) {
  TempDir logDir;
  ASSERT_TRUE(ProcessLog::instance().open(logDir.path() + "/desktop.log"));
  const Json refusals[] = {
      {{"status", 500}, {"json", {{"ok", false}}}},
      {{"status", 200}, {"json", {{"ok", false}, {"reason", "busy"}}}},
      {{"delay_ms", 2500}},  // past the stop's limit: no reply in time
  };
  std::size_t seen = 0;
  for (const Json& refusal : refusals) {
    SCOPED_TRACE(refusal.dump());
    Json rule = refusal;
    rule.update({{"method", "POST"}, {"path", kAdult}, {"times", 1}});
    day.setScenario({{"adult_scene", true}, {"rules", {rule}}});
    const AdultGateVerdict v = evaluate("快停！暗号是菠萝");
    EXPECT_TRUE(v.stop) << "the partner's stop stands";
    EXPECT_EQ(v.stopReply, kAdultStopReply);
    background.joinAll();
    const std::vector<Json> bodies = posts();
    ASSERT_EQ(bodies.size(), seen + 2);
    EXPECT_EQ(bodies[seen], bodies[seen + 1]);
    EXPECT_EQ(bodies[seen + 1]["action"], "stop_scene");
    seen = bodies.size();
    EXPECT_EQ(sceneState(), "aftercare");
    day.setScenario(Json::object());  // ends the scene, so that the next case starts a fresh one
    (void)sceneState();
  }
  ProcessLog::instance().close();
  const std::string log = readFile(logDir.path() + "/desktop.log").bytes;
  EXPECT_NE(log.find("did not take stop_scene"), std::string::npos) << log;
  EXPECT_EQ(log.find("菠萝"), std::string::npos) << "the message never reaches the log";
}

TEST_F(AdultIntimacyGateTest, EcologyIsReadOnlyForTheBlockReasons) {
  day.setScenario({{"adult_scene", true},
                   {"rules", {{{"path", "/api/phone/v03/ecology"},
                               {"json", {{"ok", true}, {"data", {{"illness", {{"phase", "fever"}}}}}}}}}}});
  EXPECT_NE(evaluate("抱抱").guidance.find("病程急性期需静养"), std::string::npos);
  EXPECT_EQ(day.journal("/api/phone/v03/ecology").size(), 1u);
  EXPECT_TRUE(evaluate("等一下").stop);
  EXPECT_EQ(day.journal("/api/phone/v03/ecology").size(), 1u) << "a stop never reads the ecology";
}

TEST_F(AdultIntimacyGateTest, DisconnectNotice) {
  notifyAdultDisconnect(phone, " ");
  ASSERT_EQ(posts().size(), 1u);
  EXPECT_EQ(posts()[0], (Json{{"action", "handle_disconnect"}}));

  day.setScenario({{"rules", {{{"method", "POST"}, {"path", kAdult}, {"times", 1}, {"status", 409},
                                {"json", {{"ok", false}, {"reason_code", "PERMIT_NOT_ACTIVE"}}}}}}});
  notifyAdultDisconnect(phone, "permit-7");
  const std::vector<Json> bodies = posts();
  ASSERT_EQ(bodies.size(), 3u);
  EXPECT_EQ(bodies[1], (Json{{"action", "handle_disconnect"}, {"permit_id", "permit-7"}}));
  EXPECT_EQ(bodies[2], (Json{{"action", "pause_scene"}, {"permit_id", "permit-7"}, {"by", "host"},
                             {"reason", "PAUSED_PRESENCE_UNKNOWN"}}));
}

// Each read and the stop hang past every limit, so a call that returns at all returned on its own
// limit; the verdict shows which one ran out. A service that is down answers nothing, and the gate
// goes on without it.
TEST_F(AdultIntimacyGateTest, ADownOrHangingServiceNeverHoldsTheTurn) {
  const auto hanging = [](Json rule) {
    rule["delay_ms"] = kHangPastEveryLimitMs;
    return Json{{"adult_scene", true}, {"rules", {std::move(rule)}}};
  };
  day.setScenario(hanging({{"method", "GET"}, {"path", kAdult}}));
  EXPECT_EQ(evaluate("停"), AdultGateVerdict{}) << "the document's own limit";

  day.setScenario(hanging({{"path", "/api/phone/v03/ecology"}}));
  const std::string guidance = evaluate("抱抱").guidance;
  EXPECT_NE(guidance.find("Presentation Tier=SUGGESTIVE"), std::string::npos) << "the ecology's own limit, no block: "
                                                                              << guidance;

  // the longest path: the document, then a stop that hangs (last: the stand-in applies it at once)
  day.setScenario(hanging({{"method", "POST"}, {"path", kAdult}}));
  EXPECT_TRUE(evaluate("停").stop) << "the stop's own limit";

  background.joinAll();
  day.stop();
  EXPECT_EQ(evaluate("停"), AdultGateVerdict{});
  notifyAdultDisconnect(phone, "permit-7");
}

}  // namespace
}  // namespace velkin
