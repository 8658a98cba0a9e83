// The stand-in backend (sim/) for tests: a stand-in day service started in a temporary folder on
// a free port, its scenario set per test and its journal read back; and sim/layout run into a
// temporary folder.
#pragma once

#include "common/json.h"
#include "support/temp_dir.h"

#include <sys/types.h>

#include <string>
#include <vector>

namespace velkin {

// A file of the stand-in backend, e.g. simPath("layout").
std::string simPath(const std::string& name);

// The stand-in day service. Starts in the constructor (throws when it does not come up) and is
// stopped, with its whole process group, by stop() or the destructor.
class DaySim {
 public:
  DaySim();
  ~DaySim();
  DaySim(const DaySim&) = delete;
  DaySim& operator=(const DaySim&) = delete;

  int port() const { return port_; }
  const std::string& stateDir() const { return dir_.path(); }

  // Replaces scenario.json (rules and settings, see sim/stand_in.py); takes effect with the
  // next request.
  void setScenario(const Json& scenario);
  // Every request received so far, oldest first; only those for `path` when it is given.
  std::vector<Json> journal(const std::string& path = "") const;
  // The service goes down: its port refuses connections from now on.
  void stop();

 private:
  TempDir dir_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// What sim/layout printed for a backend laid out in `dir` (paths, ports, distribution).
Json layOutBackend(const std::string& dir);

}  // namespace velkin
