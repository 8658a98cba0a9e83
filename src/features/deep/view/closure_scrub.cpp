/*
 * Cuts companion documents down to what the partner may see, by building copies that lack withheld
 * objects and members with sensitive names. Small predicates judge keys and entries, one recursive
 * walk applies them, and the section scrubbers add rules of their own: which entries qualify, what
 * is recounted and which stamps are written. Whether an entry qualifies is tested on the received
 * value, while counts and simulation flags come from the scrubbed copy. The name tables are
 * lower-case, so a key has to be normalised before it is looked up.
 */
#include "features/deep/view/closure_scrub.h"

#include "common/text.h"
#include "living/kit/privacy_filter.h"
#include "living/kit/proxy_kit.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>
#include <unordered_set>

namespace velkin {

namespace {

using NameSet = std::unordered_set<std::string_view>;

std::string normalised(std::string_view key) { return toLowerUnicode(trimSpace(key)); }

// A missing or non-boolean member gives false whichever value is asked for, so the two questions
// are not opposites: {} is neither shared true nor shared false.
bool isFlag(const Json& object, std::string_view key, bool value) {
  const Json* member = jsonMember(object, key);
  return member != nullptr && member->is_boolean() && member->get<bool>() == value;
}

bool startsWithAny(std::string_view k, std::initializer_list<std::string_view> prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(), [k](std::string_view p) { return k.starts_with(p); });
}

bool endsWithAny(std::string_view k, std::initializer_list<std::string_view> suffixes) {
  return std::any_of(suffixes.begin(), suffixes.end(), [k](std::string_view s) { return k.ends_with(s); });
}

bool containsAny(std::string_view k, std::initializer_list<std::string_view> parts) {
  return std::any_of(parts.begin(), parts.end(), [k](std::string_view p) { return k.find(p) != k.npos; });
}

const NameSet& hiddenCountNames() {
  static const NameSet names{"raw_count",     "kept_count",    "turn_count",    "chat_count",    "item_count",
                             "total_count",   "hidden_count",  "private_count", "shelved_count", "unshown_count",
                             "dropped_count", "message_count", "unshared_count"};
  return names;
}

const NameSet& chatNames() {
  static const NameSet names{
      "turns",         "messages",        "raw_chat",         "verbatim",        "chat_log",
      "dialogue",      "chat_logs",       "chat_text",        "chat_body",       "dialogues",
      "chat_turns",    "transcript",      "transcripts",      "chat_records",    "chat_summary",
      "conversation",  "chat_history",    "message_list",     "verbatim_chat",   "verbatim_text",
      "conversations", "chat_excerpts",   "chat_messages",    "chat_snippets",   "chat_transcript",
      "conversation_log", "conversation_history"};
  return names;
}

const NameSet& sealedNoteNames() {
  static const NameSet names{"kept_notes",          "hidden_notes",        "private_memo",
                             "private_note",        "private_notes",       "unopened_body",
                             "sealed_content",      "sealed_payload",      "private_letter_body",
                             "sealed_private_note", "private_rationale_cn", "subject_rationale_private"};
  return names;
}

// A scrubbed member goes into the new object unless its object was withheld.
void keepScrubbed(Json& out, const std::string& key, const Json& original, Json scrubbed) {
  // The walk returns null both for a withheld object and for a value that was null already;
  // comparing with the original drops the first and keeps the second.
  if (scrubbed.is_null() && !original.is_null()) return;
  out[key] = std::move(scrubbed);
}

// Rewrites one closure section of the given object in place: an object section becomes
// {items, visible_count} over its first list, a list section its filtered list, anything else
// but null goes.
template <typename Filter>
void rewriteSection(Json& object, const char* key, Filter filter) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return;
  if (it->is_array()) {
    *it = filter(*it);
    return;
  }
  if (!it->is_object() || isV02Withheld(*it)) {
    object.erase(it);
    return;
  }
  Json items = Json::array();
  // The first name that holds a list wins: with entries and list both present, only entries is
  // filtered and list is lost with the old object. With none of them, the section becomes an empty
  // list with visible_count 0.
  for (const char* listKey : {"items", "entries", "list"}) {
    if (const Json* list = jsonMember(*it, listKey); list != nullptr && list->is_array()) {
      items = filter(*list);
      break;
    }
  }
  // Read before the move below takes the elements out of items.
  const std::size_t kept = items.size();
  *it = Json{{"items", std::move(items)}, {"visible_count", kept}};
}

