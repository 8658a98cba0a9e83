// The day service's neighbourhood and elastic-play documents as their partner views cut them:
// scrubPartnerV04Neighborhood (with its booklet and shelf walks, the keeper's life, the journey
// and the season words) and scrubPartnerV04ElasticPlay.
//
// Holds, for both: the input is left as it came; anything but an object gives null, an object an
// object carrying the view's stamps; no member named on the labelled v0.4 private lists
// (support/v04_private_names.h, trimmed, any case) survives at any depth, nor any object whose
// visibility is subject_only.
// The neighbourhood: inside a concern-tinted shelf the shelf's list holds and nothing but null
// lies more than 32 levels below the shelf; a booklet keeps no entry that is not shared, and no
// note where the note is not shared; elsewhere no object shows an inscription it withholds; the
// keeper's life has only its fixed fields; the journey's transit place is a short safe text; the
// season, the festival's phase and its residue are held to their forms.
// The elastic play: the two phrasings hold no draft; no surprise that waits or is a draft, and an
// unrevealed one shows only its invitation; the top level has no concerns and no annotation
// counts; annotations are shared ones with a detail; projects show shared entries only.
#include "fuzz_target.h"
#include "partner_views.h"

#include "common/text.h"
#include "features/neighbourhood/elastic_play_scrub.h"
#include "features/neighbourhood/view/neighbourhood_scrub.h"
#include "support/v04_private_names.h"

#include <set>
#include <string>

