/*
 * Cuts three day-service documents down to the partner's view. Each public function takes the
 * default view of an object document and then edits that new value: nested objects are reshaped in
 * place, chosen lists are rebuilt, and fixed stamps overwrite what was sent. Rebuilt entries copy
 * named members instead of deleting unwanted ones, so a member the day service adds to such an
 * entry later stays out until it is named here.
 */
#include "features/drawers/outing_places_scrub.h"

#include "living/kit/partner_view_shape.h"

#include <initializer_list>
#include <string_view>

namespace velkin {

namespace {

using Names = std::initializer_list<std::string_view>;

constexpr std::string_view kDeliveredText = "delivered_share_text";

// The shared entries of a list (none when it is no list), each with exactly `names` and shared.
Json sharedEntries(const Json* list, Names names) {
  Json kept = Json::array();
  if (list == nullptr || !list->is_array()) return kept;
  for (const Json& entry : *list) {
    // Sharing has to be stated: an entry that lacks the flag is dropped just like one that says
    // false.
    if (!entry.is_object() || !jsonBool(entry, "shared")) continue;
    Json cut = pickMembers(entry, names);
    cut["shared"] = true;
    kept.push_back(std::move(cut));
  }
  return kept;
}

void keepSharedEntries(Json& parent, std::string_view key, Names names) {
  // The right side of an assignment is evaluated first, so the old list is read in full before its
  // slot is created or overwritten. A missing member therefore becomes an empty list.
  parent[std::string(key)] = sharedEntries(jsonMember(parent, key), names);
}

// Both marks are required: an exhibit called available whose excerpt has another basis falls to
// the withheld form and loses its title and excerpt.
bool isAvailableExhibit(const Json& exhibit) {
  return jsonString(exhibit, "status") == "available" && jsonString(exhibit, "excerpt_basis") == kDeliveredText;
}

Json availableExhibit(const Json& exhibit) {
  Json out = pickMembers(exhibit, {"exhibit_id", "artifact_id", "version_id", "version_number", "title", "excerpt",
                                   "wall_caption", "delivered_share_id", "delivered_at", "curated_at"});
  out["status"] = "available";
  out["excerpt_basis"] = kDeliveredText;
  return out;
}

// Title, artifact and version members are not copied, so a withheld exhibit still shows that it
// exists but not what it is.
Json withheldExhibit(const Json& exhibit) {
  Json out = pickMembers(exhibit, {"exhibit_id", "curated_at"});
  const std::string code = jsonString(exhibit, "reason_code");
  out["status"] = "withheld";
  out["reason_code"] = code.empty() ? "VERSION_NOT_DELIVERED" : code;
  out["excerpt_basis"] = kDeliveredText;
  out["excerpt"] = nullptr;
  out["wall_caption"] = nullptr;
  return out;
}

void cutGallery(Json& gallery) {
  // This points into gallery, so the loop collects into a separate list and gallery is written
  // only once the reading is done.
  const Json* source = jsonMember(gallery, "exhibits");
  Json exhibits = Json::array();
  std::size_t available = 0;
  if (source != nullptr && source->is_array()) {
    for (const Json& exhibit : *source) {
      if (!exhibit.is_object()) continue;
      const bool shown = isAvailableExhibit(exhibit);
      available += shown ? 1 : 0;
      exhibits.push_back(shown ? availableExhibit(exhibit) : withheldExhibit(exhibit));
    }
  }
  gallery["available_count"] = available;
  // Taken before the list is moved away on the next line. With two available exhibits, one other
  // object and one bare string, the string is skipped, the list holds 3, and the counts are 2
  // available and 3 - 2 = 1 withheld.
  gallery["withheld_count"] = exhibits.size() - available;
  gallery["exhibits"] = std::move(exhibits);
  gallery["excerpt_basis"] = kDeliveredText;
  gallery["new_share_created"] = false;
  gallery["permission_granted"] = false;
}

}  // namespace

Json scrubPartnerBenchBookstore(const Json& document) {
  if (!document.is_object()) return nullptr;
  Json out = partnerDefaultView(document);
  reshapeObjectMember(out, "bench", [](Json& bench) {
    bench["no_streak_score"] = true;
    bench["no_obligation"] = true;
    keepSharedEntries(bench, "visits", {"visit_id", "place_id", "place_name", "note", "visited_at"});
  });
  reshapeObjectMember(out, "bookstore_window", [](Json& window) {
    window["reading_completed"] = false;
    window["model_calls"] = false;
    keepSharedEntries(window, "her_bookmarks", {"book_code", "title", "updated_at"});
  });
  return out;
}

Json scrubPartnerRoutesMarket(const Json& document) {
  if (!document.is_object()) return nullptr;
  Json out = partnerDefaultView(document);
  // Sits at the top level of the document, so it needs no enclosing object and is set even when
  // the day service sent no routes.
  keepSharedEntries(out, "routes", {"route_id", "title", "stops", "photo_status", "caption", "updated_at"});
  reshapeObjectMember(out, "festival_market", [](Json& market) {
    market["virtual_currency_only"] = true;
    market["does_not_debit_wallet"] = true;
    market["real_money_involved"] = false;
    market["changes_relationship"] = false;
    keepSharedEntries(market, "her_wishes", {"wish_id", "stall_code", "stall_title", "budget_cap_jpy", "updated_at"});
  });
  return out;
}

Json scrubPartnerGalleryBlueprint(const Json& document) {
  if (!document.is_object()) return nullptr;
  Json out = partnerDefaultView(document);
  reshapeObjectMember(out, "gallery", cutGallery);
  reshapeObjectMember(out, "place_blueprints", [](Json& book) {
    book["blueprint_only"] = true;
    book["does_not_mutate_world_topology"] = true;
    book["no_obligation"] = true;
  });
  return out;
}

}  // namespace velkin
