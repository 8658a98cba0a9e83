// ---- the adult-intimacy drawer of the home page (/api/v07/adult-intimacy): the live scene bar
// with aftercare, the status line, the boundary controls and their six-step save, and tighten,
// talk outside a scene, stop, revoke and erase. The companion strip's loader reads the boundary
// and hands the reply to renderV03IntimacyView; its tile opens this drawer. ----

const V03_SCENE_STATE_CN = {
  PROPOSED: '待你回应靠近邀请',
  ACTIVE: '双方同意进行中',
  PAUSED: '已先暂停歇口气',
  PAUSED_PRESENCE_UNKNOWN: '暂离确认中（闲置自动暂停）',
  AFTERCARE: '事后温存安抚中',
};
// The scene states in which the tile names the scene rather than the gate.
const V03_TILE_SCENE_STATES = ['ACTIVE', 'AFTERCARE', 'PROPOSED', 'PAUSED'];
const V03_PAUSED_STATES = ['PAUSED', 'PAUSED_PRESENCE_UNKNOWN'];

// The eleven boundary controls; a change of any of them marks the form edited.
const V03_BOUNDARY_CONTROLS = [
  'v03DeployTierCap', 'v03PartnerTier', 'v03BodyPreset', 'v03RoomPrivacy', 'v03AdultConfirmed', 'v03ConfirmSeed',
  'v03AllowSubjectInit', 'v03ContraceptionPref', 'v03SoloTalkPref', 'v03SaveMomentChk', 'v03NoTranscriptChk',
];

// The stances the boundary save starts from when neither the pack nor the seed or limits say more.
const V03_FALLBACK_STANCES = {
  KISSING: 'YES',
  'CARESSING_CLOTHED:subject_to_user': 'YES',
  'CARESSING_CLOTHED:user_to_subject': 'YES',
  'CARESSING_BARE:subject_to_user': 'MAYBE',
  'CARESSING_BARE:user_to_subject': 'MAYBE',
};

const V03_OUTSIDE_TALK_CHARS = 140;
const V03_AFTERCARE_PLACE = 'bedroom.bed';

// The aftercare buttons: the one private-space field each sets, and its toast.
const V03_AFTERCARE = {
  warm_water: [{ restock: 'warm_water' }, '已备好一杯温水，慢慢喝'],
  wipe_tidy: [{ clean_op: 'wipe_tidy' }, '已轻轻擦拭、收拾整齐'],
  clean_sheets: [{ bed_op: 'change_clean_sheets' }, '已换上干净的床单'],
  quiet_hug: [{ garment_op: 'wrap_blanket' }, '已裹上毯子，安静抱一会儿'],
};

// ---- reading the boundary ----

// A member that is a text (trimmed and upper-cased), else ''.
function v03Code(record, keys) {
  return firstString(record, keys).toUpperCase();
}

// The active permit of the last view ({} when none).
function v03ActivePermit() {
  return memberRecord(memberRecord(_v03IntimacyLatest, 'scene_permit'), 'active_permit');
}

function v03IntimacyModel(intimacy) {
  const gate = memberRecord(intimacy, 'adult_gate');
  const menu = memberRecord(intimacy, 'preference_menu');
  const router = memberRecord(intimacy, 'presentation_router');
  const evaluation = memberRecord(router, 'route_evaluation');
  const permit = memberRecord(memberRecord(intimacy, 'scene_permit'), 'active_permit');
  const enabled = typeof gate.feature_enabled === 'boolean' ? gate.feature_enabled : gate.deploy_adult_enabled === true;
  return {
    gate,
    menu,
    limits: memberRecord(menu, 'partner_limits'),
    space: memberRecord(intimacy, 'private_space'),
    body: memberRecord(intimacy, 'body_and_desire'),
    evaluation,
    enabled,
    open: gate.gate_open === true && enabled,
    seedConfirmed: v03Code(menu, ['seed_status']) === 'CONFIRMED',
    tier: v03Code(evaluation, ['effective_tier']) || v03Code(router, ['effective_tier']) || 'FADE_OUT',
    cap: v03Code(evaluation, ['deploy_tier_cap']) || v03Code(router, ['deploy_tier_cap']) || v03Code(gate, ['deploy_tier_cap']),
    state: v03Code(permit, ['effective_state', 'state', 'status']),
  };
}

