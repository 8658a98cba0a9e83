/*
 * Declares the workbench drawer as data for the shared v07 frame and binds its GET and POST
 * together. The read takes the workbench as its main document, with the curios and the trio
 * exchange as sections. The write is left to servePartnerCardsPost, which receives the same
 * family.
 */
#include "features/drawers/workbench_curio_routes.h"

#include "features/drawers/home_drawer_scrub.h"
#include "features/drawers/partner_cards.h"
#include "features/drawers/partner_picks_request.h"
#include "living/kit/phone_paths.h"
#include "living/kit/v07_frame.h"

#include <chrono>

namespace velkin {

namespace {

using namespace std::chrono_literals;

// The curios section has no cut, so a private member added to that document would have to be
// handled here.
const V07Family kWorkbenchCurio = {
    .pattern = "/api/v07/workbench-curio",
    .tag = "WORKBENCH_CURIO",
    .member = "workbench",
    .scrub = projectPartnerWorkbench,
    .read = {.phonePath = kHomeWorkbenchPath,
             .sections = {{"curios", kHomeCuriosPath, nullptr},
                          {"trio", kHomeTrioExchangePath, scrubPartnerTrioExchange}}},
    .write = V07DrawerWrite{.limit = 4s,
                            .rejectedCode = "TRIO_EXCHANGE_REJECTED",
                            .offline = "日常服务尚未启动，暂时无法保存交换匣",
                            .notDeployed = "当前运行环境尚未启用交换匣接口",
                            .failed = "保存交换匣失败，请稍后重试"},
};

// The template argument and rebuildPartnerPicksRequest belong together: the first is the decoded
// body, the second turns it into the request to post.
void handlePartnerPicks(Desktop& desk, const Request& r, ReplyWriter& w, std::size_t cap) {
  servePartnerCardsPost<PartnerPicksBody>(desk, r, w, cap, kWorkbenchCurio, kHomeTrioExchangePath,
                                          rebuildPartnerPicksRequest);
}

}  // namespace

void bindWorkbenchCurioRoute(PartnerRouteBindings& bindings) {
  bindV07FamilyWithPost(bindings, kWorkbenchCurio, handlePartnerPicks);
}

}  // namespace velkin
