// The helpers every route handler uses to answer and to read its body, and the loopback probe.
#pragma once

#include "common/json.h"
#include "common/record_decode.h"
#include "server/reply_writer.h"
#include "server/request.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace velkin {

// One JSON reply: Content-Type "application/json; charset=utf-8", Cache-Control "no-store",
// the value and one line feed. HTML characters unescaped, invalid UTF-8 as U+FFFD.
void writeJSON(ReplyWriter& w, int status, const Json& value);
void writeJSON(ReplyWriter& w, int status, const OrderedJson& value);

// 405 {"ok":false}.
void writeMethodNotAllowed(ReplyWriter& w);

// Reads the body as one JSON object under a cap (<= 0 means 65,536 bytes). An empty or blank body
// gives allowEmpty (target untouched). A refused body never writes a reply: the caller does.
// Over-cap bodies mark the connection so that it is not reused.
bool decodeJSONObjectBody(ReplyWriter& w, const Request& r, std::int64_t limit, bool allowEmpty,
                          const RecordFields& target);
bool decodeJSONObjectBody(ReplyWriter& w, const Request& r, std::int64_t limit, bool allowEmpty,
                          Json* target);
bool decodeStrictJSONObject(ReplyWriter& w, const Request& r, std::int64_t limit, const RecordFields& target);
bool decodeStrictJSONObject(ReplyWriter& w, const Request& r, std::int64_t limit, Json* target);

// Reads the body's first JSON value into the target under a cap (<= 0 means 65,536 bytes), as a
// plain stream decoder does: whatever follows that value is ignored, and null leaves the target
// untouched. An empty body, a malformed value, a value other than an object or null, or a field
// of the wrong type is refused (false, no reply written). Over-cap bodies mark the connection so
// that it is not reused.
bool decodeFirstJSONValue(ReplyWriter& w, const Request& r, std::int64_t limit, const RecordFields& target);

// True when a TCP connection to 127.0.0.1:port opens within the time; nothing is sent.
bool portOpenTimeout(int port, std::chrono::milliseconds timeout);
inline bool portOpen(int port) { return portOpenTimeout(port, std::chrono::milliseconds(240)); }

// An error text cut for a reason field: NULs removed, trimmed, only what follows the last
// "/" or "\" (when something follows), at most 160 characters.
std::string shortErr(std::string_view err);
// An error text kept longer for settings views: NULs removed, trimmed, 300 characters and "…".
std::string errText(std::string_view err);

}  // namespace velkin
