// The engine's log of inbound observations, one JSON object a line, as the status view reads its
// tail (parseInboundLines).
//
// Holds: one entry at most per line; written again as JSON lines, the entries read back the
// same, in the same order; a line that is not one object with four texts adds nothing.
#include "fuzz_target.h"

#include "common/json.h"
#include "conversation/sessions/inbound_log.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  const std::string_view text = fuzz::asText(data, size);
  const std::vector<Inbound> entries = parseInboundLines(text);
  FUZZ_CHECK(entries.size() <= static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1,
             "{} entries from {}", entries.size(), fuzz::excerpt(text));
  std::string lines;
  for (const Inbound& e : entries) {
    lines += dumpJson(Json{{"occurred_at", e.at}, {"source", e.source}, {"event_type", e.event}, {"outcome", e.outcome}});
    lines += "\r\n";
  }
  const std::vector<Inbound> again = parseInboundLines(lines);
  const auto same = [](const Inbound& a, const Inbound& b) {
    return a.at == b.at && a.source == b.source && a.event == b.event && a.outcome == b.outcome;
  };
  FUZZ_CHECK(again.size() == entries.size() && std::equal(again.begin(), again.end(), entries.begin(), same),
             "the entries of {} do not read back", fuzz::excerpt(text));
  return 0;
}
