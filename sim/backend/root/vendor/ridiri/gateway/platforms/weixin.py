"""Stand-in for the gateway's Weixin platform module: just the calls the desktop's QR login
snippets make, with scripted phases.

State lives in $RIDIRI_HOME/weixin-sim/state.json (created on first use):
  phases   the statuses the QR status endpoint answers, one per poll; the last one repeats
           (default: wait, scaned, confirmed)
  account  what a "confirmed" poll carries: ilink_bot_id, bot_token, baseurl, ilink_user_id
  qr       the login value and URL the QR fetch gives ("" value: no QR)
  calls    every call made, appended (the journal tests read)
"""

import json
import os

ILINK_BASE_URL = "https://ilink.stand-in.invalid"
EP_GET_QR_STATUS = "ilink/bot/get_qrcode_status"
QR_TIMEOUT_MS = 35000

_DEFAULT = {
    "phases": ["wait", "scaned", "confirmed"],
    "account": {"ilink_bot_id": "sim-bot@im.bot", "bot_token": "sim-bot-token-0123456789",
                "baseurl": "", "ilink_user_id": "sim-user@im.wechat"},
    "qr": {"value": "sim-qr-ticket", "url": "https://liteapp.stand-in.invalid/q/sim-qr-ticket"},
    "calls": [],
}


def _state_path():
    return os.path.join(os.environ.get("RIDIRI_HOME", "."), "weixin-sim", "state.json")


def _load():
    try:
        with open(_state_path(), encoding="utf-8") as f:
            state = json.load(f)
    except (OSError, ValueError):
        state = {}
    for key, value in _DEFAULT.items():
        state.setdefault(key, json.loads(json.dumps(value)))
    return state


def _save(state):
    path = _state_path()
    os.makedirs(os.path.dirname(path), mode=0o700, exist_ok=True)
    with open(path + ".tmp", "w", encoding="utf-8") as f:
        json.dump(state, f, ensure_ascii=False, indent=2)
    os.replace(path + ".tmp", path)


def _record(state, call):
    state["calls"].append(call)
    _save(state)


class _Session:
    def __enter__(self):
        return self

    def __exit__(self, *exc):
        return False


def _new_session():
    return _Session()


def _fetch_qr(session, bot_type):
    state = _load()
    _record(state, {"call": "_fetch_qr", "bot_type": bot_type})
    qr = state["qr"]
    return (qr.get("value") or None, qr.get("url") or None)


def _api_get(session, base_url, endpoint, timeout_ms):
    state = _load()
    phases = state["phases"] or ["wait"]
    phase = phases[0]
    if len(phases) > 1:
        state["phases"] = phases[1:]
    _record(state, {"call": "_api_get", "base_url": base_url, "endpoint": endpoint, "timeout_ms": timeout_ms})
    reply = {"status": phase}
    if phase == "confirmed":
        reply.update(state["account"])
    return reply


def save_weixin_account(home, account_id, token, base_url, user_id):
    state = _load()
    _record(state, {"call": "save_weixin_account", "home": home, "account_id": account_id,
                    "base_url": base_url, "user_id": user_id})
    folder = os.path.join(home, "weixin", "accounts")
    os.makedirs(folder, mode=0o700, exist_ok=True)
    path = os.path.join(folder, account_id.replace("/", "_") + ".json")
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(fd, "w", encoding="utf-8") as f:
        json.dump({"account_id": account_id, "token": token, "base_url": base_url, "user_id": user_id}, f)
