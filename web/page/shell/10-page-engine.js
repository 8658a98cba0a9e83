// ---- page engine: which page and section are shown, the navigation that follows them, and
// the refresh of a page when it is shown again ----
// go(page) shows a page and navGo(key) a navigation key ("world:media", "settings:env", ...);
// switchWorldSec and switchSetSec switch the panes inside the world and settings pages. A switch
// updates the navigation, the footer and the address's hash, and a moment later reloads what the
// shown page displays. The click bindings at the end route every navigation button, including
// the ones that later sections add.

// Reloaded, in this order, when the talk or settings page is shown again.
const TALK_REFRESH_LOADERS = ['loadHistory', 'loadSessionInfo', 'loadSessionsList', 'loadTalkCompanionContext', 'loadTeaser'];
const SETTINGS_REFRESH_LOADERS = ['loadSettings', 'loadAbout', 'loadAutostart', 'loadUpdate', 'loadChannels', 'loadV07Backups', 'loadV07Suitcases'];

let pageRefreshTimer = 0;
// Set by a section that wants the next home refresh to reload everything; used once.
let pageRefreshForce = false;
let lastSettingsLoadAt = 0;
let lastWslEnvLoadAt = 0;

function normalizeWorldSec(section) {
  let sec = String(section == null ? '' : section);
  if (sec === 'records') sec = 'ev';
  if (sec === 'trace') sec = 'notes';
  return WORLD_SECTIONS.includes(sec) ? sec : 'map';
}

function normalizeSetSec(section) {
  const sec = String(section == null ? '' : section);
  return SETTINGS_SECTIONS.includes(sec) ? sec : 'identity';
}

function currentNavKey(page) {
  switch (page) {
    case 'world': return 'world:' + pageView.curWorldSec;
    case 'memory': return 'world:ev';
    case 'settings': return 'settings:' + pageView.curSetSec;
    case 'talk': return 'talk';
    case 'install': return 'install';
    default: return 'her';
  }
}

function scrollMainTop(smooth) {
  const main = $('main');
  if (main) main.scrollTo({ top: 0, behavior: smooth && !calmMotion() ? 'smooth' : 'auto' });
}

function isTopLayout() {
  return !document.body.classList.contains('side-nav');
}

// page: her, talk, world, memory, settings or install. mode: "nav" (a user step), "boot" (first
// placement: no animation, no hash) or false (no hash).
function go(page, mode) {
  let target = PAGE_TITLES[page] ? String(page) : 'her';
  if (target === 'memory') {
    target = 'world';
    switchWorldSec('ev');
  }
  const key = target === 'install' ? 'install' : currentNavKey(target);
  if (mode === 'nav' && target === pageView.curPage && key === pageView.curNavKey) {
    schedulePageRefresh(target);
    scrollMainTop(true);
    return;
  }
  const prevPage = pageView.curPage;
  const prevKey = pageView.curNavKey;
  const booting = mode === 'boot';
  pageView.curPage = target;
  pageView.curNavKey = key;
  syncNavUI(target, key, !booting);

  const main = $('main');
  if (main) main.classList.toggle('is-talk', target === 'talk');
  for (const section of document.querySelectorAll('.page')) {
    section.classList.toggle('on', section.id === 'page-' + target);
  }
  setText('footLabel', NAV_TITLES[key] || PAGE_TITLES[target] || '配置');
  callPage('syncPageHeadRight', target);
  for (const id of ['btnRestart', 'btnSave']) {
    const button = $(id);
    if (button) button.hidden = target !== 'settings';
  }
  updateFooter();
  tryCall('positionNavInd', positionNavInd, !booting);
  tryCall('syncVisibleGliders', syncVisibleGliders, prevPage === target && isTopLayout());
  if (!booting) {
    tryCall('animateViewEnter', animateViewEnter, target, prevKey, key);
    schedulePageRefresh(target);
  }
  if (main) main.scrollTop = 0;
  requestAnimationFrame(() => {
    if (pageView.curPage === 'talk') callPage('scrollChatBottom');
    updateViewEnds();
  });
  if (mode !== false && !booting) history.replaceState(history.state, '', '#' + key);
}

// go for a navigation key ("world:media", "settings:env", "memory", ...).
function navGo(key, mode) {
  const [page, sub] = String(key == null ? '' : key).split(':');
  if (page === 'memory') {
    switchWorldSec('ev');
    go('world', mode);
    return;
  }
  if (page === 'world') switchWorldSec(sub == null ? pageView.curWorldSec : sub);
  if (page === 'settings') switchSetSec(sub == null ? pageView.curSetSec : sub);
  go(page, mode);
}

