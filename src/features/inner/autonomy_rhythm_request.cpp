/*
 * Turns the request body into a typed record and then into a plain JSON object: bindFields ties
 * each JSON key to a member, the decoder fills the members, and autonomyRhythmRequestObject writes
 * them back out under the same keys.
 */
#include "features/inner/autonomy_rhythm_request.h"

#include "common/record_decode.h"
#include "server/request_helpers.h"

namespace velkin {

void bindFields(RecordFields& fields, AutonomyRhythmRequest& request) {
  fields.add("op", request.op)
      .add("msg_id", request.msgID)
      .add("user_text", request.userText)
      .add("urgent", request.urgent)
      .add("pace_mode", request.paceMode)
      .add("away_delay_minutes", request.awayDelayMinutes)
      .add("thread_hold_min", request.threadHoldMin)
      .add("spontaneous_pivot_enabled", request.spontaneousPivotEnabled)
      .add("pivot_cooldown_min", request.pivotCooldownMin)
      .add("anti_errand_firmness", request.antiErrandFirmness)
      .add("thread_id", request.threadID);
}

Json autonomyRhythmRequestObject(const AutonomyRhythmRequest& request) {
  Json object = Json::object();
  const OrderedJson record = recordJson(request);
  for (const auto& [name, value] : record.items()) {
    // An unset optional is null in the record and is dropped here, so a missing away_delay_minutes
    // stays distinct from a given 0, which lies below the allowed 15 and can be refused.
    if (!value.is_null()) object[name] = Json(value);  // a text, boolean or integer
  }
  return object;
}

std::optional<Json> readAutonomyRhythmRequest(ReplyWriter& w, const Request& r, std::size_t cap) {
  AutonomyRhythmRequest request;
  RecordFields fields;
  bindFields(fields, request);
  if (!decodeJSONObjectBody(w, r, static_cast<std::int64_t>(cap), false, fields)) return std::nullopt;
  return autonomyRhythmRequestObject(request);
}

}  // namespace velkin
