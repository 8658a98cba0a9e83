// The backend installation's routes, among the desktop's own families:
//   POST /api/install        starts a run in the background and answers at once: {ok, started},
//                            or, while one runs, {ok: false, reason "已在安装中", state}; other
//                            methods 405 {ok: false}
//   /api/install/state       any method: the install state's JSON form (install_state.h)
#pragma once

namespace velkin {

class RouteTable;

void registerInstallRoutes(RouteTable& table);

}  // namespace velkin