// Opens one of the records sections: "media", "social", "notes" or "trace", else the memory notes.
function jumpToRecords(tab) {
  const sec = ['media', 'social', 'notes', 'trace'].includes(tab) ? normalizeWorldSec(tab) : 'ev';
  navGo('world:' + sec, 'nav');
}

function showPane(selector, attribute, section) {
  for (const pane of document.querySelectorAll(selector)) {
    pane.classList.toggle('on', pane.getAttribute(attribute) === section);
  }
}

function albumStillLoading() {
  const album = $('v05AlbumGallery');
  return !!(album && album.textContent.includes('正在读取'));
}

function switchWorldSec(section) {
  const sec = normalizeWorldSec(section);
  pageView.curWorldSec = sec;
  showPane('.world-sec', 'data-wsec-pane', sec);
  if (sec === 'map') {
    awaitPage('loadLivingControl');
    if (!worldPackageLoaded() && pageFn('ensureWorldPackage')) {
      awaitPage('ensureWorldPackage', false).then((pkg) => {
        callPage('renderAndBindTownMap', pkg || cachedPackage(), cachedWorldData());
      });
    }
  } else if (sec === 'ev') {
    awaitPage('loadEvidence');
    awaitPage('loadShownMemoryInsights');
  } else if (sec === 'media') {
    awaitPage('loadReadingMaterial');
    awaitPage('loadV05Overview', albumStillLoading());
  } else if (sec === 'social') {
    awaitPage('loadSocialOverview');
  }
}

// The pairing panel of the model section keeps its address current.
function refreshPairingAddress() {
  awaitPage('loadPairAccess');
}

function switchSetSec(section) {
  const sec = normalizeSetSec(section);
  pageView.curSetSec = sec;
  showPane('.set-sec', 'data-ssec-pane', sec);
  if (sec === 'identity') awaitPage('loadV07Proactive');
  if (sec === 'model') refreshPairingAddress();
  updateFooter();
}

// Sets a sub-navigation fold open or closed; a closed fold is inert and hidden from assistive
// technology. Returns whether it was open before.
function setSubFold(id, open) {
  const fold = $(id);
  if (!fold) return false;
  const wasOpen = fold.classList.contains('open');
  fold.classList.toggle('open', open);
  fold.inert = !open;
  fold.setAttribute('aria-hidden', open ? 'false' : 'true');
  return wasOpen;
}

function primaryNavButtons() {
  return document.querySelectorAll('#nav > .nav-btn[data-nav]');
}

function litNavButton() {
  return document.querySelector('#nav > .nav-btn.on');
}

function syncNavUI(page, key, animate) {
  const recordsOpen = page === 'world' && pageView.curWorldSec !== 'map' && pageView.curWorldSec !== 'shop';
  const recordsWasOpen = setSubFold('foldSubRecords', recordsOpen);
  const recordsBar = $('topRecordsSubBar');
  if (recordsBar) recordsBar.hidden = !recordsOpen;

  const litKey = page === 'settings' || page === 'install' ? '' : recordsOpen ? 'world:ev' : key;
  for (const button of primaryNavButtons()) {
    const lit = button.dataset.nav === litKey;
    button.classList.toggle('on', lit);
    if (lit) button.setAttribute('aria-current', 'page');
    else button.removeAttribute('aria-current');
  }
  // The install page (setup, environment and uninstall panes) is opened from the settings'
  // environment section, which its navigation lights.
  const settingsOn = page === 'settings' || page === 'install';
  const subKey = page === 'install' ? 'settings:env' : key;
  for (const id of ['btnSideSettings', 'btnTopSettings']) {
    const button = $(id);
    if (button) button.classList.toggle('on', settingsOn);
  }
  const settingsWasOpen = setSubFold('foldSubSettings', settingsOn);
  for (const el of document.querySelectorAll('.sub-nav [data-nav], .sub-bar [data-nav]')) {
    el.classList.toggle('on', el.dataset.nav === subKey);
  }
  if (recordsOpen) tryCall('slideSubNav', slideSubNav, $('navSubRecords'), !!animate && recordsWasOpen);
  if (settingsOn) tryCall('slideSubNav', slideSubNav, $('navSubSettings'), !!animate && settingsWasOpen);
}

