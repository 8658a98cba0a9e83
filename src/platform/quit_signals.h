// The quit signals, SIGINT and SIGTERM, taken on one thread.
//
// Blocking them in every thread and waiting with sigwait is not enough here: libraries that the
// window loads (the web view's JavaScript engine among them) start threads of their own while
// they load, before main runs, with every signal unblocked, and the kernel may hand a signal to
// any thread that does not block it. So a handler that only writes the signal's number to a
// pipe is installed for both, whichever thread runs it, and waitQuitSignal reads the numbers
// back on the thread that watches. SIGINT that the process started with ignored (a shell's
// background job) stays ignored.
#pragma once

#include "common/result.h"

namespace velkin {

// Installs the handlers; once, before any thread of this program starts.
[[nodiscard]] Status installQuitSignals();

// Blocks until a quit signal arrives and gives its number; 0 when there is nothing to wait on.
int waitQuitSignal();

}  // namespace velkin
