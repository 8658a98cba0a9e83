// ---- ambient marks: floating symbols, knock waves and the tap ripple of desk tiles; and what the
// effects share: the pointer. Marks remove themselves when done; none is made under reduced motion.

// The last pointer position in the window and its movement since the one before.
const fxPointer = { x: -999, y: -999, vx: 0, vy: 0, seen: false };

// A mark fixed over the page, removed after ms.
function fxMark(className, styles, ms) {
  const el = document.createElement('span');
  el.className = className;
  el.setAttribute('aria-hidden', 'true');
  Object.assign(el.style, styles);
  document.body.append(el);
  setTimeout(() => el.remove(), ms);
  return el;
}

function randomBetween(low, high) {
  return low + Math.random() * (high - low);
}

// Symbols (default ✦ and ♪) burst upward from a point and fall away.
function spawnFloatParticles(x, y, symbols) {
  if (calmMotion() || !Number.isFinite(x) || !Number.isFinite(y)) return;
  const list = Array.isArray(symbols) && symbols.length ? symbols : ['✦', '♪'];
  const count = Math.min(7, list.length + 2);
  for (let i = 0; i < count; i++) {
    const angle = -0.85 * Math.PI + 0.7 * Math.PI * i / Math.max(1, count - 1) + randomBetween(-0.175, 0.175);
    const distance = randomBetween(36, 82);
    const dx = Math.cos(angle) * distance;
    const dy = Math.sin(angle) * distance - 18;
    const turn = randomBetween(-24, 24);
    const duration = randomBetween(680, 900);
    const el = fxMark('fx-float', { left: x + 'px', top: y + 'px' }, duration + 40);
    el.textContent = String(list[i % list.length]);
    if (!el.animate) continue;
    el.animate([
      { transform: 'translate(-50%, -50%) scale(.4)', opacity: 0.98 },
      { transform: 'translate(calc(-50% + ' + 0.65 * dx + 'px), calc(-50% + ' + dy + 'px)) scale(1.15) rotate(' + 0.6 * turn + 'deg)', opacity: 0.95, offset: 0.52 },
      { transform: 'translate(calc(-50% + ' + dx + 'px), calc(-50% + ' + (dy + 22) + 'px)) scale(.75) rotate(' + turn + 'deg)', opacity: 0 },
    ], { duration, easing: 'cubic-bezier(.16, 1, .3, 1)' }).onfinish = () => el.remove();
  }
}

// Three rings spread from a point, 115 ms apart.
function spawnKnockWaves(x, y) {
  if (calmMotion() || !Number.isFinite(x) || !Number.isFinite(y)) return;
  for (let i = 0; i < 3; i++) {
    const waveDelay = i * 115;
    const el = fxMark('fx-wave', { left: x - 17 + 'px', top: y - 17 + 'px' }, waveDelay + 700);
    if (el.animate) {
      el.animate([{ transform: 'scale(1)', opacity: 0.9 }, { transform: 'scale(3.4)', opacity: 0 }],
        { duration: 680, delay: waveDelay, easing: 'cubic-bezier(.2, .8, .2, 1)', fill: 'backwards' });
    }
  }
}

// A soft disc grows from the pointer inside a desk tile.
function spawnTapRipple(event, host) {
  const tile = host || (event && event.target && event.target.closest && event.target.closest('.desk-tile'));
  if (calmMotion() || !tile || !event) return;
  const box = tile.getBoundingClientRect();
  const size = Math.min(180, 0.92 * Math.max(box.width, box.height));
  const disc = document.createElement('span');
  disc.className = 'fx-ripple';
  disc.setAttribute('aria-hidden', 'true');
  Object.assign(disc.style, {
    width: size + 'px', height: size + 'px',
    left: event.clientX - box.left - size / 2 + 'px', top: event.clientY - box.top - size / 2 + 'px',
  });
  tile.append(disc);
  setTimeout(() => disc.remove(), 560);
  if (disc.animate) {
    disc.animate([{ transform: 'scale(1)', opacity: 0.55 }, { transform: 'scale(2.5)', opacity: 0 }],
      { duration: 540, easing: 'cubic-bezier(.2, .8, .2, 1)' });
  }
}

// The point of an event, when it has one.
function eventPoint(event) {
  if (event && Number.isFinite(event.clientX) && Number.isFinite(event.clientY) && (event.clientX || event.clientY)) {
    return { x: event.clientX, y: event.clientY };
  }
  return null;
}

function trackFxPointer(e) {
  fxPointer.vx = fxPointer.seen ? e.clientX - fxPointer.x : 0;
  fxPointer.vy = fxPointer.seen ? e.clientY - fxPointer.y : 0;
  fxPointer.x = e.clientX;
  fxPointer.y = e.clientY;
  fxPointer.seen = true;
}

window.addEventListener('pointermove', trackFxPointer, { passive: true });
document.addEventListener('pointerdown', (e) => {
  if (e.button !== 0 || !e.target.closest) return;
  const tile = e.target.closest('.desk-tile');
  if (tile) spawnTapRipple(e, tile);
});

window.fxPointer = fxPointer;
window.spawnFloatParticles = spawnFloatParticles;
window.spawnKnockWaves = spawnKnockWaves;
