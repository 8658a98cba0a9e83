/*
 * Answers the room display request in two halves: the handler gathers, shapeRoomDisplay decides.
 * The handler fans the phone reads and the package bundle out through ProactiveOutreach, then
 * hands the results over with two callbacks that the shaping calls only when the reads fell short.
 * The shaping starts from roomDisplayStart and overwrites sections in place, so a source that gave
 * nothing leaves a usable value behind. Slot order ties the halves together: roomDisplayPaths,
 * collectReads and RoomDisplayReads must list the reads in the same order.
 */
#include "features/outreach/room_display.h"

#include "common/config_store.h"
#include "features/outreach/proactive_outreach.h"
#include "features/outreach/room_shelf.h"
#include "living/kit/phone_client.h"
#include "living/kit/phone_paths.h"
#include "living/kit/privacy_filter.h"
#include "living/stores/companion_stores.h"
#include "living/world/world_package.h"
#include "server/desktop.h"
#include "server/request_helpers.h"

#include <chrono>
#include <memory>

namespace velkin {

namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

constexpr auto kReadLimit = 2500ms;
// The reads bound themselves; this only keeps a stuck task from holding the request for good.
constexpr auto kReadJoinGrace = 500ms;
constexpr auto kBundleWait = 350ms;
// Counted from before the tasks start, so slow reads eat into it. After 0.5 s the 2 s cap applies,
// after 2.0 s the projects list gets 1.2 s, and after 3.1 s the remaining 100 ms is under the
// minimum and the list is not read.
constexpr auto kProjectsBudget = 3200ms;
constexpr auto kProjectsLimit = 2000ms;
constexpr auto kProjectsMinimum = 200ms;
constexpr std::int64_t kReceiptLimit = 8;
constexpr std::string_view kOnlyGet = "仅支持 GET 请求";

bool someReadAnswered(const RoomDisplayReads& reads) {
  for (const PhoneReply* read : {&reads.inventory, &reads.world, &reads.material, &reads.deskPresence, &reads.album,
                                 &reads.decisions, &reads.todayStory, &reads.workbench, &reads.crossmodal,
                                 &reads.keepsakes}) {
    // A 500 counts as well as a 200; only when all ten statuses are 0 is the projects read ruled
    // out.
    if (read->status != 0) return true;
  }
  return false;
}

RoomDisplayReads collectReads(std::vector<std::optional<PhoneReply>> slots) {
  // The slot is moved out, so each index may be taken only once. An empty slot still becomes a
  // reply, which lets the shaping handle it like any other read. The index is not checked: the
  // vector must hold ten slots.
  auto take = [&slots](std::size_t i) { return slots[i] ? std::move(*slots[i]) : notAnsweredInTime(); };
  return RoomDisplayReads{take(0), take(1), take(2), take(3), take(4), take(5), take(6), take(7), take(8), take(9)};
}

}  // namespace

const std::vector<std::string>& roomDisplayPaths() {
  static const std::vector<std::string> paths = {
      kInventoryPath,     kWorldPath,         kReadingMaterialPath, kDeskPresencePath,
      kAlbumPath,         pathWithLimit(kDecisionsReviewPath, 8),   kTodayStoryPath,
      kHomeWorkbenchPath, kV02CrossmodalPath, kHomeKeepsakesPath,
  };
  return paths;
}

Json roomDisplayStart() {
  return Json{{"ok", true},
              {"shelf_items", Json::array()},
              {"desk_reading", Json::object()},
              {"wall_photos", Json::array()},
              {"day_footprints", Json::array()},
              {"workbench", Json::object()},
              {"shared_palettes", Json::array()},
              {"keepsakes", Json::array()}};
}

