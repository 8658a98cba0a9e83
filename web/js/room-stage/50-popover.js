// The spot popover: the selected corner's title, tag, description, meta rows, inline form and
// buttons (each corner's view is in a file of its own), ending with the provenance block. Every
// render works the view out, and draws it only when its markup changed; what the user is typing in
// a form, and a result card shown inline, survive a redraw of the same corner. A form's buttons
// read its fields when clicked (inlineField), since a kept popover keeps its first fields.

const SPOT_VIEWS = Object.create(null);
let popoverSpotDrawn = '';
let popoverMarkupDrawn = '';

function metaRow(label, value, extra) {
  const row = textElement('div', 'v05-pop-meta-row');
  row.append(textElement('span', 'v05-pop-meta-label', label));
  if (value != null && value !== '') row.append(textElement('span', 'v05-pop-meta-value', value));
  if (extra) row.append(extra);
  return row;
}

function inlineInput(id, maxLength, placeholder) {
  const input = textElement('input', 'v05-pop-input');
  input.id = id;
  input.type = 'text';
  input.maxLength = maxLength;
  input.placeholder = placeholder;
  input.autocomplete = 'off';
  return input;
}

// A field of the inline form as drawn now.
function inlineField(id) {
  return $(id) || { value: '' };
}

function inlineSelect(id, options) {
  const select = textElement('select', 'v05-pop-select');
  select.id = id;
  for (const [value, label] of options) {
    const option = textElement('option', '', label);
    option.value = value;
    select.append(option);
  }
  return select;
}

// Shows a result card in the inline area until another corner is drawn.
function showInlineResult(node) {
  const area = $('v05PopInlineArea');
  if (!area) return;
  area.querySelectorAll('.v05-pop-result').forEach((old) => old.remove());
  node.classList.add('v05-pop-result');
  area.append(node);
}

function keptInlineState(area, sameSpot) {
  if (!area || !sameSpot) return { values: new Map(), focused: '', results: [] };
  const values = new Map();
  for (const field of area.querySelectorAll('input[id], select[id]')) values.set(field.id, field.value);
  const active = document.activeElement;
  return { values, focused: active && area.contains(active) ? active.id : '', results: [...area.querySelectorAll('.v05-pop-result')] };
}

function restoreInlineState(area, kept) {
  for (const [id, value] of kept.values) {
    const field = area.querySelector('#' + CSS.escape(id));
    if (!field || (field.tagName === 'SELECT' && ![...field.options].some((o) => o.value === value))) continue;
    field.value = value;
  }
  area.append(...kept.results);
  if (kept.focused) {
    const field = area.querySelector('#' + CSS.escape(kept.focused));
    if (field) field.focus();
  }
}

// The markup a view draws, with its corner: equal markup draws the same popover.
function viewMarkup(spot, view, provenance) {
  const markup = (nodes) => (nodes || []).map((node) => node.outerHTML).join('');
  return JSON.stringify([spot, view.title, view.tag, view.desc, markup(view.meta), markup(view.inline),
    markup(view.actions), provenance.outerHTML]);
}

// The buttons a view drew (or would draw) in its meta rows, inline area and actions, in order;
// a result card shown inline is not part of the view.
function viewButtons(groups) {
  return groups.flatMap((nodes) => nodes.flatMap((node) => [
    ...(node.matches('button') ? [node] : []),
    ...node.querySelectorAll('button'),
  ]).filter((button) => !button.closest('.v05-pop-result')));
}

