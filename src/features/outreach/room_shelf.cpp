/*
 * Shapes the shelf, the desk reading, the active project and the wall photos from raw phone
 * documents. For the shelf, shelfContextFor first learns fixtures and labels from the world
 * package; buildShelfItems then runs the inventory and after it the room's objects through the
 * same ShelfContext. That context decides whether an object is furniture, which name may be shown
 * and whether it was listed before, so the order of the two passes decides which entry a duplicate
 * keeps. The desk, project and photo builders share no state and return an empty value when their
 * source is unusable.
 */
#include "features/outreach/room_shelf.h"

#include "common/text.h"
#include "common/url_encoding.h"
#include "features/outreach/v07_pick.h"
#include "living/kit/privacy_filter.h"


namespace velkin {

namespace {

constexpr std::string_view kShopSlotPrefix = "shop_slot:";
constexpr std::string_view kAlbumImagePrefix = "/api/v05/album/image?id=";
constexpr std::size_t kWallPhotoLimit = 4;

std::string lowerTrimmed(std::string_view text) { return toLowerASCII(trimSpace(text)); }

// The member as a string, "" when it is missing or no string.
std::string stringMember(const Json& object, std::string_view key) {
  const Json* value = jsonMember(object, key);
  return value && value->is_string() ? value->get<std::string>() : std::string();
}

const Json* listMember(const Json& object, std::string_view key) {
  const Json* value = jsonMember(object, key);
  return value && value->is_array() ? value : nullptr;
}

// The seen key of a catalog id: a shop slot names a place in a shop, not the thing, so it is no key.
std::string catalogSeenKey(const std::string& catalogID) {
  // The empty string is ignored by markSeenIfNew. Without this, two different things that filled
  // the same slot would count as one.
  return startsWith(trimSpace(catalogID), kShopSlotPrefix) ? std::string() : catalogID;
}

std::string firstNonEmptyTrimmed(std::initializer_list<std::string_view> texts) {
  for (std::string_view text : texts) {
    if (std::string t = trimmed(text); !t.empty()) return t;
  }
  return {};
}

// The package object's id, class and label into the context.
void learnPackageObject(ShelfContext& context, const Json& object) {
  std::string id = stringMember(object, "object_id");
  if (id.empty()) id = stringMember(object, "id");
  id = trimmed(id);
  if (id.empty()) return;
  // The two fields are joined with a space so that one search covers both. The match is by
  // substring: a category "wall_fixture" also marks the object as a fixture.
  const std::string kind =
      lowerTrimmed(stringMember(object, "category") + " " + stringMember(object, "kind"));
  for (std::string_view heavy : {"fixture", "structural", "heavy_furniture"}) {
    if (kind.find(heavy) != std::string::npos) {
      // Stored in lower case because isRoomFixture lower-cases the id it looks up. The label below
      // is stored under the id's own case instead.
      context.fixtures.insert(toLowerASCII(id));
      break;
    }
  }
  for (std::string_view key : {"name", "label", "title"}) {
    const std::string label = trimmed(stringMember(object, key));
    // A name that is itself an id is passed over and the next key tried, so that no raw id is
    // learned as a label.
    if (!label.empty() && !looksLikeRawID(label)) {
      context.labels[id] = label;
      break;
    }
  }
}

void appendInventoryItems(ShelfContext& context, const Json& document, Json& shelf) {
  const Json* items = listMember(document, "items");
  if (!items) return;
  for (const Json& item : *items) {
    if (!item.is_object()) continue;
    const std::string iid = stringMember(item, "item_instance_id");
    const std::string oid = stringMember(item, "object_id");
    const std::string cid = stringMember(item, "catalog_item_id");
    // Tested before the label and the seen keys, so a skipped fixture leaves no trace that could
    // block a later entry.
    if (context.isRoomFixture(oid) || context.isRoomFixture(cid)) continue;
    // Written names come first, ids last: an id yields a label only through the label map, or if
    // it does not look like a raw id.
    const std::string label =
        context.pickShelfLabel({stringMember(item, "name"), stringMember(item, "title"), oid, cid, iid});
    // An entry without a showable name is dropped before it is marked as seen, so another entry
    // with the same id can still be listed.
    if (label.empty()) continue;
    // One key in common is enough to make an entry a repeat. The "name:" prefix keeps labels from
    // colliding with ids, and it means that two items with the same label are shown once, even if
    // their ids differ.
    if (!context.markSeenIfNew({iid, oid, catalogSeenKey(cid), "name:" + label})) continue;
    shelf.push_back(Json{{"id", firstNonEmptyTrimmed({iid, oid, cid})},
                         {"name", label},
                         {"source", "inventory"},
                         {"qty", jsonMemberOrNull(item, "remaining_uses")}});
  }
}

void appendRoomObjects(ShelfContext& context, const Json& worldData, Json& shelf) {
  const Json* objects = jsonObject(worldData, "objects");
  const Json* here = objects ? listMember(*objects, "here") : nullptr;
  if (!here) return;
  for (const Json& object : *here) {
    if (!object.is_object()) continue;
    const std::string oid = stringMember(object, "object_id");
    const std::string iid = stringMember(object, "item_instance_id");
    const std::string cid = stringMember(object, "catalog_item_id");
    // Besides the fixture test on the ids, an object here can declare itself immovable through
    // `fixed`.
    if (context.isRoomFixture(oid) || context.isRoomFixture(cid) || jsonBool(object, "fixed")) continue;
    const std::string label = context.pickShelfLabel(
        {stringMember(object, "name"), stringMember(object, "label"), stringMember(object, "title"), oid, cid});
    if (label.empty()) continue;
    // The context still holds the keys of the inventory pass, so a thing that is both owned and
    // standing in the room keeps its inventory entry and is not added again.
    if (!context.markSeenIfNew({oid, iid, catalogSeenKey(cid), "name:" + label})) continue;
    shelf.push_back(Json{{"id", firstNonEmptyTrimmed({oid, iid})}, {"name", label}, {"source", "room"}});
  }
}

// The first of the keys, looking at the material before the entry it holds, whose value is
// present and not null.
const Json* firstValue(const Json& material, const Json* entry, std::initializer_list<std::string_view> keys) {
  // The key order outranks the source order. With {"page": 3} in the material and {"current_page":
  // 12} in its entry, asking for `current_page`, then `page` gives 12. Zero and the empty string
  // count as present.
  for (std::string_view key : keys) {
    for (const Json* source : {&material, entry}) {
      if (!source) continue;
      if (const Json* value = jsonMember(*source, key); value && !value->is_null()) return value;
    }
  }
  return nullptr;
}

Json valueOrNull(const Json* value) { return value ? *value : Json(nullptr); }

const Json* bookmarkPage(const Json& material, const Json* entry) {
  for (const Json* source : {&material, entry}) {
    if (!source) continue;
    // The first source with a `bookmark` object decides, even when that object has no page; the
    // result is then null and the entry's own bookmark is not consulted.
    if (const Json* bookmark = jsonObject(*source, "bookmark")) return jsonMember(*bookmark, "page");
  }
  return nullptr;
}

Json projectFrom(const Json& work) {
  return Json{{"artifact_id", jsonMemberOrNull(work, "artifact_id")},
              {"title", jsonMemberOrNull(work, "title")},
              {"version_number", jsonMemberOrNull(work, "version_number")}};
}

// The working document of a read that gave a document, any status.
const Json* documentOf(const PhoneReply& reply) {
  // The pointer leads into the reply, so the reply must outlive its use.
  return reply.failed() || !reply.doc ? nullptr : &v07WorkingDocument(reply.doc->members());
}

}  // namespace

const std::map<std::string, std::string>& shelfLabelMap() {
  static const std::map<std::string, std::string> labels = {
      {"virtual_snack_wafer", "虚拟小点心"}, {"rice_ball_home", "饭团"},
      {"water_bottle_home", "瓶装水"},       {"home_notes07", "桌角便签本"},
      {"warm_tea_cup", "热茶杯"},            {"herbal_tea_pack", "草本茶包"},
      {"green_tea_bottle", "绿茶饮料"},      {"coffee_drip_bag", "挂耳咖啡"},
      {"fruit_jelly_cup", "水果果冻"},       {"potted_plant_home", "窗台小盆栽"},
      {"desk_lamp_warm", "暖光小台灯"},      {"canvas_tote_bag", "帆布挎包"},
      {"hand_cream_tube", "护手霜"},         {"bookmark_brass", "黄铜书签"},
      {"seashell_jar", "海玻璃收纳瓶"},      {"postcards_coastal", "海边明信片"},
      {"cushion_soft", "软靠垫"},            {"throw_blanket", "针织盖毯"},
      {"sketch_notebook", "速写本"},         {"fountain_pen_home", "钢笔"},
  };
  return labels;
}

// Compared with lower-cased ids, so new prefixes must be in lower case. The closing underscore
// matters: "bed_" catches "bed_frame" but not "bedside_lamp", while "home_bed" has none and
// catches "home_bedside" as well.
const std::vector<std::string_view>& roomFixturePrefixes() {
  static const std::vector<std::string_view> prefixes = {
      "home_bed",   "home_wardrobe", "home_closet", "home_desk",   "home_table",  "home_chair",
      "home_sofa",  "home_kitchen",  "home_stove",  "home_fridge", "home_toilet", "home_bath",
      "home_shower", "home_sink",    "home_door",   "home_window", "home_wall",   "home_floor",
      "home_shelf_fixed", "bed_",    "wardrobe_",
  };
  return prefixes;
}

// Tells an id from a name a person could read: ASCII only, with at least one letter and at least
// one digit, hyphen or underscore. "rice_ball_home" and "cup2" are ids; "Tea cup" has no joiner
// and "12" no letter, so they are not. A single non-ASCII byte, as in "饭团", settles it as a name.
// Empty text counts as an id, which keeps it from being shown.
bool looksLikeRawID(std::string_view text) {
  const std::string_view t = trimSpace(text);
  if (t.empty()) return true;
  bool letter = false;
  bool joiner = false;
  for (char c : t) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
    letter = letter || isAsciiAlpha(c);
    joiner = joiner || isAsciiDigit(c) || c == '-' || c == '_';
  }
  return letter && joiner;
}

