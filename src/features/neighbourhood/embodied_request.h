// The embodied social life's request rules that the v07 field kinds do not state, as pure
// functions of the page's body (or of the rebuilt request): the answer to a proposed contact, the
// partner's place in the home, a pantry restock, a loan's hours, and the older request forms the
// day service may still want.
#pragma once

#include "common/json.h"
#include "features/neighbourhood/request_rule.h"

namespace velkin {

// {decision}: `decision` trimmed and lower-cased, mapped to the four answers: accept (accept,
// accepted), decline (decline, declined, reject), later (later, defer, gentle_defer) and
// gentle_shift (shift, gentle_shift). Anything else, the empty text and non-strings included:
// "INVALID_CONTACT_DECISION".
RuleOutcome contactDecision(const Json& body);

// {presence_mode}: `presence_mode`, else `presence` when presence_mode is blank, trimmed and
// lower-cased; beside_bed is bed_side_user and at_entryway doorway_shoe_zone; then one of absent,
// bed_side_user, beside_at_desk, beside_on_sofa, same_room_apart, doorway_shoe_zone, else
// "INVALID_PARTNER_PRESENCE".
RuleOutcome partnerPresenceMode(const Json& body);

// {ingredient_id, label, units_added, category, unit_name}, else "INVALID_PANTRY_RESTOCK":
//  - ingredient_id cleaned and cut to 64, its case kept; exactly "egg" is "eggs";
//  - label: the first given of label and title, cleaned and cut to 64;
//  - units_added when it is an integer, else units; from 1 to 99;
//  - category: the given one trimmed and lower-cased (any word), else the ingredient's own
//    (rice, dried_noodles: staple; eggs, tofu, milk: protein; honey: seasoning; tomato, scallion,
//    seasonal_produce: produce; tea_leaves: tea_and_drink; other);
//  - unit_name cleaned and cut to 16, else 枚 (eggs), 勺 (honey), 把 (dried_noodles) or 份.
// The id and the label must not be empty.
RuleOutcome pantryRestock(const Json& body);

// {duration_hours} when it is an integer from 1 to 720; nothing otherwise (never a refusal).
RuleOutcome loanHours(const Json& body);

// The older forms:
//  - respond_contact after a refusal about the decision: the same request, decision upper-cased;
//  - respond_contact after a field refusal, when it named the proposal: {action, decision,
//    reason_note when there is one}, without the proposal (null otherwise);
//  - set_partner_presence after a field refusal, when it sent a pose or minutes: {action,
//    presence_mode} alone (null otherwise).
Json olderUpperCaseDecision(const Json& rebuilt);
Json olderContactWithoutProposal(const Json& rebuilt);
Json olderPresenceModeOnly(const Json& rebuilt);

}  // namespace velkin
