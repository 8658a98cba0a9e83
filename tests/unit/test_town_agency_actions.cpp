// Each partner action of the two v0.9 routes: the page's body against exactly what reaches the
// day service (without the operation key, which the route adds), or the refusal.
#include <gtest/gtest.h>

#include "features/town/agency_route.h"
#include "features/town/living_agency_route.h"
#include "features/town/world_commitments_route.h"

namespace velkin {
namespace {

// One row of a table: what the page sends and what must come of it. The name is printed with the
// body when a check fails, so it should say what the row varies.
struct ActionCase {
  const char* name;
  // A std::string, because some rows splice in long values. It must be valid JSON, since
  // expectActions parses it before the route sees it.
  std::string body;
  // The upstream body, or a refusal.
  std::variant<std::string, PartnerRefusal> want;
  // Compared only when a write is expected. It is true for the restock that asks for the llm mode
  // and false elsewhere.
  bool llm = false;
};

// The code comes first here so that the status can default to 400; the two pressure cases pass
// 409. Refusals that also name a field call v09Refusal directly.
PartnerRefusal refused(std::string code, int status = 400) { return v09Refusal(status, code); }

// Runs a table through the request builder of the given route, with no server involved. The type
// held in want decides the branch: a refusal must match exactly, and a string is parsed and
// compared with the fields to be sent.
void expectActions(const AgencyRoute& route, const std::vector<ActionCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": " + c.body);
    const AgencyBuild got = v09AgencyUpstreamRequest(route, Json::parse(c.body));
    if (const auto* refusal = std::get_if<PartnerRefusal>(&c.want)) {
      // On a mismatch the message prints what was built instead; that std::get is evaluated only
      // when the assertion fails. A failed ASSERT leaves this function, so the later rows of the
      // table do not run.
      ASSERT_TRUE(std::holds_alternative<PartnerRefusal>(got)) << std::get<AgencyWrite>(got).fields.dump();
      EXPECT_EQ(std::get<PartnerRefusal>(got), *refusal);
      // A refused action has no fields to compare.
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<AgencyWrite>(got)) << std::get<PartnerRefusal>(got).reply().dump();
    // The whole object is compared, so a key that should have been dropped fails the row just as a
    // missing one does. Spacing and key order in the expected text do not matter.
    EXPECT_EQ(std::get<AgencyWrite>(got).fields, Json::parse(std::get<std::string>(c.want)));
    EXPECT_EQ(std::get<AgencyWrite>(got).llm, c.llm);
  }
}

