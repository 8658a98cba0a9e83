// Page test harness: boots the desktop on a temporary app-data folder, drives Debian's chromium
// through playwright-core, and hands each test a page opened through the boot link.
//
//   const env = useBrowserAndDesktop();             // one browser and one desktop per test file
//   const { page, errors, close } = await openPage(env.browser, env.desktop, { setup: async (page) => {...} });
//
// `setup` runs before the boot link is opened: install page.clock, page.route fakes, or
// page.addInitScript stand-ins for page functions of features not built yet there.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before } from 'node:test';
import { chromium } from 'playwright-core';

const CHROMIUM = process.env.VELKIN_CHROMIUM || '/usr/bin/chromium';
// Playwright adds --headless and a fresh, empty --user-data-dir of its own (removed on close).
const CHROMIUM_FLAGS = [
  '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];
const BOOT_URL = /http:\/\/[^\s"'<>]*\/__velkin_boot[^\s"'<>]*/;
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
      if (err) reject(err);
      else resolve(url);
    };
    const onData = (chunk) => {
      seen += chunk;
      const match = BOOT_URL.exec(seen);
      if (match) finish(null, match[0]);
    };
    const onExit = (code, signal) => finish(new Error('desktop exited (' + (signal || code) + ') before its boot URL:\n' + output.join('')));
    child.stdout.on('data', onData);
    child.on('exit', onExit);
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
      let text = '';
      try {
        text = fs.readFileSync(path.join(state, 'journal.jsonl'), 'utf8');
      } catch (_) { /* nothing received yet */ }
      const entries = text.split('\n').filter(Boolean).map((line) => JSON.parse(line));
      return pathname ? entries.filter((e) => e.path === pathname) : entries;
    },
    // Resolves once the supervisor's gateway accepts connections on the layout's port.
    async ready(timeoutMs = 30000) {
      const until = Date.now() + timeoutMs;
      while (Date.now() < until) {
        const open = await new Promise((resolve) => {
          const socket = net.connect(layout.port, '127.0.0.1', () => { socket.destroy(); resolve(true); });
          socket.on('error', () => resolve(false));
        });
        if (open) return;
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
      throw new Error('the gateway did not come up on port ' + layout.port);
    },
  };
}

// Starts the desktop binary (VELKIN_BINARY) headless on a fresh app-data folder. Its HOME and XDG
// folders point into that folder too, so nothing touches the user's own files. With backend, the
// stand-in backend is laid out in that folder (sim/layout, the gateway started by the desktop's
// own supervisor) and the desktop runs on its settings; `desktop.backend` is what sim/layout
// printed and `desktop.gateway` reaches the stand-in gateway (gatewayOf above).
export async function startDesktop({ args = [], env = {}, timeoutMs = 30000, backend = false } = {}) {
  const binary = process.env.VELKIN_BINARY;
  if (!binary) throw new Error('VELKIN_BINARY is not set');
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'velkin-e2e-'));
  const home = path.join(root, 'home');
  fs.mkdirSync(home);
  const layout = backend
    ? JSON.parse(execFileSync('/usr/bin/python3', [path.join(SOURCE_DIR, 'sim', 'layout'), path.join(root, 'backend'), '--auto-start-gateway', 'true'], { encoding: 'utf8' }))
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
    fs.rmSync(root, { recursive: true, force: true });
    throw err;
  }
  return {
    bootUrl,
    origin: new URL(bootUrl).origin,
    root,
    output,
    backend: layout,
    gateway: layout ? gatewayOf(layout) : null,
    // Ends the desktop with SIGTERM (SIGKILL after 10 s) and removes its folder; gives the exit.
    async stop() {
      if (child.exitCode == null && child.signalCode == null) child.kill('SIGTERM');
      const timer = setTimeout(() => child.kill('SIGKILL'), 10000);
      const result = await exited;
      clearTimeout(timer);
      fs.rmSync(root, { recursive: true, force: true });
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
// content security policy otherwise refuses.
export async function openPage(browser, desktop, { setup, startRoute, hash = '', query = '', viewport, waitStarted = true, bypassCSP = false } = {}) {
  const context = await browser.newContext({ viewport: viewport || { width: 1280, height: 820 }, locale: 'zh-CN', bypassCSP });
  const page = await context.newPage();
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
  return { page, context, errors, console: messages, close: () => context.close() };
}

// Waits until the page's start-up sequence has run to its end.
export function waitPageStarted(page) {
  return page.waitForFunction(() => typeof pageStarted !== 'undefined' && pageStarted, null, { timeout: 15000 });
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
    document.addEventListener('readystatechange', () => {
      if (document.readyState === 'interactive') install();
    });
  }, names];
}

// The recorded stand-in calls, optionally of one name.
export async function calls(page, name) {
  const all = await page.evaluate(() => window.__calls || []);
  return name ? all.filter((c) => c.name === name) : all;
}

// Answers an API path with a JSON document inside the browser (the desktop never sees it).
export function fakeJson(page, pathname, body, status = 200) {
  return page.route((url) => url.pathname === pathname, (route) =>
    route.fulfill({ status, contentType: 'application/json; charset=utf-8', body: JSON.stringify(body) }));
}

// The page's uncaught errors as text, for assertion messages.
export function errorText(errors) {
  return errors.map((e) => (e && e.stack) || String(e)).join('\n');
}

// Starts one browser and one desktop before the file's tests and ends both after them; the
// desktop must end cleanly on SIGTERM.
export function useBrowserAndDesktop(desktopOptions = {}) {
  const env = { browser: null, desktop: null };
  before(async () => {
    [env.browser, env.desktop] = await Promise.all([launchBrowser(), startDesktop(desktopOptions)]);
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
