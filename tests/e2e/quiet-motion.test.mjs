// The room's quiet motion in a real browser: the season's endless drifts are held and stepped by
// the page's own clock (here the test's), each step drawing on the element's own style the frame
// the animation itself has at that step, a step taken once the drift has moved far enough for the
// eye and never more than three a second, so that a creeping drift steps seldom and the stepper
// sleeps between steps, every wake drawing and no step reading an animation's timing once it has
// written; other animations play as they are; the steps stand still while the page
// is hidden and while the room is scrolled out of sight, and sleep while the room is off screen,
// and the motion then goes on from where it stood. The season's moving layer lies over the room's
// drawing exactly, also while the peep window moves the drawing's view box, and lets the pointer
// through to the room's objects. The idle page's polls leave alone what stayed as it was.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  errorText, openPage, pauseClockAhead, settledClock, stageModeFirst, until, useBrowserAndDesktop, visibilityByTest,
} from './harness.mjs';

const env = useBrowserAndDesktop();

async function openRoom(moreSetup) {
  return openPage(env.browser, env.desktop, {
    setup: async (page) => {
      await page.clock.install();
      await stageModeFirst(page);
      await page.addInitScript(visibilityByTest);
      if (moreSetup) moreSetup(page);
    },
  });
}

// The quiet animations now: their names and play states, the stepper's clock and whether it
// waits, and for each held drift the values drawn on its element beside the values the animation
// has at the time of the last of its frames that the clock of the last step had reached (worked out by the engine
// on a copy of the element; none before the drift's delay). `styled` counts the elements of the
// moving layers that carry a moved property on their own style.
const quietNow = (page) => page.evaluate(() => {
  const stepper = quietMotionProbe.now();
  const clock = stepper.clock;
  const drifts = stepper.drifts.map(({ animation, ...held }) => {
    const timing = animation.effect.getTiming();
    const local = clock - timing.delay;
    const drawn = held.properties.map((name) => held.target.style[name]);
    if (local < 0) return { drawn, expected: held.properties.map(() => '') };
    const probe = held.target.cloneNode(false);
    probe.removeAttribute('class');
    probe.removeAttribute('style');
    held.target.after(probe);
    const copy = probe.animate(animation.effect.getKeyframes(), {
      duration: timing.duration, direction: timing.direction, iterations: 2, fill: 'both',
    });
    copy.pause();
    const cycle = timing.duration * (String(timing.direction).startsWith('alternate') ? 2 : 1);
    copy.currentTime = held.frames.filter((frame) => frame.at <= local % cycle).pop().at;
    const expected = held.properties.map((name) => getComputedStyle(probe)[name]);
    probe.remove();
    return { drawn: held.properties.map((name) => getComputedStyle(held.target)[name]), expected, local };
  });
  return {
    names: stepper.animations.map((a) => a.animationName).sort(),
    states: [...new Set(stepper.animations.map((a) => a.playState))],
    drifts,
    clock,
    stepping: stepper.stepping,
    styled: [...document.querySelectorAll('[data-quiet-motion] *')]
      .filter((node) => node.style.transform || node.style.opacity).length,
  };
});

// Waits until the room's season layer has started and the stepper holds every drift of it.
async function heldByTheStepper(page) {
  await page.waitForFunction(() => {
    const { animations } = quietMotionProbe.now();
    return animations.length > 0 && animations.every((a) => a.playState === 'paused');
  });
  await pauseClockAhead(page, 10);
  return quietNow(page);
}

// The stepper's clock as it runs now: where it stood at the last step, and the time since while
// it runs (the page's clock stands still between the test's moves).
const clockNow = (page) => page.evaluate(() => {
  const { clock, running } = quietMotionProbe.now();
  return clock + (running ? performance.now() - running : 0);
});

const drawn = (now) => now.drifts.map((drift) => drift.drawn);
const expected = (now) => now.drifts.map((drift) => drift.expected);

