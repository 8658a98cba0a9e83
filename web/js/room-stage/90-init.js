// Start-up of the room: listeners, the wrapped identity and overview renders, the first load
// once the room is on screen, and the 15 s timer.

function wrapOnce(flag, name, after) {
  if (window[flag] || typeof window[name] !== 'function') return;
  window[flag] = true;
  const original = window[name];
  window[name] = function wrapped(...args) {
    const result = original.apply(this, args);
    Promise.resolve(result).finally(after);
    return result;
  };
}

function onRoomClick(event) {
  const target = event.target instanceof Element ? event.target.closest('[data-spot]') : null;
  if (!target) return;
  room.spot = target.getAttribute('data-spot');
  renderRoomCanvas();
  loadSpotExtras(room.spot);
  refreshPeepLayout();
}

function bindRoomControls() {
  const svg = $('v05RoomSvg');
  if (svg) {
    svg.addEventListener('click', onRoomClick);
    // The corners take focus; Enter or Space selects one as a click does.
    svg.addEventListener('keydown', (event) => {
      if (event.key !== 'Enter' && event.key !== ' ') return;
      event.preventDefault();
      onRoomClick(event);
    });
  }
  const bind = (id, handler) => {
    const button = $(id);
    if (button) button.addEventListener('click', handler);
  };
  bind('btnV05TabRoom', () => switchStageTab('room'));
  bind('btnV05TabStreet', () => switchStageTab('street'));
  bind('btnV05ChaseOuting', () => switchStageTab('street'));
  for (const button of document.querySelectorAll('[data-v05-mnav]')) {
    button.addEventListener('click', () => navGo(button.getAttribute('data-v05-mnav') || 'her', 'nav'));
  }
  document.addEventListener('visibilitychange', onVisibilityChange);
  // The window's optics and size reach the roof renders, when the page has them.
  window.addEventListener('velkin:window-optics', (event) => onWindowOptics(event.detail));
  let resizeTimer = 0;
  window.addEventListener('resize', () => {
    clearTimeout(resizeTimer);
    resizeTimer = setTimeout(() => layoutPeepWindow(false), 60);
  });
}

function initRoomStage() {
  if (!$('v05RoomLiveStage') || window.__velkinRoomStageStarted) return;
  window.__velkinRoomStageStarted = true;
  applyStoredHomeMode();
  createSeasonLayers();
  createPeepButton();
  layoutFixedCaptions();
  renderRoomCanvas();
  layoutPeepWindow(true);
  bindRoomControls();
  bindRoomTip();
  watchSoundscapeStage();
  bindStageModeControls();
  wrapOnce('__v05WrappedApplyIdentity', 'applyIdentity', () => {
    renderRoomCanvas();
    document.dispatchEvent(new CustomEvent('velkin:v05-identity-updated', { detail: {} }));
  });
  // A changed overview reads the stage again; the first one drawn arrives with the room's own
  // first load, which reads it already.
  let overviewDrawn = false;
  wrapOnce('__v05WrappedRenderOverview', 'renderV05Overview', () => {
    const first = !overviewDrawn;
    overviewDrawn = true;
    if (!first && roomShown()) loadStageSnapshot(false);
  });
  bindHonestUXEvents();
  const firstLoad = () => {
    loadStageSnapshot(true);
    loadRoofAndPadState();
  };
  if (roomShown()) firstLoad();
  watchRoomShown(() => (room.snap ? loadStageSnapshot(false) : firstLoad()));
  startPolling();
}

if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', initRoomStage);
else initRoomStage();
