// /api/v07/workbench-curio: the workbench tray, the curios and the trio exchange box of the
// companion's home (GET, on the v07 frame), and the partner's side of the exchange box (POST).
//
// GET: the drawer read reply with workbench (projectPartnerWorkbench of the workbench document's
// data, null when that is no object), curios (the curios document's data as it came) and trio
// (scrubPartnerTrioExchange). Failure codes: DAY_PORT_OFFLINE, WORKBENCH_CURIO_API_NOT_DEPLOYED,
// WORKBENCH_CURIO_UNREACHABLE, the workbench document's reason_code or WORKBENCH_CURIO_REFUSED.
//
// POST (the body read under the row's cap, 32,768 bytes), in this order:
//   body not one object, partner_picks not decodable (partner_picks_request.h)
//                                  400 {ok: false, error: "BAD_JSON", reason: "BAD_JSON"}
//   day-service port closed        200 {ok: false, reason: "日常服务尚未启动，暂时无法保存交换匣"}
//   a failed check                 200 {ok: false, reason: its sentence}
//   then the rebuilt request posted to /api/phone/home/trio-exchange (4 s):
//   404                            200 {ok: false, reason: "当前运行环境尚未启用交换匣接口"}
//   no answer, no object           200 {ok: false, reason: "保存交换匣失败，请稍后重试"}
//   ok true                        200 {ok: true, status, data} as the day service sent them
//   refused                        200 {ok: false, reason: its reason_code, else "TRIO_EXCHANGE_REJECTED"}
#pragma once

namespace velkin {

class PartnerRouteBindings;

void bindWorkbenchCurioRoute(PartnerRouteBindings& bindings);

}  // namespace velkin
