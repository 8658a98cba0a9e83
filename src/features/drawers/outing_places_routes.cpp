/*
 * Serves the outing drawer's reads and writes under one pattern. A single row holds what both
 * directions need: the documents to fetch with the scrub for each, and the time limit, codes and
 * sentences of a write. Binding, port check and posting all take that row, while the handler
 * decodes a POST, resolves its operation and posts a request rebuilt from it, not the partner's
 * raw body.
 */
#include "features/drawers/outing_places_routes.h"

#include "features/drawers/outing_places_scrub.h"
#include "features/drawers/outing_request.h"
#include "living/kit/phone_paths.h"
#include "living/kit/privacy_filter.h"
#include "living/kit/v07_frame.h"
#include "server/request_helpers.h"

#include <chrono>

namespace velkin {

namespace {

using namespace std::chrono_literals;

const V07Family kOutingPlaces = {
    .pattern = "/api/v07/outing-places",
    .tag = "OUTING_PLACES",
    .member = "bench_bookstore",
    .scrub = scrubPartnerBenchBookstore,
    .read = {.phonePath = kOutingBenchBookstorePath,
             .sections = {{"routes_market", kOutingRoutesMarketPath, scrubPartnerRoutesMarket},
                          {"gallery_blueprint", kOutingGalleryBlueprintPath, scrubPartnerGalleryBlueprint}}},
    .write = V07DrawerWrite{.limit = 4s,
                            .rejectedCode = "OUTING_PLACES_REJECTED",
                            .offline = "日常服务尚未启动，暂时无法保存户外互动",
                            .notDeployed = "当前运行环境尚未启用房间外日常接口",
                            .failed = "保存户外互动失败，请稍后重试",
                            .reasons = {{"AUTHOR_MISMATCH", "这张新地点草图是{p}画的那一页，伴侣只能改自己署名的卡片哦"},
                                        {"BLUEPRINTS_FULL", "活跃新地点草图已满 6 张，可以先收起一张旧草图再添新的"}}},
};

void handleOutingWrite(Desktop& desk, const Request& r, ReplyWriter& w, std::size_t cap) {
  OutingWriteBody body;
  RecordFields fields;
  bindFields(fields, body);
  // Decoding fills body through the references bound just above, so its members mean nothing until
  // this succeeds.
  if (!decodeJSONObjectBody(w, r, static_cast<std::int64_t>(cap), false, fields)) {
    return writePartnerV07JSON(w, 400, Json{{"ok", false}, {"error", "BAD_JSON"}, {"reason", "BAD_JSON"}});
  }
  // Asked before op is looked at, so with the port closed even an unknown op gets the offline
  // sentence and not a 400.
  if (!v07DrawerServiceUp(desk, w, kOutingPlaces)) return;
  const std::optional<OutingOp> op = outingOperation(body.op);
  if (!op) return writePartnerV07JSON(w, 400, Json{{"ok", false}, {"reason", "UNKNOWN_OUTING_OP"}});
  const Result<OutingPost> write = rebuildOutingRequest(*op, body);
  if (!write.ok()) return writePartnerV07JSON(w, 200, Json{{"ok", false}, {"reason", write.error()}});
  postV07DrawerWrite(desk, w, kOutingPlaces, write->phonePath, write->body);
}

}  // namespace

void bindOutingPlacesRoute(PartnerRouteBindings& bindings) {
  bindV07FamilyWithPost(bindings, kOutingPlaces, handleOutingWrite);
}

}  // namespace velkin
