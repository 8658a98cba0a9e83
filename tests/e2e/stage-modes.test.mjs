// The stage modes around the home page's room, in a real browser: the local four-season preview
// (kept for the session, never sent), the live term-day mark, the room/classic switch and the
// mapped drawers, the light-sketch corkboard and a night card's colours, the world workshop with
// the stand-in editor and its failures, and the mini bar's close button.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { errorText, openPage, postedBodies, recordRequests, stageModeFirst, stopPoll, until, useBrowserAndDesktop } from './harness.mjs';

const env = useBrowserAndDesktop({ backend: true });

// An online autumn stage; `term` replaces the season pulse's solar term.
function autumnStage(term = {}) {
  return {
    ok: true,
    online: true,
    stage: {
      location: { place_label: '家里', pose_cn: '坐下' },
      lighting: { mode: 'daylight', clock_hhmm: '15:10' },
      weather: { weather: 'cloudy', season: 'autumn', window_label: '半开' },
      season_solar: { season: 'autumn', solar_term: { term_name_cn: '霜降', is_term_day: false, ...term } },
      hotspots: { desk: { status: '桌面整洁' } },
    },
  };
}

async function fakeStage(page, reply) {
  await page.route((url) => url.pathname === '/api/v05-stage/snapshot',
    (route) => route.fulfill({ status: 200, contentType: 'application/json; charset=utf-8', body: JSON.stringify(reply()) }));
}

async function openRoom({ setup, homeMode } = {}) {
  return openPage(env.browser, env.desktop, {
    homeMode,
    setup: async (page) => {
      if (homeMode === undefined) await stageModeFirst(page);
      if (setup) await setup(page);
    },
  });
}

const textOf = (page, id) => page.evaluate((i) => document.getElementById(i).textContent, id);
const shownLayers = (page) => page.evaluate(() => ['Spring', 'Summer', 'Autumn', 'Winter']
  .filter((s) => document.getElementById('v05SeasonLayer' + s).style.display !== 'none'));