bool ShelfContext::isRoomFixture(std::string_view id) const {
  const std::string t = lowerTrimmed(id);
  if (t.empty()) return false;
  if (fixtures.count(t)) return true;
  for (std::string_view prefix : roomFixturePrefixes()) {
    if (startsWith(t, prefix)) return true;
  }
  return false;
}

// Candidates are tried in order, each one fully before the next: the label map by exact text, then
// in lower case, then the text itself if it does not look like an id. A name that is also a key in
// the map is therefore replaced by its label. An empty result tells the caller to leave the entry
// out.
std::string ShelfContext::pickShelfLabel(const std::vector<std::string>& candidates) const {
  for (const std::string& candidate : candidates) {
    const std::string t = trimmed(candidate);
    if (t.empty()) continue;
    if (auto it = labels.find(t); it != labels.end() && !it->second.empty()) return it->second;
    if (auto it = labels.find(toLowerASCII(t)); it != labels.end() && !it->second.empty()) return it->second;
    if (!looksLikeRawID(t)) return t;
  }
  return {};
}

bool ShelfContext::markSeenIfNew(const std::vector<std::string>& keys) {
  // Keys are collected first and inserted only after all have been checked. A refused entry thus
  // adds nothing to `seen`, and an entry whose instance id equals its object id does not collide
  // with itself. When every key is empty the entry counts as new.
  std::vector<std::string> normalised;
  for (const std::string& key : keys) {
    std::string k = lowerTrimmed(key);
    if (k.empty()) continue;
    if (seen.count(k)) return false;
    normalised.push_back(std::move(k));
  }
  seen.insert(normalised.begin(), normalised.end());
  return true;
}

