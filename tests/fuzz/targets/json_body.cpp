// Request bodies: the body readers of the routes (decodeJSONObjectBody into a document and into a
// record through its field list; decodeFirstJSONValue, which reads the first value only), the
// JSON parsers under them with their nesting limit, and the reply writer that sends documents and
// outside text back.
//
// Holds: a body is taken only when it is one JSON object within the nesting limit; the readers
// agree on that; the first-value reader takes an object or null and reads an object the same with
// anything after it; a record that decoded, written out and decoded again, is the same record; a
// parsed document written out parses back to itself; a reply is valid UTF-8 and one JSON value
// whatever bytes it carries.
#include "fuzz_target.h"

#include "common/json.h"
#include "common/record_decode.h"
#include "common/text.h"
#include "server/request_helpers.h"
#include "support/fake_reply_writer.h"

#include <map>
#include <optional>
#include <vector>

namespace velkin {
namespace {

// One field of every kind the record decoder supports.
struct EveryKind {
  std::string text;
  bool flag = false;
  int small = 0;
  std::int64_t wide = 0;
  double real = 0;
  Json any;
  std::optional<std::string> maybe;
  std::vector<std::string> list;
  std::map<std::string, std::string> names;
  std::map<std::string, std::vector<std::string>> groups;

  bool operator==(const EveryKind&) const = default;
};

void bindFields(RecordFields& fields, EveryKind& r) {
  fields.add("text", r.text)
      .add("flag", r.flag)
      .add("small", r.small)
      .add("wide", r.wide)
      .add("real", r.real)
      .add("any", r.any)
      .add("maybe", r.maybe)
      .add("list", r.list)
      .add("names", r.names)
      .add("groups", r.groups);
}

Request withBody(std::string_view body) {
  Request r;
  r.method = "POST";
  r.path = "/api/x";
  r.body = std::string(body);
  return r;
}

void checkDocumentBody(std::string_view input) {
  const Request r = withBody(input);
  const bool blank = trimSpace(input).empty();
  for (const bool allowEmpty : {false, true}) {
    FakeReplyWriter w;
    Json doc = "untouched";
    const bool taken = decodeJSONObjectBody(w, r, 0, allowEmpty, &doc);
    FUZZ_CHECK(!w.replied(), "the body reader wrote a reply for {}", fuzz::excerpt(input));
    if (blank) {
      FUZZ_CHECK(taken == allowEmpty && doc == "untouched", "blank body: taken {}", taken);
      continue;
    }
    if (!taken) continue;
    FUZZ_CHECK(doc.is_object(), "a body that is no object was taken: {}", fuzz::excerpt(input));
    FUZZ_CHECK(fuzz::depthOf(doc) <= kMaxJsonDepth, "a body nested {} deep was taken", fuzz::depthOf(doc));
  }
}

// A record that decoded, written out and decoded again, is the same record.
void checkRoundTrip(const EveryKind& rec) {
  const std::string written = dumpJson(recordJson(rec));
  EveryKind again;
  FUZZ_CHECK(decodeRecord(written, again).ok(), "the record's own JSON does not decode: {}", fuzz::excerpt(written));
  FUZZ_CHECK(again == rec, "the record changed on its way through JSON: {}", fuzz::excerpt(written));
}

void checkRecordBody(std::string_view input) {
  const Request r = withBody(input);
  FakeReplyWriter w;
  EveryKind rec;
  RecordFields fields;
  bindFields(fields, rec);
  if (!decodeJSONObjectBody(w, r, 0, false, fields)) return;
  Json doc;
  FakeReplyWriter w2;
  FUZZ_CHECK(decodeJSONObjectBody(w2, r, 0, false, &doc), "the record reader took a body the document reader refused: {}",
             fuzz::excerpt(input));
  checkRoundTrip(rec);
}

// The first-value reader: whatever follows a whole object does not change what is read.
void checkFirstValue(std::string_view input) {
  const Result<JsonMembers> first = parseFirstObjectMembers(input);
  const Result<JsonMembers> whole = parseObjectMembers(input);
  if (whole.ok()) {
    FUZZ_CHECK(first.ok() && *first == *whole, "the first value of a whole object {} reads otherwise",
               fuzz::excerpt(input));
    for (const std::string_view after : {" x", "}", "{\"a\":", "\xff", "[1]"}) {
      const Result<JsonMembers> followed = parseFirstObjectMembers(std::string(input).append(after));
      FUZZ_CHECK(followed.ok() && *followed == *whole, "{} after {} changes what is read", fuzz::excerpt(after),
                 fuzz::excerpt(input));
    }
  }
  if (!first.ok()) return;
  for (const auto& [key, value] : *first) {
    FUZZ_CHECK(fuzz::depthOf(value) < kMaxJsonDepth, "a member nested {} deep was read", fuzz::depthOf(value));
  }
  const Request r = withBody(input);
  FakeReplyWriter w;
  EveryKind rec;
  RecordFields fields;
  bindFields(fields, rec);
  if (!decodeFirstJSONValue(w, r, 0, fields)) return;
  FUZZ_CHECK(!w.replied(), "the first-value reader wrote a reply");
  checkRoundTrip(rec);
}

void checkParser(std::string_view input) {
  const Result<Json> parsed = parseJson(input);
  const Result<JsonMembers> members = parseObjectMembers(input);
  const bool isObject = parsed.ok() && parsed->is_object();
  FUZZ_CHECK(members.ok() == isObject, "the two parsers disagree (members {}, document {})", members.ok(), parsed.ok());
  if (!parsed.ok()) return;
  FUZZ_CHECK(fuzz::depthOf(*parsed) <= kMaxJsonDepth, "a document nested {} deep parsed", fuzz::depthOf(*parsed));
  if (isObject) FUZZ_CHECK(members->size() >= parsed->size(), "members lost: {}", members->size());

  const std::string written = dumpJson(*parsed);
  const Result<Json> again = parseJson(written);
  FUZZ_CHECK(again.ok() && *again == *parsed, "a parsed document does not survive writing: {}", fuzz::excerpt(written));
}

// A reply carrying outside bytes (an upstream error, a file's text) stays valid JSON.
void checkReply(std::string_view input) {
  FakeReplyWriter w;
  writeJSON(w, 200, Json{{"ok", false}, {"reason", std::string(input)}});
  FUZZ_CHECK(isValidUTF8(w.body), "a reply is not valid UTF-8 for {}", fuzz::excerpt(input));
  FUZZ_CHECK(!w.body.empty() && w.body.back() == '\n', "a reply does not end with its line feed");
  const Result<Json> reply = parseJson(w.body);
  FUZZ_CHECK(reply.ok() && reply->is_object(), "a reply does not parse: {}", fuzz::excerpt(w.body));
  if (isValidUTF8(input)) {
    FUZZ_CHECK(jsonString(*reply, "reason") == input, "valid text changed in a reply: {}", fuzz::excerpt(input));
  }
}

}  // namespace
}  // namespace velkin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = velkin::fuzz::asText(data, size);
  velkin::checkDocumentBody(input);
  velkin::checkRecordBody(input);
  velkin::checkFirstValue(input);
  velkin::checkParser(input);
  velkin::checkReply(input);
  return 0;
}
