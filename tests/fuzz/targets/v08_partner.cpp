// Bodies and documents of the /api/v08 partner routes. The input is decoded as the frame decodes
// a POST body (decodeStrictJSONObject, 65,536 bytes), then goes through each route's checks
// (rebuildV08Request: the body, encounters and living-traces routes) and, as a day-service
// document, through the body and encounters scrubbers (the room's has its own target,
// living_traces_scrub).
//
// Holds: a body is refused with one of its route's codes, or rebuilt into a request that holds
// only action (one of the route's), that action's members with their cleaned values, and an
// operation key of the action's prefix (none for an action without one); a rebuilt request never
// carries a forbidden name, and a body that carries one is always refused. A scrubbed document keeps no hidden_ or private_ key
// (the stamp aside, and for the encounters and echoes views the private_ names the program-wide
// rule lets through; for the body view no body-pack field either) and no
// private entry at the levels the walks cover, and is stamped view "partner_default" and
// private_text_included false. The echoes view keeps no score member at any level, and its lists
// hold only what the companion shared (shared visibility, shared with the partner, active
// threads, rituals without omission debt).
#include "fuzz_target.h"

#include "common/text.h"
#include "features/traces/composable_body_route.h"
#include "features/traces/composable_body_scrub.h"
#include "features/traces/echoes_scrub.h"
#include "features/traces/emergent_echoes_route.h"
#include "features/traces/encounters_route.h"
#include "features/traces/encounters_scrub.h"
#include "features/traces/living_traces_route.h"
#include "features/traces/v08_frame.h"
#include "living/kit/partner_field_checks.h"
#include "living/kit/privacy_filter.h"
#include "server/request_helpers.h"
#include "support/fake_reply_writer.h"

#include <cmath>
#include <map>
#include <set>

