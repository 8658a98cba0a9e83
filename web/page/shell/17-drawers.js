// ---- drawers: fold boxes (class fold-box) and "more" boxes (class more-wrap) open by the class
// "open". Whoever toggles the class, the box grows from zero height with a fade, and an opening
// fold box brings its first rows in one after another.

const DRAWER_SELECTOR = '.fold-box, .more-wrap';
const FOLD_ROW_SELECTOR = '.clean-row, .field-grid';
const DRAWER_MS = 280;
const UNROLL_MS = 320;

const drawerAnimations = new WeakMap();
// How many times a pointer was pressed on the page: a press after a box began to unroll stops the
// stage following it, so nothing moves under a press and its click lands where it began. (A count,
// not a time: a clock may not have moved between the press that opened the box and a later one.)
let pointerPresses = 0;
// box -> whether it was open at the last class change seen
const drawerWasOpen = new WeakMap();

function closedDrawerOpacity(box) {
  return box.classList.contains('more-wrap') ? 0.4 : 0;
}

// Grows or shrinks a box between zero and its content's height, from where it is now.
function animateDrawer(box, open) {
  const running = drawerAnimations.get(box);
  const from = running ? box.getBoundingClientRect().height : open ? 0 : box.scrollHeight;
  if (running) running.cancel();
  if (calmMotion() || !box.animate) return;
  const to = open ? box.scrollHeight : 0;
  const closedOpacity = closedDrawerOpacity(box);
  const frames = [
    { height: from + 'px', opacity: open ? closedOpacity : 1 },
    { height: to + 'px', opacity: open ? 1 : closedOpacity },
  ];
  // Clipped and visible while it moves, also when closing.
  box.classList.add('drawer-moving');
  const animation = box.animate(frames, { duration: DRAWER_MS, easing: 'cubic-bezier(.2, 0, 0, 1)' });
  drawerAnimations.set(box, animation);
  const done = () => {
    if (drawerAnimations.get(box) !== animation) return;
    drawerAnimations.delete(box);
    box.classList.remove('drawer-moving');
  };
  animation.onfinish = done;
  animation.oncancel = done;
}

// The first six rows of an opening fold box come in from 8 px below, 26 ms apart.
function animateFoldRows(box) {
  if (calmMotion()) return;
  [...box.querySelectorAll(FOLD_ROW_SELECTOR)].slice(0, 6).forEach((row, i) => {
    if (!row.animate) return;
    row.animate(
      [{ opacity: 0, transform: 'translateY(8px) scale(.985)' }, { opacity: 1, transform: 'none' }],
      { duration: 240, delay: i * 26, easing: EASE_MG, fill: 'backwards' },
    );
  });
}

function onDrawerClassChange(box) {
  const open = box.classList.contains('open');
  if (drawerWasOpen.get(box) === open) return;
  drawerWasOpen.set(box, open);
  animateDrawer(box, open);
  if (open && box.classList.contains('fold-box')) animateFoldRows(box);
}

function watchDrawers() {
  for (const box of document.querySelectorAll(DRAWER_SELECTOR)) drawerWasOpen.set(box, box.classList.contains('open'));
  if (typeof MutationObserver !== 'function') return;
  new MutationObserver((records) => {
    for (const record of records) {
      const el = record.target;
      if (el.matches && el.matches(DRAWER_SELECTOR)) onDrawerClassChange(el);
    }
  }).observe(document.documentElement, { subtree: true, attributes: true, attributeFilter: ['class'] });
}

function elementOf(value) {
  return typeof value === 'string' ? $(value) : value || null;
}

// Opens or closes a box and its button; with both texts given, the button's label (class
// more-lbl) reads the open or closed text. Opened by the user, the box is kept in view as it
// grows. Returns whether it is open now.
function toggleFold(button, wrapper, openText, closedText, event) {
  const box = elementOf(wrapper);
  const btn = elementOf(button);
  if (!box) return false;
  const open = !box.classList.contains('open');
  box.classList.toggle('open', open);
  if (btn) {
    btn.classList.toggle('open', open);
    btn.setAttribute('aria-expanded', open ? 'true' : 'false');
    const label = btn.querySelector('.more-lbl');
    if (label && openText != null && closedText != null) label.textContent = open ? openText : closedText;
  }
  if (open && event && event.isTrusted) showOpenedBox(box, event);
  return open;
}

// Opened by the user: a tile that names its part of the drawer (data-drawer-part, an id inside
// it) brings that part to the top of the stage; otherwise the box is kept in view as it grows.
function showOpenedBox(box, event) {
  const tile = event.target && event.target.closest ? event.target.closest('[data-drawer-part]') : null;
  const part = tile ? $(tile.getAttribute('data-drawer-part')) : null;
  if (part && box.contains(part)) bringPartToTop(box, part);
  else unrollInView(box);
}

