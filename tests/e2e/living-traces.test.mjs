// The living-traces strip and drawer in a real browser against the desktop on a laid-out stand-in
// backend: tiles, summary and blocks from the stand-in's room, stickers left and taken back, the
// room's controls checked against what reached the day service (its journal), block D drawn from
// small documents in the page, and the replies the stand-in does not give (held, unavailable,
// refused, failed), which are answered in the browser.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  dayServicePosts, errorText, openPage, postedBodies as posts, recordRequests, toastIs, until, useBrowserAndDesktop,
  v08RowTexts as rowTexts,
} from './harness.mjs';

const env = useBrowserAndDesktop({ backend: true });
const ROUTE = '/api/v08/living-traces';
const PHONE = '/api/phone/v08/living-traces';

// The bodies the day service received by POST on the room's path, oldest first, without the
// operation key the desktop adds.
function journaled() {
  return dayServicePosts(env.desktop, PHONE).map(({ operation_key: _key, ...body }) => body);
}

// The home page, once the strip shows the stand-in's room (the day service starts with the
// backend, so the loader is asked again until it answers).
async function openFilled() {
  const opened = await openPage(env.browser, env.desktop);
  await until('the stand-in\'s room in the strip', () => opened.page.evaluate(async () => {
    await loadV08LivingTraces(true);
    return /件能随手碰的物件$/.test(VelkinKit.$('v08OpenObjectsMain').textContent);
  }), 60000);
  return opened;
}

// Clears the toast, runs the step and waits for the toast's text.
async function expectToast(page, step, text) {
  await page.evaluate(() => { VelkinKit.$('toastPill').textContent = ''; });
  await step();
  await toastIs(page, text);
}

test('the stand-in\'s room in the tiles, the summary and blocks A to C', async () => {
  const { page, errors, close } = await openFilled();
  try {
    const pronoun = await page.evaluate(() => VelkinKit.v08Pronoun());
    for (const [id, text] of [
      ['v08OpenObjectsMain', '4 件能随手碰的物件'], ['v08OpenObjectsSub', '窗台的薄荷 · 能挪位'],
      ['v08LivingTracesMain', '东窗台 · 窗角亮了一块'], ['v08LivingTracesSub', '我 擦亮窗角 · 碰到才散'],
      ['v08HabitRoutinesMain', '已攒下 2 套顺手小套路'], ['v08HabitRoutinesSub', '早上给薄荷浇水 · 早上'],
      ['v08LivingTracesSummaryLine', '屋里可达物件 4 件 ｜ 正在淡去的贴纸 2 条 ｜ 顺手小套路 2 套'],
    ]) {
      assert.equal(await page.textContent('#' + id), text, id);
    }
    await page.click('#tileV08HabitRoutines');
    await page.waitForFunction(() => VelkinKit.$('homeLivingTracesDrawer').classList.contains('open'));
    assert.deepEqual(await rowTexts(page, 'v08ActiveTracesList'), [
      '把杯子往里推了推 桌面茶杯 ' + pronoun + '留的 · 现在是「杯底还温着」 · 约32分钟后散',
      '擦亮窗角 东窗台 我留的 · 现在是「窗角亮了一块」 · 碰到才散 撤回',
    ]);
    assert.deepEqual(await page.$$eval('[data-v08-clear-trace]', (b) => b.map((x) => x.getAttribute('data-v08-clear-trace'))), ['trace-102'],
      '"撤回" only on the user\'s own sticker with an id');
    assert.deepEqual(await page.$$eval('#v08TraceObjectSelect option', (o) => o.map((x) => x.value + ' ' + x.textContent)),
      [' 选一件屋里的物件', 'desk_cup 桌面茶杯', 'east_window 东窗台', 'obj-tide-book 潮汐诗集', 'obj-mint-pot 窗台的薄荷']);
    assert.deepEqual(await rowTexts(page, 'v08ReachableObjectsList'), [
      '桌面茶杯 书桌左手边 能挪位 / 会受冷暖潮湿 / 能拿来用',
      '东窗台 床头那扇窗 能开关 合上了',
      '潮汐诗集 书架第二层 能写字 / 能插放 ' + pronoun + '在上面写着「第三辑那首写灯塔的，读了两遍」',
      '窗台的薄荷 东窗台 能挪位 摆在东窗台靠左',
    ]);
    assert.equal(await page.textContent('#v08InscriptionsList'), '', 'an object holds an inscription');
    assert.deepEqual(await rowTexts(page, 'v08RoutinesList'), [
      '下雨天的窗边茶 下雨时 顺手用过 4 次 东窗台 开关微调一下 → 桌面茶杯 续上热水',
      '早上给薄荷浇水 早上 窗台的薄荷 挪个位置 → 潮汐诗集 留一句话 → 窗台的薄荷 变成叶子上挂着水珠',
    ], 'lower-case verbs find their text; a step with only a sticker says what it became');
    const drawer = await page.textContent('#homeLivingTracesDrawer');
    for (const hidden of ['只给自己看的本子', '合上了，', '只给自己的睡前仪式', '阁楼小箱里', '旧照片', '秘密基地']) {
      assert.equal(drawer.includes(hidden), false, hidden);
    }
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !VelkinKit.$('homeLivingTracesDrawer').classList.contains('open'));
    assert.equal(errors.length, 0, errorText(errors));
  } finally {
    await close();
  }
});

