/*
 * Makes the partner's copy of the shared desk data. The top level is copied first without its
 * private members, then each known nested object is reshaped in place inside that copy. Stances
 * are filtered by whether they are shared, entries of containers and items lose their private
 * names, and fixed flags overwrite whatever the day service sent.
 */
#include "features/inner/stance_view.h"

#include "living/kit/partner_view_shape.h"
#include "living/kit/privacy_filter.h"


namespace velkin {

namespace {

// The withdrawn status is tested first and wins: a stance with SOURCE_WITHDRAWN stays hidden even
// when shared_with_partner is true.
bool sharedStance(const Json& stance) {
  const auto status = stance.find("status");
  if (status != stance.end() && status->is_string() && status->get_ref<const std::string&>() == "SOURCE_WITHDRAWN") {
    return false;
  }
  const auto shared = stance.find("shared_with_partner");
  return shared == stance.end() || !shared->is_boolean() || shared->get<bool>();
}

// The shared stances of a list, each without its private notes; anything else gives [].
Json sharedStances(const Json& list) {
  Json kept = Json::array();
  if (!list.is_array()) return kept;
  for (const Json& stance : list) {
    if (stance.is_object() && sharedStance(stance)) {
      kept.push_back(copyWithoutMembers(stance, {"private_note", "private_impression_note", "operation_key"}));
    }
  }
  return kept;
}

void shapeStanceRevisions(Json& revisions) {
  eraseMembers(revisions, {"private_stances", "private_note"});
  for (const char* name : {"stale_stances", "lineage_history", "current_stances"}) {
    if (const auto it = revisions.find(name); it != revisions.end()) *it = sharedStances(*it);
  }
  // Must follow the filtering above. With three current stances of which one is withdrawn the
  // count becomes 2; the count as sent would tell the partner that a hidden one exists.
  if (const auto current = revisions.find("current_stances"); current != revisions.end()) {
    revisions["current_count"] = current->size();
  }
  revisions["withdrawn_never_resurrects"] = true;
  revisions["typo_fix_preserves_lineage"] = true;
}

// The listed names go whatever the private-key rule says about them; the loop then removes the
// further names that the rule matches.
void withoutPrivateEntryKeys(Json& entry) {
  eraseMembers(entry, {"private_impression_note", "private_note", "subject_only_notes", "subject_only_note",
                       "operation_key"});
  // The loop has no step of its own because erase already returns the next position; advancing an
  // erased iterator would be invalid.
  for (auto it = entry.begin(); it != entry.end();) {
    it = isV04PrivateKeyName(it.key()) ? entry.erase(it) : std::next(it);
  }
}

// Serves both object_containment and containment, so the two names cannot drift apart in what they
// hide.
void shapeContainment(Json& containment) {
  reshapeObjectEntries(containment, "items", withoutPrivateEntryKeys);
  reshapeObjectEntries(containment, "containers", withoutPrivateEntryKeys);
  containment["no_fake_rollback"] = true;
  containment["no_background_omniscience"] = true;
}

void shapeDeskTable(Json& table) {
  table["hijacks_primary_activity"] = false;
  table["portion_integer_conservation"] = true;
  table["no_hidden_affection_score"] = true;
}

}  // namespace

Json scrubPartnerStanceContainment(const Json& data) {
  if (!data.is_object()) return nullptr;
  Json view = copyWithoutMembers(data, {"private_note", "raw_internal"});
  view["view"] = "partner_default";
  view["subject_view"] = false;
  view["private_text_included"] = false;
  reshapeObjectMember(view, "stance_revisions", shapeStanceRevisions);
  reshapeObjectMember(view, "object_containment", shapeContainment);
  reshapeObjectMember(view, "containment", shapeContainment);
  reshapeObjectMember(view, "shared_desk_table", shapeDeskTable);
  return view;
}

}  // namespace velkin
