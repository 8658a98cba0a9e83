// The partner's slow-letter requests: one table of (body -> the request rebuilt for the day
// service, or the code of the check that refuses it).
#include "features/drawers/slow_letter_request.h"
#include "features/drawers/window_keepsake_routes.h"

#include "common/text.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

// Pins down both directions of a slow-letter write. Going out, rebuildSlowLetterRequest turns a
// partner's body into a fresh request or an error code; coming back, slowLetterWriteReply turns
// the day service's answer into a status and a body fit for the partner. Inputs and expected
// values are JSON literals parsed here, so the comparisons are between values and not between
// spellings. The tests share no state and call no service: answers are built by hand as PhoneReply
// values. Each failure in a table loop prints the case name.
Json doc(const char* text) { return Json::parse(text); }

// The table also fixes the order of the checks: an author_side is refused as INVALID_FIELDS even
// beside an action that does not exist, so that check comes before the action is looked up.
// Members with exact names count, while "Title" or " ACTION " are passed over without an error.
// For a save, draft_id and delay_hours may be null but hold no value; a post ignores a title and
// leaves it out of what is sent.
TEST(SlowLetterRequest, BodiesAreCheckedAndRebuilt) {
  // 123 characters as written, over the limit of 120. The run of two newlines and two spaces
  // collapses to one space, so the title passes only if the length is measured after collapsing.
  const std::string title120 = std::string(60, 'a') + "\n\n  " + std::string(59, 'b');  // 60 + 1 + 59
  // Four characters over the 96 an id may have. An id this long is refused as if it were missing,
  // not cut to fit as an operation key is.
  const std::string long96 = std::string(100, 'k');
  const struct {
    const char* name;
    Json body;
    const char* sent;  // the rebuilt request; nullptr when refused
    // Left empty, this marks a case that must be accepted; the loop branches on it and not on
    // sent.
    const char* code = "";
  } cases[] = {
      {"save: title defaults to empty, no postmark",
       doc(R"({"action":"save_slow_letter_draft","body":" 海边的风 ","operation_key":"ui-slowsave-1"})"),
       R"({"action":"save_slow_letter_draft","operation_key":"ui-slowsave-1","title":"","body":"海边的风"})"},
      {"save: every field, texts normalised",
       doc(R"({"action":"save_slow_letter_draft","title":" 给你 \r\n 的信 ","body":"a\r\nb\rc\u0000\n ","postmark_place":" 雾汀 ",
               "draft_id":null,"delay_hours":null,"operation_key":"k"})"),
       R"({"action":"save_slow_letter_draft","operation_key":"k","title":"给你 的信","body":"a\nb\nc","postmark_place":"雾汀"})"},
      {"save: a body of white space, U+3000 included",
       doc(R"({"action":"save_slow_letter_draft","body":" \n\t\u3000\r\n"})"), nullptr, "INVALID_BODY"},
      {"save: no body", doc(R"({"action":"save_slow_letter_draft","title":"t"})"), nullptr, "INVALID_BODY"},
      {"save: a body over 1,000 characters",
       Json{{"action", "save_slow_letter_draft"}, {"body", std::string(1001, 'x')}}, nullptr, "INVALID_BODY"},
      {"save: 121 characters of title",
       Json{{"action", "save_slow_letter_draft"}, {"body", "b"}, {"title", std::string(121, 'x')}}, nullptr,
       "INVALID_TITLE"},
      {"save: a title that collapses to 120 characters",
       Json{{"action", "save_slow_letter_draft"}, {"body", "b"}, {"title", title120}, {"operation_key", "k"}},
       nullptr},  // checked below: sent with the collapsed title
      {"save: a title that is no string", doc(R"({"action":"save_slow_letter_draft","body":"b","title":7})"), nullptr,
       "INVALID_TITLE"},
      {"save: 81 characters of postmark",
       Json{{"action", "save_slow_letter_draft"}, {"body", "b"}, {"postmark_place", std::string(81, 'p')}}, nullptr,
       "INVALID_POSTMARK_PLACE"},
      {"save: a draft id", doc(R"({"action":"save_slow_letter_draft","body":"b","draft_id":"d1"})"), nullptr,
       "INVALID_FIELDS"},
      {"save: a delay", doc(R"({"action":"save_slow_letter_draft","body":"b","delay_hours":24})"), nullptr,
       "INVALID_FIELDS"},
      {"save: a member spelled Title passes and is not read",
       doc(R"({"action":"save_slow_letter_draft","body":"b","Title":"ignored","operation_key":"k"})"),
       R"({"action":"save_slow_letter_draft","operation_key":"k","title":"","body":"b"})"},
      {"an author side, whatever the action", doc(R"({"action":"nonsense","author_side":"partner"})"), nullptr,
       "INVALID_FIELDS"},
      {"a cooling time", doc(R"({"action":"save_slow_letter_draft","body":"b","cools_until":1})"), nullptr,
       "INVALID_FIELDS"},
      {"a blank action", doc(R"({"action":"  ","body":"b"})"), nullptr, "MISSING_ACTION"},
      {"an action that is no string, no op", doc(R"({"action":3})"), nullptr, "MISSING_ACTION"},
      {"a member spelled ' ACTION ' is not read", doc(R"({" ACTION ":"save_slow_letter_draft","body":"b"})"), nullptr,
       "MISSING_ACTION"},
      {"an unknown action", doc(R"({"op":"burn_letter"})"), nullptr, "UNKNOWN_ACTION"},
      {"a blank action gives way to op, in any case",
       doc(R"({"action":"","op":" Discard_SLOW_letter_Draft ","draft_id":" d1 ","operation_key":"k"})"),
       R"({"action":"discard_slow_letter_draft","operation_key":"k","draft_id":"d1"})"},
      {"discard without an id", doc(R"({"action":"discard_slow_letter_draft","draft_id":"  "})"), nullptr,
       "MISSING_DRAFT_ID"},
      {"revise: only the id", doc(R"({"action":"revise_slow_letter_draft","draft_id":"d1"})"), nullptr,
       "MISSING_REQUIRED_FIELDS"},
      {"revise: an empty postmark is sent",
       doc(R"({"action":"revise_slow_letter_draft","draft_id":"d1","postmark_place":"","operation_key":"k"})"),
       R"({"action":"revise_slow_letter_draft","operation_key":"k","draft_id":"d1","postmark_place":""})"},
      {"revise: a present body must not be empty",
       doc(R"({"action":"revise_slow_letter_draft","draft_id":"d1","body":" "})"), nullptr, "INVALID_BODY"},
      {"revise: a delay", doc(R"({"action":"revise_slow_letter_draft","draft_id":"d1","title":"t","delay_hours":1})"),
       nullptr, "INVALID_FIELDS"},
      {"revise: an id over 96 characters", Json{{"action", "revise_slow_letter_draft"}, {"draft_id", long96}, {"title", "t"}},
       nullptr, "MISSING_DRAFT_ID"},
      {"post: a delay as text",
       doc(R"({"action":"post_drafted_slow_letter","draft_id":"d1","delay_hours":"24","operation_key":"k"})"),
       R"({"action":"post_drafted_slow_letter","operation_key":"k","draft_id":"d1","delay_hours":24})"},
      {"post: a null delay is not sent",
       doc(R"({"action":"post_drafted_slow_letter","draft_id":"d1","delay_hours":null,"title":"x","operation_key":"k"})"),
       R"({"action":"post_drafted_slow_letter","operation_key":"k","draft_id":"d1"})"},
      {"post: no id", doc(R"({"action":"post_drafted_slow_letter","delay_hours":2})"), nullptr, "MISSING_DRAFT_ID"},
  };
  for (const auto& c : cases) {
    const Result<Json> got = rebuildSlowLetterRequest(c.body);
    if (std::string_view(c.code).empty()) {
      // Must be an ASSERT, since *got is read next. It ends the whole test at the first unexpected
      // refusal, so later cases do not run; the refusal branch below carries on instead.
      ASSERT_TRUE(got.ok()) << c.name << ": " << got.error();
      if (c.sent) {
        EXPECT_EQ(*got, doc(c.sent)) << c.name;
      }
    } else {
      EXPECT_FALSE(got.ok()) << c.name;
      if (!got.ok()) {
        EXPECT_EQ(got.error(), c.code) << c.name;
      }
    }
  }

  // Repeats the title120 case to look at the title itself, which the table only required to be
  // accepted.
  const Result<Json> collapsed = rebuildSlowLetterRequest(
      Json{{"action", "save_slow_letter_draft"}, {"body", "b"}, {"title", title120}});
  ASSERT_TRUE(collapsed.ok());
  EXPECT_EQ(runeCount((*collapsed)["title"].get<std::string>()), 120u);
}

