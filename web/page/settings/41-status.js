// ---- the backend's status on the page: the snapshot (live dot, uptime, counts, module grid,
// inbound log), the page-head pill, and the refresh of whatever page is showing ----

// The backend answered the last snapshot read and reported itself alive.
let lastAlive = true;
let lastUptime = '';
// The last snapshot and its JSON text (the poll compares it to see changes).
let cachedSnap = null;
let lastSnapSig = '';

const REFRESH_SPIN_MIN_MS = 420;
const STATUS_TOAST_MS = 1400;
const INBOUND_SHOWN = 25;

const AUDIT_STATE_CN = { HEALTHY: '良好', READY: '就绪', DEGRADED: '受限', OFF: '未运行' };
const LIFE_STATE_CN = { IDLE: '静息待命', ACTIVE: '日常活动', SLEEPING: '安静休息' };
const WORLD_LOCATION_CN = {
  'home/bedroom': '临海的住居·卧室', 'home/living_room': '临海的住居·客厅', 'home/kitchen': '临海的住居·厨房', home: '临海的住居',
};

function startRefreshSpin(manual) {
  if (!manual) return 0;
  const button = $('btnRefresh');
  if (button) button.classList.add('spin');
  return Date.now();
}

// Stops the spin no sooner than 420 ms after it started.
function stopRefreshSpin(started) {
  if (!started) return;
  const wait = Math.max(0, REFRESH_SPIN_MIN_MS - (Date.now() - started));
  setTimeout(() => {
    const button = $('btnRefresh');
    if (button) button.classList.remove('spin');
  }, wait);
}

// The uptime text since an acquisition time: "刚刚启动", "<n> 分钟" or "<n> 小时"; '' when unknown.
// Whether the life authority is held by the running gateway (the heartbeat's process): an
// authority another process left behind says nothing of how long this one has run.
function authorityIsRunning(authority, snap) {
  const holder = Number(authority.pid);
  const running = Number(snap.pid);
  return !(Number.isFinite(holder) && holder > 0 && Number.isFinite(running) && running > 0 && holder !== running);
}

function fmtUptime(text) {
  const since = parseEpochOrISO(text);
  if (!Number.isFinite(since)) return '';
  const minutes = Math.max(0, Math.floor((Date.now() - since) / 60000));
  if (minutes < 1) return '刚刚启动';
  if (minutes < 60) return minutes + ' 分钟';
  return Math.floor(minutes / 60) + ' 小时';
}

function syncPageHeadRight(page) {
  let text = '';
  if (page === 'her') {
    if (!lastAlive) text = '服务未运行';
    else if (lastUptime) text = lastUptime.includes('刚刚') ? lastUptime : '已运行 ' + lastUptime;
    else text = '在线陪伴中';
  } else if (page === 'talk') {
    text = callPage('sessionPillText') || '当前对话';
  } else if (page === 'world') {
    const place = overviewPlaceName();
    text = place ? '当前在 · ' + place : '';
  }
  setText('herHeadRight', text);
}

function setLiveDot(alive) {
  const dot = $('liveDot');
  const className = 'pring' + (alive ? '' : ' bad');
  if (dot && dot.className !== className) dot.className = className;
}

function moduleDotClass(value) {
  const text = String(value);
  if (/^(READY|HEALTHY)$/i.test(text)) return 'ok';
  if (text === '—' || text.includes('OFF')) return '';
  return 'warn';
}

function moduleValue(value) {
  const text = trimmedText(value);
  return text || '—';
}

function worldModuleText(mod) {
  const place = overviewPlaceName();
  if (place) return place;
  const location = trimmedText(mod && mod.world_location);
  if (WORLD_LOCATION_CN[location]) return WORLD_LOCATION_CN[location];
  if (!location || /^[A-Za-z0-9_/-]+$/.test(location)) return '雾汀世界';
  return location;
}

function moduleCardsHTML(snap) {
  const modules = isRecord(snap.modules) ? snap.modules : {};
  const memory = isRecord(snap.memory) ? snap.memory : {};
  const audit = isRecord(snap.audit) ? snap.audit : {};
  const supply = Number(modules.supply_count) || 0;
  const cards = [
    ['记忆', modules.memory, (Number(memory.evidence) || 0) + ' 条事实'],
    ['生活', modules.life, codeWord(modules.life_state, LIFE_STATE_CN, { fallback: '连续演化' })],
    ['供给', modules.supply, supply ? supply + ' 项受管' : '独立作品'],
    ['世界', modules.world_body, worldModuleText(modules)],
    ['巡检', audit.state, '运行正常'],
  ];
  return cards.map(([name, value, desc]) => {
    const shown = moduleValue(value);
    return '<div class="mod-card"><div class="mod-head"><span class="mod-name">' + esc(name)
      + '</span><span class="mod-dot ' + moduleDotClass(shown) + '" title="' + esc(shown) + '"></span></div>'
      + '<div class="mod-desc">' + esc(adaptPronounText(desc)) + '</div></div>';
  }).join('');
}