namespace velkin {
namespace {

constexpr std::int64_t kBodyCap = 65536;

using Members = std::set<std::string, std::less<>>;

struct ActionUnderTest {
  std::string_view keyPrefix;  // "": the request carries no operation key
  Members members;             // what it may send besides action and the key
};

// route is a reference, so what it binds to must live as long as the static table in routes(). The
// codes and actions are this target's own statement of what the route may do: a new code, action
// or member in a route has to be entered there as well, or its first use fails here.
struct RouteUnderTest {
  const V08Route& route;
  std::set<std::string> codes;                                  // every reason a refusal may give
  std::map<std::string, ActionUnderTest, std::less<>> actions;  // by name
  void (*checkValues)(const Json& request);                     // the cleaned values' own promises
};

// A member that is missing or not a string comes back as an empty text, so a check with a minimum
// length of 1 also fails on those two and needs no test of its own for them.
std::string text(const Json& request, const char* key) {
  return request.contains(key) && request[key].is_string() ? request[key].get<std::string>() : std::string();
}

// Both bounds are allowed lengths. The text must already equal its trimmed form, so " tea" fails
// although its length lies within 1 to 100: a request has to carry the cleaned value, not merely
// one that could be cleaned.
bool cleanText(const std::string& s, std::size_t lo, std::size_t hi) {
  const std::size_t n = runeCount(s);
  return s == trimmed(s) && n >= lo && n <= hi;
}

void checkBodyValues(const Json& request) {
  FUZZ_CHECK(std::find(kV08CareKinds.begin(), kV08CareKinds.end(), text(request, "care_kind")) != kV08CareKinds.end(),
             "care kind {}", request.dump());
  if (request.contains("note_cn")) FUZZ_CHECK(cleanText(text(request, "note_cn"), 1, 100), "note {}", request.dump());
}

void checkEncounterValues(const Json& request) {
  if (request["action"] == "withdraw_shared_material") {
    FUZZ_CHECK(cleanText(text(request, "material_id"), 1, 96), "id {}", request.dump());
    FUZZ_CHECK(request.size() == 3, "withdrawal {}", request.dump());
    return;
  }
  FUZZ_CHECK(cleanText(text(request, "title_cn"), 1, 80) && cleanText(text(request, "excerpt_cn"), 1, 600), "drop {}",
             request.dump());
  if (request.contains("topic_tag")) FUZZ_CHECK(cleanText(text(request, "topic_tag"), 1, 80), "topic {}", request.dump());
  if (request.contains("page_count")) {
    const Json& pages = request["page_count"];
    FUZZ_CHECK(pages.is_number_integer() && pages.get<std::int64_t>() >= 1 && pages.get<std::int64_t>() <= 99,
               "pages {}", request.dump());
  }
}

void checkEchoValues(const Json& request) {
  static const std::map<std::string, std::size_t> caps = {
      {"idiom_id", 96},   {"phrase", 24},     {"meaning_cn", 120},     {"origin_summary_cn", 140}, {"origin_ref", 96},
      {"intent_fingerprint", 96}, {"target_ref", 96}, {"target_title_cn", 80}, {"notice_cn", 160}};
  for (const auto& [key, cap] : caps) {
    if (request.contains(key)) FUZZ_CHECK(cleanText(text(request, key.c_str()), 1, cap), "{} {}", key, request.dump());
  }
  if (request.contains("origin_ref")) FUZZ_CHECK(request["action"] == "propose_shared_idiom", "origin_ref {}", request.dump());
}

bool memberOf(const Json& value, V08ValueSet set) {
  return value.is_string() && std::find(set.begin(), set.end(), value.get<std::string>()) != set.end();
}

bool wholeIn(const Json& value, std::int64_t lo, std::int64_t hi) {
  return value.is_number_integer() && value.get<std::int64_t>() >= lo && value.get<std::int64_t>() <= hi;
}

// Each member the room's actions may send, and what its cleaned value must be.
void checkLivingTracesValues(const Json& request) {
  const std::string action = text(request, "action");
  // An object_id of 90 characters may pass in a move but not in a trace, where the limit is 80.
  const std::size_t objectIdMax = action == "leave_partner_trace" ? 80 : 96;
  const std::map<std::string_view, std::pair<std::size_t, std::size_t>> texts = {
      {"target_parent_id", {1, 80}}, {"object_id", {1, objectIdMax}}, {"label_cn", {1, 60}},
      {"inscribed_text_cn", {1, 120}}, {"proposed_use_cn", {1, 80}}, {"gesture_cn", {1, 48}},
      {"state_sticker_cn", {1, 80}}, {"trace_id", {1, 96}},           {"note_cn", {1, 80}}};
  const std::map<std::string_view, V08ValueSet> sets = {
      {"item_kind", v08ItemKinds},         {"cook_state", v08CookStates},     {"thermal", v08ThermalStates},
      {"assembly_role", v08AssemblyRoles}, {"window_state", v08WindowStates}, {"lamp_angle", v08LampAngles}};
  const std::map<std::string_view, std::pair<std::int64_t, std::int64_t>> numbers = {
      {"portions", {1, 12}}, {"material_units", {1, 24}}, {"ttl_minutes", {5, 1440}}};
  // Each member falls to the first table that knows it: a length range, a set of allowed words or
  // a number range, then the two special cases. What is left must be a boolean, so a new member of
  // another type needs a table entry or a branch, or it fails.
  for (const auto& [key, value] : request.items()) {
    if (key == "action" || key == "operation_key") continue;
    if (const auto t = texts.find(key); t != texts.end()) {
      FUZZ_CHECK(cleanText(text(request, key.c_str()), t->second.first, t->second.second), "{} {}", key, request.dump());
    } else if (const auto e = sets.find(key); e != sets.end()) {
      FUZZ_CHECK(memberOf(value, e->second), "{} {}", key, request.dump());
    } else if (const auto n = numbers.find(key); n != numbers.end()) {
      FUZZ_CHECK(wholeIn(value, n->second.first, n->second.second), "{} {}", key, request.dump());
    } else if (key == "shelf_life_hours") {
      FUZZ_CHECK(value.is_number() && std::isfinite(value.get<double>()) && value.get<double>() > 0, "{}", request.dump());
    } else if (key == "fade_mode") {
      FUZZ_CHECK(value == "timed" || value == "until_touched", "{}", request.dump());
    } else {
      FUZZ_CHECK(value.is_boolean(), "{} {}", key, request.dump());  // paper_like, lent_to_subject, lamp_on
    }
  }
  if (request.contains("target_parent_id")) {
    FUZZ_CHECK(!v08MatterPrivateTarget(text(request, "target_parent_id")), "private target {}", request.dump());
  }
  const auto holds = [&request](std::initializer_list<const char*> keys) {
    return std::all_of(keys.begin(), keys.end(), [&request](const char* key) { return request.contains(key); });
  };
  // These lines name what each action cannot do without. The optional members need no line, since
  // the loop above has checked them if they came.
  if (action == "preview_placement") FUZZ_CHECK(holds({"target_parent_id"}), "{}", request.dump());
  if (action == "partner_bring_item") FUZZ_CHECK(holds({"item_kind", "label_cn", "target_parent_id"}), "{}", request.dump());
  if (action == "partner_move_shared_object") FUZZ_CHECK(holds({"object_id", "target_parent_id"}), "{}", request.dump());
  if (action == "partner_propose_use") FUZZ_CHECK(holds({"object_id", "proposed_use_cn"}), "{}", request.dump());
  if (action == "clear_partner_trace") FUZZ_CHECK(holds({"trace_id"}), "{}", request.dump());
  if (action == "leave_partner_trace") {
    FUZZ_CHECK(holds({"object_id", "gesture_cn", "state_sticker_cn", "fade_mode"}), "{}", request.dump());
    // The two have to agree in both directions: "timed" without ttl_minutes fails, and so does
    // "until_touched" with it. fade_mode can be read here because the line above has made sure
    // that it is there.
    FUZZ_CHECK(request.contains("ttl_minutes") == (request["fade_mode"] == "timed"), "ttl {}", request.dump());
  }
  if (action == "adjust_microzone_comfort") {
    // A comfort request has to touch the window or the lamp; note_cn alone is not enough. Presence
    // is what counts, so lamp_on false is a change like the others.
    FUZZ_CHECK(request.contains("window_state") || request.contains("lamp_on") || request.contains("lamp_angle"), "{}",
               request.dump());
  }
}

const std::vector<RouteUnderTest>& routes() {
  static const std::set<std::string> frameCodes = {"MISSING_ACTION", "INVALID_FIELDS", "FORBIDDEN_PARTNER_ACTION",
                                                   "MISSING_REQUIRED_FIELDS"};
  const auto with = [](std::initializer_list<std::string> more) {
    // A copy of the four shared codes is extended, so one route's own codes do not become
    // acceptable for the others: INVALID_CARE_KIND is right from the body route and a failure from
    // the encounters route.
    std::set<std::string> codes = frameCodes;
    codes.insert(more);
    return codes;
  };
  static const std::vector<RouteUnderTest> list = {
      {composableBodyRoute(), with({"INVALID_CARE_KIND", "INVALID_NOTE"}),
       {{"offer_ordinary_care", {"desk-body", {"care_kind", "note_cn"}}}}, checkBodyValues},
      {encountersRoute(), with({"INVALID_TOPIC_TAG", "INVALID_PAGE_COUNT"}),
       {{"drop_shared_material", {"desk-v08enc", {"title_cn", "excerpt_cn", "topic_tag", "page_count"}}},
        {"withdraw_shared_material", {"desk-v08enc", {"material_id"}}}},
       checkEncounterValues},
      {livingTracesRoute(),
       with({"INVALID_TARGET", "INVALID_OBJECT_ID", "INVALID_LABEL", "INVALID_ITEM_KIND", "INVALID_PAPER_LIKE",
             "INVALID_SHELF_LIFE", "INVALID_PORTIONS", "INVALID_COOK_STATE", "INVALID_THERMAL", "INVALID_LENT_TO_SUBJECT",
             "INVALID_INSCRIBED_TEXT", "INVALID_MATERIAL_UNITS", "INVALID_ASSEMBLY_ROLE", "INVALID_FADE_MODE",
             "INVALID_TTL", "INVALID_WINDOW_STATE", "INVALID_LAMP_ON", "INVALID_LAMP_ANGLE", "INVALID_NOTE"}),
       {{"preview_placement",
         {"", {"target_parent_id", "object_id", "label_cn", "item_kind", "paper_like", "shelf_life_hours"}}},
        {"partner_bring_item",
         {"desk-v08mat",
          {"label_cn", "item_kind", "target_parent_id", "portions", "material_units", "cook_state", "thermal",
           "assembly_role", "lent_to_subject", "inscribed_text_cn"}}},
        {"partner_move_shared_object", {"desk-v08mat", {"object_id", "target_parent_id"}}},
        {"partner_propose_use", {"desk-v08mat", {"object_id", "proposed_use_cn"}}},
        {"leave_partner_trace", {"desk-v08lt", {"object_id", "gesture_cn", "state_sticker_cn", "fade_mode", "ttl_minutes"}}},
        {"clear_partner_trace", {"desk-v08lt", {"trace_id"}}},
        {"adjust_microzone_comfort", {"desk-v08mz", {"window_state", "lamp_on", "lamp_angle", "note_cn"}}}},
       checkLivingTracesValues},
      {emergentEchoesRoute(), with({"SUBJECT_ONLY_ACTION", "INVALID_ORIGIN_REF", "INVALID_INTENT_FINGERPRINT"}),
       {{"confirm_shared_idiom", {"desk-echo", {"idiom_id", "intent_fingerprint"}}},
        {"propose_shared_idiom", {"desk-echo", {"phrase", "meaning_cn", "origin_summary_cn", "origin_ref", "intent_fingerprint"}}},
        {"partner_add_divergent_notice",
         {"desk-echo", {"target_ref", "target_title_cn", "notice_cn", "intent_fingerprint"}}}},
       checkEchoValues},
  };
  return list;
}

// "<prefix>-<milliseconds>-<20 hex digits>", as mintOpKey writes it.
bool keyOfPrefix(std::string_view key, std::string_view prefix) {
  // The prefix must be followed by a dash, or a key made for a longer prefix that begins alike
  // would pass. The length test comes before the index, which would otherwise read past the end of
  // a key that is nothing but the prefix.
  if (!key.starts_with(prefix) || key.size() < prefix.size() + 1 || key[prefix.size()] != '-') return false;
  key.remove_prefix(prefix.size() + 1);
  const std::size_t dash = key.find('-');
  // For "desk-echo-1700000000000-0123456789abcdef0123" the rest after the prefix is 34 characters
  // with its dash at 13, and 34 - 13 - 1 gives the 20 hex digits. A dash at 0 has to be refused
  // here, because all_of is true for an empty run of digits.
  if (dash == 0 || dash == std::string_view::npos || key.size() - dash - 1 != 20) return false;
  const auto digits = key.substr(0, dash);
  const auto hex = key.substr(dash + 1);
  return std::all_of(digits.begin(), digits.end(), isAsciiDigit) &&
         std::all_of(hex.begin(), hex.end(), [](char c) { return isAsciiDigit(c) || (c >= 'a' && c <= 'f'); });
}

void checkRequest(const RouteUnderTest& r, const Json& body) {
  // A body has one of two ends. A refusal is judged by its status and reason, and the function
  // returns; whatever is not a refusal is taken as a rebuilt request and goes through the name,
  // action, key, member and value checks in that order.
  const auto outcome = rebuildV08Request(r.route, body);
  const bool forbidden = !r.route.forbiddenField(body).empty();
  if (const auto* refused = std::get_if<PartnerRefusal>(&outcome)) {
    FUZZ_CHECK(refused->status == 400 || refused->status == 403, "{} refused with {}", r.route.pattern, refused->status);
    const std::string reason = text(refused->reply(), "reason");
    FUZZ_CHECK(r.codes.count(reason) == 1, "{} refused as {}", r.route.pattern, reason);
    FUZZ_CHECK(refused->reply()["ok"] == false, "{} refusal {}", r.route.pattern, refused->reply().dump());
    return;
  }
  const Json& request = std::get<V08Rebuilt>(outcome).request;
  // Leaving a forbidden name out of the request is not enough; the body must have been refused.
  // The next check asks the same of the rebuilt request, for names that the rebuilding itself
  // might bring in.
  FUZZ_CHECK(!forbidden, "{} rebuilt a body with a forbidden name", r.route.pattern);
  FUZZ_CHECK(r.route.forbiddenField(request).empty(), "{} sent a forbidden name", r.route.pattern);
  const std::string action = text(request, "action");
  const auto expected = r.actions.find(action);
  FUZZ_CHECK(expected != r.actions.end(), "{} sent action {}", r.route.pattern, action);
  const ActionUnderTest& a = expected->second;
  // Of the actions in the table only preview_placement has an empty prefix, so an operation key on
  // it is a failure.
  if (a.keyPrefix.empty()) {
    FUZZ_CHECK(!request.contains("operation_key"), "{} keyed {}", r.route.pattern, request.dump());
  } else {
    FUZZ_CHECK(keyOfPrefix(text(request, "operation_key"), a.keyPrefix), "{} key {}", r.route.pattern, request.dump());
  }
  for (const auto& [key, value] : request.items()) {
    FUZZ_CHECK(key == "action" || key == "operation_key" || a.members.contains(key), "{} {} sent {}", r.route.pattern,
               action, key);
  }
  // The value checks come last because they lean on the ones above: checkLivingTracesValues takes
  // a member it does not know for a boolean, which works only once the loop has held the names to
  // the action's own.
  r.checkValues(request);
}

// The encounters view keeps the few private_ names the program-wide rule lets through
// (private_space and the like); the body view keeps none but its stamp.
bool privateKey(const std::string& key, bool bodyView) {
  const std::string k = toLowerUnicode(trimSpace(key));
  // The stamp's name is let through first, at whatever level it is found, since it begins with
  // private_ too. In the body view the pack-field test alone decides. In the others hidden_ always
  // counts, and private_ only when isSubjectPrivateKeyForPartner agrees: " Hidden_Note" is folded
  // to "hidden_note" and reported.
  if (k == "private_text_included") return false;
  if (bodyView) return v08ComposableBodyIsPackField(k);
  return k.starts_with("hidden_") || (k.starts_with("private_") && isSubjectPrivateKeyForPartner(k));
}

// Looks below the top level, down to the levels the walks cover.
void checkKept(const Json& value, int depth, bool bodyView, const char* scrubber) {
  // The view is depth 0, and each object member or array element is one deeper. An object at
  // kPartnerWalkMaxDepth still has its keys checked, but its members lie one level beyond and are
  // neither tested as entries nor looked into.
  if (depth > kPartnerWalkMaxDepth) return;
  if (value.is_object()) {
    for (const auto& [key, member] : value.items()) {
      FUZZ_CHECK(!privateKey(key, bodyView), "{} kept {} at level {}", scrubber, key, depth);
      FUZZ_CHECK(depth + 1 > kPartnerWalkMaxDepth || !v08IsPrivateEntry(member), "{} kept a private entry {} at {}",
                 scrubber, key, depth + 1);
      checkKept(member, depth + 1, bodyView, scrubber);
    }
  } else if (value.is_array()) {
    for (const Json& element : value) {
      FUZZ_CHECK(depth + 1 > kPartnerWalkMaxDepth || !v08IsPrivateEntry(element), "{} kept a private element at {}",
                 scrubber, depth + 1);
      checkKept(element, depth + 1, bodyView, scrubber);
    }
  }
}

void checkScrubbed(const Json& view, bool bodyView, const char* scrubber) {
  FUZZ_CHECK(view.is_object(), "{} gave {}", scrubber, view.type_name());
  FUZZ_CHECK(view["view"] == "partner_default" && view["private_text_included"] == false, "{} unstamped", scrubber);
  checkKept(view, 0, bodyView, scrubber);
}

bool scoreKey(const std::string& key) {
  const std::string k = toLowerUnicode(trimSpace(key));
  // "score" counts anywhere in the folded name, so "Best_Score_Today" is caught. The other three
  // must be the whole name, so "intimacy_note" passes.
  return k.find("score") != std::string::npos || k == "favorability" || k == "intimacy" || k == "affinity";
}

// Unlike checkKept, this walk has no depth limit, so a score below the levels the scrubbing walks
// cover still fails.
void checkNoScore(const Json& value) {
  if (value.is_object()) {
    for (const auto& [key, member] : value.items()) {
      FUZZ_CHECK(!scoreKey(key), "the echoes view kept {}", key);
      checkNoScore(member);
    }
  } else if (value.is_array()) {
    for (const Json& element : value) checkNoScore(element);
  }
}

std::string folded(const Json& entry, const char* key) { return toLowerUnicode(trimmed(text(entry, key))); }

// Each entry of the view's list passes `shared`; the always-written lists are there.
void checkEchoList(const Json& view, const char* key, bool always, bool (*shared)(const Json&)) {
  if (!view.contains(key)) {
    FUZZ_CHECK(!always, "the echoes view lost {}", key);
    return;
  }
  FUZZ_CHECK(view[key].is_array(), "the echoes view's {} is {}", key, view[key].type_name());
  // is_object() stands before shared because the predicates call value(), which throws on anything
  // but an object. It also means that a bare string in one of these lists fails.
  for (const Json& entry : view[key]) FUZZ_CHECK(entry.is_object() && shared(entry), "{} kept {}", key, entry.dump());
}

void checkEchoesView(const Json& view) {
  checkScrubbed(view, false, "scrubPartnerEmergentEchoes");
  checkNoScore(view);
  const auto sharedVisibility = [](const Json& e) { return folded(e, "visibility") == "shared"; };
  checkEchoList(view, "future_self_questions", true, sharedVisibility);
  checkEchoList(view, "style_and_interest_sparks", true, sharedVisibility);
  checkEchoList(view, "day_directions", false, sharedVisibility);
  // exact_page_known only has to be there, whatever its value. The default of false makes an entry
  // without shared_with_partner fail like one that says false.
  checkEchoList(view, "memory_reinterpretations", true,
                [](const Json& e) { return e.value("shared_with_partner", false) && e.contains("exact_page_known"); });
  // All three must agree: a shared thread with status "active" still fails when active_now is
  // false or missing.
  checkEchoList(view, "lingering_threads", false, [](const Json& e) {
    return folded(e, "visibility") == "shared" && e.value("active_now", false) && folded(e, "status") == "active";
  });
  // The defaults are values that fail, so a ritual lacking either member is caught: -1 is not 0,
  // and true is not false. More than two members are asked for because those two alone say nothing
  // about the ritual: {"omission_debt": 0, "auto_declared_by_count": false} has size 2 and fails.
  checkEchoList(view, "personal_rituals", false, [](const Json& e) {
    return e.value("omission_debt", -1) == 0 && e.value("auto_declared_by_count", true) == false && e.size() > 2;
  });
  checkEchoList(view, "craft_genealogy", false, [](const Json& e) { return !e.empty() && !e.contains("shared_tip_only"); });
}

}  // namespace
}  // namespace velkin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  Request r;
  r.method = "POST";
  // The path is the body route's on every run, but the decoded body is tried on all four routes,
  // because checkRequest takes its route from the table.
  r.path = "/api/v08/composable-body";
  r.body = std::string(fuzz::asText(data, size));
  FakeReplyWriter w;
  Json body;
  if (!decodeStrictJSONObject(w, r, kBodyCap, &body)) return 0;
  for (const RouteUnderTest& route : routes()) checkRequest(route, body);
  // The same object now stands for a day-service document, and each scrubber gets it as decoded,
  // whatever the routes made of it. Only the body view is checked under the pack-field rule.
  checkScrubbed(scrubPartnerComposableBody(body), true, "scrubPartnerComposableBody");
  checkScrubbed(scrubPartnerV03Encounters(body), false, "scrubPartnerV03Encounters");
  checkEchoesView(scrubPartnerEmergentEchoes(body));
  return 0;
}
