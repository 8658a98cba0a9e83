// The home page's room in a real browser: against the stand-in day service the room shows the
// companion's corner of town and refreshes every 15 s while it is on screen; faked stage
// documents show the cut table, the walk, the fallbacks and what a document's markup becomes;
// every popover and street control posts its route (one table); the adult corner follows its
// gate; and the room loads again after a minute hidden. The home page is put in stage mode,
// which the home-mode switch does once it lands.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { errorText, openPage, pauseClockAhead, stageModeFirst, toastIs, until, useBrowserAndDesktop, visibilitySwitch } from './harness.mjs';

const env = useBrowserAndDesktop({ backend: true });
// Screenshots are kept beside the desktop binary in the build folder.
const SHOT_DIR = () => path.dirname(process.env.VELKIN_BINARY || path.join(process.cwd(), 'x'));

// A stage document as the snapshot route answers it, with parts of the stage replaced.
function stageReply(stage, online = true) {
  return { ok: true, online, stage };
}

// Answers the snapshot with whatever current() gives at the time of the request; counts them.
async function fakeStage(page, current) {
  const seen = { count: 0 };
  await page.route((url) => url.pathname === '/api/v05-stage/snapshot', (route) => {
    seen.count++;
    const [status, doc] = current();
    return route.fulfill({ status, contentType: 'application/json; charset=utf-8', body: JSON.stringify(doc) });
  });
  return seen;
}

async function openRoom({ setup, ...options } = {}) {
  return openPage(env.browser, env.desktop, {
    ...options,
    setup: async (page) => {
      await stageModeFirst(page);
      if (setup) await setup(page);
    },
  });
}

const textOf = (page, id) => page.evaluate((i) => document.getElementById(i).textContent, id);

