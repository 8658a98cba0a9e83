// The home page's adult-intimacy drawer in a real browser, with the boundary route answered in the
// browser (liveJson) for the states the stand-in cannot reach: the tile and live scene bar per
// state with what accept and lighter post, the boundary controls filled from the view and kept
// while edited, the save's resends and stance overlays, and the other buttons' requests and
// toasts, reasons with markup shown as text.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { FALLBACK_STANCES } from './adult-fallback-stances.mjs';
import { errorText, openDrawer, openInstalledHome, toastIs, useBrowserAndDesktop } from './harness.mjs';

const env = useBrowserAndDesktop();

const INTIMACY = '/api/v07/adult-intimacy';
const MARKUP = '<b>粗体</b><img src=x onerror="window.__injected=1">';

const openGate = { gate_open: true, feature_enabled: true, adult_confirmed: true, deploy_tier_cap: 'EXPLICIT' };

function view(extra) {
  return {
    adult_gate: openGate,
    preference_menu: { seed_status: 'confirmed' },
    private_space: { privacy_ok: true, door_closed: true, curtains_closed: true },
    presentation_router: { route_evaluation: { effective_tier: 'SUGGESTIVE', deploy_tier_cap: 'SUGGESTIVE' } },
    ...extra,
  };
}

const permit = (fields) => ({ scene_permit: { active_permit: { permit_id: 'p-7', revision: 9, resume_epoch: 4, ...fields } } });

// The route in the browser: GET answers `state.view`; a POST answers state.answer(body), else ok.
function boundaryRoute(state) {
  return (request) => {
    if (request.method() === 'GET') return [200, { ok: true, supported: true, reason_code: null, intimacy: state.view }];
    const body = JSON.parse(request.postData());
    return state.answer ? state.answer(body) : [200, { ok: true, status: 'OK', data: null }];
  };
}

async function openAdultDrawer(state) {
  const opened = await openInstalledHome(env.browser, env.desktop, { [INTIMACY]: boundaryRoute(state) });
  await opened.page.click('#herCategoryFilterBar [data-her-cat="all"]');
  await openDrawer(opened.page, 'homeAdultIntimacyTile', 'homeAdultIntimacyDrawer');
  return opened;
}

// Reloads the strip by force and waits until the tile reads main.
async function reloadUntil(page, main) {
  await page.evaluate(() => loadV07V03Companion(true));
  await page.waitForFunction((m) => VelkinKit.$('homeAdultIntimacyMain').textContent === m, main);
}

async function clickAndToast(page, selector, toast) {
  await page.evaluate(() => { VelkinKit.$('toastPill').textContent = ''; });
  await page.click(selector);
  await toastIs(page, toast);
}

const posts = (seen) => seen[INTIMACY].bodies;

