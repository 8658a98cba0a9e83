/*
 * Reads day-service documents tolerantly: a missing or mistyped value yields an empty result
 * instead of an error. Callers test v07ReadAnswered before touching a document, unwrap it with
 * v07WorkingDocument, then pick texts from it.
 */
#include "features/outreach/v07_pick.h"

#include "common/text.h"
#include "living/kit/proxy_kit.h"

namespace velkin {

std::string v07PickStr(const Json& doc, std::initializer_list<std::string_view> keys) { return v05Str(doc, keys); }

std::string v07PickStr(const Json* doc, std::initializer_list<std::string_view> keys) {
  return doc ? v05Str(*doc, keys) : std::string();
}

std::string v07JoinReasonCodes(const Json& value) {
  if (value.is_string()) return trimmed(value.get_ref<const std::string&>());
  if (!value.is_array()) return {};
  std::string joined;
  for (const Json& element : value) {
    if (!element.is_string()) continue;
    const std::string code = trimmed(element.get_ref<const std::string&>());
    if (code.empty()) continue;
    // The separator depends on what was kept, not on position: ["a", 3, " ", "b"] gives "a · b".
    if (!joined.empty()) joined += " · ";
    joined += code;
  }
  return joined;
}

const Json& v07WorkingDocument(const Json& reply) {
  // The result refers into reply and lives only as long as it does.
  if (const Json* data = jsonObject(reply, "data")) return *data;
  return reply;
}

bool v07ReadAnswered(const PhoneReply& reply) { return !reply.failed() && reply.status == 200 && reply.doc.has_value(); }

}  // namespace velkin
