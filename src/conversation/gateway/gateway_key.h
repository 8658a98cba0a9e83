// The gateway key in the backend profile's .env file: the key the desktop sends to the gateway's
// run API.
#pragma once

#include "common/config.h"
#include "common/result.h"

#include <string>

namespace velkin {

class WslHost;

// The first "API_SERVER_KEY=<key>" line's key. Without one (or without the file) a new key of
// 32 URL-safe characters is appended, under the file's lock, and the first key line of the
// file as it then stands is returned. Existing lines are never changed; the file is replaced
// whole (mode 0600).
Result<std::string> APIKey(WslHost& host, const Config& cfg);

}  // namespace velkin
