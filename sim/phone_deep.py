"""The stand-in day service's runtime paths: what the desktop learns of, and tells, the runtime that
carries the companion.

  POST /api/phone/v02/runtime-migration   action "record_carrier_check": the desktop's notice that
                                          the model carrying the companion may have changed
"""

from stand_in import json_reply


def refusal(status, code, reason):
    return json_reply({"ok": False, "reason": reason, "reason_code": code}, status)


def routes(service, home):
    def runtime_migration(request):
        # The desktop's notice that the model carrying the companion may have changed.
        action = (request.json or {}).get("action")
        if action != "record_carrier_check":
            return refusal(400, "UNKNOWN_ACTION", "unknown action")
        return json_reply({"ok": True, "action": action, "model_id": request.json.get("model_id")})

    return {("POST", "/api/phone/v02/runtime-migration"): runtime_migration}