namespace velkin {
namespace {

// The shelf itself is level 0 and each object member or array element below it adds one, so a
// value at level 32 may still be an object, but whatever it holds sits at level 33 and must be
// null.
constexpr int kShelfLevels = 32;

using fuzz::flagIs;
using fuzz::textIs;

bool hasAny(const Json& object, std::initializer_list<const char*> keys) {
  return std::any_of(keys.begin(), keys.end(), [&object](const char* k) { return object.contains(k); });
}

// Keys are folded before they are looked up, so " Private_Note " is compared as "private_note". A
// check on the raw key would miss such spellings.
std::string lowerName(const std::string& key) { return toLowerUnicode(trimSpace(key)); }

void checkNames(const Json& value, std::initializer_list<const PrivateNames*> lists, const std::string& where) {
  const std::vector<std::string> kept = labelledNamesIn(value, lists);
  FUZZ_CHECK(kept.empty(), "{} kept {}", where, fuzz::excerpt(kept.empty() ? "" : kept.front()));
}

// ---- the neighbourhood ----

enum class Region { General, Booklet, Shelf };

void checkShelf(const Json& value, int level, const std::string& where) {
  FUZZ_CHECK(level <= kShelfLevels || value.is_null(), "{} holds {} at level {}", where, value.type_name(), level);
  checkNames(value, {&kV04PrivateNames, &kV04ShelfPrivateNames}, where);
  if (value.is_object()) {
    FUZZ_CHECK(!textIs(value, "visibility", {"subject_only"}), "{} kept an object visible to the companion alone", where);
    for (auto it = value.begin(); it != value.end(); ++it) checkShelf(*it, level + 1, where + "." + fuzz::excerpt(it.key()));
  } else if (value.is_array()) {
    for (const Json& element : value) checkShelf(element, level + 1, where + "[]");
  }
}

// One sign is enough. The only sign that another member can excuse is shared false, which
// displayed true outweighs: {"shared": false, "displayed": true} counts as shared, while adding
// "public": false makes it unshared again.
bool bookletUnshared(const Json& object) {
  return flagIs(object, "shared_or_displayed", false) || flagIs(object, "is_private", true) ||
         textIs(object, "visibility", {"subject_only", "private"}) || flagIs(object, "shared_with_partner", false) ||
         (flagIs(object, "shared", false) && !flagIs(object, "displayed", true)) || flagIs(object, "public", false);
}

bool inscriptionsWithheld(const Json& object) {
  // A boolean shared_or_displayed settles the matter alone, so {"shared_or_displayed": true,
  // "shared": false} withholds nothing. If it is missing or not a boolean, the shared and
  // displayed pair decides.
  const auto shown = object.find("shared_or_displayed");
  if (shown != object.end() && shown->is_boolean()) return !shown->get<bool>();
  return flagIs(object, "shared", false) && !flagIs(object, "displayed", true);
}

void checkKeeper(const Json& life, const std::string& where) {
  if (!life.is_object()) return;
  static const std::set<std::string> kFields = {
      "shopkeeper_name", "current_task", "current_task_cn", "current_task_started_at", "ambient_changes",
      "privilege_boundary", "warehouse_access", "inventory_rewrite_authority", "card_spot_suggestions", "heard_rumors",
      "remembered_interactions"};
  for (auto it = life.begin(); it != life.end(); ++it) {
    FUZZ_CHECK(kFields.count(it.key()) == 1, "{} kept {}", where, fuzz::excerpt(it.key()));
    FUZZ_CHECK(!it->is_null(), "{}.{} is null", where, fuzz::excerpt(it.key()));
  }
}

// region says which rules hold at value, and it changes only on the way down from General. Once a
// booklet is entered, all that is walked below it keeps the booklet rules, and an array hands its
// region to its elements, so place_booklets may be one booklet or a list of them.
void checkNeighbourhoodValue(const Json& value, Region region, const std::string& where) {
  if (value.is_array()) {
    for (const Json& element : value) checkNeighbourhoodValue(element, region, where + "[]");
    return;
  }
  if (!value.is_object()) return;
  FUZZ_CHECK(!textIs(value, "visibility", {"subject_only"}), "{} kept an object visible to the companion alone", where);
  // This branch also covers the inscription rule of the General region: whatever
  // inscriptionsWithheld finds true, bookletUnshared finds true as well, so such an object cannot
  // stay in a booklet at all, with or without its text.
  if (region == Region::Booklet) {
    FUZZ_CHECK(!bookletUnshared(value), "{} kept an unshared booklet entry {}", where, fuzz::excerpt(value.dump()));
    // note_shared false does not condemn the entry, only its text: {"title": "Tea", "note_shared":
    // false} passes, and the same entry with a text member fails, even if that member is null.
    FUZZ_CHECK(!flagIs(value, "note_shared", false) || !hasAny(value, {"note", "text", "body", "content", "booklet_note"}),
               "{} kept a note that is not shared", where);
  }
  if (region == Region::General) {
    FUZZ_CHECK(!inscriptionsWithheld(value) || !hasAny(value, {"inscribed_text", "card_text", "inscription_body"}),
               "{} shows an inscription it withholds", where);
  }
  for (auto it = value.begin(); it != value.end(); ++it) {
    const std::string at = where + "." + fuzz::excerpt(it.key());
    if (region == Region::General && it.key() == "concern_tinted_shelf") {
      // checkShelf takes null at any level, so a null shelf has to be refused here.
      FUZZ_CHECK(!it->is_null(), "{} is null", at);
      checkShelf(*it, 0, at);
      // The shelf follows its own rules from here down, so the walk must not also enter it with
      // the general ones, which would hold its objects to the inscription rule.
      continue;
    }
    const bool booklet = region == Region::General && (it.key() == "place_booklet" || it.key() == "place_booklets");
    if (region == Region::General && it.key() == "shopkeeper_life") checkKeeper(*it, at);
    checkNeighbourhoodValue(*it, booklet ? Region::Booklet : region, at);
  }
}

// The general walk's names everywhere but inside the shelves (which checkShelf looks at).
void checkGeneralNames(const Json& value, const std::string& where) {
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      const std::string name = lowerName(it.key());
      FUZZ_CHECK(kV04PrivateNames.count(name) == 0 && kV04NeighborhoodPrivateNames.count(name) == 0, "{} kept {}", where,
                 fuzz::excerpt(it.key()));
      // The shelf's own key has been tested by now. Only its content is skipped, because names in
      // there are judged by kV04ShelfPrivateNames in place of kV04NeighborhoodPrivateNames.
      if (it.key() != "concern_tinted_shelf") checkGeneralNames(*it, where + "." + fuzz::excerpt(it.key()));
    }
  } else if (value.is_array()) {
    for (const Json& element : value) checkGeneralNames(element, where + "[]");
  }
}

