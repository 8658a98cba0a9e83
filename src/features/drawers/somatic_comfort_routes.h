// /api/v07/somatic-comfort: the companion's bodily signals, the window sash and the coat, and the
// two care slots beside the companion (a drink, a cushion), on the v07 frame (Drawer style).
//
// GET: the drawer read reply with somatic, garment_window and care, each its document's data as
// it came. Failure codes: DAY_PORT_OFFLINE, SOMATIC_COMFORT_API_NOT_DEPLOYED,
// SOMATIC_COMFORT_UNREACHABLE, the somatic document's reason_code or SOMATIC_COMFORT_REFUSED.
//
// POST: the body is a record of four strings (op, slot, kind, position; another type in one of
// them is 400 BAD_JSON, and so is a body over 16,384 bytes), each trimmed and compared exactly.
// The day service is probed first (closed: 200 "日常服务尚未启动，暂时无法递上照顾"), then,
// each failure 400 {ok: false, reason: CODE} with nothing posted:
//   slot     "drink" or "cushion"                              else CARE_SLOT_INVALID
//   op       "withdraw" -> {action: "withdraw", slot}; "offer"  else UNKNOWN_SOMATIC_OP
//   kind     drink: "warm_water" or "hot_tea"                  else DRINK_KIND_INVALID
//            cushion: "floor_cushion" (empty: the same)        else CUSHION_KIND_INVALID
//   position "hand_side" (empty: the same) or "desk_side"      else CARE_POSITION_INVALID
// An offer posts {action: "offer", slot, kind, actor_side: "partner", position} to
// /api/phone/body/care-offering (4 s). A refusal of the day service reads as a sentence naming
// the companion by pronoun (SUBJECT_HAS_TOUCHED, LOCAL_POSITION_UNSTABLE, NO_DECLARED_DESK_SURFACE,
// LOCAL_POSITION_UNREADABLE, CARE_SLOT_LOCKED_BY_SUBJECT), another code as it came, none as
// SOMATIC_CARE_REJECTED; 404 is "当前运行环境尚未启用桌边照顾接口", no answer "操作失败，请稍后重试".
#pragma once

namespace velkin {

class PartnerRouteBindings;

void bindSomaticComfortRoute(PartnerRouteBindings& bindings);

}  // namespace velkin
