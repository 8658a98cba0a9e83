// ---- quiet motion: endless decorative animations move in steps the eye takes for motion ----
// An endless CSS animation inside an element marked `data-quiet-motion` (the room's drifting
// petals and leaves, falling snow, rising steam) is not drawn on every frame: at these slow
// drifts the eye does not tell steps apart, so the element is moved in steps, each taken once
// the drift has moved about two pixels (or faded a little) since the last, and never more than
// three a second (each step costs the engine a frame and the window a repaint, however little
// it moves). A drift that creeps steps seldom, and a still part of its cycle not at all. The
// animation itself is held before its start, where it draws nothing, and its frames, as the
// engine works them out, are written to the element's own style: a step is then an ordinary
// style change, painted once, where a moved animation would keep the engine's display refresh
// ticking sixty times a second for a while after each step, waking the page and the window for
// nothing. Between steps the timer sleeps until the next frame of some drift is due.
// The steps follow one clock that stands still while the page is hidden and while every drifting
// layer is out of sight (scrolled away, or not laid out), so the motion resumes where it was last
// drawn; with nothing to step the timer sleeps until such an animation starts or a layer comes
// into sight. When a held animation ends (its layer hidden, another page shown) the element's own
// style is given back. One-shot animations, and endless ones elsewhere, play as they are.

// The finest step (three a second), and how far a drift moves before the eye wants a new step.
const QUIET_MOTION_TICK_MS = 333;
const QUIET_MOTION_STEP_PX = 2;
const QUIET_MOTION_STEP_OPACITY = 0.08;

// `held`: each held animation with its element, its frames and what was last written.
// `frames`: the frames of each kind of animation, shared by the elements that run it.
// `inSight`: the boxes of the marked layers of held drifts, and whether each is in sight (unknown
// counts as in).
// `watchers`: those told when a step begins and ends (see watchSteps below).
const quietMotion = {
  clock: 0, last: 0, timer: 0, held: new Map(), frames: new Map(), inSight: new Map(), sight: null,
  watchers: new Set(),
};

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

// Whether the drift at `now` has moved far enough from `shown` for the eye to want a step: its
// box by a couple of pixels, its opacity by a shade, or any other property it moves at all.
function quietMotionMovedFrom(shown, now, properties) {
  const box = ['left', 'top', 'right', 'bottom'].some((side) => Math.abs(now.box[side] - shown.box[side]) >= QUIET_MOTION_STEP_PX);
  return box || properties.some((name, i) => (name === 'opacity'
    ? Math.abs(Number(now.values[i]) - Number(shown.values[i])) >= QUIET_MOTION_STEP_OPACITY
    : name !== 'transform' && now.values[i] !== shown.values[i]));
}

// The frames of the animation's cycle that the eye needs, each with the time of the cycle it
// stands from: read from the engine with the animation held at every tick, and kept where the
// drift has moved far enough from the frame before (once for all the elements that run the same
// CSS animation).
function quietMotionFrames(animation, properties) {
  const timing = animation.effect.getTiming();
  const key = animation.animationName && [animation.animationName, timing.duration, timing.direction,
    timing.iterationStart, properties.join()].join('|');
  const known = key && quietMotion.frames.get(key);
  if (known) return known;
  const target = animation.effect.target;
  const style = getComputedStyle(target);
  const frames = [];
  let shown = null;
  for (let at = 0; at < quietMotionCycle(animation); at += QUIET_MOTION_TICK_MS) {
    animation.currentTime = timing.delay + at;
    const now = { at, values: properties.map((name) => style[name]), box: target.getBoundingClientRect() };
    if (shown && !quietMotionMovedFrom(shown, now, properties)) continue;
    frames.push({ at, values: now.values });
    shown = now;
  }
  if (key) quietMotion.frames.set(key, frames);
  return frames;
}

// Takes the animation over: its frames and timing are read, then it is held before its start
// (where it draws nothing, whatever its fill) so that the element's own style shows. The steps
// read nothing more from the engine: a read of an animation's timing after a write makes the
// engine work out the page's styles again, once for every drift a step moves.
function holdQuietMotion(animation) {
  animation.pause();
  const properties = quietMotionProperties(animation.effect);
  const frames = quietMotionFrames(animation, properties);
  animation.effect.updateTiming({ fill: 'none' });
  animation.currentTime = -1;
  const target = animation.effect.target;
  const held = {
    target, layer: quietMotionSightBox(target.closest('[data-quiet-motion]')), properties, frames, written: -1,
    delay: animation.effect.getTiming().delay, cycle: quietMotionCycle(animation),
  };
  quietMotion.held.set(animation, held);
  watchQuietMotionSight(held.layer);
  return held;
}

function releaseQuietMotion(animation, held) {
  quietMotion.held.delete(animation);
  for (const name of held.properties) held.target.style[name] = '';
}

// ---- sight: a layer scrolled away or not laid out is not stepped ----

