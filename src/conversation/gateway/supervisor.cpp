/*
 * Turns a supervisor snapshot into its JSON document and supplies the fixed snapshot of the
 * supervisor that runs nothing.
 */
#include "conversation/gateway/supervisor.h"

#include "common/clock.h"

namespace velkin {

OrderedJson supSnapshotJson(const SupSnapshot& snapshot) {
  OrderedJson services = OrderedJson::array();
  for (const SvcStatus& row : snapshot.services) services.push_back(recordJson(row));
  OrderedJson doc = OrderedJson::object();
  doc["stopping"] = snapshot.stopping;
  doc["config"] = configJson(snapshot.config);
  doc["services"] = std::move(services);
  doc["at"] = snapshot.at;
  return doc;
}

SupSnapshot NullSupervisor::Snapshot() const {
  SupSnapshot s;
  s.config = cfg_;
  // Filled by position, so a field inserted into SvcStatus would shift these values.
  s.services.push_back(SvcStatus{"gateway", "stopped", 0, 0, 0, ""});
  s.at = rfc3339Local(std::chrono::system_clock::now());
  return s;
}

}  // namespace velkin
