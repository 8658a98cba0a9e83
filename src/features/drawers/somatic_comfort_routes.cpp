/*
 * Describes the somatic comfort route as one table for the shared v07 frame: which documents to
 * read, how to check a care action and which sentences answer a failure. The drink and cushion
 * checks both come down to careRequest, which compares trimmed strings with fixed words. A check
 * either returns a refusal or fills `upstream` and returns nullopt.
 */
#include "features/drawers/somatic_comfort_routes.h"

#include "common/text.h"
#include "living/kit/phone_paths.h"
#include "living/kit/v07_frame.h"

#include <algorithm>
#include <chrono>
#include <initializer_list>

namespace velkin {

namespace {

using namespace std::chrono_literals;

using Words = std::initializer_list<std::string_view>;

bool oneOf(std::string_view word, Words words) { return std::find(words.begin(), words.end(), word) != words.end(); }

// One slot's request: the op, then for an offer its kind (with the slot's default) and position.
std::optional<PartnerRefusal> careRequest(const V07Call& call, Json& upstream, std::string_view slot, Words kinds,
                                          std::string_view defaultKind, std::string_view kindCode) {
  const std::string op = trimmed(jsonString(call.body, "op"));
  // A withdrawal returns before kind and position are read, so wrong words in them neither refuse
  // it nor travel on.
  if (op == "withdraw") {
    upstream = Json{{"action", "withdraw"}, {"slot", slot}};
    return std::nullopt;
  }
  if (op != "offer") return partnerRefusal(400, "UNKNOWN_SOMATIC_OP");
  std::string kind = trimmed(jsonString(call.body, "kind"));
  // The drink slot passes an empty default, so a blank kind stays blank, matches no word and is
  // refused. For the cushion the same blank becomes "floor_cushion".
  if (kind.empty()) kind = defaultKind;
  if (!oneOf(kind, kinds)) return partnerRefusal(400, kindCode);
  std::string position = trimmed(jsonString(call.body, "position"));
  if (position.empty()) position = "hand_side";
  if (!oneOf(position, {"hand_side", "desk_side"})) return partnerRefusal(400, "CARE_POSITION_INVALID");
  // The object is built afresh: the slot comes from the calling check and actor_side is fixed, so
  // the body cannot choose either here.
  upstream = Json{{"action", "offer"}, {"slot", slot}, {"kind", kind}, {"actor_side", "partner"}, {"position", position}};
  return std::nullopt;
}

std::optional<PartnerRefusal> drinkRequest(const V07Call& call, Json& upstream) {
  return careRequest(call, upstream, "drink", {"warm_water", "hot_tea"}, "", "DRINK_KIND_INVALID");
}

std::optional<PartnerRefusal> cushionRequest(const V07Call& call, Json& upstream) {
  return careRequest(call, upstream, "cushion", {"floor_cushion"}, "floor_cushion", "CUSHION_KIND_INVALID");
}

// The selector is `slot`, so the names under `ops` are slot values, and the body's own `op` is
// left to careRequest. A new slot needs an entry there and a check beside drinkRequest and
// cushionRequest.
const V07Family kSomaticComfort = {
    .pattern = "/api/v07/somatic-comfort",
    .tag = "SOMATIC_COMFORT",
    .member = "somatic",
    .read = {.phonePath = kBodySomaticPath,
             .sections = {{"garment_window", kBodyGarmentWindowPath, nullptr},
                          {"care", kBodyCareOfferingPath, nullptr}}},
    .write = V07DrawerWrite{.phonePath = kBodyCareOfferingPath,
                            .limit = 4s,
                            .ops = {{.name = "drink", .check = drinkRequest}, {.name = "cushion", .check = cushionRequest}},
                            .record = {"op", "slot", "kind", "position"},
                            .selector = "slot",
                            .unknownOpCode = "CARE_SLOT_INVALID",
                            .rejectedCode = "SOMATIC_CARE_REJECTED",
                            .offline = "日常服务尚未启动，暂时无法递上照顾",
                            .notDeployed = "当前运行环境尚未启用桌边照顾接口",
                            .failed = "操作失败，请稍后重试",
                            .reasons = {{"SUBJECT_HAS_TOUCHED", "{p}已经碰过这份照顾，不能再撤回啦"},
                                        {"LOCAL_POSITION_UNSTABLE", "{p}正在走动途中，等停稳再递给{p}吧"},
                                        {"NO_DECLARED_DESK_SURFACE", "{p}当前所在位置没有书桌台面，已改为手边可用范围"},
                                        {"LOCAL_POSITION_UNREADABLE", "当前位置尚未同步，请稍后再试"},
                                        {"CARE_SLOT_LOCKED_BY_SUBJECT", "{p}已经拿在手里或正在使用，先别替换啦"}}},
};

}  // namespace

// Call this from ordinary start-up code, not from another file's static initialiser, where
// kSomaticComfort might not have been built yet.
void bindSomaticComfortRoute(PartnerRouteBindings& bindings) { bindV07Family(bindings, kSomaticComfort); }

}  // namespace velkin
