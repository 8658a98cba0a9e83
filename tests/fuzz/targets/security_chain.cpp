// The security chain as the server runs it: the library's request turned into ours (toRequest),
// then securityRefusal with a listening desktop's address and tokens; a request it lets through
// to the boot or pairing link then goes to that link's handler.
//
// Input: a request line "METHOD TARGET", then header lines "Name: value"; a line "@tailnet"
// allows tailnet host names for this input. Placeholders stand for what an attacker cannot
// guess: $H the desktop's host:port, $S the session token, $C the CSRF token, $P the paired
// session token, $B the boot token, $T a live pairing token.
//
// Holds for every request the chain lets through: its Host is the desktop's own (or an allowed
// tailnet name); its fetch site and Origin are its own; it carries the session or paired-session
// token in a cookie or bearer header, or goes to the boot or pairing link, whose handler sets a
// session only for that link's token; a write carries the CSRF token. Cookie headers parse into
// pairs that, written out again, parse to themselves.
#include "fuzz_target.h"

#include "app/route_mount.h"
#include "common/text.h"
#include "server/httplib_request.h"
#include "server/pairing_state.h"
#include "server/route_table.h"
#include "server/security_chain.h"
#include "support/desktop_fixture.h"
#include "support/fake_reply_writer.h"

#include <httplib.h>

#include <memory>

namespace velkin {
namespace {

struct Fixture {
  DesktopServer server;
  RouteTable routes;
  std::string pairToken;

  Fixture() {
    mountRoutes(routes);
    pairToken = server.desk().pairing().mintPairToken(std::nullopt).token;
  }
  Desktop& desk() { return server.desk(); }
};

// Made once per process, on first use; removed (with its folder) when the process ends.
Fixture& fixture() {
  static Fixture f;
  return f;
}

struct Parsed {
  httplib::Request in;
  bool tailnet = false;
};

Parsed parseInput(std::string_view text) {
  Desktop& desk = fixture().desk();
  const std::string expanded = fuzz::substitute(text, {{"$H", desk.addr()},
                                                       {"$S", desk.sessionToken()},
                                                       {"$C", desk.csrfToken()},
                                                       {"$P", desk.pairing().pairedTokenValue()},
                                                       {"$B", desk.bootToken()},
                                                       {"$T", fixture().pairToken}});
  Parsed p;
  const auto lines = fuzz::splitLines(expanded);
  if (lines.empty()) return p;
  std::string_view line = lines.front();
  if (line.ends_with('\r')) line.remove_suffix(1);
  const auto space = line.find(' ');
  p.in.method = std::string(line.substr(0, space));
  std::string_view target = space == std::string_view::npos ? std::string_view("/") : line.substr(space + 1);
  target = target.substr(0, target.find(' '));
  p.in.target = std::string(target);
  p.in.path = httplib::detail::decode_url(std::string(target.substr(0, target.find('?'))), false);
  p.in.remote_addr = "127.0.0.1";
  p.in.remote_port = 40000;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::string_view header = lines[i];
    if (header.ends_with('\r')) header.remove_suffix(1);
    if (header == "@tailnet") {
      p.tailnet = true;
      continue;
    }
    const auto colon = header.find(':');
    if (colon == std::string_view::npos || colon == 0) continue;
    std::string_view value = header.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    p.in.headers.emplace(std::string(header.substr(0, colon)), std::string(value));
  }
  return p;
}

bool anyHeaderHolds(const Request& r, std::string_view name, std::string_view token) {
  if (token.empty()) return false;
  for (const auto& value : r.headerValues(name)) {
    if (value.find(token) != std::string::npos) return true;
  }
  return false;
}

void checkCookies(const Request& r) {
  const auto pairs = parseCookies(r.headerValues("Cookie"));
  std::string joined;
  for (const auto& [name, value] : pairs) {
    FUZZ_CHECK(!name.empty() && name.find_first_of("=; \t\"") == std::string::npos, "cookie name {}",
               fuzz::excerpt(name));
    FUZZ_CHECK(value.find_first_of(";\"\\") == std::string::npos, "cookie value {}", fuzz::excerpt(value));
    if (!joined.empty()) joined += "; ";
    joined += name + "=\"" + value + "\"";  // quoted, so that blanks at its ends stay
  }
  FUZZ_CHECK(parseCookies({joined}) == pairs, "cookies do not parse back: {}", fuzz::excerpt(joined));
}

// A request the chain let through to the boot or pairing link: the link's handler sets a
// session cookie only for that link's own token.
void checkLink(const Request& r) {
  const auto found = fixture().routes.lookup(r.path, r.rawQuery);
  const auto* entry = std::get_if<const RouteEntry*>(&found);
  FUZZ_CHECK(entry != nullptr, "the link {} has no route", fuzz::excerpt(r.path));
  FakeReplyWriter w;
  (*entry)->handler(fixture().desk(), r, w);
  if (w.header("Set-Cookie").empty()) return;
  const bool boot = r.path == kBootPath;
  const std::string& token = boot ? fixture().desk().bootToken() : fixture().pairToken;
  FUZZ_CHECK(r.rawQuery.find(token) != std::string::npos, "{} set a session without its token: {}",
             fuzz::excerpt(r.path), fuzz::excerpt(r.rawQuery));
  if (!boot) fixture().pairToken = fixture().desk().pairing().mintPairToken(std::nullopt).token;
}

void checkAdmitted(const Request& r, bool tailnet) {
  Desktop& desk = fixture().desk();
  const bool ownHost = r.host == desk.addr();
  FUZZ_CHECK(ownHost || (tailnet && toLowerASCII(r.host).find(".ts.net") != std::string::npos),
             "admitted for host {}", fuzz::excerpt(r.host));

  const std::string site = toLowerASCII(trimmed(r.header("Sec-Fetch-Site")));
  FUZZ_CHECK(site.empty() || site == "same-origin" || site == "none", "admitted from site {}", fuzz::excerpt(site));

  const std::string origin = trimmed(r.header("Origin"));
  FUZZ_CHECK(origin.empty() || origin == "http://" + r.host || origin == "https://" + r.host,
             "admitted from origin {}", fuzz::excerpt(origin));

  if (r.path == kBootPath || r.path == kPairPath) return checkLink(r);

  const std::string paired = desk.pairing().pairedTokenValue();
  const bool session = anyHeaderHolds(r, "Cookie", desk.sessionToken()) ||
                       anyHeaderHolds(r, "Authorization", desk.sessionToken()) ||
                       anyHeaderHolds(r, "Cookie", paired) || anyHeaderHolds(r, "Authorization", paired);
  FUZZ_CHECK(session, "admitted without a session: {} {}", fuzz::excerpt(r.method), fuzz::excerpt(r.path));

  if (r.method != "GET" && r.method != "HEAD") {
    FUZZ_CHECK(anyHeaderHolds(r, "X-Velkin-CSRF", desk.csrfToken()), "a {} was admitted without the CSRF token",
               fuzz::excerpt(r.method));
  }
}

}  // namespace
}  // namespace velkin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  const Parsed p = parseInput(fuzz::asText(data, size));
  fixture().desk().pairing().setTailnetAllowed(p.tailnet);
  const Request r = toRequest(p.in);
  checkCookies(r);
  const auto refusal = securityRefusal(fixture().desk(), r);
  if (!refusal) checkAdmitted(r, p.tailnet);
  return 0;
}
