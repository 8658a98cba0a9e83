// ---- the v0.3 strip's tile and drawer C, drawn from all three town documents and the slow
// letters: the reality bridge (outside facts, the companion's deliveries to the user, its quiet
// hours), the clock's idle moment and drying clothes, the slow-letter inbox, and the neighbours
// with their encounters and the habits the companion picked up from them ----

const V03W_CLAIMS_SHOWN = 4;
const V03W_DELIVERIES_SHOWN = 3;
const V03W_LETTERS_SHOWN = 4;
const V03W_NEIGHBOURS_SHOWN = 6;
const V03W_TOWN_TAIL_SHOWN = 3;
const V03W_ACKED_STATUS = ['ACKED', 'READ'];

// A member that says something happened: anything but missing, null, false or an empty text.
function v03wPresent(value) {
  return value !== undefined && value !== null && value !== false && value !== '';
}

// The first of lists found under keys in the first source that has one with entries.
function v03wFromSources(sources, keys) {
  for (const source of sources) {
    const list = v03wFirstList(source, keys);
    if (list.length) return list;
  }
  return [];
}

function v03wTownView(docs) {
  const bridge = memberRecord(docs.ecology, 'reality_bridge');
  const gate = memberRecord(bridge, 'outbound_gate');
  const people = [memberRecord(docs.embodied, 'npc_ecology'), memberRecord(docs.embodied, 'town_npcs')];
  const idle = memberRecord(docs.clock, 'meaningless_idle');
  const records = v03wObjects(gate.outbound_records);
  return {
    bridge,
    gate,
    claims: v03wFirstList(bridge, ['external_claims', 'active_claims']),
    deliveries: records.length ? records : v03wObjects(bridge.recent_deliveries),
    neighbours: v03wFromSources(people, ['npcs', 'acquaintances']),
    encounters: v03wFromSources(people, ['active_facts', 'recent_encounters']),
    habits: v03wFirstList(memberRecord(docs.embodied, 'style_migration'), ['items', 'traces']),
    idle: idle.active === true ? idle : null,
    drying: v03wObjects(memberRecord(docs.clock, 'slow_variables').outerwear_drying),
    clockOn: !!docs.clock,
  };
}

// ---- the quota inputs ----

// The first of keys whose member is a number or a text that is not blank, as text.
function v03wSetting(record, keys) {
  const value = v03wMember(record, keys, (v) => Number.isFinite(v) || !v03wBlank(v));
  return value === undefined ? '' : String(value).trim();
}

// Fills the quota inputs from the day service's policy, unless the user has changed them and
// the load is not forced.
function fillV03Quota(view, force) {
  if (!force && _v03QuotaDirty) return;
  const { bridge, gate } = view;
  const policy = isRecord(gate.policy) ? gate.policy : memberRecord(bridge, 'outbound_policy');
  const start = v03wText(policy, ['quiet_hours_start', 'quiet_start_hhmm']) || v03wText(gate, ['quiet_hours_start', 'quiet_start']);
  const end = v03wText(policy, ['quiet_hours_end', 'quiet_end_hhmm']) || v03wText(gate, ['quiet_hours_end', 'quiet_end']);
  const limit = v03wSetting(policy, ['daily_max_messages', 'daily_limit']) || v03wSetting(gate, ['daily_max_messages', 'daily_limit']);
  if (start && $('v03QuietStart')) $('v03QuietStart').value = start.slice(0, 5);
  if (end && $('v03QuietEnd')) $('v03QuietEnd').value = end.slice(0, 5);
  const select = $('v03DailyOutboundLimit');
  if (limit && select && [...select.options].some((o) => o.value === limit)) select.value = limit;
  _v03QuotaDirty = false;
}

// ---- the reality bridge and the clock ----

function v03wTheme(view, embodied) {
  const theme = v03wText(view.bridge, ['world_theme_label', 'world_theme']) || v03wText(embodied, ['world_theme_label', 'world_theme']);
  return !theme || v03wCodeLike(theme) ? '日常街巷' : theme;
}

function v03wBridgeFlag(view, key) {
  return view.bridge[key] === true || view.gate[key] === true;
}

function v03wClaimCategory(claim) {
  const category = v03wText(claim, ['category']);
  if (category.toLowerCase() === 'external_link') return V03_FACT_CAT_CN.shared_link;
  return v03wLabel(V03_FACT_CAT_CN, category, '现实线索') || '现实线索';
}

