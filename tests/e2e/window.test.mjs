// The desktop's own window: the page boots in WebKitGTK under a private display, follows a real
// pointer's drag from its top bar and resize from its corner, maximises, saves its geometry
// exactly, ends cleanly on SIGTERM and comes back where it was; a saved window one pixel too
// narrow gives the centred window. A screenshot is kept in the build folder.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import os from 'node:os';
import { after, before, test } from 'node:test';
import { desktopSession, startDesktop, startDisplay, until } from './harness.mjs';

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
// The log's length now, and its text written since that length: one desktop's lines, not those of
// the desktops before it in the same folder (a log begun anew is read whole).
const logLength = () => (fs.existsSync(path.join(appDir(), 'desktop.log')) ? logText().length : 0);
const logSince = (length) => {
  const text = logText();
  return text.length >= length ? text.slice(length) : text;
};

// The desktop's window (the tray icon, when there is one, carries the same name but is small).
const mainWindow = async () => (await display.windows('^velkin')).find((w) => w.w >= 320);

// Presses the left button at `at`, nudges the pointer by a pixel back and forth until the window
// follows (following(window geometry) says so: the drag or resize has begun, however long the
// desktop took to begin it), moves it by `by` and holds the button until the window has come
// along (arrived(geometry at the start, geometry now)), then releases: however slow the machine,
// the release never overtakes the move. Gives the window's geometry when it began to follow and
// when it arrived. The nudge leaves the pointer one pixel off where the window began to follow,
// so arrived allows that pixel.
async function pressMoveRelease(at, by, following, arrived) {
  await display.pointer('mousemove', ...at, 'sleep', 0.2, 'mousedown', 1);
  let nudge = 0;
  const begun = await until('the window to follow the pointer', async () => {
    nudge = 1 - nudge;
    await display.pointer('mousemove', at[0] + nudge, at[1] + nudge, 'sleep', 0.1);
    const w = await mainWindow();
    return w && following(w) ? w : null;
  });
  const from = [at[0] + nudge, at[1] + nudge];
  await display.pointer('mousemove', from[0] + Math.round(by[0] / 2), from[1] + Math.round(by[1] / 2), 'sleep', 0.2,
    'mousemove', from[0] + by[0], from[1] + by[1]);
  const end = await until('the window to come along', async () => {
    const w = await mainWindow();
    return w && arrived(begun, w) ? w : null;
  });
  await display.pointer('mouseup', 1);
  return { begun, end };
}

const near = (a, b) => Math.abs(a - b) <= 1;

// The processes under pid (the web view's, once it has started them), by their names.
function processesUnder(pid) {
  const parentOf = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      parentOf.set(Number(entry), { ppid: Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]), name: stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')) });
    } catch { /* gone meanwhile */ }
  }
  const under = [];
  const todo = [pid];
  while (todo.length) {
    const parent = todo.pop();
    for (const [child, { ppid, name }] of parentOf) {
      if (ppid === parent) { under.push({ pid: child, name }); todo.push(child); }
    }
  }
  return under;
}

function start() {
  return startDesktop({ root, env: display.env });
}

