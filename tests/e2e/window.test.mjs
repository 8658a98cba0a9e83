// The desktop's own window: the page boots in WebKitGTK under a private display, maximises, saves
// its geometry exactly, ends cleanly on SIGTERM and comes back where it was; a saved window one
// pixel too narrow gives the centred window. A screenshot is kept in the build folder.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import os from 'node:os';
import { after, before, test } from 'node:test';
import { startDesktop, startDisplay } from './harness.mjs';

let display;
let root;

before(async () => {
  display = await startDisplay();
  root = fs.mkdtempSync(path.join(os.tmpdir(), 'velkin-window-'));
});

after(async () => {
  await display?.stop();
  if (root) fs.rmSync(root, { recursive: true, force: true });
});

const appDir = () => path.join(root, 'appdata', 'velkin');
const windowFile = () => path.join(appDir(), 'window.json');
const logText = () => fs.readFileSync(path.join(appDir(), 'desktop.log'), 'utf8');

// A session for the test's own requests: the printed link works once.
async function session(desktop) {
  const boot = await fetch(desktop.bootUrl, { redirect: 'manual' });
  assert.equal(boot.status, 302, 'the printed one-time link signs in');
  const cookie = boot.headers.get('set-cookie').split(';')[0];
  const again = await fetch(desktop.bootUrl, { redirect: 'manual' });
  assert.equal(again.status, 403, 'and only once');
  const page = await (await fetch(desktop.origin + '/', { headers: { cookie } })).text();
  const csrf = /<meta name="velkin-csrf" content="([0-9a-f]+)">/.exec(page)[1];
  const call = async (method, route) => {
    const reply = await fetch(desktop.origin + route, { method, headers: { cookie, 'X-Velkin-CSRF': csrf } });
    return reply.json();
  };
  return call;
}

async function until(what, probe, timeoutMs = 30000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > end) throw new Error('timed out waiting for ' + what);
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
}

function start() {
  return startDesktop({ root, env: display.env, timeoutMs: 60000 });
}

test('the window shows the page, maximises, saves its geometry and comes back after SIGTERM', async () => {
  const desktop = await start();
  let stopped = false;
  try {
    const call = await session(desktop);
    // The page reports its display at start, from inside WebKitGTK.
    const first = await until('the page start-up report', async () => {
      const r = await call('GET', '/api/ui/dpr');
      return r.value ? r : null;
    });
    assert.match(first.value, /^1\|\d+x\d+$/);
    assert.equal((await call('GET', '/api/window/state')).maximized, false);
    const probe = await call('POST', '/api/ui/probe?page=talk');
    assert.equal(probe.ok, true);
    await until('the probe facts', async () => /^cur=.*\|mrow=\d+\|meta=\d+$/.test((await call('GET', '/api/ui/dpr')).value));

    assert.deepEqual(await call('POST', '/api/window/max'), { ok: true, maximized: true });
    assert.equal((await call('GET', '/api/window/state')).maximized, true);
    await new Promise((resolve) => setTimeout(resolve, 1500));
    const shot = path.join(path.dirname(process.env.VELKIN_BINARY), 'window-screenshot.png');
    assert.ok(await display.screenshot(shot), 'a screenshot of the window');

    const saved = await call('POST', '/api/window/save');
    assert.deepEqual(saved, { ok: true, x: saved.x, y: saved.y, w: 1180, h: 830, max: true });
    const expected = `{\n  "X": ${saved.x},\n  "Y": ${saved.y},\n  "W": 1180,\n  "H": 830,\n  "Maximized": true,\n  "Valid": true\n}`;
    assert.equal(fs.readFileSync(windowFile(), 'utf8'), expected);

    fs.rmSync(windowFile());
    assert.equal((await desktop.stop()).code, 0, 'SIGTERM ends the desktop cleanly');
    stopped = true;
    assert.equal(fs.readFileSync(windowFile(), 'utf8'), expected, 'and saves the geometry first');
  } catch (err) {
    console.log(desktop.output.join(''));
    throw err;
  } finally {
    if (!stopped) await desktop.stop();
  }

  const again = await start();
  try {
    await until('the restored window', () => /window: restored 1180x830 at -?\d+,-?\d+ max=true/.test(logText()));
    const call = await session(again);
    await until('the maximised window', async () => (await call('GET', '/api/window/state')).maximized);
  } finally {
    assert.equal((await again.stop()).code, 0);
  }
});

test('a saved window one pixel too narrow gives the centred window', async () => {
  fs.mkdirSync(appDir(), { recursive: true });
  fs.writeFileSync(windowFile(), '{"X":10,"Y":10,"W":679,"H":830,"Maximized":false,"Valid":true}');
  const desktop = await start();
  try {
    await until('the centred window', () => /window: centered at 370,125/.test(logText()));
  } finally {
    assert.equal((await desktop.stop()).code, 0);
  }
});
