/*
 * Answers the stage request in one pass: probe the day service, read the documents in parallel,
 * filter them, build the stage, scrub the whole reply and write it. When the probe fails, the
 * stage is built from empty sources and the reading and filtering steps are skipped. The tasks
 * borrow the desk's phone client, and they are joined before the handler goes on.
 */
#include "features/stage/snapshot_route.h"

#include "common/config_store.h"
#include "features/stage/stage_privacy.h"
#include "features/stage/stage_sources.h"
#include "living/kit/phone_client.h"
#include "living/kit/privacy_filter.h"
#include "living/kit/route_registry.h"
#include "living/runtime/day_runtime.h"
#include "server/desktop.h"
#include "server/request_helpers.h"

#include <future>
#include <vector>

namespace velkin {

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kProbeLimit{180};

// An online reply carries reason_code as null, so the key is present in both cases.
Json snapshotReply(bool online, std::int64_t elapsedMs, Json stage) {
  return {{"ok", true},
          {"online", online},
          {"reason_code", online ? Json() : Json("DAY_PORT_OFFLINE")},
          {"elapsed_ms", elapsedMs},
          {"stage", std::move(stage)}};
}

// Every read runs as a task of its own; each ends within its own limit.
StageReads readStageDocuments(PhoneClient& phone, milliseconds readLimit) {
  std::vector<std::future<PhoneReply>> tasks;
  for (const char* path : kStageReadPaths) {
    // The async policy starts each read at once instead of deferring it to get(), where the reads
    // would run one after another. Capturing phone by reference holds because the tasks are joined
    // before this function returns.
    tasks.push_back(
        std::async(std::launch::async, [&phone, path, readLimit] { return phone.phoneGetJSON(path, readLimit); }));
  }
  StageReads reads;
  // Results are collected in start order, not finishing order, so reads[i] belongs to
  // kStageReadPaths[i].
  for (std::size_t i = 0; i < tasks.size(); ++i) reads[i] = tasks[i].get();
  return reads;
}

void handleV05StageSnapshot(Desktop& desk, const Request& r, ReplyWriter& w) {
  if (!requireMethod(r, w, {"GET"}, MethodRefusal::named)) return;
  if (!desk.phone().dayServiceUp(kProbeLimit)) {
    const Json offline = snapshotReply(false, 0, buildV05StagePayload(false, {}, std::chrono::system_clock::now()));
    writePartnerV07JSON(w, 200, scrubStageExtraPrivacyDepth(offline, 0));
    return;
  }
  // A steady clock keeps wall-clock changes out of elapsed_ms; the probe is already over and not
  // counted.
  const auto start = std::chrono::steady_clock::now();
  const StageReads reads = readStageDocuments(desk.phone(), desk.dayRuntime().timings().stageReadLimit);
  const StageSources sources = filterStageReads(reads, partnerStageScrubbers());
  Json stage = buildV05StagePayload(true, sources, std::chrono::system_clock::now());
  const auto elapsed = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
  const Json reply = snapshotReply(true, elapsed.count(), std::move(stage));
  // If the privacy passes yield nothing, an empty object goes out with status 200, not the
  // unscrubbed reply.
  writeJSON(w, 200, stagePrivacyPasses(reply).value_or(Json::object()));
}

}  // namespace

void bindStageSnapshotRoute(PartnerRouteBindings& bindings) {
  bindings.bind("/api/v05-stage/snapshot", handleV05StageSnapshot);
}

}  // namespace velkin