function v03TierName(tier) {
  return innerLabel(V03_INTIMACY_TIER_CN, tier, V03_INTIMACY_TIER_CN.FADE_OUT);
}

// ---- drawing ----

function renderV03SceneBar(model) {
  const bar = $('v03IntimacyLiveSceneBar');
  const live = Object.prototype.hasOwnProperty.call(V03_SCENE_STATE_CN, model.state);
  if (bar) bar.hidden = !live;
  if (!live) return;
  setText('v03LiveSceneState', V03_SCENE_STATE_CN[model.state]);
  setText('v03LiveSceneTier', '当前尺度：' + v03TierName(model.tier));
  setText('v03LiveSceneReason', firstString(model.evaluation, ['cap_reason_cn', 'reason_cn'])
    || (model.cap && model.cap !== model.tier ? '按双方共同接受的较温和一档自动封顶' : '按双方共同同意的尺度温和进行 · 随时可喊停'));
  const accept = document.querySelector('#v03IntimacyLiveSceneBar [data-v03-scene="accept"]');
  if (accept) accept.textContent = V03_PAUSED_STATES.includes(model.state) ? '确认继续' : '同意靠近';
  const aftercare = $('v03AftercareQuickRow');
  if (aftercare) aftercare.hidden = model.state !== 'AFTERCARE';
}

function renderV03InitFold(model, force) {
  const done = model.open && model.seedConfirmed;
  setText('v03LocalInitConfirmSummary', done ? '本机初始确认（已完成开启 · 点击展开调整上限或预设）'
    : '本机初始确认（成年确认开关 · 最高尺度上限 · 身体特征预设）');
  const fold = $('v03LocalInitConfirmFold');
  if (!fold) return;
  if (!done) fold.open = true;
  else if (force) fold.open = false;
}

function renderV03IntimacyTile(model) {
  const tierName = v03TierName(model.tier);
  if (!model.open) {
    setText('homeAdultIntimacyMain', '默认关闭 · 日常独立陪伴');
    setText('homeAdultIntimacySub', '未开启成年门时零打扰 · 礼物与积分绝不换取同意');
  } else if (V03_TILE_SCENE_STATES.includes(model.state)) {
    setText('homeAdultIntimacyMain', V03_SCENE_STATE_CN[model.state] + ' · ' + tierName);
    setText('homeAdultIntimacySub', '说「停/不要了」立即中止并温存 · 闲置自动暂停');
  } else {
    setText('homeAdultIntimacyMain', '双向边界门已设 · ' + tierName);
    setText('homeAdultIntimacySub', (model.seedConfirmed ? '偏好交集已确认' : '偏好种子待确认') + ' · 不攒任何欲望压力值');
  }
}

function renderV03IntimacyStatus(model) {
  setText('v03IntimacyStatusLine', '成年确认门：' + (model.open ? '已开启' : '默认关闭')
    + ' ｜ 偏好种子：' + (model.seedConfirmed ? '已确认求交' : '草稿态（未生效）')
    + ' ｜ 卧室隐私：' + (model.space.privacy_ok === true ? '室内关门私密' : '普通敞门日常')
    + ' ｜ 有效呈现尺度：' + v03TierName(model.tier));
}

// Sets a select to value when it offers it; anything else leaves it as it is.
function v03Select(id, value) {
  const select = $(id);
  if (select && typeof value === 'string' && [...select.options].some((o) => o.value === value)) select.value = value;
}

