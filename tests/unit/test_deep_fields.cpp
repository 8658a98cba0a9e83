// The deep routes' field rules and the POST pipeline up to the payload, over a route whose action
// table is the test's own.
#include <gtest/gtest.h>

#include "features/deep/deep_fields.h"
#include "features/deep/deep_reserved.h"
#include "features/deep/deep_route.h"

#include <regex>
#include <string>

namespace velkin {
namespace {

// Runs JSON bodies given as text through single field rules, then through the whole request
// builder, and compares what comes out. Rule cases go through applied, which turns a DeepBuild,
// payload or refusal, into one Json value that a table can hold. Pipeline cases call
// v02DeepUpstreamRequest with a route from testRoute, whose kActions table points at shareClue and
// clarify, so the outcome depends on the route's settings and on those two handlers. The last test
// asks the reserved-name predicates directly.
Json parse(const char* text) { return Json::parse(text); }

// What one rule makes of a body: the payload's member, or the refusal's code.
Json applied(const Json& body, DeepFields& (*rule)(DeepFields&)) {
  DeepFields fields(body);
  const DeepBuild built = rule(fields).result();
  // A refusal without a reason becomes an empty code, so the row fails its comparison instead of
  // throwing on an empty optional.
  if (const auto* refusal = std::get_if<PartnerRefusal>(&built)) return Json{{"refused", refusal->reason.value_or("")}};
  const Json& sent = std::get<DeepPayload>(built).fields;
  // A rule may succeed and send nothing, so an absent member needs its own marker; contains comes
  // first because operator[] on a const Json must not be given an absent key.
  return sent.contains("v") ? sent["v"] : Json("not sent");
}

// Function pointers suffice because the rule lambdas capture nothing: each has its limits and
// refusal code fixed inside and reads the member v.
struct RuleCase {
  const char* rule;
  DeepFields& (*apply)(DeepFields&);
  const char* body;
  Json expected;
};

TEST(DeepFields, TheNotationTable) {
  // The text is trimmed before it is cut: "  abcdef " becomes abcdef and then abcd. The number 5
  // counts as empty, and since the field is optional it is left out.
  const auto cut = [](DeepFields& f) -> DeepFields& { return f.cut("v", 4, Need::optional, "X"); };
  const auto cutRequired = [](DeepFields& f) -> DeepFields& { return f.cut("v", 4, Need::required, "NEED"); };
  const auto opt = [](DeepFields& f) -> DeepFields& { return f.opt("v", 4, "TYPE"); };
  // The limit of 4 refuses here instead of cutting: abcde has five characters and gives REQ, while
  // the same limit in opt shortens abcdef to abcd.
  const auto req = [](DeepFields& f) -> DeepFields& { return f.req("v", 4, "REQ"); };
  const auto id = [](DeepFields& f) -> DeepFields& { return f.id("v", 96, "ID"); };
  // Text and whole floats are converted, so " 42 " gives 42 and 7.0 gives 7. Empty text is
  // refused, unlike a missing member, and 0 falls just below the lower bound of 1.
  const auto integer = [](DeepFields& f) -> DeepFields& { return f.integer("v", 1, 100, "INT"); };
  const auto number = [](DeepFields& f) -> DeepFields& { return f.number("v", 0, 1, "NUM"); };
  const auto boolean = [](DeepFields& f) -> DeepFields& { return f.boolean("v", "BOOL"); };
  const auto upperWord = [](DeepFields& f) -> DeepFields& {
    return f.oneOf("v", 48, WordCase::upper, {"NORMAL", "LOW_BUDGET_CONSERVATION"}, "WORD");
  };
  // The folded word is what gets sent, so Cancel arrives as cancel. A missing member is refused,
  // as it is for req.
  const auto lowerWord = [](DeepFields& f) -> DeepFields& {
    return f.oneOf("v", 48, WordCase::lower, {"acknowledge", "cancel"}, "WORD");
  };
  const RuleCase cases[] = {
      {"cut cuts, never refuses", cut, R"({"v": "  abcdef "})", "abcd"},
      {"cut drops NUL", cut, R"({"v": "a\u0000b"})", "ab"},
      {"cut of another type is empty", cut, R"({"v": 5})", "not sent"},
      {"cut, required and empty", cutRequired, R"({"v": "   "})", {{"refused", "NEED"}}},
      {"cut, required and of another type", cutRequired, R"({"v": ["x"]})", {{"refused", "NEED"}}},
      {"opt missing", opt, R"({})", "not sent"},
      {"opt null", opt, R"({"v": null})", "not sent"},
      {"opt cuts", opt, R"({"v": "abcdef"})", "abcd"},
      {"opt of another type", opt, R"({"v": 1})", {{"refused", "TYPE"}}},
      {"req trims", req, R"({"v": " ab "})", "ab"},
      {"req refuses long text", req, R"({"v": "abcde"})", {{"refused", "REQ"}}},
      {"req refuses blank", req, R"({"v": "  "})", {{"refused", "REQ"}}},
      {"req refuses missing", req, R"({})", {{"refused", "REQ"}}},
      {"id", id, R"({"v": "lease-1:a.b"})", "lease-1:a.b"},
      {"id with ..", id, R"({"v": "a..b"})", {{"refused", "ID"}}},
      {"id with a slash", id, R"({"v": "a/b"})", {{"refused", "ID"}}},
      {"int from text", integer, R"({"v": " 42 "})", 42},
      {"int from a whole float", integer, R"({"v": 7.0})", 7},
      {"int missing", integer, R"({})", "not sent"},
      {"int below the range", integer, R"({"v": 0})", {{"refused", "INT"}}},
      {"int with a fraction", integer, R"({"v": "1.5"})", {{"refused", "INT"}}},
      {"int from a boolean", integer, R"({"v": true})", {{"refused", "INT"}}},
      {"int from blank text", integer, R"({"v": ""})", {{"refused", "INT"}}},
      {"num", number, R"({"v": "0.25"})", 0.25},
      {"num out of range", number, R"({"v": 1.5})", {{"refused", "NUM"}}},
      {"bool given", boolean, R"({"v": false})", false},
      {"bool missing", boolean, R"({})", "not sent"},
      {"bool null", boolean, R"({"v": null})", "not sent"},
      {"bool as text", boolean, R"({"v": "true"})", {{"refused", "BOOL"}}},
      {"one of, upper-cased", upperWord, R"({"v": " low_budget_conservation "})", "LOW_BUDGET_CONSERVATION"},
      {"one of, lower-cased", lowerWord, R"({"v": "Cancel"})", "cancel"},
      {"one of, missing", lowerWord, R"({})", {{"refused", "WORD"}}},
      {"one of, another word", lowerWord, R"({"v": "later"})", {{"refused", "WORD"}}},
      {"one of, another type", lowerWord, R"({"v": 1})", {{"refused", "WORD"}}},
  };
  for (const RuleCase& c : cases) EXPECT_EQ(applied(parse(c.body), c.apply), c.expected) << c.rule;
}

TEST(DeepFields, TheFirstFailureAnswersAndNothingIsSent) {
  const Json body = parse(R"({"a": "x", "b": 5, "c": "y"})");
  DeepFields f(body);
  // Here a passes, b holds a number and fails with B_TYPE, and the absent member would give LATER
  // if a later rule could replace the first refusal.
  f.req("a", 10, "A").opt("b", 10, "B_TYPE").req("missing", 10, "LATER").send("fixed", 1);
  EXPECT_EQ(std::get<PartnerRefusal>(f.result()), (PartnerRefusal{.status = 400, .reason = "B_TYPE"}));
}

// A route whose table holds two actions: one with a required field, one without a key.
DeepBuild shareClue(Json& body, const DeepCall& call) {
  DeepFields f(body);
  f.req("clue_text", 20, "MISSING_REQUIRED_FIELDS");
  // The flag comes from the call, not from the body, so a governance member in the page's JSON is
  // not copied.
  if (call.governance) f.send("governance", true);
  return f.result();
}

DeepBuild clarify(Json&, const DeepCall&) { return DeepPayload{}; }

// The false on partner_clarify turns the operation key off; share_inquiry_clue leaves that member
// at its default and gets one.
const DeepAction kActions[] = {{"share_inquiry_clue", shareClue}, {"partner_clarify", clarify, false}};

DeepRoute testRoute(DeepReserved reserved, std::string_view emptyAction) {
  return DeepRoute{.pattern = "/t", .phonePath = "/p", .kind = "k", .keyPrefix = "desk-v02ad",
                   .reserved = reserved, .emptyAction = emptyAction, .actions = kActions};
}

TEST(DeepPipeline, RefusalsComeBeforeAnyFieldCheck) {
  const DeepRoute all = testRoute(DeepReserved::all, "");
  // With a default action, a missing or blank action is filled in, yet a number is still refused
  // as MISSING_ACTION.
  const DeepRoute closureOnly = testRoute(DeepReserved::closureOnly, "partner_clarify");
  const PartnerRefusal missing{.status = 400, .reason = "MISSING_ACTION", .error = "MISSING_ACTION"};
  const PartnerRefusal forbidden{.status = 403, .reason = "FORBIDDEN_PARTNER_ACTION"};
  const PartnerRefusal fields{.status = 400, .reason = "MISSING_REQUIRED_FIELDS"};
  // The rows hold references, so both routes must outlive the table. The last row alone names an
  // action as kActions spells it, and so gets past the action checks to shareClue, whose req
  // refuses the absent clue_text.
  const struct {
    const DeepRoute& route;
    const char* body;
    PartnerRefusal refusal;
  } cases[] = {
      {all, R"({"action": 5})", missing},
      {all, R"({"action": null})", missing},
      {all, R"({})", missing},
      {all, R"({"action": "  "})", missing},
      {closureOnly, R"({"action": 5})", missing},
      {all, R"({"action": "Place_Memory_Cue"})", forbidden},
      {all, R"({"action": " register_skill_release "})", forbidden},
      {all, R"({"action": "ENQUEUE_PROACTIVE_MESSAGE", "clue_text": "x"})", forbidden},
      {all, R"({"action": "Share_Inquiry_Clue", "clue_text": "x"})", forbidden},
      {all, R"({"action": "partner_clarify_later"})", forbidden},
      {closureOnly, R"({"action": "place_memory_cue"})", forbidden},
      {closureOnly, R"({"action": "register_skill_release"})", forbidden},
      {all, R"({"action": "share_inquiry_clue"})", fields},
  };
  for (const auto& c : cases) {
    Json body = parse(c.body);
    const DeepPostBuild built = v02DeepUpstreamRequest(c.route, body, DeepCall{});
    // std::get throws on the wrong alternative, so the kind is asserted first.
    ASSERT_TRUE(std::holds_alternative<PartnerRefusal>(built)) << c.body;
    EXPECT_EQ(std::get<PartnerRefusal>(built), c.refusal) << c.body;
  }
}

TEST(DeepPipeline, TheAcceptedPayloadIsRebuilt) {
  const DeepRoute route = testRoute(DeepReserved::all, "");
  Json body = parse(R"({"action": " share_inquiry_clue ", "clue_text": " 潮汐 ", "operation_key": "page-key",
                              "extra": "not forwarded"})");
  const DeepPostBuild built = v02DeepUpstreamRequest(route, body, DeepCall{.governance = true});
  ASSERT_TRUE(std::holds_alternative<DeepPost>(built));
  const DeepPost& post = std::get<DeepPost>(built);
  EXPECT_EQ(post.action, "share_inquiry_clue");
  const std::string key = post.payload.at("operation_key");
  // regex_match must cover the whole string, so the body's page-key cannot pass: the key is the
  // route's prefix, 13 digits and 20 lower-case hex digits.
  EXPECT_TRUE(std::regex_match(key, std::regex("desk-v02ad-[0-9]{13}-[0-9a-f]{20}"))) << key;
  EXPECT_EQ(post.payload, (Json{{"action", "share_inquiry_clue"}, {"clue_text", "潮汐"}, {"governance", true},
                                {"operation_key", key}}));
  const DeepPost again = std::get<DeepPost>(v02DeepUpstreamRequest(route, body, DeepCall{}));
  EXPECT_NE(again.payload.at("operation_key"), key) << "a fresh key for every request";

