// A time as RFC 3339 text, as the session and history readers take it from the backend's stores
// and the day service (parseRFC3339).
//
// Holds: an accepted text has the fixed shape (date "T" time, optional fraction, "Z" or an
// offset) and names a moment the clock can hold; writing that moment again (rfc3339Local) and
// reading it back gives the same moment to the second.
#include "fuzz_target.h"

#include "common/clock.h"
#include "common/text.h"

#include <chrono>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  using namespace std::chrono;
  const std::string_view text = fuzz::asText(data, size);
  const std::optional<SystemTime> t = parseRFC3339(text);
  if (!t) return 0;
  FUZZ_CHECK(text.size() >= 20 && text[4] == '-' && text[7] == '-' && text[10] == 'T' && text[13] == ':' &&
                 text[16] == ':',
             "accepted {}", fuzz::excerpt(text));
  const char last = text.back();
  FUZZ_CHECK(last == 'Z' || (text.size() >= 25 && text[text.size() - 3] == ':' &&
                             (text[text.size() - 6] == '+' || text[text.size() - 6] == '-')),
             "accepted the zone of {}", fuzz::excerpt(text));
  const std::string again = rfc3339Local(*t);
  const std::optional<SystemTime> back = parseRFC3339(again);
  FUZZ_CHECK(back.has_value(), "{} (from {}) does not read back", again, fuzz::excerpt(text));
  const auto apart = *back > *t ? *back - *t : *t - *back;
  FUZZ_CHECK(apart < seconds(1), "{} reads back {} ns away from {}", again,
             duration_cast<nanoseconds>(apart).count(), fuzz::excerpt(text));
  return 0;
}