function v03Check(id, checked) {
  const box = $(id);
  if (box) box.checked = !!checked;
}

// The limits' contraception and solo-talk values as the selects show them.
function v03ContraceptionChoice(value) {
  if (value === 'OPTIONAL') return 'FLEXIBLE';
  return typeof value === 'string' && value !== 'NONE' ? value : '';
}

function v03SoloTalkChoice(value) {
  if (value === true) return 'YES';
  if (value === false) return 'NO';
  return typeof value === 'string' ? value : '';
}

function fillV03BoundaryControls(model) {
  const { gate, limits, space } = model;
  v03Check('v03AdultConfirmed', gate.adult_confirmed === true && model.enabled);
  v03Check('v03ConfirmSeed', model.seedConfirmed);
  if (model.cap) v03Select('v03DeployTierCap', model.cap);
  v03Select('v03PartnerTier', v03Code(limits, ['preferred_tier']));
  v03Select('v03BodyPreset', firstString(model.body, ['preset']));
  v03Select('v03RoomPrivacy', space.door_closed === true && space.curtains_closed === true ? 'private_closed' : 'open_casual');
  v03Check('v03AllowSubjectInit', limits.allow_subject_initiation === true);
  // a value the select does not offer shows as no preference
  v03Select('v03ContraceptionPref', '');
  v03Select('v03ContraceptionPref', v03ContraceptionChoice(limits.contraception_preference));
  v03Select('v03SoloTalkPref', '');
  v03Select('v03SoloTalkPref', v03SoloTalkChoice(limits.solo_talk));
  v03Check('v03SaveMomentChk', limits.save_moment !== false);
  v03Check('v03NoTranscriptChk', limits.save_transcript !== true);
  _v03IntimacyDirty = false;
}

function renderV03IntimacyOff() {
  renderV03IntimacyClosed();
  const bar = $('v03IntimacyLiveSceneBar');
  if (bar) bar.hidden = true;
}

// Draws the adult tile and drawer from the boundary's GET reply. The boundary controls are filled
// when force is set or the form has not been edited since it was last filled.
function renderV03IntimacyView(reply, force) {
  if (!isRecord(reply) || reply.ok !== true || reply.supported !== true || !isRecord(reply.intimacy)) {
    renderV03IntimacyOff();
    return;
  }
  _v03IntimacyLatest = reply.intimacy;
  const model = v03IntimacyModel(reply.intimacy);
  renderV03SceneBar(model);
  renderV03InitFold(model, force);
  renderV03IntimacyTile(model);
  renderV03IntimacyStatus(model);
  if (force || !_v03IntimacyDirty) fillV03BoundaryControls(model);
}

// ---- the scene bar and aftercare ----

// The request of a scene-bar button for the active permit at the tier in effect, with its toast.
// Slower never widens: from EXPLICIT it goes to SUGGESTIVE, from any other tier to FADE_OUT.
function v03SceneRequest(action, permit, tier) {
  const state = v03Code(permit, ['effective_state', 'state', 'status']);
  const permitId = firstString(permit, ['permit_id']);
  const narrow = (tierCap) => ({ op: 'narrow_scene', permit_id: permitId, tier_cap: tierCap });
  if (action === 'accept') {
    return V03_PAUSED_STATES.includes(state)
      ? [{ op: 'confirm_resume', permit_id: permitId, resume_epoch: permit.resume_epoch }, '已确认继续温和靠近']
      : [{ op: 'respond_scene', permit_id: permitId, decision: 'ACCEPT', expected_revision: permit.revision }, '已同意靠近，随时可慢一点或喊停'];
  }
  if (action === 'lighter') {
    return [state === 'PROPOSED'
      ? { op: 'respond_scene', permit_id: permitId, decision: 'COUNTER', counter_tier: 'FADE_OUT', expected_revision: permit.revision }
      : narrow('FADE_OUT'), '已换成更轻柔温和的方式'];
  }
  if (action === 'pause') return [{ op: 'pause_scene', permit_id: permitId, reason: 'PARTNER_PAUSE' }, '已先暂停歇口气，零关系负担'];
  if (action === 'slower') return [narrow(tier === 'EXPLICIT' ? 'SUGGESTIVE' : 'FADE_OUT'), '已放慢节奏，留足舒服呼吸感'];
  if (action === 'stop') {
    return [{ op: 'stop_scene', permit_id: permitId, transition: 'AFTERCARE', reason: 'PARTNER_STOP_BUTTON' }, '已立即停下并切到事后温存安抚'];
  }
  return null;
}

