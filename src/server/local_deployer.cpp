/*
 * Decides whether a request comes from this computer by ruling out one sign of a remote origin
 * after another, and turns a no into a 403 that ends the route.
 */
#include "server/local_deployer.h"

#include "common/text.h"
#include "server/desktop.h"
#include "server/pairing_state.h"
#include "server/request_helpers.h"
#include "server/security_chain.h"

namespace velkin {

bool isLocalDeployerRequest(const Desktop& desk, const Request& r) {
  if (r.pairedSession) return false;
  const std::string paired = desk.pairing().pairedTokenValue();
  if (!paired.empty() && carriesToken(r, paired)) return false;
  if (desk.pairing().isAllowedTailscaleHost(r.host)) return false;
  const std::string forwarded = trimmed(r.header("X-Forwarded-For"));
  if (!forwarded.empty()) {
    const std::string first = trimmed(std::string_view(forwarded).substr(0, forwarded.find(',')));
    if (!first.empty() && !isLoopbackHostOrIP(first)) return false;
  }
  const std::string remote = trimmed(r.remoteAddr);
  return remote.empty() || isLoopbackHostOrIP(remote);
}

Json localDeployerRefusal() {
  return Json{{"ok", false},
              {"error", "DEPLOYER_LOCAL_ONLY"},
              {"reason_code", "DEPLOYER_LOCAL_ONLY"},
              {"reason", "这项初始边界确认仅限在电脑本机窗口操作"}};
}

bool requireLocalDeployer(const Desktop& desk, ReplyWriter& w, const Request& r) {
  if (isLocalDeployerRequest(desk, r)) return true;
  writeJSON(w, 403, localDeployerRefusal());
  return false;
}

}  // namespace velkin
