// Nothing fixed sits over a control at 1180×830 on the stand-in's lived-in town: on the home page
// (stage, with the mini bar open, and classic), the talk page, the town, the album and the
// settings; the stage's top bar sticks flush and the work column's rounded corner is drawn.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { errorText, pixelsIn, useBrowserAndDesktop } from './harness.mjs';
import { openAt, roomDrawn } from './page-layout-common.mjs';

const env = useBrowserAndDesktop({ backend: true });

// ---- what is fixed on the page ----

// Steps the page through its whole scroll; at every step no visible control of the page lies
// under a fixed element (the scroll shortcuts count as shown). Gives the overlaps found.
function fixedOverControls() {
  const main = document.getElementById('main');
  const visible = (el) => {
    const cs = getComputedStyle(el);
    return cs.display !== 'none' && cs.visibility !== 'hidden' && el.getClientRects().length > 0;
  };
  // notifications that come and go (a toast, the knock card) and effects that take no clicks
  const passing = ['toastPill', 'v07ProactiveCard', 'ambientFxCanvas'];
  const fixed = [...document.querySelectorAll('body *')].filter((el) => getComputedStyle(el).position === 'fixed'
    && !passing.includes(el.id) && visible(el) && (el.id === 'viewEnds' || getComputedStyle(el).opacity !== '0'));
  const controls = [...main.querySelectorAll('button, a[href], input, select, textarea, [role="button"], [tabindex="0"]')]
    .filter((el) => !fixed.some((f) => f.contains(el)));
  const cut = (a, b) => a.left < b.right - 1 && b.left < a.right - 1 && a.top < b.bottom - 1 && b.top < a.bottom - 1;
  const view = main.getBoundingClientRect();
  const found = new Set();
  const end = main.scrollHeight - main.clientHeight;
  for (let y = 0; ; y = Math.min(end, y + 40)) {
    main.scrollTop = y;
    const boxes = fixed.map((f) => [f, f.getBoundingClientRect()]);
    for (const c of controls) {
      const r = c.getBoundingClientRect();
      if (!r.width || !r.height || r.bottom <= view.top || r.top >= view.bottom || !visible(c)) continue;
      const shown = { left: r.left, right: r.right, top: Math.max(r.top, view.top), bottom: Math.min(r.bottom, view.bottom) };
      for (const [f, b] of boxes) if (cut(shown, b)) found.add((f.id || f.className) + ' over ' + (c.id || c.textContent.trim().slice(0, 20) || c.tagName));
    }
    if (y >= end) break;
  }
  main.scrollTop = 0;
  return [...found];
}

test('nothing fixed sits over a control at 1180×830, the top bar sticks flush and the corner is drawn', async () => {
  const { page, errors, close } = await openAt(env);
  try {
    await roomDrawn(page, env);
    const views = [
      // [name, how to get there from the one before]
      ['总览 (stage, the mini bar open)', () => page.click('#btnV05MiniBar')],
      ['总览 (classic)', () => page.evaluate(() => { VelkinKit.$('btnToggleClassicHomeView').click(); chooseHerCategory('all', false); })],
      ['对话', () => page.evaluate(() => navGo('talk', 'nav'))],
      ['街区', () => page.evaluate(() => navGo('world:map', 'nav'))],
      ['相册与共读', () => page.evaluate(() => navGo('world:media', 'nav'))],
      ['环境与诊断', () => page.evaluate(() => navGo('settings:env', 'nav'))],
    ];
    for (const [name, go] of views) {
      await go();
      await page.clock.runFor(1000);
      assert.deepEqual(await page.evaluate(fixedOverControls), [], name);
      if (name.startsWith('总览 (stage')) {
        await page.evaluate(() => { VelkinKit.$('main').scrollTop = 600; });
        assert.equal(await page.evaluate(() => Math.round(VelkinKit.$('v05StageTopbar').getBoundingClientRect().top - VelkinKit.$('main').getBoundingClientRect().top)), 0,
          'the top bar sticks flush to the top');
        // the work column's rounded corner at the bottom left shows the side column's colour
        const corner = await page.evaluate(() => {
          const m = VelkinKit.$('main').getBoundingClientRect();
          return { left: m.left, top: m.bottom - 20, right: m.left + 20, bottom: m.bottom };
        });
        const [pixels] = await pixelsIn(page, await page.screenshot(), [corner]);
        assert.ok(pixels.every(([r, g, b]) => r + g + b > 0), 'no blank pixel in the corner');
        await page.evaluate(() => { VelkinKit.$('main').scrollTop = 0; });
      }
    }
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});
