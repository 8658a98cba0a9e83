// A persona text on its way into or out of a suitcase: sanitizeSOULForSuitcase.
//
// Holds: the result has no CR, ends with exactly one LF and starts with no white space; no line
// of it still assigns a value to a credential name; sanitising again changes nothing.
#include "fuzz_target.h"

#include "common/text.h"
#include "lifecycle/suitcase_archive.h"

#include <re2/re2.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  static const RE2 assignment(R"((?im)^\s*[a-z0-9_]*(?:api_key|secret|token|password|capability)[a-z0-9_]*[ \t\f\v]*[:=])");
  const std::string_view text = fuzz::asText(data, size);
  const std::string clean = sanitizeSOULForSuitcase(text);
  FUZZ_CHECK(clean.find('\r') == std::string::npos, "{}: CR left", fuzz::excerpt(text));
  FUZZ_CHECK(clean.ends_with('\n') && (clean.size() == 1 || trimSpace(clean.substr(clean.size() - 2, 1)) != ""),
             "{}: ends {}", fuzz::excerpt(text), fuzz::excerpt(clean));
  FUZZ_CHECK(clean == "\n" || trimSpace(clean.substr(0, 1)) != "" || static_cast<unsigned char>(clean[0]) >= 0x80,
             "{}: starts with a blank", fuzz::excerpt(text));
  FUZZ_CHECK(!RE2::PartialMatch(clean, assignment), "{}: an assignment survived: {}", fuzz::excerpt(text),
             fuzz::excerpt(clean));
  FUZZ_CHECK(sanitizeSOULForSuitcase(clean) == clean, "{}: not stable", fuzz::excerpt(text));
  return 0;
}
