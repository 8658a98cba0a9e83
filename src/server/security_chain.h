// The checks every request passes before the route table sees it, outermost first:
//   1. paired-session translation: a paired device's token counts as the session;
//   2. host, fetch-site and origin checks, the session (cookie or bearer) and the CSRF header;
//   3. the failure guard (in the server glue);
//   4. handlers see the request as received, with pairedSession set for a paired device.
// Refusals are 403 with {"ok":false,"reason":CODE}, compact and without a line feed.
#pragma once

#include "server/reply_writer.h"
#include "server/request.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace velkin {

class Desktop;

inline constexpr std::string_view kSessionCookie = "velkin_session";
inline constexpr std::string_view kCSRFHeader = "X-Velkin-CSRF";
inline constexpr std::string_view kTailnetDNSSuffix = "ts.net";
inline constexpr std::string_view kBootPath = "/__velkin_boot";
inline constexpr std::string_view kPairPath = "/__velkin_pair";

// Whether the request carries the paired-session token (cookie or bearer), as layer 1 decides.
bool matchesPairedSession(const Desktop& desk, const Request& r);

// The refusal code for a request, or nothing when it may pass.
std::optional<std::string> securityRefusal(const Desktop& desk, const Request& r);

void writeRefusal(ReplyWriter& w, int status, std::string_view code);

// Go-style host:port split ("[::1]:80" gives "::1"); nothing when it does not split.
std::optional<std::pair<std::string, std::string>> splitHostPort(std::string_view text);

bool isLoopbackHostOrIP(std::string_view text);
// The host-name rule for tailnet names, without the allowance.
bool isTailnetHostName(std::string_view host);

// Whether the request carries the token as its session cookie (the first of that name) or as its
// bearer token, compared in constant time. An empty token is never carried.
bool carriesToken(const Request& r, std::string_view token);

// The bearer token of an Authorization header: trimmed, "Bearer " (this case) then the rest
// trimmed; nothing when the header does not have that form.
std::optional<std::string> bearerToken(const Request& r);

}  // namespace velkin
