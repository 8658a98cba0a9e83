// The identity and persona routes of the settings page:
//   /api/identity  GET the identity view; POST {name, pronoun} renames the companion
//   /api/soul      GET {ok, identity}; POST {content, reset, reset_template} saves or resets SOUL.md
// Other methods get 405 {"ok": false}. A POST body is its first JSON object under the default
// cap (the rest ignored); an undecodable one gets 400 {"ok": false, "reason": "BAD_JSON"}; a
// refused change 200 {"ok": false, "reason"}. A successful POST answers {"ok": true, "identity",
// "restarting": true} and reconfigures the gateway in the background; a rename also sets the
// window title and tells the day service. Neither background task changes the reply.
#pragma once

#include "conversation/identity/identity_file.h"

namespace velkin {

class PhoneClient;
class RouteTable;

void registerIdentityRoutes(RouteTable& table);

// Tells the day service of a new name and pronoun, when its port answers a 240 ms probe: posts
// "update_identity" to /api/phone/character/pack (4 s), and "update_pack" with the same fields
// when that JSON reply has a status of 400 or more or "ok" false. Runs on the caller's thread;
// failures end it silently.
void notifyDayServiceOfIdentity(PhoneClient& phone, const Identity& identity);

}  // namespace velkin
