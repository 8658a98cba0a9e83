// The honest-UX page module against the desktop on a laid-out stand-in backend: what the state
// reads keep, the panel and runtime cards drawn from the stand-in's documents, each action's
// payload as the day service journals it, and the chatless review over the chat rows. Each test
// adds its own host elements; the module's time runs on the page clock.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  dayServicePosts, errorText, openPage, pauseClockAhead, recordRequests, setDayScenario, until, useBrowserAndDesktop,
} from './harness.mjs';

const env = useBrowserAndDesktop({ backend: true });
const HONEST = '/api/v07/v02-honest-ux';
const PHONE_HONEST = '/api/phone/v02/honest-ux';

// A page whose module has read the stand-in's honest-UX document once (the day service starts with
// the gateway, so the first reads may find it offline).
async function openWithState(options = {}) {
  const opened = await openPage(env.browser, env.desktop, options);
  await until('the stand-in honest-UX document', () => opened.page.evaluate(async () => {
    const doc = await window.__velkinV02HonestUX.fetchState(true);
    return doc && doc.ok === true;
  }), 60000);
  return opened;
}

function domainOf(page, expression) {
  return page.evaluate((expr) => {
    const mod = window.__velkinV02HonestUX;
    const doc = expr === 'cached' ? mod.getCachedState() : window.__read[expr];
    return mod.buildProvenanceSummary(doc).domain;
  }, expression);
}

test('a late answer of an older read never replaces the newer state', async () => {
  const { page, errors, close } = await openWithState();
  try {
    // The first read gets a document of its own from the day service, and its answer is held in
    // the browser until the second read has been answered.
    setDayScenario(env.desktop, { rules: [{
      method: 'GET', path: PHONE_HONEST, times: 1, json: { ok: true, data: { provenance: { source_domain: 'workspace_md' } } },
    }] });
    let releaseFirst;
    const secondAnswered = new Promise((resolve) => { releaseFirst = resolve; });
    let seen = 0;
    await page.route((url) => url.pathname === HONEST, async (route) => {
      const number = ++seen;
      const reply = await route.fetch();
      if (number === 1) await secondAnswered;
      await route.fulfill({ response: reply });
      if (number === 2) setTimeout(releaseFirst, 50);
    });
    await page.evaluate(async () => {
      const mod = window.__velkinV02HonestUX;
      const first = mod.fetchState(true);
      await new Promise((resolve) => setTimeout(resolve, 1));
      const second = mod.fetchState(true);
      const [older, newer] = await Promise.all([first, second]);
      window.__read = { older, newer };
    });
    assert.equal(seen, 2);
    assert.equal(await domainOf(page, 'newer'), 'living_traces', 'the second read got the stand-in document');
    assert.equal(await domainOf(page, 'cached'), 'living_traces', 'the late first answer did not replace it');
    assert.equal(await domainOf(page, 'older'), 'living_traces', 'the older read hands out the newest state');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    setDayScenario(env.desktop, {});
    await close();
  }
});

test('a usable state is kept 8 s, an unavailable one 2.5 s, and a post empties the cache', async () => {
  const { page, errors, close } = await openWithState();
  try {
    await pauseClockAhead(page, 1000);
    const reads = recordRequests(page, HONEST);
    const fetchState = (force) => page.evaluate((f) => window.__velkinV02HonestUX.fetchState(f).then((d) => d.ok), force);
    const getCount = () => reads.filter((r) => r.method === 'GET').length;

    assert.equal(await fetchState(true), true);
    assert.equal(getCount(), 1);
    await page.clock.runFor(7900);
    await fetchState(false);
    assert.equal(getCount(), 1, 'served from the cache before 8 s');
    await page.clock.runFor(200);
    await fetchState(false);
    assert.equal(getCount(), 2, 'read again after 8 s');

    // Any post, accepted or not, makes the next read go out.
    await page.evaluate(() => window.__velkinV02HonestUX.postAction({ action: 'no_such_action' }));
    await fetchState(false);
    assert.equal(getCount(), 3, 'a post empties the cache');

    setDayScenario(env.desktop, { rules: [{ method: 'GET', path: PHONE_HONEST, status: 503, text: 'down' }] });
    assert.equal(await fetchState(true), false, 'the unreadable answer is a document with ok false');
    await page.clock.runFor(2400);
    await fetchState(false);
    assert.equal(getCount(), 4, 'served from the cache before 2.5 s');
    await page.clock.runFor(200);
    await fetchState(false);
    assert.equal(getCount(), 5, 'an unavailable state is read again after 2.5 s');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    setDayScenario(env.desktop, {});
    await close();
  }
});
