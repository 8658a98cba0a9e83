// Every wait and time limit of the day-service runtime, the body-health route, living control, the
// reunion anchor and the partner routes that wait on the day service, in one record: the defaults
// are the system's own values; tests shorten them, or lengthen them where a stand-in on a busy
// machine answers in seconds.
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

  // The reunion anchor at quit: both of its posts together, and the least time left that is
  // still worth the second.
  ms reunionLimit{380};
  ms reunionSecondPostMinimum{40};

  // The room stage: each of its reads of the day service.
  ms stageReadLimit{2500};

  // The deep partner routes: each read, and each write (the cross-modal write carries an image of
  // up to 6 MiB; the common ground's clarification answers soonest).
  ms deepReadLimit{5000};
  ms deepPostLimit{6000};
  ms crossmodalPostLimit{8000};
  ms commonGroundPostLimit{5000};

  // Living control.
  ms livingReadLimit{4000};
  ms livingPostLimit{6000};
  ms pauseSnippetLimit{10000};
  ms stopFallbackLimit{10000};
  ms windowGrace{45000};  // beyond the granted duration

  // World editor.
  ms editorReadyProbe{800};    // GET "/" of the editor
  ms editorMatchLimit{900};    // GET /api/bootstrap of the editor
  ms editorLaunchLimit{10000};
  ms editorReadyWait{7000};    // after the launch
  ms editorReadyPause{150};    // after each failed probe

  // Towns: listing, generation and switching.
  ms townListLimit{10000};
  ms townGenerateLimit{25000};
  ms townCheckLimit{10000};
  ms townSwitchLimit{130000};  // the switch program, with up to two inits
  ms townInitLimit{50000};     // each init of a new day root, inside the switch program
  ms townRecoveryLimit{30000};
};

}  // namespace velkin
