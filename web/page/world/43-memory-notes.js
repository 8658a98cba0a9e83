// ---- the records card of the world page (wsec-ev): three panes chosen by the pill bar
// #evModeTabs (data-evmode "facts", "exp", "claims"). The facts pane holds the memory notes: the
// evidence list with its search, the suppressed items' toggle, and correction and stop-recall
// through the memory control. The experiences pane (experience memory, archived episodes,
// long-term understandings) and the beliefs pane (beliefs about the town, recent decisions) are
// drawn from the memory insights, read only while one of them is chosen. Every text of the
// engine or the day service reaches the page through textContent. ----

// The last evidence page and its JSON text.
let cachedEvidence = null;
let lastEvSig = '';
let showSuppressedMem = false;

const EVIDENCE_SHOWN = 48;
const MEMORY_REFUSAL_TOAST_MS = 2500;

async function loadEvidence() {
  let page;
  try {
    page = await jget('/api/evidence?limit=120');
  } catch (_) {
    return;
  }
  const doc = isRecord(page) ? page : {};
  cachedEvidence = doc;
  const sig = JSON.stringify(doc);
  if (sig === lastEvSig) return;
  lastEvSig = sig;
  renderEvidenceView(doc);
}

function evidenceItems(page) {
  return isRecord(page) && Array.isArray(page.items) ? page.items.filter(isRecord) : [];
}

function memHint(text) {
  return textElement('div', 'mem-hint muted', text);
}

function memCountText(keyword, matched, all, suppressed) {
  if (keyword) return '匹配 ' + matched + ' 条';
  if (showSuppressedMem) return '共 ' + all + ' 条' + (suppressed ? '（含已屏蔽 ' + suppressed + ' 条）' : '');
  // With some hidden, the count says what is shown, so that shown and hidden add up to the whole.
  return (suppressed ? '显示 ' : '共 ') + (all - suppressed) + ' 条' + (suppressed ? ' · 已屏蔽 ' + suppressed + ' 条' : '');
}

function renderEvidenceView(page) {
  const list = $('memList');
  if (!list) return;
  const toggle = $('btnToggleSuppressed');
  if (isRecord(page) && trimmedText(page.error)) {
    list.replaceChildren(memHint(String(page.error)));
    setText('evCount', '');
    if (toggle) toggle.hidden = true;
    return;
  }
  const items = evidenceItems(page);
  if (!items.length) {
    list.replaceChildren(memHint('还没有记录下的对话记忆片段，日常交流后会自动留存。'));
    setText('evCount', '共 0 条');
    if (toggle) toggle.hidden = true;
    return;
  }
  const suppressed = items.filter((it) => it.suppressed === true).length;
  if (toggle) {
    toggle.hidden = suppressed === 0;
    toggle.textContent = (showSuppressedMem ? '隐藏已屏蔽 (' : '显示已屏蔽 (') + suppressed + ')';
  }
  const field = $('fMemSearch');
  const keyword = field ? field.value.trim().toLowerCase() : '';
  const shown = (showSuppressedMem ? items : items.filter((it) => it.suppressed !== true))
    .filter((it) => !keyword || String(it.text == null ? '' : it.text).toLowerCase().includes(keyword));
  setText('evCount', memCountText(keyword, shown.length, items.length, suppressed));
  if (!shown.length) {
    list.replaceChildren(memHint(keyword ? '未找到包含「' + keyword + '」的记忆。' : '还没有记录下的对话记忆片段，可点右侧查看已屏蔽记录。'));
    return;
  }
  list.replaceChildren(...shown.slice(0, EVIDENCE_SHOWN).map(memItem));
}

function memTag(text) {
  return textElement('span', 'mem-tag', text);
}

