// /api/v07/wardrobe-pocket: the companion's wardrobe, its pocket lists and the works the partner
// can compare side by side (GET, on the v07 frame), one revisit of a work (GET with mode
// "revisit", work_revisit.h), and the partner's suggestion cards (POST). Every reply goes through
// the partner-safe writer; other methods get 405 {ok: false, reason: "METHOD_NOT_ALLOWED"}.
//
// GET, the overview (mode absent, or anything but "revisit" exactly): the drawer read reply, 200
// with ok true, of the wardrobe (scrubPartnerWardrobe of /api/phone/home/wardrobe's data),
// pocket (scrubPartnerPocketLists of /api/phone/pocket/lists's data, null unless that read
// counts) and revisitable_works (collectRevisitableDeliveredWorks of the whole reply of
// /api/phone/shares?limit=60 when it came with status 200; always a list, [] on any failure).
// Failure codes: "DAY_PORT_OFFLINE", "WARDROBE_POCKET_API_NOT_DEPLOYED",
// "WARDROBE_POCKET_UNREACHABLE", the document's reason_code or "WARDROBE_POCKET_REFUSED".
//
// GET, mode "revisit" with artifact_id, left_version_id, right_version_id: the probe first (200
// {ok: false, reason: "日常服务尚未启动，暂时无法读取作品版本"}), then the ids and one read
// (3 s) as work_revisit.h says.
//
// POST {suggestions: [{title, note}...]} (the row's cap, 32,768 bytes): decoded before the probe
// (400 {ok: false, error: "BAD_JSON", reason: "BAD_JSON"}, pocket_suggestions_request.h); offline
// 200 "日常服务尚未启动，暂时无法保存想试小建议"; the checks' sentences at 200; posted to
// /api/phone/pocket/lists (4 s) with the Drawer write's outcome (v07_frame.h): 404 "当前运行环境尚
// 未启用随身清单接口", no answer "保存想试建议失败，请稍后重试", ok true {ok, status, data}, else
// the reason_code or "POCKET_SUGGESTIONS_REJECTED".
#pragma once

namespace velkin {

class PartnerRouteBindings;

void bindWardrobePocketRoute(PartnerRouteBindings& bindings);

}  // namespace velkin
