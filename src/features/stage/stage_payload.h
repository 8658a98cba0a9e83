// The stage document: the one object the home page draws the companion's room from.
//
// buildV05StagePayload folds the seven filtered day-service documents (stage_sources.h) into the
// stage's seven keys, in this order: location, lighting, weather, season_solar, hotspots,
// pocket_phone, surfaces. It is pure: it reads its inputs and the moment it is given (the zero
// moment means now), never changes them, and cannot fail, since every missing document, member
// or wrongly typed value falls back. Each derived value (place, door sign, walk, light, window,
// desk, letters...) is computed once and feeds every key that shows it.
//
// Offline (the day service does not answer) the documents are ignored: the stage says "日常服务尚未就绪",
// every corner "离线", the season pulse comes from the calendar alone and surfaces is {}.
//
// Texts with counts use the room's format strings verbatim (formatStageText); titles are cut in
// characters (code points) without an ellipsis.
#pragma once

#include "common/json.h"
#include "features/stage/season_model.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace velkin {

// The filtered documents, each absent when its read failed, was refused or filtered to nothing.
struct StageSources {
  std::optional<Json> living{};
  std::optional<Json> livingTraces{};
  std::optional<Json> microzones{};  // the room's microzone ecology
  std::optional<Json> deskPresence{};
  std::optional<Json> neighborhood{};
  std::optional<Json> ecology{};
  std::optional<Json> homeWindow{};
};

Json buildV05StagePayload(bool online, const StageSources& sources, StageMoment moment);

struct StageWindowState {
  std::string state;  // closed, cracked, half, wide
  std::string raw;    // closed, ajar, open, or "" when the word is unknown
  std::string label;
};
// The window word (trimmed, any case) as the stage shows it; an unknown word is "closed", "", "未同步".
StageWindowState normalizeStageWindowState(std::string_view text);

// The pose's Chinese label; "在场" for an unknown pose.
std::string poseDisplayCN(std::string_view pose);

// The door sign's Chinese line (sign trimmed, any case); an unknown sign reads "在家" when the door
// status is "ok" (any case), else "门牌暂未挂出".
std::string doorSignDisplayCN(std::string_view sign, std::string_view status);

// The format with each "%d" and "%s" replaced, in order, by the next argument (numbers already
// written out as decimals).
std::string formatStageText(std::string_view format, std::initializer_list<std::string_view> args);

}  // namespace velkin
