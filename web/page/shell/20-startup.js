// ---- start-up: the standalone wizard, the first reads, the hash route and the first loads ----

const THEME_IDS = ['light', 'sakura', 'ocean', 'dark', 'midnight', 'latte'];

// The first reads of the page that the address showed at start, in this order.
const SETTINGS_FIRST_LOADERS = ['loadSettings', 'loadAbout', 'loadAutostart', 'loadChannels', 'loadV07Backups', 'loadV07Suitcases'];
const TALK_FIRST_LOADERS = ['loadSessionInfo', 'loadHistory', 'loadSessionsList', 'loadTalkCompanionContext'];
const WORLD_SECTION_FIRST_LOADERS = { map: 'loadLivingControl', ev: 'loadEvidence', media: 'loadReadingMaterial', social: 'loadSocialOverview' };

let pageBooted = false;
// Set once the start-up sequence has run to its end.

// Whether the backend is installed: the status snapshot names a process, or the settings name a
// profile. Any failed read means not installed.
async function detectInstalled() {
  try {
    const [snapshot, settings] = await Promise.all([jget('/api/snapshot'), jget('/api/config')]);
    const pid = snapshot && typeof snapshot === 'object' ? snapshot.pid : 0;
    const config = settings && typeof settings === 'object' && settings.config && typeof settings.config === 'object' ? settings.config : {};
    return !!pid || trimmedText(config.profile) !== '';
  } catch (_) {
    return false;
  }
}

// Resolves to the value, or to null when the read fails.
function settled(promise) {
  return Promise.resolve(promise).then((value) => value, () => null);
}

function reportDisplay() {
  const value = (window.devicePixelRatio || 1) + '|' + window.innerWidth + 'x' + window.innerHeight;
  fetch('/api/ui/dpr?value=' + encodeURIComponent(value)).catch(() => null);
}

function applyVersion(reply) {
  const version = reply && typeof reply === 'object' ? trimmedText(reply.version) : '';
  if (!version) return false;
  setText('verLabel', version);
  setText('instNativeVerSub', 'v' + version + ' · 本地桌面客户端');
  return true;
}

function showModelNoticeFromConfig() {
  jget('/api/config').then((reply) => {
    if (!reply || typeof reply !== 'object') return;
    const model = reply.model && typeof reply.model === 'object' ? reply.model : {};
    const hasModel = trimmedText(model.model) !== '';
    const known = !('model_error' in reply) || !reply.model_error;
    tryCall('maybeShowModelNotice', maybeShowModelNotice, hasModel, known);
  }).catch(() => null);
}

function showInstallPage(mode, animate, bootMode) {
  go('install', bootMode);
  callPage('switchInstMode', mode, animate);
}

