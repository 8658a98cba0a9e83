// The frame every shared-works relay stands on. A relay rebuilds its phone-API request from a
// fixed list of fields, mints a fresh operation key for a write, calls one phone path once (no
// port probe: a closed port is a failed call) and hands the day service's JSON reply back, with at
// most one key of its own added and no envelope. The reply still passes the partner-safe writer the
// registry mounts every relay through (living/kit/partner_safe_writer.h): the companion's private
// members and subject-only entries never reach the page.
//
// In order, leaving out the steps a route has no use for:
//   1. method    POST-only and GET-and-POST routes answer other methods 405 {"ok": false};
//                "any" routes check none and read no body
//   2. body      readRelayBody: one JSON object within the row's cap, nothing after it, each
//                field of its type; else 400 {"ok": false, "error": "BAD_JSON", "reason": "BAD_JSON"}
//   3. fields    trimmed (and cut, in characters) before they are checked or sent; a failed check
//                of a write answers 200 {"ok": false, "reason": <Chinese sentence>}
//   4. path ids  relayPathID: trimmed, validProtoID, escaped as one segment; a read whose query id
//                fails answers 400 {"ok": false, "reason": <CODE>}
//   5. call      relayRead / relayWrite with the route's limit
//   6. reply     the document with 200 whatever its status, or 200 {"ok": false, "reason":
//                shortErr, "http_status"} (living/kit/phone_relay.h)
#pragma once

#include "common/json.h"
#include "common/record_decode.h"
#include "living/kit/phone_relay.h"
#include "living/kit/phone_types.h"
#include "server/reply_writer.h"
#include "server/request.h"

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velkin {

class Desktop;
class PartnerRouteBindings;

// A relay's handler; bodyCap is its row's body cap.
using RelayHandler = void (*)(Desktop& desk, const Request& r, ReplyWriter& w, std::size_t bodyCap);

// Binds the handler to its row of the partner route table, with that row's body cap.
void bindRelay(PartnerRouteBindings& bindings, std::string_view pattern, RelayHandler handler);

// Decodes the body into the fields; false (400 BAD_JSON written) for a body that is empty, over
// the cap, not one JSON object, followed by more, or holds a field of the wrong type.
bool readRelayBody(const Request& r, ReplyWriter& w, std::size_t bodyCap, const RecordFields& fields);
// The same into a record with a field list of its own.
template <BoundRecord R>
bool readRelayBody(const Request& r, ReplyWriter& w, std::size_t bodyCap, R& record) {
  RecordFields fields;
  bindFields(fields, record);
  return readRelayBody(r, w, bodyCap, fields);
}

// The first value of a query parameter, trimmed ("" when absent).
std::string relayQuery(const Request& r, std::string_view name);

// An id for a phone path: trimmed and validProtoID, then escaped as one path segment.
std::optional<std::string> relayPathID(std::string_view id);

// Sets the key to the text unless the text is empty (fields that go upstream only when given).
void addRelayText(Json& upstream, std::string_view key, std::string text);

// 200 {"ok": false, "reason": reason}: a failed field check of a write.
void writeRelayRefusal(ReplyWriter& w, std::string_view reason);
// 400 {"ok": false, "reason": code}: a read's query id failed its check.
void writeRelayBadQuery(ReplyWriter& w, std::string_view code);

PhoneReply relayRead(Desktop& desk, const std::string& path, std::chrono::milliseconds limit);
// Posts the body with "operation_key" set to a fresh mintOpKey(keyPrefix).
PhoneReply relayWrite(Desktop& desk, const std::string& path, Json body, std::string_view keyPrefix,
                      std::chrono::milliseconds limit);

// POST {id, expected_revision}: closes <collectionPath>/<id> with the revision it was seen at
// (8 s). An id failing validProtoID or a revision below 1 is refused with "参数无效".
void relayRevisionClose(Desktop& desk, const Request& r, ReplyWriter& w, std::size_t bodyCap,
                        std::string_view collectionPath, std::string_view keyPrefix);

// A reply that parallel reads fill in side by side, under a lock made for the request.
class GatheredReply {
 public:
  explicit GatheredReply(Json start) : doc_(std::move(start)) {}
  void put(std::string_view key, Json value) {
    std::lock_guard lock(mu_);
    doc_[std::string(key)] = std::move(value);
  }
  // Once every task that puts has been joined.
  const Json& doc() const { return doc_; }

 private:
  std::mutex mu_;
  Json doc_;
};

// One document of a gathering reply: the key it is stored under and the phone path it is read from.
struct GatheredDocument {
  std::string_view key;
  std::string path;
};

// Reads every path as a task of its own, each with the limit, and puts each document that came
// (a JSON object, whatever its status) under its key; a failed read puts nothing. Returns once all
// have ended.
void gatherRelayDocuments(Desktop& desk, GatheredReply& reply, std::span<const GatheredDocument> documents,
                          std::chrono::milliseconds limit);

}  // namespace velkin
