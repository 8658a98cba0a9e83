"""The stand-in day service's character pack (/api/phone/character/pack): the companion's fictional
character (display name, pronouns, the names the two call each other, sensory preferences,
everyday accessories), chosen from four presets or brought in as a custom pack.

GET answers {"ok": true, "data": the document}:
  revision                 0 until the first accepted change, then one more per change (the
                           desktop seeds a name into a pack of revision 0)
  display_name, pronouns   the active pack's
  active_preset_id         the preset in use, null for a custom pack
  pack_ref                 [pack_id, version]
  active_pack              the whole pack: kind, pack_id, version, pack_ref, display_name,
                           pronouns, fictional, persona {core, speaking_habits}, address
                           {subject_calls_user, user_calls_subject}, adult {life_stage,
                           declared_age}, relation_to_user, sensory_preferences {noise_sensitivity,
                           light_preference, scent_note_enabled}, everyday_accessories [{kind,
                           label, mode, note, ...}], body_summary, seed_summary, and the companion's
                           own seed and leanings (sexual_seed, stances, orientation,
                           solo_inclination, raw_subject_seed, optional_processes, private_note)
  exportable_pack          the pack as it may be shared, with its updated_at
  presets                  [{preset_id, display_name, pronouns, label_cn}]
  adult_gate_preview       {verdict "PASS", reasons [], attested}
  deployment_attestation   {adult_confirmed, attested_by, pack_sha256, attested_at}
  attested
  and, for the partner's view to drop, sexual_seed, stances, orientation, solo_inclination,
  raw_subject_seed, optional_processes, private_note, raw_doc.
The four presets: neutral_resident (no name, TA), haru (晴, 他), sola (空, TA), tavik (海风纸艺师,
她); neutral_resident is active at first.

Actions (POST), each answering {"ok": true, "status", "action", "revision", "data": the document}
or a refusal {"ok": false, "reason_code"} (HTTP 200; 400 UNKNOWN_ACTION for another action):
  update_identity, update_pack   display_name, pronouns, subject_calls_user, user_calls_subject,
                                 sensory_preferences, everyday_accessories (at most 2:
                                 ACCESSORY_LIMIT; mode ambient_filter only on headphones:
                                 ACCESSORY_MODE_INVALID); the desktop's identity notices come so
  select_preset                  preset_id, one of the four (PRESET_UNKNOWN)
  apply_custom_pack, import_pack_json
                                 pack: an object (PACK_INVALID) of kind proposed.character_pack.v1
                                 (PACK_KIND_UNKNOWN), fictional true (PACK_NOT_FICTIONAL), without
                                 deployment or partner-layer members
                                 (PACK_FIELD_NOT_ALLOWED:<member>); seed_siblings is taken
  export_pack                    {"ok", "filename": "<pack_id>.pack.json", "pack": the exportable pack}
  attest_character_pack          records the deployer's attestation (pack_sha256 when given, else
                                 the exportable pack's); a new pack needs a new one
The scenario setting "character_pack" replaces the document GET answers; "character_pack_refusals"
{action: reason_code} refuses those actions. The state lives in the service's process.
"""

import copy
import hashlib
import json
import threading
import time

PACK_KIND = "proposed.character_pack.v1"
# Members a shared pack may not carry: the deployment's and the partner's own layer.
NOT_ALLOWED = ("adult_gate", "state_head", "attestation", "attested_by", "deployer_attestation",
               "deployment_attestation", "partner_limits", "adult_confirmed", "private_memories")
# What the companion keeps to itself, in the pack and beside it; never part of a shared pack.
COMPANION_OWN = {
    "sexual_seed": {"desire_baseline": "moderate"},
    "stances": [{"topic": "KISSING", "stance": "YES"}],
    "orientation": "private",
    "solo_inclination": "sometimes",
    "raw_subject_seed": {"draft": True},
    "optional_processes": ["night_reflection"],
    "private_note": "只有自己知道的设定",
}
ACCESSORY_KINDS_WITH_FILTER = ("headphones",)
MAX_ACCESSORIES = 2


def rfc3339(seconds):
    return time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(seconds))


