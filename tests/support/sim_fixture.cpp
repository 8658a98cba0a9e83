/*
 * Runs the Python programs of the sim folder for tests. One-off jobs such as a release build go
 * through runCapture, which waits for the exit and hands back stdout; servers go through
 * SimProcess, which returns once the child has written its port and ends the child's whole process
 * group on stop. Test and server share a state folder, where SimState writes scenario.json and
 * reads back what was recorded. The fixture classes tie folder, state and process together, and
 * their constructors throw when the server does not come up.
 */
#include "support/sim_fixture.h"

#include "common/files.h"
#include "support/raw_http.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace velkin {

namespace {

using namespace std::chrono_literals;

// An absolute path, because posix_spawn does not search PATH.
constexpr const char* kPython = "/usr/bin/python3";

// Runs argv with stdout into `out` (stderr appended to the log file); returns the exit status.
int runCapture(const std::vector<std::string>& argv, const std::string& logPath, std::string& out) {
  int fds[2];
  // O_CLOEXEC keeps the pipe's own descriptors out of the child; only the copy made by adddup2
  // survives as its stdout.
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  std::vector<char*> args;
  // The pointers lead into argv's strings, which must therefore stay unchanged until the spawn
  // call returns.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  // The parent's write end must be closed before reading: while it is open, the read loop never
  // sees end of file.
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    throw std::runtime_error("cannot start " + argv[0]);
  }
  std::array<char, 4096> buf;
  // The output is drained before waitpid. The other way round, a child that fills the pipe would
  // block on its write while the parent waits for its exit.
  ssize_t n = 0;
  while ((n = ::read(fds[0], buf.data(), buf.size())) > 0) out.append(buf.data(), static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal gives -1, so callers that test for a status other than 0 see it as
  // failed.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::string simPath(const std::string& name) { return joinPath(VELKIN_TEST_SOURCE_DIR "/sim", name); }

SimProcess::SimProcess(const std::vector<std::string>& argv, const std::string& stateDir,
                       const std::string& logPath) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  // File actions run in the order they were added, so stdout has to be opened before it is copied
  // to stderr.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);  // its own group, so stop() ends everything it started
  const int rc = posix_spawn(&pid_, args[0], &actions, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + argv.at(1));

  // A child that exits fails at once; the limit only guards against a hang (on a loaded machine
  // a stand-in took over 20 s to start listening).
  const std::string portFile = joinPath(stateDir, "port");
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  while (std::chrono::steady_clock::now() < deadline) {
    const FileRead r = readFile(portFile);
    // A port file with text in it is the sign that the server is up, and the way the test learns
    // which port it took; a missing or empty file means wait on.
    if (r.ok() && !r.bytes.empty()) {
      port_ = std::stoi(r.bytes);
      return;
    }
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error(argv.at(1) + " exited: " + readFile(logPath).bytes);
    }
    std::this_thread::sleep_for(20ms);
  }
  // No destructor runs for an object whose constructor throws, so the child has to be ended here.
  stop();
  throw std::runtime_error(argv.at(1) + " did not come up");
}

SimProcess::~SimProcess() { stop(); }

