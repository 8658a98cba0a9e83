// The messaging channel routes: /api/channels (read), the saves of /api/channels/qq, /weixin and
// /telegram, the Weixin QR login (/api/channels/weixin/qr, /weixin/poll), /api/channels/health,
// /api/channels/sessions and /api/channels/binding.
//
// Save and binding bodies are read as their first JSON value under a 1 MiB cap; one that is not
// an object of the right field types answers 400 {"ok":false,"reason":"BAD_JSON"}. A successful
// save, and a poll that reports "confirmed", restart the gateway on a background task; a binding
// change restarts nothing (the engine reads its bindings itself).
#pragma once

namespace velkin {

class RouteTable;

void registerChannelRoutes(RouteTable& table);

}  // namespace velkin
