// ambient-soundscape.js: the room's quiet sound, synthesised with Web Audio from one noise buffer
// and a few oscillators. A small radio with four stations (noise beds shaped by the weather and by
// how far the window is open), one seasonal layer at a time, tuning static while the dial moves,
// a hidden weather buoy on rainy late nights, and short one-shot effects. Publishes
// window.VelkinAmbientSoundscape.
//
// Contract:
// - Switched off at every load, whatever was stored; only `toggle` (a user's click) switches it
//   on, and only then is an audio context made. Without Web Audio every operation does nothing.
// - While the document is hidden or the room is off screen (`setStageShown(false)`), nothing
//   sounds: every gain falls to zero, the chime timer and the tuning static stop and the context
//   is suspended; it resumes when both are shown again and the sound is on.
// - Calls no server route. Keeps the station and the dial frequency in local storage.
(() => {
  'use strict';
  const { localDayKey, seasonOfMonth, storageGet, storageSet } = VelkinKit;

  const STATIONS = [
    { id: 'window_rain', label: '窗檐雨丝声', freqMHz: 89.6, closedHz: 260, wideHz: 1750, q: 0.9, volume: 0.032 },
    { id: 'shore_breeze', label: '潮声远风', freqMHz: 94.2, closedHz: 220, wideHz: 1480, q: 1.4, volume: 0.024 },
    { id: 'harbor_ferry', label: '晴昼街角底噪', freqMHz: 101.8, closedHz: 300, wideHz: 1180, q: 1.1, volume: 0.015 },
    { id: 'late_night_static', label: '深夜短波电台', freqMHz: 105.6, closedHz: 420, wideHz: 1320, q: 2.2, volume: 0.018 },
  ];
  const BAND_LOW_MHZ = 88;
  const BAND_HIGH_MHZ = 108;
  const BUOY_CANDIDATES_MHZ = [91.8, 96.4, 98.4, 99.6, 103.6];
  const BUOY = { id: 'weather_buoy', label: '雨夜气象浮标' };
  const BETWEEN = { id: 'between_bands', label: '波段微噪' };
  const WINDOW_OPENNESS = { closed: 0, cracked: 0.28, ajar: 0.28, half: 0.62, open: 0.62, wide: 1 };
  const SEASONS = ['spring', 'summer', 'autumn', 'winter'];
  const KEYS = { muted: 'velkin.v05.ambientMuted', channel: 'velkin.v05.radioChannel', freq: 'velkin.v05.radioFreqMHz' };
  const BUOY_CHIME_GAP_MS = 4000;
  const STATIC_SETTLE_MS = 170;

  // ---- small helpers ----
  // Local storage through the page's own never-throwing helpers (web/page/02-storage.js).
  const storageRead = (key) => (typeof storageGet === 'function' ? storageGet(key) : null);
  const storageWrite = (key, value) => {
    if (typeof storageSet === 'function') storageSet(key, value);
  };

  const round1 = (x) => Math.round(x * 10) / 10;
  const round3 = (x) => Math.round(x * 1000) / 1000;
  const clampBand = (mhz) => round1(Math.min(BAND_HIGH_MHZ, Math.max(BAND_LOW_MHZ, mhz)));
  const stationById = (id) => STATIONS.find((s) => s.id === id) || null;
  const isRainy = (weather) => /rain|drizzle|shower/.test(String(weather || '').toLowerCase());
  const buoyWeather = (weather) => /rain|drizzle|shower|fog|mist/.test(String(weather || '').toLowerCase());

  // FNV-1a, 32 bits, over the UTF-16 code units of the text.
  function fnv1a32(text) {
    let hash = 0x811C9DC5;
    for (let i = 0; i < text.length; i += 1) {
      hash ^= text.charCodeAt(i);
      hash = Math.imul(hash, 0x01000193) >>> 0;
    }
    return hash >>> 0;
  }

  function windowOpenness(windowState) {
    const key = String(windowState || '').toLowerCase();
    return Object.prototype.hasOwnProperty.call(WINDOW_OPENNESS, key) ? WINDOW_OPENNESS[key] : 0.25;
  }

  function storedFrequency(fallback) {
    const text = storageRead(KEYS.freq);
    const value = text == null || String(text).trim() === '' ? NaN : Number(text);
    return Number.isFinite(value) && value >= BAND_LOW_MHZ && value <= BAND_HIGH_MHZ ? round1(value) : fallback;
  }

  // ---- module state ----
  const initialStation = stationById(storageRead(KEYS.channel)) || STATIONS[0];
  const state = {
    on: false,
    muted: storageRead(KEYS.muted) === '1',
    weather: 'clear',
    windowState: 'closed',
    season: seasonOfMonth(new Date()),
    dateOverride: '',
    hourOverride: null,
    station: initialStation,
    freqMHz: storedFrequency(initialStation.freqMHz),
    stageShown: true,
    lastBuoyChimeAt: -Infinity,
  };

  // The graph, made once on first need.
  const audio = { ctx: null, noise: null, bed: null, layers: null, chimeTimer: 0, tuning: null, settleTimer: 0, failed: false };

  const enabled = () => state.on && !state.muted;
  const shown = () => state.stageShown && document.visibilityState !== 'hidden';
  const audible = () => enabled() && shown();

  // ---- the graph ----
  function noiseBuffer(ctx) {
    const length = Math.max(1, Math.floor(ctx.sampleRate * 2));
    const buffer = ctx.createBuffer(1, length, ctx.sampleRate);
    const data = buffer.getChannelData(0);
    let b0 = 0;
    let b1 = 0;
    let b2 = 0;
    for (let i = 0; i < length; i += 1) {
      const w = Math.random() * 2 - 1;
      b0 = 0.997 * b0 + 0.029 * w;
      b1 = 0.985 * b1 + 0.032 * w;
      b2 = 0.950 * b2 + 0.048 * w;
      data[i] = b0 + b1 + b2;
    }
    return buffer;
  }

  function loopNoise(ctx, offset = 0) {
    const source = ctx.createBufferSource();
    source.buffer = audio.noise;
    source.loop = true;
    source.start(ctx.currentTime, offset);
    return source;
  }

  function filter(ctx, type, hz, q) {
    const node = ctx.createBiquadFilter();
    node.type = type;
    node.frequency.value = hz;
    if (q != null) node.Q.value = q;
    return node;
  }

  function gainOf(ctx, value) {
    const node = ctx.createGain();
    node.gain.value = value;
    return node;
  }

  // A gain of `base` swayed by ±depth at rateHz for each [depth, rateHz].
  function swayedGain(ctx, base, sways) {
    const node = gainOf(ctx, base);
    for (const [depth, rateHz] of sways) {
      const lfo = ctx.createOscillator();
      lfo.type = 'sine';
      lfo.frequency.value = rateHz;
      lfo.connect(gainOf(ctx, depth)).connect(node.gain);
      lfo.start();
    }
    return node;
  }

  function buildLayers(ctx, out) {
    const springFilter = filter(ctx, 'bandpass', 680, 1.6);
    const spring = gainOf(ctx, 0);
    loopNoise(ctx).connect(springFilter).connect(swayedGain(ctx, 0.72, [[0.24, 0.14]])).connect(spring).connect(out);

    const cicada = ctx.createOscillator();
    cicada.type = 'triangle';
    cicada.frequency.value = 3500;
    const summer = gainOf(ctx, 0);
    cicada.connect(filter(ctx, 'bandpass', 3500, 3.5)).connect(swayedGain(ctx, 0.52, [[0.44, 4.5]])).connect(summer).connect(out);
    cicada.start();

    const autumnFilter = filter(ctx, 'bandpass', 1420, 2.2);
    const autumn = gainOf(ctx, 0);
    loopNoise(ctx).connect(autumnFilter).connect(swayedGain(ctx, 0.62, [[0.22, 0.18], [0.14, 0.07]])).connect(autumn).connect(out);

    const winterFilter = filter(ctx, 'lowpass', 190, 1.1);
    const winter = gainOf(ctx, 0);
    loopNoise(ctx).connect(winterFilter).connect(gainOf(ctx, 0.72)).connect(winter);
    const hum = ctx.createOscillator();
    hum.type = 'sine';
    hum.frequency.value = 108;
    hum.connect(gainOf(ctx, 0.24)).connect(winter);
    hum.start();
    winter.connect(out);

    return { gains: { spring, summer, autumn, winter }, springFilter, autumnFilter, winterFilter };
  }

  // True when the graph exists (made now when needed and possible).
  function ensureGraph() {
    if (audio.ctx) return true;
    if (audio.failed) return false;
    const Ctx = window.AudioContext || window.webkitAudioContext;
    if (typeof Ctx !== 'function') {
      audio.failed = true;
      return false;
    }
    try {
      const ctx = new Ctx();
      audio.ctx = ctx;
      audio.noise = noiseBuffer(ctx);
      const bedFilter = filter(ctx, 'lowpass', state.station.closedHz, state.station.q);
      const bedGain = gainOf(ctx, 0);
      loopNoise(ctx).connect(bedFilter).connect(bedGain).connect(ctx.destination);
      audio.bed = { filter: bedFilter, gain: bedGain };
      audio.layers = buildLayers(ctx, ctx.destination);
      return true;
    } catch (_) {
      audio.ctx = null;
      audio.failed = true;
      return false;
    }
  }

  function resumeIfSuspended() {
    const ctx = audio.ctx;
    if (ctx && ctx.state === 'suspended' && shown()) {
      try {
        Promise.resolve(ctx.resume()).catch(() => {});
      } catch (_) { /* stays suspended */ }
    }
  }

  function suspendContext() {
    const ctx = audio.ctx;
    if (ctx && ctx.state === 'running' && typeof ctx.suspend === 'function') {
      try {
        Promise.resolve(ctx.suspend()).catch(() => {});
      } catch (_) { /* the gains are at zero anyway */ }
    }
  }

  // ---- mixing ----
  function glide(param, value, timeConstant) {
    param.setTargetAtTime(value, audio.ctx.currentTime, timeConstant);
  }

  function bedVolume(on) {
    if (!on) return 0;
    const base = state.station.volume;
    return Math.min(0.06, base * (isRainy(state.weather) ? 1.35 : 0.72));
  }

  function seasonVolume(season, ratio) {
    const winScale = 0.38 + 0.62 * ratio;
    switch (season) {
      case 'spring': return Math.min(0.008, 0.0074 * winScale);
      case 'summer': return Math.min(0.006, 0.0056 * winScale);
      case 'autumn': return Math.min(0.011, 0.0106 * winScale);
      default: return Math.min(0.008, 0.0076 * (0.45 + 0.55 * ratio));
    }
  }

  function remix() {
    const on = audible();
    if (!on) {
      stopChimes();
      tearDownTuningStatic();
    }
    if (!audio.ctx) return;
    const ratio = windowOpenness(state.windowState);
    const station = state.station;
    glide(audio.bed.filter.Q, station.q, 0.08);
    glide(audio.bed.filter.frequency, station.closedHz + (station.wideHz - station.closedHz) * ratio, 0.08);
    glide(audio.bed.gain.gain, bedVolume(on), on ? 0.08 : 0.04);

    const layers = audio.layers;
    glide(layers.springFilter.frequency, 560 + 240 * ratio, 0.12);
    glide(layers.autumnFilter.frequency, 1180 + 460 * ratio, 0.12);
    glide(layers.winterFilter.frequency, 150 + 90 * ratio, 0.12);
    for (const season of SEASONS) {
      const volume = on && season === state.season ? seasonVolume(season, ratio) : 0;
      glide(layers.gains[season].gain, volume, on ? 0.1 : 0.04);
    }
    if (on && state.season === 'spring') armChimes();
    else stopChimes();
    // Nothing to hear: the context rests until the next sound.
    if (on) resumeIfSuspended();
    else suspendContext();
  }

  // ---- spring chimes ----
  const CHIME_PAIRS = [[784, 1175], [880, 1318], [659, 988]];

  function stopChimes() {
    if (audio.chimeTimer) clearTimeout(audio.chimeTimer);
    audio.chimeTimer = 0;
  }

  function armChimes() {
    if (audio.chimeTimer) return;
    audio.chimeTimer = setTimeout(() => {
      audio.chimeTimer = 0;
      if (!audible() || state.season !== 'spring') return;
      if (audio.ctx && audio.ctx.state === 'running') playChimePair();
      armChimes();
    }, 6500 + Math.floor(Math.random() * 5500));
  }

  function sineTone(hz, at, peak, destination, { rise, end, stop }) {
    const ctx = audio.ctx;
    const osc = ctx.createOscillator();
    osc.type = 'sine';
    osc.frequency.value = hz;
    const gain = gainOf(ctx, 0.0001);
    gain.gain.setValueAtTime(0.0001, at);
    gain.gain.linearRampToValueAtTime(peak, at + rise);
    gain.gain.exponentialRampToValueAtTime(0.0001, at + end);
    osc.connect(gain).connect(destination);
    osc.onended = () => {
      osc.disconnect();
      gain.disconnect();
    };
    osc.start(at);
    osc.stop(at + stop);
    return osc;
  }

  function playChimePair() {
    const ctx = audio.ctx;
    const pair = CHIME_PAIRS[Math.floor(Math.random() * CHIME_PAIRS.length)];
    const peak = Math.min(0.008, 0.0032 + 0.0044 * windowOpenness(state.windowState));
    const shape = { rise: 0.06, end: 0.62, stop: 0.66 };
    sineTone(pair[0], ctx.currentTime, peak, ctx.destination, shape);
    sineTone(pair[1], ctx.currentTime + 0.14, peak * 0.72, ctx.destination, shape);
  }

  // ---- the buoy and the dial ----
  function computeHiddenBuoyFreq(dateString, weather, hour) {
    const weatherNow = weather != null ? weather : state.weather;
    if (!buoyWeather(weatherNow)) return null;
    let hourNow = Number.isFinite(hour) ? hour : state.hourOverride;
    if (!Number.isFinite(hourNow)) hourNow = new Date().getHours();
    if (!(hourNow >= 22 || hourNow < 4)) return null;
    const key = (typeof dateString === 'string' && dateString) || state.dateOverride || localDayKey();
    return BUOY_CANDIDATES_MHZ[fnv1a32(key) % BUOY_CANDIDATES_MHZ.length];
  }

  const lockOf = (distance, span) => (distance <= span ? round3(1 - distance / span) : 0);

  function evaluateLock(freqMHz) {
    const f = round1(freqMHz);
    let nearest = STATIONS[0];
    let nearestDistance = Infinity;
    for (const station of STATIONS) {
      const distance = round3(Math.abs(f - station.freqMHz));
      if (distance < nearestDistance) {
        nearest = station;
        nearestDistance = distance;
      }
    }
    const stationLock = lockOf(nearestDistance, 0.6);
    const buoyFreq = computeHiddenBuoyFreq();
    if (buoyFreq != null) {
      const buoyDistance = round3(Math.abs(f - buoyFreq));
      const buoyLock = lockOf(buoyDistance, 0.6);
      if (buoyLock > stationLock && buoyDistance <= 0.45) {
        return { row: BUOY, station: null, lock: buoyLock, isBuoy: true, lockedOnBuoy: buoyDistance <= 0.25, buoyFreq };
      }
    }
    const locked = nearestDistance <= 0.35;
    return { row: locked ? nearest : BETWEEN, station: locked ? nearest : null, lock: stationLock, isBuoy: false, lockedOnBuoy: false, buoyFreq };
  }

  function radioState() {
    const lock = evaluateLock(state.freqMHz);
    return {
      freqMHz: state.freqMHz,
      stationId: lock.row.id,
      stationLabel: lock.row.label,
      magicEyeLock: lock.lock,
      isBuoy: lock.isBuoy,
      buoyFreqMHz: lock.buoyFreq,
      tuningStaticConnected: !!audio.tuning,
      stations: STATIONS.map((s) => ({ id: s.id, label: s.label, freqMHz: s.freqMHz })),
    };
  }

  // ---- tuning static: a branch that lives only while the dial moves ----
  function tearDownTuningStatic() {
    if (audio.settleTimer) clearTimeout(audio.settleTimer);
    audio.settleTimer = 0;
    const branch = audio.tuning;
    audio.tuning = null;
    if (!branch) return;
    for (const timer of branch.timers) clearTimeout(timer);
    try {
      branch.source.stop();
    } catch (_) { /* already stopped */ }
    for (const node of branch.nodes) node.disconnect();
  }

  function soundTuningStatic(lockStrength) {
    if (!audible() || !ensureGraph()) {
      tearDownTuningStatic();
      return;
    }
    resumeIfSuspended();
    const ctx = audio.ctx;
    const target = Math.max(0.0001, 0.016 * (1 - lockStrength));
    if (!audio.tuning) {
      const source = loopNoise(ctx, Math.random() * 0.8);
      const band = filter(ctx, 'bandpass', 950, 1.3);
      const low = filter(ctx, 'lowpass', 2400);
      const gain = gainOf(ctx, 0.0001);
      gain.gain.setValueAtTime(0.0001, ctx.currentTime);
      gain.gain.linearRampToValueAtTime(target, ctx.currentTime + 0.02);
      source.connect(band).connect(low).connect(gain).connect(ctx.destination);
      audio.tuning = { source, gain, nodes: [source, band, low, gain], timers: [] };
    } else {
      audio.tuning.gain.gain.setTargetAtTime(target, ctx.currentTime, 0.025);
    }
    if (audio.settleTimer) clearTimeout(audio.settleTimer);
    audio.settleTimer = setTimeout(settleTuningStatic, STATIC_SETTLE_MS);
  }

  // The dial stopped: fade out in 30 ms, stop the source 32 ms later, drop the nodes 30 ms after.
  function settleTuningStatic() {
    audio.settleTimer = 0;
    const branch = audio.tuning;
    if (!branch) return;
    const now = audio.ctx.currentTime;
    branch.gain.gain.cancelScheduledValues(now);
    branch.gain.gain.setValueAtTime(branch.gain.gain.value, now);
    branch.gain.gain.linearRampToValueAtTime(0.0001, now + 0.03);
    branch.timers.push(setTimeout(() => {
      try {
        branch.source.stop();
      } catch (_) { /* already stopped */ }
      branch.timers.push(setTimeout(() => {
        for (const node of branch.nodes) node.disconnect();
        if (audio.tuning === branch) audio.tuning = null;
      }, 30));
    }, 62));
  }

  // ---- effects ----
  function playBuoyChime(force) {
    if (!audible() || !ensureGraph()) return false;
    const nowMs = Date.now();
    if (force !== true && nowMs - state.lastBuoyChimeAt < BUOY_CHIME_GAP_MS) return false;
    state.lastBuoyChimeAt = nowMs;
    resumeIfSuspended();
    const ctx = audio.ctx;
    const low = filter(ctx, 'lowpass', 900);
    low.connect(ctx.destination);
    const at = ctx.currentTime;
    const shape = (length) => ({ rise: 0.025, end: length, stop: length });
    sineTone(528, at, 0.011, low, shape(0.18));
    const second = sineTone(660, at + 0.18, 0.011, low, shape(0.24));
    const endSecond = second.onended;
    second.onended = () => {
      endSecond();
      low.disconnect();
    };
    return true;
  }

  const CRUMPLE_BURSTS = [
    { startMs: 0, lengthMs: 65, hz: 1650, q: 2.1, peak: 0.022 },
    { startMs: 72, lengthMs: 75, hz: 2350, q: 2.4, peak: 0.024 },
    { startMs: 155, lengthMs: 85, hz: 1850, q: 1.9, peak: 0.018 },
  ];

  function playPaperCrumple() {
    if (state.muted || !(state.on || audio.ctx) || !shown() || !ensureGraph()) return false;
    resumeIfSuspended();
    const ctx = audio.ctx;
    for (const burst of CRUMPLE_BURSTS) {
      const at = ctx.currentTime + burst.startMs / 1000;
      const end = at + burst.lengthMs / 1000;
      const source = ctx.createBufferSource();
      source.buffer = audio.noise;
      const band = filter(ctx, 'bandpass', burst.hz, burst.q);
      const gain = gainOf(ctx, 0.0001);
      gain.gain.setValueAtTime(0.0001, at);
      gain.gain.linearRampToValueAtTime(burst.peak, at + 0.012);
      gain.gain.exponentialRampToValueAtTime(0.0001, end);
      source.connect(band).connect(gain).connect(ctx.destination);
      source.onended = () => {
        source.disconnect();
        band.disconnect();
        gain.disconnect();
      };
      source.start(at, Math.random() * 0.8);
      source.stop(end);
    }
    return true;
  }

  function blip(fromHz, toHz, seconds, peak) {
    if (!audible() || !ensureGraph()) return false;
    resumeIfSuspended();
    const ctx = audio.ctx;
    const at = ctx.currentTime;
    const osc = ctx.createOscillator();
    osc.type = 'triangle';
    osc.frequency.setValueAtTime(Math.max(40, fromHz), at);
    osc.frequency.exponentialRampToValueAtTime(Math.max(40, toHz), at + seconds);
    const gain = gainOf(ctx, 0.0001);
    gain.gain.setValueAtTime(0.0001, at);
    gain.gain.linearRampToValueAtTime(peak, at + 0.015);
    gain.gain.exponentialRampToValueAtTime(0.0001, at + seconds);
    osc.connect(gain).connect(ctx.destination);
    osc.onended = () => {
      osc.disconnect();
      gain.disconnect();
    };
    osc.start(at);
    osc.stop(at + seconds);
    return true;
  }

  // ---- the public operations ----
  function setChannel(id) {
    const station = stationById(id);
    if (station) {
      state.station = station;
      state.freqMHz = station.freqMHz;
      storageWrite(KEYS.channel, station.id);
      storageWrite(KEYS.freq, String(station.freqMHz));
    }
    remix();
    return { ...state.station };
  }

  function setSeason(season) {
    const word = String(season == null ? '' : season).trim().toLowerCase();
    if (SEASONS.includes(word)) state.season = word;
    remix();
    return state.season;
  }

  // (weather, windowState, season, dateString, hour), or one object with those names.
  function syncEnvironment(...args) {
    const given = args.length === 1 && args[0] && typeof args[0] === 'object'
      ? args[0]
      : Object.fromEntries(['weather', 'windowState', 'season', 'date', 'hour'].slice(0, args.length).map((key, i) => [key, args[i]]));
    if (given.weather != null) state.weather = String(given.weather);
    if (given.windowState != null) state.windowState = String(given.windowState);
    if (given.season != null) {
      const word = String(given.season).trim().toLowerCase();
      if (SEASONS.includes(word)) state.season = word;
    }
    if (typeof given.date === 'string') state.dateOverride = given.date.trim();
    if ('hour' in given) state.hourOverride = Number.isFinite(given.hour) ? given.hour : null;
    remix();
  }

  function toggle() {
    const wanted = !(state.on && !state.muted);
    if (wanted && !ensureGraph()) {
      state.on = false;
      return false;
    }
    state.on = wanted;
    state.muted = !wanted;
    storageWrite(KEYS.muted, wanted ? '0' : '1');
    if (!wanted) {
      stopChimes();
      tearDownTuningStatic();
    }
    remix();
    return state.on;
  }

  function tuneRadioFrequency(mhz, options) {
    const value = Number(mhz);
    state.freqMHz = clampBand(Number.isFinite(value) ? value : state.freqMHz);
    storageWrite(KEYS.freq, String(state.freqMHz));
    const lock = evaluateLock(state.freqMHz);
    if (lock.station) {
      state.station = lock.station;
      storageWrite(KEYS.channel, lock.station.id);
    }
    if (!(options && options.silent)) {
      soundTuningStatic(lock.lock);
      if (lock.lockedOnBuoy) playBuoyChime(false);
    }
    remix();
    return radioState();
  }

  // The room tells whether it is on screen; the module watches the document's visibility itself.
  function setStageShown(isShown) {
    state.stageShown = isShown !== false;
    remix();
  }

  document.addEventListener('visibilitychange', remix);
  window.addEventListener('pagehide', () => {
    stopChimes();
    tearDownTuningStatic();
  });

  window.VelkinAmbientSoundscape = {
    channels: () => STATIONS.map((s) => ({ ...s })),
    isActive: () => enabled(),
    activeChannel: () => ({ ...state.station }),
    setChannel,
    setSeason,
    getSeason: () => state.season,
    syncEnvironment,
    toggle,
    tuneRadioFrequency,
    computeHiddenBuoyFreq,
    getRadioState: radioState,
    setStageShown,
    playPaperCrumple,
    playBuoyChime,
    playPageTurn: () => blip(520, 290, 0.09, 0.018),
    playCupSet: () => blip(880, 410, 0.11, 0.022),
    playRainDrop: () => blip(1120, 620, 0.07, 0.014),
  };
})();
