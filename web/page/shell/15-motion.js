// ---- motion: the spring-driven navigation highlight, the sliders, the view entrance and the
// layout morph. Every animation is skipped under reduced motion, and none leaves a transform
// behind: positions are set through left/top, and entrance keyframes apply only before they start.

const EASE_MG = 'cubic-bezier(.22, 1, .36, 1)';
const EASE_SLIDE = 'cubic-bezier(.2, .9, .25, 1.035)';
// A view transition that has not finished by then is skipped.
const VIEW_TRANSITION_LIMIT_MS = 1500;

// The highlight's spring: response 0.28 s, damping 0.78.
const NAV_SPRING_K = (2 * Math.PI / 0.28) ** 2;
const NAV_SPRING_C = 4 * Math.PI * 0.78 / 0.28;
const NAV_SPRING_KEYS = ['x', 'y', 'w', 'h'];

const navSpring = {
  button: null,
  layout: '',
  x: 0, y: 0, w: 0, h: 0,
  target: { x: 0, y: 0, w: 0, h: 0 },
  v: { x: 0, y: 0, w: 0, h: 0 },
  last: 0,
  frame: 0,
  placed: false,
};

// The scale that the transforms on an element and its ancestors apply to what it draws (an
// entrance animation scales a whole bar for a moment).
function drawnScale(el) {
  let x = 1;
  let y = 1;
  for (let node = el; node; node = node.parentElement) {
    const transform = getComputedStyle(node).transform;
    if (!transform || transform === 'none') continue;
    const m = new DOMMatrixReadOnly(transform);
    x *= Math.hypot(m.a, m.b);
    y *= Math.hypot(m.c, m.d);
  }
  return { x: x || 1, y: y || 1 };
}

// The box of an element relative to its container's padding box, in the container's own layout
// pixels (fractional): a container drawn scaled mid-animation gives the box it has at rest.
function boxWithin(el, container) {
  const r = el.getBoundingClientRect();
  const c = container.getBoundingClientRect();
  const scale = drawnScale(container);
  return {
    x: (r.left - c.left) / scale.x - container.clientLeft + container.scrollLeft,
    y: (r.top - c.top) / scale.y - container.clientTop + container.scrollTop,
    w: r.width / scale.x,
    h: r.height / scale.y,
  };
}

function isShown(el) {
  return !!(el && el.isConnected && el.getClientRects().length && el.offsetWidth > 0);
}

function stopNavSpring() {
  if (navSpring.frame) cancelAnimationFrame(navSpring.frame);
  navSpring.frame = 0;
}

function hideNavHighlight() {
  stopNavSpring();
  for (const id of ['navBgHl', 'navInd']) {
    const el = $(id);
    if (el) el.classList.remove('on');
  }
}

function drawNavHighlight(atRest) {
  const hl = $('navBgHl');
  const ind = $('navInd');
  const s = navSpring;
  const px = (v) => (atRest ? snapPx(v) : Math.round(v * 100) / 100) + 'px';
  if (hl) {
    hl.style.left = px(s.x);
    hl.style.top = px(s.y);
    hl.style.width = px(Math.max(24, s.w));
    hl.style.height = px(Math.max(20, s.h));
  }
  if (ind) {
    ind.style.left = px(s.x);
    ind.style.top = px(s.layout === 'side' ? s.y + (s.h - 16) / 2 : s.y + s.h - 3);
  }
}

function jumpNavHighlight() {
  stopNavSpring();
  const s = navSpring;
  for (const key of NAV_SPRING_KEYS) {
    s[key] = s.target[key];
    s.v[key] = 0;
  }
  drawNavHighlight(true);
}

function measureNavTarget() {
  const nav = $('nav');
  const button = navSpring.button;
  if (!nav || !isShown(button) || !nav.contains(button)) return false;
  navSpring.target = boxWithin(button, nav);
  return true;
}

function navSpringSettled() {
  const s = navSpring;
  return NAV_SPRING_KEYS.every((key) => Math.abs(s[key] - s.target[key]) < 0.2 && Math.abs(s.v[key]) < 3);
}