// 0 and 169 lie one step outside the range. The others fail on form: 1.5 is no whole number, true
// does not pass for 1, and "1e2" is refused although it would read as 100, while plain digits such
// as "24" are accepted as text in the table above.
TEST(SlowLetterRequest, DelaysOutsideOneToOneSixtyEightAreRefused) {
  for (const Json& delay : {Json(0), Json(169), Json(1.5), Json(true), Json("1e2"), Json::array()}) {
    const Result<Json> got =
        rebuildSlowLetterRequest(Json{{"action", "post_drafted_slow_letter"}, {"draft_id", "d"}, {"delay_hours", delay}});
    EXPECT_FALSE(got.ok()) << delay.dump();
    if (!got.ok()) {
      EXPECT_EQ(got.error(), "INVALID_DELAY_HOURS") << delay.dump();
    }
  }
}

TEST(SlowLetterRequest, TheOperationKeyIsThePartnersOwnOrMinted) {
  // Takes the body by value so that it can add the action and id that a discard needs to pass. The
  // result is dereferenced unchecked, so give it only members that a discard accepts.
  const auto keyOf = [](Json body) {
    body["action"] = "discard_slow_letter_draft";
    body["draft_id"] = "d";
    return (*rebuildSlowLetterRequest(body))["operation_key"].get<std::string>();
  };
  // A long key is shortened to its first 96 characters, not refused.
  EXPECT_EQ(keyOf({{"operation_key", std::string(100, 'k')}}), std::string(96, 'k'));
  // A blank key, like the number below, counts as no key. The minted one carries the action's name
  // after a fixed prefix; only that much is compared.
  EXPECT_TRUE(keyOf({{"operation_key", "  "}}).starts_with("desk-wk-discard_slow_letter_draft-"));
  EXPECT_TRUE(keyOf({{"operation_key", 42}}).starts_with("desk-wk-discard_slow_letter_draft-"));
}

