/*
 * Turns the day service's documents on ecology, embodied life and the clock into the partner's
 * view. Each scrub first makes a deep copy without private keys and self-hiding objects, then
 * works on that copy: it filters lists of letters or traces, removes members particular to the
 * document and sets fixed flags. The source document is never changed. Input that is not an object
 * gives null, while an object that hides itself gives a view holding only its stamp.
 */
#include "features/neighbourhood/view/everyday_town_scrub.h"

#include "common/text.h"
#include "living/kit/partner_view_shape.h"

#include <algorithm>
#include <utility>

namespace velkin {

namespace {

bool inSet(V03KeySet set, std::string_view name) { return std::find(set.begin(), set.end(), name) != set.end(); }

// Only the document's key is trimmed and lower-cased, so " Private_Draft " is compared as
// "private_draft". The entries of both sets must therefore be written in lower case without outer
// spaces, or they never match.
bool isPrivateName(std::string_view key, V03KeySet extra) {
  const std::string name = toLowerUnicode(trimSpace(key));
  return inSet(v03AlwaysPrivateKeys, name) || inSet(extra, name);
}

// Strict on type: an absent member, null, 1 or the string "true" matches neither true nor false.
// Asking for false is thus not the opposite of asking for true, and the callers rely on that to
// choose what a missing flag means.
bool isBool(const Json& object, std::string_view key, bool value) {
  const auto it = object.find(key);
  return it != object.end() && it->is_boolean() && it->get<bool>() == value;
}

// The member is a string that, trimmed, equals one of the words in any case.
bool textIsOneOf(const Json& object, std::string_view key, std::initializer_list<std::string_view> words) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return false;
  const std::string_view text = trimSpace(it->get_ref<const std::string&>());
  return std::any_of(words.begin(), words.end(), [text](std::string_view w) { return equalFoldUnicode(text, w); });
}

// A missing shared_with_partner leaves the object visible; only a literal false hides it.
bool hidesItself(const Json& object) {
  return isBool(object, "private_only", true) || textIsOneOf(object, "visibility", {"subject_only"}) ||
         isBool(object, "shared_with_partner", false);
}

// The walk of one document, stamped as the partner's view; a document that hides itself whole
// leaves only the stamp.
Json partnerCopy(const Json& doc, V03KeySet extra) {
  std::optional<Json> walked = scrubV03ValueDeep(doc, extra);
  Json view = walked ? std::move(*walked) : Json::object();
  view["view"] = "partner_default";
  return view;
}

// When parent[key] is a list, hands it to filter and keeps what comes back.
void filterList(Json& parent, std::string_view key, Json (*filter)(Json)) {
  const auto it = parent.find(key);
  // Works only on a list already there, so a view never gains an empty list the document did not
  // have.
  if (it != parent.end() && it->is_array()) *it = filter(std::move(*it));
}

// A new list of the elements that keep(element) does not drop, each as keep left it.
template <class Keep>
Json keptElements(Json list, Keep&& keep) {
  Json kept = Json::array();
  if (!list.is_array()) return kept;
  for (Json& element : list) {
    // keep may edit the element before it is moved, so a filter can strip members and decide in
    // one pass. The order of the kept elements does not change.
    if (keep(element)) kept.push_back(std::move(element));
  }
  return kept;
}

// The flag is assigned outright, replacing any value the document brought for it.
void stamp(Json& parent, std::string_view objectKey, const char* flag, bool value) {
  reshapeObjectMember(parent, objectKey, [flag, value](Json& object) { object[flag] = value; });
}

}  // namespace

// No value means "leave this out", which differs from a JSON null, which is kept. Only a
// self-hiding object gives no value, and its parent then omits the key or the element: {"a":
// [{"private_only": true}, {"b": 1}]} becomes {"a": [{"b": 1}]}.
std::optional<Json> scrubV03ValueDeep(const Json& value, V03KeySet extra) {
  if (value.is_object()) {
    if (hidesItself(value)) return std::nullopt;
    Json out = Json::object();
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (isPrivateName(it.key(), extra)) continue;
      if (std::optional<Json> walked = scrubV03ValueDeep(*it, extra)) out[it.key()] = std::move(*walked);
    }
    return out;
  }
  if (value.is_array()) {
    Json out = Json::array();
    for (const Json& element : value) {
      if (std::optional<Json> walked = scrubV03ValueDeep(element, extra)) out.push_back(std::move(*walked));
    }
    return out;
  }
  return value;
}

