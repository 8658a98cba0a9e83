// ---- the roaming cat: drops from the roof to walk, sit and loaf along the window's bottom edge,
// follows a pointer resting near that edge, somersaults when clicked and goes back up on a
// right-click. One frame loop, running only while the cat is out; under reduced motion the cat
// comes down and stays where it landed.

const CAT_WIDTH = 48;
const cat = { active: false, x: 46, vx: 1.15, facing: 1, mode: 'walk', ticks: 90, jumping: false, frame: 0, leaving: null };

function catActor() {
  return $('roamingCatActor');
}

function catJumpLayer() {
  const actor = catActor();
  return actor && (actor.querySelector('.cat-jump') || actor);
}

function placeCat() {
  const actor = catActor();
  if (!actor) return;
  actor.style.left = Math.round(cat.x * 100) / 100 + 'px';
  actor.classList.toggle('face-left', cat.facing < 0);
  actor.classList.toggle('walking', cat.mode === 'walk');
  actor.classList.toggle('loaf', cat.mode === 'loaf');
}

function pickCatMode() {
  const r = Math.random();
  if (r < 0.58) {
    cat.mode = 'walk';
    cat.facing = Math.random() < 0.5 ? -1 : 1;
    cat.vx = cat.facing * randomBetween(0.95, 1.7);
    cat.ticks = 90 + Math.floor(Math.random() * 140);
  } else if (r < 0.82) {
    cat.mode = 'sit';
    cat.ticks = 70 + Math.floor(Math.random() * 90);
  } else {
    cat.mode = 'loaf';
    cat.ticks = 110 + Math.floor(Math.random() * 120);
  }
}

// One frame of the cat's life.
function stepCat() {
  cat.ticks -= 1;
  const centre = cat.x + CAT_WIDTH / 2;
  const pointerNearEdge = fxPointer.seen && fxPointer.y >= window.innerHeight - 130 && Math.abs(fxPointer.x - centre) > 36;
  if (pointerNearEdge) {
    cat.mode = 'walk';
    cat.facing = fxPointer.x > centre ? 1 : -1;
    cat.vx = 2.05 * cat.facing;
  } else if (cat.ticks <= 0) {
    pickCatMode();
  }
  if (cat.mode === 'walk') {
    const low = 18;
    const high = Math.max(80, window.innerWidth - 76);
    cat.x += cat.vx;
    if (cat.x < low || cat.x > high) {
      const speed = Math.abs(cat.vx) || 1.1;
      cat.facing = cat.x < low ? 1 : -1;
      cat.x = Math.min(high, Math.max(low, cat.x));
      cat.vx = speed * cat.facing;
    }
  }
  placeCat();
}

function catFrame() {
  cat.frame = 0;
  if (!cat.active) return;
  if (!cat.jumping) stepCat();
  cat.frame = requestAnimationFrame(catFrame);
}

function stopCatFrames() {
  if (cat.frame) cancelAnimationFrame(cat.frame);
  cat.frame = 0;
}

function catCentrePoint(lift) {
  const actor = catActor();
  const box = actor ? actor.getBoundingClientRect() : null;
  if (!box || !box.width) return { x: cat.x + CAT_WIDTH / 2, y: window.innerHeight - 30 - lift };
  return { x: box.left + box.width / 2, y: box.top + box.height / 2 - lift };
}

// A click: one jump at a time, a somersault now and then, then a stroll.
function jumpRoamingCat(event) {
  if (!cat.active || cat.jumping) return;
  sfxPlay('chirp');
  const top = catCentrePoint(26);
  spawnFloatParticles(top.x, top.y, ['·', '♪', '✦', '♡']);
  const layer = catJumpLayer();
  if (calmMotion() || !layer || !layer.animate) return;
  cat.jumping = true;
  const flip = Math.random() < 0.45;
  const jump = layer.animate([
    { transform: 'none' },
    { transform: 'translateY(4px) scale(1.18, .78)', offset: 0.14 },
    { transform: 'translateY(-54px) rotate(' + (flip ? -180 : -14) + 'deg)', offset: 0.46 },
    { transform: 'translateY(-18px) rotate(' + (flip ? -350 : 8) + 'deg)', offset: 0.78 },
    { transform: 'translateY(3px) scale(1.14, .84)', offset: 0.92 },
    { transform: 'none' },
  ], { duration: 560, easing: 'cubic-bezier(.2, .8, .2, 1)' });
  const land = () => {
    cat.jumping = false;
    cat.mode = 'walk';
    cat.ticks = 110;
    if (!cat.vx) cat.vx = 1.1 * cat.facing;
  };
  jump.onfinish = land;
  jump.oncancel = land;
}