test('loads share the GET in flight, skip a hidden strip, an action reads anew, and an unusable reply draws as unavailable', async () => {
  let hold = false;
  const held = [];
  let answer = { ok: true, data: { reachable_objects: [{ object_id: 'cup', label_cn: '杯子' }], active_traces: [
    { trace_id: 't1', object_id: 'cup', author_side: 'partner', gesture_cn: '挪近', state_sticker_cn: '近了', created_at: '2025-03-14T10:00:00+08:00' },
  ] } };
  // The page's clock stands still, so no timer of the page (its poll, the home cards' deferred
  // loads) starts a load of the strip that the test's loads would join.
  const { page, errors, close } = await openPage(env.browser, env.desktop, {
    clock: new Date('2025-03-14T10:05:00+08:00'),
    setup: (p) => p.route((url) => url.pathname === ROUTE, (route) => {
      const reply = (status, body) => route.fulfill({ status, contentType: 'application/json; charset=utf-8', body: JSON.stringify(body) });
      if (route.request().method() === 'POST') return reply(200, { ok: true, data: {} });
      if (hold) return held.push(() => reply(200, answer));
      return Array.isArray(answer) ? reply(...answer) : reply(200, answer);
    }),
  });
  try {
    // A load the start-up began by itself has ended.
    await until('the page\'s own loads of the strip to end', () => page.evaluate(() => !VelkinKit.dedupLoaders.has('v08-living-traces')));
    await page.evaluate(() => loadV08LivingTraces(true));
    const requests = recordRequests(page, ROUTE);
    // The route's reads that a step starts, up to the microtasks it leaves behind (counted in
    // the page, so a load the home page started earlier cannot add to them).
    const readsOf = (step) => page.evaluate(async (name) => {
      const send = window.fetch;
      let count = 0;
      window.fetch = (address, ...rest) => { if (String(address) === '/api/v08/living-traces') count++; return send(address, ...rest); };
      try {
        window[name]();
        for (let i = 0; i < 8; i++) await Promise.resolve();
      } finally {
        window.fetch = send;
      }
      return count;
    }, step);
    await page.evaluate(() => {
      window.hideRoomRow = () => { chooseHerCategory('companion'); loadV08LivingTraces(false); };
      window.showRoomRow = () => chooseHerCategory('room');
    });
    assert.equal(await readsOf('hideRoomRow'), 0, 'a strip the category filter hides does not load');
    assert.equal(await readsOf('showRoomRow'), 1, 'showing it again loads it');
    await page.evaluate(() => loadV08LivingTraces(false));
    requests.length = 0;
    hold = true;
    await page.evaluate(() => { loadV08LivingTraces(false); loadV08LivingTraces(false); });
    await until('the held GET', () => held.length === 1);
    await page.waitForTimeout(200);
    assert.equal(requests.filter((r) => r.method === 'GET').length, 1, 'two loads during one GET make one request');

    await page.click('#tileV08LivingTraces');
    const withdraw = page.locator('[data-v08-clear-trace="t1"]');
    await withdraw.click();
    await until('the forced reload', () => held.length === 2);
    assert.equal(requests.filter((r) => r.method === 'GET').length, 2, 'the action\'s reload reads anew while the first GET is held');
    assert.deepEqual(posts(requests), [{ action: 'clear_partner_trace', trace_id: 't1' }]);
    answer = { ok: true, unavailable: true, reason: '房间正在整理，稍后再来' };
    held.splice(0).reverse().forEach((release) => release());
    hold = false;
    await page.waitForFunction(() => VelkinKit.$('v08LivingTracesSummaryLine').textContent === '房间正在整理，稍后再来');
    for (const id of ['v08OpenObjectsSub', 'v08LivingTracesSub', 'v08HabitRoutinesSub', 'v08ActiveTracesList', 'v08ReachableObjectsList',
      'v08RoutinesList', 'v08MicrozoneSummary', 'v08MatterZonesList', 'v08MatterRecentActsList']) {
      assert.equal((await page.textContent('#' + id)).trim(), '房间正在整理，稍后再来', id);
    }
    assert.equal(await page.isVisible('#v08ScaffoldAndAbsenceHints'), false);

    answer = [502, { ok: false }];
    await page.evaluate(() => loadV08LivingTraces(true));
    assert.equal(await page.textContent('#v08LivingTracesSummaryLine'), '房间动态痕迹模块暂未连接', 'a failed GET is an unavailable document');
    assert.equal(errors.length, 0, errorText(errors));
  } finally {
    await close();
  }
});

