// The honest-UX route's payload builder: what the partner may ask of the honest-UX module, each
// action's fields checked in order (the first failure decides the reply) and rebuilt into a new
// payload. Only the listed fields are sent; optional ones are left out when absent, null or
// blank. Every payload carries actor_side "partner" and an operation key "desk-v02hux-...".
//
//   clarify_forget_scope            case_id (1-96), scope_choice (one of eight, lower-cased),
//                                   window_minutes (1-1440, optional); sends no_echo true
//   request_forget_scope_hold       scope_hint (1-64), case_id, conversation_id (safe id, cut to
//                                   96), target_domain (one of six); sends hold_only and no_echo
//   confirm_rescaled_copractice     practice_id (or copractice_id), scale_mode (default
//                                   light_relay; paused_no_debt is sent as pause_without_debt),
//                                   confirmed (default true), note_cn (cut to 200)
//   propose_rescaled_copractice     title (1-160), scale_mode, practice_id (safe id), note_cn
//   mark_representation_divergence_seen  artifact_id (safe id), observed_head_hash (1-128),
//                                   representation_state (one of four, upper-cased)
// The companion's own actions and any other action: 403 FORBIDDEN_PARTNER_ACTION, before any
// field is read. Field refusals are 400 {ok: false, reason: code}.
#pragma once

#include "common/json.h"

#include <string>
#include <string_view>

namespace velkin {

// A built payload, or the refusal to answer with (exactly one is set).
struct HonestBuild {
  Json payload{};   // null when refused
  int status = 0;   // the refusal's HTTP status
  Json refusal{};   // null when built
  bool refused() const { return !refusal.is_null(); }
};
using HonestPayloadBuilder = HonestBuild (*)(std::string_view action, const Json& body);

HonestBuild honestBuilt(Json payload);
// {ok: false, reason: code}.
HonestBuild honestRefusal(int status, std::string_view code);

// The action as the builders match it: trimmed and lower-cased.
std::string honestActionName(std::string_view action);

// An id of the honest-UX module: null or absent is absent; a string loses NUL characters, is
// trimmed and cut to max characters, and is absent when nothing is left; a result holding "..",
// "/" or "\" is present but not ok, and so is any value of another type.
struct HonestSafeID {
  std::string id{};
  bool present = false;
  bool ok = true;
};
HonestSafeID v02HonestUXCleanSafeID(const Json* value, int max);

HonestBuild buildV02HonestUXPartnerPayload(std::string_view action, const Json& body);

}  // namespace velkin
