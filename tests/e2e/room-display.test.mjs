// The room display on the world map page and its shelf bar on the home page, from room-display
// replies answered in the browser: chips, desk lines, the extra rows and the refresh button.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { calls, errorText, openInstalledHome, standIns, until, useBrowserAndDesktop } from './harness.mjs';

const env = useBrowserAndDesktop();

const START = { ok: true, shelf_items: [], desk_reading: {}, wall_photos: [], day_footprints: [], workbench: {}, shared_palettes: [], keepsakes: [] };
const DRAWERS = ['loadV07DeskPresence', 'loadV07WindowKeepsakes', 'loadV07WorkbenchCurio', 'loadV07HomeHearth',
  'loadV07SomaticComfort', 'loadV07WardrobePocket'];

async function openRoom(room) {
  const opened = await openInstalledHome(env.browser, env.desktop,
    { '/api/v07/room-display': () => [200, room.reply], '/api/v07/day-story': () => [200, { ok: true }] },
    (page) => page.addInitScript(...standIns(DRAWERS)));
  await opened.page.evaluate(() => loadV07RoomDisplay(true));
  return opened;
}

const texts = (page, selector) => page.$$eval(selector, (els) => els.map((el) => el.textContent));

test('room display: one keepsake alone is a chip, the desk line and the workbench from its counts', async () => {
  const room = {
    reply: {
      ...START,
      keepsakes: [{ title: '<i>海边拾到的一块蓝色玻璃</i>' }],
      desk_reading: { available: true, title: '《潮汐》', page: 5, pages: null, annotation_count: 2, latest_annotation: { note: '好句' } },
      workbench: { counts: { notes: 2, clips: 1, broken: -4, half: 0.5 }, has_materials: true },
    },
  };
  const { page, errors, close } = await openRoom(room);
  try {
    assert.deepEqual(await texts(page, '#v07ShelfItems .room-chip'), ['信物 · <i>海边拾到的一块蓝色玻璃珍藏'], 'the first 14 characters, as text');
    assert.equal(await page.$('#v07ShelfItems .room-shelf-empty'), null);
    assert.equal(await page.evaluate(() => VelkinKit.$('homeRoomShelfBar').hidden), true, 'a keepsake alone puts nothing on the home bar');
    assert.deepEqual(await texts(page, '#v07DeskReading .room-desk-line'),
      ['书桌正摊开《潮汐》· 读到第 5 / 1 页（共 2 条批注）', '最新页边批注：「好句」']);
    const rows = await texts(page, '#v07RoomExtraWrap .room-extra-row b');
    assert.deepEqual(rows, ['工作台一角', '窗台与随身纪念信物']);
    assert.match(await page.evaluate(() => VelkinKit.$('v07RoomExtraWrap').textContent), /留着 3 份材料/);

    room.reply = { ...START, workbench: { counts: 0, has_materials: true } };
    await page.evaluate(() => loadV07RoomDisplay(true));
    await page.waitForFunction(() => VelkinKit.$('v07ShelfItems').textContent.includes('置物架上暂时空着'));
    assert.equal(await page.evaluate(() => VelkinKit.$('v07RoomExtraWrap').textContent.includes('份材料')), false);
    assert.equal(await page.evaluate(() => VelkinKit.$('v07RoomExtraWrap').hidden), false, 'materials alone show the row');
    assert.equal(await page.evaluate(() => VelkinKit.$('v07DeskReading').textContent), '书桌上整洁安静，可前往「相册与共读」放上一本共读读物。');

    room.reply = { ...START };
    await page.evaluate(() => loadV07RoomDisplay(true));
    await page.waitForFunction(() => VelkinKit.$('v07RoomExtraWrap').hidden);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('room display: colour chips, the home shelf bar and a forced refresh', async () => {
  const room = {
    reply: {
      ...START,
      shelf_items: [{ id: 'a', name: '热茶杯', source: 'inventory', qty: 3 }, { id: 'b', name: '潮汐钟', source: 'room' }],
      wall_photos: [{ artifact_id: 'p1', title: '海堤' }],
      shared_palettes: { items: [{ title: '傍晚', dominant_hex: ['#a1b2c3', 'teal', { hex: '#00ff00' }, '#12345', '#ABCDEF"><b>'] }] },
    },
  };
  const { page, errors, close, seen } = await openRoom(room);
  try {
    await page.waitForFunction(() => VelkinKit.$('v07ShelfItems').textContent.includes('潮汐钟'));
    assert.deepEqual(await texts(page, '#v07ShelfItems .room-chip'), ['热茶杯x3', '潮汐钟摆在房里', '相框 · 海堤照片墙']);
    assert.deepEqual(await page.$$eval('#v07RoomExtraWrap .room-swatch', (els) => els.map((el) => el.title)), ['#A1B2C3', '#00FF00']);
    assert.deepEqual(await texts(page, '#homeRoomShelfBar .room-chip'), ['热茶杯x3', '潮汐钟房里', '海堤照片墙']);
    assert.equal(await page.evaluate(() => VelkinKit.$('homeRoomShelfBar').hidden), false);

    const before = seen['/api/v07/room-display'].count;
    await page.evaluate(() => loadV07RoomDisplay(false));
    assert.equal(seen['/api/v07/room-display'].count, before, 'within 4 s a plain load is skipped');
    await page.evaluate(() => VelkinKit.$('btnRefreshRoomDisplay').click());
    await until('the forced read', () => seen['/api/v07/room-display'].count > before);
    const reloaded = (await calls(page)).map((c) => c.name).filter((n) => DRAWERS.includes(n));
    assert.deepEqual([...new Set(reloaded)].sort(), [...DRAWERS].sort());
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});
