// The helpers every route handler uses to answer and to read its body.
#pragma once

#include "common/json.h"
#include "common/record_decode.h"
#include "server/reply_writer.h"
#include "server/request.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace velkin {

// One JSON reply: Content-Type "application/json; charset=utf-8", Cache-Control "no-store",
// the value and one line feed. HTML characters unescaped, invalid UTF-8 as U+FFFD.
void writeJSON(ReplyWriter& w, int status, const Json& value);
void writeJSON(ReplyWriter& w, int status, const OrderedJson& value);

// 405 {"ok":false}.
void writeMethodNotAllowed(ReplyWriter& w);

// How a route answers a method it does not take: always 405, with one of four bodies.
enum class MethodRefusal {
  plain,      // {"ok":false} (writeMethodNotAllowed)
  named,      // {"ok":false,"reason":"METHOD_NOT_ALLOWED"}
  withError,  // {"ok":false,"error":"METHOD_NOT_ALLOWED","reason":<the reason given>}
  noBody,     // nothing at all, no content type either
};
// The one method guard of the handlers: true when the request's method is one of `allowed`;
// otherwise answers as `refusal` says and returns false. `reason` is the withError form's reason
// (a family may give a Chinese sentence); the other forms ignore it.
//   if (!requireMethod(r, w, {"POST"})) return;
//   if (!requireMethod(r, w, {"GET", "POST"}, MethodRefusal::withError)) return;
bool requireMethod(const Request& r, ReplyWriter& w, std::initializer_list<std::string_view> allowed,
                   MethodRefusal refusal = MethodRefusal::plain, std::string_view reason = "METHOD_NOT_ALLOWED");
// The same guard for a family whose 405 body is a form of its own beyond the four above (a
// partner family's full error reply, e.g. with reason_code), written with writeJSON.
bool requireMethod(const Request& r, ReplyWriter& w, std::initializer_list<std::string_view> allowed,
                   const Json& refusalBody);

// 404 "404 page not found\n" as text/plain; charset=utf-8 (the reply for a path nothing serves).
void writePlainNotFound(ReplyWriter& w);

// Reads the body as one JSON object under a cap (<= 0 means kDefaultBodyCap, 65,536 bytes). An empty or blank body
// gives allowEmpty (target untouched). A refused body never writes a reply: the caller does.
// Over-cap bodies mark the connection so that it is not reused.
bool decodeJSONObjectBody(ReplyWriter& w, const Request& r, std::int64_t limit, bool allowEmpty,
                          const RecordFields& target);
bool decodeJSONObjectBody(ReplyWriter& w, const Request& r, std::int64_t limit, bool allowEmpty,
                          Json* target);
bool decodeStrictJSONObject(ReplyWriter& w, const Request& r, std::int64_t limit, const RecordFields& target);
bool decodeStrictJSONObject(ReplyWriter& w, const Request& r, std::int64_t limit, Json* target);

// Reads the body's first JSON value into the target under a cap (<= 0 means kDefaultBodyCap), as
// a plain stream decoder does: whatever follows that value is ignored, and null leaves the target
// untouched. An empty body, a malformed value, a value other than an object or null, or a field
// of the wrong type is refused (false, no reply written), unless onWrongType is skipsMember: such a
// field is then left as it was and the others count, as a plain stream decoder leaves them.
// Over-cap bodies mark the connection so that it is not reused. Each route passes its own cap.
// An over-cap body is refused, unless overCap is readsWithinCap: then its first cap bytes are
// decoded as above (the transport keeps cap + 1), so an object complete within them counts and
// one cut by the cap is refused, as a stream decoder behind a limited reader sees it.
enum class OverCapBody { refused, readsWithinCap };
bool decodeFirstJSONValue(ReplyWriter& w, const Request& r, std::int64_t limit, const RecordFields& target,
                          WrongType onWrongType = WrongType::failsDecode,
                          OverCapBody overCap = OverCapBody::refused);

}  // namespace velkin
