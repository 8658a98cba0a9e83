// The deep routes' partner actions: each route's table of requests and what they come to (the
// exact payload, operation key included where the route mints one, or the refusal), through the
// real route records; where two fields fail, the row shows which code wins.
#include <gtest/gtest.h>

#include "features/deep/common_ground_actions.h"
#include "features/deep/crossmodal_actions.h"
#include "features/deep/deep_routes.h"
#include "features/deep/runtime_actions.h"

#include <regex>
#include <string>
#include <vector>

namespace velkin {
namespace {

// A whole 1×1 PNG, the headers of PNGs declaring 52,000,000 pixels and one pixel more, and 60000
// square, and an SVG with a script, as base64.
const std::string kPng = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==";
// This one and the next sit on either side of the pixel limit: the palette row with this text
// expects it sent on unchanged, while the row with the next text expects IMAGE_TOO_MANY_PIXELS. A
// change of the limit must replace both, or the boundary is no longer pinned from both sides.
const std::string kPng8000x6500 = "iVBORw0KGgoAAAANSUhEUgAAH0AAABlkCAYAAAD5HN/u";
const std::string kPng8000x6501 = "iVBORw0KGgoAAAANSUhEUgAAH0AAABllCAYAAAAyQAxL";
// A square of 60000 is 3,600,000,000 pixels, more than the 2,147,483,647 a signed 32-bit integer
// can hold. A product taken in such an integer could overflow and slip under the limit, which the
// pair just over and under it would not reveal.
const std::string kPng60000Square = "iVBORw0KGgoAAAANSUhEUgAA6mAAAOpgCAYAAACA0nVC";
// Well-formed base64 whose content is not a raster image, so the expected refusal is
// UNSUPPORTED_IMAGE_TYPE. Markup sent as plain text fails one step earlier, with
// INVALID_IMAGE_BASE64. It is used once alone and once beside an album_id.
const std::string kSvgWithScript =
    "PHN2ZyB4bWxucz0iaHR0cDovL3d3dy53My5vcmcvMjAwMC9zdmciPjxzY3JpcHQ+YWxlcnQoMSk8L3NjcmlwdD48L3N2Zz4=";

// Builds texts of an exact length for the rows at a field's limit. The default character takes
// three bytes in UTF-8, so runes(160) is 480 bytes; a row that expects it to pass whole shows that
// the limit counts characters, not bytes. With n = 0 the text is empty.
std::string runes(std::size_t n, const char* rune = "字") {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) text += rune;
  return text;
}

// A request and what it comes to: the payload ("KEY" standing for a fresh key of the route's
// prefix, and a fallback when the row expects one), or the refusal (payload null).
struct Row {
  // Kept as text, not as a Json value, so that each check parses a fresh body and a row can also
  // carry escapes exactly as they would arrive.
  std::string body;
  // JSON null is the mark of a refusal, and checkRows picks its branch by it alone. Any other row
  // gives the complete payload, because the comparison is exact: leaving out operation_key says
  // that the route must not send one.
  Json payload;
  // Compared only when the payload is null; the rows that expect a request leave it at its
  // default.
  PartnerRefusal refusal{};
  // Handed to the route through DeepCall. The one row that sets it is a record_carrier_check with
  // model_id m-1 and new_model m-2: the payload then carries new_model as m-1, the same as
  // model_id.
  bool governance = false;
  // Null by default, meaning that no fallback is expected. It is compared for every row that sends
  // something, so a route that starts to add a fallback fails its rows until they name it.
  Json fallback{};
};

// The body goes through dump, which throws on text that is not valid UTF-8, so a row built this
// way can only hold valid text. In the braces, a list whose elements are all pairs starting with a
// string becomes an object, and any other list becomes an array.
Row sends(Json body, Json payload, bool governance = false) {
  return Row{.body = body.dump(), .payload = std::move(payload), .governance = governance};
}
// Takes the request as JSON text, so that an escape reaches the parser as written. The row using
// it sends a domain of a, an escaped NUL and b, and expects "ab": the NUL is dropped and the rest
// joined.
Row sendsRaw(std::string body, Json payload) { return Row{.body = std::move(body), .payload = std::move(payload)}; }
// The status defaults to 400, for bad or missing fields; the rows with FORBIDDEN_PARTNER_ACTION
// pass 403. Both status and reason are part of the comparison, so the right code with the wrong
// status still fails.
Row refuses(Json body, const char* code, int status = 400) {
  return Row{.body = body.dump(), .payload = nullptr, .refusal = {.status = status, .reason = code}};
}
// For partner_clarify requests, which may carry a second payload beside the first. Passing null as
// the fallback states that there must be none.
Row clarifies(Json body, Json payload, Json fallback) {
  return Row{.body = body.dump(), .payload = std::move(payload), .fallback = std::move(fallback)};
}

// Runs each row through the route and compares the outcome. It returns void because the ASSERT
// macros leave the function with a plain return: a row of the wrong kind (a request where a
// refusal was due, or the reverse) ends the remaining rows of the table, while a mere difference
// in content is reported and the loop goes on.
void checkRows(const DeepRoute& route, const std::vector<Row>& rows) {
  // The shape of a minted key: the route's prefix, 13 digits and 20 lower-case hex digits, joined
  // by hyphens. The prefix enters the pattern unescaped, so it has to be free of characters with a
  // meaning in a regular expression.
  const std::regex key(std::string(route.keyPrefix) + "-[0-9]{13}-[0-9a-f]{20}");
  for (const Row& row : rows) {
    // Names the row in every failure below, since the assertions are shared by all rows. The cut
    // at 300 bytes keeps the rows with long texts readable; it counts bytes, so it may fall inside
    // a character.
    SCOPED_TRACE(row.body.substr(0, 300));
    // A separate, changeable copy for the call. Cleaning an image text moves it out of the
    // request's body, as TheImageTextIsTakenNotCopied checks, so the body can no longer be relied
    // on after the call; the row's own text stays whole.
    Json body = Json::parse(row.body);
    const DeepPostBuild built = v02DeepUpstreamRequest(route, body, DeepCall{.governance = row.governance});
    if (row.payload.is_null()) {
      // The message reads the other alternative of the variant. It is evaluated only when the
      // assertion fails, which is just when that alternative is held, so std::get does not throw
      // here.
      ASSERT_TRUE(std::holds_alternative<PartnerRefusal>(built)) << std::get<DeepPost>(built).payload.dump();
      EXPECT_EQ(std::get<PartnerRefusal>(built), row.refusal);
      // Everything after this needs a DeepPost, which a refused request does not have.
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<DeepPost>(built)) << std::get<PartnerRefusal>(built).reply().dump();
    const DeepPost& post = std::get<DeepPost>(built);
    // A copy, because the placeholder key is replaced below and the row is const.
    Json expected = row.payload;
    // The lookup with a default gives an empty string for a payload without the field, so rows
    // that expect no key skip this block and are compared as they stand.
    if (expected.value("operation_key", "") == "KEY") {
      // A missing key reads as empty here and then fails the pattern, so the row reports it rather
      // than throwing.
      const std::string sent = post.payload.value("operation_key", "");
      // The whole key has to match. This is also what shows that a key from the page is not passed
      // on: "page-key" in the first agency row does not have this shape.
      EXPECT_TRUE(std::regex_match(sent, key)) << sent;
      // A fresh key cannot be known in advance, so once its shape is checked the sent one is put
      // into the expectation. The comparison below can then stay exact for all the other fields.
      expected["operation_key"] = sent;
    }
    // Comparing whole payloads catches surplus fields as well as wrong ones, for example the
    // "extra" of the first agency row. Integers and floating-point numbers of equal value count as
    // equal, so 12 and 12.0 are not told apart here.
    EXPECT_EQ(post.payload, expected);
    // An absent fallback is turned into JSON null to match the default of Row.
    EXPECT_EQ(post.fallback.value_or(nullptr), row.fallback);
  }
}

// Each row puts one rule to the test, or two at once to show which is checked first. The action is
// trimmed but compared with case, so " offer_low_cost_option " is accepted and
// "Offer_Low_Cost_Option" gets 403. The suggested decision is trimmed and put in lower case; left
// out it becomes rescale_with_partner, but an empty one is refused.
TEST(DeepAgencyActions, EachActionSendsItsFieldsOrItsCode) {
  // Far over the 160 characters the option title may have: the first row expects it cut to 160,
  // not refused. Other fields do refuse, such as the inquiry clue, which passes at 160 characters
  // and fails at 161, so the rows show for each field which of the two applies.
  const std::string long500 = runes(500);
  // Optional texts that are blank or null are left out of the payload instead of being sent empty:
  // the note of blanks, the empty topic and the null resp_id. Required ones of the wrong type,
  // such as a domain of 5, count as missing.
  checkRows(v02AgencyDepthRoute(), {
      sends({{"action", " offer_low_cost_option "}, {"domain", " 茶 "}, {"option_title", long500},
             {"note", " \t "}, {"operation_key", "page-key"}, {"extra", 1}},
            {{"action", "offer_low_cost_option"}, {"domain", "茶"}, {"option_title", runes(160)},
             {"operation_key", "KEY"}}),
      refuses({{"action", "offer_low_cost_option"}, {"domain", 5}, {"option_title", "t"}}, "MISSING_REQUIRED_FIELDS"),
      refuses({{"action", "offer_low_cost_option"}, {"domain", "\xE3\x80\x80"}, {"option_title", "t"}},
              "MISSING_REQUIRED_FIELDS"),
      sendsRaw(R"({"action": "offer_low_cost_option", "domain": "a\u0000b", "option_title": "t", "note": "n"})",
               {{"action", "offer_low_cost_option"}, {"domain", "ab"}, {"option_title", "t"}, {"note", "n"},
                {"operation_key", "KEY"}}),
      sends({{"action", "share_inquiry_clue"}, {"inquiry_id", " inq-1 "}, {"clue_text", runes(160)}},
            {{"action", "share_inquiry_clue"}, {"inquiry_id", "inq-1"}, {"clue_text", runes(160)},
             {"operation_key", "KEY"}}),
      refuses({{"action", "share_inquiry_clue"}, {"inquiry_id", "inq-1"}, {"clue_text", runes(161)}},
              "MISSING_REQUIRED_FIELDS"),
      refuses({{"action", "share_inquiry_clue"}, {"inquiry_id", 7}, {"clue_text", "c"}}, "MISSING_REQUIRED_FIELDS"),
      sends({{"action", "share_incubation_clue"}, {"clue_text", runes(401)}, {"question_id", "q-1"}, {"topic", ""}},
            {{"action", "share_incubation_clue"}, {"clue_text", runes(400)}, {"question_id", "q-1"},
             {"operation_key", "KEY"}}),
      refuses({{"action", "share_incubation_clue"}, {"question_id", "q-1"}}, "MISSING_REQUIRED_FIELDS"),
      sends({{"action", "withdraw_partner_option"}, {"option_id", "opt-1"}},
            {{"action", "withdraw_partner_option"}, {"option_id", "opt-1"}, {"operation_key", "KEY"}}),
      refuses({{"action", "withdraw_partner_option"}, {"option_id", true}}, "MISSING_REQUIRED_FIELDS"),
      sends({{"action", "propose_shared_gentle_rule"}, {"title", "早睡"}, {"trigger_window", "22:00 后"},
             {"reason_cn", "  "}},
            {{"action", "propose_shared_gentle_rule"}, {"title", "早睡"}, {"trigger_window", "22:00 后"},
             {"operation_key", "KEY"}}),
      refuses({{"action", "propose_shared_gentle_rule"}, {"title", "早睡"}}, "MISSING_REQUIRED_FIELDS"),
      sends({{"action", "propose_commitment_tradeoff"}, {"resp_title", "遛狗"}, {"new_value_cn", "学琴"},
             {"conflict_note_cn", "时间冲突"}, {"suggested_decision", " Keep_And_Adapt "}, {"resp_id", "r-1"}},
            {{"action", "propose_commitment_tradeoff"}, {"resp_title", "遛狗"}, {"new_value_cn", "学琴"},
             {"conflict_note_cn", "时间冲突"}, {"suggested_decision", "keep_and_adapt"}, {"resp_id", "r-1"},
             {"operation_key", "KEY"}}),
      sends({{"action", "propose_commitment_tradeoff"}, {"resp_title", "遛狗"}, {"new_value_cn", "学琴"},
             {"conflict_note_cn", "时间冲突"}, {"resp_id", nullptr}},
            {{"action", "propose_commitment_tradeoff"}, {"resp_title", "遛狗"}, {"new_value_cn", "学琴"},
             {"conflict_note_cn", "时间冲突"}, {"suggested_decision", "rescale_with_partner"},
             {"operation_key", "KEY"}}),
      // resp_id is checked before everything else.
      refuses({{"action", "propose_commitment_tradeoff"}, {"resp_id", 7}}, "INVALID_FIELDS"),
      refuses({{"action", "propose_commitment_tradeoff"}, {"resp_title", "遛狗"}, {"new_value_cn", "学琴"},
               {"conflict_note_cn", runes(321)}, {"suggested_decision", "x"}},
              "MISSING_REQUIRED_FIELDS"),
      refuses({{"action", "propose_commitment_tradeoff"}, {"resp_title", "遛狗"}, {"new_value_cn", "学琴"},
               {"conflict_note_cn", "c"}, {"suggested_decision", ""}},
              "INVALID_SUGGESTED_DECISION"),
      refuses({{"action", "propose_commitment_tradeoff"}, {"resp_title", "遛狗"}, {"new_value_cn", "学琴"},
               {"conflict_note_cn", "c"}, {"suggested_decision", 1}},
              "INVALID_SUGGESTED_DECISION"),
      refuses({{"action", "register_skill_release"}}, "FORBIDDEN_PARTNER_ACTION", 403),
      refuses({{"action", "Offer_Low_Cost_Option"}, {"domain", "d"}, {"option_title", "t"}},
              "FORBIDDEN_PARTNER_ACTION", 403),
  });
}

// The order of checks is part of what is tested, since a request with two faults has to give a
// stable code. For an audio note the title and duration come first, then the format, and the hash
// before the shared flag: FLAC with a source_kind of 1 gives INVALID_AUDIO_FORMAT, and a bad hash
// with shared as "yes" gives INVALID_SHA256_HEX.
TEST(DeepCrossmodalActions, EachActionSendsItsFieldsOrItsCode) {
  // The object form of a swatch. Its empty hex makes color the source, which is trimmed and put in
  // upper case, so " #a1b2c3 " arrives as "#A1B2C3"; the label is checked for its type but not
  // sent. In the row using it the swatch stands between two equal colours, and both of those are
  // kept.
  const Json swatchObject{{"hex", ""}, {"color", " #a1b2c3 "}, {"label", "海"}};
  // Limits here come in pairs or with a near miss: three swatches pass and four fail, a page of
  // "12" becomes the number 12 while 0 and 100001 are refused, and a duration of 0.4 is too short.
  // An audio note without format, kind or flag gets voice_memo, ambient_memo and shared as true. A
  // missing title is reported before the type of the image is looked at.
  checkRows(v02CrossmodalRoute(), {
      sends({{"action", "try_color_swatches"}, {"swatches", {"#a1b2c3"}}},
            {{"action", "try_color_swatches"}, {"swatches", {"#A1B2C3"}}, {"operation_key", "KEY"}}),
      sends({{"action", "try_color_swatches"}, {"swatches", {"#000000", swatchObject, "#000000"}}, {"note_cn", "晚"}},
            {{"action", "try_color_swatches"}, {"swatches", {"#000000", "#A1B2C3", "#000000"}}, {"note_cn", "晚"},
             {"operation_key", "KEY"}}),
      refuses({{"action", "try_color_swatches"}, {"swatches", {"#000000", "#000000", "#000000", "#000000"}}},
              "INVALID_SWATCHES"),
      refuses({{"action", "try_color_swatches"}, {"swatches", Json::array()}}, "INVALID_SWATCHES"),
      refuses({{"action", "try_color_swatches"}, {"swatches", "#000000"}}, "INVALID_SWATCHES"),
      refuses({{"action", "try_color_swatches"}, {"swatches", {"#abc"}}}, "INVALID_SWATCH_HEX"),
      // The first bad element decides.
      refuses({{"action", "try_color_swatches"}, {"swatches", {"#abc", 5}}}, "INVALID_SWATCH_HEX"),
      refuses({{"action", "try_color_swatches"}, {"swatches", {5, "#abc"}}}, "INVALID_SWATCHES"),
      refuses({{"action", "try_color_swatches"}, {"swatches", {{{"hex", "#000000"}, {"label", 3}}}}},
              "INVALID_SWATCH_LABEL"),
      refuses({{"action", "try_color_swatches"}, {"swatches", {{{"hex", "#00000"}, {"label", 3}}}}},
              "INVALID_SWATCH_HEX"),
      sends({{"action", "analyze_image_palette"}, {"title", "港口"}, {"image_base64", " data:image/png;base64, " + kPng + " "},
             {"work_id", "w-1"}},
            {{"action", "analyze_image_palette"}, {"title", "港口"}, {"image_base64", kPng}, {"work_id", "w-1"},
             {"share_with_room", true}, {"operation_key", "KEY"}}),
      // A marker in upper case keeps the prefix, and a prefix is no base64.
      refuses({{"action", "analyze_image_palette"}, {"title", "港口"}, {"image_base64", "data:image/png;BASE64," + kPng}},
              "INVALID_IMAGE_BASE64"),
      // Only a raster image whose header declares a photo's worth of pixels goes.
      refuses({{"action", "analyze_image_palette"}, {"title", "港口"}, {"image_base64", kSvgWithScript}},
              "UNSUPPORTED_IMAGE_TYPE"),
      refuses({{"action", "analyze_image_palette"}, {"title", "港口"}, {"image_base64", "<svg onload=\"alert(1)\"/>"}},
              "INVALID_IMAGE_BASE64"),
      refuses({{"action", "analyze_image_palette"}, {"title", "港口"}, {"image_base64", "QUJD"}},
              "UNSUPPORTED_IMAGE_TYPE"),
      refuses({{"action", "analyze_image_palette"}, {"title", "港口"}, {"image_base64", kPng60000Square}},
              "IMAGE_TOO_MANY_PIXELS"),
      sends({{"action", "analyze_image_palette"}, {"title", "港口"}, {"image_base64", kPng8000x6500}},
            {{"action", "analyze_image_palette"}, {"title", "港口"}, {"image_base64", kPng8000x6500},
             {"share_with_room", true}, {"operation_key", "KEY"}}),
      refuses({{"action", "analyze_image_palette"}, {"title", "港口"}, {"image_base64", kPng8000x6501}},
              "IMAGE_TOO_MANY_PIXELS"),
      // An album photo does not excuse a bad image beside it.
      refuses({{"action", "analyze_image_palette"}, {"title", "港口"}, {"album_id", "harbor"},
               {"image_base64", kSvgWithScript}},
              "UNSUPPORTED_IMAGE_TYPE"),
      sends({{"action", "analyze_image_palette"}, {"title", "港口"}, {"album_id", " harbor.dusk:01 "}},
            {{"action", "analyze_image_palette"}, {"title", "港口"}, {"album_id", "harbor.dusk:01"},
             {"share_with_room", true}, {"operation_key", "KEY"}}),
      refuses({{"action", "analyze_image_palette"}, {"title", "港口"}, {"album_id", "a..b"}}, "INVALID_ALBUM_ID"),
      refuses({{"action", "analyze_image_palette"}, {"title", "港口"}, {"album_id", "-x"}}, "INVALID_ALBUM_ID"),
      // The album id is checked before the title is required.
      refuses({{"action", "analyze_image_palette"}, {"album_id", "a..b"}}, "INVALID_ALBUM_ID"),
      refuses({{"action", "analyze_image_palette"}, {"title", "港口"}}, "MISSING_REQUIRED_FIELDS"),
      refuses({{"action", "analyze_image_palette"}, {"title", "港口"}, {"image_base64", 5}},
              "MISSING_REQUIRED_FIELDS"),
      refuses({{"action", "analyze_image_palette"}, {"image_base64", "QUJD"}}, "MISSING_REQUIRED_FIELDS"),
      sends({{"action", "clear_color_trial_pad"}, {"swatches", {"#000000"}}},
            {{"action", "clear_color_trial_pad"}, {"operation_key", "KEY"}}),
      sends({{"action", "mark_reading_uncertain"}, {"book_title", "海边"}, {"passage_hint", "第三段"}, {"page", "12"},
             {"state", "open"}},
            {{"action", "mark_reading_uncertain"}, {"book_title", "海边"}, {"passage_hint", "第三段"}, {"page", 12},
             {"state", "open"}, {"operation_key", "KEY"}}),
      refuses({{"action", "mark_reading_uncertain"}, {"book_title", "海边"}, {"passage_hint", "p"}, {"page", 0}},
              "MISSING_OR_INVALID_READING_FIELDS"),
      refuses({{"action", "mark_reading_uncertain"}, {"book_title", "海边"}, {"passage_hint", "p"}, {"page", 100001}},
              "MISSING_OR_INVALID_READING_FIELDS"),
      refuses({{"action", "mark_reading_uncertain"}, {"book_title", "海边"}, {"passage_hint", "p"}, {"page", 1.5}},
              "MISSING_OR_INVALID_READING_FIELDS"),
      refuses({{"action", "mark_reading_uncertain"}, {"book_title", "海边"}, {"passage_hint", "p"}, {"page", true}},
              "MISSING_OR_INVALID_READING_FIELDS"),
      refuses({{"action", "mark_reading_uncertain"}, {"book_title", "海边"}, {"passage_hint", "p"}},
              "MISSING_OR_INVALID_READING_FIELDS"),
      sends({{"action", "curate_shared_collection"}, {"title", "贝壳"}, {"source_kind", " Photo "},
             {"status", "RESTING"}},
            {{"action", "curate_shared_collection"}, {"title", "贝壳"}, {"source_kind", "photo"}, {"status", "resting"},
             {"operation_key", "KEY"}}),
      refuses({{"action", "curate_shared_collection"}, {"source_kind", "Photo"}}, "MISSING_REQUIRED_FIELDS"),
      // A text of the wrong type wins over the missing item, which wins over the kind.
      refuses({{"action", "curate_shared_collection"}, {"note_cn", 1}, {"source_kind", 1}}, "INVALID_FIELDS"),
      refuses({{"action", "curate_shared_collection"}, {"source_kind", 1}}, "MISSING_REQUIRED_FIELDS"),
      refuses({{"action", "curate_shared_collection"}, {"item_id", "i"}, {"source_kind", ""}}, "INVALID_SOURCE_KIND"),
      refuses({{"action", "curate_shared_collection"}, {"item_id", "i"}, {"status", 2}}, "INVALID_COLLECTION_STATUS"),
      sends({{"action", "ingest_audio_note"}, {"title_cn", "海浪"}, {"duration_seconds", "12.5"},
             {"sha256_hex", " " + std::string(64, 'A') + " "}, {"transcript_cn", ""}},
            {{"action", "ingest_audio_note"}, {"title_cn", "海浪"}, {"duration_seconds", 12.5},
             {"audio_format", "voice_memo"}, {"source_kind", "ambient_memo"}, {"sha256_hex", std::string(64, 'a')},
             {"shared", true}, {"operation_key", "KEY"}}),
      sends({{"action", "ingest_audio_note"}, {"title_cn", "海浪"}, {"duration_seconds", 600}, {"audio_format", " M4A "},
             {"source_kind", ""}, {"sha256_hex", " "}, {"shared", false}, {"audio_base64", "AAAA"}},
            {{"action", "ingest_audio_note"}, {"title_cn", "海浪"}, {"duration_seconds", 600}, {"audio_format", "m4a"},
             {"source_kind", "ambient_memo"}, {"shared", false}, {"operation_key", "KEY"}}),
      refuses({{"action", "ingest_audio_note"}, {"title_cn", "海浪"}, {"duration_seconds", 0.4}},
              "MISSING_REQUIRED_FIELDS"),
      refuses({{"action", "ingest_audio_note"}, {"title_cn", runes(81)}, {"duration_seconds", 3}, {"audio_format", 1}},
              "MISSING_REQUIRED_FIELDS"),
      refuses({{"action", "ingest_audio_note"}, {"title_cn", "海浪"}, {"duration_seconds", 3}, {"audio_format", "FLAC"},
               {"source_kind", 1}},
              "INVALID_AUDIO_FORMAT"),
      refuses({{"action", "ingest_audio_note"}, {"title_cn", "海浪"}, {"duration_seconds", 3}, {"source_kind", "radio"}},
              "INVALID_SOURCE_KIND"),
      refuses({{"action", "ingest_audio_note"}, {"title_cn", "海浪"}, {"duration_seconds", 3}, {"sha256_hex", "abc"},
               {"shared", "yes"}},
              "INVALID_SHA256_HEX"),
      refuses({{"action", "ingest_audio_note"}, {"title_cn", "海浪"}, {"duration_seconds", 3}, {"shared", "yes"}},
              "INVALID_FIELDS"),
      refuses({{"action", "ingest_audio_note"}, {"title_cn", "海浪"}, {"duration_seconds", 3}, {"transcript_cn", 1}},
              "INVALID_FIELDS"),
      refuses({{"action", "place_memory_cue"}, {"swatches", {"#000000"}}}, "FORBIDDEN_PARTNER_ACTION", 403),
  });
}

// Works on v02CleanImageBase64 directly, to check both its result and what it leaves in the
// request. The "data:" scheme is recognised in either case and only at the start; the base64
// marker only in lower case. If either fails to match, the text comes back with its prefix.
TEST(DeepCrossmodalActions, TheImageTextIsTakenNotCopied) {
  // The last three rows fix where the length limit applies. A text of exactly kV02ImageTextCap
  // bytes passes, and so does one with the 13 bytes of "data:;base64," in front, so the limit is
  // measured after the prefix is removed. One byte more gives an empty result.
  const struct {
    Json value;
    // Empty stands for all outcomes without an image: a value that is not a string, a prefix
    // followed only by blanks, and a text over the limit.
    std::string text;
  } cases[] = {
      {" data:image/jpeg;base64,\n/9j/ ", "/9j/"},
      {"DATA:image/png;base64,QUJD", "QUJD"},
      {"data:image/png;BASE64,QUJD", "data:image/png;BASE64,QUJD"},
      {"xdata:;base64,QUJD", "xdata:;base64,QUJD"},
      {std::string("QU\0JD", 5), "QUJD"},
      {"data:image/png;base64,  ", ""},
      {Json::array({"QUJD"}), ""},
      {std::string(kV02ImageTextCap, 'A'), std::string(kV02ImageTextCap, 'A')},
      {"data:;base64," + std::string(kV02ImageTextCap, 'A'), std::string(kV02ImageTextCap, 'A')},
      {std::string(kV02ImageTextCap + 1, 'A'), ""},
  };
  for (const auto& c : cases) {
    // The call changes its argument and the table is const, so each case works on a copy.
    Json value = c.value;
    // Read before the call, which empties the string. A value that is not a string gets 0, because
    // get_ref would throw on it.
    const std::string::size_type size = value.is_string() ? value.get_ref<const std::string&>().size() : 0;
    EXPECT_EQ(v02CleanImageBase64(value), c.text) << size;
    // The array case is left out: the promise to empty the value holds only for strings.
    if (value.is_string()) {
      // This holds for the over-long text too, whose result is empty: it is removed from the
      // request even though it is not used. The value stays a string, since it equals "" and not
      // null.
      EXPECT_EQ(value, "") << "the request's text was moved out";
    }
  }
}

// The route's requests carry many kinds of value, and the rows show how far each is adapted: the
// budget scale "40" becomes the number 40 and the mode goes to upper case, but flags must be real
// booleans, so "no", "yes" and 1 are refused. A false flag is a given value and is sent; it does
// not count as missing.
TEST(DeepRuntimeActions, EachActionSendsItsFieldsOrItsCode) {
  // The ids s0 to s34 followed by s0 to s4 again, which is more than the 32 the payload may hold.
  std::vector<std::string> forty;
  for (int i = 0; i < 40; ++i) forty.push_back("s" + std::to_string(i % 35));
  // The expected result is s0 to s31. The repeated ids all lie behind the cut, so this list tests
  // only the cut; the removal of duplicates is tested by the text with two a's, which comes out as
  // a, b, c.
  std::vector<std::string> firstThirtyTwo(forty.begin(), forty.begin() + 32);
  // Ranges are tested at their edges: a daily cap of 6 passes and 7 fails, a cooldown of "30"
  // passes and 29 fails. With both wrong the cap is reported, and a flag of the wrong type is
  // reported before the cap. Blank values differ by field: a blank lease_id is left out, while an
  // empty quiet hour is refused.
  checkRows(v02RuntimeMigrationRoute(), {
      sends({{"action", "coalesce_probe"}, {"family", "晨间"}, {"summary_cn", "合并"}, {"is_control", false}},
            {{"action", "coalesce_probe"}, {"family", "晨间"}, {"summary_cn", "合并"}, {"is_control", false},
             {"operation_key", "KEY"}}),
      refuses({{"action", "coalesce_probe"}, {"family", "晨间"}, {"summary_cn", "合并"}, {"is_control", "no"}},
              "INVALID_IS_CONTROL"),
      refuses({{"action", "coalesce_probe"}, {"summary_cn", "合并"}, {"is_control", "no"}}, "MISSING_REQUIRED_FIELDS"),
      sends({{"action", "set_budget_mode"}, {"mode", " low_budget_conservation "}, {"budget_scale_pct", "40"}},
            {{"action", "set_budget_mode"}, {"mode", "LOW_BUDGET_CONSERVATION"}, {"budget_scale_pct", 40},
             {"operation_key", "KEY"}}),
      refuses({{"action", "set_budget_mode"}, {"mode", "NORMAL"}, {"budget_scale_pct", 0}}, "INVALID_BUDGET_SCALE_PCT"),
      refuses({{"action", "set_budget_mode"}, {"budget_scale_pct", 0}}, "INVALID_BUDGET_MODE"),
      refuses({{"action", "set_budget_mode"}, {"mode", "SLEEP"}}, "INVALID_BUDGET_MODE"),
      sends({{"action", "record_carrier_check"}, {"model_id", ""}, {"new_model", " m-2 "}, {"preview_available", true}},
            {{"action", "record_carrier_check"}, {"model_id", "m-2"}, {"preview_available", true},
             {"operation_key", "KEY"}}),
      sends({{"action", "record_carrier_check"}, {"model_id", "m-1"}, {"new_model", "m-2"}, {"carrier_name", "本地"}},
            {{"action", "record_carrier_check"}, {"model_id", "m-1"}, {"new_model", "m-1"}, {"carrier_name", "本地"},
             {"operation_key", "KEY"}},
            true),
      refuses({{"action", "record_carrier_check"}, {"new_model", 5}, {"preview_available", 1}}, "MISSING_MODEL_ID"),
      refuses({{"action", "record_carrier_check"}, {"model_id", "m"}, {"preview_available", 1}},
              "INVALID_PREVIEW_AVAILABLE"),
      sends({{"action", "pack_selective_suitcase"}, {"profile_mode", " Selective_Practice "},
             {"keep_skill_ids", "a\xEF\xBC\x8C" "b\xEF\xBC\x9B" "a\nc,, ;"}},
            {{"action", "pack_selective_suitcase"}, {"profile_mode", "selective_practice"},
             {"keep_skill_ids", {"a", "b", "c"}}, {"operation_key", "KEY"}}),
      sends({{"action", "pack_selective_suitcase"}, {"profile_mode", "full_practice"}, {"keep_skill_ids", forty}},
            {{"action", "pack_selective_suitcase"}, {"profile_mode", "full_practice"},
             {"keep_skill_ids", firstThirtyTwo}, {"operation_key", "KEY"}}),
      sends({{"action", "pack_selective_suitcase"}, {"profile_mode", "records_only"}, {"keep_skill_ids", {" ", ""}}},
            {{"action", "pack_selective_suitcase"}, {"profile_mode", "records_only"}, {"operation_key", "KEY"}}),
      refuses({{"action", "pack_selective_suitcase"}, {"profile_mode", "records_only"}, {"keep_skill_ids", {1}}},
              "INVALID_KEEP_SKILL_IDS"),
      refuses({{"action", "pack_selective_suitcase"}, {"profile_mode", "records_only"}, {"keep_skill_ids", 3}},
              "INVALID_KEEP_SKILL_IDS"),
      refuses({{"action", "pack_selective_suitcase"}, {"keep_skill_ids", {1}}}, "INVALID_PROFILE_MODE"),
      sends({{"action", "log_partner_taste_observation"}, {"domain", "茶"}, {"observation_cn", "喜欢淡的"}},
            {{"action", "log_partner_taste_observation"}, {"domain", "茶"}, {"observation_cn", "喜欢淡的"},
             {"operation_key", "KEY"}}),
      refuses({{"action", "log_partner_taste_observation"}, {"domain", "茶"}, {"observation_cn", runes(361)}},
              "MISSING_REQUIRED_FIELDS"),
      sends({{"action", "start_model_preference_recheck"}},
            {{"action", "start_model_preference_recheck"}, {"operation_key", "KEY"}}),
      refuses({{"action", "start_model_preference_recheck"}, {"to_model_id", 1}}, "INVALID_FIELDS"),
      refuses({{"action", "request_skill_migration_recheck"}, {"note_cn", 1}}, "INVALID_FIELDS"),
      refuses({{"action", "request_skill_migration_recheck"}, {"scope_key", "s"}}, "MISSING_REQUIRED_FIELDS"),
      sends({{"action", "record_preference_recheck_answer"}, {"recheck_id", "r"}, {"item_id", "i"},
             {"post_switch_answer_cn", "一样"}, {"alignment", " kept_new_preference "}, {"finalize", true}},
            {{"action", "record_preference_recheck_answer"}, {"recheck_id", "r"}, {"item_id", "i"},
             {"post_switch_answer_cn", "一样"}, {"alignment", "KEPT_NEW_PREFERENCE"}, {"finalize", true},
             {"operation_key", "KEY"}}),
      refuses({{"action", "record_preference_recheck_answer"}, {"recheck_id", "r"}, {"item_id", "i"},
               {"post_switch_answer_cn", "一样"}, {"finalize", 1}},
              "MISSING_REQUIRED_FIELDS"),
      refuses({{"action", "record_preference_recheck_answer"}, {"recheck_id", "r"}, {"item_id", "i"},
               {"post_switch_answer_cn", "一样"}, {"alignment", ""}},
              "INVALID_ALIGNMENT"),
      refuses({{"action", "record_preference_recheck_answer"}, {"recheck_id", "r"}, {"item_id", "i"},
               {"post_switch_answer_cn", "一样"}, {"alignment", "aligned"}, {"finalize", "yes"}},
              "INVALID_FINALIZE"),
      sends({{"action", "prepare_dignified_retirement"}, {"reason_cn", "累了"}},
            {{"action", "prepare_dignified_retirement"}, {"reason_cn", "累了"}, {"operation_key", "KEY"}}),
      sends({{"action", "confirm_dignified_retirement"}, {"confirmation_phrase", " " + runes(120) + " "}},
            {{"action", "confirm_dignified_retirement"}, {"confirmation_phrase", runes(120)},
             {"operation_key", "KEY"}}),
      refuses({{"action", "confirm_dignified_retirement"}, {"confirmation_phrase", runes(121)}},
              "MISSING_CONFIRMATION_PHRASE"),
      refuses({{"action", "confirm_dignified_retirement"}, {"confirmation_phrase", "好"}, {"farewell_note_cn", 1}},
              "INVALID_FIELDS"),
      sends({{"action", "cancel_dignified_retirement"}, {"reason_cn", "再想想"}},
            {{"action", "cancel_dignified_retirement"}, {"operation_key", "KEY"}}),
      sends({{"action", "revoke_representation_lease"}, {"scope", "calendar"}, {"lease_id", "  "}},
            {{"action", "revoke_representation_lease"}, {"scope", "calendar"}, {"operation_key", "KEY"}}),
      sends({{"action", "revoke_representation_lease"}, {"scope", "calendar"}, {"lease_id", "lease-1"}},
            {{"action", "revoke_representation_lease"}, {"scope", "calendar"}, {"lease_id", "lease-1"},
             {"operation_key", "KEY"}}),
      refuses({{"action", "revoke_representation_lease"}, {"scope", "calendar"}, {"lease_id", "lease..1"}},
              "INVALID_FIELDS"),
      refuses({{"action", "revoke_representation_lease"}, {"scope", "calendar"}, {"lease_id", 1}}, "INVALID_FIELDS"),
      refuses({{"action", "revoke_representation_lease"}, {"scope", "../x"}, {"lease_id", 1}},
              "MISSING_REQUIRED_FIELDS"),
      refuses({{"action", "configure_proactive_outbound"}}, "MISSING_REQUIRED_FIELDS"),
      refuses({{"action", "configure_proactive_outbound"}, {"enabled", nullptr}}, "MISSING_REQUIRED_FIELDS"),
      sends({{"action", "configure_proactive_outbound"}, {"enabled", false}},
            {{"action", "configure_proactive_outbound"}, {"enabled", false}, {"operation_key", "KEY"}}),
      sends({{"action", "configure_proactive_outbound"}, {"quiet_start_hm", " 23:00 "}, {"quiet_end_hm", "07:00"},
             {"daily_cap", 6}, {"min_cooldown_minutes", "30"}},
            {{"action", "configure_proactive_outbound"}, {"quiet_start_hm", "23:00"}, {"quiet_end_hm", "07:00"},
             {"daily_cap", 6}, {"min_cooldown_minutes", 30}, {"operation_key", "KEY"}}),
      refuses({{"action", "configure_proactive_outbound"}, {"quiet_start_hm", "7:00"}}, "INVALID_QUIET_HOURS"),
      refuses({{"action", "configure_proactive_outbound"}, {"quiet_end_hm", ""}}, "INVALID_QUIET_HOURS"),
      refuses({{"action", "configure_proactive_outbound"}, {"quiet_end_hm", 700}}, "INVALID_QUIET_HOURS"),
      refuses({{"action", "configure_proactive_outbound"}, {"daily_cap", 7}, {"min_cooldown_minutes", 29}},
              "INVALID_DAILY_CAP"),
      refuses({{"action", "configure_proactive_outbound"}, {"min_cooldown_minutes", 29}}, "INVALID_COOLDOWN_MINUTES"),
      refuses({{"action", "configure_proactive_outbound"}, {"enabled", "yes"}, {"daily_cap", 7}}, "INVALID_FIELDS"),
      sends({{"action", "acknowledge_or_cancel_proactive_message"}, {"message_id", "pm-1"}, {"decision", " Cancel "}},
            {{"action", "acknowledge_or_cancel_proactive_message"}, {"message_id", "pm-1"}, {"decision", "cancel"},
             {"operation_key", "KEY"}}),
      refuses({{"action", "acknowledge_or_cancel_proactive_message"}, {"message_id", "pm-1"}}, "INVALID_DECISION"),
      refuses({{"action", "acknowledge_or_cancel_proactive_message"}, {"decision", "cancel"}},
              "MISSING_REQUIRED_FIELDS"),
      refuses({{"action", "record_skill_execution_outcome"}}, "FORBIDDEN_PARTNER_ACTION", 403),
  });
}

// Calls v02KeepSkillIDs directly, so that its three outcomes can be told apart: ids, no ids, and a
// refusal. Through the route the second shows only as a field that is left out.
TEST(DeepRuntimeActions, SkillIDsInBothForms) {
  // All 40 ids are different here, so only the limit of 32 can shorten the list.
  std::vector<std::string> many;
  for (int i = 0; i < 40; ++i) many.push_back("k" + std::to_string(i));
  std::string manyText;
  // The comma after the last id leaves an empty piece at the end of the text. The same 40 ids are
  // thus given as an array and as text, and both forms must stop at the same 32.
  for (const std::string& id : many) manyText += id + ",";
  const std::vector<std::string> first32(many.begin(), many.begin() + 32);
  const struct {
    // A null here stands for a field that is absent from the request, see the loop below.
    Json value;
    // No value means that the input is refused, which the route reports as INVALID_KEEP_SKILL_IDS;
    // an empty list means that nothing was chosen and is no error. An id that is too long is cut
    // rather than refused: 81 characters give 80.
    std::optional<std::vector<std::string>> ids;
  } cases[] = {
      {nullptr, std::vector<std::string>{}},
      {"", std::vector<std::string>{}},
      {" a ; b\n", std::vector<std::string>{"a", "b"}},
      {Json::array({runes(81)}), std::vector<std::string>{runes(80)}},
      {Json(many), first32},
      {manyText, first32},
      // Only the first 32 elements are examined: a bad 33rd is never seen.
      {[&] {
         // Parentheses turn the vector into an array of 32 elements. With braces the library may
         // take it as a list holding one array, and the number 1 would then be the second element
         // and not the 33rd.
         Json list(first32);
         // A number among the first 32 would refuse the whole list, as the {1} of the route's rows
         // does.
         list.push_back(1);
         return list;
       }(),
       first32},
      {Json::array({"a", nullptr}), std::nullopt},
      {Json::object(), std::nullopt},
      {true, std::nullopt},
  };
  // The null case is passed as a null pointer, the function's form for a missing field. A JSON
  // null inside an array is another matter and is refused.
  for (const auto& c : cases) EXPECT_EQ(v02KeepSkillIDs(c.value.is_null() ? nullptr : &c.value), c.ids) << c.value;
  // The builder is asked for an action that the route does accept but this builder does not
  // handle. It has to refuse rather than return an empty payload, and the body is empty because
  // the action alone decides.
  const DeepBuild other = buildV02RuntimeClosurePayload("coalesce_probe", Json::object());
  ASSERT_TRUE(std::holds_alternative<PartnerRefusal>(other));
  // The extra parentheses are needed: without them the comma between the braces would split the
  // refusal into two arguments of the macro.
  EXPECT_EQ(std::get<PartnerRefusal>(other), (PartnerRefusal{.status = 403, .reason = "FORBIDDEN_PARTNER_ACTION"}));
}

// Only the rationale, material and contribution actions expect a minted operation key. The others
// expect none at all, even when the page sent one, as the first row does. Identity is set by the
// route and not taken from the request: an author_id of "subject" goes out as "partner" and
// is_simulated as false.
TEST(DeepCommonGroundActions, EachActionSendsItsFieldsOrItsCode) {
  // Gives the null a readable name in the row whose request names an object but no spot, summary
  // or state, and so has nothing to fall back to.
  const Json noFallback = nullptr;
  // A missing, empty or null action is treated as partner_clarify. Its fallback depends on what
  // the request holds: a summary for an item gives revise_shared_plan, a spot for an object gives
  // resolve_unseen_move_with_partner and wins when both are present, and a delivery state for an
  // item gives advance_communication_receipt. A state that is not given becomes AGREED in the
  // payload.
  checkRows(v02CommonGroundRoute(), {
      clarifies({{"item_id", "u-1"}, {"revised_summary", "改到周日"}, {"operation_key", "page"}},
                {{"action", "partner_clarify"}, {"item_id", "u-1"}, {"revised_summary", "改到周日"},
                 {"delivery_state", "AGREED"}},
                {{"action", "revise_shared_plan"}, {"item_id", "u-1"}, {"revised_summary", "改到周日"}}),
      clarifies({{"action", ""}, {"object_id", "o-1"}, {"new_spot", "窗台"}, {"item_id", "u-1"},
                 {"clarification", "c"}},
                {{"action", "partner_clarify"}, {"object_id", "o-1"}, {"partner_told_spot", "窗台"}, {"item_id", "u-1"},
                 {"revised_summary", "c"}, {"delivery_state", "AGREED"}},
                {{"action", "resolve_unseen_move_with_partner"}, {"object_id", "o-1"}, {"partner_told_spot", "窗台"}}),
      clarifies({{"action", "partner_clarify"}, {"item_id", "u-1"}, {"delivery_state", " seen "}, {"note", "好"}},
                {{"action", "partner_clarify"}, {"item_id", "u-1"}, {"delivery_state", "SEEN"}, {"note", "好"}},
                {{"action", "advance_communication_receipt"}, {"item_id", "u-1"}, {"delivery_state", "SEEN"}}),
      clarifies({{"object_id", "o-1"}}, {{"action", "partner_clarify"}, {"object_id", "o-1"}, {"delivery_state", "AGREED"}},
                noFallback),
      refuses({{"action", nullptr}, {"revised_summary", "s"}}, "MISSING_REQUIRED_FIELDS"),
      sends({{"action", "revise_shared_plan"}, {"item_id", "u-1"}, {"revised_summary", "s"}, {"clarification", "c"}},
            {{"action", "revise_shared_plan"}, {"item_id", "u-1"}, {"revised_summary", "s"}}),
      refuses({{"action", "revise_shared_plan"}, {"item_id", "u-1"}, {"clarification", "c"}}, "MISSING_REQUIRED_FIELDS"),
      sends({{"action", "advance_communication_receipt"}, {"item_id", "u-1"}},
            {{"action", "advance_communication_receipt"}, {"item_id", "u-1"}, {"delivery_state", "AGREED"}}),
      sends({{"action", "resolve_unseen_move_with_partner"}, {"object_id", "o-1"}, {"spot", "门口"}},
            {{"action", "resolve_unseen_move_with_partner"}, {"object_id", "o-1"}, {"partner_told_spot", "门口"}}),
      refuses({{"action", "resolve_unseen_move_with_partner"}, {"object_id", "o-1"}, {"new_spot", "门口"}},
              "MISSING_REQUIRED_FIELDS"),
      sends({{"action", "revise_own_decision_rationale"}, {"actor_side", "partner"}, {"side", ""},
             {"subject_rationale_cn", " "}, {"decision_id", "d-1"}, {"new_rationale_cn", "近"}},
            {{"action", "revise_own_decision_rationale"}, {"decision_id", "d-1"}, {"new_rationale_cn", "近"},
             {"actor_side", "partner"}, {"operation_key", "KEY"}}),
      refuses({{"action", "revise_own_decision_rationale"}, {"actor_side", "subject"}}, "FORBIDDEN_PARTNER_ACTION", 403),
      refuses({{"action", "revise_own_decision_rationale"}, {"side", 1}, {"decision_id", "d-1"}}, "INVALID_FIELDS"),
      // The first finding decides: the owner flag comes before the bad side, a bad side before a later one.
      refuses({{"action", "revise_own_decision_rationale"}, {"side", 1}, {"owner_only", true}},
              "FORBIDDEN_PARTNER_ACTION", 403),
      refuses({{"action", "revise_own_decision_rationale"}, {"actor_side", " Partner "}, {"side", 1}, {"role", "subject"}},
              "INVALID_FIELDS"),
      refuses({{"action", "revise_own_decision_rationale"}, {"owner_rationale", 0}}, "FORBIDDEN_PARTNER_ACTION", 403),
      refuses({{"action", "revise_own_decision_rationale"}, {"decision_id", "d-1"}}, "MISSING_REQUIRED_FIELDS"),
      sends({{"action", "supply_missed_moment_material"}, {"moment_id", "mm-1"}, {"material_note_cn", "照片"},
             {"material_ref", runes(161)}},
            {{"action", "supply_missed_moment_material"}, {"moment_id", "mm-1"}, {"material_note_cn", "照片"},
             {"material_ref", runes(160)}, {"actor_side", "partner"}, {"operation_key", "KEY"}}),
      refuses({{"action", "supply_missed_moment_material"}, {"moment_id", "mm-1"}, {"material_note_cn", "照片"},
               {"material_ref", 1}},
              "INVALID_FIELDS"),
      sends({{"action", "submit_async_coauthor_contribution"}, {"work_ref", "w-1"}, {"diff_summary_cn", "加了结尾"},
             {"contrib_id", "c-1"}, {"author_label_cn", "小满"}, {"author_id", "subject"}, {"is_simulated", true}},
            {{"action", "submit_async_coauthor_contribution"}, {"work_ref", "w-1"}, {"diff_summary_cn", "加了结尾"},
             {"contrib_id", "c-1"}, {"author_label_cn", "小满"}, {"author_id", "partner"}, {"is_simulated", false},
             {"actor_side", "partner"}, {"operation_key", "KEY"}}),
      refuses({{"action", "submit_async_coauthor_contribution"}, {"work_ref", "w-1"}, {"diff_summary_cn", "d"},
               {"author_label_cn", 1}},
              "INVALID_FIELDS"),
      refuses({{"action", "place_memory_cue"}}, "FORBIDDEN_PARTNER_ACTION", 403),
      refuses({{"action", "register_skill_release"}}, "FORBIDDEN_PARTNER_ACTION", 403),
  });
}

// Stands apart from the table because checkRows can replace only a minted operation_key; a second
// generated value could not be written into an exact expected payload.
TEST(DeepCommonGroundActions, AContributionWithoutAnIdGetsAFreshOne) {
  // The id and the label are present but blank, which has to count as missing: both must be filled
  // in, not sent as blanks.
  Json body{{"action", "submit_async_coauthor_contribution"}, {"work_ref", "w-1"}, {"diff_summary_cn", "d"},
            {"contrib_id", " "}, {"author_label_cn", "\t"}};
  // If the request were refused, std::get would throw and so fail the test; the checks below would
  // have nothing to read.
  const DeepPost post = std::get<DeepPost>(v02DeepUpstreamRequest(v02CommonGroundRoute(), body, DeepCall{}));
  // Reading with at makes a missing contrib_id an exception, so the test cannot go on with an
  // empty id.
  const std::string id = post.payload.at("contrib_id");
  EXPECT_TRUE(std::regex_match(id, std::regex("contrib-[0-9]{13}-[0-9a-f]{20}"))) << id;
  EXPECT_EQ(post.payload.at("author_label_cn"), "我");
  // Both values are generated for the same request, so this makes sure that one is not simply used
  // for the other.
  EXPECT_NE(post.payload.at("operation_key"), id);
}

}  // namespace
}  // namespace velkin
