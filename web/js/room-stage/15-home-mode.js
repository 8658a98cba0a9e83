// The home page's two modes: the room stage or the classic card list. The stored mode is applied
// at start without saving; the toggle flips it and saves. Mapped drawers (from the pocket phone
// and the popover) open a classic card drawer, switching to the classic list for good.

const HOME_MODE_KEY = 'velkin_home_mode';

function storedHomeMode() {
  return storageGet(HOME_MODE_KEY) === 'classic' ? 'classic' : 'stage';
}

// Above the classic cards: where the toggle sits in classic mode (the stage hides it).
function classicModeSwitch() {
  let holder = $('v05ClassicModeSwitch');
  const her = $('page-her');
  if (holder || !her) return holder;
  holder = textElement('div', 'v05-classic-switch');
  holder.id = 'v05ClassicModeSwitch';
  her.prepend(holder);
  return holder;
}

// The toggle sits in the stage's top bar in stage mode and above the cards in classic mode.
function placeHomeModeToggle(classic) {
  const button = $('btnToggleClassicHomeView');
  const holder = classic ? classicModeSwitch() : $('v05StageTopActions');
  if (!button || !holder) return;
  if (button.parentElement !== holder) holder.prepend(button);
  button.textContent = classic ? '房间画布' : '经典列表';
  button.title = classic ? '切回 2D 房间光影活画布' : '切换回原来的经典卡片与抽屉列表';
  button.setAttribute('aria-pressed', String(classic));
}

function applyHomeMode(mode, persist) {
  const classic = mode === 'classic';
  const her = $('page-her');
  if (her) {
    her.classList.toggle('v05-classic-mode', classic);
    her.classList.toggle('v05-stage-mode', !classic);
  }
  placeHomeModeToggle(classic);
  if (persist !== false) storageSet(HOME_MODE_KEY, classic ? 'classic' : 'stage');
}

window.v05ApplyHomeMode = applyHomeMode;

function applyStoredHomeMode() {
  applyHomeMode(storedHomeMode(), false);
}

function toggleHomeMode() {
  const classic = !$('page-her')?.classList.contains('v05-classic-mode');
  applyHomeMode(classic ? 'classic' : 'stage', true);
  if (classic && typeof loadClassicHomeCards === 'function') loadClassicHomeCards(false);
}

// Drawer id -> the classic card's own loader (called with force when the page defines it).
const MAPPED_DRAWER_LOADERS = {
  homeKeepsakeDrawer: 'loadV07WindowKeepsakes',
  homeSomaticDrawer: 'loadV07SomaticComfort',
  homeStanceDeskDrawer: 'loadV07V03Companion',
  homeAdultIntimacyDrawer: 'loadV07V03Companion',
  homeEmotionTensionDrawer: 'loadV07V03Companion',
  homeCurioTrioDrawer: 'loadV07WorkbenchCurio',
  homeHearthDrawer: 'loadV07HomeHearth',
  homeWardrobePocketDrawer: 'loadV07WardrobePocket',
  homeLivingTracesDrawer: 'loadV08LivingTraces',
  homeV03EmbodiedDrawer: 'loadV07V03World',
  homeV03EcologyDrawer: 'loadV07V03World',
  homeV03TownBridgeDrawer: 'loadV07V03World',
  homeSensoryPackDrawer: 'loadV07SensoryCharacter',
  homeV04YardDrawer: 'loadV07V04Living',
  homeV04PublicDrawer: 'loadV07V04Living',
  homeV04PlayDrawer: 'loadV07V04Living',
  homeOutingDrawer: 'loadV07OutingPlaces',
  homeV03EncountersDrawer: 'loadV08Encounters',
  homeAutonomyRhythmDrawer: 'loadV07AutonomyRhythm',
  homeEmergentEchoesDrawer: 'loadV08EmergentEchoes',
  homeLongtermDrawer: 'loadV07LongCompanionship',
  homeV02CrossmodalDrawer: 'loadV07V02Deep',
  homeV02AgencyDepthDrawer: 'loadV07V02Deep',
  homeV02RuntimeMigrationDrawer: 'loadV07V02Deep',
};

function openMappedDrawer(drawerId, blockId) {
  if (drawerId === 'worldEditorDrawer') {
    openWorkshop();
    return;
  }
  applyHomeMode('classic', true);
  const all = document.querySelector('#herCategoryFilterBar [data-her-cat="all"]');
  if (all) all.click();
  const loaderName = Object.prototype.hasOwnProperty.call(MAPPED_DRAWER_LOADERS, drawerId)
    ? MAPPED_DRAWER_LOADERS[drawerId] : '';
  const loader = loaderName ? window[loaderName] : null;
  if (typeof loader === 'function') {
    try {
      Promise.resolve(loader(true)).catch(() => {});
    } catch (_) { /* the card reports its own failures */ }
  }
  const drawer = drawerId ? $(drawerId) : null;
  if (!drawer) return;
  drawer.classList.add('open');
  setTimeout(() => {
    const target = (blockId && $(blockId)) || drawer;
    target.scrollIntoView({ behavior: 'smooth', block: 'nearest' });
  }, 90);
}

window.v05OpenMappedDrawer = openMappedDrawer;
