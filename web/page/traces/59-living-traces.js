// ---- the living-traces strip of the home page: the companion's room as a living place. Three
// tiles sum up the objects within reach, the newest sticker and the small routines; the drawer
// holds the wall of stickers (one may be left, the user's own taken back), the objects with their
// inscriptions, the routines, and the room's matter space (59-matter-space.js) ----

const V08_LIVING_TRACES_ROUTE = '/api/v08/living-traces';
const V08_LIVING_TRACES_OFFLINE = '房间动态痕迹模块暂未连接';
const V08_LIVING_TRACES_DRAWER = 'homeLivingTracesDrawer';
const V08_OBJECT_FALLBACK = '屋里的小物';
const V08_TRACE_TTL_DEFAULT = 45;

const V08_TRAIT_CN = v08Table({
  movable: '能挪位', insertable: '能插放', container: '能收放', inscribable: '能写字',
  switchable: '能开关', thermal_or_damp: '会受冷暖潮湿', usable: '能拿来用', combinable: '能搭配组合',
});
// Looked up as written, then upper-cased.
const V08_VERB_CN = v08Table({
  TOGGLE_ADJUST: '开关微调一下', INSCRIBE: '留一句话', INSERT_EXTRACT: '收进去或取出来',
  RELOCATE: '挪个位置', USE_CONSUME: '拿来用一下', COMBINE: '搭配组合一下',
});
const V08_CUE_CN = v08Table({ rainy: '下雨时', evening: '晚上', morning: '早上', chilly: '天凉时', focused: '专心时', any: '随时' });
const V08_SETTING_CN = v08Table({
  on: '已经打开', off: '已经关掉', open: '敞开着', closed: '合上了',
  dim: '调暗了一点', bright: '调亮了一点', warm: '调暖了一点', cool: '调凉了一点',
});

// The last document drawn, for block D's re-renders, and whether a sticker is being left.
let v08LivingTracesLast = null;
let v08TraceLeaving = false;

// ---- reading the document: a member of the wrong type counts as missing ----

// A display table whose lookups see only its own keys (a key such as "constructor" finds nothing).
function v08Table(rows) {
  return Object.freeze(Object.assign(Object.create(null), rows));
}

// A list, or the list an object holds under items, entries, list or rows; else an empty list.
function v08ListOf(value) {
  const list = callPage('v04AsArray', value, V08_LIST_KEYS.concat(['rows']));
  return Array.isArray(list) ? list : [];
}

// The object entries of a list member (in any of the forms v08ListOf reads).
function v08Members(record, key) {
  return v08ListOf(isRecord(record) ? record[key] : null).filter(isRecord);
}

// The object ids of the reachable objects with their labels.
function v08ReachableLabels(objects) {
  const labels = new Map();
  for (const object of objects) {
    const id = memberString(object, 'object_id');
    const label = memberString(object, 'label_cn');
    if (id && label && !labels.has(id)) labels.set(id, label);
  }
  return labels;
}

// The label of an entry that names an object: its own label_cn (labelKey), else that of the
// reachable object with its object_id, else the fallback.
function v08ObjectLabel(entry, labels, labelKey) {
  return memberString(entry, labelKey || 'label_cn') || labels.get(memberString(entry, 'object_id')) || V08_OBJECT_FALLBACK;
}

// The reply's view: whether it is usable, the text shown when it is not, its data and lists.
function v08LivingTracesView(doc) {
  const usable = isRecord(doc) && doc.ok === true && doc.unavailable !== true;
  const data = !usable ? {} : isRecord(doc.data) ? doc.data : isRecord(doc.living_traces) ? doc.living_traces : {};
  const objects = v08Members(data, 'reachable_objects');
  return {
    usable,
    available: usable,
    reason: memberString(doc, 'reason') || V08_LIVING_TRACES_OFFLINE,
    data,
    objects,
    labels: v08ReachableLabels(objects),
    traces: v08Members(data, 'active_traces'),
    routines: v08Members(data, 'routines'),
    verbs: v08Members(data, 'universal_verbs'),
  };
}

// ---- display texts ----

function v08Author(entry) {
  return memberWord(entry, 'author_side') === 'partner' ? '我' : v08Pronoun();
}

// How a sticker fades: on touch, after about n minutes, or after a while.
function v08FadeText(trace) {
  if (memberWord(trace, 'fade_mode') === 'until_touched') return '碰到才散';
  for (const key of ['remaining_minutes', 'ttl_minutes']) {
    const minutes = memberNumber(trace, key);
    if (minutes !== null && minutes > 0) return '约' + Math.max(1, Math.round(minutes)) + '分钟后散';
  }
  return '过一阵自然散';
}

