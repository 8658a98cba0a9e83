// What the honest-UX module's page tests against the stand-in share (honest-ux-stand-in and
// honest-ux-panel-stand-in): its routes, the page opened once the module has read the stand-in's
// document, host elements as the drawers and the pocket phone give them, and the day service's
// journal of its posts.
import assert from 'node:assert/strict';
import { dayServicePosts, openPage, until } from './harness.mjs';

export const HONEST = '/api/v07/v02-honest-ux';
export const PHONE_HONEST = '/api/phone/v02/honest-ux';
export const PHONE_RUNTIME = '/api/phone/v02/runtime-migration';
export const MARKUP = '<img src=x onerror="window.__injected=1">';

// A page whose module has read the stand-in's honest-UX document once (the day service starts with
// the gateway, so the first reads may find it offline); env is the test file's (useBrowserAndDesktop).
export async function openWithState(env, options = {}) {
  const opened = await openPage(env.browser, env.desktop, { timezoneId: 'Asia/Shanghai', ...options });
  await until('the stand-in honest-UX document', () => opened.page.evaluate(async () => {
    const doc = await window.__velkinV02HonestUX.fetchState(true);
    return doc && doc.ok === true;
  }), 60000);
  return opened;
}

// Host elements as the drawers and the pocket phone give them, fixed on screen so they can be clicked.
export function addHosts(page, ids) {
  return page.evaluate((list) => {
    let top = 0;
    for (const id of list) {
      // the page's own host of that id (the runtime drawer's) gives way to the test's
      document.getElementById(id)?.remove();
      const host = document.createElement('div');
      host.id = id;
      host.style.cssText = `position:fixed;left:0;top:${top}px;width:760px;height:${Math.floor(100 / list.length)}vh;overflow:auto;z-index:99999`;
      top += Math.floor(window.innerHeight / list.length);
      document.body.appendChild(host);
    }
    window.__huxEvents = [];
    document.addEventListener('velkin:v02-honest-ux-updated', (e) => window.__huxEvents.push(e.detail.source));
    document.addEventListener('velkin:v02-chatless-mode-changed', (e) => window.__huxEvents.push('chatless:' + e.detail.active));
  }, ids);
}

export const textOf = (page, selector) => page.evaluate((sel) => document.querySelector(sel).innerText, selector);

// Asserts that every listed part shows in the text.
export function assertShows(text, parts) {
  for (const part of parts) assert.ok(text.includes(part), `${part} in ${text}`);
}

// The newest body the day service of env's desktop received on a path, and how many it received.
export function lastPost(env, pathname) {
  const posts = dayServicePosts(env.desktop, pathname);
  return { count: posts.length, last: posts.at(-1) };
}

// The provenance domain of a read document ('cached', or a name in window.__read).
export function domainOf(page, expression) {
  return page.evaluate((expr) => {
    const mod = window.__velkinV02HonestUX;
    const doc = expr === 'cached' ? mod.getCachedState() : window.__read[expr];
    return mod.buildProvenanceSummary(doc).domain;
  }, expression);
}