def preset(pack_id, label, name, pronouns, core, habits, calls, accessories, noise, light):
    return {
        "kind": PACK_KIND, "pack_id": pack_id, "version": "1.0", "pack_ref": [pack_id, "1.0"],
        "label_cn": label, "display_name": name, "pronouns": pronouns, "fictional": True,
        "persona": {"core": core, "speaking_habits": habits},
        "address": {"subject_calls_user": calls, "user_calls_subject": [name] if name else []},
        "adult": {"life_stage": "independent_adult", "declared_age": 26},
        "relation_to_user": "partner",
        "sensory_preferences": {"noise_sensitivity": noise, "light_preference": light, "scent_note_enabled": True},
        "everyday_accessories": accessories,
        "body_summary": {"preset": "neutral", "height_cm": 172, "private_measurements": {"shoulder_cm": 41}},
        "seed_summary": {"present": True, "effective_seed_status": "CONFIRMED", "seed_digest": "sha256:5e3d"},
        **copy.deepcopy(COMPANION_OWN),
    }


PRESETS = {
    "neutral_resident": preset(
        "neutral_resident", "默认数字个体", "", "TA", "住在海边小镇的普通居民，过着安静的日常。", [],
        [], [], "moderate", "balanced"),
    "haru": preset(
        "haru", "晴", "晴", "他", "开朗的修船学徒，笑起来很亮，做事一板一眼。", ["说话爱用短句", "高兴时会哼歌"],
        ["你"], [{"kind": "watch", "label": "旧机械表", "mode": "wear", "note": "父亲留下的", "strap_size": "L"}],
        "moderate", "bright_clear"),
    "sola": preset(
        "sola", "空", "空", "TA", "话不多的观星人，喜欢夜里的海风和安静。", ["停顿很长", "常用比喻"],
        ["你"], [{"kind": "headphones", "label": "降噪耳机", "mode": "ambient_filter"}], "high", "soft_warm"),
    "tavik": preset(
        "tavik", "海风纸艺师 · 示例包", "海风纸艺师", "她", "在海边小店折纸的手艺人，温柔细致。",
        ["说话轻声细语", "喜欢用纸艺打比方"], ["你", "小家伙"],
        [{"kind": "glasses", "label": "细框眼镜", "mode": "wear"},
         {"kind": "scarf", "label": "蓝色围巾", "mode": "stowed", "note": "起风时才戴"}],
        "moderate", "soft_warm"),
}


def refused(code):
    return {"ok": False, "reason_code": code}


def shareable(pack):
    """The pack without what the companion keeps to itself."""
    return {k: copy.deepcopy(v) for k, v in pack.items()
            if k not in COMPANION_OWN and k not in ("body_summary", "seed_summary", "label_cn")}


def pack_fault(pack):
    """The refusal code of a pack brought in from outside, or None."""
    if not isinstance(pack, dict) or not pack:
        return "PACK_INVALID"
    for key in pack:
        if key.strip().lower() in NOT_ALLOWED:
            return "PACK_FIELD_NOT_ALLOWED:" + key.strip().lower()
    if pack.get("kind") != PACK_KIND:
        return "PACK_KIND_UNKNOWN"
    if pack.get("fictional") is not True:
        return "PACK_NOT_FICTIONAL"
    return None


