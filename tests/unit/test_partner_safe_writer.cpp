// The partner-safe writer: whichever way a handler writes its JSON reply, the companion's private
// members and subject-only entries do not get past it; other replies pass untouched.
#include "living/kit/day_document.h"
#include "living/kit/partner_safe_writer.h"
#include "server/request_helpers.h"
#include "support/fake_reply_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <stdexcept>

namespace velkin {
namespace {

// Holds one of each kind the walk has to drop: a private member at the top, another nested in
// data, and a list entry whose scope is subject_only. What may remain is ok, data.keep and the
// entry with id 2.
constexpr std::string_view kHostileText =
    R"({"ok":true,"private_note":"p","data":{"raw_text":"r","keep":1,"entries":[{"scope":"subject_only","t":"s"},{"id":2}]}})";

// The type is set before send, because the partner-safe writer judges a reply by the Content-Type
// it carries when the body arrives.
void sendText(ReplyWriter& w, std::string_view type, std::string_view text) {
  w.setHeader("Content-Type", std::string(type));
  w.send(200, std::string(text));
}

TEST(PartnerSafeWriter, EveryWayOfWritingJSONIsWalked) {
  const Json hostile = Json::parse(kHostileText);
  // The marked entry leaves no gap or null behind: entries shrinks from two elements to one.
  const Json walked = {{"ok", true}, {"data", {{"keep", 1}, {"entries", Json::array({{{"id", 2}}})}}}};
  const struct {
    const char* name;
    // Takes the base ReplyWriter, so a case writes as a handler would, without knowing that a
    // partner-safe writer stands in front.
    std::function<void(ReplyWriter&)> write;
  } cases[] = {
      {"writeJSON", [&](ReplyWriter& w) { writeJSON(w, 200, hostile); }},
      {"writeJSON of an ordered document", [&](ReplyWriter& w) { writeJSON(w, 200, OrderedJson::parse(kHostileText)); }},
      {"writePartnerV07JSON", [&](ReplyWriter& w) { writePartnerV07JSON(w, 200, hostile); }},
      {"a day-service document passed on as it came", [&](ReplyWriter& w) { writeDayDocumentAsIs(w, 200, hostile); }},
      {"a JSON text sent by hand", [](ReplyWriter& w) { sendText(w, "application/json; charset=utf-8", kHostileText); }},
      {"a JSON type in capitals", [](ReplyWriter& w) { sendText(w, " Application/JSON", kHostileText); }},
      {"static JSON bytes",
       [](ReplyWriter& w) {
         w.setHeader("Content-Type", "application/json");
         w.sendStatic(200, kHostileText);
       }},
  };
  for (const auto& c : cases) {
    // Each case gets its own pair of writers, so a status or body left by an earlier case cannot
    // satisfy the checks below.
    FakeReplyWriter out;
    PartnerSafeReplyWriter safe(out);
    c.write(safe);
    EXPECT_EQ(out.status, 200) << c.name;
    // The hand-sent texts carry no line end of their own, so this one shows that the body was
    // written anew after the walk.
    EXPECT_TRUE(out.body.ends_with("\n")) << c.name;
    // Compared as parsed values, since member order and spacing may differ between the ways of
    // writing.
    EXPECT_EQ(Json::parse(out.body), walked) << c.name;
  }
}

// A day-service document is no JSON value to the writers: passing one on whole takes the door,
// which walks it even on a writer that is not partner-safe.
template <class Document>
concept WrittenAsJSON = requires(ReplyWriter& w, const Document& doc) {
  writeJSON(w, 200, doc);
} || requires(ReplyWriter& w, const Document& doc) {
  writePartnerV07JSON(w, 200, doc);
} || requires(PartnerSafeReplyWriter& w, const Document& doc) {
  w.sendJSON(200, doc);
} || requires(const Document& doc) { dumpJson(doc); };

// The positive control: if the expressions in the concept stopped compiling for everything, the
// negated assertion below would hold for no good reason.
static_assert(WrittenAsJSON<Json>);
// Fails the build as soon as one of the four calls accepts a DayDocument, including through an
// implicit conversion.
static_assert(!WrittenAsJSON<DayDocument>);

TEST(PartnerSafeWriter, TheDayDocumentDoorWalksOnABareWriter) {
  FakeReplyWriter out;
  // Status 202 rather than 200 shows that the caller's status is passed on and not a fixed one.
  writeDayDocumentAsIs(out, 202, Json::parse(kHostileText));
  EXPECT_EQ(out.status, 202);
  EXPECT_EQ(out.header("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(Json::parse(out.body),
            (Json{{"ok", true}, {"data", {{"keep", 1}, {"entries", Json::array({{{"id", 2}}})}}}}));
}

TEST(PartnerSafeWriter, TheOrderOfAHandWrittenReplyStays) {
  FakeReplyWriter out;
  PartnerSafeReplyWriter safe(out);
  // Json sorts its members by name, so z standing before a shows that the text is walked in an
  // order-keeping document.
  sendText(safe, "application/json", R"({"z":1,"secret_x":2,"a":2})");
  EXPECT_EQ(out.body, "{\"z\":1,\"a\":2}\n");
  // The handler's own type stays as it was set; no charset is added.
  EXPECT_EQ(out.header("Content-Type"), "application/json");
}

TEST(PartnerSafeWriter, OtherRepliesPassUntouched) {
  // The body is the same JSON text in each round, so the type alone decides. The script type also
  // begins with application/ and the last type is empty.
  for (const char* type : {"text/plain; charset=utf-8", "application/javascript; charset=utf-8", ""}) {
    FakeReplyWriter out;
    PartnerSafeReplyWriter safe(out);
    sendText(safe, type, kHostileText);
    EXPECT_EQ(out.body, kHostileText) << type;
  }
  FakeReplyWriter empty;
  PartnerSafeReplyWriter safe(empty);
  // Parsing an empty text would fail and turn into the 500 of the next test, so emptiness has to
  // be dealt with before the parse.
  sendText(safe, "application/json", "");
  EXPECT_EQ(empty.status, 200) << "an empty body has nothing to walk";
  EXPECT_EQ(empty.body, "");
}

TEST(PartnerSafeWriter, NothingUnwalkedGetsOut) {
  FakeReplyWriter broken;
  PartnerSafeReplyWriter safe(broken);
  // The closing brace is absent, so the parse fails and there is no document to walk.
  sendText(safe, "application/json", R"({"private_note":"p")");
  // The handler asked for 200. The error reply takes the place of both its status and its text.
  EXPECT_EQ(broken.status, 500) << "a JSON text that does not parse";
  EXPECT_EQ(Json::parse(broken.body), (Json{{"ok", false}, {"reason", "internal error"}}));

  FakeReplyWriter streamed;
  PartnerSafeReplyWriter refusing(streamed);
  // Streamed chunks cannot be walked as one document, so the call throws before anything reaches
  // the inner writer.
  EXPECT_THROW(refusing.stream(200, [](StreamSink&) {}), std::logic_error);
  EXPECT_FALSE(streamed.replied());
}

TEST(PartnerSafeWriter, ARouteKeepsOnlyItsOwnNames) {
  static constexpr std::array<std::string_view, 1> kKept = {"operation_key"};
  FakeReplyWriter out;
  PartnerSafeReplyWriter safe(out, kKept);
  // The kept name sits inside a list element, so the route's exception reaches below the top
  // level, while secret_y beside it still goes.
  writeJSON(safe, 200, Json{{"items", Json::array({{{"operation_key", "k"}, {"secret_y", "s"}}})}});
  EXPECT_EQ(Json::parse(out.body), (Json{{"items", Json::array({{{"operation_key", "k"}}})}}));
  EXPECT_EQ(out.header("Cache-Control"), "no-store");

  FakeReplyWriter lan;
  // The wrapper returns a handler, called here at once with a bare writer. The name kept by the
  // route above is dropped here, leaving an empty object.
  partnerSafeLanHandler([](const Request&, ReplyWriter& w) { writeJSON(w, 200, Json{{"operation_key", "k"}}); })(
      Request{}, lan);
  EXPECT_EQ(Json::parse(lan.body), Json::object()) << "the phone's routes keep nothing";
}

}  // namespace
}  // namespace velkin
