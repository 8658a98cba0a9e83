// ---- the window-keepsake row of the home page (inside the desk strip): the window corner, the
// fridge pins and lock screen, the slow letters, and the keepsake drawer with the partner's own
// slow-letter drafts (save, revise, post once cooled, discard), from /api/v07/window-keepsake.
// The letters also fill the social page's shares pane when that pane is on the page. ----

const KEEPSAKE_THROTTLE_MS = 3800;
const KEEPSAKE_ROUTE = '/api/v07/window-keepsake';

// When the window keepsakes were last requested (0: the next load requests again).
let v07LastWindowKeepsakeAt = 0;
// The id of the own draft being revised ('' when the form writes a new one).
let editingSlowDraftId = '';
// The partner's own drafts of the last reply, by id.
let ownSlowDraftsById = new Map();

const WINDOW_ORIENTATION_CN = {
  south: '朝南', north: '朝北', east: '朝东', west: '朝西',
  southeast: '东南向', southwest: '西南向', northeast: '东北向', northwest: '西北向',
};

const KEEPSAKE_WAITING_SUB = {
  DAY_PORT_OFFLINE: '日常服务尚未就绪',
  WINDOW_KEEPSAKE_API_NOT_DEPLOYED: '当前运行环境尚未启用窗景与回忆接口',
  NOT_AT_HOME: '人此刻出门在外，回屋后同步窗边动静',
  FEATURE_DISABLED: '此项生活视图暂未开启',
};

// "MM-DD HH:MM" of a time on the town's clock, else the text as it came.
function monthDayTime(value) {
  return townDateTime(value) || trimmedText(value);
}

// ---- the window tile ----

// A setting's value counts only when the companion set it herself.
function selfSetValue(setting) {
  return isRecord(setting) && setting.status === 'SET_BY_SELF' ? trimmedText(setting.value) : '';
}

function plantNames(plants) {
  return plants.map((plant) => memberText(plant, 'name'));
}

function soundscapeEvent(window) {
  const sounds = memberRecord(window, 'soundscape');
  if (sounds.available === false || !Array.isArray(sounds.events)) return '';
  const event = sounds.events.find((e) => memberText(e, 'summary'));
  return event ? memberText(event, 'summary') : '';
}

function windowMainText(view, orientation, plants, sound) {
  if (view) return view;
  const first = plantNames(plants)[0] || '绿植';
  if (orientation && plants.length) return orientation + '窗边 · 摆着 ' + plants.length + ' 盆' + first;
  if (plants.length) return '屋里摆着 ' + plants.length + ' 盆' + first;
  if (sound) return '声景：' + sound;
  return '窗景朝向待' + pron() + '自己定';
}

function windowSubText(window, plants, sound) {
  const parts = [];
  if (plants.length) parts.push(plants.length + ' 盆绿植（' + plantNames(plants).slice(0, 2).map((n) => n || '盆栽').join('、') + '）');
  if (sound) parts.push('声景：' + sound);
  else if (window.at_home === false) parts.push('回屋后可听室内窗边声景');
  const light = memberRecord(window, 'light');
  const power = memberText(light, 'power');
  if (light.status === 'available' && power) parts.push(power.toLowerCase() === 'on' ? '屋里亮着灯' : '屋里关着灯');
  const yard = selfSetValue(window.yard_seating);
  if (yard && parts.length < 2) parts.push('院子：' + yard);
  return parts.length ? parts.join(' · ') : '如实呈现屋里陈设与窗外天气';
}

function renderWindowTile(window) {
  const settings = memberRecord(window, 'window');
  const orientationId = selfSetValue(settings.orientation);
  const orientation = WINDOW_ORIENTATION_CN[orientationId.toLowerCase()] || orientationId;
  const plants = Array.isArray(window.plants) ? window.plants.filter(isRecord) : [];
  const sound = soundscapeEvent(window);
  const kicker = window.at_home === false ? '窗边与盆栽 · 此刻不在屋里' : orientation ? '窗边与盆栽 · ' + orientation : '窗边与盆栽';
  setText('homeWindowKicker', kicker);
  setText('homeWindowMain', windowMainText(selfSetValue(settings.view), orientation, plants, sound));
  setText('homeWindowSub', windowSubText(window, plants, sound));
}

// ---- keepsakes and letters ----

