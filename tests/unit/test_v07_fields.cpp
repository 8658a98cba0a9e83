// The declared field rules of the /api/v07 writes: one table of (rule, body) -> what is sent
// upstream or which failure answers.
#include "living/kit/v07_fields.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

TEST(V07Fields, RulesReadCheckAndRebuild) {
  // A plain enum is required. The word is trimmed and lower-cased before the lookup, so " Rain "
  // is sent as "rain"; a missing, unknown or non-string value gives the code.
  const V07Field weather = v07Enum("weather", {"rain", "clear", "drizzle"}, v07Code("INVALID_WEATHER"));
  // A default covers an absent, null or blank member. Without refusingNonString the number 2 would
  // read as empty and silently become "medium"; with it the number fails, while null still counts
  // as absent.
  const V07Field airflow =
      v07Enum("airflow", {"weak", "medium", "strong"}, v07Code("INVALID_AIRFLOW")).orDefault("medium").refusingNonString();
  // For an optional field a blank value means that nothing is sent, not an empty text.
  const V07Field season =
      v07Enum("season", {"spring", "summer", "autumn", "winter"}, v07Code("INVALID_SEASON")).optional().refusingNonString();
  // A text over its limit is cut by default: 100 letters go out as 80. NULs and outer blanks are
  // removed first.
  const V07Field title = v07Text("title", 80, v07Code("EMPTY_NOTICE_CONTENT"));
  // No case expects the code "X", so a rule that fails with it by mistake shows up in the
  // comparison.
  const V07Field reason = v07Text("reason", 160, v07Code("X")).optional();
  const V07Field itemId = v07Text("item_id", 64, v07Code("X")).orDefault("wet_cloth_main");
  // Blanks and line breaks are joined into single blanks before the cut, so " two \n\n  words "
  // fits into ten characters as "two words".
  const V07Field note = v07Text("note", 10, v07Code("INVALID_CAFE_NOTE")).optional().asOneLine().refusingNonString();
  // refusingLonger turns the cut into a failure with its own sentence. The limit counts
  // characters, not bytes: "周末午后" is four characters in twelve UTF-8 bytes and passes, one more
  // character is refused.
  const V07Field window = v07Text("window_note", 4, v07Sentence("请写时间"))
                              .refusingLonger(v07Sentence("时间备注请控制在 4 字以内"))
                              .optional();
  // Here an empty text is sent as it is, where an optional field would leave the member out.
  const V07Field postmark = v07Text("postmark_place", 80, v07Code("X")).alwaysSent();
  // Zero is a given value, so it fails the range instead of taking the default of 24.
  const V07Field hours = v07Integer("valid_hours", 1, 168, v07Code("INVALID_VALID_HOURS")).orDefault(24);
  // The fraction is cut before the range is checked: 168.9 becomes 168 and passes, 169 does not.
  const V07Field extension = v07Integer("extension_hours", 1, 168, v07Code("INVALID_EXTENSION_HOURS")).optional();
  // strictInteger refuses 1.5 and true but still reads the text "24", so it is strict about the
  // value and not about the JSON type.
  const V07Field delay =
      v07Integer("delay_hours", 1, 168, v07Code("INVALID_DELAY_HOURS")).optional().strictInteger();
  // Only a JSON boolean will do; the text "true" fails like an absent member.
  const V07Field blocked = v07Bool("blocked", v07Code("INVALID_BLOCKED_BOOL"));
  const V07Field care = v07Bool("public_care_enabled", v07Code("INVALID_PUBLIC_CARE_BOOL")).optional();
  // Only the name sent upstream changes; the body is still read under "delivery_id".
  const V07Field renamed = v07Text("delivery_id", 96, v07Code("EMPTY_DELIVERY_ID")).sentAs("outbound_id");
  // The members are tried in order until one holds text: with cue " ", note 5 and text "abcdef"
  // the third is used, cut to "abc" and sent as "cue".
  const V07Field cue = v07Text("cue", 3, v07Code("X")).orFrom({"note", "text"}).optional();
  // With refusingNonString the number in "cue" ends the search with a failure, although "note"
  // holds a usable text.
  const V07Field strictCue = v07Text("cue", 0, v07Code("NOT_TEXT")).orFrom({"note"}).refusingNonString().optional();
  // A limit of 0 means no cut, so "later" goes out whole as "LATER". A number reads as empty here
  // and gives way to the default.
  const V07Field decision = v07Text("decision", 0, v07Code("X")).upperCased().orDefault("ACCEPT");
  // A text such as "yes" counts as absent for this field and the next. The difference is what
  // absent means: orFalse sends false, optional sends nothing.
  const V07Field witnessed = v07Bool("subject_witnessed", v07Code("X")).ignoringNonBoolean().orFalse();
  const V07Field present = v07Bool("partner_present", v07Code("X")).ignoringNonBoolean().optional();
  const auto hasPrivate = [](std::string_view text) { return text.find("private") != std::string_view::npos; };
  // The test sees the text as it would be sent. "shelf_private" is cut to eight characters,
  // "shelf_pr", which no longer holds "private" and passes, while " private " is trimmed and
  // refused. The unary plus turns the lambda into a plain function pointer.
  const V07Field zone =
      v07Text("zone", 8, v07Code("INVALID_ZONE")).orDefault("desk").refusingWhen(+hasPrivate);

  const struct {
    const char* name;
    const V07Field& rule;
    Json body;
    Json sent;                        // members added upstream
    std::optional<std::string> fail;  // the failure's reason
  } cases[] = {
      {"enum lower-cased", weather, {{"weather", " Rain "}}, {{"weather", "rain"}}, std::nullopt},
      {"enum unknown word", weather, {{"weather", "snow"}}, Json::object(), "INVALID_WEATHER"},
      {"enum absent", weather, Json::object(), Json::object(), "INVALID_WEATHER"},
      {"enum number reads as empty", weather, {{"weather", 3}}, Json::object(), "INVALID_WEATHER"},
      {"enum default for null", airflow, {{"airflow", nullptr}}, {{"airflow", "medium"}}, std::nullopt},
      {"enum default for blank", airflow, {{"airflow", "  "}}, {{"airflow", "medium"}}, std::nullopt},
      {"enum number refused", airflow, {{"airflow", 2}}, Json::object(), "INVALID_AIRFLOW"},
      {"optional enum left out", season, {{"season", ""}}, Json::object(), std::nullopt},
      {"optional enum given", season, {{"season", "Autumn"}}, {{"season", "autumn"}}, std::nullopt},
      {"text clipped", title, {{"title", std::string(100, 'a')}}, {{"title", std::string(80, 'a')}}, std::nullopt},
      {"text NULs and blanks", title, {{"title", std::string(" a\0b ", 5)}}, {{"title", "ab"}}, std::nullopt},
      {"text number reads as empty", title, {{"title", 5}}, Json::object(), "EMPTY_NOTICE_CONTENT"},
      {"optional text left out", reason, {{"reason", "   "}}, Json::object(), std::nullopt},
      {"text default", itemId, Json::object(), {{"item_id", "wet_cloth_main"}}, std::nullopt},
      {"one line", note, {{"note", " two \n\n  words "}}, {{"note", "two words"}}, std::nullopt},
      {"one line clipped", note, {{"note", "abcde fghij klm"}}, {{"note", "abcde fghi"}}, std::nullopt},
      {"one line number refused", note, {{"note", 1}}, Json::object(), "INVALID_CAFE_NOTE"},
      {"text within limit", window, {{"window_note", "周末午后"}}, {{"window_note", "周末午后"}}, std::nullopt},
      {"text over limit refused", window, {{"window_note", "周末的午后"}}, Json::object(), "时间备注请控制在 4 字以内"},
      {"always sent empty", postmark, {{"postmark_place", ""}}, {{"postmark_place", ""}}, std::nullopt},
      {"integer default", hours, Json::object(), {{"valid_hours", 24}}, std::nullopt},
      {"integer from text", hours, {{"valid_hours", " 48 "}}, {{"valid_hours", 48}}, std::nullopt},
      {"integer fraction cut", extension, {{"extension_hours", 168.9}}, {{"extension_hours", 168}}, std::nullopt},
      {"integer out of range", extension, {{"extension_hours", 169}}, Json::object(), "INVALID_EXTENSION_HOURS"},
      {"integer zero", hours, {{"valid_hours", 0}}, Json::object(), "INVALID_VALID_HOURS"},
      {"integer not a number", hours, {{"valid_hours", "soon"}}, Json::object(), "INVALID_VALID_HOURS"},
      {"optional integer left out", extension, {{"extension_hours", nullptr}}, Json::object(), std::nullopt},
      {"strict integer refuses a fraction", delay, {{"delay_hours", 1.5}}, Json::object(), "INVALID_DELAY_HOURS"},
      {"strict integer from text", delay, {{"delay_hours", "24"}}, {{"delay_hours", 24}}, std::nullopt},
      {"strict integer refuses true", delay, {{"delay_hours", true}}, Json::object(), "INVALID_DELAY_HOURS"},
      {"boolean", blocked, {{"blocked", false}}, {{"blocked", false}}, std::nullopt},
      {"boolean as text", blocked, {{"blocked", "true"}}, Json::object(), "INVALID_BLOCKED_BOOL"},
      {"boolean absent", blocked, Json::object(), Json::object(), "INVALID_BLOCKED_BOOL"},
      {"optional boolean absent", care, Json::object(), Json::object(), std::nullopt},
      {"sent under another name", renamed, {{"delivery_id", "d1"}}, {{"outbound_id", "d1"}}, std::nullopt},
      {"the member itself first", cue, {{"cue", " a "}, {"note", "b"}}, {{"cue", "a"}}, std::nullopt},
      {"a blank member gives way, in order", cue, {{"cue", " "}, {"note", 5}, {"text", "abcdef"}}, {{"cue", "abc"}},
       std::nullopt},
      {"nothing to give way to", cue, {{"cue", ""}, {"note", nullptr}}, Json::object(), std::nullopt},
      {"a refused member stops the search", strictCue, {{"cue", 1}, {"note", "b"}}, Json::object(), "NOT_TEXT"},
      {"upper-cased", decision, {{"decision", " later "}}, {{"decision", "LATER"}}, std::nullopt},
      {"upper-cased default", decision, {{"decision", 3}}, {{"decision", "ACCEPT"}}, std::nullopt},
      {"boolean, false unless given", witnessed, Json::object(), {{"subject_witnessed", false}}, std::nullopt},
      {"boolean, a text reads as absent", witnessed, {{"subject_witnessed", "yes"}}, {{"subject_witnessed", false}},
       std::nullopt},
      {"boolean given", witnessed, {{"subject_witnessed", true}}, {{"subject_witnessed", true}}, std::nullopt},
      {"optional boolean, a text left out", present, {{"partner_present", "true"}}, Json::object(), std::nullopt},
      {"a text the test refuses", zone, {{"zone", " private "}}, Json::object(), "INVALID_ZONE"},
      {"tested as it would be sent, cut", zone, {{"zone", "shelf_private"}}, {{"zone", "shelf_pr"}}, std::nullopt},
      {"the default is not tested", zone, {{"zone", " "}}, {{"zone", "desk"}}, std::nullopt},
  };
  for (const auto& c : cases) {
    // Each case starts from an empty object and compares all of it, so a failed field must leave
    // nothing behind.
    Json upstream = Json::object();
    const auto fail = applyV07Field(c.rule, c.body, upstream);
    EXPECT_EQ(fail ? std::optional<std::string>(std::string(fail->reason)) : std::nullopt, c.fail) << c.name;
    EXPECT_EQ(upstream, c.sent) << c.name;
  }
  // The results below are dereferenced without a check, as the table has already shown that both
  // bodies fail.
  Json upstream;
  EXPECT_EQ(applyV07Field(window, {{"window_note", "周末的午后"}}, upstream)->status, 200) << "a sentence answers 200";
  EXPECT_EQ(applyV07Field(weather, Json::object(), upstream)->status, 400) << "a code answers 400";
}

