// /api/v07/home-hearth: the reunion anchor, the shared recipe book and the tentative plans of the
// companion's home, read and written wholly on the v07 frame (Drawer style).
//
// GET: the drawer read reply with reunion and recipes (their documents' data as they came) and
// plans (scrubPartnerTentativePlans). Failure codes: DAY_PORT_OFFLINE,
// HOME_HEARTH_API_NOT_DEPLOYED, HOME_HEARTH_UNREACHABLE, the reunion document's reason_code or
// HOME_HEARTH_REFUSED.
//
// POST: the body is a record of six strings (kind, plan_id, title, window_note, memo, recipe_id;
// another type in one of them is 400 BAD_JSON), each trimmed. The day service is probed first
// (closed: 200 "日常服务尚未启动，暂时无法保存"), then `kind` (exact letter case) picks the
// operation, any other kind being 400 {ok: false, reason: "UNKNOWN_HEARTH_KIND"}:
//   drop_plan        plan_id                     -> tentative-plans {action: "drop", plan_id}
//   propose_plan     title (60), window_note (40) -> tentative-plans {action: "propose", title,
//                                                   proposer: "partner", window_note when given}
//   upsert_recipe    title (40), memo (240)      -> recipes {action: "upsert", title, memo,
//                                                   author_side: "partner", recipe_id when given}
//   capture_reunion  nothing                     -> reunion-anchor {action: "capture"}
//   reschedule_plan  plan_id, window_note (40)   -> tentative-plans {action: "reschedule",
//                                                   plan_id, window_note}
// A failed check answers 200 with its Chinese sentence and posts nothing. The day service's
// answer maps as the Drawer write does: 404 "当前运行环境尚未启用该居家接口", no answer
// "保存失败，请稍后重试", ok true {ok, status, data}, a refusal its reason_code or
// HOME_HEARTH_REJECTED. No operation key is sent.
#pragma once

namespace velkin {

class PartnerRouteBindings;

void bindHomeHearthRoute(PartnerRouteBindings& bindings);

}  // namespace velkin