// The box whose sight stands for the layer's: a layer drawn inside an SVG drawing is watched
// through the drawing itself (the engines do not all tell the sight of shapes inside one).
function quietMotionSightBox(layer) {
  let box = layer;
  while (box instanceof SVGElement && box.ownerSVGElement) box = box.ownerSVGElement;
  return box;
}

function watchQuietMotionSight(layer) {
  if (typeof IntersectionObserver !== 'function' || quietMotion.inSight.has(layer)) return;
  if (!quietMotion.sight) {
    quietMotion.sight = new IntersectionObserver((entries) => {
      for (const entry of entries) {
        if (quietMotion.inSight.has(entry.target)) quietMotion.inSight.set(entry.target, entry.isIntersecting);
      }
      wakeQuietMotion();
    });
  }
  quietMotion.inSight.set(layer, undefined);
  quietMotion.sight.observe(layer);
}

// Stops watching the layers no held drift lies in any more.
function forgetQuietMotionSight() {
  const layers = new Set([...quietMotion.held.values()].map((held) => held.layer));
  for (const layer of quietMotion.inSight.keys()) {
    if (layers.has(layer)) continue;
    quietMotion.inSight.delete(layer);
    quietMotion.sight.unobserve(layer);
  }
}

function quietMotionInSight(held) {
  return quietMotion.inSight.get(held.layer) !== false;
}

// ---- the steps ----
// Steps fall on one grid of ticks of the clock, so the drifts that move together are drawn in one
// wake and one repaint, whatever their delays.

// Writes the frame of the drift's cycle at the clock, when it is not the one standing; gives how
// long that frame stands from the clock on.
function drawQuietMotion(held) {
  const local = quietMotion.clock - held.delay;
  if (local < 0) return -local;
  const cycle = held.cycle;
  const into = local % cycle;
  let frame = 0;
  while (frame + 1 < held.frames.length && held.frames[frame + 1].at <= into) frame += 1;
  if (frame !== held.written && held.frames[frame]) {
    held.written = frame;
    held.properties.forEach((name, i) => { held.target.style[name] = held.frames[frame].values[i]; });
  }
  return (frame + 1 < held.frames.length ? held.frames[frame + 1].at : cycle) - into;
}

// The clock stands where the last step drew, until the next step starts it again.
function stopQuietMotionClock() {
  quietMotion.last = 0;
}

// One wake of the stepper, between the watchers' begin and end.
function stepQuietMotion() {
  for (const watcher of quietMotion.watchers) watcher.begin?.();
  try {
    takeQuietMotionStep();
  } finally {
    for (const watcher of quietMotion.watchers) watcher.end?.();
  }
}

function takeQuietMotionStep() {
  quietMotion.timer = 0;
  if (document.visibilityState !== 'visible') {
    stopQuietMotionClock();
    return;
  }
  const animations = quietMotionAnimations();
  for (const [animation, held] of quietMotion.held) {
    if (!animations.includes(animation)) releaseQuietMotion(animation, held);
  }
  // New drifts are all held (their frames read from the engine) before any frame is written: a
  // read after a write would make the engine work out the page's styles again.
  const drifts = animations.map((animation) => [animation, quietMotion.held.get(animation)]);
  for (const drift of drifts) {
    if (!drift[1]) drift[1] = holdQuietMotion(drift[0]);
  }
  if (quietMotion.sight) forgetQuietMotionSight();
  const seen = drifts.filter(([, held]) => quietMotionInSight(held));
  if (!seen.length) {
    stopQuietMotionClock();
    return;
  }
  const now = performance.now();
  if (quietMotion.last) quietMotion.clock += now - quietMotion.last;
  quietMotion.last = now;
  const due = quietMotion.clock + Math.min(...seen.map(([, held]) => drawQuietMotion(held)));
  const tick = Math.ceil(due / QUIET_MOTION_TICK_MS) * QUIET_MOTION_TICK_MS;
  quietMotion.timer = setTimeout(stepQuietMotion, Math.max(1, tick - quietMotion.clock));
}

// Steps at once (a drift started, the page was shown or hidden, a layer came into sight or left it).
function wakeQuietMotion() {
  clearTimeout(quietMotion.timer);
  stepQuietMotion();
}

document.addEventListener('animationstart', (event) => {
  if (event.target instanceof Element && event.target.closest('[data-quiet-motion]')) wakeQuietMotion();
}, true);
document.addEventListener('visibilitychange', wakeQuietMotion);

// What the page's tests read of the stepper: a copy of where it stands now, and a watch on its
// wakes (`watcher.begin()` before a step reads or writes anything, `watcher.end()` once it has
// done both). `running` is the time of the last step while the clock runs, 0 while it stands.
window.quietMotionProbe = Object.freeze({
  now: () => ({
    clock: quietMotion.clock,
    running: quietMotion.last,
    stepping: quietMotion.timer !== 0,
    animations: quietMotionAnimations(),
    drifts: [...quietMotion.held].map(([animation, held]) => ({
      animation, target: held.target, properties: [...held.properties], frames: held.frames.map((frame) => ({ ...frame })),
    })),
  }),
  watchSteps: (watcher) => {
    quietMotion.watchers.add(watcher);
  },
});
