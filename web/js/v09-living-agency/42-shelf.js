// The second card: the corner shops' shelf with its restock tools and feedback, the forms for an
// appointment and a reservation, the seasonal events, the venue notices and the commitments
// between the companion, the user and the neighbours.

const MAX_ITEMS = 6;
const MAX_EVENTS = 3;
const MAX_NOTICES = 4;
const MAX_COMMITMENTS = 6;
const MODEL_LOADING_TEXT = '正在让外接模型结合当季风物构思新货，请稍候...';

function storePairs(ids, worldData) {
  return ids.map((id) => [id, venueLabel(id, worldData)]);
}

function drawShelfTools(snap) {
  const busy = !!state.busy;
  const configured = modelConfigured(snap);
  return '<div class="v09-shelf-tools">'
    + selectField('store', storePairs(STORE_IDS, snap.worldData), '小店', busy)
    + actButton(state.busy === 'restock_offline' ? '离线刷新中...' : '刷新上新（离线免费）', 'restock', { data: { mode: 'offline' }, disabled: busy })
    + actButton(state.busy === 'restock_llm' ? '正在让外接模型想新货...' : 'AI 脑洞上新', 'restock', {
      data: { mode: 'llm' }, disabled: busy, primary: configured,
      title: configured ? '调用已配置的外接大模型结合当季风物构思新货' : '尚未配置外接大模型，点击查看配置指引',
    })
    + '</div>';
}

function drawFeedback() {
  if (state.busy === 'restock_llm') return '<div class="v09-feedback v09-tone-accent" role="status">' + esc(MODEL_LOADING_TEXT) + '</div>';
  const feedback = state.feedback;
  if (!feedback) return '';
  return '<div class="v09-feedback v09-tone-' + esc(feedback.tone) + '" role="status"><span data-la-part="feedback">' + esc(feedback.text) + '</span>'
    + (feedback.settings ? actButton('去模型与通道设置', 'settings') : '')
    + actButton('收起提示', 'dismiss-feedback') + '</div>';
}

function drawAppointmentForm(snap) {
  return '<div class="v09-form" data-la-form="new_appointment">'
    + '<div class="v09-form-row">' + selectField('appt.venue', storePairs(APPOINTMENT_VENUES, snap.worldData), '地点')
    + selectField('appt.preset', TIME_PRESETS, '时间') + '</div>'
    + textField('appt.title', 100, '这次碰面或计划的主题', { label: '主题' })
    + checkField('appt.weather', '遇雨自动提醒或转室内')
    + '<div class="v09-form-actions">' + actButton('记下约定', 'appointment', { primary: true, disabled: !!state.busy }) + '</div></div>';
}

function drawReserveForm(snap) {
  return '<div class="v09-form" data-la-form="custom_reserve">'
    + selectField('reserve.venue', storePairs(STORE_IDS, snap.worldData), '小店')
    + textField('reserve.title', 100, '想请店家留存的书名或物品', { label: '书名或物品' })
    + '<div class="v09-form-actions">' + actButton('请店家留一份', 'reserve-custom', { primary: true, disabled: !!state.busy }) + '</div></div>';
}

function drawItem(item, index, worldData) {
  const remaining = firstCount(item, 'remaining_count', 'remaining_stock', 'stock');
  const initial = firstCount(item, 'initial_count', 'initial_stock');
  const stock = remaining != null && remaining <= 0 ? badge('已售罄', 'neutral')
    : remaining != null ? badge('余 ' + remaining + (initial > 0 ? ' / ' + initial : '') + ' 件', 'green') : '';
  const template = firstString(item, ['template_id', 'template_kind', 'template']);
  const price = finiteOrNull(item.price_jpy);
  const store = firstString(item, ['store_id', 'venue_id']);
  const meta = [venueLabel(store, worldData), price > 0 ? price + ' 日元' : ''].filter(Boolean).join(' · ');
  const description = firstString(item, ['description_cn', 'description']);
  return '<div class="v09-item v09-shelf-item"><div class="v09-item-title">' + esc(textOf(item) || '街角上新小物') + '</div>'
    + '<div class="v09-badges">' + stock
    + (stringText(item.source_kind).toLowerCase().includes('llm') ? badge('AI 脑洞', 'accent') : '')
    + (template ? badge(ITEM_TEMPLATES[template] || template, 'neutral') : '')
    + (isRecord(item.reusable_container_spec) ? badge('空盒可留用', 'green') : '') + '</div>'
    + (meta ? line(meta, 'v09-sub') : '') + (description ? line(description, 'v09-sub') : '')
    + actButton('请店家留一份', 'reserve-item', { data: { item: index }, disabled: !!state.busy })
    + '</div>';
}

function drawEvents(events, worldData) {
  if (!events.length) return '';
  const rows = events.slice(0, MAX_EVENTS).map((event) => {
    const template = firstString(event, ['template_id', 'template_kind', 'template']);
    const parts = [template ? EVENT_TEMPLATES[template] || template : '', venueLabel(firstString(event, ['venue_id', 'store_id']), worldData),
      firstString(event, ['description_cn', 'description'])].filter(Boolean);
    return '<div class="v09-item"><div class="v09-item-title">' + esc(textOf(event) || '街角小活动') + '</div>'
      + (parts.length ? line(parts.join(' · '), 'v09-sub') : '') + '</div>';
  }).join('');
  return block('当季小活动', rows);
}