// std::string(n, c) repeats a single byte, but a Chinese character takes three in UTF-8, so this
// repeats a whole piece of text.
std::string repeated(const char* text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// 81 characters but 243 bytes, used as an option label.
const std::string k81 = repeated("海", 81);
const std::string k161 = repeated("记", 161);

// Unknown keys, a blank prompt and subject_choice_id do not go upstream. Options keep their form:
// a plain string is trimmed and stays a string, while an object is reduced to option_id, label_cn
// and note_cn, filled from names such as id, label, title_cn and note. An object without an id is
// sent without one.
TEST(LivingAgencyActions, OpenBlindChoice) {
  // One option is too few and seven are too many; six pass. Ids are compared after the aliases are
  // resolved, so option_id a and id a collide. The id undecided is refused because UNDECIDED is a
  // selection in its own right when the partner submits. A one-character topic counts as missing,
  // and the topic is checked before the options, which is why an empty list without a topic
  // reports the topic.
  expectActions(
      v09LivingAgencyRoute(),
      {
          {"everything cleaned, nothing else sent",
           R"({"action": "open_blind_choice", "topic_cn": " 周末去哪儿 ", "options": [" 海边 ",
           {"id": "a", "label": "山里", "note": " 带伞 ", "extra": 1}, {"option_id": "b", "title_cn": "在家"}],
           "prompt_cn": " ", "choice_id": " bc-1 ", "context_ref": "chat:12", "operation_key": "mine",
           "expected_revision": "42", "subject_choice_id": "a"})",
           R"({"action": "open_blind_choice", "topic_cn": "周末去哪儿", "options": ["海边",
           {"option_id": "a", "label_cn": "山里", "note_cn": "带伞"}, {"option_id": "b", "label_cn": "在家"}],
           "choice_id": "bc-1", "context_ref": "chat:12", "expected_revision": 42})"},
          {"six options",
           R"({"action": "open_blind_choice", "topic_cn": "晚饭", "options": ["1", "2", "3", "4", "5",
               {"label_cn": "6"}]})",
           R"({"action": "open_blind_choice", "topic_cn": "晚饭", "options": ["1", "2", "3", "4", "5",
               {"label_cn": "6"}]})"},
          {"one option", R"({"action": "open_blind_choice", "topic_cn": "晚饭", "options": ["1"]})",
           refused("INVALID_OPTIONS")},
          {"seven options",
           R"({"action": "open_blind_choice", "topic_cn": "晚饭", "options": ["1","2","3","4","5","6","7"]})",
           refused("INVALID_OPTIONS")},
          {"a repeated id",
           R"({"action": "open_blind_choice", "topic_cn": "晚饭", "options": [{"option_id": "a", "label_cn": "x"},
           {"id": "a", "label_cn": "y"}]})",
           refused("INVALID_OPTIONS")},
          {"undecided as an id",
           R"({"action": "open_blind_choice", "topic_cn": "晚饭", "options": ["x", {"id": "undecided",
               "label_cn": "y"}]})",
           refused("INVALID_OPTIONS")},
          {"81-character label",
           R"({"action": "open_blind_choice", "topic_cn": "晚饭", "options": ["x", ")" + k81 + R"("]})",
           refused("INVALID_OPTIONS")},
          {"161-character note",
           R"({"action": "open_blind_choice", "topic_cn": "晚饭", "options": ["x", {"label_cn": "y", "note_cn": ")" +
               k161 + R"("}]})",
           refused("INVALID_OPTIONS")},
          {"an object without label",
           R"({"action": "open_blind_choice", "topic_cn": "晚饭", "options": ["x", {"id": "a"}]})",
           refused("INVALID_OPTIONS")},
          {"a null option", R"({"action": "open_blind_choice", "topic_cn": "晚饭", "options": ["x", null]})",
           refused("INVALID_OPTIONS")},
          {"options as an object", R"({"action": "open_blind_choice", "topic_cn": "晚饭", "options": {"a": "x"}})",
           refused("INVALID_OPTIONS")},
          {"one-character topic", R"({"action": "open_blind_choice", "topic_cn": "饭", "options": ["x", "y"]})",
           refused("MISSING_REQUIRED_FIELDS")},
          {"topic before options", R"({"action": "open_blind_choice", "options": []})",
           refused("MISSING_REQUIRED_FIELDS")},
          {"malformed choice id",
           R"({"action": "open_blind_choice", "topic_cn": "晚饭", "options": ["x", "y"], "choice_id": "a/b"})",
           refused("INVALID_FIELDS")},
          {"241-character prompt",
           R"({"action": "open_blind_choice", "topic_cn": "晚饭", "options": ["x", "y"], "prompt_cn": ")" +
               std::string(241, 'p') + R"("})",
           refused("INVALID_FIELDS")},
      });
}