function v03wDeliveryRow(delivery) {
  const status = v03wText(delivery, ['status']).toUpperCase();
  const acked = delivery.acked === true || v03wPresent(delivery.read_at) || v03wPresent(delivery.ack_at)
    || V03W_ACKED_STATUS.includes(status) || v03wText(delivery, ['epistemic_state']).toLowerCase() === 'partner_read_acked';
  const id = v03wText(delivery, ['outbound_id', 'delivery_id', 'id']);
  return v03wRow('', acked ? v03wTag('已读', 'ok') : '',
    ['主动带话：' + (v03wText(delivery, ['text', 'summary', 'preview', 'title']) || '日常问候')],
    !acked && id ? v03wButton('确认收到', { 'v03-ack': id }) : '');
}

function v03wClaimRows(view) {
  const p = v03wPron();
  const rows = [];
  if (view.idle) {
    const label = v03wText(view.idle, ['label', 'idle_kind']);
    rows.push(v03wRow('', v03wTag('发呆放空'),
      [p + '此刻正安静放空：' + (!label || v03wCodeLike(label) ? '看着窗外发呆' : label) + '（不用每分钟都忙正事）']));
  }
  for (const item of view.drying.slice(0, 2)) {
    const dry = v03wText(item, ['current_state']).toLowerCase() === 'dry';
    rows.push(v03wRow('', v03wTag('衣物晾晒'), [(v03wText(item, ['label']) || '淋湿外套') + '：' + (dry ? '已自然风干' : '自然风干中')]));
  }
  for (const claim of v03wLatest(view.claims, V03W_CLAIMS_SHOWN)) {
    rows.push(v03wRow('', v03wTag(v03wClaimCategory(claim)), [v03wText(claim, ['summary', 'text'])]));
  }
  rows.push(...v03wLatest(view.deliveries, V03W_DELIVERIES_SHOWN).map(v03wDeliveryRow));
  return rows.length ? rows.join('') : v03wMutedRow('今天还没有登记天气、节气或外发带话，随时可以在上方顺手告诉' + p + '。');
}

// ---- the slow letters ----

// The letters: the bridge's, else the window keepsakes'. The count in transit is the keepsakes'
// own count when it gives one. A letter that has not arrived is not listed as one that has.
function v03wLetters(view, keepsake) {
  const kept = memberRecord(keepsake, 'letters');
  let list = v03wFirstList(view.bridge, ['slow_letters', 'letters']);
  if (!list.length) list = v03wFirstList(kept, ['items', 'delivered', 'letters']);
  const travelling = (letter) => v03wText(letter, ['status']).toLowerCase() === 'in_transit';
  const keptCount = v03wNumber(kept, ['in_transit_count']);
  return {
    inTransit: keptCount !== null ? keptCount : list.filter(travelling).length,
    arrived: list.filter((letter) => !travelling(letter) && letter.delivered !== false).slice(0, V03W_LETTERS_SHOWN),
  };
}

function v03wPostmark(letter) {
  const postmark = letter.postmark;
  if (typeof postmark === 'string' && postmark.trim()) return postmark.trim();
  const delivered = v03wText(letter, ['delivered_at', 'arrived_at']) || v03wText(postmark, ['delivered_at']);
  return delivered ? hhmm(delivered) : '已寄达';
}

function v03wLetterRows(letters) {
  const rows = [];
  if (letters.inTransit > 0) {
    rows.push(v03wRow('', v03wTag('邮路在途', 'warn'), ['还有 ' + letters.inTransit + ' 封慢信正在路上慢慢寄来，到点拆封前内容严格保密。']));
  }
  for (const letter of letters.arrived) {
    rows.push(v03wRow(v03wText(letter, ['title', 'subject']) || '寄达的慢信', v03wTag(v03wPostmark(letter)),
      [v03wText(letter, ['body', 'content', 'text', 'summary'])]));
  }
  return rows.length ? rows.join('')
    : v03wMutedRow('慢信信箱目前空空的；在「窗景与纪念盒」里投递慢信寄达后，就能在这里静静展信阅读。');
}

// ---- the neighbours ----

// A neighbour's place id as a town place, else a room of the home, else a place of the quarter.
function v03wTownPlace(id) {
  const room = v03wLookup(V03_ROOM_PLACE_CN, id);
  const named = v04PlaceName(id, room || undefined);
  return typeof named === 'string' && named ? named : room || '街区地点';
}