function v08CueText(routine) {
  return V08_CUE_CN[memberWord(routine, 'when_cue')] || '顺手的时候';
}

// The traits that map, each once, joined; "日常小物" when none does.
function v08TraitsText(object) {
  const texts = [];
  for (const trait of v08ListOf(isRecord(object) ? object.traits : null)) {
    const text = typeof trait === 'string' ? V08_TRAIT_CN[trait.trim().toLowerCase()] : '';
    if (text && !texts.includes(text)) texts.push(text);
  }
  return texts.length ? texts.join(' / ') : '日常小物';
}

function v08VerbText(verb, verbs) {
  const wanted = typeof verb === 'string' ? verb.trim() : '';
  if (!wanted) return '顺手做点什么';
  const own = verbs.find((v) => memberString(v, 'verb').toUpperCase() === wanted.toUpperCase() && memberString(v, 'label_cn'));
  return own ? memberString(own, 'label_cn') : V08_VERB_CN[wanted] || V08_VERB_CN[wanted.toUpperCase()] || '顺手做点什么';
}

// The newest sticker: the greatest created_at as text, the later one in the list on a tie.
function v08NewestTrace(traces) {
  let newest = null;
  for (const trace of traces) {
    if (!newest || memberString(trace, 'created_at') >= memberString(newest, 'created_at')) newest = trace;
  }
  return newest;
}

// ---- the strip ----

function renderV08LivingTracesTiles(view) {
  if (!view.usable) {
    setText('v08OpenObjectsMain', '能随手碰的物件');
    setText('v08OpenObjectsSub', view.reason);
    setText('v08LivingTracesMain', '正在淡去的小贴纸');
    setText('v08LivingTracesSub', view.reason);
    setText('v08HabitRoutinesMain', '顺手小套路');
    setText('v08HabitRoutinesSub', view.reason);
    setText('v08LivingTracesSummaryLine', view.reason);
    return;
  }
  const last = view.objects[view.objects.length - 1];
  setText('v08OpenObjectsMain', view.objects.length ? view.objects.length + ' 件能随手碰的物件' : '屋里暂时没有可达物件');
  setText('v08OpenObjectsSub', last ? v08ObjectLabel(last, view.labels) + ' · ' + v08TraitsText(last) : '连接后展示能开关、能写字、能收放与能挪位的小物');
  const newest = v08NewestTrace(view.traces);
  setText('v08LivingTracesMain', newest ? v08ObjectLabel(newest, view.labels, 'object_label_cn') + ' · '
    + (memberString(newest, 'state_sticker_cn') || '留下了一点新样子') : '屋里干干净净，这会儿还没新痕迹');
  setText('v08LivingTracesSub', newest ? v08Author(newest) + ' ' + (memberString(newest, 'gesture_cn') || '随手动了一下') + ' · '
    + v08FadeText(newest) : '安静留白，不硬凑故事');
  const routine = view.routines[view.routines.length - 1];
  setText('v08HabitRoutinesMain', view.routines.length ? '已攒下 ' + view.routines.length + ' 套顺手小套路' : '还没攒下顺手小套路');
  setText('v08HabitRoutinesSub', routine ? (memberString(routine, 'title_cn') || '一套小套路') + ' · ' + v08CueText(routine)
    : '想用就用，不用也不算欠账');
  setText('v08LivingTracesSummaryLine', '屋里可达物件 ' + view.objects.length + ' 件 ｜ 正在淡去的贴纸 ' + view.traces.length
    + ' 条 ｜ 顺手小套路 ' + view.routines.length + ' 套');
}

// ---- blocks A to C ----

function v08TraceRow(trace, view) {
  const id = memberString(trace, 'trace_id');
  const withdraw = id && memberWord(trace, 'author_side') === 'partner'
    ? '<button class="btn" type="button" data-v08-clear-trace="' + esc(id) + '">撤回</button>' : '';
  return '<div class="clean-row v08-row"><div class="v08-row-head"><b>' + esc(memberString(trace, 'gesture_cn') || '随手动了一下') + '</b>'
    + v08Tag(v08ObjectLabel(trace, view.labels, 'object_label_cn')) + '</div>'
    + v08Line('', v08Author(trace) + '留的 · 现在是「' + (memberString(trace, 'state_sticker_cn') || '换了个新样子') + '」 · ' + v08FadeText(trace))
    + (withdraw ? '<div class="v08-row-actions">' + withdraw + '</div>' : '') + '</div>';
}

