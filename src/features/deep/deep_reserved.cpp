/*
 * Answers whether an action name is reserved by looking its normalised form up in fixed name
 * tables. Each table is built on first use and not changed afterwards. Only the asked name is
 * normalised, so an entry must itself be written in lower case and without padding, or it would
 * never match.
 */
#include "features/deep/deep_reserved.h"

#include "common/text.h"

#include <string>
#include <unordered_set>

namespace velkin {

namespace {

using NameSet = std::unordered_set<std::string_view>;

const NameSet& closureSubjectOnly() {
  static const NameSet names{"place_memory_cue",
                             "curate_info_source",
                             "create_future_capsule",
                             "resolve_future_capsule",
                             "set_optional_next_gesture",
                             "peek_optional_next_gesture",
                             "act_or_archive_gesture",
                             "settle_legacy_tool",
                             "review_gentle_responsibility",
                             "curate_unshown_box_item",
                             "withdraw_box_show_intent",
                             "acknowledge_missed_moment_catchup",
                             "resolve_async_contribution",
                             "reconcile_backup_restore",
                             "claim_device_presence_lease",
                             "handoff_device_presence_lease"};
  return names;
}

// Looked up only by the wider check, so a name added here does not change what closureOnly routes
// reserve.
const NameSet& runtimeSubjectOnly() {
  static const NameSet names{"register_skill_release",        "record_skill_execution_outcome",
                             "record_targeted_method_patch",  "retire_skill_release",
                             "register_standard_revision",    "capture_personality_drift_snapshot",
                             "resolve_commitment_value_conflict", "check_collection_staleness"};
  return names;
}

const NameSet& extraSubjectOnly() {
  static const NameSet names{"enqueue_proactive_message", "record_self_claim", "issue_representation_lease",
                             "rebuild_projection_from_canonical", "observe_external_edit"};
  return names;
}

// For example " Place_Memory_Cue " becomes "place_memory_cue" and is found in the closure table.
std::string normalised(std::string_view action) { return toLowerUnicode(trimSpace(action)); }

}  // namespace

bool isV02ClosureSubjectOnlyAction(std::string_view action) { return closureSubjectOnly().contains(normalised(action)); }

bool isV02DeepSubjectOnlyAction(std::string_view action) {
  // Normalised once into a named string, which must outlive the lookups below because they take it
  // as a view.
  const std::string a = normalised(action);
  return closureSubjectOnly().contains(a) || runtimeSubjectOnly().contains(a) || extraSubjectOnly().contains(a);
}

}  // namespace velkin
