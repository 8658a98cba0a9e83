"""The stand-in day service's runtime paths: what the desktop learns of, and tells, the runtime that
carries the companion.

  GET  /api/phone/v02/runtime-migration   the runtime's migration document, with its realism
                                          scorecard and the plain-Chinese receipt
  POST /api/phone/v02/runtime-migration   action "record_carrier_check": the desktop's notice that
                                          the model carrying the companion may have changed;
                                          action "set_budget_mode" {mode, operation_key}: the
                                          thinking budget the ink dial chose (DORMANT_NO_COGNITION,
                                          LOW_BUDGET_CONSERVATION or NORMAL), kept for this process
                                          and shown as budget_mode

scenario.json's "runtime_migration" replaces the GET document's data.
"""

import threading

from stand_in import json_reply

BUDGET_MODES = ("DORMANT_NO_COGNITION", "LOW_BUDGET_CONSERVATION", "NORMAL")

RECEIPT_CN = "今天她的作息、天气和去处都来自本地规则与记录；没有调用语言模型编造生活细节；花费 0 元。"


def refusal(status, code, reason):
    return json_reply({"ok": False, "reason": reason, "reason_code": code}, status)


def routes(service, home):
    lock = threading.Lock()
    state = {"budget_mode": "NORMAL"}

    def migration_document():
        with lock:
            budget = state["budget_mode"]
        return {"carrier": "stand-in", "budget_mode": budget,
                "antipuppet_scorecard": {"plain_chinese_receipt": RECEIPT_CN, "llm_calls_today": 0}}

    def runtime_migration_read(request):
        scripted = service.settings().get("runtime_migration")
        return json_reply({"ok": True, "data": scripted if isinstance(scripted, dict) else migration_document()})

    def set_budget_mode(body):
        mode = body.get("mode")
        if mode not in BUDGET_MODES:
            return refusal(400, "INVALID_BUDGET_MODE", "unknown budget mode")
        with lock:
            state["budget_mode"] = mode
        return json_reply({"ok": True, "action": "set_budget_mode", "budget_mode": mode,
                           "operation_key": body.get("operation_key")})

    def runtime_migration(request):
        # The desktop's notice that the model carrying the companion may have changed.
        action = (request.json or {}).get("action")
        if action == "set_budget_mode":
            return set_budget_mode(request.json)
        if action != "record_carrier_check":
            return refusal(400, "UNKNOWN_ACTION", "unknown action")
        return json_reply({"ok": True, "action": action, "model_id": request.json.get("model_id")})

    return {("GET", "/api/phone/v02/runtime-migration"): runtime_migration_read,
            ("POST", "/api/phone/v02/runtime-migration"): runtime_migration}
