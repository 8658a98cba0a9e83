// The living world's page side in a real browser: the overview's warm-up and redraws, the home
// scene card and the world page against the stand-in town, the shop, the indoor controls, the
// living panel, the home page's quick bar and body-health line. Documents the stand-in does not
// produce come through fakeJson; the town's action function is a recording stand-in, so these
// tests see which world actions the page asks for. Time runs on page.clock where it matters.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  calls, errorText, fakeJson, liveJson, openPageQuickStart, standIns, standInWorld, stopPoll, until, useBrowserAndDesktop,
} from './harness.mjs';

const env = useBrowserAndDesktop({ backend: true });
const STAND_INS = ['doWorldAction'];

// With clock, the page's clock stands still at that time from the start.
async function openWorld(setup, { clock } = {}) {
  return openPageQuickStart(env.browser, env.desktop, {
    clock,
    setup: async (page) => {
      // installed: the settings name a profile, so the page starts on its living views
      await fakeJson(page, '/api/config', { ok: true, config: { profile: '/home/demo/.ridiri' }, model: { model: 'demo-model' } });
      await page.addInitScript(...standIns(STAND_INS));
      await page.addInitScript(() => { window.__standInResults.doWorldAction = true; });
      if (setup) await setup(page);
    },
  });
}

function text(page, id) {
  return page.evaluate((i) => (document.getElementById(i) || {}).textContent || '', id);
}

async function worldCalls(page) {
  return (await calls(page, 'doWorldAction')).map((c) => [c.args[0], c.args[1]]);
}

// A world view with the given parts on top of a plain one at home.
function worldView(extra = {}) {
  return {
    location: { place_id: 'home', area_id: 'bedroom' },
    body: { pose: 'seated', orientation: 'east', needs: { hunger: 'none', thirst: 'none' } },
    destinations: { places: [] },
    travel: { status: 'idle' },
    ...extra,
  };
}

function overview(world, extra = {}) {
  return {
    ok: true, available: true, day_online: true, day_port: 1, editor_online: false, editor_port: 0, world_meta: {},
    world: { ok: true, data: world },
    wallet: { ok: true, data: { balance: 1200 } },
    ...extra,
  };
}

// Redraws the page from the current (faked) overview.
function redraw(page) {
  return page.evaluate(() => loadV05Overview(true));
}

// Keeps every text the scene headline shows, and the page time of every overview request.
function recordWarmUp() {
  window.__heads = [];
  window.__overviewAt = [];
  const pageFetch = window.fetch;
  window.fetch = (input, init) => {
    if (String(input).includes('/api/v05/overview')) window.__overviewAt.push(Date.now());
    return pageFetch(input, init);
  };
  new MutationObserver(() => {
    const head = document.getElementById('herSceneHead');
    const text = head ? head.textContent : '';
    if (text && text !== window.__heads[window.__heads.length - 1]) window.__heads.push(text);
  }).observe(document, { childList: true, characterData: true, subtree: true });
}

function overviewSettled(page) {
  return until('the overview read', () => page.evaluate(() => !overviewReading()));
}

test('warm-up: "waking" for 10 s, then the wake button and at most 10 retries 1.3 s apart; none without the world module', async () => {
  for (const available of [true, false]) {
    const { page, errors, close } = await openWorld(async (p) => {
      await fakeJson(p, '/api/v05/overview', { ok: true, available, day_online: false, world_meta: {} });
      await p.addInitScript(recordWarmUp);
    }, { clock: new Date('2026-03-01T10:00:00+09:00') });
    try {
      await stopPoll(page);
      await overviewSettled(page);
      const heads = () => page.evaluate(() => window.__heads);
      const requests = () => page.evaluate(() => window.__overviewAt);
      if (available) {
        assert.match((await heads())[0], /的世界正在唤醒…$/);
        for (let step = 0; step < 20; step++) {
          await overviewSettled(page);
          if (await page.evaluate(() => worldWarmUpSpent())) break;
          await page.clock.runFor(1300);
        }
        const times = await requests();
        const gaps = times.slice(1).map((t, i) => t - times[i]);
        assert.equal(gaps.length, 10, 'ten retries: ' + gaps);
        assert.ok(gaps.every((g) => g >= 1300), 'each 1.3 s after the last draw: ' + gaps);
        assert.ok((await heads()).some((h) => /的世界正在唤醒…$/.test(h)));
        assert.match(await text(page, 'herSceneHead'), /的世界服务尚未就绪$/);
        assert.equal(await text(page, 'herSceneWhere'), '本地世界服务正在启动中');
        assert.equal(await text(page, 'herAmbientText'), '雾汀世界服务当前未在线，可一键唤醒。');
        await page.clock.runFor(5000);
        assert.equal((await requests()).length, 11, 'no more retries');
        await page.evaluate(() => document.getElementById('btnWakeWorld').click());
        assert.deepEqual(await worldCalls(page), [['day_start', {}]]);
      } else {
        assert.equal(await text(page, 'herSceneWhere'), 'v0.8.0 世界模块未连接');
        const before = (await requests()).length;
        await page.clock.runFor(15000);
        assert.equal((await requests()).length, before, 'no retries');
        assert.equal(await page.isVisible('#herAmbientLine'), false);
      }
      assert.deepEqual(errors, [], errorText(errors));
    } finally {
      await close();
    }
  }
});