test('leaving a sticker and taking it back', async () => {
  const { page, errors, close } = await openFilled();
  try {
    const requests = recordRequests(page, ROUTE);
    const before = journaled().length;
    await page.click('#tileV08LivingTraces');
    await expectToast(page, () => page.click('#btnV08LeavePartnerTrace'), '先选一件屋里的物件');
    await page.selectOption('#v08TraceObjectSelect', 'desk_cup');
    await page.click('[data-v08-gesture="帮把手边杯子挪近点"]');
    assert.equal(await page.inputValue('#v08TraceGestureInp'), '帮把手边杯子挪近点');
    assert.equal(await page.evaluate(() => document.activeElement === VelkinKit.$('v08TraceGestureInp')), true);
    await expectToast(page, () => page.click('#btnV08LeavePartnerTrace'), '随手动作和物件新状态都写一句吧');
    assert.deepEqual(posts(requests), [], 'a missing object or text sends nothing');

    await page.fill('#v08TraceStickerInp', ' 杯柄朝向右手 ');
    await page.selectOption('#v08TraceFadeSelect', { label: '停留久一点（3小时）' });
    await expectToast(page, () => page.click('#btnV08LeavePartnerTrace'), '已随手留下一个小动作');
    assert.deepEqual(journaled().slice(before), [{ action: 'leave_partner_trace', object_id: 'desk_cup', gesture_cn: '帮把手边杯子挪近点',
      state_sticker_cn: '杯柄朝向右手', fade_mode: 'timed', ttl_minutes: 180 }]);
    assert.equal(await page.inputValue('#v08TraceGestureInp'), '');
    assert.equal(await page.inputValue('#v08TraceStickerInp'), '');
    assert.equal(await page.inputValue('#v08TraceObjectSelect'), 'desk_cup', 'the object stays chosen');
    await page.waitForFunction(() => VelkinKit.$('v08ActiveTracesList').querySelectorAll('.v08-row').length === 3);
    assert.equal((await rowTexts(page, 'v08ActiveTracesList'))[0], '帮把手边杯子挪近点 桌面茶杯 我留的 · 现在是「杯柄朝向右手」 · 约180分钟后散 撤回');

    await page.selectOption('#v08TraceObjectSelect', 'east_window');
    await page.fill('#v08TraceGestureInp', '推开一条缝');
    await page.fill('#v08TraceStickerInp', '有风进来');
    await page.selectOption('#v08TraceFadeSelect', { label: '对方碰到才散' });
    await expectToast(page, () => page.click('#btnV08LeavePartnerTrace'), '已随手留下一个小动作');
    assert.deepEqual(posts(requests)[1], { action: 'leave_partner_trace', object_id: 'east_window', gesture_cn: '推开一条缝',
      state_sticker_cn: '有风进来', fade_mode: 'until_touched' }, 'no ttl_minutes');
    await page.waitForFunction(() => VelkinKit.$('v08LivingTracesMain').textContent === '东窗台 · 有风进来');

    const newest = await page.getAttribute('#v08ActiveTracesList .v08-row:first-child [data-v08-clear-trace]', 'data-v08-clear-trace');
    await expectToast(page, () => page.click('#v08ActiveTracesList .v08-row:first-child [data-v08-clear-trace]'), '已把自己的贴纸轻轻收回');
    assert.deepEqual(journaled().at(-1), { action: 'clear_partner_trace', trace_id: newest });
    await page.waitForFunction(() => VelkinKit.$('v08ActiveTracesList').querySelectorAll('.v08-row').length === 3);
    assert.doesNotMatch((await rowTexts(page, 'v08ActiveTracesList')).join('\n'), /有风进来/);

    // refused by the desktop (a 400 is a failed request) and by the day service (its reason)
    await page.route((url) => url.pathname === ROUTE, (route) => (route.request().method() === 'POST'
      ? route.fulfill({ status: 400, contentType: 'application/json', body: JSON.stringify({ ok: false, reason: 'INVALID_TTL' }) })
      : route.continue()));
    await page.fill('#v08TraceGestureInp', '碰一下');
    await page.fill('#v08TraceStickerInp', '歪了');
    await expectToast(page, () => page.click('#btnV08LeavePartnerTrace'), '留贴纸未完成，请稍后再试');
    assert.equal(await page.inputValue('#v08TraceGestureInp'), '碰一下', 'the form keeps its text');
    await page.unrouteAll();
    await page.route((url) => url.pathname === ROUTE, (route) => (route.request().method() === 'POST'
      ? route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ ok: false, reason: '这张贴纸刚被碰散了' }) })
      : route.continue()));
    await expectToast(page, () => page.click('[data-v08-clear-trace="trace-102"]'), '这张贴纸刚被碰散了');
    assert.equal(await page.isEnabled('[data-v08-clear-trace="trace-102"]'), true, 'the button is enabled again');
    assert.equal(errors.length, 0, errorText(errors));
  } finally {
    await close();
  }
});

// Draws block D from one small document inside the page and reads it back as lines of text, in one
// synchronous step, so no load of the page can draw in between. Pills and buttons are clicked as
// the case says (each click draws again from the document in memory); `sent` counts the requests
// they send (reads and writes), up to the microtasks they leave behind.
function drawBlockD(page, { space = {}, eco = null, doc = {}, labels = [], filter = null, expandAll = false, usable = true }) {
  return page.evaluate(async (c) => {
    const send = window.fetch;
    let sent = 0;
    window.fetch = (...args) => { sent++; return send(...args); };
    resetV08MatterSpaceView();
    renderV08MatterSpace(c.space, c.usable, '', new Map(c.labels), c.eco, c.doc);
    if (c.filter !== null) VelkinKit.$('v08ZoneFilterPills').querySelector('[data-v08-zone-filter="' + CSS.escape(c.filter) + '"]').click();
    for (let button; c.expandAll && (button = [...document.querySelectorAll('[data-v08-toggle-container]')]
      .find((b) => b.textContent === '点击展开看看里面'));) button.click();
    const own = (el) => [...el.childNodes].filter((n) => n.nodeType === Node.TEXT_NODE || !n.matches('div, button'))
      .map((n) => n.textContent.trim()).filter(Boolean).join(' ');
    const list = VelkinKit.$('v08MatterZonesList');
    for (let i = 0; i < 3; i++) await Promise.resolve();
    window.fetch = send;
    return {
      sent,
      zones: [...list.querySelectorAll('.v08-row-head, .v08-row-line, .v08-object-line, .v08-object-more, .v08-arrangement, .v08-object-tags, .v08-empty')]
        .map(own).filter(Boolean),
      pills: [...VelkinKit.$('v08ZoneFilterPills').children].map((p) => p.textContent + (p.classList.contains('on') ? ' *' : '')),
      microzone: VelkinKit.$('v08MicrozoneSummary').textContent,
      hints: VelkinKit.$('v08ScaffoldAndAbsenceHints').hidden ? null : [...VelkinKit.$('v08ScaffoldAndAbsenceHints').children].map((p) => p.textContent),
      toggles: list.querySelectorAll('[data-v08-toggle-container]').length,
      markup: list.querySelectorAll('b b, img, .v08-object-line *').length,
    };
  }, { space, eco, doc, labels, filter, expandAll, usable });
}

const zone = (id, label, more) => ({ zone_id: id, label_cn: label, ...more });
const thing = (id, label, parent, more) => ({ object_id: id, label_cn: label, parent_id: parent, ...more });