// Scrolls the stage, frame by frame while the box grows, until the part's top sits 12 px below the
// stage's top (or the stage can scroll no further), unless the user presses a pointer meanwhile.
function bringPartToTop(box, part) {
  const main = $('main');
  if (!main) return;
  const start = performance.now();
  const presses = pointerPresses;
  const step = (now) => {
    if (pointerPresses !== presses) return;
    const wanted = main.scrollTop + part.getBoundingClientRect().top - main.getBoundingClientRect().top - 12;
    const target = Math.max(0, Math.min(wanted, main.scrollHeight - main.clientHeight));
    const gap = target - main.scrollTop;
    main.scrollTop += calmMotion() ? gap : Math.abs(gap) < 2 ? gap : gap * 0.35;
    if (now - start < UNROLL_MS || box.classList.contains('drawer-moving') || Math.abs(gap) >= 2) requestAnimationFrame(step);
  };
  requestAnimationFrame(step);
}

// Opens or closes a fold box as toggleFold does (nothing when it already is so); opening it
// closes the other boxes named in `closes` that are on the page (boxes sharing one space).
// Returns whether the box is on the page.
function setFoldBox(id, open, event, closes) {
  const box = $(id);
  if (!box) return false;
  if (box.classList.contains('open') !== open) toggleFold(null, box, null, null, event);
  if (open) {
    for (const other of closes || []) {
      const el = $(other);
      if (el) el.classList.remove('open');
    }
  }
  return true;
}

// Closes the fold boxes of those ids that are on the page.
function closeFoldBoxes(ids) {
  for (const id of ids) {
    const box = $(id);
    if (box) box.classList.remove('open');
  }
}

// Flips one of a strip's drawers (ids, at most one open): opening it closes the others. Returns
// whether it is open now; false for an id that is not among them or not on the page.
function toggleOneFoldBox(id, ids, event) {
  const box = $(id);
  if (!box || !ids.includes(id)) return false;
  closeFoldBoxes(ids.filter((other) => other !== id));
  return toggleFold(null, box, null, null, event);
}

// A click inside a strip of tiles over drawers (stripId): a tile (data-<tileAttr>) goes to
// onTile(tile), a close button (data-<closeAttr>) closes the drawers, and another enabled button
// goes to onButton(button). Clicks elsewhere are left alone.
function routeStripClick(e, stripId, { drawers, tileAttr, closeAttr, onTile, onButton }) {
  const target = e.target.closest ? e.target : e.target.parentElement;
  if (!target || !target.closest('#' + stripId)) return;
  const tile = target.closest('[data-' + tileAttr + ']');
  if (tile) {
    onTile(tile);
    return;
  }
  const button = target.closest('button');
  if (!button || button.disabled) return;
  if (button.hasAttribute('data-' + closeAttr)) closeFoldBoxes(drawers);
  else onButton(button);
}

// For a moment after a box opens, scrolls the stage down by what the box grew, as far as needed
// to keep its bottom 18 px above the stage's visible bottom. The moment lasts until the box's own
// animation has ended too, since a busy page can start that animation late. A pointer pressed
// meanwhile ends it.
function unrollInView(wrapper) {
  const box = elementOf(wrapper);
  const main = $('main');
  if (!box || !main) return;
  const start = performance.now();
  const presses = pointerPresses;
  let lastHeight = box.getBoundingClientRect().height;
  const step = (now) => {
    if (pointerPresses !== presses) return;
    const rect = box.getBoundingClientRect();
    const growth = rect.height - lastHeight;
    lastHeight = rect.height;
    const overflow = rect.bottom - (main.getBoundingClientRect().bottom - 18);
    if (growth > 0 && overflow > 0) main.scrollTop += Math.min(growth, overflow);
    if (now - start < UNROLL_MS || box.classList.contains('drawer-moving')) requestAnimationFrame(step);
  };
  requestAnimationFrame(step);
}

// Keeps the aria-expanded of the tiles that open a drawer in step with the drawer, whoever
// opens or closes it (a tile, Esc, a close button, another drawer, the room stage).
function tilesFollowDrawer(drawerId, tileIds) {
  const drawer = $(drawerId);
  if (!drawer || typeof MutationObserver !== 'function') return;
  const sync = () => {
    const open = drawer.classList.contains('open') ? 'true' : 'false';
    for (const id of tileIds) {
      const tile = $(id);
      if (tile) tile.setAttribute('aria-expanded', open);
    }
  };
  new MutationObserver(sync).observe(drawer, { attributes: true, attributeFilter: ['class'] });
}

function onDrawerButtonClick(e) {
  const target = e.target.closest ? e.target : e.target.parentElement;
  const button = target && target.closest('#btnAdv');
  if (button) toggleFold(button, 'advWrap', '收起高级本机路径与端口配置', '展开高级本机路径与端口配置', e);
}

watchDrawers();
document.addEventListener('click', onDrawerButtonClick);
document.addEventListener('pointerdown', () => { pointerPresses += 1; }, true);

window.setFoldBox = setFoldBox;
window.toggleFold = toggleFold;
window.toggleOneFoldBox = toggleOneFoldBox;
window.closeFoldBoxes = closeFoldBoxes;
window.tilesFollowDrawer = tilesFollowDrawer;
window.routeStripClick = routeStripClick;
