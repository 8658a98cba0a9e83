"""The stand-in day service's builder try-live bench: the builder's checks of the town before and
after changing it.

  GET  /api/phone/v04/builder-trylive   {ok: true, data: the builder document}
  POST /api/phone/v04/builder-trylive   audit_routes_or_rehearse, check_scene_prose_gaps,
                                        run_trylive_hour, inspect_why_changed,
                                        preview_world_modification

One builder document, kept in <home>/builder-trylive.json, starts without results: only its two
modification proposals and what the partner view must drop (internal_score and moisture_pct
members). Each operation stores a small result built from the request under the last_* member the
world page's drawer reads, and answers {ok: true, status, action, data: the document}:
  - last_route_audit: one island; a rehearsal with its detour path when edges are blocked;
  - last_prose_check: one gap per noun of a small table found in the prose (借阅卡 has no object);
  - last_trylive_run: ten steps (and one private_only step the partner never sees), two view
    differences, zero_memory_pollution true; rain and a roadblock injected change two steps;
  - last_why_changed: the builder's truth beside the companion's bounded view of the object;
  - last_modification_preview: delete_place is blocked (allow_apply false), the others allowed.
An unknown action is refused with 400 UNKNOWN_ACTION; every request is journaled by the service,
and any other refusal, 403 or 404 comes from scenario rules.
"""

import copy
import os
import threading

from stand_in import json_reply, read_json_object, write_json

PATH = "/api/phone/v04/builder-trylive"
STATE_FILE = "builder-trylive.json"


def initial_document():
    return {
        "world_id": "wuting",
        "internal_score": 0.82,
        "moisture_pct": 41,
        "modification_proposals": [
            {"proposal_id": "mp-1", "mod_kind": "add_shelter", "target_id": "porch",
             "target_name": "有檐门廊", "status": "pending", "internal_score": 0.4},
            {"proposal_id": "mp-2", "mod_kind": "move_bench", "target_id": "park_bench",
             "from_place_id": "park", "to_place_id": "courtyard", "status": "pending"},
        ],
    }


# ---- the five operations: each builds its result from the request ----

def audit_routes(body):
    audit = {
        "isolated_places": [{"place_id": "old_well", "label": "旧井台",
                             "reason": "no route reaches it", "internal_score": 0.1}],
        "one_way_traps": [],
        "missing_key_doors": [],
        "summary": "发现 1 处孤岛地点（old_well），其余街巷来回顺畅",
    }
    if body.get("route_id"):
        audit["route_id"] = body["route_id"]
    edges = body.get("blocked_edges")
    if isinstance(edges, list) and edges:
        audit["rehearsal"] = {"blocked_edges": edges, "path": ["home", "covered_walkway", "alley", "bookstore"]}
    return "AUDITED", "last_route_audit", audit


# Nouns the town has no interactive object for, with what is missing.
PROSE_NOUNS = [
    ("借阅卡", "missing_object", "为旧书店柜台挂一张可借阅的卡片实体"),
    ("架子", "missing_affordance", "给窗边架子加上可放置与取用的属性"),
    ("后门", "dangling_exit", "把后门连到小院，或从描写里删去"),
    ("告示", "missing_content", "为街角告示写上可读的内容"),
]


def check_prose(body):
    prose = body.get("prose") if isinstance(body.get("prose"), str) else ""
    gaps = [{"target": noun, "severity": severity, "suggestion": suggestion}
            for noun, severity, suggestion in PROSE_NOUNS if noun in prose]
    check = {"prose": prose, "gaps": gaps}
    if not gaps:
        check["summary"] = "描写里提到的物件均已挂好交互定义"
    if body.get("place_id"):
        check["place_id"] = body["place_id"]
    return "CHECKED", "last_prose_check", check


PRESET_TITLES = {
    "go_out_and_return": "出门散步与折返",
    "yard_rain_rescue": "院子落雨抢收晾晒",
    "public_notice_and_borrow": "街角告示与借裁纸尺",
    "quiet_desk_afternoon": "午后书桌安静手作",
}


def trial_steps(injections):
    steps = [
        {"minute": 0, "place_id": "home", "summary": "在窗边收拾好随身袋准备出门"},
        {"minute": 6, "place_id": "porch", "summary": "在门廊换鞋，看了一眼天色"},
        {"minute": 12, "place_id": "courtyard", "summary": "穿过小院，顺手把晾着的布巾翻了个面"},
        {"minute": 18, "place_id": "street_corner", "summary": "走到街角，停下看告示栏"},
        {"minute": 24, "place_id": "old_bridge", "summary": "沿老石桥走向河岸"},
        {"minute": 30, "place_id": "riverside_walk", "summary": "在河岸步道慢慢散步"},
        {"minute": 36, "place_id": "bookstore", "summary": "进旧书店翻了几本旧书"},
        {"minute": 44, "place_id": "alley", "summary": "从巷口折返"},
        {"minute": 52, "place_id": "courtyard", "summary": "回到小院收起布巾"},
        {"minute": 60, "place_id": "home", "summary": "回到窗边坐下，喝了口水"},
    ]
    if "rain" in injections:
        steps[2].update(summary="小院落雨，赶紧把布巾抢收到有檐门廊", world_truth_note="注入扰动：13 分起小雨",
                        subject_observation="看见雨点落在晾绳上才去收布巾")
    if "roadblock" in injections:
        steps[4].update(place_id="covered_walkway", summary="老石桥被围挡封住，改走有檐长廊",
                        world_truth_note="注入扰动：老石桥封路", subject_observation="走到桥头看到围挡才折返绕行")
    for step in steps:
        step.setdefault("subject_observation", step["summary"])
    steps.insert(7, {"minute": 40, "private_only": True, "summary": "心里默念了一句只属于自己的话"})
    return steps


