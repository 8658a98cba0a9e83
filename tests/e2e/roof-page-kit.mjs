// What the window roof's page tests share (roof-page, roof-bedtime and roof-desk): the roof's
// routes, a recording stand-in for Web Audio, stage and roof documents, and the room opened in
// stage mode in the zone Asia/Shanghai.
import { openPage, stageModeFirst } from './harness.mjs';

export const ROOF = '/api/v05/window-roof';
export const PAD = '/api/v05/window-roof/pad';

// A recording stand-in for the browser's Web Audio: window.__audio keeps every context and node;
// an audio parameter remembers the last target it was asked to glide or ramp to.
export function fakeAudioContext() {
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
export function stageDoc(parts = {}) {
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
export function roofDoc(parts = {}) {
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

// The room in stage mode on the desktop of the test file's env (useBrowserAndDesktop), with the
// fake audio context unless audio is false.
export async function openRoom(env, { setup, audio = true, ...options } = {}) {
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

export const micro = (page) => page.evaluate(() => window.VelkinRoofMicroscale.getState());
export const roofStarted = (page) => page.waitForFunction(() => !!document.getElementById('v05RoofInteractiveLayer'));
