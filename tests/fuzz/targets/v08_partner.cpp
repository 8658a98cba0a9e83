// Bodies and documents of the /api/v08 partner routes. The input is decoded as the frame decodes
// a POST body (decodeStrictJSONObject, 65,536 bytes), then goes through each route's checks
// (rebuildV08Request) and, as a day-service document, through each route's scrubber.
//
// Holds: a body is refused with one of its route's codes, or rebuilt into a request that holds
// only action (one of the route's), that action's members with their cleaned values, and an
// operation key of the route's prefix; a rebuilt request never carries a forbidden name, and a
// body that carries one is always refused. A scrubbed document keeps no hidden_ or private_ key
// (the stamp aside, and for the encounters view the private_ names the program-wide rule lets
// through; for the body view no body-pack field either) and no
// private entry at the levels the walks cover, and is stamped view "partner_default" and
// private_text_included false.
#include "fuzz_target.h"

#include "common/text.h"
#include "features/traces/composable_body_route.h"
#include "features/traces/composable_body_scrub.h"
#include "features/traces/encounters_route.h"
#include "features/traces/encounters_scrub.h"
#include "features/traces/v08_frame.h"
#include "living/privacy_filter.h"
#include "living/v08_checks.h"
#include "server/request_helpers.h"
#include "support/fake_reply_writer.h"

#include <regex>
#include <set>

namespace velkin {
namespace {

constexpr std::int64_t kBodyCap = 65536;

struct RouteUnderTest {
  const V08Route& route;
  std::set<std::string> codes;               // every reason a refusal may give
  std::set<std::string> members;             // what a rebuilt request may hold besides action and the key
  std::regex key;
  void (*checkValues)(const Json& request);  // the cleaned values' own promises
};

std::string text(const Json& request, const char* key) {
  return request.contains(key) && request[key].is_string() ? request[key].get<std::string>() : std::string();
}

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

const std::vector<RouteUnderTest>& routes() {
  static const std::set<std::string> frameCodes = {"MISSING_ACTION", "INVALID_FIELDS", "FORBIDDEN_PARTNER_ACTION",
                                                   "MISSING_REQUIRED_FIELDS"};
  const auto with = [](std::initializer_list<std::string> more) {
    std::set<std::string> codes = frameCodes;
    codes.insert(more);
    return codes;
  };
  static const std::vector<RouteUnderTest> list = {
      {composableBodyRoute(), with({"INVALID_CARE_KIND", "INVALID_NOTE"}), {"care_kind", "note_cn"},
       std::regex(R"(^desk-body-\d+-[0-9a-f]{20}$)"), checkBodyValues},
      {encountersRoute(), with({"INVALID_TOPIC_TAG", "INVALID_PAGE_COUNT"}), {"title_cn", "excerpt_cn", "topic_tag", "page_count", "material_id"},
       std::regex(R"(^desk-v08enc-\d+-[0-9a-f]{20}$)"), checkEncounterValues},
  };
  return list;
}

void checkRequest(const RouteUnderTest& r, const Json& body) {
  const auto outcome = rebuildV08Request(r.route, body);
  const bool forbidden = !r.route.forbiddenField(body).empty();
  if (const auto* refused = std::get_if<V08Refusal>(&outcome)) {
    FUZZ_CHECK(refused->status == 400 || refused->status == 403, "{} refused with {}", r.route.pattern, refused->status);
    const std::string reason = text(refused->reply, "reason");
    FUZZ_CHECK(r.codes.count(reason) == 1, "{} refused as {}", r.route.pattern, reason);
    FUZZ_CHECK(refused->reply["ok"] == false, "{} refusal {}", r.route.pattern, refused->reply.dump());
    return;
  }
  const Json& request = std::get<V08Rebuilt>(outcome).request;
  FUZZ_CHECK(!forbidden, "{} rebuilt a body with a forbidden name", r.route.pattern);
  FUZZ_CHECK(r.route.forbiddenField(request).empty(), "{} sent a forbidden name", r.route.pattern);
  const std::string action = text(request, "action");
  const bool known = std::any_of(r.route.actions.begin(), r.route.actions.end(),
                                 [&action](const V08Action& a) { return a.name == action; });
  FUZZ_CHECK(known, "{} sent action {}", r.route.pattern, action);
  FUZZ_CHECK(std::regex_match(text(request, "operation_key"), r.key), "{} key {}", r.route.pattern, request.dump());
  for (const auto& [key, value] : request.items()) {
    FUZZ_CHECK(key == "action" || key == "operation_key" || r.members.count(key) == 1, "{} sent {}", r.route.pattern,
               key);
  }
  r.checkValues(request);
}

// The encounters view keeps the few private_ names the program-wide rule lets through
// (private_space and the like); the body view keeps none but its stamp.
bool privateKey(const std::string& key, bool bodyView) {
  const std::string k = toLowerUnicode(trimSpace(key));
  if (k == "private_text_included") return false;
  if (bodyView) return v08ComposableBodyIsPackField(k);
  return k.starts_with("hidden_") || (k.starts_with("private_") && isSubjectPrivateKeyForPartner(k));
}

// Looks below the top level, down to the levels the walks cover.
void checkKept(const Json& value, int depth, bool bodyView, const char* scrubber) {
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

}  // namespace
}  // namespace velkin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  Request r;
  r.method = "POST";
  r.path = "/api/v08/composable-body";
  r.body = std::string(fuzz::asText(data, size));
  FakeReplyWriter w;
  Json body;
  if (!decodeStrictJSONObject(w, r, kBodyCap, &body)) return 0;
  for (const RouteUnderTest& route : routes()) checkRequest(route, body);
  checkScrubbed(scrubPartnerComposableBody(body), true, "scrubPartnerComposableBody");
  checkScrubbed(scrubPartnerV03Encounters(body), false, "scrubPartnerV03Encounters");
  return 0;
}
