/*
 * Converts between clock moments and their texts, and formats durations. The formatters break a
 * moment into local or UTC calendar fields and drop fractions of a second. The parser goes the
 * other way: it reads the date and time at fixed positions, then walks over the optional fraction
 * and the zone, and accepts the text only if nothing is left over.
 */
#include "common/clock.h"

#include "common/text.h"

#include <fmt/format.h>

namespace velkin {

std::tm localTm(SystemTime t) {
  const std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  // The _r form fills the caller's own struct, so threads do not share a static buffer.
  localtime_r(&tt, &tm);
  return tm;
}

namespace {

// The digits text[pos, pos + n) as a number; nullopt unless all n are ASCII digits.
std::optional<int> digitsAt(std::string_view text, std::size_t pos, std::size_t n) {
  // Keeps the loop inside the text, so the parser can ask for any field of a short text and simply
  // get nullopt.
  if (pos + n > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = pos; i < pos + n; ++i) {
    if (!isAsciiDigit(text[i])) return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

bool charAt(std::string_view text, std::size_t pos, char c) { return pos < text.size() && text[pos] == c; }

}  // namespace

std::string rfc3339Local(SystemTime t) {
  const std::tm tm = localTm(t);
  // Seconds east of UTC for this very moment, so daylight saving time is included.
  const long off = tm.tm_gmtoff;
  std::string zone = "Z";
  if (off != 0) {
    // The sign is taken off before splitting: -12600 gives 3 hours and 30 minutes, hence "-03:30".
    // Dividing the negative number would put a second sign into the minutes.
    const long a = off < 0 ? -off : off;
    zone = fmt::format("{}{:02}:{:02}", off < 0 ? '-' : '+', a / 3600, (a % 3600) / 60);
  }
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                     tm.tm_hour, tm.tm_min, tm.tm_sec, zone);
}

std::string rfc3339UTC(SystemTime t) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                     tm.tm_min, tm.tm_sec);
}

std::string dashedLocalTime(SystemTime t) {
  const std::tm tm = localTm(t);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                     tm.tm_hour, tm.tm_min, tm.tm_sec);
}

std::string compactLocalTime(SystemTime t) {
  const std::tm tm = localTm(t);
  return fmt::format("{:04}{:02}{:02}-{:02}{:02}{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                     tm.tm_min, tm.tm_sec);
}

std::optional<SystemTime> parseRFC3339(std::string_view text) {
  using namespace std::chrono;
  // 2006-01-02T15:04:05
  const auto y = digitsAt(text, 0, 4);
  const auto mo = digitsAt(text, 5, 2);
  const auto d = digitsAt(text, 8, 2);
  const auto h = digitsAt(text, 11, 2);
  const auto mi = digitsAt(text, 14, 2);
  const auto s = digitsAt(text, 17, 2);
  if (!y || !mo || !d || !h || !mi || !s || !charAt(text, 4, '-') || !charAt(text, 7, '-') ||
      !charAt(text, 10, 'T') || !charAt(text, 13, ':') || !charAt(text, 16, ':')) {
    return std::nullopt;
  }
  const year_month_day date{year{*y}, month{static_cast<unsigned>(*mo)}, day{static_cast<unsigned>(*d)}};
  // date.ok() knows month lengths and leap years: 2024-02-29 passes, 2023-02-29 does not.
  if (!date.ok() || *h > 23 || *mi > 59 || *s > 59) return std::nullopt;

  std::size_t pos = 19;
  nanoseconds fraction{0};
  if (charAt(text, pos, '.')) {
    ++pos;
    const std::size_t first = pos;
    // Nanoseconds that the first fractional digit is worth. ".25" adds 200000000 and 50000000,
    // which is 250 ms. From the tenth digit on the scale is 0, so further digits are consumed but
    // cut off, not rounded.
    long long scale = 100000000;
    while (pos < text.size() && isAsciiDigit(text[pos])) {
      fraction += nanoseconds{(text[pos] - '0') * scale};
      scale /= 10;
      ++pos;
    }
    if (pos == first) return std::nullopt;
  }

  seconds offset{0};
  if (charAt(text, pos, 'Z')) {
    ++pos;
  } else if (charAt(text, pos, '+') || charAt(text, pos, '-')) {
    // Counted from the sign: hours at +1, colon at +3, minutes at +4, six characters in all.
    const auto oh = digitsAt(text, pos + 1, 2);
    const auto om = digitsAt(text, pos + 4, 2);
    if (!oh || !om || !charAt(text, pos + 3, ':') || *oh > 23 || *om > 59) return std::nullopt;
    offset = hours{*oh} + minutes{*om};
    if (text[pos] == '-') offset = -offset;
    pos += 6;
  } else {
    return std::nullopt;
  }
  if (pos != text.size()) return std::nullopt;

  // Local time minus offset gives UTC: 21:05:00+08:00 is 13:05:00Z. The sum stays in whole seconds
  // so that distant years can be compared with the clock's limits before the conversion to its
  // finer unit could overflow.
  const sys_seconds moment = sys_days{date} + hours{*h} + minutes{*mi} + seconds{*s} - offset;
  // The clock counts nanoseconds in 64 bits (about the years 1678 to 2261): a moment beyond that,
  // such as the zero time "0001-01-01T00:00:00Z", has no value rather than an overflowing one.
  if (moment <= time_point_cast<seconds>(SystemTime::min()) || moment >= time_point_cast<seconds>(SystemTime::max())) {
    return std::nullopt;
  }
  // The strict bounds above leave room for the fraction, which is always less than a second.
  return time_point_cast<SystemTime::duration>(moment) + fraction;
}

long long unixMillis(SystemTime t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

long long unixNanos(SystemTime t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

std::string compactDuration(std::chrono::milliseconds d) {
  long long ms = d.count();
  if (ms == 0) return "0s";
  std::string sign = ms < 0 ? "-" : "";
  // Made positive first, since % on a negative count would give negative parts.
  if (ms < 0) ms = -ms;
  if (ms < 1000) return sign + fmt::format("{}ms", ms);
  const long long h = ms / 3600000;
  const long long m = (ms / 60000) % 60;
  const long long s = (ms / 1000) % 60;
  const long long frac = ms % 1000;
  std::string out = sign;
  if (h) out += fmt::format("{}h", h);
  // Zero minutes are still shown after hours: 3605000 ms gives "1h0m5s".
  if (h || m) out += fmt::format("{}m", m);
  out += fmt::format("{}", s);
  if (frac) {
    // Padding to three digits keeps the place value: 2050 ms leaves 50, written "050" and trimmed
    // to "05", for "2.05s".
    std::string f = fmt::format("{:03}", frac);
    while (!f.empty() && f.back() == '0') f.pop_back();
    out += "." + f;
  }
  out += "s";
  return out;
}

}  // namespace velkin
