// What keeps the page quick to start and quiet while it waits, as sections are added: the start
// reads no layout before the page's first frame (so the browser lays the page out once, after its
// script has set it up, instead of again for every read), and a page whose view shows no effect
// runs no animation frames and no timers but its slow ticks.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { errorText, fakeJson, openPage, useBrowserAndDesktop } from './harness.mjs';

const env = useBrowserAndDesktop();

// Records every read of layout or computed style made before the page's first frame, with the
// page functions that made it. (This frame callback is asked for before any of the page's own, so
// it runs first.)
function recordEarlyLayoutReads() {
  window.__earlyLayoutReads = [];
  let framed = false;
  requestAnimationFrame(() => { framed = true; });
  const note = (what) => {
    if (framed) return;
    const caller = (new Error().stack || '').split('\n').slice(3, 9).map((l) => l.trim()).join(' < ');
    window.__earlyLayoutReads.push(what + ' by ' + caller);
  };
  const wrapMethod = (proto, name) => {
    const original = proto[name];
    proto[name] = function (...args) {
      note(name);
      return original.apply(this, args);
    };
  };
  const wrapGetter = (proto, name) => {
    const desc = Object.getOwnPropertyDescriptor(proto, name);
    Object.defineProperty(proto, name, {
      ...desc,
      get() {
        note(name);
        return desc.get.call(this);
      },
    });
  };
  wrapMethod(Element.prototype, 'getBoundingClientRect');
  wrapMethod(Element.prototype, 'getClientRects');
  for (const name of ['clientTop', 'clientLeft', 'clientWidth', 'clientHeight', 'scrollTop', 'scrollLeft', 'scrollWidth', 'scrollHeight']) {
    wrapGetter(Element.prototype, name);
  }
  for (const name of ['offsetTop', 'offsetLeft', 'offsetWidth', 'offsetHeight', 'offsetParent', 'innerText']) {
    wrapGetter(HTMLElement.prototype, name);
  }
  // The viewport's size and scroll place are layout too (on the window itself, or its prototype).
  for (const name of ['innerWidth', 'innerHeight', 'scrollX', 'scrollY', 'pageXOffset', 'pageYOffset']) {
    const owner = Object.getOwnPropertyDescriptor(window, name) ? window : Window.prototype;
    const desc = Object.getOwnPropertyDescriptor(owner, name);
    if (desc && desc.get && desc.configurable) {
      Object.defineProperty(owner, name, { ...desc, get() { note(name); return desc.get.call(this); } });
    }
  }
  // Asking for the fonts' promise makes Chromium lay the page out to learn which fonts it uses.
  if (window.FontFaceSet) wrapGetter(FontFaceSet.prototype, 'ready');
  const computed = window.getComputedStyle;
  window.getComputedStyle = function (...args) {
    note('getComputedStyle');
    return computed.apply(this, args);
  };
}

// Counts, from the moment the test says so, the animation-frame and timer callbacks that run.
function countCallbacks() {
  window.__callbacks = { frames: 0, timers: [] };
  window.__counting = false;
  const where = () => ((new Error().stack || '').split('\n')[3] || '').trim();
  const nativeFrame = window.requestAnimationFrame;
  window.requestAnimationFrame = function (fn) {
    return nativeFrame.call(window, (t) => {
      if (window.__counting) window.__callbacks.frames++;
      fn(t);
    });
  };
  for (const name of ['setTimeout', 'setInterval']) {
    const native = window[name];
    window[name] = function (fn, ...rest) {
      if (typeof fn !== 'function') return native.call(window, fn, ...rest);
      const from = where();
      return native.call(window, (...args) => {
        if (window.__counting) window.__callbacks.timers.push(from);
        fn(...args);
      }, ...rest);
    };
  }
}

// The backend as installed: the snapshot names a running gateway, the settings a profile.
async function backendUp(page) {
  await fakeJson(page, '/api/snapshot', { ok: true, pid: 4242, alive: true, name: '小雾', pronoun: '她' });
  await fakeJson(page, '/api/config', { ok: true, config: { profile: '/home/u/.ridiri' }, model: { model: 'demo-model' } });
  await fakeJson(page, '/api/identity', { name: '小雾', pronoun: '她', soul_customized: false });
}

