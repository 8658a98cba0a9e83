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

constexpr std::string_view kPairFailurePage =
    "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
    "<title>配对链接已失效</title>\n</head>\n"
    "<body style=\"font-family:system-ui,-apple-system,'Segoe UI',sans-serif;padding:2.5rem 1.5rem;"
    "color:#222;text-align:center\">\n<h3>配对链接已失效，请在电脑端重新点击生成</h3>\n</body>\n</html>\n";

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
  const bool reusable = !token.empty() && constantTimeEq(token, desk.bootToken());
  if (!reusable && !desk.pairing().takeBootLinkToken(token)) {
    writeJSON(w, 403, Json{{"ok", false}, {"reason", "INVALID_BOOT_TOKEN"}});
    return;
  }
  w.addHeader("Set-Cookie", sessionCookie(desk.sessionToken(), "Strict", false));
  w.setHeader("Cache-Control", "no-store");
  w.setHeader("Referrer-Policy", "no-referrer");
  redirectFound(w, desk.startRoute().empty() ? "/" : "/#" + desk.startRoute());
}

void handlePair(Desktop& desk, const Request& r, ReplyWriter& w) {
  if (!requireMethod(r, w, {"GET"})) return;
  if (desk.pairing().takePairToken(trimmed(r.queryOr("t")))) {
    const bool secure = r.tls || toLowerASCII(trimSpace(r.header("X-Forwarded-Proto"))) == "https";
    w.addHeader("Set-Cookie", sessionCookie(desk.pairing().ensurePairedSessionToken(), "Lax", secure));
    w.setHeader("Cache-Control", "no-store");
    w.setHeader("Referrer-Policy", "no-referrer");
    redirectFound(w, "/");
    return;
  }
  w.setHeader("Cache-Control", "no-store");
  w.setHeader("X-Content-Type-Options", "nosniff");
  if (toLowerASCII(r.header("Accept")).find("application/json") == std::string::npos) {
    w.setHeader("Content-Type", "text/html; charset=utf-8");
    w.send(403, std::string(kPairFailurePage));
    return;
  }
  writeJSON(w, 403, Json{{"ok", false}, {"reason", "INVALID_PAIR_TOKEN"}, {"message", "配对链接已失效，请在电脑端重新点击生成"}});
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
  std::optional<bool> enableTailscale;
  if (!decodeJSONObjectBody(w, r, kPairAccessBodyCap, true, RecordFields().add("enable_tailscale", enableTailscale))) {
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
  if (r.method == "GET") return pairAccessStatus(desk, w);
  mintPairLink(desk, r, w);
}

}  // namespace

std::string oneTimeBootLink(Desktop& desk, std::string_view hash) {
  std::string link = "http://";
  link.append(desk.addr()).append(kBootPath).append("?t=").append(desk.pairing().mintBootLinkToken());
  if (!hash.empty()) link.append("#").append(hash);
  return link;
}

void registerPairingRoutes(RouteTable& table) {
  table.add(std::string(kBootPath), handleBoot);
  table.add("/api/v07/pair-access", handlePairAccess, kPairAccessBodyCap);
  table.add(std::string(kPairPath), handlePair);
}

}  // namespace velkin
