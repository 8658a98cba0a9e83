// The day service's everyday town documents (ecology, embodied social life, clock) as their
// partner views cut them: scrubPartnerV03Ecology, scrubPartnerV03EmbodiedSocial,
// scrubPartnerV03Clock, and the walk under them (scrubV03ValueDeep).
//
// Holds: the input is left as it came; anything but an object gives null, an object an object
// stamped view "partner_default"; no member named on the labelled private lists
// (support/v03_private_names.h, trimmed,
// any case) survives anywhere in a view, nor any object that hides itself (private_only true,
// visibility subject_only, shared_with_partner false); every promise stamped where its object is;
// the ecology's gifts are objects without their private members and its letter lists hold no
// undelivered letter or draft; the embodied habits hold no draft and count their items; the
// clock's evaporable pool shows no thought.
#include "fuzz_target.h"
#include "partner_views.h"

#include "common/text.h"
#include "features/neighbourhood/view/everyday_town_scrub.h"
#include "support/v03_private_names.h"

#include <set>
#include <string>

namespace velkin {
namespace {

using fuzz::flagIs;
using fuzz::textIs;

bool hidesItself(const Json& object) {
  return flagIs(object, "private_only", true) || textIs(object, "visibility", {"subject_only"}) ||
         flagIs(object, "shared_with_partner", false);
}

// No object below value that hides itself.
void checkNothingHidden(const Json& value, const std::string& where) {
  if (value.is_object()) {
    FUZZ_CHECK(!hidesItself(value), "{} kept an object that hides itself", where);
    for (auto it = value.begin(); it != value.end(); ++it) checkNothingHidden(*it, where + "." + fuzz::excerpt(it.key()));
  } else if (value.is_array()) {
    for (const Json& element : value) checkNothingHidden(element, where + "[]");
  }
}

// Nothing private anywhere below value.
void checkClean(const Json& value, const std::set<std::string>& extra, const std::string& where) {
  const std::vector<std::string> kept = v03PrivateNamesIn(value, extra);
  FUZZ_CHECK(kept.empty(), "{} kept {}", where, fuzz::excerpt(kept.empty() ? "" : kept.front()));
  checkNothingHidden(value, where);
}

// The member when the input had an object there (so the view must have one too).
const Json* objectBoth(const Json& input, const Json& view, const char* key, const Json*& inputPart) {
  inputPart = jsonObject(input, key);
  if (inputPart == nullptr || hidesItself(*inputPart)) return nullptr;
  const Json* part = jsonObject(view, key);
  FUZZ_CHECK(part != nullptr, "{} is gone", key);
  return part;
}

void checkStamp(const Json& input, const Json& view, const char* key, const char* flag, bool value) {
  const Json* in = nullptr;
  const Json* part = objectBoth(input, view, key, in);
  if (part == nullptr) {
    FUZZ_CHECK(!view.contains(key) || input.contains(key), "{} was made", key);
    return;
  }
  FUZZ_CHECK(flagIs(*part, flag, value), "{}.{} is not {}", key, flag, value);
}

void checkLetters(const Json& list, const char* where) {
  if (!list.is_array()) return;
  for (const Json& letter : list) {
    if (!letter.is_object()) continue;
    FUZZ_CHECK(!flagIs(letter, "delivered", false) && !textIs(letter, "status", {"draft", "unsent"}) &&
                   !textIs(letter, "state", {"draft", "unsent"}) && !letter.contains("private_draft"),
               "{} kept {}", where, fuzz::excerpt(letter.dump()));
  }
}

void checkEcology(const Json& input, const Json& view) {
  checkStamp(input, view, "economy", "mood_delta_forbidden", true);
  if (const Json* economy = jsonObject(view, "economy"); economy && jsonObject(input, "economy")) {
    if (const Json* gifts = jsonMember(*economy, "item_gift_escrow"); gifts && gifts->is_array()) {
      for (const Json& gift : *gifts) {
        FUZZ_CHECK(gift.is_object() && !gift.contains("private_reason") && !gift.contains("internal_score") &&
                       !gift.contains("private_deliberation"),
                   "a gift kept {}", fuzz::excerpt(gift.dump()));
      }
    }
  }
  if (const Json* bridge = jsonObject(view, "reality_bridge")) {
    checkLetters(jsonMemberOrNull(*bridge, "slow_letters"), "reality_bridge.slow_letters");
    if (const Json* inBridge = jsonObject(input, "reality_bridge")) checkStamp(*inBridge, *bridge, "outbound_gate", "anti_harassment_enforced", true);
  }
  checkLetters(jsonMemberOrNull(view, "slow_letters"), "slow_letters");
}

void checkTraces(const Json& list, const char* where) {
  if (!list.is_array()) return;
  for (const Json& trace : list) {
    if (!trace.is_object()) continue;
    FUZZ_CHECK(!flagIs(trace, "draft", true) && !flagIs(trace, "is_draft", true) && !flagIs(trace, "shared", false) &&
                   !textIs(trace, "status", {"draft", "private_draft"}) && !trace.contains("private_note"),
               "{} kept {}", where, fuzz::excerpt(trace.dump()));
  }
}

void checkEmbodied(const Json& input, const Json& view) {
  checkStamp(input, view, "kitchen", "conservation_enforced", true);
  checkStamp(input, view, "embodied_contact", "foreground_activity_interrupted", false);
  checkStamp(input, view, "town_npcs", "private_diary_isolated", true);
  const Json* inNpcs = nullptr;
  if (const Json* npcs = objectBoth(input, view, "npc_ecology", inNpcs)) {
    checkStamp(*inNpcs, *npcs, "privacy_firewall", "diary_isolated", true);
    for (const char* list : {"known_facts", "active_facts"}) {
      const Json facts = jsonMemberOrNull(*npcs, list);
      if (!facts.is_array()) continue;
      for (const Json& fact : facts) {
        FUZZ_CHECK(!fact.is_object() || flagIs(fact, "impression_shared", true) || !fact.contains("subject_private_impression"),
                   "{} kept an unshared impression", list);
      }
    }
  }
  const Json* inMigration = nullptr;
  if (const Json* migration = objectBoth(input, view, "style_migration", inMigration)) {
    FUZZ_CHECK(!migration->contains("drafts"), "style_migration kept its drafts");
    checkTraces(jsonMemberOrNull(*migration, "traces"), "style_migration.traces");
    const Json items = jsonMemberOrNull(*migration, "items");
    checkTraces(items, "style_migration.items");
    if (items.is_array()) {
      FUZZ_CHECK(jsonMemberOrNull(*migration, "visible_count") == items.size(), "visible_count is {}",
                 jsonMemberOrNull(*migration, "visible_count").dump());
    }
  }
}

void checkClock(const Json& input, const Json& view) {
  const Json* inPartitions = nullptr;
  const Json* partitions = objectBoth(input, view, "accountability_partitions", inPartitions);
  if (partitions == nullptr) return;
  const Json* inPool = nullptr;
  if (const Json* pool = objectBoth(*inPartitions, *partitions, "evaporable_pool", inPool)) {
    FUZZ_CHECK(jsonMemberOrNull(*pool, "items") == Json::array(), "the pool shows {}", fuzz::excerpt(pool->dump()));
  }
}

void checkScrubber(Json (*scrub)(const Json&), const std::set<std::string>& extra, void (*more)(const Json&, const Json&),
                   const Json& doc) {
  const std::optional<Json> shown = fuzz::objectView(scrub, doc);
  if (!shown) return;
  const Json& view = *shown;
  FUZZ_CHECK(view.is_object() && view.value("view", Json()) == "partner_default", "no view stamp");
  checkClean(view, extra, "view");
  if (!hidesItself(doc)) more(doc, view);
}

}  // namespace
}  // namespace velkin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  const Result<Json> doc = parseJson(fuzz::asText(data, size));
  if (!doc.ok()) return 0;
  checkScrubber(scrubPartnerV03Ecology, kV03EcologyPrivateNames, checkEcology, *doc);
  checkScrubber(scrubPartnerV03EmbodiedSocial, kV03EmbodiedPrivateNames, checkEmbodied, *doc);
  checkScrubber(scrubPartnerV03Clock, kV03ClockPrivateNames, checkClock, *doc);
  const std::optional<Json> walked = scrubV03ValueDeep(*doc);
  FUZZ_CHECK(walked.has_value() == !(doc->is_object() && hidesItself(*doc)), "the walk hid the wrong value");
  if (walked) checkClean(*walked, {}, "walk");
  return 0;
}