function navSpringFrame(now) {
  const s = navSpring;
  s.frame = 0;
  if (!measureNavTarget()) {
    hideNavHighlight();
    return;
  }
  const gap = now - s.last;
  s.last = now;
  if (document.hidden || gap > 220) {
    jumpNavHighlight();
    return;
  }
  const step = Math.min(Math.max(gap, 0) / 1000, 1 / 30) / 4;
  for (let i = 0; i < 4; i++) {
    for (const key of NAV_SPRING_KEYS) {
      s.v[key] += (NAV_SPRING_K * (s.target[key] - s[key]) - NAV_SPRING_C * s.v[key]) * step;
      s[key] += s.v[key] * step;
    }
  }
  if (navSpringSettled()) {
    jumpNavHighlight();
    return;
  }
  drawNavHighlight(false);
  s.frame = requestAnimationFrame(navSpringFrame);
}

// Places the highlight on a navigation button; glide asks for the spring.
function navIndGo(button, glide) {
  const hl = $('navBgHl');
  const ind = $('navInd');
  if (!hl || !isShown(button)) {
    hideNavHighlight();
    return;
  }
  const s = navSpring;
  const layout = isTopLayout() ? 'top' : 'side';
  const wasHidden = !hl.classList.contains('on');
  hl.classList.add('on');
  if (ind) ind.classList.toggle('on', layout === 'side');
  const sameTarget = s.button === button && s.layout === layout;
  s.button = button;
  if (!measureNavTarget()) return;
  if (!s.placed || wasHidden || !glide || calmMotion() || s.layout !== layout || (sameTarget && !s.frame)) {
    s.layout = layout;
    s.placed = true;
    jumpNavHighlight();
    return;
  }
  if (!s.frame) {
    s.last = performance.now();
    s.frame = requestAnimationFrame(navSpringFrame);
  }
}

// Whether the highlight is on its way to a button.
function navHighlightGliding() {
  return navSpring.frame !== 0;
}

// The highlight on the lit primary button (hidden when none is lit).
function positionNavInd(animate) {
  navIndGo(litNavButton(), !!animate);
}

// ---- sliders ----

// The glider element of a bar, made on first use.
function gliderOf(bar, className) {
  let glider = bar.querySelector(':scope > .' + className);
  if (!glider) {
    glider = document.createElement('span');
    glider.className = className;
    glider.setAttribute('aria-hidden', 'true');
    bar.prepend(glider);
  }
  return glider;
}

// The lit pill or sub-button (gliders are marked "shown", never "on").
function litChild(bar) {
  return bar.querySelector('.on');
}

const gliderAnimations = new WeakMap();

// Moves a glider to a box (device-pixel snapped). From a visible glider, an edge moving more
// than half a pixel animates from where the glider is now.
function moveGlider(glider, box, animate, ms) {
  const to = { left: snapPx(box.x), top: snapPx(box.y), width: snapPx(box.w), height: snapPx(box.h) };
  const shown = glider.classList.contains('shown');
  const style = getComputedStyle(glider);
  const from = { left: parseFloat(style.left), top: parseFloat(style.top), width: parseFloat(style.width), height: parseFloat(style.height) };
  const running = gliderAnimations.get(glider);
  if (running) running.cancel();
  for (const key of Object.keys(to)) glider.style[key] = to[key] + 'px';
  glider.classList.add('shown');
  const moved = Object.keys(to).some((key) => !Number.isFinite(from[key]) || Math.abs(from[key] - to[key]) > 0.5);
  if (!animate || !shown || !moved || calmMotion() || !glider.animate) return;
  const px = (o) => ({ left: o.left + 'px', top: o.top + 'px', width: o.width + 'px', height: o.height + 'px' });
  const animation = glider.animate([px(from), px(to)], { duration: ms, easing: EASE_SLIDE });
  gliderAnimations.set(glider, animation);
  animation.onfinish = () => gliderAnimations.delete(glider);
}

