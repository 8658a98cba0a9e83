// The turn hints read from the stand-in day service: neutral documents say nothing, only
// documents that count contribute, and a hanging service costs each read its own limit.
#include "conversation/talk/day_hint_sentences.h"
#include "support/desktop_fixture.h"
#include "support/sim_fixture.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

using namespace std::chrono_literals;

class TurnHintReadsTest : public ::testing::Test {
 protected:
  DaySim day;
  TestDesktop desktop{{.dayPort = day.port()}};
  PhoneClient& phone = desktop.desk().phone();
};

TEST_F(TurnHintReadsTest, NeutralDocumentsSayNothing) {
  EXPECT_EQ(buildEmotionalTensionTurnHint(phone), "");
  EXPECT_EQ(day.journal("/api/phone/emotion/tension").size(), 1u);
  EXPECT_EQ(day.journal("/api/phone/v03/ecology").size(), 1u);
  EXPECT_EQ(day.journal("/api/phone/v03/embodied-social").size(), 1u);
}

TEST_F(TurnHintReadsTest, OnlyDocumentsThatCountSpeak) {
  const Json lowMood = {{"low_mood", {{"in_low_mood_spell", true}}}};
  const Json fever = {{"illness", {{"phase", "fever"}}}};
  const Json sofa = {{"embodied_contact", {{"partner_presence", "sofa"}}}};
  day.setScenario({{"rules",
                    {{{"path", "/api/phone/emotion/tension"}, {"status", 500}, {"json", {{"ok", true}, {"data", lowMood}}}},
                     {{"path", "/api/phone/v03/ecology"}, {"json", {{"ok", true}, {"data", fever}}}},
                     {{"path", "/api/phone/v03/embodied-social"}, {"json", {{"ok", "true"}, {"data", sofa}}}}}}});
  const std::vector<std::string> world = worldTurnSentences(&fever, nullptr);
  ASSERT_EQ(world.size(), 1u);
  EXPECT_EQ(buildEmotionalTensionTurnHint(phone), world[0]) << "tension unreadable: the world alone";

  day.setScenario({{"rules",
                    {{{"path", "/api/phone/emotion/tension"}, {"json", {{"ok", true}, {"data", lowMood}}}},
                     {{"path", "/api/phone/v03/embodied-social"}, {"json", {{"ok", true}, {"data", sofa}}}}}}});
  EXPECT_EQ(buildEmotionalTensionTurnHint(phone),
            emotionalTensionSentences(&lowMood)[0] + " " + worldTurnSentences(nullptr, &sofa)[0]);
}

// Every read hangs past every limit: the hint comes back on the reads' own limits, empty.
TEST_F(TurnHintReadsTest, AHangingOrClosedServiceCostsEachReadItsLimit) {
  day.setScenario({{"rules", {{{"path_prefix", "/api/phone/"}, {"delay_ms", kHangPastEveryLimitMs}}}}});
  EXPECT_EQ(buildEmotionalTensionTurnHint(phone), "");

  day.stop();
  EXPECT_EQ(buildV03WorldTurnHint(phone), "");
  EXPECT_EQ(buildEmotionalTensionTurnHint(phone), "");
}

}  // namespace
}  // namespace velkin