function inboundHTML(entries) {
  if (!entries.length) return '<div class="muted">暂无外部通道入站记录。</div>';
  return entries.slice(0, INBOUND_SHOWN).map((e) => '<div class="in-row"><span class="in-left">'
    + esc(humanSource(e.source)) + ' · ' + esc(humanEvent(e.event)) + '</span><span class="in-right">'
    + esc(hhmm(e.at)) + ' · ' + esc(humanOutcome(e.outcome)) + '</span></div>').join('');
}

function episodesText(memory) {
  const closed = Number(memory.closed_episodes) || 0;
  const open = Number(memory.open_episodes) || 0;
  if (closed > 0) return closed + ' 段已沉淀';
  if (open > 0) return open + ' 段记录中';
  return '准备就绪';
}

function renderSnapshot(snapshot) {
  const snap = isRecord(snapshot) ? snapshot : {};
  cachedSnap = snap;
  const name = typeof snap.name === 'string' ? snap.name : null;
  const pronoun = typeof snap.pronoun === 'string' ? snap.pronoun : null;
  if ((name != null && name !== Ident.name) || (pronoun != null && pronoun !== Ident.pronoun)) {
    // through the page's name, which the room stage wraps to follow the identity
    callPage('applyIdentity', {
      name: name != null ? name : Ident.name,
      pronoun: pronoun != null ? pronoun : Ident.pronoun,
      soul_customized: Ident.soulCustom,
      soul_preview: Ident.soulPreview,
    });
  }
  const alive = snap.alive === true;
  setLiveDot(alive);
  const authority = isRecord(snap.authority) ? snap.authority : null;
  lastAlive = alive;
  lastUptime = authority && authorityIsRunning(authority, snap) ? fmtUptime(authority.acquired) : '';
  syncPresenceLabels();
  syncPageHeadRight(pageView.curPage);

  const memory = isRecord(snap.memory) ? snap.memory : {};
  const evidence = Number(memory.evidence) || 0;
  setText('sMem', evidence);
  setText('sEpi', Number(memory.episodes) || 0);
  setText('navEmEv', evidence > 0 ? evidence + ' 条' : '');
  setText('navEmEnv', alive ? '正常' : '离线');
  setText('epiVal', episodesText(memory));
  const auditState = isRecord(snap.audit) ? trimmedText(snap.audit.state) : '';
  setText('modRight', auditState ? '健康度 · ' + codeWord(auditState, AUDIT_STATE_CN, { fallback: '待查看' }) : '');
  setHTML('modules', moduleCardsHTML(snap));

  const inbound = (Array.isArray(snap.inbound) ? snap.inbound.filter(isRecord) : []).reverse();
  setText('inRight', inbound.length ? '共 ' + inbound.length + ' 条' : '');
  setHTML('inList', inboundHTML(inbound));
  setStatusFootNote(alive ? '' : '后台服务当前未运行');
}

// The footer note the status wrote last. The status clears only its own note: another section's
// message (a settings save's "配置已保存，服务正在重启…") outlives the reads that follow it.
let statusFootNote = '';

function setStatusFootNote(text) {
  const note = $('footNote');
  if (!text && (!note || note.textContent !== statusFootNote)) {
    statusFootNote = '';
    return;
  }
  statusFootNote = text;
  setText('footNote', text);
}

async function loadSnapshot(first, manual) {
  const started = startRefreshSpin(manual);
  if (manual) awaitPage('loadV05Overview', true);
  try {
    const reply = await jget('/api/snapshot');
    const snap = isRecord(reply) ? reply : {};
    const sig = JSON.stringify(snap);
    if (sig === lastSnapSig) {
      if (manual) showToast('全部状态已是最新', 'ok', STATUS_TOAST_MS);
      return;
    }
    lastSnapSig = sig;
    renderSnapshot(snap);
    if (manual) showToast('状态已同步刷新', 'ok', STATUS_TOAST_MS);
  } catch (err) {
    setStatusFootNote('读取状态失败：' + errorMessage(err));
    setLiveDot(false);
    lastAlive = false;
    syncPresenceLabels();
    syncPageHeadRight(pageView.curPage);
  } finally {
    stopRefreshSpin(started);
  }
}