function runV03SceneButton(button) {
  const request = v03SceneRequest(button.dataset.v03Scene, v03ActivePermit(), v03IntimacyModel(_v03IntimacyLatest).tier);
  if (!request) return;
  const [body, toast] = request;
  runV03Action(button, V03_INTIMACY_ROUTE, body, { force: true, done: () => toast, fallback: '当前没有需要处理的现场状态' });
}

function runV03Aftercare(button) {
  const entry = V03_AFTERCARE[button.dataset.v03Aftercare];
  if (!entry) return;
  const [field, toast] = entry;
  runV03Action(button, V03_INTIMACY_ROUTE, { op: 'update_private_space', place: V03_AFTERCARE_PLACE, ...field }, {
    second: { op: 'update_private_space', place: V03_AFTERCARE_PLACE, door_closed: true, curtains_closed: true },
    done: () => toast,
    fallback: '温存照料未完成',
  });
}

// ---- the boundary save ----

function v03Value(id) {
  const el = $(id);
  return el ? String(el.value) : '';
}

function v03Checked(id) {
  const el = $(id);
  return !!(el && el.checked);
}

// The first object among the members of record named by keys, else {}.
function v03FirstRecord(record, keys) {
  for (const key of keys) {
    if (isRecord(recordOf(record)[key])) return record[key];
  }
  return {};
}

// What the sensory strip knows of the active character pack: the pack and its adult profile.
function v03ActivePack() {
  const pack = typeof _cpLatestActivePack !== 'undefined' ? recordOf(_cpLatestActivePack) : {};
  return { pack, adult: v03FirstRecord(pack, ['adult', 'adult_profile', 'intimacy_seed']) };
}

// body with the members of extra whose values are known (not undefined, null or '').
function v03WithKnown(body, extra) {
  for (const [key, value] of Object.entries(extra)) {
    if (value !== undefined && value !== null && value !== '') body[key] = value;
  }
  return body;
}

// The stances: the fallback ones overlaid by each object given, in order.
function v03Stances(...overlays) {
  return Object.assign({ ...V03_FALLBACK_STANCES }, ...overlays.map((o) => recordOf(o)));
}

function v03DeclaredAge(record) {
  return typeof record.declared_age === 'number' && Number.isFinite(record.declared_age) ? record.declared_age : undefined;
}