ShelfContext shelfContextFor(const Json* bundle) {
  ShelfContext context;
  // A missing bundle or one without an `objects` list is no failure: the context keeps its initial
  // state and the shelf is still built.
  const Json* objects = bundle && bundle->is_object() ? listMember(*bundle, "objects") : nullptr;
  if (!objects) return context;
  for (const Json& object : *objects) {
    if (object.is_object()) learnPackageObject(context, object);
  }
  return context;
}

Json buildShelfItems(ShelfContext& context, const PhoneReply& inventory, const PhoneReply& world) {
  Json shelf = Json::array();
  if (const Json* document = documentOf(inventory)) appendInventoryItems(context, *document, shelf);
  if (!world.failed() && world.doc) {
    // Unlike the inventory, the world document must carry a `data` object; without one no room
    // objects are added.
    if (const Json* data = jsonObject(world.doc->members(), "data")) appendRoomObjects(context, *data, shelf);
  }
  return shelf;
}

Json buildDeskReading(const PhoneReply& material) {
  Json desk = Json::object();
  if (!v07ReadAnswered(material)) return desk;
  const Json& m = v07WorkingDocument(material.doc->members());
  const Json* entry = jsonObject(m, "material");
  std::string title = v07PickStr(m, {"title"});
  if (title.empty()) title = v07PickStr(entry, {"title"});
  // The title decides whether anything is on the desk. Without one the result stays {}, with no
  // `available` key, even if pages were given.
  if (title.empty()) return desk;
  desk["available"] = true;
  desk["title"] = title;
  const Json page = valueOrNull(firstValue(m, entry, {"current_page", "page"}));
  // The same value goes out under two names, here and for the page total below, so both must be
  // set together. A missing value is written as null, not left out.
  desk["page"] = page;
  desk["current_page"] = page;
  const Json pages = valueOrNull(firstValue(m, entry, {"total_pages", "pages", "page_count"}));
  desk["pages"] = pages;
  desk["total_pages"] = pages;
  const Json* bookmark = bookmarkPage(m, entry);
  // The bookmark object wins over the flat `bookmark_page` field, which is used only if the object
  // gave no page. When neither has a value the key is left out.
  if (!bookmark || bookmark->is_null()) bookmark = firstValue(m, entry, {"bookmark_page"});
  if (bookmark && !bookmark->is_null()) desk["bookmark_page"] = *bookmark;
  const Json* annotations = listMember(m, "annotations");
  if (!annotations && entry) annotations = listMember(*entry, "annotations");
  // A list outranks a stated count: an empty list gives 0 even if `annotation_count` says 5. Only
  // the first annotation is shown, scrubbed on its own, and it is the latest only as far as the
  // source lists the newest first.
  if (annotations) {
    desk["annotation_count"] = annotations->size();
    if (!annotations->empty() && annotations->front().is_object()) {
      desk["latest_annotation"] = scrubPartnerMapDeep(annotations->front());
    }
  } else if (const Json* count = firstValue(m, entry, {"annotation_count", "annotations_count"})) {
    desk["annotation_count"] = *count;
  }
  return desk;
}

