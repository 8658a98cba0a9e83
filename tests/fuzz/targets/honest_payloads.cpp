// The partner's request bodies to the honest-UX and wave-B routes, rebuilt by their payload
// builders under every action they know (and the body's own action).
//
// Holds: exactly one of payload and refusal; a refusal is 400 or 403 {ok: false, reason[,
// reason_code]}; a payload names its action as the builder matched it, carries an operation key
// of the route's prefix, actor_side "partner" exactly on the honest-UX route, and no member the
// action does not list.
#include "fuzz_target.h"

#include "features/deep/honest_payloads.h"
#include "features/deep/wave_b_payloads.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace velkin {
namespace {

// The field list permits members and does not require them: a payload that leaves one out still
// passes, while a payload member missing from the list fails checkBuild.
struct KnownAction {
  std::string_view name;
  std::initializer_list<std::string_view> fields;  // besides action, operation_key and actor_side
};

// The action list does two jobs: the entry point runs each name in it against the body, and
// checkBuild looks up the built payload's action there to learn which members it may carry.
struct Route {
  const char* name;
  HonestPayloadBuilder build;
  std::string_view keyPrefix;
  // True demands actor_side with the value "partner"; false demands that the member is absent.
  bool actorSide;
  std::initializer_list<KnownAction> actions;
};

// When a builder gains an action or a member, its row must grow too, or a payload using it fails
// here as unknown or unlisted.
const Route kRoutes[] = {
    {"honest UX", buildV02HonestUXPartnerPayload, "desk-v02hux-", true,
     {{"clarify_forget_scope", {"case_id", "scope_choice", "no_echo", "window_minutes"}},
      {"request_forget_scope_hold",
       {"scope_hint", "hold_only", "no_echo", "case_id", "conversation_id", "target_domain"}},
      {"confirm_rescaled_copractice", {"practice_id", "scale_mode", "confirmed", "note_cn"}},
      {"propose_rescaled_copractice", {"title", "scale_mode", "practice_id", "note_cn"}},
      {"mark_representation_divergence_seen", {"artifact_id", "observed_head_hash", "representation_state"}}}},
    {"ecology", buildV02EcologyGrowthPartnerPayload, "desk-v02eco-", false,
     {{"suggest_ecology_spark", {"theme_cn", "spark_text_cn", "linked_kind"}},
      {"acknowledge_absence_observation", {"observation_id", "note_cn"}}}},
    {"lineage", buildV02WorldLineagePartnerPayload, "desk-v02wl-", false,
     {{"propose_meaning_note", {"subject_title_cn", "note_cn", "subject_ref"}},
      {"record_layered_news_item", {"layer", "title_cn", "summary_cn", "source_ref", "source_id"}},
      {"register_external_fact_source", {"title_cn", "source_kind", "source_ref", "trust_tier"}},
      {"sync_carrier_profile_and_adapt_habits",
       {"carrier_kind", "visual_preview", "audio_output", "desk_stage", "camera_input"}}}},
};

// Matches the exact spelling, so it expects the name as the builder wrote it into the payload, not
// the raw action text. Null means the route has no such action.
const KnownAction* findAction(const Route& route, std::string_view name) {
  for (const KnownAction& action : route.actions) {
    if (action.name == name) return &action;
  }
  return nullptr;
}

// actor_side passes here on every route, because checkBuild compares it with the route's actorSide
// separately.
bool listed(const KnownAction& action, std::string_view key) {
  if (key == "action" || key == "operation_key" || key == "actor_side") return true;
  for (std::string_view field : action.fields) {
    if (field == key) return true;
  }
  return false;
}

// The action is passed apart from the body, whose own "action" member may name another one or be
// missing.
void checkBuild(const Route& route, std::string_view action, const Json& body) {
  const HonestBuild built = route.build(action, body);
  // The two conditions must differ: a refusal with an object payload gives true and true, neither
  // of them gives false and false, and both cases fail.
  FUZZ_CHECK(built.refused() != built.payload.is_object(), "{}: payload and refusal for {}", route.name,
             fuzz::excerpt(action));
  if (built.refused()) {
    FUZZ_CHECK(built.status == 400 || built.status == 403, "{}: refused with {}", route.name, built.status);
    // A missing member reads as null, which is neither false nor a string, so an incomplete
    // refusal fails the check.
    FUZZ_CHECK(built.refusal.value("ok", Json()) == false && built.refusal.value("reason", Json()).is_string(),
               "{}: refusal {}", route.name, fuzz::excerpt(built.refusal.dump()));
    for (auto it = built.refusal.begin(); it != built.refusal.end(); ++it) {
      FUZZ_CHECK(it.key() == "ok" || it.key() == "reason" || it.key() == "reason_code", "{}: refusal member {}",
                 route.name, fuzz::excerpt(it.key()));
    }
    return;
  }
  const Json& payload = built.payload;
  const std::string name = payload.value("action", "");
  const KnownAction* known = findAction(route, name);
  // The lookup must succeed before the member loop below dereferences known. The name is compared
  // with honestActionName(action) because the raw text may differ from the name the builder
  // matched.
  FUZZ_CHECK(known != nullptr && name == honestActionName(action), "{}: built {} for {}", route.name,
             fuzz::excerpt(name), fuzz::excerpt(action));
  FUZZ_CHECK(payload.value("operation_key", "").starts_with(route.keyPrefix), "{}: key {}", route.name,
             fuzz::excerpt(payload.value("operation_key", "")));
  // The first half settles presence, so payload["actor_side"] is read only when the member exists;
  // indexing a const object by a missing key is not allowed.
  FUZZ_CHECK(payload.contains("actor_side") == route.actorSide &&
                 (!route.actorSide || payload["actor_side"] == "partner"),
             "{}: actor_side {}", route.name, fuzz::excerpt(payload.dump()));
  for (auto it = payload.begin(); it != payload.end(); ++it) {
    FUZZ_CHECK(listed(*known, it.key()), "{}: {} sent {}", route.name, name, fuzz::excerpt(it.key()));
  }
}

}  // namespace
}  // namespace velkin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  const Result<Json> doc = parseJson(fuzz::asText(data, size));
  if (!doc.ok() || !doc->is_object()) return 0;
  const Json* own = jsonMember(*doc, "action");
  for (const Route& route : kRoutes) {
    // The body's own action lets the input reach names outside the table, and goes to all three
    // routes.
    if (own != nullptr && own->is_string()) checkBuild(route, own->get<std::string>(), *doc);
    // Known names are tried on every body, so the input need not spell one to get past the action
    // match. A body with a string action makes 14 builds: 11 known ones and its own three times.
    for (const KnownAction& action : route.actions) checkBuild(route, action.name, *doc);
  }
  return 0;
}