test('an unchanged overview is drawn again only when forced', async () => {
  const { page, errors, close } = await openWorld((p) => fakeJson(p, '/api/v05/overview', overview(worldView())));
  try {
    await page.evaluate(() => loadV05Overview(false));
    await page.evaluate(() => { document.getElementById('herSceneHead').textContent = 'scribbled'; });
    await page.evaluate(() => loadV05Overview(false));
    assert.equal(await text(page, 'herSceneHead'), 'scribbled');
    await redraw(page);
    // the place reads from the town package once the town map has loaded it, else the default home
    assert.match(await text(page, 'herSceneHead'), /正在(临海的住居|家 · 卧室)坐着$/);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('a forced read after a write is drawn from a read begun after the write, never from one begun before it', async () => {
  let hold = null;  // while set, the next read of the overview waits for it, then answers "before"
  let tag = 'start';
  const { page, errors, close } = await openWorld(async (p) => {
    await liveJson(p, '/api/v05/overview', async () => {
      if (hold) {
        const held = hold;
        hold = null;
        await held.promise;
        return [200, overview(worldView(), { tag: 'before' })];
      }
      return [200, overview(worldView(), { tag })];
    });
    await fakeJson(p, '/api/v05/living/control', { ok: true });
  }, { clock: new Date('2025-03-14T10:00:00+08:00') });
  try {
    await overviewSettled(page);
    let release;
    hold = { promise: new Promise((resolve) => { release = resolve; }) };
    tag = 'after';
    await page.evaluate(() => { window.firstRead = loadV05Overview(true); });
    await until('the held read', () => hold === null);
    await page.evaluate(() => VelkinKit.jpost('/api/v05/living/control', { action: 'resume' }));
    await page.evaluate(() => { window.secondRead = loadV05Overview(true); });
    release();
    await page.evaluate(() => Promise.all([window.firstRead, window.secondRead]));
    assert.equal(await page.evaluate(() => VelkinKit.cachedOverview().tag), 'after');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('against the stand-in town: place, pose and needs; buying and using an item; pausing and resuming', async () => {
  const { page, errors, close } = await openWorld();
  try {
    await until('the day service', () => page.evaluate(async () => {
      await loadV05Overview(true);
      return VelkinKit.cachedOverview()?.day_online === true;
    }), 90000);
    const { position } = standInWorld(env.desktop);  // where the stand-in's companion is: seated at home
    assert.equal(position.pose, 'seated');
    assert.ok((await text(page, 'herSceneHead')).endsWith('正在' + position.label_cn + '坐着'));
    assert.match(await text(page, 'herSceneWhere'), /饮食轻微消耗 · 饮水充沛/);
    assert.equal(await text(page, 'herExits'), '暂无直接相邻出口');
    assert.equal(await page.isVisible('#wTravelBanner'), false);

    await page.evaluate(() => navGo('world:shop', 'nav'));
    await page.click('#shopList [data-buy-id="tea"]');
    await page.waitForFunction(() => document.getElementById('toastPill').textContent.includes('已购入'));
    assert.equal(await text(page, 'toastPill'), '✓已购入「热茶」（¥30）');
    await page.waitForSelector('#wInventoryList [data-use-id]');
    assert.match(await text(page, 'wInventoryList'), /热茶/);
    await page.click('#wInventoryList [data-use-id]');
    await page.waitForFunction(() => document.getElementById('toastPill').textContent.includes('已使用该物品'));
    await page.waitForFunction(() => !document.querySelector('#wInventoryList [data-use-id]'));

    // pausing and resuming the companion's living goes through to the day service and back
    await page.evaluate(() => navGo('world:map', 'nav'));
    await page.evaluate(() => loadLivingControl());
    assert.equal(await text(page, 'btnLivToggle'), '暂停自主行动');
    await page.click('#btnLivToggle');
    await page.waitForFunction(() => document.getElementById('btnLivToggle').textContent === '恢复自主行动');
    assert.equal(await text(page, 'wLivingBadge'), '已暂停');
    await page.click('#btnLivToggle');
    await page.waitForFunction(() => document.getElementById('btnLivToggle').textContent === '暂停自主行动');
    assert.equal(await text(page, 'wLivingBadge'), '空闲待命');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('exits: at most five, each a move; the travel banner only while walking', async () => {
  const candidates = ['a', 'b', 'c', 'd', 'e', 'f', 'g'].map((id) => ({ destination_location_id: id, label: '地点' + id, walk_seconds: 90 }));
  let world = worldView({ actions: { verbs: [{ verb: 'MOVE', candidates }] } });
  const { page, errors, close } = await openWorld((p) => liveJson(p, '/api/v05/overview', () => [200, overview(world)]));
  try {
    await page.evaluate(() => navGo('her', 'nav'));
    await redraw(page);
    assert.equal(await page.locator('#herExits [data-exit-id]').count(), 5);
    assert.equal(await page.locator('#herExits [data-exit-id]').first().textContent(), '去 地点a · 约 2 分钟');
    await page.click('#herExits [data-exit-id="c"]');
    assert.deepEqual(await worldCalls(page), [['MOVE', { destination_location_id: 'c' }]]);
    assert.equal(await page.evaluate(() => document.getElementById('wTravelBanner').hidden), true);

    world = worldView({ location: { place_id: 'street' }, travel: { status: 'in_progress', to: 'home/living', remaining_seconds: 30 } });
    await redraw(page);
    assert.equal(await page.evaluate(() => document.getElementById('wTravelBanner').hidden), false);
    assert.equal(await text(page, 'wTravelTitle'), '正在步行前往「临海的住居 · 客厅」');
    assert.equal(await text(page, 'wTravelSub'), '剩余约 30 秒 · 抵达后将自动落脚');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

const SHOP_PACKAGE_STORE = { location_id: 'store', store_name: '浜道具店' };
const OPEN_ORDER = { catalog_item_id: 'custom', name: '自由点单', open_order: true, price_min: 100, price_max: 800 };

test('shop: away from the store purchases are off and the walk is offered; at the store an open order is bought', async () => {
  let world = worldView({ location: { place_id: 'street' } });
  const store = { ...SHOP_PACKAGE_STORE, items: [OPEN_ORDER, { catalog_item_id: 'onigiri', name: '饭团', price: 20, usable_kind: 'CONSUME' }] };
  let buyReply = [200, { ok: true, status: 'applied' }];
  const buys = {};
  const { page, errors, close } = await openWorld(async (p) => {
    await liveJson(p, '/api/v05/overview', () => [200, overview(world, { store: { ok: true, data: store }, shop: { ok: true, data: { items: [] } } })]);
    Object.assign(buys, await liveJson(p, '/api/v05/shop/buy', () => buyReply));
  });
  try {
    await page.evaluate(() => navGo('world:shop', 'nav'));
    await page.click('#shopTabs [data-shop-tab="store"]');
    await redraw(page);
    assert.equal(await page.textContent('#shopTabs [data-shop-tab="store"]'), '浜道具店 (街区实体)');
    for (const selector of ['#shopList [data-buy-id="onigiri"]', '#shopList [data-order-for="custom"]']) {
      assert.equal(await page.isDisabled(selector), true);
      assert.equal(await page.getAttribute(selector, 'title'), '请先前往浜道具店店内');
    }
    assert.match(await text(page, 'shopNotice'), /^当前在店外，先散步到「浜道具店」店里即可当面选购（当前仅浏览货架）去浜道具店/);
    await page.click('#shopNotice [data-shop-walk="store"]');
    assert.deepEqual(await worldCalls(page), [['MOVE', { destination_location_id: 'store', multi_hop: true }]]);

    world = worldView({ location: { place_id: 'store' } });
    await redraw(page);
    await page.fill('#shopList [data-order-for="custom"]', '冰美式<b>');
    await redraw(page);
    assert.equal(await page.inputValue('#shopList [data-order-for="custom"]'), '冰美式<b>', 'typed text survives a redraw');
    await page.press('#shopList [data-order-for="custom"]', 'Enter');
    await page.waitForFunction(() => document.getElementById('toastPill').textContent.includes('已购入'));
    assert.deepEqual(buys.bodies, [{ channel: 'store', catalog_item_id: 'custom', item_name: '冰美式<b>' }]);
    assert.equal(await page.inputValue('#shopList [data-order-for="custom"]'), '');

    for (const [reply, toast] of [
      [[200, { ok: false, reason_code: 'INSUFFICIENT_FUNDS' }], '安家钱包余额不足'],
      [[200, { ok: false }], '购买未生效'],
      [[409, { ok: false, reason_code: 'STORE_CLOSED' }], '购买失败：实体道具店当前已打烊休息'],
    ]) {
      buyReply = reply;
      await page.click('#shopList [data-buy-id="onigiri"]');
      await page.waitForFunction((t) => document.getElementById('toastPill').textContent === t, toast);
    }
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('indoor controls: full hands, sleeping lies down first, a lamp toggles', async () => {
  const world = worldView({
    body: { pose: 'seated', orientation: 'north', hands: { left_hand: { object_id: 'book_1', name: '诗集' }, right_hand: 'towel_2' } },
    objects: [{ object_id: 'rice_ball_3', portable: true }],
    actions: { verbs: [{ verb: 'TOGGLE_FIXTURE', candidates: [{ object_id: 'lamp_1', name: '台灯', state: 'off' }] }] },
    local_environment: { light: { band: 'dim' } },
  });
  const { page, errors, close } = await openWorld((p) => fakeJson(p, '/api/v05/overview', overview(world)));
  try {
    await page.evaluate(() => navGo('world:map', 'nav'));
    await redraw(page);
    assert.equal(await text(page, 'wRoomHereSub'), '光线微暗 · 朝北 · 左手：诗集 · 右手：干净毛巾');
    assert.match(await text(page, 'wRoomVerbBox'), /随身小物 · 三角饭团双手已满/);
    await page.click('#wRoomVerbBox [data-rest-mode="sleep_like"]');
    await page.waitForFunction(() => window.__calls.filter((c) => c.name === 'doWorldAction').length === 2);
    await page.click('#wRoomVerbBox [data-world-action="TOGGLE_FIXTURE"]');
    await page.waitForFunction(() => window.__calls.filter((c) => c.name === 'doWorldAction').length === 3);
    assert.deepEqual(await worldCalls(page), [
      ['POSE', { pose: 'lying' }],
      ['REST', { state: 'start', mode: 'sleep_like' }],
      ['TOGGLE_FIXTURE', { object_id: 'lamp_1', state: 'on' }],
    ]);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('living panel: paused resumes, a busy window shows running and stop, the 10-minute preset', async () => {
  let control = { ok: true, window_busy: false, last_window: null };
  let living = { ok: true, data: { paused: true, status: 'paused' } };
  const posts = {};
  const { page, errors, close } = await openWorld(async (p) => {
    await liveJson(p, '/api/v05/overview', () => [200, overview(worldView(), { living })]);
    Object.assign(posts, await liveJson(p, '/api/v05/living/control', (request) =>
      [200, request.method() === 'POST' ? { ok: true, accepted: true, duration_seconds: 600 } : control]));
  });
  try {
    await page.evaluate(() => navGo('world:map', 'nav'));
    await redraw(page);
    await page.evaluate(() => loadLivingControl());
    assert.equal(await text(page, 'wLivingBadge'), '已暂停');
    assert.equal(await text(page, 'btnLivToggle'), '恢复自主行动');
    await page.click('#btnLivToggle');
    await page.waitForFunction(() => document.getElementById('toastPill').textContent.includes('已恢复自主行动'));

    living = { ok: true, data: { paused: false, status: 'running' } };
    control = { ok: true, window_busy: true, last_window: { status: 'running', summary: '去海边散步了' } };
    await redraw(page);
    await page.evaluate(() => loadLivingControl());
    assert.equal(await text(page, 'wLivingBadge'), '自主窗口运行中');
    assert.equal(await text(page, 'wLivingLine'), '伴侣正在受控时间窗口内自主行动 · 去海边散步了');
    assert.equal(await page.isVisible('#btnLivStop'), true);

    await page.selectOption('#selLivPreset', '600:4');
    await page.click('#btnLivWindow');
    await page.waitForFunction(() => document.getElementById('toastPill').textContent.includes('自主生活窗口'));
    assert.equal(await text(page, 'toastPill'), '✓已开启 10 分钟 自主生活窗口');
    assert.deepEqual(posts.bodies, [{ action: 'resume' }, { action: 'window', duration_seconds: 600, max_new_requests: 4 }]);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('quick bar: governance missing is the daily rhythm and still grants the window; low budget rests', async () => {
  const posts = {};
  const { page, errors, close } = await openWorld(async (p) => {
    await fakeJson(p, '/api/v05/overview', overview(worldView()));
    Object.assign(posts, await liveJson(p, '/api/v05/living/control', (request) =>
      [200, request.method() === 'POST' ? { ok: true, accepted: true } : { ok: true, window_busy: false, last_window: null }]));
  });
  try {
    await page.evaluate(() => navGo('her', 'nav'));
    await page.evaluate(() => loadHerAutonomyQuickBar());
    assert.equal(await text(page, 'herQuickRhythmBadge'), '日常自主节奏');
    await page.click('#btnHerQuickWindow');
    await page.waitForFunction(() => document.getElementById('toastPill').textContent.includes('陪伴窗口'));
    assert.deepEqual(posts.bodies, [{ action: 'window', duration_seconds: 1800, max_new_requests: 8 }]);
    assert.match(await text(page, 'toastPill'), /已开启 30 分钟陪伴窗口，TA会自然活动与回应/);

    // the bar's own reload after the grant has finished its reads
    await page.evaluate(() => quickBarLoad());
    await fakeJson(page, '/api/v02/governance', { ok: true, governance: { runtime_mode: { mode: 'low_budget' } } });
    await page.evaluate(() => loadHerAutonomyQuickBar());
    assert.equal(await text(page, 'herQuickRhythmBadge'), '省电休息中');
    assert.equal(await page.evaluate(() => document.getElementById('btnHerQuickConserve').classList.contains('on')), true);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('body-health line: hidden without a status, else the status, energy and capacity', async () => {
  let health = {};
  const { page, errors, close } = await openWorld((p) => liveJson(p, '/api/health', () => [200, health]));
  try {
    const cases = [
      [{ ok: true, available: true, body: { energy: 60 } }, null],
      [{ ok: false, health_status: 'HEALTHY' }, null],
      [{ ok: true, health_status: 'STRAINED', energy: { range: [40, 60] }, capacity: { candidate_cap: 3 } }, '身体 · 有点累 · 精力约 40–60% · 一次想 3 件事以内'],
      [{ ok: true, health_status: 'ACUTE_ILLNESS', capacity: { creative_block: true } }, '身体 · 正在生病 · 暂不安排高强度创作'],
      [{ ok: true, health_status: 'MYSTERY' }, '身体 · 状态待查'],
    ];
    for (const [reply, line] of cases) {
      health = reply;
      await page.evaluate(() => loadBodyHealthLine());
      const shown = await page.evaluate(() => {
        const el = document.getElementById('bodyHealthLine');
        return el.hidden ? null : el.textContent;
      });
      assert.equal(shown, line, JSON.stringify(reply));
    }
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('markup in names shows as text, a title shows without its tags, and none of it runs', async () => {
  const evil = '<img src=x onerror="window.__pwned=1">';
  // A shelf item's title is read through the words kit, which takes its tags out; the place, the
  // day's trace and the work show what they are given, markup as text.
  const shelfTitle = evil + '<b>梅子饭团</b>';
  const world = worldView({
    location: { place_id: 'home', name: evil },
    local_environment: { building: { name: evil }, area: { name: evil + '2' } },
    objects: [{ object_id: 'x"y', name: evil, portable: true }],
  });
  const doc = overview(world, {
    shop: { ok: true, data: { items: [{ catalog_item_id: 'a"b', name: shelfTitle, price: 5 }] } },
    timeline: { ok: true, data: { entries: [{ summary: evil }] } },
    projects: { ok: true, data: { projects: [{ project_id: 'p1', title: evil, version: 2 }] } },
  });
  const { page, errors, close } = await openWorld((p) => fakeJson(p, '/api/v05/overview', doc));
  try {
    await redraw(page);
    assert.equal(await page.locator('#page-her img[src="x"], #page-world img[src="x"]').count(), 0);
    assert.ok((await text(page, 'herSceneHead')).includes(evil));
    const shelf = await text(page, 'shopList');
    assert.ok(shelf.includes('梅子饭团'), shelf);
    assert.ok(!shelf.includes('<img') && !shelf.includes('onerror') && !shelf.includes('<b>'), 'the title without its tags: ' + shelf);
    assert.equal(await page.locator('#shopList b b').count(), 0, 'the title\'s own tags are not drawn either');
    assert.ok((await text(page, 'herDayTrace')).includes(evil));
    assert.ok((await text(page, 'herLatestWork')).includes(evil));
    assert.equal(await page.getAttribute('#shopList [data-buy-id]', 'data-buy-id'), 'a"b');
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});