// The object's inscriptions, each "<author>在上面写着「<text>」".
function v08Inscriptions(object, view) {
  const id = memberString(object, 'object_id');
  const byObject = isRecord(view.data.inscriptions_by_object) ? view.data.inscriptions_by_object : {};
  if (!id || !Object.prototype.hasOwnProperty.call(byObject, id)) return [];
  return v08Members(byObject, id).filter((note) => memberString(note, 'note_text'))
    .map((note) => v08Author(note) + '在上面写着「' + memberString(note, 'note_text') + '」');
}

// The entry kept for an object id in one of the document's per-object maps; null when none.
function v08PerObject(view, key, id) {
  const map = view.data[key];
  return id && isRecord(map) && Object.prototype.hasOwnProperty.call(map, id) && isRecord(map[id]) ? map[id] : null;
}

function v08ReachableRow(object, view) {
  const id = memberString(object, 'object_id');
  const placement = v08PerObject(view, 'object_placements', id);
  const setting = v08PerObject(view, 'object_settings', id);
  const extras = [
    memberString(placement, 'target_spot') ? '摆在' + memberString(placement, 'target_spot') : '',
    setting ? V08_SETTING_CN[memberWord(setting, 'setting_value')] || '已经调过一下' : '',
  ].filter(Boolean);
  const hint = memberString(object, 'location_hint');
  return '<div class="clean-row v08-row"><div class="v08-row-head"><b>' + esc(v08ObjectLabel(object, view.labels)) + '</b>'
    + (hint ? '<small class="v08-hint">' + esc(hint) + '</small>' : '') + v08Tag(v08TraitsText(object)) + '</div>'
    + v08Line('', extras.join(' · ')) + v08Line('', v08Inscriptions(object, view).join('；')) + '</div>';
}

function v08RoutineStep(step, view) {
  const label = v08ObjectLabel(step, view.labels);
  if (memberWord(step, 'kind') !== 'trace') return label + ' ' + v08VerbText(isRecord(step) ? step.verb : '', view.verbs);
  const gesture = memberString(step, 'gesture_cn');
  const sticker = memberString(step, 'state_sticker_cn');
  return label + (gesture ? ' ' + gesture : sticker ? ' 变成' + sticker : ' 留个新样子');
}

function v08RoutineRow(routine, view) {
  const used = memberNumber(routine, 'times_used');
  const steps = v08Members(routine, 'steps').map((step) => v08RoutineStep(step, view));
  return '<div class="clean-row v08-row"><div class="v08-row-head"><b>' + esc(memberString(routine, 'title_cn') || '一套顺手小套路') + '</b>'
    + v08Tag(v08CueText(routine)) + (used !== null && used > 0 ? v08Tag('顺手用过 ' + Math.round(used) + ' 次') : '') + '</div>'
    + v08Line('', steps.join(' → ')) + '</div>';
}

// Fills a select with its first choice and the entries with an id; the previous choice stays
// when it is still listed.
function fillV08Select(id, first, entries, idKey, labelOf) {
  const select = $(id);
  if (!select) return;
  const previous = select.value;
  const options = [['', first]];
  for (const entry of entries) {
    const value = memberString(entry, idKey);
    if (value && !options.some(([v]) => v === value)) options.push([value, labelOf(entry)]);
  }
  setHTML(select, options.map(([value, label]) => '<option value="' + esc(value) + '">' + esc(label) + '</option>').join(''));
  select.value = options.some(([v]) => v === previous) ? previous : '';
}

// Draws the strip, the summary and blocks A to C, then hands the matter space to block D.
function renderV08LivingTraces(doc) {
  const view = v08LivingTracesView(doc);
  v08LivingTracesLast = view;
  renderV08LivingTracesTiles(view);
  setHTML('v08ActiveTracesList', v08Rows(view.traces.map((t) => v08TraceRow(t, view)), '屋里干干净净，这会儿还没新痕迹。', view));
  fillV08Select('v08TraceObjectSelect', '选一件屋里的物件', view.objects, 'object_id', (o) => v08ObjectLabel(o, view.labels));
  const objectRows = view.objects.map((o) => v08ReachableRow(o, view));
  setHTML('v08ReachableObjectsList', v08Rows(objectRows, '这会儿屋里还没同步到可达物件。', view));
  const inscribed = view.objects.some((o) => v08Inscriptions(o, view).length > 0);
  setHTML('v08InscriptionsList', inscribed ? '' : '<div class="v08-empty">物件上暂时没有公开的字条。</div>');
  setHTML('v08RoutinesList', v08Rows(view.routines.map((r) => v08RoutineRow(r, view)), '还没攒下顺手小套路，慢慢来就好。', view));
  renderV08MatterSpace(view.data.matter_space, view.usable, view.reason, view.labels, view.data.microzone_ecology, view.data);
}

