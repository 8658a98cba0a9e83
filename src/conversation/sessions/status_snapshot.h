// The status snapshot: what the backend is doing, read from the engine's state files through the
// file share and from its memory stores, without asking the backend itself.
//
//   tavik/runtime-status.json                                 process id and module states
//   state/gateway.heartbeat                                   the gateway's pid and liveness
//   tavik/state/life/state/run/life_authority.json            who holds the life store
//   tavik/state/life/logs/audit/AUDIT_HEALTH.json             the audit writer's health
//   tavik/state/life/logs/native_inbound_observations.jsonl   the inbound log (inbound_log.h)
//   the memory stores                                         counts (memory_stats.h)
#pragma once

#include "common/clock.h"
#include "common/json.h"
#include "conversation/sessions/inbound_log.h"
#include "conversation/sessions/memory_stats.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkin {

class Paths;
class RecordFields;

struct ModuleState {
  std::string memory;
  std::string life;
  std::string lifeState;
  std::string supply;
  int supplyCount = 0;  // the larger of the opportunity count and the number of artifacts
  std::string worldBody;
  std::string worldLocation;
  std::string worldPose;
  std::string source;
};

struct Authority {
  int pid = 0;
  std::string instance;
  std::string acquired;
  std::string storeRoot;
};

struct AuditHealth {
  std::string state;
  std::string at;
  int writerPid = 0;
  bool alive = false;
  std::int64_t beatAgeMs = 0;
  int recordsCommitted = 0;
  int accepted = 0;
  int gapEvents = 0;
};

struct Snapshot {
  std::string at;  // the moment of collection, RFC 3339 local time
  std::string name;
  std::string pronoun;
  bool alive = false;
  int pid = 0;
  ModuleState modules;
  std::optional<Authority> authority;
  std::optional<AuditHealth> audit;
  MemoryStats memory;
  std::optional<std::vector<Inbound>> inbound;  // null when the log could not be opened or read
  std::vector<std::string> problems;            // null when there are none
};

// The replies' key orders:
// {memory, life, life_state, supply, supply_count, world_body, world_location, world_pose, source}
void bindFields(RecordFields& fields, ModuleState& m);
// {pid, instance, acquired, store_root}
void bindFields(RecordFields& fields, Authority& a);
// {state, at, writer_pid, alive, beat_age_ms, records_committed, accepted, gap_events}
void bindFields(RecordFields& fields, AuditHealth& a);
// {at, name, pronoun, alive, pid, modules, authority, audit, memory, inbound, problems}
void bindFields(RecordFields& fields, Snapshot& s);

// A gateway heartbeat is alive when its updated_at parses and lies less than this far in the
// past (a moment in the future counts as alive).
inline constexpr std::chrono::seconds kHeartbeatFreshFor{90};
bool heartbeatAlive(std::string_view updatedAt, SystemTime now);

// The text of modules.world_body.location: a text as it is; an object's name, else
// "<place_id>/<area_id>" when both are set, else the one that is set; anything else "".
std::string worldLocationText(const Json& location);

// Everything but the name and pronoun, which the route adds from the identity file. A file that
// cannot be read or decoded leaves its part empty (null); the runtime status and the heartbeat
// also say so in problems ("runtime-status 不可读：<error>", "heartbeat 不可读").
Snapshot Collect(const Paths& paths);

}  // namespace velkin