void checkSeasons(const Json& view) {
  if (const Json* journey = jsonObject(view, "journey")) {
    if (const Json* place = jsonMember(*journey, "transit_location_cn")) {
      FUZZ_CHECK(place->is_string(), "the transit place is {}", place->type_name());
      const std::string& text = place->get_ref<const std::string&>();
      FUZZ_CHECK(runeCount(text) <= 80 && !trimSpace(text).empty(), "the transit place is {}", fuzz::excerpt(text));
      const std::string lower = toLowerUnicode(text);
      // The search is for substrings in the lowered text: "Hidden Lane" becomes "hidden lane" and
      // fails, as a longer word holding either term would.
      FUZZ_CHECK(lower.find("private") == std::string::npos && lower.find("hidden") == std::string::npos,
                 "the transit place looks private: {}", fuzz::excerpt(text));
    }
    if (const Json* sheltered = jsonMember(*journey, "active_route_sheltered")) {
      FUZZ_CHECK(sheltered->is_boolean(), "active_route_sheltered is {}", sheltered->type_name());
    }
  }
  if (const Json* environment = jsonObject(view, "environment")) {
    if (const Json* ecology = jsonObject(*environment, "season_ecology"); ecology && ecology->contains("season")) {
      // textIs has to come first, since get<std::string>() throws on a value that is not a string.
      // The second comparison then asks for the cleaned spelling itself: "Summer" differs from
      // lowerName's "summer" and fails.
      FUZZ_CHECK(textIs(*ecology, "season", {"spring", "summer", "autumn", "winter"}) &&
                     (*ecology)["season"] == lowerName((*ecology)["season"].get<std::string>()),
                 "the season is {}", fuzz::excerpt((*ecology)["season"].dump()));
    }
  }
  if (const Json* life = jsonObject(view, "public_life")) {
    if (const Json* festival = jsonObject(*life, "seasonal_festival")) {
      if (festival->contains("phase")) {
        FUZZ_CHECK(textIs(*festival, "phase", {"none", "upcoming", "active", "ended", "residual_traces"}),
                   "the phase is {}", fuzz::excerpt((*festival)["phase"].dump()));
      }
      if (const Json* residue = jsonMember(*festival, "residue_objects")) {
        FUZZ_CHECK(residue->is_array(), "residue_objects is {}", residue->type_name());
        for (const Json& text : *residue) {
          FUZZ_CHECK(text.is_string() && runeCount(text.get_ref<const std::string&>()) <= 40, "residue {}",
                     fuzz::excerpt(text.dump()));
        }
      }
    }
  }
}

void checkNeighbourhood(const Json& doc) {
  const std::optional<Json> shown = fuzz::objectView(scrubPartnerV04Neighborhood, doc);
  if (!shown) return;
  const Json& view = *shown;
  // value() returns null for a stamp that is missing, which equals neither "partner_default" nor
  // false, so a lost stamp fails like a wrong one. It needs an object, which is why is_object()
  // stands first.
  FUZZ_CHECK(view.is_object() && view.value("view", Json()) == "partner_default" &&
                 view.value("private_text_included", Json()) == false,
             "no stamps on {}", fuzz::excerpt(view.dump()));
  // The stamp has been checked, so a copy without it goes to the walks and they need no exception
  // for it. Only the top level loses the name; the same key deeper down stays in the copy and is
  // looked up like the others.
  Json rest = view;
  rest.erase("private_text_included");
  checkGeneralNames(rest, "neighbourhood");
  checkNeighbourhoodValue(rest, Region::General, "neighbourhood");
  checkSeasons(view);
}