function isDeliveredPin(pin) {
  return isRecord(pin) && pin.state === 'LOCAL_DELIVERED' && pin.status === 'available' && pin.text_withheld !== true
    && !!trimmedText(pin.text);
}

function isDeliveredLetter(letter) {
  return isRecord(letter) && letter.state === 'LOCAL_DELIVERED' && letter.delivered === true && letter.text_withheld !== true
    && !!trimmedText(letter.text);
}

function lockscreenSet(keepsakes) {
  const lock = memberRecord(keepsakes, 'lockscreen');
  return lock.status === 'available' && lock.has_lockscreen === true;
}

// The partner's own drafts: the letters' list when it is one, else the keepsakes'.
function ownSlowDrafts(keepsakes, letters) {
  const list = Array.isArray(letters.own_slow_letter_drafts) ? letters.own_slow_letter_drafts
    : Array.isArray(keepsakes.own_slow_letter_drafts) ? keepsakes.own_slow_letter_drafts : [];
  return list.filter((d) => isRecord(d) && (d.author_side == null || String(d.author_side).toLowerCase() === 'partner'));
}

function renderKeepsakeTile(keepsakes) {
  const pins = Array.isArray(keepsakes.fridge_pins) ? keepsakes.fridge_pins.filter(isDeliveredPin) : [];
  const lock = lockscreenSet(keepsakes);
  setText('homeKeepsakeMain', pins.length ? '冰箱门钉着 ' + pins.length + ' 张回忆卡'
    : lock ? '手机锁屏已换上相册留影' : '冰箱门暂未钉卡片');
  const parts = pins.length ? ['「' + firstChars(trimmedText(pins[0].text), 18) + '」'] : [];
  parts.push(lock ? '手机锁屏已选图' : '手机锁屏暂未选图');
  setText('homeKeepsakeSub', parts.join(' · '));
}

function renderLettersTile(letters, drafts) {
  const list = Array.isArray(letters.letters) ? letters.letters.filter(isRecord) : [];
  const delivered = list.filter(isDeliveredLetter);
  const writing = list.filter((l) => !(l.state === 'LOCAL_DELIVERED' && l.delivered === true));
  let main;
  const parts = [];
  if (delivered.length) {
    const postmark = memberRecord(delivered[0], 'postmark');
    main = '收到 ' + delivered.length + ' 封慢信 · 分 ' + (Number(postmark.writing_days) || 2) + ' 天写成';
    const days = [monthDay(postmark.first_written_day), monthDay(postmark.last_written_day)].filter(Boolean);
    if (days.length) parts.push(days.join(' 至 '));
    parts.push('「' + firstChars(trimmedText(delivered[0].text), 16) + '」');
  } else if (writing.length) {
    main = '有 ' + writing.length + ' 封跨日慢信还在写';
    parts.push('未寄出正文替' + pron() + '保密 · 寄达后展信');
  } else {
    main = '暂无跨日慢写的信';
    parts.push('跨两天以上攒出的作品寄达后会附上邮戳');
  }
  if (drafts.length) parts.push('信封静置草稿 ' + drafts.length + ' 封');
  setText('homeLettersMain', main);
  setText('homeLettersSub', parts.join(' · '));
}

// ---- the drawer's rows ----

function keepsakeRow(pill, text, note, side, muted) {
  return '<div class="clean-row ks-row' + (muted ? ' muted-row' : '') + '"><div class="ks-body">'
    + '<div class="ks-head">' + (pill ? '<span class="tag">' + esc(pill) + '</span>' : '') + '</div>'
    + (text ? '<div class="ks-text">' + esc(text) + '</div>' : '')
    + (note ? '<div class="ks-note">' + esc(note) + '</div>' : '')
    + '</div><span class="ks-side">' + esc(side) + '</span></div>';
}

function postmarkText(postmark) {
  const first = monthDay(postmark.first_written_day);
  const last = monthDay(postmark.last_written_day);
  const days = Number(postmark.writing_days) || 0;
  const span = Number(postmark.elapsed_days_inclusive) || 0;
  return (first && last ? first + ' 动笔 → ' + last + ' 落笔' : '跨日慢写')
    + (days >= 2 ? ' · 分 ' + days + ' 天写成' : '')
    + (days >= 2 && span > days ? '（前后跨 ' + span + ' 天）' : '');
}