test('the season\'s endless drifts step with the page\'s clock, and nothing else is held', async () => {
  const { page, errors, close } = await openRoom();
  try {
    const before = await heldByTheStepper(page);
    const startedAt = await clockNow(page);
    assert.ok(before.names.length >= 3, 'the season layer drifts: ' + before.names.join());
    assert.equal(before.stepping, true);
    // An endless animation outside the room and a one-shot one inside it play as they are.
    await page.evaluate(() => {
      const outside = document.createElement('div');
      outside.id = 'testSpinner';
      document.body.append(outside);
      outside.animate([{ opacity: 0 }, { opacity: 1 }], { duration: 800, iterations: Infinity });
      const layer = document.getElementById('v05SeasonOverlayLayer');
      layer.animate([{ opacity: 1 }, { opacity: 0.5 }], { duration: 60000, iterations: 1 });
    });
    await page.clock.runFor(1000);
    const after = await quietNow(page);
    assert.deepEqual(after.names, before.names);
    assert.deepEqual(after.states, ['paused']);
    assert.equal(Math.round((await clockNow(page)) - startedAt), 1000);
    assert.deepEqual(drawn(before), expected(before), 'each drift drawn at its step');
    assert.deepEqual(drawn(after), expected(after), 'each drift drawn at its step a second on');
    const started = after.drifts.filter((drift) => drift.local !== undefined);
    assert.ok(started.length > 0, 'some drift has passed its delay');
    assert.ok(after.drifts.every((drift, i) => drift.local === undefined
      || JSON.stringify(drift.drawn) !== JSON.stringify(before.drifts[i].drawn)), 'every started drift moved');
    assert.deepEqual(await page.evaluate(() => ['testSpinner', 'v05SeasonOverlayLayer']
      .map((id) => document.getElementById(id).getAnimations().map((a) => a.playState).join())), ['running', 'running']);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

// Counts, from now on, the stepper's wakes, those that wrote nothing to the moving layers' style,
// the writes, and the reads of an animation's timing made in a wake after it had written (each
// such read makes the engine work out the page's styles again, once for every drift moved).
function countIdleSteps() {
  const writes = new MutationObserver(() => {});
  for (const layer of document.querySelectorAll('[data-quiet-motion]')) {
    writes.observe(layer, { subtree: true, attributes: true, attributeFilter: ['style'] });
  }
  const steps = { wakes: 0, emptyWakes: 0, writes: 0, readsAfterWrite: 0 };
  window.__idleSteps = steps;
  let waking = false;
  let written = 0;
  const drain = () => { written += writes.takeRecords().length; };
  const getTiming = AnimationEffect.prototype.getTiming;
  AnimationEffect.prototype.getTiming = function countedGetTiming() {
    if (waking) {
      drain();
      if (written) steps.readsAfterWrite += 1;
    }
    return getTiming.call(this);
  };
  quietMotionProbe.watchSteps({
    begin: () => {
      waking = true;
      written = 0;
    },
    end: () => {
      waking = false;
      drain();
      steps.wakes += 1;
      steps.writes += written;
      if (!written) steps.emptyWakes += 1;
    },
  });
}

test('on the idle room the stepper wakes at most three times a second, each wake draws, and no step reads after writing', async () => {
  const { page, errors, close } = await openRoom();
  try {
    await heldByTheStepper(page);
    await page.evaluate(countIdleSteps);
    await page.clock.runFor(10000);
    const steps = await page.evaluate(() => window.__idleSteps);
    assert.ok(steps.wakes > 0 && steps.wakes <= 31, `${steps.wakes} wakes in 10 s`);
    assert.deepEqual({ emptyWakes: steps.emptyWakes, readsAfterWrite: steps.readsAfterWrite }, { emptyWakes: 0, readsAfterWrite: 0 },
      JSON.stringify(steps));
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

// Adds a moving layer of its own to the page with a drift that creeps (16 pixels in 40 s, not
// half a pixel a second) and counts the writes to its style and the stepper's wakes from now on.
// With `alone` the room turns to the classic view first, which ends the season's own drifts, so
// that the creeping drift is all there is.
function addCreepingDrift(alone) {
  if (alone) document.getElementById('page-her').classList.add('v05-classic-mode');
  const style = document.createElement('style');
  style.textContent = '@keyframes test-creep { from { transform: translateX(0); } to { transform: translateX(16px); } }'
    + ' #testCreep { animation: test-creep 40s linear infinite; }';
  document.head.append(style);
  const layer = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
  layer.id = 'testCreepLayer';
  layer.setAttribute('data-quiet-motion', '');
  layer.setAttribute('style', 'position: fixed; left: 40px; top: 40px; width: 80px; height: 40px');
  layer.innerHTML = '<rect id="testCreep" width="30" height="30"/>';
  document.body.append(layer);
  window.__creepWrites = 0;
  new MutationObserver((records) => { window.__creepWrites += records.length; })
    .observe(document.getElementById('testCreep'), { attributes: true, attributeFilter: ['style'] });
  window.__steps = 0;
  if (window.__stepsCounted) return;
  window.__stepsCounted = true;
  quietMotionProbe.watchSteps({ end: () => { window.__steps += 1; } });
}

const creepNow = (page) => page.evaluate(() => ({
  writes: window.__creepWrites,
  steps: window.__steps,
  transform: document.getElementById('testCreep').style.transform,
}));

test('a creeping drift steps seldom, and with only such a drift the stepper sleeps between its steps', async () => {
  const { page, errors, close } = await openRoom();
  try {
    await heldByTheStepper(page);
    for (const alone of [false, true]) {
      await page.evaluate(addCreepingDrift, alone);
      await page.clock.runFor(1000);
      const start = await creepNow(page);
      await page.clock.runFor(20000);
      const end = await creepNow(page);
      // Three steps a second would write it 60 times; two pixels at a time it moves about 4 times.
      const writes = end.writes - start.writes;
      assert.ok(writes >= 2 && writes <= 6, `alone=${alone}: the creeping drift was written ${writes} times in 20 s`);
      assert.notEqual(end.transform, start.transform, `alone=${alone}: it moved`);
      if (alone) assert.ok(end.steps - start.steps <= writes + 1, `alone=${alone}: ${end.steps - start.steps} wakes for ${writes} steps`);
      const now = await quietNow(page);
      assert.deepEqual(drawn(now), expected(now), `alone=${alone}: each drift drawn at its step`);
      await page.evaluate(() => document.getElementById('testCreepLayer').remove());
    }
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

// Scrolls the page's scrolling boxes so that the room's moving layer leaves the view (away) or
// comes back into it.
function scrollRoom(away) {
  const overlay = document.getElementById('v05SeasonOverlay');
  if (!away) {
    overlay.scrollIntoView({ block: 'center' });
    return true;
  }
  for (let box = overlay.parentElement; box; box = box.parentElement) {
    if (box.scrollHeight > box.clientHeight + 1) box.scrollTop = box.scrollHeight;
  }
  const r = overlay.getBoundingClientRect();
  return r.bottom <= 0 || r.top >= innerHeight;
}

test('hidden or scrolled out of sight the steps stand still, off screen they sleep, and the drifts go on from where they stood', async () => {
  const { page, errors, close } = await openRoom();
  try {
    const shown = await heldByTheStepper(page);
    await page.evaluate(() => window.__setVisibility('hidden'));
    const stoodAt = await clockNow(page);
    await page.clock.runFor(10000);
    const hidden = await quietNow(page);
    assert.deepEqual({ ...hidden, stepping: false }, { ...shown, stepping: false }, 'nothing moved while hidden');
    assert.equal(hidden.stepping, false, 'and no step is waiting');

    await page.evaluate(() => window.__setVisibility('visible'));
    await page.clock.runFor(500);
    const back = await quietNow(page);
    assert.equal(Math.round((await clockNow(page)) - stoodAt), 500, 'on from where they stood');
    assert.deepEqual(drawn(back), expected(back));

    // Scrolled out of sight: the steps stand still and no step waits; scrolled back they go on.
    await page.setViewportSize({ width: 1280, height: 240 });
    assert.equal(await page.evaluate(scrollRoom, true), true, 'the room left the view');
    await until('the stepper asleep', async () => !(await quietNow(page)).stepping);
    const away = await quietNow(page);
    const awayAt = await clockNow(page);
    await page.clock.runFor(10000);
    assert.deepEqual(await quietNow(page), away, 'nothing moved while out of sight');
    await page.evaluate(scrollRoom, false);
    await until('the stepper awake', async () => (await quietNow(page)).stepping);
    await page.clock.runFor(500);
    const seen = await quietNow(page);
    assert.equal(Math.round((await clockNow(page)) - awayAt), 500, 'on from where they stood out of sight');
    assert.deepEqual(drawn(seen), expected(seen));
    await page.setViewportSize({ width: 1280, height: 820 });

    // Another page: the room's drifts end, and the stepper sleeps with nothing to step.
    await page.evaluate(() => navGo('world:map', 'nav'));
    await page.clock.runFor(1000);
    const elsewhere = await quietNow(page);
    assert.deepEqual({ ...elsewhere, clock: 0 }, { names: [], states: [], drifts: [], clock: 0, stepping: false, styled: 0 },
      'nothing held, and the elements have their own style back');
    // Home again: the drifts start anew and are held again.
    await page.evaluate(() => navGo('her', 'nav'));
    const again = await heldByTheStepper(page);
    assert.deepEqual(again.names, shown.names);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the season\'s moving layer lies over the room\'s drawing, also when the peep window moves its view box', async () => {
  const { page, errors, close } = await openRoom();
  try {
    // What a click at the middle of each object of the room (or of its face) meets: that object.
    await page.waitForFunction(() => document.getElementById('v05RoofClock') && document.getElementById('v05SeasonOverlay'));
    const objects = ['#v05RoofClock .v05-roof-clock-face', '#v05RoofCord', '#v05RoofTinZone', '.v05-hotspot[data-spot="desk"]', '.v05-hotspot[data-spot="kitchen"]'];
    assert.deepEqual(await page.evaluate((selectors) => selectors.filter((selector) => {
      const node = document.querySelector(selector);
      node.scrollIntoView({ block: 'center' });
      const r = node.getBoundingClientRect();
      const hit = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2);
      return !hit || hit.closest('[tabindex]') !== node.closest('[tabindex]');
    }), objects), [], 'objects a click misses');
    const boxes = () => page.evaluate(() => ['v05RoomSvg', 'v05SeasonOverlay'].map((id) => {
      const node = document.getElementById(id);
      const r = node.getBoundingClientRect();
      return { box: [r.x, r.y, r.width, r.height].map(Math.round), viewBox: node.getAttribute('viewBox') };
    }));
    const [room, overlay] = await boxes();
    assert.deepEqual(overlay, room);
    await page.evaluate(() => document.getElementById('v05RoomSvg').setAttribute('viewBox', '340 0 340 185'));
    const [zoomedRoom, zoomedOverlay] = await boxes();
    assert.equal(zoomedRoom.viewBox, '340 0 340 185');
    assert.deepEqual(zoomedOverlay, zoomedRoom);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

// What the idle page's polls write again though it stayed as it was: a refilled group or a text
// or attribute set to the value it held. Each such write repaints the window for nothing.
const REWRITES_WATCHED = ['maxIcon', 'btnMax', 'liveDot', 'btnV05PocketPhone', 'v05RoofBookLinesL', 'v05RoofBookLinesR',
  'v05RoofBookTabsL', 'v05RoofBookTabsR', 'herAmbientLine', 'herLatestWork', 'wTravelBanner', 'btnLivStop', 'bodyHealthLine',
  'v07ProactiveCard', 'talkProactiveBanner', 'worldMapPane', 'worldFloorPane'];

function watchRewrites(ids) {
  window.__rewrites = [];
  const observer = new MutationObserver((records) => {
    for (const record of records) {
      const owner = ids.find((id) => document.getElementById(id)?.contains(record.target)) || '?';
      if (record.type === 'attributes' && record.oldValue !== record.target.getAttribute(record.attributeName)) continue;
      window.__rewrites.push(owner + ' ' + record.type + ' ' + (record.attributeName || ''));
    }
  });
  for (const id of ids) {
    observer.observe(document.getElementById(id), {
      subtree: true, childList: true, characterData: true, attributes: true, attributeOldValue: true,
    });
  }
  return ids.filter((id) => !document.getElementById(id));
}

test('the idle page\'s polls write nothing again that stayed as it was', async () => {
  const POLLED = ['/api/window/state', '/api/snapshot', '/api/v05-stage/snapshot'];
  let clock;
  const { page, errors, close } = await openRoom((p) => { clock = settledClock(p, POLLED); });
  try {
    // The window's state as the desktop's own window reads it (a browser has no window of ours).
    await page.route((url) => url.pathname === '/api/window/state', (route) =>
      route.fulfill({ contentType: 'application/json', body: JSON.stringify({ ok: true, maximized: false }) }));
    await heldByTheStepper(page);
    const finished = new Map();
    page.on('requestfinished', (request) => {
      const path = new URL(request.url()).pathname;
      finished.set(path, (finished.get(path) || 0) + 1);
    });
    // One round of every poll first, so that whatever comes with the first replies is drawn.
    const round = async () => {
      const before = new Map(POLLED.map((path) => [path, finished.get(path) || 0]));
      await clock.runFor(31000);
      await until('a reply to every poll', () => POLLED.every((path) => (finished.get(path) || 0) > before.get(path)));
      await page.evaluate(() => new Promise((resolve) => { queueMicrotask(resolve); }));
    };
    await round();
    assert.deepEqual(await page.evaluate(watchRewrites, REWRITES_WATCHED), [], 'elements watched but missing');
    await round();
    await round();
    assert.deepEqual(await page.evaluate(() => window.__rewrites), []);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});