// ---- the elastic play ----

std::vector<const Json*> sectionLists(const Json& section, std::initializer_list<const char*> keys) {
  // A section may be the list itself or an object holding lists under one or more of the keys. All
  // that are found are returned, not just the first, and a key with a value of another type is
  // passed over. The pointers lead into section, so it must outlive them.
  if (section.is_array()) return {&section};
  std::vector<const Json*> lists;
  if (!section.is_object()) return lists;
  for (const char* key : keys) {
    if (const Json* list = jsonMember(section, key); list && list->is_array()) lists.push_back(list);
  }
  return lists;
}

void checkSurprises(const Json& view) {
  const Json* section = jsonMember(view, "prepared_surprises");
  if (section == nullptr) return;
  if (section->is_object()) {
    // A count would give away that surprises are waiting even though the lists leave them out.
    for (const char* count : {"waiting_count", "prepared_waiting_count", "hidden_count", "total_count", "count"}) {
      FUZZ_CHECK(!section->contains(count), "prepared_surprises kept {}", count);
    }
  }
  static const std::set<std::string> kInvitation = {
      "surprise_id", "id", "kind", "offered_at", "updated_at", "invite_hint", "invite_prompt", "invite_text", "invite_note",
      "offer_hint", "offer_prompt", "offer_text", "offer_message", "hint", "prompt", "teaser", "status", "content_withheld"};
  for (const Json* list : sectionLists(*section, {"items", "surprises", "entries", "list"})) {
    for (const Json& surprise : *list) {
      FUZZ_CHECK(surprise.is_object(), "a surprise is {}", surprise.type_name());
      FUZZ_CHECK(!textIs(surprise, "status", {"", "prepared_waiting", "waiting", "draft", "private_waiting"}),
                 "a waiting surprise {}", fuzz::excerpt(surprise.dump()));
      // A status outside the waiting ones and "revealed", for instance "offered", goes on to the
      // invitation rules, so a status this check does not know is treated as unrevealed.
      if (textIs(surprise, "status", {"revealed"})) continue;
      FUZZ_CHECK(flagIs(surprise, "content_withheld", true), "an unrevealed surprise shows its content");
      for (auto it = surprise.begin(); it != surprise.end(); ++it) {
        FUZZ_CHECK(kInvitation.count(it.key()) == 1, "an unrevealed surprise shows {}", fuzz::excerpt(it.key()));
      }
    }
  }
}

void checkAnnotations(const Json& view) {
  for (auto it = view.begin(); it != view.end(); ++it) {
    const std::string name = lowerName(it.key());
    // Both parts must be in the folded name: "Annotation_Total_Count" fails, while
    // distinct_annotations has no "count" in it and passes. This loop sees top-level keys only.
    FUZZ_CHECK(name.find("annotation") == std::string::npos || name.find("count") == std::string::npos,
               "the view kept {}", fuzz::excerpt(it.key()));
  }
  const Json* section = jsonMember(view, "distinct_annotations");
  if (section == nullptr) return;
  for (const Json* list : sectionLists(*section, {"items", "annotations", "entries", "list"})) {
    for (const Json& annotation : *list) {
      FUZZ_CHECK(flagIs(annotation, "shared_with_partner", true), "an annotation not shared {}", fuzz::excerpt(annotation.dump()));
      // A missing detail comes back as null and fails the string test, so an annotation with
      // nothing to tell has to be dropped whole.
      const Json detail = jsonMemberOrNull(annotation, "noticed_detail_cn");
      FUZZ_CHECK(detail.is_string() && !detail.get_ref<const std::string&>().empty() &&
                     runeCount(detail.get_ref<const std::string&>()) <= 240,
                 "an annotation's detail is {}", fuzz::excerpt(detail.dump()));
    }
  }
}