void SimProcess::stop() {
  // Lets stop be called twice. With pid_ at -1 the kill below would aim at process 1, and with 0
  // at the test's own group.
  if (pid_ <= 0) return;
  ::kill(-pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  int status = 0;
  // A result of 0 means the child is still running. It has five seconds to act on SIGTERM before
  // its group gets SIGKILL, which cannot be ignored.
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(-pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(10ms);
  }
  pid_ = -1;
}

void SimState::setScenario(const Json& scenario) const {
  const Status st = writeFileAtomic(joinPath(dir_, "scenario.json"), dumpJson(scenario));
  if (!st.ok()) throw std::runtime_error("cannot write the scenario: " + st.error());
}

namespace {

// The JSON lines of a file (a line that does not parse is left out; no file, none).
std::vector<Json> jsonLines(const std::string& path, const std::function<bool(const Json&)>& keep) {
  std::vector<Json> entries;
  const FileRead r = readFile(path);
  std::size_t start = 0;
  while (r.ok() && start < r.bytes.size()) {
    std::size_t end = r.bytes.find('\n', start);
    // A last line without its newline is tried too. If it is still being written it does not
    // parse, and a later call picks it up whole.
    if (end == std::string::npos) end = r.bytes.size();
    Result<Json> line = parseJson(std::string_view(r.bytes).substr(start, end - start));
    if (line.ok() && keep(*line)) entries.push_back(std::move(line).value());
    start = end + 1;
  }
  return entries;
}

}  // namespace

std::vector<Json> SimState::journal(const std::string& path) const {
  return jsonLines(joinPath(dir_, "journal.jsonl"),
                   [&path](const Json& e) { return path.empty() || jsonString(e, "path") == path; });
}

int SimState::refusedConnections() const {
  const Result<Json> count = parseJson(readFile(joinPath(dir_, "refused")).bytes);
  // Anything but a JSON integer counts as no refusals.
  return count.ok() && count->is_number_integer() ? count->get<int>() : 0;
}

std::vector<Json> SimState::posted(const std::string& path) const {
  std::vector<Json> bodies;
  for (const Json& e : journal(path)) {
    // A body that is not JSON becomes a null entry, so the result still has one element for each
    // POST, in order.
    if (e["method"] == "POST") bodies.push_back(parseJson(e["body"].get<std::string>()).valueOr(Json()));
  }
  return bodies;
}

std::vector<Json> SimState::supplyRequests(const std::string& operation) const {
  std::vector<Json> requests;
  // The vector is a temporary that lives as long as the loop, so each request can be moved out of
  // it instead of copied.
  for (Json& e : jsonLines(joinPath(dir_, "supply.jsonl"), [&operation](const Json& e) {
         return operation.empty() || jsonString(e, "operation") == operation;
       })) {
    requests.push_back(std::move(e["request"]));
  }
  return requests;
}

// Members are set up in the order the class declares them, and process_ already waits for the
// server in this list. The folder, dir_, must therefore be declared ahead of the members that use
// its path.
DaySim::DaySim()
    : home_(dir_.path()),
      state_(dir_.path()),
      process_({kPython, simPath("day_service.py"), "serve", "--dir", dir_.path(), "--port", "0"}, dir_.path(),
               joinPath(dir_.path(), "service.log")) {}

namespace {

// An instance.json marks a root that is already set up; such a root is left as it is, so a second
// DaySim can carry on with the same data.
std::string initialisedDayRoot(const std::string& dayRoot) {
  if (!fileExists(joinPath(dayRoot, "instance.json"))) initDayRoot(dayRoot);
  return dayRoot;
}

}  // namespace

// The root belongs to the caller, while scenario, journal and log stay in the sim's own dir_. The
// call to initialisedDayRoot is made while the arguments are built, so the root is ready before
// the server starts.
DaySim::DaySim(const std::string& dayRoot)
    : home_(dayRoot),
      state_(dir_.path()),
      process_({kPython, simPath("day_service.py"), "serve", "--dir", dir_.path(), "--port", "0", "--root",
                initialisedDayRoot(dayRoot)},
               dir_.path(), joinPath(dir_.path(), "service.log")) {}

void initDayRoot(const std::string& dayRoot, bool starterReading) {
  std::string out;
  const std::string log = joinPath(dayRoot, "init.log");
  std::vector<std::string> argv = {kPython, simPath("day_service.py"), "init", "--root", dayRoot};
  if (starterReading) argv.push_back("--starter-reading");
  // The folder comes first because runCapture opens its log inside it.
  if (!makeDirs(dayRoot).ok() || runCapture(argv, log, out) != 0) {
    throw std::runtime_error("day-service init failed: " + out + readFile(log).bytes);
  }
}

Json DaySim::world() const { return standInWorld(home_, joinPath(dir_.path(), "scenario.json")); }

Json DaySim::get(const std::string& path) const {
  const std::string host = "127.0.0.1:" + std::to_string(port());
  const RawResponse r = rawExchange(port(), "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n");
  // With exceptions turned off, an empty reply or one that is not JSON gives null instead of
  // throwing.
  Json doc = Json::parse(r.body, nullptr, false);
  return doc.is_discarded() ? Json() : doc;
}

Json standInWorld(const std::string& dayRoot, const std::string& scenario) {
  std::vector<std::string> argv = {kPython, simPath("world_state.py")};
  // An empty argument leaves its option out altogether rather than passing an empty path.
  if (!dayRoot.empty()) argv.insert(argv.end(), {"--day-root", dayRoot});
  if (!scenario.empty()) argv.insert(argv.end(), {"--scenario", scenario});
  TempDir logs;
  std::string out;
  const std::string log = joinPath(logs.path(), "world.log");
  // The log goes with the temporary folder when this function ends, so its text has to travel in
  // the exception.
  if (runCapture(argv, log, out) != 0) throw std::runtime_error("the stand-in's world: " + readFile(log).bytes);
  return Json::parse(out);
}

// Gives what the clock script prints for its shift command, without the line end, so that the text
// can be compared or embedded directly.
std::string standInDate(const std::string& fixtureText, const std::string& fixtureDay) {
  TempDir logs;
  std::string out;
  const std::string log = joinPath(logs.path(), "clock.log");
  if (runCapture({kPython, simPath("world_clock.py"), "shift", fixtureText, fixtureDay}, log, out) != 0) {
    throw std::runtime_error("the stand-in's clock: " + readFile(log).bytes);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

std::vector<Json> DaySim::bodies(const std::string& path, std::size_t n) const {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::vector<Json> entries = journal(path);
  // A request may reach the journal a little after the action that caused it, hence the polling.
  // After ten seconds whatever is there is returned: possibly fewer than n, and more than n when
  // more came.
  while (entries.size() < n && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    entries = journal(path);
  }
  std::vector<Json> out;
  // Unlike posted, this throws on a body that is not JSON and takes requests of every method.
  for (const Json& e : entries) out.push_back(Json::parse(e["body"].get<std::string>()));
  return out;
}

// The profile is laid out in dir_, and the process id in the key gives test processes running side
// by side different keys.
GatewaySim::GatewaySim(const Json& scenario)
    : profile_(dir_.path()),
      key_("sim-gateway-key-" + std::to_string(::getpid())),
      state_(joinPath(profile_, "gateway-sim")) {
  auto write = [](const std::string& path, const std::string& text) {
    if (!writeFileAtomic(path, text, 0600).ok()) throw std::runtime_error("cannot write " + path);
  };
  write(joinPath(profile_, "config.yaml"), "gateway:\n  api_server:\n    enabled: true\n    port: 0\n");
  write(joinPath(profile_, ".env"), "API_SERVER_KEY=" + key_ + "\n");
  // Both files have to be in place by now, since start launches the gateway with this folder as
  // its home.
  start(scenario);
}

GatewaySim::GatewaySim(const std::string& laidOutProfile, const Json& scenario)
    : profile_(laidOutProfile), state_(joinPath(profile_, "gateway-sim")) {
  const std::string env = readFile(joinPath(profile_, ".env")).bytes;
  const std::string_view marker = "API_SERVER_KEY=";
  const auto at = env.find(marker);
  if (at == std::string::npos) throw std::runtime_error("no gateway key in " + profile_);
  // For "A=1\nAPI_SERVER_KEY=abc\n" the marker is at 4 and the newline at 22, so the length is 22
  // - 4 - 15 = 3. Without a newline the length comes out huge, and substr cuts it to the end of
  // the text.
  key_ = env.substr(at + marker.size(), env.find('\n', at) - at - marker.size());
  start(scenario);
}

void GatewaySim::start(const Json& scenario) {
  if (!makeDirs(state_.dir()).ok()) throw std::runtime_error("cannot create " + state_.dir());
  // Written after the folder exists and before the process starts, so the scenario is there from
  // the server's first moment.
  state_.setScenario(scenario);
  process_ = std::make_unique<SimProcess>(
      std::vector<std::string>{kPython, simPath("gateway.py"), "gateway", "run", "--home", profile_},
      state_.dir(), joinPath(dir_.path(), "gateway.log"));
}

ModelSim::ModelSim(const std::string& host)
    : host_(host),
      state_(dir_.path()),
      process_({kPython, simPath("model_provider.py"), "serve", "--dir", dir_.path(), "--port", "0", "--host", host},
               dir_.path(), joinPath(dir_.path(), "service.log")) {}

namespace {

Json builtReleases(const std::string& dir, const std::string& entry) {
  std::string out;
  const std::string log = joinPath(dir, "build.log");
  const int status = runCapture({kPython, simPath("release.py"), "build", joinPath(dir, "out"), "--entry", entry}, log, out);
  Result<Json> parsed = parseJson(out);
  // Success needs both a zero exit status and JSON on stdout, because the hashes handed out later
  // are looked up in that JSON.
  if (status != 0 || !parsed.ok()) throw std::runtime_error("sim/release.py build failed: " + out + readFile(log).bytes);
  return std::move(parsed).value();
}

// Settled when the tests are compiled; every build that is not aarch64 counts as x86_64. The
// result is the key uvSha256 looks up.
std::string machineArch() {
#if defined(__aarch64__)
  return "aarch64";
#else
  return "x86_64";
#endif
}

}  // namespace

// The build runs while built_ is initialised, so the "out" folder is filled before the server is
// started on it.
ReleaseSim::ReleaseSim(const std::string& entry)
    : built_(builtReleases(dir_.path(), entry)), state_(joinPath(dir_.path(), "state")) {
  if (!makeDirs(state_.dir()).ok()) throw std::runtime_error("cannot create " + state_.dir());
  process_ = std::make_unique<SimProcess>(
      std::vector<std::string>{kPython, simPath("release_server.py"), "serve", "--dir", state_.dir(), "--root",
                               joinPath(dir_.path(), "out"), "--port", "0"},
      state_.dir(), joinPath(dir_.path(), "server.log"));
}

std::string ReleaseSim::releaseBase() const { return "http://127.0.0.1:" + std::to_string(port()) + "/releases"; }
std::string ReleaseSim::uvBase() const { return "http://127.0.0.1:" + std::to_string(port()) + "/uv"; }
std::string ReleaseSim::releaseSha256(const std::string& version) const {
  // A version that was not built gives an empty string, not an exception.
  return built_["releases"].value(version, "");
}
std::string ReleaseSim::uvSha256() const { return built_["uv"].value(machineArch(), ""); }
std::string ReleaseSim::servedFile(const std::string& relative) const {
  return joinPath(joinPath(dir_.path(), "out"), relative);
}

void writeFakeUvBin(const std::string& dir) {
  std::string out;
  if (runCapture({kPython, simPath("release.py"), "uv-bin", dir}, "/dev/null", out) != 0) {
    throw std::runtime_error("sim/release.py uv-bin failed");
  }
}

// Here argv[0] is looked up in PATH. The attributes' group is 0 by default, so the child leads a
// new group whose id equals the returned pid: signalling -pid reaches the group, and reaping the
// child is left to the caller.
pid_t spawnInOwnGroup(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], nullptr, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) throw std::runtime_error("cannot start " + argv.at(0));
  return pid;
}

std::vector<pid_t> processesWithCommandLine(const std::string& text) {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", std::filesystem::directory_options::skip_permission_denied)) {
    const std::string name = entry.path().filename().string();
    // Processes are the entries of /proc with all-digit names; others, such as "self" or
    // "meminfo", are passed over.
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string cmdline = readFile(entry.path().string() + "/cmdline").bytes;
    if (cmdline.empty()) continue;  // a zombie, or gone
    // The kernel puts a NUL after each argument. With spaces instead, a text such as "gateway run"
    // can match across two arguments.
    std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
    if (cmdline.find(text) != std::string::npos) found.push_back(static_cast<pid_t>(std::stoi(name)));
  }
  return found;
}

