// ---- the home page's living-rhythm quick bar (#herAutonomyQuickBar) and body-health line ----
// The quick bar reads the runtime's budget mode from the governance routes (the runtime
// migration route when governance fails or is not ok; NORMAL when both fail) beside the living
// control state. Its two buttons set the budget mode the same way; the companion window is
// granted even when the governance write fails.

const GOVERNANCE_ROUTES = ['/api/v02/governance', '/api/v07/v02-runtime-migration'];
const LOW_BUDGET_MODES = ['LOW_BUDGET', 'LOW_BUDGET_CONSERVATION', 'CONSERVATION'];
const DORMANT_MODES = ['DORMANT', 'DORMANT_NO_COGNITION'];

async function readGovernance() {
  for (const route of GOVERNANCE_ROUTES) {
    try {
      const reply = await jget(route);
      if (isRecord(reply) && reply.ok) return reply;
    } catch (_) { /* the next route, then NORMAL */ }
  }
  return null;
}

// Posts a governance write to the first route that answers ok; the last reply (or null).
async function writeGovernance(body) {
  let last = null;
  for (const route of GOVERNANCE_ROUTES) {
    try {
      last = await jpost(route, body);
      if (isRecord(last) && last.ok) return last;
    } catch (_) {
      last = null;
    }
  }
  return last;
}

// The mode of a governance or runtime reply: its runtime_mode (else budget_mode), a mode text or
// a record holding one, else the member's own mode; a member of another type counts as missing.
function governanceMode(doc) {
  const record = recordOf(doc);
  const member = ['governance', 'runtime_migration', 'data'].map((k) => record[k]).find(isRecord) || {};
  const modeText = (value) => (typeof value === 'string' && value.trim() ? value : '');
  const holderMode = (value) => (isRecord(value) ? modeText(value.mode) || modeText(value.budget_mode) : modeText(value));
  const mode = holderMode(member.runtime_mode) || holderMode(member.budget_mode) || modeText(member.mode);
  return mode.trim().toUpperCase() || 'NORMAL';
}

function windowRemainingSeconds(living, control) {
  for (const source of [living, control]) {
    const value = source.window_remaining_seconds != null ? source.window_remaining_seconds : source.remaining_seconds;
    if (value != null && Number.isFinite(Number(value))) return Number(value);
  }
  return 0;
}

// { badge, text, low } for a mode and a living control reply.
function quickRhythm(mode, control) {
  const p = pron();
  const overview = cachedOverview();
  const living = livingDocFields(isRecord(control.living) ? control.living : overview && overview.living);
  if (LOW_BUDGET_MODES.includes(mode)) {
    return { low: true, badge: '省电休息中', text: p + '正处于安静省电小步节奏，后台少唤醒、不催促；想热闹相处时可随时开启陪伴窗口。' };
  }
  if (living.paused === true || DORMANT_MODES.includes(mode)) {
    return { badge: '暂停休息中', text: p + '的自主生活当前安静暂停中，醒来如实留白不补假日记。' };
  }
  const remaining = windowRemainingSeconds(living, control);
  if (remaining > 0) {
    return { badge: '陪伴窗口进行中', text: p + '正在自主起居与活动（陪伴窗口还剩约 ' + Math.max(1, Math.ceil(remaining / 60)) + ' 分钟）。' };
  }
  return { badge: '日常自主节奏', text: p + '正按日常节奏自在起居；可一键开启 30 分钟陪伴窗口，或切到安静省电休息。' };
}

// Counts the bar's loads, so that only the latest one draws; the latest load's promise.
let quickBarLoads = 0;
let quickBarRun = null;

// Reads governance and the living control state and redraws the bar; failures are silent.
function loadHerAutonomyQuickBar() {
  quickBarRun = drawQuickBar(++quickBarLoads);
  return quickBarRun;
}

