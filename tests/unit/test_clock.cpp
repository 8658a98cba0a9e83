// Reading RFC 3339 times: the accepted forms and the refused ones.
#include "common/clock.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

using namespace std::chrono;

TEST(ParseRFC3339, AcceptedFormsNameTheSameMoment) {
  const SystemTime base = sys_days{2026y / March / 1} + 1h + 2min + 3s;  // 2026-03-01T01:02:03Z
  // Offsets are subtracted to reach UTC: 09:02:03+08:00 is 01:02:03Z, and 20:32:03-04:30 on 28
  // February becomes 25:02:03, which is 01:02:03 on 1 March, as 2026 has no leap day.
  const struct {
    const char* text;
    SystemTime want;
  } cases[] = {
      {"2026-03-01T01:02:03Z", base},
      {"2026-03-01T09:02:03+08:00", base},
      {"2026-02-28T20:32:03-04:30", base},
      {"2026-03-01T01:02:03.5Z", base + 500ms},
      {"2026-03-01T09:02:03.123456789+08:00", base + 123456789ns},
      {"2024-02-29T00:00:00Z", sys_days{2024y / February / 29}},
  };
  for (const auto& c : cases) {
    const auto got = parseRFC3339(c.text);
    // Must be fatal, since the next line dereferences the optional.
    ASSERT_TRUE(got.has_value()) << c.text;
    EXPECT_EQ(*got, c.want) << c.text;
  }
}

// Each text departs from an accepted form: a missing part, a value out of range, a day the month
// lacks, a stray space, or a full-width digit that looks like "2".
TEST(ParseRFC3339, RefusesOtherForms) {
  for (const char* text : {"", "2026-03-01", "2026-03-01T01:02:03", "2026-03-01 01:02:03Z",
                           "2026-03-01T01:02:03z", "2026-13-01T00:00:00Z", "2026-04-31T00:00:00Z",
                           "2025-02-29T00:00:00Z", "2026-03-01T24:00:00Z", "2026-03-01T00:60:00Z",
                           "2026-03-01T00:00:60Z", "2026-03-01T00:00:00+24:00", "2026-03-01T00:00:00+0800",
                           "2026-03-01T00:00:00.Z", "2026-03-01T00:00:00Z ", " 2026-03-01T00:00:00Z",
                           "２026-03-01T00:00:00Z", "2026-3-01T00:00:00Z"}) {
    EXPECT_FALSE(parseRFC3339(text).has_value()) << text;
  }
}

TEST(ParseRFC3339, ReadsWhatTheLocalWriterWrites) {
  // Cut to whole seconds, so the round trip does not depend on the writer keeping fractions.
  const SystemTime t = time_point_cast<seconds>(system_clock::now());
  EXPECT_EQ(parseRFC3339(rfc3339Local(t)), std::optional<SystemTime>(t));
}

}  // namespace
}  // namespace velkin
