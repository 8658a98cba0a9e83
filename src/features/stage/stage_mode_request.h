// What the stage mode routes share: reading a body's first JSON value within the cap the route
// table gave the request (as a stream decoder behind a limited reader would: what follows the
// value is ignored, an object complete within the cap counts however long the body) and the
// refusal reply.
#pragma once

#include "common/record_decode.h"
#include "features/stage/room_stage.h"
#include "living/kit/privacy_filter.h"
#include "server/desktop.h"
#include "server/request_helpers.h"

#include <string_view>

namespace velkin {

// The record from the body's first JSON value within the route's cap; false when it does not
// decode (nothing is written).
template <BoundRecord R>
bool decodeStageModeBody(ReplyWriter& w, const Request& r, R& record) {
  RecordFields fields;
  bindFields(fields, record);
  return decodeFirstJSONValue(w, r, r.bodyCap, fields, WrongType::failsDecode, OverCapBody::readsWithinCap);
}

// 400 {"ok":false,"reason":reason} through the partner-safe writer.
void writeStageModeRefusal(ReplyWriter& w, std::string_view reason);

// The shape of the routes over the stage mode lock. GET answers read(stage, held), built under the
// lock and written once it is released. POST decodes the body into an R (else 400 INVALID_JSON)
// and runs act(stage, held, request, w), which writes its own reply with the lock still held.
// Other methods: 405 METHOD_NOT_ALLOWED.
template <BoundRecord R, class Read, class Act>
void serveStageModeRoute(Desktop& desk, const Request& r, ReplyWriter& w, Read read, Act act) {
  if (!requireMethod(r, w, {"GET", "POST"}, MethodRefusal::named)) return;
  RoomStage& stage = desk.feature<RoomStage>();
  if (r.method == "GET") {
    Json view;
    {
      const StageLock held = stage.lockModes();
      view = read(stage, held);
    }
    return writePartnerV07JSON(w, 200, std::move(view));
  }
  R request;
  if (!decodeStageModeBody(w, r, request)) return writeStageModeRefusal(w, "INVALID_JSON");
  const StageLock held = stage.lockModes();
  act(stage, held, request, w);
}

}  // namespace velkin