test('the window shows the page, maximises, saves its geometry and comes back after SIGTERM', async () => {
  const desktop = await start();
  let stopped = false;
  let size;  // the size the window was given by hand, which it comes back with
  try {
    const call = await desktopSession(desktop);
    // The page reports its display at start, from inside WebKitGTK.
    const first = await until('the page start-up report', async () => {
      const r = await call('GET', '/api/ui/dpr');
      return r.value ? r : null;
    });
    assert.match(first.value, /^1\|\d+x\d+$/);
    // The window needs no GL of GDK's own: no GLX driver is loaded into the desktop, and the web
    // view's processes start with the environment the desktop was given (GDK's switch taken back).
    const glxDriver = fs.readFileSync(`/proc/${desktop.pid}/maps`, 'utf8').split('\n').filter((l) => /\/libGLX_[\w-]+\.so/.test(l));
    assert.deepEqual(glxDriver, [], 'no GLX driver in the desktop');
    const webProcess = processesUnder(desktop.pid).find((p) => p.name.startsWith('WebKitWebProces'));
    assert.ok(webProcess, 'the web view runs its own web process');
    assert.doesNotMatch(fs.readFileSync(`/proc/${webProcess.pid}/environ`, 'utf8'), /(^|\0)GDK_GL=/);
    assert.equal((await call('GET', '/api/window/state')).maximized, false);
    const probe = await call('POST', '/api/ui/probe?page=talk');
    assert.equal(probe.ok, true);
    await until('the probe facts', async () => /^cur=.*\|mrow=\d+\|meta=\d+$/.test((await call('GET', '/api/ui/dpr')).value));

    // The page's own drag: a press in the top bar, moves, a release, from a real pointer.
    const placed = await call('POST', '/api/window/save');
    assert.deepEqual([placed.w, placed.h, placed.max], [1180, 830, false]);
    const dragged = await pressMoveRelease([placed.x + Math.round(placed.w * 0.55), placed.y + 23], [200, 40],
      (w) => w.x !== placed.x, (from, w) => near(w.x, from.x + 200) && near(w.y, from.y + 40));
    const moved = await until('the dragged window', async () => {
      const r = await call('POST', '/api/window/save');
      return r.x === dragged.end.x && r.y === dragged.end.y && r.w === 1180 && r.h === 830 ? r : null;
    });
    // The frameless window's corner starts a resize, as a native frame's would (the pointer stays
    // on the screen, so the window is not dragged too low first).
    const resized = await pressMoveRelease([moved.x + moved.w - 4, moved.y + moved.h - 4], [100, 50],
      (w) => w.w !== moved.w, (from, w) => near(w.w, from.w + 100) && near(w.h, from.h + 50));
    size = await until('the resized window', async () => {
      const r = await call('POST', '/api/window/save');
      return r.w === resized.end.w && r.h === resized.end.h && r.x === moved.x && r.y === moved.y ? r : null;
    });

    // The window keeps its normal size once a move or resize has settled (a quarter second without
    // another); a maximise before that would restore to the size before the resize.
    await new Promise((resolve) => setTimeout(resolve, 1500));

    // The reply carries the state the window manager has confirmed within a short wait; on a
    // loaded machine the confirmation may come after it, so the state is then awaited.
    const max = await call('POST', '/api/window/max');
    assert.equal(max.ok, true);
    assert.equal(typeof max.maximized, 'boolean');
    await until('the maximised window', async () => (await call('GET', '/api/window/state')).maximized);
    await new Promise((resolve) => setTimeout(resolve, 1500));
    const shot = path.join(path.dirname(process.env.VELKIN_BINARY), 'window-screenshot.png');
    assert.ok(await display.screenshot(shot), 'a screenshot of the window');

    const saved = await call('POST', '/api/window/save');
    const { w, h } = size;
    assert.deepEqual(saved, { ok: true, x: saved.x, y: saved.y, w, h, max: true }, 'the size to restore to');
    const expected = `{\n  "X": ${saved.x},\n  "Y": ${saved.y},\n  "W": ${w},\n  "H": ${h},\n  "Maximized": true,\n  "Valid": true\n}`;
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

  const logged = logLength();
  const again = await start();
  try {
    await until('the restored window', () => new RegExp(`window: restored ${size.w}x${size.h} at -?\\d+,-?\\d+ max=true`).test(logSince(logged)));
    const call = await desktopSession(again);
    await until('the maximised window', async () => (await call('GET', '/api/window/state')).maximized);
  } finally {
    assert.equal((await again.stop()).code, 0);
  }
});

test('a saved window one pixel too narrow gives the centred window', async () => {
  fs.mkdirSync(appDir(), { recursive: true });
  fs.writeFileSync(windowFile(), '{"X":10,"Y":10,"W":679,"H":830,"Maximized":false,"Valid":true}');
  const logged = logLength();
  const desktop = await start();
  try {
    await until('the centred window', () => /window: centered at 370,125/.test(logSince(logged)));
  } finally {
    assert.equal((await desktop.stop()).code, 0);
  }
});
