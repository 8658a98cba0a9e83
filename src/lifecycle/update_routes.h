// The self-updater's routes, among the desktop's own families (every refusal is 200):
//   POST /api/update/check     phase "checking", a check starts in the background: {ok, started}
//   POST /api/update/download  {ok, started}, or {ok: false, reason} while a download or install
//                              runs ("正在进行中") or when the last check found nothing
//                              ("没有可用更新，请先检查"); a download goes to <app-data>/updates,
//                              and what a stop of the program cuts short is removed then
//   POST /api/update/install   {ok, installing}, then the apply script starts and the program
//                              quits 400 ms later; {ok: false, reason "还没有下载好的更新"}
//                              unless a checked download is ready
//   /api/update/state          any method: the state's thirteen members (update_state.h)
// Other methods on the first three: 405 {ok: false}.
#pragma once

namespace velkin {

class RouteTable;

void registerUpdateRoutes(RouteTable& table);

}  // namespace velkin
