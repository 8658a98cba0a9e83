// ---- little sounds: one audio context, made on the first sound and only while the sound switch
// is on. Each tone is one oscillator with its own gain, straight to the output. A missing or
// refused audio context leaves the page silent.

// Tones of each sound. Times are seconds from the tone's start (at, from the sound's start):
// freq with glides [[Hz, t]] (exponential), gain with ramps [[level, t, linear?]], stop.
const SFX_TONES = {
  knock: [
    { at: 0, type: 'triangle', freq: 175, glides: [[68, 0.085]], gain: 0.24, ramps: [[0.001, 0.09]], stop: 0.095 },
    { at: 0.14, type: 'triangle', freq: 196, glides: [[68, 0.085]], gain: 0.24, ramps: [[0.001, 0.09]], stop: 0.095 },
  ],
  coin: [
    { at: 0, type: 'sine', freq: 2090, glides: [[2090 * 1.03, 0.42]], gain: 0.12, ramps: [[0.001, 0.55]], stop: 0.56 },
    { at: 0.02, type: 'sine', freq: 2794, glides: [[2794 * 1.03, 0.40]], gain: 0.07, ramps: [[0.001, 0.53]], stop: 0.54 },
    { at: 0.72, type: 'triangle', freq: 1240, glides: [[420, 0.06]], gain: 0.11, ramps: [[0.001, 0.065]], stop: 0.07 },
    { at: 0.89, type: 'triangle', freq: 1480, glides: [[420, 0.06]], gain: 0.06, ramps: [[0.001, 0.065]], stop: 0.07 },
  ],
  purr: [
    { at: 0, type: 'sine', freq: 390, glides: [[620, 0.13], [480, 0.24]], gain: 0.001, ramps: [[0.11, 0.04, true], [0.001, 0.26]], stop: 0.27 },
  ],
  chirp: [
    { at: 0, type: 'sine', freq: 520, glides: [[880, 0.13], [680, 0.24]], gain: 0.001, ramps: [[0.11, 0.04, true], [0.001, 0.26]], stop: 0.27 },
  ],
  chime: [
    { at: 0, type: 'sine', freq: 587.33, glides: [], gain: 0.06, ramps: [[0.001, 0.34]], stop: 0.36 },
    { at: 0.055, type: 'sine', freq: 880, glides: [], gain: 0.06, ramps: [[0.001, 0.34]], stop: 0.36 },
  ],
};

let easterSfxOn = storageGet('velkin.easterSfx') !== '0';
let sfxContext = null;

// The shared audio context, resumed when the engine suspended it; null while the switch is off
// or where no context can be had.
function sfxAudioContext() {
  if (!easterSfxOn) return null;
  if (!sfxContext) {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (typeof Context !== 'function') return null;
    try {
      sfxContext = new Context();
    } catch (_) {
      return null;
    }
  }
  if (sfxContext.state === 'suspended' && typeof sfxContext.resume === 'function') {
    Promise.resolve().then(() => sfxContext.resume()).catch(() => null);
  }
  return sfxContext;
}

function playTone(ctx, tone, soundStart) {
  const start = soundStart + tone.at;
  const osc = ctx.createOscillator();
  const gain = ctx.createGain();
  osc.type = tone.type;
  osc.frequency.setValueAtTime(tone.freq, start);
  for (const [hz, t] of tone.glides) osc.frequency.exponentialRampToValueAtTime(hz, start + t);
  gain.gain.setValueAtTime(tone.gain, start);
  for (const [level, t, linear] of tone.ramps) {
    if (linear) gain.gain.linearRampToValueAtTime(level, start + t);
    else gain.gain.exponentialRampToValueAtTime(level, start + t);
  }
  osc.connect(gain);
  gain.connect(ctx.destination);
  osc.start(start);
  osc.stop(start + tone.stop);
}

// Plays knock, coin, purr, chirp or chime.
function sfxPlay(kind) {
  const tones = SFX_TONES[kind];
  if (!tones) return;
  const ctx = sfxAudioContext();
  if (!ctx) return;
  try {
    for (const tone of tones) playTone(ctx, tone, ctx.currentTime);
  } catch (err) {
    console.warn('velkin: sound failed:', err);
  }
}

// Turns the sound switch on or off (flips it without a value) and stores it.
function setEasterSfx(on) {
  easterSfxOn = typeof on === 'boolean' ? on : !easterSfxOn;
  storageSet('velkin.easterSfx', easterSfxOn ? '1' : '0');
  if (easterSfxOn) sfxPlay('chime');
  return easterSfxOn;
}

window.sfxPlay = sfxPlay;
