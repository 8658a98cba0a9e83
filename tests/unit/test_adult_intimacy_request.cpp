// The adult-intimacy route's requests as pure functions: the money-or-gift check, the rebuilt
// request of each kind of operation (copy rule, stamps, default keys, the outside-talk
// normalisation) and the older forms. Every case also checks that the body is left as it came.
#include "features/inner/adult_intimacy_request.h"

#include <gtest/gtest.h>

#include <set>

namespace velkin {
namespace {

// Every request is built with this one fixed time, so a generated key can be compared in full: a
// beat without a key must get "desk-beat-1717171717123456789". The value needs a 64-bit type.
constexpr long long kNow = 1717171717123456789;

// One row: op is looked up in the operation table, body is what the caller hands in, and sent is
// the whole request expected back. The two documents are compared as a whole, so a member too many
// fails a row just as a missing one does. name only labels the failure.
struct RequestCase {
  const char* name;
  const char* op;
  Json body;
  Json sent;
};

// Builds the request through the same table lookup for each row and checks on the way that the
// input is untouched. An unknown operation yields a null Json, which also differs from the object
// the row expects, so the row fails without a null row being dereferenced.
Json requestFor(const char* op, const Json& body) {
  const AdultIntimacyOp* row = findAdultIntimacyOp(op);
  if (row == nullptr) {
    // ADD_FAILURE records the failure and goes on; the ASSERT macros return without a value and
    // would not compile in a function that returns Json.
    ADD_FAILURE() << "no operation " << op;
    return nullptr;
  }
  // A separate copy taken before the call; comparing body with itself afterwards would prove
  // nothing.
  const Json before = body;
  Json sent = adultIntimacyRequest(*row, body, kNow);
  EXPECT_EQ(body, before) << op << ": the body changed";
  return sent;
}

// A listed field is copied as it came unless it is null or blank text, and a stamp replaces
// whatever the body claimed. In the first row " p1 " keeps its spaces, the blank reason is
// dropped, by changes from "subject" to "partner", and note and extra vanish because pause_scene
// does not list them. For handle_disconnect the body's by is dropped and nothing takes its place.
TEST(AdultIntimacyRequest, CopyRuleAndStamps) {
  // The attestation of configure_adult_gate hangs on the boolean true: the text "true" and false
  // both go out without attested_by, even when the body brought its own. confirm_preference_seed
  // and clear_review get it with no adult_confirmed in the body. Mind the braces when adding rows:
  // {"a", 2} is a list, {{"x", 1}} an object.
  const RequestCase cases[] = {
      {"values pass as they came; blank texts, nulls and unlisted members stay home", "pause_scene",
       {{"permit_id", " p1 "}, {"reason", "   "}, {"by", "subject"}, {"note", "x"}, {"extra", {{"gift", 1}}}},
       {{"action", "pause_scene"}, {"permit_id", " p1 "}, {"by", "partner"}}},
      {"numbers, lists, objects and booleans pass unchecked", "narrow_scene",
       {{"permit_id", 7}, {"remove_categories", {"a", 2}}, {"tier_cap", {{"x", 1}}}, {"to_aftercare", false}},
       {{"action", "narrow_scene"}, {"permit_id", 7}, {"remove_categories", {"a", 2}}, {"tier_cap", {{"x", 1}}},
        {"to_aftercare", false}, {"by", "partner"}}},
      {"a null is not sent", "stop_scene", {{"permit_id", nullptr}, {"transition", "AFTERCARE"}},
       {{"action", "stop_scene"}, {"transition", "AFTERCARE"}, {"by", "partner"}}},
      {"the proposer stamp and the body's own key", "propose_scene",
       {{"operation_key", "k-1 "}, {"desired_tier", "SUGGESTIVE"}, {"proposer", "subject"}},
       {{"action", "propose_scene"}, {"operation_key", "k-1 "}, {"desired_tier", "SUGGESTIVE"}, {"proposer", "partner"}}},
      {"the responder stamp", "respond_scene", {{"permit_id", "p"}, {"decision", "ACCEPT"}, {"response", "ACCEPT"}},
       {{"action", "respond_scene"}, {"permit_id", "p"}, {"decision", "ACCEPT"}, {"responder", "partner"}}},
      {"no stamp for a disconnect", "handle_disconnect", {{"permit_id", "p"}, {"by", "x"}},
       {{"action", "handle_disconnect"}, {"permit_id", "p"}}},
      {"the fifteen setback fields", "record_setback",
       {{"permit_id", "p"}, {"kind", "k"}, {"mishap", "m"}, {"source", "s"}, {"level", 2}, {"symptom", "y"},
        {"disclose", true}, {"source_id", "i"}, {"target_type", "t"}, {"code", "c"}, {"polarity", "+"},
        {"clarity", 1}, {"context", "x"}, {"elicited", false}, {"note", "n"}, {"by", "x"}},
       {{"action", "record_setback"}, {"permit_id", "p"}, {"kind", "k"}, {"mishap", "m"}, {"source", "s"}, {"level", 2},
        {"symptom", "y"}, {"disclose", true}, {"source_id", "i"}, {"target_type", "t"}, {"code", "c"},
        {"polarity", "+"}, {"clarity", 1}, {"context", "x"}, {"elicited", false}, {"note", "n"}}},
      {"the private space's conditions", "update_private_space",
       {{"place", "bedroom"}, {"door_locked", true}, {"hot_water_units", 3}, {"sleep_op", "nap"}, {"lamp", "x"}},
       {{"action", "update_private_space"}, {"place", "bedroom"}, {"door_locked", true}, {"hot_water_units", 3},
        {"sleep_op", "nap"}}},
      {"the gate attested for adult_confirmed true", "configure_adult_gate",
       {{"adult_confirmed", true}, {"declared_age", 30}, {"attested_by", "x"}, {"feature_enabled", true}},
       {{"action", "configure_adult_gate"}, {"adult_confirmed", true}, {"declared_age", 30}, {"feature_enabled", true},
        {"attested_by", "deployer"}}},
      {"no attestation for the text true", "configure_adult_gate", {{"adult_confirmed", "true"}, {"attested_by", "deployer"}},
       {{"action", "configure_adult_gate"}, {"adult_confirmed", "true"}}},
      {"no attestation for false", "configure_adult_gate", {{"adult_confirmed", false}},
       {{"action", "configure_adult_gate"}, {"adult_confirmed", false}}},
      {"the seed is always attested", "confirm_preference_seed", {{"stances", {{"kiss", "yes"}}}},
       {{"action", "confirm_preference_seed"}, {"stances", {{"kiss", "yes"}}}, {"attested_by", "deployer"}}},
      {"a review is attested", "clear_review", {{"permit_id", "p"}, {"reopen_scope", "all"}},
       {{"action", "clear_review"}, {"permit_id", "p"}, {"reopen_scope", "all"}, {"attested_by", "deployer"}}},
      {"a render route carries no stamp", "register_render_route", {{"route_id", "r"}, {"set_default", true}},
       {{"action", "register_render_route"}, {"route_id", "r"}, {"set_default", true}}},
      {"erasing a memory is the partner's", "erase_private_memory", {{"scope", "all"}, {"memory_id", ""}},
       {{"action", "erase_private_memory"}, {"scope", "all"}, {"by", "partner"}}},
  };
  for (const RequestCase& c : cases) EXPECT_EQ(requestFor(c.op, c.body), c.sent) << c.name;
}

// A missing or blank operation_key is made from a prefix and the time for advance_beat and
// propose_scene, while answer_widen goes without one. Trimming serves only the blank test: " \t"
// is replaced, but " mine " is sent with its spaces. validate_rendered_turn departs from the copy
// rule, since its text is sent even when missing, null or blank.
TEST(AdultIntimacyRequest, KeysTextAndOutsideTalk) {
  const std::string now = std::to_string(kNow);
  // In the outside talk a topic is trimmed and upper-cased, so " wish_list " becomes "WISH_LIST";
  // a missing topic, the number 5 and the comfort topic all become "OWN_PREFERENCE". For
  // co_presence only the boolean false gives "NONE": true, an empty text and the number 0 give
  // "ACTIVE", and " remote " stays untrimmed.
  const RequestCase cases[] = {
      {"a beat without a key gets one", "advance_beat", {{"permit_id", "p"}},
       {{"action", "advance_beat"}, {"permit_id", "p"}, {"operation_key", "desk-beat-" + now}}},
      {"a blank key is replaced", "advance_beat", {{"operation_key", " \t"}},
       {{"action", "advance_beat"}, {"operation_key", "desk-beat-" + now}}},
      {"a given key goes unchanged", "advance_beat", {{"operation_key", " mine "}},
       {{"action", "advance_beat"}, {"operation_key", " mine "}}},
      {"a proposal without a key", "propose_scene", {{"categories", {"kiss"}}},
       {{"action", "propose_scene"}, {"categories", {"kiss"}}, {"proposer", "partner"},
        {"operation_key", "desk-propose-" + now}}},
      {"other operations send a key only when given", "answer_widen", {{"decision", "ACCEPT"}},
       {{"action", "answer_widen"}, {"decision", "ACCEPT"}, {"by", "partner"}}},
      {"a turn without text sends an empty one", "validate_rendered_turn", {{"permit_id", "p"}},
       {{"action", "validate_rendered_turn"}, {"permit_id", "p"}, {"text", ""}}},
      {"a null text too", "validate_rendered_turn", {{"text", nullptr}}, {{"action", "validate_rendered_turn"}, {"text", ""}}},
      {"a blank text is sent as it is", "validate_rendered_turn", {{"text", "  "}},
       {{"action", "validate_rendered_turn"}, {"text", "  "}}},
      {"the comfort topic in any case is the partner's own preference", "discuss_intimacy_outside_scene",
       {{"topic", " Boundary_And_Comfort "}, {"co_presence", false}},
       {{"action", "discuss_intimacy_outside_scene"}, {"topic", "OWN_PREFERENCE"}, {"co_presence", "NONE"},
        {"speaker", "partner"}}},
      {"another topic is trimmed and upper-cased; true is active", "discuss_intimacy_outside_scene",
       {{"topic", " wish_list "}, {"co_presence", true}, {"utterance", "想抱抱"}, {"speaker", "subject"}},
       {{"action", "discuss_intimacy_outside_scene"}, {"topic", "WISH_LIST"}, {"co_presence", "ACTIVE"},
        {"utterance", "想抱抱"}, {"speaker", "partner"}}},
      {"no topic, an empty presence", "discuss_intimacy_outside_scene", {{"co_presence", ""}},
       {{"action", "discuss_intimacy_outside_scene"}, {"topic", "OWN_PREFERENCE"}, {"co_presence", "ACTIVE"},
        {"speaker", "partner"}}},
      {"a topic that is no text; a presence text as it came", "discuss_intimacy_outside_scene",
       {{"topic", 5}, {"co_presence", " remote "}},
       {{"action", "discuss_intimacy_outside_scene"}, {"topic", "OWN_PREFERENCE"}, {"co_presence", " remote "},
        {"speaker", "partner"}}},
      {"a presence that is a number", "discuss_intimacy_outside_scene", {{"co_presence", 0}},
       {{"action", "discuss_intimacy_outside_scene"}, {"topic", "OWN_PREFERENCE"}, {"co_presence", "ACTIVE"},
        {"speaker", "partner"}}},
  };
  // Going through requestFor matters here too, as the rewritten topic and the added key must land
  // in the new request and not in the body.
  for (const RequestCase& c : cases) EXPECT_EQ(requestFor(c.op, c.body), c.sent) << c.name;
}

// Key names are compared whole, after trimming and without regard to case: " Tip " and "MONEY" are
// refused, "tips" and "gifted" are not. The value plays no part, so gift_id with null and
// Affection_Points with 0 are still refused. A gift nested under extra passes.
TEST(AdultIntimacyRequest, MoneyOrGiftKeysAtTheTopLevelOnly) {
  const struct {
    Json body;
    bool refused;
  } cases[] = {
      {{{" Tip ", 5}}, true},
      {{{"MONEY", 1}}, true},
      {{{"gift_id", nullptr}}, true},
      {{{"Affection_Points", 0}}, true},
      {{{"streak_days", 3}, {"op", "pause_scene"}}, true},
      {{{"payment", "x"}}, true},
      {{{"op", "pause_scene"}, {"extra", {{"gift", 1}}}}, false},
      {{{"tips", 1}, {"gifted", 1}}, false},
      {Json::object(), false},
  };
  for (const auto& c : cases) EXPECT_EQ(offersMoneyOrGift(c.body), c.refused) << c.body.dump();
}

TEST(AdultIntimacyRequest, OlderForms) {
  // Only the action's name differs in the older setback form; permit_id and kind must come through
  // unchanged.
  const Json setback = {{"action", "record_setback"}, {"permit_id", "p"}, {"kind", "k"}};
  EXPECT_EQ(adultSetbackAsQuery(setback), (Json{{"action", "record_setback_or_query"}, {"permit_id", "p"}, {"kind", "k"}}));
  // The pause is built afresh from the permit: " p9 " is trimmed to "p9", by is "host" and not
  // "partner", and the caller's reason "LOST" gives way to a fixed one.
  EXPECT_EQ(adultDisconnectAsPause({{"action", "handle_disconnect"}, {"permit_id", " p9 "}, {"reason", "LOST"}}),
            (Json{{"action", "pause_scene"}, {"permit_id", "p9"}, {"by", "host"}, {"reason", "PAUSED_PRESENCE_UNKNOWN"}}));
  // Without a usable permit, be it absent, blank or the number 9, the result is null and not a
  // pause with an empty permit. Each entry spells out Json because a loop over a braced list needs
  // elements of one stated type.
  for (const Json& noPermit : {Json{{"action", "handle_disconnect"}}, Json{{"action", "handle_disconnect"}, {"permit_id", "  "}},
                               Json{{"action", "handle_disconnect"}, {"permit_id", 9}}}) {
    EXPECT_TRUE(adultDisconnectAsPause(noPermit).is_null()) << noPermit.dump();
  }
  EXPECT_EQ(adultReviewUnattested({{"action", "clear_review"}, {"permit_id", "p"}, {"attested_by", "deployer"}}),
            (Json{{"action", "clear_review"}, {"permit_id", "p"}}));
  // This request has neither attested_by nor permit_id, so the null stands for a bare review and
  // does not tell which of the two was needed.
  EXPECT_TRUE(adultReviewUnattested({{"action", "clear_review"}}).is_null());
}

TEST(AdultIntimacyRequest, TheTable) {
  std::set<std::string_view> names;
  int deployer = 0;
  for (const AdultIntimacyOp& op : adultIntimacyOps()) {
    // insert reports false in second when the name is already there, so a duplicate is named here
    // and not just seen as a wrong total below.
    EXPECT_TRUE(names.insert(op.name).second) << op.name;
    deployer += op.side == AdultIntimacySide::Deployer;
  }
  // Both totals are fixed on purpose of the check: adding, removing or moving an operation to
  // another side means changing them here as well.
  EXPECT_EQ(names.size(), 24U);
  EXPECT_EQ(deployer, 4);
  // The subject's own operations must be unknown to the lookup, so no request can be built for
  // them from a table row.
  for (const std::string_view op : kAdultIntimacySubjectOnlyOps) EXPECT_EQ(findAdultIntimacyOp(op), nullptr) << op;
  EXPECT_EQ(findAdultIntimacyOp("Stop_Scene"), nullptr) << "names keep their case";
  // An ASSERT, because the next line dereferences the result.
  ASSERT_NE(findAdultIntimacyOp("update_private_space"), nullptr);
  EXPECT_EQ(findAdultIntimacyOp("update_private_space")->fields.size(), 24U);
}

}  // namespace
}  // namespace velkin
