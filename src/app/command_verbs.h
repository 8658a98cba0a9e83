// The command line's verbs, run before anything else starts (no window, tray or server): the
// silent install and the quiet uninstall. Both end with status 0 whatever happened.
#pragma once

#include "app/modes.h"

namespace velkin {

// The process's exit status for a verb other than none.
int runCommandVerb(CommandVerb verb);

}  // namespace velkin
