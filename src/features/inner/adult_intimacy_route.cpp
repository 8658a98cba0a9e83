/*
 * Describes the adult-intimacy endpoint as one static family record that the v07 frame reads: the
 * rows of the operation table, the refusal texts by code, and a few hooks. A call meets
 * refuseMoneyOrGift on its body, then the check of its row, and then has its request built by
 * rebuild. When the day service refuses, finishRefusal adjusts the refusal after the frame has
 * filled it. The hooks keep no state of their own and work from their arguments, the operation
 * table and the clock.
 */
#include "features/inner/adult_intimacy_route.h"

#include "common/clock.h"
#include "common/text.h"
#include "features/inner/adult_intimacy_request.h"
#include "features/inner/view/adult_intimacy_view.h"
#include "living/kit/phone_paths.h"
#include "living/kit/v07_frame.h"
#include "server/local_deployer.h"

namespace velkin {

namespace {

constexpr std::string_view kNoSceneNow = "当前没有正在进行中的亲密场景";
// The same constant keys the reasons table and the test in finishRefusal, so the sentence and the
// 403 status stay tied to one code. It is the day service's code; refuseMoneyOrGift answers with a
// different reason before anything is sent.
constexpr std::string_view kMoneyOrGiftCode = "MONEY_OR_GIFT_CANNOT_UNLOCK_CONSENT";

std::optional<PartnerRefusal> refuseMoneyOrGift(const V07Call& call) {
  if (!offersMoneyOrGift(call.body)) return std::nullopt;
  return PartnerRefusal{.status = 403,
                        .reason = "MONETIZED_OR_GIFT_CONSENT_FORBIDDEN",
                        .extra = {{"detail", kMoneyOrGiftSentence}}};
}

// Looks at where the request comes from and never at the body, so the request under construction
// is left unnamed. nullopt lets the call go on.
std::optional<PartnerRefusal> onlyFromThisComputer(const V07Call& call, Json&) {
  if (isLocalDeployerRequest(call.desk, call.request)) return std::nullopt;
  return partnerRefusalOf(403, localDeployerRefusal());
}

// The name must be one from adultIntimacyOps(), because the lookup result is dereferenced
// directly; the frame's rows are made from that same table. The clock is read on each rebuild, so
// a default operation key carries the moment of its own request.
Json rebuild(std::string_view op, const Json& body) {
  return adultIntimacyRequest(*findAdultIntimacyOp(op), body, unixNanos());
}

// The reason_code rides along as it came; a permit the day service no longer knows reads as no
// scene, and forbidden codes answer 403.
void finishRefusal(const Json& doc, PartnerRefusal& refusal) {
  const auto code = doc.find("reason_code");
  // The member is set in either case: null tells the client that the day service gave no code.
  refusal.extra["reason_code"] = code == doc.end() ? Json(nullptr) : *code;
  // The prefix includes the colon because an identifier may follow it, which an exact key in the
  // reasons table could not match. "PERMIT_NOT_FOUND:p1" is replaced by the no-scene sentence.
  if (refusal.reason && startsWith(*refusal.reason, "PERMIT_NOT_FOUND:")) refusal.reason = std::string(kNoSceneNow);
  if (code != doc.end() && code->is_string()) {
    const std::string& text = code->get_ref<const std::string&>();
    // The money code does not contain FORBIDDEN and so needs its own comparison, while a code such
    // as "X_FORBIDDEN" is caught by the search. Other codes leave the status as it was.
    if (text == kMoneyOrGiftCode || text.find("FORBIDDEN") != std::string::npos) refusal.status = 403;
  }
}

// The frame's operation rows of the table: who may send it, and its older form.
V07InnerOp frameOp(const AdultIntimacyOp& op) {
  V07InnerOp row{.name = op.name};
  if (op.side == AdultIntimacySide::Deployer) row.check = onlyFromThisComputer;
  switch (op.rule) {
    case AdultIntimacyRule::SetbackFallback:
      row.olderForm = {.triggers = {"ACTION_INVALID", "UNKNOWN_ACTION"}, .form = adultSetbackAsQuery};
      break;
    case AdultIntimacyRule::DisconnectFallback:
      row.olderForm = {.triggers = {"ACTION_INVALID", "UNKNOWN_ACTION"}, .form = adultDisconnectAsPause};
      break;
    case AdultIntimacyRule::ReviewFallback:
      // This older form keeps the action and drops a field, so it waits for the code about fields
      // and not for the ones about an unknown action.
      row.olderForm = {.triggers = {"INVALID_FIELDS"}, .form = adultReviewUnattested};
      break;
    // The remaining rules shape the request while it is built, so they need nothing in the frame's
    // row.
    default:
      break;
  }
  return row;
}

std::vector<V07InnerOp> operations() {
  std::vector<V07InnerOp> rows;
  for (const AdultIntimacyOp& op : adultIntimacyOps()) rows.push_back(frameOp(op));
  return rows;
}

}  // namespace

const V07Family& adultIntimacyFamily() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid. A new operation with a fallback needs its rule handled in frameOp, or its row gets no
  // older form.
  static const V07Family family = {
      .pattern = "/api/v07/adult-intimacy",
      .tag = "ADULT_INTIMACY",
      .member = "intimacy",
      .scrub = scrubPartnerAdultIntimacy,
      .read = {.phonePath = kAdultIntimacyPath},
      .write = V07InnerWrite{.phonePath = kAdultIntimacyPath,
                             .ops = operations(),
                             .subjectOnly = {kAdultIntimacySubjectOnlyOps.begin(), kAdultIntimacySubjectOnlyOps.end()},
                             .subjectOnlyRefusal = {.code = "SUBJECT_PRIVACY_BOUNDARY_FORBIDDEN",
                                                    .detail = "独处隐私与角色内部体验属于{p}自己的私密域，伴侣端不直接操控或窥探"},
                             .offline = "日常后台未启动，暂时无法同步亲密边界设置",
                             .notDeployed = "当前运行环境尚未部署 36B 成年亲密安全接口",
                             .failed = "同步亲密边界状态失败，请稍后重试",
                             .reasons = {{"TALK_NOT_ALLOWED", "需先开启成年确认门并处于室内关门共处状态，才能记录场外亲密沟通"},
                                         {"ADULT_GATE_CLOSED", "尚未开启部署者成年确认门，亲密开关默认保持关闭"},
                                         {"PERMIT_ID_INVALID", kNoSceneNow},
                                         {"SEED_NOT_CONFIRMED", "角色偏好种子仍处于草稿态，需先由部署者确认后才会求交生效"},
                                         {"SCOPE_NOT_PERMITTED", "所选亲密范围不在双方共同开启的偏好交集内"},
                                         {"SUBJECT_UNAVAILABLE", "{p}或伴侣当前睡着、醉酒或身体不适，已按安全边界自动谢绝"},
                                         {"PARTNER_UNAVAILABLE_INTOXICATED", "{p}或伴侣当前睡着、醉酒或身体不适，已按安全边界自动谢绝"},
                                         {"THIRD_PARTY_PRESENT", "检测到第三人在场，已自动拦截亲密场景"},
                                         {"PRIVACY_CONDITION_CHANGED", "当前不在关好门的室内私密空间，无法开启亲密场景"},
                                         {kMoneyOrGiftCode, kMoneyOrGiftSentence}},
                             .opKeepsCase = true,
                             .bodyCheck = refuseMoneyOrGift,
                             .successTexts = {"decision", "safe_output"},
                             .rebuild = rebuild,
                             .finishRefusal = finishRefusal},
  };
  return family;
}

}  // namespace velkin
