/*
 * Runs the life of the phone server and decides which requests may use it. Switching on opens a
 * listener, draws a token and publishes both through the fields under the mutex; each phone
 * request then passes checkAuth, which compares against that token and notes the client. Switching
 * off clears the fields first and then hands the server to retire, which both disableLocked and
 * closeAndJoin use to end a server.
 */
#include "features/town/lan_mobile_bridge.h"

#include "common/text.h"
#include "common/tokens.h"
#include "features/town/lan_pairing_picture.h"
#include "server/request.h"

#include <cctype>

namespace velkin {

namespace {

using namespace std::chrono_literals;

constexpr auto kActiveWindow = 15min;
constexpr std::string_view kPrivacyNote =
    "仅限同一 Wi-Fi 局域网内访问；关闭开关或退出桌面程序后端口立刻释放，绝不暴露主体私密凭据。";

// The code is the token's first eight characters, so a token starting "ab12cd34" shows as
// "AB12-CD34". The token needs at least four characters, or the second substr throws.
std::string pairingCode(std::string_view token) {
  std::string code = std::string(token.substr(0, 4)) + "-" + std::string(token.substr(4, 4));
  for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return code;
}

}  // namespace

Result<std::string> generateV05LanToken() { return randomHex(16); }

LanMobileBridge::LanMobileBridge(LanBridgeDeps deps) : deps_(std::move(deps)) {}

LanMobileBridge::~LanMobileBridge() { closeAndJoin(); }

// The caller keeps the returned hold and passes it to the *Locked methods, which take it as proof
// and do not lock again. The mutex is not recursive, so checkAuth, currentToken and lanAddress
// must not be called by a thread that has it.
LanMobileBridge::Lock LanMobileBridge::lock() { return Lock(mu_); }

bool LanMobileBridge::enabledLocked(const Lock&) const { return enabled_; }

Status LanMobileBridge::enableLocked(const Lock&, std::string_view bindAddr, LanRouter router) {
  if (enabled_ && server_) return Status::success();
  std::string bind = trimmed(bindAddr);
  if (bind.empty()) bind = "0.0.0.0:0";
  // Listening and the token draw both come before the first field is written, so either failure
  // leaves the state untouched.
  auto listening = LanHttpServer::listen(bind, std::move(router), deps_.serverLimits);
  if (!listening.ok()) return Error{listening.error()};
  std::shared_ptr<LanHttpServer> server = std::move(listening).value();
  auto token = deps_.drawToken();
  if (!token.ok()) return Error{token.error()};  // the server, never started, closes its listener
  port_ = server->port();
  // A server bound to loopback cannot be reached at the LAN address, so the URL then shows
  // 127.0.0.1.
  lanIP_ = startsWith(bind, kLanLoopbackPrefix) ? "127.0.0.1" : detectPrivateLanIPv4(deps_.interfaces());
  token_ = std::move(token).value();
  startedAt_ = rfc3339Local(deps_.now());
  enabled_ = true;
  server_ = std::move(server);
  // Started last, when the fields are complete; a request that arrives at once waits in checkAuth
  // until the caller releases the mutex.
  server_->start();
  return Status::success();
}

void LanMobileBridge::disableLocked(const Lock&) {
  enabled_ = false;
  token_.clear();
  port_ = 0;
  startedAt_.clear();
  seenClients_.clear();
  clientCount_ = 0;
  // Must not wait for all workers: the caller holds the mutex, and a worker blocked on it in
  // checkAuth could never end, so a full join here would deadlock.
  retire(std::move(server_), false);
}

Status LanMobileBridge::rotateTokenLocked(const Lock&) {
  auto token = deps_.drawToken();
  if (!token.ok()) return Error{token.error()};
  // The server and port stay as they are; phones holding the old token are refused from their next
  // check and must pair again.
  token_ = std::move(token).value();
  seenClients_.clear();
  clientCount_ = 0;
  return Status::success();
}

Json LanMobileBridge::statusSnapshotLocked(const Lock&) {
  const SystemTime now = deps_.now();
  // A phone seen exactly 15 minutes ago still counts; only a longer gap removes it.
  std::erase_if(seenClients_, [now](const auto& entry) { return now - entry.second > kActiveWindow; });
  clientCount_ = static_cast<int>(seenClients_.size());
  std::string url;
  std::string code;
  std::string picture;
  if (enabled_ && port_ > 0 && !token_.empty()) {
    url = "http://" + (lanIP_.empty() ? std::string("127.0.0.1") : lanIP_) + ":" + std::to_string(port_) +
          "/mobile?pair=" + token_;
    code = pairingCode(token_);
    picture = buildLocalPairingMatrixSVG(url);
  }
  return Json{{"ok", true},
              {"enabled", enabled_},
              {"lan_ip", lanIP_},
              {"port", port_},
              {"mobile_url", url},
              {"pairing_code", code},
              {"pairing_svg", picture},
              {"started_at", startedAt_},
              {"active_clients", clientCount_},
              {"last_client_ip", lastClientIP_},
              {"last_seen_at", lastSeenAt_},
              {"privacy_note_cn", kPrivacyNote},
              {"llm_calls", 0}};
}

LanAuth LanMobileBridge::checkAuth(const Request& r) {
  // The interfaces are listed before the mutex is taken, so a slow listing does not hold up other
  // callers.
  if (!peerOnLocalNetwork(r.remoteAddr, deps_.interfaces())) return {};
  const Lock held(mu_);
  if (!enabled_ || token_.empty()) return {};
  LanAuth auth;
  const std::string pair = trimmed(r.queryValue(kLanPairQuery).value_or(""));
  if (!pair.empty()) {
    auth = {constantTimeEq(pair, token_), true};
  } else if (const std::string header = trimmed(r.header(kLanTokenHeader)); !header.empty()) {
    auth = {constantTimeEq(header, token_), false};
  } else if (const auto cookie = r.cookie(kLanPairCookie)) {
    auth = {constantTimeEq(trimmed(*cookie), token_), false};
  }
  if (!auth.authorised) return {};
  recordClientLocked(r);
  return auth;
}

void LanMobileBridge::recordClientLocked(const Request& r) {
  const SystemTime now = deps_.now();
  const std::string client = lanClientAddress(r.remoteAddr);
  // Keyed by host without the port, so one phone with several connections counts once.
  seenClients_[client] = now;
  lastClientIP_ = client;
  lastSeenAt_ = rfc3339Local(now);
}

std::string LanMobileBridge::currentToken() {
  const Lock held(mu_);
  return token_;
}

std::string LanMobileBridge::lanAddress() {
  const Lock held(mu_);
  return lanIP_.empty() ? std::string("127.0.0.1") : lanIP_;
}

void LanMobileBridge::closeForExit() {
  std::shared_ptr<LanHttpServer> server;
  {
    const Lock held(mu_);
    // Copied, not moved: server_ stays set so that closeAndJoin can still join it, and the stop
    // runs outside the mutex, which handlers need to finish.
    server = server_;
  }
  if (!server) return;
  server->stop();
  (void)server->waitStopped(deps_.stopLimit);
}

void LanMobileBridge::closeAndJoin() {
  std::shared_ptr<LanHttpServer> server;
  {
    const Lock held(mu_);
    // Moving the pointer out makes a second call harmless: retire returns on null and only the
    // background joins are awaited.
    server = std::move(server_);
  }
  retire(std::move(server), true);
  joins_.joinAll();
}

// Stops a server and waits at most the stop limit (or, with waitAll, until it has ended); what is
// left is joined by a background task that holds the server until then.
void LanMobileBridge::retire(std::shared_ptr<LanHttpServer> server, bool waitAll) {
  if (!server) return;
  server->stop();
  if (waitAll) {
    server->join();
    return;
  }
  (void)server->waitStopped(deps_.stopLimit);
  joins_.spawn("lan.join", [server = std::move(server)] { server->join(); });
}

}  // namespace velkin