test('the start reads no layout before the first frame, on every page it can open on', async () => {
  const starts = [
    { name: 'home (the room, the default)', hash: '', installed: true, homeMode: null },
    { name: 'home (the classic cards)', hash: '', installed: true },
    { name: 'talk', hash: '#talk', installed: true },
    { name: 'world map', hash: '#world:map', installed: true },
    { name: 'memory', hash: '#memory', installed: true },
    { name: 'settings', hash: '#settings:model', installed: true },
    { name: 'install page (no backend)', hash: '', installed: false },
  ];
  for (const start of starts) {
    const { page, errors, close } = await openPage(env.browser, env.desktop, {
      hash: start.hash,
      homeMode: start.homeMode,
      setup: async (p) => {
        if (start.installed) await backendUp(p);
        await p.addInitScript(recordEarlyLayoutReads);
      },
    });
    try {
      assert.deepEqual(await page.evaluate(() => window.__earlyLayoutReads), [], start.name);
      // A frame in the markup has the browser lay the half-parsed page out to place it.
      assert.equal(await page.evaluate(() => document.querySelectorAll('iframe, frame, object, embed').length), 0, start.name);
      assert.deepEqual(errors, [], start.name + ': ' + errorText(errors));
    } finally {
      await close();
    }
  }
});

// Notes, once the markup is parsed and before the page's deferred script runs (the document turns
// "interactive" between the two), whether the page is marked set up and what of the markup is drawn.
function recordMarkupStateBeforeThePageScript() {
  window.__beforePageScript = null;
  document.addEventListener('readystatechange', () => {
    if (document.readyState !== 'interactive') return;
    window.__beforePageScript = {
      setUp: document.documentElement.classList.contains('page-set-up'),
      pageRun: typeof window.VelkinKit === 'object',
      drawn: [...document.body.children].filter((el) => getComputedStyle(el).display !== 'none')
        .map((el) => el.id || el.className),
    };
  });
}

// A browser that does not hold its first frame for the render-blocking script (WebKitGTK) lays the
// markup out before the script runs unless the markup is undrawn until the script has set it up.
test('the markup is not drawn until the page script has set it up, and all of it is drawn after', async () => {
  for (const hash of ['', '#settings:model']) {
    const { page, errors, close } = await openPage(env.browser, env.desktop, {
      hash,
      setup: async (p) => {
        await backendUp(p);
        await p.addInitScript(recordMarkupStateBeforeThePageScript);
      },
    });
    try {
      const name = hash || 'home';
      assert.deepEqual(await page.evaluate(() => window.__beforePageScript), { setUp: false, pageRun: false, drawn: [] }, name);
      const after = await page.evaluate(() => ({
        shell: getComputedStyle(document.querySelector('.shell')).display,
        sideShown: document.getElementById('side').getClientRects().length > 0,
        pageShown: document.querySelector('.page.on').getClientRects().length > 0,
        setUp: document.documentElement.classList.contains('page-set-up'),
      }));
      assert.deepEqual(after, { shell: 'flex', sideShown: true, pageShown: true, setUp: true }, name);
      assert.deepEqual(errors, [], name + ': ' + errorText(errors));
    } finally {
      await close();
    }
  }
});

test('a settled page whose view shows no effect runs no animation frames, and only slow ticks', async () => {
  const { page, errors, close } = await openPage(env.browser, env.desktop, {
    hash: '#settings:model',
    setup: async (p) => {
      await backendUp(p);
      await p.addInitScript(countCallbacks);
    },
  });
  try {
    // The start's reads and the page's entrance have settled.
    await page.waitForFunction(() => VelkinKit.jgetInFlight.size === 0);
    await page.waitForTimeout(1500);
    await page.evaluate(() => { window.__counting = true; });
    await page.waitForTimeout(4000);
    const seen = await page.evaluate(() => window.__callbacks);
    assert.equal(seen.frames, 0, 'animation frames while nothing moves');
    assert.ok(seen.timers.length <= 2, 'timers fired in 4 s: ' + seen.timers.join('\n'));
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});
