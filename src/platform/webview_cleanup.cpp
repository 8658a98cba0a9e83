#include "platform/webview_cleanup.h"

#include "common/log.h"

namespace velkin {

// The web view runs inside this process here, so no process of an earlier run can hold its data
// folder once that run has ended.
void cleanOrphanWebView() { logLine("webview: 本平台的网页视图随进程结束，无需清理残留进程"); }

}  // namespace velkin
