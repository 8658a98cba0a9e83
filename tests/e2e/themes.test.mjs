// Themes in a real browser: resolution from storage before the first paint, switching (switch,
// cycle, cards) with the labels, the window-theme reports in order, and the fallbacks when view
// transitions are missing, throw or never finish.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { errorText, openPageQuickStart, pauseClockAhead, until, useBrowserAndDesktop } from './harness.mjs';

const env = useBrowserAndDesktop();

const openQuick = (options) => openPageQuickStart(env.browser, env.desktop, options);

// Serves the page with a probe at the start of the body, which records the theme attributes as
// they are before any of the body is drawn; a test may add markup of later features to a slot.
function probeFirstPaint(page, desktop, extraMarkup = {}) {
  return page.route((url) => url.origin === desktop.origin && url.pathname === '/', async (route) => {
    const response = await route.fetch();
    let body = (await response.text()).replace('<body class="side-nav">',
      '<body class="side-nav"><script>window.__firstPaint = [document.documentElement.dataset.theme, document.documentElement.dataset.mode];</script>');
    for (const [anchor, markup] of Object.entries(extraMarkup)) body = body.replace(anchor, anchor + markup);
    await route.fulfill({ response, body });
  });
}

function themeState(page) {
  return page.evaluate(() => ({
    theme: document.documentElement.dataset.theme,
    mode: document.documentElement.dataset.mode,
    firstPaint: window.__firstPaint,
    stored: ['velkin.themeId', 'velkin.theme', 'velkin.lastLightTheme', 'velkin.lastDarkTheme'].map((k) => localStorage.getItem(k)),
  }));
}

test('the stored theme is resolved before the first paint, with dark for anything unknown', async () => {
  const { page, errors, close } = await openQuick({
    query: '?probe=1', setup: (p) => probeFirstPaint(p, env.desktop),
  });
  try {
    const cases = [
      ['empty storage', {}, 'dark'],
      ['a stored id', { 'velkin.themeId': 'ocean' }, 'ocean'],
      ['the older light key with the last light theme', { 'velkin.theme': 'light', 'velkin.lastLightTheme': 'sakura' }, 'sakura'],
      ['an unknown id falls back on the mode', { 'velkin.themeId': 'neon', 'velkin.theme': 'light' }, 'light'],
      ['a last theme of the other mode is ignored', { 'velkin.theme': 'light', 'velkin.lastLightTheme': 'midnight' }, 'light'],
      ['a garbled mode asks for dark', { 'velkin.theme': 'LIGHT!', 'velkin.lastDarkTheme': 'latte' }, 'latte'],
      ['markup in a stored value is only a value', { 'velkin.themeId': '<img src=x onerror=alert(1)>' }, 'dark'],
    ];
    for (const [name, stored, want] of cases) {
      await page.evaluate((values) => {
        localStorage.clear();
        for (const [k, v] of Object.entries(values)) localStorage.setItem(k, v);
      }, stored);
      await page.reload({ waitUntil: 'load' });
      await page.waitForFunction(() => document.documentElement.classList.contains('page-started'));
      const state = await themeState(page);
      const mode = ['light', 'sakura', 'ocean'].includes(want) ? 'light' : 'dark';
      assert.deepEqual(state.firstPaint, [want, mode], name + ': first paint');
      assert.deepEqual([state.theme, state.mode], [want, mode], name);
      assert.deepEqual(state.stored.slice(0, 2), [want, mode], name + ': the applied theme is stored');
      assert.equal(state.stored[mode === 'light' ? 2 : 3], want, name + ': the last theme of its mode');
    }
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }

  // Storage that throws leaves the dark theme, without an error.
  const locked = await openQuick({
    setup: (p) => p.addInitScript(() => {
      Object.defineProperty(window, 'localStorage', { get() { throw new Error('storage denied'); } });
    }),
  });
  try {
    assert.deepEqual(await locked.page.evaluate(() => [document.documentElement.dataset.theme, document.documentElement.dataset.mode]), ['dark', 'dark']);
    assert.deepEqual(locked.errors, [], errorText(locked.errors));
  } finally {
    await locked.close();
  }
});

