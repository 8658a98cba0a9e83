// GET /api/v05-stage/snapshot: the stage document of the companion's room.
//
// The day port is probed (180 ms); when it is closed the offline stage is answered at once and
// nothing is read. Otherwise the seven documents (stage_sources.h) are read as parallel tasks,
// 2.5 s each, and joined before the build; the reply is {ok, online, reason_code, elapsed_ms,
// stage}, elapsed_ms counting from the reads' start to the end of the build, and takes the two
// privacy passes as a whole. A failed read only leaves its document absent: the reply stays
// online. Other methods than GET (HEAD too) get 405 METHOD_NOT_ALLOWED. Nothing is kept between
// requests.
#pragma once

namespace velkin {

class PartnerRouteBindings;

void bindStageSnapshotRoute(PartnerRouteBindings& bindings);

}  // namespace velkin