function memItem(item) {
  const el = document.createElement('div');
  el.className = 'mem-item' + (item.suppressed === true ? ' suppressed' : '');
  const text = document.createElement('div');
  text.className = 'mem-text';
  text.textContent = adaptPronounText(item.text);
  const meta = document.createElement('div');
  meta.className = 'mem-meta';
  const who = item.speaker === 'user' ? '你说过' : companionDisplayName() + '回应';
  const line = document.createElement('span');
  line.textContent = (townWhen(item.at) || hhmm(item.at)) + ' · ' + who;
  meta.append(line);
  if (item.corrected === true) meta.append(memTag('已纠正'));
  if (item.suppressed === true) meta.append(memTag('已停止召回'));
  const id = trimmedText(item.id);
  if (item.suppressed !== true && id && item.speaker === 'user') {
    meta.append(
      chatRowButton('纠正', () => toggleMemCorrection(el, id, text.textContent)),
      chatRowButton('停止召回', () => {
        if (window.confirm('确定在后续对话中不再召回这条记忆吗？')) controlMemory('delete', id);
      }),
    );
  }
  el.append(text, meta);
  return el;
}

// The inline correction editor of an item; a second click closes it.
function toggleMemCorrection(el, id, shownText) {
  const open = el.querySelector('.mem-correct');
  if (open) {
    open.remove();
    return;
  }
  const box = document.createElement('div');
  box.className = 'mem-correct';
  const field = document.createElement('input');
  field.type = 'text';
  field.placeholder = '输入纠正后的准确内容…';
  field.value = shownText;
  const save = chatRowButton('保存', () => {
    const value = field.value.trim();
    if (!value || save.disabled) return;
    save.disabled = true;
    controlMemory('correct', id, value).finally(() => { save.disabled = false; });
  });
  const cancel = chatRowButton('取消', () => box.remove());
  field.addEventListener('keydown', (e) => {
    if (e.key === 'Escape') {
      e.preventDefault();
      box.remove();
    } else if (e.key === 'Enter' && !e.isComposing) {
      e.preventDefault();
      save.click();
    }
  });
  box.append(field, save, cancel);
  el.append(box);
  field.focus();
  field.select();
}

async function controlMemory(action, eventId, text) {
  let reply;
  try {
    reply = await jpost('/api/v05/memory/control', { action, event_id: eventId, text: text == null ? '' : String(text) });
  } catch (err) {
    showToast('操作失败：' + errorMessage(err));
    return;
  }
  if (!isRecord(reply) || reply.ok !== true) {
    showToast('操作未生效：' + fmtBackendReason(memberText(reply, 'reason'), '请稍后重试'), '', MEMORY_REFUSAL_TOAST_MS);
    return;
  }
  showToast(trimmedText(reply.reply) || (action === 'delete' ? '已停止召回该条记忆' : '记忆纠正已生效'), 'ok');
  lastEvSig = '';
  callPage('resetTeaserSig');
  await loadEvidence();
  await awaitPage('loadTeaser');
  await loadSnapshot();
}

function bindMemoryNotes() {
  const toggle = $('btnToggleSuppressed');
  if (toggle) {
    toggle.addEventListener('click', () => {
      showSuppressedMem = !showSuppressedMem;
      renderEvidenceView(cachedEvidence);
    });
  }
  const field = $('fMemSearch');
  if (field) field.addEventListener('input', () => renderEvidenceView(cachedEvidence));
}

// ---- panes ----

const EV_MODES = ['facts', 'exp', 'claims'];
const EV_PANES = { facts: 'evPaneFacts', exp: 'evPaneExp', claims: 'evPaneClaims' };
const EV_PANE_SLIDE_PX = 12;
const EV_PANE_SLIDE_MS = 220;

// The pane shown.
let curEvMode = 'facts';

function expQueryText() {
  const field = $('fExpQuery');
  return field ? field.value.trim() : '';
}

// Marks the pill, moves the slider, shows the pane; a changed pane slides in from the side of its
// pill. Any pane but the facts reads the insights, with the search field's text.
function setEvMode(mode) {
  const next = EV_MODES.includes(mode) ? mode : 'facts';
  const previous = curEvMode;
  curEvMode = next;
  switchModePane($('evModeTabs'), 'data-evmode', EV_PANES, previous, next, EV_PANE_SLIDE_PX, EV_PANE_SLIDE_MS);
  if (next !== 'facts') loadMemoryInsights(expQueryText());
}

// ---- labels ----

