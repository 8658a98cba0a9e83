// The strict front door of the v0.9 partner routes: the common guards in their order, the
// allow-list, and the shared field cleaners.
#include <gtest/gtest.h>

#include "features/town/agency_guards.h"
#include "features/town/agency_route.h"
#include "features/town/living_agency_route.h"

namespace velkin {
namespace {

// The valid baseline body. Cases built from it change or add one thing, so a refusal can be traced
// to that change; its action is one the living route accepts. It is parsed before main runs, so
// malformed text here would stop the whole test binary, not one case.
const Json kOpenChoice =
    Json::parse(R"({"action": "open_blind_choice", "topic_cn": "周末去哪儿", "options": ["海边", "山里"]})");

// kOpenChoice with a member "deep" whose innermost value lies at the given level (the top
// object's members are level 1).
Json withValueAtLevel(int level) {
  // For level 3 the loop runs twice and gives [[1]]: the outer list is level 1 as a member of the
  // body, the inner list level 2 and the number level 3. For level 1 it does not run and "deep" is
  // the bare number.
  Json deep = 1;
  for (int i = 1; i < level; ++i) deep = Json::array({deep});
  Json body = kOpenChoice;
  body["deep"] = deep;
  return body;
}

// Takes the body by value, so kOpenChoice stays unchanged for the next case. An existing key is
// overwritten, which is how the action cases replace the valid action.
Json with(Json body, const std::string& key, Json value) {
  body[key] = std::move(value);
  return body;
}

// Bodies with two offences pin the order: padded or blank keys and excess depth come first, then
// the erasure key, forbidden keys and last the action. Only top-level keys are refused for
// padding: " Clear_Reservations " inside a list is trimmed, lower-cased and reported as the
// erasure key instead.
TEST(AgencyGuards, RefuseInTheirOrderBeforeTheActionIsLookedAt) {
  const struct {
    const char* name;
    Json body;
    // Compared whole, extra members included: "field" carries the normalised name, so "
    // X_TAVIK_CAPABILITY " is reported as "x_tavik_capability".
    PartnerRefusal refusal;
  } cases[] = {
      {"padded action key", {{" action", "open_blind_choice"}}, v09Refusal(400, "INVALID_FIELDS")},
      {"blank key", with(kOpenChoice, "", 1), v09Refusal(400, "INVALID_FIELDS")},
      {"ideographic space around a key", with(kOpenChoice, "\u3000topic", 1), v09Refusal(400, "INVALID_FIELDS")},
      {"padded key before a forbidden one", {{"owner ", 1}, {"user_id", 2}}, v09Refusal(400, "INVALID_FIELDS")},
      {"33 levels", withValueAtLevel(33), v09Refusal(400, "INVALID_FIELDS")},
      {"33 levels holding the erasure key",
       with(withValueAtLevel(33), "x", {{"clear_reservations", true}}),
       v09Refusal(400, "INVALID_FIELDS")},
      {"erasure key before a forbidden key",
       Json::parse(R"({"action": "open_blind_choice", "owner": "me", "notes": [{" Clear_Reservations ": true}]})"),
       v09Refusal(409, "SYCOPHANTIC_REASON_ERASURE_FORBIDDEN")},
      {"Owner deep in a list",
       with(kOpenChoice, "context", Json::parse(R"({"a": [1, {"b": [{"Owner": "x"}]}]})")),
       v09Refusal(400, "FORBIDDEN_CLIENT_KEY", {{"field", "owner"}})},
      {"padded upper-case key in world_context",
       Json::parse(R"({"action": "operator_generate_shop_arrivals", "world_context": {" X_TAVIK_CAPABILITY ": "t"}})"),
       v09Refusal(400, "FORBIDDEN_CLIENT_KEY", {{"field", "x_tavik_capability"}})},
      {"forbidden key in catalog_item_spec",
       Json::parse(R"({"action": "place_partner_reservation", "catalog_item_spec": {"Visibility": "public"}})"),
       v09Refusal(400, "FORBIDDEN_CLIENT_KEY", {{"field", "visibility"}})},
      {"forbidden key before the action check", {{"uid", 1}}, v09Refusal(400, "FORBIDDEN_CLIENT_KEY", {{"field", "uid"}})},
      {"no action", {{"topic_cn", "周末"}}, v09Refusal(400, "MISSING_ACTION")},
      {"null action", {{"action", nullptr}}, v09Refusal(400, "MISSING_ACTION")},
      {"blank action", {{"action", " \t"}}, v09Refusal(400, "MISSING_ACTION")},
      {"numeric action", {{"action", 1}}, v09Refusal(400, "MISSING_ACTION")},
      {"unknown action", {{"action", "seal_subject_choice"}}, v09Refusal(403, "FORBIDDEN_PARTNER_ACTION")},
      {"action in another case", with(kOpenChoice, "action", "Open_Blind_Choice"), v09Refusal(403, "FORBIDDEN_PARTNER_ACTION")},
      {"the other route's action", {{"action", "place_partner_reservation"}}, v09Refusal(403, "FORBIDDEN_PARTNER_ACTION")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const AgencyBuild built = v09AgencyUpstreamRequest(v09LivingAgencyRoute(), c.body);
    // Must be an ASSERT: std::get on the next line throws if the build holds a write instead.
    ASSERT_TRUE(std::holds_alternative<PartnerRefusal>(built));
    EXPECT_EQ(std::get<PartnerRefusal>(built), c.refusal);
  }
}

TEST(AgencyGuards, LetThirtyTwoLevelsAndAPaddedActionThrough) {
  for (const Json& body : {withValueAtLevel(32), with(kOpenChoice, "action", " open_blind_choice ")}) {
    SCOPED_TRACE(body.dump());
    const AgencyBuild built = v09AgencyUpstreamRequest(v09LivingAgencyRoute(), body);
    ASSERT_TRUE(std::holds_alternative<AgencyWrite>(built));
    // Refers into built, so it must not outlive this pass of the loop.
    const Json& sent = std::get<AgencyWrite>(built).fields;
    EXPECT_EQ(sent["action"], "open_blind_choice");
    EXPECT_FALSE(sent.contains("deep")) << "members no action names are never sent";
  }
  // The same bodies against the depth check alone: 32 is the last level allowed and 33 the first
  // refused, so moving the limit either way fails one of these two lines.
  EXPECT_FALSE(v09ExceedsMaxDepth(withValueAtLevel(32), kV09MaxBodyDepth));
  EXPECT_TRUE(v09ExceedsMaxDepth(withValueAtLevel(33), kV09MaxBodyDepth));
}

TEST(AgencyGuards, KnowExactlyTheSeventyTwoForbiddenNames) {
  for (const char* name : {"uid", "x-phone-capability", "retroactive_events", "v09_true_stance", "by", "home"}) {
    EXPECT_TRUE(v09IsForbiddenClientKey(name)) << name;
  }
  // The lookup matches whole names exactly as given. "Owner" is not found here, though the guards
  // above refuse it, because they normalise a key before looking it up.
  for (const char* name : {"Owner", "owners", "title_cn", "action", "", "operation_key"}) {
    EXPECT_FALSE(v09IsForbiddenClientKey(name)) << name;
  }
}

// Null and blank count as missing, which is ok unless the field is required. A value that is there
// but unusable gives present true, ok false and empty text, so a caller can tell it from a missing
// one.
TEST(AgencyFieldCleaners, IDTokensAndTheFirstPresentAlias) {
  const Json tooLong(std::string(97, 'a'));
  const Json longest(std::string(96, 'a'));
  const struct {
    const char* name;
    std::optional<Json> value;  // nullopt: missing
    bool required;
    IDToken want;
  } cases[] = {
      {"missing", std::nullopt, false, {"", false, true}},
      {"missing, required", std::nullopt, true, {"", false, false}},
      {"null", Json(nullptr), false, {"", false, true}},
      {"blank", Json("  "), false, {"", false, true}},
      {"blank, required", Json("  "), true, {"", false, false}},
      {"trimmed, case kept", Json(" Opt-A.1:x_y "), true, {"Opt-A.1:x_y", true, true}},
      {"96 characters", longest, true, {std::string(96, 'a'), true, true}},
      {"97 characters", tooLong, false, {"", true, false}},
      {"leading underscore", Json("_a"), false, {"", true, false}},
      {"slash", Json("a/b"), false, {"", true, false}},
      {"non-ASCII", Json("选项"), false, {"", true, false}},
      {"number", Json(7), false, {"", true, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A missing field is passed as a null pointer, whereas the "null" case passes a pointer to a
    // JSON null; both must give the same token.
    const IDToken got = v09CleanIDToken(c.value ? &*c.value : nullptr, c.required);
    EXPECT_EQ(got.text, c.want.text);
    EXPECT_EQ(got.present, c.want.present);
    EXPECT_EQ(got.ok, c.want.ok);
  }

  // The order of the names asked for decides, not that of the body: "a" is null and "b" blank, so
  // both are passed over and "c" wins with 0 before "d" is reached. When no name qualifies the
  // result is a null pointer, which callers must check before reading through it.
  const Json body = {{"a", nullptr}, {"b", " "}, {"c", 0}, {"d", "x"}};
  EXPECT_EQ(*v09FirstPresent(body, {"a", "b", "c", "d"}), 0) << "a non-string counts as present";
  EXPECT_EQ(*v09FirstPresent(body, {"missing", "b", "d"}), "x");
  EXPECT_EQ(v09FirstPresent(body, {"a", "b"}), nullptr);
}

}  // namespace
}  // namespace velkin
