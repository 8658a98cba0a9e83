// One supervised service as the supervisor's status document lists it.
#pragma once

#include "common/json.h"
#include "common/record_decode.h"

#include <cstdint>
#include <string>

namespace velkin {

struct SvcStatus {
  std::string name{};
  std::string status{};
  int pid = 0;
  std::int64_t uptimeSeconds = 0;
  int restarts = 0;
  std::string lastError{};
};

// The row's one field list: "name", "status", "pid", "uptime_s", "restarts", "last_error"
// (recordJson gives the row's JSON).
void bindFields(RecordFields& fields, SvcStatus& row);

}  // namespace velkin
