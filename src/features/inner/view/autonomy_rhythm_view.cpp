/*
 * Makes the partner's copy of the autonomy and reply-rhythm data. The first copy drops private
 * members at the top level only, so each nested object has its own function that removes them
 * again one level down and in its lists. All of these work on the copy, which leaves the caller's
 * data unchanged.
 */
#include "features/inner/view/autonomy_rhythm_view.h"

#include "living/kit/partner_view_shape.h"

namespace velkin {

namespace {

void shapeRefusalGuard(Json& guard) {
  eraseMembers(guard, {"private_note", "subject_only_note", "subject_only_summary", "raw_internal"});
  guard["capitulation_allowed"] = false;
  guard["apology_template_allowed"] = false;
  guard["not_safety_policy_layer"] = true;
  // Refusals and locks share one shape, so a member hidden in one list is hidden in the other.
  // Each entry gets its own capitulation_allowed false besides the guard's.
  const auto shapeRefusal = [](Json& refusal) {
    eraseMembers(refusal, {"private_note", "subject_only_note", "raw_internal", "operation_key"});
    refusal["capitulation_allowed"] = false;
  };
  reshapeObjectEntries(guard, "active_refusals", shapeRefusal);
  reshapeObjectEntries(guard, "active_locks", shapeRefusal);
}

void shapeTopicThreads(Json& threads) {
  eraseMembers(threads, {"private_note", "raw_internal"});
  reshapeObjectEntries(threads, "held_threads", [](Json& thread) {
    eraseMembers(thread, {"private_note", "subject_only_note", "raw_internal", "target_artifact_id"});
  });
}

// The same removal runs twice, on the pivot and on its candidate_cue, because target_artifact_id
// must not leave through either.
void shapePivot(Json& pivot) {
  const auto withoutTarget = [](Json& object) {
    eraseMembers(object, {"private_note", "raw_internal", "target_artifact_id"});
  };
  withoutTarget(pivot);
  reshapeObjectMember(pivot, "candidate_cue", withoutTarget);
}

void shapeReplyRhythm(Json& rhythm) {
  eraseMembers(rhythm, {"private_note", "subject_only_note", "raw_internal"});
  // operation_key is removed from each pending message here; the top-level removal does not reach
  // into this list.
  reshapeObjectEntries(rhythm, "pending_messages", [](Json& message) {
    eraseMembers(message, {"private_note", "raw_internal", "operation_key"});
  });
}

}  // namespace

Json scrubPartnerAutonomyRhythm(const Json& data) {
  if (!data.is_object()) return nullptr;
  Json view = copyWithoutMembers(
      data, {"private_note", "subject_only_note", "subject_only_summary", "raw_internal", "operation_key"});
  view["view"] = "partner_default";
  view["subject_view"] = "partner_default";
  view["private_text_included"] = false;
  reshapeObjectMember(view, "refusal_guard", shapeRefusalGuard);
  reshapeObjectMember(view, "topic_threads", shapeTopicThreads);
  reshapeObjectMember(view, "spontaneous_pivot", shapePivot);
  reshapeObjectMember(view, "reply_rhythm", shapeReplyRhythm);
  return view;
}

}  // namespace velkin
