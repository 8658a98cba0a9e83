// POST /api/diagnose: writes the diagnostics archive (conversation/diagnostics/diagnostics_archive.h) and shows its
// folder in the file manager. {"ok":true,"path","size","name"}, or {"ok":false,"reason"}.
#pragma once

namespace velkin {

class RouteTable;

void registerDiagnosticsRoutes(RouteTable& table);

}  // namespace velkin
