/*
 * Scans the end of the gateway's log line by line for two separate questions: how each platform
 * last fared, and which direct-message keys occur. The two reading functions fetch a tail of the
 * file and hand its text to the pure functions, which work on any text. Both scans share
 * forEachLogLine and so its early stop at an overlong line.
 */
#include "conversation/channels/channel_log.h"

#include "common/file_tail.h"
#include "common/record_decode.h"
#include "common/text.h"

#include <re2/re2.h>

#include <algorithm>
#include <functional>
#include <set>

namespace velkin {

namespace {

constexpr std::size_t kHealthTailBytes = 262144;
constexpr std::size_t kSessionsTailBytes = 524288;
constexpr std::size_t kMaxLogLine = 1 << 20;
constexpr std::size_t kMaxShownLine = 200;

// Calls fn for each line of text (split at line feeds) until a line longer than 1 MiB.
void forEachLogLine(std::string_view text, const std::function<void(std::string_view)>& fn) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t nl = text.find('\n', at);
    // A last line without a line feed still counts: it ends at the end of the text, and at then
    // passes the size and stops the loop.
    const std::size_t end = nl == std::string_view::npos ? text.size() : nl;
    if (end - at > kMaxLogLine) return;
    fn(text.substr(at, end - at));
    at = end + 1;
  }
}

std::string_view dropPrefix(std::string_view s, std::string_view prefix) {
  return s.starts_with(prefix) ? s.substr(prefix.size()) : s;
}

bool containsAny(std::string_view s, std::initializer_list<std::string_view> words) {
  return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return s.find(w) != std::string_view::npos; });
}

}  // namespace

void bindFields(RecordFields& fields, ChannelStatus& s) {
  fields.add("platform", s.platform).add("ok", s.ok).add("line", s.line);
}

void bindFields(RecordFields& fields, DiscoveredSession& s) {
  fields.add("platform", s.platform).add("key", s.key).add("allowed", s.allowed);
}

std::string trimLogLine(std::string_view line) {
  static const RE2 prefix(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}[,.]\d+\s+\w+\s+[\w.]+\s*:\s*)");
  // Consume moves rest only when the prefix matches, so a line in another format is kept from its
  // start.
  re2::StringPiece rest(line.data(), line.size());
  RE2::Consume(&rest, prefix);
  std::string_view s = trimSpace(std::string_view(rest.data(), rest.size()));
  // The marks are tried once each in this order, with blanks trimmed between: "✗ ✓ up" becomes
  // "up", but "✓ ✗ up" becomes "✗ up".
  s = trimSpace(dropPrefix(s, "✗"));
  s = trimSpace(dropPrefix(s, "✓"));
  std::string out(s.substr(0, kMaxShownLine));
  if (s.size() > kMaxShownLine) out += "…";
  return out;
}

std::map<std::string, ChannelStatus> channelHealthFromLog(std::string_view text) {
  std::map<std::string, ChannelStatus> health;
  forEachLogLine(text, [&](std::string_view line) {
    std::string platform;
    // The first name found in this order decides, whatever its place in the line: one naming both
    // telegram and qqbot counts for qqbot. The names are matched in lower case only.
    if (line.find("qqbot") != std::string_view::npos) {
      platform = "qqbot";
    } else if (line.find("weixin") != std::string_view::npos) {
      platform = "weixin";
    } else if (line.find("telegram") != std::string_view::npos) {
      platform = "telegram";
    } else {
      return;
    }
    const std::string lower = toLowerASCII(line);
    // A failure word outweighs a success word: "connected, then error" gives ok = false.
    const bool bad = containsAny(lower, {"failed", "error", "traceback"}) || line.find("✗") != std::string_view::npos;
    const bool good = lower.find("connected") != std::string::npos || line.find("✓") != std::string_view::npos;
    // Assigning replaces the earlier entry, so the last deciding line wins. A line that is neither
    // good nor bad leaves the status as it was.
    if (bad || good) health[platform] = ChannelStatus{platform, !bad, trimLogLine(line)};
  });
  return health;
}

std::map<std::string, ChannelStatus> ReadChannelHealth(const std::string& gatewayLogPath) {
  const FileTail tail = readFileTail(gatewayLogPath, kHealthTailBytes);
  if (!tail.ok()) return {};
  return channelHealthFromLog(tail.bytes);
}

std::vector<DiscoveredSession> sessionsFromLog(std::string_view text,
                                               const std::map<std::string, std::vector<std::string>>& bindings) {
  // The platform is the one the key names before ":dm:", not one an agent id may spell
  // ("agent:qqbot:weixin:dm:..." is a Weixin conversation).
  static const RE2 key(R"(((?:agent:[A-Za-z0-9_-]+:)?(qqbot|weixin|telegram):dm:[A-Za-z0-9_:@.\-]+))");
  std::vector<DiscoveredSession> sessions;
  std::set<std::string> seen;
  forEachLogLine(text, [&](std::string_view line) {
    re2::StringPiece rest(line.data(), line.size());
    std::string match;
    std::string platform;
    // Each find moves rest past the match, so one line can yield several keys. The outer group
    // fills match with the whole key, the inner one platform.
    while (RE2::FindAndConsume(&rest, key, &match, &platform)) {
      if (!seen.insert(match).second) continue;
      const auto it = bindings.find(platform);
      // A key is allowed only when the list under its own platform holds exactly the same text; a
      // platform without a list allows none.
      const bool allowed = it != bindings.end() && std::find(it->second.begin(), it->second.end(), match) != it->second.end();
      sessions.push_back(DiscoveredSession{platform, match, allowed});
    }
  });
  return sessions;
}

std::optional<std::vector<DiscoveredSession>> DiscoverSessions(
    const std::string& gatewayLogPath, const std::map<std::string, std::vector<std::string>>& bindings) {
  const FileTail tail = readFileTail(gatewayLogPath, kSessionsTailBytes);
  // Kept apart from an empty list, which means that the log was read but held no key.
  if (!tail.ok()) return std::nullopt;
  return sessionsFromLog(tail.bytes, bindings);
}

}  // namespace velkin
