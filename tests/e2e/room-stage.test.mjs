// The home page's room in a real browser: against the stand-in day service the room shows the
// companion's corner of town and refreshes every 15 s while it is on screen; faked stage
// documents show the shortened labels, the walk, the fallbacks and what a document's markup becomes;
// the adult corner follows its gate; the street shows its stops, card and twists, walks and sets
// the weather; and the room loads again after a minute hidden. Every popover and street control's
// post (one table) is in room-stage-controls.test.mjs.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { errorText, setDayScenario, toastIs, until, useBrowserAndDesktop, visibilityByTest } from './harness.mjs';
import {
  button, captionOf, companion, fakeStage, fakeWrites, herPlace, onlineStage, openRoom as openStageRoom, stageReply, textOf,
  withHotspot,
} from './room-stage-kit.mjs';

const env = useBrowserAndDesktop({ backend: true });
// Screenshots are kept beside the desktop binary in the build folder.
const SHOT_DIR = () => path.dirname(process.env.VELKIN_BINARY || path.join(process.cwd(), 'x'));
const openRoom = (options) => openStageRoom(env, options);

test('the stand-in companion\'s room is drawn from the stage document', async () => {
  setDayScenario(env.desktop, { world_weather: 'rain' });  // the town's weather, pinned
  const place = herPlace(env);
  const { page, errors, close } = await openRoom();
  try {
    await page.waitForFunction((label) => VelkinKit.$('v05StageBrandMeta').textContent.includes(label), place);
    assert.ok((await textOf(page, 'v05StageBrandMeta')).endsWith(' · ' + place + ' · 坐下'));
    assert.match(await textOf(page, 'v05StageClock'), /^\d\d:\d\d$/);
    const status = await textOf(page, 'v05StageWeather');
    assert.match(status, /落雨/);
    assert.match(status, /窗扇/);
    assert.equal(await page.evaluate(() => VelkinKit.$('v05StageBrandDot').classList.contains('offline')), false);
    // no reading bound and no work on the desk in this town yet
    assert.equal(await captionOf(page, 'v05HsDeskLabel'), '双人书桌 · 桌面整洁');
    assert.match(await textOf(page, 'v05PopDesc'), /^桌面整洁/);
    assert.equal(await page.evaluate(() => window.__velkinV05StageSnap.online), true);
    // the room's parts stay inside the joined script's closure
    assert.deepEqual(await page.evaluate(() => [typeof callPart, typeof renderRoomCanvas, typeof window.loadV05StageSnapshot]),
      ['undefined', 'undefined', 'function']);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
    setDayScenario(env.desktop, {});
  }
});

// ---- faked stage documents ----

const OFFLINE_FIXTURE = JSON.parse(fs.readFileSync(new URL('../unit/fixtures/offline-stage.json', import.meta.url), 'utf8'));

const reloadStage = (page) => page.evaluate(() => window.loadV05StageSnapshot(true));

test('before any reply, and on the offline stage, the room shows its fallbacks', async () => {
  const cases = [
    // [name, snapshot reply, desk label, bed label, cushion sub line after the pronoun]
    ['no reply yet', [404, { ok: false }], '双人书桌 · 手稿与书签', '东窗与卧榻 · 未同步', ' · 体感与姿态'],
    ['the offline stage', [200, stageReply(OFFLINE_FIXTURE, false)], '双人书桌 · 离线', '东窗与卧榻 · 未同步', ' · 日常服务尚未就绪'],
  ];
  for (const [name, reply, desk, bed, cushionSub] of cases) {
    let seen;
    const { page, errors, close } = await openRoom({ setup: async (p) => { seen = await fakeStage(p, () => reply); } });
    try {
      await until(name + ': the snapshot read', () => seen.count > 0);
      await page.waitForFunction((d) => VelkinKit.$('v05HsDeskLabel').textContent === d, desk);
      const who = await companion(page);
      assert.equal(await textOf(page, 'v05StageBrandMeta'), who + ' · 日常服务待连接', name);
      assert.equal(await textOf(page, 'v05StageClock'), '--:--', name);
      assert.equal(await page.evaluate(() => VelkinKit.$('v05StageBrandDot').classList.contains('offline')), true, name);
      assert.match(await textOf(page, 'v05StageWeather'), /^(春日|夏时|秋意|冬景) · [^·]+$/, name);
      assert.equal(await textOf(page, 'v05HsBedLabel'), bed, name);
      assert.equal(await captionOf(page, 'v05HsCshSub'), (await page.evaluate(() => subjectPronoun())) + cushionSub, name);
      assert.equal(await page.evaluate(() => VelkinKit.$('v05OutdoorTransitBanner').classList.contains('show')), false, name);
      assert.deepEqual(errors, [], errorText(errors));
    } finally {
      await close();
    }
  }
});

