// The street view's two derived lines: the corner diner's chalkboard (today's special at its
// locked price, with a note on milk or packaging) and a one-line street scene.
//
// Both are pure functions of the three documents the twists route read and unwrapped: the world,
// the neighbourhood (already filtered for the partner) and the home document, each nullptr when
// absent. They search fixed key lists in a fixed order through the stage's lookups
// (stage_lookup.h) and fall back to fixed Chinese lines, so the same documents always give the
// same lines. Lengths count code points; "：" is the full-width colon and the scene's parts are
// joined with " · ".
//
// The chalkboard's guard keeps refused words and any price other than the locked one off the
// board: every run of ASCII digits must read exactly the locked price (when there is one).
#pragma once

#include "common/json.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace velkin {

struct DinerChalkboard {
  std::string chalkboardText;
  std::int64_t lockedPrice = 0;
  std::string milkPackaging;
  bool operator==(const DinerChalkboard&) const = default;
};

// {chalkboard_text, locked_price, milk_packaging}
Json dinerChalkboardJson(const DinerChalkboard& board);

DinerChalkboard deriveLiveDinerChalkboard(const Json* world, const Json* neighborhood, const Json* home);

std::string deriveLiveStreetSceneCN(const Json* world, const Json* neighborhood, const Json* home);

// The trimmed text when it may stand on the board, else the fallback.
std::string guardChalkboardInk(std::string_view text, std::int64_t lockedPrice, std::string_view fallback);

// The Chinese label of a weather word (trimmed, lower-cased); any other word trimmed, case kept.
std::string twistWeatherLabelCN(std::string_view word);

}  // namespace velkin