function schedulePageRefresh(page) {
  clearTimeout(pageRefreshTimer);
  if (page === 'settings') {
    awaitPage('loadV07Proactive');
    if (pageView.curSetSec === 'model') refreshPairingAddress();
  }
  pageRefreshTimer = setTimeout(() => runPageRefresh(page), 240);
}

function runPageRefresh(page) {
  if (page === 'her' || page === 'world') {
    const force = page === 'her' && pageRefreshForce;
    if (force) pageRefreshForce = false;
    awaitPage('refreshActiveLivingCards', force);
  } else if (page === 'talk') {
    for (const name of TALK_REFRESH_LOADERS) awaitPage(name);
    awaitPage('loadV05Overview');
  } else if (page === 'settings') {
    const now = Date.now();
    if (now - lastSettingsLoadAt > 8000) {
      lastSettingsLoadAt = now;
      for (const name of SETTINGS_REFRESH_LOADERS) awaitPage(name);
    }
    if (now - lastWslEnvLoadAt > 60000) {
      lastWslEnvLoadAt = now;
      awaitPage('loadWSLEnv');
    }
  }
}

// ---- bindings ----

// The highlight glides toward a pressed button before the click lands; after the press it
// returns to the lit button when the click went nowhere.
let navHighlightAway = false;

function bindPrimaryNavigation() {
  document.addEventListener('pointerdown', (e) => {
    if (e.button !== 0) return;
    const button = e.target.closest && e.target.closest('#nav > .nav-btn[data-nav]');
    if (!button || button.classList.contains('on')) return;
    navHighlightAway = true;
    tryCall('navIndGo', navIndGo, button, true);
  });
  const settle = () => {
    if (!navHighlightAway) return;
    navHighlightAway = false;
    const lit = litNavButton();
    tryCall('navIndGo', navIndGo, lit, true);
  };
  document.addEventListener('pointerup', () => setTimeout(settle, 0));
  document.addEventListener('pointercancel', settle);
}

const JUMP_BUTTON_TARGETS = {
  btnJumpTalk: 'talk',
  btnJumpWorld: 'world:map',
  btnJumpRecords: 'world:ev',
  btnJumpNotes: 'world:notes',
  btnJumpMedia: 'world:media',
  btnGoMediaFromNotes: 'world:media',
};

function helpShowDesktopLog() {
  navGo('settings:env', 'nav');
  callPage('showLog', 'desktop');
  setTimeout(() => {
    const box = $('logBox');
    if (box) box.scrollIntoView({ block: 'nearest', behavior: calmMotion() ? 'auto' : 'smooth' });
  }, 80);
}

// One delegated click handler, so buttons that later sections add are bound as well.
function onNavigationClick(e) {
  const target = e.target.closest ? e.target : e.target.parentElement;
  if (!target) return;
  const navButton = target.closest('[data-nav]');
  if (navButton && navButton.closest('#nav, .sub-nav, .sub-bar')) {
    navGo(navButton.dataset.nav, 'nav');
    return;
  }
  const button = target.closest('button[id], #companionCard, #brandBox');
  if (!button) return;
  const id = button.id;
  if (JUMP_BUTTON_TARGETS[id]) {
    navGo(JUMP_BUTTON_TARGETS[id], 'nav');
  } else if (id === 'btnSideSettings' || id === 'btnTopSettings') {
    navGo('settings:' + pageView.curSetSec, 'nav');
  } else if (id === 'companionCard') {
    navGo('her', 'nav');
  } else if (id === 'brandBox') {
    if (e.detail <= 1) navGo('her', 'nav');
  } else if (id === 'btnHelp') {
    helpShowDesktopLog();
  }
}

function bindPageEngine() {
  bindPrimaryNavigation();
  document.addEventListener('click', onNavigationClick);
  const card = $('companionCard');
  if (card) {
    card.addEventListener('keydown', (e) => {
      if (e.key === 'Enter' || e.key === ' ') {
        e.preventDefault();
        navGo('her', 'nav');
      }
    });
  }
}

bindPageEngine();

window.go = go;
window.navGo = navGo;
// A section whose change the home page's every card should show asks for it here: the next refresh
// of the home page reloads everything.
window.askFullHomeRefresh = () => {
  pageRefreshForce = true;
};
// Holds off, until the page is loaded again, the reloads that showing the settings page starts, so
// that a page test's filled field is never refilled under it.
window.holdSettingsReloads = () => {
  lastSettingsLoadAt = Number.MAX_SAFE_INTEGER;
  lastWslEnvLoadAt = Number.MAX_SAFE_INTEGER;
};
