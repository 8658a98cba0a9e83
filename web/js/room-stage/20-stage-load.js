// Loading the stage document: one GET at a time (the shell's jget shares a read in flight), a
// good reply replaces the snapshot, a failed or refused one leaves the last good copy on screen.
// One 15 s timer ticks while the room is on screen; coming back after a minute or more hidden
// loads at once.

const STAGE_URL = '/api/v05-stage/snapshot';

async function loadStageSnapshot(force) {
  if (!$('v05RoomLiveStage')) return;
  try {
    const reply = await jget(STAGE_URL);
    if (isRecord(reply) && reply.ok === true) {
      room.snap = reply;
      window.__velkinV05StageSnap = reply;
      renderRoomCanvas();
      if (room.tab === 'street') renderStreetStage();
      if (reply.online === true && (!room.cupSourcesLoaded || force)) {
        room.cupSourcesLoaded = true;
        loadCupVerificationSources();
      }
    }
  } catch (_) {
    // the last good snapshot stays
  }
  if (force) {
    loadSpotExtras(room.spot);
    syncHonestUXStrip(true);
    refreshCoReading();
  }
}

window.loadV05StageSnapshot = (force) => loadStageSnapshot(force === true);

function pollTick() {
  if (document.visibilityState !== 'visible' || !roomShown()) return;
  loadStageSnapshot(false);
  syncHonestUXStrip(true);
  renderDeskProps();
  syncBedtimeDimming(true);
}

function startPolling() {
  if (!room.timer) room.timer = setInterval(pollTick, POLL_MS);
}

function onVisibilityChange() {
  if (document.visibilityState === 'hidden') {
    room.hiddenAt = Date.now();
    return;
  }
  const hiddenFor = room.hiddenAt ? Date.now() - room.hiddenAt : 0;
  room.hiddenAt = 0;
  if (hiddenFor >= HIDDEN_RELOAD_MS && roomShown()) loadStageSnapshot(true);
  onVisibleAgain(hiddenFor);
}

// The room starts loading when it first comes on screen (the home page shown in stage mode),
// not while the classic card view or another page hides it.
function watchRoomShown(onShown) {
  const her = $('page-her');
  if (!her) return;
  let shown = roomShown();
  new MutationObserver(() => {
    const now = roomShown();
    if (now && !shown) onShown();
    shown = now;
  }).observe(her, { attributes: true, attributeFilter: ['class'] });
}
