// The check for routes that only the user at this computer may use (the first boundary
// confirmation, minting pairing links): beside the security chain, which every request passes
// first, these routes ask in addition that the request comes from this computer itself.
#pragma once

#include "common/json.h"
#include "server/reply_writer.h"
#include "server/request.h"

namespace velkin {

class Desktop;

// True unless the request comes from a paired device (marked so, or carrying the paired-session
// token), through an allowed tailnet host name, forwarded for another address than loopback
// (the first X-Forwarded-For entry), or from a peer that is not loopback.
bool isLocalDeployerRequest(const Desktop& desk, const Request& r);

// The refusal body: {"ok":false,"error":"DEPLOYER_LOCAL_ONLY","reason_code":"DEPLOYER_LOCAL_ONLY",
// "reason":...}, answered with 403.
Json localDeployerRefusal();

// Answers 403 with localDeployerRefusal() unless isLocalDeployerRequest; true when the route may
// go on.
bool requireLocalDeployer(const Desktop& desk, ReplyWriter& w, const Request& r);

}  // namespace velkin
