/*
 * Turns one-time links into session cookies. oneTimeBootLink or a POST to the pair-access route
 * mints a token in the desktop's pairing state; opening the link takes that token, sets a cookie
 * and redirects to the page, which leaves the address with the token behind. A token that does not
 * match ends in one shared kind of 403, as JSON or as a short page.
 */
#include "server/pairing_routes.h"

#include "common/text.h"
#include "common/tokens.h"
#include "server/desktop.h"
#include "server/local_deployer.h"
#include "server/pairing_state.h"
#include "server/request_helpers.h"
#include "server/route_table.h"
#include "server/security_chain.h"

namespace velkin {

namespace {

constexpr std::size_t kPairAccessBodyCap = 16384;

constexpr std::string_view kPairFailure = "配对链接已失效，请在电脑端重新点击生成";
constexpr std::string_view kBootFailureTitle = "打开链接已失效";
constexpr std::string_view kBootFailure =
    "这个链接只能打开一次，几分钟后也会失效。请回到电脑上的 velkin 窗口；窗口关着时，"
    "点托盘里的 velkin 图标，或再次启动 velkin，就能重新打开。";

// The short page a browser gets for a link that no longer works: its title and one sentence.
std::string linkFailurePage(std::string_view title, std::string_view sentence) {
  // Title and sentence are inserted without HTML escaping, so they must stay fixed texts and never
  // come from the request.
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  page.append(title).append(
      "</title>\n</head>\n"
      "<body style=\"font-family:system-ui,-apple-system,'Segoe UI',sans-serif;padding:2.5rem 1.5rem;"
      "color:#222;text-align:center\">\n<h3>");
  page.append(sentence).append("</h3>\n</body>\n</html>\n");
  return page;
}

bool wantsJSON(const Request& r) { return toLowerASCII(r.header("Accept")).find("application/json") != std::string::npos; }

// A refused link: the JSON object for a client that asks for JSON, else the short page.
void writeLinkFailure(const Request& r, ReplyWriter& w, const Json& reply, std::string_view title, std::string_view sentence) {
  w.setHeader("Cache-Control", "no-store");
  w.setHeader("X-Content-Type-Options", "nosniff");
  if (wantsJSON(r)) {
    writeJSON(w, 403, reply);
    return;
  }
  w.setHeader("Content-Type", "text/html; charset=utf-8");
  w.send(403, linkFailurePage(title, sentence));
}

// value is written as it stands, so it must hold no ";". HttpOnly keeps page scripts from reading
// the token.
std::string sessionCookie(const std::string& value, std::string_view sameSite, bool secure) {
  std::string c = std::string(kSessionCookie) + "=" + value + "; Path=/; HttpOnly";
  if (secure) c += "; Secure";
  c += "; SameSite=" + std::string(sameSite);
  return c;
}

void redirectFound(ReplyWriter& w, const std::string& location) {
  w.setHeader("Location", location);
  w.send(302, "");
}

void handleBoot(Desktop& desk, const Request& r, ReplyWriter& w) {
  if (!requireMethod(r, w, {"GET"})) return;
  const std::string token = trimmed(r.queryOr("t"));
  // The empty test keeps a request without t from matching an empty boot token. On a match the
  // condition below stops early and no one-time token is touched; otherwise that same condition
  // uses up the link's token.
  const bool reusable = !token.empty() && constantTimeEq(token, desk.bootToken());
  if (!reusable && !desk.pairing().takeBootLinkToken(token)) {
    writeLinkFailure(r, w, Json{{"ok", false}, {"reason", "INVALID_BOOT_TOKEN"}}, kBootFailureTitle, kBootFailure);
    return;
  }
  w.addHeader("Set-Cookie", sessionCookie(desk.sessionToken(), "Strict", false));
  w.setHeader("Cache-Control", "no-store");
  w.setHeader("Referrer-Policy", "no-referrer");
  redirectFound(w, desk.startRoute().empty() ? "/" : "/#" + desk.startRoute());
}

void handlePair(Desktop& desk, const Request& r, ReplyWriter& w) {
  if (!requireMethod(r, w, {"GET"})) return;
  // The token is gone once this returns true, so opening the same link again gets the 403 below.
  if (desk.pairing().takePairToken(trimmed(r.queryOr("t")))) {
    // Behind a proxy that ends TLS the connection here is plain, and the forwarded scheme tells
    // what the browser used. Over plain http the flag must stay off, or browsers may drop the
    // cookie.
    const bool secure = r.tls || toLowerASCII(trimSpace(r.header("X-Forwarded-Proto"))) == "https";
    // Lax lets the cookie go along when a link on another site opens the page; Strict would hold
    // it back. Paired devices all get the same token, not one each.
    w.addHeader("Set-Cookie", sessionCookie(desk.pairing().ensurePairedSessionToken(), "Lax", secure));
    w.setHeader("Cache-Control", "no-store");
    w.setHeader("Referrer-Policy", "no-referrer");
    redirectFound(w, "/");
    return;
  }
  writeLinkFailure(r, w, Json{{"ok", false}, {"reason", "INVALID_PAIR_TOKEN"}, {"message", kPairFailure}}, "配对链接已失效",
                   kPairFailure);
}

void pairAccessStatus(Desktop& desk, ReplyWriter& w) {
  const PairingState::AccessStatus status = desk.pairing().accessStatus();
  const std::string base = trimSpace(desk.addr()).empty() ? "" : "http://" + desk.addr() + "/";
  writeJSON(w, 200,
            Json{{"ok", true},
                 {"read_only", true},
                 {"tailscale_enabled", status.tailnetAllowed},
                 {"active_token_count", status.liveTokens},
                 {"has_active_token", status.liveTokens > 0},
                 {"local_base_url", base},
                 {"pair_path_prefix", "/__velkin_pair?t="}});
}

void mintPairLink(Desktop& desk, const Request& r, ReplyWriter& w) {
  if (!requireLocalDeployer(desk, w, r)) return;
  // While this is empty, minting leaves the tailnet allowance as it was; false switches it off.
  std::optional<bool> enableTailscale;
  // A bad body has to return before the mint, which could drop the oldest live token.
  if (!decodeJSONObjectBody(w, r, r.bodyCap, true, RecordFields().add("enable_tailscale", enableTailscale))) {
    writeJSON(w, 400, Json{{"ok", false}, {"error", "BAD_JSON"}, {"reason", "BAD_JSON"}});
    return;
  }
  const PairingState::Minted minted = desk.pairing().mintPairToken(enableTailscale);
  writeJSON(w, 200,
            Json{{"ok", true},
                 {"pair_token", minted.token},
                 {"local_pair_url", "http://" + desk.addr() + "/__velkin_pair?t=" + minted.token},
                 {"tailscale_enabled", minted.tailnetAllowed}});
}

void handlePairAccess(Desktop& desk, const Request& r, ReplyWriter& w) {
  if (!requireMethod(r, w, {"GET", "POST"})) return;
  // The local-computer check guards POST alone; the GET reply tells how many tokens are live, not
  // their values.
  if (r.method == "GET") return pairAccessStatus(desk, w);
  mintPairLink(desk, r, w);
}

}  // namespace

std::string oneTimeBootLink(Desktop& desk, std::string_view hash) {
  std::string link = "http://";
  link.append(desk.addr()).append(kBootPath).append("?t=").append(desk.pairing().mintBootLinkToken());
  // The hash must come last: browsers do not send what follows "#", so a t placed after it would
  // never reach handleBoot.
  if (!hash.empty()) link.append("#").append(hash);
  return link;
}

void registerPairingRoutes(RouteTable& table) {
  table.add(std::string(kBootPath), handleBoot);
  table.add("/api/v07/pair-access", handlePairAccess, kPairAccessBodyCap);
  table.add(std::string(kPairPath), handlePair);
}

}  // namespace velkin
