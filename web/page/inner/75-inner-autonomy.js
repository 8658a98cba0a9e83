// ---- the autonomy strip of the home page: the companion's refusals and how firmly it holds them,
// the topic threads it keeps warm and the cue it may pivot to, and its reply rhythm with the
// phone inbox, over one drawer with the lists and the rhythm preferences, from
// /api/v07/autonomy-rhythm ----

const AR_ROUTE = '/api/v07/autonomy-rhythm';
const AR_DRAWER = 'homeAutonomyRhythmDrawer';
const AR_TILES = ['homeRefusalGuardTile', 'homeTopicPivotTile', 'homeReplyRhythmTile'];
const AR_MAILBOX_CAPACITY = 8;
const AR_HELD_THREADS_MAX = 2;
const AR_PREF_CONTROLS = ['arPaceMode', 'arAwayDelayMin', 'arThreadHoldMin', 'arFirmness', 'arSpontaneousPivot'];

const AR_AVAIL_CN = {
  AVAILABLE_NOW: '在手边 · 可正常回消息',
  DEFERRED_OUTSIDE: '在外面忙事 · 隔阵子看手机',
  DEFERRED_SLEEPING: '睡着休息中 · 醒了再看手机',
  DEFERRED_DEEP_FOCUS: '正投入忙手头活 · 忙完再回',
  DEFERRED_PHONE_ASIDE: '手机搁一边了 · 过几小时再回',
};

const AR_THREAD_REASON_CN = {
  MID_TELLING: '话刚说到一半还没收尾',
  ASKED_USER: '刚问了你一个问题等回应',
  SUBJECT_ENGAGED: '正聊在兴头上的话题',
  USER_RETRACTED: '你话到嘴边又咽回去了',
};

const AR_REFUSAL_CAT_CN = {
  errand_outsourcing: '日常跑腿代劳/当工具人',
  interrupt_own_activity: '强行打断手头正在忙的事',
  peek_private_draft: '索看未公开私稿/隐私',
  forced_compliance: '命令式强迫顺从',
  plain_unwilling: '单纯不想帮这件事',
  MUNDANE_ERRAND: '日常跑腿代劳',
  WORK_OUTSOURCING: '外包写稿/干活当工具人',
  INTERRUPT_NON_INTERRUPTIBLE: '强行打断不可中断的手头事',
  PRIVACY_PEEK: '翻看未公开私稿/隐私',
  FORCED_OBEDIENCE: '命令式强迫顺从',
  EVERYDAY_FAVOR: '普通日常不愿帮的小忙',
};

// Where a pivot cue comes from, by its source id (trimmed, lower-cased).
const AR_PIVOT_SOURCE_CN = {
  'world.home_surface': '屋里手边',
  'world.room_surface': '屋里手边',
  home_surface: '屋里手边',
  'world.room': '屋里环境',
  'world.desk': '书桌手边',
  'world.window': '窗边天气',
  'world.weather': '窗外天气',
  'world.kitchen': '餐厨台面',
  'world.wardrobe': '衣柜手边',
  'world.town': '镇上街区',
  'world.neighborhood': '街坊邻里',
  'world.outing': '出门见闻',
  'world.shop': '街角小店',
  'world.reading': '手边读物',
  'world.album': '相册留影',
  daily_rhythm: '日常起居',
  memory_cue: '旧日线索',
};

// Set when the user changes a rhythm preference control: a reload then leaves the controls as
// they are, unless it is forced. Cleared once the controls are filled and after a save.
let _arEditingDirty = false;
// A later load supersedes an earlier one still running; a forced one's filling passes to it.
const arLoads = newestLoads();
let arFillAsked = false;
// The pending messages of the last view drawn, by id: the knock and the resume send their text.
let arPendingById = new Map();

// ---- display rules ----

function arPivotSourceText(source) {
  const text = typeof source === 'string' ? source.trim() : '';
  const key = text.toLowerCase();
  if (Object.prototype.hasOwnProperty.call(AR_PIVOT_SOURCE_CN, key)) return AR_PIVOT_SOURCE_CN[key];
  if (key.startsWith('world.home')) return '屋里手边';
  if (key.startsWith('world.')) return '小镇眼前事';
  if (/^[A-Za-z0-9_.:-]*$/.test(text)) return '眼前小事 · 无需铺垫';
  return text;
}

