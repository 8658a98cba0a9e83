// The talk page's presence strip from the stand-in's presence card, and the home page's day story
// (its moments, reasons, latest line and jumps), in a real browser in the zone Asia/Shanghai.
// The day-story route is answered in the browser where a test needs a story of its own.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { errorText, liveJson, openInstalledHome, standInWorld, standIns, textsOnceThey, until, useBrowserAndDesktop } from './harness.mjs';

const env = useBrowserAndDesktop({ backend: true });

const at = (hour, minute) => `2026-03-01T${String(hour).padStart(2, '0')}:${String(minute).padStart(2, '0')}:00+08:00`;

async function openHome(dayStory, setup, options) {
  const routes = dayStory ? { '/api/v07/day-story': () => dayStory.reply } : {};
  return openInstalledHome(env.browser, env.desktop, routes, async (page) => {
    await page.addInitScript(...standIns(['loadV07V02Deep', 'loadV07WorkbenchCurio', 'loadV07LongCompanionship']));
    if (setup) await setup(page);
  }, options);
}

test('presence: the strip shows the stand-in\'s place, posture and hands', async () => {
  const { page, errors, close } = await openHome(null);
  try {
    const card = await until('the day service', async () => {
      const reply = await page.evaluate(() => VelkinKit.jget('/api/v07/talk-presence').catch(() => null));
      return reply && reply.availability !== 'OFFLINE' && reply.place_name ? reply : null;
    });
    const { pose } = standInWorld(env.desktop).position;
    assert.equal(card.posture, pose);
    const poseCN = { seated: '坐下', standing: '站立', lying: '躺下' }[pose];
    await page.click('#nav > .nav-btn[data-nav="talk"]');
    await page.evaluate(() => loadTalkCompanionContext(true));
    // the bar's pills are painted by the talk page's own load and by the day story's
    const pills = [card.place_name + ' · ' + poseCN + ' · 在场可聊', '手边：' + card.hand_summary, '刚才：因为' + card.latest_because_tag];
    assert.deepEqual(await textsOnceThey(page, ['talkLocPoseText', 'talkSomaticHandsPill', 'talkBecausePill'], pills), pills);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('day story: twelve of twenty moments, one "因为：", the latest line and the empty pill filled', async () => {
  const moments = Array.from({ length: 20 }, (_, i) => ({ summary: '片刻' + i, location_name: '海堤', at: at(8, i) }));
  moments[0] = { summary: '翻完了诗集', location_name: '窗边', because_tag: '因为：雨声正好', at: '2026-03-01T01:05:00Z', kind: 'reading' };
  moments[1] = { title: '<b>不是标签</b>', rationale: '刚才：想起你', category: 'palette' };
  const story = { reply: [200, { ok: true, supported: true, story_items: [], data: { items: moments } }] };
  // The page's clock stands still: the home page's own loads on its timers (the room display's
  // footprints among them) would draw their story over the test's.
  const { page, errors, close, seen } = await openHome(story, undefined, { clock: new Date(at(10, 0)) });
  try {
    await page.evaluate(() => VelkinKit.$('talkBecausePill').hidden = true);
    await page.evaluate(() => loadV07DayStory(true));
    const rows = await page.$$eval('#herDayStoryList .day-moment', (els) => els.map((el) => el.textContent));
    assert.equal(rows.length, 12);
    assert.equal(rows[0], '09:05翻完了诗集窗边因为：雨声正好 → 共读书页');
    assert.equal(rows[1], '今日<b>不是标签</b>因为：想起你 → 试色板');
    assert.equal(await page.evaluate(() => VelkinKit.$('herDayStoryLatestSub').textContent), '翻完了诗集 · 因为雨声正好');
    assert.equal(await page.evaluate(() => VelkinKit.$('talkBecausePill').textContent), '刚才：因为雨声正好');
    assert.equal(await page.evaluate(() => VelkinKit.$('talkBecausePill').dataset.target), 'reading');

    // Opening the section by hand reads it again, at once.
    const before = seen['/api/v07/day-story'].count;
    await page.click('#herDayStoryTile');
    await until('the forced read', () => seen['/api/v07/day-story'].count > before);
    assert.equal(await page.evaluate(() => VelkinKit.$('herDayStorySection').classList.contains('open')), true);

    // No moments anywhere: the empty text with the companion's pronoun.
    story.reply = [200, { ok: true, story_items: [] }];
    await page.route((url) => url.pathname === '/api/v07/room-display', (route) => route.fulfill({ status: 404, body: '{}' }));
    // The page shares a read still in flight; wait until the home page's own room-display read,
    // begun before the route was set, has ended and reads meet the 404.
    await until('the room display answers 404', () => page.evaluate(() => VelkinKit.jget('/api/v07/room-display').then(() => false, () => true)));
    await page.evaluate(() => { VelkinKit.Ident.pronoun = '她'; return loadV07DayStory(true); });
    assert.equal(await page.evaluate(() => VelkinKit.$('herDayStoryList').textContent),
      '今天还没有新的行动节点；当她在屋里翻书、去街上散步或摆弄手作时，这里会按时间记下因果故事轴。');
    assert.equal(await page.evaluate(() => VelkinKit.$('herDayStoryLatestSub').textContent), '按时间串联今天的起居去向与背后的小念头');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('day story: a reply with only story_items shows those, not the room display\'s footprints', async () => {
  const story = { reply: [200, { ok: true, story_items: [{ summary: '泡了一壶麦茶', at: at(15, 30) }] }] };
  const { page, errors, close } = await openHome(story, (p) => p.route((url) => url.pathname === '/api/v07/room-display',
    (route) => route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ ok: true, day_footprints: [{ summary: '足迹' }] }) })));
  try {
    await page.evaluate(() => loadV07DayStory(true));
    assert.deepEqual(await page.$$eval('#herDayStoryList .day-moment-text', (els) => els.map((el) => el.textContent)), ['泡了一壶麦茶']);
    assert.equal(await page.evaluate(() => VelkinKit.$('herDayStoryLatestSub').textContent), '共 1 段日常轨迹 · 最新：泡了一壶麦茶');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('day story: a moment\'s chip jumps to its surface', async () => {
  const { page, errors, close } = await openHome({ reply: [200, { ok: true, items: [] }] }, (p) => p.addInitScript(() => {
    document.addEventListener('DOMContentLoaded', () => {
      const home = document.getElementById('page-her');
      if (!home) return;  // a frame of the page
      const drawer = document.createElement('div');
      drawer.id = 'homeV02CrossmodalDrawer';
      drawer.className = 'fold-box';
      home.append(drawer);
    });
  }));
  try {
    const jump = (target) => page.evaluate(async (t) => {
      jumpFromStoryTarget(t);
      await new Promise((resolve) => setTimeout(resolve, 150));
      const open = (id) => !!(VelkinKit.$(id) && VelkinKit.$(id).classList.contains('open'));
      const chip = document.querySelector('#herCategoryFilterBar [aria-pressed="true"]');
      return { page: VelkinKit.pageView.curPage, sec: VelkinKit.pageView.curPage === 'world' ? VelkinKit.pageView.curWorldSec : '', cat: chip && chip.getAttribute('data-her-cat'),
        palette: open('homeV02CrossmodalDrawer'), curio: open('homeCurioTrioDrawer'), story: open('herDayStorySection') };
    }, target);
    const cases = [
      ['reading', { page: 'world', sec: 'media' }],
      ['a_book_page', { page: 'world', sec: 'media' }],
      ['album', { page: 'world', sec: 'media' }],
      ['world', { page: 'world', sec: 'map' }],
      ['palette_swatch', { page: 'her', palette: true, story: false }],
      ['workbench', { page: 'her', cat: 'companion', curio: true }],
      ['desk', { page: 'her', story: false }],
      ['story', { page: 'her', story: true }],
      ['https://example.com/', { page: 'her', story: true }],
    ];
    for (const [target, expected] of cases) {
      await page.evaluate(() => closeFoldBoxes(['herDayStorySection', 'homeV02CrossmodalDrawer', 'homeCurioTrioDrawer']));
      const got = await jump(target);
      for (const [key, value] of Object.entries(expected)) assert.equal(got[key], value, target + ': ' + key);
    }
    assert.ok((await page.evaluate(() => window.__calls.map((c) => c.name))).includes('loadV07V02Deep'));
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});
