/*
 * Describes the autonomy-rhythm endpoint as one static family record for the v07 frame. The body
 * is first typed by readAutonomyRhythmRequest, then the field rules of the chosen operation check
 * it and fill the upstream request. Two operations have a last step on that request: stampSession
 * adds the conversation, and requireOnePreference refuses an update without content.
 */
#include "features/inner/autonomy_rhythm_route.h"

#include "conversation/talk/talk_routes.h"
#include "features/inner/autonomy_rhythm_request.h"
#include "features/inner/view/autonomy_rhythm_view.h"
#include "living/kit/phone_paths.h"
#include "living/kit/v07_frame.h"

namespace velkin {

namespace {

constexpr std::string_view kAtLeastOnePreference = "请至少选择一项要更新的自主节律偏好";
// Shared by the two refusal codes CAPABILITY_REQUIRED and REFUSAL_LOCKED_FIRM, so the partner
// reads the same answer for both.
constexpr std::string_view kRefusalHolds = "{p}已经明确决定不帮这件事了，软磨硬泡也不会改口哦";

// The failure of a rule that cannot fail: the record has already typed the member.
constexpr V07Fail kTypedByTheRecord = v07Code("BAD_JSON");

std::optional<PartnerRefusal> stampSession(const V07Call& call, Json& upstream) {
  // The session comes from the desk and not from the body, so a client cannot choose which
  // conversation its turn is evaluated against.
  upstream["session_id"] = turnSessionID(call.desk);
  return std::nullopt;
}

std::optional<PartnerRefusal> requireOnePreference(const V07Call& call, Json& upstream) {
  // Counts members instead of naming the preferences, which relies on the request holding just one
  // other member, the operation itself. With only thread_hold_min 45 given the size is 2 and the
  // update goes on; with no preference it is 1 and is refused. Another fixed member in the request
  // would defeat this test.
  if (upstream.size() > 1) return std::nullopt;
  return partnerRefusal(200, call.sentence(kAtLeastOnePreference));
}

std::vector<V07InnerOp> operations() {
  // Each preference is optional by itself, so the rule that one must be present can only be
  // checked in the finish step, after the fields are gathered. A value out of range is refused
  // with its own sentence, as with away_delay_minutes 500 against the limit of 480.
  return {
      {.name = "urgent_knock", .fields = {v07Text("msg_id", 0, v07Sentence("请指定要急事敲门的待回消息编号"))}},
      {.name = "evaluate_turn",
       .fields = {v07Text("user_text", 0, v07Sentence("请输入要试测的一句话")), v07Bool("urgent", kTypedByTheRecord).orFalse()},
       .finish = stampSession},
      {.name = "update_preferences",
       .fields = {v07Enum("pace_mode", {"natural_async", "immediate_only"},
                          v07Sentence("回信节律模式仅支持 natural_async 或 immediate_only"))
                      .optional(),
                  v07Integer("away_delay_minutes", 15, 480,
                             v07Sentence("忙时/出门延迟回信时长请在 15 ~ 480 分钟（8 小时）之间"))
                      .optional(),
                  v07Integer("thread_hold_min", 5, 120, v07Sentence("未说完话题余温时长请在 5 ~ 120 分钟之间")).optional(),
                  v07Bool("spontaneous_pivot_enabled", kTypedByTheRecord).optional(),
                  v07Integer("pivot_cooldown_min", 15, 240, v07Sentence("突然改画风冷却时长请在 15 ~ 240 分钟之间"))
                      .optional(),
                  v07Enum("anti_errand_firmness", {"firm", "gentle_firm"},
                          v07Sentence("不当工具人边界档位仅支持 firm 或 gentle_firm"))
                      .optional()},
       .finish = requireOnePreference},
      {.name = "wave_off_retracted", .fields = {v07Text("thread_id", 0, kTypedByTheRecord).optional()}},
      {.name = "claim_ready_messages"},
      {.name = "clear_delivered_messages"},
  };
}

}  // namespace

const V07Family& autonomyRhythmFamily() {
  // The names in operations() must match what the day service knows, and the limits there must
  // match the numbers in their sentences, since the two are written separately.
  static const V07Family family = {
      .pattern = "/api/v07/autonomy-rhythm",
      .tag = "AUTONOMY_RHYTHM",
      .member = "rhythm",
      .scrub = scrubPartnerAutonomyRhythm,
      .read = {.phonePath = kAutonomyRhythmPath},
      .write = V07InnerWrite{.phonePath = kAutonomyRhythmPath,
                             .ops = operations(),
                             .offline = "日常服务尚未启动，暂时无法调整对话节律或敲门提醒",
                             .notDeployed = "当前运行环境尚未部署自主边界与对话节律接口",
                             .failed = "同步对话节律状态失败，请稍后重试",
                             .reasons = {{"PENDING_INBOX_FULL", "手机上待回的消息已满 8 条，等{p}忙完看一眼手机再发吧"},
                                         {"CAPABILITY_REQUIRED", kRefusalHolds},
                                         {"REFUSAL_LOCKED_FIRM", kRefusalHolds}},
                             .readRecord = readAutonomyRhythmRequest,
                             .opSource = V07OpSource::OpOnly},
  };
  return family;
}

}  // namespace velkin
