#include "conversation/sessions/inbound_log.h"

#include "common/record_decode.h"
#include "common/text.h"
#include "platform/wsl_host.h"

#include <algorithm>

namespace velkin {

namespace {

// One line of the log as the engine writes it.
struct InboundLine {
  std::string occurredAt;
  std::string source;
  std::string eventType;
  std::string outcome;
};

void bindFields(RecordFields& fields, InboundLine& l) {
  fields.add("occurred_at", l.occurredAt)
      .add("source", l.source)
      .add("event_type", l.eventType)
      .add("outcome", l.outcome);
}

// The text of a tail read without its first line, which the read has most likely cut; kept
// whole when its only line break is its last byte.
std::string_view withoutCutLine(std::string_view tail) {
  const std::size_t brk = tail.find('\n');
  if (brk == std::string_view::npos || brk + 1 == tail.size()) return tail;
  return tail.substr(brk + 1);
}

}  // namespace

void bindFields(RecordFields& fields, Inbound& e) {
  fields.add("at", e.at).add("source", e.source).add("event", e.event).add("outcome", e.outcome);
}

std::vector<Inbound> parseInboundLines(std::string_view text) {
  std::vector<Inbound> entries;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = trimSpace(text.substr(pos, end - pos));
    pos = end + 1;
    InboundLine raw;
    if (line.empty() || !decodeRecord(line, raw).ok()) continue;
    entries.push_back({raw.occurredAt, raw.source, raw.eventType, raw.outcome});
  }
  return entries;
}

std::optional<std::vector<Inbound>> readInbound(const WslHost& host, const std::string& sharePath, std::size_t limit) {
  // A log no longer than the tail is read whole from its start (the read's bound covers it).
  const FileSlice read = host.shareReadSlice(sharePath, -static_cast<std::int64_t>(kInboundTail), kInboundTailRead);
  if (!read.ok()) return std::nullopt;
  std::vector<Inbound> entries = parseInboundLines(read.start > 0 ? withoutCutLine(read.bytes) : read.bytes);
  std::stable_sort(entries.begin(), entries.end(), [](const Inbound& a, const Inbound& b) { return a.at < b.at; });
  if (entries.size() > limit) entries.erase(entries.begin(), entries.end() - static_cast<std::ptrdiff_t>(limit));
  return entries;
}

}  // namespace velkin
