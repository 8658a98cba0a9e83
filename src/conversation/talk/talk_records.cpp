/*
 * Maps a chat turn's JSON body onto TalkReq and a TalkResp back onto JSON.
 */
#include "conversation/talk/talk_records.h"

#include "common/text.h"

namespace velkin {

std::string TalkReq::resolvedUrgentMessageID() const {
  std::string id = trimmed(urgentMessageID);
  return id.empty() ? trimmed(urgentMsgID) : id;
}

// A non-blank id is enough: {"urgent": false, "urgent_msg_id": " m7 "} is an urgent turn about
// "m7".
bool TalkReq::isUrgent() const { return urgent || !resolvedUrgentMessageID().empty(); }

void bindFields(RecordFields& fields, TalkReq& req) {
  fields.add("text", req.text)
      .add("urgent", req.urgent)
      .add("urgent_msg_id", req.urgentMsgID)
      .add("urgent_message_id", req.urgentMessageID)
      .add("channel_mode", req.channelMode);
}

OrderedJson talkRespJson(const TalkResp& resp) {
  OrderedJson out = OrderedJson::object();
  // OrderedJson keeps insertion order, so the order of these assignments is the order on the wire.
  out["ok"] = resp.ok;
  out["status"] = resp.status;
  out["run_id"] = resp.runID;
  out["output"] = resp.output;
  if (!resp.output.empty()) out["reply"] = resp.output;
  out["reason"] = resp.reason;
  out["took_ms"] = resp.tookMs;
  if (resp.stopTriggered) out["stop_triggered"] = true;
  if (resp.aftercare) out["aftercare"] = true;
  if (resp.deferred) out["deferred"] = *resp.deferred;
  return out;
}

}  // namespace velkin