// A letter is dropped only on a clear sign that it was not sent; one without delivered, status or
// state stays. The draft members are removed from the letters that stay as well.
Json filterV03DeliveredLetters(Json letters) {
  return keptElements(std::move(letters), [](Json& letter) {
    if (!letter.is_object()) return true;
    eraseMembers(letter, {"private_draft", "draft_revisions"});
    return !isBool(letter, "delivered", false) && !textIsOneOf(letter, "status", {"draft", "unsent"}) &&
           !textIsOneOf(letter, "state", {"draft", "unsent"});
  });
}

// Any one sign of a draft, or shared set to false, drops the trace; a trace that says nothing
// about either is kept without its private_note.
Json filterV03SharedTraces(Json traces) {
  return keptElements(std::move(traces), [](Json& trace) {
    if (!trace.is_object()) return true;
    if (isBool(trace, "draft", true) || isBool(trace, "is_draft", true) ||
        textIsOneOf(trace, "status", {"draft", "private_draft"}) || isBool(trace, "shared", false)) {
      return false;
    }
    eraseMembers(trace, {"private_note"});
    return true;
  });
}

Json scrubPartnerV03Ecology(const Json& doc) {
  if (!doc.is_object()) return nullptr;
  Json view = partnerCopy(doc, v03EcologyPrivateKeys);
  filterList(view, "slow_letters", filterV03DeliveredLetters);
  reshapeObjectMember(view, "economy", [](Json& economy) {
    economy["mood_delta_forbidden"] = true;
    reshapeObjectEntries(economy, "item_gift_escrow", [](Json& gift) {
      eraseMembers(gift, {"private_reason", "private_deliberation", "internal_score"});
    });
  });
  // Letters can also sit inside the bridge, so the same filter has to run on that list too.
  reshapeObjectMember(view, "reality_bridge", [](Json& bridge) {
    filterList(bridge, "slow_letters", filterV03DeliveredLetters);
    stamp(bridge, "outbound_gate", "anti_harassment_enforced", true);
  });
  return view;
}

Json scrubPartnerV03EmbodiedSocial(const Json& doc) {
  if (!doc.is_object()) return nullptr;
  Json view = partnerCopy(doc, v03EmbodiedPrivateKeys);
  stamp(view, "kitchen", "conservation_enforced", true);
  stamp(view, "embodied_contact", "foreground_activity_interrupted", false);
  stamp(view, "town_npcs", "private_diary_isolated", true);
  reshapeObjectMember(view, "npc_ecology", [](Json& npcs) {
    stamp(npcs, "privacy_firewall", "diary_isolated", true);
    for (const char* list : {"known_facts", "active_facts"}) {
      const auto facts = npcs.find(list);
      if (facts == npcs.end() || !facts->is_array()) continue;
      for (Json& fact : *facts) {
        // Here a missing flag means private: the impression survives only when impression_shared
        // is literally true.
        if (fact.is_object() && !isBool(fact, "impression_shared", true)) eraseMembers(fact, {"subject_private_impression"});
      }
    }
  });
  reshapeObjectMember(view, "style_migration", [](Json& migration) {
    eraseMembers(migration, {"drafts"});
    filterList(migration, "traces", filterV03SharedTraces);
    const auto items = migration.find("items");
    if (items == migration.end() || !items->is_array()) return;
    *items = filterV03SharedTraces(std::move(*items));
    // Counted after filtering, so three items with one draft give 2, and before visible_count is
    // written, so items is not used once the object has changed.
    const std::size_t visible = items->size();
    migration["visible_count"] = visible;
  });
  return view;
}

Json scrubPartnerV03Clock(const Json& doc) {
  if (!doc.is_object()) return nullptr;
  Json view = partnerCopy(doc, v03ClockPrivateKeys);
  reshapeObjectMember(view, "accountability_partitions", [](Json& partitions) {
    // Empties the list but leaves the pool's other members in place.
    reshapeObjectMember(partitions, "evaporable_pool", [](Json& pool) { pool["items"] = Json::array(); });
  });
  return view;
}

}  // namespace velkin