function activeNotices(worldData) {
  return objects(worldData.venue_notices).filter((n) => n.is_active !== false);
}

function drawNotices(snap) {
  const notices = activeNotices(snap.worldData);
  const rows = notices.slice(-MAX_NOTICES).reverse().map((notice) => {
    const kind = upper(firstString(notice, ['notice_kind', 'kind']));
    const meta = [NOTICE_KINDS[kind] || '门牌告示', venueLabel(notice.venue_id, snap.worldData),
      localTime(firstString(notice, ['posted_at', 'created_at', 'updated_at', 'at']))].filter(Boolean).join(' · ');
    return '<div class="v09-item v09-notice">' + line(meta, 'v09-sub') + line(textOf(notice)) + '</div>';
  }).join('');
  return block('门牌与天气告示（' + notices.length + '）', rows
    || emptyLine(emptyText(snap, snap.worldOk, 'WORLD_COMMITMENTS_UNAVAILABLE', '街角各家店铺门牌如常，暂无临时雨天停摆或特别告示。')));
}

const commitmentStatus = (entry) => upper(firstString(entry, ['state', 'status'])) || 'ORDERED';
const isOpenCommitment = (entry) => !TERMINAL_COMMITMENT_STATUS.has(commitmentStatus(entry));

function npcName(entry, worldData) {
  const direct = firstString(entry, ['npc_name_cn']);
  if (direct) return direct;
  const id = stringText(entry.npc_id);
  const npc = id ? objects(worldData.npcs).find((n) => stringText(n.npc_id) === id) : null;
  return npc ? firstString(npc, ['name_cn', 'display_name_cn', 'name']) : '';
}

function initiatorLabel(entry, neighbour) {
  const side = firstString(entry, ['initiator', 'initiated_by', 'proposed_by']).toLowerCase();
  if (side === 'subject') return companionName();
  if (side === 'partner') return '我';
  if (side === 'npc') return neighbour || '街坊';
  return '';
}

function drawCommitment(entry, worldData) {
  const kind = upper(entry.kind);
  const [statusLabel, tone] = tonedLabel(COMMITMENT_STATUS, commitmentStatus(entry));
  const neighbour = npcName(entry, worldData);
  const initiator = initiatorLabel(entry, neighbour);
  const when = localTime(firstString(entry, ['next_due_at', 'arrival_due_at', 'window_start_at', 'hold_until_at']));
  const meta = [venueLabel(entry.venue_id, worldData), neighbour, initiator ? '发起：' + initiator : '', when ? '时间：' + when : '']
    .filter(Boolean).join(' · ');
  const history = listOf(entry.history);
  const lastNote = history.length ? textOf(history[history.length - 1]) : '';
  return '<div class="v09-item v09-commitment"><div class="v09-item-title">' + esc(firstString(entry, ['title_cn', 'item_name_cn']) || '未完约定') + '</div>'
    + '<div class="v09-badges">' + badge(COMMITMENT_KINDS[kind] || stringText(entry.kind) || '约定', 'neutral') + badge(statusLabel, tone) + '</div>'
    + (meta ? line(meta, 'v09-sub') : '') + (lastNote ? line(lastNote, 'v09-note') : '') + '</div>';
}

function drawCommitments(snap) {
  const list = objects(snap.worldData.commitments);
  const open = (e) => (isOpenCommitment(e) ? 0 : 1);
  const rows = list.slice().sort((a, b) => open(a) - open(b) || byNewest(a, b)).slice(0, MAX_COMMITMENTS)
    .map((e) => drawCommitment(e, snap.worldData)).join('');
  return block('街坊未完约定（' + list.length + '）', rows
    || emptyLine(emptyText(snap, snap.worldOk, 'WORLD_COMMITMENTS_UNAVAILABLE', '眼下没有未完的约定；可以「约个碰面/计划」或「请店家留一份」。')));
}

function drawShelfCard(snap) {
  const world = snap.worldData;
  const catalog = recordOf(world.dynamic_catalog);
  const items = objects(catalog.items).slice(0, MAX_ITEMS);
  state.shownItems = items;
  const forms = (state.openForm === 'new_appointment' ? drawAppointmentForm(snap) : '')
    + (state.openForm === 'custom_reserve' ? drawReserveForm(snap) : '');
  const itemRows = items.map((item, i) => drawItem(item, i, world)).join('')
    || emptyLine(emptyText(snap, snap.worldOk, 'WORLD_COMMITMENTS_UNAVAILABLE', '货架暂时空着；可以点「刷新上新（离线免费）」请小店按当季风物摆出新货。'));
  const tools = actButton('约个碰面/计划', 'toggle-form', { data: { form: 'new_appointment' }, on: state.openForm === 'new_appointment' })
    + actButton('请店家留一份', 'toggle-form', { data: { form: 'custom_reserve' }, on: state.openForm === 'custom_reserve' });
  return card(CARD_IDS.shelf, '街角上新货架 · 街坊未完约定与门牌动态', tools,
    drawShelfTools(snap) + drawFeedback() + forms
    + block('街角动态货架（' + objects(catalog.items).length + '）', '<div class="v09-shelf-grid">' + itemRows + '</div>')
    + drawEvents(objects(catalog.events), world)
    + drawNotices(snap)
    + drawCommitments(snap));
}