test('the stand-in companion\'s room is drawn from the stage document', async () => {
  const { page, errors, close } = await openRoom();
  try {
    await page.waitForFunction(() => $('v05StageBrandMeta').textContent.includes('家 · 书房'));
    assert.match(await textOf(page, 'v05StageBrandMeta'), / · 家 · 书房 · 坐下$/);
    assert.match(await textOf(page, 'v05StageClock'), /^\d\d:\d\d$/);
    const status = await textOf(page, 'v05StageWeather');
    assert.match(status, /落雨/);
    assert.match(status, /窗扇/);
    assert.equal(await page.evaluate(() => $('v05StageBrandDot').classList.contains('offline')), false);
    assert.match(await textOf(page, 'v05HsDeskLabel'), /^双人书桌 · 正摊开《雾汀散记/);
    assert.match(await textOf(page, 'v05PopDesc'), /正摊开《雾汀散记》 v3/);
    assert.equal(await page.evaluate(() => window.__velkinV05StageSnap.online), true);
    // the room's parts stay inside the joined script's closure
    assert.deepEqual(await page.evaluate(() => [typeof callPart, typeof renderRoomCanvas, typeof window.loadV05StageSnapshot]),
      ['undefined', 'undefined', 'function']);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the stand-in\'s street shows the diner\'s chalkboard and the street scene from the twists', async () => {
  const { page, errors, close } = await openRoom();
  try {
    await page.waitForFunction(() => $('v05StageBrandMeta').textContent.includes('家 · 书房'));
    await page.click('#btnV05TabStreet');
    await page.waitForFunction(() => $('v05StreetSpotMeta').textContent.includes('此刻街景剪影'));
    const rows = await page.$$eval('#v05StreetSpotMeta .v05-pop-meta-row', (els) => els.map((e) => e.textContent));
    assert.ok(rows.includes('小食堂粉笔黑板 · 海堤小食堂：蛤蜊味噌汤定食 680热牛奶用玻璃瓶装，自带杯子也行'), rows.join('\n'));
    assert.ok(rows.some((row) => /^此刻街景剪影.+ · 天气微雨 · 坡道上的石板还湿着/.test(row)), rows.join('\n'));
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

// ---- faked stage documents ----

const OFFLINE_FIXTURE = JSON.parse(fs.readFileSync(new URL('../unit/fixtures/offline-stage.json', import.meta.url), 'utf8'));

// An online stage: autumn, a cloudy evening with the lamp on, and plain corners.
function onlineStage(over = {}) {
  return {
    location: { at_home: true, place_id: 'home', place_label: '家里', pose: 'seated', pose_cn: '坐下', outdoor_walk: null },
    lighting: { mode: 'night_lamp', lamp_on: true, lamp_angle: 'soft_side', clock_hhmm: '21:05' },
    weather: { weather: 'cloudy', season: 'autumn', window_state: 'closed', window_label: '未同步', sound_cue: '', aroma_cue: '' },
    season_solar: { season: 'autumn', solar_term: { term_name_cn: '霜降', is_term_day: false } },
    hotspots: {
      desk: { status: '桌面整洁', detail: '可并肩共坐' },
      bed: { status: '窗扇紧闭', detail: '窗台两盆薄荷', window_label: '紧闭' },
      kitchen: { status: '餐厨与冷藏格', detail: '空间整洁' },
      entrance: { status: '在家', detail: '在家' },
      wardrobe: { status: '边界隔离清晰', detail: '衣物换季软装' },
      cushion: { status: '家里 · 坐下', detail: '当前节奏：阅读', pose: 'seated' },
    },
    pocket_phone: {},
    surfaces: {},
    ...over,
  };
}

function withHotspot(stage, spot, fields) {
  return { ...stage, hotspots: { ...stage.hotspots, [spot]: { ...stage.hotspots[spot], ...fields } } };
}

const companion = (page) => page.evaluate(() => getIdentityName());
const reloadStage = (page) => page.evaluate(() => window.loadV05StageSnapshot(true));

test('before any reply, and on the offline stage, the room shows its fallbacks', async () => {
  const cases = [
    // [name, snapshot reply, desk label, bed label, cushion sub line after the pronoun]
    ['no reply yet', [404, { ok: false }], '双人书桌 · 手稿与书签', '东窗与卧榻 · 未同步', ' · 体感与姿态'],
    ['the offline stage', [200, stageReply(OFFLINE_FIXTURE, false)], '双人书桌 · 离线', '东窗与卧榻 · 未同步', ' · 日常服务尚未…'],
  ];
  for (const [name, reply, desk, bed, cushionSub] of cases) {
    let seen;
    const { page, errors, close } = await openRoom({ setup: async (p) => { seen = await fakeStage(p, () => reply); } });
    try {
      await until(name + ': the snapshot read', () => seen.count > 0);
      await page.waitForFunction((d) => $('v05HsDeskLabel').textContent === d, desk);
      const who = await companion(page);
      assert.equal(await textOf(page, 'v05StageBrandMeta'), who + ' · 日常服务待连接', name);
      assert.equal(await textOf(page, 'v05StageClock'), '--:--', name);
      assert.equal(await page.evaluate(() => $('v05StageBrandDot').classList.contains('offline')), true, name);
      assert.match(await textOf(page, 'v05StageWeather'), /^(春日|夏时|秋意|冬景) · [^·]+$/, name);
      assert.equal(await textOf(page, 'v05HsBedLabel'), bed, name);
      assert.equal(await textOf(page, 'v05HsCshSub'), (await page.evaluate(() => subjectPronoun())) + cushionSub, name);
      assert.equal(await page.evaluate(() => $('v05OutdoorTransitBanner').classList.contains('show')), false, name);
      assert.deepEqual(errors, [], errorText(errors));
    } finally {
      await close();
    }
  }
});

test('the room cuts long labels, fills the walk within 4 to 100 per cent, names the weather and keeps markup as text', async () => {
  let current = onlineStage();
  const { page, errors, close } = await openRoom({ setup: (p) => fakeStage(p, () => [200, stageReply(current)]) });
  try {
    const who = await companion(page);
    await page.waitForFunction(() => $('v05StageClock').textContent === '21:05');
    // cloudy is named, "未同步" never shows in the status line
    assert.equal(await textOf(page, 'v05StageWeather'), '秋意 · 霜降 · 多云');

    const longStatus = '正摊开《一本名字相当长的海边散文与札记合集》 v2';
    current = withHotspot(onlineStage({ weather: { ...onlineStage().weather, weather: 'foggy', window_label: '半开通风' } }), 'desk', { status: longStatus });
    await reloadStage(page);
    const fullLabel = '双人书桌 · ' + longStatus;
    assert.equal(await textOf(page, 'v05HsDeskLabel'), Array.from(fullLabel).slice(0, 20).join('') + '…');
    assert.ok((await textOf(page, 'v05PopDesc')).startsWith(longStatus + ' — '));
    assert.equal(await textOf(page, 'v05StageWeather'), '秋意 · 霜降 · foggy · 窗扇半开通风');

    const walks = [
      // [outdoor_walk, banner shown, fill width, banner text]
      [{ active: true, progress_pct: 0 }, true, '4%', who + ' 正在街巷漫步途中'],
      [{ active: true, progress_pct: 130, transit_summary: '正在前往「旧书店」途中', sheltered: true }, true, '100%', '正在前往「旧书店」途中（有屋檐可遮风避雨）'],
      [{ active: false, progress_pct: 50 }, false, null, null],
    ];
    for (const [walk, shown, width, text] of walks) {
      current = onlineStage({ location: { ...onlineStage().location, outdoor_walk: walk } });
      await reloadStage(page);
      assert.equal(await page.evaluate(() => $('v05OutdoorTransitBanner').classList.contains('show')), shown, JSON.stringify(walk));
      if (!shown) continue;
      assert.equal(await page.evaluate(() => $('v05OutdoorTransitFill').style.width), width);
      assert.equal(await textOf(page, 'v05OutdoorTransitText'), text);
    }

    const markup = '<img src=x onerror="window.__pwned=1">';
    current = withHotspot(onlineStage({ location: { ...onlineStage().location, place_label: markup } }), 'desk', { status: markup, detail: '<b>粗</b>' });
    await reloadStage(page);
    assert.equal(await textOf(page, 'v05PopDesc'), markup + ' — <b>粗</b>');
    assert.ok((await textOf(page, 'v05StageBrandMeta')).includes(markup));
    assert.equal(await page.evaluate(() => document.querySelectorAll('#v05StageShell img, #v05StageShell b b').length), 0);
    assert.equal(await page.evaluate(() => window.__pwned), undefined);

    // a failed read keeps the last good snapshot
    current = null;
    await page.unroute((url) => url.pathname === '/api/v05-stage/snapshot');
    await fakeStage(page, () => [500, { ok: false }]);
    await reloadStage(page);
    assert.equal(await textOf(page, 'v05PopDesc'), markup + ' — <b>粗</b>');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

// ---- the popover's and the street's controls ----

const POST_ROUTES = [
  '/api/v07/somatic-comfort', '/api/v07/stance-containment', '/api/v08/living-traces', '/api/v07/emotional-tension',
  '/api/v05/window-roof', '/api/v08/composable-body', '/api/v07/v04-neighborhood', '/api/v07/adult-intimacy',
];

// Records every POST to the routes above (path, body, CSRF header) and answers each with the next
// queued reply for its path, else {ok: true}. GETs of those paths answer gets[path] or {ok: true}.
async function fakeWrites(page, gets = {}) {
  const posts = [];
  const queued = new Map();
  await page.route((url) => POST_ROUTES.includes(url.pathname), (route) => {
    const request = route.request();
    const pathname = new URL(request.url()).pathname;
    let reply = [200, gets[pathname] || { ok: true }];
    if (request.method() === 'POST') {
      posts.push({ path: pathname, body: JSON.parse(request.postData()), csrf: request.headers()['x-velkin-csrf'] || '' });
      const next = queued.get(pathname);
      reply = next && next.length ? next.shift() : [200, { ok: true }];
    }
    return route.fulfill({ status: reply[0], contentType: 'application/json; charset=utf-8', body: JSON.stringify(reply[1]) });
  });
  return { posts, queue: (pathname, ...replies) => queued.set(pathname, replies) };
}

// Waits for the toast to read text and tells whether it is an ok toast.
async function toastKind(page, text) {
  await toastIs(page, text);
  return page.evaluate(() => $('toastPill').classList.contains('ok'));
}

const button = (page, label) => page.locator('#v05StageShell button', { hasText: label }).first();

test('every popover and street control posts its route with the CSRF header and tells the outcome', async () => {
  const stage = onlineStage({
    surfaces: {
      living_traces: {
        active_traces: [{ trace_id: 't1', author_side: 'partner', object_id: 'desk_cup', object_label_cn: '桌面茶杯', state_sticker_cn: '杯沿还温' }],
        matter_space: { zones: [{ zone_id: 'home_kitchen_counter', label_cn: '餐厨台面', capacity: 4, occupied_count: 1 }] },
      },
    },
  });
  const stance = { ok: true, containment: { shared_desk_table: { table_dishes: [{ dish_id: 'd1', title: '桂花糕', portions_remaining: 2 }] } } };
  let writes;
  const { page, errors, close } = await openRoom({
    setup: async (p) => {
      await fakeStage(p, () => [200, stageReply(stage)]);
      writes = await fakeWrites(p, { '/api/v07/stance-containment': stance });
    },
  });
  try {
    const who = await companion(page);
    const csrf = await page.evaluate(() => document.querySelector('meta[name="velkin-csrf"]').content);
    await page.waitForFunction(() => $('v05StageClock').textContent === '21:05');
    const somatic = '/api/v07/somatic-comfort';
    const stanceRoute = '/api/v07/stance-containment';
    const traces = '/api/v08/living-traces';
    const knock = '/api/v07/emotional-tension';
    const roof = '/api/v05/window-roof';
    const cases = [
      // [spot, control, form fills, queued replies {path: [[status, doc]...]}, posts expected, toast, ok toast]
      ['desk', '泡杯热茶放桌角', {}, {}, [[somatic, { op: 'offer', slot: 'drink', kind: 'hot_tea', position: 'desk_side' }]], '已往桌角放好热茶', true],
      ['desk', '递一杯温水', {}, { [somatic]: [[200, { ok: false, reason: '桌角已经有一杯了' }]] },
        [[somatic, { op: 'offer', slot: 'drink', kind: 'warm_water', position: 'desk_side' }]], '桌角已经有一杯了', false],
      ['desk', '安静并排坐', {}, { [stanceRoute]: [[200, { ok: false, reason: 'NEEDS_PROPOSAL' }], [200, { ok: true }]] }, [
        [stanceRoute, { op: 'switch_copresence_mode', mode: 'quiet_parallel', target_mode: 'quiet_parallel', declared_minutes: 45 }],
        [stanceRoute, { op: 'propose_copresence', target_mode: 'quiet_parallel', declared_minutes: 45 }],
      ], '已开启安静并排坐', true],
      ['desk', '离开书桌', {}, {}, [[stanceRoute, { op: 'exit_copresence', note: 'partner_step_away' }]], '已离开书桌', true],
      ['desk', '吃一口', {}, {}, [[stanceRoute, { op: 'take_portion', dish_id: 'd1', portions: 1 }]], '品尝了一口桌面茶点', true],
      ['bed', '敞开通风', {}, {}, [[traces, { action: 'adjust_microzone_comfort', window_state: 'open' }]], '已敞开窗扇通风', true],
      ['bed', '关掉柔光侧灯', {}, {}, [[traces, { action: 'adjust_microzone_comfort', lamp_on: false, lamp_angle: 'soft_side' }]], '已关掉柔光侧灯', true],
      ['bed', '固定默认采光', {}, { [roof]: [[500, { ok: false, error: 'PERSIST_FAILED', reason: 'disk full' }]] },
        [[roof, { action: 'set_light_lock', lock_default_light: true }]], '操作失败：HTTP 500: disk full', false],
      ['bed', '固定默认采光', {}, { [roof]: [[200, { ok: true, optics: { lock_default_light: true } }]] },
        [[roof, { action: 'set_light_lock', lock_default_light: true }]], '已固定为默认东窗采光方向', true],
      ['kitchen', '先看看摆放', {}, { [traces]: [[200, { ok: true, data: { summary_cn: '台面还空着' } }]] },
        [[traces, { action: 'preview_placement', label_cn: '热茶', target_parent_id: 'home_kitchen_counter' }]], '预览可行：台面还空着', true],
      ['kitchen', '带进屋放好', {}, {}, [], '先写一下要带进来的名称吧', false],
      ['kitchen', '带进屋放好', { v05BringLabelInp: '草莓', v05BringKindSel: 'ingredient' }, {},
        [[traces, { action: 'partner_bring_item', label_cn: '草莓', item_kind: 'ingredient', target_parent_id: 'home_kitchen_counter' }]], '已带进屋放好：草莓', true],
      ['entrance', '留贴纸', { v05TraceGestInp: '擦亮窗角', v05TraceTextInp: '水渍擦干了' }, {}, [[traces, {
        action: 'leave_partner_trace', object_id: 'desk_cup', gesture_cn: '擦亮窗角', state_sticker_cn: '水渍擦干了', fade_mode: 'timed', ttl_minutes: 60,
      }]], '已留下动态贴纸', true],
      ['entrance', '收回', {}, {}, [[traces, { action: 'clear_partner_trace', trace_id: 't1' }]], '已收回贴纸', true],
      ['entrance', '轻敲门牌打招呼', {}, {}, [[knock, { op: 'partner_arrive' }]], '已轻轻敲门跟' + who + '打招呼', true],
      ['entrance', '轻敲门牌打招呼', {}, { [knock]: [[200, { ok: false, reason: '门牌挂着勿扰' }]] }, [[knock, { op: 'partner_arrive' }]], '门牌挂着勿扰', false],
      ['entrance', '轻敲门牌打招呼', {}, { [knock]: [[200, { ok: false }]] }, [[knock, { op: 'partner_arrive' }]], '打招呼失败', false],
      ['cushion', '垫好坐垫', {}, {}, [[somatic, { op: 'offer', slot: 'cushion', kind: 'floor_cushion', position: 'hand_side' }]], '已垫好坐垫', true],
      ['cushion', '递温水袋', {}, {}, [['/api/v08/composable-body', { action: 'offer_ordinary_care', care_kind: 'warm_pad' }]], '已顺手递上温水袋', true],
    ];
    for (const [spot, control, fills, replies, expected, toast, ok] of cases) {
      const name = spot + ' / ' + control + ' → ' + toast;
      await page.click('#v05RoomSvg [data-spot="' + spot + '"]');
      await page.waitForFunction((c) => [...document.querySelectorAll('#v05SpotPopover button')].some((b) => b.textContent === c), control);
      for (const [pathname, list] of Object.entries(replies)) writes.queue(pathname, ...list);
      for (const [id, value] of Object.entries(fills)) {
        if (id.endsWith('Sel')) await page.selectOption('#' + id, value);
        else await page.fill('#' + id, value);
      }
      await page.evaluate(() => { $('toastPill').textContent = ''; });
      const before = writes.posts.length;
      await button(page, control).click();
      assert.equal(await toastKind(page, toast), ok, name);
      const sent = writes.posts.slice(before);
      assert.deepEqual(sent.map((p) => [p.path, p.body]), expected, name);
      for (const p of sent) assert.equal(p.csrf, csrf, name + ': the CSRF header');
      if (control === '固定默认采光') {
        // the lock changes only with a confirming reply
        assert.equal(await page.evaluate(() => $('v05BtnLockDefaultLight').getAttribute('aria-pressed')), String(ok), name);
      }
    }
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the adult curtain corner shows only with the gate confirmed or a live permit', async () => {
  let adult = { ok: true };
  let adultReads = 0;
  let writes;
  const { page, errors, close } = await openRoom({
    setup: async (p) => {
      await fakeStage(p, () => [200, stageReply(onlineStage())]);
      writes = await fakeWrites(p);
      await p.route((url) => url.pathname === '/api/v07/adult-intimacy', (route) => {
        if (route.request().method() !== 'GET') return route.fallback();
        adultReads++;
        return route.fulfill({ contentType: 'application/json', body: JSON.stringify(adult) });
      });
    },
  });
  try {
    await page.waitForFunction(() => $('v05StageClock').textContent === '21:05');
    const cases = [
      // [adult reply, corner shown, state line]
      [{ ok: true, intimacy: { adult_gate: { adult_confirmed: false } } }, false, null],
      [{ ok: true, intimacy: { scene_permit: { active_permit: { state: 'EXPIRED', permit_id: 'p0' } } } }, false, null],
      [{ ok: true, intimacy: { adult_gate: { adult_confirmed: true } } }, true, '当前状态：待命 · 停止指令随时优先'],
      [{ ok: true, intimacy: { scene_permit: { active_permit: { effective_state: 'active', permit_id: 'p1' } } } }, true, '当前状态：ACTIVE · 停止指令随时优先'],
      // a refused read keeps the cached view
      [{ ok: false, intimacy: {} }, true, '当前状态：ACTIVE · 停止指令随时优先'],
    ];
    for (const [reply, shown, state] of cases) {
      adult = reply;
      const before = adultReads;
      await page.click('#v05RoomSvg [data-spot="desk"]');
      await page.click('#v05RoomSvg [data-spot="bed"]');
      await until('the adult read', () => adultReads > before);
      await page.waitForFunction((want) => !!document.getElementById('v05AdultCurtain') === want, shown, { timeout: 5000 })
        .catch(() => assert.fail(JSON.stringify(reply) + ': the corner should ' + (shown ? '' : 'not ') + 'show'));
      // the corner may still show the previous reply while this one is drawn
      if (state) {
        await page.waitForFunction((want) => $('v05AdultCurtain')?.querySelector('.v05-adult-state')?.textContent === want, state, { timeout: 5000 })
          .catch(async () => assert.equal(await page.evaluate(() => $('v05AdultCurtain').querySelector('.v05-adult-state').textContent), state));
      }
    }
    const before = writes.posts.length;
    await button(page, '收紧回拉灯留白').click();
    await toastIs(page, '已收紧回拉灯留白');
    assert.deepEqual(writes.posts.slice(before).map((p) => p.body), [
      { op: 'narrow_scene', permit_id: 'p1', tier_cap: 'FADE_OUT' },
      { op: 'update_partner_limits', preferred_tier: 'FADE_OUT' },
    ]);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the street shows four stops without world data, the stop\'s card, the twists, and walks and sets the weather', async () => {
  let writes;
  const moves = [];
  const { page, errors, close } = await openRoom({
    setup: async (p) => {
      await fakeStage(p, () => [200, stageReply(onlineStage({ location: { ...onlineStage().location, place_id: '' } }))]);
      await p.route((url) => url.pathname === '/api/v05/overview', (route) =>
        route.fulfill({ contentType: 'application/json', body: JSON.stringify({ ok: true, world: { data: {} } }) }));
      writes = await fakeWrites(p, {
        '/api/v07/v04-neighborhood': { ok: true, supported: true, neighborhood: {
          weather: 'rain',
          second_resident: { name_cn: '周叔', role_cn: '书店老板' },
          concern_tinted_shelf: { shelf_note_cn: '雨天旧书<b>特价</b>' },
          clothes: [{ label_cn: '蓝外套', state_cn: '半干' }],
        } },
      });
      await p.route((url) => ['/api/v07/outing-places', '/api/v08/v03-encounters', '/api/v05-stage/twists'].includes(url.pathname), (route) => {
        const pathname = new URL(route.request().url()).pathname;
        const body = {
          '/api/v07/outing-places': { ok: true },
          '/api/v08/v03-encounters': { ok: true, data: { impressions: [{}, {}] } },
          '/api/v05-stage/twists': { ok: true, diner_chalkboard: { chalkboard_text: '今日：姜汁撞奶', milk_packaging: '玻璃瓶' }, street_scene_cn: '雨后石板路反光' },
        }[pathname];
        return route.fulfill({ contentType: 'application/json', body: JSON.stringify(body) });
      });
      await p.route((url) => url.pathname === '/api/v05/world/action', (route) => {
        moves.push(JSON.parse(route.request().postData()));
        return route.fulfill({ contentType: 'application/json', body: '{"ok":true}' });
      });
    },
  });
  try {
    const who = await companion(page);
    await page.waitForFunction(() => $('v05StageClock').textContent === '21:05');
    await page.click('#btnV05TabStreet');
    await page.waitForFunction(() => $('v05StreetSpotMeta').textContent.includes('姜汁撞奶'));
    assert.equal(await page.evaluate(() => getComputedStyle($('v05IndoorStage')).display), 'none');
    const stops = await page.$$eval('#v05RouteTrack .v05-route-stop', (els) => els.map((e) => [e.dataset.stop, e.classList.contains('current'), e.querySelector('span').textContent]));
    assert.deepEqual(stops, [
      ['home', true, who + ' 此刻在这'], ['convenience_store', false, '沿街可达'], ['bookstore', false, '沿街可达'], ['cafe', false, '沿街可达'],
    ]);
    assert.equal(await textOf(page, 'v05StreetSpotTitle'), who + ' 当前停留在：家里与门前小院');
    assert.equal(await textOf(page, 'v05StreetSpotDesc'), '室外天气：落雨 · 周叔（书店老板）：在柜台后');
    const meta = await page.$$eval('#v05StreetSpotMeta .v05-pop-meta-row', (rows) => rows.map((r) => r.textContent));
    assert.deepEqual(meta, ['院子晾晒 · 蓝外套半干', '街坊有限视野印象2 条记录', '小食堂粉笔黑板 · 今日：姜汁撞奶玻璃瓶', '此刻街景剪影雨后石板路反光']);
    assert.equal(await button(page, '并肩走一段').count(), 0);

    await page.click('#v05RouteTrack [data-stop="bookstore"]');
    assert.equal(await textOf(page, 'v05StreetSpotTitle'), '街区停靠点：旧书店');
    assert.equal(await textOf(page, 'v05StreetSpotDesc'), '室外天气：落雨 · 书店展台：雨天旧书<b>特价</b>');
    await button(page, '陪 TA 并肩走一段去「旧书店」').click();
    await until('the walk', () => moves.length === 1);
    assert.deepEqual(moves[0], { action: 'MOVE', params: { destination: 'bookstore' } });

    const before = writes.posts.length;
    await button(page, '设街区细雨').click();
    await toastIs(page, '街区已转为落雨');
    assert.deepEqual(writes.posts.slice(before).map((p) => p.body), [{ op: 'set_local_weather', weather: 'rain', airflow: 'medium' }]);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the room loads once at start, polls every 15 s only while it is shown, and loads again on a new overview and at once after a minute hidden', async () => {
  let seen;
  const { page, errors, close } = await openRoom({
    setup: async (p) => {
      await p.clock.install();
      seen = await fakeStage(p, () => [200, stageReply(onlineStage())]);
      await p.route((url) => url.pathname === '/api/v05/overview', (route) => route.fulfill({ contentType: 'application/json', body: '{"ok":false}' }));
      await visibilitySwitch(p);
    },
  });
  // The page's clock is paused once the start-up reads are done, so only runFor moves it: a
  // clock that also runs with the wall reaches the timer's next tick during a slow step.
  const settle = () => new Promise((resolve) => setTimeout(resolve, 400));
  try {
    await page.waitForFunction(() => $('v05StageClock').textContent === '21:05');
    await pauseClockAhead(page, 10);
    await settle();
    assert.equal(seen.count, 1, 'the start reads the room once, with the overview drawn beside it');
    const start = seen.count;
    await page.clock.runFor(15000);
    await until('a tick', () => seen.count === start + 1);

    await page.evaluate(() => window.__setVisibility('hidden'));
    await page.clock.runFor(59000);
    await page.evaluate(() => window.__setVisibility('visible'));
    await settle();
    assert.equal(seen.count, start + 1, 'hidden ticks and a return after 59 s load nothing');

    await page.evaluate(() => window.__setVisibility('hidden'));
    await page.clock.runFor(60000);
    await page.evaluate(() => window.__setVisibility('visible'));
    await until('the load after 60 s hidden', () => seen.count === start + 2);

    await page.evaluate(() => loadV05Overview(true));
    await until('the load after an overview drawn again', () => seen.count === start + 3);

    await page.evaluate(() => navGo('talk', 'nav'));
    await page.clock.runFor(30000);
    await settle();
    assert.equal(seen.count, start + 3, 'another page shown: no ticks');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the room in each theme family', async () => {
  const { page, errors, close } = await openRoom({ setup: (p) => fakeStage(p, () => [200, stageReply(onlineStage())]) });
  try {
    await page.waitForFunction(() => $('v05StageClock').textContent === '21:05');
    for (const theme of ['dark', 'light']) {
      await page.evaluate((t) => document.documentElement.setAttribute('data-theme', t), theme);
      const card = await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--v05-card').trim());
      assert.equal(card, theme === 'dark' ? '#181a20' : '#f6f7f9', theme);
      await page.locator('#v05StageShell').screenshot({ path: path.join(SHOT_DIR(), 'room-stage-' + theme + '.png') });
    }
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});
