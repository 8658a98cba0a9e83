// A page's POST body to the four deep routes that take actions (agency depth, cross-modal, the
// runtime with both groups, common ground), through the pipeline up to the payload.
//
// Holds, for every route: the body is either refused with a 400 or 403 and a code, or becomes a
// payload of one of the route's actions holding only that action's keys, with a fresh key of the
// route's prefix where the route mints one (never the page's own); new_model only on the
// governance paths; a fallback only for the clarification, and one of its three specific actions.
#include "fuzz_target.h"

#include "common/json.h"
#include "features/deep/deep_routes.h"

#include <map>
#include <set>
#include <string>

namespace velkin {
namespace {

using Keys = std::set<std::string>;

// The allow-list that checkKeys holds payloads to. A payload may leave out keys listed for its
// action but may not add others, so an action with an empty set, such as clear_color_trial_pad,
// can carry only the two fixed keys. One map serves all the routes, looked up by action name
// alone; an action without a row here fails the input, so a new action or key needs its entry.
const std::map<std::string, Keys>& listedKeys() {
  // Built on the first call and kept, since the fuzzer calls in here for every input.
  static const std::map<std::string, Keys> keys{
      {"share_inquiry_clue", {"inquiry_id", "clue_text"}},
      {"offer_low_cost_option", {"domain", "option_title", "note"}},
      {"share_incubation_clue", {"clue_text", "question_id", "topic"}},
      {"withdraw_partner_option", {"option_id"}},
      {"propose_shared_gentle_rule", {"title", "trigger_window", "reason_cn"}},
      {"propose_commitment_tradeoff", {"resp_id", "resp_title", "new_value_cn", "conflict_note_cn", "suggested_decision"}},
      {"try_color_swatches", {"swatches", "note_cn"}},
      {"analyze_image_palette", {"title", "image_base64", "album_id", "work_id", "share_with_room"}},
      {"clear_color_trial_pad", {}},
      {"mark_reading_uncertain", {"book_title", "passage_hint", "page", "mark_id", "state"}},
      {"curate_shared_collection", {"item_id", "title", "source_ref", "note_cn", "source_kind", "status"}},
      {"ingest_audio_note", {"title_cn", "duration_seconds", "audio_format", "source_kind", "sha256_hex",
                             "transcript_cn", "ambient_tag_cn", "shared"}},
      {"coalesce_probe", {"family", "summary_cn", "is_control"}},
      {"set_budget_mode", {"mode", "budget_scale_pct", "reason_cn"}},
      {"record_carrier_check", {"model_id", "new_model", "carrier_name", "preview_available"}},
      {"pack_selective_suitcase", {"profile_mode", "keep_skill_ids", "leave_behind_note"}},
      {"log_partner_taste_observation", {"domain", "observation_cn"}},
      {"start_model_preference_recheck", {"from_model_id", "to_model_id", "note_cn"}},
      {"request_skill_migration_recheck", {"scope_key", "note_cn", "method_id"}},
      {"record_preference_recheck_answer", {"note_cn", "recheck_id", "item_id", "post_switch_answer_cn", "alignment",
                                            "finalize"}},
      {"prepare_dignified_retirement", {"reason_cn", "farewell_note_cn"}},
      {"confirm_dignified_retirement", {"confirmation_phrase", "farewell_note_cn"}},
      {"cancel_dignified_retirement", {}},
      {"revoke_representation_lease", {"scope", "lease_id", "reason_cn"}},
      {"configure_proactive_outbound", {"enabled", "quiet_start_hm", "quiet_end_hm", "daily_cap",
                                        "min_cooldown_minutes"}},
      {"acknowledge_or_cancel_proactive_message", {"message_id", "decision"}},
      {"partner_clarify", {"item_id", "object_id", "partner_told_spot", "revised_summary", "note", "delivery_state"}},
      {"revise_shared_plan", {"item_id", "revised_summary"}},
      {"advance_communication_receipt", {"item_id", "delivery_state"}},
      {"resolve_unseen_move_with_partner", {"object_id", "partner_told_spot"}},
      {"revise_own_decision_rationale", {"decision_id", "new_rationale_cn", "actor_side"}},
      {"supply_missed_moment_material", {"moment_id", "material_note_cn", "material_ref", "actor_side"}},
      {"submit_async_coauthor_contribution", {"work_ref", "diff_summary_cn", "contrib_id", "author_label_cn", "author_id",
                                              "is_simulated", "actor_side"}},
  };
  return keys;
}

// Whether a payload must carry a minted key. Routes are compared by address, so the route passed
// in has to be the object v02CommonGroundRoute() returns; a copy of it would count as another
// route and get true for every action.
bool keyed(const DeepRoute& route, const std::string& action) {
  if (&route != &v02CommonGroundRoute()) return true;
  return action == "revise_own_decision_rationale" || action == "supply_missed_moment_material" ||
         action == "submit_async_coauthor_contribution";
}

// Serves both the main payload and the fallback, each against the row of its own action.
void checkKeys(const Json& payload, const std::string& action, const char* where) {
  const auto listed = listedKeys().find(action);
  // Has to come before the loop, which dereferences listed.
  FUZZ_CHECK(listed != listedKeys().end(), "{}: an unlisted action {}", where, action);
  for (auto it = payload.begin(); it != payload.end(); ++it) {
    // The key is let through here for every action; whether the main payload should have one is
    // settled in checkRoute through keyed.
    const bool fixed = it.key() == "action" || it.key() == "operation_key";
    FUZZ_CHECK(fixed || listed->second.contains(it.key()), "{}: {} sent {}", where, action, fuzz::excerpt(it.key()));
  }
}

void checkRoute(const char* where, const DeepRoute& route, const Json& input, bool governance) {
  // The pipeline works on a copy, so input still holds the page's own operation_key for the
  // comparison further down.
  Json body = input;
  const DeepPostBuild built = v02DeepUpstreamRequest(route, body, DeepCall{.governance = governance});
  if (const auto* refusal = std::get_if<PartnerRefusal>(&built)) {
    // An absent reason counts as an empty one and fails too.
    FUZZ_CHECK((refusal->status == 400 || refusal->status == 403) && !refusal->reason.value_or("").empty(),
               "{}: refusal {} {}", where, refusal->status, refusal->reply().dump());
    return;
  }
  const DeepPost& post = std::get<DeepPost>(built);
  // A payload without an action yields null here, which equals no action name.
  FUZZ_CHECK(post.payload.value("action", Json()) == post.action, "{}: the payload names another action", where);
  checkKeys(post.payload, post.action, where);
  const Json* key = jsonMember(post.payload, "operation_key");
  if (keyed(route, post.action)) {
    // The dash is part of the test: with a prefix "ab", "ab-1" passes and "ab1" does not.
    FUZZ_CHECK(key != nullptr && key->is_string() && key->get<std::string>().starts_with(std::string(route.keyPrefix) + "-"),
               "{}: {} without a desktop key", where, post.action);
    // A page that sent no key passes. One that did must not see it come back, even if it already
    // has the route's prefix.
    const Json* pageKey = jsonMember(input, "operation_key");
    FUZZ_CHECK(pageKey == nullptr || *pageKey != *key, "{}: the page's key was sent", where);
  } else {
    // Reached only for the remaining common ground actions, for example revise_shared_plan: a key
    // the page put in its body must have been dropped.
    FUZZ_CHECK(key == nullptr, "{}: {} carries a key", where, post.action);
  }
  // The row of record_carrier_check lists new_model, so checkKeys accepts it on either runtime
  // run; this line is what ties it to governance.
  FUZZ_CHECK(governance || !post.payload.contains("new_model"), "{}: new_model off the governance paths", where);
  if (post.fallback) {
    FUZZ_CHECK(post.action == "partner_clarify", "{}: a fallback for {}", where, post.action);
    // A fallback that names no action reads as empty text and fails the next check.
    const std::string specific = post.fallback->value("action", "");
    FUZZ_CHECK(specific == "revise_shared_plan" || specific == "advance_communication_receipt" ||
                   specific == "resolve_unseen_move_with_partner",
               "{}: a fallback of {}", where, fuzz::excerpt(specific));
    // The fallback is held to the narrower row of its specific action: for revise_shared_plan,
    // item_id and revised_summary may stay, but a note allowed in partner_clarify may not.
    checkKeys(*post.fallback, specific, where);
  }
}

}  // namespace
}  // namespace velkin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  const Result<Json> doc = parseJson(fuzz::asText(data, size));
  // Only a JSON object goes on to the routes; other input ends here without a finding.
  if (!doc.ok() || !doc->is_object()) return 0;
  checkRoute("agency depth", v02AgencyDepthRoute(), *doc, false);
  checkRoute("crossmodal", v02CrossmodalRoute(), *doc, false);
  checkRoute("runtime", v02RuntimeMigrationRoute(), *doc, false);
  // The same route and body as the run before, with only the governance flag changed, so new_model
  // is tried both where it is barred and where it is allowed.
  checkRoute("governance", v02RuntimeMigrationRoute(), *doc, true);
  checkRoute("common ground", v02CommonGroundRoute(), *doc, false);
  return 0;
}