function catComesDown(silent) {
  const actor = catActor();
  if (cat.leaving) cat.leaving.cancel();
  Object.assign(cat, { active: true, x: 34, facing: 1, vx: 1.35, mode: 'walk', ticks: 90, jumping: false });
  placeCat();
  if (actor) actor.classList.add('on');
  sfxPlay('chirp');
  const layer = catJumpLayer();
  if (!calmMotion()) {
    if (layer && layer.animate) {
      const drop = Math.max(180, window.innerHeight - 52);
      layer.animate([
        { transform: 'translateY(' + -drop + 'px) scale(.65) rotate(12deg)', opacity: 0.4 },
        { transform: 'translateY(2px) scale(1.16, .8)', opacity: 1, offset: 0.76 },
        { transform: 'translateY(-5px)', offset: 0.89 },
        { transform: 'none' },
      ], { duration: 640, easing: 'cubic-bezier(.3, 0, .3, 1)' });
      setTimeout(() => {
        const feet = catCentrePoint(-12);
        spawnFloatParticles(feet.x, feet.y, ['·', '✦']);
      }, 570);
    }
    cat.frame = requestAnimationFrame(catFrame);
  }
  if (!silent) showToast('小猫从屋檐跳下来溜达啦 · 点它会翻跟头，鼠标放底边能逗它跑，右键送回屋檐', 'whisper', 3500);
}

function catGoesBack(silent) {
  const actor = catActor();
  cat.active = false;
  cat.jumping = false;
  stopCatFrames();
  sfxPlay('purr');
  const hide = () => {
    cat.leaving = null;
    if (actor && !cat.active) actor.classList.remove('on');
  };
  if (!calmMotion() && actor && actor.animate) {
    const leap = actor.animate([
      { transform: 'none', opacity: 1 },
      { transform: 'translate(' + (26 - cat.x) + 'px, -220px) scale(.55) rotate(-18deg)', opacity: 0 },
    ], { duration: 420, easing: 'cubic-bezier(.3, 0, .2, 1)' });
    cat.leaving = leap;
    leap.onfinish = hide;
    leap.oncancel = () => { cat.leaving = null; };
  } else {
    hide();
  }
  if (!silent) showToast('小猫轻巧一跃，跳回左上角屋檐打盹去啦', 'ok', 2000);
}

function labelCatButton() {
  for (const button of document.querySelectorAll('[data-tin-act="roam"]')) button.textContent = cat.active ? '送回屋檐' : '唤它下来';
}

// Sends the cat down (true) or back to the roof (false); without force, the other way round.
// Returns whether the cat is out.
function toggleRoamingCat(force, silent) {
  const want = typeof force === 'boolean' ? force : !cat.active;
  if (want !== cat.active) {
    if (want) catComesDown(!!silent);
    else catGoesBack(!!silent);
  }
  labelCatButton();
  return cat.active;
}

function bindRoamingCat() {
  const actor = catActor();
  if (!actor) return;
  actor.addEventListener('click', (e) => jumpRoamingCat(e));
  actor.addEventListener('contextmenu', (e) => {
    e.preventDefault();
    toggleRoamingCat(false, false);
  });
  placeCat();
}

bindRoamingCat();

window.cat = cat;
window.toggleRoamingCat = toggleRoamingCat;
window.jumpRoamingCat = jumpRoamingCat;
window.stepCat = stepCat;
window.stopCatFrames = stopCatFrames;
// Which of the shell's animation loops wait for a frame now: the navigation's highlight, the
// window's canvas scene and the cat.
window.runningFrames = () => ({ nav: navSpring.frame !== 0, ambient: ambient.frame !== 0, cat: cat.frame !== 0 });
