// The settings routes: /api/config (desktop settings, model, engine switches, recall window),
// /api/env and /api/env/use-suggested, /api/autostart, /api/logs, /api/openlogdir,
// /api/debug/sidecar, and the model test bound to the partner table's /api/v05/model/test.
//
// Bodies of /api/config and /api/autostart are read as their first JSON value under a 1 MiB cap;
// a body that is not an object of the right field types answers 400 {"ok":false,"reason":"BAD_JSON"}.
// Failures of the operations answer 200 with "ok" false. A successful /api/config or
// /api/env/use-suggested reconfigures the supervisor on a background task.
#pragma once

#include "server/reply_writer.h"
#include "server/request.h"

#include <cstddef>

namespace velkin {

class Desktop;
class PartnerRouteBindings;
class RouteTable;

inline constexpr std::size_t kSettingsBodyCap = 1 << 20;  // 1 MiB

void registerSettingsRoutes(RouteTable& table);
// Binds /api/v05/model/test to handleModelTest.
void bindModelTestRoute(PartnerRouteBindings& bindings);

// POST {"model","base_url","api_key"} (32 KiB, empty allowed): the model test's result object.
void handleModelTest(Desktop& desk, const Request& r, ReplyWriter& w);

}  // namespace velkin
