// What the stage builder derives once from the seven documents and then writes into the stage's
// keys (stage_payload.cpp writes location, lighting, weather and season_solar; stage_corners.cpp
// the hotspots and pocket-phone cards). Internal to the builder.
#pragma once

#include "common/json.h"
#include "features/stage/stage_payload.h"

#include <cstdint>
#include <string>

namespace velkin {

struct StageFacts {
  // Where the companion is and how.
  std::string placeId, placeLabel, pose, poseCN;
  std::string doorSign, doorStatus, doorSignLabel;
  bool atHome = true;
  std::string activityKind;
  // The walk outside.
  bool walkActive = false, sheltered = false;
  std::int64_t walkProgress = 0;
  std::string originLabel, targetLabel, transitSummary;
  // Light, weather and window.
  std::string clock, weather, season, lampAngle, soundCue, aromaCue, orientation, windowView;
  bool night = false, lampOn = false;
  StageWindowState window;
  Json pulse;
  // The desk.
  std::string workTitle, readingTitle;
  std::int64_t workVersion = 0, readingPage = 0, readingPages = 0, bookmarkPage = 0, unclearCount = 0;
  // The room's other corners and the pocket phone.
  std::string plantSummary, walletSummary, healthText;
  std::int64_t tomorrowCount = 0, retainedCount = 0, tracesCount = 0, routinesCount = 0, zonesCount = 0,
               objectsCount = 0, slowLettersCount = 0, giftCount = 0;
  Json zoneBoundaries;
};

StageFacts deriveStageFacts(const StageSources& sources, StageMoment moment);

// The hotspots and pocket-phone cards: online from the facts, offline (facts == nullptr) the fixed
// offline corners.
Json stageHotspots(const StageFacts* facts);
Json stagePocketPhone(const StageFacts* facts);

}  // namespace velkin
