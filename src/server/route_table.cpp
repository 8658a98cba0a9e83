/*
 * Maps request paths to handlers, and sends unclean paths and prefix paths without their slash to
 * their proper form. add() keeps every pattern in routes_ and also lists those ending in "/" in
 * prefixes_, sorted longest first. lookup() cleans the path, decides on a redirect, and then lets
 * match() try the exact pattern before the prefixes. The entry pointers it returns point into
 * routes_, so the table must outlive their use.
 */
#include "server/route_table.h"

#include "common/text.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace velkin {

namespace {

// Percent-encodes a path for a Location header; "/" and unreserved characters stay.
std::string escapePath(const std::string& path) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    const bool keep = isAsciiAlnum(static_cast<char>(c)) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/' || c == '!' || c == '$' ||
                      c == '&' || c == '\'' || c == '(' || c == ')' || c == '*' || c == '+' || c == ',' ||
                      c == ';' || c == '=' || c == ':' || c == '@';
    // "%" and "?" are not in the kept set, so a decoded "?" in the path goes out as "%3F" and
    // cannot start a query. The byte 0x20 gives hex[2] and hex[0], that is "%20".
    if (keep) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

Redirect redirectTo(const std::string& path, const std::string& rawQuery) {
  std::string location = escapePath(path);
  // The query is appended as received; escaping it here would encode its "%" signs a second time.
  if (!rawQuery.empty()) location += "?" + rawQuery;
  return Redirect{location};
}

}  // namespace

std::string cleanURLPath(const std::string& path) {
  if (path.empty()) return "/";
  std::vector<std::string> segments;
  std::size_t pos = 0;
  // `<=` lets pos reach the size after a trailing slash; the segment is then empty and the loop
  // ends. "/a/../b//c/" collects a, drops it at "..", collects b and c, and comes out as "/b/c/".
  while (pos <= path.size()) {
    const std::size_t slash = path.find('/', pos);
    const std::string seg = path.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
    if (seg == "..") {
      // A ".." with nothing left to drop is ignored, so the result cannot climb above the root:
      // "/../a" becomes "/a".
      if (!segments.empty()) segments.pop_back();
    } else if (!seg.empty() && seg != ".") {
      segments.push_back(seg);
    }
    if (slash == std::string::npos) break;
    pos = slash + 1;
  }
  std::string out;
  for (const auto& seg : segments) out += "/" + seg;
  if (out.empty()) return "/";
  if (path.back() == '/') out += "/";
  return out;
}

void RouteTable::add(const std::string& pattern, Handler handler, std::size_t bodyCap) {
  if (pattern.empty() || pattern.front() != '/') throw std::invalid_argument("route pattern: " + pattern);
  // Both checks come before the first change, so a refused pattern leaves the table as it was.
  if (routes_.count(pattern) != 0) throw std::logic_error("route registered twice: " + pattern);
  routes_[pattern] = RouteEntry{std::move(handler), bodyCap};
  if (pattern.back() == '/') {
    prefixes_.push_back(pattern);
    // Longest first makes the first hit in match() the most specific one: "/a/b/" is tried before
    // "/a/". Patterns of equal length need no order, since two different ones cannot both begin
    // the same path.
    std::sort(prefixes_.begin(), prefixes_.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  }
}

std::vector<std::string> RouteTable::patterns() const {
  std::vector<std::string> out;
  out.reserve(routes_.size());
  for (const auto& [pattern, entry] : routes_) out.push_back(pattern);
  return out;
}

bool RouteTable::has(const std::string& pattern) const { return routes_.count(pattern) != 0; }

const RouteEntry* RouteTable::match(const std::string& path) const {
  if (const auto it = routes_.find(path); it != routes_.end()) return &it->second;
  for (const auto& prefix : prefixes_) {
    // at() finds its entry because add() puts each prefix into routes_ as well.
    if (path.compare(0, prefix.size(), prefix) == 0) return &routes_.at(prefix);
  }
  return nullptr;
}

std::variant<std::monostate, const RouteEntry*, Redirect> RouteTable::lookup(const std::string& path,
                                                                             const std::string& rawQuery) const {
  const std::string clean = cleanURLPath(path);
  // A prefix pattern's path without its slash goes to the path with it.
  if (routes_.count(clean) == 0 && clean.back() != '/' && routes_.count(clean + "/") != 0) {
    return redirectTo(clean + "/", rawQuery);
  }
  if (clean != path) return redirectTo(clean, rawQuery);
  if (const RouteEntry* entry = match(path)) return entry;
  return std::monostate{};
}

}  // namespace velkin
