// The engine's log of native inbound observations
// (<profile>/tavik/state/life/logs/native_inbound_observations.jsonl): one JSON object a line,
// appended without bound. Only its tail is read.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkin {

class RecordFields;
class WslHost;

struct Inbound {
  std::string at;       // occurred_at
  std::string source;
  std::string event;    // event_type
  std::string outcome;
};

// {at, source, event, outcome}
void bindFields(RecordFields& fields, Inbound& e);

// Bytes of a long log that are read: from kInboundTail bytes before its end, at most
// kInboundTailRead (for a log growing while it is read); a log no longer than kInboundTail is
// read whole.
inline constexpr std::size_t kInboundTail = 65536;
inline constexpr std::size_t kInboundTailRead = 69632;

// The newest `limit` entries, oldest first (sorted by `at` as plain text). nullopt when the file
// cannot be opened or read; an empty list when it holds no valid line. Of a tail read from the
// middle of the file, the first (cut) line is dropped.
std::optional<std::vector<Inbound>> readInbound(const WslHost& host, const std::string& sharePath, std::size_t limit);

// The entries of a text of JSON lines, in file order: blank lines and lines that do not decode
// (not one JSON object, or one of the four fields not a text) are skipped.
std::vector<Inbound> parseInboundLines(std::string_view text);

}  // namespace velkin
