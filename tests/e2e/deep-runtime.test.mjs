// The runtime drawer of the deep strip, on the desktop over a laid-out stand-in backend: the mode
// drawn from hand-made documents, each action's body as the day service receives it, the cards of
// the honest-UX and wave-B modules it hosts, and the chat-free review kept in step with the module.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { dayServicePosts, errorText, fakeJson, liveJson, openPage, setDayScenario, until, useBrowserAndDesktop, waitToast } from './harness.mjs';

const env = useBrowserAndDesktop({ backend: true });

const RUNTIME = '/api/v07/v02-runtime-migration';
const PHONE_RUNTIME = '/api/phone/v02/runtime-migration';

// The home page in its classic view with the runtime drawer open and drawn.
async function openRuntimeDrawer(options = {}) {
  const opened = await openPage(env.browser, env.desktop, { timezoneId: 'Asia/Shanghai', ...options });
  const { page } = opened;
  await page.evaluate(() => VelkinKit.$('page-her').classList.add('v05-classic-mode'));
  await page.click('#tileV02RuntimeMigration');
  await page.waitForFunction(() => VelkinKit.$('homeV02RuntimeMigrationDrawer').classList.contains('open'));
  // the desktop starts the day service with the gateway: load until the drawer shows a mode
  await until('the runtime document', async () => {
    await page.evaluate(() => loadV07V02Deep(true));
    return (await page.textContent('#v02RuntimeMigrationMain')) !== '运行节律待同步';
  }, 60000);
  return opened;
}