test('a winter preview during a live autumn redraws the room only, lasts the session and never reaches the server', async () => {
  let teaserReads = [];
  const { page, errors, close } = await openRoom({ setup: (p) => {
    teaserReads = recordRequests(p, '/api/evidence');
    return fakeStage(p, () => autumnStage());
  } });
  try {
    await page.waitForFunction(() => VelkinKit.$('v05SolarTermBadge').textContent === '秋意 · 霜降');
    assert.deepEqual(await shownLayers(page), ['Autumn']);
    // The home page's own start-up reads (the resume card's memory teaser the last) end first.
    await until('the teaser\'s read', () => teaserReads.length > 0);
    await page.waitForFunction(() => VelkinKit.jgetInFlight.size === 0);
    // A poll asked for at start (its overview and town reads) may land in the window on a slow machine.
    await stopPoll(page);
    const requests = [];
    // The page's own timers run on the real clock here (the room's 15 s poll, the window's 12 s
    // state read, the talk panel's history on a redraw), and a loaded machine lets them land in
    // the window: their plain reads are not the preview's. What would carry the preview is a
    // write, or a read that names a season.
    page.on('request', (r) => {
      const url = new URL(r.url());
      if (url.pathname.startsWith('/api/') && (r.method() !== 'GET' || /season|winter|preview/i.test(url.pathname + url.search))) {
        requests.push(r.method() + ' ' + r.url());
      }
    });
    await page.click('#v05SeasonPreviewBar [data-v05-season-preview="winter"]');
    assert.equal(await textOf(page, 'v05SolarTermBadge'), '冬景 · 冬至（预览）');
    assert.equal(await textOf(page, 'v05SeasonPreviewNotice'),
      '当前为本地四季预览（冬景）· 仅切换画面、微音与试拍明信片，未改动后台真实节气与世界存档（实况：秋意 · 霜降）');
    assert.equal(await page.evaluate(() => VelkinKit.$('v05SeasonPreviewNotice').hidden), false);
    assert.deepEqual(await shownLayers(page), ['Winter']);
    assert.equal(await page.evaluate(() => VelkinKit.$('v05SeasonPreviewBar').getAttribute('data-season')), 'winter');
    assert.equal(await page.evaluate(() => VelkinKit.$('v05SeasonSkyRect').getAttribute('fill')), 'url(#v05SkyGradWinter)');
    assert.equal(await page.evaluate(() => document.querySelector('[data-v05-season-preview="winter"]').getAttribute('aria-pressed')), 'true');
    assert.deepEqual(await page.evaluate(() => window.v05GetSeasonPreviewState()), {
      mode: 'winter', isPreview: true, effectiveSeason: 'winter', solarTermName: '冬至', liveSeason: 'autumn', liveTermName: '霜降' });
    await new Promise((resolve) => setTimeout(resolve, 400));
    assert.deepEqual(requests, [], 'the preview sends nothing');

    await page.reload();
    await page.waitForFunction(() => VelkinKit.$('v05SolarTermBadge')?.textContent === '冬景 · 冬至（预览）');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
  const fresh = await openRoom({ setup: (p) => fakeStage(p, () => autumnStage()) });
  try {
    await fresh.page.waitForFunction(() => VelkinKit.$('v05SolarTermBadge').textContent === '秋意 · 霜降');
    assert.equal(await fresh.page.evaluate(() => VelkinKit.$('v05SeasonPreviewNotice').hidden), true, 'a new session starts live');
  } finally {
    await fresh.close();
  }
});

test('the live term day is marked, and a preview marks itself instead', async () => {
  const { page, errors, close } = await openRoom({ setup: (p) => fakeStage(p, () => autumnStage({ term_name_cn: '立冬', is_term_day: true })) });
  try {
    await page.waitForFunction(() => VelkinKit.$('v05SolarTermBadge').textContent === '秋意 · 立冬（今日交节）');
    await page.click('#v05SeasonPreviewBar [data-v05-season-preview="autumn"]');
    assert.equal(await textOf(page, 'v05SolarTermBadge'), '秋意 · 秋分（预览）');
    await page.click('#v05SeasonPreviewBar [data-v05-season-preview="live"]');
    assert.equal(await textOf(page, 'v05SolarTermBadge'), '秋意 · 立冬（今日交节）');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the home page starts on the room, the toggle is saved, and a mapped drawer switches to the classic list for good', async () => {
  const { page, errors, close } = await openRoom({ homeMode: null });
  try {
    const mode = () => page.evaluate(() => [VelkinKit.$('page-her').className.match(/v05-(stage|classic)-mode/g).join(' '),
      localStorage.getItem('velkin_home_mode'), VelkinKit.$('btnToggleClassicHomeView').textContent]);
    assert.deepEqual(await mode(), ['v05-stage-mode', null, '经典列表']);
    await page.click('#btnToggleClassicHomeView');
    assert.deepEqual(await mode(), ['v05-classic-mode', 'classic', '房间画布']);
    assert.equal(await page.evaluate(() => VelkinKit.$('btnToggleClassicHomeView').getAttribute('aria-pressed')), 'true');
    await page.reload();
    await page.waitForFunction(() => document.documentElement.classList.contains('page-started'));
    assert.deepEqual(await mode(), ['v05-classic-mode', 'classic', '房间画布']);
    await page.click('#btnToggleClassicHomeView');
    assert.deepEqual(await mode(), ['v05-stage-mode', 'stage', '经典列表']);

    await page.evaluate(() => window.v05OpenMappedDrawer('homeOutingDrawer'));
    assert.deepEqual(await mode(), ['v05-classic-mode', 'classic', '房间画布']);
    assert.equal(await page.evaluate(() => VelkinKit.$('homeOutingDrawer').classList.contains('open')), true);
    // An unknown drawer opens nothing but the classic list all the same.
    await page.click('#btnToggleClassicHomeView');
    await page.evaluate(() => window.v05OpenMappedDrawer('noSuchDrawer'));
    assert.deepEqual(await mode(), ['v05-classic-mode', 'classic', '房间画布']);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the corkboard keeps six pins, an unreadable board restarts with the new pin, and a night card is drawn dark', async () => {
  const { page, errors, close } = await openRoom();
  try {
    const result = await page.evaluate(() => {
      const sketch = window.VelkinLightSketch;
      const returned = [];
      for (let i = 1; i <= 7; i += 1) {
        const r = sketch.pinSketchToCorkboard({ title: '卡' + i, season: 'fall', weather: 'clear' });
        returned.push(r.returnedToAlbum ? r.returnedToAlbum.title : null);
      }
      const held = sketch.loadCorkboardPins().map((p) => p.title);
      const fallSeason = sketch.loadCorkboardPins()[0].season;
      localStorage.setItem('velkin.v05.corkboardPins', '{not json');
      const restarted = sketch.pinSketchToCorkboard({ title: '新卡' });
      return { returned, held, restarted: restarted.pinned.map((p) => p.title), gone: restarted.returnedToAlbum,
        fallSeason,
        monthSeason: ['winter', 'winter', 'spring', 'spring', 'spring', 'summer', 'summer', 'summer', 'autumn', 'autumn', 'autumn', 'winter'][new Date().getMonth()],
        sizes: [sketch.WIDTH, sketch.HEIGHT, sketch.MAX_CORKBOARD_PINS] };
    });
    assert.deepEqual(result.returned, [null, null, null, null, null, null, '卡1']);
    assert.deepEqual(result.held, ['卡2', '卡3', '卡4', '卡5', '卡6', '卡7']);
    assert.deepEqual(result.restarted, ['新卡']);
    assert.equal(result.gone, null);
    assert.deepEqual(result.sizes, [480, 320, 6]);
    assert.equal(result.fallSeason, result.monthSeason, 'a season of fall is not a season word: the month\'s season is used');

    // A night_rain card on the paper and in the pane: dark blues, where a day card is light.
    const pixels = await page.evaluate(async () => {
      const sample = async (weather) => {
        const img = new Image();
        img.src = window.VelkinLightSketch.renderLightSketchDataURL({ weather, season: 'autumn' });
        await img.decode();
        const canvas = document.createElement('canvas');
        canvas.width = 480;
        canvas.height = 320;
        const ctx = canvas.getContext('2d');
        ctx.drawImage(img, 0, 0);
        return [[6, 6], [100, 150]].map(([x, y]) => Array.from(ctx.getImageData(x, y, 1, 1).data));
      };
      return { night: await sample('night_rain'), day: await sample('clear') };
    });
    for (const [r, g, b] of pixels.night) assert.ok(r < 70 && g < 80 && b < 110 && b > r, 'a night blue: ' + [r, g, b]);
    for (const [r, g, b] of pixels.day) assert.ok(r > 180 && g > 150, 'a light day tone: ' + [r, g, b]);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the workshop embeds the stand-in editor, and tells why it could not', async () => {
  const { page, errors, close } = await openRoom();
  try {
    await page.click('#btnV05OpenWorkshop');
    assert.equal(await page.evaluate(() => VelkinKit.$('v05WorkshopModal').classList.contains('open')), true);
    await page.waitForFunction(() => VelkinKit.$('v05WorkshopStatus').textContent === '已嵌入造世界工作台（关窗即自动刷新画布）');
    const src = await page.evaluate(() => VelkinKit.$('v05WorkshopFrame').getAttribute('data-loaded-url'));
    assert.match(src, /^http:\/\/127\.0\.0\.1:\d+/);
    const frame = await until('the editor frame', () => page.frames().find((f) => f.url().startsWith(src)));
    await frame.waitForLoadState('load');
    assert.ok((await frame.content()).length > 0);
    await page.click('#btnV05CloseWorkshop');
    assert.equal(await page.evaluate(() => VelkinKit.$('v05WorkshopModal').hidden), true);

    const failures = [
      [(route) => route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ ok: false, reason: '<b>端口被占用</b>' }) }), '<b>端口被占用</b>'],
      [(route) => route.fulfill({ status: 200, contentType: 'application/json', body: '{"ok":true}' }), '世界编辑器暂未启动'],
      [(route) => route.abort('connectionrefused'), /^启动失败：/],
    ];
    for (const [answer, status] of failures) {
      await page.unroute('**/api/v05/world-editor/open');
      await page.route('**/api/v05/world-editor/open', answer);
      await page.click('#btnV05OpenWorkshop');
      await page.waitForFunction(() => VelkinKit.$('v05WorkshopStatus').textContent !== '正在启动造世界工坊…');
      const shown = await textOf(page, 'v05WorkshopStatus');
      if (status instanceof RegExp) assert.match(shown, status);
      else assert.equal(shown, status);
      await page.click('#btnV05CloseWorkshop');
    }
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the mini bar shows the room, its corner button switches the strip and closing it brings the window back', async () => {
  const { page, errors, close } = await openRoom({ setup: (p) => fakeStage(p, () => autumnStage()) });
  try {
    const posts = recordRequests(page, '/api/v05-stage/mini-companion');
    await page.click('#btnV05MiniBar');
    await page.waitForFunction(() => VelkinKit.$('v05MiniMainTxt').textContent === '桌面整洁');
    assert.equal(await textOf(page, 'v05MiniSubTxt'), '坐下 · 半开');
    // 280 × 64 at the right end of the sticky top bar, over none of its buttons
    const box = await page.evaluate(() => {
      const r = VelkinKit.$('v05MiniCompanionBar').getBoundingClientRect();
      const bar = VelkinKit.$('v05StageTopbar').getBoundingClientRect();
      const covered = [...document.querySelectorAll('#v05StageTopbar button')].filter((b) => !VelkinKit.$('v05MiniCompanionBar').contains(b)).filter((b) => {
        const q = b.getBoundingClientRect();
        return q.left < r.right && r.left < q.right && q.top < r.bottom && r.top < q.bottom;
      });
      return [r.width, r.height, r.right <= bar.right && r.bottom <= bar.bottom && r.top >= bar.top, covered.length];
    });
    assert.deepEqual(box, [280, 64, true, 0]);
    await page.click('#btnV05MiniCornerWin');
    await page.waitForFunction(() => VelkinKit.$('btnV05MiniCornerWin').textContent === '还原窗口');
    await page.click('#btnV05MiniClose');
    await until('the close post', () => postedBodies(posts).length === 2);
    assert.deepEqual(postedBodies(posts), [{ active: true }, { active: false }]);
    assert.equal(await page.evaluate(() => VelkinKit.$('v05MiniCompanionBar').hidden), true);
    assert.equal(await page.evaluate(() => VelkinKit.$('btnV05MiniBar').classList.contains('active')), false);
    await page.waitForFunction(() => VelkinKit.$('btnV05MiniCornerWin').textContent === '贴边小窗');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});