async function drawQuickBar(load) {
  const [governance, control] = await Promise.all([
    readGovernance(),
    jget('/api/v05/living/control').catch(() => null),
  ]);
  if (load !== quickBarLoads) return;
  if (isRecord(control)) livingControlState = control;
  const rhythm = quickRhythm(governanceMode(governance), recordOf(control));
  setText('herQuickRhythmBadge', rhythm.badge);
  setText('herQuickRhythmText', rhythm.text);
  const conserve = $('btnHerQuickConserve');
  if (conserve) conserve.classList.toggle('on', !!rhythm.low);
}

function reloadRhythmViews() {
  loadHerAutonomyQuickBar();
  loadLivingControl();
  awaitPage('loadV07V02Deep', true);
}

async function openCompanionWindow() {
  await writeGovernance({ action: 'set_budget_mode', mode: 'NORMAL', budget_scale_pct: 100, reason_cn: '开启陪伴窗口 30 分钟' });
  let granted = false;
  try {
    const reply = await jpost('/api/v05/living/control', { action: 'window', duration_seconds: 1800, max_new_requests: 8 });
    granted = !!(reply && reply.ok && reply.accepted !== false);
  } catch (_) {
    granted = false;
  }
  reloadRhythmViews();
  showToast(granted ? '已开启 30 分钟陪伴窗口，' + pron() + '会自然活动与回应' : '已恢复日常活跃陪伴节奏', granted ? 'ok' : undefined);
}

async function enterConservation() {
  const reply = await writeGovernance({
    action: 'set_budget_mode', mode: 'LOW_BUDGET_CONSERVATION', budget_scale_pct: 10, reason_cn: '首页切入安静省电休息',
  });
  reloadRhythmViews();
  const ok = !!(reply && reply.ok);
  showToast(ok ? '已切到安静省电休息模式，让' + pron() + '轻声歇一歇' : '已发送省电休息请求', ok ? 'ok' : undefined);
}

async function runQuickButton(id, run) {
  const button = $(id);
  if (!button || button.disabled) return;
  button.disabled = true;
  try {
    await run();
  } finally {
    button.disabled = false;
  }
}

// ---- body health ----

const HEALTH_STATUS_CN = {
  HEALTHY: '状态平稳', STRAINED: '有点累', ACUTE_ILLNESS: '正在生病', CONVALESCENT: '在恢复', UNATTESTED: '状态未知',
};

// The line's text for a /api/health reply, or '' when it must stay hidden.
function bodyHealthText(reply) {
  const r = recordOf(reply);
  if (r.ok === false) return '';
  const doc = r.health_status != null ? r : docData(r);
  const status = trimmedText(doc.health_status);
  if (!status || typeof doc.health_status !== 'string') return '';
  const parts = ['身体 · ' + codeWord(status, HEALTH_STATUS_CN, { fallback: '状态待查' })];
  const range = listOf(recordOf(doc.energy).range);
  if (range.length >= 2 && range.slice(0, 2).every((n) => Number.isFinite(Number(n)))) {
    parts.push('精力约 ' + Math.round(Number(range[0])) + '–' + Math.round(Number(range[1])) + '%');
  }
  const capacity = recordOf(doc.capacity);
  if (capacity.creative_block === true) parts.push('暂不安排高强度创作');
  else if (capacity.candidate_cap != null && trimmedText(capacity.candidate_cap)) parts.push('一次想 ' + trimmedText(capacity.candidate_cap) + ' 件事以内');
  return parts.join(' · ');
}

async function loadBodyHealthLine() {
  const line = $('bodyHealthLine');
  if (!line) return;
  let text = '';
  try {
    text = bodyHealthText(await jget('/api/health'));
  } catch (_) {
    text = '';
  }
  setText(line, text);
  setHidden(line, !text);
}

function bindHomeRhythm() {
  onClick('btnHerQuickWindow', () => runQuickButton('btnHerQuickWindow', openCompanionWindow));
  onClick('btnHerQuickConserve', () => runQuickButton('btnHerQuickConserve', enterConservation));
}

bindHomeRhythm();

// The quick bar's latest load (its tests wait for the reload after a grant).
window.quickBarLoad = () => quickBarRun;
window.loadBodyHealthLine = loadBodyHealthLine;
window.loadHerAutonomyQuickBar = loadHerAutonomyQuickBar;
