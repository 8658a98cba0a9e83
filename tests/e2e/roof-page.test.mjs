// The window roof around the room, in a real browser: the radio's synthesised soundscape (a fake
// audio context, installed before load, records the nodes and the targets they glide to), the
// bedtime dimming with its cord and clock, the three drawers, drops on the furniture, the peep
// window, the light and optics, the water ring and the reunion cup. Other subsystems' routes are
// answered in the browser; the roof routes are the desktop's own unless a test fakes them.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { errorText, fakeJson, liveJson, openPage, pauseClockAhead, stageModeFirst, toastIs, until, useBrowserAndDesktop, visibilitySwitch } from './harness.mjs';

const env = useBrowserAndDesktop({ backend: true });

const ROOF = '/api/v05/window-roof';
const PAD = '/api/v05/window-roof/pad';

// A recording stand-in for the browser's Web Audio: window.__audio keeps every context and node;
// an audio parameter remembers the last target it was asked to glide or ramp to.
function fakeAudioContext() {
  return () => {
    const log = { contexts: [], nodes: [] };
    window.__audio = log;
    class Param {
      constructor(value) { this.value = value; this.targets = []; }
      setTargetAtTime(v) { this.targets.push(v); this.value = v; return this; }
      setValueAtTime(v) { this.value = v; return this; }
      linearRampToValueAtTime(v) { this.targets.push(v); this.value = v; return this; }
      exponentialRampToValueAtTime(v) { this.targets.push(v); this.value = v; return this; }
      cancelScheduledValues() { return this; }
    }
    class Node {
      constructor(kind) { this.kind = kind; this.out = []; this.disconnected = false; log.nodes.push(this); }
      connect(target) { this.out.push(target); return target; }
      disconnect() { this.out = []; this.disconnected = true; }
    }
    class Source extends Node {
      start() { this.started = true; }
      stop() { this.stopped = true; }
    }
    window.AudioContext = class {
      constructor() {
        this.state = 'suspended';
        this.sampleRate = 8000;
        this.currentTime = 0;
        this.destination = new Node('destination');
        log.contexts.push(this);
      }
      resume() { this.state = 'running'; return Promise.resolve(); }
      suspend() { this.state = 'suspended'; return Promise.resolve(); }
      createBuffer(channels, length) { const data = new Float32Array(length); return { getChannelData: () => data }; }
      createBufferSource() { return new Source('source'); }
      createBiquadFilter() { const n = new Node('biquad'); n.type = 'lowpass'; n.frequency = new Param(350); n.Q = new Param(1); return n; }
      createGain() { const n = new Node('gain'); n.gain = new Param(1); return n; }
      createOscillator() { const n = new Source('oscillator'); n.type = 'sine'; n.frequency = new Param(440); return n; }
    };
    window.webkitAudioContext = window.AudioContext;
  };
}

// An online stage; parts replace the defaults.
function stageDoc(parts = {}) {
  return {
    ok: true,
    online: true,
    stage: {
      location: { place_label: '家 · 书房', pose: 'sitting', pose_cn: '坐下' },
      lighting: { mode: 'daylight', clock_hhmm: '15:10' },
      weather: { weather: 'clear', season: 'autumn', window_state: 'closed', window_label: '关着' },
      season_solar: { season: 'autumn', solar_term: { term_name_cn: '霜降' } },
      ...parts,
    },
  };
}

// The roof route's state reply with parts replaced.
function roofDoc(parts = {}) {
  return {
    ok: true,
    zero_write: true,
    llm_calls: 0,
    optics: { dock_side: 'left', effective_light_side: 'left', lock_default_light: false, is_secondary_monitor: false, corridor_transit_at_ms: 0 },
    bedtime_alarm: { enabled: false, bedtime_hhmm: '01:00', tonight_override_bright: false, override_date: '', dwm_tint_active: false, last_bedtime_water_date: '' },
    tin_box: { memos: [] },
    reunion_cup: { last_sipped_sig: '', last_reunion_cup_at_ms: 0, water_ring_started_at_ms: 0 },
    ...parts,
  };
}