void dropTopLevelHiddenCounts(Json& object) {
  auto& members = object.get_ref<Json::object_t&>();
  std::erase_if(members, [](const auto& member) { return isV02ClosureHiddenCountKey(normalised(member.first)); });
}

Json closureScrubAtLevelOne(const Json& value) { return v02ClosureScrubValue(value, true, true, 1); }

// Expects a normalised key. The first group matches anywhere in the name, so refresh_token_hint
// goes; phone_number, email and address_raw match only as whole names.
bool isContactSecretKey(std::string_view k) {
  return containsAny(k, {"token", "secret", "password", "credential", "webhook"}) || k.ends_with("_key") ||
         k == "api_key" || k == "phone_number" || k == "email" || k == "address_raw";
}

// The entries of a contact list after the entry scrub; forced, when given, overrides is_simulated.
Json scrubContactList(const Json& list, bool defaultSimulated, std::optional<bool> forced) {
  Json out = Json::array();
  for (const Json& entry : list) {
    std::optional<Json> kept = scrubV02ContactDirectoryEntry(entry, defaultSimulated);
    if (!kept) continue;
    // Set after the entry scrub, so the caller's value outranks the entry's own: is_simulated
    // false comes out true when true is forced.
    if (forced) (*kept)["is_simulated"] = *forced;
    out.push_back(std::move(*kept));
  }
  return out;
}

}  // namespace

bool isV02MapUnshared(const Json& object) {
  if (!object.is_object()) return false;
  if (isFlag(object, "private_only", true) || isFlag(object, "is_private", true)) return true;
  // One sign is enough, so shared true does not outweigh visibility private. A missing flag is no
  // sign: {} counts as shared here.
  for (const char* key : {"shared", "share_with_room", "shared_with_partner"}) {
    if (isFlag(object, key, false)) return true;
  }
  const Json* visibility = jsonMember(object, "visibility");
  if (visibility == nullptr || !visibility->is_string()) return false;
  const std::string v = normalised(visibility->get_ref<const std::string&>());
  return v == "subject_only" || v == "private" || v == "owner_only" || v == "solo_only";
}

bool isV02Withheld(const Json& value) { return isV02MapUnshared(value) || v08IsPrivateEntry(value); }

bool isV02ClosureHiddenCountKey(std::string_view k) {
  if (hiddenCountNames().contains(k)) return true;
  // Both ends must match: kept_letters_count is caught, kept_letters and visible_count are not.
  if (k.ends_with("_count") &&
      startsWithAny(k, {"hidden_", "private_", "unshared_", "unshown_", "kept_", "shelved_", "dropped_"})) {
    return true;
  }
  return endsWithAny(k, {"_hidden_count", "_private_count", "_unshared_count", "_total_count"});
}

bool isV02ClosureChatKey(std::string_view k) {
  // Tested first, because chat_omitted and chat_excluded would otherwise match the chat_ prefix
  // below.
  if (k == "chat_omitted" || k == "chat_excluded" || k == "chatless_mode") return false;
  return chatNames().contains(k) || startsWithAny(k, {"chat_", "dialogue_", "conversation_", "transcript_", "verbatim_"});
}

bool isV02PathKey(std::string_view k) {
  return k == "path" || k == "filepath" || k.ends_with("_path") || k.ends_with("_filepath");
}

// The chat and path switches only widen the test: sealed_payload and kept_count are sensitive with
// both off.
bool isV02ClosureSensitiveKey(std::string_view key, bool chat, bool path) {
  const std::string k = normalised(key);
  if (k.empty()) return false;
  return isSubjectPrivateKeyForPartner(k) || isV04PrivateKeyName(k) || isV02ClosureHiddenCountKey(k) ||
         (chat && isV02ClosureChatKey(k)) || (path && isV02PathKey(k)) || sealedNoteNames().contains(k);
}

