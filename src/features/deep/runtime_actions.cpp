/*
 * Checks the partner's runtime and closure actions and rebuilds their fields into new payloads.
 * kActions pairs each action name with a builder that runs its checks on a DeepFields, whose
 * result is the payload or the refusal. The closure actions take a second step: their table
 * entries call buildV02RuntimeClosurePayload, which picks the builder by name and can also be
 * called directly. The order of the calls in a builder matters, as it is the order in which fields
 * are checked.
 */
#include "features/deep/runtime_actions.h"

#include "common/text.h"
#include "features/deep/deep_actions.h"
#include "living/kit/proxy_kit.h"

#include <algorithm>
#include <re2/re2.h>

namespace velkin {

namespace {

constexpr std::string_view kMissing = "MISSING_REQUIRED_FIELDS";
constexpr std::string_view kInvalid = "INVALID_FIELDS";
// Bounds the ids kept from a text, but the elements examined in an array.
constexpr std::size_t kMaxSkillIDs = 32;

// Absent and null count alike as not given; false, zero and an empty string do count as given.
bool given(const Json* value) { return value != nullptr && !value->is_null(); }

// Adds the id cut to 80 characters unless it is blank or already there; false once the list is full.
bool collectSkillID(std::vector<std::string>& ids, std::string_view raw) {
  // The cut comes before the comparison, so two long ids with the same first 80 characters count
  // as one.
  std::string id = v04TruncateRunes(raw, 80);
  if (!id.empty() && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(std::move(id));
  // False as soon as the 32nd id is in, so the caller stops there and does not wait for a 33rd.
  return ids.size() < kMaxSkillIDs;
}

// Sets width only on a match. The full-width comma and semicolon take three bytes in UTF-8 and the
// others one, so the caller cannot assume a step of one.
bool isSkillIDSeparator(std::string_view text, std::size_t at, std::size_t& width) {
  for (const std::string_view separator : {",", ";", "\n", "\xEF\xBC\x8C", "\xEF\xBC\x9B"}) {  // ， ；
    if (text.substr(at, separator.size()) == separator) {
      width = separator.size();
      return true;
    }
  }
  return false;
}

// The end of the text acts as a last separator, so the final piece is collected too. For "a,,b"
// the pieces are "a", an empty one that is skipped, and "b". Once the list is full the rest of the
// text is ignored without a refusal.
std::vector<std::string> skillIDsOfText(std::string_view text) {
  std::vector<std::string> ids;
  std::size_t start = 0;
  for (std::size_t at = 0, width = 0; at <= text.size(); ++at) {
    const bool end = at == text.size();
    if (!end && !isSkillIDSeparator(text, at, width)) continue;
    if (!collectSkillID(ids, text.substr(start, at - start))) break;
    if (end) break;
    start = at + width;
    // One less than the next start, because the loop adds one: in "a，b" the separator is at 1 with
    // width 3, so start is 4 and at goes from 3 to 4.
    at = start - 1;
  }
  return ids;
}

DeepBuild coalesceProbe(Json& body, const DeepCall&) {
  DeepFields f(body);
  f.cut("family", 80, Need::required, kMissing)
      .cut("summary_cn", 240, Need::required, kMissing)
      .boolean("is_control", "INVALID_IS_CONTROL");
  return f.result();
}

DeepBuild setBudgetMode(Json& body, const DeepCall&) {
  DeepFields f(body);
  f.oneOf("mode", 48, WordCase::upper, {"NORMAL", "LOW_BUDGET_CONSERVATION", "DORMANT_NO_COGNITION"},
          "INVALID_BUDGET_MODE")
      .integer("budget_scale_pct", 1, 100, "INVALID_BUDGET_SCALE_PCT")
      .cut("reason_cn", 240, Need::optional, {});
  return f.result();
}

DeepBuild recordCarrierCheck(Json& body, const DeepCall& call) {
  DeepFields f(body);
  std::string model = v02CutField(f.member("model_id"), 160);
  // new_model is read only when model_id leaves nothing after the cut.
  if (model.empty()) model = v02CutField(f.member("new_model"), 160);
  if (model.empty()) return f.fail("MISSING_MODEL_ID").result();
  // Has to stay ahead of the model_id send, which moves the string away.
  if (call.governance) f.send("new_model", model);
  f.send("model_id", std::move(model))
      .cut("carrier_name", 120, Need::optional, {})
      .boolean("preview_available", "INVALID_PREVIEW_AVAILABLE");
  return f.result();
}

DeepBuild packSelectiveSuitcase(Json& body, const DeepCall&) {
  DeepFields f(body);
  f.oneOf("profile_mode", 48, WordCase::lower,
          {"records_only", "records_and_objects", "selective_practice", "full_practice"}, "INVALID_PROFILE_MODE");
  // Stops here so that a bad profile_mode is answered before keep_skill_ids is looked at.
  if (f.failed()) return f.result();
  std::optional<std::vector<std::string>> ids = v02KeepSkillIDs(f.member("keep_skill_ids"));
  if (!ids) return f.fail("INVALID_KEEP_SKILL_IDS").result();
  // An empty list is not sent, so an absent, null or blank keep_skill_ids gives the same payload.
  if (!ids->empty()) f.send("keep_skill_ids", std::move(*ids));
  f.cut("leave_behind_note", 300, Need::optional, {});
  return f.result();
}

DeepBuild logPartnerTasteObservation(Json& body, const DeepCall&) {
  DeepFields f(body);
  f.req("domain", 80, kMissing).req("observation_cn", 360, kMissing);
  return f.result();
}

DeepBuild startModelPreferenceRecheck(Json& body, const DeepCall&) {
  DeepFields f(body);
  f.opt("from_model_id", 160, kInvalid).opt("to_model_id", 160, kInvalid).opt("note_cn", 300, kInvalid);
  return f.result();
}

DeepBuild requestSkillMigrationRecheck(Json& body, const DeepCall&) {
  DeepFields f(body);
  f.opt("scope_key", 160, kInvalid).opt("note_cn", 300, kInvalid).req("method_id", 96, kMissing);
  return f.result();
}

DeepBuild recordPreferenceRecheckAnswer(Json& body, const DeepCall&) {
  DeepFields f(body);
  f.opt("note_cn", 300, kInvalid)
      .req("recheck_id", 96, kMissing)
      .req("item_id", 96, kMissing)
      .req("post_switch_answer_cn", 400, kMissing);
  // Separates a missing alignment from a wrong one: the word check below is given only
  // INVALID_ALIGNMENT. The failed test keeps an earlier refusal from being replaced.
  if (!f.failed() && !given(f.member("alignment"))) f.fail(kMissing);
  f.word("alignment", WordCase::upper, {"ALIGNED", "SHIFTED", "KEPT_NEW_PREFERENCE"}, "INVALID_ALIGNMENT",
         Need::required)
      .boolean("finalize", "INVALID_FINALIZE");
  return f.result();
}

// Closure actions.

DeepBuild prepareRetirement(const Json& request) {
  DeepFields f(request);
  f.opt("reason_cn", 240, kInvalid).opt("farewell_note_cn", 400, kInvalid);
  return f.result();
}

// The phrase is required here but not compared with any expected wording, so a built payload does
// not show that it is the right one.
DeepBuild confirmRetirement(const Json& request) {
  DeepFields f(request);
  f.req("confirmation_phrase", 120, "MISSING_CONFIRMATION_PHRASE").opt("farewell_note_cn", 400, kInvalid);
  return f.result();
}

DeepBuild revokeRepresentationLease(const Json& request) {
  DeepFields f(request);
  f.id("scope", 96, kMissing);
  const Json* lease = f.member("lease_id");
  // A blank lease_id is treated as not given and skips the id check, so revoking by scope alone
  // works with an empty form field.
  const bool blank = lease != nullptr && lease->is_string() && trimSpace(lease->get_ref<const std::string&>()).empty();
  if (given(lease) && !blank) f.id("lease_id", 96, kInvalid);
  f.opt("reason_cn", 240, kInvalid);
  return f.result();
}

// Accepts 00:00 to 23:59 with two-digit hours, so "7:30" and "24:00" are refused. A value that is
// not a string is read as empty text, which fails the pattern and gets the same code.
void quietHour(DeepFields& f, std::string_view key) {
  static const RE2 pattern("([01][0-9]|2[0-3]):[0-5][0-9]");
  const Json* value = f.member(key);
  if (f.failed() || !given(value)) return;
  const std::string_view text = value->is_string() ? trimSpace(value->get_ref<const std::string&>()) : "";
  if (!RE2::FullMatch(text, pattern)) {
    f.fail("INVALID_QUIET_HOURS");
    return;
  }
  f.send(key, std::string(text));
}

DeepBuild configureProactiveOutbound(const Json& request) {
  DeepFields f(request);
  f.boolean("enabled", kInvalid);
  quietHour(f, "quiet_start_hm");
  quietHour(f, "quiet_end_hm");
  f.integer("daily_cap", 1, 6, "INVALID_DAILY_CAP").integer("min_cooldown_minutes", 30, 1440, "INVALID_COOLDOWN_MINUTES");
  // Each setting is optional, but a request without any is refused. Presence is what counts, so
  // enabled false is enough, and a quiet start may come without an end.
  const bool any = std::ranges::any_of(
      std::initializer_list<std::string_view>{"enabled", "quiet_start_hm", "quiet_end_hm", "daily_cap",
                                              "min_cooldown_minutes"},
      [&f](std::string_view key) { return given(f.member(key)); });
  if (!any) f.fail(kMissing);
  return f.result();
}

DeepBuild answerProactiveMessage(const Json& request) {
  DeepFields f(request);
  f.id("message_id", 96, kMissing).word("decision", WordCase::lower, {"acknowledge", "cancel"}, "INVALID_DECISION",
                                        Need::required);
  return f.result();
}

// Turns an action name into a plain function that fits the table. The DeepCall is ignored, so
// closure payloads do not depend on who calls.
template <const char* Action>
DeepBuild closure(Json& body, const DeepCall&) {
  return buildV02RuntimeClosurePayload(Action, body);
}

// Named arrays, because a string literal cannot be a template argument. The table and the
// dispatcher share them, so their spellings cannot drift apart.
constexpr char kPrepare[] = "prepare_dignified_retirement";
constexpr char kConfirm[] = "confirm_dignified_retirement";
constexpr char kCancel[] = "cancel_dignified_retirement";
constexpr char kRevoke[] = "revoke_representation_lease";
constexpr char kConfigure[] = "configure_proactive_outbound";
constexpr char kAnswer[] = "acknowledge_or_cancel_proactive_message";

// A new closure action needs a row here and a branch in buildV02RuntimeClosurePayload; with the
// row alone it is answered with 403.
constexpr DeepAction kActions[] = {
    {"coalesce_probe", coalesceProbe},
    {"set_budget_mode", setBudgetMode},
    {"record_carrier_check", recordCarrierCheck},
    {"pack_selective_suitcase", packSelectiveSuitcase},
    {"log_partner_taste_observation", logPartnerTasteObservation},
    {"start_model_preference_recheck", startModelPreferenceRecheck},
    {"request_skill_migration_recheck", requestSkillMigrationRecheck},
    {"record_preference_recheck_answer", recordPreferenceRecheckAnswer},
    {kPrepare, closure<kPrepare>},
    {kConfirm, closure<kConfirm>},
    {kCancel, closure<kCancel>},
    {kRevoke, closure<kRevoke>},
    {kConfigure, closure<kConfigure>},
    {kAnswer, closure<kAnswer>},
};

}  // namespace

// No value means a wrong type, which the caller refuses; an empty list means that nothing was
// named.
std::optional<std::vector<std::string>> v02KeepSkillIDs(const Json* value) {
  if (!given(value)) return std::vector<std::string>{};
  if (value->is_string()) return skillIDsOfText(value->get_ref<const std::string&>());
  if (!value->is_array()) return std::nullopt;
  std::vector<std::string> ids;
  // Blanks and duplicates use up places here: in an array of 40, the last 8 elements are neither
  // kept nor checked for type. At most 32 elements can never overfill the list, so the result of
  // collectSkillID is not needed.
  const std::size_t examined = std::min(value->size(), kMaxSkillIDs);
  for (std::size_t i = 0; i < examined; ++i) {
    const Json& element = (*value)[i];
    if (!element.is_string()) return std::nullopt;
    collectSkillID(ids, element.get_ref<const std::string&>());
  }
  return ids;
}

// The name must match exactly, as nothing is trimmed or lower-cased here.
DeepBuild buildV02RuntimeClosurePayload(std::string_view action, const Json& request) {
  if (action == kPrepare) return prepareRetirement(request);
  if (action == kConfirm) return confirmRetirement(request);
  // Cancelling has no fields of its own, so nothing from the request is checked or copied by name.
  if (action == kCancel) return DeepFields(request).result();
  if (action == kRevoke) return revokeRepresentationLease(request);
  if (action == kConfigure) return configureProactiveOutbound(request);
  if (action == kAnswer) return answerProactiveMessage(request);
  return PartnerRefusal{.status = 403, .reason = "FORBIDDEN_PARTNER_ACTION"};
}

std::span<const DeepAction> v02RuntimeMigrationActions() { return kActions; }

}  // namespace velkin
