/*
 * Reads a server-sent event stream in two steps. The splitter turns chunks of any size into whole
 * lines, and the classifier sorts each line into a keepalive, a JSON event or neither. The
 * splitter keeps an unfinished line between calls, so one instance belongs to one stream, with
 * finish called after the last chunk.
 */
#include "conversation/talk/event_stream.h"

#include "common/text.h"

namespace velkin {

EventStreamLine classifyEventStreamLine(std::string_view raw) {
  EventStreamLine out;
  const std::string_view line = trimSpace(raw);
  if (line.empty()) return out;
  if (line.front() == ':') {
    if (line.find("keepalive") != std::string_view::npos) out.kind = EventStreamLine::Kind::keepalive;
    return out;
  }
  if (!line.starts_with("data:")) return out;
  const std::string_view payload = trimSpace(line.substr(5));
  if (payload.empty()) return out;
  Result<OrderedJson> doc = parseOrderedJson(payload);
  // Text that is not JSON, or JSON that is not an object, leaves the default kind instead of
  // raising an error.
  if (!doc.ok() || !doc->is_object()) return out;
  out.kind = EventStreamLine::Kind::event;
  out.event = std::move(doc).value();
  return out;
}

std::string eventStreamName(const OrderedJson& event) {
  // "event" is preferred; an empty or non-string value there falls through to "type".
  for (const char* key : {"event", "type"}) {
    const auto it = event.find(key);
    if (it != event.end() && it->is_string() && !it->get_ref<const std::string&>().empty()) {
      return it->get<std::string>();
    }
  }
  return "";
}

bool EventLineSplitter::feed(std::string_view chunk, const LineHandler& onLine) {
  if (overlong_) return false;
  while (!chunk.empty()) {
    const auto nl = chunk.find('\n');
    const std::string_view part = chunk.substr(0, nl);
    // Checked before anything is stored, so pending_ cannot grow past maxLine_. With a limit of
    // 10, 6 pending bytes plus 4 new ones pass and 5 do not; the line feed is not counted.
    if (pending_.size() + part.size() > maxLine_) {
      overlong_ = true;
      pending_.clear();
      return false;
    }
    if (nl == std::string_view::npos) {
      pending_.append(part);
      return true;
    }
    chunk.remove_prefix(nl + 1);
    // A line that lies wholly within this chunk is handed over as a view into it, without a copy;
    // the view holds only as long as the chunk does.
    if (pending_.empty()) {
      if (!onLine(part)) return false;
      continue;
    }
    pending_.append(part);
    // The line is moved out and pending_ cleared before the handler runs, so the next line starts
    // empty even when the handler ends the stream.
    const std::string line = std::move(pending_);
    pending_.clear();
    if (!onLine(line)) return false;
  }
  return true;
}

bool EventLineSplitter::finish(const LineHandler& onLine) {
  // Delivers a last line that had no line feed; after an overlong line there is nothing left to
  // deliver.
  if (overlong_ || pending_.empty()) return true;
  const std::string line = std::move(pending_);
  pending_.clear();
  return onLine(line);
}

}  // namespace velkin