Json v02WithholdingWalk(const Json& value, const V02KeyTest& dropKey, void (*finish)(Json& object), int depth) {
  if (value.is_null() || depth > kV02ScrubMaxDepth) return value;
  if (value.is_object()) {
    if (isV02Withheld(value)) return nullptr;
    Json out = Json::object();
    for (const auto& [key, child] : value.items()) {
      if (dropKey(key)) continue;
      keepScrubbed(out, key, child, v02WithholdingWalk(child, dropKey, finish, depth + 1));
    }
    // Runs after the loop, so finish sees members already cut and nested objects already finished.
    // What it adds to the object is not put through dropKey here.
    if (finish != nullptr) finish(out);
    return out;
  }
  if (value.is_array()) {
    Json out = Json::array();
    for (const Json& element : value) {
      // Tested before the recursion, because the walk would answer null for a withheld element and
      // that null would show in the list that something was left out.
      if (!isV02Withheld(element)) out.push_back(v02WithholdingWalk(element, dropKey, finish, depth + 1));
    }
    return out;
  }
  return value;
}

Json v02ClosureScrubValue(const Json& value, bool chat, bool path, int depth) {
  return v02WithholdingWalk(
      value, [chat, path](std::string_view key) { return isV02ClosureSensitiveKey(key, chat, path); }, nullptr, depth);
}

Json scrubPartnerV02ChatlessReview(const Json& review) {
  if (!review.is_object() || isV02Withheld(review)) return nullptr;
  Json out = Json::object();
  const Json* drawer = nullptr;
  for (const auto& [key, child] : review.items()) {
    // Caught before the sensitive-key test, so the drawer leaves its marker whatever that test
    // makes of the name. Its content is only pointed to, not copied; if two spellings normalise
    // alike, the last one that is not null counts.
    if (normalised(key) == "subject_private_drawer") {
      if (!child.is_null()) drawer = &child;
      continue;
    }
    if (isV02ClosureSensitiveKey(key, true, true)) continue;
    keepScrubbed(out, key, child, closureScrubAtLevelOne(child));
  }
  for (const char* sectionKey : {"works_and_versions", "room_layout_traces", "reading_bookmarks",
                                 "methods_and_endings", "closed_and_waiting_items", "verified_deliveries"}) {
    const auto section = out.find(sectionKey);
    if (section == out.end() || !section->is_object()) continue;
    for (const char* count : {"total_count", "hidden_count", "private_count", "unshared_count"}) section->erase(count);
    // The walk may have dropped withheld items, and the received count would give them away: five
    // items, two of them withheld, must show visible_count 3. A section that came without the
    // count gets none.
    const Json* items = jsonMember(*section, "items");
    if (items != nullptr && items->is_array() && section->contains("visible_count")) {
      (*section)["visible_count"] = items->size();
    }
  }
  if (drawer != nullptr) {
    // Built after the loop because item_count is itself a hidden-count name, which the key test
    // would drop. From the drawer only present is taken, and only as a boolean.
    Json shown{{"item_count", nullptr}, {"withheld", true}};
    if (const Json* present = drawer->is_object() ? jsonMember(*drawer, "present") : nullptr;
        present != nullptr && present->is_boolean()) {
      shown["present"] = *present;
    }
    out["subject_private_drawer"] = std::move(shown);
  }
  // Stamped after the copying, so received members of the same names are overwritten.
  out["view"] = "partner_default";
  out["chat_excluded"] = true;
  out["private_text_included"] = false;
  return scrubPartnerMapDeep(std::move(out));
}

