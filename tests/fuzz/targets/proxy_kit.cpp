// The partner proxies' checks of untrusted input: ids placed into phone-API paths, text cut by
// characters, lenient integers, and the Unicode trimming under all of them.
//
// Holds: an accepted id is 1 to 200 allowed characters and, placed into a path, is one segment
// that path cleaning leaves as it is; cut text has no NUL, is a prefix of the trimmed text and
// holds at most the asked number of characters (all of it when it is short enough); an integer
// read from a number is that number cut toward zero within +-(2^53 - 1), and from a text the
// number the text spells; trimming drops exactly the white space at both ends.
#include "fuzz_target.h"

#include "common/text.h"
#include "living/kit/proxy_kit.h"
#include "server/route_table.h"

#include <cmath>

namespace velkin {
namespace {

// Trimming worked out front to back, code point by code point (which code points are white
// space is trimSpace's own answer for each alone).
std::string_view trimForward(std::string_view s) {
  std::size_t start = s.size();
  std::size_t end = 0;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t at = i;
    decodeRune(s, i);
    if (!trimSpace(s.substr(at, i - at)).empty()) {
      start = std::min(start, at);
      end = i;
    }
  }
  return start >= end ? std::string_view() : s.substr(start, end - start);
}

void checkID(std::string_view id) {
  if (!validProtoID(id)) return;
  FUZZ_CHECK(!id.empty() && id.size() <= 200, "id of {} bytes", id.size());
  FUZZ_CHECK(id.find("..") == std::string_view::npos && id.find('/') == std::string_view::npos, "id {}",
             fuzz::excerpt(id));
  const std::string path = "/api/phone/items/" + std::string(id) + "/versions";
  FUZZ_CHECK(cleanURLPath(path) == path, "the id {} changes the path it is placed into", fuzz::excerpt(id));
}

void checkTruncation(std::string_view s) {
  const std::string cleaned = removeNul(s);
  const std::string_view text = trimSpace(cleaned);
  FUZZ_CHECK(text == trimForward(cleaned), "trimming {} gives {}", fuzz::excerpt(cleaned), fuzz::excerpt(text));
  for (const int n : {-1, 0, 1, 7, 96, 200}) {
    const std::string cut = v04TruncateRunes(s, n);
    FUZZ_CHECK(cut.find('\0') == std::string::npos && text.starts_with(cut), "cut {} of {}", fuzz::excerpt(cut),
               fuzz::excerpt(s));
    const std::size_t limit = n > 0 ? static_cast<std::size_t>(n) : 0;
    FUZZ_CHECK(runeCount(cut) == std::min(limit, runeCount(text)), "{} characters cut to {} of {}", runeCount(text), n,
               runeCount(cut));
  }
}

// The number a text spells, written the canonical way: sign only when negative, no leading zeros.
std::string canonicalInteger(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
  return (negative && text != "0" ? "-" : "") + std::string(text);
}

void checkInteger(const Json& value) {
  const auto n = asInt64Value(value);
  if (!n) return;
  if (value.is_string()) {
    FUZZ_CHECK(std::to_string(*n) == canonicalInteger(trimmed(value.get<std::string>())), "{} read as {}",
               fuzz::excerpt(dumpJson(value)), *n);
    return;
  }
  FUZZ_CHECK(value.is_number(), "an integer from {}", fuzz::excerpt(dumpJson(value)));
  constexpr std::int64_t kMax = 9007199254740991;
  const double d = value.get<double>();
  FUZZ_CHECK(*n >= -kMax && *n <= kMax && std::fabs(d - static_cast<double>(*n)) < 1 &&
                 (*n == 0 || (*n > 0) == (d > 0)),
             "{} read as {}", dumpJson(value), *n);
}

}  // namespace
}  // namespace velkin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  const std::string_view input = fuzz::asText(data, size);
  checkID(input);
  checkTruncation(input);
  checkInteger(Json(std::string(input)));
  if (const Result<Json> parsed = parseJson(input); parsed.ok()) checkInteger(*parsed);
  return 0;
}
