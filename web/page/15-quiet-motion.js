// ---- quiet motion: endless decorative animations move a few steps a second ----
// An endless CSS animation inside an element marked `data-quiet-motion` (the room's drifting
// petals and leaves, falling snow, rising steam) is not drawn on every frame: at these slow
// drifts the eye does not tell steps apart, so the element is moved a few steps a second. The
// animation itself is held before its start, where it draws nothing, and its frames at those
// steps, as the engine works them out, are written to the element's own style: a step is then an
// ordinary style change, painted once, where a moved animation would keep the engine's display
// refresh ticking sixty times a second for a while after each step, waking the page and the
// window for nothing. A window left open all day draws a few small frames a second.
// The steps follow one clock that stands still while the page is hidden, so the motion resumes
// where it stood; with nothing to step the timer sleeps until such an animation starts. When a
// held animation ends (its layer hidden, another page shown) the element's own style is given
// back. One-shot animations, and endless ones elsewhere, play as they are.

const QUIET_MOTION_STEP_MS = 250;

// `held`: each held animation with its element, its frames and what was last written.
// `frames`: the frames of each kind of animation, shared by the elements that run it.
const quietMotion = { clock: 0, last: 0, timer: 0, held: new Map(), frames: new Map() };

function quietMotionAnimations() {
  if (typeof document.getAnimations !== 'function') return [];
  return document.getAnimations().filter((animation) => {
    const effect = animation.effect;
    const target = effect && effect.target;
    return !!(target && target.closest && target.closest('[data-quiet-motion]')
      && effect.getTiming().iterations === Infinity);
  });
}

// The properties an animation moves, as named on an element's style.
function quietMotionProperties(effect) {
  const names = new Set();
  for (const keyframe of effect.getKeyframes()) {
    for (const name of Object.keys(keyframe)) {
      if (!['offset', 'computedOffset', 'easing', 'composite'].includes(name)) names.add(name);
    }
  }
  return [...names];
}

// How long one cycle of the animation is: an alternating one comes back after two iterations.
function quietMotionCycle(animation) {
  const timing = animation.effect.getTiming();
  return Number(timing.duration) * (String(timing.direction).startsWith('alternate') ? 2 : 1);
}

// The animation's frames a step apart over one cycle, read from the engine with the animation
// held at each step (once for all the elements that run the same CSS animation).
function quietMotionFrames(animation, properties) {
  const timing = animation.effect.getTiming();
  const key = animation.animationName && [animation.animationName, timing.duration, timing.direction,
    timing.iterationStart, properties.join()].join('|');
  const known = key && quietMotion.frames.get(key);
  if (known) return known;
  const style = getComputedStyle(animation.effect.target);
  const frames = [];
  for (let t = 0; t < quietMotionCycle(animation); t += QUIET_MOTION_STEP_MS) {
    animation.currentTime = timing.delay + t;
    frames.push(properties.map((name) => style[name]));
  }
  if (key) quietMotion.frames.set(key, frames);
  return frames;
}

// Takes the animation over: its frames are read, then it is held before its start (where it
// draws nothing, whatever its fill) so that the element's own style shows.
function holdQuietMotion(animation) {
  animation.pause();
  const properties = quietMotionProperties(animation.effect);
  const frames = quietMotionFrames(animation, properties);
  animation.effect.updateTiming({ fill: 'none' });
  animation.currentTime = -1;
  const held = { target: animation.effect.target, properties, frames, written: -1 };
  quietMotion.held.set(animation, held);
  return held;
}

function releaseQuietMotion(animation, held) {
  quietMotion.held.delete(animation);
  for (const name of held.properties) held.target.style[name] = '';
}

// Writes the frame of the drift's cycle at the clock, when it is not the one standing.
function drawQuietMotion(animation, held) {
  const local = quietMotion.clock - animation.effect.getTiming().delay;
  if (local < 0) return;
  const frame = Math.floor((local % quietMotionCycle(animation)) / QUIET_MOTION_STEP_MS);
  if (frame === held.written || !held.frames[frame]) return;
  held.written = frame;
  held.properties.forEach((name, i) => { held.target.style[name] = held.frames[frame][i]; });
}

function stepQuietMotion() {
  quietMotion.timer = 0;
  if (document.visibilityState !== 'visible') {
    quietMotion.last = 0;
    return;
  }
  const animations = quietMotionAnimations();
  for (const [animation, held] of quietMotion.held) {
    if (!animations.includes(animation)) releaseQuietMotion(animation, held);
  }
  if (!animations.length) {
    quietMotion.last = 0;
    return;
  }
  const now = performance.now();
  if (quietMotion.last) quietMotion.clock += now - quietMotion.last;
  quietMotion.last = now;
  // New drifts are all held (their frames read from the engine) before any frame is written: a
  // read after a write would make the engine work out the page's styles again.
  const drifts = animations.map((animation) => [animation, quietMotion.held.get(animation)]);
  for (const drift of drifts) {
    if (!drift[1]) drift[1] = holdQuietMotion(drift[0]);
  }
  for (const [animation, held] of drifts) drawQuietMotion(animation, held);
  quietMotion.timer = setTimeout(stepQuietMotion, QUIET_MOTION_STEP_MS);
}

function wakeQuietMotion() {
  if (!quietMotion.timer) stepQuietMotion();
}

document.addEventListener('animationstart', wakeQuietMotion, true);
document.addEventListener('visibilitychange', wakeQuietMotion);
