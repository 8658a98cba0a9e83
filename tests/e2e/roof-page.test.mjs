// The window roof around the room, in a real browser: the radio's synthesised soundscape (a fake
// audio context, installed before load, records the nodes and the targets they glide to), the
// peep window, the light and optics, and the roof read again after a minute hidden. The bedtime
// dimming is in roof-bedtime.test.mjs, the desk's drawers, drops and cup in roof-desk.test.mjs.
// Other subsystems' routes are answered in the browser; the roof routes are the desktop's own
// unless a test fakes them.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { errorText, fakeJson, liveJson, until, useBrowserAndDesktop, visibilityByTest } from './harness.mjs';
import { micro, openRoom as openRoofRoom, PAD, ROOF, roofDoc, roofStarted, stageDoc } from './roof-page-kit.mjs';

const env = useBrowserAndDesktop({ backend: true });
const openRoom = (options) => openRoofRoom(env, options);

test('the soundscape: station locks, the band\'s clamp, stored values and channels, and switched off at every load', async () => {
  const { page, errors, close } = await openRoom({
    setup: (p) => p.addInitScript(() => {
      localStorage.setItem('velkin.v05.ambientMuted', '0');
      localStorage.setItem('velkin.v05.radioChannel', 'harbor_ferry');
      localStorage.setItem('velkin.v05.radioFreqMHz', '150');
    }),
  });
  try {
    await page.waitForFunction(() => !!window.VelkinAmbientSoundscape);
    const atLoad = await page.evaluate(() => {
      const s = window.VelkinAmbientSoundscape;
      return { on: s.isActive(), contexts: window.__audio.contexts.length, freq: s.getRadioState().freqMHz,
        channel: s.activeChannel().id, button: document.getElementById('btnV05AmbientAudio').textContent };
    });
    // stored "on" and a stored 150 MHz are both ignored; no audio context before a click
    assert.deepEqual(atLoad, { on: false, contexts: 0, freq: 101.8, channel: 'harbor_ferry', button: '环境微音：关' });

    const rows = await page.evaluate(() => {
      const s = window.VelkinAmbientSoundscape;
      s.setChannel('window_rain');
      const tune = (mhz) => {
        const r = s.tuneRadioFrequency(mhz, { silent: true });
        return [mhz, r.freqMHz, r.stationId, r.magicEyeLock, s.activeChannel().id];
      };
      const tuned = [tune(90.0), tune(94.0), tune(120), tune(70)];
      const unknown = s.setChannel('no_such_station').id;
      return { tuned, unknown, stored: localStorage.getItem('velkin.v05.radioFreqMHz') };
    });
    assert.deepEqual(rows.tuned, [
      [90.0, 90.0, 'between_bands', 0.333, 'window_rain'],
      [94.0, 94.0, 'shore_breeze', 0.667, 'shore_breeze'],
      [120, 108.0, 'between_bands', 0, 'shore_breeze'],
      [70, 88.0, 'between_bands', 0, 'shore_breeze'],
    ]);
    assert.equal(rows.unknown, 'shore_breeze', 'an unknown station changes nothing');
    assert.equal(rows.stored, '88');
    // the radio on the wall follows the dial
    await page.evaluate(() => window.VelkinRoofMicroscale.setRadioFrequency(94.0));
    assert.equal(await page.evaluate(() => VelkinKit.$('v05RoofRadioText').textContent), '94.0 MHz · 潮声远风');
    assert.equal((await micro(page)).magicEyeLock, 0.667);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the bed follows the window and the rain; the graph is made on the first click and falls silent while the room is hidden', async () => {
  const { page, errors, close } = await openRoom();
  try {
    await roofStarted(page);
    assert.equal(await page.evaluate(() => window.__audio.contexts.length), 0);
    await page.click('#btnV05AmbientAudio');
    await page.waitForFunction(() => VelkinKit.$('btnV05AmbientAudio').textContent === '环境微音：开');
    const bed = (env) => page.evaluate((e) => {
      const s = window.VelkinAmbientSoundscape;
      s.setChannel('window_rain');
      s.syncEnvironment(e.weather, e.windowState, 'autumn');
      const filter = window.__audio.nodes.find((n) => n.kind === 'biquad');
      const gain = window.__audio.nodes.find((n) => n.kind === 'gain' && n.out.length && n.out[0].kind === 'destination');
      return [filter.frequency.value, Math.round(gain.gain.value * 1e6) / 1e6];
    }, env);
    assert.deepEqual(await bed({ weather: 'light rain', windowState: 'wide' }), [1750, 0.0432]);
    assert.deepEqual(await bed({ weather: 'clear', windowState: 'closed' }), [260, 0.02304]);
    assert.equal(await page.evaluate(() => window.__audio.contexts.length), 1);
    assert.equal(await page.evaluate(() => window.__audio.contexts[0].state), 'running');

    // the classic view hides the room: every gain goes to zero and the context is suspended
    await page.click('#btnToggleClassicHomeView');
    await page.waitForFunction(() => window.__audio.contexts[0].state === 'suspended');
    const loud = await page.evaluate(() => window.__audio.nodes.filter((n) => n.kind === 'gain' && n.out[0] && n.out[0].kind === 'destination' && n.gain.value > 0).length);
    assert.equal(loud, 0);
    assert.equal(await page.evaluate(() => window.VelkinAmbientSoundscape.playCupSet()), false);
    await page.click('#btnToggleClassicHomeView');
    await page.waitForFunction(() => window.__audio.contexts[0].state === 'running');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the hidden buoy: found at 23:00 in rain on its date, rings once within 4 s; none at 21:59 (hour 21) or in clear weather; the static leaves nothing at rest', async () => {
  const { page, errors, close } = await openRoom({ clock: new Date('2026-12-14T23:00:00+08:00') });
  try {
    await roofStarted(page);
    await page.click('#btnV05AmbientAudio');
    const found = await page.evaluate(() => {
      const s = window.VelkinAmbientSoundscape;
      return [s.computeHiddenBuoyFreq('2026-12-14', 'rain', 23), s.computeHiddenBuoyFreq('2026-12-14', 'rain', 21),
        s.computeHiddenBuoyFreq('2026-12-14', 'clear', 23), s.computeHiddenBuoyFreq('2026-12-16', 'fog', 2)];
    });
    // FNV-1a of "2026-12-14" is 0xbe2119b9 (mod 5 = 3), of "2026-12-16" 0xbc211693 (mod 5 = 0)
    assert.deepEqual(found, [99.6, null, null, 91.8]);
    // through the inspection hook's preview: a rainy 23:00 on that date, then the hour 21:59
    await page.evaluate(() => window.VelkinRoofMicroscale.previewLightingForAudit({ weather: 'rain', date: '2026-12-14', hour: 23 }));
    await page.clock.runFor(5000);
    const chimes = () => page.evaluate(() => window.__audio.nodes.filter((n) => n.kind === 'oscillator' && n.frequency.value === 528).length);
    const tuned = await page.evaluate(() => window.VelkinAmbientSoundscape.tuneRadioFrequency(99.5));
    assert.deepEqual([tuned.stationId, tuned.isBuoy, tuned.buoyFreqMHz, tuned.tuningStaticConnected], ['weather_buoy', true, 99.6, true]);
    assert.equal(await chimes(), 1);
    await page.evaluate(() => window.VelkinAmbientSoundscape.tuneRadioFrequency(99.6));
    await page.clock.runFor(3000);
    await page.evaluate(() => window.VelkinAmbientSoundscape.tuneRadioFrequency(99.7));
    assert.equal(await chimes(), 1, 'one chime within 4 s');
    await page.clock.runFor(1500);
    await page.evaluate(() => window.VelkinAmbientSoundscape.tuneRadioFrequency(99.6));
    assert.equal(await chimes(), 2);
    // the dial rests: the static's branch is torn down and nothing of it stays connected
    await page.clock.runFor(400);
    const rest = await page.evaluate(() => ({ state: window.VelkinAmbientSoundscape.getRadioState().tuningStaticConnected,
      bands: window.__audio.nodes.filter((n) => n.kind === 'biquad' && n.frequency.value === 950).map((n) => n.disconnected) }));
    assert.equal(rest.state, false);
    assert.ok(rest.bands.length >= 1 && rest.bands.every(Boolean), JSON.stringify(rest));
    const at2159 = await page.evaluate(() => window.VelkinRoofMicroscale.previewLightingForAudit({ weather: 'rain', date: '2026-12-14', hour: 21 }).buoyFreqMHz);
    assert.equal(at2159, null);
    const clear = await page.evaluate(() => window.VelkinRoofMicroscale.previewLightingForAudit({ weather: 'clear', date: '2026-12-14', hour: 23 }).buoyFreqMHz);
    assert.equal(clear, null);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the peep window: 680 CSS pixels show the desk\'s corner behind the talk screen, 681 the whole room', async () => {
  for (const [width, peep, viewBox] of [[680, true, '176 124 294 218'], [681, false, '0 0 680 370']]) {
    const { page, errors, close } = await openRoom({ viewport: { width, height: 800 }, setup: (p) => fakeJson(p, '/api/v05-stage/snapshot', stageDoc()) });
    try {
      await roofStarted(page);
      const state = await micro(page);
      assert.deepEqual([state.isPeepWindow, state.viewBox], [peep, viewBox], String(width));
      if (peep) {
        assert.equal(await page.evaluate(() => VelkinKit.$('btnV05PeepTalkToggle').textContent), '展开对话屏风');
        await page.click('#btnV05PeepTalkToggle');
        assert.equal(await page.evaluate(() => [document.body.classList.contains('v05-peep-talk-open'), VelkinKit.$('btnV05PeepTalkToggle').textContent].join()),
          'true,收起对话屏风');
        const bed = await page.evaluate(() => window.VelkinRoofMicroscale.previewNarrowZone('bed', { instant: true }).viewBox);
        assert.equal(bed, '132 6 250 190');
        // widening the window leaves the peep view and closes the screen
        await page.setViewportSize({ width: 900, height: 800 });
        await page.waitForFunction(() => !document.body.classList.contains('v05-peep-window') && VelkinKit.$('v05RoomSvg').getAttribute('viewBox') === '0 0 680 370');
        assert.equal(await page.evaluate(() => document.body.classList.contains('v05-peep-talk-open')), false);
      }
      assert.deepEqual(errors, [], errorText(errors));
    } finally {
      await close();
    }
  }
});

test('optics: the event as text or object sets the light side, a new transit sweeps once, garbled details are ignored; the light lock wins over a right dock', async () => {
  const { page, errors, close } = await openRoom({ setup: (p) => fakeJson(p, '/api/v05-stage/snapshot', stageDoc()) });
  try {
    await roofStarted(page);
    await page.waitForFunction(() => VelkinKit.$('v05StageClock').textContent === '15:10');
    const send = (detail) => page.evaluate((d) => {
      window.dispatchEvent(new CustomEvent('velkin:window-optics', { detail: d }));
      return [VelkinKit.$('v05RoomSvg').getAttribute('data-light-side'), VelkinKit.$('v05RoomLiveStage').classList.contains('v05-corridor-sweep'),
        VelkinKit.$('v05RoomLiveStage').getAttribute('data-v05-secondary-screen'), VelkinKit.$('v05SunbeamPoly').getAttribute('points')];
    }, detail);
    const right = '395,86 535,86 485,260 305,260';
    const autumn = '145,86 305,86 455,285 215,285';
    assert.deepEqual(await send(JSON.stringify({ dock_side: 'right', effective_light_side: 'right', corridor_transit_at_ms: 1765800000000 })),
      ['right', true, null, right]);
    await page.waitForFunction(() => !VelkinKit.$('v05RoomLiveStage').classList.contains('v05-corridor-sweep'));
    assert.deepEqual(await send({ corridor_transit_at_ms: 1765800000000, is_secondary_monitor: true }), ['right', false, '1', right],
      'the same transit time again gives no sweep');
    for (const garbled of ['{"dock_side":', '"left"', '[1,2]', 42, null]) {
      assert.deepEqual(await send(garbled), ['right', false, '1', right], JSON.stringify(garbled));
    }
    assert.deepEqual(await send({ effective_light_side: 'upside', is_secondary_monitor: false }), ['center', false, null, autumn]);
    // the light lock lights from the centre whatever the dock
    await send({ dock_side: 'right', effective_light_side: 'right' });
    const locked = await page.evaluate(async () => {
      window.dispatchEvent(new CustomEvent('velkin:window-optics', { detail: { lock_default_light: true } }));
      return window.VelkinRoofMicroscale.getState().effectiveLightSide;
    });
    assert.equal(locked, 'center');
    assert.equal(await page.evaluate(() => VelkinKit.$('v05SunbeamPoly').getAttribute('points')), autumn);
    assert.equal((await send({ lock_default_light: false }))[0], 'right');
    // the passing beam shows for its run and hides again
    assert.equal(await page.evaluate(() => window.VelkinRoofMicroscale.triggerPassingBeam()), true);
    assert.notEqual((await micro(page)).passingBeamDisplay, 'none');
    await page.waitForFunction(() => window.VelkinRoofMicroscale.getState().passingBeamDisplay === 'none');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('after a minute hidden the roof is read again with a brief focus; while hidden the sound rests', async () => {
  let roofSeen;
  let padSeen;
  const { page, errors, close } = await openRoom({
    clock: new Date('2026-04-10T10:00:00+08:00'),
    setup: async (p) => {
      await fakeJson(p, '/api/v05-stage/snapshot', stageDoc({ weather: { weather: 'clear', season: 'spring', window_state: 'wide' },
        season_solar: { season: 'spring' } }));
      roofSeen = await liveJson(p, ROOF, async () => [200, roofDoc()]);
      padSeen = await liveJson(p, PAD, async () => [200, { ok: true, pad: { outer_text: '', folded_in: false } }]);
      await p.addInitScript(visibilityByTest);
    },
  });
  try {
    await roofStarted(page);
    await until('the first roof read', () => roofSeen.count === 1 && padSeen.count === 1);
    await page.click('#btnV05AmbientAudio');
    await page.waitForFunction(() => window.__audio.contexts[0] && window.__audio.contexts[0].state === 'running');
    // spring with the sound on: the chime timer rings a pair within 12 s
    const chimeTones = () => page.evaluate(() => window.__audio.nodes.filter((n) => n.kind === 'oscillator' && [784, 880, 659].includes(n.frequency.value)).length);
    await page.clock.runFor(12000);
    assert.equal(await chimeTones(), 1);

    await page.evaluate(() => window.__setVisibility('hidden'));
    assert.equal(await page.evaluate(() => window.__audio.contexts[0].state), 'suspended');
    await page.clock.runFor(59000);
    assert.equal(await chimeTones(), 1, 'no chimes while hidden');
    await page.evaluate(() => window.__setVisibility('visible'));
    await page.waitForTimeout(300);
    assert.deepEqual([roofSeen.count, padSeen.count], [1, 1], 'back after 59 s: nothing read');
    await page.waitForFunction(() => window.__audio.contexts[0].state === 'running');

    await page.evaluate(() => window.__setVisibility('hidden'));
    await page.clock.runFor(60000);
    const focused = await page.evaluate(() => {
      window.__setVisibility('visible');
      return VelkinKit.$('v05RoomLiveStage').classList.contains('v05-reunion-focus');
    });
    assert.equal(focused, true);
    await until('the roof read again', () => roofSeen.count === 2 && padSeen.count === 2);
    await page.clock.runFor(300);
    assert.equal(await page.evaluate(() => VelkinKit.$('v05RoomLiveStage').classList.contains('v05-reunion-focus')), false);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});
