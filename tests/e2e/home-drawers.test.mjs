// The home page's workbench, hearth and somatic strips in a real browser, with their routes
// answered in the browser (liveJson): the tiles and drawer rows of each, the partner's forms and
// the bodies they post, the edit bars, the refusals, and which drawers close one another.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { errorText, fakeJson, liveJson, openPageQuickStart, useBrowserAndDesktop, waitToast } from './harness.mjs';

const env = useBrowserAndDesktop();

const CURIO = '/api/v07/workbench-curio';
const HEARTH = '/api/v07/home-hearth';
const SOMATIC = '/api/v07/somatic-comfort';
const MARKUP = '<b>粗体</b><img src=x onerror="window.__injected=1">';

function curioReply(partnerPicks = []) {
  return {
    ok: true, supported: true, reason_code: null,
    workbench: { has_materials: true, counts: { images: 2, materials: 0, works: 1 }, read_only: true },
    curios: { items: [
      { name: '贝壳风铃', acquired: { acquired_at: '2025-04-20T10:05:00+08:00', price: 480, currency: 'JPY' },
        position: { carried: false, status: 'available', area_id: 'living' } },
      { catalog_item_id: 'shop-compass', acquired: {}, position: { carried: true } },
      { name: '手织杯垫', position: { status: 'pending_delivery' } },
    ] },
    trio: { no_obligation: true, partner_contributed: true,
      her: { picks: [
        { state: 'LOCAL_DELIVERED', status: 'available', text: '雨后石阶上的青苔，踩上去软软的', delivered_at: '2025-04-30T21:00:00+08:00' },
        { state: 'QUEUED', status: 'available', text_withheld: true },
      ] },
      partner: { picks: partnerPicks } },
  };
}

function hearthReply({ plans = [], recipes = [], reunion = { has_anchor: false, at_home: true }, arrangements = null } = {}) {
  return {
    ok: true, supported: true, reason_code: null, reunion,
    recipes: { recipes, reference: { status: 'available', count: 3 } },
    plans: { view: 'partner_default', arrangements, tentative_plans: plans },
  };
}

function somaticReply(care = { drink: null, cushion: null }) {
  return {
    ok: true, supported: true, reason_code: null,
    somatic: { modalities: {
      thermal: { status: 'available', quality: 'cool', salience: 'mild' },
      moisture: { status: 'available', quality: 'damp' },
      posture: { status: 'available', quality: 'seated_support_unverified' },
      tactile: { status: 'none' },
    }, body: { needs: { thirst: 'mild' } } },
    garment_window: { window: { state: 'ajar' },
      garment: { status: 'available', label: '灰蓝色风衣', state: 'hanging', dryness: 'damp', hang_position: '玄关衣钩',
        drying: { remaining_seconds: 61 } } },
    care,
  };
}

// The home page with every row shown: the category filter starts on the featured rows, which
// hold none of these strips, and showing a row loads its drawer. options go to openPage (clock).
async function openHome(setup, options = {}) {
  const opened = await openPageQuickStart(env.browser, env.desktop, {
    ...options,
    timezoneId: 'Asia/Shanghai',
    setup: async (page) => {
      await fakeJson(page, '/api/config', { ok: true, config: { profile: '/home/u/.ridiri' }, model: { model: 'demo-model' } });
      await setup(page);
    },
  });
  await opened.page.click('#herCategoryFilterBar [data-her-cat="all"]');
  return opened;
}

const texts = (page, ids) => page.evaluate((list) => list.map((id) => VelkinKit.$(id).textContent), ids);
const isOpen = (page, id) => page.evaluate((box) => VelkinKit.$(box).classList.contains('open'), id);

