// The home page's v0.3 strip in a real browser, on a desktop without a day service: the offline
// texts from the desktop's own routes, documents answered in the browser (liveJson) for what
// the stand-in's lived-in town lacks (markup, wrongly typed members, codes no table knows), the
// quota inputs across the 18 s poll, the save of quiet hours with the day service down, and
// every control's body, toast and refusal.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { drawerRows, errorText, openDrawer, openInstalledHome, pauseClockAhead, textsOf, until, useBrowserAndDesktop, waitToast } from './harness.mjs';

const env = useBrowserAndDesktop();

const ECOLOGY = '/api/v07/v03-ecology';
const EMBODIED = '/api/v07/v03-embodied-social';
const CLOCK = '/api/v07/v03-clock';
const KEEPSAKE = '/api/v07/window-keepsake';
const PROACTIVE = '/api/v07/proactive';
const MARKUP = '<b>粗体</b><img src=x onerror="window.__injected=1">';

const supported = (key, doc) => ({ ok: true, supported: true, reason_code: null, [key]: doc, data: doc });
const unsupported = (key) => ({ ok: true, supported: false, reason_code: 'V03_CLOCK_UNAVAILABLE', [key]: null, data: null });

// The home page in its classic view, with routes answered by `routes` (pathname -> reply(request)
// for liveJson); an unlisted route goes to the desktop. Resolves once the start's strip load has
// drawn the ecology tile.
async function openHome(routes, setup) {
  const opened = await openInstalledHome(env.browser, env.desktop, routes, setup);
  await opened.page.evaluate(() => VelkinKit.$('page-her').classList.add('v05-classic-mode'));
  await opened.page.waitForFunction(() => VelkinKit.$('homeV03EcologySub').textContent !== '分账清晰 · 病中可递粥照料');
  await opened.page.waitForFunction(() => !VelkinKit.dedupLoaders.has('v07-v03-world'));
  return opened;
}

const texts = textsOf;

// Each row of a list: its title, tags, lines and buttons as text; a muted row's text.
const rows = (page, id) => drawerRows(page, id, 'b, .tag, .ks-text, button');