async function openRoom({ setup, audio = true, ...options } = {}) {
  return openPage(env.browser, env.desktop, {
    timezoneId: 'Asia/Shanghai',
    ...options,
    setup: async (page) => {
      await stageModeFirst(page);
      if (audio) await page.addInitScript(fakeAudioContext());
      if (setup) await setup(page);
    },
  });
}

const micro = (page) => page.evaluate(() => window.VelkinRoofMicroscale.getState());
const roofStarted = (page) => page.waitForFunction(() => !!document.getElementById('v05RoofInteractiveLayer'));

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
    assert.equal(await page.evaluate(() => $('v05RoofRadioText').textContent), '94.0 MHz · 潮声远风');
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
    await page.waitForFunction(() => $('btnV05AmbientAudio').textContent === '环境微音：开');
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
  const { page, errors, close } = await openRoom({
    setup: (p) => p.clock.install({ time: new Date('2026-12-14T23:00:00+08:00') }),
  });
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
    await page.clock.pauseAt(new Date('2026-12-14T23:00:05+08:00'));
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

// A room at the given local time whose roof route is faked: the bedtime alarm as given, sync and
// cord posts applied as the desktop's route applies them; the somatic-comfort route counted.
async function bedtimeRoom(at, alarm, { refuse = false } = {}) {
  const state = { alarm: { ...roofDoc().bedtime_alarm, ...alarm } };
  const today = () => new Intl.DateTimeFormat('sv-SE', { timeZone: 'Asia/Shanghai' }).format(new Date(state.now));
  let roofSeen;
  let somaticSeen;
  let pageOf;
  const opened = await openRoom({
    setup: async (p) => {
      pageOf = p;
      await p.clock.install({ time: at });
      await fakeJson(p, '/api/v05-stage/snapshot', stageDoc());
      somaticSeen = await liveJson(p, '/api/v07/somatic-comfort', async () => [200, { ok: true, care: {} }]);
      roofSeen = await liveJson(p, ROOF, async (request) => {
        if (request.method() === 'GET') return [200, roofDoc({ bedtime_alarm: state.alarm })];
        if (refuse) return [403, { ok: false, error: 'DEPLOYER_LOCAL_ONLY', reason: '仅限本机操作' }];
        const body = JSON.parse(request.postData());
        state.now = await pageOf.evaluate(() => Date.now());
        if (body.action === 'sync_bedtime_dwm') {
          state.alarm.dwm_tint_active = body.active;
          if (body.mark_water_date) state.alarm.last_bedtime_water_date = body.mark_water_date;
        } else if (body.action === 'toggle_ceiling_cord') {
          state.alarm.tonight_override_bright = body.override_bright;
          state.alarm.override_date = body.override_bright ? today() : '';
          state.alarm.dwm_tint_active = body.override_bright ? false : state.alarm.enabled;
        }
        return [200, roofDoc({ zero_write: false, bedtime_alarm: state.alarm })];
      });
    },
  });
  await roofStarted(opened.page);
  const posts = (action) => roofSeen.bodies.filter((b) => b.action === action);
  const offers = () => somaticSeen.bodies.filter((b) => b.op === 'offer');
  return { ...opened, posts, offers, state };
}

const dimmed = (page) => page.evaluate(() => ({
  state: window.VelkinRoofMicroscale.getState().bedtimeDimActive,
  attr: $('v05RoomLiveStage').getAttribute('data-v05-bedtime-dim'),
  caption: !!$('v05BedtimeCaption') && !$('v05BedtimeCaption').hidden,
}));

