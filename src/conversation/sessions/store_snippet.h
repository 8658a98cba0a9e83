// Read-only Python snippets over the backend's SQLite stores (the gateway's message store, the
// engine's memory stores). The desktop links no SQLite: every query runs inside the backend's
// distribution, through the Python worker (pyExec, SnippetKind::read).
//
// A snippet body is Python that defines main() and prints one JSON object. It runs after a
// common head that gives it:
//   _IN                  its input (JSON, handed over base64-encoded, never in the source text)
//   open_ro(path)        a connection that can only read: the store opened through its escaped
//                        file URI with mode=ro (never immutable: the gateway writes live), a 2 s
//                        busy wait; every value a query uses is bound as a parameter
//   strip_envelope(text) the turn envelope removed (turn_envelope.h)
//   text_of(value)       None as "", anything else as its text
//   collapse(text)       runs of white space as single blanks, trimmed
//   iso_utc(ts)          seconds since the epoch as ISO 8601 in UTC ("+00:00"), "" when not a time
// An exception that escapes main() prints {errorKey: "<its class name>"} and nothing else, so no
// message, path or stored text of a failure reaches a reply or a log.
#pragma once

#include "common/json.h"
#include "common/result.h"

#include <chrono>
#include <string>
#include <string_view>

namespace velkin {

class Paths;

// The profile as the snippets see it: its POSIX path inside the distribution.
std::string snippetProfile(const Paths& paths);

// The whole snippet for a body, its input filled in.
std::string storeSnippet(std::string_view body, const Json& input, std::string_view errorKey);

// Runs a store snippet on the paths' settings; the output, or the bridge's error.
Result<std::string> runStoreSnippet(const Paths& paths, std::string_view body, const Json& input,
                                    std::string_view errorKey, std::chrono::milliseconds limit);

}  // namespace velkin
