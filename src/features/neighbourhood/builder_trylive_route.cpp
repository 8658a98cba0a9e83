#include "features/neighbourhood/builder_trylive_route.h"

#include "features/neighbourhood/builder_trylive_request.h"
#include "features/neighbourhood/builder_trylive_scrub.h"
#include "features/neighbourhood/v04_reading.h"
#include "living/kit/phone_paths.h"
#include "living/kit/v07_frame.h"

namespace velkin {

namespace {

using namespace std::chrono_literals;

constexpr int kIDRunes = 64;
constexpr int kProseRunes = 800;

std::optional<PartnerRefusal> injections(const V07Call& call, Json& upstream) {
  return applyRule(trialInjections(call.body), upstream);
}

std::optional<PartnerRefusal> edges(const V07Call& call, Json& upstream) {
  return applyRule(blockedEdges(call.body), upstream);
}

// An id the day service takes when there is one: a string cut to 64, sent when not empty (a
// non-string reads as empty). Such a rule only shapes what it sends: its code is never answered.
V07Field optionalID(std::string_view name) {
  return v07Text(name, kIDRunes, v07Code("V04_BUILDER_TRYLIVE_REJECTED")).optional();
}

std::vector<V07V03V04Op> operations() {
  return {
      {.name = "run_trylive_hour",
       .fields = {v07Enum("preset_id",
                          {"go_out_and_return", "yard_rain_rescue", "public_notice_and_borrow", "quiet_desk_afternoon"},
                          v07Code("INVALID_TRYLIVE_PRESET"))},
       .finish = injections},
      {.name = "inspect_why_changed",
       .fields = {v07Enum("object_id", {"crafted_box", "linen_cloth", "porch_plant", "shared_ruler", "public_notice"},
                          v07Code("INVALID_INSPECT_OBJECT_ID"))}},
      // The prose is `prose`, else (when that is blank or no text) `scene_prose`; sent as prose.
      {.name = "check_scene_prose_gaps",
       .fields = {v07Text("prose", kProseRunes, v07Code("EMPTY_SCENE_PROSE")).orFrom({"scene_prose"}),
                  optionalID("place_id")}},
      {.name = "audit_routes_or_rehearse", .fields = {optionalID("route_id")}, .finish = edges},
      {.name = "preview_world_modification",
       .fields = {v07Enum("mod_kind", {"move_bench", "block_route", "delete_place"}, v07Code("INVALID_MOD_KIND")),
                  v07Text("target_id", kIDRunes, v07Code("EMPTY_MOD_TARGET_ID")), optionalID("to_place_id")}},
  };
}

}  // namespace

const V07Family& builderTryLiveFamily() {
  static const V07Family family = {
      .pattern = "/api/v07/v04-builder-trylive",
      .tag = "V04_BUILDER_TRYLIVE",
      .member = "builder",
      .scrub = scrubPartnerV04BuilderTryLive,
      .read = v04Reading(kV04BuilderTryLivePath),
      .write = V07V03V04Write{.phonePath = kV04BuilderTryLivePath,
                              .limit = 5s,
                              .ops = operations(),
                              .keyPrefix = "v04bt-",
                              .notDeployed = "当前运行环境尚未部署或暂不可达 0.4 试住与体检接口"},
  };
  return family;
}

}  // namespace velkin