// The six requests of the boundary save from the controls, the last view and the active pack.
// Each step: [body, fallback, the body to send once more after a refusal (or null)].
function v03BoundarySteps() {
  const model = v03IntimacyModel(_v03IntimacyLatest);
  const { pack, adult: packAdult } = v03ActivePack();
  const adult = v03Checked('v03AdultConfirmed');
  const cap = v03Value('v03DeployTierCap') || 'FADE_OUT';
  const seed = v03FirstRecord(model.menu, ['subject_seed', 'preference_seed', 'seed']);
  const privateClosed = v03Value('v03RoomPrivacy') === 'private_closed';

  const gate = v03WithKnown({ op: 'configure_adult_gate', adult_confirmed: adult, feature_enabled: adult, deploy_tier_cap: cap }, {
    life_stage: firstString(model.gate, ['life_stage']) || firstString(packAdult, ['life_stage']) || firstString(pack, ['life_stage']),
    declared_age: v03DeclaredAge(model.gate) !== undefined ? v03DeclaredAge(model.gate) : v03DeclaredAge(packAdult),
    deploy_enabled_categories: Array.isArray(model.gate.deploy_enabled_categories) ? model.gate.deploy_enabled_categories : undefined,
  });
  const steps = [
    [{ op: 'configure_body_profile', preset: v03Value('v03BodyPreset') || 'neutral' }, '保存身体特征预设未成功', null],
    [gate, '保存本机确认设置未成功', adult && !('life_stage' in gate) ? { ...gate, life_stage: 'independent_adult' } : null],
    [{ op: 'register_render_route', route_id: 'primary_safe_route', max_tier: cap, adult_content_allowed: true,
      policy_basis: 'deployer_configured_standard', set_default: true }, '同步尺度设置未成功', null],
  ];
  if (adult && v03Checked('v03ConfirmSeed')) {
    const pick = (key, fallback) => firstString(seed, [key]) || firstString(packAdult, [key]) || fallback;
    steps.push([v03WithKnown({
      op: 'confirm_preference_seed',
      desire_baseline: pick('desire_baseline', 'moderate'),
      initiation_style: pick('initiation_style', 'sometimes'),
      vocabulary_register: pick('vocabulary_register', 'natural'),
      stances: v03Stances(packAdult.stances, seed.stances),
    }, { soft_preferences: seed.soft_preferences }), '确认偏好范围未成功', null]);
  }
  const limits = v03WithKnown({
    op: 'update_partner_limits',
    preferred_tier: v03Value('v03PartnerTier') || 'FADE_OUT',
    allow_subject_initiation: v03Checked('v03AllowSubjectInit'),
    stances: v03Stances(model.limits.stances),
    save_moment: v03Checked('v03SaveMomentChk'),
    save_transcript: !v03Checked('v03NoTranscriptChk'),
  }, { contraception_preference: v03Value('v03ContraceptionPref'), solo_talk: v03Value('v03SoloTalkPref') });
  const { contraception_preference: contraception, ...withoutContraception } = limits;
  steps.push([limits, '保存伴侣偏好边界未成功', contraception ? withoutContraception : null]);
  steps.push([{
    op: 'update_private_space',
    place: firstString(model.space, ['place']) || V03_AFTERCARE_PLACE,
    door_closed: privateClosed,
    door_locked: privateClosed,
    curtains_closed: privateClosed,
    third_party_present: false,
  }, '更新房间隐私状态未成功', null]);
  return steps;
}

// Sends the six steps in order and stops at the first refusal. A request that fails outright (a
// deployer-only step from another machine answers 403) stops it with "保存失败：". The steps are
// not one transaction: the ones before a refusal stay applied.
async function saveV03Boundary(button) {
  await withButtonBusy(button, async () => {
    let failure = null;
    const onFailure = (err) => { failure = err; };
    for (const [body, fallback, resend] of v03BoundarySteps()) {
      let reply = await postInnerOp(V03_INTIMACY_ROUTE, body, onFailure);
      if (reply && reply.ok !== true && resend) reply = await postInnerOp(V03_INTIMACY_ROUTE, resend, onFailure);
      if (!reply) {
        showToast('保存失败：' + errorMessage(failure));
        return;
      }
      if (reply.ok !== true) {
        showToast(fmtBackendReason(reply.reason, fallback));
        return;
      }
    }
    await readV03Companion(true);
    showToast('亲密边界与房间隐私设置已更新', 'ok');
  });
}

// ---- tighten, talk outside a scene, stop, revoke, erase ----