// ---- refreshing the visible page ----

function invalidateV07Cache() {
  if (typeof v07Cache !== 'undefined' && v07Cache && typeof v07Cache === 'object') {
    if (typeof v07Cache.clear === 'function') v07Cache.clear();
    else for (const key of Object.keys(v07Cache)) delete v07Cache[key];
  }
  callPage('forgetDrawnOverview');
  lastSnapSig = '';
  callPage('resetResumeSig');
  callPage('resetTeaserSig');
  callPage('resetRoomDisplayThrottle');
  callPage('resetDrawerThrottles');
  const deep = window.VelkinV02WaveB;
  if (deep && typeof deep.invalidateCache === 'function') {
    try {
      deep.invalidateCache();
    } catch (err) {
      console.warn('velkin: deep panels cache:', err);
    }
  }
}

function isClassicHomeVisible() {
  const home = $('page-her');
  return !!(home && home.classList.contains('on') && home.classList.contains('v05-classic-mode'));
}

function loadV07HomeCards(force) {
  awaitPage('loadV07DeskPresence', force);
  for (const { load } of homeDrawerLoaders) awaitCall(load.name || 'a home drawer loader', load, force);
  awaitPage('loadV07SensoryCharacter', false);
}

function loadV07EmbodiedSocial(force) {
  awaitPage('loadV07V03Companion', false);
  awaitPage('loadV07V03World', force);
}

function loadV07WorldCoherence(force) {
  awaitPage('loadV07V04Living', force);
}

function loadV07ElasticPlay(force) {
  loadV07WorldCoherence(force);
}

function loadClassicHomeCards(force) {
  awaitPage('loadHerAutonomyQuickBar');
  awaitPage('loadV07RoomDisplay');
  awaitPage('loadV07DayStory');
  loadV07HomeCards(force);
  awaitPage('loadV07WardrobePocket');
  awaitPage('loadV07AutonomyRhythm', false);
  loadV07EmbodiedSocial(force);
  loadV07WorldCoherence(force);
  awaitPage('loadV07V02Deep');
}

function refreshTownPage() {
  awaitPage('loadV05Overview');
  if (pageView.curWorldSec === 'map') {
    awaitPage('loadLivingControl');
    awaitPage('loadV07RoomDisplay');
  } else if (pageView.curWorldSec === 'ev') {
    loadEvidence();
    awaitPage('loadShownMemoryInsights');
  } else if (pageView.curWorldSec === 'media') {
    // Until a page is drawn there is no current page: the read is the bookmark's (the one the
    // section's first load asks for), so a refresh racing that load cannot turn the book to page 1.
    const reading = callPage('currentReading');
    const drawn = isRecord(reading) && reading.loaded;
    awaitPage('loadReadingMaterial', drawn ? Number(reading.page) || 1 : undefined);
  } else if (pageView.curWorldSec === 'social') {
    awaitPage('loadSocialOverview');
  }
}

async function refreshActiveLivingCards(force) {
  if (force) invalidateV07Cache();
  if (pageView.curPage === 'her') {
    await Promise.all([loadSnapshot(), awaitPage('loadV05Overview'), awaitPage('loadResume')]);
    if (isClassicHomeVisible()) loadClassicHomeCards(force);
    else if (force) awaitPage('loadV05StageSnapshot', true);
  } else if (pageView.curPage === 'world') {
    refreshTownPage();
  } else if (pageView.curPage === 'talk') {
    await Promise.all([loadSnapshot(), awaitPage('loadV05Overview'), awaitPage('loadTeaser'), loadSessionInfo(), loadSessionsList()]);
  } else {
    await loadSnapshot();
  }
}

function bindStatusRefresh() {
  const button = $('btnRefresh');
  if (button) button.addEventListener('click', () => manualRefresh());
  document.addEventListener('visibilitychange', () => {
    if (document.hidden) return;
    refreshActiveLivingCards(false);
    pollFast();
  });
}

bindStatusRefresh();

// The status reads, the home cards' loaders and the cache reset.
window.invalidateV07Cache = invalidateV07Cache;
window.isClassicHomeVisible = isClassicHomeVisible;
window.loadClassicHomeCards = loadClassicHomeCards;
window.loadSnapshot = loadSnapshot;
window.loadV07HomeCards = loadV07HomeCards;
window.refreshActiveLivingCards = refreshActiveLivingCards;
window.syncPageHeadRight = syncPageHeadRight;
// The signature of the last snapshot read ('' before the first), which the poll's rhythm follows.
window.snapshotSignature = () => lastSnapSig;
