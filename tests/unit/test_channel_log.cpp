// The gateway log readings of the messaging channels: line tidying, channel health and the
// conversations found in the log; and the session-key check of the binding route.
#include "conversation/channels/channel_log.h"
#include "common/files.h"
#include "conversation/channels/channels.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

// Checks what can be learned about messaging channels from the gateway log: tidied lines, the last
// known health of each platform, and the direct-message conversations seen. Most tests pass log
// text straight to the parsing functions; the rest go through a file, to see what a missing log
// gives. The last test covers the pattern that a session key must match in full.
TEST(TrimLogLine, DropsPrefixAndMarksAndCuts) {
  struct Case {
    std::string line;
    std::string want;
  };
  const std::string long250(250, 'x');
  // The prefix is recognised only with a fraction after the seconds, set off by a comma or a dot,
  // so the fifth line keeps its date. Several marks in a row are dropped together. A text of 250
  // characters becomes its first 200 and an ellipsis.
  const Case cases[] = {
      {"2026-12-14 08:01:02,345 INFO gateway.platforms.qqbot: ✓ qqbot connected", "qqbot connected"},
      {"2026-12-14 08:01:02.5 ERROR weixin:   ✗ weixin login failed  ", "weixin login failed"},
      {"  ✗ ✓ telegram polling", "telegram polling"},
      {"no prefix here", "no prefix here"},
      {"2026-12-14 08:01:02 INFO x: no fraction keeps its prefix", "2026-12-14 08:01:02 INFO x: no fraction keeps its prefix"},
      {long250, std::string(200, 'x') + "…"},
  };
  for (const Case& c : cases) EXPECT_EQ(trimLogLine(c.line), c.want) << c.line;
}

TEST(ChannelHealth, LastDecidingLineOfEachPlatformWins) {
  const std::string log =
      "2026-12-14 08:00:00,001 ERROR gateway: qqbot connect failed: timeout\n"
      "2026-12-14 08:00:05,002 INFO gateway: qqbot connected\n"
      "weixin session disconnected\n"          // "disconnected" holds "connected": good
      "weixin poll ok\n"                        // neither good nor bad: skipped
      "telegram ✓ ready\n"
      "telegram weixin qqbot: Traceback\n"      // counts for qqbot only (first word in order)
      "unrelated line with error\n";
  const auto health = channelHealthFromLog(log);
  // The last line names no platform and adds no entry. For qqbot the later Traceback outweighs the
  // earlier "connected", and it is counted there although "telegram" comes first in the line.
  ASSERT_EQ(health.size(), 3u);
  EXPECT_FALSE(health.at("qqbot").ok);
  EXPECT_EQ(health.at("qqbot").line, "telegram weixin qqbot: Traceback");
  EXPECT_TRUE(health.at("weixin").ok);
  EXPECT_EQ(health.at("weixin").line, "weixin session disconnected");
  EXPECT_TRUE(health.at("telegram").ok);
  EXPECT_EQ(health.at("telegram").line, "telegram ✓ ready");
}

TEST(ChannelHealth, QQRecoveredAfterFailureIsOk) {
  const auto health = channelHealthFromLog("qqbot start failed\nqqbot connected to gateway\n");
  EXPECT_TRUE(health.at("qqbot").ok);
  EXPECT_EQ(health.at("qqbot").line, "qqbot connected to gateway");
}

TEST(ChannelHealth, MissingLogAndTailOfLongLog) {
  TempDir dir;
  // A missing log is no error here: it gives an empty map, the same as a log that says nothing
  // about any channel.
  EXPECT_TRUE(ReadChannelHealth(joinPath(dir.path(), "gateway.log")).empty());
  // Only the last 256 KiB count: an early failure beyond it is not seen.
  std::string log = "qqbot failed early\n" + std::string(300 * 1024, 'a') + "\nqqbot connected\n";
  ASSERT_TRUE(writeFileAtomic(joinPath(dir.path(), "gateway.log"), log).ok());
  const auto health = ReadChannelHealth(joinPath(dir.path(), "gateway.log"));
  EXPECT_TRUE(health.at("qqbot").ok);
}

