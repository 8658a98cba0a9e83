// POST bodies of /api/v07/proactive: any bytes as the request body, decoded as the route decodes
// it (decodeJSONObjectBody over ProactiveRequest, 16 KiB), then the acknowledgement's target,
// the ids a dismissal stores and the operation key.
//
// Holds: a body is accepted only when it is one JSON object; the operation key is at most 128
// bytes, starts "desk_" and holds only A-Z a-z 0-9 . _ : -; a target's canonical id is
// "outbox:" or "outbox-deferred:" plus its trimmed item id; a dismissal stores no empty id and
// no id twice.
#include "fuzz_target.h"

#include "common/text.h"
#include "features/outreach/outbox_ack.h"
#include "server/request_helpers.h"
#include "support/fake_reply_writer.h"

#include <algorithm>
#include <string>
#include <vector>

namespace velkin {
namespace {

bool isKeyByte(char c) { return isAsciiAlnum(c) || c == '.' || c == '_' || c == ':' || c == '-'; }

void checkTarget(const ProactiveRequest& body) {
  const OutboxAckTarget target = resolveOutboxAckTarget(body);
  const std::string key = buildUnifiedOutboxOpKey(body.action, target.itemID);
  FUZZ_CHECK(key.size() <= kOutboxOpKeyBytes && startsWith(key, "desk_"), "key {}", fuzz::excerpt(key));
  FUZZ_CHECK(std::all_of(key.begin(), key.end(), isKeyByte), "a byte outside the key's set in {}", fuzz::excerpt(key));
  FUZZ_CHECK(trimmed(target.itemID) == target.itemID, "item id {} not trimmed", fuzz::excerpt(target.itemID));
  if (target.outbound) {
    const std::string canonical = canonicalOutboxID(target);
    FUZZ_CHECK(canonical == std::string(kOutboxPrefix) + target.itemID ||
                   canonical == std::string(kOutboxDeferredPrefix) + target.itemID,
               "canonical id {}", fuzz::excerpt(canonical));
    FUZZ_CHECK(target.itemKind != "deferred_ready" && !target.itemKind.empty(), "kind {}",
               fuzz::excerpt(target.itemKind));
  }
  const std::vector<std::string> ids = outboxDismissalCandidates(target);
  FUZZ_CHECK(ids.size() <= 2, "{} ids stored", ids.size());
  for (const std::string& id : ids) FUZZ_CHECK(!id.empty(), "an empty id stored");
  FUZZ_CHECK(ids.size() < 2 || ids[0] != ids[1], "one id stored twice");
}

}  // namespace
}  // namespace velkin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  Request r;
  r.method = "POST";
  r.body = std::string(fuzz::asText(data, size));
  ProactiveRequest body;
  RecordFields fields;
  bindFields(fields, body);
  FakeReplyWriter w;
  const bool accepted = decodeJSONObjectBody(w, r, 16384, false, fields);
  if (accepted) {
    const Result<Json> doc = parseJson(trimSpace(r.body));
    FUZZ_CHECK(doc.ok() && doc->is_object(), "accepted a body that is no object: {}", fuzz::excerpt(r.body));
  }
  checkTarget(body);
  return 0;
}
