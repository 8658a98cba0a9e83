#include "common/clock.h"

#include "common/text.h"

#include <fmt/format.h>

namespace velkin {

namespace {

std::tm localTm(SystemTime t) {
  const std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  return tm;
}

// Reads exactly `width` ASCII digits at text[at] (then at moves past them).
std::optional<int> fixedDigits(std::string_view text, std::size_t& at, std::size_t width) {
  if (at + width > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = at; i < at + width; ++i) {
    if (!isAsciiDigit(text[i])) return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  at += width;
  return value;
}

bool takeChar(std::string_view text, std::size_t& at, char c) {
  if (at >= text.size() || text[at] != c) return false;
  ++at;
  return true;
}

// The fraction of a second after a ".", in microseconds (further digits read and dropped).
std::optional<std::chrono::microseconds> fraction(std::string_view text, std::size_t& at) {
  const std::size_t start = at;
  long long micros = 0;
  while (at < text.size() && isAsciiDigit(text[at])) {
    if (at - start < 6) micros = micros * 10 + (text[at] - '0');
    ++at;
  }
  if (at == start) return std::nullopt;
  for (std::size_t n = at - start; n < 6; ++n) micros *= 10;
  return std::chrono::microseconds(micros);
}

// "Z" as 0, or "+HH:MM" / "-HH:MM" as the offset east of UTC.
std::optional<std::chrono::minutes> zoneOffset(std::string_view text, std::size_t& at) {
  if (takeChar(text, at, 'Z')) return std::chrono::minutes(0);
  if (at >= text.size() || (text[at] != '+' && text[at] != '-')) return std::nullopt;
  const int sign = text[at++] == '-' ? -1 : 1;
  const auto hours = fixedDigits(text, at, 2);
  if (!hours || *hours > 23 || !takeChar(text, at, ':')) return std::nullopt;
  const auto minutes = fixedDigits(text, at, 2);
  if (!minutes || *minutes > 59) return std::nullopt;
  return std::chrono::minutes(sign * (*hours * 60 + *minutes));
}

}  // namespace

std::optional<WideTime> parseRFC3339(std::string_view text) {
  using namespace std::chrono;
  std::size_t at = 0;
  const auto y = fixedDigits(text, at, 4);
  if (!y || !takeChar(text, at, '-')) return std::nullopt;
  const auto mo = fixedDigits(text, at, 2);
  if (!mo || !takeChar(text, at, '-')) return std::nullopt;
  const auto d = fixedDigits(text, at, 2);
  if (!d || !takeChar(text, at, 'T')) return std::nullopt;
  const auto h = fixedDigits(text, at, 2);
  if (!h || *h > 23 || !takeChar(text, at, ':')) return std::nullopt;
  const auto mi = fixedDigits(text, at, 2);
  if (!mi || *mi > 59 || !takeChar(text, at, ':')) return std::nullopt;
  const auto s = fixedDigits(text, at, 2);
  if (!s || *s > 59) return std::nullopt;
  microseconds frac{0};
  if (takeChar(text, at, '.')) {
    const auto f = fraction(text, at);
    if (!f) return std::nullopt;
    frac = *f;
  }
  const auto offset = zoneOffset(text, at);
  if (!offset || at != text.size()) return std::nullopt;
  const year_month_day date{year(*y), month(static_cast<unsigned>(*mo)), day(static_cast<unsigned>(*d))};
  if (!date.ok()) return std::nullopt;
  return WideTime(sys_days(date)) + hours(*h) + minutes(*mi) + seconds(*s) + frac - *offset;
}

std::string rfc3339Local(SystemTime t) {
  const std::tm tm = localTm(t);
  const long off = tm.tm_gmtoff;
  std::string zone = "Z";
  if (off != 0) {
    const long a = off < 0 ? -off : off;
    zone = fmt::format("{}{:02}:{:02}", off < 0 ? '-' : '+', a / 3600, (a % 3600) / 60);
  }
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                     tm.tm_hour, tm.tm_min, tm.tm_sec, zone);
}

std::string dashedLocalTime(SystemTime t) {
  const std::tm tm = localTm(t);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                     tm.tm_hour, tm.tm_min, tm.tm_sec);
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
  if (ms < 0) ms = -ms;
  if (ms < 1000) return sign + fmt::format("{}ms", ms);
  const long long h = ms / 3600000;
  const long long m = (ms / 60000) % 60;
  const long long s = (ms / 1000) % 60;
  const long long frac = ms % 1000;
  std::string out = sign;
  if (h) out += fmt::format("{}h", h);
  if (h || m) out += fmt::format("{}m", m);
  out += fmt::format("{}", s);
  if (frac) {
    std::string f = fmt::format("{:03}", frac);
    while (!f.empty() && f.back() == '0') f.pop_back();
    out += "." + f;
  }
  out += "s";
  return out;
}

}  // namespace velkin