test('the adult tile and live scene bar follow the state, and accept, lighter and slower post the op of the state', async () => {
  const state = { view: view({ adult_gate: { gate_open: false, feature_enabled: false } }) };
  const { page, errors, close, seen } = await openAdultDrawer(state);
  const cases = [
    { name: 'gate closed', view: view({ adult_gate: { gate_open: true, feature_enabled: false } }),
      tile: ['默认关闭 · 日常独立陪伴', '未开启成年门时零打扰 · 礼物与积分绝不换取同意'], bar: null,
      status: '成年确认门：默认关闭 ｜ 偏好种子：已确认求交 ｜ 卧室隐私：室内关门私密 ｜ 有效呈现尺度：含蓄升温' },
    { name: 'gate open, seed confirmed, no permit', view: view({}),
      tile: ['双向边界门已设 · 含蓄升温', '偏好交集已确认 · 不攒任何欲望压力值'], bar: null,
      status: '成年确认门：已开启 ｜ 偏好种子：已确认求交 ｜ 卧室隐私：室内关门私密 ｜ 有效呈现尺度：含蓄升温' },
    { name: 'away, paused by itself', view: view({ preference_menu: {}, ...permit({ state: 'paused_presence_unknown' }) }),
      tile: ['双向边界门已设 · 含蓄升温', '偏好种子待确认 · 不攒任何欲望压力值'],
      bar: ['暂离确认中（闲置自动暂停）', '当前尺度：含蓄升温', '按双方共同同意的尺度温和进行 · 随时可喊停', true, '确认继续'],
      accept: [{ op: 'confirm_resume', permit_id: 'p-7', resume_epoch: 4 }, '已确认继续温和靠近'],
      lighter: { op: 'narrow_scene', permit_id: 'p-7', tier_cap: 'FADE_OUT' } },
    { name: 'active, capped below the deployment', view: view({ presentation_router: { effective_tier: 'SUGGESTIVE', deploy_tier_cap: 'EXPLICIT' },
      ...permit({ effective_state: 'ACTIVE', state: 'proposed' }) }),
      tile: ['双方同意进行中 · 含蓄升温', '说「停/不要了」立即中止并温存 · 闲置自动暂停'],
      bar: ['双方同意进行中', '当前尺度：含蓄升温', '按双方共同接受的较温和一档自动封顶', true, '同意靠近'],
      accept: [{ op: 'respond_scene', permit_id: 'p-7', decision: 'ACCEPT', expected_revision: 9 }, '已同意靠近，随时可慢一点或喊停'],
      lighter: { op: 'narrow_scene', permit_id: 'p-7', tier_cap: 'FADE_OUT' } },
    { name: 'proposed, explicit', view: view({ presentation_router: { route_evaluation: { effective_tier: 'explicit', deploy_tier_cap: 'EXPLICIT' } },
      ...permit({ status: 'PROPOSED' }) }),
      tile: ['待你回应靠近邀请 · 直白成年表达', '说「停/不要了」立即中止并温存 · 闲置自动暂停'],
      bar: ['待你回应靠近邀请', '当前尺度：直白成年表达', '按双方共同同意的尺度温和进行 · 随时可喊停', true, '同意靠近'],
      slower: 'SUGGESTIVE',
      accept: [{ op: 'respond_scene', permit_id: 'p-7', decision: 'ACCEPT', expected_revision: 9 }, '已同意靠近，随时可慢一点或喊停'],
      lighter: { op: 'respond_scene', permit_id: 'p-7', decision: 'COUNTER', counter_tier: 'FADE_OUT', expected_revision: 9 } },
    { name: 'aftercare, an unknown tier and a reason with markup',
      view: view({ presentation_router: { route_evaluation: { effective_tier: 'ULTRA', cap_reason_cn: MARKUP } }, ...permit({ state: 'aftercare' }) }),
      tile: ['事后温存安抚中 · 留白淡出', '说「停/不要了」立即中止并温存 · 闲置自动暂停'],
      bar: ['事后温存安抚中', '当前尺度：留白淡出', MARKUP, false, '同意靠近'],
      accept: [{ op: 'respond_scene', permit_id: 'p-7', decision: 'ACCEPT', expected_revision: 9 }, '已同意靠近，随时可慢一点或喊停'],
      lighter: { op: 'narrow_scene', permit_id: 'p-7', tier_cap: 'FADE_OUT' } },
  ];
  try {
    for (const c of cases) {
      state.view = c.view;
      await reloadUntil(page, c.tile[0]);
      assert.equal(await page.textContent('#homeAdultIntimacySub'), c.tile[1], c.name);
      if (c.status) assert.equal(await page.textContent('#v03IntimacyStatusLine'), c.status, c.name);
      const bar = await page.evaluate(() => (VelkinKit.$('v03IntimacyLiveSceneBar').hidden ? null : [
        VelkinKit.$('v03LiveSceneState').textContent, VelkinKit.$('v03LiveSceneTier').textContent, VelkinKit.$('v03LiveSceneReason').textContent,
        VelkinKit.$('v03AftercareQuickRow').hidden, document.querySelector('[data-v03-scene="accept"]').textContent]));
      assert.deepEqual(bar, c.bar, c.name);
      if (!c.bar) continue;
      const before = posts(seen).length;
      await clickAndToast(page, '[data-v03-scene="accept"]', c.accept[1]);
      await clickAndToast(page, '[data-v03-scene="lighter"]', '已换成更轻柔温和的方式');
      // slower never widens the scene: below EXPLICIT it goes to FADE_OUT
      await clickAndToast(page, '[data-v03-scene="slower"]', '已放慢节奏，留足舒服呼吸感');
      assert.deepEqual(posts(seen).slice(before), [c.accept[0], c.lighter,
        { op: 'narrow_scene', permit_id: 'p-7', tier_cap: c.slower || 'FADE_OUT' }], c.name);
    }
    assert.equal(await page.evaluate(() => window.__injected), undefined, 'markup is never run');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the boundary controls: filled from the view, kept while edited through a poll, refilled by force', async () => {
  const limits = { preferred_tier: 'suggestive', allow_subject_initiation: true, contraception_preference: 'OPTIONAL', solo_talk: false,
    save_moment: false };
  const state = { view: view({ preference_menu: { seed_status: 'CONFIRMED', partner_limits: limits }, body_and_desire: { preset: 'female' },
    presentation_router: { route_evaluation: { effective_tier: 'SUGGESTIVE' } } }) };
  const { page, errors, close } = await openAdultDrawer(state);
  const controls = () => page.evaluate(() => ['v03DeployTierCap', 'v03PartnerTier', 'v03BodyPreset', 'v03RoomPrivacy', 'v03ContraceptionPref',
    'v03SoloTalkPref'].map((id) => VelkinKit.$(id).value).concat(['v03AdultConfirmed', 'v03ConfirmSeed', 'v03AllowSubjectInit', 'v03SaveMomentChk',
    'v03NoTranscriptChk'].map((id) => VelkinKit.$(id).checked), [VelkinKit.$('v03LocalInitConfirmFold').open]));
  try {
    await reloadUntil(page, '双向边界门已设 · 含蓄升温');
    const filled = ['EXPLICIT', 'SUGGESTIVE', 'female', 'private_closed', 'FLEXIBLE', 'NO', true, true, true, false, true, false];
    assert.deepEqual(await controls(), filled);
    assert.equal(await page.textContent('#v03LocalInitConfirmSummary'), '本机初始确认（已完成开启 · 点击展开调整上限或预设）');

    await page.selectOption('#v03PartnerTier', 'FADE_OUT');
    await page.check('#v03SaveMomentChk');
    state.view = view({ ...state.view, adult_gate: { ...openGate, deploy_tier_cap: 'FADE_OUT' }, preference_menu: { seed_status: 'DRAFT', partner_limits: { solo_talk: 'MAYBE',
      contraception_preference: 'NONE', save_transcript: true } } });
    await page.evaluate(() => loadV07V03Companion(false));
    await page.waitForFunction(() => VelkinKit.$('homeAdultIntimacySub').textContent.startsWith('偏好种子待确认'));
    assert.deepEqual(await controls(), ['EXPLICIT', 'FADE_OUT', 'female', 'private_closed', 'FLEXIBLE', 'NO', true, true, true, true, true, true],
      'a poll keeps the edited form; the fold opens while the seed is a draft');
    await page.evaluate(() => loadV07V03Companion(true));
    await page.waitForFunction(() => VelkinKit.$('v03SoloTalkPref').value === 'MAYBE');
    assert.deepEqual(await controls(), ['FADE_OUT', 'FADE_OUT', 'female', 'private_closed', '', 'MAYBE', true, false, false, true, false, true]);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the boundary save: six steps in order, the two resends, the stance overlays, and a refusal that stops it', async () => {
  const refusals = {};
  const state = {
    view: view({
      adult_gate: { ...openGate, declared_age: 30, deploy_enabled_categories: ['cuddle'] },
      preference_menu: { seed_status: 'CONFIRMED', preference_seed: { desire_baseline: 'low', stances: { KISSING: 'MAYBE' }, soft_preferences: ['slow'] },
        partner_limits: { stances: { 'CARESSING_BARE:user_to_subject': 'NO' } } },
      private_space: { place: 'bedroom.sofa', door_closed: true, curtains_closed: true },
      presentation_router: { effective_tier: 'SUGGESTIVE' },
    }),
    // a step named in refusals is refused that many times
    answer: (body) => (refusals[body.op] > 0 && refusals[body.op]--
      ? [200, { ok: false, reason: body.op === 'update_private_space' ? MARKUP : 'SOME_CODE' }] : [200, { ok: true }]),
  };
  const { page, errors, close, seen } = await openAdultDrawer(state);
  try {
    await reloadUntil(page, '双向边界门已设 · 含蓄升温');
    await page.evaluate(() => setActiveCharacterPack({ pack_id: 'haru', adult: { life_stage: 'young_adult', initiation_style: 'shy', stances: { KISSING: 'NO', HUG: 'YES' } } }));
    await page.selectOption('#v03ContraceptionPref', 'CONDOM_REQUIRED');
    refusals.update_partner_limits = 1;
    let before = posts(seen).length;
    await clickAndToast(page, '#btnV03SaveIntimacyPrefs', '亲密边界与房间隐私设置已更新');
    const gate = { op: 'configure_adult_gate', adult_confirmed: true, feature_enabled: true, deploy_tier_cap: 'EXPLICIT', life_stage: 'young_adult',
      declared_age: 30, deploy_enabled_categories: ['cuddle'] };
    const limits = { op: 'update_partner_limits', preferred_tier: 'FADE_OUT', allow_subject_initiation: false,
      stances: { ...FALLBACK_STANCES, 'CARESSING_BARE:user_to_subject': 'NO' }, save_moment: true, save_transcript: false,
      contraception_preference: 'CONDOM_REQUIRED' };
    const { contraception_preference: _, ...limitsWithout } = limits;
    assert.deepEqual(posts(seen).slice(before), [
      { op: 'configure_body_profile', preset: 'neutral' },
      gate,
      { op: 'register_render_route', route_id: 'primary_safe_route', max_tier: 'EXPLICIT', adult_content_allowed: true,
        policy_basis: 'deployer_configured_standard', set_default: true },
      { op: 'confirm_preference_seed', desire_baseline: 'low', initiation_style: 'shy', vocabulary_register: 'natural',
        stances: { ...FALLBACK_STANCES, KISSING: 'MAYBE', HUG: 'YES' }, soft_preferences: ['slow'] },
      limits,
      limitsWithout,
      { op: 'update_private_space', place: 'bedroom.sofa', door_closed: true, door_locked: true, curtains_closed: true, third_party_present: false },
    ]);

    // without a life stage anywhere, a refused gate goes once more as an independent adult; the
    // seed step is left out without the seed box; a refused step ends the save with its fallback
    await page.evaluate(() => setActiveCharacterPack(null));
    // the forced reload after the save closed the finished local confirmation
    assert.equal(await page.evaluate(() => VelkinKit.$('v03LocalInitConfirmFold').open), false);
    await page.click('#v03LocalInitConfirmSummary');
    await page.uncheck('#v03ConfirmSeed');
    await page.selectOption('#v03ContraceptionPref', '');
    refusals.configure_adult_gate = 1;
    refusals.update_partner_limits = 1;
    before = posts(seen).length;
    await clickAndToast(page, '#btnV03SaveIntimacyPrefs', '保存伴侣偏好边界未成功');
    const { life_stage: __, ...gateWithout } = gate;
    assert.deepEqual(posts(seen).slice(before).map((b) => [b.op, b.life_stage, 'contraception_preference' in b]), [
      ['configure_body_profile', undefined, false], ['configure_adult_gate', undefined, false], ['configure_adult_gate', 'independent_adult', false],
      ['register_render_route', undefined, false], ['update_partner_limits', undefined, false]]);
    assert.deepEqual(posts(seen)[before + 1], gateWithout);

    refusals.update_private_space = 1;
    await clickAndToast(page, '#btnV03SaveIntimacyPrefs', MARKUP);
    assert.equal(await page.evaluate(() => window.__injected), undefined, 'markup in a reason shows as text');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('tighten, talk outside a scene, stop, revoke, erase and aftercare: their requests, toasts and fallbacks', async () => {
  const state = { view: view(permit({ state: 'AFTERCARE' })), answer: null };
  const { page, errors, close, seen } = await openAdultDrawer(state);
  page.on('dialog', (dialog) => dialog.accept());
  const ok = () => [200, { ok: true }];
  const refuse = (reason) => () => [200, { ok: false, reason }];
  const cases = [
    { click: '#btnV03TightenFadeOut', answer: ok, toast: '已收紧回拉灯留白，舒服自然不留负担',
      bodies: [{ op: 'narrow_scene', permit_id: 'p-7', tier_cap: 'FADE_OUT' }, { op: 'update_partner_limits', preferred_tier: 'FADE_OUT' }] },
    { click: '#btnV03TightenFadeOut', answer: refuse('SOME_CODE'), toast: '收紧边界未完成',
      bodies: [{ op: 'narrow_scene', permit_id: 'p-7', tier_cap: 'FADE_OUT' }, { op: 'update_partner_limits', preferred_tier: 'FADE_OUT' }] },
    { fill: '  ', click: '#btnV03OutsideTalk', answer: ok, toast: '先写一句平时想坦诚沟通的感受或边界吧', bodies: [] },
    { fill: '想先慢慢来', click: '#btnV03OutsideTalk', answer: ok, toast: '已温和记下场外边界沟通（不会自动开启亲密场景）',
      bodies: [{ op: 'discuss_intimacy_outside_scene', topic: 'OWN_PREFERENCE', co_presence: 'ACTIVE', utterance: '想先慢慢来' }] },
    { click: '#btnV03StopScene', answer: refuse('NO_ACTIVE_SCENE'), toast: '当前没有进行中的亲密场景',
      bodies: [{ op: 'stop_scene', transition: 'AFTERCARE', reason: 'PARTNER_STOP_BUTTON' }] },
    { click: '#btnV03StopScene', answer: ok, toast: '已立即中止场景并切回温存安抚，零关系惩罚',
      bodies: [{ op: 'stop_scene', transition: 'AFTERCARE', reason: 'PARTNER_STOP_BUTTON' }] },
    { click: '#btnV03RevokeConsent', answer: refuse('尚未开启部署者成年确认门，亲密开关默认保持关闭'), toast: '尚未开启部署者成年确认门，亲密开关默认保持关闭',
      bodies: [{ op: 'revoke_intimacy_consent', close_adult_gate: true, erase_memory: false }] },
    { click: '#btnV03ErasePrivateMem', answer: ok, toast: '私密记录已彻底擦除，不会再恢复，也不影响平时日常记忆',
      bodies: [{ op: 'erase_private_memory', scope: 'all_intimate' }] },
    { click: '[data-v03-aftercare="clean_sheets"]', answer: (body) => (body.bed_op ? [200, { ok: false }] : [200, { ok: true }]),
      toast: '已换上干净的床单', bodies: [{ op: 'update_private_space', place: 'bedroom.bed', bed_op: 'change_clean_sheets' },
        { op: 'update_private_space', place: 'bedroom.bed', door_closed: true, curtains_closed: true }] },
    { click: '[data-v03-aftercare="warm_water"]', answer: refuse('SOME_CODE'), toast: '温存照料未完成',
      bodies: [{ op: 'update_private_space', place: 'bedroom.bed', restock: 'warm_water' },
        { op: 'update_private_space', place: 'bedroom.bed', door_closed: true, curtains_closed: true }] },
  ];
  try {
    await reloadUntil(page, '事后温存安抚中 · 含蓄升温');
    for (const c of cases) {
      state.answer = c.answer;
      if (c.fill != null) await page.fill('#v03OutsideTalkInput', c.fill);
      const before = posts(seen).length;
      await clickAndToast(page, c.click, c.toast);
      assert.deepEqual(posts(seen).slice(before), c.bodies, c.click + ' → ' + c.toast);
    }
    assert.equal(await page.inputValue('#v03OutsideTalkInput'), '', 'a recorded talk empties its field');

    // a request refused outright (403) shows nothing, reloads nothing and frees its button
    state.answer = () => [403, { ok: false, reason: 'SUBJECT_PRIVACY_BOUNDARY_FORBIDDEN' }];
    await page.evaluate(() => { VelkinKit.$('toastPill').textContent = ''; });
    const before = posts(seen).length;
    await page.click('#btnV03RevokeConsent');
    await page.waitForFunction(() => !VelkinKit.$('btnV03RevokeConsent').disabled);
    await page.waitForTimeout(300);
    assert.equal(posts(seen).length, before + 1);
    assert.equal(await page.textContent('#toastPill'), '', 'a refusal outright shows nothing');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});