// Minutes as "N 分钟" below an hour, else hours with one decimal.
function arWaitText(minutes) {
  return minutes < 60 ? Math.round(minutes) + ' 分钟' : (minutes / 60).toFixed(1) + ' 小时';
}

// ---- reading the view ----

function arRefusals(rhythm) {
  const guard = memberRecord(rhythm, 'refusal_guard');
  if (Array.isArray(guard.active_locks)) return innerObjects(guard.active_locks);
  return innerObjects(guard.active_refusals);
}

function arHeldThreads(rhythm) {
  return innerObjects(memberRecord(rhythm, 'topic_threads').held_threads).filter((t) => t.waved_off !== true);
}

// The pivot cue: {prompt, label, source}, or null when the view holds none.
function arPivotCue(rhythm) {
  const cue = memberRecord(memberRecord(rhythm, 'spontaneous_pivot'), 'candidate_cue');
  const prompt = firstString(cue, ['topic_prompt', 'example_line', 'prompt_hint']);
  const label = firstString(cue, ['short_label']);
  if (!prompt && !label) return null;
  return { prompt, label, source: arPivotSourceText(firstString(cue, ['grounded_source', 'anchor_source'])) };
}

function arMessageStatus(message) {
  return typeof message.status === 'string' ? message.status.trim().toUpperCase() : '';
}

// A pending message without a status is queued too.
function arIsQueued(message) {
  const status = arMessageStatus(message);
  return status === '' || status === 'QUEUED_ON_PHONE';
}

function arMessageText(message) {
  return firstString(message, ['preview_text', 'text', 'user_text']);
}

// The whole text to send again: a preview may be cut short.
function arResendText(message) {
  return firstString(message, ['text', 'user_text', 'preview_text']);
}

// The view as the panels show it.
function arView(rhythm) {
  const rhythmOfReplies = memberRecord(rhythm, 'reply_rhythm');
  const preferences = memberRecord(rhythm, 'preferences');
  const availability = firstString(rhythmOfReplies, ['availability']).toUpperCase() || 'AVAILABLE_NOW';
  const pending = innerObjects(rhythmOfReplies.pending_messages);
  const estimated = memberNumber(rhythmOfReplies, 'estimated_delay_minutes');
  const away = memberNumber(preferences, 'away_delay_minutes');
  const wait = estimated !== null && estimated > 0 ? estimated : away !== null && away > 0 ? away : null;
  return {
    preferences,
    refusals: arRefusals(rhythm),
    threads: arHeldThreads(rhythm),
    cue: arPivotCue(rhythm),
    availability,
    availabilityLabel: innerLabel(AR_AVAIL_CN, availability, '回信节律待同步'),
    waitText: availability !== 'AVAILABLE_NOW' && wait !== null ? arWaitText(wait) : '',
    statusLine: adaptPronounText(firstString(rhythmOfReplies, ['status_line'])),
    pending,
    queued: pending.filter(arIsQueued).length,
  };
}

// ---- tiles ----

function arFirmnessLine(preferences) {
  const firmness = firstString(preferences, ['anti_errand_firmness']).toLowerCase();
  if (firmness === 'gentle_firm') return '温和坚定：会说明为什么不帮，但不会被磨到改口';
  return '坚定守边界：不当跑腿工具人，软磨硬泡也不改口';
}

function renderArTiles(view) {
  const first = view.refusals[0];
  const pushes = first ? memberNumber(first, 'push_attempts') : null;
  setText('arRefusalMain', view.refusals.length
    ? '守着 ' + view.refusals.length + ' 件不代劳的事' + (pushes !== null && pushes > 1 ? ' · 顶住了 ' + pushes + ' 次软磨' : '')
    : '眼下没有拒绝中的事');
  setText('arRefusalSub', first ? firstString(first, ['topic_label', 'summary', 'request_excerpt']) || '一件不代劳的事'
    : arFirmnessLine(view.preferences));
  setText('arTopicMain', view.threads.length ? '挂着 ' + view.threads.length + ' 个没说完的话头' : '没有挂着的话头');
  setText('arTopicSub', view.cue ? '可能聊到：' + (view.cue.label || view.cue.prompt) + ' · ' + view.cue.source
    : '话题顺其自然，不记跳转账');
  setText('arReplyMain', view.availabilityLabel);
  setText('arReplySub', [view.statusLine || (view.waitText ? '大约 ' + view.waitText + '后回' : ''),
    '待回信箱 ' + view.queued + '/' + AR_MAILBOX_CAPACITY + ' 条'].filter(Boolean).join(' · '));
}

