// Due times read from tin-box memos, in UTC+8 with the moment on Wednesday 16 December 2026 at
// 10:00.
#include "features/stage/tin_memo_due.h"

#include "common/clock.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

TEST(TinMemoDueInCst8, ReadsDayPeriodAndClockWordsOnAWednesdayAtTen) {
  const SystemTime now = *parseRFC3339("2026-12-16T10:00:00+08:00");
  const struct {
    const char* text;
    const char* due;  // "" when the text names no time
    bool isDue;
  } cases[] = {
      {"明天下午3点取快递", "2026-12-17T15:00:00+08:00", false},
      {"周五四点拿干洗大衣", "2026-12-18T16:00:00+08:00", false},  // spoken, no period word
      {"16:30 取快递", "2026-12-16T16:30:00+08:00", false},
      {"16：30 全角冒号", "2026-12-16T16:30:00+08:00", false},
      {"9:30 开会", "2026-12-16T09:30:00+08:00", true},
      {"3:00 吃药", "2026-12-16T03:00:00+08:00", true},  // the digit form is not moved
      {"晚上十一点半", "2026-12-16T23:30:00+08:00", false},
      {"凌晨两点", "2026-12-16T02:00:00+08:00", true},
      {"中午12点", "2026-12-16T12:00:00+08:00", false},
      {"中午1点", "2026-12-16T13:00:00+08:00", false},
      {"上午12点", "2026-12-16T00:00:00+08:00", true},
      {"7点", "2026-12-16T07:00:00+08:00", true},
      {"6点", "2026-12-16T18:00:00+08:00", false},
      {"今晚12点", "2026-12-16T12:00:00+08:00", false},  // twelve stays twelve
      {"三点二十分", "2026-12-16T15:20:00+08:00", false},
      {"下午3点一刻", "2026-12-16T15:15:00+08:00", false},
      {"下午3点三刻", "2026-12-16T15:45:00+08:00", false},
      {"下午3点15分", "2026-12-16T15:15:00+08:00", false},
      {"二十三点", "2026-12-16T23:00:00+08:00", false},
      {"周三3点", "2026-12-16T15:00:00+08:00", false},
      {"下周三3点", "2026-12-23T15:00:00+08:00", false},
      {"下周一9点", "2026-12-28T09:00:00+08:00", false},  // 5 days to Monday, then 7 more
      {"星期天上午十点", "2026-12-20T10:00:00+08:00", false},
      {"后天25:00", "", false},  // an impossible digit time is no time
      {"明天交房租", "", false},   // a day without a clock time
      {"   ", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const TinMemoDue due = parseTinMemoDueTime(c.text, now);
    EXPECT_EQ(due.dueAtISO, c.due);
    EXPECT_EQ(due.dueHHMM, std::string(c.due).empty() ? "" : std::string(c.due).substr(11, 5));
    EXPECT_EQ(due.isDue, c.isDue);
  }
}

TEST(TinMemoDue, ReadsSmallNumbersInDigitsAndChineseNumerals) {
  const struct {
    const char* text;
    std::optional<int> value;
  } cases[] = {
      {"三", 3},         {"十", 10},        {"十五", 15},    {"二十", 20},    {"两十", 20},
      {"二十三", 23},    {"三十零", 30},    {"零五", 5},     {"十零", 10},    {"15", 15},
      {" 3分 ", 3},      {"二十三分", 23},  {"兩", 2},       {"零十", std::nullopt},
      {"", std::nullopt}, {"分", std::nullopt}, {"一百", std::nullopt}, {"三十三三", std::nullopt},
      {"十十", std::nullopt}, {"三a", std::nullopt}, {"-3", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseChineseSmallNum(c.text), c.value);
  }
}

}  // namespace
}  // namespace velkin
