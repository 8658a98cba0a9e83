// Reading the gateway's event stream: what each line means, and lines split from arbitrary chunks
// under a cap.
#include "conversation/talk/event_stream.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

using Kind = EventStreamLine::Kind;

// A line counts as an event only if its data is one complete JSON object; null, arrays, text,
// broken JSON and trailing words are skipped without an error. Surrounding blanks and a carriage
// return do not matter, and neither does the space after "data:".
TEST(EventStream, EachLineOnItsOwn) {
  const struct {
    const char* line;
    Kind kind;
    const char* event;  // the event re-encoded, for Kind::event
  } cases[] = {
      {"", Kind::skip, ""},
      {"   \r", Kind::skip, ""},
      {": keepalive", Kind::keepalive, ""},
      {":keepalive 12\r", Kind::keepalive, ""},
      {": ping", Kind::skip, ""},
      {"event: message.delta", Kind::skip, ""},
      {"id: 7", Kind::skip, ""},
      {"retry: 1000", Kind::skip, ""},
      {"data:", Kind::skip, ""},
      {"data: null", Kind::skip, ""},
      {"data: [1,2]", Kind::skip, ""},
      {"data: \"text\"", Kind::skip, ""},
      {"data: {broken", Kind::skip, ""},
      {"data: {\"a\":1} trailing", Kind::skip, ""},
      {"data:{\"z\":1,\"event\":\"x\"}", Kind::event, R"({"z":1,"event":"x"})"},
      {"  data: {\"event\":\"message.delta\",\"delta\":\"海\"}  \r", Kind::event,
       R"({"event":"message.delta","delta":"海"})"},
  };
  for (const auto& c : cases) {
    const EventStreamLine got = classifyEventStreamLine(c.line);
    EXPECT_EQ(got.kind, c.kind) << c.line;
    if (c.kind == Kind::event) {
      // The comparison is on re-encoded text, so it also shows that keys keep their order: z stays
      // ahead of event.
      EXPECT_EQ(dumpJson(got.event), c.event) << c.line;
    }
  }
}

// The type is used when event is missing, empty or not text; if neither is usable the name is
// empty.
TEST(EventStream, NameIsEventElseType) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"event":"run.completed","type":"x"})", "run.completed"},
      {R"({"event":"","type":"message.delta"})", "message.delta"},
      {R"({"event":3,"type":"delta"})", "delta"},
      {R"({"type":7})", ""},
      {R"({})", ""},
  };
  for (const auto& [doc, name] : cases) EXPECT_EQ(eventStreamName(parseOrderedJson(doc).value()), name) << doc;
}

// The same bytes must give the same lines whether they arrive one at a time or all at once. Blank
// lines are delivered, a carriage return stays on its line, and only the newline is removed.
TEST(EventStream, LinesFromAnyChunkingUnderACap) {
  const std::string stream = "data: {\"a\":1}\n\n: keepalive\r\nid: 2\ndata: {\"b\":2}\nlast";
  std::vector<std::string> whole;
  for (std::size_t step : {1u, 2u, 5u, 1000u}) {
    EventLineSplitter splitter(64);
    std::vector<std::string> lines;
    const auto collect = [&](std::string_view line) {
      lines.emplace_back(line);
      return true;
    };
    for (std::size_t at = 0; at < stream.size(); at += step) {
      ASSERT_TRUE(splitter.feed(std::string_view(stream).substr(at, step), collect));
    }
    // The stream does not end in a newline, so "last" is held back until finish delivers it.
    ASSERT_TRUE(splitter.finish(collect));
    EXPECT_EQ(lines, (std::vector<std::string>{"data: {\"a\":1}", "", ": keepalive\r", "id: 2", "data: {\"b\":2}",
                                               "last"}))
        << step;
  }

  EventLineSplitter capped(8);
  std::vector<std::string> lines;
  const auto collect = [&](std::string_view line) {
    lines.emplace_back(line);
    return true;
  };
  // Exactly 8 bytes fit the cap of 8. The unfinished "1234" is kept for the next chunk, where
  // "56789" brings the line to 9 bytes and over the cap.
  EXPECT_TRUE(capped.feed("12345678\n1234", collect));
  EXPECT_FALSE(capped.feed("56789\nmore\n", collect));
  EXPECT_TRUE(capped.overlong());
  // Once over the cap the splitter stays stopped: a short line that would fit is refused and not
  // delivered.
  EXPECT_FALSE(capped.feed("x\n", collect));
  EXPECT_EQ(lines, (std::vector<std::string>{"12345678"}));

  EventLineSplitter stopper(64);
  int seen = 0;
  // A callback returning false ends the feed at once, so c is not delivered although it is in the
  // same chunk.
  EXPECT_FALSE(stopper.feed("a\nb\nc\n", [&](std::string_view) { return ++seen < 2; }));
  EXPECT_EQ(seen, 2);
}

}  // namespace
}  // namespace velkin
