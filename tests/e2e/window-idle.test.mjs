// The window opens with its page shown and taking the keyboard: a key typed before any click
// reaches the page. The window draws nothing while it cannot be seen. Minimised, or left on
// another workspace, the page in the desktop's own window is hidden: over 10 s it gets no
// animation frame, no animation moves, and the room's quiet motion stands still. Shown again it
// draws and moves on from where it stood. Everything is counted inside the window's page, through
// the web engine's inspector, on a frame counter this test installs there; the page's polls are
// left aside. (The engine reports the animations of a hidden page as running while it holds them
// still, so an animation counts as running here when its time moves.)
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { desktopSession, startDesktop, startDisplay, until } from './harness.mjs';
import { freePort, inspectorEnv, pageInWindow } from './web-inspector.mjs';

const OBSERVED_MS = 10000;
// The sanitizer build in WebKit starts slowly on a loaded machine.
const STARTUP_MS = 180000;

let display;
let desktop;
let page;
let call;

before(async () => {
  display = await startDisplay();
  const port = await freePort();
  desktop = await startDesktop({ env: { ...display.env, ...inspectorEnv(port) }, timeoutMs: 60000 });
  call = await desktopSession(desktop);
  page = await pageInWindow(port);
});

after(async () => {
  page?.close();
  if (desktop) assert.equal((await desktop.stop()).code, 0, 'the desktop ends cleanly on SIGTERM');
  await display?.stop();
});

// The test's own frame counter: a chain of animation frames, each one the page is given counted.
// Installed again should the page have been replaced (the boot link leads on to the page).
const INSTALL_FRAME_COUNTER = `(() => {
  if (typeof window.__testFrames !== 'number') {
    window.__testFrames = 0;
    const count = () => { window.__testFrames += 1; requestAnimationFrame(count); };
    requestAnimationFrame(count);
  }
  return document.readyState === 'complete' && typeof quietMotionProbe === 'object';
})()`;

// What the page draws now, and the animations that moved since the last look: one seen then whose
// time differs, or a new one past its start. (A part of the page may start an animation while
// the page is hidden; it stands at its start until the page is shown.)
const DRAWING_NOW = `(() => {
  const before = window.__testTimes || new Map();
  const now = new Map(document.getAnimations().map((a) => [a, a.currentTime]));
  window.__testTimes = now;
  return JSON.stringify({
    hidden: document.hidden,
    frames: window.__testFrames,
    quietClock: quietMotionProbe.now().clock,
    quiet: quietMotionProbe.now().animations.length,
    moved: [...now].filter(([a, t]) => (before.has(a) ? before.get(a) !== t : t > 0))
      .map(([a, t]) => (a.animationName || a.id || '?') + '@' + t),
  });
})()`;

async function drawingNow() {
  return JSON.parse(await page.evaluate(DRAWING_NOW));
}

const xdotool = (...args) => display.pointer(...args);
// Every window of that name: the toolkit's hidden leader window carries it too.
const activateWindow = () => xdotool('search', '--name', '^velkin', 'windowactivate', '%@');

const WAYS_OUT_OF_SIGHT = [
  {
    name: 'minimised',
    hide: async () => assert.equal((await call('POST', '/api/window/min')).ok, true),
    show: activateWindow,
  },
  {
    name: 'on another workspace',
    hide: async () => {
      await xdotool('set_num_desktops', 2);
      await until('a second workspace', async () => {
        try {
          await xdotool('set_desktop', 1);
          return true;
        } catch (_) {
          return false;
        }
      });
    },
    show: () => xdotool('set_desktop', 0),
  },
];

// Counts the keys the page is given, from now on; true once the page has loaded. The blank
// document the web view holds before the page answers counts as loaded too, so the page is told by
// its own meta tag (and the counter installed again once the page has replaced it).
const INSTALL_KEY_COUNTER = `(() => {
  if (!document.querySelector('meta[name="velkin-csrf"]')) return false;
  if (!Array.isArray(window.__testKeys)) {
    window.__testKeys = [];
    document.addEventListener('keydown', (e) => window.__testKeys.push(e.key), true);
  }
  return document.readyState === 'complete';
})()`;

test('the window opens on its page, shown and taking the keys typed before any click', async () => {
  await until('the page loaded', () => page.evaluate(INSTALL_KEY_COUNTER), STARTUP_MS);
  // The window manager maps the window in its own time on a loaded machine.
  await until('the page shown', async () => (await page.evaluate('document.hidden')) === false, STARTUP_MS);
  await activateWindow();
  await until('a typed key in the page', async () => {
    if (!(await page.evaluate(INSTALL_KEY_COUNTER))) return false;
    await xdotool('key', 'x');
    return (await page.evaluate('(window.__testKeys || []).join()')).includes('x');
  });
  assert.equal(await page.evaluate('document.hasFocus()'), true, 'the page has the keyboard');
});

test('out of sight the window draws nothing, and back in sight it moves on from where it stood', async () => {
  // The room canvas the window opens on draws and steps its quiet motion.
  const first = await until('the room drawing', async () => {
    if (!(await page.evaluate(INSTALL_FRAME_COUNTER))) return null;
    const now = await drawingNow();
    return !now.hidden && now.frames > 0 && now.quiet > 0 && now.quietClock > 0 ? now : null;
  }, STARTUP_MS);
  await until('frames going on', async () => (await drawingNow()).frames > first.frames, STARTUP_MS);

  for (const way of WAYS_OUT_OF_SIGHT) {
    await way.hide();
    const hidden = await until(`the page hidden (${way.name})`, async () => {
      const now = await drawingNow();
      return now.hidden ? now : null;
    }, STARTUP_MS);
    await new Promise((resolve) => setTimeout(resolve, OBSERVED_MS));
    const later = await drawingNow();
    assert.deepEqual({ ...later, moved: [] }, { ...hidden, moved: [] }, `${way.name}: nothing is drawn`);
    assert.deepEqual(later.moved, [], `${way.name}: no animation moves`);

    await way.show();
    await until(`the page drawing again (${way.name})`, async () => {
      const now = await drawingNow();
      return !now.hidden && now.frames > later.frames && now.quietClock > later.quietClock;
    }, STARTUP_MS);
  }
});
