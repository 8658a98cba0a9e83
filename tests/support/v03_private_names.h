// The member names that must never reach the partner from the day service's everyday town
// documents (ecology, embodied social life, clock), written apart from the scrubbers' own tables
// so that a name dropped from those is caught: the names every view leaves out, and each
// document's own. Names are compared trimmed and lower-cased.
#pragma once

#include "common/json.h"

#include <set>
#include <string>
#include <vector>

namespace velkin {

inline const std::set<std::string> kV03AlwaysPrivateNames = {
    "private_note", "private_notes", "private_memo", "internal_note", "subject_note", "subject_only_note",
    "secret_note", "raw_payload", "raw_injection", "unredacted_payload", "raw_prompt", "raw_html", "raw_body",
    "raw_external_text", "operation_key", "diary_ref", "diary_refs", "private_diary_ref", "private_diary_entry",
    "private_diary_body", "diary_excerpt", "raw_diary"};
inline const std::set<std::string> kV03EcologyPrivateNames = {"raw_claim_payload", "unverified_raw_source",
                                                              "subject_private_plan", "draft_revisions",
                                                              "unsent_drafts", "letter_drafts"};
inline const std::set<std::string> kV03EmbodiedPrivateNames = {"private_draft", "private_drafts", "candidate_drafts",
                                                                "unshared_draft", "draft_note"};
inline const std::set<std::string> kV03ClockPrivateNames = {"evaporable_pool_raw"};

// The member names found anywhere in value (as they came) that, trimmed and lower-cased, are
// always private or in extra.
std::vector<std::string> v03PrivateNamesIn(const Json& value, const std::set<std::string>& extra);

}  // namespace velkin