function letterRow(letter) {
  const postmark = memberRecord(letter, 'postmark');
  const mark = postmarkText(postmark);
  if (!isDeliveredLetter(letter)) return keepsakeRow(mark, '', '这封跨日慢信尚未寄出，正文与标题替' + pron() + '保密', '慢写中', true);
  const later = Number(letter.versions_after_cutoff_excluded) || 0;
  const bounded = memberRecord(letter, 'bounded');
  const partial = bounded.date_completeness === 'partial' || bounded.history_complete === false;
  const note = '按版本真实落笔时间折算本地日期' + (later > 0 ? ' · 寄出后私下续改的 ' + later + ' 版未混入本信' : '')
    + (partial ? ' · 部分历史版本记录' : '');
  return keepsakeRow('慢信邮戳 · ' + mark, '「' + trimmedText(letter.text) + '」', note, monthDayTime(postmark.delivered_at) || '已寄达');
}

function pinRow(pin) {
  if (!isDeliveredPin(pin)) return keepsakeRow('', '', '有一张冰箱贴因来源撤回或权限变更暂不展示正文', '已保密', true);
  return keepsakeRow('冰箱贴', '「' + trimmedText(pin.text) + '」', '已送达本机收件箱并被' + pron() + '钉在冰箱门上',
    monthDayTime(pin.pinned_at) || '已钉选');
}

function keepsakeRows(keepsakes, letters) {
  const rows = [];
  if (lockscreenSet(keepsakes)) {
    rows.push(keepsakeRow('', '手机锁屏 · 已选定相册留影',
      pron() + '挑了一张相册里的照片做锁屏（伴侣视角仅展示已设置状态，不窥探原图备注）',
      monthDayTime(memberRecord(keepsakes, 'lockscreen').updated_at) || '已设置'));
  }
  if (Array.isArray(keepsakes.fridge_pins)) rows.push(...keepsakes.fridge_pins.filter(isRecord).map(pinRow));
  if (Array.isArray(letters.letters)) rows.push(...letters.letters.filter(isRecord).map(letterRow));
  return rows;
}

function renderKeepsakeDetails(keepsakes, letters) {
  const rows = keepsakeRows(keepsakes, letters);
  const anyPin = Array.isArray(keepsakes.fridge_pins) && keepsakes.fridge_pins.some(isDeliveredPin);
  const anyLetter = Array.isArray(letters.letters) && letters.letters.some(isRecord);
  const html = rows.length ? rows.join('')
    : '<div class="ks-empty">' + esc('目前冰箱门还没有钉上回忆贴，也没有跨日慢写的信件；等' + pron()
      + '把日常分享寄到收件箱或分几天攒出一篇作品时会自动浮现。') + '</div>';
  setHTML('homeKeepsakeDrawerList', html);
  const shared = anyPin || anyLetter || lockscreenSet(keepsakes);
  const wrap = $('v07KeepsakeLettersWrap');
  if (wrap) wrap.hidden = !shared;
  if (shared) setHTML('v07KeepsakeLettersList', html);
}

// ---- the partner's own drafts ----

function slowDraftId(draft) {
  return trimmedText(draft.draft_id) || trimmedText(draft.id);
}

function slowDraftRow(draft) {
  const id = slowDraftId(draft);
  const place = trimmedText(draft.postmark_place);
  const ready = draft.ready_to_post === true;
  const hours = Math.max(1, Math.ceil((Number(draft.remaining_cooling_seconds) || 0) / 3600));
  const text = trimmedText(draft.body) || trimmedText(draft.text);
  return '<div class="clean-row ks-row"><div class="ks-body"><div class="ks-head">'
    + esc(trimmedText(draft.title) || '无题慢信草稿')
    + (place ? '<span class="tag">' + esc('邮戳：' + place) + '</span>' : '')
    + (ready ? '<span class="tag ready">已静置满 72h · 可投递</span>'
      : '<span class="tag cooling">' + esc('静置沉淀中 · 约剩 ' + hours + ' 小时可寄') + '</span>')
    + '</div>' + (text ? '<div class="ks-text">' + esc(text) + '</div>' : '') + '</div>'
    + '<div class="ks-actions">'
    + '<button class="btn btn-primary" type="button" data-slow-draft="post" data-draft-id="' + esc(id) + '"' + (ready ? '' : ' disabled')
    + '>' + (ready ? '投进邮筒寄出' : '未满 72h 暂缓寄出') + '</button>'
    + '<button class="btn" type="button" data-slow-draft="edit" data-draft-id="' + esc(id) + '">修改</button>'
    + '<button class="btn ghost" type="button" data-slow-draft="discard" data-draft-id="' + esc(id) + '">放下草稿</button>'
    + '</div></div>';
}