// The address's hash, split at the first ":" into page and sub-key.
function readHashRoute() {
  let raw = location.hash.replace(/^#/, '');
  try {
    raw = decodeURIComponent(raw);
  } catch (_) { /* keep it as written */ }
  const at = raw.indexOf(':');
  return at < 0 ? { page: raw, sub: '' } : { page: raw.slice(0, at), sub: raw.slice(at + 1) };
}

function applyHashRoute(mode) {
  const { page, sub } = readHashRoute();
  switch (page) {
    case 'setup':
      awaitPage('syncInstallWizardState');
      showInstallPage('setup', mode !== 'boot', mode);
      break;
    case 'install':
      awaitPage('syncInstallWizardState');
      showInstallPage(INSTALL_MODES.includes(sub) ? sub : 'setup', mode !== 'boot', mode);
      break;
    case 'uninstall':
      awaitPage('openUninstallModal');
      break;
    case 'memory':
      navGo('world:ev', mode);
      break;
    case 'world':
      navGo('world:' + (sub === 'records' ? 'ev' : WORLD_SECTIONS.includes(sub) ? sub : 'map'), mode);
      break;
    case 'settings':
      navGo('settings:' + normalizeSetSec(sub), mode);
      break;
    case 'talk':
      navGo('talk', mode);
      break;
    default:
      navGo('her', mode);
  }
}

async function bootStandaloneWizard(startRoute) {
  await awaitPage('loadNativeSetupInfo');
  go('install', 'boot');
  callPage('switchInstMode', startRoute === 'uninstall' ? 'uninstall' : 'setup', false);
  if (startRoute === 'uninstall') {
    const reply = await settled(jget('/api/v07/uninstall'));
    if (reply && reply.ok && reply.wsl_profile) setText('uninstFootNote', '档案安全保留于本机：' + reply.wsl_profile);
  }
  await awaitPage('syncInstallWizardState');
}

// The first reads of the page the route showed.
function firstLoadsOfShownPage() {
  if (pageView.curPage === 'settings') {
    for (const name of SETTINGS_FIRST_LOADERS) awaitPage(name);
  } else if (pageView.curPage === 'talk') {
    for (const name of TALK_FIRST_LOADERS) awaitPage(name);
  } else if (pageView.curPage === 'world') {
    const loader = WORLD_SECTION_FIRST_LOADERS[pageView.curWorldSec];
    if (loader) awaitPage(loader);
  } else if (pageView.curPage === 'her') {
    awaitPage('loadResume');
    if (callPage('isClassicHomeVisible') === true) {
      setTimeout(() => {
        awaitPage('loadClassicHomeCards');
        awaitPage('populateWorkAndModelDropdowns');
      }, 250);
    }
  }
}

async function bootInstalled() {
  const theme = new URLSearchParams(location.search).get('theme');
  if (THEME_IDS.includes(theme)) {
    tryCall('setThemeCore', setThemeCore, theme);
  }
  applyHashRoute('boot');
  window.addEventListener('hashchange', () => applyHashRoute('nav'));
  await Promise.all([awaitPage('loadSnapshot'), awaitPage('loadV05Overview')]);
  awaitPage('loadV07Proactive');
  firstLoadsOfShownPage();
  startPollScheduler();
}

async function bootNotInstalled() {
  await awaitPage('loadNativeSetupInfo');
  go('install', 'boot');
  callPage('switchInstMode', location.hash.includes('uninstall') ? 'uninstall' : 'setup', false);
}

async function bootPage() {
  if (pageBooted) return;
  pageBooted = true;
  try {
    await runStartSequence();
  } finally {
    // The start has run to its end (also when it failed on the way).
    document.documentElement.classList.add('page-started');
  }
}

async function runStartSequence() {
  callPage('initStaticPronounTemplates');
  callPage('syncStaticPronounTemplates');
  // The window's inner size is layout: it is read in the first frame, not while parsing.
  measureOnceDrawn(reportDisplay);
  const startRoute = readMeta('velkin-start-route').trim();
  const standalone = startRoute === 'setup' || startRoute === 'uninstall';
  if (standalone) document.body.classList.add('standalone-wizard');
  // The navigation's place and highlight are measured in the first frame: the start itself reads
  // no layout while the document is parsed.
  measureOnceDrawn(layoutNav);
  callPage('paintPronounChips');
  callPage('renderSetupSteps', {});
  callPage('renderInstSteps', {});
  callPage('renderUninstSteps', {});
  if (standalone) {
    await bootStandaloneWizard(startRoute);
    return;
  }
  const [installed, identity, version] = await Promise.all([
    settled(tryCall('detectInstalled', detectInstalled)),
    settled(jget('/api/identity')),
    settled(jget('/api/version')),
  ]);
  if (identity && typeof identity === 'object') callPage('applyIdentity', identity);
  const versionShown = applyVersion(version);
  showModelNoticeFromConfig();
  if (installed) await bootInstalled();
  else await bootNotInstalled();
  if (!versionShown) applyVersion(await settled(jget('/api/version')));
}

window.detectInstalled = detectInstalled;
