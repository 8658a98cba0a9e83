// The partner views of the companion's three everyday-town documents (ecology, embodied social
// life, clock): what the partner may see of them, for the three routes that serve them and for
// every other reader that folds them into its own reply (the room stage, the proactive status,
// the talk presence). Their results still go through the partner-safe writer.
//
// One walk (scrubV03ValueDeep) copies a document, leaving out
//  - every member whose name, trimmed and lower-cased (Unicode, as the kit compares names), is one
//    of v03AlwaysPrivateKeys or of the document's extra set, and
//  - every object that hides itself: `private_only` true, `visibility` "subject_only" (trimmed, in
//    any case) or `shared_with_partner` false (flags of another type hide nothing). Such an
//    object is left out of its parent object or list; at the top the walk gives nothing.
// Each document scrubber then fixes a few known places of its copy and stamps `view`
// "partner_default" at the top, and its promises where their objects exist (a stamp never creates
// an object). No function changes its input; a document scrubber given anything but an object
// gives null, and given an object always gives an object.
//
// The walk has no depth limit of its own: documents come from the phone client, whose parser
// refuses nesting beyond kMaxJsonDepth.
#pragma once

#include "common/json.h"

#include <array>
#include <optional>
#include <span>
#include <string_view>

namespace velkin {

using V03KeySet = std::span<const std::string_view>;

// Left out of every view, at any depth.
inline constexpr std::array<std::string_view, 22> v03AlwaysPrivateKeys = {
    "private_note",        "private_notes",       "private_memo",       "internal_note",      "subject_note",
    "subject_only_note",   "secret_note",         "raw_payload",        "raw_injection",      "unredacted_payload",
    "raw_prompt",          "raw_html",            "raw_body",           "raw_external_text",  "operation_key",
    "diary_ref",           "diary_refs",          "private_diary_ref",  "private_diary_entry", "private_diary_body",
    "diary_excerpt",       "raw_diary"};

// Each document's own further private names.
inline constexpr std::array<std::string_view, 6> v03EcologyPrivateKeys = {
    "raw_claim_payload", "unverified_raw_source", "subject_private_plan", "draft_revisions", "unsent_drafts",
    "letter_drafts"};
inline constexpr std::array<std::string_view, 5> v03EmbodiedPrivateKeys = {
    "private_draft", "private_drafts", "candidate_drafts", "unshared_draft", "draft_note"};
inline constexpr std::array<std::string_view, 1> v03ClockPrivateKeys = {"evaporable_pool_raw"};

// The walk's copy of value, or nothing when value is an object that hides itself.
std::optional<Json> scrubV03ValueDeep(const Json& value, V03KeySet extra = {});

// The ecology: the letter lists (top level and `reality_bridge`) filtered; in `economy`,
// `mood_delta_forbidden` true and `item_gift_escrow` kept to its objects without their
// private_reason, private_deliberation and internal_score; in `reality_bridge.outbound_gate`,
// `anti_harassment_enforced` true.
Json scrubPartnerV03Ecology(const Json& doc);

// The embodied social life: `conservation_enforced` true (kitchen), `foreground_activity_interrupted`
// false (embodied_contact), `private_diary_isolated` true (town_npcs), `diary_isolated` true
// (npc_ecology.privacy_firewall); the known and active facts keep subject_private_impression only
// where impression_shared is true; style_migration loses its drafts, and its traces and items keep
// what was shared (visible_count counting the items kept).
Json scrubPartnerV03EmbodiedSocial(const Json& doc);

// The clock: the evaporable pool (accountability_partitions.evaporable_pool) keeps everything but
// what is in it (`items` an empty list).
Json scrubPartnerV03Clock(const Json& doc);

// The letters the partner may read, in order: an object loses private_draft and draft_revisions,
// and is dropped when `delivered` is false or its `status` or `state` is "draft" or "unsent"
// (trimmed, lower-cased); other elements stay. Anything but a list gives an empty list.
Json filterV03DeliveredLetters(Json letters);

// The habits the companion has shared, in order: an object is dropped when `draft` or `is_draft`
// is true, its `status` is "draft" or "private_draft" (trimmed, any case) or `shared` is false,
// and otherwise loses private_note; other elements stay. Anything but a list gives an empty list.
Json filterV03SharedTraces(Json traces);

}  // namespace velkin
