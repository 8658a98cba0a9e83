// The window roof's desk in a real browser: the tin box's memos and the desk book, the sill pad
// folded under the paperweight, drops on the furniture, the water ring and the reunion cup. The
// roof routes are the desktop's own unless a test fakes them.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { errorText, fakeJson, liveJson, pauseClockAhead, toastIs, until, useBrowserAndDesktop } from './harness.mjs';
import { micro, openRoom as openRoofRoom, PAD, ROOF, roofDoc, roofStarted, stageDoc } from './roof-page-kit.mjs';

const env = useBrowserAndDesktop({ backend: true });
const openRoom = (options) => openRoofRoom(env, options);

const drawerShown = (page, id) => page.waitForFunction((i) => VelkinKit.$(i) && !VelkinKit.$(i).hidden, id);
const memoRows = (page) => page.$$eval('#v05TinBoxDrawer .v05-roof-memo, #v05TinBoxDrawer .v05-roof-empty',
  (rows) => rows.map((row) => [...row.childNodes].map((n) => n.textContent).join(' | ')));

test('the tin box stores and dismisses memos through the desktop\'s route; a due memo slips under the cup; the desk book shows the co-reading page', async () => {
  const { page, errors, close } = await openRoom();
  try {
    await roofStarted(page);
    // the desktop's book opens on page 1 of 3 with one note shown and one ahead
    await page.waitForFunction(() => window.VelkinRoofMicroscale.getState().coReadingStacks.hR === 11);
    assert.deepEqual((await micro(page)).coReadingStacks, { hL: 1.5, hR: 11, leftTabs: 1, rightTabs: 1 });
    const turned = await page.evaluate(() => window.VelkinRoofMicroscale.refreshCoReading({ current_page: 3, total_pages: 3,
      visible_notes: [{}, {}, {}, {}], hidden_future_notes: 0 }));
    assert.deepEqual(turned, { hL: 11, hR: 1.5, leftTabs: 3, rightTabs: 0 });
    await page.click('#v05RoofTinZone');
    await drawerShown(page, 'v05TinBoxDrawer');
    const before = (await memoRows(page)).filter((row) => !row.startsWith('铁皮盒里眼下空着')).length;
    await page.fill('#v05TinQuickInp', '  明天下午3点取<b>快递</b>  ');
    await page.click('#v05TinBoxDrawer button:text-is("放进铁皮盒")');
    await toastIs(page, '已放进茶几铁皮盒');
    const rows = await memoRows(page);
    assert.equal(rows.length, before + 1);
    assert.match(rows.at(-1), /^明天下午3点取<b>快递<\/b> \| （.*15:00.*） \| 收好$/);
    assert.equal(await page.inputValue('#v05TinQuickInp'), '');
    assert.equal(await page.evaluate(() => VelkinKit.$('v05RoofTinSub').textContent), '已存 ' + (before + 1) + ' 条短事');
    // an empty input sends nothing; a refused text says why
    await page.click('#v05TinBoxDrawer button:text-is("放进铁皮盒")');
    await page.fill('#v05TinQuickInp', '带上🌂');
    await page.click('#v05TinBoxDrawer button:text-is("放进铁皮盒")');
    await page.waitForFunction(() => VelkinKit.$('toastPill').textContent.startsWith('放入铁皮盒失败：'));
    assert.equal((await memoRows(page)).length, before + 1);
    await page.click('#v05TinBoxDrawer .v05-roof-memo:last-child button');
    await page.waitForFunction((n) => document.querySelectorAll('#v05TinBoxDrawer .v05-roof-memo').length === n, before);
    // a second click on the tin closes the drawer
    await page.click('#v05RoofTinZone');
    await page.waitForFunction(() => VelkinKit.$('v05TinBoxDrawer').hidden);

    // a memo that is due: the slip under the cup and the tin's subtitle (the route faked from here)
    await fakeJson(page, ROOF, roofDoc({ tin_box: { memos: [
      { memo_id: 'tm_7', text: '取干洗大衣', due_hhmm: '16:00', is_due: true },
      { memo_id: 'tm_8', text: '买牛奶', due_hhmm: '', is_due: false },
    ] } }));
    await page.evaluate(() => window.VelkinRoofMicroscale.reloadRoofState());
    await page.waitForFunction(() => VelkinKit.$('v05RoofTinSub').textContent === '有 1 条到点提醒');
    assert.equal(await page.evaluate(() => VelkinKit.$('v05RoofCoasterSlip').style.display), '');
    await page.click('#v05RoofTinZone');
    assert.deepEqual(await memoRows(page), ['取干洗大衣 | （16:00 · 已到点） | 收好', '买牛奶 | 收好']);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the sill pad saves its draft, folds under the paperweight and comes back; long or offline folds change nothing', async () => {
  const { page, errors, close } = await openRoom();
  try {
    await roofStarted(page);
    const padPosts = [];
    page.on('request', (r) => { if (new URL(r.url()).pathname === PAD && r.method() === 'POST') padPosts.push(JSON.parse(r.postData()).action); });
    await page.click('#v05RoofSillPad');
    await drawerShown(page, 'v05SillPadDrawer');
    const message = () => page.evaluate(() => VelkinKit.$('v05SillPadDrawer').querySelector('.v05-roof-drawer-msg').textContent);
    await page.fill('#v05SillPadTextarea', '灯芯换好了，记得<i>早点睡</i>');
    await page.click('#v05SillPadDrawer button:text-is("保存本机草稿")');
    await page.waitForFunction(() => VelkinKit.$('v05SillPadDrawer').querySelector('.v05-roof-drawer-msg').textContent !== '');
    assert.equal(await message(), '已仅保存在本机数据文件夹，零上传。');

    // 81 characters: refused before any fold is posted
    await page.fill('#v05SillPadTextarea', '海'.repeat(81));
    await page.click('#v05SillPadDrawer button:text-is("折角推入书桌镇纸下")');
    assert.equal(await message(), '折进镇纸下的留话请精简在 80 字以内；长草稿可继续朝外平铺保存在本机');
    await page.fill('#v05SillPadTextarea', '   ');
    await page.click('#v05SillPadDrawer button:text-is("折角推入书桌镇纸下")');
    assert.equal(await message(), '先写一句想留在镇纸下的话吧。');
    assert.equal(padPosts.filter((a) => a === 'fold_into_room').length, 0);

    // the day service away (200, ok false): nothing shown, nothing changed
    await page.route((url) => url.pathname === PAD, (route) => (route.request().method() === 'POST'
      ? route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ ok: false, available: false, status: 'unavailable',
        reason_code: 'UPSTREAM_UNAVAILABLE', reason: '日常服务暂不可用', pad: { outer_text: '', folded_in: false } }) })
      : route.fallback()));
    await page.fill('#v05SillPadTextarea', '晚安');
    await page.click('#v05SillPadDrawer button:text-is("折角推入书桌镇纸下")');
    await until('the offline fold is posted', () => padPosts.includes('fold_into_room'));
    await page.waitForTimeout(200);
    assert.equal(await message(), '');
    assert.equal((await micro(page)).sillPadFoldedIn, false);
    await page.unroute((url) => url.pathname === PAD);
    await page.unrouteAll({ behavior: 'wait' });

    // folded for real against the stand-in, then drawn back
    await page.fill('#v05SillPadTextarea', '灯芯换好了，记得<i>早点睡</i>');
    await page.click('#v05SillPadDrawer button:text-is("折角推入书桌镇纸下")');
    await toastIs(page, '已把便签折角压进书桌镇纸底下');
    assert.equal((await micro(page)).sillPadFoldedIn, true);
    assert.deepEqual(await page.evaluate(() => [VelkinKit.$('v05RoofPadLabel').textContent, VelkinKit.$('v05RoofFoldedNote').style.display,
      VelkinKit.$('v05SillPadDrawer').querySelector('.v05-roof-badge').textContent, VelkinKit.$('v05SillPadDrawer').querySelector('.v05-roof-folded-text').textContent]),
    ['已折角压进镇纸下', '', '已折角压在书桌镇纸下 · 等 TA 回桌看见', '灯芯换好了，记得<i>早点睡</i>']);
    await page.click('#v05SillPadDrawer button:text-is("从镇纸下原样抽回")');
    await toastIs(page, '已从镇纸下原样抽回，原文完好保留在本机');
    assert.equal((await micro(page)).sillPadFoldedIn, false);
    assert.equal(await page.inputValue('#v05SillPadTextarea'), '灯芯换好了，记得<i>早点睡</i>');
    await page.click('#v05SillPadDrawer button:text-is("收起")');
    await page.waitForFunction(() => VelkinKit.$('v05SillPadDrawer').hidden);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

