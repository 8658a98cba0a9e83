/*
 * Builds the request that routing works on from the library's: splitTarget() settles path, Host
 * and raw query first, because the parameters are then parsed from that query.
 */
#include "server/httplib_request.h"

#include <httplib.h>

#include <string_view>

namespace velkin {

namespace {

// The path and Host of a request; an absolute-form target ("http://host/path") names both.
void splitTarget(const httplib::Request& in, Request& out) {
  out.path = in.path;
  out.host = in.get_header_value("Host");
  for (std::string_view scheme : {"http://", "https://"}) {
    if (!std::string_view(in.path).starts_with(scheme)) continue;
    const std::string rest = in.path.substr(scheme.size());
    const auto slash = rest.find('/');
    out.host = rest.substr(0, slash);
    out.path = slash == std::string::npos ? "/" : rest.substr(slash);
    break;
  }
  const auto q = in.target.find('?');
  out.rawQuery = q == std::string::npos ? std::string() : in.target.substr(q + 1);
}

}  // namespace

Request toRequest(const httplib::Request& in) {
  Request out;
  out.method = in.method;
  splitTarget(in, out);
  for (const auto& [k, v] : in.headers) out.headers.emplace(k, v);
  out.query = parseQuery(out.rawQuery);
  // An IPv6 address is bracketed to keep its colons apart from the port's: "::1" and 80 give
  // "[::1]:80".
  out.remoteAddr = in.remote_addr.find(':') != std::string::npos
                       ? "[" + in.remote_addr + "]:" + std::to_string(in.remote_port)
                       : in.remote_addr + ":" + std::to_string(in.remote_port);
  return out;
}

}  // namespace velkin
