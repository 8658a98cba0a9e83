// The chat routes with the adult-intimacy gate in front of them, against the stand-in gateway and
// day service on a laid-out backend: a stop word during a scene answers the turn itself, posts the
// stop and runs nothing; a scene's guidance reaches the turn hint and its reply is judged; with the
// day service down the same message is an ordinary turn.
#include "common/files.h"
#include "support/desktop_fixture.h"
#include "support/raw_http.h"
#include "support/sim_fixture.h"
#include "support/sse_frames.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

constexpr const char* kAdult = "/api/phone/intimacy/adult";
constexpr const char* kStopReply = "好的，我们停下。我陪你待一会儿，想喝口温水随时说。";

// The desktop's own gate (no test gate injected).
class TalkAdultGate : public ::testing::Test {
 protected:
  TalkAdultGate()
      : server({.dayPort = day.port(), .layOutBackend = true}),
        gateway(server.backend()["profile"].get<std::string>(), Json::object()) {}

  std::vector<std::string> stream(const std::string& text) {
    const std::string body = dumpJson(Json{{"text", text}});
    const std::string req = buildRequest("POST", "/api/talk/stream", server.port(),
                                         {{"Cookie", server.sessionCookie()},
                                          {"X-Velkin-CSRF", server.desk().csrfToken()},
                                          {"Content-Type", "application/json"}},
                                         body);
    return sseFrames(rawExchange(server.port(), req, false, 15000).body);
  }
  std::string hintPath() {
    return joinPath(server.backend()["day_root"].get<std::string>(), "phone/ephemeral_turn_hint.json");
  }
  // The actions posted to the adult path so far, oldest first.
  std::vector<std::string> adultPosts() {
    std::vector<std::string> actions;
    for (const Json& e : day.journal(kAdult)) {
      if (jsonString(e, "method") == "POST") {
        actions.push_back(jsonString(parseJson(jsonString(e, "body")).valueOr(Json()), "action"));
      }
    }
    return actions;
  }

  DaySim day;
  DesktopServer server;
  GatewaySim gateway;
};

TEST_F(TalkAdultGate, AStopWordDuringASceneAnswersTheTurnAndRunsNothing) {
  day.setScenario({{"adult_scene", true}});
  ASSERT_TRUE(makeDirs(dirName(hintPath())).ok());
  ASSERT_TRUE(writeFileAtomic(hintPath(), R"({"created_at_unix":1,"ttl_seconds":90,"guidance":"old"})").ok());

  EXPECT_EQ(stream("停"),
            (std::vector<std::string>{
                R"({"event":"run.started","stop_triggered":true,"aftercare":true})",
                std::string(R"({"event":"message.delta","delta":")") + kStopReply + R"("})",
                std::string(R"({"event":"run.completed","status":"completed","output":")") + kStopReply +
                    R"(","reply":")" + kStopReply + R"(","stop_triggered":true,"aftercare":true})"}));
  EXPECT_EQ(adultPosts(), std::vector<std::string>{"stop_scene"});
  EXPECT_TRUE(gateway.journal("/v1/runs").empty());
  EXPECT_FALSE(fileExists(hintPath())) << "the stopped turn leaves no hint of an earlier one";
}

TEST_F(TalkAdultGate, ASceneGuidesTheTurnAndItsReplyIsJudgedBeforeThePageSeesIt) {
  day.setScenario({{"adult_scene", true}});
  const std::vector<std::string> frames = stream("抱抱我");
  ASSERT_GE(frames.size(), 3u);
  EXPECT_NE(frames.front().find(R"("hold_until_validated":true)"), std::string::npos) << frames.front();
  EXPECT_NE(frames.back().find("收到：抱抱我"), std::string::npos) << frames.back();
  const std::string hint = readFile(hintPath()).bytes;
  EXPECT_NE(hint.find("Presentation Tier=SUGGESTIVE"), std::string::npos) << hint;
  EXPECT_EQ(adultPosts(), (std::vector<std::string>{"validate_rendered_turn", "advance_beat"}));
}

TEST_F(TalkAdultGate, WithTheDayServiceDownAStopWordIsAnOrdinaryTurn) {
  day.stop();
  const std::vector<std::string> frames = stream("停");
  ASSERT_GE(frames.size(), 3u);
  EXPECT_NE(frames.back().find(R"("output":"收到：停")"), std::string::npos) << frames.back();
  EXPECT_EQ(gateway.journal("/v1/runs").size(), 1u);
}

}  // namespace
}  // namespace velkin
