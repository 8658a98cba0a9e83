// Page test harness: boots the desktop on a temporary app-data folder, drives Debian's chromium
// through playwright-core, and hands each test a page opened through the boot link.
//
//   const env = useBrowserAndDesktop();             // one browser and one desktop per test file
//   const { page, errors, close } = await openPage(env.browser, env.desktop, { setup: async (page) => {...} });
//
// `setup` runs before the boot link is opened: install page.clock, page.route fakes, or
// page.addInitScript stand-ins for page functions of features not built yet there.
import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before } from 'node:test';
import { chromium } from 'playwright-core';

// Debian's headless shell of chromium: the same engine without the browser's own interface. The
// full browser, headless too, builds the address bar's suggestion list (a web page of its own, a
// few hundred requests) in every new context, and a test's page cost about twice the processor
// time there. VELKIN_CHROMIUM names another build.
const CHROMIUM = process.env.VELKIN_CHROMIUM || '/usr/bin/chromium-headless-shell';
// Playwright adds --headless and a fresh, empty --user-data-dir of its own (removed on close).
const CHROMIUM_FLAGS = [
  '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];
const BOOT_URL = /http:\/\/[^\s"'<>]*\/__velkin_boot[^\s"'<>]*/;
// Limits of the harness's waits. A page test waits for conditions, never for a time, so these only
// end a wait that would otherwise never end: they stand far above what a loaded machine takes (with
// a load of 45 on 8 cores the sanitizer build of the desktop took up to 40 s from its start to its
// boot link, and as long to stop with its stand-ins). The file's own time limit bounds the whole.
export const WAIT_LIMIT_MS = 60000;
const BOOT_LIMIT_MS = 120000;
const STOP_LIMIT_MS = 60000;
const SOURCE_DIR = process.env.VELKIN_SOURCE_DIR || path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');

export function launchBrowser() {
  return chromium.launch({ executablePath: CHROMIUM, headless: true, args: CHROMIUM_FLAGS });
}

function waitForBootUrl(child, output, timeoutMs) {
  return new Promise((resolve, reject) => {
    let seen = '';
    const timer = setTimeout(() => finish(new Error('no boot URL within ' + timeoutMs + ' ms:\n' + output.join(''))), timeoutMs);
    const finish = (err, url) => {
      clearTimeout(timer);
      child.stdout.off('data', onData);
      child.off('exit', onExit);
      child.off('error', onError);
      if (err) reject(err);
      else resolve(url);
    };
    const onData = (chunk) => {
      seen += chunk;
      const match = BOOT_URL.exec(seen);
      if (match) finish(null, match[0]);
    };
    const onExit = (code, signal) => finish(new Error('desktop exited (' + (signal || code) + ') before its boot URL:\n' + output.join('')));
    // the binary could not be run at all (missing, or being written by a build)
    const onError = (err) => finish(new Error('desktop could not be started: ' + err.message));
    child.stdout.on('data', onData);
    child.on('exit', onExit);
    child.on('error', onError);
  });
}

// The stand-in gateway of a laid-out backend: its scenario (sim/stand_in.py, sim/gateway.py) and
// the requests it received.
function gatewayOf(layout) {
  const state = layout.gateway_state;
  return {
    setScenario(scenario) {
      fs.writeFileSync(path.join(state, 'scenario.json.tmp'), JSON.stringify(scenario));
      fs.renameSync(path.join(state, 'scenario.json.tmp'), path.join(state, 'scenario.json'));
    },
    // Every request so far, oldest first; only those for `pathname` when given.
    journal(pathname) {
      const entries = journalEntries(state);
      return pathname ? entries.filter((e) => e.path === pathname) : entries;
    },
    // Resolves once the supervisor's gateway accepts connections on the layout's port.
    ready(timeoutMs = WAIT_LIMIT_MS) {
      return portAccepts(layout.port, 'the gateway', timeoutMs);
    },
  };
}

// The requests a stand-in has journaled in its state folder, oldest first. A stand-in appends a
// request's line while the test may be reading, and a reader can see part of a large line before
// the rest lands: a last line without its newline is still being written and waits for the next
// read.
function journalEntries(stateDir) {
  let text = '';
  try {
    text = fs.readFileSync(path.join(stateDir, 'journal.jsonl'), 'utf8');
  } catch (_) { /* nothing received yet */ }
  return text.slice(0, text.lastIndexOf('\n') + 1).split('\n').filter(Boolean).map((line) => JSON.parse(line));
}

// Resolves once something accepts connections on the loopback port.
async function portAccepts(port, what, timeoutMs = WAIT_LIMIT_MS) {
  const end = Date.now() + timeoutMs;
  while (Date.now() < end) {
    const open = await new Promise((resolve) => {
      const socket = net.connect(port, '127.0.0.1', () => { socket.destroy(); resolve(true); });
      socket.on('error', () => resolve(false));
    });
    if (open) return;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(what + ' did not come up on port ' + port);
}

// Removes a test's folder. A stand-in that was just stopped may still be closing its files in it
// on a busy machine (a last state write lands after the listing), so a folder that is not yet
// empty is tried again a few times before the removal counts as failed.
function removeTree(dir) {
  fs.rmSync(dir, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
}

// Resolves once the laid-out day service of a desktop started with `backend` accepts connections.
// The desktop starts it in the background, and on a busy machine that takes a while: a step whose
// outcome hangs on the desktop finding it up (a probe of its port) waits for this first.
export function dayServiceReady(desktop) {
  return portAccepts(desktop.backend.day_port, 'the day service');
}

// Ends the laid-out day service, which runs detached from the desktop that started it: the
// desktop stops it when it quits, this also when the desktop had to be killed.
function stopLaidOutDayService(layout) {
  spawnSync('/usr/bin/python3', [path.join(layout.root, 'scripts', 'velkin_day.py'), 'stop', '--root', layout.day_root],
    { stdio: 'ignore', timeout: STOP_LIMIT_MS });
}

// This user's processes that run from a folder: a word of their command line lies inside it (a
// stand-in's interpreter, script or root). Read from /proc.
function processesRunningFrom(dir) {
  const inside = dir + path.sep;
  const pids = [];
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    let argv;
    try {
      argv = fs.readFileSync(path.join('/proc', name, 'cmdline'), 'utf8').split('\0');
    } catch (_) {
      continue;  // gone meanwhile
    }
    if (argv.some((word) => word.startsWith(inside))) pids.push(Number(name));
  }
  return pids;
}

function signalEach(pids, signal) {
  for (const pid of pids) {
    try {
      process.kill(pid, signal);
    } catch (_) { /* ended meanwhile, or not ours */ }
  }
}

// Ends what still runs from a test's folder once its desktop and day service were asked to stop,
// and waits until each has ended, so that nothing writes in the folder while it is removed. On a
// busy machine a stand-in may still be finishing its stop (a last state write landed in a folder
// being removed); the world editor is ended by the desktop's own stop, but not when the desktop
// had to be killed or its stop ran out of time, and it then outlived its file.
async function endProcessesRunningFrom(dir) {
  signalEach(processesRunningFrom(dir), 'SIGTERM');
  const end = Date.now() + STOP_LIMIT_MS;
  while (processesRunningFrom(dir).length && Date.now() < end) await new Promise((resolve) => setTimeout(resolve, 100));
  signalEach(processesRunningFrom(dir), 'SIGKILL');
}

// Stops the laid-out day service of a desktop started with `backend`: its port closes, as when
// the companion's day service is down.
export function stopDayService(desktop) {
  stopLaidOutDayService(desktop.backend);
}

// Starts the desktop binary (VELKIN_BINARY) headless on a fresh app-data folder. Its HOME and XDG
// folders point into that folder too, so nothing touches the user's own files.
// With `root`, the desktop runs on that folder again (a restart) and stop() leaves it in place.
// With backend, the stand-in backend is laid out in that folder (sim/layout, the gateway started
// by the desktop's own supervisor) and the desktop runs on its settings; `desktop.backend` is what
// sim/layout printed and `desktop.gateway` reaches the stand-in gateway (gatewayOf above). With
// livedIn too, it is `make run`'s lived-in town (sim/layout --lived-in).
export async function startDesktop({ args = [], env = {}, timeoutMs = BOOT_LIMIT_MS, root: given, backend = false, livedIn = false } = {}) {
  const binary = process.env.VELKIN_BINARY;
  if (!binary) throw new Error('VELKIN_BINARY is not set');
  const root = given || fs.mkdtempSync(path.join(os.tmpdir(), 'velkin-e2e-'));
  const home = path.join(root, 'home');
  fs.mkdirSync(home, { recursive: true });
  const layout = backend && !given
    ? JSON.parse(execFileSync('/usr/bin/python3', [path.join(SOURCE_DIR, 'sim', 'layout'), path.join(root, 'backend'), '--auto-start-gateway', 'true',
      ...(livedIn ? ['--lived-in'] : [])], { encoding: 'utf8' }))
    : null;
  const child = spawn(binary, args, {
    env: {
      ...process.env,
      LOCALAPPDATA: layout ? layout.appdata : path.join(root, 'appdata'),
      HOME: home,
      XDG_CONFIG_HOME: path.join(home, '.config'),
      XDG_DATA_HOME: path.join(home, '.local', 'share'),
      DISPLAY: '',
      WAYLAND_DISPLAY: '',
      VELKIN_LAN_BIND: '127.0.0.1:0',
      ...env,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const output = [];
  child.stdout.setEncoding('utf8');
  child.stderr.setEncoding('utf8');
  child.stdout.on('data', (s) => output.push(s));
  child.stderr.on('data', (s) => output.push(s));
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  let bootUrl;
  try {
    bootUrl = await waitForBootUrl(child, output, timeoutMs);
  } catch (err) {
    child.kill('SIGKILL');
    if (layout) stopLaidOutDayService(layout);
    if (!given) {
      await endProcessesRunningFrom(root);
      removeTree(root);
    }
    throw err;
  }
  return {
    bootUrl,
    origin: new URL(bootUrl).origin,
    root,
    output,
    pid: child.pid,
    // Resolves with the exit ({code, signal}) when the desktop ends by itself.
    exited,
    backend: layout,
    gateway: layout ? gatewayOf(layout) : null,
    // Ends the desktop with SIGTERM (SIGKILL after STOP_LIMIT_MS, well after the desktop's own
    // last-resort exit) and removes its folder; gives the exit.
    async stop() {
      if (child.exitCode == null && child.signalCode == null) child.kill('SIGTERM');
      const timer = setTimeout(() => child.kill('SIGKILL'), STOP_LIMIT_MS);
      const result = await exited;
      clearTimeout(timer);
      if (layout) stopLaidOutDayService(layout);
      if (!given) {
        await endProcessesRunningFrom(root);
        removeTree(root);
      }
      return result;
    },
  };
}

// Rewrites the start route meta tag of the served page (as the command-line modes would set it).
async function serveStartRoute(page, desktop, startRoute) {
  await page.route((url) => url.origin === desktop.origin && (url.pathname === '/' || url.pathname === '/index.html'), async (route) => {
    const response = await route.fetch();
    const body = (await response.text()).replace(/(<meta name="velkin-start-route" content=")[^"]*(">)/, '$1' + startRoute + '$2');
    await route.fulfill({ response, body });
  });
}

// A new browser context (own cookies and storage) with one page, opened through the boot link.
// errors collects the page's uncaught errors; console collects its console messages. With a hash,
// a query or a start route, the boot link is taken through the context's request API and the
// page opened at its address. bypassCSP lets a test reach other origins, which the page's
// content security policy otherwise refuses. timezoneId (e.g. 'Asia/Shanghai') fixes the zone of
// the page's local times. The stand-in's knock card sits over the bottom right of every page;
// unless knockCard, clicks pass through it, so tests of other controls are not turned away by it.
// homeMode: the home page's stored mode in a new context ("classic" unless a test says otherwise;
// null keeps the page's own default). A mode the page has saved since stays.
// clock (a Date, a date string or epoch milliseconds): the page's clock starts paused at that time
// (pauseClockFromStart); with it the page's start-up has run to its end only once the test has
// moved the clock past the start-up's own timers, so waitStarted then waits for nothing.
export async function openPage(browser, desktop, { setup, startRoute, hash = '', query = '', viewport, waitStarted = true, bypassCSP = false, timezoneId, knockCard = false, homeMode = 'classic', clock } = {}) {
  const context = await browser.newContext({ viewport: viewport || { width: 1280, height: 820 }, locale: 'zh-CN', bypassCSP, timezoneId });
  // Playwright's own waits (clicks, waitForFunction, ...) get the harness's limit unless a test gives one.
  context.setDefaultTimeout(WAIT_LIMIT_MS);
  if (clock != null) await pauseClockFromStart(context, clock);
  if (!knockCard) {
    await context.addInitScript(() => document.addEventListener('DOMContentLoaded', () => {
      const card = document.getElementById('v07ProactiveCard');
      if (card) card.style.pointerEvents = 'none';
    }));
  }
  const page = await context.newPage();
  if (homeMode) {
    await page.addInitScript((mode) => {
      try {
        if (window.localStorage.getItem('velkin_home_mode') == null) window.localStorage.setItem('velkin_home_mode', mode);
      } catch (_) { /* a page without storage keeps its default */ }
    }, homeMode);
  }
  const errors = [];
  const messages = [];
  page.on('pageerror', (err) => errors.push(err));
  page.on('console', (msg) => messages.push(msg.type() + ': ' + msg.text()));
  if (startRoute != null) await serveStartRoute(page, desktop, startRoute);
  if (setup) await setup(page);
  // Routes never see the request a redirect leads to, so a rewritten page is opened directly.
  if (hash || query || startRoute != null) {
    // The boot link's cookie lands in this context; the page then loads once, at its address.
    const boot = await context.request.get(desktop.bootUrl, { maxRedirects: 0 });
    if (boot.status() < 300 || boot.status() > 399) throw new Error('boot link answered ' + boot.status());
    await page.goto(desktop.origin + '/' + query + hash, { waitUntil: 'load' });
  } else {
    await page.goto(desktop.bootUrl, { waitUntil: 'load' });
  }
  if (waitStarted) await waitPageStarted(page);
  // A route callback still waiting on its fetch when the context goes would reject after the test
  // has ended; the routes are dropped first, and callbacks in flight are let go quietly.
  const close = async () => {
    await page.unrouteAll({ behavior: 'ignoreErrors' }).catch(() => {});
    await context.unrouteAll({ behavior: 'ignoreErrors' }).catch(() => {});
    await context.close();
  };
  return { page, context, errors, console: messages, close };
}

// Waits until the page's start-up sequence has run to its end.
export function waitPageStarted(page) {
  return page.waitForFunction(() => document.documentElement.classList.contains('page-started'), null, { timeout: WAIT_LIMIT_MS });
}

// An init script that puts recording stand-ins in place of page functions, for what the page
// calls through pageFn, callPage or awaitPage. Each call is kept in window.__calls as
// { name, args, at } (at: Date.now(), so the controlled clock applies); a stand-in returns
// window.__standInResults[name] when set (a function there is called with the arguments).
// A function that a section declares replaces its stand-in while the page's script runs, so the
// stand-ins are put back once the document is parsed: after the script's synchronous start, and
// before any reply to the start-up's reads can be handled (those arrive as later tasks).
export function standIns(names) {
  return [(list) => {
    window.__calls = [];
    window.__standInResults = window.__standInResults || {};
    const install = () => {
      for (const name of list) {
        window[name] = (...args) => {
          window.__calls.push({ name, args: JSON.parse(JSON.stringify(args, (k, v) => (v instanceof Element ? '#' + v.id : v)) || 'null'), at: Date.now() });
          const result = window.__standInResults[name];
          return typeof result === 'function' ? result(...args) : result;
        };
      }
    };
    install();
    // Again once the page's script has run over them (its last step marks the root "page-set-up"),
    // before the deferred /js/ scripts run.
    new MutationObserver((_, watch) => {
      if (!document.documentElement?.classList.contains('page-set-up')) return;
      watch.disconnect();
      install();
    }).observe(document, { subtree: true, attributes: true, attributeFilter: ['class'] });
  }, names];
}

// The recorded stand-in calls, optionally of one name.
export async function calls(page, name) {
  const all = await page.evaluate(() => window.__calls || []);
  return name ? all.filter((c) => c.name === name) : all;
}

// The stand-in's one world as the laid-out day service of a desktop started with `backend` tells
// it now (sim/world_state.py): town, clock, season, weather, the companion's position, wallet,
// reading, works and model. Tests read fixture values from it.
export function standInWorld(desktop) {
  const { day_root: dayRoot, root } = desktop.backend;
  return JSON.parse(execFileSync('/usr/bin/python3', [path.join(SOURCE_DIR, 'sim', 'world_state.py'), '--day-root', dayRoot, '--root', root],
    { encoding: 'utf8' }));
}

// A fixture's date or date-time as the stand-in serves it today: moved by the whole days from the
// day the fixture was written as of (sim/world_clock.py).
export function standInDate(fixtureText, fixtureDay) {
  return execFileSync('/usr/bin/python3', [path.join(SOURCE_DIR, 'sim', 'world_clock.py'), 'shift', fixtureText, fixtureDay],
    { encoding: 'utf8' }).trim();
}

// The laid-out stand-in day service of a desktop started with `backend`: its scenario file
// (sim/stand_in.py reads it afresh on each request) ...
export function setDayScenario(desktop, scenario) {
  const file = path.join(desktop.backend.day_root, 'sim', 'scenario.json');
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file + '.tmp', JSON.stringify(scenario));
  fs.renameSync(file + '.tmp', file);
}

// ... the requests it received on a path by a method, oldest first, from its journal ...
export function dayServiceRequests(desktop, method, pathname) {
  return journalEntries(path.join(desktop.backend.day_root, 'sim'))
    .filter((e) => e.method === method && e.path === pathname);
}

// ... and the bodies it received on a path by POST.
export function dayServicePosts(desktop, pathname) {
  return dayServiceRequests(desktop, 'POST', pathname).map((e) => JSON.parse(e.body));
}

// The text of each element that rowSelector finds: the texts of its parts (partSelector, in
// document order, empty ones left out) joined by " | ", or its whole text when it has no parts.
export function rowTexts(page, rowSelector, partSelector) {
  return page.$$eval(rowSelector, (els, parts) => els.map((el) => {
    const found = [...el.querySelectorAll(parts)].map((x) => x.textContent).filter(Boolean);
    return found.length ? found.join(' | ') : el.textContent;
  }), partSelector);
}

// The rows of a home drawer's list (by id): each row's parts (partSelector: by default its title,
// tags, lines, note and buttons) as rowTexts joins them; a muted row's text.
export function drawerRows(page, id, partSelector = '.ks-title, .tag, .ks-text, .ks-note, button') {
  return rowTexts(page, '#' + id + ' > .ks-row, #' + id + ' > .ks-empty', partSelector);
}

// The text of each element (by id).
export function textsOf(page, ids) {
  return page.evaluate((list) => list.map((id) => VelkinKit.$(id).textContent), ids);
}

// The text of each element (by id) once every one reads what `expected` holds for it, or as they
// read when the wait gives up: for one assertion that shows the whole difference. Elements that
// separate requests fill are read only after every one of those has answered.
export async function textsOnceThey(page, ids, expected) {
  await page.waitForFunction(([list, want]) => list.every((id, i) => VelkinKit.$(id).textContent === want[i]), [ids, expected])
    .catch(() => {});
  return textsOf(page, ids);
}

// Clicks a strip's tile and waits until its drawer (a fold box) is open; when it does not open,
// the error says which boxes are open and where the stage stands.
export async function openDrawer(page, tile, drawer) {
  await page.click('#' + tile);
  await page.waitForFunction((id) => VelkinKit.$(id).classList.contains('open'), drawer).catch(async (error) => {
    const state = await page.evaluate(([t, d]) => ({
      drawer: VelkinKit.$(d) && VelkinKit.$(d).className,
      tileExpanded: VelkinKit.$(t) && VelkinKit.$(t).getAttribute('aria-expanded'),
      openBoxes: [...document.querySelectorAll('.fold-box.open, .more-wrap.open')].map((box) => box.id),
      stageScroll: VelkinKit.$('main').scrollTop,
    }), [tile, drawer]).catch((e) => String(e));
    throw new Error(`${drawer} did not open after a click on ${tile}: ${JSON.stringify(state)}`, { cause: error });
  });
}

// Answers an API path with a JSON document inside the browser (the desktop never sees it).
export function fakeJson(page, pathname, body, status = 200) {
  return page.route((url) => url.pathname === pathname, (route) =>
    route.fulfill({ status, contentType: 'application/json; charset=utf-8', body: JSON.stringify(body) }));
}

// Answers an API path inside the browser with whatever reply(request) gives at the time of the
// request ([status, document], or a promise of it, to hold the answer back); the result counts
// the requests and keeps their methods and the posted bodies.
export async function liveJson(page, pathname, reply) {
  const seen = { count: 0, bodies: [], methods: [] };
  await page.route((url) => url.pathname === pathname, async (route) => {
    seen.count++;
    seen.methods.push(route.request().method());
    const body = route.request().postData();
    if (body) seen.bodies.push(JSON.parse(body));
    const [status, doc] = await reply(route.request());
    return route.fulfill({ status, contentType: 'application/json; charset=utf-8', body: JSON.stringify(doc) });
  });
  return seen;
}

// The requests the page sends to paths that start with pathname, with their methods and bodies,
// from now on.
export function recordRequests(page, pathname) {
  const seen = [];
  page.on('request', (request) => {
    if (new URL(request.url()).pathname.startsWith(pathname)) seen.push({ method: request.method(), body: request.postData() });
  });
  return seen;
}

// The bodies of the recorded POSTs, parsed.
export function postedBodies(requests) {
  return requests.filter((r) => r.method === 'POST').map((r) => JSON.parse(r.body));
}

// The texts of each row (class v08-row) of a list (by id), one a piece, joined by a blank.
export function v08RowTexts(page, list) {
  return page.$$eval('#' + list + ' .v08-row', (rows) => rows.map((row) => {
    const walker = document.createTreeWalker(row, NodeFilter.SHOW_TEXT);
    const parts = [];
    while (walker.nextNode()) if (walker.currentNode.textContent.trim()) parts.push(walker.currentNode.textContent.trim());
    return parts.join(' ');
  }));
}

// Stops the page's poll once no poll is running, so that its reads at their own time do not
// count among a test's requests. (Polled from here: the page's own timers may be on a paused clock.)
export async function stopPoll(page) {
  await until('the poll to rest', () => page.evaluate(() => stopPoll()));
}

// Waits for the toast to read exactly the text (an ok toast's mark aside).
export function toastIs(page, text) {
  return sayingTheToast(page, page.waitForFunction((t) => VelkinKit.$('toastPill').textContent.replace('✓', '').trim() === t, text));
}

// Waits until the toast pill says text.
export async function waitToast(page, text) {
  await sayingTheToast(page, page.waitForFunction((t) => document.getElementById('toastPill').textContent.includes(t), text));
}

// A toast that never came fails with what the pill said instead.
async function sayingTheToast(page, waiting) {
  try {
    return await waiting;
  } catch (err) {
    const said = await page.evaluate(() => document.getElementById('toastPill')?.textContent ?? null).catch(() => null);
    err.message += ` (the toast pill said ${JSON.stringify(said)})`;
    throw err;
  }
}

// The page's uncaught errors as text, for assertion messages.
export function errorText(errors) {
  return errors.map((e) => (e && e.stack) || String(e)).join('\n');
}

// Starts one browser and one desktop before the file's tests and ends both after them; the
// desktop must end cleanly on SIGTERM.
export function useBrowserAndDesktop(desktopOptions = {}) {
  const env = { browser: null, desktop: null };
  // Whichever of the two started is kept for the after hook even when the other failed: a browser
  // left open would hold the test file's process until its time limit.
  before(async () => {
    const started = await Promise.allSettled([launchBrowser(), startDesktop(desktopOptions)]);
    [env.browser, env.desktop] = started.map((s) => (s.status === 'fulfilled' ? s.value : null));
    const failed = started.find((s) => s.status === 'rejected');
    if (failed) throw failed.reason;
  });
  after(async () => {
    await env.browser?.close();
    if (env.desktop) assert.equal((await env.desktop.stop()).code, 0, 'the desktop ends cleanly on SIGTERM');
  });
  return env;
}

// openPage with the start-up's backend reads answered at once in the browser, as on a desktop
// without a backend whose settings name a model; setup runs after that.
export function openPageQuickStart(browser, desktop, { setup, ...options } = {}) {
  return openPage(browser, desktop, {
    ...options,
    setup: async (page) => {
      await fakeJson(page, '/api/snapshot', { ok: true });
      await fakeJson(page, '/api/config', { ok: true, config: {}, model: { model: 'demo-model' } });
      if (setup) await setup(page);
    },
  });
}

// openPageQuickStart on the home page of an installed desktop (its settings name a profile), in
// the zone Asia/Shanghai, with routes answered by liveJson (pathname -> reply(request)); an
// unlisted route goes to the desktop. seen maps each listed pathname to what liveJson counted.
// options go to openPage (e.g. clock).
export async function openInstalledHome(browser, desktop, routes = {}, setup, options = {}) {
  const seen = {};
  const opened = await openPageQuickStart(browser, desktop, {
    ...options,
    timezoneId: 'Asia/Shanghai',
    setup: async (page) => {
      await fakeJson(page, '/api/config', { ok: true, config: { profile: '/home/u/.ridiri' }, model: { model: 'demo-model' } });
      for (const [pathname, reply] of Object.entries(routes)) seen[pathname] = await liveJson(page, pathname, reply);
      if (setup) await setup(page);
    },
  });
  return { ...opened, seen };
}

// A session for a test's own requests to a desktop whose window holds the reusable boot link:
// the printed one-time link signs in, and only once. Gives call(method, route, body) -> JSON reply
// (a body is sent as JSON).
export async function desktopSession(desktop) {
  const boot = await fetch(desktop.bootUrl, { redirect: 'manual' });
  assert.equal(boot.status, 302, 'the printed one-time link signs in');
  const cookie = boot.headers.get('set-cookie').split(';')[0];
  const again = await fetch(desktop.bootUrl, { redirect: 'manual' });
  assert.equal(again.status, 403, 'and only once');
  const page = await (await fetch(desktop.origin + '/', { headers: { cookie } })).text();
  const csrf = /<meta name="velkin-csrf" content="([0-9a-f]+)">/.exec(page)[1];
  return async (method, route, body) => {
    const headers = { cookie, 'X-Velkin-CSRF': csrf };
    if (body !== undefined) headers['Content-Type'] = 'application/json';
    const reply = await fetch(desktop.origin + route,
      { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
    return reply.json();
  };
}

// The page's clock, moved only while none of the page's reads of `paths` is in flight: runFor(ms)
// moves it in steps of stepMs, each once those reads have ended, and returns once the reads the
// last step started have ended too. So a reply that a busy machine delays is never overtaken by
// its own time limit on the page's clock (jget's abort timer runs on it). Made before the page
// loads (in openPage's setup), so it sees every read. (Not every request: the page's start-up
// report, for one, stays open until the clock moves.)
export function settledClock(page, paths, stepMs = 1000) {
  const open = new Set();
  const watched = (request) => paths.includes(new URL(request.url()).pathname);
  page.on('request', (request) => { if (watched(request)) open.add(request); });
  for (const end of ['requestfinished', 'requestfailed']) page.on(end, (request) => open.delete(request));
  const settled = () => until('the page\'s reads of ' + paths.join(', ') + ' to end', () => open.size === 0);
  return {
    async runFor(ms) {
      for (let left = ms; left > 0; left -= stepMs) {
        await settled();
        await page.clock.runFor(Math.min(stepMs, left));
      }
      await settled();
    },
  };
}

// Polls probe until it gives a true value (which it returns), failing after timeoutMs.
export async function until(what, probe, timeoutMs = WAIT_LIMIT_MS) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > end) throw new Error('timed out waiting for ' + what);
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
}

// A private display for window tests: its own Xvfb (the display number it picks itself), openbox
// (maximising needs a window manager), a session bus and a runtime folder; with tray, an XEmbed
// system tray (trayer) in the bottom right corner. env is what the desktop's child environment
// needs; stop() ends them all and removes the folder.
export async function startDisplay({ tray = false } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velkin-display-'));
  fs.chmodSync(dir, 0o700);
  const children = [];
  const track = (child) => { children.push(child); return child; };
  // The first line from a child's stream that passes `wanted` (any line when not given).
  const readLine = (stream, who, wanted = () => true) => new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error('no answer from ' + who)), 60000);
    const onData = (chunk) => {
      text += chunk;
      const lines = text.split('\n');
      text = lines.pop();
      const line = lines.map((l) => l.trim()).find(wanted);
      if (line !== undefined) {
        clearTimeout(timer);
        stream.off('data', onData);
        resolve(line);
      }
    };
    stream.on('data', onData);
  });
  // Everything started so far ends when one of them does not come up.
  const stopAll = async () => {
    for (const child of children.reverse()) child.kill('SIGTERM');
    await new Promise((resolve) => setTimeout(resolve, 200));
    removeTree(dir);
  };
  let env;
  let onDisplay;
  try {
    const xvfb = track(spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'],
      { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] }));
    const display = ':' + await readLine(xvfb.stdio[3], 'Xvfb');
    const bus = track(spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] }));
    const busAddress = await readLine(bus.stdout, 'dbus-daemon');
    env = { DISPLAY: display, DBUS_SESSION_BUS_ADDRESS: busAddress, XDG_RUNTIME_DIR: dir, NO_AT_BRIDGE: '1' };
    // WebKitGTK confines its web processes with bubblewrap, which needs to create namespaces; a
    // container that forbids that (some CI machines) would leave the page blank. Only there, and only
    // in the test's own child, the confinement is switched off.
    if (spawnSync('bwrap', ['--ro-bind', '/', '/', 'true'], { stdio: 'ignore' }).status !== 0) {
      console.log('# bubblewrap cannot create namespaces here: the window tests run WebKit unconfined');
      env.WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS = '1';
    }
    // A program run to its end on this display; its exit code and output.
    onDisplay = (command, args) => new Promise((resolve) => {
      const child = spawn(command, args, { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'ignore'] });
      let out = '';
      child.stdout.on('data', (chunk) => { out += chunk; });
      child.on('error', () => resolve({ code: -1, out }));
      child.on('exit', (code) => resolve({ code, out }));
    });
    // openbox runs its start-up command once it manages the screen (maximising needs it).
    const openbox = track(spawn('openbox', ['--startup', 'echo velkin-wm-ready'],
      { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'ignore'] }));
    await readLine(openbox.stdout, 'openbox', (line) => line === 'velkin-wm-ready');
    openbox.stdout.resume();
    if (tray) {
      track(spawn('trayer', ['--edge', 'bottom', '--align', 'right', '--widthtype', 'pixel', '--width', '100',
        '--height', '32', '--SetDockType', 'true'], { env: { ...process.env, ...env }, stdio: 'ignore' }));
      // The tray shows its panel once it has taken the display's tray.
      await until('the tray host', async () => (await onDisplay('xdotool', ['search', '--onlyvisible', '--class', 'trayer'])).code === 0);
    }
  } catch (err) {
    await stopAll();
    throw err;
  }
  return {
    env,
    // A screenshot of the whole display as a PNG file.
    async screenshot(file) {
      return (await onDisplay('import', ['-window', 'root', file])).code === 0;
    },
    // Pointer and keyboard input as a user's (xdotool): e.g. pointer('mousemove', 10, 20, 'mousedown', 1).
    async pointer(...steps) {
      const run = await onDisplay('xdotool', steps.map(String));
      assert.equal(run.code, 0, 'xdotool ' + steps.join(' '));
    },
    // The geometry of the visible windows whose name (or with by: 'class', class) matches the
    // pattern: [{x, y, w, h}].
    async windows(pattern, { by = 'name' } = {}) {
      const run = await onDisplay('xdotool', ['search', '--onlyvisible', '--' + by, pattern, 'getwindowgeometry', '--shell', '%@']);
      const found = [];
      for (const block of run.out.split(/(?=WINDOW=)/)) {
        const v = Object.fromEntries([...block.matchAll(/^(\w+)=(-?\d+)$/gm)].map((m) => [m[1], Number(m[2])]));
        if ('X' in v) found.push({ x: v.X, y: v.Y, w: v.WIDTH, h: v.HEIGHT });
      }
      return found;
    },
    stop: stopAll,
  };
}