test('offline: the three tiles and drawers show their placeholders; the town drawer draws from the one document there is', async () => {
  let clock = unsupported('clock');
  const { page, errors, close } = await openHome({ [CLOCK]: () => [200, clock] });
  try {
    assert.equal(await page.evaluate(() => VelkinKit.$('homeV03WorldStrip').dataset.herCats), 'featured companion town');
    assert.deepEqual(await texts(page, ['homeV03EcologyMain', 'homeV03EcologySub', 'homeV03EmbodiedMain', 'homeV03EmbodiedSub',
      'homeV03TownBridgeMain', 'homeV03TownBridgeSub', 'v03EcologySummaryLine', 'v03EmbodiedStatusLine', 'v03RealityBridgeLine']), [
      '身体平顺 · 独立小账本', '日常服务就绪后同步账本与病中照料', '厨房烟火日常 · 自在共在', '日常服务就绪后同步食材柜与双手接触',
      '街坊日常 · 节气天气桥', '日常服务就绪后同步邻里偶遇与节气现实桥',
      '日常后台未连接或尚未启用现实生态模块 · 资助绝不直接兑换心情', '日常后台未连接或尚未启用具身共处模块 · 接触随时可松开',
      '日常后台未连接 · 外发免打扰与私人日记隔离默认开启']);
    const lists = {
      v03IllnessStatusList: '日常后台连接后展示TA当前的身体恢复状态与照料记录。',
      v03EconomyList: '日常后台连接后展示TA的零工稿费、储蓄心愿与资助托管箱。',
      v03ItemGiftEscrowList: '日常后台连接后可递一件 72 小时待收小礼物。',
      v03KitchenList: '日常后台连接后展示厨房现存食材份数与刚出锅的家常菜。',
      v03RealityClaimsList: '可在上方同步今天的天气或节气，后台就绪后会自动收进温和现实桥。',
      v03SlowLetterInboxList: '日常后台连接后展示寄达的慢信。',
      v03TownNpcsList: '日常后台连接后展示镇上熟人偶遇与自然养成的说话小习惯。',
    };
    for (const [id, line] of Object.entries(lists)) assert.deepEqual(await rows(page, id), [line], id);
    assert.equal(await page.evaluate(() => VelkinKit.$('v03SubjectContactPromptBar').hidden), true);

    // the clock alone is enough for the town drawer; the other two keep their placeholders
    clock = supported('clock', {
      meaningless_idle: { active: true, idle_kind: 'window_gazing' },
      slow_variables: { outerwear_drying: [{ label: '围巾', current_state: 'dry' }, { current_state: 'drying' }, { label: '第三件' }] },
    });
    await page.evaluate(() => loadV07V03World(true));
    assert.deepEqual(await texts(page, ['homeV03TownBridgeMain', 'homeV03TownBridgeSub', 'v03RealityBridgeLine', 'homeV03EcologyMain']), [
      '日常街巷 · 街坊 0 位', '此刻正安静发呆放空 · 免打扰守护 · 日记独立保密',
      '小镇风貌：日常街巷 · 主动消息状态：温和限频开启 · 室内日常随时间自然流转 · TA的私人日记严格保密', '身体平顺 · 独立小账本']);
    assert.deepEqual(await rows(page, 'v03RealityClaimsList'), [
      '发呆放空 | TA此刻正安静放空：看着窗外发呆（不用每分钟都忙正事）', '衣物晾晒 | 围巾：已自然风干', '衣物晾晒 | 淋湿外套：自然风干中']);
    assert.deepEqual(await rows(page, 'v03SlowLetterInboxList'), ['慢信信箱目前空空的；在「窗景与纪念盒」里投递慢信寄达后，就能在这里静静展信阅读。']);
    assert.deepEqual(await rows(page, 'v03TownNpcsList'), ['最近镇上安安静静，还没有新的街坊偶遇或口癖印记。']);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

// Documents with markup in their texts, members of the wrong type and codes that no table knows.
function oddEcology() {
  return {
    observed_at: 'not a time',
    illness: {
      phase: 'Stage_X9', severity: 0.5, days_in_episode: 2.6, symptom_tags: '咳嗽', stamina_cap_band: 'odd_band',
      recovery_supports: [{ care_kind: 'mystery_care' }, 'loose text', { care_kind: 'hot_soup_v2', note: 7 }],
    },
    economy: {
      available_balance_cents: '12800', wallet_balance_cents: null, self_earned_cents: 1234, gift_balance_jpy: 3000,
      recent_jobs: 'not a list',
      ledger_entries: [
        { entry_kind: 'INDEPENDENT_WORK_CREDIT', title: 'mystery_gig', job_kind: 'odd_kind', amount_cents: '500' },
        { direction: 'CREDIT', entry_kind: 'PARTNER_STIPEND_CREDIT', title: '你给的零花' },
        { direction: 'credit', title: 'proofreading:<i>第二章</i>', delta_cents: 900 },
      ],
      savings_goals: { item_title: '不是列表' },
      budget_deliberations: [{ summary: 42 }],
      partner_stipend_escrow: { escrow_id: 'e-1', amount_cents: 2000, status: 'WAITING_THING' },
      item_gift_escrow: { gift_id: 'g"<1>', item_label_cn: MARKUP, item_kind: 'gadget', target_zone_id: 'attic_nook', status: 'pending' },
    },
    reality_bridge: {
      world_theme: 'seaside_v2',
      external_claims: [{ category: 'rumor_mill', summary: '听说码头要修' }],
      outbound_gate: { policy: 'not an object', quiet_start: '21:15:00', daily_limit: 4, outbound_records: [{ delivery_id: 'd-1', text: MARKUP, status: 'read' }] },
      slow_letters: [],
    },
  };
}

function oddEmbodied() {
  return {
    embodied_contact: {
      partner_presence: 'Bed_Side_User', subject_foreground_activity: 'juggling',
      hand_slots: { left: { object_id: 'pencil-2b', state: 'holding' }, right_hand: 7 },
      active_contact: { kind: 'cheek_kiss' },
    },
    kitchen: {
      pantry_items: [{ ingredient_id: 'rice', units: '3' }, { ingredient_id: 'rice_cake', quantity: 2 }],
      cooked_dishes: [{ dish_id: 'dish-9', temperature: 'lukewarm_plus', servings: 'two' }],
      sink_dishes: '3',
    },
    npc_ecology: {
      npcs: [
        { label: MARKUP, location: 'back_lane_7', familiarity: 'weird_code', lifecycle_stage: '刚回镇上', current_activity: 'juggling' },
        { display_name: '阿满', role: 'Bookstore', reachable_now: true },
      ],
      recent_encounters: [{ npc_quote: MARKUP }],
    },
    style_migration: { items: 'nope', traces: [{ label: '数台阶' }] },
  };
}

const oddKeepsake = {
  ok: true, supported: true, reason_code: null,
  letters: { in_transit_count: 2, letters: [
    { delivered: true, text: '第一行\n第二行', postmark: { delivered_at: '2025-03-14T00:05:00Z' } },
    { delivered: false, status: 'writing', text: null, text_withheld: true },
  ] },
};

test('bad input: markup shows as text, wrongly typed members fall back, and no code that a table lacks is shown', async () => {
  const { page, errors, close } = await openHome({
    [ECOLOGY]: () => [200, supported('ecology', oddEcology())],
    [EMBODIED]: () => [200, supported('embodied_social', oddEmbodied())],
    [KEEPSAKE]: () => [200, oddKeepsake],
  });
  try {
    assert.deepEqual(await texts(page, ['homeV03EcologyMain', 'homeV03EcologySub', 'v03EcologySummaryLine', 'v03WalletGiftVal',
      'homeV03EmbodiedMain', 'homeV03EmbodiedSub', 'v03EmbodiedStatusLine', 'homeV03TownBridgeMain', 'homeV03TownBridgeSub']), [
      '微恙静养中 · 余额 ¥0.00', '体力上限：精力受限 · 可递温粥或退热贴',
      'TA当前独立小账本可用 ¥0.00（自立累计 ¥12.34 · 心意专款 ¥3000） · 身体状态：微恙静养中', '¥3000',
      '守在床边陪伴 · 轻轻的接触', '有存货食材 1 种 / 热菜 1 道 · 左手:拿着东西 右手:空闲',
      '当前位置：守在床边陪伴 · 手头事：手头日常事 · 左手：拿着东西 / 右手：空闲 · 接触状态：轻轻的接触',
      '日常街巷 · 街坊 2 位', '今日现实线索 1 条 · 近期偶遇 1 次']);
    assert.deepEqual(await rows(page, 'v03IllnessStatusList'), [
      '微恙静养中 · 明显不适 | 第 3 天 | 体力档位：精力受限', '已收到床边照料：贴心照看', '已收到床边照料：贴心照看']);
    assert.deepEqual(await rows(page, 'v03EconomyList'), [
      '独立零钱余额：¥0.00 | 与心意专款分账 | 靠自己的零工稿费累计挣了 ¥12.34；你留下的心意专款（¥3000）单独记账，跟感情好坏完全分开算。',
      '最近自立活计：书稿校对（<i>第二章</i>） · +¥9.00', '最近自立活计：日常兼职', '预算盘算：日常收支权衡',
      '伴侣资助托管：¥20.00 | 待TA处理']);
    assert.deepEqual(await rows(page, 'v03ItemGiftEscrowList'), [MARKUP + ' | 日常小物 · 室内角落 | 待 TA 决定（72h 内有效） | 撤回']);
    assert.equal(await page.$eval('[data-v03-withdraw-gift]', (b) => b.dataset.v03WithdrawGift), 'g"<1>');
    assert.deepEqual(await rows(page, 'v03KitchenList'), ['用一份少一份 | 厨房食材柜：食材 ×2份', '家常热菜：家常小菜（常温）']);
    assert.deepEqual(await page.$$eval('#homeV03EmbodiedDrawer .btn.pri, #homeV03EmbodiedDrawer .btn.active', (els) => els.map((b) => b.textContent)),
      ['床边陪伴'], 'the place the route posts as bed_side_user lights the bedside button');
    assert.deepEqual(await rows(page, 'v03RealityClaimsList'), ['现实线索 | 听说码头要修', '已读 | 主动带话：' + MARKUP]);
    assert.deepEqual(await rows(page, 'v03TownNpcsList'), [
      MARKUP + ' | 街区地点 | 刚回镇上 | 正忙着：手头日常事', '阿满 | 旧书店 | 在店里', '最近偶遇：' + MARKUP, '自然沾染的个人习惯：数台阶']);
    // the window keepsakes' letters when the ecology has none; the postmark hour in local time
    assert.deepEqual(await rows(page, 'v03SlowLetterInboxList'), [
      '邮路在途 | 还有 2 封慢信正在路上慢慢寄来，到点拆封前内容严格保密。', '寄达的慢信 | 08:05 | 第一行\n第二行']);
    assert.equal(await page.$eval('#v03SlowLetterInboxList .ks-row:last-child .ks-text', (el) => getComputedStyle(el).whiteSpace), 'pre-wrap');
    assert.deepEqual(await page.evaluate(() => [VelkinKit.$('v03QuietStart').value, VelkinKit.$('v03DailyOutboundLimit').value]), ['21:15', '2'],
      'the gate fills the start; a limit the select lacks leaves it');

    const shown = await page.evaluate(() => ['homeV03WorldStrip'].map((id) => [...VelkinKit.$(id).querySelectorAll('.strip-tile, .strip-line, .home-drawer-list')]
      .map((el) => el.textContent).join('\n'))[0]);
    assert.doesNotMatch(shown, /stage_x9|odd_band|mystery|hot_soup|WAITING_THING|gadget|attic_nook|cheek_kiss|juggling|rice|dish-9|lukewarm|weird_code|back_lane|seaside|rumor_mill|pencil|bed_side/i);
    assert.equal(await page.evaluate(() => [window.__injected, document.querySelectorAll('#homeV03WorldStrip img, #homeV03WorldStrip i').length]
      .join()), ',0', 'markup in a document shows as text');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('quiet hours: an edit outlives the 18 s poll and a forced load refills it; with the day service down a save lands in the reminder settings', async () => {
  let policy = { quiet_start_hhmm: '23:00', quiet_hours_end: '06:45', daily_limit: 1 };
  let proactive = [200, { ok: true, config: {} }];
  const ecologyReads = { count: 0 };
  const ecologyPosts = [];
  const { page, errors, close, seen } = await openHome({ [PROACTIVE]: () => proactive }, async (p) => {
    await p.clock.install({ time: new Date('2025-05-01T10:00:00+08:00') });
    // the ecology's read is answered here; its writes go to the desktop, whose day service is down
    await p.route((url) => url.pathname === ECOLOGY, (route) => {
      if (route.request().method() !== 'GET') {
        ecologyPosts.push(JSON.parse(route.request().postData()));
        return route.continue();
      }
      ecologyReads.count++;
      const reply = policy ? supported('ecology', { reality_bridge: { outbound_gate: { policy } } }) : unsupported('ecology');
      return route.fulfill({ contentType: 'application/json; charset=utf-8', body: JSON.stringify(reply) });
    });
  });
  const quota = () => page.evaluate(() => [VelkinKit.$('v03QuietStart').value, VelkinKit.$('v03QuietEnd').value, VelkinKit.$('v03DailyOutboundLimit').value]);
  try {
    assert.deepEqual(await quota(), ['23:00', '06:45', '1']);
    await pauseClockAhead(page, 1000);
    await openDrawer(page, 'homeV03TownBridgeTile', 'homeV03TownBridgeDrawer');
    await page.waitForFunction(() => !VelkinKit.dedupLoaders.has('v07-v03-world'));
    await page.fill('#v03QuietStart', '22:15');
    const reads = ecologyReads.count;
    await page.clock.runFor(18000);
    await until('the poll\'s read of the open drawer', () => ecologyReads.count > reads);
    await page.waitForFunction(() => !VelkinKit.dedupLoaders.has('v07-v03-world'));
    assert.deepEqual(await quota(), ['22:15', '06:45', '1'], 'the poll leaves the changed start alone');
    await page.evaluate(() => loadV07V03World(true));
    assert.deepEqual(await quota(), ['23:00', '06:45', '1'], 'a forced load refills it');

    // the day service goes down: the ecology keeps the desktop's own quiet hours, and the reminder
    // settings take the times as well
    policy = null;
    await page.evaluate(() => loadV07V03World(false));
    await page.fill('#v03QuietStart', '22:45');
    await page.fill('#v03QuietEnd', '06:50');
    await page.selectOption('#v03DailyOutboundLimit', '3');
    await page.click('#btnV03SaveOutboundQuota');
    await waitToast(page, '已保存免打扰（22:45～06:50）与每日最多 3 条上限');
    assert.deepEqual(ecologyPosts, [{ op: 'configure_outbound_quota', quiet_hours_start: '22:45', quiet_hours_end: '06:50',
      daily_max_messages: 3, daily_limit: 3 }]);
    assert.deepEqual(seen[PROACTIVE].bodies, [{ quiet_start: '22:45', quiet_end: '06:50' }]);
    const settings = path.join(env.desktop.root, 'appdata', 'velkin', '.velkin-v07-proactive.json');
    const saved = () => JSON.parse(fs.readFileSync(settings, 'utf8'));
    assert.deepEqual([saved().quiet_start, saved().quiet_end], ['22:45', '06:50']);
    assert.deepEqual(await quota(), ['22:45', '06:50', '3']);
    // the saved edit holds the fields no longer: the next unforced load fills them
    policy = { quiet_start_hhmm: '23:10', quiet_hours_end: '06:40', daily_limit: 2 };
    await page.evaluate(() => loadV07V03World(false));
    assert.deepEqual(await quota(), ['23:10', '06:40', '2'], 'a load after the save fills the fields again');
    policy = null;

    // a reminder route that is not there (404) ends the save without a word; the desktop's
    // quiet hours were moved by the ecology all the same
    proactive = [404, { ok: false }];
    await page.evaluate(() => { VelkinKit.$('toastPill').textContent = ''; });
    await page.fill('#v03QuietStart', '21:30');
    await page.click('#btnV03SaveOutboundQuota');
    await until('the second fallback', () => seen[PROACTIVE].bodies.length === 2);
    await page.waitForFunction(() => !VelkinKit.$('btnV03SaveOutboundQuota').disabled);
    assert.equal(await page.textContent('#toastPill'), '');
    assert.equal(saved().quiet_start, '21:30');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

function actionEcology() {
  return {
    illness: { phase: 'healthy' },
    economy: {
      partner_stipend_escrow: [{ escrow_id: 'esc-1', amount_cents: 3000 }],
      item_gift_escrow: [{ gift_id: 'g-1', item_label_cn: '手织杯垫' }],
    },
    reality_bridge: { outbound_gate: { outbound_records: [{ outbound_id: 'ob-1', text: '早上烧退了' }] } },
  };
}

const actionEmbodied = {
  embodied_contact: { partner_presence: 'absent', pending_proposal: { contact_kind: 'lean_shoulder', initiator: 'Subject' } },
  kitchen: { pantry_items: [] },
};

test('every control: its body, its toast, a refusal\'s reason, and a refused request that ends without a word', async () => {
  let replies = {};
  const answer = (doc, key) => (request) => {
    if (request.method() === 'GET') return [200, supported(key, doc)];
    const body = JSON.parse(request.postData());
    return replies[body.op || body.action] || [200, { ok: true, status: 'OK' }];
  };
  const { page, errors, close, seen } = await openHome({
    [ECOLOGY]: answer(actionEcology(), 'ecology'),
    [EMBODIED]: answer(actionEmbodied, 'embodied_social'),
  });
  // the bodies posted since `mark` (an earlier result of posts()), ecology's first
  const posts = () => [seen[ECOLOGY].bodies.length, seen[EMBODIED].bodies.length];
  const postedSince = ([eco, embodied]) => [...seen[ECOLOGY].bodies.slice(eco), ...seen[EMBODIED].bodies.slice(embodied)];
  const value = (id) => page.evaluate((i) => VelkinKit.$(i).value, id);
  try {
    for (const [tile, drawer] of [['homeV03EcologyTile', 'homeV03EcologyDrawer'], ['homeV03EmbodiedTile', 'homeV03EmbodiedDrawer'],
      ['homeV03TownBridgeTile', 'homeV03TownBridgeDrawer']]) {
      await openDrawer(page, tile, drawer);
      assert.deepEqual(await page.evaluate(() => ['homeV03EcologyDrawer', 'homeV03EmbodiedDrawer', 'homeV03TownBridgeDrawer']
        .filter((id) => VelkinKit.$(id).classList.contains('open'))), [drawer], 'one drawer open at a time');
      assert.equal(await page.getAttribute('#' + tile, 'aria-expanded'), 'true');
    }
    await page.evaluate(() => ['homeV03EcologyDrawer', 'homeV03EmbodiedDrawer'].forEach((id) => VelkinKit.$(id).classList.add('open')));
    assert.equal(await page.textContent('#v03SubjectContactPromptText'), 'TA轻轻靠近想「靠着肩膀」，看你这会儿想怎么回应：');

    // [what the user does first, the button, the day service's answers by op, the bodies posted, the toast]
    const fill = (selector, text) => () => page.fill(selector, text);
    const pick = (selector, option) => () => page.selectOption(selector, option);
    const cases = [
      [fill('#v03SickCareNote', ' 多喝水 '), '[data-v03-care="fever_patch"]', {},
        [{ op: 'offer_sick_care', care_kind: 'fever_patch', note: '多喝水' }], '已把退热贴轻轻放到床边'],
      [pick('#v03StipendCents', '5000'), '#btnV03OfferStipend', { offer_stipend: [200, { ok: false, reason: 'ESCROW_FULL' }] },
        [{ op: 'offer_stipend', amount_cents: 5000, note: '', operation_key: 'ui-stipend-*' }], '资助托管未成功'],
      [fill('#v03StipendNote', '补家用'), '#btnV03OfferStipend', {},
        [{ op: 'offer_stipend', amount_cents: 5000, note: '补家用', operation_key: 'ui-stipend-*' }], '已放入零花资助托管箱（由TA自主决定收支，跟感情好坏分开算）'],
      [fill('#v03ItemGiftLabel', '  '), '#btnV03OfferItemGift', {}, [], '先写一下要递过去的小礼物名称吧'],
      [async () => { await page.fill('#v03ItemGiftLabel', ' 暖手宝 '); await page.selectOption('#v03ItemGiftKind', 'drink'); await page.selectOption('#v03ItemGiftZone', 'hallway_table'); },
        '#btnV03OfferItemGift', { offer_item_gift: [200, { ok: false, reason_code: 'GIFT_LIMIT', reason: '今天递过三件了' }] },
        [{ action: 'offer_item_gift', item_label_cn: '暖手宝', item_kind: 'drink', target_zone_id: 'hallway_table', operation_key: 'ui-gift-*' }], '递礼物未完成'],
      [fill('#v03ItemGiftNote', '捂手'), '#btnV03OfferItemGift', {},
        [{ action: 'offer_item_gift', item_label_cn: '暖手宝', item_kind: 'drink', target_zone_id: 'hallway_table', operation_key: 'ui-gift-*', note: '捂手' }],
        '已把「暖手宝」放进 72 小时待收托管，等TA自主决定'],
      [null, '[data-v03-withdraw-stipend="esc-1"]', {}, [{ op: 'withdraw_stipend', escrow_id: 'esc-1', stipend_id: 'esc-1' }], '已温和撤回待领资助托管，零心理负担'],
      [null, '[data-v03-withdraw-gift="g-1"]', {}, [{ action: 'withdraw_item_gift', gift_id: 'g-1', operation_key: 'ui-gift-wd-*' }], '已主动撤回这件待收小礼物'],
      [null, '[data-v03-presence="beside_on_sofa"]', {}, [{ op: 'set_partner_presence', presence: 'beside_on_sofa' }], '已切到：挨着坐沙发'],
      [null, '[data-v03-contact="hug"]', { propose_contact: [200, { ok: false, reason: 'HANDS_OCCUPIED' }] },
        [{ op: 'propose_contact', contact_kind: 'hug' }], '当前双手正拿着东西，暂不方便牵手'],
      [null, '[data-v03-contact="hug"]', {}, [{ op: 'propose_contact', contact_kind: 'hug' }], '已自然发起：温和相拥'],
      [null, '[data-v03-resp-contact="accept"]', {}, [{ op: 'respond_contact', decision: 'ACCEPT', actor: 'partner' }], '已自然接住TA的靠近'],
      [null, '[data-v03-resp-contact="decline"]', { respond_contact: [200, { ok: false, reason: 'NO_PENDING' }] },
        [{ op: 'respond_contact', decision: 'DECLINE', actor: 'partner' }, { op: 'release_contact' }], '已温和说先不了，自在留白零负担'],
      [null, '#btnV03ReleaseContact', {}, [{ op: 'release_contact' }], '已自然松开手退回自在距离，零关系负担'],
      [null, '#btnV03WashDishes', { wash_dishes: [200, { ok: false, reason: 'SINK_EMPTY' }] }, [{ op: 'wash_dishes', actor: 'partner' }], '当前水槽里没有待洗的碗碟'],
      [async () => { await page.selectOption('#v03PantryPreset', 'honey|槐花蜂蜜'); await page.selectOption('#v03PantryUnits', '3'); },
        '#btnV03RestockPantry', {}, [{ op: 'restock_pantry', ingredient_id: 'honey', units: 3, title: '槐花蜂蜜' }], '已往厨房食材柜添入 槐花蜂蜜 ×3'],
      [pick('#v03PantryPreset', 'custom|自定义食材'), '#btnV03RestockPantry', {}, [], '请填写要添置的食材名称'],
      [fill('#v03FactSummary', ' '), '#btnV03PushExternalFact', {}, [], '先写一句要同步的天气、节气或日程吧'],
      [async () => { await page.selectOption('#v03FactCategory', 'solar_term'); await page.fill('#v03FactSummary', '清明前后 '); },
        '#btnV03PushExternalFact', {}, [{ op: 'push_external_fact', category: 'solar_term', summary: '清明前后' }], '已把今日节气物候温和带给TA'],
      [null, '[data-v03-ack="ob-1"]', {}, [{ op: 'ack_outbound_read', outbound_id: 'ob-1' }], '已确认收到带话，未读计数已清空'],
    ];
    for (const [prepare, selector, scripted, bodies, toast] of cases) {
      replies = scripted;
      await page.evaluate(() => { VelkinKit.$('toastPill').textContent = ''; });
      if (prepare) await prepare();
      const before = posts();
      await page.click(selector);
      await waitToast(page, toast);
      await page.waitForFunction((s) => !document.querySelector(s).disabled, selector);
      const sent = postedSince(before).map((b) => Object.fromEntries(Object.entries(b)
        .map(([k, v]) => [k, k === 'operation_key' && /^ui-[a-z-]+-\d+$/.test(v) ? v.replace(/\d+$/, '*') : v])));
      assert.deepEqual(sent, bodies, toast);
    }
    assert.deepEqual(await Promise.all(['v03SickCareNote', 'v03StipendNote', 'v03ItemGiftLabel', 'v03ItemGiftNote', 'v03FactSummary'].map(value)),
      ['', '', '', '', ''], 'accepted actions clear their inputs');

    // a refusal of the route itself (400, 403) ends the action without a word
    for (const [selector, op] of [['[data-v03-ack="ob-1"]', 'ack_outbound_read'], ['[data-v03-presence="absent"]', 'set_partner_presence'],
      ['[data-v03-care="quiet_check"]', 'offer_sick_care']]) {
      replies = { [op]: [op === 'offer_sick_care' ? 400 : 403, { ok: false, reason_code: 'FORBIDDEN_PARTNER_ACTION' }] };
      const before = posts();
      await page.evaluate(() => { VelkinKit.$('toastPill').textContent = ''; });
      await page.click(selector);
      await until('the refused post', () => postedSince(before).length === 1);
      await page.waitForFunction((s) => !document.querySelector(s).disabled, selector);
      assert.equal(await page.textContent('#toastPill'), '', selector);
    }
    // nor does a confirmation that the day service refused
    replies = { ack_outbound_read: [200, { ok: false, reason: 'NOT_FOUND' }] };
    await page.click('[data-v03-ack="ob-1"]');
    await page.waitForFunction(() => !document.querySelector('[data-v03-ack="ob-1"]').disabled);
    assert.equal(await page.textContent('#toastPill'), '');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});