function renderOwnSlowDrafts(drafts) {
  ownSlowDraftsById = new Map(drafts.map((d) => [slowDraftId(d), d]));
  setHTML('v07OwnSlowLetterDraftsList', drafts.length ? drafts.map(slowDraftRow).join('')
    : '<div class="ks-empty">信封盒里暂无静置中的慢信草稿；存下后满 72 小时才会开放投递，中途随时可改可放下。</div>');
}

// ---- loading ----

function renderKeepsakesWaiting(code) {
  setText('homeWindowKicker', '窗边与盆栽');
  setText('homeWindowMain', '窗景与盆栽待同步');
  setText('homeWindowSub', KEEPSAKE_WAITING_SUB[trimmedText(code)] || '暂未同步到最新状态');
  setText('homeKeepsakeMain', '冰箱贴与锁屏待同步');
  setText('homeKeepsakeSub', '连接新版回忆接口后展示冰箱贴与锁屏状态');
  setText('homeLettersMain', '分日慢信待同步');
  setText('homeLettersSub', '跨两天以上慢慢写成的信件会带邮戳出现在这里');
  ownSlowDraftsById = new Map();
  setHTML('v07OwnSlowLetterDraftsList', '<div class="ks-empty">日常服务就绪后可写下静置 72 小时的慢信草稿。</div>');
  const wrap = $('v07KeepsakeLettersWrap');
  if (wrap) wrap.hidden = true;
}

function renderWindowKeepsakes(reply) {
  if (reply.supported !== true || !isRecord(reply.window)) {
    renderKeepsakesWaiting(reply.reason_code);
    return;
  }
  const keepsakes = recordOf(reply.keepsakes);
  const letters = recordOf(reply.letters);
  const drafts = ownSlowDrafts(keepsakes, letters);
  renderWindowTile(reply.window);
  renderKeepsakeTile(keepsakes);
  renderLettersTile(letters, drafts);
  renderKeepsakeDetails(keepsakes, letters);
  renderOwnSlowDrafts(drafts);
}

function loadV07WindowKeepsakes(force) {
  return loadHomeStrip(force, {
    firstId: 'homeWindowTile', route: KEEPSAKE_ROUTE, throttleMs: KEEPSAKE_THROTTLE_MS,
    lastAt: () => v07LastWindowKeepsakeAt, stamp: (ms) => { v07LastWindowKeepsakeAt = ms; }, show: renderWindowKeepsakes,
  });
}

// ---- the drawer ----

function setKeepsakeDrawer(open, event) {
  // the keepsake and somatic drawers share the space below the strips
  setFoldBox('homeKeepsakeDrawer', open, event, ['homeSomaticDrawer']);
}

function toggleKeepsakeDrawer(event) {
  const drawer = $('homeKeepsakeDrawer');
  if (!drawer) return;
  setKeepsakeDrawer(!drawer.classList.contains('open'), event);
  loadV07WindowKeepsakes(true);
}

// ---- the draft form and the draft rows ----

function resetSlowDraftForm() {
  for (const id of ['v07SlowDraftTitle', 'v07SlowDraftPlace', 'v07SlowDraftBody']) {
    const input = $(id);
    if (input) input.value = '';
  }
  editingSlowDraftId = '';
  setText('btnV07SaveSlowDraft', '存为慢信草稿');
  const cancel = $('btnV07CancelSlowDraftEdit');
  if (cancel) cancel.hidden = true;
}

function editSlowDraft(id) {
  const draft = ownSlowDraftsById.get(id);
  if (!draft) return;
  $('v07SlowDraftTitle').value = trimmedText(draft.title);
  $('v07SlowDraftPlace').value = trimmedText(draft.postmark_place);
  $('v07SlowDraftBody').value = trimmedText(draft.body) || trimmedText(draft.text);
  editingSlowDraftId = id;
  setText('btnV07SaveSlowDraft', '保存草稿修改');
  $('btnV07CancelSlowDraftEdit').hidden = false;
  $('v07SlowDraftBody').focus();
}