// Bars whose pills change size (a label's new text, a late font) realign their glider at once;
// a glider on its way is left to arrive.
const gliderBarsSeen = new WeakSet();
const gliderBarResizes = typeof ResizeObserver === 'function' ? new ResizeObserver((entries) => {
  const bars = new Set(entries.map((entry) => entry.target.closest('.pill-bar, .sub-nav')).filter(Boolean));
  requestAnimationFrame(() => {
    for (const bar of bars) {
      const glider = bar.querySelector(':scope > .pill-glider, :scope > .sub-glider');
      if (!glider || gliderAnimations.has(glider)) continue;
      if (bar.classList.contains('sub-nav')) slideSubNav(bar, false);
      else slidePillBar(bar, null, false);
    }
  });
}) : null;

function watchGliderBar(bar) {
  if (!gliderBarResizes) return;
  for (const el of [bar, ...bar.children]) {
    if (gliderBarsSeen.has(el) || el.matches('.pill-glider, .sub-glider, .sub-line')) continue;
    gliderBarsSeen.add(el);
    gliderBarResizes.observe(el);
  }
}

// Until the page's first frame, measuring waits for it: the start then reads no layout while the
// document loads, and the browser lays the page out once. firstFrameDrawn turns true, and the
// waiting measures run, in the first frame's callback (before its layout).
let firstFrameDrawn = false;
const waitingForFirstFrame = [];
requestAnimationFrame(() => {
  firstFrameDrawn = true;
  for (const measure of waitingForFirstFrame.splice(0)) measure();
});

// Runs measure now, or in the first frame when the page has not been drawn yet.
function measureOnceDrawn(measure) {
  if (firstFrameDrawn) measure();
  else waitingForFirstFrame.push(measure);
}

// The segmented control's glider under its lit pill.
function slidePillBar(bar, pill, animate) {
  if (!bar) return;
  watchGliderBar(bar);
  const glider = gliderOf(bar, 'pill-glider');
  bar.classList.add('has-glider');
  if (!firstFrameDrawn) {
    measureOnceDrawn(() => slidePillBar(bar, pill, false));
    return;
  }
  const lit = pill || litChild(bar);
  if (!isShown(bar) || !isShown(lit) || !bar.contains(lit)) {
    glider.classList.remove('shown');
    return;
  }
  moveGlider(glider, boxWithin(lit, bar), animate, 240);
}

// The sub-navigation's vertical glider and its 16 px line, in the side layout only.
function slideSubNav(subNav, animate) {
  if (!subNav) return;
  watchGliderBar(subNav);
  const glider = gliderOf(subNav, 'sub-glider');
  const line = gliderOf(subNav, 'sub-line');
  subNav.classList.add('has-glider');
  const lit = litChild(subNav);
  if (isTopLayout() || !isShown(subNav) || !isShown(lit)) {
    glider.classList.remove('shown');
    line.classList.remove('shown');
    return;
  }
  const box = boxWithin(lit, subNav);
  moveGlider(glider, box, animate, 230);
  moveGlider(line, { x: box.x, y: box.y + (box.h - 16) / 2, w: 2, h: 16 }, animate, 230);
}

// Realigns every visible segmented control and every open sub-navigation.
function syncVisibleGliders(animate) {
  for (const bar of document.querySelectorAll('.pill-bar')) {
    if (isShown(bar)) slidePillBar(bar, null, animate);
  }
  for (const subNav of document.querySelectorAll('.sub-fold.open .sub-nav')) slideSubNav(subNav, animate);
}

// ---- view entrance ----

let viewEnterAnimations = [];

// Markup contract of the talk page: its first and last blocks inside the chat card are the
// header and the composer, around the conversation column #chat.
function talkEnterElements() {
  const chat = $('chat');
  const card = chat && chat.closest('.chat-card');
  if (!card) return [...document.querySelectorAll('#page-talk .panel')];
  return [...new Set([card.firstElementChild, chat, card.lastElementChild])];
}

function viewEnterElements(page) {
  if (page === 'talk') return talkEnterElements();
  if (page === 'world' || page === 'settings') {
    const pane = document.querySelector(page === 'world' ? '.world-sec.on' : '.set-sec.on');
    const bar = $(page === 'world' ? 'topRecordsSubBar' : 'topSettingsSubBar');
    return [bar, ...(pane ? pane.querySelectorAll('.panel') : [])];
  }
  const section = $('page-' + page);
  return section ? [...section.querySelectorAll('.panel')] : [];
}

