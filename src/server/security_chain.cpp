/*
 * Decides whether a request may reach a handler, and writes the JSON refusal when it may not.
 * securityRefusal checks host, fetch site, origin, session and CSRF token in that order and
 * returns the first failing code, or nothing when all pass. A session is either the desktop's own
 * token or the paired one, and carriesToken accepts both from the cookie or the Authorization
 * header. The host helpers above it split and classify addresses without any name lookup.
 */
#include "server/security_chain.h"

#include "common/text.h"
#include "common/tokens.h"
#include "server/desktop.h"
#include "server/pairing_state.h"

#include <arpa/inet.h>

#include <cstring>

namespace velkin {

std::optional<std::pair<std::string, std::string>> splitHostPort(std::string_view text) {
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find(']');
    // An IPv6 host must be closed by "]" with ":" right after it. In "[::1]:80" the bracket closes
    // at 4, so the port starts at 6 and the host is "::1". The port may be empty and is not
    // checked for digits.
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
      return std::nullopt;
    }
    const std::string_view port = text.substr(close + 2);
    if (port.find(':') != std::string_view::npos) return std::nullopt;
    return std::make_pair(std::string(text.substr(1, close - 1)), std::string(port));
  }
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view host = text.substr(0, colon);
  // A further colon means a bare IPv6 address, whose last group must not be taken for a port:
  // "::1" is not split.
  if (host.find(':') != std::string_view::npos || host.find_first_of("[]") != std::string_view::npos) {
    return std::nullopt;
  }
  return std::make_pair(std::string(host), std::string(text.substr(colon + 1)));
}

bool isLoopbackHostOrIP(std::string_view text) {
  std::string_view t = trimSpace(text);
  if (t.empty()) return true;
  std::string host(t);
  // Text without a port is kept whole, so a bare name or address goes through the same checks;
  // "[::1]" loses its brackets below.
  if (auto split = splitHostPort(t)) host = split->first;
  std::string_view h = trimSpace(host);
  while (!h.empty() && (h.front() == '[' || h.front() == ']')) h.remove_prefix(1);
  while (!h.empty() && (h.back() == '[' || h.back() == ']')) h.remove_suffix(1);
  if (h.empty() || toLowerASCII(h) == "localhost") return true;
  const std::string ip(h);
  in_addr v4{};
  if (inet_pton(AF_INET, ip.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, ip.c_str(), &v6) == 1) {
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
  }
  return false;
}

bool isTailnetHostName(std::string_view host) {
  std::string_view t = trimSpace(host);
  if (t.empty()) return false;
  std::string name;
  if (auto split = splitHostPort(t)) {
    name = split->first;
  } else if (t.find(':') != std::string_view::npos) {
    return false;
  } else {
    name = std::string(t);
  }
  name = toLowerASCII(trimSpace(name));
  const std::string suffix = std::string(".").append(kTailnetDNSSuffix);
  // The suffix includes its leading dot, so a name merely ending in the same letters does not
  // match; `<=` also refuses the suffix with nothing before it.
  if (name.size() <= suffix.size() || !endsWith(name, suffix)) return false;
  if (name.front() == '.' || name.find("..") != std::string::npos) return false;
  for (char c : name) {
    const bool ok = isAsciiLower(c) || isAsciiDigit(c) || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

std::optional<std::string> bearerToken(const Request& r) {
  const std::string authz = trimmed(r.header("Authorization"));
  if (authz.size() < 7 || !startsWith(authz, "Bearer ")) return std::nullopt;
  return trimmed(std::string_view(authz).substr(7));
}

bool carriesToken(const Request& r, std::string_view token) {
  // Without this, an unset token would equal an empty cookie value and count as a session.
  if (token.empty()) return false;
  if (auto c = r.cookie(kSessionCookie); c && constantTimeEq(*c, token)) return true;
  if (auto b = bearerToken(r); b && constantTimeEq(*b, token)) return true;
  return false;
}

bool matchesPairedSession(const Desktop& desk, const Request& r) {
  const std::string paired = desk.pairing().pairedTokenValue();
  if (paired.empty() || desk.sessionToken().empty()) return false;
  // The boot and pair paths do not count as paired, even when the request carries the paired
  // token.
  if (r.path == kBootPath || r.path == kPairPath) return false;
  return carriesToken(r, paired);
}

namespace {

bool hasSession(const Desktop& desk, const Request& r) {
  return carriesToken(r, desk.sessionToken()) || matchesPairedSession(desk, r);
}

}  // namespace

std::optional<std::string> securityRefusal(const Desktop& desk, const Request& r) {
  const std::string& addr = desk.addr();
  // Without an address there is nothing to compare with, and an empty Host would otherwise equal
  // it.
  if (addr.empty()) return "FORBIDDEN_HOST";
  const bool ownHost = r.host == addr;
  if (!ownHost && !desk.pairing().isAllowedTailscaleHost(r.host)) return "FORBIDDEN_HOST";

  const std::string site = toLowerASCII(trimSpace(r.header("Sec-Fetch-Site")));
  // A missing header passes, since not every client sends it; "cross-site" and "same-site" are
  // both refused.
  if (!site.empty() && site != "same-origin" && site != "none") return "FORBIDDEN_FETCH_SITE";

  const std::string origin = trimmed(r.header("Origin"));
  if (!origin.empty()) {
    // The desktop's own address is accepted as an http origin; an allowed Tailscale host may come
    // by https or http, but the origin must name the same host as the request.
    const bool originOK = ownHost ? origin == "http://" + addr
                                  : (origin == "https://" + r.host || origin == "http://" + r.host);
    if (!originOK) return "FORBIDDEN_ORIGIN";
  }

  // These two paths skip the session and CSRF checks but not the host, site and origin checks,
  // which is why the exit stands here and not earlier.
  if (r.path == kBootPath || r.path == kPairPath) return std::nullopt;

  if (!hasSession(desk, r)) return "UNAUTHORIZED_LOCAL_SESSION";

  // GET and HEAD need no CSRF token, so their handlers must not change state on the strength of
  // this check.
  if (r.method != "GET" && r.method != "HEAD") {
    if (!constantTimeEq(trimmed(r.header(kCSRFHeader)), desk.csrfToken())) return "FORBIDDEN_CSRF";
  }
  return std::nullopt;
}

void writeRefusal(ReplyWriter& w, int status, std::string_view code) {
  w.setHeader("Content-Type", "application/json; charset=utf-8");
  w.setHeader("Cache-Control", "no-store");
  w.setHeader("X-Content-Type-Options", "nosniff");
  // The code goes into the JSON without escaping, so it must hold no quote, backslash or control
  // character.
  w.send(status, R"({"ok":false,"reason":")" + std::string(code) + "\"}");
}

}  // namespace velkin
