/*
 * Turns three day-service documents into what the partner may see, each through its own exported
 * function. These start from partnerDefaultView, which gives a new object, and then reshape named
 * members of that copy in place. Lists go through rebuildEntries, which asks a callback about each
 * object entry and returns how many were kept, so the shown counts agree with the shown lists.
 * List entries and version nodes are rebuilt from named members, so a new field from the day
 * service stays out of them until it is added here.
 */
#include "features/drawers/long_companionship_scrub.h"

#include "features/drawers/longterm_request.h"
#include "living/kit/partner_view_shape.h"

#include <string>
#include <string_view>

namespace velkin {

namespace {

constexpr std::string_view kAvailable = "available";

// The member as a string, "" when it is missing or no string.
void copyText(Json& to, const Json& from, std::string_view key) { to[std::string(key)] = jsonString(from, key); }

bool isNonEmptyText(const Json& object, std::string_view key) { return !jsonString(object, key).empty(); }

// Rebuilds parent[key] (a list, else empty) from its object entries: keep(entry) gives the entry
// shown, or null to leave it out. Returns the number kept.
template <class Keep>
std::size_t rebuildEntries(Json& parent, std::string_view key, Keep&& keep) {
  // Collected apart because list points into parent: overwriting parent[key] during the loop would
  // destroy the entries being read.
  Json kept = Json::array();
  if (const Json* list = jsonMember(parent, key); list != nullptr && list->is_array()) {
    for (const Json& entry : *list) {
      if (!entry.is_object()) continue;
      // Called once for each object entry; cutGifts relies on this when it counts inside its
      // callback.
      Json shown = keep(entry);
      if (!shown.is_null()) kept.push_back(std::move(shown));
    }
  }
  const std::size_t count = kept.size();
  parent[std::string(key)] = std::move(kept);
  return count;
}

// ---- first room and habits ----

Json plantLink(const Json& link) {
  const auto shared = link.find("shared");
  if (shared != link.end() && shared->is_boolean() && !shared->get<bool>()) return nullptr;
  Json out = pickMembers(link, {"observation_note", "updated_at"});
  for (const char* key : {"link_id", "plant_id", "plant_name", "target_kind", "target_status"}) copyText(out, link, key);
  // The tests read the copied strings, so a kind or status of another type has become "" and fails
  // them. The id is then absent from the link, not null.
  if (out["target_kind"] == "project" && out["target_status"] == kAvailable && isNonEmptyText(link, "target_artifact_id")) {
    out["target_artifact_id"] = link["target_artifact_id"];
  }
  return out;
}

// ---- gifts and lantern ----

bool isHiddenGift(const Json& gift) {
  // A missing stage reads as "" and so counts as not yet given, which hides her gift.
  return jsonString(gift, "author_side") == "her" && jsonString(gift, "stage") != "gifted";
}

Json shownGift(const Json& gift) {
  if (isHiddenGift(gift)) return nullptr;
  Json out = pickMembers(gift, {"title", "draft_seed_note", "finished_note", "gifted_at", "linked_work_reason",
                                "created_at", "updated_at"});
  for (const char* key : {"gift_id", "author_side", "stage", "linked_work_status"}) copyText(out, gift, key);
  // Without an available work the ids are left out entirely and the excerpt is null even if the
  // day service sent one. linked_work_reason has been copied already and still goes out.
  if (out["linked_work_status"] != kAvailable) {
    out["linked_work_excerpt"] = nullptr;
    return out;
  }
  out["linked_work_excerpt"] = jsonMemberOrNull(gift, "linked_work_excerpt");
  for (const char* key : {"artifact_id", "version_id"}) {
    if (isNonEmptyText(gift, key)) out[key] = gift[key];
  }
  return out;
}

void cutGifts(Json& gifts) {
  eraseMembers(gifts, {"hidden_count", "her_draft_count"});
  std::size_t given = 0;
  // The right side of = runs first, so visible_count is looked up after the list has been
  // replaced. With a draft and a given gift by her and a draft by the partner, two entries are
  // kept: visible_count is 2 and gifted_count 1.
  gifts["visible_count"] = rebuildEntries(gifts, "gifts", [&given](const Json& gift) {
    Json shown = shownGift(gift);
    // A hidden gift arrives here as null. Indexing a null Json by key would turn it into an
    // object, and rebuildEntries would then keep an entry for it, so is_object must be tested
    // first.
    if (shown.is_object() && shown["stage"] == "gifted") ++given;
    return shown;
  });
  gifts["gifted_count"] = given;
  gifts["preserves_draft_journey"] = true;
}

Json sharedReflection(const Json& entry) {
  const Json* reflection = jsonObject(entry, "later_reflection");
  // The flag must be the boolean true, the opposite default of plantLink: a reflection without it
  // is not shown.
  if (reflection == nullptr || !jsonBool(*reflection, "shared")) return nullptr;
  Json out = pickMembers(*reflection, {"reflection_id", "reflection_note", "recorded_at", "updated_at"});
  out["shared"] = true;
  return out;
}

Json laterRemakes(const Json& entry) {
  Json remakes = Json::array();
  const Json* list = jsonMember(entry, "later_remakes");
  if (list == nullptr || !list->is_array()) return remakes;
  for (const Json& node : *list) {
    if (node.is_object()) remakes.push_back(scrubPartnerVersionNode(node));
  }
  return remakes;
}

Json lanternEntry(const Json& entry, bool later) {
  Json out = pickMembers(entry, {"entry_id"});
  const Json* then = jsonObject(entry, "then_snapshot");
  out["then_snapshot"] = then != nullptr ? scrubPartnerVersionNode(*then) : Json(nullptr);
  out["later_remakes"] = later ? laterRemakes(entry) : Json::array();
  out["later_reflection"] = later ? sharedReflection(entry) : Json(nullptr);
  return out;
}

void cutLantern(Json& lantern) {
  // Read before the next line overwrites it. If the request asked for with_later_context but the
  // document names no layer, later is false: remakes come out empty and reflections null.
  const bool later = jsonString(lantern, "layer") == kLanternWithLaterContext;
  lantern["layer"] = later ? kLanternWithLaterContext : kLanternThenOnly;
  lantern["later_context_included"] = later;
  lantern["past_knows_future"] = false;
  lantern["entry_count"] = rebuildEntries(lantern, "entries", [later](const Json& entry) { return lanternEntry(entry, later); });
}

// ---- resume hub ----

Json projectCue(const Json& cue) {
  const Json* share = jsonObject(cue, "latest_delivered_share");
  Json out{{"has_active_project", jsonBool(cue, "has_active_project")},
           {"latest_delivered_share", share != nullptr ? *share : Json(nullptr)}};
  // Lifts five members of the share onto the cue itself; a share lacking one gives null, the same
  // as no share.
  for (const char* key : {"share_id", "title", "artifact_id", "version_id", "delivered_at"}) {
    out[key] = share != nullptr ? jsonMemberOrNull(*share, key) : Json(nullptr);
  }
  return out;
}

}  // namespace

Json scrubPartnerFirstRoomHabits(const Json& document) {
  if (!document.is_object()) return nullptr;
  Json out = partnerDefaultView(document);
  reshapeObjectMember(out, "first_room", [](Json& room) {
    eraseMembers(room, {"album_artifact_id", "note"});
    room["no_absence_guilt"] = true;
  });
  reshapeObjectMember(out, "plant_sketch_links", [](Json& links) { links["visible_count"] = rebuildEntries(links, "items", plantLink); });
  reshapeObjectMember(out, "shared_habits", [](Json& habits) {
    habits["no_hard_constraint"] = true;
    habits["does_not_hijack_decision"] = true;
  });
  return out;
}

Json scrubPartnerVersionNode(const Json& node) {
  if (!node.is_object()) return nullptr;
  if (jsonString(node, "status") == kAvailable) {
    Json out = pickMembers(node, {"artifact_id", "version_id", "share_id", "title", "excerpt", "created_at"});
    out["reason_code"] = nullptr;
    out["status"] = kAvailable;
    for (const char* key : {"purpose", "taken_at"}) {
      if (node.contains(key)) out[key] = node[key];
    }
    return out;
  }
  const std::string code = jsonString(node, "reason_code");
  // Built afresh and not from the node, so a title or excerpt sent along with a missing or other
  // status does not come through.
  Json out{{"status", "withheld"}, {"reason_code", code.empty() ? "VERSION_NOT_DELIVERED" : code},
           {"title", nullptr}, {"excerpt", nullptr}, {"created_at", nullptr}};
  for (const char* key : {"purpose", "taken_at"}) {
    if (node.contains(key)) out[key] = nullptr;
  }
  return out;
}

Json scrubPartnerGiftsLantern(const Json& document) {
  if (!document.is_object()) return nullptr;
  Json out = partnerDefaultView(document);
  reshapeObjectMember(out, "shared_gifts", cutGifts);
  reshapeObjectMember(out, "memory_lantern", cutLantern);
  return out;
}

Json scrubPartnerResumeHub(const Json& document) {
  if (!document.is_object()) return nullptr;
  Json out = partnerDefaultView(document);
  out["read_only"] = true;
  out["no_absence_guilt"] = true;
  out["no_nagging"] = true;
  // projectCue finishes its new object before cue is assigned, which matters because it reads the
  // share through a pointer into cue.
  reshapeObjectMember(out, "project_cue", [](Json& cue) { cue = projectCue(cue); });
  reshapeObjectMember(out, "reading_cue", [](Json& cue) { eraseMembers(cue, {"title"}); });
  reshapeObjectMember(out, "closed_projects", [](Json& closed) {
    closed = Json{{"archived_count", jsonMemberOrNull(closed, "archived_count")}, {"closed_cleanly", true}, {"no_nagging", true}};
  });
  reshapeObjectMember(out, "recovery_overview", [](Json& overview) { overview["read_only"] = true; });
  return out;
}

}  // namespace velkin
