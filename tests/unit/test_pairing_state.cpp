// Pairing tokens over time: expiry, one use each, the limit of eight, and the tailnet allowance;
// the boot links' tokens beside them.
#include "server/pairing_state.h"

#include <gtest/gtest.h>

#include <regex>

namespace velkin {
namespace {

using namespace std::chrono_literals;

// The PairingState here reads the time by calling a lambda over `now`, so a test moves time
// forward or back by changing that member, and nothing sleeps.
class PairingStateTest : public ::testing::Test {
 protected:
  // Starting an hour past the clock's epoch leaves room to step back. It stands before `pairing`
  // because members are initialized in order, so the time is set before the clock can be called.
  PairingState::Clock::time_point now{std::chrono::hours(1)};
  PairingState pairing{[this] { return now; }};
};

TEST_F(PairingStateTest, ATokenWorksOnceUntilItsFifteenMinutesEnd) {
  const std::string once = pairing.mintPairToken(std::nullopt).token;
  // regex_match must cover the whole string, so this means exactly 64 lowercase hex digits.
  EXPECT_TRUE(std::regex_match(once, std::regex("[0-9a-f]{64}")));
  EXPECT_FALSE(pairing.takePairToken(""));
  EXPECT_TRUE(pairing.takePairToken(once));
  EXPECT_FALSE(pairing.takePairToken(once)) << "used up";

  const std::string late = pairing.mintPairToken(std::nullopt).token;
  // Lands exactly on the expiry time: a token is live only while now is strictly before it.
  now += 15min;
  EXPECT_EQ(pairing.accessStatus().liveTokens, 0u) << "expired at its expiry time";
  EXPECT_FALSE(pairing.takePairToken(late));
}

TEST_F(PairingStateTest, AVisitDropsExpiredTokens) {
  pairing.mintPairToken(std::nullopt);
  now += 16min;
  EXPECT_FALSE(pairing.takePairToken("not-a-token"));
  now -= 16min;  // had the visit kept the expired token, it would count as live again here
  EXPECT_EQ(pairing.accessStatus().liveTokens, 0u);
}

TEST_F(PairingStateTest, EightAreKeptAndTheOldestGivesWay) {
  std::vector<std::string> tokens;
  // Nine tokens, a second apart, make the first clearly the oldest. Only 9 s pass, far less than
  // 15 minutes, so a missing token was lost to the limit and not to expiry.
  for (int i = 0; i < 9; ++i) {
    tokens.push_back(pairing.mintPairToken(std::nullopt).token);
    now += 1s;
  }
  EXPECT_EQ(pairing.accessStatus().liveTokens, 8u);
  EXPECT_FALSE(pairing.takePairToken(tokens.front()));
  // The second oldest still works, so the ninth mint dropped one token and no more.
  EXPECT_TRUE(pairing.takePairToken(tokens[1]));
  EXPECT_TRUE(pairing.takePairToken(tokens.back()));
}

TEST_F(PairingStateTest, TheTailnetAllowanceChangesOnlyWhenGiven) {
  EXPECT_FALSE(pairing.isAllowedTailscaleHost("desk.tail1.ts.net"));
  EXPECT_TRUE(pairing.mintPairToken(true).tailnetAllowed);
  // std::nullopt leaves the setting as the last call put it: still true after `true`.
  EXPECT_TRUE(pairing.mintPairToken(std::nullopt).tailnetAllowed);
  EXPECT_TRUE(pairing.accessStatus().tailnetAllowed);
  EXPECT_TRUE(pairing.isAllowedTailscaleHost("desk.tail1.ts.net"));
  EXPECT_FALSE(pairing.isAllowedTailscaleHost("desk.example.com"));
  EXPECT_FALSE(pairing.mintPairToken(false).tailnetAllowed);
  EXPECT_FALSE(pairing.isAllowedTailscaleHost("desk.tail1.ts.net"));
}

TEST_F(PairingStateTest, BootLinkTokensWorkOnceForAMinuteAndSixteenAreKept) {
  std::vector<std::string> links;
  // Made at 0 s to 16 s, with the clock at 17 s after the loop. The seventeenth pushes out only
  // links[0].
  for (int i = 0; i < 17; ++i) {
    links.push_back(pairing.mintBootLinkToken());
    now += 1s;
  }
  EXPECT_FALSE(pairing.takeBootLinkToken(links.front())) << "the oldest gave way";
  EXPECT_TRUE(pairing.takeBootLinkToken(links[1]));
  EXPECT_FALSE(pairing.takeBootLinkToken(links[1])) << "used up";
  EXPECT_FALSE(pairing.takePairToken(links[2])) << "not a pairing token";
  EXPECT_EQ(pairing.accessStatus().liveTokens, 0u) << "nor counted as one";
  now += 45s;  // links[2] was made 60 s ago, links[3] 59 s ago
  EXPECT_FALSE(pairing.takeBootLinkToken(links[2])) << "expired at its minute";
  EXPECT_TRUE(pairing.takeBootLinkToken(links[3]));
}

TEST_F(PairingStateTest, ThePairedSessionTokenIsMadeOnceAndKept) {
  const std::string paired = pairing.pairedTokenValue();
  EXPECT_TRUE(std::regex_match(paired, std::regex("[0-9a-f]{64}")));
  // Asking for the token to exist returns the one already made and does not replace it.
  EXPECT_EQ(pairing.ensurePairedSessionToken(), paired);
  EXPECT_NE(PairingState().pairedTokenValue(), paired);
}

}  // namespace
}  // namespace velkin