test('the switch, the cycle, the cards and the install palette apply themes and label them', async () => {
  // The settings page's own switch, label and six cards, and a switch made of a checkbox.
  const markup = {
    '<div id="ssec-identity" class="set-sec on" data-ssec-pane="identity">': '<label id="swThemeBox"><input type="checkbox"></label>',
    '<section id="page-install" class="page">': '<img id="instSetupLogoImg" alt=""><button data-inst-pal="ocean"></button>',
  };
  const { page, errors, close } = await openQuick({
    query: '?probe=1', setup: (p) => probeFirstPaint(p, env.desktop, markup),
  });
  try {
    const ui = () => page.evaluate(() => ({
      theme: document.documentElement.dataset.theme,
      switchOn: VelkinKit.$('swTheme').classList.contains('on'),
      label: VelkinKit.$('curThemeLabel').textContent,
      title: VelkinKit.$('btnTheme').title,
      picked: [...document.querySelectorAll('[data-theme-pick].on, [data-inst-pal].on')].map((e) => e.getAttribute('data-theme-pick') || e.getAttribute('data-inst-pal')),
      installLogo: VelkinKit.$('instSetupLogoImg').getAttribute('src'),
      cardLogo: [...document.querySelectorAll('#companionCard .cc-logo')].find((img) => getComputedStyle(img).display !== 'none').getAttribute('src'),
      toast: VelkinKit.$('toastPill').textContent,
    }));
    const settle = (id) => page.waitForFunction((want) => document.documentElement.dataset.theme === want
      && !document.documentElement.classList.contains('theme-ripple'), id);

    await page.evaluate(() => { localStorage.removeItem('velkin.lastLightTheme'); setThemeCore('midnight'); });
    await page.evaluate(() => navGo('settings:identity', 'nav'));
    await page.click('#swTheme');
    await settle('light');
    assert.deepEqual(await ui(), {
      theme: 'light', switchOn: true, label: '当前：柔雾海岸（浅色）', title: '切换外观主题（当前：柔雾海岸，点击轮换 6 款主题）',
      picked: ['light'], installLogo: '/logo.png', cardLogo: '/logo-dark.png', toast: '✓已切换外观：柔雾海岸',
    });
    await page.click('#swTheme');
    await settle('midnight');
    assert.deepEqual((await ui()).switchOn, false);

    await page.click('[data-theme-pick="sakura"]');
    await settle('sakura');
    assert.deepEqual((await ui()).picked, ['sakura']);
    await page.click('#swTheme');
    await settle('midnight');
    await page.click('#swTheme');
    await settle('sakura');

    // A switch made of a checkbox takes the box's new state.
    await page.evaluate(() => { VelkinKit.$('swTheme').id = 'swThemeOld'; VelkinKit.$('swThemeBox').id = 'swTheme'; setThemeCore('sakura'); });
    assert.equal(await page.evaluate(() => document.querySelector('#swTheme input').checked), true);
    await page.click('#swTheme input');
    await settle('midnight');
    assert.equal(await page.evaluate(() => document.querySelector('#swTheme input').checked), false);

    await page.click('[data-theme-pick="latte"]');
    await settle('latte');
    const latte = await ui();
    assert.deepEqual([latte.label, latte.installLogo, latte.cardLogo], ['当前：暮色拿铁（深色）', '/logo-dark.png', '/logo.png']);
    await page.click('#btnTheme');
    await settle('dark');
    const order = [];
    for (let i = 0; i < 6; i++) order.push((await page.evaluate(() => cycleTheme().id)));
    assert.deepEqual(order, ['light', 'sakura', 'ocean', 'midnight', 'latte', 'dark']);
    await page.evaluate(() => navGo('install', 'nav'));
    await page.evaluate(() => go('install', 'nav'));
    await page.click('[data-inst-pal="ocean"]');
    await settle('ocean');
    // the settings card of the theme and the install page's dot
    assert.deepEqual((await ui()).picked, ['ocean', 'ocean']);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('each theme change reports its mode to the window once, in order, past failures', async () => {
  const posts = [];
  let hold = null;
  let failNext = 0;
  const { page, errors, close } = await openQuick({
    setup: async (p) => {
      await p.addInitScript(() => localStorage.setItem('velkin.themeId', 'sakura'));
      await p.route((url) => url.pathname === '/api/window/theme', async (route) => {
        const request = route.request();
        posts.push({ light: new URL(request.url()).searchParams.get('light'), method: request.method(), csrf: !!request.headers()['x-velkin-csrf'] });
        if (hold) await hold;
        if (failNext > 0) {
          failNext -= 1;
          await (failNext % 2 ? route.abort() : route.fulfill({ status: 404, body: '404 page not found\n' }));
          return;
        }
        await route.continue();
      });
    },
  });
  const lights = () => posts.map((p) => p.light);
  const waitPosts = async (n) => {
    await until(n + ' reports', () => posts.length >= n).catch(() => {});
    assert.equal(posts.length, n, 'reports: ' + lights().join());
  };
  try {
    await waitPosts(1);
    assert.deepEqual(posts[0], { light: '1', method: 'POST', csrf: true }, 'one report at load');

    await page.evaluate(() => applyTheme('midnight', false, false));
    await waitPosts(2);
    await page.evaluate(() => applyTheme('midnight', false, false));
    await waitPosts(3);
    assert.deepEqual(lights(), ['1', '0', '0']);

    // Two quick changes: the second report waits for the first.
    let release;
    hold = new Promise((resolve) => { release = resolve; });
    await page.evaluate(() => { setThemeCore('ocean'); setThemeCore('latte'); });
    await waitPosts(4);
    await page.waitForTimeout(200);
    assert.equal(posts.length, 4, 'the second report is not sent before the first has answered');
    hold = null;
    release();
    await waitPosts(5);
    assert.deepEqual(lights().slice(3), ['1', '0']);

    // A refused and a missing route do not hold up the next report.
    failNext = 2;
    await page.evaluate(() => { setThemeCore('light'); setThemeCore('dark'); setThemeCore('sakura'); });
    await waitPosts(8);
    assert.deepEqual(lights().slice(5), ['1', '0', '1']);

    // Two animated changes in one task (two clicks on the theme button): each is applied and
    // reported once, in order, and the last one stays.
    const applied = await page.evaluate(async () => {
      const seen = [];
      const watch = new MutationObserver(() => seen.push(document.documentElement.dataset.theme));
      watch.observe(document.documentElement, { attributeFilter: ['data-theme'] });
      VelkinKit.$('btnTheme').click();
      VelkinKit.$('btnTheme').click();
      while (document.documentElement.classList.contains('theme-ripple')) await new Promise((r) => setTimeout(r, 20));
      watch.disconnect();
      return { seen, theme: document.documentElement.dataset.theme, stored: localStorage.getItem('velkin.themeId') };
    });
    assert.deepEqual(applied, { seen: ['ocean', 'midnight'], theme: 'midnight', stored: 'midnight' });
    await waitPosts(10);
    assert.deepEqual(lights().slice(8), ['1', '0']);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('theme changes and the layout morph still apply without view transitions, when one throws, or when one never ends', async () => {
  const variants = {
    missing: () => { delete Document.prototype.startViewTransition; },
    throwing: () => { Document.prototype.startViewTransition = () => { throw new Error('no transition'); }; },
    stuck: () => {
      const never = new Promise(() => {});
      Document.prototype.startViewTransition = function stuck() {
        window.__skipped = (window.__skipped || 0);
        return { ready: never, finished: never, updateCallbackDone: never, skipTransition() { window.__skipped += 1; } };
      };
    },
  };
  for (const [name, install] of Object.entries(variants)) {
    const { page, errors, close } = await openQuick({
      setup: async (p) => {
        await p.clock.install({ time: new Date('2025-05-01T10:00:00+09:00') });
        await p.addInitScript(install);
      },
    });
    try {
      await pauseClockAhead(page, 1000);
      const state = () => page.evaluate(() => ({
        theme: document.documentElement.dataset.theme,
        side: document.body.classList.contains('side-nav'),
        navInTop: VelkinKit.$('topNavHost').contains(VelkinKit.$('nav')),
        classes: ['nav-morph', 'theme-ripple'].filter((c) => document.documentElement.classList.contains(c)),
      }));
      await page.evaluate(() => { applyTheme('ocean', true, true); VelkinKit.$('btnNavLayout').click(); });
      if (name === 'stuck') {
        await page.clock.runFor(1400);
        assert.deepEqual(await state(), { theme: 'dark', side: true, navInTop: false, classes: ['nav-morph', 'theme-ripple'] }, name + ': still waiting');
        await page.clock.runFor(150);
        assert.equal(await page.evaluate(() => window.__skipped), 2, 'both transitions are skipped');
      } else {
        await page.clock.runFor(400);
      }
      assert.deepEqual(await state(), { theme: 'ocean', side: false, navInTop: true, classes: [] }, name);
      assert.deepEqual(errors, [], errorText(errors));
    } finally {
      await close();
    }
  }
});
