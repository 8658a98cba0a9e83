"""The stand-in day service's deep modules: what the desktop learns of, and tells, the companion's
long-term agency, cross-modal perception, runtime, common ground and recall.

  GET  /api/phone/v02/agency-depth        {"ok", "data": the agency-depth document}
  GET  /api/phone/v02/crossmodal          {"ok", "data": the cross-modal document}
  GET  /api/phone/v02/runtime-migration   {"ok", "data": the runtime document}
  GET  /api/phone/v02/common-ground       {"ok", "data": the common ground: questions waiting for
                                          the partner (pending_clarifications), moves, shared plans,
                                          understandings and the closure sections}
  GET  /api/phone/v02/recall-projection   {"ok", "data": the recall projection}
  GET  /api/phone/v02/governance          404 NOT_FOUND, as a day service without the governance
                                          route answers; {"ok", "data": the governance document}
                                          when the scenario setting "deep_governance" is true
  POST the same paths but the recall projection (governance only when it is on):
                                          {"ok": true, "action", "accepted": true}; for
                                          "record_carrier_check" also the posted "model_id" (the
                                          desktop's notice that the model carrying the companion
                                          may have changed)

The documents are sim/fixtures/deep/*.json, written as the companion's side holds them: regrets,
private notes and operation keys at depth, unshared and owner-only entries, file paths, unsafe
album ids, chat logs, the private drawer, key material in contacts and hidden counts, all of which
the desktop must cut. Refusals, delays, 5xx and the like are scripted with scenario rules.
"""

import json
import os

from stand_in import json_reply

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "deep")
PHONE = "/api/phone/v02/"
DOCUMENTS = {
    "agency-depth": "agency_depth.json",
    "crossmodal": "crossmodal.json",
    "runtime-migration": "runtime_migration.json",
    "common-ground": "common_ground.json",
    "recall-projection": "recall_projection.json",
}
WRITABLE = ("agency-depth", "crossmodal", "runtime-migration", "common-ground")


def fixture(name):
    with open(os.path.join(FIXTURES, name), encoding="utf-8") as f:
        return json.load(f)


def refusal(status, code, reason):
    return json_reply({"ok": False, "reason": reason, "reason_code": code}, status)


def accepted(request):
    body = request.json if isinstance(request.json, dict) else {}
    action = body.get("action")
    reply = {"ok": True, "action": action, "accepted": True}
    if action == "record_carrier_check":
        reply["model_id"] = body.get("model_id")
    return json_reply(reply)


def routes(service, home):
    def reader(name):
        return lambda request: json_reply({"ok": True, "data": fixture(name)})

    def governance_on():
        return service.settings().get("deep_governance") is True

    def governance_read(request):
        if not governance_on():
            return refusal(404, "NOT_FOUND", "not found")
        return json_reply({"ok": True, "data": fixture("governance.json")})

    def governance_write(request):
        if not governance_on():
            return refusal(404, "NOT_FOUND", "not found")
        return accepted(request)

    table = {("GET", PHONE + path): reader(name) for path, name in DOCUMENTS.items()}
    table.update({("POST", PHONE + path): accepted for path in WRITABLE})
    table[("GET", PHONE + "governance")] = governance_read
    table[("POST", PHONE + "governance")] = governance_write
    return table
