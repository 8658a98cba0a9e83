// Every wait and time limit of the day-service runtime, the body-health route and living control,
// in one record: the defaults are the system's own values; tests shorten them.
#pragma once

#include <chrono>

namespace velkin {

struct DayTimings {
  using ms = std::chrono::milliseconds;

  ms probe{240};  // one loopback probe of the day port

  // Start sequence.
  ms initLimit{45000};   // the day-service script's init
  ms startLimit{45000};  // its start
  int portWaitRounds = 14;
  ms portWaitPause{250};  // after each closed probe
  ms fixLimit{15000};     // the toolset fix
  ms packReadLimit{2500};
  ms packWriteLimit{3000};

  // Stop sequence.
  ms stopLimit{20000};
  int stopWaitRounds = 12;
  ms stopWaitPause{250};
  // How long a stop waits for a start sequence that holds the runtime.
  ms stopHoldWait{50000};

  // Body health.
  ms healthLimit{1800};

  // Living control.
  ms livingReadLimit{4000};
  ms livingPostLimit{6000};
  ms pauseSnippetLimit{10000};
  ms stopFallbackLimit{10000};
  ms windowGrace{45000};  // beyond the granted duration
};

}  // namespace velkin