const Json* deskPresenceData(const PhoneReply& deskPresence) { return okDataObject(deskPresence); }

std::optional<Json> activeProjectFromDesk(const Json& deskData) {
  const Json* desk = jsonObject(deskData, "desk");
  const Json* work = desk ? jsonObject(*desk, "current_work") : nullptr;
  const Json* available = work ? jsonMember(*work, "available") : nullptr;
  // Only a real boolean true counts. The text "true", the number 1 or a missing flag gives no
  // project, and shapeRoomDisplay then turns to the projects list.
  if (!available || !available->is_boolean() || !available->get<bool>()) return std::nullopt;
  return projectFrom(*work);
}

std::optional<Json> activeProjectFromProjects(const PhoneReply& projects) {
  const Json* document = documentOf(projects);
  const Json* items = document ? listMember(*document, "items") : nullptr;
  // Only the first project is considered; if it is not an object, later ones are not tried.
  if (!items || items->empty() || !items->front().is_object()) return std::nullopt;
  return projectFrom(items->front());
}

Json buildWallPhotos(const PhoneReply& album) {
  Json wall = Json::array();
  const Json* document = documentOf(album);
  const Json* items = document ? listMember(*document, "items") : nullptr;
  if (!items) return wall;
  // The limit counts positions looked at, not photos added. Of five items whose second has no id,
  // the first, third and fourth are shown and the fifth is not reached.
  for (std::size_t i = 0; i < items->size() && i < kWallPhotoLimit; ++i) {
    const Json& item = (*items)[i];
    if (!item.is_object()) continue;
    std::string id = stringMember(item, "artifact_id");
    if (id.empty()) id = stringMember(item, "id");
    if (id.empty()) continue;
    // The id is escaped only inside the URL, where a raw "&" would end the parameter;
    // `artifact_id` keeps it unchanged.
    wall.push_back(Json{{"artifact_id", id},
                        {"title", jsonMemberOrNull(item, "title")},
                        {"caption", jsonMemberOrNull(item, "caption")},
                        {"created_at", jsonMemberOrNull(item, "created_at")},
                        {"image_url", std::string(kAlbumImagePrefix) + queryComponentEscape(id)}});
  }
  return wall;
}

}  // namespace velkin
