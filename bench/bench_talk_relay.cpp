// Micro-benchmark of the chat relay's work per frame: one event-stream line of the gateway split
// out of the bytes, classified, and written to the page as a frame.
#include "conversation/talk/event_stream.h"
#include "conversation/talk/run_relay.h"
#include "server/reply_writer.h"

#include <benchmark/benchmark.h>

namespace velkin {
namespace {

// A page that only counts what it is given.
class CountingSink final : public StreamSink {
 public:
  bool write(std::string_view chunk) override {
    bytes += chunk.size();
    return true;
  }
  bool clientGone() const override { return false; }
  std::size_t bytes = 0;
};

void BM_RelayDeltaFrame(benchmark::State& state) {
  const std::string chunk =
      "event: message.delta\nid: 12\n"
      R"(data: {"event":"message.delta","run_id":"run_0123456789abcdef","delta":"海风把窗帘吹起来了"})"
      "\n\n";
  CountingSink page;
  EventLineSplitter lines(4u << 20);
  for (auto _ : state) {
    lines.feed(chunk, [&](std::string_view line) {
      EventStreamLine parsed = classifyEventStreamLine(line);
      if (parsed.kind == EventStreamLine::Kind::event) writeSSEFrame(page, parsed.event);
      return true;
    });
  }
  benchmark::DoNotOptimize(page.bytes);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RelayDeltaFrame);

}  // namespace
}  // namespace velkin
