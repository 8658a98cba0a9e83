// The world page's overview in one request: deployment and probes, the active world's own
// description, and, when the day service answers, thirteen phone documents read in parallel.
#include "common/config_store.h"
#include "common/port_probe.h"
#include "living/kit/phone_client.h"
#include "living/kit/phone_paths.h"
#include "living/kit/route_registry.h"
#include "living/runtime/day_runtime.h"
#include "living/world/town_routes.h"
#include "living/world/world_package.h"
#include "living/world/world_package_paths.h"
#include "server/desktop.h"
#include "server/request_helpers.h"

#include <array>
#include <chrono>
#include <future>
#include <utility>
#include <vector>

namespace velkin {

namespace {

using std::chrono::milliseconds;

// Each row pairs a member name of the reply with the day service path read for it. The row's
// position matters: handleOverview finds the name for the i-th read by index. The size is part of
// the type, so a new row needs the 13 raised, and a size larger than the rows given would leave
// null pointers at the end.
constexpr std::array<std::pair<const char*, const char*>, 13> kOverviewDocuments = {{
    {"living", kLivingPath},
    {"world", kWorldPath},
    {"wallet", kWalletPath},
    {"shop", kShopPath},
    {"store", kStorePath},
    {"inventory", kInventoryPath},
    {"notes", kNotesPath},
    {"projects", kProjectsPath},
    {"timeline", kTodayTimelinePath},
    {"arrangements", kTodayArrangementsPath},
    {"album", kAlbumPath},
    {"reading", kReadingMaterialPath},
    {"memory", kMemoryPath},
}};

// Without a package folder the page still gets an object here, so world_meta is an empty object
// and not a missing member.
Json worldMeta(const Config& cfg) {
  const std::string folder = resolveWorldPackageDir(cfg);
  return folder.empty() ? Json::object() : readWorldPackageDocument(folder, "world.json");
}

void handleOverview(Desktop& desk, const Request&, ReplyWriter& w) {
  const Config cfg = desk.config().current();
  Json reply = Json::object();
  reply["world_meta"] = worldMeta(cfg);
  // Both probes start before either is waited for, so the wait is near the longer limit, 160 ms,
  // and not the sum of 280 ms.
  auto dayProbe = std::async(std::launch::async, [&phone = desk.phone()] { return phone.dayServiceUp(milliseconds(160)); });
  auto editorProbe = std::async(std::launch::async, [port = cfg.editorPort] {
    // A port of 0 or below means no editor is set up and reads as offline without a connection
    // attempt.
    return port > 0 && portOpenTimeout(port, milliseconds(120));
  });
  const bool dayOnline = dayProbe.get();
  const bool editorOnline = editorProbe.get();
  reply["ok"] = true;
  reply["available"] = v05Available(desk.wsl(), cfg);
  reply["day_online"] = dayOnline;
  reply["day_port"] = cfg.dayPort;
  reply["editor_online"] = editorOnline;
  reply["editor_port"] = cfg.editorPort;
  if (dayOnline) {
    // Each read ends within its own 4 s limit; the reply waits for all of them.
    std::vector<std::future<PhoneReply>> reads;
    for (const auto& [key, path] : kOverviewDocuments) {
      // The init-capture copies the pointer into the lambda, since a C++17 lambda cannot capture a
      // structured binding directly.
      reads.push_back(std::async(std::launch::async, [&desk, path = path] {
        return desk.phone().phoneGetJSON(path, milliseconds(4000));
      }));
    }
    for (std::size_t i = 0; i < reads.size(); ++i) {
      PhoneReply read = reads[i].get();
      // A read that failed or brought no document leaves its member out, and the other documents
      // still reach the page.
      if (!read.failed() && read.doc) reply[kOverviewDocuments[i].first] = dayDocumentAsIs(std::move(*read.doc));
    }
  }
  writeJSON(w, 200, reply);
}

}  // namespace

void registerOverviewRoute(PartnerRouteBindings& bindings) { bindings.bind("/api/v05/overview", handleOverview); }

}  // namespace velkin