test('block D drawn from small documents', async () => {
  const { page, errors, close } = await openFilled();
  try {
    await page.clock.setFixedTime(new Date('2025-03-14T10:00:00+08:00'));
    const desk = zone('z-desk', '书桌');
    const rows = [
      ['a private zone without a label closes its row after the zones', {
        space: { zones: [desk], zone_boundary_states: { subject_private_drawer: { storage_status: ' private ' }, 'z-desk': { storage_status: 'OCCUPIED' } } },
      }, ['书桌 占 0 格', '这会儿空着，可以放东西', '私人抽屉 私人空间 · 不对外展开']],
      ['the document\'s boundary states, as a list, when the matter space has none', {
        space: { zones: [desk] }, doc: { zone_boundary_states: [{ status: 'private', label_cn: '<i>阁楼</i>' }, { storage_status: 'EMPTY' }] },
      }, ['书桌 占 0 格', '这会儿空着，可以放东西', '<i>阁楼</i> 私人空间 · 不对外展开']],
      ['a zone filter lists only its zone, without the private rows', {
        space: { zones: [desk, zone('z-sill', '窗台')], zone_boundary_states: [{ storage_status: 'PRIVATE' }] }, filter: 'z-desk',
      }, ['书桌 占 0 格', '这会儿空着，可以放东西']],
      ['an unreadable room never looks empty', {
        space: { zones: [desk], objects: [thing('a', '杯子', 'z-desk')] }, doc: { matter_space_read_status: ' unavailable ' },
      }, ['房间物态暂不可读（不冒充空置）']],
      ['no zone and no private zone: the empty text', { space: { objects: [] } }, ['屋里空间暂时还没同步到这边，上面的贴纸与套路照常可以看。']],
      ['an unusable document: the unavailable text', { space: { zones: [desk] }, usable: false }, ['屋里空间模块暂未连接']],
      ['rows list by parent_id; the filter pills count by effective_zone_id', {
        space: { zones: [desk, zone('z-sill', '窗台', { capacity_slots: 3 })], objects: [
          thing('a', '杯子', 'z-desk', { effective_zone_id: 'z-sill', item_kind: 'vessel' }), thing('b', '笔', 'z-desk', { item_kind: 'tool' })] },
      }, ['书桌 占 2 格', '· 杯子（杯碗容器）', '· 笔（工具画材）', '窗台 占 0 / 3 格', '这会儿空着，可以放东西']],
      ['containers four deep: the deepest stays closed', {
        space: { zones: [desk], objects: [thing('box1', '大木箱', 'z-desk'), thing('box2', '布袋', 'box1'), thing('box3', '铁盒', 'box2'),
          thing('box4', '小瓶', 'box3'), thing('pebble', '石子', 'box4')] }, expandAll: true,
      }, ['书桌 占 1 格', '· 大木箱（日常小物）', '· 布袋（日常小物）', '· 铁盒（日常小物）', '· 小瓶（日常小物）', '里面还收着 1 件']],
      ['a closed container counts what it holds', {
        space: { zones: [desk], objects: [thing('bag', '帆布包', 'z-desk'), thing('x', '钥匙', 'bag'), thing('y', '糖', 'bag')] },
      }, ['书桌 占 1 格', '· 帆布包（日常小物）', '里面还收着 2 件，点展开看看']],
      ['an object that names itself as parent, and two that hold each other, never repeat', {
        space: { zones: [desk], objects: [thing('loop', '环', 'loop', { carried_on_journey: true }),
          thing('p', '外盒', 'q', { carried_on_journey: true }), thing('q', '内盒', 'p')] }, filter: '__carried', expandAll: true,
      }, ['出门带走 随身 2 件', '· 环（日常小物）', '目前随身带着在外面', '· 外盒（日常小物）', '目前随身带着在外面', '· 内盒（日常小物）']],
      ['loans: a lender with a slash, month 13, no date, the rings and the return box', {
        space: { zones: [desk], objects: [
          thing('l1', '诗集', 'z-desk', { loan_meta: { lender_label_cn: '旧书/摊', source_ring: 'Bookstore', loan_status: 'borrowed', due_at: '2025-13-01' } }),
          thing('l2', '伞', 'z-desk', { loan_meta: { lender_label_cn: 'C:\\共享', loan_status: 'return_box_pending' } }),
          thing('l3', '尺子', 'z-desk', { loan_meta: { lender_label_cn: '邻居阿澄', loan_status: 'borrowed' } }),
          thing('l4', '地图', 'z-desk', { loan_meta: { source_ring: 'shared_shelf', loan_status: 'borrowed', due_at: '2025-04-07T18:00:00+08:00' } }),
          thing('l5', '画册', 'z-desk', { loan_meta: { lender_label_cn: '海风书店', loan_status: 'returned' }, lent_to_subject: true })] },
      }, ['书桌 占 5 格', '· 诗集（日常小物）：从街角旧书店借来的，记得归还', '· 伞（日常小物）：从街角共享架借来的，已放进归还箱，等开门清点',
        '· 尺子（日常小物）：从邻居阿澄借来的，记得归还', '· 地图（日常小物）：从街角共享架借来的，记得在4月7日前归还',
        '· 画册（日常小物）：先借着用 · 从海风书店借来的']],
      ['the staging corner: no pill at capacity 0, "暂放已满" when full', {
        space: { zones: [zone('home_staging_corner', '门口'), zone('z2', '玄关')], staging_corner: { capacity_slots: 0, occupied_slots: 0 } },
      }, ['门口 占 0 格', '这会儿空着，可以放东西', '玄关 占 0 格', '这会儿空着，可以放东西']],
      ['a full staging corner', {
        space: { zones: [zone('home_staging_corner', '门口', { capacity_slots: 3 })], staging_corner: { capacity_slots: 3, occupied_slots: 3 } },
      }, ['门口 暂放已满 3/3 占 0 / 3 格', '这会儿空着，可以放东西']],
      ['a staging corner with room', { space: { zones: [zone('home_staging_corner', '门口')], staging_corner: { capacity_slots: 4, occupied_slots: 1.2 } } },
        ['门口 暂放 1/4 格 · 不催整理 占 0 格', '这会儿空着，可以放东西']],
      ['tea still too hot and a bookmark to go back to', {
        space: { zones: [desk], objects: [
          thing('t1', '热茶', 'z-desk', { thermal: 'hot', scalding_wait_minutes: 5 }),
          thing('t2', '咖啡', 'z-desk', { scalding_until_iso: '2025-03-14T10:05:00+08:00' }),
          thing('t3', '凉茶', 'z-desk', { scalding_until_iso: '2025-03-14T09:55:00+08:00', thermal: 'cool', scalding_wait_minutes: 5 }),
          thing('b1', '小说', 'z-desk', { bookmark_page: 12, revisit_offset: -1 }), thing('b2', '杂志', 'z-desk', { bookmark_page: 0 })] },
      }, ['书桌 占 5 格', '· 热茶（日常小物）：热乎', '刚泡好烫嘴 · 先晾几分钟', '· 咖啡（日常小物）', '刚泡好烫嘴 · 先晾几分钟', '· 凉茶（日常小物）：微凉',
        '· 小说（日常小物）', '夹在第 12 页 · 回翻重看', '· 杂志（日常小物）']],
      ['an object line with its parts and its second line', {
        space: { zones: [desk], objects: [thing('n1', '便签本', 'z-desk', {
          item_kind: 'paper', derived_role_cn: '收纳小票的夹子', cook_state: 'none', freshness: 'fresh', cleanliness: 'used', moisture: 'damp',
          portions_left: 2.6, placement_relation: 'tucked_in', anchor_page: 7, posture_tag: 'folded', material_units: 3, assembled_parts_ids: ['p1', ' ', 4],
          assembled_into_id: 'ghost', wear_state: 'patched', patch_note_cn: '胶带', proposed_use: { proposed_use_cn: '当书签', use_status: 'adopt' },
          inscribed_text_cn: '周三还', note_legibility: 'smudged', transcribed_source: { version_id: 'v3' },
          subject_association: { text: '像旧车票', by: 'partner_side' }, carrier_chain: [{ object_id: 'x' }, 'n2'] }),
        thing('n2', '挎包', 'z-desk', { placement_relation: 'inside', posture_tag: 'upright', fit_status: 'oversized_unfitted', wear_state: 'loose_edge',
          latest_proposed_use: { proposed_use_cn: '装伞', status: 'mystery' }, carrier_chain: ['gone'], effective_place_label_cn: '码头' })] },
      }, ['书桌 占 2 格',
        '· 便签本（纸张书信）：收纳小票的夹子，不用加热 · 新鲜 · 用过待洗 · 有点潮 · 还剩 3 份，夹在第7页，叠好了，余 3 份，已装入配件（1 件），已装进容器里，修补过：胶带，提议：当书签（已经被采纳）',
        '纸条上写着：「周三还」，被水汽洇花，晾干后会看清，按 v3 版本誊写保留（改动原稿不会覆盖这张），我觉得：「像旧车票」', '现在跟着在：挎包',
        '· 挎包（日常小物）：插在里面，尺寸略宽还没装进去（先留在旁边），边角有些松动，提议：装伞', '现在跟着在：码头']],
      ['arrangements on a zone and on an object, with their members\' labels', {
        labels: [['r1', '窗边薄荷']],
        space: { zones: [desk], objects: [thing('cup', '杯子', 'z-desk')], active_arrangements: [
          { zone_or_carrier_id: 'z-desk', pattern: 'ARC', member_ids: ['cup', 'z-desk', 'r1', 'nobody'], subject_association: { text: '顺手', by: 'self' } },
          { zone_or_carrier_id: 'z-desk', pattern: 'row', member_ids: [] },
          { zone_or_carrier_id: 'cup', pattern: 'swirl', member_ids: ['cup'] }] },
      }, ['书桌 占 1 格', '· 杯子（日常小物）', '· 杯子', '· 杯子、书桌、窗边薄荷、屋里的小物 摆成弧形', 'PRONOUN觉得：「顺手」']],
      ['zone pills: nickname, spots by id or label, ambient and surface', {
        space: { zones: [zone('z-sill', '窗台', { ambient_zone: 'ROOM', surface_cleanliness: 'soiled' }), zone('z-desk', '书桌')],
          zone_nicknames: { 'z-sill': { nickname_cn: '发呆台', shared_with_partner: true }, other: { zone_id: 'z-desk', nickname_cn: '秘密' } } },
        eco: { spots: { 'z-sill': { light_quality: 'glare', shelter_exposure: 'rain_splash' }, east: { label_cn: '书桌', draft_state: 'draft', light_quality: 'dark' } } },
      }, ['窗台 占 0 格 叫作「发呆台」 窗边正反光 雨会潲进来', '室温 · 台面有油污待擦', '这会儿空着，可以放东西', '书桌 占 0 格 有点暗 有穿堂风', '这会儿空着，可以放东西']],
      ['markup in labels is shown as text', {
        space: { zones: [zone('z<1>', '<b>书桌</b>')], objects: [thing('o"1', '<img src=x onerror="window.__hit=1">', 'z<1>')] },
      }, ['<b>书桌</b> 占 1 格', '· <img src=x onerror="window.__hit=1">（日常小物）']],
    ];
    const pronoun = await page.evaluate(() => VelkinKit.v08Pronoun());
    for (const [name, input, expected] of rows) {
      const drawn = await drawBlockD(page, input);
      assert.deepEqual(drawn.zones, expected.map((line) => line.replace('PRONOUN', pronoun)), name);
      assert.equal(drawn.markup, 0, name + ': no markup from the document');
      assert.equal(drawn.sent, 0, name + ': drawing, filters and toggles send nothing');
    }
    assert.equal(await page.evaluate(() => window.__hit), undefined);

    const counted = await drawBlockD(page, { space: { zones: [desk, zone('z-sill', '窗台')], objects: [
      thing('a', '杯子', 'z-desk', { effective_zone_id: 'z-sill' }), thing('b', '笔', 'z-desk'), thing('c', '围巾', 'z-sill', { carried_on_journey: true })] } });
    assert.deepEqual(counted.pills, ['全部角落 (3) *', '书桌 (1)', '窗台 (2)', '出门带走 (1)']);
    assert.deepEqual((await drawBlockD(page, { space: { zones: [desk], objects: [thing('b', '笔', 'z-desk')] }, filter: 'z-desk' })).pills,
      ['全部角落 (1)', '书桌 (1) *']);
    const toggled = await drawBlockD(page, { space: { zones: [desk], objects: [thing('box1', '木箱', 'z-desk'), thing('box2', '布袋', 'box1'),
      thing('box3', '铁盒', 'box2'), thing('box4', '小瓶', 'box3'), thing('pebble', '石子', 'box4')] }, expandAll: true });
    assert.equal(toggled.toggles, 3, 'containers open down to the third level');

    const microzone = [
      ['no ecology', null, '这会儿还没感受到屋里的光线和风。', null],
      ['a quiet room', { is_quiet_background: true, window_state: 'closed', lamp_on: false }, '屋里窗闭灯歇，此刻光影和风向都正好', null],
      ['quiet, but a spot warns', { is_quiet_background: true, spots: { s: { label_cn: '东窗边', light_quality: 'glare', draft_state: 'chilly_draft' } } },
        '东窗边正反光、有穿堂风', null],
      ['every part', { weather: 'Rainy', window_state: 'ajar', lamp_on: true, lamp_angle: 'direct', aroma_cue_cn: '茶香', sound_cue_cn: '雨声',
        spots: { a: { label_cn: '书桌', light_quality: 'dim' }, b: { light_quality: 'glare' }, c: { label_cn: '门口' } } },
      '下着雨 · 窗开着一条小缝 · 开着灯，灯光直直照在桌面上 · 书桌有点暗 · 茶香 · 雨声', null],
      ['a lamp without an angle and a weather code', { weather: 'partly_cloudy', lamp_on: true }, '开着灯', null],
      ['nothing to say', { weather: '  ' }, '屋里的光线和风都正好', null],
    ];
    const scaffolds = [{ startup_ease: 'ready_at_hand', summary_cn: '茶具都在手边' }, { startup_ease: 'slow', summary_cn: '画具还收着' },
      { startup_ease: 'Ready_At_Hand', summary_cn: '茶具都在手边' }];
    const cues = [{ epistemic_state: 'witnessed_empty', zero_blame: true, cue_cn: '钥匙跟着出门了' },
      { epistemic_state: 'witnessed_empty', cue_cn: '杯子不见了' }, { epistemic_state: 'witnessed_empty', zero_blame: true, cue_cn: '伞也带走了' }];
    for (const [name, eco, text] of microzone) {
      const drawn = await drawBlockD(page, { space: { zones: [desk] }, eco });
      assert.equal(drawn.microzone, text, name);
    }
    assert.deepEqual((await drawBlockD(page, { space: { workspace_scaffolds: scaffolds, familiar_absence_cues: cues } })).hints,
      ['茶具都在手边', '钥匙跟着出门了'], 'hints: each once, the first two');
    assert.equal((await drawBlockD(page, { space: { workspace_scaffolds: scaffolds }, usable: false })).hints, null, 'no hints from an unusable document');
    assert.equal((await drawBlockD(page, { space: {}, usable: false })).microzone, '房间微气候模块暂未连接');

    const transit = [
      ['no journey', null, null],
      ['at home', { state: 'home', transit_location_cn: '家里' }, null],
      ['under way with nothing to say', { in_transit: true }, null],
      ['paused at a stop', { state: 'Paused_At_Node', transit_location_cn: '<b>渡口</b>', active_route_sheltered: true }, '途中暂驻 · 现在在「<b>渡口</b>」 有屋檐遮雨'],
      ['coming back in the open', { state: 'returning', active_route_sheltered: false }, '正在路上 露天路段'],
    ];
    for (const [name, journey, text] of transit) {
      const shown = await page.evaluate((j) => {
        setV08JourneyState(j);
        renderV08TransitStrip();
        return VelkinKit.$('v08TransitStrip').hidden ? null : VelkinKit.$('v08TransitStripMain').textContent;
      }, journey);
      assert.equal(shown, text, 'the on-the-way strip: ' + name);
    }
    assert.equal(errors.length, 0, errorText(errors));
  } finally {
    await close();
  }
});