// Installs a context's clock at `time` and pauses it there before any page of the context exists:
// every document of the context starts at that time, and its timers and Date move only when the
// test moves the clock (page.clock.runFor, fastForward). Asked before a page exists, the pause can
// never meet a time that has already passed, so no real time slips in between.
export async function pauseClockFromStart(context, time) {
  await context.clock.install({ time });
  await context.clock.pauseAt(time);
}

// Pauses the page's installed clock aheadMs past its time now, and gives the time it paused at. A
// busy machine may pass that time before the pause is asked; then the page's time is read again.
// The clock ran with the wall clock until then, so a timer the page set before the pause may
// already have fired: a test whose outcome depends on such a timer opens its page with `clock`.
export async function pauseClockAhead(page, aheadMs) {
  for (;;) {
    const at = (await page.evaluate(() => Date.now())) + aheadMs;
    try {
      await page.clock.pauseAt(at);
      return at;
    } catch (err) {
      if (!/fast-forward to the past/.test(String(err && err.message))) throw err;
    }
  }
}

// An init script that keeps the first keyframe of every animation the page starts on an element
// with an id, so that a test can read an entrance after it has run (a busy machine may finish a
// short one before the test looks): page.addInitScript(recordEntrances).
export function recordEntrances() {
  window.__entrances = [];
  const animate = Element.prototype.animate;
  Element.prototype.animate = function (frames, options) {
    if (this.id && Array.isArray(frames) && frames[0]) window.__entrances.push({ id: this.id, from: frames[0].transform || '' });
    return animate.call(this, frames, options);
  };
}

