// A reply writer that must see a JSON reply as a value before it goes out (the partner-safe writer
// of the partner routes) implements this beside ReplyWriter. writeJSON sets the reply's headers and
// then, on such a writer, hands it the value instead of writing the text itself:
//
//   class GuardingWriter final : public ReplyWriter, public JsonReplyFilter { ... };
//
// A writer that is no JsonReplyFilter gets the value written as writeJSON always writes it.
#pragma once

#include "common/json.h"
#include "server/reply_writer.h"

#include <string>

namespace velkin {

// The headers of every JSON reply: Content-Type "application/json; charset=utf-8", Cache-Control
// "no-store".
inline void setJsonReplyHeaders(ReplyWriter& w) {
  w.setHeader("Content-Type", "application/json; charset=utf-8");
  w.setHeader("Cache-Control", "no-store");
}

// The body writeJSON sends: the value (dumpJson) and one line feed.
template <class J>
std::string jsonReplyText(const J& value) {
  std::string body = dumpJson(value);
  if (!body.empty()) body.push_back('\n');
  return body;
}

class JsonReplyFilter {
 public:
  virtual ~JsonReplyFilter() = default;
  // The whole reply; the headers are already set. Nothing may be written after it.
  virtual void sendJSON(int status, const Json& value) = 0;
  virtual void sendJSON(int status, const OrderedJson& value) = 0;
};

}  // namespace velkin
