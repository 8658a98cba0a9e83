// The window roof's bedtime in a real browser: the room dims from the bedtime for five hours with
// its caption, the first dimming of a date syncs the window's tint and offers warm water, the
// ceiling cord keeps tonight bright, and a refused change keeps the alarm. The roof route is
// answered in the browser as the desktop's route applies the posts.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { errorText, fakeJson, liveJson, toastIs, until, useBrowserAndDesktop } from './harness.mjs';
import { openRoom as openRoofRoom, ROOF, roofDoc, roofStarted, stageDoc } from './roof-page-kit.mjs';

const env = useBrowserAndDesktop({ backend: true });
const openRoom = (options) => openRoofRoom(env, options);

// A room at the given local time whose roof route is faked: the bedtime alarm as given, sync and
// cord posts applied as the desktop's route applies them; the somatic-comfort route counted.
async function bedtimeRoom(at, alarm, { refuse = false } = {}) {
  const state = { alarm: { ...roofDoc().bedtime_alarm, ...alarm } };
  const today = () => new Intl.DateTimeFormat('sv-SE', { timeZone: 'Asia/Shanghai' }).format(new Date(state.now));
  let roofSeen;
  let somaticSeen;
  let pageOf;
  const opened = await openRoom({
    setup: async (p) => {
      pageOf = p;
      await p.clock.install({ time: at });
      await fakeJson(p, '/api/v05-stage/snapshot', stageDoc());
      somaticSeen = await liveJson(p, '/api/v07/somatic-comfort', async () => [200, { ok: true, care: {} }]);
      roofSeen = await liveJson(p, ROOF, async (request) => {
        if (request.method() === 'GET') return [200, roofDoc({ bedtime_alarm: state.alarm })];
        if (refuse) return [403, { ok: false, error: 'DEPLOYER_LOCAL_ONLY', reason: '仅限本机操作' }];
        const body = JSON.parse(request.postData());
        state.now = await pageOf.evaluate(() => Date.now());
        if (body.action === 'sync_bedtime_dwm') {
          state.alarm.dwm_tint_active = body.active;
          if (body.mark_water_date) state.alarm.last_bedtime_water_date = body.mark_water_date;
        } else if (body.action === 'toggle_ceiling_cord') {
          state.alarm.tonight_override_bright = body.override_bright;
          state.alarm.override_date = body.override_bright ? today() : '';
          state.alarm.dwm_tint_active = body.override_bright ? false : state.alarm.enabled;
        }
        return [200, roofDoc({ zero_write: false, bedtime_alarm: state.alarm })];
      });
    },
  });
  await roofStarted(opened.page);
  const posts = (action) => roofSeen.bodies.filter((b) => b.action === action);
  const offers = () => somaticSeen.bodies.filter((b) => b.op === 'offer');
  return { ...opened, posts, offers, state };
}

const dimmed = (page) => page.evaluate(() => ({
  state: window.VelkinRoofMicroscale.getState().bedtimeDimActive,
  attr: VelkinKit.$('v05RoomLiveStage').getAttribute('data-v05-bedtime-dim'),
  caption: !!VelkinKit.$('v05BedtimeCaption') && !VelkinKit.$('v05BedtimeCaption').hidden,
}));