// A field the request asks for by a member checked before it.
TEST(V07Fields, RequiredWhenTheRequestAsks) {
  // requiredWhen looks at the rebuilt request and not at the body, so "op_kind" has to be applied
  // before this field. The word must match exactly: "Move" asks for nothing. A wrong place keeps
  // its own code, because the missing code is only for an empty value.
  const V07Field target = v07Enum("target_place_id", {"home", "yard", "porch"}, v07Code("INVALID_PLANT_PLACE_ID"))
                              .optional()
                              .requiredWhen("op_kind", {"move"}, v07Code("MISSING_TARGET_PLACE_ID"));
  // Either of the two words makes the text required. A text of a single NUL is empty once cleaned
  // and so counts as missing.
  const V07Field take = v07Text("take_text", 4, v07Code("X")).optional().requiredWhen(
      "exp_op", {"record_take", "resolve"}, v07Code("MISSING_EXPERIMENT_TAKE"));
  // The requirement comes before the default: "extend" with null hours fails, while "borrow"
  // without hours gets 2.
  const V07Field hours = v07Integer("hours", 1, 9, v07Code("INVALID_HOURS")).orDefault(2).requiredWhen(
      "op_kind", {"extend"}, v07Code("MISSING_HOURS"));
  const struct {
    const char* name;
    const V07Field& rule;
    Json rebuilt;  // the request as the earlier fields left it
    Json body;
    // Unlike in the test above, this is the whole request, the members of rebuilt included.
    Json sent;
    std::optional<std::string> fail;
  } cases[] = {
      {"asked for and absent", target, {{"op_kind", "move"}}, Json::object(), {{"op_kind", "move"}}, "MISSING_TARGET_PLACE_ID"},
      {"asked for and blank", target, {{"op_kind", "move"}}, {{"target_place_id", " "}}, {{"op_kind", "move"}},
       "MISSING_TARGET_PLACE_ID"},
      {"a non-string reads as absent", target, {{"op_kind", "move"}}, {{"target_place_id", 3}}, {{"op_kind", "move"}},
       "MISSING_TARGET_PLACE_ID"},
      {"asked for and given", target, {{"op_kind", "move"}}, {{"target_place_id", "Porch"}},
       {{"op_kind", "move"}, {"target_place_id", "porch"}}, std::nullopt},
      {"a wrong word is still its own failure", target, {{"op_kind", "move"}}, {{"target_place_id", "roof"}},
       {{"op_kind", "move"}}, "INVALID_PLANT_PLACE_ID"},
      {"not asked for", target, {{"op_kind", "water"}}, Json::object(), {{"op_kind", "water"}}, std::nullopt},
      {"not asked for without the member", target, Json::object(), Json::object(), Json::object(), std::nullopt},
      {"the word as rebuilt, exactly", target, {{"op_kind", "Move"}}, Json::object(), {{"op_kind", "Move"}}, std::nullopt},
      {"one of several words", take, {{"exp_op", "resolve"}}, {{"take_text", std::string("\0", 1)}}, {{"exp_op", "resolve"}},
       "MISSING_EXPERIMENT_TAKE"},
      {"a clipped text", take, {{"exp_op", "record_take"}}, {{"take_text", "abcdef"}},
       {{"exp_op", "record_take"}, {"take_text", "abcd"}}, std::nullopt},
      {"before the default", hours, {{"op_kind", "extend"}}, {{"hours", nullptr}}, {{"op_kind", "extend"}}, "MISSING_HOURS"},
      {"the default otherwise", hours, {{"op_kind", "borrow"}}, Json::object(), {{"op_kind", "borrow"}, {"hours", 2}},
       std::nullopt},
  };
  for (const auto& c : cases) {
    // The copy leaves the table untouched; after a failure it must still equal rebuilt.
    Json upstream = c.rebuilt;
    const auto fail = applyV07Field(c.rule, c.body, upstream);
    EXPECT_EQ(fail ? std::optional<std::string>(std::string(fail->reason)) : std::nullopt, c.fail) << c.name;
    EXPECT_EQ(upstream, c.sent) << c.name;
  }
}

}  // namespace
}  // namespace velkin
