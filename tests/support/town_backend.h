// A desktop serving a backend of its own, laid out by sim/layout, for the town's routes: the
// day root, its town archive and user packages, the stand-in backend's per-day-root scripts, and
// the end of what a test started (the day service and every world editor on the test's port).
#pragma once

#include "common/json.h"
#include "common/config_store.h"
#include "living/runtime/day_timings.h"
#include "support/desktop_fixture.h"

#include <functional>
#include <string>
#include <vector>

namespace velkin {

// Short waits and limits for the town's tests, each still far above a busy machine's times (init
// 20 s inside the switch program).
DayTimings quickTownTimings();

class TownBackend {
 public:
  struct Options {
    DayTimings timings = quickTownTimings();
    std::function<void(const std::string&)> openBrowser{};
  };
  TownBackend() : TownBackend(Options{}) {}
  explicit TownBackend(const Options& options);
  ~TownBackend();  // stops the day service and the editors of this backend

  DesktopServer& server() { return server_; }
  Config cfg() { return server_.desk().config().current(); }
  const std::string& dayRoot() const { return dayRoot_; }
  const std::string& root() const { return root_; }
  // The day root's parent, where the archive, the user packages and the journal lie.
  const std::string& parent() const { return parent_; }
  std::string archive(const std::string& name = "") const;
  std::string userPackage(const std::string& slug) const;
  std::string journal() const;
  int editorPort() { return cfg().editorPort; }

  // POST / GET of a route with a JSON body, the reply's document (the status is checked).
  Json post(const std::string& path, const Json& body, int status = 200);
  Json get(const std::string& path, int status = 200);
  // A switch through the generation route.
  Json switchTo(const std::string& slug) { return post("/api/v07/worldgen", {{"action", "switch"}, {"slug", slug}}); }

  // The day service running on the day root as it is (initialised first when needed).
  void startDay();
  bool dayOnline();
  // The world id of the day root's instance file ("" when none).
  std::string dayWorld() const;
  // The active-world record (null when none).
  Json record() const;
  // Names in the archive folder, sorted.
  std::vector<std::string> archived() const;
  // init's settings for day roots not yet created (<parent>/day-commands.json).
  void scriptNewDayRoots(const Json& commands) const;
  // The backend command calls recorded in the day root (sim/calls.jsonl), commands only.
  std::vector<Json> commandCalls() const;
  // A user package of this slug with these documents (world.json always; topology when given).
  void addUserPackage(const std::string& slug, const Json& world, const Json& topology = nullptr) const;

 private:
  DesktopServer server_;
  std::string dayRoot_, root_, parent_;
};

void writeJsonFile(const std::string& path, const Json& doc);

}  // namespace velkin