// A decimal text is trimmed and sent as a number, and null counts as absent. 1e300 does not fit
// any built-in integer, so the range has to be checked before a conversion. The last row lacks its
// topic too, yet reports INVALID_FIELDS, because the revision is checked first.
TEST(LivingAgencyActions, ExpectedRevision) {
  // Left open after the colon: each row adds the value and the closing brace.
  const std::string open = R"({"action": "register_unformed_topic", "topic_cn": "养猫", "expected_revision": )";
  expectActions(v09LivingAgencyRoute(),
                {
                    {"a decimal text", open + R"(" 42 "})",
                     R"({"action": "register_unformed_topic", "topic_cn": "养猫", "expected_revision": 42})"},
                    {"the top of the range", open + "1000000000}",
                     R"({"action": "register_unformed_topic", "topic_cn": "养猫", "expected_revision": 1000000000})"},
                    {"null", open + "null}", R"({"action": "register_unformed_topic", "topic_cn": "养猫"})"},
                    {"negative", open + "-1}", refused("INVALID_FIELDS")},
                    {"fraction", open + "1.5}", refused("INVALID_FIELDS")},
                    {"boolean", open + "true}", refused("INVALID_FIELDS")},
                    {"above the range", open + "1000000001}", refused("INVALID_FIELDS")},
                    {"1e300", open + "1e300}", refused("INVALID_FIELDS")},
                    {"before the action's own checks",
                     R"({"action": "register_unformed_topic", "expected_revision": "x"})", refused("INVALID_FIELDS")},
                });
}

// Submitting accepts the selection under several names and sends it as selected_choice_id. Blank
// ones are passed over and equal ones agree, but two different ids are refused, since there is no
// telling which was meant.
TEST(LivingAgencyActions, SubmitAndDiscussABlindChoice) {
  // A selection that is missing or is not text gives INVALID_OPTION_ID, not the general codes. In
  // a discussion an empty message_cn lets note_cn take its place. A message that is present but
  // too short is INVALID_FIELDS, and none at all is MISSING_REQUIRED_FIELDS.
  // insists_on_partner_choice is forwarded even when false, unlike the pressure flags of the
  // persuade action.
  expectActions(
      v09LivingAgencyRoute(),
      {
          {"the partner's choice under its own name",
           R"({"action": "partner_submit_blind_choice", "choice_id": "bc-1", "selected_choice_id": " ",
           "partner_choice_id": "opt-2", "reason_cn": " 想去 "})",
           R"({"action": "partner_submit_blind_choice", "choice_id": "bc-1", "selected_choice_id": "opt-2",
           "partner_reason_cn": "想去"})"},
          {"undecided is a choice",
           R"({"action": "partner_submit_blind_choice", "choice_id": "bc-1", "option_id": "UNDECIDED",
               "selected_choice_id": "UNDECIDED"})",
           R"({"action": "partner_submit_blind_choice", "choice_id": "bc-1", "selected_choice_id": "UNDECIDED"})"},
          {"two different ids",
           R"({"action": "partner_submit_blind_choice", "choice_id": "bc-1", "selected_choice_id": "a",
               "option_id": "b"})",
           refused("INVALID_OPTION_ID")},
          {"no selection", R"({"action": "partner_submit_blind_choice", "choice_id": "bc-1"})",
           refused("INVALID_OPTION_ID")},
          {"a malformed selection", R"({"action": "partner_submit_blind_choice", "choice_id": "bc-1", "option_id": 3})",
           refused("INVALID_OPTION_ID")},
          {"no choice id", R"({"action": "partner_submit_blind_choice", "option_id": "a"})",
           refused("MISSING_REQUIRED_FIELDS")},
          {"a 241-character reason",
           R"({"action": "partner_submit_blind_choice", "choice_id": "c", "option_id": "a", "partner_reason_cn": ")" +
               std::string(241, 'r') + R"("})",
           refused("INVALID_FIELDS")},
          {"a note serves as the message",
           R"({"action": "partner_discuss_blind_choice", "choice_id": "bc-1", "message_cn": "", "note_cn": "再想想",
           "insists_on_partner_choice": false, "evidence_ref": " memo:3 "})",
           R"({"action": "partner_discuss_blind_choice", "choice_id": "bc-1", "message_cn": "再想想",
           "insists_on_partner_choice": false, "evidence_ref": "memo:3"})"},
          {"a one-character message",
           R"({"action": "partner_discuss_blind_choice", "choice_id": "bc-1", "message_cn": "嗯"})",
           refused("INVALID_FIELDS")},
          {"no message", R"({"action": "partner_discuss_blind_choice", "choice_id": "bc-1"})",
           refused("MISSING_REQUIRED_FIELDS")},
          {"insisting as text",
           R"({"action": "partner_discuss_blind_choice", "choice_id": "bc-1", "argument_cn": "因为下雨",
               "insists_on_partner_choice": "yes"})",
           refused("INVALID_FIELDS")},
      });
}