test('the workbench strip and the exchange box: tiles, rows and the partner\'s picks', async () => {
  let picks = [{ title: '海风', description: '' }];
  let postReply = [200, { ok: true, status: 'saved' }];
  let writes;
  const { page, errors, close } = await openHome(async (p) => {
    writes = await liveJson(p, CURIO, (r) => (r.method() === 'GET' ? [200, curioReply(picks)] : postReply));
  });
  try {
    await page.waitForFunction(() => VelkinKit.$('homeTrioMain').textContent !== '交换匣待同步');
    assert.deepEqual(await texts(page, ['homeWorkbenchMain', 'homeWorkbenchSub', 'homeCurioMain', 'homeCurioSub', 'homeTrioMain', 'homeTrioSub']), [
      '托盘留着 2 张参考图 · 1 份文稿', '留着下次接着弄 · 不算待办任务，私密备注不公开',
      '3 件有来历的小物', '贝壳风铃（摆在客厅）· 点此看全部履历',
      'TA放了 1 样 · 你放了 1 样', 'TA：「雨后石阶上的青苔，踩上去软软…」 · 点此打开交换匣']);

    await page.click('#homeTrioTile');
    await page.waitForFunction(() => VelkinKit.$('homeCurioTrioDrawer').classList.contains('open'));
    const rows = await page.locator('#homeCurioProvenanceList .ks-row').allTextContents();
    assert.equal(rows.length, 3);
    assert.match(rows[0], /^贝壳风铃房间 · 客厅购入来历：2025-04-20 10:05 · ¥480 · 如实记录摆放位置/);
    assert.match(rows[1], /^私人物品随身包里购入来历：真实账本记录 · 如实记录摆放位置/);
    assert.match(rows[2], /^手织杯垫店购配送途中/);
    const her = await page.locator('#homeTrioHerList .ks-row').allTextContents();
    assert.match(her[0], /^第 1 样「雨后石阶上的青苔，踩上去软软的」04-30 21:00$/);
    assert.match(her[1], /^第 2 样该分享因撤回或权限变更暂不显示正文已保密$/);
    assert.equal(await page.inputValue('#fTrioTitle1'), '海风', 'the partner\'s side fills the inputs');

    // the focused input keeps what is being typed when the box reloads
    picks = [{ title: '海风', description: '' }, { title: '旧书签', description: '夹在诗集里' }];
    await page.fill('#fTrioTitle2', '正在写');
    await page.focus('#fTrioTitle2');
    await page.evaluate(() => loadV07WorkbenchCurio(true));
    assert.equal(await page.inputValue('#fTrioDesc2'), '夹在诗集里');
    assert.equal(await page.inputValue('#fTrioTitle2'), '正在写');

    await page.fill('#fTrioTitle1', '');
    await page.fill('#fTrioDesc1', '只有说明');
    await page.click('#btnSavePartnerTrio');
    await waitToast(page, '请给第 1 张小卡填上简短名称');
    assert.equal(writes.bodies.length, 0, 'a description without a title sends nothing');

    await page.fill('#fTrioDesc1', '  ');
    await page.fill('#fTrioTitle2', ' 贝壳 ');
    await page.fill('#fTrioDesc2', ' 海边捡的 ');
    await page.fill('#fTrioTitle3', '');
    await page.fill('#fTrioDesc3', '');
    await page.click('#btnSavePartnerTrio');
    await waitToast(page, '已把 1 样喜欢的小东西放进交换匣');
    assert.deepEqual(writes.bodies.at(-1), { partner_picks: [{ title: '贝壳', description: '海边捡的' }] }, 'only the filled row is sent');
    assert.equal(await page.textContent('#btnSavePartnerTrio'), '放进交换匣');

    postReply = [200, { ok: false, reason: '交换匣最多放入 3 样喜欢的小东西' }];
    await page.click('#btnSavePartnerTrio');
    await waitToast(page, '未能保存：交换匣最多放入 3 样喜欢的小东西');
    postReply = [400, { ok: false, error: 'BAD_JSON', reason: 'BAD_JSON' }];
    await page.click('#btnSavePartnerTrio');
    await waitToast(page, '保存失败：提交的内容格式不对，请刷新页面后再试');
    assert.equal(await page.isDisabled('#btnSavePartnerTrio'), false, 'enabled again');

    postReply = [200, { ok: true, status: 'saved' }];
    picks = [];
    await page.click('#btnClearPartnerTrio');
    await waitToast(page, '已清空你这一侧的交换匣');
    assert.deepEqual(writes.bodies.at(-1), { partner_picks: [] });
    assert.deepEqual(await page.evaluate(() => [1, 2, 3].flatMap((i) => [VelkinKit.$('fTrioTitle' + i).value, VelkinKit.$('fTrioDesc' + i).value])),
      ['', '', '', '', '', '']);
    assert.deepEqual(await texts(page, ['homeTrioMain']), ['TA放了 1 样 · 你放了 0 样']);

    await page.click('#homeWorkbenchTile');
    await page.waitForFunction(() => VelkinKit.pageView.curPage === 'world' && VelkinKit.pageView.curWorldSec === 'notes');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the hearth: the reunion comparison, recipes with their edit bar, and plans rescheduled and dropped', async () => {
  const plans = [
    { plan_id: 'tp-her', title: '傍晚去码头看归船', window_note: '周六日落前后', status: 'TENTATIVE', proposer: 'subject' },
    { plan_id: 'tp-"1"', title: '去看海 ' + MARKUP, window_note: '', status: 'RESCHEDULED', proposer: 'partner' },
    { plan_id: 'tp-2', title: '旧事', status: 'DROPPED', proposer: 'partner' },
  ];
  let reply = hearthReply({
    plans,
    recipes: [{ recipe_id: 'rcp-her', title: '桂花乌龙', memo: '晾一会儿再冲', author_side: 'subject' },
      { recipe_id: 'rcp-"p"', title: '蜂蜜柚子茶', memo: '温水冲开\n加一片柠檬', author_side: 'partner' }],
    reunion: { has_anchor: true, at_home: false, anchor: { captured_at_local: '2025-05-01 21:30:00' },
      reading: { comparable: true, page_delta: 18, current: { page: 130 } },
      delivered: { comparable: true, new_count: 1, current_count: 4 },
      items: { comparable: true, new_count: 1, moved: [{ name: '贝壳风铃', from: 'living', to: 'balcony' }, { name: '罗盘', from: '', to: 'attic' }] } },
    arrangements: { status: 'available', plan_count: 3 },
  });
  let postReply = [200, { ok: true, status: 'done' }];
  let writes;
  const { page, errors, close } = await openHome(async (p) => {
    writes = await liveJson(p, HEARTH, (r) => (r.method() === 'GET' ? [200, reply] : postReply));
  });
  try {
    await page.waitForFunction(() => VelkinKit.$('homeReunionMain').textContent !== '重逢线索待同步');
    assert.deepEqual(await texts(page, ['homeReunionMain', 'homeReunionSub', 'homeRecipesMain', 'homeRecipesSub', 'homePlansMain', 'homePlansSub', 'homeFormalArrLine']), [
      '书多翻了 18 页 · 新寄达 1 份分享', '对照 05-01 21:30 · TA此刻在外（绝不算缺席债）',
      '共记了 2 张夜茶与菜谱卡', '最新：「蜂蜜柚子茶」· 点此翻看或添新卡',
      '2 个待定小约定挂着', '「傍晚去码头看归船」 · 周六日落前后 · 点此查看',
      'TA今日正式安排：共 3 项日常计划（私密标题不公开，待定小约定独立存放）']);

    await page.click('#homePlansTile');
    await page.waitForFunction(() => VelkinKit.$('homeHearthDrawer').classList.contains('open'));
    const reunionRows = await page.locator('#homeReunionSummaryList .ks-row').allTextContents();
    assert.deepEqual(reunionRows, ['书桌读物推进了 18 页从上次记下的页码翻到了第 130 页', '新寄达了 1 份生活分享仅统计已真实送达的分享（共 4 份）',
      '屋里新添了 1 件已购小物', '小摆件换了位置贝壳风铃（客厅 → 阳台）；罗盘（屋内 → 屋里别处）']);
    assert.equal(await page.textContent('#homeRecipeRefBadge'), '手边真实食材参考 3 样');
    assert.equal(await page.locator('#homeRecipesList button').count(), 1, 'only the partner\'s card has 修改');
    const planRows = page.locator('#homeTentativePlansList .ks-row');
    assert.match(await planRows.nth(0).textContent(), /傍晚去码头看归船待定TA提议 · 时间窗：周六日落前后$/);
    assert.match(await planRows.nth(1).textContent(), /已改期你提议改期放下$/);
    assert.ok((await planRows.nth(1).textContent()).includes(MARKUP), 'a title with markup shows as text');
    assert.equal(await page.evaluate(() => window.__injected), undefined);
    assert.equal(await page.evaluate(() => getComputedStyle(document.querySelectorAll('#homeTentativePlansList .ks-row')[2]).opacity), '0.62');
    assert.equal(await planRows.nth(2).locator('button').count(), 0, 'a dropped plan has no links');

    // the recipe form: refusals send nothing, the edit bar, then the edit
    await page.fill('#fRecipeTitle', '薄荷水');
    await page.click('#btnSavePartnerRecipe');
    await waitToast(page, '请写一句做法或口味备忘');
    await page.fill('#fRecipeTitle', ' ');
    await page.click('#btnSavePartnerRecipe');
    await waitToast(page, '请填上夜茶或小菜谱的名称');
    assert.equal(writes.bodies.length, 0);
    await page.click('#homeRecipesList button');
    assert.equal(await page.isVisible('#homeRecipeEditBar'), true);
    assert.deepEqual(await texts(page, ['homeRecipeEditHint', 'btnSavePartnerRecipe']), ['正在修改你写的「蜂蜜柚子茶」', '保存修改']);
    assert.equal(await page.inputValue('#fRecipeMemo'), '温水冲开\n加一片柠檬');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'fRecipeMemo');
    await page.fill('#fRecipeMemo', ' 温水冲开 ');
    await page.click('#btnSavePartnerRecipe');
    await waitToast(page, '已更新这张夜茶/菜谱卡');
    assert.deepEqual(writes.bodies.at(-1), { kind: 'upsert_recipe', title: '蜂蜜柚子茶', memo: '温水冲开', recipe_id: 'rcp-"p"' });
    assert.equal(await page.isVisible('#homeRecipeEditBar'), false);
    assert.equal(await page.textContent('#btnSavePartnerRecipe'), '添一张夜茶/菜谱卡');
    await page.fill('#fRecipeTitle', '薄荷水');
    await page.fill('#fRecipeMemo', '冰镇');
    await page.click('#btnSavePartnerRecipe');
    await waitToast(page, '已添进共同的小菜谱本');
    assert.deepEqual(writes.bodies.at(-1), { kind: 'upsert_recipe', title: '薄荷水', memo: '冰镇' });
    assert.equal(await page.inputValue('#fRecipeTitle'), '');

    // the plan form: reschedule, cancel, propose, drop
    await planRows.nth(1).locator('button', { hasText: '改期' }).click();
    assert.equal(await page.isVisible('#homePlanEditBar'), true);
    assert.equal(await page.textContent('#homePlanEditHint'), '正在为「去看海 ' + MARKUP + '」改写新的时间窗备注');
    assert.equal(await page.isDisabled('#fTentativeTitle'), true);
    assert.equal(await page.textContent('#btnProposeTentativePlan'), '确认改期');
    await page.click('#btnProposeTentativePlan');
    await waitToast(page, '改期时请填写新的时间窗备注');
    await page.fill('#fTentativeWindow', ' 周日上午 ');
    await page.click('#btnProposeTentativePlan');
    await waitToast(page, '已改好新的待定时间窗');
    assert.deepEqual(writes.bodies.at(-1), { kind: 'reschedule_plan', plan_id: 'tp-"1"', window_note: '周日上午' });
    assert.equal(await page.isVisible('#homePlanEditBar'), false);
    assert.equal(await page.isDisabled('#fTentativeTitle'), false);

    await planRows.nth(1).locator('button', { hasText: '改期' }).click();
    await page.click('#btnCancelPlanResched');
    assert.deepEqual([await page.inputValue('#fTentativeTitle'), await page.textContent('#btnProposeTentativePlan')], ['', '提一个待定小约定']);
    await page.click('#btnProposeTentativePlan');
    await waitToast(page, '请写下想约的待定小事');
    await page.fill('#fTentativeTitle', ' 一起做饭 ');
    await page.click('#btnProposeTentativePlan');
    await waitToast(page, '已挂上新的待定小约定');
    assert.deepEqual(writes.bodies.at(-1), { kind: 'propose_plan', title: '一起做饭', window_note: '' });

    postReply = [200, { ok: false, reason: 'PLAN_NOT_FOUND' }];
    await planRows.nth(1).locator('button', { hasText: '放下' }).click();
    await waitToast(page, '未能放下：请稍后重试');
    postReply = [200, { ok: true, status: 'dropped' }];
    await planRows.nth(1).locator('button', { hasText: '放下' }).click();
    await waitToast(page, '已轻轻放下这个待定小约定（零负担）');
    assert.deepEqual(writes.bodies.at(-1), { kind: 'drop_plan', plan_id: 'tp-"1"' });

    postReply = [400, { ok: false, reason: 'UNKNOWN_HEARTH_KIND' }];
    await page.click('#btnCaptureReunionAnchor');
    await waitToast(page, '记录失败：这次提交没有被接受，请检查填写的内容后再试');
    postReply = [200, { ok: true, status: 'captured' }];
    await page.click('#btnCaptureReunionAnchor');
    await waitToast(page, '已记下此刻屋里的书页、分享与摆件模样');
    assert.deepEqual(writes.bodies.at(-1), { kind: 'capture_reunion' });
    assert.equal(await page.textContent('#btnCaptureReunionAnchor'), '记下此刻屋里模样');

    // only dropped plans; no anchor; then a read that fails keeps the tiles but not the formal line
    reply = hearthReply({ plans: [plans[2]] });
    await page.evaluate(() => loadV07HomeHearth(true));
    assert.deepEqual(await texts(page, ['homePlansMain', 'homePlansSub', 'homeReunionMain', 'homeReunionSub', 'homeRecipesMain', 'homeFormalArrLine']), [
      '当前无挂起约定', '早先的小约定已自然放下 · 点此随时再约', '尚未记下屋里模样',
      'TA此刻正在家里 · 点此记下此刻画面，下次重逢看真实小变化', '小菜谱本还空着', 'TA今日正式安排：暂未同步（待定小约定独立存放，绝不强插日程）']);
    reply = hearthReply({ arrangements: { status: 'available', plan_count: 2 } });
    await page.evaluate(() => loadV07HomeHearth(true));
    assert.match(await page.textContent('#homeFormalArrLine'), /共 2 项/);
    reply = { ok: false };
    await page.evaluate(() => loadV07HomeHearth(true));
    assert.equal(await page.textContent('#homeFormalArrLine'), 'TA今日正式安排：暂未同步（待定小约定独立存放，绝不强插日程）');
    assert.equal(await page.textContent('#homePlansMain'), '还没有待定小约定', 'the tiles stay as they were');
    reply = { ok: true, supported: false, reason_code: 'DAY_PORT_OFFLINE', reunion: null, recipes: null, plans: null };
    await page.evaluate(() => loadV07HomeHearth(true));
    assert.deepEqual(await texts(page, ['homeReunionMain', 'homeReunionSub', 'homeFormalArrLine']),
      ['重逢线索待同步', '日常服务尚未就绪', 'TA今日正式安排：日常服务暂未就绪']);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('somatic comfort: the signals, the coat, the care slots and their offers', async () => {
  let reply = somaticReply({
    drink: { state: 'taken', kind: 'hot_tea', actor_side: 'partner', temperature: { band: 'tepid' } },
    cushion: { state: 'available', kind: 'floor_cushion', actor_side: 'partner' },
  });
  let postReply = [200, { ok: true, status: 'offered' }];
  let writes;
  const { page, errors, close } = await openHome(async (p) => {
    writes = await liveJson(p, SOMATIC, (r) => (r.method() === 'GET' ? [200, reply] : postReply));
  });
  try {
    await page.waitForFunction(() => VelkinKit.$('homeSomaticMain').textContent !== '具身体感待同步');
    assert.deepEqual(await texts(page, ['homeSomaticMain', 'homeSomaticSub', 'homeGarmentWinMain', 'homeGarmentWinSub', 'homeCareMain', 'homeCareSub']), [
      '微凉 · 微潮 · 真实姿态', '口渴档位：轻微消耗 · 点击查看冷暖、干湿、姿态与触感依据',
      '窗扇微掩 · 灰蓝色风衣（微潮晾挂中）', '挂在玄关衣钩 · 约剩 2 分钟自然变干',
      '一杯热茶 · 微温 · 已备好坐垫', '局部小照顾在场 · 点此查看或调整']);

    await page.click('#homeCareTile');
    await page.waitForFunction(() => VelkinKit.$('homeSomaticDrawer').classList.contains('open'));
    const signals = await page.locator('#homeSomaticSignalsList .ks-row').allTextContents();
    assert.deepEqual(signals, ['局部冷暖微凉正坐在开着的窗边，有一点微凉风意', '衣物干湿微潮身上外衣带着微潮（未随聊天结束凭空瞬干）',
      '姿态与支撑真实姿态正坐着（尚未垫坐垫支撑，不编造久坐酸痛）', '手边触感无触感信号手边暂未放置温热茶杯']);
    const slots = page.locator('#homeCareSlotsList .ks-row');
    assert.equal(await slots.nth(0).textContent(), '你递上的一杯热茶TA已拿在手里（微温，拿起不等于喝完）');
    assert.equal(await slots.nth(0).locator('button').count(), 0, 'a drink the companion has taken cannot be withdrawn');
    assert.match(await slots.nth(1).textContent(), /^你垫好的坐垫待使用放在手边随时可用撤回$/);

    await page.click('#btnOfferWarmWater');
    await waitToast(page, '已轻轻放了一杯温水在TA手边');
    await page.click('#btnOfferHotTea');
    await waitToast(page, '已泡好一杯热茶放在TA手边');
    await page.click('#btnOfferCushion');
    await waitToast(page, '已在TA身边备好柔软坐垫');
    await slots.nth(1).locator('button', { hasText: '撤回' }).click();
    await waitToast(page, '已轻轻收起这份尚未动过的照顾');
    assert.deepEqual(writes.bodies, [
      { op: 'offer', slot: 'drink', kind: 'warm_water', position: 'hand_side' },
      { op: 'offer', slot: 'drink', kind: 'hot_tea', position: 'hand_side' },
      { op: 'offer', slot: 'cushion', kind: 'floor_cushion', position: 'hand_side' },
      { op: 'withdraw', slot: 'cushion' },
    ]);
    postReply = [200, { ok: false, reason: 'TA正在走动途中，等停稳再递给TA吧' }];
    await page.click('#btnOfferHotTea');
    await waitToast(page, '未能递上：TA正在走动途中，等停稳再递给TA吧');
    postReply = [400, { ok: false, reason: 'CARE_SLOT_INVALID' }];
    await slots.nth(1).locator('button', { hasText: '撤回' }).click();
    await waitToast(page, '撤回失败：这次提交没有被接受，请检查填写的内容后再试');
    assert.equal(await page.isDisabled('#btnOfferHotTea'), false);

    reply = somaticReply({
      drink: { state: 'available', kind: 'warm_water', actor_side: 'subject', location_match: false },
      cushion: { state: 'in_use', support_active: true, actor_side: 'partner' },
    });
    reply.somatic.modalities.tactile = { status: 'available', quality: 'reachable_room_temp_object' };
    reply.garment_window = { window: { state: 'shut' }, garment: { status: 'available', garment_id: 'coat-1', state: 'worn', dryness: 'damp' } };
    await page.evaluate(() => loadV07SomaticComfort(true));
    assert.deepEqual(await texts(page, ['homeGarmentWinMain', 'homeGarmentWinSub', 'homeCareMain']),
      ['窗扇未设 · 正穿着coat-1（微潮）', '穿脱与挂起互斥，重启后状态保持连续', '一杯温水 · 温热 · 坐垫支撑中']);
    assert.equal(await slots.nth(0).textContent(), 'TA自己倒的一杯温水留在原房间角落（TA已走到别处）');
    assert.equal(await slots.nth(1).textContent(), '你垫好的坐垫支撑生效中TA正坐着使用，提供稳稳的坐姿支撑');
    reply = somaticReply({ drink: { state: 'withdrawn', kind: 'hot_tea', actor_side: 'partner' }, cushion: { state: 'stowed' } });
    await page.evaluate(() => loadV07SomaticComfort(true));
    assert.deepEqual(await texts(page, ['homeCareMain', 'homeCareSub']), ['手边暂时空着', '点此递一杯温水、热茶或垫好坐垫']);
    assert.match(await page.textContent('#homeCareSlotsList'), /^饮品槽空着：.*坐垫槽空着：/);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the drawers close those sharing their space; the loaders keep their throttle and cache reset', async () => {
  const { page, errors, close } = await openHome(async (p) => {
    await liveJson(p, CURIO, () => [200, curioReply()]);
    await liveJson(p, HEARTH, () => [200, hearthReply()]);
    await liveJson(p, SOMATIC, () => [200, somaticReply()]);
  }, { clock: new Date('2025-05-01T10:00:00+08:00') });
  try {
    const openAll = (ids) => page.evaluate((list) => list.forEach((id) => VelkinKit.$(id).classList.add('open')), ids);
    await openAll(['homeHearthDrawer', 'homeWardrobePocketDrawer', 'homeOutingDrawer']);
    await page.click('#homeCurioTile');
    assert.deepEqual(await Promise.all(['homeCurioTrioDrawer', 'homeHearthDrawer', 'homeWardrobePocketDrawer', 'homeOutingDrawer'].map((id) => isOpen(page, id))),
      [true, false, false, true], 'curio closes hearth and wardrobe');
    assert.equal(await page.getAttribute('#homeTrioTile', 'aria-expanded'), 'true');

    await openAll(['homeWardrobePocketDrawer', 'homeLongtermDrawer', 'homeKeepsakeDrawer', 'homeSomaticDrawer']);
    await page.click('#homeRecipesTile');
    assert.deepEqual(await Promise.all(['homeHearthDrawer', 'homeCurioTrioDrawer', 'homeWardrobePocketDrawer', 'homeOutingDrawer', 'homeLongtermDrawer', 'homeSomaticDrawer'].map((id) => isOpen(page, id))),
      [true, false, false, false, false, true], 'hearth closes curio, wardrobe, outing and long companionship');
    assert.equal(await page.getAttribute('#homeTrioTile', 'aria-expanded'), 'false', 'the curio tiles follow their drawer');

    await page.click('#homeSomaticTile');
    assert.deepEqual([await isOpen(page, 'homeSomaticDrawer'), await isOpen(page, 'homeKeepsakeDrawer')], [false, true], 'a second click closes it');
    await page.click('#homeSomaticTile');
    assert.deepEqual([await isOpen(page, 'homeSomaticDrawer'), await isOpen(page, 'homeKeepsakeDrawer')], [true, false]);
    await page.click('#homeKeepsakeTile');
    assert.deepEqual([await isOpen(page, 'homeSomaticDrawer'), await isOpen(page, 'homeKeepsakeDrawer')], [false, true]);
    await page.click('#btnCloseHearthDrawer');
    assert.equal(await isOpen(page, 'homeHearthDrawer'), false);

    // the tiles' forced loads may still be in flight, and a load meanwhile would join them; they
    // stamp their loaders, and the page's clock stands still after them
    await page.evaluate(() => Promise.all([loadV07WorkbenchCurio(true), loadV07HomeHearth(true), loadV07SomaticComfort(true)]));
    // Only the three routes count: the page's own poll may read other things meanwhile.
    const counts = await page.evaluate(async (routes) => {
      const seen = [];
      const real = window.fetch;
      window.fetch = (input, init) => {
        if (routes.includes(new URL(String(input), location.href).pathname)) seen.push(String(input));
        return real(input, init);
      };
      await Promise.all([loadV07WorkbenchCurio(false), loadV07HomeHearth(false), loadV07SomaticComfort(false)]);
      const throttled = seen.length;
      invalidateV07Cache();
      await Promise.all([loadV07WorkbenchCurio(false), loadV07HomeHearth(false), loadV07SomaticComfort(false)]);
      window.fetch = real;
      return [throttled, seen.length];
    }, [CURIO, HEARTH, SOMATIC]);
    assert.deepEqual(counts, [0, 3], 'within 3.8 s nothing is read; after the cache reset all three are');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});
