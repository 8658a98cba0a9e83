// Numbers in text from outside (the proxy kit's lenient integers read quoted numbers with it):
// parseFloat64 and parseDecimalInt64, which never depend on the process locale.
//
// Holds: a text is read only when it is wholly one number, and then as the C library reads the
// same text in the "C" locale (hexadecimal texts only with their binary exponent); a value too
// large for 64 bits is refused; an integer text within 64 bits reads as that integer, and as a
// float when it is within 2^53.
#include "fuzz_target.h"

#include "common/decimal.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace velkin {
namespace {

bool sameNumber(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return a == b && std::signbit(a) == std::signbit(b);
}

void checkFloat(const std::string& text) {
  const std::optional<double> read = parseFloat64(text);
  errno = 0;
  char* end = nullptr;
  const double c = text.find('\0') == std::string::npos ? std::strtod(text.c_str(), &end) : 0;
  const bool cTookAll = end != nullptr && end == text.c_str() + text.size() && !text.empty() &&
                        std::isspace(static_cast<unsigned char>(text.front())) == 0;
  if (!read) {
    // Refused: not wholly a number for the C library either, or a hexadecimal text without its
    // exponent, a "nan(...)" form, or a value beyond 64 bits.
    const bool hexWithoutExponent = text.find_first_of("xX") != std::string::npos &&
                                    text.find_first_of("pP") == std::string::npos;
    const bool nanWithPayload = text.find('(') != std::string::npos;
    FUZZ_CHECK(!cTookAll || hexWithoutExponent || nanWithPayload || (std::isinf(c) && errno == ERANGE),
               "{} refused, the C library reads {}", fuzz::excerpt(text), c);
    return;
  }
  FUZZ_CHECK(cTookAll, "{} read as {}, but it is not wholly a number", fuzz::excerpt(text), *read);
  FUZZ_CHECK(!std::isinf(*read) || errno != ERANGE, "{} overflows, yet read as {}", fuzz::excerpt(text), *read);
  // A value too small to tell from zero reads as a zero of its sign.
  const bool underflow = errno == ERANGE && *read == 0;
  FUZZ_CHECK(sameNumber(*read, c) || underflow, "{} read as {}, the C library reads {}", fuzz::excerpt(text), *read, c);
}

void checkInteger(const std::string& text) {
  const std::optional<std::int64_t> n = parseDecimalInt64(text);
  if (!n) return;
  FUZZ_CHECK(!text.empty() && text.find_first_not_of("+-0123456789") == std::string::npos, "{} read as {}",
             fuzz::excerpt(text), *n);
  errno = 0;
  char* end = nullptr;
  const long long c = std::strtoll(text.c_str(), &end, 10);
  FUZZ_CHECK(errno == 0 && end == text.c_str() + text.size() && c == *n, "{} read as {}, the C library reads {}",
             fuzz::excerpt(text), *n, c);
  if (*n > -(std::int64_t{1} << 53) && *n < (std::int64_t{1} << 53)) {
    const std::optional<double> f = parseFloat64(text);
    FUZZ_CHECK(f && *f == static_cast<double>(*n), "the integer {} read as another float", fuzz::excerpt(text));
  }
}

}  // namespace
}  // namespace velkin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(velkin::fuzz::asText(data, size));
  velkin::checkFloat(text);
  velkin::checkInteger(text);
  return 0;
}
