// ---- window controls: drag areas, minimise, maximise, close (never reporting failures) ----

const WINDOW_CONTROL_SELECTOR = 'button, input, textarea, a, nav, #navBgHl, #navInd, .wctl, #companionCard, #sideEdge, #brandBox';
const MAX_ICON_RESTORE = '<rect x="3.5" y="1.5" width="7" height="7" rx="1"/><path d="M1.5 4.5v5a1 1 0 0 0 1 1h5"/>';
const MAX_ICON_MAXIMISE = '<rect x="2" y="2" width="8" height="8" rx="1"/>';

let windowDragMarked = false;
let windowStateReading = false;
let windowResizeTimer = 0;

function postWindow(path) {
  return fetch(path, { method: 'POST' }).catch(() => null);
}

// A press in a drag area that is not on a control.
function inDragArea(target) {
  const el = target && target.closest ? target : target && target.parentElement;
  if (!el || !el.closest('header, .drag-area')) return false;
  return !el.closest(WINDOW_CONTROL_SELECTOR);
}

// Read again every 12 s: the icon and title are written only when the state changed, since
// rewriting even the same markup repaints the window.
function showMaximized(maximized) {
  setHTML('maxIcon', maximized ? MAX_ICON_RESTORE : MAX_ICON_MAXIMISE);
  const button = $('btnMax');
  const title = maximized ? '向下还原' : '最大化';
  if (button && button.title !== title) button.title = title;
}

async function toggleMaximize() {
  try {
    const reply = await jpost('/api/window/max', {});
    if (reply && typeof reply.maximized === 'boolean') showMaximized(reply.maximized);
  } catch (_) { /* the icon stays as it was */ }
}

async function readWindowState() {
  if (windowStateReading || document.hidden) return;
  windowStateReading = true;
  try {
    const reply = await jget('/api/window/state', 8000);
    if (reply && typeof reply.maximized === 'boolean') showMaximized(reply.maximized);
  } catch (_) { /* the icon stays as it was */ } finally {
    windowStateReading = false;
  }
}

function bindWindowControls() {
  document.addEventListener('mousedown', (e) => {
    if (e.button !== 0 || !inDragArea(e.target)) return;
    windowDragMarked = true;
    postWindow('/api/window/drag');
  });
  document.addEventListener('mouseup', () => {
    if (!windowDragMarked) return;
    windowDragMarked = false;
    postWindow('/api/window/dragend');
  });
  document.addEventListener('dblclick', (e) => {
    if (inDragArea(e.target)) toggleMaximize();
  });
  const bind = (id, action) => {
    const el = $(id);
    if (el) el.addEventListener('click', action);
  };
  bind('btnMin', () => postWindow('/api/window/min'));
  bind('btnMax', toggleMaximize);
  bind('btnWinClose', () => postWindow('/api/window/close'));
  setInterval(readWindowState, 12000);
  window.addEventListener('resize', () => {
    clearTimeout(windowResizeTimer);
    windowResizeTimer = setTimeout(readWindowState, 250);
  });
}

bindWindowControls();
