// The one route table of the process.
//
// A pattern is a literal path. A pattern ending in "/" takes every path below it that no longer
// pattern takes; any other pattern takes its path exactly. The query plays no part, and patterns
// carry no method: each handler checks its own. A path that is not clean ("//", "." or "..")
// is answered 301 to its clean form, and a prefix pattern's path without its slash 301 to the
// path with it. "/" takes everything nothing else takes.
#pragma once

#include "server/reply_writer.h"
#include "server/request.h"

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace velkin {

class Desktop;

using Handler = std::function<void(Desktop&, const Request&, ReplyWriter&)>;

// Bodies larger than a route's cap (kDefaultBodyCap unless it names one) are not read beyond it:
// the request is then marked bodyTooLarge and the connection is closed after the reply.
struct RouteEntry {
  Handler handler;
  std::size_t bodyCap = kDefaultBodyCap;
};

struct Redirect {
  std::string location;  // path (and "?" + query when the request had one)
};

class RouteTable {
 public:
  // Registers a pattern once; a second registration of the same pattern is a programming error.
  void add(const std::string& pattern, Handler handler, std::size_t bodyCap = kDefaultBodyCap);
  bool has(const std::string& pattern) const;
  std::size_t size() const { return routes_.size(); }
  // Every registered pattern, in order.
  std::vector<std::string> patterns() const;

  // The entry that takes this path, a redirect, or nothing (no "/" registered).
  std::variant<std::monostate, const RouteEntry*, Redirect> lookup(const std::string& path,
                                                                   const std::string& rawQuery) const;

 private:
  const RouteEntry* match(const std::string& path) const;
  std::map<std::string, RouteEntry> routes_;
  std::vector<std::string> prefixes_;  // patterns ending in "/", longest first
};

// Cleans a path as a URL path: one leading "/", no "//", "." or ".." segments; keeps a trailing "/".
std::string cleanURLPath(const std::string& path);

}  // namespace velkin