test('the room shortens long labels to their corner, fills the walk within 4 to 100 per cent, names the weather and keeps markup as text', async () => {
  let current = onlineStage();
  const { page, errors, close } = await openRoom({ setup: (p) => fakeStage(p, () => [200, stageReply(current)]) });
  try {
    const who = await companion(page);
    await page.waitForFunction(() => VelkinKit.$('v05StageClock').textContent === '21:05');
    // cloudy is named, "未同步" never shows in the status line
    assert.equal(await textOf(page, 'v05StageWeather'), '秋意 · 霜降 · 多云');

    const longStatus = '正摊开《一本名字相当长的海边散文与札记合集》 v2';
    current = withHotspot(onlineStage({ weather: { ...onlineStage().weather, weather: 'foggy', window_label: '半开通风' } }), 'desk', { status: longStatus });
    await reloadStage(page);
    const fullLabel = '双人书桌 · ' + longStatus;
    assert.equal(await captionOf(page, 'v05HsDeskLabel'), fullLabel);
    const shown = await textOf(page, 'v05HsDeskLabel');
    assert.ok(shown.endsWith('…') && fullLabel.startsWith(shown.slice(0, -1)) && shown.length > 8, shown);
    assert.ok((await textOf(page, 'v05PopDesc')).startsWith(longStatus + ' — '));
    assert.equal(await textOf(page, 'v05StageWeather'), '秋意 · 霜降 · 天气多变 · 窗扇半开通风');

    const walks = [
      // [outdoor_walk, banner shown, fill width, banner text]
      [{ active: true, progress_pct: 0 }, true, '4%', who + ' 正在街巷漫步途中'],
      [{ active: true, progress_pct: 130, transit_summary: '正在前往「旧书店」途中', sheltered: true }, true, '100%', '正在前往「旧书店」途中（有屋檐可遮风避雨）'],
      [{ active: false, progress_pct: 50 }, false, null, null],
    ];
    for (const [walk, shown, width, text] of walks) {
      current = onlineStage({ location: { ...onlineStage().location, outdoor_walk: walk } });
      await reloadStage(page);
      assert.equal(await page.evaluate(() => VelkinKit.$('v05OutdoorTransitBanner').classList.contains('show')), shown, JSON.stringify(walk));
      if (!shown) continue;
      assert.equal(await page.evaluate(() => VelkinKit.$('v05OutdoorTransitFill').style.width), width);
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

test('the room loads once at start, polls every 15 s only while it is shown, and loads again on a new overview and at once after a minute hidden', async () => {
  let seen;
  // The page's clock stands still from the start, so only runFor moves it: a clock that also ran
  // with the wall clock would reach the poll's next tick during a slow step.
  const { page, errors, close } = await openRoom({
    clock: Date.now(),
    setup: async (p) => {
      seen = await fakeStage(p, () => [200, stageReply(onlineStage())]);
      await p.route((url) => url.pathname === '/api/v05/overview', (route) => route.fulfill({ contentType: 'application/json', body: '{"ok":false}' }));
      await p.addInitScript(visibilityByTest);
    },
  });
  const settle = () => new Promise((resolve) => setTimeout(resolve, 400));
  try {
    await page.waitForFunction(() => VelkinKit.$('v05StageClock').textContent === '21:05');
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

// Every change in the room stage but the season's moving layer (stepped by the page's clock):
// a write of the value a node already held counts too, since it repaints as much as a change.
function watchStageWrites() {
  window.__stageWrites = [];
  new MutationObserver((records) => {
    for (const record of records) {
      const node = record.target.nodeType === Node.ELEMENT_NODE ? record.target : record.target.parentElement;
      if (node && node.closest('[data-quiet-motion]')) continue;
      const owner = node && node.closest('[id]');
      window.__stageWrites.push((owner ? owner.id : '?') + ' ' + record.type + ' ' + (record.attributeName || ''));
    }
  }).observe(document.getElementById('v05StageShell'), { subtree: true, childList: true, characterData: true, attributes: true });
}

const takeStageWrites = (page) => page.evaluate(() => window.__stageWrites.splice(0));

test('a poll that brings the same room writes nothing, a changed one redraws, and the popover\'s buttons act on the newest reply', async () => {
  const traceStage = (traceId, sticker) => onlineStage({
    surfaces: { living_traces: { active_traces: [
      { trace_id: traceId, author_side: 'partner', object_id: 'desk_cup', object_label_cn: '桌面茶杯', state_sticker_cn: sticker },
    ] } },
  });
  let current = traceStage('t1', '杯沿还温');
  let seen;
  let writes;
  const reading = new Set();
  const { page, errors, close } = await openRoom({
    clock: Date.now(),
    setup: async (p) => {
      seen = await fakeStage(p, () => [200, stageReply(current)]);
      writes = await fakeWrites(p);
      p.on('request', (request) => reading.add(request));
      for (const end of ['requestfinished', 'requestfailed']) p.on(end, (request) => reading.delete(request));
    },
  });
  // One tick of the 15 s poll (and of whatever else runs on the page's clock then), up to the
  // moment its reply is drawn and the reads it started beside it have come back. (The first tick
  // also ends the page's start-up, whose display report may stay open.)
  const poll = async (first = false) => {
    const before = seen.count;
    const open = new Set(reading);
    await page.evaluate(() => { window.__velkinV05StageSnap.drawnBefore = true; });
    await page.clock.runFor(15000);
    await until('the poll', () => seen.count > before);
    await page.waitForFunction(() => !window.__velkinV05StageSnap.drawnBefore);
    if (first) return;
    await until('the reads beside it', () => [...reading].every((request) => open.has(request)));
    await page.evaluate(() => new Promise((resolve) => { queueMicrotask(resolve); }));
  };
  const takeBack = async () => {
    const [posted, loaded] = [writes.posts.length, seen.count];
    await button(page, '收回').click();
    // the room is read again after the post
    await until('the post and the reload after it', () => writes.posts.length > posted && seen.count > loaded);
    return writes.posts.slice(posted).map((post) => post.body.trace_id);
  };
  try {
    await page.waitForFunction(() => VelkinKit.$('v05StageClock').textContent === '21:05');
    await page.click('#v05RoomSvg [data-spot="entrance"]');
    await page.waitForFunction(() => VelkinKit.$('v05PopMetaList').textContent.includes('杯沿还温'));
    await page.fill('#v05TraceGestInp', '擦亮窗角');
    await poll(true);
    await poll();
    await page.evaluate(watchStageWrites);

    await poll();
    assert.deepEqual(await takeStageWrites(page), [], 'the same reply');
    assert.equal(await page.inputValue('#v05TraceGestInp'), '擦亮窗角', 'what the user typed stays');

    // The same sticker under another trace: nothing on screen changes, the button takes the new one back.
    current = traceStage('t2', '杯沿还温');
    await poll();
    assert.deepEqual(await takeStageWrites(page), [], 'a reply that shows the same');
    assert.deepEqual(await takeBack(), ['t2']);

    current = traceStage('t3', '杯沿凉了');
    await takeStageWrites(page);
    await poll();
    const changed = await takeStageWrites(page);
    assert.ok(changed.some((write) => write.startsWith('v05PopMetaList ')), 'the popover is drawn again: ' + changed.join('; '));
    assert.match(await textOf(page, 'v05PopMetaList'), /杯沿凉了/);
    assert.deepEqual(await takeBack(), ['t3']);
    assert.equal(await page.inputValue('#v05TraceGestInp'), '擦亮窗角', 'what the user typed stays');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the room in each theme family', async () => {
  const { page, errors, close } = await openRoom({ setup: (p) => fakeStage(p, () => [200, stageReply(onlineStage())]) });
  try {
    await page.waitForFunction(() => VelkinKit.$('v05StageClock').textContent === '21:05');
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
    await page.waitForFunction(() => VelkinKit.$('v05StageClock').textContent === '21:05');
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
      await page.waitForFunction((want) => !!document.getElementById('v05AdultCurtain') === want, shown)
        .catch(() => assert.fail(JSON.stringify(reply) + ': the corner should ' + (shown ? '' : 'not ') + 'show'));
      // the corner may still show the previous reply while this one is drawn
      if (state) {
        await page.waitForFunction((want) => VelkinKit.$('v05AdultCurtain')?.querySelector('.v05-adult-state')?.textContent === want, state)
          .catch(async () => assert.equal(await page.evaluate(() => VelkinKit.$('v05AdultCurtain').querySelector('.v05-adult-state').textContent), state));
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
    await page.waitForFunction(() => VelkinKit.$('v05StageClock').textContent === '21:05');
    await page.click('#btnV05TabStreet');
    await page.waitForFunction(() => VelkinKit.$('v05StreetSpotMeta').textContent.includes('姜汁撞奶'));
    assert.equal(await page.evaluate(() => getComputedStyle(VelkinKit.$('v05IndoorStage')).display), 'none');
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