test('a 23:30 bedtime dims the room from 23:30 to 04:29, with its caption', async () => {
  const { page, errors, close } = await bedtimeRoom(new Date('2026-12-14T15:00:00+08:00'), { enabled: true, bedtime_hhmm: '23:30' });
  try {
    await page.waitForFunction(() => $('v05RoofClockLabel').textContent === '熄灯 23:30');
    const rows = [['23:29', false], ['23:30', true], ['02:00', true], ['04:29', true], ['04:30', false], ['12:00', false]];
    for (const [hhmm, expected] of rows) {
      const day = hhmm < '12:00' ? '2026-12-15' : '2026-12-14';
      await page.clock.setFixedTime(new Date(day + 'T' + hhmm + ':00+08:00'));
      await page.evaluate(() => window.VelkinRoofMicroscale.previewLightingForAudit());
      assert.deepEqual(await dimmed(page), { state: expected, attr: expected ? '1' : null, caption: expected }, hhmm);
    }
    assert.equal(await page.evaluate(() => $('v05BedtimeCaption').textContent),
      '已按约定熄了顶灯，留了桌角小灯与温水（点拉绳可恢复全亮）拉绳恢复全亮');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the first dimming syncs the window once with today\'s water date and offers warm water; redraws send nothing; past midnight once more', async () => {
  const { page, errors, close, posts, offers } = await bedtimeRoom(new Date('2026-12-14T23:40:00+08:00'), { enabled: true, bedtime_hhmm: '23:30' });
  try {
    await page.waitForFunction(() => window.VelkinRoofMicroscale.getState().bedtimeDimActive === true);
    const settle = async (n) => {
      for (let i = 0; i < 50 && (posts('sync_bedtime_dwm').length < n || offers().length < n); i++) await page.waitForTimeout(50);
    };
    await settle(1);
    assert.deepEqual(posts('sync_bedtime_dwm'), [{ action: 'sync_bedtime_dwm', active: true, mark_water_date: '2026-12-14' }]);
    assert.deepEqual(offers(), [{ op: 'offer', slot: 'drink', kind: 'warm_water', position: 'desk_side' }]);
    await page.clock.runFor(31000);
    await page.evaluate(() => window.VelkinRoofMicroscale.previewLightingForAudit());
    assert.equal(posts('sync_bedtime_dwm').length, 1, 'later redraws and ticks send nothing');
    await page.clock.runFor(30 * 60 * 1000);
    await settle(2);
    assert.deepEqual(posts('sync_bedtime_dwm').map((b) => b.mark_water_date), ['2026-12-14', '2026-12-15']);
    assert.equal(offers().length, 2);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the cord keeps tonight bright until the local date changes', async () => {
  const { page, errors, close, posts } = await bedtimeRoom(new Date('2026-12-14T23:40:00+08:00'), { enabled: true, bedtime_hhmm: '23:30' });
  try {
    await page.waitForFunction(() => window.VelkinRoofMicroscale.getState().bedtimeDimActive === true);
    await page.click('#v05BedtimeCaption button');
    await toastIs(page, '拉亮了屋顶灯，今晚先保持全亮');
    assert.deepEqual(posts('toggle_ceiling_cord'), [{ action: 'toggle_ceiling_cord', override_bright: true }]);
    assert.deepEqual(await dimmed(page), { state: false, attr: null, caption: false });
    await page.clock.runFor(15000);
    assert.equal((await dimmed(page)).state, false);
    await page.clock.runFor(25 * 60 * 1000);
    await page.waitForFunction(() => window.VelkinRoofMicroscale.getState().bedtimeDimActive === true);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('a refused cord or clock change keeps the alarm as it was and says why', async () => {
  const { page, errors, close, posts } = await bedtimeRoom(new Date('2026-12-14T20:00:00+08:00'), { enabled: true, bedtime_hhmm: '23:30' }, { refuse: true });
  try {
    await page.waitForFunction(() => $('v05RoofClockLabel').textContent === '熄灯 23:30');
    await page.click('#v05RoofClock');
    await page.waitForFunction(() => $('v05BedtimeClockDrawer') && !$('v05BedtimeClockDrawer').hidden);
    const badge = () => page.evaluate(() => $('v05BedtimeClockDrawer').querySelector('.v05-roof-badge').textContent);
    assert.equal(await badge(), '已约定 23:30 柔暗顶灯');
    const cases = [
      ['clock preset', () => page.click('#v05BedtimeClockDrawer button:text-is("00:00")'), 'set_bedtime_alarm'],
      ['clock off', () => page.click('#v05BedtimeClockDrawer button:text-is("关闭")'), 'set_bedtime_alarm'],
      ['cord', () => page.click('#v05RoofCord'), 'toggle_ceiling_cord'],
    ];
    for (const [name, act, action] of cases) {
      const before = posts(action).length;
      await page.evaluate(() => { $('toastPill').textContent = ''; });
      await act();
      await toastIs(page, '操作失败：仅限本机操作');
      assert.equal(posts(action).length, before + 1, name);
      assert.equal(await badge(), '已约定 23:30 柔暗顶灯', name);
      assert.equal(await page.evaluate(() => $('v05RoofClockLabel').textContent), '熄灯 23:30', name);
    }
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

const drawerShown = (page, id) => page.waitForFunction((i) => $(i) && !$(i).hidden, id);
const memoRows = (page) => page.$$eval('#v05TinBoxDrawer .v05-roof-memo, #v05TinBoxDrawer .v05-roof-empty',
  (rows) => rows.map((row) => [...row.childNodes].map((n) => n.textContent).join(' | ')));

test('the tin box stores and dismisses memos through the desktop\'s route; a due memo slips under the cup; the desk book shows the co-reading page', async () => {
  const { page, errors, close } = await openRoom();
  try {
    await roofStarted(page);
    // the desktop's book opens on page 1 of 3 with one note shown and one ahead
    await page.waitForFunction(() => window.VelkinRoofMicroscale.getState().coReadingStacks.hR === 11);
    assert.deepEqual((await micro(page)).coReadingStacks, { hL: 1.5, hR: 11, leftTabs: 1, rightTabs: 1 });
    const turned = await page.evaluate(() => window.VelkinRoofMicroscale.refreshCoReading({ current_page: 3, total_pages: 3,
      visible_notes: [{}, {}, {}, {}], hidden_future_notes: 0 }));
    assert.deepEqual(turned, { hL: 11, hR: 1.5, leftTabs: 3, rightTabs: 0 });
    await page.click('#v05RoofTinZone');
    await drawerShown(page, 'v05TinBoxDrawer');
    const before = (await memoRows(page)).filter((row) => !row.startsWith('铁皮盒里眼下空着')).length;
    await page.fill('#v05TinQuickInp', '  明天下午3点取<b>快递</b>  ');
    await page.click('#v05TinBoxDrawer button:text-is("放进铁皮盒")');
    await toastIs(page, '已放进茶几铁皮盒');
    const rows = await memoRows(page);
    assert.equal(rows.length, before + 1);
    assert.match(rows.at(-1), /^明天下午3点取<b>快递<\/b> \| （.*15:00.*） \| 收好$/);
    assert.equal(await page.inputValue('#v05TinQuickInp'), '');
    assert.equal(await page.evaluate(() => $('v05RoofTinSub').textContent), '已存 ' + (before + 1) + ' 条短事');
    // an empty input sends nothing; a refused text says why
    await page.click('#v05TinBoxDrawer button:text-is("放进铁皮盒")');
    await page.fill('#v05TinQuickInp', '带上🌂');
    await page.click('#v05TinBoxDrawer button:text-is("放进铁皮盒")');
    await page.waitForFunction(() => $('toastPill').textContent.startsWith('放入铁皮盒失败：'));
    assert.equal((await memoRows(page)).length, before + 1);
    await page.click('#v05TinBoxDrawer .v05-roof-memo:last-child button');
    await page.waitForFunction((n) => document.querySelectorAll('#v05TinBoxDrawer .v05-roof-memo').length === n, before);
    // a second click on the tin closes the drawer
    await page.click('#v05RoofTinZone');
    await page.waitForFunction(() => $('v05TinBoxDrawer').hidden);

    // a memo that is due: the slip under the cup and the tin's subtitle (the route faked from here)
    await fakeJson(page, ROOF, roofDoc({ tin_box: { memos: [
      { memo_id: 'tm_7', text: '取干洗大衣', due_hhmm: '16:00', is_due: true },
      { memo_id: 'tm_8', text: '买牛奶', due_hhmm: '', is_due: false },
    ] } }));
    await page.evaluate(() => window.VelkinRoofMicroscale.reloadRoofState());
    await page.waitForFunction(() => $('v05RoofTinSub').textContent === '有 1 条到点提醒');
    assert.equal(await page.evaluate(() => $('v05RoofCoasterSlip').style.display), '');
    await page.click('#v05RoofTinZone');
    assert.deepEqual(await memoRows(page), ['取干洗大衣 | （16:00 · 已到点） | 收好', '买牛奶 | 收好']);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the sill pad saves its draft, folds under the paperweight and comes back; long or offline folds change nothing', async () => {
  const { page, errors, close } = await openRoom();
  try {
    await roofStarted(page);
    const padPosts = [];
    page.on('request', (r) => { if (new URL(r.url()).pathname === PAD && r.method() === 'POST') padPosts.push(JSON.parse(r.postData()).action); });
    await page.click('#v05RoofSillPad');
    await drawerShown(page, 'v05SillPadDrawer');
    const message = () => page.evaluate(() => $('v05SillPadDrawer').querySelector('.v05-roof-drawer-msg').textContent);
    await page.fill('#v05SillPadTextarea', '灯芯换好了，记得<i>早点睡</i>');
    await page.click('#v05SillPadDrawer button:text-is("保存本机草稿")');
    await page.waitForFunction(() => $('v05SillPadDrawer').querySelector('.v05-roof-drawer-msg').textContent !== '');
    assert.equal(await message(), '已仅保存在本机 window_pad.json，零上传。');

    // 81 characters: refused before any fold is posted
    await page.fill('#v05SillPadTextarea', '海'.repeat(81));
    await page.click('#v05SillPadDrawer button:text-is("折角推入书桌镇纸下")');
    assert.equal(await message(), '折进镇纸下的留话请精简在 80 字以内；长草稿可继续朝外平铺保存在本机');
    await page.fill('#v05SillPadTextarea', '   ');
    await page.click('#v05SillPadDrawer button:text-is("折角推入书桌镇纸下")');
    assert.equal(await message(), '先写一句想留在镇纸下的话吧。');
    assert.equal(padPosts.filter((a) => a === 'fold_into_room').length, 0);

    // the day service away (200, ok false): nothing shown, nothing changed
    await page.route((url) => url.pathname === PAD, (route) => (route.request().method() === 'POST'
      ? route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ ok: false, available: false, status: 'unavailable',
        reason_code: 'UPSTREAM_UNAVAILABLE', reason: '日常服务暂不可用', pad: { outer_text: '', folded_in: false } }) })
      : route.fallback()));
    await page.fill('#v05SillPadTextarea', '晚安');
    await page.click('#v05SillPadDrawer button:text-is("折角推入书桌镇纸下")');
    await until('the offline fold is posted', () => padPosts.includes('fold_into_room'));
    await page.waitForTimeout(200);
    assert.equal(await message(), '');
    assert.equal((await micro(page)).sillPadFoldedIn, false);
    await page.unroute((url) => url.pathname === PAD);
    await page.unrouteAll({ behavior: 'wait' });

    // folded for real against the stand-in, then drawn back
    await page.fill('#v05SillPadTextarea', '灯芯换好了，记得<i>早点睡</i>');
    await page.click('#v05SillPadDrawer button:text-is("折角推入书桌镇纸下")');
    await toastIs(page, '已把便签折角压进书桌镇纸底下');
    assert.equal((await micro(page)).sillPadFoldedIn, true);
    assert.deepEqual(await page.evaluate(() => [$('v05RoofPadLabel').textContent, $('v05RoofFoldedNote').style.display,
      $('v05SillPadDrawer').querySelector('.v05-roof-badge').textContent, $('v05SillPadDrawer').querySelector('.v05-roof-folded-text').textContent]),
    ['已折角压进镇纸下', '', '已折角压在书桌镇纸下 · 等 TA 回桌看见', '灯芯换好了，记得<i>早点睡</i>']);
    await page.click('#v05SillPadDrawer button:text-is("从镇纸下原样抽回")');
    await toastIs(page, '已从镇纸下原样抽回，原文完好保留在本机');
    assert.equal((await micro(page)).sillPadFoldedIn, false);
    assert.equal(await page.inputValue('#v05SillPadTextarea'), '灯芯换好了，记得<i>早点睡</i>');
    await page.click('#v05SillPadDrawer button:text-is("收起")');
    await page.waitForFunction(() => $('v05SillPadDrawer').hidden);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

// Drops a DataTransfer built in the page onto the middle of a roof object.
function dropOn(page, targetId, { text = '', files = [] }) {
  return page.evaluate(([id, t, list]) => {
    const transfer = new DataTransfer();
    if (t) transfer.setData('text/plain', t);
    for (const [name, size] of list) transfer.items.add(new File(['x'.repeat(size)], name));
    const box = document.getElementById(id).getBoundingClientRect();
    const at = { clientX: box.left + box.width / 2, clientY: box.top + box.height / 2, bubbles: true, cancelable: true, dataTransfer: transfer };
    const stage = document.getElementById('v05IndoorStage');
    const target = document.elementFromPoint(at.clientX, at.clientY);
    target.dispatchEvent(new DragEvent('dragenter', at));
    target.dispatchEvent(new DragEvent('dragover', at));
    const during = { dragging: stage.getAttribute('data-v05-dragging'), hover: document.getElementById(id).classList.contains('v05-drop-hover') };
    target.dispatchEvent(new DragEvent('drop', at));
    return { ...during, after: stage.getAttribute('data-v05-dragging'), hoverAfter: document.querySelectorAll('.v05-drop-hover').length };
  }, [targetId, text, files]);
}

test('drops: files on the tin become a memo by name and size; text on the wastebasket sends only the disposal kind; text on the desk waits in the talk input', async () => {
  // an autumn stage: the disposal zone is the wastebasket (the winter hearth otherwise)
  const { page, errors, close } = await openRoom({ setup: (p) => fakeJson(p, '/api/v05-stage/snapshot', stageDoc()) });
  try {
    await roofStarted(page);
    const bodies = [];
    page.on('request', (r) => { if (r.method() === 'POST') bodies.push({ path: new URL(r.url()).pathname, body: r.postData() || '' }); });
    const onTin = await dropOn(page, 'v05RoofTinZone', { files: [['潮汐表.pdf', 2600], ['a.png', 10], ['b.txt', 5000], ['c.txt', 1]] });
    assert.deepEqual(onTin, { dragging: '1', hover: true, after: null, hoverAfter: 0 });
    await toastIs(page, '已收进茶几铁皮盒，到点会在杯垫下露出折角');
    const tinBodies = bodies.filter((b) => b.path === ROOF).map((b) => JSON.parse(b.body));
    assert.deepEqual(tinBodies, [{ action: 'store_tin_memo', text: '潮汐表.pdf (3KB)、a.png (1KB)、b.txt (5KB)' }]);

    const secret = '这段草稿不该离开这台电脑';
    await fakeJson(page, '/api/v05/home-craft', { ok: false }, 404);
    await dropOn(page, 'v05RoofDisposalZone', { text: secret });
    await toastIs(page, '废纸团已丢进桌角废纸篓，原文零留存');
    assert.equal(await page.evaluate(() => $('v05RoofDisposalTitle').textContent), '桌角废纸篓');
    const craft = bodies.filter((b) => b.path === '/api/v05/home-craft').map((b) => JSON.parse(b.body));
    assert.deepEqual(craft, [{ action: 'signal_crumpled_draft', disposal_kind: 'wastebasket' }]);
    await dropOn(page, 'v05RoofDisposalZone', {});
    await toastIs(page, '拽一段想丢弃的草稿文字过来即可');
    assert.equal(bodies.filter((b) => b.path === '/api/v05/home-craft').length, 1);

    await page.fill('#v05TalkInput', '先看看');
    const deskBox = await page.evaluate(() => document.querySelector('#v05RoomSvg .v05-hotspot[data-spot="desk"]').id = 'v05DeskSpotForTest');
    assert.ok(deskBox);
    await dropOn(page, 'v05DeskSpotForTest', { text: '  这行报错帮我看看  ' });
    await toastIs(page, '已摊开到书桌工作台输入框（未自动发送）');
    assert.equal(await page.inputValue('#v05TalkInput'), '先看看 这行报错帮我看看');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'v05TalkInput');
    assert.equal(await page.evaluate(() => document.querySelector('#v05ModeSeg [data-mode="workbench"]').classList.contains('on')), true);
    assert.equal(bodies.some((b) => b.body.includes(secret)), false, 'the dropped draft is never sent');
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
        assert.equal(await page.evaluate(() => $('btnV05PeepTalkToggle').textContent), '展开对话屏风');
        await page.click('#btnV05PeepTalkToggle');
        assert.equal(await page.evaluate(() => [document.body.classList.contains('v05-peep-talk-open'), $('btnV05PeepTalkToggle').textContent].join()),
          'true,收起对话屏风');
        const bed = await page.evaluate(() => window.VelkinRoofMicroscale.previewNarrowZone('bed', { instant: true }).viewBox);
        assert.equal(bed, '132 6 250 190');
        // widening the window leaves the peep view and closes the screen
        await page.setViewportSize({ width: 900, height: 800 });
        await page.waitForFunction(() => !document.body.classList.contains('v05-peep-window') && $('v05RoomSvg').getAttribute('viewBox') === '0 0 680 370');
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
    await page.waitForFunction(() => $('v05StageClock').textContent === '15:10');
    const send = (detail) => page.evaluate((d) => {
      window.dispatchEvent(new CustomEvent('velkin:window-optics', { detail: d }));
      return [$('v05RoomSvg').getAttribute('data-light-side'), $('v05RoomLiveStage').classList.contains('v05-corridor-sweep'),
        $('v05RoomLiveStage').getAttribute('data-v05-secondary-screen'), $('v05SunbeamPoly').getAttribute('points')];
    }, detail);
    const right = '395,86 535,86 485,260 305,260';
    const autumn = '145,86 305,86 455,285 215,285';
    assert.deepEqual(await send(JSON.stringify({ dock_side: 'right', effective_light_side: 'right', corridor_transit_at_ms: 1765800000000 })),
      ['right', true, null, right]);
    await page.waitForFunction(() => !$('v05RoomLiveStage').classList.contains('v05-corridor-sweep'));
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
    assert.equal(await page.evaluate(() => $('v05SunbeamPoly').getAttribute('points')), autumn);
    assert.equal((await send({ lock_default_light: false }))[0], 'right');
    // the passing beam shows for its run and hides again
    assert.equal(await page.evaluate(() => window.VelkinRoofMicroscale.triggerPassingBeam()), true);
    assert.notEqual((await micro(page)).passingBeamDisplay, 'none');
    await page.waitForFunction(() => window.VelkinRoofMicroscale.getState().passingBeamDisplay === 'none', null, { timeout: 6000 });
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the water ring fades over 15 minutes; the sill cup offers only what was not sipped yet, and a sip leaves its trace', async () => {
  const at = new Date('2026-10-20T15:10:00+08:00').getTime();
  const somatic = { offered_at: '2026-10-20T15:00:00+08:00' };
  let cup = { last_sipped_sig: 'drink:warm_water:2026-10-20T15:00:00+08:00', last_reunion_cup_at_ms: 0, water_ring_started_at_ms: 0 };
  let traces;
  let somaticSeen;
  let pausedAt = at;
  const { page, errors, close } = await openRoom({
    setup: async (p) => {
      await p.clock.install({ time: at });
      await fakeJson(p, '/api/v05-stage/snapshot', stageDoc());
      somaticSeen = await liveJson(p, '/api/v07/somatic-comfort', async () => [200, { ok: true, care: { drink: { state: 'Available', kind: 'warm_water', offered_at: somatic.offered_at } } }]);
      await fakeJson(p, '/api/v07/stance-containment', { ok: false }, 404);
      traces = await liveJson(p, '/api/v08/living-traces', async () => [404, { ok: false }]);
      await liveJson(p, ROOF, async (request) => {
        if (request.method() === 'POST') {
          const body = JSON.parse(request.postData());
          cup = { last_sipped_sig: body.drink_sig, last_reunion_cup_at_ms: pausedAt, water_ring_started_at_ms: pausedAt };
        }
        return [200, roofDoc({ reunion_cup: cup })];
      });
    },
  });
  try {
    await roofStarted(page);
    pausedAt = await pauseClockAhead(page, 1000);
    const rings = [];
    for (const minutes of [4, 9, 14, 15]) {
      cup = { ...cup, water_ring_started_at_ms: pausedAt - minutes * 60000 };
      await page.evaluate(() => window.VelkinRoofMicroscale.reloadRoofState());
      rings.push((await micro(page)).waterRingStage);
    }
    assert.deepEqual(rings, ['fresh', 'crescent', 'fading', 'none']);

    // the drink's signature equals the one sipped: no cup; a new offered_at: the cup
    await until('the cup\'s sources are read', () => somaticSeen.count >= 1);
    await page.waitForTimeout(300);
    assert.equal((await micro(page)).sillCupVisible, false);
    somatic.offered_at = '2026-10-20T15:08:00+08:00';
    await page.evaluate(() => window.loadV05StageSnapshot(true));
    await page.waitForFunction(() => window.VelkinRoofMicroscale.getState().sillCupVisible === true);
    assert.equal(await page.evaluate(() => $('v05RoofCupLabel').textContent), '顺手温水 · 趁热');
    await page.click('#v05RoofSillCup');
    await toastIs(page, '端起窗沿这杯温热喝了一口，桌角留下一圈浅浅水痕');
    assert.equal(cup.last_sipped_sig, 'drink:warm_water:2026-10-20T15:08:00+08:00');
    assert.deepEqual(await micro(page).then((s) => [s.sillCupVisible, s.waterRingStage]), [false, 'fresh']);
    await until('the trace is left', () => traces.count === 1);
    assert.deepEqual(traces.bodies, [{ action: 'leave_partner_trace', object_id: 'desk_cup', gesture_cn: '端起窗沿留着的温茶喝了一口',
      state_sticker_cn: '杯底留下一圈浅浅水痕', fade_mode: 'timed', ttl_minutes: 15 }]);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('after a minute hidden the roof is read again with a brief focus; while hidden the sound rests', async () => {
  let roofSeen;
  let padSeen;
  const { page, errors, close } = await openRoom({
    setup: async (p) => {
      await p.clock.install({ time: new Date('2026-04-10T10:00:00+08:00') });
      await fakeJson(p, '/api/v05-stage/snapshot', stageDoc({ weather: { weather: 'clear', season: 'spring', window_state: 'wide' },
        season_solar: { season: 'spring' } }));
      roofSeen = await liveJson(p, ROOF, async () => [200, roofDoc()]);
      padSeen = await liveJson(p, PAD, async () => [200, { ok: true, pad: { outer_text: '', folded_in: false } }]);
      await visibilitySwitch(p);
    },
  });
  try {
    await roofStarted(page);
    await until('the first roof read', () => roofSeen.count === 1 && padSeen.count === 1);
    await pauseClockAhead(page, 10);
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
      return $('v05RoomLiveStage').classList.contains('v05-reunion-focus');
    });
    assert.equal(focused, true);
    await until('the roof read again', () => roofSeen.count === 2 && padSeen.count === 2);
    await page.clock.runFor(300);
    assert.equal(await page.evaluate(() => $('v05RoomLiveStage').classList.contains('v05-reunion-focus')), false);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});
