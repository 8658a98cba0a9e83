/*
 * Turns a page's request into the payload for each common-ground action. Four builders read the
 * body directly through DeepFields; the closure three share buildV02ClosureCommonGroundPayload,
 * which the closure template adapts to the table's function shape. The same name constants serve
 * the table and that dispatch, so the two can't drift apart. Only partnerClarify fills the
 * payload's fallback. A rationale revision is screened for the side it speaks for before its
 * fields are read.
 */
#include "features/deep/common_ground_actions.h"

#include "common/text.h"
#include "features/deep/deep_actions.h"
#include "living/kit/op_key.h"

namespace velkin {

namespace {

constexpr std::string_view kMissing = "MISSING_REQUIRED_FIELDS";
constexpr std::string_view kInvalid = "INVALID_FIELDS";

// A JSON null counts as absent here, like a missing member.
bool given(const Json* value) { return value != nullptr && !value->is_null(); }

// The first of the keys whose cut text is not empty.
std::string firstCut(const DeepFields& f, std::initializer_list<std::string_view> keys, int n) {
  for (const std::string_view key : keys) {
    std::string text = v02CutField(f.member(key), n);
    if (!text.empty()) return text;
  }
  return {};
}

// Any text is accepted: " received " becomes "RECEIVED", while a missing, blank or non-string
// value becomes "AGREED". The result is therefore never empty.
std::string deliveryState(const DeepFields& f) {
  std::string state = toUpperUnicode(v02CutField(f.member("delivery_state"), 48));
  return state.empty() ? "AGREED" : state;
}

// The pairs hold references to the caller's strings, so they must not outlive the call; the
// payload takes copies.
Json specific(std::string_view action, std::initializer_list<std::pair<const char*, const std::string&>> fields) {
  Json payload{{"action", action}};
  for (const auto& [key, value] : fields) payload[key] = value;
  return payload;
}

DeepBuild partnerClarify(Json& body, const DeepCall&) {
  DeepFields f(body);
  const std::string item = v02CutField(f.member("item_id"), 96);
  const std::string object = v02CutField(f.member("object_id"), 96);
  // Either id is enough. This is the only refusal in the builder, and it returns before the
  // payload is unpacked below.
  if (item.empty() && object.empty()) return f.fail(kMissing).result();
  const std::string spot = firstCut(f, {"partner_told_spot", "spot", "new_spot"}, 160);
  const std::string summary = firstCut(f, {"revised_summary", "clarification"}, 400);
  const std::string state = deliveryState(f);
  // send() stores even an empty string, so empty values are skipped here to keep them out of the
  // payload.
  for (const auto& [key, value] : {std::pair<const char*, const std::string&>{"item_id", item},
                                   {"object_id", object}, {"partner_told_spot", spot}, {"revised_summary", summary}}) {
    if (!value.empty()) f.send(key, value);
  }
  f.cut("note", 400, Need::optional, {}).send("delivery_state", state);

  DeepBuild built = f.result();
  // std::get throws if built holds a refusal. It can't at this point, because nothing after the id
  // check can fail; a required rule added above would need a check here first.
  auto& payload = std::get<DeepPayload>(built);
  // The first complete pair decides, and the object comes before the item. With object_id, a spot,
  // item_id and a summary all given, the fallback is resolve_unseen_move_with_partner; with
  // object_id alone there is no fallback at all.
  if (!object.empty() && !spot.empty()) {
    payload.fallback = specific("resolve_unseen_move_with_partner", {{"object_id", object}, {"partner_told_spot", spot}});
  } else if (!item.empty() && !summary.empty()) {
    payload.fallback = specific("revise_shared_plan", {{"item_id", item}, {"revised_summary", summary}});
  } else if (!item.empty()) {
    payload.fallback = specific("advance_communication_receipt", {{"item_id", item}, {"delivery_state", state}});
  }
  return built;
}

DeepBuild reviseSharedPlan(Json& body, const DeepCall&) {
  DeepFields f(body);
  f.cut("item_id", 96, Need::required, kMissing).cut("revised_summary", 400, Need::required, kMissing);
  return f.result();
}

DeepBuild advanceCommunicationReceipt(Json& body, const DeepCall&) {
  DeepFields f(body);
  f.cut("item_id", 96, Need::required, kMissing);
  // When item_id has failed, send() does nothing and result() still answers with that refusal.
  return f.send("delivery_state", deliveryState(f)).result();
}

DeepBuild resolveUnseenMove(Json& body, const DeepCall&) {
  DeepFields f(body);
  f.cut("object_id", 96, Need::required, kMissing);
  const std::string spot = firstCut(f, {"partner_told_spot", "spot"}, 160);
  // Once failed, the send below is ignored, so an empty spot never reaches the payload.
  if (spot.empty()) f.fail(kMissing);
  return f.send("partner_told_spot", spot).result();
}

DeepBuild reviseOwnRationale(const Json& request) {
  // Runs before the field rules, so a request speaking for the other side gets 403 even when
  // decision_id is missing too.
  const RationaleAttempt attempt = isV02ClosureSubjectRationaleAttempt(request);
  if (attempt.attempt) return PartnerRefusal{.status = 403, .reason = "FORBIDDEN_PARTNER_ACTION"};
  if (attempt.badType) return PartnerRefusal{.status = 400, .reason = std::string(kInvalid)};
  DeepFields f(request);
  f.req("decision_id", 96, kMissing).req("new_rationale_cn", 400, kMissing);
  return f.result();
}

DeepBuild supplyMissedMomentMaterial(const Json& request) {
  DeepFields f(request);
  f.req("moment_id", 96, kMissing).req("material_note_cn", 400, kMissing).opt("material_ref", 160, kInvalid);
  return f.result();
}

DeepBuild submitCoauthorContribution(const Json& request) {
  DeepFields f(request);
  f.req("work_ref", 96, kMissing).req("diff_summary_cn", 400, kMissing).opt("contrib_id", 96, kInvalid).opt(
      "author_label_cn", 60, kInvalid);
  // Returning here avoids minting a contribution key for a request that is already refused.
  if (f.failed()) return f.result();
  // opt() sends nothing for a missing, null or blank value, so sent() is null in all three cases
  // and the default applies.
  if (f.sent("contrib_id") == nullptr) f.send("contrib_id", mintOpKey("contrib"));
  if (f.sent("author_label_cn") == nullptr) f.send("author_label_cn", "我");
  // Both values are constants; members of the same name in the request are not read.
  return f.send("author_id", "partner").send("is_simulated", false).result();
}

template <const char* Action>
DeepBuild closure(Json& body, const DeepCall&) {
  return buildV02ClosureCommonGroundPayload(Action, body);
}

// Named arrays rather than literals, because a string literal can't be a template argument for
// closure.
constexpr char kRevise[] = "revise_own_decision_rationale";
constexpr char kSupply[] = "supply_missed_moment_material";
constexpr char kContribute[] = "submit_async_coauthor_contribution";

// The entries marked false are the four that carry no operation key; the closure entries leave
// that member at its default.
constexpr DeepAction kActions[] = {
    {"partner_clarify", partnerClarify, false},
    {"revise_shared_plan", reviseSharedPlan, false},
    {"advance_communication_receipt", advanceCommunicationReceipt, false},
    {"resolve_unseen_move_with_partner", resolveUnseenMove, false},
    {kRevise, closure<kRevise>},
    {kSupply, closure<kSupply>},
    {kContribute, closure<kContribute>},
};

}  // namespace

// The checks run in order: flags, rationale texts, then side members. Only a boolean true flag
// counts, so "true" as a string is passed over.
RationaleAttempt isV02ClosureSubjectRationaleAttempt(const Json& request) {
  for (const char* flag : {"subject_only", "owner_only"}) {
    const Json* value = jsonMember(request, flag);
    if (value != nullptr && value->is_boolean() && value->get<bool>()) return {.attempt = true};
  }
  for (const char* key : {"subject_rationale_cn", "subject_rationale", "owner_rationale_cn", "owner_rationale"}) {
    const Json* value = jsonMember(request, key);
    if (!given(value)) continue;
    // A blank string is ignored, but a non-null value of another type counts as an attempt, not as
    // a bad type.
    if (!value->is_string() || !trimSpace(value->get_ref<const std::string&>()).empty()) return {.attempt = true};
  }
  // List order decides which finding wins. With actor_side "owner" and by 5 the result is attempt;
  // with actor_side " Partner " and by 5 it is badType, since the first one passes.
  for (const char* key : {"actor_side", "target_side", "rationale_side", "author_side", "owner_side", "side", "whose",
                          "actor", "by", "target", "role"}) {
    const Json* value = jsonMember(request, key);
    if (!given(value)) continue;
    if (!value->is_string()) return {.badType = true};
    const std::string side = toLowerUnicode(trimSpace(value->get_ref<const std::string&>()));
    if (!side.empty() && side != "partner") return {.attempt = true};
  }
  return {};
}

DeepBuild buildV02ClosureCommonGroundPayload(std::string_view action, const Json& request) {
  // Starts as the refusal, so an action matching none of the three names keeps it.
  DeepBuild built = PartnerRefusal{.status = 403, .reason = "FORBIDDEN_PARTNER_ACTION"};
  if (action == kRevise) built = reviseOwnRationale(request);
  if (action == kSupply) built = supplyMissedMomentMaterial(request);
  if (action == kContribute) built = submitCoauthorContribution(request);
  // Added only to a payload; a refusal passes through unchanged.
  if (auto* payload = std::get_if<DeepPayload>(&built)) payload->fields["actor_side"] = "partner";
  return built;
}

std::span<const DeepAction> v02CommonGroundActions() { return kActions; }

}  // namespace velkin
