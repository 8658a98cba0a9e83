// The texts of the tray: the gateway and world status lines and the tooltip.
#pragma once

#include "common/json.h"
#include "living/runtime/svc_status.h"

#include <optional>
#include <string>
#include <string_view>

namespace velkin {

inline constexpr std::string_view kTalkItemTitle = "去和 TA 对话";
inline constexpr std::string_view kTalkItemTitleWithLetter = "去和 TA 对话（有新消息）";
inline constexpr std::string_view kWorldOffLine = "雾汀世界：未开启";

// The display name, trimmed, or "TA" when empty.
std::string trayName(std::string_view displayName);

// The line for the first service row of the supervisor's status document (the gateway).
std::string gatewayStatusLine(const std::optional<SvcStatus>& first, const std::string& name);

// What the tray shows of the companion's world (the day service's /api/phone/world).
struct WorldSummary {
  std::string place;  // never empty: "雾汀町" when the world names no place
  std::string pose;   // empty when the world names none
};

std::string poseName(std::string_view pose);
WorldSummary worldSummary(const Json& worldReply);
std::string worldLine(const WorldSummary& world);

// The tooltip: with a new letter "velkin · <name>（有新来信）"; otherwise with the world reachable
// "velkin · <name>（<place>）", without it "velkin · <name>".
std::string trayTooltip(const std::string& name, bool newLetter, const std::optional<WorldSummary>& world);

}  // namespace velkin
