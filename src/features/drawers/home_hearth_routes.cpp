/*
 * Describes the home-hearth route to the v07 frame as one table: a read that joins the reunion
 * anchor, the recipes and the tentative plans, and a write that picks one of five operations by
 * the body's kind member. The frame does the fetching and sending; the code here adds the
 * sentences shown to the partner and one extra check for recipes. Recipes have no cut of their own
 * on reading, while plans pass through scrubPartnerTentativePlans.
 */
#include "features/drawers/home_hearth_routes.h"

#include "common/text.h"
#include "features/drawers/home_drawer_scrub.h"
#include "living/kit/phone_paths.h"
#include "living/kit/v07_frame.h"

#include <chrono>

namespace velkin {

namespace {

using namespace std::chrono_literals;

// Given by the check and by the recipe fields alike, so a card lacking its name, its memo or both
// gets one and the same sentence.
constexpr std::string_view kNeedsRecipeNameAndMemo = "请填写菜谱或夜茶的名称与做法备忘";
constexpr std::string_view kNeedsPlanAndWindow = "改期需要指定条目与新的时间窗备注";
// Shared by proposing and rescheduling; the 40 in the sentence has to match the limit of both
// window_note fields.
constexpr std::string_view kWindowNoteTooLong = "时间备注请控制在 40 字以内";

// A recipe card needs both its name and its memo before either length counts.
std::optional<PartnerRefusal> requireRecipeNameAndMemo(const V07Call& call, Json& /*upstream*/) {
  // Both texts are trimmed first, so a memo of spaces counts as missing. A title of 50 characters
  // with a blank memo gets this sentence, not the one about the 40-character limit. The refusal
  // goes out with status 200.
  if (trimmed(jsonString(call.body, "title")).empty() || trimmed(jsonString(call.body, "memo")).empty()) {
    return partnerRefusal(200, kNeedsRecipeNameAndMemo);
  }
  return std::nullopt;
}

// An operation without a phonePath of its own uses the write's plans path: drop_plan, propose_plan
// and reschedule_plan do, while upsert_recipe and capture_reunion name theirs. The limits spelled
// out in the sentences (60, 40, 240) have to change together with the numbers beside them.
const V07Family kHomeHearth = {
    .pattern = "/api/v07/home-hearth",
    .tag = "HOME_HEARTH",
    .member = "reunion",
    .read = {.phonePath = kHomeReunionAnchorPath,
             .sections = {{"recipes", kHomeRecipesPath, nullptr},
                          {"plans", kHomeTentativePlansPath, scrubPartnerTentativePlans}}},
    .write = V07DrawerWrite{.phonePath = kHomeTentativePlansPath,
                            .limit = 4s,
                            .ops = {{.name = "drop_plan",
                                     .fields = {v07Text("plan_id", 0, v07Sentence("缺少要放下的暂定项编号"))},
                                     .action = "drop"},
                                    {.name = "propose_plan",
                                     .fields = {v07Text("title", 60, v07Sentence("请写下想约的暂定小事"))
                                                    .refusingLonger(v07Sentence("小约定标题请控制在 60 字以内")),
                                                v07Text("window_note", 40, v07Sentence(kWindowNoteTooLong))
                                                    .optional()
                                                    .refusingLonger(v07Sentence(kWindowNoteTooLong))},
                                     .action = "propose",
                                     .actorKey = "proposer"},
                                    {.name = "upsert_recipe",
                                     .fields = {v07Text("title", 40, v07Sentence(kNeedsRecipeNameAndMemo))
                                                    .refusingLonger(v07Sentence("名称请控制在 40 字以内")),
                                                v07Text("memo", 240, v07Sentence(kNeedsRecipeNameAndMemo))
                                                    .refusingLonger(v07Sentence("做法或口味备忘请控制在 240 字以内")),
                                                v07Text("recipe_id", 0, v07Sentence(kNeedsRecipeNameAndMemo)).optional()},
                                     .action = "upsert",
                                     .actorKey = "author_side",
                                     .phonePath = kHomeRecipesPath,
                                     .check = requireRecipeNameAndMemo},
                                    {.name = "capture_reunion", .action = "capture", .phonePath = kHomeReunionAnchorPath},
                                    {.name = "reschedule_plan",
                                     .fields = {v07Text("plan_id", 0, v07Sentence(kNeedsPlanAndWindow)),
                                                v07Text("window_note", 40, v07Sentence(kNeedsPlanAndWindow))
                                                    .refusingLonger(v07Sentence(kWindowNoteTooLong))},
                                     .action = "reschedule"}},
                            .record = {"kind", "plan_id", "title", "window_note", "memo", "recipe_id"},
                            .selector = "kind",
                            .unknownOpCode = "UNKNOWN_HEARTH_KIND",
                            .rejectedCode = "HOME_HEARTH_REJECTED",
                            .offline = "日常服务尚未启动，暂时无法保存",
                            .notDeployed = "当前运行环境尚未启用该居家接口",
                            .failed = "保存失败，请稍后重试"},
};

}  // namespace

void bindHomeHearthRoute(PartnerRouteBindings& bindings) { bindV07Family(bindings, kHomeHearth); }

}  // namespace velkin