TEST(SlowLetterRequest, DraftTextNormaliser) {
  const Json number = 3;
  // With collapsing on, each run of white space, U+3000 and line breaks included, becomes one
  // space: "a b c", 5 characters. With it off, the ends are still trimmed and \r\n becomes \n, but
  // the inner spaces stay.
  const Json text = "  a\u3000\u3000b\r\nc  ";
  // A null pointer stands for a member that is not in the body, which differs from one present
  // with the wrong type.
  EXPECT_EQ(normaliseDraftText(nullptr, 10, true).present, false);
  const DraftText wrong = normaliseDraftText(&number, 10, true);
  EXPECT_TRUE(wrong.present && !wrong.valid);
  EXPECT_EQ(normaliseDraftText(&text, 10, true).text, "a b c");
  EXPECT_EQ(normaliseDraftText(&text, 10, false).text, "a\u3000\u3000b\nc");
  // The limit is inclusive and applies to the normalised text: 5 characters fail at 4 and pass at
  // 5.
  EXPECT_FALSE(normaliseDraftText(&text, 4, true).valid);
  EXPECT_TRUE(normaliseDraftText(&text, 5, true).valid);
}

TEST(SlowLetterRequest, TheDayServicesAnswersMapped) {
  // Expected for a 404, for no answer and for a body that is no object alike, each time with
  // status 200, so the partner gets a readable refusal and not a transport error.
  const Json notDeployed = doc(R"({"ok":false,"supported":false,"reason_code":"WINDOW_KEEPSAKE_API_NOT_DEPLOYED",
                                   "reason":"当前运行环境尚未启用慢信草稿接口"})");
  const auto answer = [](int status, const char* body) { return PhoneReply{doc(body), status, std::nullopt}; };
  const struct {
    const char* name;
    PhoneReply got;
    // The status passed on to the partner: 403 is kept, while 409 becomes 200 with ok false in the
    // body.
    int status;
    Json reply;
  } cases[] = {
      {"404, even with ok true", answer(404, R"({"ok":true})"), 200, notDeployed},
      {"no answer", PhoneReply{std::nullopt, 0, "connection refused"}, 200, notDeployed},
      {"no object", PhoneReply{std::nullopt, 200, std::nullopt}, 200, notDeployed},
      {"accepted: the partner's drafts only",
       answer(200, R"({"ok":true,"status":"saved","draft":{"draft_id":"d","author_side":" Partner "},
                       "own_slow_letter_drafts":[{"draft_id":"d","author_side":"partner","mood":"m"},{"draft_id":"h","author_side":"her"}],
                       "data":{"own_slow_letter_drafts":{"d":1},"subject_slow_letter_drafts":[1],"Subject_Draft_Count":1,
                               " total_draft_count":2,"count":1}})"),
       200,
       doc(R"({"ok":true,"status":"saved","draft":{"draft_id":"d","author_side":" Partner "},
               "own_slow_letter_drafts":[{"draft_id":"d","author_side":"partner"}],
               "data":{"own_slow_letter_drafts":[],"count":1,"view":"partner_default"}})")},
      {"accepted: the companion's draft and a data list left out",
       answer(200, R"({"ok":true,"draft":{"draft_id":"h","author_side":"subject"},"data":[1]})"), 200,
       doc(R"({"ok":true,"status":null})")},
      {"403 with a code only", answer(403, R"({"ok":false,"reason_code":"SLOW_LETTER_STILL_COOLING"})"), 403,
       doc(R"({"ok":false,"reason":"SLOW_LETTER_STILL_COOLING","reason_code":"SLOW_LETTER_STILL_COOLING"})")},
      {"409 with an error and a blank reason", answer(409, R"({"ok":false,"error":"DRAFT_GONE","reason":""})"), 200,
       doc(R"({"ok":false,"reason":"DRAFT_GONE","reason_code":"DRAFT_GONE"})")},
      {"a reason sentence with the code", answer(200, R"({"ok":false,"reason_code":"FULL","reason":"信封盒满了"})"), 200,
       doc(R"({"ok":false,"reason":"信封盒满了","reason_code":"FULL"})")},
      {"ok as text, nothing else", answer(200, R"({"ok":"true","error":""})"), 200,
       doc(R"({"ok":false,"reason":"SLOW_LETTER_DRAFT_REJECTED","reason_code":""})")},
  };
  // Accepted answers are filtered: author_side is matched without regard to case or outer spaces,
  // other authors' drafts go, and so do mood and the subject and total counts. A list of drafts
  // that arrives as an object becomes []. In refusals a blank reason falls back to the code, taken
  // from reason_code or else error, and then to SLOW_LETTER_DRAFT_REJECTED. The text "true" does
  // not count as ok.
  for (const auto& c : cases) {
    const SlowLetterReply got = slowLetterWriteReply(c.got);
    EXPECT_EQ(got.status, c.status) << c.name;
    EXPECT_EQ(got.body, c.reply) << c.name;
  }
}

}  // namespace
}  // namespace velkin
