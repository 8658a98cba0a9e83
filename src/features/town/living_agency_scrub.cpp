// The partner's view of the living-agency document (agency_scrubbers.h).
#include <set>
#include <string>

#include "common/text.h"
#include "features/town/agency_redaction.h"
#include "features/town/agency_scrubbers.h"
#include "living/kit/privacy_filter.h"

namespace velkin {

namespace {

constexpr std::string_view kHiddenCategoryTitle = "未公开分类";

Json strip(const Json& value) { return v09StripSensitiveKeysDeep(value, 0); }

bool isTrue(const Json& object, std::string_view key) { return jsonBool(object, key, false); }

bool missingOrNull(const Json& object, std::string_view key) {
  const Json* value = jsonMember(object, key);
  return value == nullptr || value->is_null();
}

// A string member trimmed; "" for any other value.
std::string trimmedText(const Json& object, std::string_view key) { return trimmed(jsonString(object, key)); }

// A null from the callback means that the entry is dropped, as in the other callbacks here. Kept
// entries are not stripped yet; the callers strip the whole object afterwards.
Json keptSharedEntries(const Json& list) {
  return v09ScrubObjectList(list, [](const Json& e) { return v09IsSharedTaxonomyEntry(e) ? e : Json(); });
}

// Everything the companion's side knows before the reveal: gone until both are revealed.
void sealChoice(Json& choice, std::string_view status) {
  // The partner may learn that the companion has committed, not what was chosen. The flag is
  // written back even when it was absent, so a sealed choice has a plain true or false.
  const bool committed = isTrue(choice, "subject_committed");
  choice["subject_committed"] = committed;
  // With a commitment the hash and its time stay visible; without one there is nothing to show and
  // both become null.
  if (!committed) {
    choice["subject_commit_sha256"] = nullptr;
    choice["subject_committed_at"] = nullptr;
  }
  // These keys are set whether or not the entry had them, so sealed choices share one shape: null
  // for single values, empty lists for reasons and notes, empty strings for texts.
  for (const char* key :
       {"subject_choice_id", "initial_subject_choice_id", "subject_commit_nonce", "commit_seal_verified", "revealed_at",
        "resolved_at", "resolution_mode", "adopted_action_choice_id", "preferred_judgment_choice_id", "new_evidence"}) {
    choice[key] = nullptr;
  }
  for (const char* key : {"subject_reasons", "initial_subject_reasons", "retained_reservations",
                          "prior_reasons_history", "discussion_notes"}) {
    choice[key] = Json::array();
  }
  for (const char* key : {"subject_note_cn", "what_changed_mind_cn", "resolution_note_cn"}) choice[key] = "";
  choice["judgment_flipped"] = false;
  // A seal status that came with the entry is kept; only a blank one is worked out.
  // OPEN_PARTNER_COMMITTED gives SEALED_UNTIL_SUBJECT_COMMITS, while OPEN_AWAITING_BOTH falls
  // through to UNCOMMITTED.
  if (trimmedText(choice, "seal_status").empty()) {
    choice["seal_status"] = status == "OPEN_PARTNER_COMMITTED"   ? "SEALED_UNTIL_SUBJECT_COMMITS"
                            : status == "OPEN_SUBJECT_COMMITTED" ? "SEALED_UNTIL_PARTNER_SUBMITS"
                                                                 : "UNCOMMITTED";
  }
}

// Fills gaps only: reasons that are missing or null fall back to the initial ones, or to an empty
// list. A list that is already there, even an empty one, is left alone.
void fillRevealedReasons(Json& choice) {
  if (missingOrNull(choice, "subject_reasons")) {
    const Json* initial = jsonMember(choice, "initial_subject_reasons");
    choice["subject_reasons"] = initial != nullptr && initial->is_array() ? *initial : Json::array();
  }
  if (missingOrNull(choice, "retained_reservations")) choice["retained_reservations"] = Json::array();
}

// A stance needs an explicit true to be shown. This is stricter than v09IsSharedTaxonomyEntry,
// where an entry without a visibility counts as shared.
bool isSharedStance(const Json& stance) { return isTrue(stance, "shared_with_partner") && !v08IsPrivateEntry(stance); }

// Keeps only the shared entries of a list member, when it is a list.
void keepSharedInList(Json& object, std::string_view key) {
  const Json* list = jsonMember(object, key);
  if (list != nullptr && list->is_array()) object[std::string(key)] = keptSharedEntries(*list);
}

// Names a hidden category "未公开分类" wherever an item's history moves from or to it.
void hideMovesOfHiddenCategories(Json& item, const std::set<std::string>& hiddenCategories) {
  // The contains test comes first because [] on a mutable object would add a null revision_history
  // to items that have none.
  Json* history = item.contains("revision_history") ? &item["revision_history"] : nullptr;
  if (history == nullptr || !history->is_array()) return;
  for (Json& move : *history) {
    if (!move.is_object()) continue;
    for (const auto& [idKey, titleKey] : {std::pair{"from_category_id", "from_category_title_cn"},
                                          std::pair{"to_category_id", "to_category_title_cn"}}) {
      // Both ends of a move are judged separately: for a move from a hidden category to a shared
      // one, the first title is replaced and the second stays.
      if (hiddenCategories.count(trimmedText(move, idKey)) == 1) move[titleKey] = kHiddenCategoryTitle;
    }
  }
}

void dropHiddenItemIDs(Json& category, const std::set<std::string>& hiddenItems) {
  const Json* ids = jsonMember(category, "item_ids");
  if (ids == nullptr || !ids->is_array()) return;
  Json kept = Json::array();
  for (const Json& id : *ids) {
    // Ids are compared trimmed, as they were when the hidden set was filled. An element that is
    // not a string cannot match and is kept.
    if (id.is_string() && hiddenItems.count(trimmed(id.get_ref<const std::string&>())) == 1) continue;
    kept.push_back(id);
  }
  // The count is taken before the list is moved away on the next line. With i1, i2 and i3 listed
  // and i2 hidden, it becomes 2.
  category["item_count"] = kept.size();
  category["item_ids"] = std::move(kept);
}

// Counts come from the lists already filtered in out, so they do not betray hidden entries: five
// stances with two hidden count as 3. Other members of the incoming summary stay. The lists must
// be in out before this runs, since [] on a const object cannot add a missing one.
Json summaryOf(const Json& stripped, const Json& out) {
  const Json* upstream = jsonObject(stripped, "summary");
  Json summary = upstream != nullptr ? *upstream : Json::object();
  summary["blind_choice_count"] = out["blind_choices"].size();
  summary["active_blind_choice_count"] = out["active_blind_choices"].size();
  summary["growth_stance_count"] = out["growth_stances"].size();
  summary["repurposed_object_count"] = out["repurposed_objects"].size();
  summary["custom_category_count"] = out["custom_categories"].size();
  summary["categorized_item_count"] = out["categorized_items"].size();
  summary["capability_gap_cluster_count"] = out["ranked_capability_gaps"].size();
  return summary;
}

}  // namespace

// The private flags win over the visibility. After them, a missing or null visibility means
// shared, " Shared " also passes, and another word or a value that is not a string hides the
// entry.
bool v09IsSharedTaxonomyEntry(const Json& entry) {
  if (!entry.is_object() || v08IsPrivateEntry(entry)) return false;
  const Json* visibility = jsonMember(entry, "visibility");
  if (visibility == nullptr || visibility->is_null()) return true;
  return visibility->is_string() && toLowerUnicode(trimSpace(visibility->get_ref<const std::string&>())) == "shared";
}

// Three words count as revealed, in either case and with blanks around them. An unknown status is
// treated as not yet revealed, which keeps the choice sealed.
bool v09IsPostRevealStatus(std::string_view status) {
  const std::string upper = toUpperUnicode(trimSpace(status));
  return upper == "RESOLVED" || upper == "REVEALED" || upper == "DISCUSSED";
}

Json v09ScrubBlindChoiceEntry(const Json& entry) {
  if (!entry.is_object() || v08IsPrivateEntry(entry)) return nullptr;
  Json choice = strip(entry);
  std::string status = toUpperUnicode(trimmedText(choice, "status"));
  // A choice without a status is taken as open, so it goes the sealing way below instead of
  // showing its contents.
  if (status.empty()) status = "OPEN_AWAITING_BOTH";
  choice["status"] = status;
  if (v09IsPostRevealStatus(status)) {
    fillRevealedReasons(choice);
  } else {
    sealChoice(choice, status);
  }
  return choice;
}

Json v09ScrubBlindChoicesList(const Json& value) { return v09ScrubObjectList(value, v09ScrubBlindChoiceEntry); }

Json v09ScrubGrowthStances(const Json& value) {
  return v09ScrubObjectList(value, [](const Json& stance) {
    if (!isSharedStance(stance)) return Json();
    Json kept = strip(stance);
    // Set after the strip, so that a kept stance carries the flag whatever the strip took away.
    kept["shared_with_partner"] = true;
    return kept;
  });
}

Json v09ScrubRepurposedObjects(const Json& value) {
  return v09ScrubObjectList(value, [](const Json& object) {
    if (!v09IsSharedTaxonomyEntry(object)) return Json();
    Json kept = object;
    // Being shared as an object does not make its entries shared: of four notes with one private,
    // three remain.
    keepSharedInList(kept, "notes");
    keepSharedInList(kept, "use_history");
    return strip(kept);
  });
}

Json v09ScrubCapabilityClusters(const Json& value) {
  return v09ScrubObjectList(value, [](const Json& cluster) {
    if (!v09IsSharedTaxonomyEntry(cluster)) return Json();
    const Json* attempts = jsonMember(cluster, "sample_attempts");
    if (attempts == nullptr || !attempts->is_array()) return strip(cluster);
    Json shared = keptSharedEntries(*attempts);
    // A cluster whose attempts are all hidden goes too, since its remaining fields would still
    // tell of them. One that came with an empty list stays: three attempts with none shared drop
    // the cluster, zero attempts do not.
    if (!attempts->empty() && shared.empty()) return Json();
    Json kept = cluster;
    kept["sample_attempts"] = std::move(shared);
    return strip(kept);
  });
}

// The order matters. Categories go first, to learn which are hidden; items follow, since an item
// in a hidden category is hidden with it; last, the hidden item ids are taken out of the
// categories that remain.
std::pair<Json, Json> v09ScrubCustomCategoriesAndItems(const Json& categories, const Json& items) {
  std::set<std::string> hiddenCategories;
  Json keptCategories = v09ScrubObjectList(categories, [&](const Json& category) {
    if (v09IsSharedTaxonomyEntry(category)) return strip(category);
    hiddenCategories.insert(trimmedText(category, "category_id"));
    return Json();
  });
  std::set<std::string> hiddenItems;
  Json keptItems = v09ScrubObjectList(items, [&](const Json& item) {
    const std::string category = trimmedText(item, "category_id");
    // The empty test is needed because a hidden category without an id puts "" in the set, and
    // every item without a category would then match it.
    if (!v09IsSharedTaxonomyEntry(item) || (!category.empty() && hiddenCategories.count(category) == 1)) {
      if (std::string id = trimmedText(item, "item_id"); !id.empty()) hiddenItems.insert(std::move(id));
      return Json();
    }
    Json kept = strip(item);
    hideMovesOfHiddenCategories(kept, hiddenCategories);
    return kept;
  });
  // When no item id was hidden, the categories keep the item_ids and item_count they came with.
  if (!hiddenItems.empty()) {
    for (Json& category : keptCategories) dropHiddenItemIDs(category, hiddenItems);
  }
  return {std::move(keptCategories), std::move(keptItems)};
}

Json v09ScrubLivingAgencyReceipt(const Json& value) {
  if (!value.is_object()) return nullptr;
  Json receipt = strip(value);
  // Rebuilt from the value as it came, not from the stripped copy, and by the same rules as a
  // listed choice, so a receipt cannot show what the list seals. A private choice becomes null
  // here, whereas an unshared stance below is erased.
  if (const Json* choice = jsonObject(value, "blind_choice"))
    receipt["blind_choice"] = v09ScrubBlindChoiceEntry(*choice);
  if (const Json* stance = jsonObject(value, "growth_stance"); stance != nullptr && !isSharedStance(*stance)) {
    receipt.erase("growth_stance");
  }
  return scrubPartnerMapDeep(receipt);
}

Json scrubPartnerV09LivingAgency(const Json& document) {
  if (!document.is_object()) return nullptr;
  // Entries are judged by their own flags before the strip takes names such as private_only
  // away: each rewritten member is read from the document as it came and stripped as it is kept.
  const Json stripped = strip(document);
  const auto member = [&document](std::string_view key) { return jsonMemberOrNull(document, key); };
  // Starting from the stripped document lets members without a rule of their own through in
  // stripped form; those that have one are overwritten below.
  Json out = stripped;
  out["blind_choices"] = v09ScrubBlindChoicesList(member("blind_choices"));
  out["active_blind_choices"] = v09ScrubBlindChoicesList(member("active_blind_choices"));
  out["growth_stances"] = v09ScrubGrowthStances(member("growth_stances"));
  out["repurposed_objects"] = v09ScrubRepurposedObjects(member("repurposed_objects"));
  auto [categories, items] = v09ScrubCustomCategoriesAndItems(member("custom_categories"), member("categorized_items"));
  out["custom_categories"] = std::move(categories);
  out["categorized_items"] = std::move(items);
  out["blocked_capability_log"] = v09ScrubCapabilityClusters(member("blocked_capability_log"));
  out["ranked_capability_gaps"] = v09ScrubCapabilityClusters(member("ranked_capability_gaps"));
  v09RescrubMember(out, document, "action_receipt", v09ScrubLivingAgencyReceipt);
  if (const Json* gaps = jsonObject(stripped, "capability_gaps_summary")) {
    Json summary = *gaps;
    if (summary.contains("top_gaps")) {
      // Read from the document again, not from the stripped summary, so the gaps can still be
      // judged by their own flags.
      summary["top_gaps"] = v09ScrubCapabilityClusters(jsonMemberOrNull(member("capability_gaps_summary"), "top_gaps"));
    }
    // Needs ranked_capability_gaps to be filtered already: seven clusters with two hidden give 5.
    summary["total_clusters"] = out["ranked_capability_gaps"].size();
    out["capability_gaps_summary"] = std::move(summary);
  }
  // Comes after all the lists are in place, because their final sizes are what it counts.
  out["summary"] = summaryOf(stripped, out);
  return v09FinishPartnerDocument(out);
}

}  // namespace velkin
