// Reading RFC 3339 times.
#include "common/clock.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

using namespace std::chrono;

WideTime utc(int y, unsigned mo, unsigned d, int h, int mi, int s, long long micros = 0) {
  return WideTime(sys_days(year(y) / month(mo) / day(d))) + hours(h) + minutes(mi) + seconds(s) +
         microseconds(micros);
}

TEST(Clock, ParsesRFC3339Times) {
  const struct {
    const char* text;
    WideTime want;
  } cases[] = {
      {"2026-12-14T21:05:00Z", utc(2026, 12, 14, 21, 5, 0)},
      {"2026-12-14T21:05:00+08:00", utc(2026, 12, 14, 13, 5, 0)},
      {"2026-12-14T21:05:00-03:30", utc(2026, 12, 15, 0, 35, 0)},
      {"2026-01-01T00:00:00.5Z", utc(2026, 1, 1, 0, 0, 0, 500000)},
      {"2026-01-01T00:00:00.123456789+00:00", utc(2026, 1, 1, 0, 0, 0, 123456)},
      {"2024-02-29T23:59:59Z", utc(2024, 2, 29, 23, 59, 59)},
      {"0001-01-01T00:00:00Z", utc(1, 1, 1, 0, 0, 0)},
      {"9999-12-31T23:59:59+23:59", utc(9999, 12, 31, 0, 0, 59)},
  };
  for (const auto& c : cases) {
    const auto got = parseRFC3339(c.text);
    ASSERT_TRUE(got) << c.text;
    EXPECT_EQ(*got, c.want) << c.text;
  }
}

TEST(Clock, RefusesWhatIsNotRFC3339) {
  const char* cases[] = {
      "",
      "2026-12-14",
      "2026-12-14 21:05:00Z",        // blank instead of T
      "2026-12-14t21:05:00Z",
      "2026-12-14T21:05:00",         // no zone
      "2026-12-14T21:05:00z",
      "2026-12-14T21:05Z",
      "2026-12-14T21:05:00.Z",       // a point without digits
      "2026-12-14T21:05:00+0800",
      "2026-12-14T21:05:00+24:00",
      "2026-12-14T21:05:00+08:60",
      "2023-02-29T00:00:00Z",        // no leap year
      "2026-04-31T00:00:00Z",
      "2026-13-01T00:00:00Z",
      "2026-00-10T00:00:00Z",
      "2026-12-14T24:00:00Z",
      "2026-12-14T23:60:00Z",
      "2026-12-14T23:59:60Z",
      " 2026-12-14T21:05:00Z",
      "2026-12-14T21:05:00Z ",
      "2026-12-14T21:05:00Zx",
      "+2026-12-14T21:05:00Z",
      "２026-12-14T21:05:00Z",
  };
  for (const char* text : cases) EXPECT_FALSE(parseRFC3339(text)) << text;
}

}  // namespace
}  // namespace velkin