// Selection has to be stated: a missing or non-string curation_state refuses the item. A missing
// or non-string status does not, because by then the item is known to be selected.
bool isV02UnshownBoxItemPublic(const Json& item) {
  if (!item.is_object() || isV02Withheld(item)) return false;
  const Json* state = jsonMember(item, "curation_state");
  if (state == nullptr || !state->is_string() ||
      normalised(state->get_ref<const std::string&>()) != "selected_to_show") {
    return false;
  }
  for (const char* flag : {"invalidated", "is_invalidated", "source_removed", "origin_deleted", "withdrawn", "disabled"}) {
    if (isFlag(item, flag, true)) return false;
  }
  if (const Json* at = jsonMember(item, "invalidated_at");
      at != nullptr && at->is_string() && !trimSpace(at->get_ref<const std::string&>()).empty()) {
    return false;
  }
  const Json* status = jsonMember(item, "status");
  if (status == nullptr || !status->is_string()) return true;
  static const NameSet keptAway{"kept",    "hidden",  "private", "removed",   "shelved",
                                "deleted", "dropped", "disabled", "withdrawn", "invalidated"};
  return !keptAway.contains(normalised(status->get_ref<const std::string&>()));
}

Json scrubPartnerV02UnshownBox(const Json& box) {
  if (!box.is_object() || isV02Withheld(box)) return nullptr;
  const Json* items = jsonMember(box, "visible_items");
  // An empty visible_items is still a list, so items is not consulted then. Entries from either
  // list must pass the same public test.
  if (items == nullptr || !items->is_array()) items = jsonMember(box, "items");
  Json visible = Json::array();
  if (items != nullptr && items->is_array()) {
    for (const Json& item : *items) {
      if (!isV02UnshownBoxItemPublic(item)) continue;
      Json scrubbed = v02ClosureScrubValue(item, false, true, 1);
      if (scrubbed.is_object()) visible.push_back(std::move(scrubbed));
    }
  }
  // Put together from named members instead of copied, so a box member not named here, such as a
  // count of unshown items, is not carried over.
  Json out{{"visible_items", std::move(visible)},
           {"view", "partner_default"},
           {"private_text_included", false},
           {"unshown_counts_withheld", true}};
  for (const char* key : {"title_cn", "box_title_cn", "summary_cn"}) {
    const Json* text = jsonMember(box, key);
    if (text == nullptr || !text->is_string()) continue;
    std::string cut = v04TruncateRunes(text->get_ref<const std::string&>(), 200);
    if (!cut.empty()) out[key] = std::move(cut);
  }
  return scrubPartnerMapDeep(std::move(out));
}

// Stricter than the common-ground slice: an entry without a shared member is dropped here but can
// pass there. Anything but a list gives an empty list.
Json filterV02AgencyClosureSlice(const Json& list) {
  Json out = Json::array();
  if (!list.is_array()) return out;
  for (const Json& element : list) {
    if (!element.is_object() || isV02Withheld(element) || !isFlag(element, "shared", true)) continue;
    Json scrubbed = closureScrubAtLevelOne(element);
    if (!scrubbed.is_object()) continue;
    scrubbed["shared"] = true;
    out.push_back(std::move(scrubbed));
  }
  return out;
}

void scrubPartnerV02AgencyClosure(Json& object) {
  if (!object.is_object()) return;
  for (const char* section : {"placed_memory_cues", "info_environment_curations", "future_self_capsules",
                              "optional_next_gestures", "legacy_tool_endings", "gentle_responsibility_reviews"}) {
    rewriteSection(object, section, filterV02AgencyClosureSlice);
  }
  // Looks only at the object's own members; the filters have already cut inside the sections, and
  // the visible_count they receive is not a hidden-count name.
  dropTopLevelHiddenCounts(object);
}

Json scrubV02CommonGroundClosureSlice(const Json& list, bool inferSimulated) {
  Json out = Json::array();
  if (!list.is_array()) return out;
  for (const Json& element : list) {
    if (!element.is_object() || isV02Withheld(element)) continue;
    Json scrubbed = closureScrubAtLevelOne(element);
    if (!scrubbed.is_object()) continue;
    if (inferSimulated) {
      // Read from the scrubbed copy, so only members that survived the scrub can decide the flag.
      const Json* flag = jsonMember(scrubbed, "is_simulated");
      if (flag == nullptr || !flag->is_boolean()) scrubbed["is_simulated"] = inferV02SimulatedFlag(scrubbed, false);
    }
    out.push_back(std::move(scrubbed));
  }
  return out;
}

