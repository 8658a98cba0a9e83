// The files the day service keeps in its day root, as the runtime reads them through the share:
// the instance file (instance.json, written once by the day-service script's init) and the
// run-state file (run/velkin-day.json, written by its start).
#pragma once

#include "common/config.h"
#include "common/json.h"
#include "common/result.h"

#include <string>

namespace velkin {

class RecordFields;
class WslHost;

// The instance file's string fields the desktop reads; other keys are ignored.
struct DayInstanceMeta {
  std::string artifactGrantId;
  std::string profileHome;
  std::string root;
  std::string subject;
  std::string supplySocket;
  std::string worldBodySocket;
  std::string worldId;
  std::string worldPackage;
};

// "artifact_grant_id", "profile_home", "root", "subject", "supply_socket", "world_body_socket",
// "world_id", "world_package".
void bindFields(RecordFields& fields, DayInstanceMeta& meta);

// <day_root>/instance.json and <day_root>/run/velkin-day.json as the host's share names them.
std::string dayInstancePath(const WslHost& host, const Config& cfg);
std::string dayRunStatePath(const WslHost& host, const Config& cfg);

// True only when the instance file is known not to exist: a file that exists but cannot be read
// counts as existing, so that the day root is never initialised over it.
bool dayInstanceMissing(const WslHost& host, const Config& cfg);
// The instance file: an error when it cannot be read, is not one JSON object, or holds one of
// the fields with another type than a string.
Result<DayInstanceMeta> readDayInstance(const WslHost& host, const Config& cfg);
// The run-state file as one JSON object; an error when it cannot be read or is anything else.
Result<Json> readDayRunState(const WslHost& host, const Config& cfg);

}  // namespace velkin
