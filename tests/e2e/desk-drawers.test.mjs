// The home page's desk strip and keepsake row in a real browser, with the desk and
// window-keepsake routes answered in the browser (liveJson): the door sign and its flip, the
// desk loader's throttle, the keepsake drawer's rows, the partner's own drafts and the four draft
// writes as they are posted.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { errorText, fakeJson, liveJson, openPageQuickStart, pauseClockAhead, useBrowserAndDesktop, waitToast } from './harness.mjs';

const env = useBrowserAndDesktop();

const DESK = '/api/v07/desk';
const KEEPSAKE = '/api/v07/window-keepsake';

function deskReply(presence, notes = null) {
  return { ok: true, supported: true, door_sign: presence.door_sign, door_status: presence.door_status,
    door_reason_code: presence.door_reason_code, presence, notes };
}

function deskWaiting(code) {
  return { ok: true, supported: false, door_sign: null, door_status: 'unavailable', door_reason_code: code, presence: null, notes: null };
}

const MARKUP = '<b>粗体</b><img src=x onerror="window.__injected=1">';

function keepsakeReply() {
  return {
    ok: true, supported: true, reason_code: null,
    window: { at_home: true, plants: [{ name: '绿萝' }], light: { status: 'available', power: 'ON' },
      window: { orientation: { status: 'SET_BY_SELF', value: 'southeast' } } },
    keepsakes: {
      view: 'partner_default',
      lockscreen: { status: 'available', has_lockscreen: true, reason_code: null, updated_at: null },
      fridge_pins: [
        { pin_id: 'p1', state: 'LOCAL_DELIVERED', status: 'available', text_withheld: true },
        { pin_id: 'p2', state: 'LOCAL_DELIVERED', status: 'available', text: '一起看过的那场海边烟火', pinned_at: null },
      ],
      own_slow_letter_drafts: [
        { draft_id: 'd-cool', title: '潮汐', body: '第一行\n第二行', postmark_place: '雾汀', ready_to_post: false,
          remaining_cooling_seconds: 1, author_side: 'partner' },
        { draft_id: 'd-ready', title: '', body: '已经静置好了', ready_to_post: true, remaining_cooling_seconds: 0, author_side: 'partner' },
      ],
    },
    letters: {
      view: 'partner_default', letter_type_is_not_a_store: true,
      letters: [{ state: 'LOCAL_DELIVERED', delivered: true, status: 'delivered', text: MARKUP,
        postmark: { first_written_day: '2025-04-28', last_written_day: '2025-04-30', writing_days: 3, elapsed_days_inclusive: 4 } }],
    },
  };
}

// The home page of an installed desktop (its settings name a profile).
function openHome(setup) {
  return openPageQuickStart(env.browser, env.desktop, {
    setup: async (page) => {
      await fakeJson(page, '/api/config', { ok: true, config: { profile: '/home/u/.ridiri' }, model: { model: 'demo-model' } });
      await setup(page);
    },
  });
}

const doorText = (page) => page.evaluate(() => ({
  dot: VelkinKit.$('deskDoorDot').className, kicker: VelkinKit.$('deskDoorKicker').textContent, main: VelkinKit.$('deskDoorMain').textContent,
  sub: VelkinKit.$('deskDoorSub').textContent, key: deskDoorSignKey(),
}));

