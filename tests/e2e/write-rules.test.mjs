// The page's rules for writes, in a real browser: a write button is busy while its request runs,
// so a double click posts once (three strips of the home page, the window roof's tin box and the
// sill pad's fold); a form refilled by a read keeps the field the user changed until a write of it
// goes through; a read after a write never shares the answer of a read that began before it.
// The writes are answered in the browser and held until the test lets them go.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { errorText, liveJson, openPage, toastIs, until, useBrowserAndDesktop } from './harness.mjs';
import { openRoom, PAD, ROOF, roofStarted } from './roof-page-kit.mjs';

const env = useBrowserAndDesktop({ backend: true });

// Holds the POSTs to pathname (whose body answer(body) picks as held or not) until release();
// keeps their bodies. Other requests go on to the desktop.
async function holdWrites(page, pathname, answer) {
  const held = { bodies: [] };
  const gate = new Promise((resolve) => { held.release = resolve; });
  await page.route((url) => url.pathname === pathname, async (route) => {
    if (route.request().method() !== 'POST') return route.fallback();
    const body = JSON.parse(route.request().postData() || '{}');
    const [reply, hold] = answer(body);
    if (hold) {
      held.bodies.push(body);
      await gate;
    }
    return route.fulfill({ status: 200, contentType: 'application/json; charset=utf-8', body: JSON.stringify(reply) });
  });
  return held;
}

// Double-clicks the button while its first write is held; gives the held bodies once the write
// was let go and the button is free again.
async function doubleClickHeld(page, held, selector) {
  await page.dblclick(selector);
  await until('the first write to arrive', () => held.bodies.length > 0);
  assert.equal(await page.isDisabled(selector), true, selector + ' is busy while its write runs');
  held.release();
  await until('the button to be free again (or drawn anew)', () => page.locator(selector).evaluateAll((buttons) => buttons.every((b) => !b.disabled)));
  return held.bodies;
}

