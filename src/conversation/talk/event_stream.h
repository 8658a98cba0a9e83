// Reading the gateway's event stream (server-sent events): the bytes as they arrive become
// lines, each at most a cap long, and each line is classified on its own. Pure: no I/O, so it
// can be tested and fuzzed apart from the relay.
//
// Only "data:" lines that carry one JSON object are events; "event:" and "id:" fields, other
// comments and blank lines are skipped, and a comment that mentions "keepalive" is passed on.
#pragma once

#include "common/json.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace velkin {

struct EventStreamLine {
  enum class Kind { skip, keepalive, event };
  Kind kind = Kind::skip;
  OrderedJson event;  // Kind::event: one JSON object, keys in the order received
};

// One line (with or without its line ending), trimmed first.
EventStreamLine classifyEventStreamLine(std::string_view line);

// The event's name: the string `event`, or the string `type` when `event` is empty.
std::string eventStreamName(const OrderedJson& event);

// Splits a byte stream into lines ("\n" ends a line; the "\r" of "\r\n" stays for the trim).
class EventLineSplitter {
 public:
  using LineHandler = std::function<bool(std::string_view line)>;  // false: stop reading

  explicit EventLineSplitter(std::size_t maxLine) : maxLine_(maxLine) {}

  // Hands every complete line in the chunk to onLine. False when onLine asked to stop or a line
  // grew longer than the cap (overlong() then tells); nothing more may be fed after that.
  bool feed(std::string_view chunk, const LineHandler& onLine);
  // At a clean end of the stream: the last line, when no line feed ended it.
  bool finish(const LineHandler& onLine);
  bool overlong() const { return overlong_; }

 private:
  std::size_t maxLine_;
  std::string pending_;
  bool overlong_ = false;
};

}  // namespace velkin