test('the door sign by sign, its reasons, and the flip when it changes', async () => {
  let reply = deskWaiting('DAY_PORT_OFFLINE');
  const { page, errors, close } = await openHome(async (p) => {
    await liveJson(p, DESK, () => [200, reply]);
    await liveJson(p, KEEPSAKE, () => [200, keepsakeReply()]);
  });
  try {
    await page.waitForFunction(() => deskDoorSignKey() === 'UNSUPPORTED:DAY_PORT_OFFLINE');
    assert.deepEqual(await doorText(page), { dot: 'desk-dot unknown', kicker: '门口木牌 · 暂未挂出', main: '木牌暂未挂出',
      sub: '伴侣世界尚未唤醒，唤醒后自动翻牌', key: 'UNSUPPORTED:DAY_PORT_OFFLINE' });
    assert.equal(await page.textContent('#deskSurfaceMain'), '书桌状态待同步');
    assert.equal(await page.textContent('#deskNotesSub'), '未发出的字句默认保留私密，送达收件箱后可看');

    const rows = [
      [{ door_sign: 'AT_HOME_OPEN', door_status: 'ok', door_reason_code: 'IDLE', evidence: { location: { name: '书房' } } },
        ['desk-dot open', '门口木牌 · 虚掩着', '在家 · 随时可聊', '书房 · 手头空闲，推门就能聊', 'AT_HOME_OPEN|IDLE']],
      [{ door_sign: 'AT_HOME_OPEN', door_status: 'ok', door_reason_code: 'IDLE', evidence: { resting_basis: 'OWNER_RECOVERY_ACTIVE_REST_NOT_SLEEP' } },
        ['desk-dot open', '门口木牌 · 虚掩着', '在家 · 随时可聊', '正醒着歇口气（没睡着），随时能搭话', 'AT_HOME_OPEN|IDLE']],
      [{ door_sign: 'FOCUSED_WORK', door_status: 'ok', door_reason_code: 'FOCUS', interruptibility: { value: 'atomic' },
        evidence: { activity: { foreground_kind: 'writing_letter', interruptibility: 'SAFE_BOUNDARY' } } },
        ['desk-dot focus', '门口木牌 · 专注中', '在家 · 正专心忙手头事', '正低头写手头的文稿 · 等这小段忙完再应声', 'FOCUSED_WORK|FOCUS']],
      [{ door_sign: 'FOCUSED_WORK', door_status: 'ok', door_reason_code: 'FOCUS', evidence: { activity: { foreground_kind: 'co_presence', interruptibility: 'SAFE_BOUNDARY' } } },
        ['desk-dot focus', '门口木牌 · 专注中', '在家 · 正专心忙手头事', '正在共处时光里 · 轻声说话会记下', 'FOCUSED_WORK|FOCUS']],
      [{ door_sign: 'RESTING', door_status: 'ok', door_reason_code: '' },
        ['desk-dot rest', '门口木牌 · 已歇息', '在家 · 睡着休息中', '正在安稳熟睡，等醒来再看消息', 'RESTING|']],
      [{ door_sign: 'OUT_IN_TOWN', door_status: 'ok', door_reason_code: 'WALK', evidence: { location: { place_id: 'harbor' } } },
        ['desk-dot out', '门口木牌 · 外出中', '出门在外 · harbor', '人不在屋里，散步或办事回来后再翻牌', 'OUT_IN_TOWN|WALK']],
      [{ door_sign: 'SOMEWHERE', door_status: 'ok', door_reason_code: 'location_unsettled' },
        ['desk-dot unknown', '门口木牌', '木牌暂未挂出', '当前位置尚未确认，暂不挂出木牌', 'SOMEWHERE|location_unsettled']],
      [{ door_sign: 'RESTING', door_status: 'stale', door_reason_code: 'BODY_RECOVERY_UNKNOWN' },
        ['desk-dot unknown', '门口木牌', '木牌暂未挂出', '休息与睡眠状态暂未读到，不默认成空闲', 'RESTING|BODY_RECOVERY_UNKNOWN']],
      [{ door_sign: null, door_reason_code: 'CANONICAL_PENDING' },
        ['desk-dot unknown', '门口木牌', '木牌暂未挂出', '前台活动状态暂未同步，不默认成空闲', 'unknown|CANONICAL_PENDING']],
      [{ door_sign: 'X', door_status: 'ok', door_reason_code: 'WHATEVER' },
        ['desk-dot unknown', '门口木牌', '木牌暂未挂出', '真实状态暂未对齐，不假装在家', 'X|WHATEVER']],
    ];
    for (const [presence, [dot, kicker, main, sub, key]] of rows) {
      reply = deskReply(presence);
      await page.evaluate(() => VelkinKit.$('deskDoorTile').classList.remove('flip'));
      const before = await page.evaluate(() => deskDoorSignKey());
      await page.evaluate(() => loadV07DeskPresence(true));
      assert.deepEqual(await doorText(page), { dot, kicker, main, sub, key }, JSON.stringify(presence));
      const flipped = await page.evaluate(() => VelkinKit.$('deskDoorTile').classList.contains('flip'));
      assert.equal(flipped, before !== key, 'the tile flips only for a new sign: ' + key);
    }

    reply = deskWaiting('DESK_API_NOT_DEPLOYED');
    await page.evaluate(() => loadV07DeskPresence(true));
    assert.equal((await doorText(page)).sub, '当前运行世界尚未升级双人书桌接口，不假装在家');
    // ok false: the tiles stay as they are
    reply = { ok: false };
    await page.evaluate(() => loadV07DeskPresence(true));
    assert.equal((await doorText(page)).sub, '当前运行世界尚未升级双人书桌接口，不假装在家');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the desk surface and notes, and the tiles\' ways out', async () => {
  let reply = deskReply({ door_sign: 'RESTING', door_status: 'ok', door_reason_code: '',
    desk: { current_work: { available: true, title: '《潮汐笔记》', version_number: 3 },
      reading: { available: true, title: '「海风」', page: 12, pages: 200, unclear_count: 2 } } },
  { shares: { counts: { DRAFT: 2, DEFERRED: 1, DROPPED: 0 } }, tomorrow: { available: true, count: 2, local_day: '2025-05-02' } });
  const { page, errors, close } = await openHome(async (p) => {
    await liveJson(p, DESK, () => [200, reply]);
    await liveJson(p, KEEPSAKE, () => [200, keepsakeReply()]);
  });
  try {
    await page.waitForFunction(() => VelkinKit.$('deskSurfaceMain').textContent.startsWith('正摊开'));
    const texts = () => page.evaluate(() => ['deskSurfaceMain', 'deskSurfaceSub', 'deskNotesMain', 'deskNotesSub'].map((id) => VelkinKit.$(id).textContent));
    assert.deepEqual(await texts(), ['正摊开《潮汐笔记》 v3', '共读《海风》夹在第 12/200 页 · 2 处留疑', '2 张未写完 · 1 张想找时机再说',
      '明日 (05-02) 有 2 张床头便签 · 未发字句替TA保密，点此看已送达分享']);
    await page.click('#deskSurfaceTile');
    await page.waitForFunction(() => VelkinKit.pageView.curPage === 'world' && VelkinKit.pageView.curWorldSec === 'notes');

    reply = deskReply({ door_sign: 'RESTING', door_status: 'ok', desk: { bound_work: { available: true, title: '雾汀散记' },
      reading: { available: true, title: '旧书', bookmark_current: false } } }, { tomorrow: { available: true, count: 0 } });
    await page.evaluate(() => loadV07DeskPresence(true));
    assert.deepEqual(await texts(), ['《旧书》 · 第 1/1 页', '书签待重读 · 无待解疑问', '桌边暂无压着的短笺', '明日暂无待办便签 · 点此查看收件箱或给TA留张字条']);
    await page.evaluate(() => navGo('her', 'nav'));
    await page.click('#deskSurfaceTile');
    await page.waitForFunction(() => VelkinKit.pageView.curPage === 'world' && VelkinKit.pageView.curWorldSec === 'media');
    await page.evaluate(() => navGo('her', 'nav'));
    await page.click('#deskDoorTile');
    await page.waitForFunction(() => VelkinKit.pageView.curPage === 'world' && VelkinKit.pageView.curWorldSec === 'map');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('two unforced desk loads 3 s apart make one request', async () => {
  const { page, errors, close } = await openHome(async (p) => {
    await p.clock.install({ time: new Date('2025-05-01T10:00:00+08:00') });
    await liveJson(p, KEEPSAKE, () => [200, keepsakeReply()]);
  });
  try {
    const seen = await liveJson(page, DESK, () => [200, deskReply({ door_sign: 'RESTING', door_status: 'ok' })]);
    await pauseClockAhead(page, 1000);
    // The home view's own desk read may still be on its way; a load now would share it.
    while (await page.evaluate((route) => VelkinKit.jgetInFlight.has(route), DESK)) await new Promise((r) => setTimeout(r, 20));
    await page.evaluate(() => resetDrawerThrottles());
    const before = seen.count;
    await page.evaluate(() => loadV07DeskPresence(false));
    assert.equal(seen.count, before + 1);
    await page.clock.runFor(3000);
    await page.evaluate(() => loadV07DeskPresence(false));
    assert.equal(seen.count, before + 1, 'within 3.5 s the second load asks nothing');
    await page.clock.runFor(600);
    await page.evaluate(() => loadV07DeskPresence(false));
    assert.equal(seen.count, before + 2, 'after 3.5 s it reads again');
    await page.evaluate(() => invalidateV07Cache());
    await page.evaluate(() => loadV07DeskPresence(false));
    assert.equal(seen.count, before + 3, 'a cache reset lets the next load read');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the keepsake row and drawer: a withheld pin, letters as text, and cooling drafts', async () => {
  const { page, errors, close } = await openHome(async (p) => {
    await liveJson(p, DESK, () => [200, deskWaiting('DAY_PORT_OFFLINE')]);
    await liveJson(p, KEEPSAKE, () => [200, keepsakeReply()]);
  });
  try {
    await page.waitForFunction(() => VelkinKit.$('homeKeepsakeMain').textContent !== '冰箱贴与锁屏待同步');
    const tiles = await page.evaluate(() => ['homeWindowKicker', 'homeWindowMain', 'homeWindowSub', 'homeKeepsakeMain', 'homeKeepsakeSub',
      'homeLettersMain', 'homeLettersSub'].map((id) => VelkinKit.$(id).textContent));
    assert.deepEqual(tiles, ['窗边与盆栽 · 东南向', '东南向窗边 · 摆着 1 盆绿萝', '1 盆绿植（绿萝） · 屋里亮着灯',
      '冰箱门钉着 1 张回忆卡', '「一起看过的那场海边烟火」 · 手机锁屏已选图',
      '收到 1 封慢信 · 分 3 天写成', '04-28 至 04-30 · 「' + [...MARKUP].slice(0, 16).join('') + '…」 · 信封静置草稿 2 封']);

    await page.evaluate(() => VelkinKit.$('homeSomaticDrawer').classList.add('open'));
    await page.click('#homeKeepsakeTile');
    await page.waitForFunction(() => VelkinKit.$('homeKeepsakeDrawer').classList.contains('open'));
    assert.equal(await page.evaluate(() => VelkinKit.$('homeSomaticDrawer').classList.contains('open')), false, 'the somatic drawer closes');
    const list = await page.textContent('#homeKeepsakeDrawerList');
    assert.match(list, /有一张冰箱贴因来源撤回或权限变更暂不展示正文/);
    assert.match(list, /已保密/);
    assert.match(list, /04-28 动笔 → 04-30 落笔 · 分 3 天写成（前后跨 4 天）/);
    assert.ok(list.includes('「' + MARKUP + '」'), 'a letter\'s markup shows as text');
    assert.equal(await page.locator('#homeKeepsakeDrawerList b, #homeKeepsakeDrawerList img').count(), 0);
    assert.equal(await page.evaluate(() => window.__injected), undefined);
    assert.equal(await page.evaluate(() => VelkinKit.$('v07KeepsakeLettersWrap').hidden), false, 'the shares pane shows the letters');
    assert.equal(await page.textContent('#v07KeepsakeLettersList'), list);

    const cooling = page.locator('#v07OwnSlowLetterDraftsList .ks-row').first();
    assert.match(await cooling.textContent(), /静置沉淀中 · 约剩 1 小时可寄/);
    assert.equal(await cooling.locator('[data-slow-draft="post"]').isDisabled(), true);
    assert.equal(await cooling.locator('[data-slow-draft="post"]').textContent(), '未满 72h 暂缓寄出');
    assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector('#v07OwnSlowLetterDraftsList .ks-text')).whiteSpace), 'pre-wrap');
    const ready = page.locator('#v07OwnSlowLetterDraftsList .ks-row').nth(1);
    assert.match(await ready.textContent(), /无题慢信草稿.*已静置满 72h · 可投递/);
    assert.equal(await ready.locator('[data-slow-draft="post"]').isDisabled(), false);

    await page.click('#btnCloseKeepsakeDrawer');
    assert.equal(await page.evaluate(() => VelkinKit.$('homeKeepsakeDrawer').classList.contains('open')), false);
    assert.equal(await page.getAttribute('#homeLettersTile', 'aria-expanded'), 'false');
    await page.click('#homeLettersTile');
    await page.waitForFunction(() => VelkinKit.$('homeKeepsakeDrawer').classList.contains('open'));
    assert.equal(await page.getAttribute('#homeKeepsakeTile', 'aria-expanded'), 'true');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !VelkinKit.$('homeKeepsakeDrawer').classList.contains('open'));
    assert.equal(await page.getAttribute('#homeKeepsakeTile', 'aria-expanded'), 'false', 'Esc closes it, the tiles follow');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the four draft writes, an empty text that sends nothing, and a refusal passed on', async () => {
  let postReply = [200, { ok: true, status: 'done' }];
  let writes;
  const { page, errors, close } = await openHome(async (p) => {
    await liveJson(p, DESK, () => [200, deskWaiting('DAY_PORT_OFFLINE')]);
    writes = await liveJson(p, KEEPSAKE, (r) => (r.method() === 'GET' ? [200, keepsakeReply()] : postReply));
  });
  try {
    await page.click('#homeLettersTile');
    await page.waitForFunction(() => VelkinKit.$('homeKeepsakeDrawer').classList.contains('open') && document.querySelector('[data-slow-draft]'));

    await page.fill('#v07SlowDraftBody', '  \n ');
    await page.click('#btnV07SaveSlowDraft');
    await waitToast(page, '先写下想放进信封静置的话吧');
    assert.equal(writes.bodies.length, 0, 'an empty text sends nothing');

    await page.fill('#v07SlowDraftTitle', ' 给你 ');
    await page.fill('#v07SlowDraftBody', ' 海风很轻 ');
    await page.click('#btnV07SaveSlowDraft');
    await waitToast(page, '已存进慢信信封，静置满 72 小时后即可投递');
    assert.equal(await page.inputValue('#v07SlowDraftBody'), '', 'the form is reset');

    await page.click('#v07OwnSlowLetterDraftsList [data-slow-draft="edit"][data-draft-id="d-cool"]');
    assert.equal(await page.inputValue('#v07SlowDraftBody'), '第一行\n第二行');
    assert.equal(await page.textContent('#btnV07SaveSlowDraft'), '保存草稿修改');
    assert.equal(await page.isVisible('#btnV07CancelSlowDraftEdit'), true);
    await page.fill('#v07SlowDraftPlace', '');
    await page.click('#btnV07SaveSlowDraft');
    await waitToast(page, '已更新慢信草稿');
    assert.equal(await page.textContent('#btnV07SaveSlowDraft'), '存为慢信草稿');

    await page.click('#v07OwnSlowLetterDraftsList [data-slow-draft="post"][data-draft-id="d-ready"]');
    await waitToast(page, '已把这封静置满期的慢信投进邮筒寄出');
    await page.click('#v07OwnSlowLetterDraftsList [data-slow-draft="discard"][data-draft-id="d-cool"]');
    await waitToast(page, '已轻轻放下这封慢信草稿，不留负担');

    const bodies = writes.bodies;
    assert.equal(bodies.length, 4);
    const keys = bodies.map((b) => b.operation_key);
    ['ui-slowsave-', 'ui-slowrev-', 'ui-slowpost-', 'ui-slowdisc-'].forEach((prefix, i) => assert.match(keys[i], new RegExp('^' + prefix + '\\d+$')));
    bodies.forEach((b) => delete b.operation_key);
    assert.deepEqual(bodies, [
      { action: 'save_slow_letter_draft', title: '给你', body: '海风很轻' },
      { action: 'revise_slow_letter_draft', draft_id: 'd-cool', title: '潮汐', body: '第一行\n第二行', postmark_place: '' },
      { action: 'post_drafted_slow_letter', draft_id: 'd-ready' },
      { action: 'discard_slow_letter_draft', draft_id: 'd-cool' },
    ]);

    postReply = [403, { ok: false, reason: '这封慢信草稿还在静置，满 72 小时后才能投递', reason_code: 'SLOW_LETTER_STILL_COOLING' }];
    await page.click('#v07OwnSlowLetterDraftsList [data-slow-draft="post"][data-draft-id="d-ready"]');
    await waitToast(page, '这封慢信草稿还在静置，满 72 小时后才能投递');
    assert.equal(await page.locator('[data-slow-draft="post"][data-draft-id="d-ready"]').isDisabled(), false, 'enabled again');
    postReply = [200, { ok: false, reason: '' }];
    await page.click('#v07OwnSlowLetterDraftsList [data-slow-draft="discard"][data-draft-id="d-ready"]');
    await waitToast(page, '操作未完成，请稍后再试');
    postReply = [400, { ok: false, error: 'INVALID_TITLE', reason: 'INVALID_TITLE' }];
    await page.fill('#v07SlowDraftBody', '再写一封');
    await page.click('#btnV07SaveSlowDraft');
    await waitToast(page, '保存慢信草稿未完成，请稍后再试');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});
