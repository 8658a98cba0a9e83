// ---- motion: the reduced-motion preference, pixel snapping and short feedback classes ----

// Snaps a length to the device pixel grid.
function snapPx(v) {
  const ratio = window.devicePixelRatio || 1;
  return Math.round(v * ratio) / ratio;
}

function calmMotion() {
  return !!(window.matchMedia && window.matchMedia('(prefers-reduced-motion: reduce)').matches);
}

// Restarts a class on an element for a while.
function pulseClass(el, className, ms) {
  if (!el) return;
  el.classList.remove(className);
  void el.offsetWidth;
  el.classList.add(className);
  setTimeout(() => el.classList.remove(className), ms);
}

function flashSaved(el) {
  if (calmMotion()) return;
  pulseClass(el, 'flash-save', 850);
}

function shake(el) {
  pulseClass(el, 'shake', 380);
}