Json shapeRoomDisplay(const RoomDisplayReads& reads, const Json* bundle, const RoomDisplayLookups& lookups) {
  Json reply = roomDisplayStart();
  // The context remembers ids and names while the shelf is built, so it belongs to one reply and
  // must not be reused for the next.
  ShelfContext context = shelfContextFor(bundle);
  reply["shelf_items"] = buildShelfItems(context, reads.inventory, reads.world);

  Json desk = buildDeskReading(reads.material);
  if (const Json* presence = deskPresenceData(reads.deskPresence)) {
    reply["desk_presence"] = scrubPartnerMapDeep(*presence);
    if (std::optional<Json> project = activeProjectFromDesk(*presence)) desk["active_project"] = std::move(*project);
  }
  // Comes after the desk presence had its chance: a project found there wins, and the callback,
  // which may block on another phone read, is not called.
  if (!desk.contains("active_project") && someReadAnswered(reads) && lookups.projects) {
    if (std::optional<PhoneReply> projects = lookups.projects()) {
      if (std::optional<Json> project = activeProjectFromProjects(*projects)) desk["active_project"] = std::move(*project);
    }
  }
  reply["desk_reading"] = std::move(desk);
  reply["wall_photos"] = buildWallPhotos(reads.album);

  DayFootprints footprints;
  populateRoomDisplayExtras(
      reply, RoomExtrasReads{reads.todayStory, reads.decisions, reads.workbench, reads.crossmodal, reads.keepsakes},
      footprints, lookups.receipts);
  return reply;
}

void handleV07RoomDisplay(Desktop& desk, const Request& r, ReplyWriter& w) {
  if (!requireMethod(r, w, {"GET"}, MethodRefusal::withError, kOnlyGet)) return;
  if (!desk.phone().dayServiceUp(kDayProbeLimit)) {
    return writePartnerV07JSON(w, 200, roomDisplayStart());
  }
  const SteadyClock::time_point start = SteadyClock::now();
  ProactiveOutreach& outreach = desk.feature<ProactiveOutreach>();

  using Bundle = std::shared_ptr<const Json>;
  // Started before the reads so that it loads while they run; its own wait begins only once they
  // are joined. The task captures nothing local to this function, since it may still be running
  // when that wait ends.
  auto bundleTask = outreach.startAll<Bundle>(
      "room.bundle", {[config = desk.config().current(), &cache = desk.worldPackages()]() -> Bundle {
        return cache.loadWorldPackageBundle(config);
      }});
  std::vector<std::function<PhoneReply()>> jobs;
  for (const std::string& path : roomDisplayPaths()) {
    jobs.emplace_back([path, &phone = desk.phone()] { return phone.phoneGetJSON(path, kReadLimit); });
  }
  const RoomDisplayReads reads = collectReads(outreach.runAll("room.read", std::move(jobs), kReadLimit + kReadJoinGrace));
  const std::vector<std::optional<Bundle>> bundle = ProactiveOutreach::collect(*bundleTask, kBundleWait);
  // Borrowed from the shared pointer inside `bundle`, which must stay alive until the shaping is
  // done. Null covers both a late task and one that returned an empty pointer.
  const Json* bundleDocument = bundle.front() && *bundle.front() ? bundle.front()->get() : nullptr;

  RoomDisplayLookups lookups;
  lookups.projects = [&desk, start]() -> std::optional<PhoneReply> {
    // Worked out when the shaping calls, so the wait for the bundle is charged too. The result can
    // be negative after a long wait; the minimum check covers that case.
    const auto left = std::min<std::chrono::milliseconds>(
        kProjectsLimit,
        std::chrono::duration_cast<std::chrono::milliseconds>(kProjectsBudget - (SteadyClock::now() - start)));
    if (left < kProjectsMinimum) return std::nullopt;
    return desk.phone().phoneGetJSON(kProjectsPath, left);
  };
  lookups.receipts = [&desk] { return desk.companionStores().listActionReceipts(0, kReceiptLimit); };
  writePartnerV07JSON(w, 200, shapeRoomDisplay(reads, bundleDocument, lookups));
}

}  // namespace velkin
