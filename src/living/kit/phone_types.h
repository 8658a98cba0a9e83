// What a phone-API call of the day service hands back: the document, the status (0 when no reply
// head arrived), the error and, when the exchange broke off, how. The client never judges the
// status or "ok"; its caller does.
#pragma once

#include "common/json.h"
#include "common/loopback_http.h"
#include "living/kit/day_document.h"

#include <chrono>
#include <optional>
#include <string>

namespace velkin {

struct PhoneReply {
  std::optional<DayDocument> doc;    // a JSON object; absent on failure or for a JSON null body
  int status = 0;
  std::optional<std::string> error;  // present on failure; its text may be empty
  // What ended the exchange early (the CSRF token's fetch included); none for a complete one.
  // Callers that tell a time-out from other failures read this, never the error's wording.
  TransportFailure transport = TransportFailure::none;
  bool failed() const { return error.has_value(); }
  bool timedOut() const { return transport == TransportFailure::timeout; }
};

// The `data` object of a reply that counts as an answer: no error, status 200, a document whose
// `ok` is true and whose `data` is an object. Null otherwise.
inline const Json* okDataObject(const PhoneReply& reply) {
  if (reply.failed() || reply.status != 200 || !reply.doc || !jsonBool(reply.doc->members(), "ok")) return nullptr;
  return jsonObject(reply.doc->members(), "data");
}
const Json* okDataObject(const PhoneReply&& reply) = delete;  // the pointer would outlive the reply

// A phone-API POST decided on before it is sent: path, JSON body and the call's time limit.
struct PhonePost {
  std::string path;
  Json body;
  std::chrono::milliseconds limit{0};
};

struct PhoneRawReply {
  std::string body;
  std::string contentType;
  int status = 0;
  std::optional<std::string> error;
  bool failed() const { return error.has_value(); }
};

}  // namespace velkin