def run_trial_hour(body):
    preset = body.get("preset_id") or "go_out_and_return"
    injections = body.get("injections") if isinstance(body.get("injections"), list) else []
    run = {
        "preset_id": preset,
        "title": PRESET_TITLES.get(preset, "一小时沙盒推演"),
        "injections": injections,
        "timeline": trial_steps(injections),
        "perspective_diffs": [
            {"builder_truth": "老石桥东侧的栏杆在 20 分时被风吹松", "subject_view": "只觉得桥上风大，没有注意栏杆"},
            {"builder_truth": "旧书店店主把借阅卡放进了抽屉", "subject_view": "以为今天柜台上没有借阅卡"},
        ],
        "zero_memory_pollution": True,
        "summary": "已在沙盒副本中推演一小时（共 10 步），真实记忆与日记未被写入",
        "internal_score": 0.67,
    }
    return "TRIAL_COMPLETED", "last_trylive_run", run


WHY_CHANGED = {
    "crafted_box": ("手作卡片收纳盒昨晚被挪到书桌右侧，因为伴侣递来的黄铜夹需要空位",
                    "记得自己整理过桌面，但不确定盒子是谁挪的"),
    "linen_cloth": ("棉麻布巾午后被小雨打湿，又在门廊晾干，所以摸起来有点发硬",
                    "只看到布巾挂在门廊，以为是自己早上晾的"),
    "porch_plant": ("门廊耐受盆栽三天没浇水，叶尖在 moisture 下降后发黄",
                    "注意到叶子有点黄，猜是最近太阳太大"),
    "shared_ruler": ("裁纸尺被借给了旧书店店主，还回来时多了一道划痕",
                     "听店主说借过尺子，但没看到划痕是怎么来的"),
    "public_notice": ("街角告示被镇上的人换成了周末集市的通知",
                      "路过时看到告示变了，还没仔细读"),
}


def inspect_why_changed(body):
    object_id = body.get("object_id") or "linen_cloth"
    truth, seen = WHY_CHANGED.get(object_id, WHY_CHANGED["linen_cloth"])
    why = {
        "object_id": object_id,
        "builder_truth": truth,
        "subject_perspective": seen,
        "builder_view": {"summary": truth, "internal_trace": ["physics", "partner_action"]},
        "subject_bounded_view": {"sensory_impression": seen},
    }
    return "EXPLAINED", "last_why_changed", why


def preview_modification(body):
    kind = body.get("mod_kind")
    preview = {"mod_kind": kind, "target_id": body.get("target_id")}
    if kind == "delete_place":
        preview.update(allow_apply=False, blocked_by_integrity=True,
                       summary="删除该地点会留下悬空路线与在途行程",
                       blocking_reasons=["两条街路以它为终点，删除后会成为死路",
                                         "伴侣送的帆布随身袋还放在那里"],
                       affected_items=["canvas_tote_bag", "bookstore_return_box"])
    elif kind == "move_bench":
        preview.update(from_place_id="park", allow_apply=True, summary="长椅可以安全搬移，绑定的读书角会一起迁移",
                       migration_note="长椅上的坐垫随长椅一起迁移")
        if body.get("to_place_id"):
            preview["to_place_id"] = body["to_place_id"]
    else:
        preview.update(allow_apply=True, summary="封路期间的行程会改走有檐长廊",
                       warnings=["在途行程将绕行有檐长廊，多走约 4 分钟"])
    return "PREVIEWED", "last_modification_preview", preview


OPERATIONS = {
    "audit_routes_or_rehearse": audit_routes,
    "check_scene_prose_gaps": check_prose,
    "run_trylive_hour": run_trial_hour,
    "inspect_why_changed": inspect_why_changed,
    "preview_world_modification": preview_modification,
}


class Bench:
    """The builder document as the operations left it, in <home>/builder-trylive.json."""

    def __init__(self, home):
        self.path = os.path.join(home, STATE_FILE)
        self.lock = threading.Lock()

    def document(self):
        with self.lock:
            kept = read_json_object(self.path).get("builder")
        return copy.deepcopy(kept) if isinstance(kept, dict) else initial_document()

    def store(self, member, result):
        with self.lock:
            state = read_json_object(self.path)
            doc = state.get("builder") if isinstance(state.get("builder"), dict) else initial_document()
            doc[member] = result
            state["builder"] = doc
            write_json(self.path, state)
        return doc


def routes(home):
    bench = Bench(home)

    def read(request):
        return json_reply({"ok": True, "data": bench.document()})

    def post(request):
        body = request.json if isinstance(request.json, dict) else {}
        operation = OPERATIONS.get(body.get("action"))
        if operation is None:
            return json_reply({"ok": False, "reason": "unknown action", "reason_code": "UNKNOWN_ACTION"}, 400)
        status, member, result = operation(body)
        return json_reply({"ok": True, "status": status, "action": body.get("action"),
                           "data": bench.store(member, result)})

    return {("GET", PATH): read, ("POST", PATH): post}
