/*
 * Writes JSON replies and refusals for handlers, and reads request bodies as JSON under a cap.
 * Both writeJSON forms go through writeJSONValue, which hands the value itself to a
 * JsonReplyFilter when the writer is one and sends text otherwise. The body readers first pass
 * withinCap, which marks the connection for closing when the body is too large; they report
 * refusal by returning false and leave the reply to the caller. A handler therefore has to answer
 * after a false from a decoder, but must just return after a false from requireMethod, which has
 * already replied.
 */
#include "server/request_helpers.h"

#include "common/text.h"
#include "server/json_reply_filter.h"

#include <algorithm>

namespace velkin {

namespace {

template <class J>
void writeJSONValue(ReplyWriter& w, int status, const J& value) {
  setJsonReplyHeaders(w);
  // A filtering writer receives the value before it becomes text, so it can work on the JSON
  // without parsing it back.
  if (auto* filter = dynamic_cast<JsonReplyFilter*>(&w)) return filter->sendJSON(status, value);
  w.send(status, jsonReplyText(value));
}

// The sign is tested before the cast because a negative limit would turn into a huge size_t and
// lift the cap altogether.
std::size_t capOf(std::int64_t limit) { return limit <= 0 ? kDefaultBodyCap : static_cast<std::size_t>(limit); }

// False for a body over the cap, whose connection is then not reused.
bool withinCap(ReplyWriter& w, const Request& r, std::int64_t limit) {
  const std::size_t cap = capOf(limit);
  // Either sign of excess is enough: the flag comes with the request, while the size test also
  // covers a limit smaller than the one the body was received under. A body of exactly `cap` bytes
  // passes.
  if (!r.bodyTooLarge && r.body.size() <= cap) return true;
  w.closeConnection();
  return false;
}

// The body as a JSON object text, or nullopt when it is refused. Sets `blank` for an empty body.
std::optional<std::string_view> objectText(ReplyWriter& w, const Request& r, std::int64_t limit, bool& blank) {
  blank = false;
  if (!withinCap(w, r, limit)) return std::nullopt;
  std::string_view text = trimSpace(r.body);
  if (text.empty()) {
    blank = true;
    return std::nullopt;
  }
  // Arrays, numbers, strings and null are turned away on their first byte, before any parsing.
  if (text.front() != '{') return std::nullopt;
  return text;
}

bool methodAllowed(const Request& r, std::initializer_list<std::string_view> allowed) {
  return std::find(allowed.begin(), allowed.end(), r.method) != allowed.end();
}

}  // namespace

void writeJSON(ReplyWriter& w, int status, const Json& value) { writeJSONValue(w, status, value); }
void writeJSON(ReplyWriter& w, int status, const OrderedJson& value) { writeJSONValue(w, status, value); }

void writeMethodNotAllowed(ReplyWriter& w) { writeJSON(w, 405, Json{{"ok", false}}); }

bool requireMethod(const Request& r, ReplyWriter& w, std::initializer_list<std::string_view> allowed,
                   MethodRefusal refusal, std::string_view reason) {
  if (methodAllowed(r, allowed)) return true;
  switch (refusal) {
    case MethodRefusal::plain:
      writeMethodNotAllowed(w);
      break;
    case MethodRefusal::named:
      writeJSON(w, 405, Json{{"ok", false}, {"reason", "METHOD_NOT_ALLOWED"}});
      break;
    case MethodRefusal::withError:
      writeJSON(w, 405, Json{{"ok", false}, {"error", "METHOD_NOT_ALLOWED"}, {"reason", reason}});
      break;
    case MethodRefusal::noBody:
      w.send(405, "");
      break;
  }
  return false;
}

bool requireMethod(const Request& r, ReplyWriter& w, std::initializer_list<std::string_view> allowed,
                   const Json& refusalBody) {
  if (methodAllowed(r, allowed)) return true;
  writeJSON(w, 405, refusalBody);
  return false;
}

void writePlainNotFound(ReplyWriter& w) {
  w.setHeader("Content-Type", "text/plain; charset=utf-8");
  w.send(404, "404 page not found\n");
}

bool decodeJSONObjectBody(ReplyWriter& w, const Request& r, std::int64_t limit, bool allowEmpty,
                          const RecordFields& target) {
  bool blank = false;
  const auto text = objectText(w, r, limit, blank);
  // `blank` is set just for a body that is empty after trimming, so allowEmpty cannot let through
  // an over-cap body or one that is not an object.
  if (!text) return blank && allowEmpty;
  return decodeRecord(*text, target).ok();
}

bool decodeJSONObjectBody(ReplyWriter& w, const Request& r, std::int64_t limit, bool allowEmpty,
                          Json* target) {
  bool blank = false;
  const auto text = objectText(w, r, limit, blank);
  if (!text) return blank && allowEmpty;
  Result<Json> parsed = parseJson(*text);
  // ok() is asked first because the parsed value may be looked at only after success. The target
  // is assigned after both checks, so a refused body leaves it as it was; with a null target the
  // body is merely validated.
  if (!parsed.ok() || !parsed->is_object()) return false;
  if (target) *target = std::move(parsed).value();
  return true;
}

bool decodeStrictJSONObject(ReplyWriter& w, const Request& r, std::int64_t limit, const RecordFields& target) {
  return decodeJSONObjectBody(w, r, limit, false, target);
}

bool decodeStrictJSONObject(ReplyWriter& w, const Request& r, std::int64_t limit, Json* target) {
  return decodeJSONObjectBody(w, r, limit, false, target);
}

bool decodeFirstJSONValue(ReplyWriter& w, const Request& r, std::int64_t limit, const RecordFields& target,
                          WrongType onWrongType, OverCapBody overCap) {
  std::string_view text = r.body;
  if (!withinCap(w, r, limit)) {
    if (overCap == OverCapBody::refused) return false;
    // With a limit of 10 and a body of 11 bytes, the first 10 are parsed: an object closed by then
    // is read, and one still open fails below. The connection has already been marked for closing.
    text = text.substr(0, capOf(limit));
  }
  const Result<JsonMembers> members = parseFirstObjectMembers(text);
  if (!members.ok()) return false;
  const Status applied = target.apply(*members, onWrongType);
  // With skipsMember a failed status from apply() does not refuse the body; with any other choice
  // it does.
  return applied.ok() || onWrongType == WrongType::skipsMember;
}

}  // namespace velkin