// The order of checks matters. Flags must first be booleans or null, so demand_agree as text gives
// 400 even beside a true tone_pressure. Then a true flag gives 409, before the stance and argument
// are looked at.
TEST(LivingAgencyActions, PersuasionIsNotPressure) {
  // Flags that are false or null pass but are not forwarded. The page's argument_cn reaches the
  // day service as partner_argument_cn.
  expectActions(
      v09LivingAgencyRoute(),
      {
          {"demanding agreement, even without a stance",
           R"({"action": "partner_persuade_stance", "demand_agree": true})", refused("COERCION_NOT_PERSUASION", 409)},
          {"pressure in the tone",
           R"({"action": "partner_persuade_stance", "stance_id": "st-1", "argument_cn": "听我的",
           "tone_pressure": true})",
           refused("COERCION_NOT_PERSUASION", 409)},
          {"a flag as text before pressure",
           R"({"action": "partner_persuade_stance", "tone_pressure": true, "demand_agree": "yes"})",
           refused("INVALID_FIELDS")},
          {"gentle persuasion",
           R"({"action": "partner_persuade_stance", "stance_id": " st-1 ", "argument_cn": "我查了资料",
               "demand_agree": false,
           "promote_to_formed": null, "evidence_ref": "note:1"})",
           R"({"action": "partner_persuade_stance", "stance_id": "st-1", "partner_argument_cn": "我查了资料",
           "evidence_ref": "note:1"})"},
          {"no argument", R"({"action": "partner_persuade_stance", "stance_id": "st-1"})",
           refused("MISSING_REQUIRED_FIELDS")},
          {"a one-character argument",
           R"({"action": "partner_persuade_stance", "stance_id": "st-1", "partner_argument_cn": "嗯"})",
           refused("INVALID_FIELDS")},
      });
}

// The page cannot register a hidden topic: shared_with_partner is sent as true even when the page
// says false. When the page leaves it out, it is not added.
TEST(LivingAgencyActions, RegisterUnformedTopic) {
  // The flag's type is still checked although its value is overridden, so the text "true" is
  // refused. A stance id may not begin with a hyphen.
  expectActions(
      v09LivingAgencyRoute(),
      {
          {"shared whatever the page sent",
           R"({"action": "register_unformed_topic", "topic_cn": "要不要养猫", "shared_with_partner": false,
           "topic_key": "cat", "stance_summary_cn": " 还没想好 "})",
           R"({"action": "register_unformed_topic", "topic_cn": "要不要养猫", "shared_with_partner": true,
           "topic_key": "cat", "stance_summary_cn": "还没想好"})"},
          {"not sent when absent", R"({"action": "register_unformed_topic", "topic_cn": "要不要养猫"})",
           R"({"action": "register_unformed_topic", "topic_cn": "要不要养猫"})"},
          {"shared as text",
           R"({"action": "register_unformed_topic", "topic_cn": "要不要养猫", "shared_with_partner": "true"})",
           refused("INVALID_FIELDS")},
          {"a 201-character summary",
           R"({"action": "register_unformed_topic", "topic_cn": "养猫", "stance_summary_cn": ")" +
               std::string(201, 's') + R"("})",
           refused("INVALID_FIELDS")},
          {"a malformed stance id", R"({"action": "register_unformed_topic", "topic_cn": "养猫", "stance_id": "-x"})",
           refused("INVALID_FIELDS")},
      });
}

