// A tin-box memo's text as the user typed it (parseTinMemoDueTime) and the small numbers read
// inside it (parseChineseSmallNum).
//
// Holds: a memo either names no time (both texts empty, not due) or a valid "HH:MM" and a due
// moment that reads back, at that clock time, due exactly when the moment has come; a small
// number that reads from numerals is 0 to 99.
#include "fuzz_target.h"

#include "common/text.h"
#include "features/stage/tin_memo_due.h"
#include "features/stage/window_roof_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  const std::string_view text = fuzz::asText(data, size);
  const SystemTime now = *parseRFC3339("2026-12-16T10:00:00+08:00");
  const TinMemoDue due = parseTinMemoDueTime(text, now);
  if (due.dueHHMM.empty()) {
    FUZZ_CHECK(due.dueAtISO.empty() && !due.isDue, "half a time from {}", fuzz::excerpt(text));
  } else {
    FUZZ_CHECK(isValidHHMM(due.dueHHMM), "clock {} from {}", due.dueHHMM, fuzz::excerpt(text));
    const std::optional<SystemTime> at = parseRFC3339(due.dueAtISO);
    FUZZ_CHECK(at.has_value(), "due {} from {} does not read", due.dueAtISO, fuzz::excerpt(text));
    FUZZ_CHECK(due.dueAtISO.substr(11, 5) == due.dueHHMM, "due {} is not at {}", due.dueAtISO, due.dueHHMM);
    FUZZ_CHECK(due.isDue == (now >= *at), "due flag of {} from {}", due.dueAtISO, fuzz::excerpt(text));
  }
  bool digitsOnly = !trimSpace(text).empty();
  for (char c : trimSpace(text)) digitsOnly = digitsOnly && isAsciiDigit(c);
  if (const std::optional<int> n = parseChineseSmallNum(text); n && !digitsOnly && !endsWith(trimSpace(text), "分")) {
    FUZZ_CHECK(*n >= 0 && *n <= 99, "{} from {}", *n, fuzz::excerpt(text));
  }
  return 0;
}