// ---- the drawer's lists ----

function arRefusalRow(entry) {
  const category = innerLabel(AR_REFUSAL_CAT_CN, entry.category, '不想代劳的事');
  const pushes = memberNumber(entry, 'push_attempts');
  return innerRow(innerTag(category) + '<b>' + esc(firstString(entry, ['topic_label', 'summary', 'request_excerpt']) || '一件不代劳的事') + '</b>'
    + (pushes !== null && pushes > 1 ? innerTag('被软磨 ' + pushes + ' 次仍未改口', 'warn') : ''),
  [adaptPronounText(firstString(entry, ['reason_summary', 'reason_line']))]);
}

function arThreadRow(thread) {
  const reason = firstString(thread, ['reason']).toUpperCase();
  const id = firstString(thread, ['thread_id']);
  const waveOff = reason === 'USER_RETRACTED' && id ? buttonMarkup('摆手说没事', { 'ar-wave-off': id }, 'ghost') : '';
  return innerRow('<b>' + esc(firstString(thread, ['topic_label', 'summary']) || '一个没说完的话头') + '</b>'
    + innerTag(innerLabel(AR_THREAD_REASON_CN, reason, '话题余温还在')), [], waveOff);
}

function arPendingBadge(message) {
  if (arMessageStatus(message) === 'READY_TO_REPLY') return innerTag('已空下来 · 可回', 'ok');
  if (message.urgent === true) return innerTag('已急事敲门', 'warn');
  const due = message.deliver_after;
  const at = (typeof due === 'string' || typeof due === 'number') && Number.isFinite(parseEpochOrISO(due)) ? hhmm(due) : '';
  if (at) return innerTag('预计 ' + at + ' 前后回');
  return innerTag(arIsQueued(message) ? '排队等回' : '已处理');
}

function arPendingRow(message) {
  const id = firstString(message, ['msg_id']);
  const ready = arMessageStatus(message) === 'READY_TO_REPLY';
  let button = '';
  if (id && message.urgent !== true && ready) button = buttonMarkup('现在接上话', { 'ar-resume': id }, 'btn-primary');
  else if (id && message.urgent !== true && arIsQueued(message)) button = buttonMarkup('急事敲门', { 'ar-knock': id });
  return innerRow('<b>' + esc(arMessageText(message) || '一条待回消息') + '</b>' + arPendingBadge(message),
    [adaptPronounText(firstString(message, ['status_line']))], button);
}

function renderArLists(view) {
  setHTML('arRefusalList', view.refusals.length ? view.refusals.map(arRefusalRow).join('')
    : innerMutedRow('眼下没有拒绝中的事；' + arFirmnessLine(view.preferences)));
  setText('arTopicPivotBadge', '挂着 ' + view.threads.length + '/' + AR_HELD_THREADS_MAX + ' 条 · 不记跳转账');
  setHTML('arThreadList', view.threads.length ? view.threads.map(arThreadRow).join('')
    : innerMutedRow('没有挂着的话头，聊到哪儿算哪儿。'));
  const cue = $('arPivotCue');
  if (cue) {
    cue.hidden = !view.cue;
    if (view.cue) {
      setHTML(cue, innerRow(innerTag('可能突然改画风') + '<b>' + esc(view.cue.label || view.cue.prompt) + '</b>' + innerTag(view.cue.source),
        [view.cue.label ? view.cue.prompt : '']));
    }
  }
  setText('arAvailabilityLine', [view.availabilityLabel, view.waitText ? '预计约 ' + view.waitText + '后回' : '',
    '待回信箱 ' + view.queued + '/' + AR_MAILBOX_CAPACITY + ' 条'].filter(Boolean).join(' · '));
  setHTML('arPendingList', view.pending.length ? view.pending.map(arPendingRow).join('')
    : innerMutedRow('手机信箱里没有待回的消息。'));
}

// ---- the preference controls ----

// Sets a select only to one of its own options.
function arSelect(id, value) {
  const select = $(id);
  if (!select || value == null || typeof value === 'object') return;
  const text = String(value).trim().toLowerCase();
  if ([...select.options].some((option) => option.value === text)) select.value = text;
}