// The object's own boolean wins, even false beside channel npc_mail. After that a text can only
// give true: origin "Town_Resident_7" is lower-cased and contains town_resident. With no match the
// fallback decides.
bool inferV02SimulatedFlag(const Json& object, bool fallback) {
  if (!object.is_object()) return fallback;
  if (const Json* flag = jsonMember(object, "is_simulated"); flag != nullptr && flag->is_boolean()) {
    return flag->get<bool>();
  }
  for (const char* key : {"channel", "channel_kind", "kind", "category", "origin", "author_id", "source"}) {
    const Json* text = jsonMember(object, key);
    if (text == nullptr || !text->is_string()) continue;
    if (containsAny(normalised(text->get_ref<const std::string&>()), {"simulat", "npc", "town_resident"})) return true;
  }
  return fallback;
}

std::optional<Json> scrubV02ContactDirectoryEntry(const Json& entry, bool defaultSimulated) {
  if (!entry.is_object() || isV02Withheld(entry)) return std::nullopt;
  Json scrubbed = closureScrubAtLevelOne(entry);
  if (!scrubbed.is_object()) return std::nullopt;
  std::erase_if(scrubbed.get_ref<Json::object_t&>(),
                [](const auto& member) { return isContactSecretKey(normalised(member.first)); });
  scrubbed["is_simulated"] = inferV02SimulatedFlag(scrubbed, defaultSimulated);
  return scrubbed;
}

Json scrubV02ContactDirectory(const Json& directory) {
  // A bare list has no name to tell real contacts from simulated ones, so each entry's own flag or
  // texts decide, with false as the fallback.
  if (directory.is_array()) return scrubContactList(directory, false, std::nullopt);
  if (!directory.is_object() || isV02Withheld(directory)) return nullptr;
  static const NameSet plainLists{"list", "items", "entries", "contacts"};
  static const NameSet realChannels{"channels", "real_channels", "paired_channels"};
  static const NameSet townPeople{"npcs", "town_residents", "simulated_residents", "simulated_acquaintances"};
  Json out = Json::object();
  for (const auto& [key, child] : directory.items()) {
    if (isV02ClosureSensitiveKey(key, true, true)) continue;
    const std::string k = normalised(key);
    const bool plain = plainLists.contains(k), real = realChannels.contains(k), town = townPeople.contains(k);
    if (plain || real || town) {
      // Under one of these names anything but a list, null included, is dropped, since the generic
      // scrub further down does not apply the contact rules.
      if (!child.is_array()) continue;
      // In npcs, a contact with is_simulated false comes out true; in channels, one of kind npc
      // comes out false; in contacts nothing is forced, and its own flag or the inference stands.
      out[key] = scrubContactList(child, town, plain ? std::nullopt : std::optional<bool>(town));
      continue;
    }
    keepScrubbed(out, key, child, closureScrubAtLevelOne(child));
  }
  return scrubPartnerMapDeep(std::move(out));
}

void scrubPartnerV02CommonGroundClosure(Json& object) {
  if (!object.is_object()) return;
  const auto plain = [](const Json& list) { return scrubV02CommonGroundClosureSlice(list, false); };
  rewriteSection(object, "dual_rationale_decisions", plain);
  rewriteSection(object, "missed_moment_reconnections", plain);
  rewriteSection(object, "async_coauthor_contributions",
                 [](const Json& list) { return scrubV02CommonGroundClosureSlice(list, true); });
  // Does not go through rewriteSection, which would fold the directory's several named lists into
  // one items list. A null result removes the member, while a member received as null stays.
  if (const auto it = object.find("contact_directory"); it != object.end() && !it->is_null()) {
    Json directory = scrubV02ContactDirectory(*it);
    if (directory.is_null()) {
      object.erase(it);
    } else {
      *it = std::move(directory);
    }
  }
  dropTopLevelHiddenCounts(object);
}

}  // namespace velkin
