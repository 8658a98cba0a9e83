// The gateway's log as the channel views read it: the health of each messaging platform
// (channelHealthFromLog) and the direct-message conversations that wrote to the companion
// (sessionsFromLog).
//
// Holds: health is kept only for the three platforms, under their own names, with a shown line
// of at most 200 bytes and "…"; a connect line appended last decides its platform. Every
// conversation key is a whole direct-message key that occurs in the log, listed once, under the
// platform the key itself names (not one an agent id happens to spell), and allowed exactly when
// that platform's bindings list it.
#include "fuzz_target.h"

#include "conversation/channels/channel_log.h"
#include "conversation/channels/channels.h"

#include <algorithm>
#include <set>

namespace velkin {
namespace {

// The platform a direct-message key names: the piece before ":dm:", after an optional
// "agent:<id>:".
std::string platformOfKey(std::string_view key) {
  if (key.starts_with("agent:")) key = key.substr(key.find(':', 6) + 1);
  return std::string(key.substr(0, key.find(':')));
}

void checkHealth(std::string_view text) {
  for (const auto& [platform, status] : channelHealthFromLog(text)) {
    FUZZ_CHECK(isChannelPlatform(platform) && status.platform == platform, "platform {} / {}", platform,
               status.platform);
    FUZZ_CHECK(status.line.size() <= 200 + std::string_view("…").size(), "shown line {}", fuzz::excerpt(status.line));
  }
  const std::string connected = std::string(text) + "\n2026-12-14 21:05:00,123 INFO gateway.run: ✓ telegram connected";
  const auto health = channelHealthFromLog(connected);
  const auto telegram = health.find("telegram");
  FUZZ_CHECK(telegram != health.end() && telegram->second.ok && telegram->second.line == "telegram connected",
             "a last connect line did not decide telegram after {}", fuzz::excerpt(text));
}

void checkSessions(std::string_view text) {
  const std::map<std::string, std::vector<std::string>> bindings = {
      {"qqbot", {"qqbot:dm:10001"}}, {"weixin", {"agent:main:weixin:dm:wx_a"}}, {"telegram", {"telegram:dm:42"}}};
  std::set<std::string> seen;
  for (const DiscoveredSession& s : sessionsFromLog(text, bindings)) {
    FUZZ_CHECK(isDirectSessionKey(s.key), "key {}", fuzz::excerpt(s.key));
    FUZZ_CHECK(text.find(s.key) != std::string_view::npos, "key {} is not in the log", fuzz::excerpt(s.key));
    FUZZ_CHECK(seen.insert(s.key).second, "key {} listed twice", fuzz::excerpt(s.key));
    FUZZ_CHECK(s.platform == platformOfKey(s.key), "key {} listed under {}", fuzz::excerpt(s.key), s.platform);
    const auto& allowed = bindings.at(s.platform);
    FUZZ_CHECK(s.allowed == (std::find(allowed.begin(), allowed.end(), s.key) != allowed.end()), "allowed {} for {}",
               s.allowed, fuzz::excerpt(s.key));
  }
}

}  // namespace
}  // namespace velkin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  const std::string_view text = fuzz::asText(data, size);
  checkHealth(text);
  checkSessions(text);
  return 0;
}
