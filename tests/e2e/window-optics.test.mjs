// The window roof's optics on a real window: moved against the work area's left edge, the window
// docks left; moved back into the middle it floats again.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { desktopSession, startDesktop, startDisplay, until } from './harness.mjs';

const ROOF = '/api/v05/window-roof';
let display;
let root;

before(async () => {
  display = await startDisplay();
  root = fs.mkdtempSync(path.join(os.tmpdir(), 'velkin-optics-'));
});

after(async () => {
  await display?.stop();
  if (root) fs.rmSync(root, { recursive: true, force: true });
});

const moveWindowTo = (x, y) => display.pointer('search', '--onlyvisible', '--name', '^velkin', 'windowmove', '%@', x, y);

test('the optics follow the window to the left edge and back', async () => {
  const desktop = await startDesktop({ root, env: display.env });
  try {
    const call = await desktopSession(desktop);
    await until('the page start-up report', async () => (await call('GET', '/api/ui/dpr')).value);
    const first = (await call('GET', ROOF)).optics;
    assert.deepEqual([first.window_w, first.window_h, first.is_narrow_peep], [1180, 830, false]);

    await moveWindowTo(0, 40);
    await until('the window docked left', async () => (await call('GET', ROOF)).optics.dock_side === 'left');
    const docked = (await call('GET', ROOF)).optics;
    assert.equal(docked.effective_light_side, 'left');
    assert.equal(docked.is_secondary_monitor, false);
    assert.equal(docked.corridor_transit_at_ms, 0, 'one monitor: no transit');

    await call('POST', ROOF, { action: 'set_light_lock', lock_default_light: true });
    const locked = (await call('GET', ROOF)).optics;
    assert.deepEqual([locked.dock_side, locked.effective_light_side], ['left', 'center']);

    await moveWindowTo(200, 40);
    await until('the window floating again', async () => (await call('GET', ROOF)).optics.dock_side === 'center');
  } catch (err) {
    console.log(desktop.output.join(''));
    throw err;
  } finally {
    await desktop.stop();
  }
});