function renderSpotPopover() {
  const title = $('v05PopTitle');
  const desc = $('v05PopDesc');
  const actions = $('v05PopActions');
  if (!title || !desc || !actions) return;
  const spot = SPOT_VIEWS[room.spot] ? room.spot : 'cushion';
  const meta = $('v05PopMetaList');
  const area = $('v05PopInlineArea');
  const view = SPOT_VIEWS[spot]();
  const provenance = provenanceBlock(spot);
  const markup = viewMarkup(spot, view, provenance);
  // The poll draws the same corner from the same data most of the time: the popover stays as it
  // is (no repaint, the user's typing and focus untouched), and its buttons act on the new data.
  const drawnGroups = [meta, area, actions].map((node) => (node ? [...node.children] : []));
  const freshGroups = [meta ? view.meta || [] : [], area ? view.inline || [] : [], [...view.actions, provenance]];
  if (markup === popoverMarkupDrawn && handOverActions(viewButtons(drawnGroups), viewButtons(freshGroups))) return;
  const kept = keptInlineState(area, popoverSpotDrawn === spot);
  popoverSpotDrawn = spot;
  popoverMarkupDrawn = markup;
  setText(title, view.title);
  setText('v05PopTag', view.tag);
  setText(desc, view.desc);
  if (meta) meta.replaceChildren(...(view.meta || []));
  if (area) {
    area.replaceChildren(...(view.inline || []));
    restoreInlineState(area, kept);
  }
  actions.replaceChildren(...view.actions, provenance);
}

// ---- the provenance block: what, from where, where now, who may move it, latest change ----

const SPOT_KEYWORDS = {
  desk: ['desk', 'table', 'cup', 'tea', 'book', 'manuscript', 'lamp', '书桌', '桌', '茶', '手稿', '书'],
  bed: ['bed', 'window', 'east_window', 'plant', 'pillow', 'nightstand', '床', '窗', '盆栽', '枕'],
  kitchen: ['kitchen', 'fridge', 'counter', 'kettle', 'bowl', 'food', 'drink', '餐厨', '冰箱', '灶', '饮'],
  entrance: ['entrance', 'door', 'coat', 'rack', 'parcel', 'key', '玄关', '门', '挂衣', '包裹'],
  wardrobe: ['wardrobe', 'shelf', 'closet', 'blanket', 'cloth', '衣柜', '置物', '盖毯', '衣'],
  cushion: ['cushion', 'mat', 'seat', 'chair', 'sofa', 'warm', '坐垫', '座垫', '椅', '毯'],
};

function spotDefaultWhat(spot) {
  return {
    desk: '双人书桌台面与手边茶点、手稿',
    bed: '东窗台、窗边盆栽与卧榻床头',
    kitchen: '小餐厨台面与冷藏格存粮',
    entrance: '玄关门牌、挂衣架与包裹角',
    wardrobe: '衣柜换季软装与共享置物架',
    cushion: companionName() + ' 的在场座垫角与日常照应小物',
  }[spot] || '';
}

function joinedFields(entry, keys) {
  const item = recordOf(entry);
  return keys.map((k) => (typeof item[k] === 'string' || typeof item[k] === 'number' ? String(item[k]) : ''))
    .filter(Boolean).join(' ').toLowerCase();
}

function matchesSpot(entry, keys, spot) {
  const joined = joinedFields(entry, keys);
  return SPOT_KEYWORDS[spot].some((word) => joined.includes(word));
}

const objectLabel = (o) => codeWord(firstString(o, ['object_id']), {}, { label: firstString(o, ['label_cn', 'name']), fallback: '日常小物' });

function roomObjects() {
  const traces = surface('living_traces');
  const reachable = listOf(traces.reachable_objects);
  return (reachable.length ? reachable : listOf(recordOf(traces.matter_space).objects)).filter(isRecord);
}