const EXP_MEMORY_ON_STATES = ['READY', 'BOUND', 'ENABLED'];
const EXP_MEMORY_ON_FLAGS = ['recall_ready', 'enabled', 'memory_enabled', 'reused', 'created'];
const UNDERSTANDING_STATE_CN = { active: '生效', verified: '已确认', pending: '归纳中', archived: '已归档' };
const BELIEF_STATE_CN = {
  VERIFIED: '已实地核验', SUPPORTED: '已核实', CONTRADICTED: '与实地不符', STALE: '待重新确认', HELD: '当前持有',
  UNVERIFIED: '待核验', PENDING: '待核验', OBSERVED: '已观察',
};
const BELIEF_STATE_KIND = { VERIFIED: 'good', SUPPORTED: 'good', CONTRADICTED: 'warn' };
const EXPERIENCES_SHOWN = 20;
const BELIEFS_SHOWN = 20;
const DECISIONS_SHOWN = 15;

// Letters, digits, "_", ":" and "-" only: a state code rather than a phrase.
function isStateCode(text) {
  return /^[A-Za-z0-9_:-]+$/.test(text);
}

function understandingLabel(status) {
  const text = trimmedText(status);
  if (!text || isStateCode(text)) return UNDERSTANDING_STATE_CN[text.toLowerCase()] || '生效';
  return text;
}

// {label, kind} of a belief's state; kind '' unless it is marked good or a warning.
function beliefState(claim) {
  const text = firstText(claim, ['verification_state', 'status']) || 'held';
  const code = text.toUpperCase();
  if (BELIEF_STATE_CN[code]) return { label: BELIEF_STATE_CN[code], kind: BELIEF_STATE_KIND[code] || '' };
  return { label: isStateCode(text) ? '当前持有' : text, kind: '' };
}

function experienceMemoryOn(memory) {
  const state = firstText(memory, ['binding_status', 'enable_status', 'status']).toUpperCase();
  return EXP_MEMORY_ON_STATES.includes(state) || EXP_MEMORY_ON_FLAGS.some((key) => memory[key] === true);
}

// ---- rows ----

function insightTag(text, kind) {
  const tag = memTag(text);
  if (kind) tag.classList.add(kind);
  return tag;
}

// One row: a title line with an optional tag and time, then its text.
function insightRow(title, body, { tag = null, time = '' } = {}) {
  const row = document.createElement('div');
  row.className = 'mem-item insight-item';
  const head = document.createElement('div');
  head.className = 'insight-head';
  head.append(textElement('span', 'insight-title', title));
  if (tag) head.append(tag);
  if (time) head.append(textElement('span', 'insight-time', townWhen(time) || hhmm(time)));
  row.append(head);
  if (body) row.append(textElement('div', 'mem-text', body));
  return row;
}

function fillList(id, rows, hint) {
  const list = $(id);
  if (list) list.replaceChildren(...(rows.length ? rows : [memHint(hint)]));
}

function recordsOf(doc, keys) {
  for (const key of keys) {
    if (Array.isArray(doc[key])) return doc[key].filter(isRecord);
  }
  return [];
}

// A document of the insights, through its `data` when it has one.
function insightDocument(reply, key) {
  const doc = recordOf(reply[key]);
  return isRecord(doc.data) ? doc.data : doc;
}

// ---- drawing ----

// The status line says what the list below shows: experiences kept while the memory is not on
// are counted, not described as if there were none.
function renderExpStatus(memory, experiences) {
  const on = experienceMemoryOn(memory);
  const count = typeof memory.count === 'number' && Number.isFinite(memory.count) ? memory.count : experiences.length;
  let line = '生活经验记忆尚未开启 · 开启后，伴侣在街区起居的日常经历会沉淀下来，聊天时可以自然想起';
  if (on) line = '生活经验记忆已开启 · 已留存 ' + count + ' 条日常经验';
  else if (experiences.length) line = '生活经验记忆尚未开启 · 下面的 ' + experiences.length + ' 条日常经验已留存，开启后聊天时可以自然想起';
  setText('expStatusLine', line);
  const button = $('btnEnableExpMem');
  if (button) button.hidden = on;
}