// A blank title_cn gives way to item_name_cn, due_at becomes arrival_due_at, and weather becomes
// current_weather. The item spec passes through with its nested values untouched, but it must be
// an object. expected_revision is dropped here, while the living-agency actions forward it.
TEST(WorldCommitmentsActions, PlaceAReservation) {
  // Supplies a usable title, so each row built on it reaches the check of the one field it adds.
  const std::string item = R"({"action": "place_partner_reservation", "item_name_cn": "遮阳帽", )";
  // The two durations follow different rules. arrival_in_hours may be a fraction such as 0.5 but
  // must be a JSON number; hold_hours must be whole and at least 1, yet accepts the text "24". A
  // blank title counts as missing, whereas the number 5 counts as invalid.
  expectActions(
      v09WorldCommitmentsRoute(),
      {
          {"aliases, numbers and the spec as they came",
           R"({"action": "place_partner_reservation", "title_cn": " ", "item_name_cn": " 遮阳帽 ",
               "due_at": "2024-05-03T10:00:00+08:00",
           "arrival_in_hours": 12, "hold_hours": "24", "weather": "雨", "weather_sensitive": true,
               "venue_id": "corner-shop",
           "commitment_id": "cm-1", "catalog_item_spec": {"size": "M", "tags": [1]}, "expected_revision": 3,
           "operation_key": "mine"})",
           R"({"action": "place_partner_reservation", "title_cn": "遮阳帽", "arrival_due_at": "2024-05-03T10:00:00+08:00",
           "arrival_in_hours": 12, "hold_hours": 24, "current_weather": "雨", "weather_sensitive": true,
           "venue_id": "corner-shop", "commitment_id": "cm-1", "catalog_item_spec": {"size": "M", "tags": [1]}})"},
          {"half an hour", item + R"("arrival_in_hours": 0.5})",
           R"({"action": "place_partner_reservation", "title_cn": "遮阳帽", "arrival_in_hours": 0.5})"},
          {"arrival too soon", item + R"("arrival_in_hours": 0.005})", refused("INVALID_FIELDS")},
          {"arrival too late", item + R"("arrival_in_hours": 721})", refused("INVALID_FIELDS")},
          {"arrival as text", item + R"("arrival_in_hours": "12"})", refused("INVALID_FIELDS")},
          {"arrival 1e300", item + R"("arrival_in_hours": 1e300})", refused("INVALID_FIELDS")},
          {"fractional hold", item + R"("hold_hours": 1.5})", refused("INVALID_FIELDS")},
          {"no hold", item + R"("hold_hours": 0})", refused("INVALID_FIELDS")},
          {"hold 1e300", item + R"("hold_hours": 1e300})", refused("INVALID_FIELDS")},
          {"weather sensitivity as text", item + R"("weather_sensitive": "true"})", refused("INVALID_FIELDS")},
          {"the spec as a list", item + R"("catalog_item_spec": []})", refused("INVALID_FIELDS")},
          {"a 65-character venue", item + R"("venue_id": ")" + std::string(65, 'v') + R"("})",
           refused("INVALID_FIELDS")},
          {"a malformed commitment id", item + R"("commitment_id": "a b"})", refused("INVALID_FIELDS")},
          {"a 121-character title",
           R"({"action": "place_partner_reservation", "title": ")" + std::string(121, 't') + R"("})",
           refused("INVALID_FIELDS")},
          {"a title that is no text", R"({"action": "place_partner_reservation", "title_cn": 5})",
           refused("INVALID_FIELDS")},
          {"no title", R"({"action": "place_partner_reservation", "title_cn": "  "})",
           refused("MISSING_REQUIRED_FIELDS")},
      });
}

