#include "server/pairing_routes.h"

#include "common/text.h"
#include "common/tokens.h"
#include "server/desktop.h"
#include "server/request_helpers.h"
#include "server/route_table.h"
#include "server/security_chain.h"

#include <chrono>

namespace velkin {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPairTokenLife = std::chrono::minutes(15);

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
  if (r.method != "GET") return writeMethodNotAllowed(w);
  const std::string token = trimmed(r.queryOr("t"));
  const bool reusable = !token.empty() && constantTimeEq(token, desk.bootToken());
  if (!reusable && !desk.bootLinks.take(token)) {
    writeJSON(w, 403, Json{{"ok", false}, {"reason", "INVALID_BOOT_TOKEN"}});
    return;
  }
  w.addHeader("Set-Cookie", sessionCookie(desk.sessionToken(), "Strict", false));
  w.setHeader("Cache-Control", "no-store");
  w.setHeader("Referrer-Policy", "no-referrer");
  redirectFound(w, desk.startRoute().empty() ? "/" : "/#" + desk.startRoute());
}

// Deletes expired tokens; with `presented`, also the matching live one. True on a match.
bool takePairToken(Desktop& desk, const std::string& presented) {
  const auto now = Clock::now();
  bool matched = false;
  std::lock_guard lock(desk.pairMu);
  for (auto it = desk.pairTokens.begin(); it != desk.pairTokens.end();) {
    const bool expired = !(it->second > now);
    const bool hit = !expired && !presented.empty() && constantTimeEq(it->first, presented);
    if (hit) matched = true;
    it = (expired || hit) ? desk.pairTokens.erase(it) : std::next(it);
  }
  return matched;
}

void handlePair(Desktop& desk, const Request& r, ReplyWriter& w) {
  if (r.method != "GET") return writeMethodNotAllowed(w);
  if (takePairToken(desk, trimmed(r.queryOr("t")))) {
    const bool secure = r.tls || toLowerASCII(trimSpace(r.header("X-Forwarded-Proto"))) == "https";
    w.addHeader("Set-Cookie", sessionCookie(desk.ensurePairedSessionToken(), "Lax", secure));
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
  const auto now = Clock::now();
  std::size_t live = 0;
  bool tailnet = false;
  {
    std::lock_guard lock(desk.pairMu);
    for (const auto& [token, expiry] : desk.pairTokens) {
      if (expiry > now) ++live;
    }
    tailnet = desk.allowTailscaleHost;
  }
  const std::string base = trimSpace(desk.addr()).empty() ? "" : "http://" + desk.addr() + "/";
  writeJSON(w, 200,
            Json{{"ok", true},
                 {"read_only", true},
                 {"tailscale_enabled", tailnet},
                 {"active_token_count", live},
                 {"has_active_token", live > 0},
                 {"local_base_url", base},
                 {"pair_path_prefix", "/__velkin_pair?t="}});
}

void mintPairLink(Desktop& desk, const Request& r, ReplyWriter& w) {
  if (!desk.requireLocalDeployer(w, r)) return;
  std::optional<bool> enableTailscale;
  if (!decodeJSONObjectBody(w, r, 16384, true, RecordFields().add("enable_tailscale", enableTailscale))) {
    writeJSON(w, 400, Json{{"ok", false}, {"error", "BAD_JSON"}, {"reason", "BAD_JSON"}});
    return;
  }
  const std::string token = mustRandomHex(32);
  const auto now = Clock::now();
  bool tailnet = false;
  {
    std::lock_guard lock(desk.pairMu);
    std::erase_if(desk.pairTokens, [now](const auto& entry) { return !(entry.second > now); });
    while (desk.pairTokens.size() >= kMaxLivePairTokens) {
      auto oldest = desk.pairTokens.begin();
      for (auto it = desk.pairTokens.begin(); it != desk.pairTokens.end(); ++it) {
        if (it->second < oldest->second) oldest = it;
      }
      desk.pairTokens.erase(oldest);
    }
    desk.pairTokens[token] = now + kPairTokenLife;
    if (enableTailscale) desk.allowTailscaleHost = *enableTailscale;
    tailnet = desk.allowTailscaleHost;
  }
  writeJSON(w, 200,
            Json{{"ok", true},
                 {"pair_token", token},
                 {"local_pair_url", "http://" + desk.addr() + "/__velkin_pair?t=" + token},
                 {"tailscale_enabled", tailnet}});
}

void handlePairAccess(Desktop& desk, const Request& r, ReplyWriter& w) {
  if (r.method == "GET") return pairAccessStatus(desk, w);
  if (r.method == "POST") return mintPairLink(desk, r, w);
  writeMethodNotAllowed(w);
}

}  // namespace

std::string oneTimeBootLink(Desktop& desk, std::string_view hash) {
  std::string link = "http://" + desk.addr() + std::string(kBootPath) + "?t=" + desk.bootLinks.mint();
  if (!hash.empty()) link += "#" + std::string(hash);
  return link;
}

void registerPairingRoutes(RouteTable& table) {
  table.add(std::string(kBootPath), handleBoot);
  table.add("/api/v07/pair-access", handlePairAccess, 16384);
  table.add(std::string(kPairPath), handlePair);
}

}  // namespace velkin