function v03wNeighbourRow(npc) {
  const place = v03wText(npc, ['place_label', 'shop', 'shop_name', 'occupation', 'role']) || v03wText(npc, ['location']);
  const task = v03wText(npc, ['own_ongoing_task', 'current_status_note', 'current_activity', 'task']);
  const known = [v03wLabel(V03_NPC_FAM_CN, v03wText(npc, ['familiarity']), ''),
    v03wLabel(V03_NPC_LIFECYCLE_CN, v03wText(npc, ['lifecycle_stage']), '')].filter(Boolean);
  let standing = known.join(' · ');
  if (!standing && typeof npc.reachable_now === 'boolean') standing = npc.reachable_now ? '在店里' : '暂不在店';
  return v03wRow(v03wText(npc, ['label', 'name', 'display_name']) || '邻里熟人',
    v03wTag(place && v03wCodeLike(place) ? v03wTownPlace(place) : place) + v03wTag(standing, 'ok'),
    [task ? '正忙着：' + v03wActivity(task) : '']);
}

function v03wNeighbourRows(view) {
  const rows = view.neighbours.slice(0, V03W_NEIGHBOURS_SHOWN).map(v03wNeighbourRow);
  for (const fact of v03wLatest(view.encounters, V03W_TOWN_TAIL_SHOWN)) {
    rows.push(v03wRow('', '', ['最近偶遇：' + (v03wText(fact, ['summary', 'npc_quote', 'note']) || '街角打了个照面')]));
  }
  for (const habit of v03wLatest(view.habits, V03W_TOWN_TAIL_SHOWN)) {
    rows.push(v03wRow('', '', ['自然沾染的个人习惯：'
      + (v03wText(habit, ['title', 'public_summary', 'phrase', 'summary', 'label']) || '日常风格印记')]));
  }
  return rows.length ? rows.join('') : v03wMutedRow('最近镇上安安静静，还没有新的街坊偶遇或口癖印记。');
}

// ---- the tile and the drawer ----

function renderV03TownTile(view, theme) {
  setText('homeV03TownBridgeMain', theme + ' · 街坊 ' + view.neighbours.length + ' 位');
  let lead = '';
  if (view.idle) lead = '此刻正安静发呆放空 · ';
  else if (view.claims.length) lead = '今日现实线索 ' + view.claims.length + ' 条 · ';
  setText('homeV03TownBridgeSub', lead + (view.encounters.length ? '近期偶遇 ' + view.encounters.length + ' 次' : '免打扰守护 · 日记独立保密'));
}

function renderV03TownOffline() {
  setText('homeV03TownBridgeMain', '街坊日常 · 节气天气桥');
  setText('homeV03TownBridgeSub', '日常服务就绪后同步邻里偶遇与节气现实桥');
  setText('v03RealityBridgeLine', '日常后台未连接 · 外发免打扰与私人日记隔离默认开启');
  setHTML('v03RealityClaimsList', v03wMutedRow('可在上方同步今天的天气或节气，后台就绪后会自动收进温和现实桥。'));
  setHTML('v03SlowLetterInboxList', v03wMutedRow('日常后台连接后展示寄达的慢信。'));
  setHTML('v03TownNpcsList', v03wMutedRow('日常后台连接后展示镇上熟人偶遇与自然养成的说话小习惯。'));
}

// Draws tile and drawer C from whichever town documents are supported; placeholders when none
// is. forceFill refills the quota inputs even when the user has changed them.
function renderV03Town(docs, forceFill) {
  if (!docs.ecology && !docs.embodied && !docs.clock) {
    renderV03TownOffline();
    return;
  }
  const view = v03wTownView(docs);
  const theme = v03wTheme(view, docs.embodied);
  fillV03Quota(view, forceFill);
  renderV03TownTile(view, theme);
  const outbound = v03wBridgeFlag(view, 'proactive_paused_by_backoff') ? '未读安静等待中'
    : v03wBridgeFlag(view, 'quiet_hours_active_now') ? '深夜免打扰中' : '温和限频开启';
  setText('v03RealityBridgeLine', '小镇风貌：' + theme + ' · 主动消息状态：' + outbound
    + (view.clockOn ? ' · 室内日常随时间自然流转' : '') + ' · ' + v03wPron() + '的私人日记严格保密');
  setHTML('v03RealityClaimsList', v03wClaimRows(view));
  setHTML('v03SlowLetterInboxList', v03wLetterRows(v03wLetters(view, docs.keepsake)));
  setHTML('v03TownNpcsList', v03wNeighbourRows(view));
}
