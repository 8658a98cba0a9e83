/*
 * Builds the partner's views of the wardrobe, the pocket lists and a work revisit, and collects
 * the works that have at least two delivered versions. The three scrub functions return null for a
 * non-object, then copy the document, overwrite the stamps and replace the inner parts they know,
 * so other top-level members pass through. The collector works in stages: deliveredSource picks
 * the usable shares, addVersion groups them by work, and revisitableWork shapes each result.
 */
#include "features/drawers/wardrobe_pocket_scrub.h"

#include "features/drawers/view/delivered_text.h"
#include "living/kit/partner_view_shape.h"

#include <algorithm>
#include <vector>

namespace velkin {

namespace {

constexpr std::string_view kPartnerView = "partner_default";
constexpr std::string_view kItemInstance = "item_instance_id";
constexpr std::string_view kPocketLists[] = {"playlist", "favorites", "want_to_try"};

// A string member of non-zero length, or nullptr.
const std::string* nonEmptyString(const Json& object, std::string_view key) {
  const Json* value = jsonMember(object, key);
  // Nothing is trimmed, so a string of blanks counts as non-empty.
  if (value == nullptr || !value->is_string() || value->get_ref<const std::string&>().empty()) return nullptr;
  return &value->get_ref<const std::string&>();
}

// ---- wardrobe ----

// Each slot's item (outfit.homewear.item, accessories.hairclip.item, ...) without its instance id.
void cutSlots(Json& slots) {
  // Changes the slots in place, so it must be given part of a copy, as scrubPartnerWardrobe does.
  // A slot that is not an object is left alone.
  for (auto& [name, slot] : slots.items()) {
    if (slot.is_object()) reshapeObjectMember(slot, "item", [](Json& item) { eraseMembers(item, {kItemInstance}); });
  }
}

// ---- pocket lists ----

Json publicEntries(const Json& entries) {
  Json kept = Json::array();
  if (!entries.is_array()) return kept;
  for (const Json& entry : entries) {
    // The title test also protects the lookup below: operator[] on a const object requires the key
    // to exist.
    if (!entry.is_object() || !jsonBool(entry, "shared") || nonEmptyString(entry, "title") == nullptr) continue;
    // A new object with three members, so a note or an id on the entry stays behind.
    kept.push_back(Json{{"title", entry["title"]}, {"status", jsonString(entry, "status")}, {"shared", true}});
  }
  return kept;
}

// ---- work revisit ----

void cutRevisitSide(Json& side) {
  const bool delivered = jsonString(side, "status") == "available" &&
                         jsonString(side, "excerpt_basis") == "delivered_share_text";
  // The members are overwritten, not erased, so a withheld side keeps the same shape. One marked
  // available with another excerpt_basis is withheld too.
  if (!delivered) {
    side["status"] = "withheld";
    side["excerpt"] = nullptr;
    side["excerpt_chars"] = 0;
    side["content_sha256"] = nullptr;
  }
  side["source_work_body_included"] = false;
}

// ---- revisitable works ----

struct DeliveredVersion {
  std::string versionId;
  std::string shareId;
  // Holds the share's updated_at, kept as text and compared as text.
  std::string deliveredAt;
};

// Versions are unique by versionId and stay in document order until revisitableWork sorts them.
struct DeliveredWork {
  std::string artifactId;
  std::string title;  // the first non-empty title of its versions
  std::vector<DeliveredVersion> versions;
};

// The share's source, when the share is a delivered text of a named version.
const Json* deliveredSource(const Json& share) {
  if (!isTextDeliveredToPartner(share, DeliveryGate::Delivered)) return nullptr;
  const Json* source = jsonObject(share, "source");
  // addVersion reads both ids as strings without testing them again, so it depends on this check.
  // The returned pointer leads into the share.
  if (source == nullptr || !nonEmptyString(*source, "artifact_id") || !nonEmptyString(*source, "version_id")) return nullptr;
  return source;
}

void addVersion(std::vector<DeliveredWork>& works, const Json& share, const Json& source) {
  const std::string artifactId = source["artifact_id"];
  auto work = std::find_if(works.begin(), works.end(), [&](const DeliveredWork& w) { return w.artifactId == artifactId; });
  // insert may move the vector's storage, so the iterator it returns replaces the old one.
  if (work == works.end()) work = works.insert(works.end(), DeliveredWork{artifactId, {}, {}});
  const std::string versionId = source["version_id"];
  const auto seen = [&](const DeliveredVersion& v) { return v.versionId == versionId; };
  // The first share of a version wins: a later one changes neither its share id nor its date, and
  // its title is not used.
  if (std::any_of(work->versions.begin(), work->versions.end(), seen)) return;
  work->versions.push_back({versionId, jsonString(share, "share_id"), jsonString(share, "updated_at")});
  if (work->title.empty()) work->title = jsonString(share, "title");
}

// Needs at least one version, because front and back are read; the collector passes works with two
// or more. Versions sorted as A, B, C give left A, right C and version_count 3.
Json revisitableWork(DeliveredWork work) {
  // Text order equals time order when the timestamps share one sortable format. The sort is
  // stable, so equal timestamps keep document order.
  std::stable_sort(work.versions.begin(), work.versions.end(),
                   [](const DeliveredVersion& a, const DeliveredVersion& b) { return a.deliveredAt < b.deliveredAt; });
  Json versions = Json::array();
  for (const DeliveredVersion& v : work.versions) {
    versions.push_back(Json{{"version_id", v.versionId}, {"share_id", v.shareId}, {"delivered_at", v.deliveredAt}});
  }
  return Json{{"artifact_id", work.artifactId},
              {"label", work.title.empty() ? "已送达作品 · " + work.artifactId : work.title},
              {"left_version_id", work.versions.front().versionId},
              {"right_version_id", work.versions.back().versionId},
              {"version_count", work.versions.size()},
              {"versions", std::move(versions)}};
}

}  // namespace

Json scrubPartnerWardrobe(const Json& wardrobe) {
  if (!wardrobe.is_object()) return nullptr;
  Json out = wardrobe;
  out["view"] = kPartnerView;
  out["pairing_note"] = nullptr;
  out["pairing_note_included"] = false;
  out["private_text_included"] = false;
  out["selection_only"] = true;
  out["not_ownership_claim"] = true;
  reshapeObjectMember(out, "outfit", cutSlots);
  reshapeObjectMember(out, "accessories", cutSlots);
  reshapeObjectEntries(out, "related_owned_items", [](Json& item) { eraseMembers(item, {kItemInstance}); });
  return out;
}

Json scrubPartnerPocketLists(const Json& pocket) {
  if (!pocket.is_object()) return nullptr;
  Json out = pocket;
  out["view"] = kPartnerView;
  out["private_text_included"] = false;
  out["counts_are_visible_only"] = true;
  out["no_obligation"] = true;
  out["no_future_items_created"] = true;
  // Read from the input and not from `out`, whose own lists member is replaced further down.
  const Json* source = jsonObject(pocket, "lists");
  Json lists = Json::object();
  Json counts = Json::object();
  // The three names appear in the result even when missing from the input, with [] and 0; a list
  // under another name is dropped.
  for (const std::string_view name : kPocketLists) {
    const Json* entries = source ? jsonMember(*source, name) : nullptr;
    Json kept = entries ? publicEntries(*entries) : Json::array();
    // Counted before the move empties `kept`, and after the filter: five entries of which two are
    // shared and titled give 2.
    counts[std::string(name)] = kept.size();
    lists[std::string(name)] = std::move(kept);
  }
  out["lists"] = std::move(lists);
  out["counts"] = std::move(counts);
  return out;
}

Json scrubPartnerWorkRevisit(const Json& revisit) {
  if (!revisit.is_object()) return nullptr;
  Json out = revisit;
  out["view"] = kPartnerView;
  const Json* versions = jsonObject(revisit, "versions");
  if (versions == nullptr) return out;
  // Rebuilt from left and right alone, so another member of `versions` is not carried over, and a
  // side that is missing or no object is left out.
  Json sides = Json::object();
  for (const char* name : {"left", "right"}) {
    const Json* side = jsonObject(*versions, name);
    if (side == nullptr) continue;
    Json cut = *side;
    cutRevisitSide(cut);
    sides[name] = std::move(cut);
  }
  out["versions"] = std::move(sides);
  return out;
}

Json collectRevisitableDeliveredWorks(const Json& sharesDocument) {
  Json out = Json::array();
  // Expects the whole reply: `ok` must be true before data.shares is read, and a missing step on
  // the way gives an empty list.
  if (!sharesDocument.is_object() || !jsonBool(sharesDocument, "ok")) return out;
  const Json* data = jsonObject(sharesDocument, "data");
  const Json* shares = data ? jsonMember(*data, "shares") : nullptr;
  if (shares == nullptr || !shares->is_array()) return out;
  std::vector<DeliveredWork> works;
  for (const Json& share : *shares) {
    if (const Json* source = deliveredSource(share)) addVersion(works, share, *source);
  }
  for (DeliveredWork& work : works) {
    // Two shares of the same version count once, so such a work has nothing to compare and is left
    // out. Works come out in the order their first usable share appeared.
    if (work.versions.size() >= 2) out.push_back(revisitableWork(std::move(work)));
  }
  return out;
}

}  // namespace velkin