function navOrderIndex(key) {
  return NAV_ORDER.indexOf(String(key == null ? '' : key));
}

// Fades the shown page's first cards in, from below when moving forward in the navigation
// order and from above when moving back.
function animateViewEnter(page, prevKey, nextKey) {
  for (const animation of viewEnterAnimations) animation.cancel();
  viewEnterAnimations = [];
  if (calmMotion()) return;
  const direction = navOrderIndex(nextKey) < navOrderIndex(prevKey) ? -1 : 1;
  const talk = page === 'talk';
  const [offset, scale, duration, stagger] = talk ? [7, 0.992, 220, 22] : [12, 0.986, 260, 32];
  const elements = viewEnterElements(page).filter((el) => isShown(el) && el.animate).slice(0, 6);
  elements.forEach((el, i) => {
    viewEnterAnimations.push(el.animate(
      [{ opacity: 0, transform: 'translateY(' + offset * direction + 'px) scale(' + scale + ')' }, { opacity: 1, transform: 'none' }],
      { duration, delay: i * stagger, easing: EASE_MG, fill: 'backwards' },
    ));
  });
}

// Fades one element in from an offset.
function animatePaneSwitch(el, dx, dy, duration) {
  if (!el || !el.animate || calmMotion()) return null;
  const ms = Number.isFinite(duration) && duration > 0 ? duration : 220;
  return el.animate(
    [{ opacity: 0, transform: 'translate(' + (dx || 0) + 'px, ' + (dy || 0) + 'px) scale(.99)' }, { opacity: 1, transform: 'none' }],
    { duration: ms, easing: EASE_MG },
  );
}

// ---- view transitions and the layout morph ----

// Runs update inside a view transition. The update runs exactly once, also when the transition
// cannot start, fails, or does not finish within the limit (then it is skipped). Gives the
// transition (null without one) and a promise that settles when it has ended.
function runViewTransition(update) {
  let updated = false;
  const runUpdate = () => {
    if (updated) return;
    updated = true;
    update();
  };
  let transition = null;
  try {
    transition = document.startViewTransition(runUpdate);
  } catch (err) {
    console.warn('velkin: view transition failed:', err);
  }
  if (!transition) {
    runUpdate();
    return { transition: null, ended: Promise.resolve() };
  }
  Promise.resolve(transition.updateCallbackDone).catch(() => runUpdate());
  const ended = new Promise((resolve) => {
    const finish = () => {
      clearTimeout(cutOff);
      runUpdate();
      resolve();
    };
    const cutOff = setTimeout(() => {
      try {
        transition.skipTransition();
      } catch (_) { /* already over */ }
      finish();
    }, VIEW_TRANSITION_LIMIT_MS);
    Promise.resolve(transition.finished).then(finish, finish);
  });
  return { transition, ended };
}

function viewTransitionsUsable() {
  return typeof document.startViewTransition === 'function' && !document.hidden && !calmMotion();
}

function realignNavigation() {
  positionNavInd(false);
  syncVisibleGliders(false);
}

// Runs a change of the navigation layout as a view transition: the side column slides, the page
// stays in place and the right group stays anchored to the right.
function navMorph(change) {
  const apply = typeof change === 'function' ? change : () => {};
  if (!viewTransitionsUsable()) {
    apply();
    realignNavigation();
    return Promise.resolve();
  }
  stopNavSpring();
  const root = document.documentElement;
  root.classList.add('nav-morph');
  const { ended } = runViewTransition(apply);
  return ended.then(() => {
    root.classList.remove('nav-morph');
    realignNavigation();
  });
}

function bindMotion() {
  let frame = 0;
  window.addEventListener('resize', () => {
    if (frame) return;
    frame = requestAnimationFrame(() => {
      frame = 0;
      syncVisibleGliders(false);
    });
  });
  document.addEventListener('visibilitychange', () => {
    if (document.hidden && navSpring.frame) jumpNavHighlight();
  });
}

bindMotion();

window.slidePillBar = slidePillBar;
window.animatePaneSwitch = animatePaneSwitch;