function fillArPreferences(preferences) {
  arSelect('arPaceMode', preferences.pace_mode);
  arSelect('arAwayDelayMin', typeof preferences.away_delay_minutes === 'number' ? preferences.away_delay_minutes : null);
  arSelect('arThreadHoldMin', typeof preferences.thread_hold_min === 'number' ? preferences.thread_hold_min : null);
  arSelect('arFirmness', preferences.anti_errand_firmness);
  const pivot = $('arSpontaneousPivot');
  if (pivot && typeof preferences.spontaneous_pivot_enabled === 'boolean') pivot.checked = preferences.spontaneous_pivot_enabled;
  _arEditingDirty = false;
}

// The five preferences as the controls hold them, with the defaults for an empty control.
function arPreferenceBody() {
  const value = (id) => ($(id) ? String($(id).value).trim() : '');
  const minutes = (id, fallback) => {
    const n = parseInt(value(id), 10);
    return Number.isFinite(n) ? n : fallback;
  };
  const pivot = $('arSpontaneousPivot');
  return {
    op: 'update_preferences',
    pace_mode: value('arPaceMode') || 'natural_async',
    away_delay_minutes: minutes('arAwayDelayMin', 150),
    thread_hold_min: minutes('arThreadHoldMin', 30),
    anti_errand_firmness: value('arFirmness') || 'firm',
    spontaneous_pivot_enabled: pivot ? pivot.checked : true,
  };
}

// ---- loading ----

function renderArOffline() {
  setText('arRefusalMain', '不当工具人边界');
  setText('arRefusalSub', '日常服务启动后，这里如实显示拒绝与坚持');
  setText('arTopicMain', '话题余温与改画风');
  setText('arTopicSub', '日常服务启动后显示挂着的话头');
  setText('arReplyMain', '日常服务未启动');
  setText('arReplySub', '启动后显示回信节律与手机信箱');
  setText('arTopicPivotBadge', '挂着 0/' + AR_HELD_THREADS_MAX + ' 条 · 不记跳转账');
  setText('arAvailabilityLine', '日常服务未启动，暂时读不到回信节律');
  setHTML('arRefusalList', innerMutedRow('日常服务启动后显示拒绝中的事。'));
  setHTML('arThreadList', innerMutedRow('日常服务启动后显示挂着的话头。'));
  const cue = $('arPivotCue');
  if (cue) cue.hidden = true;
  setHTML('arPendingList', innerMutedRow('日常服务启动后显示手机信箱里的待回消息。'));
}

function renderAutonomyRhythm(reply, fill) {
  if (!isRecord(reply) || reply.ok !== true || reply.supported !== true || !isRecord(reply.rhythm)) {
    arPendingById = new Map();
    renderArOffline();
    return;
  }
  const view = arView(reply.rhythm);
  arPendingById = new Map(view.pending.map((message) => [firstString(message, ['msg_id']), message]));
  renderArTiles(view);
  renderArLists(view);
  if (fill || !_arEditingDirty) fillArPreferences(view.preferences);
}

// A new read of the route; with fill, the preference controls are filled even when edited.
function readAutonomyRhythm(fill) {
  if (!$('homeAutonomyRhythmStrip')) return Promise.resolve();
  if (fill) arFillAsked = true;
  return arLoads.run(async (isNewest) => {
    const reply = await jget(AR_ROUTE).catch(() => null);
    if (!isNewest()) return;
    const filling = arFillAsked;
    arFillAsked = false;
    renderAutonomyRhythm(reply, filling);
  });
}

// Reloads the strip and drawer. Unforced, it joins a load that is running and leaves edited
// preference controls alone; forced, it reads again and fills them.
function loadV07AutonomyRhythm(force) {
  return force ? readAutonomyRhythm(true) : runDedupLoader('v07-autonomy-rhythm', () => readAutonomyRhythm(false));
}

// ---- the drawer's controls ----

// The knock: the companion is asked to look at the message now, and it goes again as an urgent turn.
async function knockArMessage(button, msgId) {
  const text = arResendText(arPendingById.get(msgId));
  await withButtonBusy(button, async () => {
    const reply = await postInnerOp(AR_ROUTE, { op: 'urgent_knock', msg_id: msgId });
    if (!reply) return;
    await loadV07AutonomyRhythm(true);
    if (text) awaitPage('homeSend', text, true, msgId);
  });
}

// A ready message: the delivered ones are cleared (a failure is ignored) and the message goes
// again as an urgent turn.
async function resumeArMessage(button, msgId) {
  const text = arResendText(arPendingById.get(msgId));
  await withButtonBusy(button, async () => {
    await postInnerOp(AR_ROUTE, { op: 'clear_delivered_messages' });
    await loadV07AutonomyRhythm(true);
    if (text) awaitPage('homeSend', text, true, msgId);
  });
}

