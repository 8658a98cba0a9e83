/*
 * Turns a memo's sentence into a due moment through three separate readings of the same text:
 * clockTime finds the hour and minute, adjustedHour moves the hour by the period words, and
 * dayOffset counts the days from today. parseTinMemoDueTime puts them together on today's local
 * date. Without a clock time the result is empty, even if the text names a day.
 */
#include "features/stage/tin_memo_due.h"

#include "common/text.h"

#include <re2/re2.h>

#include <array>
#include <charconv>
#include <ctime>
#include <initializer_list>
#include <vector>

namespace velkin {

namespace {

// Both are searched for their leftmost match; RE2's alternation prefers the earlier branch, so
// "12点" reads as twelve and "二十三点" as twenty-three.
const RE2& digitTimeRe() {
  static const RE2 re(R"((\d{1,2})\s*[:：]\s*(\d{2}))");
  return re;
}

const RE2& chineseTimeRe() {
  // "一刻" and "三刻" stand before the numeral branch, which would otherwise take the 一 and leave the
  // 刻 behind.
  static const RE2 re(
      R"((2[0-3]|1[0-9]|0?[0-9]|二十[一二三]?|十[一二三四五六七八九]?|[零一二两兩三四五六七八九])\s*[点點时時]\s*)"
      R"((半|一刻|三刻|[0-5]?[0-9]\s*分?|[零一二两兩三四五六七八九十]{1,3}\s*分?)?)");
  return re;
}

bool containsAny(std::string_view text, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words) {
    if (text.find(w) != std::string_view::npos) return true;
  }
  return false;
}

struct WeekdayWords {
  int weekday;  // Sunday 0
  std::initializer_list<std::string_view> words;
};

const std::array<WeekdayWords, 7>& weekdayTable() {
  static const std::array<WeekdayWords, 7> table{{
      {1, {"周一", "星期一", "礼拜一"}},
      {2, {"周二", "星期二", "礼拜二"}},
      {3, {"周三", "星期三", "礼拜三"}},
      {4, {"周四", "星期四", "礼拜四"}},
      {5, {"周五", "星期五", "礼拜五"}},
      {6, {"周六", "星期六", "礼拜六"}},
      {0, {"周日", "周天", "星期日", "星期天", "礼拜日", "礼拜天"}},
  }};
  return table;
}

int dayOffset(std::string_view text, int todayWeekday) {
  if (containsAny(text, {"后天", "後天"})) return 2;
  if (containsAny(text, {"明天", "明早", "明晚", "明日"})) return 1;
  for (const WeekdayWords& entry : weekdayTable()) {
    if (!containsAny(text, entry.words)) continue;
    // On a Wednesday (3), 周一 gives (1 - 3 + 7) % 7 = 5 days; the added 7 keeps the remainder from
    // going negative, and today's own weekday gives 0.
    int offset = (entry.weekday - todayWeekday + 7) % 7;
    if (containsAny(text, {"下周", "下星期", "下礼拜"})) offset += 7;
    return offset;
  }
  return 0;
}

std::optional<int> decimalNumber(std::string_view digits) {
  int value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// The value of a digit character, 10 for "十", -1 for anything else.
int numeralValue(char32_t c) {
  switch (c) {
    case U'零': return 0;
    case U'一': return 1;
    case U'二': case U'两': case U'兩': return 2;
    case U'三': return 3;
    case U'四': return 4;
    case U'五': return 5;
    case U'六': return 6;
    case U'七': return 7;
    case U'八': return 8;
    case U'九': return 9;
    case U'十': return 10;
    default: return -1;
  }
}

bool isDigitNumeral(int v) { return v >= 0 && v <= 9; }

struct Clock {
  int hour = 0;
  int minute = 0;
  bool spoken = false;
};

// A minute that does not read or is above 59 counts as 0, so the hour still stands: "七十" reads as
// 70 and gives 0.
int spokenMinute(std::string_view group) {
  const std::string_view m = trimSpace(group);
  if (m.empty()) return 0;
  if (m == "半") return 30;
  if (m == "一刻") return 15;
  if (m == "三刻") return 45;
  const std::optional<int> n = parseChineseSmallNum(m);
  return n && *n <= 59 ? *n : 0;
}

std::optional<Clock> clockTime(std::string_view text) {
  std::string hour, minute;
  if (RE2::PartialMatch(text, digitTimeRe(), &hour, &minute)) {
    const std::optional<int> h = decimalNumber(hour);
    const std::optional<int> m = decimalNumber(minute);
    // Returns at once, so a spoken time elsewhere in the text is not tried in place of a bad digit
    // time such as 25:30.
    if (!h || !m || *h > 23 || *m > 59) return std::nullopt;
    return Clock{*h, *m, false};
  }
  std::string spokenMinuteGroup;
  if (!RE2::PartialMatch(text, chineseTimeRe(), &hour, &spokenMinuteGroup)) return std::nullopt;
  const std::optional<int> h = parseChineseSmallNum(hour);
  if (!h || *h > 23) return std::nullopt;
  return Clock{*h, spokenMinute(spokenMinuteGroup), true};
}

int adjustedHour(std::string_view text, const Clock& clock) {
  const int h = clock.hour;
  if (containsAny(text, {"下午", "午后", "傍晚", "晚上", "今晚", "明晚", "夜里", "夜间"})) {
    // 下午3点 gives 3 + 12 = 15, while an hour already on the 24-hour clock, such as 15, stays.
    return h >= 1 && h <= 11 ? h + 12 : h;
  }
  if (containsAny(text, {"中午"})) return h >= 1 && h <= 5 ? h + 12 : h;
  if (containsAny(text, {"明早", "今早", "早上", "早晨", "上午", "清晨"})) return h == 12 ? 0 : h;
  // The spoken 四点半 becomes 16:30, but the digits 4:30 stay in the morning. Morning words have
  // returned above, so 早上六点 keeps its 6, and 凌晨 or 半夜 keeps the hour here.
  if (!containsAny(text, {"凌晨", "半夜"}) && clock.spoken && h >= 1 && h <= 6) return h + 12;
  return h;
}

std::string twoDigitsText(int n) {
  std::string s(2, '0');
  s[0] = static_cast<char>('0' + n / 10);
  s[1] = static_cast<char>('0' + n % 10);
  return s;
}

}  // namespace

std::optional<int> parseChineseSmallNum(std::string_view text) {
  std::string_view t = trimSpace(text);
  if (endsWith(t, "分")) t = trimSpace(t.substr(0, t.size() - std::string_view("分").size()));
  if (t.empty()) return std::nullopt;
  bool allDigits = true;
  for (char c : t) allDigits = allDigits && isAsciiDigit(c);
  if (allDigits) return decimalNumber(t);

  std::vector<int> values;
  // Stops at four values: more than three is refused whatever follows, so a long text need not be
  // decoded to its end.
  for (std::size_t i = 0; i < t.size() && values.size() <= 3;) values.push_back(numeralValue(decodeRune(t, i)));
  for (int v : values) {
    if (v < 0) return std::nullopt;
  }
  constexpr int kTen = 10;
  switch (values.size()) {
    case 1:
      return values[0];
    case 2:
      // 零五 reads as 5, 十二 as 10 + 2 = 12 and 五十 as 10 * 5 = 50; a pair such as 一二 is refused.
      if (values[0] == 0 && isDigitNumeral(values[1])) return values[1];
      if (values[0] == kTen && isDigitNumeral(values[1])) return kTen + values[1];
      if (values[0] >= 1 && values[0] <= 9 && values[1] == kTen) return kTen * values[0];
      return std::nullopt;
    case 3:
      // 二十三 reads as 10 * 2 + 3 = 23.
      if (isDigitNumeral(values[0]) && values[1] == kTen && isDigitNumeral(values[2])) {
        return kTen * values[0] + values[2];
      }
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

TinMemoDue parseTinMemoDueTime(std::string_view text, SystemTime now) {
  if (trimSpace(text).empty()) return {};
  const std::optional<Clock> clock = clockTime(text);
  if (!clock) return {};

  const std::time_t nowT = std::chrono::system_clock::to_time_t(now);
  std::tm today{};
  localtime_r(&nowT, &today);
  std::tm due{};
  due.tm_year = today.tm_year;
  due.tm_mon = today.tm_mon;
  // The day may pass the month's end: mktime turns 31 January plus 1, day 32, into 1 February.
  due.tm_mday = today.tm_mday + dayOffset(text, today.tm_wday);
  const int hour = adjustedHour(text, *clock);
  due.tm_hour = hour;
  due.tm_min = clock->minute;
  // Lets mktime work out whether summer time holds on the due day, which may differ from today.
  due.tm_isdst = -1;
  const SystemTime dueAt = std::chrono::system_clock::from_time_t(std::mktime(&due));
  return {twoDigitsText(hour) + ":" + twoDigitsText(clock->minute), rfc3339Local(dueAt), now >= dueAt};
}

}  // namespace velkin
