/*
 * Gives handlers their view of headers, query parameters and cookies, and holds the parsers behind
 * it. parseQuery splits the raw query into pairs and decodes each half through unescapeQueryPart;
 * the Request lookups then read the resulting map without decoding again. Cookies are parsed on
 * demand: parseCookies and Request::cookie both run visitCookies, whose callback decides whether
 * to go on to the next pair. Malformed pieces are dropped one at a time, so one bad pair does not
 * cost the client the rest.
 */
#include "server/request.h"

#include "common/text.h"

#include <algorithm>

namespace velkin {

// Orders header names with ASCII case folded, so "cookie" and "Cookie" are equivalent keys of a
// HeaderMap. The casts to unsigned char give bytes from 0x80 up the same order whether or not char
// is signed.
bool CaseInsensitiveLess::operator()(const std::string& a, const std::string& b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(asciiLower(x)) < static_cast<unsigned char>(asciiLower(y));
  });
}

std::string Request::header(std::string_view name) const {
  const auto it = headers.find(std::string(name));
  return it == headers.end() ? std::string() : it->second;
}

std::vector<std::string> Request::headerValues(std::string_view name) const {
  std::vector<std::string> out;
  // A multimap keeps equivalent keys in insertion order, so the values come out in the order in
  // which they were added.
  const auto [first, last] = headers.equal_range(std::string(name));
  for (auto it = first; it != last; ++it) out.push_back(it->second);
  return out;
}

bool Request::hasHeader(std::string_view name) const { return headers.count(std::string(name)) > 0; }

std::optional<std::string> Request::queryValue(std::string_view name) const {
  const auto it = query.find(std::string(name));
  if (it == query.end()) return std::nullopt;
  return it->second;
}

std::string Request::queryOr(std::string_view name, std::string_view fallback) const {
  auto v = queryValue(name);
  return v ? *v : std::string(fallback);
}

namespace {

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A query key or value with "+" and %XX decoded; nothing when an escape is malformed.
std::optional<std::string> unescapeQueryPart(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out.push_back(' ');
    } else if (s[i] != '%') {
      out.push_back(s[i]);
    } else {
      // Both digits must lie inside the text: in "a%4" the escape starts at 1, and 1 + 2 is not
      // below the size 3, so hi is -1. A bad hi also makes lo -1, which leaves one test for both.
      // For "%2F", 2 * 16 + 15 gives 47, the byte "/".
      const int hi = i + 2 < s.size() ? hexDigitValue(s[i + 1]) : -1;
      const int lo = hi >= 0 ? hexDigitValue(s[i + 2]) : -1;
      if (lo < 0) return std::nullopt;
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    }
  }
  return out;
}

}  // namespace

std::multimap<std::string, std::string> parseQuery(std::string_view rawQuery) {
  std::multimap<std::string, std::string> out;
  while (!rawQuery.empty()) {
    const auto amp = rawQuery.find('&');
    const std::string_view pair = rawQuery.substr(0, amp);
    // The rest is advanced before the checks below, so that `continue` always moves on to the next
    // pair instead of looping on the same one.
    rawQuery = amp == std::string_view::npos ? std::string_view() : rawQuery.substr(amp + 1);
    if (pair.empty() || pair.find(';') != std::string_view::npos) continue;
    const auto eq = pair.find('=');
    // Splitting comes before decoding, so an escaped "%3D" or "%26" stays part of its key or
    // value. "a=b=c" gives "a" and "b=c"; "a" alone has eq at npos, which makes the whole pair the
    // key, with an empty value.
    auto key = unescapeQueryPart(pair.substr(0, eq));
    auto value = unescapeQueryPart(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
    if (key && value) out.emplace(std::move(*key), std::move(*value));
  }
  return out;
}

bool targetHasControlBytes(std::string_view target) {
  return std::any_of(target.begin(), target.end(), [](char c) {
    // Without the cast, bytes of 0x80 and above would be negative where char is signed, and would
    // pass for control bytes.
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
  });
}

namespace {

bool isTokenChar(unsigned char c) {
  if (c <= 0x20 || c >= 0x7f) return false;
  switch (c) {
    case '(': case ')': case '<': case '>': case '@': case ',': case ';': case ':': case '\\':
    case '"': case '/': case '[': case ']': case '?': case '=': case '{': case '}':
      return false;
    default:
      return true;
  }
}

// Looser than a name: blanks and commas are accepted inside a value, while control bytes,
// non-ASCII bytes, quotes, semicolons and backslashes are not.
bool isCookieValueChar(unsigned char c) {
  return c >= 0x20 && c < 0x7f && c != '"' && c != ';' && c != '\\';
}

}  // namespace

namespace {

// Calls visit(name, value) on each well-formed cookie of one Cookie header value, in order, until
// it returns true (true then); malformed pairs are skipped.
template <class Visit>
bool visitCookies(std::string_view line, Visit visit) {
  std::string_view rest = trimSpace(line);
  while (!rest.empty()) {
    std::string_view part;
    const auto semi = rest.find(';');
    if (semi == std::string_view::npos) {
      part = rest;
      rest = {};
    } else {
      part = rest.substr(0, semi);
      rest = rest.substr(semi + 1);
    }
    part = trimSpace(part);
    if (part.empty()) continue;
    const auto eq = part.find('=');
    std::string_view name = part.substr(0, eq);
    std::string_view value = eq == std::string_view::npos ? std::string_view() : part.substr(eq + 1);
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) {
          return isTokenChar(static_cast<unsigned char>(c));
        })) {
      continue;
    }
    // One surrounding pair of quotes is removed before the character check. The size test keeps a
    // lone quote from counting as both ends; it stays in the value and is then refused as a
    // character.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    if (!std::all_of(value.begin(), value.end(), [](char c) {
          return isCookieValueChar(static_cast<unsigned char>(c));
        })) {
      continue;
    }
    if (visit(name, value)) return true;
  }
  return false;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> parseCookies(const std::vector<std::string>& headerValues) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& line : headerValues) {
    visitCookies(line, [&out](std::string_view name, std::string_view value) {
      out.emplace_back(std::string(name), std::string(value));
      // False asks visitCookies for the next pair, so repeated names are all collected.
      return false;
    });
  }
  return out;
}

// Asked of every request (the session cookie): the headers are read where they stand.
std::optional<std::string> Request::cookie(std::string_view name) const {
  std::optional<std::string> found;
  const auto [first, last] = headers.equal_range("Cookie");
  for (auto it = first; it != last && !found; ++it) {
    visitCookies(it->second, [&](std::string_view n, std::string_view v) {
      // Cookie names compare exactly, unlike header names. Setting `found` ends the walk over this
      // line through the returned true, and the walk over further Cookie headers through the loop
      // condition.
      if (n == name) found.emplace(v);
      return found.has_value();
    });
  }
  return found;
}

}  // namespace velkin
