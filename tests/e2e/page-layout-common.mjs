// Shared by the page-layout tests: the page at 1180×830 on the stand-in backend's lived-in town
// (that of `make run`), its clock installed from the start and paused; the test moves it.
import { openPage, pauseClockAhead, setDayScenario, stageModeFirst, standInWorld } from './harness.mjs';

export const VIEWPORT = { width: 1180, height: 830 };
export const THEMES = ['dark', 'light', 'sakura', 'ocean', 'midnight', 'latte'];

// The page in stage mode unless classic; setup runs before the page loads.
export async function openAt(env, { classic = false, setup } = {}) {
  setDayScenario(env.desktop, { v03_town: true });
  const opened = await openPage(env.browser, env.desktop, {
    viewport: VIEWPORT,
    timezoneId: 'Asia/Shanghai',
    homeMode: classic ? 'classic' : 'stage',
    setup: async (page) => {
      await page.clock.install({ time: new Date('2026-12-14T13:05:00+08:00') });
      await page.emulateMedia({ reducedMotion: 'reduce' });
      if (!classic) await stageModeFirst(page);
      if (setup) await setup(page);
    },
  });
  await pauseClockAhead(opened.page, 500);
  return opened;
}

// Moves the page's clock on by 200 ms steps until probe (run in the page with arg) is true; the
// page's own timers (a refresh after a page switch, a frame) run as the clock moves. Fails after
// 30 s of real time.
export async function runUntil(page, what, probe, arg) {
  const end = Date.now() + 30000;
  for (;;) {
    if (await page.evaluate(probe, arg)) return;
    if (Date.now() > end) throw new Error('timed out waiting for ' + what);
    await page.clock.runFor(200);
  }
}

// The stage's room has drawn the stand-in's stage document: its bar names where the stand-in's
// companion is.
export function roomDrawn(page, env) {
  const place = standInWorld(env.desktop).position.label_cn;
  return runUntil(page, 'the room drawn', (label) => VelkinKit.$('v05StageBrandMeta').textContent.includes(label), place);
}
