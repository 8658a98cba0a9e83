/*
 * Starts a desktop on a laid-out backend and works on it from two sides: post and get go through
 * its HTTP routes, while starting and stopping the day call the day runtime directly and the
 * worlds, archive and records are read from disk. The paths are taken from the layout once, in the
 * constructor; the ports come from the config, read anew at each call.
 */
#include "support/town_backend.h"

#include "common/files.h"
#include "common/port_probe.h"
#include "living/runtime/day_runtime.h"
#include "platform/wsl_env.h"

#include <dirent.h>
#include <signal.h>

#include <algorithm>
#include <stdexcept>

namespace velkin {

using namespace std::chrono_literals;

DayTimings quickTownTimings() {
  DayTimings t;
  t.initLimit = 20s;
  t.startLimit = 20s;
  // 40 rounds of 100 ms give a port about 4 s to open, and the stop below as long.
  t.portWaitRounds = 40;
  t.portWaitPause = 100ms;
  t.stopWaitRounds = 40;
  t.stopWaitPause = 100ms;
  // A real init on a busy machine (Python starting, the new day root laid out) takes seconds; the
  // scripted hanging one sleeps far past this.
  t.townInitLimit = 20s;
  t.townSwitchLimit = 90s;
  return t;
}

namespace {

DesktopOptions serverOptions(const TownBackend::Options& options) {
  DesktopOptions o;
  o.layOutBackend = true;
  o.dayTimings = options.timings;
  o.openBrowser = options.openBrowser;
  return o;
}

}  // namespace

TownBackend::TownBackend(const Options& options) : server_(serverOptions(options)) {
  dayRoot_ = server_.backend()["day_root"].get<std::string>();
  root_ = server_.backend()["root"].get<std::string>();
  parent_ = posixParent(dayRoot_);
  // Longer than the 90 s switch limit, so that a hanging switch is answered by its own limit
  // before the request gives up.
  server_.setReplyTimeout(120s);
}

TownBackend::~TownBackend() {
  const Config c = cfg();
  // Runs before the members are destroyed, so the server and its day runtime still exist here.
  server_.desk().dayRuntime().stopV05Runtime(nullptr, c);
}

std::string TownBackend::archive(const std::string& name) const {
  const std::string folder = joinPath(parent_, ".velkin-day-worlds");
  return name.empty() ? folder : joinPath(folder, name);
}

std::string TownBackend::userPackage(const std::string& slug) const { return joinPath(parent_, ".velkin-worlds/" + slug); }

std::string TownBackend::journal() const { return joinPath(parent_, ".velkin-day-worlds.journal.json"); }

Json TownBackend::post(const std::string& path, const Json& body, int status) {
  const RawResponse r = server_.request("POST", path, {{"Content-Type", "application/json"}}, body.dump());
  // Throwing ends the test at once with the reply's text, before a body of another kind is parsed.
  if (r.status != status) throw std::runtime_error("POST " + path + ": status " + std::to_string(r.status) + " " + r.body);
  return Json::parse(r.body);
}

Json TownBackend::get(const std::string& path, int status) {
  const RawResponse r = server_.request("GET", path);
  if (r.status != status) throw std::runtime_error("GET " + path + ": status " + std::to_string(r.status) + " " + r.body);
  return Json::parse(r.body);
}

void TownBackend::startDay() { server_.desk().dayRuntime().ensureV05Runtime(nullptr, cfg()); }

bool TownBackend::dayOnline() { return portOpenTimeout(cfg().dayPort, 240ms); }

std::string TownBackend::dayWorld() const {
  const Result<Json> doc = parseJson(readFile(joinPath(dayRoot_, "instance.json")).bytes);
  // An instance file that is missing, broken or no object reads as no world.
  return doc.ok() && doc->is_object() ? doc->value("world_id", "") : "";
}

Json TownBackend::record() const {
  const Result<Json> doc = parseJson(readFile(joinPath(dayRoot_, "velkin-active-world.json")).bytes);
  return doc.ok() ? *doc : Json();
}

std::vector<std::string> TownBackend::archived() const {
  std::vector<std::string> names;
  DIR* dir = ::opendir(archive().c_str());
  // No archive folder yet means nothing archived, not a failure.
  if (!dir) return names;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  // readdir promises no order; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

void TownBackend::scriptNewDayRoots(const Json& commands) const { writeJsonFile(joinPath(parent_, "day-commands.json"), commands); }

std::vector<Json> TownBackend::commandCalls() const {
  std::vector<Json> calls;
  const std::string text = readFile(joinPath(dayRoot_, "sim/calls.jsonl")).bytes;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    // On a last line without a newline end is npos, and substr cuts the oversized length at the
    // end of the text.
    const Json call = Json::parse(text.substr(start, end - start));
    if (call.contains("command")) calls.push_back(call);
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return calls;
}

void TownBackend::addUserPackage(const std::string& slug, const Json& world, const Json& topology) const {
  writeJsonFile(joinPath(userPackage(slug), "world.json"), world);
  // A null topology writes nothing; a file from an earlier call would stay.
  if (!topology.is_null()) writeJsonFile(joinPath(userPackage(slug), "topology.json"), topology);
}

void writeJsonFile(const std::string& path, const Json& doc) {
  // The path needs a slash: what stands before the last one is created as the folder.
  const std::size_t slash = path.rfind('/');
  if (!makeDirs(path.substr(0, slash)).ok() || !writeFileAtomic(path, doc.dump(2)).ok()) {
    throw std::runtime_error("cannot write " + path);
  }
}

}  // namespace velkin
