// The gateway's event stream as the relay reads it: bytes split into lines under a cap
// (EventLineSplitter, fed whole and in small chunks), each line classified
// (classifyEventStreamLine) and each event named (eventStreamName).
//
// Holds: the lines do not depend on how the bytes were cut into chunks; each line is under the
// cap and holds no line feed, and, unless a line was too long, the lines are the stream itself;
// an event is one JSON object within the nesting limit, exactly what its "data:" line carries,
// keys in the order received; a keepalive is a comment that says so; an event's name is one of
// its own texts.
#include "fuzz_target.h"

#include "common/text.h"
#include "conversation/talk/event_stream.h"

#include <vector>

namespace velkin {
namespace {

constexpr std::size_t kLineCap = 512;  // small, so that the cap is reached

struct Split {
  std::vector<std::string> lines;
  bool overlong = false;
};

Split split(std::string_view stream, std::size_t chunk) {
  Split out;
  EventLineSplitter splitter(kLineCap);
  auto keep = [&](std::string_view line) {
    out.lines.emplace_back(line);
    return true;
  };
  bool going = true;
  for (std::size_t at = 0; going && at < stream.size(); at += chunk) going = splitter.feed(stream.substr(at, chunk), keep);
  if (going) (void)splitter.finish(keep);
  out.overlong = splitter.overlong();
  return out;
}

void checkLines(std::string_view stream, const Split& whole) {
  std::string joined;
  for (const auto& line : whole.lines) {
    FUZZ_CHECK(line.size() <= kLineCap && line.find('\n') == std::string::npos, "line {}", fuzz::excerpt(line));
    joined += line + "\n";
  }
  if (whole.overlong) return;
  if (!stream.ends_with('\n') && !joined.empty()) joined.pop_back();
  FUZZ_CHECK(joined == stream, "the lines are not the stream: {}", fuzz::excerpt(joined));
}

void checkClassification(std::string_view line) {
  const EventStreamLine classified = classifyEventStreamLine(line);
  const std::string_view trimmedLine = trimSpace(line);
  switch (classified.kind) {
    case EventStreamLine::Kind::skip:
      return;
    case EventStreamLine::Kind::keepalive:
      FUZZ_CHECK(trimmedLine.starts_with(':') && trimmedLine.find("keepalive") != std::string_view::npos,
                 "keepalive from {}", fuzz::excerpt(line));
      return;
    case EventStreamLine::Kind::event:
      break;
  }
  const OrderedJson& event = classified.event;
  FUZZ_CHECK(event.is_object() && fuzz::depthOf(event) <= kMaxJsonDepth, "event from {}", fuzz::excerpt(line));
  FUZZ_CHECK(trimmedLine.starts_with("data:"), "an event from a line without data: {}", fuzz::excerpt(line));
  const Result<OrderedJson> carried = parseOrderedJson(trimSpace(trimmedLine.substr(5)));
  FUZZ_CHECK(carried.ok() && *carried == event, "the event is not what the line carries: {}", fuzz::excerpt(line));
  const std::string name = eventStreamName(event);
  auto text = [&](const char* key) {
    const auto it = event.find(key);
    return it != event.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  FUZZ_CHECK(name.empty() || name == text("event") || name == text("type"), "name {} of {}", fuzz::excerpt(name),
             fuzz::excerpt(line));
}

}  // namespace
}  // namespace velkin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  const std::string_view stream = fuzz::asText(data, size);
  const Split whole = split(stream, stream.size() + 1);
  const Split chunked = split(stream, 1 + size % 7);
  FUZZ_CHECK(chunked.lines == whole.lines && chunked.overlong == whole.overlong,
             "chunks change the lines of {}", fuzz::excerpt(stream));
  checkLines(stream, whole);
  for (const auto& line : whole.lines) checkClassification(line);
  return 0;
}