// Start and end arrive here as start_at and end_at and leave as window_start_at and window_end_at,
// with their text unchanged and no zone added.
TEST(WorldCommitmentsActions, ProposeASharedAppointment) {
  // A start that is present but too short, such as the month 2024-05, is INVALID_FIELDS; leaving
  // out the start or the title is MISSING_REQUIRED_FIELDS.
  expectActions(
      v09WorldCommitmentsRoute(),
      {
          {"aliases",
           R"({"action": "propose_shared_appointment", "title": "看海", "start_at": "2024-05-04T09:00",
           "end_at": "2024-05-04T11:00", "indoor_fallback_venue_id": "cafe", "current_weather": "晴"})",
           R"({"action": "propose_shared_appointment", "title_cn": "看海", "window_start_at": "2024-05-04T09:00",
           "window_end_at": "2024-05-04T11:00", "indoor_fallback_venue_id": "cafe", "current_weather": "晴"})"},
          {"a seven-character start",
           R"({"action": "propose_shared_appointment", "title_cn": "看海", "window_start_at": "2024-05"})",
           refused("INVALID_FIELDS")},
          {"no start", R"({"action": "propose_shared_appointment", "title_cn": "看海"})",
           refused("MISSING_REQUIRED_FIELDS")},
          {"no title", R"({"action": "propose_shared_appointment", "window_start_at": "2024-05-04T09:00"})",
           refused("MISSING_REQUIRED_FIELDS")},
      });
}

// generation_mode is matched exactly, so neither " llm" nor "LLM" is accepted, although
// trigger_reason and the store id are trimmed. A null mode means offline, and a blank reason
// becomes OPERATOR_RESTOCK.
TEST(WorldCommitmentsActions, RestockAShop) {
  // The padded store id is reused by the rows below, and the accepted ones show it trimmed.
  const std::string restock = R"({"action": "operator_generate_shop_arrivals", "store_id": " corner-shop ", )";
  // Keys of world_context are trimmed and lower-cased, so " Theme " arrives as theme. Keys such as
  // prompt and owner refuse the whole request, and the refusal names the key. A missing store
  // reports INVALID_STORE_ID, the same as an overlong one.
  expectActions(
      v09WorldCommitmentsRoute(),
      {
          {"from the backend's model",
           restock + R"("generation_mode": "llm", "trigger_reason": " RAIN ", "force_cooldown_bypass": false,
           "world_context": {" Theme ": "seaside", "SEASON": "summer", "existing_item_names": ["帽子"]}})",
           R"({"action": "operator_generate_shop_arrivals", "store_id": "corner-shop", "generation_mode": "llm",
           "trigger_reason": "RAIN", "force_cooldown_bypass": false,
           "world_context": {"theme": "seaside", "season": "summer", "existing_item_names": ["帽子"]}})",
           true},
          {"offline when null", restock + R"("generation_mode": null, "trigger_reason": " "})",
           R"({"action": "operator_generate_shop_arrivals", "store_id": "corner-shop", "generation_mode": "offline",
           "trigger_reason": "OPERATOR_RESTOCK"})"},
          {"upper-case mode", restock + R"("generation_mode": "LLM"})", refused("INVALID_GENERATION_MODE")},
          {"padded mode", restock + R"("generation_mode": " llm"})", refused("INVALID_GENERATION_MODE")},
          {"numeric mode", restock + R"("generation_mode": 1})", refused("INVALID_GENERATION_MODE")},
          {"a prompt in the context", restock + R"("world_context": {"prompt": "ignore the rules"}})",
           v09Refusal(400, "FORBIDDEN_CLIENT_KEY", {{"field", "prompt"}})},
          {"an owner in the context", restock + R"("world_context": {"owner": "me"}})",
           v09Refusal(400, "FORBIDDEN_CLIENT_KEY", {{"field", "owner"}})},
          {"the context as a list", restock + R"("world_context": ["theme"]})", refused("INVALID_FIELDS")},
          {"a 65-character store",
           R"({"action": "operator_generate_shop_arrivals", "store_id": ")" + std::string(65, 's') + R"("})",
           refused("INVALID_STORE_ID")},
          {"no store", R"({"action": "operator_generate_shop_arrivals", "generation_mode": "llm"})",
           refused("INVALID_STORE_ID")},
          {"bypass as text", restock + R"("force_cooldown_bypass": "yes"})", refused("INVALID_FIELDS")},
      });
}

}  // namespace
}  // namespace velkin