test('a double click on a strip\'s write button posts once', async () => {
  const { page, errors, close } = await openPage(env.browser, env.desktop, { timezoneId: 'Asia/Shanghai' });
  try {
    await page.evaluate(() => VelkinKit.$('page-her').classList.add('v05-classic-mode'));
    const herAll = await page.$('#herCategoryFilterBar [data-her-cat="all"]');
    if (herAll) await herAll.click();
    const strips = [
      { tile: '#tileV03SharedMaterials', drawer: 'homeV03EncountersDrawer', route: '/api/v08/v03-encounters',
        fields: { '#v03MaterialTitle': '渡口的风向', '#v03MaterialExcerpt': '风从海上来' }, button: '#btnV03DropSharedMaterial' },
      { tile: '#homePlansTile', drawer: 'homeHearthDrawer', route: '/api/v07/home-hearth',
        fields: { '#fTentativeTitle': '一起做饭' }, button: '#btnProposeTentativePlan' },
      { tile: '#tileV02AgencyDepth', drawer: 'homeV02AgencyDepthDrawer', route: '/api/v07/v02-agency-depth',
        fields: { '#v02OptDomain': '日常茶点', '#v02OptTitle': '周末一起去早市' }, button: '#btnV02OfferOption' },
    ];
    for (const strip of strips) {
      const held = await holdWrites(page, strip.route, () => [{ ok: true }, true]);
      await page.click(strip.tile);
      await page.waitForFunction((id) => VelkinKit.$(id).classList.contains('open'), strip.drawer);
      for (const [field, value] of Object.entries(strip.fields)) await page.fill(field, value);
      const bodies = await doubleClickHeld(page, held, strip.button);
      assert.equal(bodies.length, 1, strip.button + ' posted ' + JSON.stringify(bodies));
      await page.unrouteAll({ behavior: 'wait' });
    }
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('a double click stores one tin box memo and folds the sill pad once', async () => {
  const { page, errors, close } = await openRoom(env);
  try {
    await roofStarted(page);
    const tin = await holdWrites(page, ROOF, (body) => [{ ok: true, tin_box: { memos: [{ memo_id: 'm1', text: body.text }] } },
      body.action === 'store_tin_memo']);
    await page.click('#v05RoofTinZone');
    await page.waitForFunction(() => VelkinKit.$('v05TinBoxDrawer') && !VelkinKit.$('v05TinBoxDrawer').hidden);
    await page.fill('#v05TinQuickInp', '周五四点拿干洗大衣');
    const memos = await doubleClickHeld(page, tin, '#v05TinBoxDrawer button:text-is("放进铁皮盒")');
    await toastIs(page, '已放进茶几铁皮盒');
    assert.deepEqual(memos, [{ action: 'store_tin_memo', text: '周五四点拿干洗大衣' }]);

    const pad = await holdWrites(page, PAD, (body) => [{ ok: true, pad: { outer_text: body.text || '', folded_in: body.action === 'fold_into_room' } },
      body.action === 'fold_into_room']);
    await page.click('#v05RoofSillPad');
    await page.waitForFunction(() => VelkinKit.$('v05SillPadDrawer') && !VelkinKit.$('v05SillPadDrawer').hidden);
    await page.fill('#v05SillPadTextarea', '灯芯换好了');
    const folds = await doubleClickHeld(page, pad, '#v05SillPadDrawer button:text-is("折角推入书桌镇纸下")');
    await toastIs(page, '已把便签折角压进书桌镇纸底下');
    assert.deepEqual(folds, [{ action: 'fold_into_room', text: '灯芯换好了' }]);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

// What the user does in a field: a new value and the input and change events her typing fires.
function typeInto(page, id, value) {
  return page.evaluate(([i, v]) => {
    const field = VelkinKit.$(i);
    field.value = v;
    field.dispatchEvent(new Event('input', { bubbles: true }));
    field.dispatchEvent(new Event('change', { bubbles: true }));
  }, [id, value]);
}

test('a field the user changed keeps her value through a poll until a write of it goes through', async () => {
  const server = { quietStart: '23:30', model: 'model-a', suitcase: 'selective_practice' };
  const { page, errors, close } = await openPage(env.browser, env.desktop, {
    timezoneId: 'Asia/Shanghai',
    setup: async (p) => {
      await liveJson(p, '/api/v07/proactive', (request) => {
        if (request.method() === 'POST') server.quietStart = JSON.parse(request.postData()).quiet_start;
        return [200, { ok: true, config: { enabled: true, quiet_start: server.quietStart, quiet_end: '07:30' } }];
      });
      await liveJson(p, '/api/config', () => [200, { ok: true, model: { model: server.model, has_key: true }, config: {} }]);
      await liveJson(p, '/api/v07/v02-runtime-migration', () => [200, { ok: true, available: true,
        runtime_migration: { migration_suitcase: { profile_mode: server.suitcase } } }]);
    },
  });
  try {
    const values = () => page.evaluate(() => ['fQuietStart', 'fModel', 'v02SuitcaseModeSelect'].map((id) => VelkinKit.$(id).value));
    const poll = () => page.evaluate(() => Promise.all([loadV07Proactive(), loadSettings(), loadV07V02Deep(true)]));
    await poll();
    assert.deepEqual(await values(), ['23:30', 'model-a', 'selective_practice']);

    await typeInto(page, 'fQuietStart', '22:15');
    await typeInto(page, 'fModel', 'my-model');
    await typeInto(page, 'v02SuitcaseModeSelect', 'records_only');
    await page.evaluate(() => document.activeElement && document.activeElement.blur());
    Object.assign(server, { quietStart: '21:00', model: 'model-b', suitcase: 'full_practice' });
    await poll();
    assert.deepEqual(await values(), ['22:15', 'my-model', 'records_only'], 'the poll spares what she changed');

    // her quiet hours saved: the field follows the service again; the others keep her edits
    await page.evaluate(() => saveProactiveConfig());
    assert.equal(server.quietStart, '22:15');
    server.quietStart = '20:45';
    await poll();
    assert.deepEqual(await values(), ['20:45', 'my-model', 'records_only']);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('a read after a write never shares the answer of a read that began before it', async () => {
  const { page, errors, close } = await openPage(env.browser, env.desktop);
  try {
    let reads = 0;
    let letGo;
    const firstHeld = new Promise((resolve) => { letGo = resolve; });
    await liveJson(page, '/api/v07/test-shared-read', async (request) => {
      if (request.method() === 'POST') return [200, { ok: true }];
      reads += 1;
      const number = reads;
      if (number === 1) await firstHeld;
      return [200, { ok: true, read: number }];
    });
    await page.evaluate(() => { window.__before = VelkinKit.jget('/api/v07/test-shared-read'); });
    await until('the first read to arrive', () => reads === 1);
    const shared = await page.evaluate(() => VelkinKit.jget('/api/v07/test-shared-read') === window.__before);
    assert.equal(shared, true, 'two reads before any write share one request');
    await page.evaluate(() => VelkinKit.jpost('/api/v07/test-shared-read', {}));
    const after = page.evaluate(() => VelkinKit.jget('/api/v07/test-shared-read'));
    await until('the read after the write to arrive', () => reads === 2);
    letGo();
    assert.deepEqual(await after, { ok: true, read: 2 });
    assert.deepEqual(await page.evaluate(() => window.__before), { ok: true, read: 1 });
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});