function renderExperiences(experiences, query) {
  fillList('v05ExpList', experiences.slice(0, EXPERIENCES_SHOWN).map((e) => insightRow(
    firstText(e, ['title', 'summary', 'topic']) || '日常经验', firstText(e, ['detail', 'body']),
    { time: firstText(e, ['occurred_at', 'created_at']) })),
  query ? '没有找到与「' + query + '」相关的日常经验。' : '还没有记录下日常经验，伴侣在街区度过的时光会慢慢留存在这里。');
}

function renderEpisodes(episodes) {
  fillList('v05M1List', episodes.map((e) => {
    const closed = memberText(e, 'status').toLowerCase() === 'closed';
    const turns = Number.isFinite(Number(e.turn_count)) ? Number(e.turn_count) : 0;
    return insightRow(firstText(e, ['summary']) || '包含 ' + turns + ' 轮交流', '', {
      tag: insightTag(closed ? '已封存片段' : '记录中片段', closed ? '' : 'live'),
      time: firstText(e, ['closed_at', 'opened_at']),
    });
  }), '还没有封存的对话片段，一段交流告一段落后会在这里归档。');
}

// The words of an understanding's kind, for one without a subject of its own.
const UNDERSTANDING_KIND_CN = {
  routine: '日常习惯', habit: '日常习惯', preference: '喜好', boundary: '相处边界', relationship: '相处方式', fact: '了解到的事',
};

function renderUnderstandings(understandings) {
  fillList('v05M2List', understandings.map((u) => insightRow(
    codeWord(memberText(u, 'subject'), null, { fallback: codeWord(memberText(u, 'kind'), UNDERSTANDING_KIND_CN, { fallback: '长期理解' }) }),
    firstText(u, ['statement', 'summary']),
    { tag: insightTag(understandingLabel(u.status)) })),
  '还没有形成长期理解，相处久了，伴侣对你的认识会沉淀在这里。');
}

// An element holding the children (texts stay text).
function beliefCell(tag, ...children) {
  const cell = document.createElement(tag);
  cell.append(...children);
  return cell;
}

function renderBeliefs(claims) {
  const list = $('v05ClaimsList');
  if (!list) return;
  if (!claims.length) {
    list.replaceChildren(memHint('还没有对街区的认知记录，伴侣外出走动后会逐渐形成。'));
    return;
  }
  const table = document.createElement('table');
  table.className = 'belief-table';
  const head = document.createElement('thead');
  head.append(beliefCell('tr', beliefCell('th', '对象'), beliefCell('th', '认知'), beliefCell('th', '核验')));
  const body = document.createElement('tbody');
  for (const claim of claims.slice(0, BELIEFS_SHOWN)) {
    const state = beliefState(claim);
    body.append(beliefCell('tr',
      beliefCell('td', firstText(claim, ['subject', 'target']) || '环境认知'),
      beliefCell('td', firstText(claim, ['statement', 'claim_text', 'summary'])),
      beliefCell('td', insightTag(state.label, state.kind))));
  }
  table.append(head, body);
  list.replaceChildren(table);
}

// The words of a decision's action, for one the day service names by its code.
const DECISION_ACTION_CN = {
  close_segment: '收束一段对话', open_segment: '开启一段新对话', rest: '安静休息', go_out: '出门走走', stay_home: '留在家里',
  reply_later: '稍后再回', reach_out: '主动联络', wait: '先等一等',
};

function renderDecisions(decisions) {
  fillList('v05DecisionsList', decisions.slice(0, DECISIONS_SHOWN).map((d) => insightRow(
    codeWord(firstText(d, ['chosen_action', 'action', 'kind']), DECISION_ACTION_CN, { fallback: '自主决策' }),
    firstText(d, ['rationale', 'reason', 'summary']),
    { time: firstText(d, ['decided_at', 'created_at']) })),
  '还没有可回顾的决策，伴侣做出选择后，理由会记在这里。');
}

function renderMemoryInsights(reply, query) {
  const memory = insightDocument(reply, 'memory');
  const experiences = recordsOf(insightDocument(reply, 'experiences'), ['items', 'experiences']);
  renderExpStatus(memory, experiences);
  renderExperiences(experiences, query);
  renderEpisodes(Array.isArray(reply.m1_episodes) ? reply.m1_episodes.filter(isRecord) : []);
  renderUnderstandings(Array.isArray(reply.m2_understandings) ? reply.m2_understandings.filter(isRecord) : []);
  renderBeliefs(recordsOf(insightDocument(reply, 'claims'), ['claims', 'items']));
  renderDecisions(recordsOf(insightDocument(reply, 'decisions'), ['items', 'decisions', 'entries']));
}

