// The home page's room in a real browser: against the stand-in day service the room shows the
// companion's corner of town and refreshes every 15 s while it is on screen; faked stage
// documents show the cut table, the walk, the fallbacks and what a document's markup becomes;
// every popover and street control posts its route (one table); the adult corner follows its
// gate; and the room loads again after a minute hidden. The home page is put in stage mode,
// which the home-mode switch does once it lands.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { errorText, openPage, pauseClockAhead, toastIs, until, useBrowserAndDesktop } from './harness.mjs';

const env = useBrowserAndDesktop({ backend: true });
const SHOTS = process.env.VELKIN_SCREENSHOT_DIR || path.join(process.cwd(), 'screenshots');

// Puts page-her in stage mode before the room script starts.
function stageModeFirst(page) {
  return page.addInitScript(() => {
    document.addEventListener('readystatechange', () => {
      const her = document.getElementById('page-her');
      if (document.readyState === 'interactive' && her) {
        her.classList.remove('v05-classic-mode');
        her.classList.add('v05-stage-mode');
      }
    });
  });
}

// A stage document as the snapshot route answers it, with parts of the stage replaced.
function stageReply(stage, online = true) {
  return { ok: true, online, stage };
}

// Answers the snapshot with whatever current() gives at the time of the request; counts them.
async function fakeStage(page, current) {
  const seen = { count: 0 };
  await page.route((url) => url.pathname === '/api/v05-stage/snapshot', (route) => {
    seen.count++;
    const [status, doc] = current();
    return route.fulfill({ status, contentType: 'application/json; charset=utf-8', body: JSON.stringify(doc) });
  });
  return seen;
}

async function openRoom({ setup, ...options } = {}) {
  return openPage(env.browser, env.desktop, {
    ...options,
    setup: async (page) => {
      await stageModeFirst(page);
      if (setup) await setup(page);
    },
  });
}

const textOf = (page, id) => page.evaluate((i) => document.getElementById(i).textContent, id);

test('the stand-in companion\'s room is drawn from the stage document', async () => {
  const { page, errors, close } = await openRoom();
  try {
    await page.waitForFunction(() => $('v05StageBrandMeta').textContent.includes('家 · 书房'));
    assert.match(await textOf(page, 'v05StageBrandMeta'), / · 家 · 书房 · 坐下$/);
    assert.match(await textOf(page, 'v05StageClock'), /^\d\d:\d\d$/);
    const status = await textOf(page, 'v05StageWeather');
    assert.match(status, /落雨/);
    assert.match(status, /窗扇/);
    assert.equal(await page.evaluate(() => $('v05StageBrandDot').classList.contains('offline')), false);
    assert.match(await textOf(page, 'v05HsDeskLabel'), /^双人书桌 · 正摊开《雾汀散记/);
    assert.match(await textOf(page, 'v05PopDesc'), /正摊开《雾汀散记》 v3/);
    assert.equal(await page.evaluate(() => window.__velkinV05StageSnap.online), true);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});
