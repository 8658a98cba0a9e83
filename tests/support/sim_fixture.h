// The stand-in backend (sim/) for tests: the stand-in day service and gateway started in
// temporary folders on free ports, their scenarios set per test and their journals read back;
// and sim/layout run into a temporary folder.
#pragma once

#include "common/json.h"
#include "platform/process.h"
#include "support/temp_dir.h"

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace velkin {

// A scripted delay ("delay_ms") that outlasts every limit of the desktop and every test run: a
// reply that comes back while the stand-in holds a request this long came back on the caller's
// own limit, however slow the machine. Stopping the stand-in ends the hold.
inline constexpr int kHangPastEveryLimitMs = 3'600'000;

// A file of the stand-in backend, e.g. simPath("layout").
std::string simPath(const std::string& name);

// The state folder of a stand-in service (sim/stand_in.py): its scenario and its journal.
class SimState {
 public:
  explicit SimState(std::string dir) : dir_(std::move(dir)) {}
  const std::string& dir() const { return dir_; }
  // Replaces scenario.json (rules and settings); takes effect with the next request.
  void setScenario(const Json& scenario) const;
  // Every request received so far, oldest first; only those for `path` when it is given.
  std::vector<Json> journal(const std::string& path = "") const;
  // The JSON bodies of the POSTs received on a path so far, oldest first (null for one that is no
  // JSON).
  std::vector<Json> posted(const std::string& path) const;
  // The day service's supply socket: every request object received so far, oldest first; only
  // those of `operation` when it is given.
  std::vector<Json> supplyRequests(const std::string& operation = "") const;
  // How many connections the service turned away so far (a scripted refusal).
  int refusedConnections() const;

 private:
  std::string dir_;
};

// A stand-in service run as a child process in a group of its own. Starts in the constructor
// (throws when it does not come up: its port file must appear) and is stopped, with its whole
// group, by stop() or the destructor.
class SimProcess {
 public:
  SimProcess(const std::vector<std::string>& argv, const std::string& stateDir, const std::string& logPath);
  ~SimProcess();
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;
  int port() const { return port_; }
  // The service goes down: its port refuses connections from now on.
  void stop();

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// The stand-in day service.
class DaySim {
 public:
  DaySim();
  // A day service serving a day root (its town, world home and instance sockets); the day root
  // is initialised first (initDayRoot) unless it holds an instance file.
  explicit DaySim(const std::string& dayRoot);
  int port() const { return process_.port(); }
  const std::string& stateDir() const { return dir_.path(); }
  void setScenario(const Json& scenario) { state_.setScenario(scenario); }
  std::vector<Json> journal(const std::string& path = "") const { return state_.journal(path); }
  std::vector<Json> posted(const std::string& path) const { return state_.posted(path); }
  // The JSON bodies received on a path, waiting (up to 10 s) until there are at least n: for
  // notices the desktop sends from a background task.
  std::vector<Json> bodies(const std::string& path, std::size_t n) const;
  // The world this service tells (standInWorld below), with its scenario as it is now.
  Json world() const;
  // The document a GET of the phone path answers (null when it is no JSON): what the stand-in
  // itself says, to compare the desktop's relay with.
  Json get(const std::string& path) const;
  void stop() { process_.stop(); }

 private:
  TempDir dir_;
  std::string home_;  // the day root it serves, else its state folder
  SimState state_;
  SimProcess process_;
};

// The stand-in gateway on a profile of its own: config.yaml asks for a free port and .env holds
// a fresh key. The scenario is in place before it starts, so its "launches" apply to this start.
class GatewaySim {
 public:
  explicit GatewaySim(const Json& scenario = Json::object());
  // The stand-in gateway of a profile laid out by sim/layout, on the port and with the key the
  // profile names.
  GatewaySim(const std::string& laidOutProfile, const Json& scenario);
  int port() const { return process_->port(); }
  std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(port()); }
  const std::string& key() const { return key_; }
  const std::string& profile() const { return profile_; }
  void setScenario(const Json& scenario) { state_.setScenario(scenario); }
  std::vector<Json> journal(const std::string& path = "") const { return state_.journal(path); }
  int refusedConnections() const { return state_.refusedConnections(); }
  void stop() { process_->stop(); }

 private:
  void start(const Json& scenario);

  TempDir dir_;
  std::string profile_;
  std::string key_;
  SimState state_;
  std::unique_ptr<SimProcess> process_;
};

// Runs the stand-in day-service script's init on a day root: instance.json, the built-in world
// package in world-package, and one-day/instance.json naming the world home; with starterReading
// the world's reading bound too. Throws on failure.
void initDayRoot(const std::string& dayRoot, bool starterReading = false);

// The stand-in's one world as its day service tells it now (sim/world_state.py): the town (name,
// zone, places), the clock, the season, the weather, the companion's position, the wallet, the
// reading, the works and the model. Of a day root (or a day service's state folder, `dayRoot`
// empty: a bare world); `scenario` is that service's scenario.json when it is not the day
// root's. Throws when it cannot be read.
Json standInWorld(const std::string& dayRoot = "", const std::string& scenario = "");

// A fixture's date or date-time as the stand-in serves it today: moved by the whole days from the
// day the fixture was written as of (fixtureDay, "YYYY-MM-DD") to today (sim/world_clock.py).
std::string standInDate(const std::string& fixtureText, const std::string& fixtureDay);

// The stand-in model provider (sim/model_provider.py), an OpenAI-compatible endpoint, on a
// loopback address of the test's choice.
class ModelSim {
 public:
  explicit ModelSim(const std::string& host = "127.0.0.1");
  int port() const { return process_.port(); }
  // "http://<host>:<port>/v1"
  std::string baseURL() const { return "http://" + host_ + ":" + std::to_string(port()) + "/v1"; }
  void setScenario(const Json& scenario) { state_.setScenario(scenario); }
  std::vector<Json> journal(const std::string& path = "") const { return state_.journal(path); }

 private:
  std::string host_;
  TempDir dir_;
  SimState state_;
  SimProcess process_;
};

// The stand-in release-download endpoint (sim/release_server.py) serving releases that
// sim/release.py built into a folder of its own: the backend as velkin-<version>.zip for v0.8.0
// and v0.7.0, the stand-in uv as uv-<arch>-unknown-linux-gnu.tar.gz, each with its .sha256 file.
// `entry` is sim/release.py's --entry: "normal", "symlink" or "climb".
class ReleaseSim {
 public:
  explicit ReleaseSim(const std::string& entry = "normal");
  int port() const { return process_->port(); }
  // The bootstrap's bases: http://127.0.0.1:<port>/releases and .../uv.
  std::string releaseBase() const;
  std::string uvBase() const;
  std::string releaseSha256(const std::string& version) const;
  // The uv archive's for this machine's architecture.
  std::string uvSha256() const;
  // A served file below the release folder, e.g. "releases/v0.8.0/velkin-v0.8.0.zip.sha256".
  std::string servedFile(const std::string& relative) const;
  void setScenario(const Json& scenario) { state_.setScenario(scenario); }
  std::vector<Json> journal(const std::string& path = "") const { return state_.journal(path); }

 private:
  TempDir dir_;
  Json built_;
  SimState state_;
  std::unique_ptr<SimProcess> process_;
};

// Writes the stand-in uv tool's launchers (uv, uvx) into dir, for a PATH that finds them first.
void writeFakeUvBin(const std::string& dir);

// Starts argv (argv[0] looked up in PATH) in a process group of its own, with this process's
// standard streams; the caller ends and reaps it. Throws when it cannot start.
pid_t spawnInOwnGroup(const std::vector<std::string>& argv);

// The processes whose command line (arguments joined by blanks) contains the text, as pgrep -f
// sees them; zombies are left out.
std::vector<pid_t> processesWithCommandLine(const std::string& text);

// Ends this test's processes whose command line contains the text (those started detached, such
// as a gateway the bootstrap's start step left running): SIGTERM, then SIGKILL after 3 s.
void endProcessesWithCommandLine(const std::string& text);

// Ends them when it goes, also when the test fails half-way.
class ProcessesEndedOnExit {
 public:
  explicit ProcessesEndedOnExit(std::string text) : text_(std::move(text)) {}
  ~ProcessesEndedOnExit() { endProcessesWithCommandLine(text_); }
  ProcessesEndedOnExit(const ProcessesEndedOnExit&) = delete;
  ProcessesEndedOnExit& operator=(const ProcessesEndedOnExit&) = delete;

 private:
  std::string text_;
};

// What sim/layout printed for a backend laid out in `dir` (paths, ports, distribution, the
// gateway's state folder), with sim/layout's options (e.g. {"--auto-start-gateway", "true"}).
Json layOutBackend(const std::string& dir, const std::vector<std::string>& options = {});

// Adds rows to the SQLite stores of a laid-out profile (sim/stores.py fill; the contents as described
// there). Throws when it fails.
void fillStores(const std::string& profile, const Json& contents);

// A writer in the middle of a transaction on the profile's evidence store (WAL mode), from the
// constructor (which returns once the transaction is open) until the destructor.
class StoreWriterHold {
 public:
  explicit StoreWriterHold(const std::string& profile);
  ~StoreWriterHold();
  StoreWriterHold(const StoreWriterHold&) = delete;
  StoreWriterHold& operator=(const StoreWriterHold&) = delete;

 private:
  std::unique_ptr<ChildProcess> writer_;
};

}  // namespace velkin