  // The common ground's default action, which carries no key.
  const DeepRoute common = testRoute(DeepReserved::closureOnly, "partner_clarify");
  // A missing, null or blank action is refused by the route without a default; here each one
  // becomes partner_clarify.
  for (const char* empty : {R"({})", R"({"action": null})", R"({"action": " "})"}) {
    Json emptyBody = parse(empty);
    const DeepPostBuild clarified = v02DeepUpstreamRequest(common, emptyBody, DeepCall{});
    ASSERT_TRUE(std::holds_alternative<DeepPost>(clarified)) << empty;
    EXPECT_EQ(std::get<DeepPost>(clarified).payload, (Json{{"action", "partner_clarify"}})) << empty;
  }
}

TEST(DeepReserved, TheThreeSets) {
  // The padded, mixed-case name shows that names are trimmed and case-folded before the lookup.
  for (const char* name : {"place_memory_cue", " Handoff_Device_Presence_Lease\t", "settle_legacy_tool"}) {
    EXPECT_TRUE(isV02ClosureSubjectOnlyAction(name)) << name;
    EXPECT_TRUE(isV02DeepSubjectOnlyAction(name)) << name;
  }
  for (const char* name : {"check_collection_staleness", "RECORD_SELF_CLAIM", "observe_external_edit"}) {
    EXPECT_FALSE(isV02ClosureSubjectOnlyAction(name)) << name;
    EXPECT_TRUE(isV02DeepSubjectOnlyAction(name)) << name;
  }
  // place_memory is just the start of place_memory_cue, so a match needs the whole name.
  for (const char* name : {"partner_clarify", "share_inquiry_clue", "", "place_memory"}) {
    EXPECT_FALSE(isV02DeepSubjectOnlyAction(name)) << name;
  }
}

}  // namespace
}  // namespace velkin
