/*
 * Ties each field of a service row to its JSON key in one list.
 */
#include "living/runtime/svc_status.h"

namespace velkin {

void bindFields(RecordFields& fields, SvcStatus& row) {
  fields.add("name", row.name)
      .add("status", row.status)
      .add("pid", row.pid)
      .add("uptime_s", row.uptimeSeconds)
      .add("restarts", row.restarts)
      .add("last_error", row.lastError);
}

}  // namespace velkin