// The text of the zone row that a zone id names.
function zoneRowText(page, zoneId) {
  return page.$eval('#v08MatterZonesList [data-v08-zone="' + zoneId + '"]', (row) => row.textContent.replace(/\s+/g, ' '));
}

test('the room\'s controls reach the day service, and each change shows after the reload', async () => {
  const { page, errors, close } = await openFilled();
  try {
    const requests = recordRequests(page, ROUTE);
    let before = journaled().length;
    await page.click('#tileV08OpenObjects');
    await page.evaluate(() => VelkinKit.$('v08MatterBlockD').scrollIntoView());

    await expectToast(page, () => page.click('#btnV08PartnerBringItem'), '把物件名称、类别和要放的区域都选好');
    await page.fill('#v08BringLabelInp', ' 杏仁饼干 ');
    await page.selectOption('#v08BringKindSelect', 'prepared_food');
    await page.selectOption('#v08BringTargetSelect', 'home_kitchen_counter');
    await page.fill('#v08BringPortionsInp', '13');
    await expectToast(page, () => page.click('#btnV08PartnerBringItem'), '份数填 1 到 12 之间的整数');
    assert.deepEqual(posts(requests), [], 'refused on the page, nothing sent');
    await page.fill('#v08BringPortionsInp', '2');
    await expectToast(page, () => page.click('#btnV08PartnerBringItem'), '已经按真实空位带进屋放好');
    assert.deepEqual(journaled().slice(before), [{ action: 'partner_bring_item', label_cn: '杏仁饼干', item_kind: 'prepared_food',
      target_parent_id: 'home_kitchen_counter', portions: 2 }], 'units 1 and role none send neither');
    for (const id of ['v08BringLabelInp', 'v08BringPortionsInp', 'inpV08MatterBringNote']) assert.equal(await page.inputValue('#' + id), '', id);
    await page.waitForFunction(() => /杏仁饼干（熟食点心）：还剩 2 份/.test(VelkinKit.$('v08MatterZonesList').textContent));

    before = journaled().length;
    await page.fill('#v08BringLabelInp', '木框');
    await page.selectOption('#v08BringKindSelect', 'keepsake');
    await page.selectOption('#v08BringTargetSelect', 'home_window_sill');
    await page.selectOption('#selV08MatterBringUnits', '4');
    await page.selectOption('#selV08MatterBringRole', 'host_frame');
    await page.check('#v08BringLentChk');
    await page.fill('#inpV08MatterBringNote', '先借你摆两天');
    await expectToast(page, () => page.click('#btnV08PartnerBringItem'), '已经按真实空位带进屋放好');
    assert.deepEqual(journaled().slice(before), [{ action: 'partner_bring_item', label_cn: '木框', item_kind: 'keepsake', target_parent_id: 'home_window_sill',
      material_units: 4, assembly_role: 'host_frame', lent_to_subject: true, inscribed_text_cn: '先借你摆两天' }]);
    assert.equal(await page.inputValue('#selV08MatterBringUnits'), '1');
    assert.equal(await page.inputValue('#selV08MatterBringRole'), 'none');
    assert.equal(await page.isChecked('#v08BringLentChk'), false);
    await page.waitForFunction(() => /木框（纪念小物）：先借着用，余 4 份/.test(VelkinKit.$('v08MatterZonesList').textContent));
    assert.match(await zoneRowText(page, 'home_window_sill'), /纸条上写着：「先借你摆两天」/);

    // the preview: kind paper adds paper_like, and the hint says what placing would take
    before = journaled().length;
    await page.fill('#v08BringLabelInp', '旧明信片');
    await page.selectOption('#v08BringKindSelect', 'paper');
    await page.selectOption('#v08BringTargetSelect', 'home_bookshelf');
    await page.click('#btnV08MatterPreviewPlace');
    await page.waitForFunction(() => VelkinKit.$('v08MatterPreviewHint').children.length > 0);
    assert.deepEqual(journaled().slice(before), [{ action: 'preview_placement', target_parent_id: 'home_bookshelf', label_cn: '旧明信片',
      item_kind: 'paper', paper_like: true }]);
    assert.deepEqual(await page.$$eval('#v08MatterPreviewHint > div', (lines) => lines.map((l) => l.textContent)),
      ['在「书架」先看看：', '将占用第 4 / 12 格，不真放。', '· 放下后书架会多一件东西']);
    await expectToast(page, () => page.click('#btnV08PartnerBringItem'), '已经按真实空位带进屋放好');
    assert.equal(journaled().at(-1).paper_like, undefined, 'bringing paper sends no paper_like');
    // the reload after the bring puts the postcard on the shelf, the row above the window sill:
    // the sill's buttons are aimed at once they have moved down
    await page.waitForFunction(() => /旧明信片/.test(VelkinKit.$('v08MatterZonesList').querySelector('[data-v08-zone="home_bookshelf"]').textContent));

    // the per-object preview, pressed while the list redraws (the redraw waits for the release,
    // so the press keeps its button), then choosing an object to move
    before = journaled().length;
    await page.evaluate(() => { VelkinKit.$('toastPill').textContent = ''; });
    const quickPreview = '[data-v08-object="obj-mint-pot"] [data-v08-quick-preview]';
    await page.locator(quickPreview).click({ trial: true });
    const box = await page.locator(quickPreview).boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    assert.ok(await page.evaluate((s) => VelkinKit.pressedInside(document.querySelector(s)), quickPreview), 'the press landed on the preview');
    // the zone filter chosen meanwhile (its pill clicked without the pointer) redraws the list
    await page.evaluate(() => document.querySelector('[data-v08-zone-filter="home_window_sill"]').click());
    await page.mouse.up();
    await toastIs(page, '试摆预览（没有真的移动）');
    assert.deepEqual(journaled().slice(before), [{ action: 'preview_placement', target_parent_id: 'home_window_sill', object_id: 'obj-mint-pot' }]);
    assert.deepEqual(await page.$$eval('#v08MatterZonesList [data-v08-zone]', (rows) => rows.map((r) => r.dataset.v08Zone)),
      ['home_window_sill'], 'the redraw that waited ran after the release');
    await page.click('[data-v08-zone-filter=""]');
    assert.deepEqual(await page.$$eval('#v08MatterPreviewHint > div', (lines) => lines.map((l) => l.textContent)),
      ['在「东窗台」先看看：', '会占第 3 / 3 格，没有真的挪动。', '· 放下后东窗台会多一件东西']);

    await expectToast(page, () => page.click('[data-v08-object="obj-harbor-map"] [data-v08-pick-move]'), '已经选中「港口旧地图」，选一处新位置就能挪过去');
    assert.equal(await page.inputValue('#v08MoveObjSelect'), 'obj-harbor-map');
    await expectToast(page, () => page.click('#btnV08PartnerMoveObj'), '先选要挪的物件和要挪到的区域');
    await page.selectOption('#v08MoveTargetSelect', 'home_fridge');
    await expectToast(page, () => page.click('#btnV08PartnerMoveObj'), '已经顺手挪过去了');
    assert.deepEqual(journaled().at(-1), { action: 'partner_move_shared_object', object_id: 'obj-harbor-map', target_parent_id: 'home_fridge' });
    await page.waitForFunction(() => /港口旧地图/.test(VelkinKit.$('v08MatterZonesList').querySelector('[data-v08-zone="home_fridge"]').textContent));
    assert.equal(await page.inputValue('#v08MoveTargetSelect'), 'home_fridge', 'the selects keep their choice');

    await page.selectOption('#v08ProposeObjSelect', 'desk_cup');
    await expectToast(page, () => page.click('#btnV08PartnerProposeUse'), '先选一件物件，再写一句想怎么用');
    await page.fill('#v08ProposeUseInp', ' 当笔筒 ');
    await expectToast(page, () => page.click('#btnV08PartnerProposeUse'), '已经把新用法的提议放下');
    assert.deepEqual(journaled().at(-1), { action: 'partner_propose_use', object_id: 'desk_cup', proposed_use_cn: '当笔筒' });
    assert.equal(await page.inputValue('#v08ProposeUseInp'), '');
    await page.waitForFunction(() => /桌面茶杯（杯碗容器）：热乎，竖着放，提议：当笔筒（还在提议中）/.test(VelkinKit.$('v08MatterZonesList').textContent));

    // the microclimate buttons
    await expectToast(page, () => page.click('#btnV08MzWindowAjar'), '窗留了一条小缝');
    await expectToast(page, () => page.click('#btnV08MzSoftLamp'), '开了一盏柔光侧灯');
    assert.deepEqual(journaled().slice(-2), [{ action: 'adjust_microzone_comfort', window_state: 'ajar' },
      { action: 'adjust_microzone_comfort', lamp_on: true, lamp_angle: 'soft_side' }]);
    // (the weather in front is the stand-in world's own, whatever it is today)
    await page.waitForFunction(() => /^[^·]+ · 窗开着一条小缝 · 开着灯，灯光从侧面柔柔照过来 · /.test(VelkinKit.$('v08MicrozoneSummary').textContent));
    assert.equal(errors.length, 0, errorText(errors));
  } finally {
    await close();
  }
});