class CharacterPack:
    def __init__(self):
        self.lock = threading.Lock()
        self.revision = 0
        self.preset_id = "neutral_resident"
        self.active = copy.deepcopy(PRESETS[self.preset_id])
        self.updated_at = time.time()
        self.attestation = None

    def document(self):
        with self.lock:
            return self._document()

    def _exportable(self):
        return dict(shareable(self.active), updated_at=rfc3339(self.updated_at))

    def _document(self):
        attested = self.attestation is not None
        return {
            "schema": "character_pack.v1",
            "revision": self.revision,
            "display_name": self.active.get("display_name", ""),
            "pronouns": self.active.get("pronouns", ""),
            "active_preset_id": self.preset_id,
            "pack_ref": copy.deepcopy(self.active.get("pack_ref")),
            "active_pack": copy.deepcopy(self.active),
            "exportable_pack": self._exportable(),
            "presets": [{"preset_id": p["pack_id"], "display_name": p["display_name"], "pronouns": p["pronouns"],
                         "label_cn": p["label_cn"]} for p in PRESETS.values()],
            "adult_gate_preview": {"verdict": "PASS", "reasons": [], "attested": attested},
            "deployment_attestation": copy.deepcopy(self.attestation) or {"adult_confirmed": False},
            "attested": attested,
            **copy.deepcopy(COMPANION_OWN),
            "raw_doc": {"source": "pack-store"},
        }

    def act(self, action, body):
        """The reply to an action, or None for an action this module does not know."""
        handler = getattr(self, "_" + action, None) if action in ACTIONS else None
        if handler is None:
            return None
        with self.lock:
            reply = handler(body)
            if reply.get("ok") is False:
                return reply
            return dict({"ok": True, "status": action.upper(), "action": action, "revision": self.revision,
                         "data": self._document()}, **reply)

    def _changed(self):
        self.revision += 1
        self.updated_at = time.time()

    def _apply(self, pack, preset_id):
        self.active = pack
        self.preset_id = preset_id
        self.attestation = None  # a new pack is attested afresh
        self._changed()

    # ---- actions ----

    def _update_identity(self, body):
        accessories = body.get("everyday_accessories")
        if isinstance(accessories, list):
            if len(accessories) > MAX_ACCESSORIES:
                return refused("ACCESSORY_LIMIT")
            for entry in accessories:
                if not isinstance(entry, dict):
                    return refused("ACCESSORY_INVALID")
                if entry.get("mode") == "ambient_filter" and entry.get("kind") not in ACCESSORY_KINDS_WITH_FILTER:
                    return refused("ACCESSORY_MODE_INVALID")
            self.active["everyday_accessories"] = accessories
        for key in ("display_name", "pronouns"):
            if isinstance(body.get(key), str):
                self.active[key] = body[key]
        address = self.active.setdefault("address", {})
        for key in ("subject_calls_user", "user_calls_subject"):
            if isinstance(body.get(key), list):
                address[key] = body[key]
        if isinstance(body.get("sensory_preferences"), dict):
            self.active.setdefault("sensory_preferences", {}).update(body["sensory_preferences"])
        self._changed()
        return {}

    _update_pack = _update_identity

    def _select_preset(self, body):
        preset_id = body.get("preset_id")
        if preset_id not in PRESETS:
            return refused("PRESET_UNKNOWN")
        self._apply(copy.deepcopy(PRESETS[preset_id]), preset_id)
        return {"seed_siblings": body.get("seed_siblings") is True}

    def _apply_custom_pack(self, body):
        pack = body.get("pack")
        fault = pack_fault(pack)
        if fault:
            return refused(fault)
        pack = copy.deepcopy(pack)
        pack_id = pack.get("pack_id") if isinstance(pack.get("pack_id"), str) and pack["pack_id"] else "custom_companion"
        pack.update({"pack_id": pack_id, "pack_ref": [pack_id, str(pack.get("version", "1"))]})
        pack.setdefault("seed_summary", {"present": False, "effective_seed_status": "EMPTY"})
        self._apply(pack, None)
        return {"seed_siblings": body.get("seed_siblings") is True}

    _import_pack_json = _apply_custom_pack

    def _export_pack(self, body):
        return {"filename": self.active["pack_id"] + ".pack.json", "pack": self._exportable()}

    def _attest_character_pack(self, body):
        sha = body.get("pack_sha256")
        if not isinstance(sha, str) or not sha:
            canonical = json.dumps(shareable(self.active), ensure_ascii=False, sort_keys=True)
            sha = hashlib.sha256(canonical.encode("utf-8")).hexdigest()
        self.attestation = {"adult_confirmed": True, "attested_by": body.get("attested_by") or "deployer",
                            "pack_sha256": sha, "attested_at": rfc3339(time.time())}
        return {}


ACTIONS = ("update_identity", "update_pack", "select_preset", "apply_custom_pack", "import_pack_json",
           "export_pack", "attest_character_pack")