async function saveSlowDraft() {
  const title = trimmedText($('v07SlowDraftTitle').value);
  const place = trimmedText($('v07SlowDraftPlace').value);
  const text = trimmedText($('v07SlowDraftBody').value);
  if (!text) {
    showToast('先写下想放进信封静置的话吧');
    shake($('v07SlowDraftBody'));
    return;
  }
  const editing = editingSlowDraftId;
  const body = editing
    ? { action: 'revise_slow_letter_draft', draft_id: editing, title, body: text, postmark_place: place, operation_key: 'ui-slowrev-' + Date.now() }
    : { action: 'save_slow_letter_draft', title, body: text, operation_key: 'ui-slowsave-' + Date.now() };
  if (!editing && place) body.postmark_place = place;
  const button = $('btnV07SaveSlowDraft');
  button.disabled = true;
  try {
    await postSlowDraft(body, resetSlowDraftForm, editing ? '已更新慢信草稿' : '已存进慢信信封，静置满 72 小时后即可投递',
      '保存慢信草稿未完成', '保存慢信草稿未完成，请稍后再试');
  } finally {
    button.disabled = false;
  }
}

// Posts one draft write. Success runs onSuccess, reloads the row and shows `done`; a refusal
// shows its reason, else `fallback`. A 400 or 403 arrives as a thrown error: its reason is shown
// when it is a sentence (the day service's own), else `errorText`.
async function postSlowDraft(body, onSuccess, done, fallback, errorText) {
  let reply;
  try {
    reply = await jpost(KEEPSAKE_ROUTE, body);
  } catch (err) {
    const reason = trimmedText(err && err.payload && err.payload.reason);
    showToast(reason && !looksLikeCode(reason) ? reason : errorText);
    return false;
  }
  if (!isRecord(reply) || reply.ok !== true) {
    showToast(trimmedText(reply && reply.reason) || fallback);
    return false;
  }
  onSuccess();
  await loadV07WindowKeepsakes(true);
  showToast(done, 'ok');
  return true;
}

const SLOW_DRAFT_ACTIONS = {
  post: ['post_drafted_slow_letter', 'ui-slowpost-', '已把这封静置满期的慢信投进邮筒寄出', '寄出未完成，请稍后再试'],
  discard: ['discard_slow_letter_draft', 'ui-slowdisc-', '已轻轻放下这封慢信草稿，不留负担', '操作未完成，请稍后再试'],
};

async function runSlowDraftAction(button, kind, id) {
  const [action, keyPrefix, done, fallback] = SLOW_DRAFT_ACTIONS[kind];
  button.disabled = true;
  const ok = await postSlowDraft({ action, draft_id: id, operation_key: keyPrefix + Date.now() },
    () => { if (editingSlowDraftId === id) resetSlowDraftForm(); }, done, fallback, fallback);
  if (!ok && button.isConnected) button.disabled = false;
}

function onSlowDraftClick(e) {
  const button = e.target.closest ? e.target.closest('button[data-slow-draft]') : null;
  if (!button || button.disabled) return;
  const id = button.dataset.draftId || '';
  const kind = button.dataset.slowDraft;
  if (kind === 'edit') editSlowDraft(id);
  else if (SLOW_DRAFT_ACTIONS[kind]) runSlowDraftAction(button, kind, id);
}

function bindWindowKeepsakes() {
  onClick('homeWindowTile', () => navGo('world:map', 'nav'));
  onClick('homeKeepsakeTile', toggleKeepsakeDrawer);
  onClick('homeLettersTile', toggleKeepsakeDrawer);
  onClick('btnCloseKeepsakeDrawer', () => setKeepsakeDrawer(false));
  onClick('btnJumpSharesFromKeepsake', () => {
    setKeepsakeDrawer(false);
    openSharesPane();
  });
  onClick('btnV07SaveSlowDraft', saveSlowDraft);
  onClick('btnV07CancelSlowDraftEdit', resetSlowDraftForm);
  const list = $('v07OwnSlowLetterDraftsList');
  if (list) list.addEventListener('click', onSlowDraftClick);
  tilesFollowDrawer('homeKeepsakeDrawer', ['homeKeepsakeTile', 'homeLettersTile']);
}

registerHomeDrawerLoader(['homeKeepsakeDrawer'], loadV07WindowKeepsakes);
bindWindowKeepsakes();

window.loadV07WindowKeepsakes = loadV07WindowKeepsakes;