test('the room\'s controls when the route refuses, fails or says a place is full', async () => {
  let reply = [200, { ok: true, data: {} }];
  let release = null;
  const { page, errors, close } = await openFilled();
  try {
    await page.route((url) => url.pathname === ROUTE, async (route) => {
      if (route.request().method() !== 'POST') return route.continue();
      const [status, body] = reply;
      if (release === 'hold') await new Promise((resolve) => { release = resolve; });
      return route.fulfill({ status, contentType: 'application/json', body: JSON.stringify(body) });
    });
    await page.click('#tileV08OpenObjects');
    const hint = () => page.$$eval('#v08MatterPreviewHint > div', (lines) => lines.map((l) => l.textContent));

    release = 'hold';
    await page.click('#btnV08MzWindowClose');
    await until('the held post', () => typeof release === 'function');
    assert.equal(await page.isDisabled('#btnV08MzWindowClose'), true, 'disabled while its request runs');
    await page.evaluate(() => { VelkinKit.$('toastPill').textContent = ''; });
    release();
    release = null;
    await toastIs(page, '顺手把窗关好了');
    assert.equal(await page.isDisabled('#btnV08MzWindowClose'), false);

    reply = [200, { ok: false, reason: 'NO_FREE_SLOT' }];
    await page.selectOption('#v08MoveObjSelect', 'desk_cup');
    await page.selectOption('#v08MoveTargetSelect', 'home_fridge');
    await expectToast(page, () => page.click('#btnV08PartnerMoveObj'), '挪动未完成');
    reply = [200, { ok: false, reason: '冰箱门这会儿关着' }];
    await expectToast(page, () => page.click('#btnV08MzWindowAjar'), '冰箱门这会儿关着');
    reply = [400, { ok: false, reason: 'INVALID_TARGET' }];
    await expectToast(page, () => page.click('#btnV08MzSoftLamp'), '开灯未完成，请稍后再试');

    await page.selectOption('#v08BringTargetSelect', 'home_fridge');
    await page.click('#btnV08MatterPreviewPlace');
    await page.waitForFunction(() => VelkinKit.$('v08MatterPreviewHint').textContent === '预览没连上，请稍后再试');
    reply = [200, { ok: false, reason: 'TARGET_NOT_FOUND' }];
    await page.click('#btnV08MatterPreviewPlace');
    await page.waitForFunction(() => VelkinKit.$('v08MatterPreviewHint').textContent === '预览没连上');
    reply = [200, { ok: true, data: { can_place: false, target_label_cn: '小冰箱冷藏格', slots_after: 4, capacity_slots: 4, blocking_reason_cn: '已经塞满了' } }];
    await page.click('#btnV08MatterPreviewPlace');
    await page.waitForFunction(() => VelkinKit.$('v08MatterPreviewHint').textContent.startsWith('在「小冰箱冷藏格」'));
    assert.deepEqual(await hint(), ['在「小冰箱冷藏格」先看看：', '这会儿放不进去：已经塞满了']);
    reply = [200, { ok: true, data: { can_place: true, mutated_state: false } }];
    await page.click('[data-v08-object="obj-jam"] [data-v08-quick-preview]');
    await page.waitForFunction(() => VelkinKit.$('v08MatterPreviewHint').textContent === '预览只读，不会真的挪动屋里的东西。');
    reply = [500, { ok: false }];
    await page.click('[data-v08-object="obj-jam"] [data-v08-quick-preview]');
    await page.waitForFunction(() => VelkinKit.$('v08MatterPreviewHint').textContent === '试摆预览没连上，请稍后再试');
    // an object that has no place to go back to
    await page.evaluate(() => {
      const lost = document.createElement('button');
      lost.setAttribute('data-v08-quick-preview', 'lost');
      VelkinKit.$('v08MatterZonesList').append(lost);
      lost.click();
      lost.remove();
    });
    await toastIs(page, '这件东西暂时没有可预览的摆放位置');
    assert.equal(errors.length, 0, errorText(errors));
  } finally {
    await close();
  }
});
