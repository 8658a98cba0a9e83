// ---- global keyboard shortcuts, Esc on open layers, and the fold-open sequence ----

// Mod+1 … Mod+9
const NAV_SHORTCUT_KEYS = [
  'her', 'talk', 'world:map', 'world:shop', 'world:ev', 'world:notes', 'world:media', 'world:social', 'settings:identity',
];

// Each open fold box carries the number of its opening in data-fold-open-seq, so Esc can close
// the newest one.
let foldOpenCounter = 0;

function trackFoldOpening(el) {
  if (!el.classList || !el.classList.contains('fold-box')) return;
  if (el.classList.contains('open')) {
    if (!el.dataset.foldOpenSeq) el.dataset.foldOpenSeq = String(++foldOpenCounter);
  } else if (el.dataset.foldOpenSeq) {
    delete el.dataset.foldOpenSeq;
  }
}

function watchFoldOpenings() {
  for (const box of document.querySelectorAll('.fold-box.open')) trackFoldOpening(box);
  if (typeof MutationObserver !== 'function') return;
  new MutationObserver((records) => {
    for (const record of records) trackFoldOpening(record.target);
  }).observe(document.documentElement, { subtree: true, attributes: true, attributeFilter: ['class'] });
}

function layerOpen(id) {
  const el = $(id);
  return !!(el && el.classList.contains('on'));
}

function isEditableTarget(el) {
  if (!el || el === document.body) return false;
  const tag = el.tagName;
  return tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT' || !!el.isContentEditable;
}

// Open fold boxes of the visible page, leaving out those inside a hidden pane of the world page.
function openFoldBoxesOfVisiblePage() {
  const page = document.querySelector('.page.on');
  if (!page) return [];
  return [...page.querySelectorAll('.fold-box.open')].filter((box) => !box.closest('.world-sec:not(.on)'));
}

function closeFoldBox(box) {
  box.classList.remove('open');
  if (box.id) {
    for (const button of document.querySelectorAll('[aria-controls="' + box.id + '"].open')) button.classList.remove('open');
  }
  if (box.id === 'worldEditorDrawer') awaitPage('loadV08LivingTraces');
}

function closeNewestFoldBox() {
  const boxes = openFoldBoxesOfVisiblePage();
  if (!boxes.length) return false;
  const editorDrawers = boxes.filter((box) => box.id === 'worldEditorDrawer' || box.id === 'worldTryLiveDrawer');
  if (editorDrawers.length) {
    editorDrawers.forEach(closeFoldBox);
    return true;
  }
  const focused = document.activeElement;
  let target = boxes.find((box) => focused && box.contains(focused));
  if (!target) {
    const seq = (box) => Number(box.dataset.foldOpenSeq) || 0;
    target = boxes.reduce((newest, box) => (seq(box) > seq(newest) ? box : newest));
  }
  closeFoldBox(target);
  return true;
}

// Esc without Mod: the first of these that applies. Returns whether one did.
function escapeTopLayer() {
  if (callPage('talkTurn') && pageFn('stopActiveTalk')) {
    callPage('stopActiveTalk');
    return true;
  }
  const input = $('msgInput');
  if (input && document.activeElement === input && input.value !== '') {
    input.value = '';
    callPage('autoGrowComposer');
    return true;
  }
  return closeNewestFoldBox();
}

function readingPageStep(step) {
  const reading = callPage('currentReading');
  if (pageView.curNavKey !== 'world:media' || !isRecord(reading)) return false;
  const pages = Number(reading.pages) || 0;
  const page = Number(reading.page) || 1;
  if (pages <= 1) return false;
  const next = Math.min(pages, Math.max(1, page + step));
  if (next !== page) awaitPage('loadReadingMaterial', next);
  return true;
}

function manualRefresh() {
  awaitPage('loadSnapshot', false, true);
  awaitPage('refreshActiveLivingCards', true);
}

function newChat() {
  navGo('talk', 'nav');
  pressButton('btnNewChat');
}

// The keys while the palette is open; every key stops here.
function paletteKey(e) {
  if (e.key === 'Escape') {
    e.preventDefault();
    closeCmdPalette();
  } else if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
    e.preventDefault();
    moveCmdSelection(e.key === 'ArrowDown' ? 1 : -1);
  } else if (e.key === 'Enter' && !e.isComposing && e.keyCode !== 229) {
    e.preventDefault();
    execCmdItem(cmdSelected);
  }
}

function onGlobalKey(e) {
  const mod = e.ctrlKey || e.metaKey;
  const key = e.key;
  const lower = typeof key === 'string' ? key.toLowerCase() : '';
  if (mod && !e.shiftKey && !e.altKey && lower === 'k') {
    e.preventDefault();
    if (cmdPaletteOpen) closeCmdPalette();
    else openCmdPalette();
    return;
  }
  if (cmdPaletteOpen) {
    paletteKey(e);
    return;
  }
  if (layerOpen('uninstallModalMask')) {
    if (key === 'Escape') {
      e.preventDefault();
      callPage('closeUninstallModal');
    }
    return;
  }
  if (layerOpen('albumLightbox')) {
    const step = key === 'ArrowLeft' ? -1 : key === 'ArrowRight' ? 1 : 0;
    if (key === 'Escape') {
      e.preventDefault();
      callPage('closeLightbox');
    } else if (step) {
      e.preventDefault();
      callPage('stepLightbox', step);
    }
    return;
  }
  if (!mod && key === 'Escape') {
    if (escapeTopLayer()) e.preventDefault();
    return;
  }
  if (!mod && (key === 'ArrowLeft' || key === 'ArrowRight') && !isEditableTarget(document.activeElement)) {
    if (readingPageStep(key === 'ArrowLeft' ? -1 : 1)) e.preventDefault();
    return;
  }
  if (!mod || e.altKey) return;
  if (e.shiftKey) {
    if (lower === 's') {
      e.preventDefault();
      toggleSideNav();
    }
    return;
  }
  if (/^[1-9]$/.test(key)) {
    e.preventDefault();
    navGo(NAV_SHORTCUT_KEYS[Number(key) - 1], 'nav');
  } else if (lower === 'r') {
    e.preventDefault();
    manualRefresh();
  } else if (lower === 'n') {
    e.preventDefault();
    newChat();
  }
}

document.addEventListener('keydown', onGlobalKey);
watchFoldOpenings();

window.manualRefresh = manualRefresh;