function provenanceFacts(spot) {
  const online = isOnline();
  const name = companionName();
  const traces = surface('living_traces');
  const matter = recordOf(traces.matter_space);
  const spotData = hotspot(spot);
  const matched = roomObjects().filter((o) => matchesSpot(o, ['zone_id', 'spot_id', 'object_id', 'id', 'label_cn', 'name', 'zone_label_cn'], spot));
  const primary = matched[0] || null;
  const activeTraces = listOf(traces.active_traces).filter(isRecord);
  const spotTraces = spot === 'entrance' ? activeTraces
    : activeTraces.filter((t) => matchesSpot(t, ['object_id', 'object_label_cn', 'zone_id', 'spot_id'], spot));
  const events = listOf(matter.recent_events).length ? listOf(matter.recent_events) : listOf(traces.recent_moves);
  const moves = events.filter(isRecord)
    .filter((m) => matchesSpot(m, ['object_id', 'object_label_cn', 'zone_id', 'target_zone_id', 'summary_cn'], spot));
  const plants = listOf(recordOf(surface('home_window')).plants);
  const desk = recordOf(surface('desk_presence').desk);
  const workTitle = firstString(desk.current_work, ['title']) || firstString(desk.bound_work, ['title']);
  const readingTitle = firstString(desk.reading, ['title']) || stringText(hotspot('desk').reading_title);

  let what = stringText(spotData.label) || spotDefaultWhat(spot) || '房间角落陈设';
  const labels = (n) => matched.slice(0, n).map(objectLabel).filter(Boolean).join('、');
  if (spot === 'desk') {
    const pieces = [workTitle && '手稿' + bookTitle(workTitle), readingTitle && '共读' + bookTitle(readingTitle), labels(2)].filter(Boolean);
    if (pieces.length) what = pieces.join(' · ');
  } else if (spot === 'bed') {
    if (plants.length) {
      what = '窗边盆栽（' + plants.slice(0, 2).map((p) => firstString(p, ['name']) || '盆栽').join('、') + '）与东窗床头';
    } else if (labels(2)) {
      what = labels(2);
    }
  } else if (labels(3)) {
    what = labels(3);
  }

  let from = online ? '房间原有陈设或日常随手带回（以本地台账为准）' : '未连接生活后台，暂无法核实来处';
  if (primary) {
    const side = (firstString(primary, ['brought_by']) || firstString(primary, ['author_side'])).toLowerCase();
    from = firstString(primary, ['provenance_cn', 'origin_cn', 'source_cn', 'acquired_from'])
      || (side === 'partner' ? '你带进屋放下的日常物件' : side === 'subject' ? name + ' 自己收进屋里摆放的物件' : from);
  } else if (spot === 'bed' && plants.length) {
    from = '窗台日常养护记录中的在册盆栽';
  } else if (spot === 'desk' && (workTitle || readingTitle)) {
    from = '本地创作手稿与共读台账实录';
  }

  const placeLabel = stringText(stagePart('location').place_label);
  const where = (online && placeLabel ? placeLabel + ' · ' : '')
    + (primary && (firstString(primary, ['zone_label_cn']) || firstString(primary, ['zone_id']))
      ? zoneLabel({ label_cn: firstString(primary, ['zone_label_cn']), zone_id: firstString(primary, ['zone_id']) }, '当前角落')
      : stringText(spotData.label) || spotDefaultWhat(spot) || '当前角落');

  let who = '双方共用的共享区，轻拿轻放并留痕';
  if (spot === 'wardrobe') who = '共享置物架双方可理；私人抽屉仅 ' + name + ' 本人可见可动';
  else if (spot === 'cushion') who = '体态由 ' + name + ' 自主决定；坐垫与温热照应可由双方顺手摆放';
  else if (primary) {
    const visibility = firstString(primary, ['visibility']).toLowerCase();
    if (visibility === 'private' || visibility === 'subject_only') who = '仅 ' + name + ' 本人可整理';
    else if (firstString(primary, ['movable_by_cn', 'access_cn'])) who = firstString(primary, ['movable_by_cn', 'access_cn']);
  }

  let latest = '暂无近期搬动记录';
  if (!online) latest = '暂无近期搬动记录（离线待同步）';
  else if (spotTraces.length) {
    const t = spotTraces[0];
    latest = codeWord(firstString(t, ['object_id']), {}, { label: firstString(t, ['object_label_cn']), fallback: '物件' }) + '：'
      + (firstString(t, ['state_sticker_cn', 'gesture_cn']) || '留下痕迹');
  } else if (moves.length) {
    const m = moves[0];
    latest = firstString(m, ['summary_cn', 'note_cn']) || (firstString(m, ['object_label_cn']) || '物件') + '发生位置调整';
  }
  return [['是什么：', what], ['从哪来：', from], ['现在放哪儿：', where], ['谁能动：', who], ['最近真实变动：', latest]];
}

function provenanceBlock(spot) {
  const block = textElement('div', 'v05-provenance');
  const head = textElement('div', 'v05-provenance-head');
  head.append(textElement('b', '', '物品与角落档案（5 项核实）'), textElement('span', 'v05-provenance-note', isOnline() ? '按本地实录核对' : '离线留白'));
  block.append(head);
  for (const [label, value] of provenanceFacts(spot)) block.append(metaRow(label, value));
  return block;
}
