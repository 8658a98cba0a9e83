// The titles the user gave to chat sessions: <profile>/.velkin-sessions-meta.json, one JSON object
// mapping a session id to its title (keys sorted, indented by two spaces). An id without an entry
// has no title of the user's. Written whole by the profile's small-file write, like the
// current-session file (current_session.h); read-modify-write cycles hold lockFile of its path.
#pragma once

#include "common/config.h"
#include "common/result.h"

#include <map>
#include <string>

namespace velkin {

class WslHost;

using SessionTitles = std::map<std::string, std::string>;

// The titles file's path on the share.
std::string sessionTitlesPath(const WslHost& host, const Config& cfg);

// The titles as stored. A missing file gives none; a file that exists but cannot be read or
// decoded (not one object of texts; null members count as no title) gives the error.
Result<SessionTitles> loadSessionTitles(const WslHost& host, const Config& cfg);

// The titles for showing: a file that cannot be read or decoded counts as no titles.
SessionTitles readSessionTitles(const WslHost& host, const Config& cfg);

// Replaces the file whole with the titles.
Status writeSessionTitles(WslHost& host, const Config& cfg, const SessionTitles& titles);

}  // namespace velkin
