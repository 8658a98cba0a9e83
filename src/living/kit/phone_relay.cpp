/*
 * Turns a day service reply into a relay route's answer: a relayable document is passed on whole,
 * and anything else becomes a small failure object under HTTP 200.
 */
#include "living/kit/phone_relay.h"

#include "common/error_text.h"
#include "server/request_helpers.h"

namespace velkin {

Json phoneRelayFailure(const PhoneReply& reply) {
  return Json{{"ok", false}, {"reason", shortErr(reply.error.value_or("empty reply"))}, {"http_status", reply.status}};
}

void writePhoneRelayReply(ReplyWriter& w, const PhoneReply& reply) {
  // This check must come first, because the document is dereferenced below.
  if (!relayable(reply)) return writeJSON(w, 200, phoneRelayFailure(reply));
  writeDayDocumentAsIs(w, 200, *reply.doc);
}

void writeRelayBadJSON(ReplyWriter& w) {
  writeJSON(w, 400, Json{{"ok", false}, {"error", "BAD_JSON"}, {"reason", "BAD_JSON"}});
}

}  // namespace velkin
