// A request as route handlers see it: the library's types never reach a handler.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkin {

// The body cap of a route that names none (and of the body readers given no cap). Bodies larger
// than a route's cap are not read beyond it.
inline constexpr std::size_t kDefaultBodyCap = 65536;

struct CaseInsensitiveLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

using HeaderMap = std::multimap<std::string, std::string, CaseInsensitiveLess>;

struct Request {
  std::string method;      // as received ("GET", "POST", ...)
  std::string path;        // percent-decoded path, as received (not cleaned)
  std::string rawQuery;    // the text after "?" of the target, undecoded
  HeaderMap headers;
  std::multimap<std::string, std::string> query;  // parseQuery(rawQuery)
  std::string body;        // at most the route's transport cap plus one byte
  bool bodyTooLarge = false;
  // The body cap the route table gave this request's route: the one number a handler reads its
  // body under, so that no handler keeps a cap of its own beside the table's.
  std::size_t bodyCap = kDefaultBodyCap;
  std::string host;        // the Host the request was addressed to
  std::string remoteAddr;  // "ip:port"
  bool tls = false;
  bool pairedSession = false;  // arrived with the paired-session token

  // First value of a header ("" when absent); all values in order.
  std::string header(std::string_view name) const;
  std::vector<std::string> headerValues(std::string_view name) const;
  bool hasHeader(std::string_view name) const;
  // First value of a query parameter.
  std::optional<std::string> queryValue(std::string_view name) const;
  std::string queryOr(std::string_view name, std::string_view fallback = "") const;
  // The first cookie of that name over all Cookie headers.
  std::optional<std::string> cookie(std::string_view name) const;
};

// The parameters of a raw query (the values of one key in their order): pairs split on "&" only, each at its first "=", with
// "+" as a blank and %XX escapes decoded; every other character, "?" included, stays as it is.
// Empty pairs, pairs holding ";" and pairs with a malformed escape are skipped.
std::multimap<std::string, std::string> parseQuery(std::string_view rawQuery);

// Whether a request target, as sent (undecoded), holds a control byte (below 0x20, or 0x7f): such a
// request is malformed and is answered 400 before anything else sees it, so that none of its
// bytes can reach a reply header (a redirect's Location carries the query as sent).
bool targetHasControlBytes(std::string_view target);

// Parses Cookie header values into (name, value) pairs in order; malformed pairs are skipped.
std::vector<std::pair<std::string, std::string>> parseCookies(const std::vector<std::string>& headerValues);

}  // namespace velkin
