/*
 * Declares the ecology proxy for the v07 frame: which operations the partner may send, how each is
 * checked and rebuilt, and which are refused as the companion's own. The hooks above the table
 * share one shape: they take the call and the upstream request, may change the request, and return
 * a refusal or nullopt to go on. The rules themselves live in ecology_request, and the hooks only
 * bind them to the frame. The quota operation also has an effect on this side, since it writes the
 * desktop's own quiet hours.
 */
#include "features/neighbourhood/ecology_route.h"

#include "conversation/profile/proactive_config.h"
#include "features/neighbourhood/ecology_request.h"
#include "features/neighbourhood/view/everyday_town_scrub.h"
#include "living/kit/partner_field_checks.h"
#include "living/kit/phone_paths.h"
#include "living/kit/v07_frame.h"
#include "server/desktop.h"

namespace velkin {

namespace {

// Also a key in the family's reasons table, so code and sentence must stay paired there.
constexpr std::string_view kStipendRefusal = "INVALID_STIPEND_AMOUNT";
constexpr std::string_view kStipendSentence = "单笔资助金额需在合理日常范围内";
// The day service's refusal of fields it does not know, which asks for the older form.
constexpr std::string_view kFieldsRefused = "INVALID_FIELDS";
constexpr int kIDRunes = 96;
constexpr int kNoteRunes = 200;

// Builds its refusal by hand instead of through applyRule so that it can carry the sentence for
// the partner. On success the integer is written upstream, so an amount given as "3000" leaves as
// the number 3000.
std::optional<PartnerRefusal> stipendAmount(const V07Call& call, Json& upstream) {
  const std::optional<std::int64_t> cents = stipendAmountCents(call.body);
  if (!cents) {
    return PartnerRefusal{.status = 400,
                          .reason = std::string(kStipendSentence),
                          .error = std::string(kStipendRefusal),
                          .reasonCode = std::string(kStipendRefusal)};
  }
  upstream["amount_cents"] = *cents;
  return std::nullopt;
}

// Both ids are optional fields, so neither refuses when missing; this step demands at least one.
// It looks at the rebuilt request, where an id counts only if its field rule kept it. That also
// ensures olderWithdrawStipend has an id to copy.
std::optional<PartnerRefusal> someStipendID(const V07Call&, Json& upstream) {
  if (upstream.contains("stipend_id") || upstream.contains("escrow_id")) return std::nullopt;
  return applyRule(RuleOutcome::refused("MISSING_STIPEND_ID"), upstream);
}

std::optional<PartnerRefusal> fromPartnerDesktop(const V07Call&, Json& upstream) {
  // The page may use either name, but only external_link goes upstream.
  if (upstream["category"] == "shared_link") upstream["category"] = "external_link";
  // Set here and not read from the page, so the page cannot choose the source.
  upstream["source"] = "partner_desktop";
  return std::nullopt;
}

// The operation lists no fields, so its settings come straight from the body through this rule.
std::optional<PartnerRefusal> outboundQuota(const V07Call& call, Json& upstream) {
  return applyRule(outboundQuotaRequest(call.body), upstream);
}

// The desktop's own quiet hours follow the request before the day service hears of it.
std::optional<PartnerRefusal> keepQuietHoursInStep(const V07Call& call, Json& upstream) {
  // Reads the upstream request, so outboundQuota must have filled it first; the times are then
  // already in "HH:MM" form. A request that changes only caps or channels leaves the desktop's
  // config alone.
  const QuietHoursChange change = quietHoursChangeOf(upstream);
  if (!change.any()) return std::nullopt;
  (void)updateProactiveConfig(call.desk.appDataDir(), [&change](ProactiveConfig& cfg) {
    // Only the ends given are written: a start of "22:30" alone keeps the configured end.
    if (change.start) cfg.quietStart = *change.start;
    if (change.end) cfg.quietEnd = *change.end;
  });
  return std::nullopt;
}

V07Field note(V07Fail never) { return v07Text("note", kNoteRunes, never).optional(); }

// Each entry names its fields and, where these are not enough, a check or finish hook. The stipend
// and quota operations take their main values from the body in the check, while the finish hooks
// work on members already in the upstream request. An older form is tied to INVALID_FIELDS alone,
// so other refusals do not call for it. olderOutboundQuota may give null, when the request holds
// nothing the older form can express.
std::vector<V07V03V04Op> operations() {
  const V07Fail never = v07Code("V03_ECOLOGY_REJECTED");  // a rule that only shapes what it sends
  return {
      {.name = "offer_stipend", .fields = {note(never)}, .keyPrefix = "stipend", .check = stipendAmount},
      {.name = "offer_item_gift",
       .fields = {v07Text("item_label_cn", 60, v07Code("MISSING_ITEM_LABEL")).asOneLine(),
                  v07Enum("item_kind",
                          {"tool", "paper", "decor", "snack", "drink", "vessel", "everyday", "keepsake", "ingredient",
                           "prepared_food", "craft_material"},
                          v07Code("INVALID_ITEM_KIND"))
                      .orDefault("keepsake")
                      .refusingNonString(),
                  v07Text("target_zone_id", 80, v07Code("INVALID_TARGET_ZONE"))
                      .orDefault("desk_surface")
                      .refusingNonString()
                      .refusingWhen(v08MatterIDLooksPrivate),
                  v07Integer("estimated_jpy", 0, 100'000, v07Code("INVALID_ESTIMATED_JPY")).optional(),
                  note(never).asOneLine()},
       .keyPrefix = "itemgift",
       .check = refuseForbiddenFields},
      {.name = "offer_sick_care",
       .fields = {v07Enum("care_kind", {"fever_patch", "quiet_check", "tuck_blanket", "warm_porridge"},
                          v07Code("INVALID_CARE_KIND")),
                  note(never)}},
      {.name = "withdraw_stipend",
       .fields = {v07Text("stipend_id", kIDRunes, never).optional(), v07Text("escrow_id", kIDRunes, never).optional(),
                  v07Text("operation_key", kIDRunes, never).optional()},
       .finish = someStipendID,
       .olderForms = {{.triggers = {kFieldsRefused}, .form = olderWithdrawStipend}}},
      {.name = "ack_outbound_read",
       .fields = {v07Text("outbound_id", kIDRunes, v07Code("EMPTY_DELIVERY_ID")).orFrom({"delivery_id"})}},
      {.name = "push_external_fact",
       .fields = {v07Enum("category",
                          {"weather", "calendar", "rss_feed", "web_feed", "solar_term", "external_link",
                           "calendar_reminder", "shared_link"},
                          v07Code("INVALID_FACT_CATEGORY")),
                  v07Text("summary", 280, v07Code("EMPTY_FACT_SUMMARY"))},
       .finish = fromPartnerDesktop},
      {.name = "withdraw_item_gift",
       .fields = {v07Text("gift_id", kIDRunes, v07Code("MISSING_GIFT_ID")).orFrom({"escrow_id"})},
       .keyPrefix = "itemgift-wd",
       .check = refuseForbiddenFields},
      {.name = "configure_outbound_quota",
       .check = outboundQuota,
       .finish = keepQuietHoursInStep,
       .olderForms = {{.triggers = {kFieldsRefused}, .form = olderOutboundQuota}}},
  };
}

}  // namespace

// A new operation belongs either in operations() or in subjectOnly; no name is in both now. Some
// names are close: configure_outbound_quota is the partner's, configure_outbound_gate is refused.
// The three amount codes map to the sentence stipendAmount uses, so the partner reads the same
// words whether the amount is refused here or by the day service.
const V07Family& ecologyFamily() {
  // operations() runs once, on the first call, and every later call returns the same object.
  static const V07Family family = {
      .pattern = "/api/v07/v03-ecology",
      .tag = "V03_ECOLOGY",
      .member = "ecology",
      .scrub = scrubPartnerV03Ecology,
      .read = {.codes = V07UnavailableReadCode{}, .phonePath = kV03EcologyPath, .alsoAsData = true},
      .write = V07V03V04Write{.phonePath = kV03EcologyPath,
                              .ops = operations(),
                              .subjectOnly = {"accept_stipend", "decide_stipend", "decline_stipend", "accept_item_gift",
                                              "decide_item_gift", "decline_item_gift", "set_savings_goal", "spend_wallet",
                                              "deliberate_budget", "deliberate_purchase", "complete_job", "complete_independent_work",
                                              "trigger_illness", "advance_illness", "advance_illness_recovery",
                                              "record_strain_or_rest", "ingest_raw_payload", "send_outbound_message",
                                              "attempt_proactive_outbound", "configure_outbound_gate", "configure_living_floor"},
                              .subjectOnlyRefusal = {.code = "SUBJECT_ECOLOGY_AUTONOMY_FORBIDDEN",
                                                     .detail = "独立收支拍板、病程演进与外发网关控制属于{p}自己的自主域，伴侣端不能代为操控"},
                              .notDeployed = "当前运行环境尚未部署或暂不可达 0.3 现实生态接口",
                              .reasons = {{"INVALID_AMOUNT", kStipendSentence},
                                          {"AMOUNT_OUT_OF_RANGE", kStipendSentence},
                                          {"INVALID_STIPEND_AMOUNT", kStipendSentence},
                                          {"STIPEND_CAP_EXCEEDED", "今日资助托管次数或金额已达温和上限，明天再留吧"},
                                          {"SICK_CARE_COOLDOWN", "刚刚已经送过照料小物啦，先让{p}安静歇一会儿吧"},
                                          {"EXTERNAL_FACT_RATE_LIMITED", "今天分享的外部小见闻已经够丰富啦，晚点再聊吧"},
                                          {"TRANSACTIONAL_FUNDING_FORBIDDEN", "资助与陪伴完全独立，不能附带条件或交换要求"}}},
  };
  return family;
}

}  // namespace velkin