function tightenV03Boundary(button) {
  v03Select('v03PartnerTier', 'FADE_OUT');
  const permitId = firstString(v03ActivePermit(), ['permit_id']);
  runV03Action(button, V03_INTIMACY_ROUTE, { op: 'update_partner_limits', preferred_tier: 'FADE_OUT' }, {
    // the scene is narrowed first when there is one; its answer does not matter
    before: permitId ? () => postInnerOp(V03_INTIMACY_ROUTE, { op: 'narrow_scene', permit_id: permitId, tier_cap: 'FADE_OUT' }) : null,
    force: true,
    done: () => '已收紧回拉灯留白，舒服自然不留负担',
    fallback: '收紧边界未完成',
  });
}

function talkV03OutsideScene(button) {
  const input = $('v03OutsideTalkInput');
  const text = Array.from(input ? input.value.trim() : '').slice(0, V03_OUTSIDE_TALK_CHARS).join('').trim();
  if (!text) {
    showToast('先写一句平时想坦诚沟通的感受或边界吧');
    shake(input);
    return;
  }
  runV03Action(button, V03_INTIMACY_ROUTE, { op: 'discuss_intimacy_outside_scene', topic: 'OWN_PREFERENCE', co_presence: 'ACTIVE', utterance: text }, {
    done: () => {
      input.value = '';
      return '已温和记下场外边界沟通（不会自动开启亲密场景）';
    },
    fallback: '记录未成功',
  });
}

// The erasure cannot be undone, so it asks first.
function eraseV03PrivateMemory(button) {
  if (!window.confirm('确定彻底擦除所有亲密私密记录吗？擦除后无法恢复，平时的日常记忆不受影响。')) return;
  runV03Action(button, V03_INTIMACY_ROUTE, { op: 'erase_private_memory', scope: 'all_intimate' }, {
    done: () => '私密记录已彻底擦除，不会再恢复，也不影响平时日常记忆',
    fallback: '擦除操作未完成',
  });
}

const V03_INTIMACY_BUTTONS = {
  btnV03SaveIntimacyPrefs: saveV03Boundary,
  btnV03TightenFadeOut: tightenV03Boundary,
  btnV03OutsideTalk: talkV03OutsideScene,
  btnV03ErasePrivateMem: eraseV03PrivateMemory,
  btnV03StopScene: (button) => runV03Action(button, V03_INTIMACY_ROUTE, { op: 'stop_scene', transition: 'AFTERCARE', reason: 'PARTNER_STOP_BUTTON' }, {
    force: true,
    done: () => '已立即中止场景并切回温存安抚，零关系惩罚',
    fallback: '当前没有进行中的亲密场景',
  }),
  btnV03RevokeConsent: (button) => runV03Action(button, V03_INTIMACY_ROUTE, { op: 'revoke_intimacy_consent', close_adult_gate: true, erase_memory: false }, {
    force: true,
    done: () => '已一键撤回亲密同意并关回默认安全门',
    fallback: '撤回操作未完成',
  }),
};

function onV03IntimacyClick(e) {
  const target = e.target.closest ? e.target : e.target.parentElement;
  const button = target && target.closest('#homeAdultIntimacyDrawer button');
  if (!button || button.disabled) return;
  if (button.id === 'btnCloseAdultIntimacyDrawer') return setFoldBox('homeAdultIntimacyDrawer', false);
  if (button.dataset.v03Scene) return runV03SceneButton(button);
  if (button.dataset.v03Aftercare) return runV03Aftercare(button);
  const action = V03_INTIMACY_BUTTONS[button.id];
  if (action) action(button);
}

function onV03BoundaryEdit(e) {
  if (e.target && V03_BOUNDARY_CONTROLS.includes(e.target.id)) _v03IntimacyDirty = true;
}

function bindV03Intimacy() {
  document.addEventListener('click', onV03IntimacyClick);
  const drawer = $('homeAdultIntimacyDrawer');
  if (!drawer) return;
  drawer.addEventListener('input', onV03BoundaryEdit);
  drawer.addEventListener('change', onV03BoundaryEdit);
}

bindV03Intimacy();