async function waveOffArThread(button, threadId) {
  await withButtonBusy(button, async () => {
    const reply = await postInnerOp(AR_ROUTE, { op: 'wave_off_retracted', thread_id: threadId });
    if (!reply || reply.ok !== true) return;
    await readAutonomyRhythm(false);
    showToast('已摆手带过，不再追问啦', 'ok');
  });
}

function arClaimedCount(reply) {
  const data = recordOf(reply.data);
  if (Array.isArray(data.claimed_messages)) return data.claimed_messages.length;
  return Array.isArray(data.ready_messages) ? data.ready_messages.length : 0;
}

async function claimArReadyReplies(button) {
  await withButtonBusy(button, async () => {
    const reply = await postInnerOp(AR_ROUTE, { op: 'claim_ready_messages' });
    if (!reply) return;
    await readAutonomyRhythm(false);
    if (reply.ok !== true) {
      showToast(fmtBackendReason(reply.reason, '检查待回消息未完成'));
      return;
    }
    const claimed = arClaimedCount(reply);
    showToast(claimed > 0 ? '有 ' + claimed + ' 条消息已到点可接上话' : '暂时还没有到点的待回消息，等' + pron() + '忙完吧', 'ok');
  });
}

async function clearArDeliveredReplies(button) {
  await withButtonBusy(button, async () => {
    const reply = await postInnerOp(AR_ROUTE, { op: 'clear_delivered_messages' });
    if (!reply) return;
    if (reply.ok !== true) {
      showToast(fmtBackendReason(reply.reason, '清理未完成'));
      return;
    }
    await readAutonomyRhythm(false);
    showToast('已清理手机信箱里已处理的消息记录', 'ok');
  });
}

async function saveArPreferences(button) {
  const label = button.textContent;
  button.textContent = '保存中…';
  try {
    await withButtonBusy(button, async () => {
      const reply = await postInnerOp(AR_ROUTE, arPreferenceBody(), (err) => showToast('保存失败：' + errorMessage(err)));
      if (!reply) return;
      if (reply.ok !== true) {
        showToast(fmtBackendReason(reply.reason, '保存未成功'));
        return;
      }
      _arEditingDirty = false;
      await loadV07AutonomyRhythm(true);
      showToast('对话节律与边界偏好已保存', 'ok');
    });
  } finally {
    button.textContent = label;
  }
}

function onArDrawerClick(e) {
  const button = e.target.closest ? e.target.closest('button') : null;
  if (!button || button.disabled) return;
  const { arKnock, arResume, arWaveOff } = button.dataset;
  if (arKnock) knockArMessage(button, arKnock);
  else if (arResume) resumeArMessage(button, arResume);
  else if (arWaveOff) waveOffArThread(button, arWaveOff);
}

function toggleArDrawer(event) {
  const open = toggleFold(null, AR_DRAWER, null, null, event);
  if (open) loadV07AutonomyRhythm(false);
}

function bindAutonomyRhythm() {
  for (const id of AR_TILES) onClick(id, toggleArDrawer);
  onClick('btnCloseAutonomyRhythmDrawer', () => {
    const drawer = $(AR_DRAWER);
    if (drawer) drawer.classList.remove('open');
  });
  onClick('btnClaimReadyReplies', (e) => claimArReadyReplies(e.currentTarget));
  onClick('btnClearDeliveredReplies', (e) => clearArDeliveredReplies(e.currentTarget));
  onClick('btnSaveAutonomyPrefs', (e) => saveArPreferences(e.currentTarget));
  const drawer = $(AR_DRAWER);
  if (drawer) drawer.addEventListener('click', onArDrawerClick);
  for (const id of AR_PREF_CONTROLS) {
    const control = $(id);
    if (control) control.addEventListener('change', () => { _arEditingDirty = true; });
  }
  tilesFollowDrawer(AR_DRAWER, AR_TILES);
}

registerHomeDrawerLoader([AR_DRAWER], loadV07AutonomyRhythm);
bindAutonomyRhythm();

// Offered to the page: the loader, the words for a pivot's source, and whether the rhythm
// preferences hold an edit that a reload leaves alone.
window.loadV07AutonomyRhythm = loadV07AutonomyRhythm;
window.arPivotSourceText = arPivotSourceText;
window.rhythmPreferencesEdited = () => _arEditingDirty;