// The first keyframe's transform of the latest animation the page started on the element (by id)
// since recordEntrances; '' without one.
export function lastEntrance(page, id) {
  return page.evaluate((i) => {
    const entrance = window.__entrances.filter((e) => e.id === i).pop();
    return entrance ? entrance.from : '';
  }, id);
}

// An init script that lets the test say whether the document is visible:
// window.__setVisibility('hidden' | 'visible') sets document.visibilityState and hidden and fires
// visibilitychange, as a minimised or restored window would.
export function visibilityByTest() {
  let state = 'visible';
  Object.defineProperty(document, 'visibilityState', { get: () => state, configurable: true });
  Object.defineProperty(document, 'hidden', { get: () => state === 'hidden', configurable: true });
  window.__setVisibility = (next) => {
    state = next;
    document.dispatchEvent(new Event('visibilitychange'));
  };
}

// WCAG contrast of two colours, each [r, g, b] (0-255) or a computed "rgb(…)" text (its alpha left
// out: lay it over the colour behind first).
export function contrastRatio(a, b) {
  const channels = (c) => (Array.isArray(c) ? c : String(c).match(/\d+(\.\d+)?/g).slice(0, 3).map(Number));
  const luminance = (c) => {
    const [r, g, bl] = channels(c).map((v) => (v / 255 <= 0.03928 ? v / 255 / 12.92 : ((v / 255 + 0.055) / 1.055) ** 2.4));
    return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
  };
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

// The pixels ([r, g, b] each, row by row) of a PNG (a Buffer or base64 text) inside each of the
// rectangles ({left, top, right, bottom} in the picture's pixels), decoded by the page.
export function pixelsIn(page, png, rects) {
  const base64 = Buffer.isBuffer(png) ? png.toString('base64') : String(png);
  return page.evaluate(async ([data, boxes]) => {
    const image = new Image();
    image.src = 'data:image/png;base64,' + data;
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = image.width;
    canvas.height = image.height;
    const ctx = canvas.getContext('2d');
    ctx.drawImage(image, 0, 0);
    return boxes.map((r) => {
      const x = Math.max(0, Math.floor(r.left));
      const y = Math.max(0, Math.floor(r.top));
      const w = Math.max(1, Math.min(image.width - x, Math.ceil(r.right) - x));
      const h = Math.max(1, Math.min(image.height - y, Math.ceil(r.bottom) - y));
      const bytes = ctx.getImageData(x, y, w, h).data;
      const pixels = [];
      for (let i = 0; i < bytes.length; i += 4) pixels.push([bytes[i], bytes[i + 1], bytes[i + 2]]);
      return pixels;
    });
  }, [base64, rects]);
}

// Puts the home page in stage mode (the room and the talk column in place of the classic cards)
// before the page's scripts start, as the home-mode switch does.
export function stageModeFirst(page) {
  return page.addInitScript(() => {
    try {
      window.localStorage.setItem('velkin_home_mode', 'stage');
    } catch (_) { /* the class below still puts the page in stage mode */ }
    // Once the page's script has run (its last step marks the root "page-set-up").
    new MutationObserver((_, watch) => {
      const her = document.getElementById('page-her');
      if (!document.documentElement?.classList.contains('page-set-up') || !her) return;
      watch.disconnect();
      her.classList.remove('v05-classic-mode');
      her.classList.add('v05-stage-mode');
    }).observe(document, { subtree: true, attributes: true, attributeFilter: ['class'] });
  });
}