test('the mode, its highlighted button and the share drawn from hand-made documents', async () => {
  const cases = [
    [{ runtime_mode: { mode: 'DORMANT' } }, 'btnV02ModeDormant', '休眠不补假日记', /零后台认知消耗/, ''],
    [{ runtime_mode: { health_state: 'low_budget', mode: 'NORMAL' } }, 'btnV02ModeLowBudget', '省电 90% 小步节奏', /后台认知预算 10%/, ''],
    [{ runtime_mode: { mode: 'LOW_BUDGET_CONSERVATION', budget_scale_pct: 25, reason_cn: '<b>夜里</b>' } }, 'btnV02ModeLowBudget', '省电 75% 小步节奏', /后台认知预算 25%/, '说明：<b>夜里</b>'],
    [{ mode: 'something_new', runtime_mode: 'DORMANT' }, 'btnV02ModeNormal', '安静无事健康待机', /后台认知预算 100%/, ''],
  ];
  const { page, errors, close } = await openRuntimeDrawer();
  try {
    for (const [doc, button, title, share, note] of cases) {
      await page.unroute((url) => url.pathname === RUNTIME).catch(() => {});
      await fakeJson(page, RUNTIME, { ok: true, data: doc });
      await page.evaluate(() => loadV07V02Deep(true));
      await page.waitForFunction((t) => VelkinKit.$('v02RuntimeModeTitle').textContent === t, title);
      assert.equal(await page.textContent('#v02RuntimeMigrationMain'), title);
      assert.match(await page.textContent('#v02RuntimeModeExplain'), share);
      const pressed = await page.$$eval('#homeV02RuntimeMigrationDrawer [id^="btnV02Mode"].active', (els) => els.map((e) => e.id));
      assert.deepEqual(pressed, [button], JSON.stringify(doc));
      assert.equal(await page.textContent('#v02RuntimeModeNote'), note);
    }
    assert.match(await page.textContent('#v02ChatlessReviewList'), /没有聊天记录的生活回看还没有整理出来/);

    await page.unroute((url) => url.pathname === RUNTIME);
    await fakeJson(page, RUNTIME, { ok: false }, 500);
    await page.evaluate(() => loadV07V02Deep(true));
    await page.waitForFunction(() => VelkinKit.$('v02RuntimeMigrationMain').textContent === '运行节律待同步');
    assert.match(await page.textContent('#v02AntipuppetScorecardList'), /运行节律模块暂未连接/);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('a budget button, the carrier check and the suitcase as the day service receives them', async () => {
  const { page, errors, close } = await openRuntimeDrawer();
  try {
    const from = dayServicePosts(env.desktop, PHONE_RUNTIME).length;
    assert.equal(await page.isChecked('#v02CarrierPreviewAvail'), true, 'the preview box starts checked');
    await page.click('#btnV02ModeLowBudget');
    await waitToast(page, '已切换为省电小步模式');
    await page.waitForFunction(() => VelkinKit.$('btnV02ModeLowBudget').classList.contains('active'));
    assert.equal(await page.textContent('#v02RuntimeModeTitle'), '省电 90% 小步节奏');

    await page.click('#btnV02CarrierCheck');
    await waitToast(page, '请先填写：模型名称');
    await page.selectOption('#fCarrierNewModel', 'gpt-4.1');
    assert.equal(await page.inputValue('#v02CarrierModelId'), 'gpt-4.1');
    assert.equal(await page.inputValue('#v02CarrierName'), 'GPT-4.1');
    await page.uncheck('#v02CarrierPreviewAvail');
    await page.click('#btnV02CarrierCheck');
    await waitToast(page, '已记下这次换模型体检');

    await page.selectOption('#v02SuitcaseModeSelect', 'full_practice');
    await page.fill('#v02SuitcaseSkillsInput', '共同约定，长草稿拼合; 自己的手艺 共同约定');
    await page.fill('#v02SuitcaseLeaveNote', '记得浇花');
    await page.click('#btnV02PackSuitcase');
    await waitToast(page, '旅行箱清单已整理好');

    const posts = dayServicePosts(env.desktop, PHONE_RUNTIME).slice(from);
    assert.ok(posts.every((b) => typeof b.operation_key === 'string'), 'the desktop adds an operation key');
    assert.deepEqual(posts.map(({ operation_key: _, ...body }) => body), [
      { action: 'set_budget_mode', mode: 'LOW_BUDGET_CONSERVATION', budget_scale_pct: 10, reason_cn: '切换为省电 10% 小步保活模式' },
      { action: 'record_carrier_check', model_id: 'gpt-4.1', preview_available: false, carrier_name: 'GPT-4.1' },
      { action: 'pack_selective_suitcase', profile_mode: 'full_practice',
        keep_skill_ids: ['shared_promise_and_delete_ledger', 'nuanced_draft_stitching', '自己的手艺'], leave_behind_note: '记得浇花' },
    ]);
    const box = await page.textContent('#v02MigrationSuitcaseBox');
    assert.match(box, /旅行箱：完整实践/);
    assert.match(box, /留着的技能：双方共同约定与撤权对账、双版本长草稿差异拼合技法、自己的手艺/);
    assert.match(box, /留言：记得浇花/);
    assert.equal(await page.inputValue('#v02SuitcaseModeSelect'), 'full_practice');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the loss manifest, freshness, relationship health, scorecard and review from a hand-made document', async () => {
  const doc = {
    runtime_mode: { mode: 'NORMAL' },
    wake_coalescer: { coalesced_saved_wakes: 4, effective_wakes_total: 6, summary_cn: '夜里的小事合在一起' },
    today_capability_card: { headline_cn: '今天都还顺手', reliable_now: ['写信'], paused_or_limited: [{ title_cn: '看图' }], needs_recheck: ['读书'], preview_available: false },
    migration_suitcase: { profile_mode: 'records_only', keep_skill_ids: ['markdown_local_checkpoint'] },
    migration_loss_manifest: { travels: ['letters', 'diary'], stays_on_this_machine: ['api_keys', 'unknown_thing'], recheck_on_new_machine: ['vision_preview'] },
    source_freshness: { view: 'x', checked_at: 'y', surfaces: { diary: { label_cn: '日记', last_sync_at: '2025-06-01T09:05:00+08:00' } } },
    annual_decay_matrix_22: { entries: [{ domain: '日常', label_cn: '早饭', status: 'warm' }, { domain: '日常', label_cn: '散步', status: 'faded' }] },
    antipuppet_scorecard: { overall_risk: 'MEDIUM', dimensions: [{ label_cn: '自己做主', risk: 'HIGH' }], r0_r5_checks: [{ stage: 'R0', passed: true }, { stage: 'R1', status: 'FAIL' }] },
    chatless_life_review: { works_and_versions: [{ title: '潮汐笔记 <i>第三版</i>' }], subject_private_drawer: { count: 3, items: ['秘密'] } },
  };
  const { page, errors, close } = await openRuntimeDrawer({ setup: (p) => fakeJson(p, RUNTIME, { ok: true, data: doc }) });
  try {
    assert.equal(await page.textContent('#v02RuntimeMigrationSub'), '省下唤醒 4 次 · 旅行箱：只带记录');
    assert.match(await page.textContent('#v02WakeCoalescerBox'), /省下 4 次.*共 10 件事.*夜里的小事合在一起/s);
    const capability = await page.textContent('#v02TodayCapabilityBox');
    assert.match(capability, /纯文本载体模式.*现在可靠：写信.*暂停或受限：看图.*需要核对：读书（待试跑核对）/s);
    const suitcase = await page.textContent('#v02MigrationSuitcaseBox');
    assert.match(suitcase, /一起搬走：往来书信、日记归档.*留在这台电脑：接口密钥、unknown_thing.*到新家要重新核对：看图预览能力/s);
    assert.match(suitcase, /留着的技能：本地文稿断点保存小工具/);
    assert.equal(await page.inputValue('#v02SuitcaseModeSelect'), 'records_only');
    assert.equal(await page.textContent('#v02SourceFreshnessList'), '日记 · 06-01 09:05');
    assert.match(await page.textContent('#v02DecayMatrix22List'), /关系健康 2 类.*活跃 1.*安静 1.*日常：/s);
    const score = await page.textContent('#v02AntipuppetScorecardList');
    assert.match(score, /多留意.*自己做主：需调整.*R0.*已通过.*R1.*待调整/s);
    const review = await page.textContent('#v02ChatlessReviewList');
    assert.match(review, /作品与版本1 条· 潮汐笔记 <i>第三版<\/i>/);
    assert.match(review, /房间布置痕迹0 条暂未留下新增条目/);
    assert.match(review, /她有一个自己的小抽屉，内容不公开/);
    assert.ok(!review.includes('秘密') && !review.includes('3'), 'the private drawer shows neither count nor content');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('a closed drawer leaves its hosted cards undrawn while the tile reads on; opening draws them', async () => {
  const opened = await openPage(env.browser, env.desktop, { timezoneId: 'Asia/Shanghai' });
  const { page, errors, close } = opened;
  try {
    await page.evaluate(() => VelkinKit.$('page-her').classList.add('v05-classic-mode'));
    await until('the runtime document on the tile', async () => {
      await page.evaluate(() => loadV07V02Deep(true));
      return (await page.textContent('#v02RuntimeMigrationMain')) !== '运行节律待同步';
    }, 60000);
    assert.equal(await page.evaluate(() => VelkinKit.$('v02PersonalSkillBookHost').textContent.trim()), '', 'no card drawn in a closed drawer');
    assert.equal(await page.evaluate(() => VelkinKit.$('v02PersonalityDriftHost').textContent.trim()), '');
    await page.click('#tileV02RuntimeMigration');
    await page.waitForFunction(() => VelkinKit.$('v02PersonalSkillBookHost').textContent.includes('葱油饼'));
    await page.waitForFunction(() => VelkinKit.$('v02PersonalityDriftHost').textContent.trim().length > 0);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the hosted cards fill, and the chat-free review and the honest panel follow the module', async () => {
  const { page, errors, close } = await openRuntimeDrawer();
  try {
    await page.waitForFunction(() => VelkinKit.$('v02PersonalSkillBookHost').textContent.includes('葱油饼'));
    await page.waitForFunction(() => VelkinKit.$('v02PersonalityDriftHost').textContent.trim().length > 0);
    await page.waitForFunction(() => VelkinKit.$('v02WaveBLineageDeviceHost').textContent.includes('多载体感官与习惯适配'));
    await page.waitForFunction(() => VelkinKit.$('v02HonestUXClassicHost').textContent.trim().length > 0);

    // the drawer's button asks the module, and the module's own change reaches the drawer
    assert.equal(await page.isVisible('#v02ChatlessReviewList'), true);
    await page.click('#btnV02ToggleChatlessReview');
    assert.equal(await page.isVisible('#v02ChatlessReviewList'), false);
    assert.equal(await page.evaluate(() => window.__velkinV02HonestUX.isChatlessReviewMode()), false);
    await page.click('#btnV02ToggleChatlessReview');
    assert.equal(await page.evaluate(() => window.__velkinV02HonestUX.isChatlessReviewMode()), true);
    await page.evaluate(() => window.__velkinV02HonestUX.toggleChatlessReviewMode(false));
    assert.equal(await page.isVisible('#v02ChatlessReviewList'), false);
    assert.equal(await page.textContent('#btnV02ToggleChatlessReview'), '展开生活回看');

    // an update event redraws the panel, unless it came from the phone
    // (the phone's event is turned away as it is dispatched; a redraw may wait for a read)
    const announce = (source) => page.evaluate((s) => {
      VelkinKit.$('v02HonestUXClassicHost').innerHTML = '<i id="staleMark">旧</i>';
      document.dispatchEvent(new CustomEvent('velkin:v02-honest-ux-updated', { detail: { doc: null, source: s } }));
      return VelkinKit.$('staleMark') !== null;
    }, source);
    assert.equal(await announce('phone'), true, 'the phone\'s own event redraws nothing');
    await announce('hux-action');
    await page.waitForFunction(() => VelkinKit.$('staleMark') === null);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('quick bar on the real routes: a refused governance sends the mode to the runtime too, and the window still opens', async () => {
  const PHONE_GOVERNANCE = '/api/phone/v02/governance';
  const living = {};
  const { page, errors, close } = await openPage(env.browser, env.desktop, {
    timezoneId: 'Asia/Shanghai',
    setup: async (p) => Object.assign(living, await liveJson(p, '/api/v05/living/control', (request) =>
      [200, request.method() === 'POST' ? { ok: true, accepted: true } : { ok: true, window_busy: false }])),
  });
  try {
    setDayScenario(env.desktop, { deep_governance: true });
    // the desktop starts the day service with the gateway: read until governance answers
    await until('the governance route', () => page.evaluate(() => VelkinKit.jget('/api/v02/governance').then((r) => r && r.ok === true, () => false)), 60000);
    setDayScenario(env.desktop, { deep_governance: true, rules: [{ method: 'POST', path: PHONE_GOVERNANCE, status: 200, json: { ok: false, reason: 'BUDGET_LOCKED' } }] });
    const governanceFrom = dayServicePosts(env.desktop, PHONE_GOVERNANCE).length;
    const runtimeFrom = dayServicePosts(env.desktop, PHONE_RUNTIME).length;
    const bodies = (pathname, from) => dayServicePosts(env.desktop, pathname).slice(from).map(({ operation_key: _, ...body }) => body);

    await page.click('#btnHerQuickConserve');
    await waitToast(page, '已切到安静省电休息模式');
    const conserve = { action: 'set_budget_mode', mode: 'LOW_BUDGET_CONSERVATION', budget_scale_pct: 10, reason_cn: '首页切入安静省电休息' };
    assert.deepEqual(bodies(PHONE_GOVERNANCE, governanceFrom), [conserve]);
    assert.deepEqual(bodies(PHONE_RUNTIME, runtimeFrom), [conserve]);

    await page.click('#btnHerQuickWindow');
    await waitToast(page, '已开启 30 分钟陪伴窗口');
    const normal = { action: 'set_budget_mode', mode: 'NORMAL', budget_scale_pct: 100, reason_cn: '开启陪伴窗口 30 分钟' };
    assert.deepEqual(bodies(PHONE_GOVERNANCE, governanceFrom), [conserve, normal]);
    assert.deepEqual(bodies(PHONE_RUNTIME, runtimeFrom), [conserve, normal]);
    assert.deepEqual(living.bodies, [{ action: 'window', duration_seconds: 1800, max_new_requests: 8 }]);

    // a reply naming its mode as text (rather than a record) is read too
    await page.evaluate(() => quickBarLoad());
    await fakeJson(page, '/api/v02/governance', { ok: true, governance: { runtime_mode: 'dormant_no_cognition' } });
    await page.evaluate(() => loadHerAutonomyQuickBar());
    assert.equal(await page.textContent('#herQuickRhythmBadge'), '暂停休息中');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    setDayScenario(env.desktop, {});
    await close();
  }
});
