"""The emergent echoes as the stand-in day service keeps them: the document's data
(sim/fixtures/traces/emergent-echoes.json to start with) and the partner's three actions on it.

The fixture holds what the desktop's scrubber must drop: private and unshared idioms, notices,
questions and sparks, a reinterpretation not shared with the partner, a craft entry without the
shared-tip flag, a private ritual and one with nothing to show, inactive and private threads, and
score members at several depths.

Each action is act(echoes, body) -> (status, answer): it changes the echoes in place when it
accepts the request (the caller keeps them only then) and answers {ok, status, data} with the
whole document, or a refusal {ok false, reason, reason_code}.

  confirm_shared_idiom          marks a shared idiom confirmed
  propose_shared_idiom          a new shared idiom first in the list, status "proposed"
  partner_add_divergent_notice  a new shared notice first in the list, with the partner's text only

Refusals: a missing text (400 MISSING_REQUIRED_FIELDS), an idiom that is not there or is the
companion's own (404 IDIOM_NOT_FOUND), one confirmed already (409 IDIOM_ALREADY_CONFIRMED).
"""

import secrets
from datetime import datetime, timedelta, timezone

TOWN_ZONE = timezone(timedelta(hours=8))
PRIVATE_VISIBILITY = {"hidden", "private", "unshared", "solo_only", "owner_only", "subject_only", "partner_hidden"}


def now_text():
    return datetime.now(TOWN_ZONE).isoformat(timespec="seconds")


def refusal(status, code, reason):
    return status, {"ok": False, "reason": reason, "reason_code": code}


def accepted(echoes, status):
    return 200, {"ok": True, "status": status, "data": echoes}


def shared(entry):
    visibility = entry.get("visibility")
    private_flag = isinstance(visibility, str) and visibility.strip().lower() in PRIVATE_VISIBILITY
    return not private_flag and entry.get("shared_with_partner") is not False


def texts(body, names):
    """The named members as texts, or None when one is missing or blank."""
    values = {name: body.get(name) for name in names}
    if all(isinstance(v, str) and v.strip() for v in values.values()):
        return values
    return None


def confirm_idiom(echoes, body):
    wanted = body.get("idiom_id")
    found = [i for i in echoes["shared_idioms"] if isinstance(i, dict) and i.get("idiom_id") == wanted and shared(i)]
    if not found:
        return refusal(404, "IDIOM_NOT_FOUND", "没有找到这个说法")
    if found[0].get("status") == "confirmed":
        return refusal(409, "IDIOM_ALREADY_CONFIRMED", "这个说法已经一起认可过了")
    found[0]["status"] = "confirmed"
    found[0]["confirmed_at"] = now_text()
    return accepted(echoes, "confirmed")


def propose_idiom(echoes, body):
    given = texts(body, ("phrase", "meaning_cn", "origin_summary_cn"))
    if given is None:
        return refusal(400, "MISSING_REQUIRED_FIELDS", "phrase, meaning_cn and origin_summary_cn required")
    idiom = {"idiom_id": "idiom-" + secrets.token_hex(4), **given, "status": "proposed", "visibility": "shared",
             "proposed_at": now_text()}
    if isinstance(body.get("origin_ref"), str):
        idiom["origin_ref"] = body["origin_ref"]
    echoes["shared_idioms"].insert(0, idiom)
    return accepted(echoes, "proposed")


def add_notice(echoes, body):
    given = texts(body, ("target_ref", "target_title_cn", "notice_cn"))
    if given is None:
        return refusal(400, "MISSING_REQUIRED_FIELDS", "target_ref, target_title_cn and notice_cn required")
    notice = {"notice_id": "notice-" + secrets.token_hex(4), "target_ref": given["target_ref"],
              "target_title_cn": given["target_title_cn"], "partner_notice_cn": given["notice_cn"],
              "visibility": "shared", "noted_at": now_text()}
    echoes["divergent_notices"].insert(0, notice)
    return accepted(echoes, "noticed")


ACTIONS = {
    "confirm_shared_idiom": confirm_idiom,
    "propose_shared_idiom": propose_idiom,
    "partner_add_divergent_notice": add_notice,
}
