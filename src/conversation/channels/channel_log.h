// What the gateway's log (gateway.log in the app-data folder) tells about the messaging channels:
// the last connect or failure line of each platform, and the direct-message conversations that
// have written to the companion. Only the log's tail is read (256 KiB for health, 512 KiB for
// conversations); a line longer than 1 MiB ends the scan.
#pragma once

#include "common/json.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkin {

class RecordFields;

struct ChannelStatus {
  std::string platform{};
  bool ok = false;
  std::string line{};  // the deciding line, tidied (trimLogLine)
};
void bindFields(RecordFields& fields, ChannelStatus& s);  // platform, ok, line

struct DiscoveredSession {
  std::string platform{};
  std::string key{};
  bool allowed = false;
};
void bindFields(RecordFields& fields, DiscoveredSession& s);  // platform, key, allowed

// The line without its "<date> <time>,<ms> <LEVEL> <logger>: " prefix and a leading ✗ or ✓,
// trimmed, cut after 200 bytes with "…".
std::string trimLogLine(std::string_view line);

// Platform -> last deciding line; empty when the log cannot be read.
std::map<std::string, ChannelStatus> channelHealthFromLog(std::string_view text);
std::map<std::string, ChannelStatus> ReadChannelHealth(const std::string& gatewayLogPath);

// Distinct session keys in the order first seen, with `allowed` from the bindings.
std::vector<DiscoveredSession> sessionsFromLog(std::string_view text,
                                               const std::map<std::string, std::vector<std::string>>& bindings);
// nullopt when the log cannot be opened.
std::optional<std::vector<DiscoveredSession>> DiscoverSessions(
    const std::string& gatewayLogPath, const std::map<std::string, std::vector<std::string>>& bindings);

}  // namespace velkin