const v08LivingTracesLoad = v08RouteLoader('v08-living-traces', V08_LIVING_TRACES_ROUTE, renderV08LivingTraces,
  'homeLivingTracesStrip');

// Reads the route and draws the strip and the drawer; a failed read draws as an unavailable
// document. A load asked for while one runs joins it, unless forced.
function loadV08LivingTraces(force) {
  return v08LivingTracesLoad(force);
}

// Opens the drawer (loading it, not forced) and scrolls to the block a moment later, or closes
// it. The tile is the one that names the block, unless given.
function toggleV08LivingTracesDrawer(blockId, tile, event) {
  const own = tile || document.querySelector('[data-v08-lt-block="' + CSS.escape(String(blockId || '')) + '"]')
    || $('tileV08OpenObjects');
  v08ToggleStripDrawer(own, event || null, V08_LIVING_TRACES_DRAWER, blockId, loadV08LivingTraces);
}

// ---- stickers ----

// Posts one action of the drawer; resolves with whether it was accepted.
function postV08LivingTraces(button, body, texts) {
  return v08PostAction(V08_LIVING_TRACES_ROUTE, button, body, { ...texts, load: loadV08LivingTraces });
}

async function leaveV08PartnerTrace(button) {
  if (v08TraceLeaving) return;
  const objectId = trimmedText($('v08TraceObjectSelect') && $('v08TraceObjectSelect').value);
  const gesture = trimmedText($('v08TraceGestureInp') && $('v08TraceGestureInp').value);
  const sticker = trimmedText($('v08TraceStickerInp') && $('v08TraceStickerInp').value);
  if (!objectId) {
    showToast('先选一件屋里的物件');
    callPage('shake', $('v08TraceObjectSelect'));
    return;
  }
  if (!gesture || !sticker) {
    showToast('随手动作和物件新状态都写一句吧');
    callPage('shake', $(gesture ? 'v08TraceStickerInp' : 'v08TraceGestureInp'));
    return;
  }
  const [mode, minutes] = String($('v08TraceFadeSelect') ? $('v08TraceFadeSelect').value : '').split('|');
  const fade = trimmedText(mode) || 'timed';
  const body = { action: 'leave_partner_trace', object_id: objectId, gesture_cn: gesture, state_sticker_cn: sticker, fade_mode: fade };
  if (fade === 'timed') body.ttl_minutes = Number(minutes) > 0 ? Number(minutes) : V08_TRACE_TTL_DEFAULT;
  v08TraceLeaving = true;
  try {
    await postV08LivingTraces(button, body, {
      ok: '已随手留下一个小动作',
      refused: '留贴纸未完成',
      failed: '留贴纸未完成，请稍后再试',
      done: () => {
        $('v08TraceGestureInp').value = '';
        $('v08TraceStickerInp').value = '';
      },
    });
  } finally {
    v08TraceLeaving = false;
  }
}

// Takes back one of the user's own stickers.
function clearV08PartnerTrace(traceId, button) {
  return postV08LivingTraces(button, { action: 'clear_partner_trace', trace_id: traceId }, {
    ok: '已把自己的贴纸轻轻收回',
    refused: '撤回贴纸未完成',
    failed: '撤回贴纸未完成，请稍后再试',
  });
}

// A gesture pill fills the gesture field and focuses it; nothing is sent.
function useV08Gesture(pill) {
  const input = $('v08TraceGestureInp');
  if (!input) return;
  input.value = pill.getAttribute('data-v08-gesture');
  input.focus();
}

function onV08LivingTracesClick(e) {
  const target = e.target.closest ? e.target : e.target.parentElement;
  if (!target || !target.closest('#homeLivingTracesStrip')) return;
  const tile = target.closest('[data-v08-lt-block]');
  if (tile) return toggleV08LivingTracesDrawer(tile.getAttribute('data-v08-lt-block'), tile, e);
  if (target.closest('#btnCloseLivingTracesDrawer')) return v08CloseStripDrawer(V08_LIVING_TRACES_DRAWER);
  const pill = target.closest('[data-v08-gesture]');
  if (pill) return useV08Gesture(pill);
  const button = target.closest('button');
  if (!button || button.disabled) return;
  if (button.id === 'btnV08LeavePartnerTrace') return leaveV08PartnerTrace(button);
  if (button.hasAttribute('data-v08-clear-trace')) clearV08PartnerTrace(button.getAttribute('data-v08-clear-trace'), button);
}

document.addEventListener('click', onV08LivingTracesClick);
callPage('registerHomeDrawerLoader', [V08_LIVING_TRACES_DRAWER], loadV08LivingTraces);

window.loadV08LivingTraces = loadV08LivingTraces;
