// The companion's phone capability: a token the day service leaves in
// <day_root>/run/phone-capability.json ({"token": "..."}) that grants the companion's own actions
// on the phone API. It is read afresh for every use and only ever sent in the X-Phone-Capability
// header: never cached, logged or written by this program.
//
// Place: none when day_root is blank; <day_root>\run\phone-capability.json when day_root carries a
// Windows volume; none when only the profile does; otherwise <day_root>/run/phone-capability.json
// (trailing "/" of day_root dropped) through the file share. On this machine a path with a Windows
// volume names no file, so no token is found there.
#pragma once

#include "common/config.h"

#include <string>

namespace velkin {

class WslHost;

// The capability file's path on the share, or "" when there is none.
std::string phoneCapabilityPath(const WslHost& host, const Config& cfg);

// The file's `token`, trimmed, when the file reads, decodes as one JSON object and the token is a
// string; "" otherwise.
std::string readSubjectPhoneCapabilityToken(const WslHost& host, const Config& cfg);

}  // namespace velkin
