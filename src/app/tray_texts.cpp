/*
 * Builds the tray's strings from a service row and the world's JSON reply, without keeping state.
 * Reading is tolerant: a missing key or a wrong type becomes an empty text or object, and
 * worldSummary and the line builders then choose the fallback wording.
 */
#include "app/tray_texts.h"

#include "common/text.h"

#include <array>
#include <utility>

namespace velkin {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kPoseNames = {{
    {"standing", "站立"},
    {"seated", "坐着"},
    {"lying", "躺卧"},
    {"transitioning", "移动中"},
}};

std::string textAt(const Json& object, std::string_view key) {
  if (!object.is_object()) return "";
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : "";
}

// The result refers into the argument or to the static empty object, so calls can be chained
// without null checks, but the reply must outlive the reference.
const Json& objectAt(const Json& object, std::string_view key) {
  static const Json kEmpty = Json::object();
  if (!object.is_object()) return kEmpty;
  const auto it = object.find(key);
  return it != object.end() && it->is_object() ? *it : kEmpty;
}

}  // namespace

std::string trayName(std::string_view displayName) {
  const std::string name = trimmed(displayName);
  return name.empty() ? "TA" : name;
}

std::string gatewayStatusLine(const std::optional<SvcStatus>& first, const std::string& name) {
  if (!first) return "网关：未启动";
  if (first->status == "ready") return "网关：" + name + " 在线";
  if (first->status == "failed" || first->status == "degraded") return "网关：异常（" + first->lastError + "）";
  if (first->status == "starting") return "网关：启动中…";
  // Any status not named above reads as stopped.
  return "网关：已停止";
}

std::string poseName(std::string_view pose) {
  for (const auto& [key, shown] : kPoseNames) {
    if (key == pose) return std::string(shown);
  }
  // An unknown pose is shown as it came, and an empty one stays empty, which makes worldLine leave
  // out the pose part.
  return std::string(pose);
}

WorldSummary worldSummary(const Json& worldReply) {
  const Json& data = objectAt(worldReply, "data");
  const Json& location = objectAt(data, "location");
  const std::string placeName = textAt(location, "place_name");
  const std::string areaName = textAt(location, "area_name");
  std::string place = placeName;
  // An area is added only when it says something new: place "A" with area "B" gives "A·B", while
  // "A" with "A" stays "A".
  if (!areaName.empty() && areaName != placeName) place += "·" + areaName;
  if (place.empty()) place = "雾汀町";
  return {place, poseName(textAt(objectAt(data, "body"), "pose"))};
}

std::string worldLine(const WorldSummary& world) {
  std::string line = "位置：" + world.place;
  if (!world.pose.empty()) line += " · " + world.pose;
  return line;
}

std::string trayTooltip(const std::string& name, bool newLetter, const std::optional<WorldSummary>& world) {
  if (newLetter) return "velkin · " + name + "（有新来信）";
  if (world) return "velkin · " + name + "（" + world->place + "）";
  return "velkin · " + name;
}

}  // namespace velkin