// Only the latest read draws, so a slow read never overwrites a newer search.
let memoryInsightsRead = 0;

// Reads and draws the insights; a failed read leaves what is shown. Without a query (the page's
// refreshes) the read keeps the search the field holds, so a refresh never draws the unsearched
// list under a search the user still sees.
async function loadMemoryInsights(query = expQueryText()) {
  const q = trimmedText(query);
  const read = ++memoryInsightsRead;
  try {
    const reply = await jget('/api/v05/memory/insights' + (q ? '?q=' + encodeURIComponent(q) : ''));
    if (read === memoryInsightsRead && isRecord(reply)) renderMemoryInsights(reply, q);
  } catch (_) {
    // left as shown
  }
}

// ---- experience memory and the belief check ----

function actionApplied(reply) {
  return isRecord(reply) && (reply.ok === true || reply.status === 'applied');
}

function enableSucceeded(reply) {
  if (actionApplied(reply)) return true;
  const data = memberRecord(reply, 'data');
  const state = (s) => memberText(data, s).toUpperCase() === 'READY';
  return state('enable_status') || state('binding_status') || data.reused === true || data.created === true;
}

async function enableExperienceMemory() {
  const button = $('btnEnableExpMem');
  if (!button || button.disabled) return;
  button.disabled = true;
  try {
    const reply = await jpost('/api/v05/memory/enable', {});
    if (enableSucceeded(reply)) {
      button.hidden = true;
      setText('expStatusLine', '生活经验记忆已开启 · 伴侣在街区起居的经历将自动沉淀');
      showToast('已开启一日生活经验记忆', 'ok');
      loadMemoryInsights('');
    } else {
      showToast('开启失败：' + (humanReason(firstText(recordOf(reply), ['reason', 'message'])) || '不可用'));
    }
  } catch (err) {
    showToast('开启失败：' + (humanReason(firstText(recordOf(err && err.payload), ['reason', 'message'])) || errorMessage(err)));
  } finally {
    button.disabled = false;
  }
}

async function observeClaims() {
  const button = $('btnObserveClaims');
  if (!button || button.disabled) return;
  button.disabled = true;
  button.textContent = '核验中…';
  try {
    const reply = await jpost('/api/v05/claims/observe', {});
    if (actionApplied(reply)) {
      showToast('已完成当前环境实地感知核验', 'ok');
      loadMemoryInsights('');
    } else {
      showToast(humanReason(firstText(recordOf(reply), ['reason', 'message', 'reason_code'])) || '当前无需额外核验');
    }
  } catch (err) {
    showToast('核验失败：' + errorMessage(err));
  } finally {
    button.disabled = false;
    button.textContent = '触发实地感知核验';
  }
}

function bindMemoryPanes() {
  const tabs = $('evModeTabs');
  if (tabs) {
    tabs.addEventListener('click', (e) => {
      const pill = e.target.closest('[data-evmode]');
      if (pill && tabs.contains(pill)) setEvMode(pill.dataset.evmode);
    });
  }
  const search = $('btnSearchExp');
  if (search) search.addEventListener('click', () => loadMemoryInsights(expQueryText()));
  const field = $('fExpQuery');
  if (field) {
    field.addEventListener('keydown', (e) => {
      if (e.key !== 'Enter' || e.isComposing) return;
      e.preventDefault();
      loadMemoryInsights(expQueryText());
    });
  }
  const enable = $('btnEnableExpMem');
  if (enable) enable.addEventListener('click', enableExperienceMemory);
  const observe = $('btnObserveClaims');
  if (observe) observe.addEventListener('click', observeClaims);
}

bindMemoryNotes();
bindMemoryPanes();

// The insights reload only while the experiences or beliefs pane is chosen (a page refresh asks).
window.loadShownMemoryInsights = () => (curEvMode !== 'facts' ? loadMemoryInsights() : undefined);
window.loadEvidence = loadEvidence;
window.loadMemoryInsights = loadMemoryInsights;
