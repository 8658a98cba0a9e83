// Undoing a town switch that did not finish: the switch program keeps a journal of its moves
// beside the town archive until it has written the new active-world record; a journal that is
// still there means the switch failed, timed out or the desktop ended in the middle of it.
//
// recoverTownMove runs the recovery program once, as a one-shot interpreter (never on the shared
// sidecar): it ends what still runs of that switch (the switch program's group and the day
// root's init group, each recognised by its leader's start time), sets aside a partial day root,
// undoes the moves in reverse order and removes the journal. The day root is then as it was
// before the switch. It is ok when no journal remains afterwards.
#pragma once

#include "common/config.h"
#include "common/result.h"

#include <chrono>

namespace velkin {

class WslHost;

bool townMovePending(const WslHost& host, const Config& cfg);

[[nodiscard]] Status recoverTownMove(WslHost& host, const Config& cfg, std::chrono::milliseconds limit);

}  // namespace velkin
