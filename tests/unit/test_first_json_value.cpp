// Reading a body's first JSON value into a record, the rest of the body ignored.
#include "common/record_decode.h"
#include "server/request_helpers.h"
#include "support/fake_reply_writer.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

TEST(FirstJSONValue, DecodesTheFirstValueAndIgnoresTheRest) {
  // Unclosed brackets, 200 deep; the row that uses them adds as many closing ones, so it is
  // refused for its depth and not for being incomplete.
  std::string deep;
  for (int i = 0; i < 200; ++i) deep += "[";
  // The text around the name takes 11 bytes, 9 before and 2 after, so the body is exactly 65536
  // bytes long.
  const std::string atCap = R"({"name":")" + std::string(65536 - 11, 'x') + R"("})";
  ASSERT_EQ(atCap.size(), 65536u);
  const struct {
    const char* name;
    std::string body;
    // Zero selects the default cap of 65536 bytes.
    std::int64_t limit;
    bool accepted;
    // Compared only for accepted rows; a refused body may already have filled in some fields.
    std::string wantName;
    bool tooLarge = false;  // the transport stopped reading at the cap
  } cases[] = {
      {"one object", R"({"name":"小满","pronoun":"她"})", 0, true, "小满"},
      {"white space around", " \n{\"NAME\":\"a\"}\n", 0, true, "a"},
      {"a second object ignored", R"({"name":"a"}{"name":"b"})", 0, true, "a"},
      {"stray text ignored", R"({"name":"a"} trailing <garbage>)", 0, true, "a"},
      {"broken text after the object ignored", "{\"name\":\"a\"}{\"x\":\xff", 0, true, "a"},
      {"the last duplicate wins", R"({"name":"a","name":"b"})", 0, true, "b"},
      {"null leaves the record", "null {", 0, true, "keep"},
      {"empty body", "", 0, false, "keep"},
      {"blank body", " \r\n", 0, false, "keep"},
      {"an array", R"([{"name":"a"}])", 0, false, "keep"},
      {"a string", R"("name")", 0, false, "keep"},
      {"a number", "12", 0, false, "keep"},
      {"unfinished object", R"({"name":"a")", 0, false, "keep"},
      {"a field of the wrong type", R"({"name":5})", 0, false, "keep"},
      {"nested too deeply", "{\"name\":\"a\",\"x\":" + deep + std::string(200, ']') + "}", 0, false, "a"},
      {"exactly at the default cap", atCap, 0, true, std::string(65536 - 11, 'x')},
      {"one byte over the default cap", atCap + " ", 0, false, "keep"},
      {"over a small cap", R"({"name":"a"})", 5, false, "keep"},
      {"cut off by the transport", R"({"name":"a"})", 0, false, "keep", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeReplyWriter w;
    Request r;
    r.body = c.body;
    r.bodyTooLarge = c.tooLarge;
    // A preset value makes an untouched record visible: a JSON null is accepted yet leaves "keep"
    // in place.
    std::string name = "keep";
    std::string pronoun;
    RecordFields fields;
    fields.add("name", name).add("pronoun", pronoun);
    EXPECT_EQ(decodeFirstJSONValue(w, r, c.limit, fields), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(name, c.wantName);
    }
    // Decoding itself sends no reply, even on failure, so answering a refused body is left to the
    // caller.
    EXPECT_FALSE(w.replied());
    // Over the cap means either that the transport stopped reading or that the body is longer than
    // the limit: 65536 bytes still pass, 65537 do not. Other refusals, such as broken JSON, leave
    // the header unset.
    const bool overCap = c.tooLarge || c.body.size() > static_cast<std::size_t>(c.limit > 0 ? c.limit : 65536);
    EXPECT_EQ(w.header("Connection"), overCap ? "close" : "") << "an over-cap body's connection is not reused";
  }
}

// A stream-read route decodes what lies within its cap: the transport keeps cap + 1 bytes of a
// longer body, and only the first cap of them count.
TEST(FirstJSONValue, OverCapBodiesReadWithinTheCapWhenAsked) {
  constexpr std::int64_t kCap = 32;
  const std::string object = R"({"name":"a"})";
  // 51 bytes in all, so the cut falls inside the string and its closing quote is lost.
  const std::string cutString = R"({"name":")" + std::string(40, 'x') + "\"}";
  const struct {
    const char* name;
    // Cut rows hold 33 bytes for a cap of 32. The row ending at the cap has 21 + 11 = 32 bytes of
    // object and then an x, which must be ignored.
    std::string body;  // as the transport hands it over (at most cap + 1 bytes when cut)
    bool tooLarge;
    bool accepted;
  } cases[] = {
      {"object first, padding after the cap", (object + std::string(64, ' ')).substr(0, kCap + 1), true, true},
      {"object ending exactly at the cap", R"({"name":")" + std::string(kCap - 11, 'y') + "\"}x", true, true},
      {"string cut by the cap", cutString.substr(0, kCap + 1), true, false},
      {"an over-cap array", ("[" + std::string(64, '1')).substr(0, kCap + 1), true, false},
      {"an over-cap empty-looking body", std::string(kCap + 1, ' '), true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeReplyWriter w;
    Request r;
    r.body = c.body;
    r.bodyTooLarge = c.tooLarge;
    std::string name = "keep";
    RecordFields fields;
    fields.add("name", name);
    EXPECT_EQ(decodeFirstJSONValue(w, r, kCap, fields, WrongType::failsDecode, OverCapBody::readsWithinCap),
              c.accepted);
    // Accepting the start of an over-cap body does not make its connection reusable, so the header
    // is set for accepted and refused rows alike.
    EXPECT_EQ(w.header("Connection"), "close");
    // The same request goes to a fresh writer without the option, which shows that reading within
    // the cap has to be asked for.
    FakeReplyWriter refusing;
    EXPECT_FALSE(decodeFirstJSONValue(refusing, r, kCap, fields)) << "refused without the option";
  }
}

}  // namespace
}  // namespace velkin
