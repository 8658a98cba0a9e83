// Ending web-view processes left over from an earlier run on the window's data folder.
#pragma once

namespace velkin {

void cleanOrphanWebView();

}  // namespace velkin
