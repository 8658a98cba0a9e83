// ---- navigation layout (side column or top bar) and the side width ----

const SIDE_WIDTH_MIN = 196;
const SIDE_WIDTH_MAX = 272;
const SIDE_WIDTH_DEFAULT = 204;
// Tried one after another, cumulatively, until the top bar fits.
const TOP_FIT_CLASSES = ['tight', 'cramped', 'inrow', 'crowded', 'packed'];

let navLayout = 'side';
let sideWidth = SIDE_WIDTH_DEFAULT;
let sideEdgeDragging = false;

function applySideWidth(width) {
  sideWidth = width;
  document.documentElement.style.setProperty('--side-w', width + 'px');
}

function readNavPreferences() {
  const stored = storageGet('velkin.navLayout');
  navLayout = stored === 'top' ? 'top' : 'side';
  const fromQuery = new URLSearchParams(location.search).get('nav');
  if (fromQuery === 'top' || fromQuery === 'side') navLayout = fromQuery;
  const width = Number(storageGet('velkin.sideW'));
  applySideWidth(Number.isFinite(width) && width >= SIDE_WIDTH_MIN && width <= SIDE_WIDTH_MAX ? width : SIDE_WIDTH_DEFAULT);
}

function placeNavHighlight(animate) {
  tryCall('positionNavInd', positionNavInd, animate);
}

function layoutNav() {
  const top = navLayout === 'top';
  document.body.classList.toggle('side-nav', !top);
  const toggle = $('btnNavLayout');
  const brand = $('brandBox');
  const nav = $('nav');
  const card = $('companionCard');
  const host = (id) => $(id) || document.body;
  if (top) {
    const topLeft = host('topLeft');
    if (brand) topLeft.prepend(brand);
    if (toggle) topLeft.prepend(toggle);
    if (nav) host('topNavHost').append(nav);
    if (card) host('topCompHost').append(card);
  } else {
    if (toggle) host('sideTop').append(toggle);
    if (brand) host('sideTop').append(brand);
    if (nav) host('sideNavHost').append(nav);
    if (card) host('sideCompHost').append(card);
  }
  if (toggle) {
    toggle.title = (top ? '展开侧边栏' : '收起侧边栏') + ' (Ctrl+Shift+S)';
    toggle.setAttribute('aria-pressed', top ? 'true' : 'false');
  }
  fitTop();
  placeNavHighlight(false);
}

function topBarFits() {
  const bar = $('topBar');
  const left = $('topLeft');
  const right = $('topRight');
  if (!bar || !left || !right) return true;
  const barBox = bar.getBoundingClientRect();
  const leftBox = left.getBoundingClientRect();
  const rightBox = right.getBoundingClientRect();
  // The window controls sit flush with the bar's right edge; pushed past it, the bar overflows.
  if (rightBox.right > barBox.right + 0.5) return false;
  const nav = $('nav');
  const navBox = nav && $('topNavHost') && $('topNavHost').contains(nav) ? nav.getBoundingClientRect() : null;
  if (navBox && navBox.width > 0) return leftBox.right + 8 <= navBox.left && navBox.right + 8 <= rightBox.left;
  return leftBox.right + 8 <= rightBox.left;
}

function fitTop() {
  const bar = $('topBar');
  if (!bar) return;
  bar.classList.remove(...TOP_FIT_CLASSES);
  if (navLayout !== 'top') return;
  for (const cls of TOP_FIT_CLASSES) {
    if (topBarFits()) return;
    bar.classList.add(cls);
  }
}

function toggleSideNav() {
  navLayout = navLayout === 'top' ? 'side' : 'top';
  storageSet('velkin.navLayout', navLayout);
  tryCall('navMorph', navMorph, layoutNav);
}

function bindSideEdge() {
  const edge = $('sideEdge');
  if (!edge) return;
  edge.addEventListener('pointerdown', (e) => {
    if (e.button !== 0 || navLayout !== 'side') return;
    sideEdgeDragging = true;
    edge.setPointerCapture(e.pointerId);
    e.preventDefault();
  });
  edge.addEventListener('pointermove', (e) => {
    if (!sideEdgeDragging) return;
    const width = Math.min(SIDE_WIDTH_MAX, Math.max(SIDE_WIDTH_MIN, Math.round(e.clientX)));
    applySideWidth(width);
    storageSet('velkin.sideW', width);
  });
  const stop = () => { sideEdgeDragging = false; };
  edge.addEventListener('pointerup', stop);
  edge.addEventListener('pointercancel', stop);
  edge.addEventListener('dblclick', () => {
    applySideWidth(SIDE_WIDTH_DEFAULT);
    storageSet('velkin.sideW', null);
  });
}

function bindNavLayout() {
  const toggle = $('btnNavLayout');
  if (toggle) toggle.addEventListener('click', toggleSideNav);
  bindSideEdge();
  if (typeof ResizeObserver === 'function') {
    // Refitting changes the observed sizes, so it runs on the next frame, once per frame.
    let refitFrame = 0;
    const observer = new ResizeObserver(() => {
      if (refitFrame) return;
      refitFrame = requestAnimationFrame(() => {
        refitFrame = 0;
        fitTop();
        // A gliding highlight measures its target on every frame by itself.
        if (!tryCall('navHighlightGliding', navHighlightGliding)) placeNavHighlight(false);
      });
    });
    for (const id of ['topBar', 'sideTop', 'brandBox', 'topRight', 'nav']) {
      const el = $(id);
      if (el) observer.observe(el);
    }
  }
  // Fonts that arrive late change the widths: the bars are refitted once they are in. Their
  // promise is asked for after the first frame, since asking while the document loads makes the
  // browser lay the half-set-up page out at once.
  if (document.fonts) {
    requestAnimationFrame(() => document.fonts.ready.then(() => {
      fitTop();
      placeNavHighlight(false);
      tryCall('syncVisibleGliders', syncVisibleGliders, false);
    }));
  }
}

readNavPreferences();
bindNavLayout();