test('a 23:30 bedtime dims the room from 23:30 to 04:29, with its caption', async () => {
  const { page, errors, close } = await bedtimeRoom(new Date('2026-12-14T15:00:00+08:00'), { enabled: true, bedtime_hhmm: '23:30' });
  try {
    await page.waitForFunction(() => VelkinKit.$('v05RoofClockLabel').textContent === '熄灯 23:30');
    const rows = [['23:29', false], ['23:30', true], ['02:00', true], ['04:29', true], ['04:30', false], ['12:00', false]];
    for (const [hhmm, expected] of rows) {
      const day = hhmm < '12:00' ? '2026-12-15' : '2026-12-14';
      await page.clock.setFixedTime(new Date(day + 'T' + hhmm + ':00+08:00'));
      await page.evaluate(() => window.VelkinRoofMicroscale.previewLightingForAudit());
      assert.deepEqual(await dimmed(page), { state: expected, attr: expected ? '1' : null, caption: expected }, hhmm);
    }
    assert.equal(await page.evaluate(() => VelkinKit.$('v05BedtimeCaption').textContent),
      '已按约定熄了顶灯，留了桌角小灯与温水（点拉绳可恢复全亮）拉绳恢复全亮');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the first dimming syncs the window once with today\'s water date and offers warm water; redraws send nothing; past midnight once more', async () => {
  const { page, errors, close, posts, offers } = await bedtimeRoom(new Date('2026-12-14T23:40:00+08:00'), { enabled: true, bedtime_hhmm: '23:30' });
  try {
    await page.waitForFunction(() => window.VelkinRoofMicroscale.getState().bedtimeDimActive === true);
    const settle = (n) => until('sync ' + n + ' and its offer', () => posts('sync_bedtime_dwm').length >= n && offers().length >= n);
    await settle(1);
    assert.deepEqual(posts('sync_bedtime_dwm'), [{ action: 'sync_bedtime_dwm', active: true, mark_water_date: '2026-12-14' }]);
    assert.deepEqual(offers(), [{ op: 'offer', slot: 'drink', kind: 'warm_water', position: 'desk_side' }]);
    await page.clock.runFor(31000);
    await page.evaluate(() => window.VelkinRoofMicroscale.previewLightingForAudit());
    assert.equal(posts('sync_bedtime_dwm').length, 1, 'later redraws and ticks send nothing');
    // past midnight: jumped to, as a sleeping machine wakes (every timer due fires once); running
    // each tick and frame of half an hour takes the page most of a minute
    await page.clock.fastForward(30 * 60 * 1000);
    await settle(2);
    assert.deepEqual(posts('sync_bedtime_dwm').map((b) => b.mark_water_date), ['2026-12-14', '2026-12-15']);
    assert.equal(offers().length, 2);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the cord keeps tonight bright until the local date changes', async () => {
  const { page, errors, close, posts } = await bedtimeRoom(new Date('2026-12-14T23:40:00+08:00'), { enabled: true, bedtime_hhmm: '23:30' });
  try {
    await page.waitForFunction(() => window.VelkinRoofMicroscale.getState().bedtimeDimActive === true);
    await page.click('#v05BedtimeCaption button');
    await toastIs(page, '拉亮了屋顶灯，今晚先保持全亮');
    assert.deepEqual(posts('toggle_ceiling_cord'), [{ action: 'toggle_ceiling_cord', override_bright: true }]);
    assert.deepEqual(await dimmed(page), { state: false, attr: null, caption: false });
    await page.clock.runFor(15000);
    assert.equal((await dimmed(page)).state, false);
    await page.clock.fastForward(25 * 60 * 1000);
    await page.waitForFunction(() => window.VelkinRoofMicroscale.getState().bedtimeDimActive === true);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('a refused cord or clock change keeps the alarm as it was and says why', async () => {
  const { page, errors, close, posts } = await bedtimeRoom(new Date('2026-12-14T20:00:00+08:00'), { enabled: true, bedtime_hhmm: '23:30' }, { refuse: true });
  try {
    await page.waitForFunction(() => VelkinKit.$('v05RoofClockLabel').textContent === '熄灯 23:30');
    await page.click('#v05RoofClock .v05-roof-clock-face');
    await page.waitForFunction(() => VelkinKit.$('v05BedtimeClockDrawer') && !VelkinKit.$('v05BedtimeClockDrawer').hidden);
    const badge = () => page.evaluate(() => VelkinKit.$('v05BedtimeClockDrawer').querySelector('.v05-roof-badge').textContent);
    assert.equal(await badge(), '已约定 23:30 柔暗顶灯');
    const cases = [
      ['clock preset', () => page.click('#v05BedtimeClockDrawer button:text-is("00:00")'), 'set_bedtime_alarm'],
      ['clock off', () => page.click('#v05BedtimeClockDrawer button:text-is("关闭")'), 'set_bedtime_alarm'],
      ['cord', () => page.click('#v05RoofCord'), 'toggle_ceiling_cord'],
    ];
    for (const [name, act, action] of cases) {
      const before = posts(action).length;
      await page.evaluate(() => { VelkinKit.$('toastPill').textContent = ''; });
      await act();
      await toastIs(page, '操作失败：仅限本机操作');
      assert.equal(posts(action).length, before + 1, name);
      assert.equal(await badge(), '已约定 23:30 柔暗顶灯', name);
      assert.equal(await page.evaluate(() => VelkinKit.$('v05RoofClockLabel').textContent), '熄灯 23:30', name);
    }
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});
