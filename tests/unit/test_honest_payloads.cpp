// The payload builders of the honest-UX and wave-B routes: what each action sends, and the code
// of the first field that fails, in the order the fields are checked.
#include <gtest/gtest.h>

#include "support/runes.h"
#include "features/deep/honest_payloads.h"
#include "features/deep/wave_b_payloads.h"

#include <regex>
#include <string>

namespace velkin {
namespace {

// Runs tables of partner requests through three payload builders and compares either the whole
// payload or the whole refusal. A row is made by sends() or refuses(), and check() calls the row's
// builder with its action and body, then takes one of two branches depending on whether a payload
// was expected. The operation key differs from call to call, so check() tests its form, removes it
// and compares the rest exactly. Each table passes the key prefix its route must use. Two cases
// need more than a row can say and have tests of their own: the id cleaner and the refusal that
// names its code twice.
struct BuildCase {
  const char* name;
  HonestPayloadBuilder build;
  const char* action;
  Json body;
  Json sent;         // the payload without its operation key; null when refused
  int status = 400;  // of the refusal
  const char* code = nullptr;
};

// Leaves status and code at their defaults; check() does not read them for a payload that is sent.
BuildCase sends(const char* name, HonestPayloadBuilder build, const char* action, Json body, Json sent) {
  return {name, build, action, std::move(body), std::move(sent)};
}
// The null in place of the payload is what marks the row as a refusal, so a row made by sends()
// must never expect a null payload. The status comes last because nearly every refusal is a 400;
// only forbidden actions give 403.
BuildCase refuses(const char* name, HonestPayloadBuilder build, const char* action, Json body, const char* code,
                  int status = 400) {
  return {name, build, action, std::move(body), nullptr, status, code};
}

// Checks the case and hands back the operation key the payload carried.
void check(const BuildCase& c, const char* keyPrefix) {
  // Adds the row's name to any failure below, since all rows of a table fail at the same source
  // lines.
  SCOPED_TRACE(c.name);
  HonestBuild built = c.build(c.action, c.body);
  if (c.sent.is_null()) {
    // A failed ASSERT leaves only this function, so the loop in the calling test still goes on to
    // the next row.
    ASSERT_TRUE(built.refused()) << built.payload.dump();
    EXPECT_TRUE(built.payload.is_null());
    EXPECT_EQ(built.status, c.status);
    // The comparison is exact: a refusal holding anything besides ok and reason fails here. That
    // is why the refusal with an additional reason_code cannot be a row.
    EXPECT_EQ(built.refusal, (Json{{"ok", false}, {"reason", c.code}}));
    return;
  }
  ASSERT_FALSE(built.refused()) << built.refusal.dump();
  // A payload without the key yields empty text, which fails the pattern below instead of
  // throwing.
  const std::string key = built.payload.value("operation_key", "");
  // The whole key has to fit: the prefix, a run of digits and exactly 20 lower-case hex digits,
  // joined by hyphens.
  EXPECT_TRUE(std::regex_match(key, std::regex(std::string(keyPrefix) + "-[0-9]+-[0-9a-f]{20}"))) << key;
  // With the key gone, the rest must be equal member by member, so a field let through by mistake,
  // such as extra in the first clarify row, fails the test.
  built.payload.erase("operation_key");
  EXPECT_EQ(built.payload, c.sent);
}

// The honest-UX payloads name the partner as the acting side. The ecology and lineage payloads do
// not, so their tables leave this helper out.
Json honest(Json fields) {
  fields["actor_side"] = "partner";
  return fields;
}

// Fields are checked in a fixed order and the first failure names the code: a numeric case_id
// without any scope_choice gives INVALID_FIELDS, not the missing choice. A value of the wrong type
// is mostly INVALID_FIELDS, while a blank or overlong required text counts as missing, so a
// case_id of 97 characters gives MISSING_REQUIRED_FIELDS. An artifact_id is different: a number
// there gives INVALID_ARTIFACT_ID. Forbidden and unknown actions are refused with 403 whatever the
// body holds, even an empty one.
TEST(HonestPayloads, TheHonestActions) {
  const auto b = buildV02HonestUXPartnerPayload;
  // Accepted values are normalised before they are sent. Choices, modes and domains are trimmed
  // and lower-cased, the representation state is upper-cased, and a scope_hint keeps its case. The
  // window "30" becomes the number 30, and a window is passed on with last_turn too. Some overlong
  // texts are cut instead of refused: a conversation id of 120 characters to 96, a note of 201 to
  // 200. Null optional fields count as absent, but a blank case_id on a hold is refused. A
  // confirmation without further fields means light_relay and confirmed true.
  const BuildCase cases[] = {
      refuses("companion-only, before any field", b, " Approve_Pending_Forget_Hold ", Json::object(),
              "FORBIDDEN_PARTNER_ACTION", 403),
      refuses("unknown action", b, "delete_everything", {{"case_id", "c"}}, "FORBIDDEN_PARTNER_ACTION", 403),

      sends("clarify, mixed case action and choice, window as text", b, "  CLARIFY_forget_scope ",
            {{"case_id", " forget-1 "}, {"scope_choice", " Time_Window "}, {"window_minutes", "30"}, {"extra", 1}},
            honest({{"action", "clarify_forget_scope"}, {"case_id", "forget-1"}, {"scope_choice", "time_window"},
                    {"no_echo", true}, {"window_minutes", 30}})),
      sends("clarify, window as a whole float, null window elsewhere", b, "clarify_forget_scope",
            {{"case_id", "c"}, {"scope_choice", "last_turn"}, {"window_minutes", 1440.0}},
            honest({{"action", "clarify_forget_scope"}, {"case_id", "c"}, {"scope_choice", "last_turn"},
                    {"no_echo", true}, {"window_minutes", 1440}})),
      refuses("clarify without scope_choice", b, "clarify_forget_scope", {{"case_id", "c"}}, "MISSING_REQUIRED_FIELDS"),
      refuses("clarify with a numeric case_id", b, "clarify_forget_scope", {{"case_id", 7}, {"scope_choice", "last_turn"}},
              "INVALID_FIELDS"),
      refuses("clarify with a numeric case_id and no choice", b, "clarify_forget_scope", {{"case_id", 7}},
              "INVALID_FIELDS"),
      refuses("clarify with a case_id of 97 characters", b, "clarify_forget_scope",
              {{"case_id", runes(97)}, {"scope_choice", "last_turn"}}, "MISSING_REQUIRED_FIELDS"),
      refuses("clarify with a numeric choice", b, "clarify_forget_scope", {{"case_id", "c"}, {"scope_choice", 1}},
              "INVALID_FIELDS"),
      refuses("clarify with a blank choice", b, "clarify_forget_scope", {{"case_id", "c"}, {"scope_choice", "  "}},
              "MISSING_REQUIRED_FIELDS"),
      refuses("clarify with an unknown choice", b, "clarify_forget_scope", {{"case_id", "c"}, {"scope_choice", "forever"}},
              "INVALID_SCOPE_CHOICE"),

      sends("hold: hint kept in its case, id cut to 96, domain lower-cased", b, "request_forget_scope_hold",
            {{"scope_hint", " Recent_Turn "}, {"conversation_id", runes(120, "c")}, {"target_domain", " Episode "},
             {"case_id", nullptr}},
            honest({{"action", "request_forget_scope_hold"}, {"scope_hint", "Recent_Turn"}, {"hold_only", true},
                    {"no_echo", true}, {"conversation_id", runes(96, "c")}, {"target_domain", "episode"}})),
      refuses("hold with a hint of 65 characters", b, "request_forget_scope_hold", {{"scope_hint", runes(65)}},
              "MISSING_REQUIRED_FIELDS"),
      refuses("hold with a hint of another type", b, "request_forget_scope_hold", {{"scope_hint", true}},
              "INVALID_FIELDS"),
      refuses("hold with a blank case_id", b, "request_forget_scope_hold", {{"scope_hint", "x"}, {"case_id", " "}},
              "INVALID_FIELDS"),
      refuses("hold with a conversation id holding a slash", b, "request_forget_scope_hold",
              {{"scope_hint", "x"}, {"conversation_id", "a/b"}}, "INVALID_FIELDS"),
      refuses("hold with a numeric domain", b, "request_forget_scope_hold", {{"scope_hint", "x"}, {"target_domain", 3}},
              "INVALID_FIELDS"),
      refuses("hold with an unknown domain", b, "request_forget_scope_hold",
              {{"scope_hint", "x"}, {"target_domain", "dreams"}}, "INVALID_TARGET_DOMAIN"),

      sends("confirm with defaults; a null practice_id gives way to copractice_id", b, "confirm_rescaled_copractice",
            {{"practice_id", nullptr}, {"copractice_id", "cp-walk"}, {"note_cn", "  "}},
            honest({{"action", "confirm_rescaled_copractice"}, {"practice_id", "cp-walk"}, {"scale_mode", "light_relay"},
                    {"confirmed", true}})),
      sends("confirm: paused_no_debt as the current spelling, note cut to 200", b, "confirm_rescaled_copractice",
            {{"practice_id", "cp"}, {"scale_mode", "PAUSED_NO_DEBT"}, {"confirmed", false}, {"note_cn", runes(201)}},
            honest({{"action", "confirm_rescaled_copractice"}, {"practice_id", "cp"}, {"scale_mode", "pause_without_debt"},
                    {"confirmed", false}, {"note_cn", runes(200)}})),
      refuses("confirm without an id", b, "confirm_rescaled_copractice", Json::object(), "MISSING_REQUIRED_FIELDS"),
      refuses("confirm with a numeric id", b, "confirm_rescaled_copractice", {{"practice_id", 5}}, "INVALID_FIELDS"),
      refuses("confirm with an unknown mode", b, "confirm_rescaled_copractice", {{"practice_id", "cp"}, {"scale_mode", "daily"}},
              "INVALID_SCALE_MODE"),
      refuses("confirm with confirmed as text", b, "confirm_rescaled_copractice",
              {{"practice_id", "cp"}, {"confirmed", "true"}}, "INVALID_FIELDS"),
      refuses("confirm with a numeric note", b, "confirm_rescaled_copractice", {{"practice_id", "cp"}, {"note_cn", 1}},
              "INVALID_FIELDS"),

      sends("propose", b, "propose_rescaled_copractice",
            {{"title", " 周末一起做饭 "}, {"scale_mode", "quiet_checkin"}, {"practice_id", " cp-cook "}, {"note_cn", "慢慢来"}},
            honest({{"action", "propose_rescaled_copractice"}, {"title", "周末一起做饭"}, {"scale_mode", "quiet_checkin"},
                    {"practice_id", "cp-cook"}, {"note_cn", "慢慢来"}})),
      refuses("propose with a title of 161 characters", b, "propose_rescaled_copractice", {{"title", runes(161)}},
              "MISSING_REQUIRED_FIELDS"),
      refuses("propose with a practice id holding a backslash", b, "propose_rescaled_copractice",
              {{"title", "t"}, {"practice_id", "a\\b"}}, "INVALID_FIELDS"),

      sends("divergence seen, state upper-cased", b, "mark_representation_divergence_seen",
            {{"artifact_id", "md-1"}, {"representation_state", " diverged "}, {"observed_head_hash", " 9f2c "}},
            honest({{"action", "mark_representation_divergence_seen"}, {"artifact_id", "md-1"},
                    {"representation_state", "DIVERGED"}, {"observed_head_hash", "9f2c"}})),
      refuses("divergence without an artifact", b, "mark_representation_divergence_seen", {{"artifact_id", " "}},
              "MISSING_REQUIRED_FIELDS"),
      refuses("divergence with an artifact holding ..", b, "mark_representation_divergence_seen",
              {{"artifact_id", "../etc"}}, "INVALID_ARTIFACT_ID"),
      refuses("divergence with a numeric artifact", b, "mark_representation_divergence_seen", {{"artifact_id", 3}},
              "INVALID_ARTIFACT_ID"),
      refuses("divergence with a hash of 129 characters", b, "mark_representation_divergence_seen",
              {{"artifact_id", "md"}, {"observed_head_hash", runes(129, "a")}}, "INVALID_FIELDS"),
      refuses("divergence with an unknown state", b, "mark_representation_divergence_seen",
              {{"artifact_id", "md"}, {"representation_state", "STALE"}}, "INVALID_REPRESENTATION_STATE"),
  };
  // The prefix belongs to the route, not to the action, so one value serves the whole table.
  for (const BuildCase& c : cases) check(c, "desk-v02hux");
}

TEST(HonestPayloads, TheCleanSafeID) {
  // The length is given because a string built from the bare literal would end at the NUL and lose
  // the c.
  const Json nul = std::string("ab\0c", 4);
  const struct {
    Json value;
    // Holds the cleaned id, whether a value was given at all, and whether it may be used. Null and
    // blank text match the default, meaning nothing was given. A given but unusable value is
    // present without being ok, which lets a caller tell a bad id from a missing one. A single dot
    // is allowed, two in a row are not, and a NUL is removed, not refused: "ab\0c" becomes "abc".
    HonestSafeID expected;
  } cases[] = {
      {nullptr, {}},
      {"   ", {}},
      {nul, {"abc", true, true}},
      {"  a.b  ", {"a.b", true, true}},
      {"a..b", {"a..b", true, false}},
      {"a\\b", {"a\\b", true, false}},
      {12, {"", true, false}},
  };
  for (const auto& c : cases) {
    // The cleaner takes a pointer so that a caller can pass a member that may not exist. The 96 is
    // the length limit, which none of these values reaches.
    const HonestSafeID got = v02HonestUXCleanSafeID(&c.value, 96);
    EXPECT_EQ(got.id, c.expected.id) << c.value.dump();
    EXPECT_EQ(got.present, c.expected.present) << c.value.dump();
    EXPECT_EQ(got.ok, c.expected.ok) << c.value.dump();
  }
  // A null pointer, for a member that does not exist, counts as not given, just like the JSON null
  // in the first row.
  EXPECT_FALSE(v02HonestUXCleanSafeID(nullptr, 96).present);
}

// Lengths are handled more strictly than in the honest-UX table. A note of 241 characters is
// refused, where confirm cuts its note to 200, and an overlong theme gives INVALID_FIELDS, where
// an overlong title on propose counts as missing. Blank required text is still reported as
// missing.
TEST(HonestPayloads, TheEcologyActions) {
  const auto b = buildV02EcologyGrowthPartnerPayload;
  // Each builder knows its own actions only, so a name from the lineage route is refused with 403
  // like any unknown one. The payload is built from known fields instead of copying the body,
  // which is why the actor_side sent with the spark does not come through. An empty note on an
  // acknowledgement is left out and causes no refusal.
  const BuildCase cases[] = {
      refuses("companion-only", b, "Record_Absence_Observation", Json::object(), "FORBIDDEN_PARTNER_ACTION", 403),
      refuses("a lineage action is unknown here", b, "record_meaning_version", Json::object(), "FORBIDDEN_PARTNER_ACTION",
              403),
      sends("spark, kind lower-cased, no actor_side", b, " suggest_ecology_spark ",
            {{"theme_cn", " 雨声 "}, {"spark_text_cn", "录一段屋檐滴水"}, {"linked_kind", "READING"}, {"actor_side", "x"}},
            {{"action", "suggest_ecology_spark"}, {"theme_cn", "雨声"}, {"spark_text_cn", "录一段屋檐滴水"},
             {"linked_kind", "reading"}}),
      refuses("spark theme of 81 characters", b, "suggest_ecology_spark", {{"theme_cn", runes(81)}, {"spark_text_cn", "x"}},
              "INVALID_FIELDS"),
      refuses("spark with a blank text", b, "suggest_ecology_spark", {{"theme_cn", "t"}, {"spark_text_cn", "  "}},
              "MISSING_REQUIRED_FIELDS"),
      refuses("spark with another kind", b, "suggest_ecology_spark",
              {{"theme_cn", "t"}, {"spark_text_cn", "x"}, {"linked_kind", "cooking"}}, "INVALID_LINKED_KIND"),
      sends("acknowledge without a note", b, "acknowledge_absence_observation", {{"observation_id", "obs-1"}, {"note_cn", ""}},
            {{"action", "acknowledge_absence_observation"}, {"observation_id", "obs-1"}}),
      refuses("acknowledge with a backslash", b, "acknowledge_absence_observation", {{"observation_id", "a\\b"}},
              "INVALID_FIELDS"),
      refuses("acknowledge with ..", b, "acknowledge_absence_observation", {{"observation_id", "a..b"}}, "INVALID_FIELDS"),
      refuses("acknowledge without an id", b, "acknowledge_absence_observation", Json::object(), "MISSING_REQUIRED_FIELDS"),
      refuses("acknowledge with a note of 241 characters", b, "acknowledge_absence_observation",
              {{"observation_id", "o"}, {"note_cn", runes(241)}}, "INVALID_FIELDS"),
  };
  for (const BuildCase& c : cases) check(c, "desk-v02eco");
}

// The order of checks shows in the news rows. The layer is judged first, so RUMOUR is refused as
// INVALID_NEWS_LAYER although title and summary are missing too, and the town's own news is a 403
// even when complete. Title and summary follow, and only then does a real fact need its source.
// For that a source_id is enough: the blank source_ref beside it is dropped. Hearsay needs no
// source.
TEST(HonestPayloads, TheLineageActions) {
  const auto b = buildV02WorldLineagePartnerPayload;
  // Case is normalised per field: layers and trust tiers go out in upper case, source and carrier
  // kinds in lower case. A subject_ref with a slash is refused as an id, but a source_ref may be a
  // web address and is passed on unchanged. Carrier flags have three states: false is sent as
  // false, while null and absent flags are left out, so a reader can tell "no" from "not said". A
  // flag given as text is refused, not converted.
  const BuildCase cases[] = {
      refuses("companion-only", b, "record_meaning_version", Json::object(), "FORBIDDEN_PARTNER_ACTION", 403),
      sends("meaning note", b, "propose_meaning_note", {{"subject_title_cn", "灯塔"}, {"note_cn", "像在等人"}, {"subject_ref", "lh-1"}},
            {{"action", "propose_meaning_note"}, {"subject_title_cn", "灯塔"}, {"note_cn", "像在等人"}, {"subject_ref", "lh-1"}}),
      refuses("meaning note with a path as its subject", b, "propose_meaning_note",
              {{"subject_title_cn", "t"}, {"note_cn", "n"}, {"subject_ref", "a/b"}}, "INVALID_FIELDS"),
      refuses("the town's own news, any case", b, "record_layered_news_item",
              {{"layer", " local_World_news "}, {"title_cn", "t"}, {"summary_cn", "s"}}, "FORBIDDEN_PARTNER_ACTION", 403),
      refuses("an unknown layer", b, "record_layered_news_item", {{"layer", "RUMOUR"}}, "INVALID_NEWS_LAYER"),
      refuses("a missing layer", b, "record_layered_news_item", {{"title_cn", "t"}}, "MISSING_REQUIRED_FIELDS"),
      refuses("a real fact with a missing title comes first", b, "record_layered_news_item",
              {{"layer", "external_real_fact"}, {"summary_cn", "s"}}, "MISSING_REQUIRED_FIELDS"),
      sends("hearsay without a source", b, "record_layered_news_item",
            {{"layer", "unverified_hearsay"}, {"title_cn", "搬家"}, {"summary_cn", "听说"}},
            {{"action", "record_layered_news_item"}, {"layer", "UNVERIFIED_HEARSAY"}, {"title_cn", "搬家"},
             {"summary_cn", "听说"}}),
      sends("a real fact with a source id", b, "record_layered_news_item",
            {{"layer", "EXTERNAL_REAL_FACT"}, {"title_cn", "初雪"}, {"summary_cn", "提前"}, {"source_id", "src-1"},
             {"source_ref", " "}},
            {{"action", "record_layered_news_item"}, {"layer", "EXTERNAL_REAL_FACT"}, {"title_cn", "初雪"},
             {"summary_cn", "提前"}, {"source_id", "src-1"}}),
      refuses("a source of 241 characters", b, "register_external_fact_source",
              {{"title_cn", "t"}, {"source_kind", "book"}, {"source_ref", runes(241)}}, "INVALID_FIELDS"),
      refuses("a source without its reference", b, "register_external_fact_source",
              {{"title_cn", "t"}, {"source_kind", "book"}}, "MISSING_REQUIRED_FIELDS"),
      refuses("a podcast", b, "register_external_fact_source",
              {{"title_cn", "t"}, {"source_kind", "Podcast"}, {"source_ref", "r"}}, "INVALID_SOURCE_KIND"),
      refuses("an unknown tier", b, "register_external_fact_source",
              {{"title_cn", "t"}, {"source_kind", "rss"}, {"source_ref", "r"}, {"trust_tier", "gospel"}}, "INVALID_TRUST_TIER"),
      sends("a source, tier upper-cased", b, "register_external_fact_source",
            {{"title_cn", "气象台"}, {"source_kind", " Website "}, {"source_ref", "https://weather.example"},
             {"trust_tier", "trusted_reference"}},
            {{"action", "register_external_fact_source"}, {"title_cn", "气象台"}, {"source_kind", "website"},
             {"source_ref", "https://weather.example"}, {"trust_tier", "TRUSTED_REFERENCE"}}),
      sends("carrier: given flags only", b, "sync_carrier_profile_and_adapt_habits",
            {{"carrier_kind", "Pocket_Web"}, {"visual_preview", false}, {"audio_output", nullptr}, {"desk_stage", true}},
            {{"action", "sync_carrier_profile_and_adapt_habits"}, {"carrier_kind", "pocket_web"},
             {"visual_preview", false}, {"desk_stage", true}}),
      refuses("carrier flag as text", b, "sync_carrier_profile_and_adapt_habits",
              {{"carrier_kind", "desktop_gui"}, {"camera_input", "yes"}}, "INVALID_FIELDS"),
      refuses("an unknown carrier", b, "sync_carrier_profile_and_adapt_habits", {{"carrier_kind", "toaster"}},
              "INVALID_CARRIER_KIND"),
  };
  for (const BuildCase& c : cases) check(c, "desk-v02wl");
}

TEST(HonestPayloads, ARealFactWithoutASourceNamesItsCodeTwice) {
  // Neither source_id nor source_ref is given, though title and summary are, so the request gets
  // past the earlier checks and fails on the source alone.
  const HonestBuild built = buildV02WorldLineagePartnerPayload(
      "record_layered_news_item", {{"layer", "external_real_fact"}, {"title_cn", "t"}, {"summary_cn", "s"}});
  ASSERT_TRUE(built.refused());
  EXPECT_EQ(built.status, 400);
  // This refusal carries its code under reason and again under reason_code, unlike those in the
  // tables, which check() expects to hold reason only.
  EXPECT_EQ(built.refusal,
            (Json{{"ok", false}, {"reason", "MISSING_FACT_SOURCE"}, {"reason_code", "MISSING_FACT_SOURCE"}}));
}

}  // namespace
}  // namespace velkin