void checkProjects(const Json& view) {
  const Json* projects = jsonMember(view, "personal_projects");
  if (projects == nullptr) return;
  FUZZ_CHECK(projects->is_array(), "personal_projects is {}", projects->type_name());
  for (const Json& project : *projects) {
    const Json entries = jsonMemberOrNull(project, "entries");
    // Entries that are missing, of another type or empty all fail, so a project without a single
    // shared entry must leave the view altogether rather than stay as a bare title.
    FUZZ_CHECK(entries.is_array() && !entries.empty(), "a project without shared entries");
    for (const Json& entry : entries) FUZZ_CHECK(flagIs(entry, "shared", true), "an unshared project entry");
  }
}

void checkHiddenObjects(const Json& value, const std::string& where) {
  if (value.is_object()) {
    FUZZ_CHECK(!textIs(value, "visibility", {"subject_only"}), "{} kept an object visible to the companion alone", where);
    for (auto it = value.begin(); it != value.end(); ++it) checkHiddenObjects(*it, where + "." + fuzz::excerpt(it.key()));
  } else if (value.is_array()) {
    for (const Json& element : value) checkHiddenObjects(element, where + "[]");
  }
}

void checkElasticPlay(const Json& doc) {
  const std::optional<Json> shown = fuzz::objectView(scrubPartnerV04ElasticPlay, doc);
  if (!shown) return;
  const Json& view = *shown;
  FUZZ_CHECK(view.is_object() && view.value("view", Json()) == "partner_default" &&
                 view.value("private_text_included", Json()) == false &&
                 view.value("private_two_phrasings", Json()) == Json::array() && view.value("withheld_private", Json()) == true,
             "no stamps on {}", fuzz::excerpt(view.dump()));
  // jsonMemberOrNull gives null when the section is absent, so two_phrasings must be there even
  // for an input that had none, with an empty drafts list and the flag set.
  const Json phrasings = jsonMemberOrNull(view, "two_phrasings");
  FUZZ_CHECK(phrasings.is_object() && phrasings.value("drafts", Json()) == Json::array() &&
                 phrasings.value("withheld_private", Json()) == true &&
                 !hasAny(phrasings, {"candidate_a", "candidate_b", "draft_a", "draft_b", "private_drafts", "raw_drafts"}),
             "the two phrasings show {}", fuzz::excerpt(phrasings.dump()));
  Json rest = view;
  rest.erase("private_text_included");
  rest.erase("private_two_phrasings");
  // Both stamps are gone from the top of rest, so adding their names to the lists makes a deeper
  // copy of them fail: a section with its own private_text_included does not pass for a stamp.
  static const PrivateNames kStamps = {"private_text_included", "private_two_phrasings"};
  checkNames(rest, {&kV04PrivateNames, &kV04ElasticPrivateNames, &kStamps}, "elastic play");
  checkHiddenObjects(rest, "elastic play");
  for (auto it = view.begin(); it != view.end(); ++it) {
    const std::string name = lowerName(it.key());
    // Whole names are compared, and at the top level only, so a concern's name inside a section is
    // left to the lists given to checkNames.
    FUZZ_CHECK(name != "active_concerns" && name != "private_concern" && name != "private_concerns",
               "the top kept {}", fuzz::excerpt(it.key()));
  }
  checkSurprises(view);
  checkAnnotations(view);
  checkProjects(view);
  if (const Json* notes = jsonMember(view, "preserved_work_notes")) {
    FUZZ_CHECK(notes->is_array(), "preserved_work_notes is {}", notes->type_name());
  }
}

}  // namespace
}  // namespace velkin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  const Result<Json> doc = parseJson(fuzz::asText(data, size));
  if (!doc.ok()) return 0;
  checkNeighbourhood(*doc);
  checkElasticPlay(*doc);
  return 0;
}