// Drops a DataTransfer built in the page onto the middle of a roof object.
function dropOn(page, targetId, { text = '', files = [] }) {
  return page.evaluate(([id, t, list]) => {
    const transfer = new DataTransfer();
    if (t) transfer.setData('text/plain', t);
    for (const [name, size] of list) transfer.items.add(new File(['x'.repeat(size)], name));
    const box = document.getElementById(id).getBoundingClientRect();
    const at = { clientX: box.left + box.width / 2, clientY: box.top + box.height / 2, bubbles: true, cancelable: true, dataTransfer: transfer };
    const stage = document.getElementById('v05IndoorStage');
    const target = document.elementFromPoint(at.clientX, at.clientY);
    target.dispatchEvent(new DragEvent('dragenter', at));
    target.dispatchEvent(new DragEvent('dragover', at));
    const during = { dragging: stage.getAttribute('data-v05-dragging'), hover: document.getElementById(id).classList.contains('v05-drop-hover') };
    target.dispatchEvent(new DragEvent('drop', at));
    return { ...during, after: stage.getAttribute('data-v05-dragging'), hoverAfter: document.querySelectorAll('.v05-drop-hover').length };
  }, [targetId, text, files]);
}

test('drops: files on the tin become a memo by name and size; text on the wastebasket sends only the disposal kind; text on the desk waits in the talk input', async () => {
  // an autumn stage: the disposal zone is the wastebasket (the winter hearth otherwise)
  const { page, errors, close } = await openRoom({ setup: (p) => fakeJson(p, '/api/v05-stage/snapshot', stageDoc()) });
  try {
    await roofStarted(page);
    const bodies = [];
    page.on('request', (r) => { if (r.method() === 'POST') bodies.push({ path: new URL(r.url()).pathname, body: r.postData() || '' }); });
    const onTin = await dropOn(page, 'v05RoofTinZone', { files: [['潮汐表.pdf', 2600], ['a.png', 10], ['b.txt', 5000], ['c.txt', 1]] });
    assert.deepEqual(onTin, { dragging: '1', hover: true, after: null, hoverAfter: 0 });
    await toastIs(page, '已收进茶几铁皮盒，到点会在杯垫下露出折角');
    const tinBodies = bodies.filter((b) => b.path === ROOF).map((b) => JSON.parse(b.body));
    assert.deepEqual(tinBodies, [{ action: 'store_tin_memo', text: '潮汐表.pdf (3KB)、a.png (1KB)、b.txt (5KB)' }]);

    const secret = '这段草稿不该离开这台电脑';
    await fakeJson(page, '/api/v05/home-craft', { ok: false }, 404);
    await dropOn(page, 'v05RoofDisposalZone', { text: secret });
    await toastIs(page, '废纸团已丢进桌角废纸篓，原文零留存');
    assert.equal(await page.evaluate(() => VelkinKit.$('v05RoofDisposalTitle').textContent), '桌角废纸篓');
    const craft = bodies.filter((b) => b.path === '/api/v05/home-craft').map((b) => JSON.parse(b.body));
    assert.deepEqual(craft, [{ action: 'signal_crumpled_draft', disposal_kind: 'wastebasket' }]);
    await dropOn(page, 'v05RoofDisposalZone', {});
    await toastIs(page, '拽一段想丢弃的草稿文字过来即可');
    assert.equal(bodies.filter((b) => b.path === '/api/v05/home-craft').length, 1);

    await page.fill('#v05TalkInput', '先看看');
    const deskBox = await page.evaluate(() => document.querySelector('#v05RoomSvg .v05-hotspot[data-spot="desk"]').id = 'v05DeskSpotForTest');
    assert.ok(deskBox);
    await dropOn(page, 'v05DeskSpotForTest', { text: '  这行报错帮我看看  ' });
    await toastIs(page, '已摊开到书桌工作台输入框（未自动发送）');
    assert.equal(await page.inputValue('#v05TalkInput'), '先看看 这行报错帮我看看');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'v05TalkInput');
    assert.equal(await page.evaluate(() => document.querySelector('#v05ModeSeg [data-mode="workbench"]').classList.contains('on')), true);
    assert.equal(bodies.some((b) => b.body.includes(secret)), false, 'the dropped draft is never sent');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the water ring fades over 15 minutes; the sill cup offers only what was not sipped yet, and a sip leaves its trace', async () => {
  const at = new Date('2026-10-20T15:10:00+08:00').getTime();
  const somatic = { offered_at: '2026-10-20T15:00:00+08:00' };
  let cup = { last_sipped_sig: 'drink:warm_water:2026-10-20T15:00:00+08:00', last_reunion_cup_at_ms: 0, water_ring_started_at_ms: 0 };
  let traces;
  let somaticSeen;
  let pausedAt = at;
  const { page, errors, close } = await openRoom({
    setup: async (p) => {
      await p.clock.install({ time: at });
      await fakeJson(p, '/api/v05-stage/snapshot', stageDoc());
      somaticSeen = await liveJson(p, '/api/v07/somatic-comfort', async () => [200, { ok: true, care: { drink: { state: 'Available', kind: 'warm_water', offered_at: somatic.offered_at } } }]);
      await fakeJson(p, '/api/v07/stance-containment', { ok: false }, 404);
      traces = await liveJson(p, '/api/v08/living-traces', async () => [404, { ok: false }]);
      await liveJson(p, ROOF, async (request) => {
        if (request.method() === 'POST') {
          const body = JSON.parse(request.postData());
          cup = { last_sipped_sig: body.drink_sig, last_reunion_cup_at_ms: pausedAt, water_ring_started_at_ms: pausedAt };
        }
        return [200, roofDoc({ reunion_cup: cup })];
      });
    },
  });
  try {
    await roofStarted(page);
    pausedAt = await pauseClockAhead(page, 1000);
    const rings = [];
    for (const minutes of [4, 9, 14, 15]) {
      cup = { ...cup, water_ring_started_at_ms: pausedAt - minutes * 60000 };
      await page.evaluate(() => window.VelkinRoofMicroscale.reloadRoofState());
      rings.push((await micro(page)).waterRingStage);
    }
    assert.deepEqual(rings, ['fresh', 'crescent', 'fading', 'none']);

    // the drink's signature equals the one sipped: no cup; a new offered_at: the cup
    await until('the cup\'s sources are read', () => somaticSeen.count >= 1);
    await page.waitForTimeout(300);
    assert.equal((await micro(page)).sillCupVisible, false);
    somatic.offered_at = '2026-10-20T15:08:00+08:00';
    await page.evaluate(() => window.loadV05StageSnapshot(true));
    await page.waitForFunction(() => window.VelkinRoofMicroscale.getState().sillCupVisible === true);
    assert.equal(await page.evaluate(() => VelkinKit.$('v05RoofCupLabel').textContent), '顺手温水 · 趁热');
    await page.click('#v05RoofSillCup');
    await toastIs(page, '端起窗沿这杯温热喝了一口，桌角留下一圈浅浅水痕');
    assert.equal(cup.last_sipped_sig, 'drink:warm_water:2026-10-20T15:08:00+08:00');
    assert.deepEqual(await micro(page).then((s) => [s.sillCupVisible, s.waterRingStage]), [false, 'fresh']);
    await until('the trace is left', () => traces.count === 1);
    assert.deepEqual(traces.bodies, [{ action: 'leave_partner_trace', object_id: 'desk_cup', gesture_cn: '端起窗沿留着的温茶喝了一口',
      state_sticker_cn: '杯底留下一圈浅浅水痕', fade_mode: 'timed', ttl_minutes: 15 }]);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});