// The text matches anywhere in a command line, so it should be something only the intended
// processes carry, such as the path of a temporary folder.
void endProcessesWithCommandLine(const std::string& text) {
  for (const pid_t pid : processesWithCommandLine(text)) ::kill(pid, SIGTERM);
  const auto end = std::chrono::steady_clock::now() + 3s;
  // Looks through /proc again each time instead of using waitpid, which works only for the
  // caller's own children.
  while (!processesWithCommandLine(text).empty() && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(50ms);
  }
  for (const pid_t pid : processesWithCommandLine(text)) ::kill(pid, SIGKILL);
}

Json layOutBackend(const std::string& dir, const std::vector<std::string>& options) {
  std::string out;
  // The folder must exist already, as the log is opened in it before the script runs.
  const std::string log = joinPath(dir, "layout.log");
  std::vector<std::string> argv = {kPython, simPath("layout"), dir};
  argv.insert(argv.end(), options.begin(), options.end());
  const int status = runCapture(argv, log, out);
  Result<Json> parsed = parseJson(out);
  if (status != 0 || !parsed.ok()) {
    throw std::runtime_error("sim/layout failed: " + out + readFile(log).bytes);
  }
  return std::move(parsed).value();
}

void fillStores(const std::string& profile, const Json& contents) {
  // The contents go in on standard input, and stderr is merged so that r.out holds the script's
  // complaint when it fails.
  const ProcessResult r = runProcess({.argv = {kPython, simPath("stores.py"), "fill", profile, "-"},
                                      .input = dumpJson(contents),
                                      .mergeStderr = true},
                                     60s);
  if (!r.ok()) throw std::runtime_error("sim/stores.py fill failed: " + r.runError() + ": " + r.out);
}

StoreWriterHold::StoreWriterHold(const std::string& profile) {
  Result<std::unique_ptr<ChildProcess>> child = ChildProcess::start({kPython, simPath("stores.py"), "hold", profile});
  if (!child.ok()) throw std::runtime_error("sim/stores.py hold: " + child.error());
  writer_ = std::move(child).value();
  const LineRead line = writer_->readLine(std::chrono::steady_clock::now() + 30s);
  // Returning only after "holding" has been read means the test's next step meets a store that is
  // already held. A timeout, an early exit or another line throws; writer_ is set by then, so it
  // is destroyed with the half-built object.
  if (line.state != LineRead::State::line || line.text != "holding") {
    throw std::runtime_error("sim/stores.py hold did not take the store: " + line.text + line.error);
  }
}

StoreWriterHold::~StoreWriterHold() = default;  // the child's group ends with it, rolled back

}  // namespace velkin
