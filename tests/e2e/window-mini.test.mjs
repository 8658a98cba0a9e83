// The mini companion strip on a real window: entering makes the 280 × 64 keep-above window at
// 48,48 (also from a maximised window), a save while it is shown keeps the geometry from before,
// and leaving puts the window back at its rectangle.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { desktopSession, startDesktop, startDisplay, until } from './harness.mjs';

const MINI = '/api/v05-stage/mini-companion';
let display;
let root;

before(async () => {
  display = await startDisplay();
  root = fs.mkdtempSync(path.join(os.tmpdir(), 'velkin-mini-'));
});

after(async () => {
  await display?.stop();
  if (root) fs.rmSync(root, { recursive: true, force: true });
});

const windowFile = () => path.join(root, 'appdata', 'velkin', 'window.json');

// Whether the desktop's window asks to be kept above the others (_NET_WM_STATE_ABOVE).
function keptAbove() {
  const run = (cmd, args) => spawnSync(cmd, args, { env: { ...process.env, ...display.env }, encoding: 'utf8' });
  const ids = run('xdotool', ['search', '--onlyvisible', '--name', '^velkin']).stdout.split('\n').filter(Boolean);
  return ids.some((id) => run('xprop', ['-id', id, '_NET_WM_STATE']).stdout.includes('_NET_WM_STATE_ABOVE'));
}

const isStrip = (w) => w && w.x === 48 && w.y === 48 && w.w === 280 && w.h === 64;

// Waits until the desktop's window passes check; a timeout names every velkin window last seen.
async function untilWindow(what, check) {
  let seen = [];
  try {
    await until(what, async () => {
      seen = await display.windows('^velkin');
      return check(seen.find((w) => w.w >= 200 && w.h >= 50));
    });
  } catch (err) {
    throw new Error(err.message + '; last seen: ' + JSON.stringify(seen));
  }
}

test('the window folds into the keep-above strip and back, and its saves keep the geometry from before', async () => {
  const desktop = await startDesktop({ root, env: display.env });
  try {
    const call = await desktopSession(desktop);
    await until('the page start-up report', async () => (await call('GET', '/api/ui/dpr')).value);
    const before = await call('POST', '/api/window/save');
    assert.deepEqual([before.w, before.h, before.max], [1180, 830, false]);

    const entered = await call('POST', MINI, { active: true });
    assert.equal(entered.active, true);
    assert.deepEqual(entered.pre_mini_state, { X: before.x, Y: before.y, W: 1180, H: 830, Maximized: false, Valid: true });
    await untilWindow('the strip', isStrip);
    await until('the strip kept above', async () => keptAbove());

    // A save while the strip shows writes the geometry from before it.
    const saved = await call('POST', '/api/window/save');
    assert.deepEqual([saved.x, saved.y, saved.w, saved.h, saved.max], [before.x, before.y, 1180, 830, false]);
    assert.equal(fs.readFileSync(windowFile(), 'utf8'),
      `{\n  "X": ${before.x},\n  "Y": ${before.y},\n  "W": 1180,\n  "H": 830,\n  "Maximized": false,\n  "Valid": true\n}`);

    const left = await call('POST', MINI, { active: false });
    assert.equal(left.active, false);
    await untilWindow('the window back at its rectangle',
      (w) => w && w.x === before.x && w.y === before.y && w.w === 1180 && w.h === 830);
    await until('the window no longer kept above', async () => !keptAbove());

    // From a maximised window: the strip all the same, and back as a normal window.
    await call('POST', '/api/window/max');
    await until('the maximised window', async () => (await call('GET', '/api/window/state')).maximized);
    const fromMax = await call('POST', MINI, { active: true });
    assert.equal(fromMax.pre_mini_state.Valid, true);
    await untilWindow('the strip from a maximised window', isStrip);
    await call('POST', MINI, { active: false });
    await untilWindow('a normal window again',
      (w) => w && w.w === fromMax.pre_mini_state.W && w.h === fromMax.pre_mini_state.H);
  } catch (err) {
    console.log(desktop.output.join(''));
    throw err;
  } finally {
    await desktop.stop();
  }
});
