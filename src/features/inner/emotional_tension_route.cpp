/*
 * Describes the emotional tension module to the /api/v07 frame as one table: where to read and
 * write, which operations a partner may send, which are refused, and the sentences for each
 * failure. The functions here are not called by the table's users directly; they are stored in it
 * as hooks that rewrite a request already rebuilt from its allowed fields. Reads and writes use
 * the same phone path. Adding an operation means adding a row in operations(), and a name belongs
 * either there or in subjectOnly, not in both.
 */
#include "features/inner/emotional_tension_route.h"

#include "features/inner/view/emotional_tension_view.h"
#include "living/kit/phone_paths.h"
#include "living/kit/v07_frame.h"

namespace velkin {

namespace {

// The failure of a rule that only shapes what it sends.
constexpr V07Fail kNeverRefused = v07Code("EMOTIONAL_TENSION_REJECTED");
constexpr int kCueRunes = 200;

// The day service's older vocabulary: the thought stamped with actor instead of by.
Json thoughtWithActor(const Json& rebuilt) {
  // Built anew rather than edited, so `by` and anything else in the rebuilt request stay behind. A
  // thought with cue "hi" becomes {action, actor, cue "hi"}; one without a cue has just the first
  // two members.
  Json older{{"action", "thought_of_him"}, {"actor", "partner"}};
  if (const auto cue = rebuilt.find("cue"); cue != rebuilt.end()) older["cue"] = *cue;
  return older;
}

// The finishing step of comfort_low_mood: QUIET_COMPANY is accepted from the partner but goes out
// as LEAVE_BE, and any other kind passes unchanged. The comparison is exact, so it relies on the
// field being declared upperCased. Returning nullopt means that this step refuses nothing.
std::optional<PartnerRefusal> quietCompanyLeavesBe(const V07Call&, Json& upstream) {
  if (upstream["attempt_kind"] == "QUIET_COMPANY") upstream["attempt_kind"] = "LEAVE_BE";
  return std::nullopt;
}

std::vector<V07InnerOp> operations() {
  // Shared by both fields of respond_favor, so a bad favor_id and a bad decision give the same
  // sentence.
  const V07Fail favour = v07Sentence("请选择要回应的小忙与决定");
  // Designated initializers must follow the order in which the members are declared, and a member
  // left out takes its default; partner_arrive, for example, names no actorKey.
  return {
      {.name = "respond_favor",
       .fields = {v07Text("favor_id", 0, favour), v07Text("decision", 0, favour).upperCased()},
       .actorKey = "actor"},
      {.name = "partner_arrive", .fields = {v07Bool("partner_urgent", kNeverRefused).ignoringNonBoolean().orFalse()}},
      {.name = "thought_of_you",
       .fields = {v07Text("cue", kCueRunes, kNeverRefused).orFrom({"note", "text"}).optional()},
       .action = "thought_of_him",
       .actorKey = "by",
       .olderForm = {.triggers = {"INVALID_FIELDS"}, .form = thoughtWithActor}},
      {.name = "comfort_low_mood",
       .fields = {v07Text("attempt_kind", 0, kNeverRefused).upperCased().orDefault("CHEER_UP"),
                  v07Text("note", 0, kNeverRefused).optional()},
       .actorKey = "actor",
       .finish = quietCompanyLeavesBe},
      {.name = "partner_ask_whats_new", .actorKey = "actor"},
      {.name = "set_interaction_context",
       .fields = {v07Bool("partner_present", kNeverRefused).ignoringNonBoolean().optional(),
                  v07Bool("partner_urgent", kNeverRefused).ignoringNonBoolean().optional()}},
      {.name = "attempt_apology_or_gift_repair",
       .fields = {v07Text("rupture_id", 0, v07Sentence("请指定要回应的分歧事件")),
                  v07Text("attempt_kind", 0, kNeverRefused).upperCased().orDefault("APOLOGY"),
                  v07Text("note", 0, kNeverRefused).optional()},
       .actorKey = "actor"},
  };
}

}  // namespace

const V07Family& emotionalTensionFamily() {
  // Built on the first call and kept until the program ends, so the reference handed out stays
  // valid for the routes bound to it.
  static const V07Family family = {
      .pattern = "/api/v07/emotional-tension",
      .tag = "EMOTIONAL_TENSION",
      .member = "tension",
      .scrub = scrubPartnerEmotionalTension,
      .read = {.phonePath = kEmotionTensionPath},
      .write = V07InnerWrite{.phonePath = kEmotionTensionPath,
                             .ops = operations(),
                             .subjectOnly = {"open_rupture", "note_friction", "respond_offer", "withdraw_favor", "complete_sleep",
                                             "let_go_rupture", "add_missing_note", "decide_obligation", "dissolve_friction",
                                             "drop_missing_note", "ask_partner_favor", "complete_deadline", "declare_need_space",
                                             "share_missing_note", "lift_low_mood_by_self", "record_behavior_change",
                                             "configure_instance_seed", "acknowledge_low_mood_once", "upsert_schedule_obligation"},
                             .subjectOnlyRefusal = {.code = "SUBJECT_EMOTION_AUTONOMY_FORBIDDEN",
                                                    .detail = "日程去留、生不生气以及认不认可实际行动改变，都由{p}自己说了算，伴侣端不能代填哦"},
                             .offline = "日常后台未启动，暂时无法同步情绪与心事状态",
                             .notDeployed = "当前运行环境尚未部署 0.3 情绪脾气与日常张力接口",
                             .failed = "同步情绪与心事状态失败，请稍后重试",
                             .reasons = {{"FAVOR_NOT_FOUND_OR_EXPIRED", "这件小忙已经自然翻篇或过期啦，完全不用放在心上"}},
                             .successMembers = {"reason_code"}},
  };
  return family;
}

}  // namespace velkin
