// The partner-proxy kit: the validators as tables of their edge cases, and the upstream-result
// writer as one table from a phone-API outcome to the reply.
#include "living/kit/partner_envelope.h"
#include "living/kit/proxy_kit.h"
#include "support/fake_reply_writer.h"

#include <gtest/gtest.h>

#include <limits>

namespace velkin {
namespace {

// An ID has 1 to 200 bytes. Two dots in a row are refused anywhere, and so is a lone dot, yet a
// single leading or trailing dot passes. A percent sign is refused, so an escaped slash such as
// "%2F" does not get through.
TEST(ProxyKit, ValidProtoID) {
  const struct {
    // A std::string, because the NUL case needs an explicit length of 3; a plain literal would end
    // at the NUL.
    std::string id;
    bool valid;
  } cases[] = {
      {"desk:item_01.v2", true},
      {".hidden", true},
      {"-x", true},
      {std::string(200, 'a'), true},
      {std::string(201, 'a'), false},
      {"", false},
      {"a..b", false},
      {"..", false},
      {".", false},  // a path segment that path cleaning removes
      {"a.", true},
      {"a/b", false},
      {"a b", false},
      {" a", false},  // taken as given, not trimmed
      {"a\tb", false},
      {"id%2F", false},
      {"一", false},
      {std::string("a\0b", 3), false},
  };
  for (const auto& c : cases) EXPECT_EQ(validProtoID(c.id), c.valid) << "id: " << c.id;
}

// The order is: remove NULs, trim, then cut. Trimming " \0 ab " first would stop at the NUL and
// leave a space before "ab" once the NUL was gone. The limit counts characters, so 2 keeps both
// "春" and "夏", which take three bytes each in UTF-8. A limit of zero or less gives empty text.
TEST(ProxyKit, V04TruncateRunesCountsCharacters) {
  const struct {
    std::string in;
    int n;
    std::string out;
  } cases[] = {
      {"  春夏秋冬  ", 2, "春夏"},
      {"  春夏秋冬  ", 4, "春夏秋冬"},
      {"  春夏秋冬  ", 10, "春夏秋冬"},
      {std::string("a\0b\0c", 5), 10, "abc"},
      {std::string(" \0 ab ", 6), 10, "ab"},  // NULs go before the trim
      {"ab  cd", 3, "ab "},                      // the cut is not trimmed again
      {"abc", 0, ""},
      {"abc", -1, ""},
      {"   ", 5, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(v04TruncateRunes(c.in, c.n), c.out) << "in: " << c.in << " n: " << c.n;
}

// Numbers lose their fraction toward zero: 2.9 gives 2 and -2.9 gives -2. Text must be a plain
// integer after trimming, so the text "1e3" is refused although the number 1e3 is taken. Booleans
// do not count as 0 or 1.
TEST(ProxyKit, AsInt64ValueAcceptsIntegersTextAndCutFloats) {
  // This is 2^53 - 1; up to it a double holds each integer exactly. The bound applies to JSON
  // numbers in both directions, while text may use the full signed 64-bit range.
  constexpr std::int64_t kMax = 9007199254740991;
  const struct {
    Json value;
    std::optional<std::int64_t> out;
  } cases[] = {
      {42, 42},
      {-42, -42},
      {Json::parse("42.0"), 42},
      {2.9, 2},
      {-2.9, -2},
      {Json::parse("1e3"), 1000},
      {kMax, kMax},
      {-kMax, -kMax},
      {kMax + 1, std::nullopt},
      {-kMax - 1, std::nullopt},
      {std::numeric_limits<std::uint64_t>::max(), std::nullopt},
      {1e300, std::nullopt},
      {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
      {std::numeric_limits<double>::infinity(), std::nullopt},
      {" 17 ", 17},
      {"+7", 7},
      {"-7", -7},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},  // text keeps all 64 bits
      {"9223372036854775808", std::nullopt},
      {"1.5", std::nullopt},
      {"1e3", std::nullopt},
      {"4 2", std::nullopt},
      {"", std::nullopt},
      {"+-1", std::nullopt},
      {true, std::nullopt},
      {nullptr, std::nullopt},
      {Json::array({1}), std::nullopt},
      {Json::object({{"n", 1}}), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(asInt64Value(c.value), c.out) << "value: " << c.value.dump();
}

// Empty text and no value mean different things here: a missing, null or blank action gives "",
// and an action of another type gives nullopt. The key is case-sensitive, so "Action" counts as
// missing.
TEST(ProxyKit, ExtractAction) {
  const std::pair<Json, std::optional<std::string>> cases[] = {
      {Json::object(), ""},
      {{{"action", nullptr}}, ""},
      {{{"action", "  Save Draft "}}, "Save Draft"},
      {{{"action", "   "}}, ""},
      {{{"action", 3}}, std::nullopt},
      {{{"action", Json::array()}}, std::nullopt},
      {{{"Action", "x"}}, ""},
  };
  for (const auto& [body, want] : cases) EXPECT_EQ(v02ExtractAction(body), want) << body.dump();
}

// Unlike asInt64Value, a number with a fraction is refused and not cut: 42.5 gives nothing, while
// 42.0 is accepted as 42. Both bounds are inclusive, so 100 and -100 pass and 101 and -101 do not.
TEST(ProxyKit, StrictIntRange) {
  const struct {
    Json value;
    std::optional<std::int64_t> want;
  } cases[] = {
      {" 42 ", 42},
      {"+7", 7},
      {"-3", -3},
      {42, 42},
      {Json::parse("42.0"), 42},
      {"4 2", std::nullopt},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {true, std::nullopt},
      {nullptr, std::nullopt},
      {42.5, std::nullopt},
      {"1.5", std::nullopt},
      {"1e3", std::nullopt},
      {"1234567890123456789", std::nullopt},   // 19 digits: fits 64 bits, outside the range
      {"9999999999999999999", std::nullopt},   // 19 digits beyond 64 bits
      {Json::parse("1e19"), std::nullopt},
      {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
      {Json::array({1}), std::nullopt},
      {101, std::nullopt},
      {-101, std::nullopt},
      {100, 100},
      {-100, -100},
  };
  for (const auto& c : cases) EXPECT_EQ(v02StrictIntRange(c.value, -100, 100), c.want) << c.value.dump();
  // With the widest range the largest 64-bit value must come back exactly. Going through a double
  // would round it up to 2^63, which no longer fits.
  EXPECT_EQ(v02StrictIntRange("9223372036854775807", INT64_MIN, INT64_MAX), INT64_MAX);
}

// Hexadecimal text needs a binary exponent: "0x1.8p1" is 1.5 * 2 = 3. The two extremes differ:
// "1e-400" is accepted as 0, but "1e400" is refused. The bounds are inclusive, so "1e1" passes at
// exactly 10.
TEST(ProxyKit, StrictFloatRange) {
  const struct {
    Json value;
    std::optional<double> want;
  } cases[] = {
      {"2.5", 2.5},
      {" +2.5 ", 2.5},
      {3, 3.0},
      {Json::parse("-1.25"), -1.25},
      {"1e1", 10.0},
      {".5", 0.5},
      {"0x1.8p1", 3.0},
      {"-0X1P-1", -0.5},
      {"1e-400", 0.0},          // too small to tell from zero
      {"NaN", std::nullopt},
      {"Inf", std::nullopt},
      {"-infinity", std::nullopt},
      {"1e400", std::nullopt},  // beyond the 64-bit range
      {"0x1p99999", std::nullopt},
      {"0x1.8", std::nullopt},  // hexadecimal needs its exponent
      {"0x-1p1", std::nullopt},
      {"0x1p+-3", std::nullopt},  // one sign in the exponent
      {"0x1p", std::nullopt},
      {"--1", std::nullopt},
      {"+-1", std::nullopt},
      {"1,5", std::nullopt},    // never the locale's decimal comma
      {"1e", std::nullopt},
      {"", std::nullopt},
      {true, std::nullopt},
      {nullptr, std::nullopt},
      {Json::object(), std::nullopt},
      {std::numeric_limits<double>::infinity(), std::nullopt},
      {"10.5", std::nullopt},   // out of range
      {"-10.5", std::nullopt},
  };
  // Exact comparison works here because each expected value, such as 2.5 or -1.25, has an exact
  // binary form.
  for (const auto& c : cases) EXPECT_EQ(v02StrictFloatRange(c.value, -10, 10), c.want) << c.value.dump();
}

// The three helpers treat long text differently: v02OptStr cuts it to the limit, while the two v08
// cleaners refuse it. For v02OptStr, nullopt means only that the member has the wrong type;
// missing, null and blank members give "".
TEST(ProxyKit, OptStrAndCleanStrings) {
  const Json body = {{"t", "  春夏秋冬  "}, {"n", 3}, {"z", nullptr}, {"blank", "   "}};
  EXPECT_EQ(v02OptStr(body, "t", 2), "春夏");
  EXPECT_EQ(v02OptStr(body, "missing", 2), "");
  EXPECT_EQ(v02OptStr(body, "z", 2), "");
  EXPECT_EQ(v02OptStr(body, "n", 2), std::nullopt);
  EXPECT_EQ(v02OptStr(body, "blank", 2), "");

  // Lengths are counted in characters after trimming, so " 春夏 " fits a maximum of 2. Blank text is
  // refused even when the minimum is 0.
  const struct {
    Json value;
    int min;
    int max;
    std::optional<std::string> want;
  } required[] = {
      {" 春夏 ", 1, 2, "春夏"}, {"春夏秋", 1, 2, std::nullopt}, {"a", 2, 5, std::nullopt},
      {"   ", 0, 5, std::nullopt}, {7, 1, 5, std::nullopt},   {nullptr, 1, 5, std::nullopt},
  };
  for (const auto& c : required) EXPECT_EQ(v08CleanRequiredStr(c.value, c.min, c.max), c.want) << c.value.dump();

  // Callers must read ok before text: a refused value has present true, ok false and empty text,
  // while null or blank is not present but still ok. A maximum of 0 means no limit, so "abcdef"
  // passes whole.
  const struct {
    Json value;
    int max;
    std::string text;
    bool present;
    bool ok;
  } optional[] = {
      {nullptr, 5, "", false, true},       {"   ", 5, "", false, true},  {" ab ", 5, "ab", true, true},
      {"abcdef", 5, "", true, false},      {"abcdef", 0, "abcdef", true, true},
      {Json::array(), 5, "", true, false}, {4, 5, "", true, false},
  };
  for (const auto& c : optional) {
    const OptionalText got = v08CleanOptionalStr(c.value, c.max);
    EXPECT_EQ(got.text, c.text) << c.value.dump();
    EXPECT_EQ(got.present, c.present) << c.value.dump();
    EXPECT_EQ(got.ok, c.ok) << c.value.dump();
  }
}

// Compared with validProtoID, this trims first and refuses a leading dot or dash: "  padded-1 "
// becomes "padded-1", but ".abc" fails.
TEST(ProxyKit, CleanSafeID) {
  const std::pair<Json, std::optional<std::string>> cases[] = {
      {"desk:item_01.v2", "desk:item_01.v2"},
      {"  padded-1 ", "padded-1"},
      {"a..b", std::nullopt},
      {"-abc", std::nullopt},
      {".abc", std::nullopt},
      {"a/b", std::nullopt},
      {"a b", std::nullopt},
      {std::string(96, 'a'), std::string(96, 'a')},
      {std::string(97, 'a'), std::nullopt},
      {"", std::nullopt},
      {12, std::nullopt},
      {"雾", std::nullopt},
  };
  // The limit of 200 is wide enough that the refusal at 97 characters must come from the
  // function's own bound of 96.
  for (const auto& [value, want] : cases) EXPECT_EQ(v02CleanSafeID(value, 200), want) << value.dump();
  EXPECT_EQ(v02CleanSafeID("abcdef", 5), std::nullopt) << "the caller's limit holds too";
}

// The first key holding non-blank text wins. Here "a" is blank and "b" is a number, so both are
// skipped, "c" is returned trimmed and "d" is not reached. A document that is not an object gives
// "".
TEST(ProxyKit, V05Str) {
  const Json doc = {{"a", "  "}, {"b", 3}, {"c", " third "}, {"d", "fourth"}};
  EXPECT_EQ(v05Str(doc, {"a", "b", "c", "d"}), "third");
  EXPECT_EQ(v05Str(doc, {"a", "missing"}), "");
  EXPECT_EQ(v05Str(nullptr, {"a"}), "");
  EXPECT_EQ(v05Str(Json::array(), {"a"}), "");
}

// A partner's key is trimmed and cut to 96 characters, not refused. The second argument matters
// only when there is no usable key; it then becomes part of the generated one.
TEST(ProxyKit, OperationKeyPassesThePartnersOwnOn) {
  EXPECT_EQ(v04OperationKey({{"operation_key", std::string(100, 'k')}}, "v04nb-x"), std::string(96, 'k'));
  EXPECT_EQ(v04OperationKey({{"operation_key", " ui-1 "}}, "v04nb-x"), "ui-1");
  // Blank text, a number, a missing member and a null body all lead to a generated key.
  for (const Json& body : {Json{{"operation_key", "   "}}, Json{{"operation_key", 5}}, Json::object(), Json()}) {
    const std::string key = v04OperationKey(body, "v04nb-set");
    EXPECT_TRUE(key.starts_with("desk-v04nb-set-")) << key;
    const std::string digits = key.substr(std::string("desk-v04nb-set-").size());
    // Present-day Unix time in nanoseconds has 19 digits, so a clock in seconds (10) or
    // milliseconds (13) would fail here.
    EXPECT_GE(digits.size(), 19u) << "Unix nanoseconds: " << key;
    EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << key;
  }
}

// Hands every key of the object back with "seen" set, to show what the family scrub received.
Json markingScrub(const Json& value) {
  Json out = value;
  // The mark goes on the outermost object only, so its place in an expected body shows which
  // object was handed to the scrub. Nothing is removed here: when operation_key and raw_note
  // vanish in the last case, the writer itself dropped them.
  if (out.is_object()) out["seen"] = true;
  return out;
}

// Unavailability is settled first: a transport error, a 502, no document, or a 404 whose code is
// absent or names a missing route. Otherwise only a boolean false in ok makes a refusal; a missing
// ok or the text "false" counts as success. A success carries the payload twice, under "data" and
// under the name passed last, here "thing".
TEST(ProxyKit, UpstreamResultWriter) {
  // Unavailability is reported in the body, with status 200, and the reason is the caller's text
  // rather than the transport error.
  const Json unavailable = {{"ok", false}, {"unavailable", true}, {"supported", false}, {"reason", "模块暂未连接"}};
  const struct {
    const char* name;
    PhoneReply upstream;
    // The upstream status survives only for some refusals: 400, 403, 409 and 429 are passed on,
    // while 422 and a 404 with another code become 200.
    int status;
    // A blank reason is filled from the code as received, so " BUSY " keeps its spaces in reason
    // but is trimmed in reason_code; with neither given, reason is UPSTREAM_REJECTED. Without a
    // data object, the whole document minus ok and unavailable is the payload. Its own view stays
    // inside data and does not replace the outer "partner_default".
    Json body;
  } cases[] = {
      {"transport error", {std::nullopt, 0, "connection refused"}, 200, unavailable},
      {"502 with a document", {Json{{"ok", true}}, 502, std::nullopt}, 200, unavailable},
      {"200 without a document", {std::nullopt, 200, std::nullopt}, 200, unavailable},
      {"404 route missing, code in any case",
       {Json{{"ok", false}, {"reason_code", " route_not_found "}}, 404, std::nullopt}, 200, unavailable},
      {"404 NOT_FOUND", {Json{{"reason_code", "NOT_FOUND"}}, 404, std::nullopt}, 200, unavailable},
      {"404 without code", {Json{{"ok", false}}, 404, std::nullopt}, 200, unavailable},
      {"404 other code, ok false",
       {Json{{"ok", false}, {"reason_code", "NO_SUCH_ITEM"}}, 404, std::nullopt}, 200,
       {{"ok", false}, {"reason", "NO_SUCH_ITEM"}, {"reason_code", "NO_SUCH_ITEM"}, {"seen", true}}},
      {"404 other code, no ok",
       {Json{{"reason_code", "NO_SUCH_ITEM"}, {"data", {{"a", 1}}}}, 404, std::nullopt}, 200,
       {{"ok", true}, {"unavailable", false}, {"supported", true}, {"view", "partner_default"},
        {"data", {{"a", 1}, {"seen", true}}}, {"thing", {{"a", 1}, {"seen", true}}}}},
      {"409 blank reason",
       {Json{{"ok", false}, {"reason", "  "}, {"reason_code", " BUSY "}}, 409, std::nullopt}, 409,
       {{"ok", false}, {"reason", " BUSY "}, {"reason_code", "BUSY"}, {"seen", true}}},
      {"422 nothing given", {Json{{"ok", false}}, 422, std::nullopt}, 200,
       {{"ok", false}, {"reason", "UPSTREAM_REJECTED"}, {"seen", true}}},
      {"400 passed on", {Json{{"ok", false}, {"reason", "坏"}}, 400, std::nullopt}, 400,
       {{"ok", false}, {"reason", "坏"}, {"seen", true}}},
      {"403 passed on", {Json{{"ok", false}, {"reason_code", "NOPE"}}, 403, std::nullopt}, 403,
       {{"ok", false}, {"reason", "NOPE"}, {"reason_code", "NOPE"}, {"seen", true}}},
      {"429 passed on", {Json{{"ok", false}, {"reason", "slow"}}, 429, std::nullopt}, 429,
       {{"ok", false}, {"reason", "slow"}, {"seen", true}}},
      {"string false is success", {Json{{"ok", "false"}, {"data", {{"a", 1}}}}, 200, std::nullopt}, 200,
       {{"ok", true}, {"unavailable", false}, {"supported", true}, {"view", "partner_default"},
        {"data", {{"a", 1}, {"seen", true}}}, {"thing", {{"a", 1}, {"seen", true}}}}},
      {"flat document",
       {Json{{"ok", true}, {"items", Json::array({1})}, {"status", " ready "}, {"view", "subject"},
             {"unavailable", 1}},
        200, std::nullopt},
       200,
       {{"ok", true}, {"unavailable", false}, {"supported", true}, {"view", "partner_default"},
        {"status", "ready"}, {"items", Json::array({1})}, {"seen", true},
        {"data", {{"items", Json::array({1})}, {"status", " ready "}, {"view", "subject"}, {"seen", true}}},
        {"thing", {{"items", Json::array({1})}, {"status", " ready "}, {"view", "subject"}, {"seen", true}}}}},
      {"data an array is not the payload", {Json{{"data", Json::array({1})}}, 200, std::nullopt}, 200,
       {{"ok", true}, {"unavailable", false}, {"supported", true}, {"view", "partner_default"},
        {"data", {{"data", Json::array({1})}, {"seen", true}}}, {"seen", true},
        {"thing", {{"data", Json::array({1})}, {"seen", true}}}}},
      {"private keys dropped at every depth",
       {Json{{"ok", true}, {"data", {{"operation_key", "k"}, {"x", {{"raw_note", 1}, {"y", 2}}}}}}, 200, std::nullopt},
       200,
       {{"ok", true}, {"unavailable", false}, {"supported", true}, {"view", "partner_default"},
        {"data", {{"x", {{"y", 2}}}, {"seen", true}}}, {"thing", {{"x", {{"y", 2}}}, {"seen", true}}}}},
  };
  for (const auto& c : cases) {
    // A new writer for each case keeps a status or body left by the previous one from satisfying
    // the checks.
    FakeReplyWriter w;
    v02WriteUpstreamResult(w, c.upstream, "模块暂未连接", markingScrub, "thing");
    EXPECT_EQ(w.status, c.status) << c.name;
    // Parsing the reply before comparing makes the check independent of key order and spacing.
    EXPECT_EQ(Json::parse(w.body), c.body) << c.name;
  }
}

}  // namespace
}  // namespace velkin
