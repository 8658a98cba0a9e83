/*
 * Serves one path in three ways: an overview read on the v07 frame, the revisit of one work, and
 * the posting of suggestion cards. The bound handler picks out the revisit and the post, and
 * leaves the rest to the frame. The overview and the post share the kWardrobePocket table, which
 * holds the reading sections as well as the write's limit and sentences.
 */
#include "features/drawers/wardrobe_pocket_routes.h"

#include "features/drawers/partner_cards.h"
#include "features/drawers/pocket_suggestions_request.h"
#include "features/drawers/wardrobe_pocket_scrub.h"
#include "features/drawers/work_revisit.h"
#include "living/kit/partner_route_table.h"
#include "living/kit/phone_client.h"
#include "living/kit/phone_paths.h"
#include "living/kit/privacy_filter.h"
#include "living/kit/route_registry.h"
#include "living/kit/v07_frame.h"
#include "server/desktop.h"
#include "server/request_helpers.h"

#include <chrono>

namespace velkin {

namespace {

using namespace std::chrono_literals;

constexpr std::string_view kWorks = "revisitable_works";
constexpr auto kRevisitLimit = 3s;
// The family's section holds a view of this path, so it lives as long as the family.
const std::string kDeliveredSharesPath = pathWithLimit(kSharesPath, 60);

// The works are a list in every read reply, the failures' included.
void alwaysAWorksList(Json& reply, const Json*) {
  // operator[] creates a null member when there is none, so a missing value and one of the wrong
  // kind both end as [].
  Json& works = reply[std::string(kWorks)];
  if (!works.is_array()) works = Json::array();
}

// The write part names no path and no checks, because handleSuggestions supplies both. The works
// section uses fromDocument, since its collector needs the whole reply, with `ok` and `data`. The
// table must stay below kDeliveredSharesPath, as objects in one file are initialised in order of
// definition.
const V07Family kWardrobePocket = {
    .pattern = "/api/v07/wardrobe-pocket",
    .tag = "WARDROBE_POCKET",
    .member = "wardrobe",
    .scrub = scrubPartnerWardrobe,
    .read = {.phonePath = kHomeWardrobePath,
             .sections = {{.member = "pocket", .phonePath = kPocketListsPath, .scrub = scrubPartnerPocketLists},
                          {.member = kWorks,
                           .phonePath = kDeliveredSharesPath,
                           .fromDocument = collectRevisitableDeliveredWorks}},
             .finish = alwaysAWorksList},
    .write = V07DrawerWrite{.limit = 4s,
                            .rejectedCode = "POCKET_SUGGESTIONS_REJECTED",
                            .offline = "日常服务尚未启动，暂时无法保存想试小建议",
                            .notDeployed = "当前运行环境尚未启用随身清单接口",
                            .failed = "保存想试建议失败，请稍后重试"},
};

void serveWorkRevisit(Desktop& desk, const Request& r, ReplyWriter& w) {
  // The probe precedes the id check, so with the service down even a request with bad ids gets the
  // offline sentence.
  if (!desk.phone().dayServiceUp(kDayProbeLimit)) {
    return writePartnerV07JSON(w, 200, Json{{"ok", false}, {"reason", "日常服务尚未启动，暂时无法读取作品版本"}});
  }
  const WorkRevisitIds ids = workRevisitIdsOf(r);
  if (const auto refused = workRevisitIdsRefusal(ids)) {
    return writePartnerV07JSON(w, 200, Json{{"ok", false}, {"reason", *refused}});
  }
  writePartnerV07JSON(w, 200, workRevisitAnswer(desk.phone().phoneGetJSON(workRevisitPhonePath(ids), kRevisitLimit)));
}

void handleSuggestions(Desktop& desk, const Request& r, ReplyWriter& w, std::size_t cap) {
  servePartnerCardsPost<PocketSuggestionsBody>(desk, r, w, cap, kWardrobePocket, kPocketListsPath,
                                               rebuildPocketSuggestionsRequest);
}

}  // namespace

void bindWardrobePocketRoute(PartnerRouteBindings& bindings) {
  // Looked up once at binding and captured by value, because this local is gone by the time a
  // request arrives.
  const std::size_t cap = partnerRouteBodyCap(kWardrobePocket.pattern);
  bindings.bind(kWardrobePocket.pattern, [cap](Desktop& desk, const Request& r, ReplyWriter& w) {
    // The revisit must be caught before the frame, which would otherwise answer this GET with the
    // overview.
    if (r.method == "GET" && isWorkRevisitRead(r)) return serveWorkRevisit(desk, r, w);
    if (r.method == "POST") return handleSuggestions(desk, r, w, cap);
    serveV07Family(desk, r, w, kWardrobePocket, cap);
  });
}

}  // namespace velkin
