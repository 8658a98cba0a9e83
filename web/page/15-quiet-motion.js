// ---- quiet motion: endless decorative animations move a few steps a second ----
// An endless CSS animation inside an element marked `data-quiet-motion` (the room's drifting
// petals and leaves, falling snow, rising steam) is paused and stepped by one timer instead of
// being drawn on every frame: at these slow drifts the eye does not tell the steps apart, and a
// window left open all day draws a few small frames a second instead of sixty full ones. The
// steps follow one clock that stands still while the page is hidden, so the motion resumes where
// it stood; with nothing to step the timer sleeps until such an animation starts. One-shot
// animations, and endless ones elsewhere, play as they are.

const QUIET_MOTION_STEP_MS = 250;

const quietMotion = { clock: 0, last: 0, timer: 0 };

function quietMotionAnimations() {
  if (typeof document.getAnimations !== 'function') return [];
  return document.getAnimations().filter((animation) => {
    const effect = animation.effect;
    const target = effect && effect.target;
    return !!(target && target.closest && target.closest('[data-quiet-motion]')
      && effect.getTiming().iterations === Infinity);
  });
}

function stepQuietMotion() {
  quietMotion.timer = 0;
  const animations = document.visibilityState === 'visible' ? quietMotionAnimations() : [];
  if (!animations.length) {
    quietMotion.last = 0;
    return;
  }
  const now = performance.now();
  if (quietMotion.last) quietMotion.clock += now - quietMotion.last;
  quietMotion.last = now;
  // Every read before any write: a play state read after another animation's time was set would
  // make the engine work out the page's styles again, once for each animation of the step.
  const running = animations.filter((animation) => animation.playState !== 'paused');
  for (const animation of running) animation.pause();
  for (const animation of animations) animation.currentTime = quietMotion.clock;
  quietMotion.timer = setTimeout(stepQuietMotion, QUIET_MOTION_STEP_MS);
}

function wakeQuietMotion() {
  if (!quietMotion.timer) stepQuietMotion();
}

document.addEventListener('animationstart', wakeQuietMotion, true);
document.addEventListener('visibilitychange', wakeQuietMotion);
