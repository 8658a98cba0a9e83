#include "conversation/sessions/status_snapshot.h"

#include "common/error_text.h"
#include "common/record_decode.h"
#include "conversation/profile/backend_paths.h"

#include <algorithm>

namespace velkin {

namespace {

constexpr std::size_t kInboundShown = 30;

// ---- the engine's files as they are written ----

struct SupplyArtifact {
  std::string id;
  std::string title;
};
void bindFields(RecordFields& f, SupplyArtifact& a) { f.add("id", a.id).add("title", a.title); }

struct LifeModule {
  std::string state;
  std::string lifeState;
};
void bindFields(RecordFields& f, LifeModule& m) { f.add("state", m.state).add("life_state", m.lifeState); }

struct SupplyModule {
  std::string state;
  int opportunityCount = 0;
  std::vector<SupplyArtifact> artifacts;
};
void bindFields(RecordFields& f, SupplyModule& m) {
  f.add("state", m.state).add("opportunity_count", m.opportunityCount).add("artifacts", m.artifacts);
}

struct WorldBodyModule {
  std::string state;
  Json location;  // any value
  std::string pose;
};
void bindFields(RecordFields& f, WorldBodyModule& m) {
  f.add("state", m.state).add("location", m.location).add("pose", m.pose);
}

struct RuntimeModules {
  std::string memory;
  LifeModule life;
  SupplyModule supply;
  WorldBodyModule worldBody;
};
void bindFields(RecordFields& f, RuntimeModules& m) {
  f.add("memory", m.memory).add("life", m.life).add("supply", m.supply).add("world_body", m.worldBody);
}

struct RuntimeStatusFile {
  int pid = 0;
  RuntimeModules modules;
  std::string sourceFile;
};
void bindFields(RecordFields& f, RuntimeStatusFile& r) {
  f.add("pid", r.pid).add("modules", r.modules).add("source_file", r.sourceFile);
}

struct HeartbeatFile {
  int pid = 0;
  std::string updatedAt;
};
void bindFields(RecordFields& f, HeartbeatFile& h) { f.add("pid", h.pid).add("updated_at", h.updatedAt); }

struct AuthorityFile {
  int pid = 0;
  std::string instanceID;
  std::string acquiredAt;
  std::string storeRoot;
};
void bindFields(RecordFields& f, AuthorityFile& a) {
  f.add("pid", a.pid).add("instance_id", a.instanceID).add("acquired_at", a.acquiredAt).add("store_root", a.storeRoot);
}

struct AuditWriter {
  int pid = 0;
  bool alive = false;
  std::int64_t beatAgeMs = 0;
};
void bindFields(RecordFields& f, AuditWriter& w) {
  f.add("pid", w.pid).add("alive", w.alive).add("beat_age_ms", w.beatAgeMs);
}

struct AuditCounters {
  int recordsCommitted = 0;
};
void bindFields(RecordFields& f, AuditCounters& c) { f.add("records_committed", c.recordsCommitted); }

struct AuditQueue {
  int accepted = 0;
  int gapEvents = 0;
};
void bindFields(RecordFields& f, AuditQueue& q) { f.add("accepted", q.accepted).add("gap_events", q.gapEvents); }

struct AuditHealthFile {
  std::string state;
  std::string at;
  AuditWriter writer;
  AuditCounters counters;
  AuditQueue queue;
};
void bindFields(RecordFields& f, AuditHealthFile& a) {
  f.add("state", a.state).add("at", a.at).add("writer", a.writer).add("counters", a.counters).add("queue", a.queue);
}

// The location as the engine may give it: {place_id, area_id, name}.
struct WorldPlace {
  std::string placeID;
  std::string areaID;
  std::string name;
};
void bindFields(RecordFields& f, WorldPlace& p) {
  f.add("place_id", p.placeID).add("area_id", p.areaID).add("name", p.name);
}

ModuleState moduleStateOf(const RuntimeStatusFile& file) {
  const RuntimeModules& m = file.modules;
  return ModuleState{
      .memory = m.memory,
      .life = m.life.state,
      .lifeState = m.life.lifeState,
      .supply = m.supply.state,
      .supplyCount = std::max(m.supply.opportunityCount, static_cast<int>(m.supply.artifacts.size())),
      .worldBody = m.worldBody.state,
      .worldLocation = worldLocationText(m.worldBody.location),
      .worldPose = m.worldBody.pose,
      .source = file.sourceFile,
  };
}

Authority authorityOf(const AuthorityFile& f) {
  return Authority{.pid = f.pid, .instance = f.instanceID, .acquired = f.acquiredAt, .storeRoot = f.storeRoot};
}

AuditHealth auditOf(const AuditHealthFile& f) {
  return AuditHealth{.state = f.state,
                     .at = f.at,
                     .writerPid = f.writer.pid,
                     .alive = f.writer.alive,
                     .beatAgeMs = f.writer.beatAgeMs,
                     .recordsCommitted = f.counters.recordsCommitted,
                     .accepted = f.queue.accepted,
                     .gapEvents = f.queue.gapEvents};
}

}  // namespace

void bindFields(RecordFields& f, ModuleState& m) {
  f.add("memory", m.memory)
      .add("life", m.life)
      .add("life_state", m.lifeState)
      .add("supply", m.supply)
      .add("supply_count", m.supplyCount)
      .add("world_body", m.worldBody)
      .add("world_location", m.worldLocation)
      .add("world_pose", m.worldPose)
      .add("source", m.source);
}

void bindFields(RecordFields& f, Authority& a) {
  f.add("pid", a.pid).add("instance", a.instance).add("acquired", a.acquired).add("store_root", a.storeRoot);
}

void bindFields(RecordFields& f, AuditHealth& a) {
  f.add("state", a.state)
      .add("at", a.at)
      .add("writer_pid", a.writerPid)
      .add("alive", a.alive)
      .add("beat_age_ms", a.beatAgeMs)
      .add("records_committed", a.recordsCommitted)
      .add("accepted", a.accepted)
      .add("gap_events", a.gapEvents);
}

void bindFields(RecordFields& f, Snapshot& s) {
  f.add("at", s.at)
      .add("name", s.name)
      .add("pronoun", s.pronoun)
      .add("alive", s.alive)
      .add("pid", s.pid)
      .add("modules", s.modules)
      .add("authority", s.authority)
      .add("audit", s.audit)
      .add("memory", s.memory)
      .add("inbound", s.inbound)
      .addNullWhenEmpty("problems", s.problems);
}

bool heartbeatAlive(std::string_view updatedAt, SystemTime now) {
  const std::optional<SystemTime> beat = parseRFC3339(updatedAt);
  return beat && now - *beat < kHeartbeatFreshFor;
}

std::string worldLocationText(const Json& location) {
  if (location.is_string()) return location.get<std::string>();
  if (!location.is_object()) return "";
  WorldPlace place;
  if (!decodeRecord(dumpJson(location), place).ok()) return "";
  if (!place.name.empty()) return place.name;
  if (!place.placeID.empty() && !place.areaID.empty()) return place.placeID + "/" + place.areaID;
  return place.placeID.empty() ? place.areaID : place.placeID;
}

Snapshot Collect(const Paths& paths) {
  Snapshot snap;
  snap.at = rfc3339Local(paths.now());

  RuntimeStatusFile runtime;
  if (const Status st = paths.readJSONFile(paths.profileFile("tavik/runtime-status.json"), runtime); !st.ok()) {
    snap.problems.push_back("runtime-status 不可读：" + shortErr(st.error()));
  } else {
    snap.pid = runtime.pid;
    snap.modules = moduleStateOf(runtime);
  }

  HeartbeatFile heartbeat;
  if (!paths.readJSONFile(paths.profileFile("state/gateway.heartbeat"), heartbeat).ok()) {
    snap.problems.push_back("heartbeat 不可读");
  } else {
    snap.pid = heartbeat.pid;
    snap.alive = heartbeatAlive(heartbeat.updatedAt, paths.now());
  }

  if (AuthorityFile authority;
      paths.readJSONFile(paths.profileFile("tavik/state/life/state/run/life_authority.json"), authority).ok()) {
    snap.authority = authorityOf(authority);
  }
  if (AuditHealthFile audit;
      paths.readJSONFile(paths.profileFile("tavik/state/life/logs/audit/AUDIT_HEALTH.json"), audit).ok()) {
    snap.audit = auditOf(audit);
  }

  snap.memory = readMemory(paths);
  snap.inbound = readInbound(paths.host(), paths.profileFile("tavik/state/life/logs/native_inbound_observations.jsonl"),
                             kInboundShown);
  return snap;
}

}  // namespace velkin
