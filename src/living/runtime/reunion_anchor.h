// The reunion anchor the day service captures when the desktop quits, so that the companion can
// tell later how long the user was away.
#pragma once

namespace velkin {

class Desktop;

// Asks the day service to capture the anchor: POST /api/phone/reunion {"action":"capture"}, and,
// when that fails or answers 404 (an older service) with more than 40 ms left,
// /api/phone/home/reunion-anchor. Skipped when nothing listens on the day port within 240 ms;
// the two posts share 380 ms (the day timings' reunion limits, day_timings.h).
void captureReunionAnchorBeforeQuit(Desktop& desk);

}  // namespace velkin