TEST(DiscoverSessions, DistinctKeysInOrderWithPlatformAndAllowed) {
  std::string log;
  // A hundred mentions of one key must still give one session.
  for (int i = 0; i < 100; ++i) log += "inbound qqbot:dm:1001 text\n";
  log += "route agent:main:telegram:dm:42 and weixin:dm:wx_abc@im.wechat then qqbot:group:9\n";
  log += "an agent named like a platform: agent:qqbot:weixin:dm:wx_b\n";
  // The third binding is filed under qqbot although its key belongs to weixin, which tests that
  // permission is looked up under the platform found in the key.
  const std::map<std::string, std::vector<std::string>> bindings = {
      {"qqbot", {"qqbot:dm:1001", "agent:qqbot:weixin:dm:wx_b"}}, {"telegram", {"telegram:dm:42"}}};
  const auto sessions = sessionsFromLog(log, bindings);
  // "qqbot:group:9" is not among the four, because only keys with ":dm:" are collected.
  ASSERT_EQ(sessions.size(), 4u);
  EXPECT_EQ(sessions[0].key, "qqbot:dm:1001");
  EXPECT_EQ(sessions[0].platform, "qqbot");
  EXPECT_TRUE(sessions[0].allowed);
  EXPECT_EQ(sessions[1].key, "agent:main:telegram:dm:42");
  EXPECT_EQ(sessions[1].platform, "telegram");
  // The binding says "telegram:dm:42" while the log has "agent:main:telegram:dm:42"; the agent
  // part belongs to the key, so the two differ.
  EXPECT_FALSE(sessions[1].allowed) << "only the exact key is allowed";
  EXPECT_EQ(sessions[2].key, "weixin:dm:wx_abc@im.wechat");
  EXPECT_EQ(sessions[2].platform, "weixin");
  EXPECT_EQ(sessions[3].key, "agent:qqbot:weixin:dm:wx_b");
  EXPECT_EQ(sessions[3].platform, "weixin") << "the platform before \":dm:\", not the agent id";
  EXPECT_FALSE(sessions[3].allowed) << "allowed only by the Weixin bindings";
}

// No value means that there is no log, and an empty list means that the log was read and held no
// sessions. Callers can tell the two apart, which ReadChannelHealth does not allow.
TEST(DiscoverSessions, NoLogIsNoListAndEmptyLogAnEmptyList) {
  TempDir dir;
  const std::string path = joinPath(dir.path(), "gateway.log");
  EXPECT_FALSE(DiscoverSessions(path, {}).has_value());
  ASSERT_TRUE(writeFileAtomic(path, "nothing here\n").ok());
  const auto sessions = DiscoverSessions(path, {});
  ASSERT_TRUE(sessions.has_value());
  EXPECT_TRUE(sessions->empty());
}

TEST(SessionKeys, OnlyExactDirectMessageKeys) {
  struct Case {
    const char* key;
    bool ok;
  };
  // An agent part in front is optional and the id may hold further colons, but it may not be empty
  // or contain blanks. The whole string has to match: an "x" in front of the platform or a newline
  // at the end is enough to refuse it. Group keys and platforms that are not chat channels, such
  // as api_server, are refused too.
  const Case cases[] = {
      {"qqbot:dm:123456", true},
      {"agent:main-1:qqbot:dm:123456", true},
      {"weixin:dm:wx_abc@im.wechat", true},
      {"telegram:dm:42:7", true},
      {"agent:main:qqbot:group:123456", false},
      {"qqbot:dm:", false},
      {"api_server:dm:1", false},
      {"qqbot:dm:1 2", false},
      {"qqbot:dm:1\n", false},
      {"xqqbot:dm:1", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isDirectSessionKey(c.key), c.ok) << c.key;
}

}  // namespace
}  // namespace velkin
