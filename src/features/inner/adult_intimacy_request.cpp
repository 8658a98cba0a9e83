/*
 * Holds the table of intimacy operations and builds the request sent upstream for one of them. A
 * caller finds the operation by name, can screen the body with offersMoneyOrGift, and passes both
 * to adultIntimacyRequest, which copies only the listed fields and then applies the operation's
 * stamp, default key and rule. The last three functions derive an alternative request from one
 * already built, leaving the original unchanged.
 */
#include "features/inner/adult_intimacy_request.h"

#include "common/text.h"
#include "living/kit/action_lookup.h"

#include <algorithm>
#include <string>

namespace velkin {

namespace {

using Side = AdultIntimacySide;
using Rule = AdultIntimacyRule;

// Stamp members appear in none of the field lists, so a body that sends its own `by` or
// `attested_by` has it dropped and cannot choose who is named.
constexpr AdultIntimacyStamp kByPartner{"by", "partner"};
constexpr AdultIntimacyStamp kAttested{"attested_by", "deployer"};

constexpr std::array<std::string_view, 7> kMoneyOrGiftKeys = {
    "gift", "gift_id", "money", "payment", "tip", "affection_points", "streak_days"};

// Shared by record_setback and record_setback_or_query, which lets adultSetbackAsQuery swap the
// action alone and still send only fields the other operation allows.
std::vector<std::string_view> setbackFields() {
  return {"permit_id", "kind",   "mishap", "source",  "level",   "symptom",  "disclose", "source_id",
          "target_type", "code", "polarity", "clarity", "context", "elicited", "note"};
}

std::vector<std::string_view> privateSpaceFields() {
  return {"place",          "door_closed",       "door_locked",    "curtains_closed",  "lamp_on",
          "lamp_works",     "water_heater_works", "hot_water_units", "third_party_present",
          "partner_intoxicated", "user_impairment_declared", "condom_on", "clean_linen", "towel_wetness",
          "waste_bin_used", "waste_bin_cap",     "restock",        "garment_op",       "bed_op",
          "clean_op",       "towel_op",          "waste_op",       "laundry_op",       "sleep_op"};
}

// The field lists are the allow-list: a body member not named in its operation's list is silently
// dropped, so a new upstream field has to be added here before it can get through. Members an
// entry leaves out keep the struct's defaults.
std::vector<AdultIntimacyOp> buildTable() {
  return {
      {.name = "propose_scene",
       .fields = {"operation_key", "categories", "desired_tier", "idle_timeout_sec", "proposal_ttl_sec"},
       .stamp = {"proposer", "partner"},
       .defaultKeyPrefix = "desk-propose-"},
      {.name = "respond_scene",
       .fields = {"permit_id", "decision", "expected_revision", "counter_categories", "counter_tier", "operation_key"},
       .stamp = {"responder", "partner"}},
      {.name = "advance_beat",
       .fields = {"permit_id", "operation_key", "expected_revision", "resume_epoch", "partner_utterance", "categories",
                  "phase", "route_id", "upstream_status", "proposed_render"},
       .defaultKeyPrefix = "desk-beat-"},
      {.name = "request_widen",
       .fields = {"permit_id", "expected_revision", "add_categories", "categories", "tier_cap", "desired_tier",
                  "operation_key"},
       .stamp = kByPartner},
      {.name = "answer_widen", .fields = {"permit_id", "expected_revision", "decision", "operation_key"}, .stamp = kByPartner},
      {.name = "narrow_scene", .fields = {"permit_id", "remove_categories", "tier_cap", "to_aftercare"}, .stamp = kByPartner},
      {.name = "pause_scene", .fields = {"permit_id", "reason"}, .stamp = kByPartner},
      {.name = "stop_scene", .fields = {"permit_id", "transition", "reason"}, .stamp = kByPartner},
      {.name = "confirm_resume", .fields = {"permit_id", "resume_epoch"}, .stamp = kByPartner},
      {.name = "handle_disconnect", .fields = {"permit_id", "reason"}, .rule = Rule::DisconnectFallback},
      {.name = "validate_rendered_turn",
       .fields = {"permit_id", "text", "upstream_status", "route_id"},
       .rule = Rule::TextAlwaysSent},
      {.name = "record_setback", .fields = setbackFields(), .rule = Rule::SetbackFallback},
      {.name = "record_setback_or_query", .fields = setbackFields()},
      {.name = "report_safety_boundary", .fields = {"trigger", "note"}},
      {.name = "discuss_intimacy_outside_scene",
       .fields = {"topic", "co_presence", "wish_category", "frequency_wish", "utterance"},
       .stamp = {"speaker", "partner"},
       .rule = Rule::OutsideTalkNormalised},
      {.name = "update_partner_limits",
       .fields = {"stances", "allow_subject_initiation", "preferred_tier", "solo_talk", "save_moment", "save_transcript",
                  "contraception_preference", "stop_words"}},
      {.name = "configure_body_profile", .fields = {"preset", "overrides", "user_genitals", "clear_user_genitals"}},
      {.name = "update_private_space", .fields = privateSpaceFields()},
      {.name = "erase_private_memory", .fields = {"scope", "memory_id"}, .stamp = kByPartner},
      {.name = "revoke_intimacy_consent", .fields = {"erase_memory", "close_adult_gate"}, .stamp = kByPartner},
      {.name = "configure_adult_gate",
       .side = Side::Deployer,
       .fields = {"adult_confirmed", "life_stage", "declared_age", "feature_enabled", "deploy_tier_cap",
                  "deploy_enabled_categories", "solo_enabled"},
       .stamp = kAttested,
       .rule = Rule::AttestedWhenAdultConfirmed},
      {.name = "confirm_preference_seed",
       .side = Side::Deployer,
       .fields = {"desire_baseline", "initiation_style", "vocabulary_register", "solo_inclination", "stances",
                  "soft_preferences"},
       .stamp = kAttested},
      {.name = "register_render_route",
       .side = Side::Deployer,
       .fields = {"route_id", "max_tier", "adult_content_allowed", "policy_basis", "set_default"}},
      {.name = "clear_review",
       .side = Side::Deployer,
       .fields = {"permit_id", "reopen_scope", "note", "reason", "resolution_note"},
       .stamp = kAttested,
       .rule = Rule::ReviewFallback},
  };
}

// Only strings can be blank, so false, 0 and empty lists are still forwarded by copyAllowedFields.
bool isBlankText(const Json& value) { return value.is_string() && trimSpace(value.get_ref<const std::string&>()).empty(); }

void copyAllowedFields(const AdultIntimacyOp& op, const Json& body, Json& upstream) {
  for (const std::string_view field : op.fields) {
    const auto it = body.find(field);
    if (it == body.end() || it->is_null()) continue;
    // `text` is exempt so that a blank rendered turn is sent as it is. With {"text": " ",
    // "route_id": " "} the text is kept and route_id dropped. Values that pass are copied
    // untrimmed.
    if (field != "text" && isBlankText(*it)) continue;
    upstream[std::string(field)] = *it;
  }
}

// Strict on purpose of type: the string "true" and the number 1 do not count. A body that is not
// an object finds nothing and gives false.
bool isJsonTrue(const Json& body, std::string_view key) {
  const auto it = body.find(key);
  return it != body.end() && it->is_boolean() && it->get<bool>();
}

// Reads the copied request, not the body. A missing, non-string or blank topic, and
// boundary_and_comfort in any case, become OWN_PREFERENCE; anything else is trimmed and
// upper-cased, so " my_topic " becomes "MY_TOPIC".
std::string outsideTalkTopic(const Json& upstream) {
  const auto it = upstream.find("topic");
  if (it == upstream.end() || !it->is_string()) return "OWN_PREFERENCE";
  const std::string topic(trimSpace(it->get_ref<const std::string&>()));
  if (topic.empty() || equalFoldUnicode(topic, "boundary_and_comfort")) return "OWN_PREFERENCE";
  return toUpperUnicode(topic);
}

// A boolean maps to ACTIVE or NONE, and a non-blank string passes unchanged, without upper-casing.
// Everything else, a number for example, becomes ACTIVE, so only an explicit false or the caller's
// own string can say otherwise.
Json outsideTalkCoPresence(const Json& upstream) {
  const auto it = upstream.find("co_presence");
  if (it == upstream.end()) return "ACTIVE";
  if (it->is_boolean()) return it->get<bool>() ? "ACTIVE" : "NONE";
  if (it->is_string() && !isBlankText(*it)) return *it;
  return "ACTIVE";
}

}  // namespace

// Built on the first call and never changed afterwards, so references to its entries stay valid
// while the program runs.
const std::vector<AdultIntimacyOp>& adultIntimacyOps() {
  static const std::vector<AdultIntimacyOp> table = buildTable();
  return table;
}

const AdultIntimacyOp* findAdultIntimacyOp(std::string_view name) {
  return findActionNamed(adultIntimacyOps(), name);
}

// Looks at top-level names only, never at values: {" Tip ": null} counts, while a nested "tip" or
// a key such as "gift_card" does not.
bool offersMoneyOrGift(const Json& body) {
  if (!body.is_object()) return false;
  for (const auto& [key, value] : body.items()) {
    const std::string name = toLowerUnicode(trimSpace(key));
    if (std::find(kMoneyOrGiftKeys.begin(), kMoneyOrGiftKeys.end(), name) != kMoneyOrGiftKeys.end()) return true;
  }
  return false;
}

Json adultIntimacyRequest(const AdultIntimacyOp& op, const Json& body, long long nowNanos) {
  Json upstream{{"action", op.name}};
  if (body.is_object()) copyAllowedFields(op, body, upstream);
  // For the attested-when-confirmed rule the stamp depends on the raw body, so a gate request with
  // adult_confirmed false or missing goes out without attested_by. Under the other rules the stamp
  // is unconditional.
  const bool stamped = op.rule != Rule::AttestedWhenAdultConfirmed || isJsonTrue(body, "adult_confirmed");
  if (!op.stamp.member.empty() && stamped) upstream[std::string(op.stamp.member)] = op.stamp.value;
  // Runs after the copy, which has already dropped a null or blank key, so those get a generated
  // one too. With nowNanos 1700 advance_beat gets "desk-beat-1700"; two calls with the same time
  // would share a key.
  if (!op.defaultKeyPrefix.empty() && !upstream.contains("operation_key")) {
    upstream["operation_key"] = std::string(op.defaultKeyPrefix) + std::to_string(nowNanos);
  }
  // The copy keeps even a blank text, so this fills in only when the body had none or sent null.
  if (op.rule == Rule::TextAlwaysSent && !upstream.contains("text")) upstream["text"] = "";
  // Both helpers read the values the copy left in `upstream`, so this must stay after it. The two
  // members are then present whatever the body held.
  if (op.rule == Rule::OutsideTalkNormalised) {
    upstream["topic"] = outsideTalkTopic(upstream);
    upstream["co_presence"] = outsideTalkCoPresence(upstream);
  }
  return upstream;
}

Json adultSetbackAsQuery(const Json& sent) {
  Json older = sent;
  older["action"] = "record_setback_or_query";
  return older;
}

// Null means there is no pause to send, because the request had no usable permit_id. Otherwise a
// fresh request is built: the permit is trimmed, `by` is "host" where a normal pause_scene carries
// "partner", and the reason that was sent is replaced.
Json adultDisconnectAsPause(const Json& sent) {
  const auto permit = sent.find("permit_id");
  if (permit == sent.end() || !permit->is_string() || isBlankText(*permit)) return nullptr;
  return Json{{"action", "pause_scene"},
              {"permit_id", std::string(trimSpace(permit->get_ref<const std::string&>()))},
              {"by", "host"},
              {"reason", "PAUSED_PRESENCE_UNKNOWN"}};
}

// Null when there is no attestation to remove, since the result would equal the request already
// sent.
Json adultReviewUnattested(const Json& sent) {
  if (!sent.contains("attested_by")) return nullptr;
  Json older = sent;
  older.erase("attested_by");
  return older;
}

}  // namespace velkin
