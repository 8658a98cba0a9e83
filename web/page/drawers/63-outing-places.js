// ---- the outing row of the home page: the riverside bench and the bookshop window, the walks
// and the festival market, the small gallery and the book of new-place blueprints, from
// /api/v07/outing-places. The drawer lists all three and takes the partner's window note, market
// tip and blueprints. ----

const OUTING_THROTTLE_MS = 3800;
const OUTING_ROUTE = '/api/v07/outing-places';
// The drawers that share the space below the rows with the outing drawer.
const OUTING_DRAWER_CLOSES = ['homeCurioTrioDrawer', 'homeHearthDrawer', 'homeWardrobePocketDrawer', 'homeLongtermDrawer'];
const OUTING_TILES = ['homeOutingBenchTile', 'homeOutingRoutesTile', 'homeOutingGalleryTile'];
const EXHIBIT_EXCERPT_CHARS = 180;

// When the outing places were last requested (0: the next load requests again).
let v07LastOutingPlacesAt = 0;
// The partner's own blueprint being edited ('' when the form adds a new one).
let editingPartnerBlueprintId = '';
// The active blueprints of the last read, by id (for "改图").
let outingBlueprintsById = new Map();

const ROUTE_PHOTO_CN = { available: '附随手拍照片', withheld: '照片暂未公开', none: '纯散步足迹' };

// record[key] when it is a list, else an empty list.
function memberList(record, key) {
  return listOf(recordOf(record)[key]);
}

// "HH:MM" of a time, '' when unreadable.
function hourMinute(value) {
  return townTime(value);
}

// ---- the bench and the bookshop window ----

function candidateNames(bench) {
  return memberList(bench, 'candidate_places').map((p) => (isRecord(p) ? memberText(p, 'name') || memberText(p, 'place_id') : trimmedText(p)))
    .filter(Boolean);
}

function benchRows(visits, candidates) {
  if (!visits.length) {
    return homeDrawerEmpty('目前还没有公开的长椅重访留痕'
      + (candidates.length ? '（当前世界长椅候选点：' + candidates.slice(0, 3).join('、') + '）' : '')
      + '。重访只留心情，不记打卡连击分。');
  }
  return visits.map((visit) => homeDrawerRow({
    title: memberText(visit, 'place_name') || memberText(visit, 'place_id') || '水岸长椅',
    text: memberText(visit, 'note') ? '「' + memberText(visit, 'note') + '」' : '',
    side: hourMinute(visit.visited_at),
  })).join('');
}

function windowRows(window) {
  const slots = memberList(window, 'featured_slots').filter(isRecord);
  if (!slots.length) return homeDrawerEmpty('今日书店橱窗正在换展…');
  const bookmarked = new Set(memberList(window, 'her_bookmarks').filter(isRecord).map((b) => memberText(b, 'book_code')).filter(Boolean));
  const note = memberRecord(window, 'partner_window_note');
  const noteSlot = Number(note.slot_index) || 0;
  return slots.map((slot, i) => {
    const index = Number.isInteger(slot.slot_index) ? slot.slot_index : i;
    const code = memberText(slot, 'book_code');
    const parts = [memberText(slot, 'window_line')];
    if (code && bookmarked.has(code)) parts.push(pron() + '公开收进了想读夹');
    return homeDrawerRow({
      title: '第 ' + (index + 1) + ' 格 · 《' + stripBookMarks(slot.title) + '》',
      pills: [{ text: '橱窗展书' }],
      text: parts.filter(Boolean).join(' · '),
      note: memberText(note, 'note') && index === noteSlot ? '你的橱窗短笺：「' + memberText(note, 'note') + '」' : '',
    });
  }).join('');
}

function renderBenchBookstore(doc) {
  const bench = memberRecord(doc, 'bench');
  const window = memberRecord(doc, 'bookstore_window');
  const visits = memberList(bench, 'visits').filter(isRecord);
  const candidates = candidateNames(bench);
  const firstBook = memberList(window, 'featured_slots').find((slot) => memberText(slot, 'title'));
  const note = memberRecord(window, 'partner_window_note');
  setText('homeOutingBenchMain', (visits.length ? '长椅公开 ' + visits.length + ' 次 · ' : '')
    + (firstBook ? '橱窗 《' + stripBookMarks(firstBook.title) + '》' : '橱窗 今日书单'));
  setText('homeOutingBenchSub', (candidates.length ? candidates.length + ' 处水岸/长椅点 · ' : '')
    + (memberText(note, 'note') ? '已留橱窗短笺' : '点此看今日 3 本橱窗展书并留短笺'));
  setText('homeOutingBookstoreBadge', (window.bookstore_in_world === true || doc.bookstore_in_world === true) ? '镇上有实体书店' : '每日轮换书单');
  setHTML('homeOutingBenchList', benchRows(visits, candidates));
  setHTML('homeOutingWindowList', windowRows(window));
  fillUnfocused('fOutingWindowSlot', String(Number(note.slot_index) || 0));
  fillUnfocused('fOutingWindowNote', memberText(note, 'note'));
}

// ---- the walks and the market ----

function walletText(market) {
  const balance = market.balance_jpy;
  return market.wallet_status === 'available' && balance != null && trimmedText(balance) !== ''
    ? trimmedText(balance) + ' 虚拟日元' : '零钱包待开启';
}

function routeRow(route) {
  const stops = memberList(route, 'stops').map((s) => (isRecord(s) ? memberText(s, 'name') : trimmedText(s))).filter(Boolean);
  const caption = memberText(route, 'caption');
  const photo = memberText(route, 'photo_status');
  return homeDrawerRow({
    title: memberText(route, 'title') || '散步路线',
    pills: [{ text: ROUTE_PHOTO_CN[photo] || '散步线' }],
    text: '途经：' + (stops.length ? stops.join(' → ') : '街区步道') + (caption ? ' · 「' + caption + '」' : ''),
  });
}

function stallRow(stall, wishes, tip) {
  const code = memberText(stall, 'stall_code');
  const wish = wishes.find((w) => memberText(w, 'stall_code') === code);
  const cap = wish ? memberText(wish, 'budget_cap_jpy') : '';
  const parts = [memberText(stall, 'scene') || memberText(stall, 'description')];
  let text = parts.filter(Boolean).join('');
  if (wish) text += cap ? ' · ' + pron() + '公开记下预算上限 ' + cap + ' 虚拟币' : ' · ' + pron() + '公开记进了心愿单';
  return homeDrawerRow({
    title: memberText(stall, 'title') || code,
    pills: [{ text: '参考 ' + (Number(stall.suggested_virtual_jpy) || 0) + ' 币' }],
    text,
    note: memberText(tip, 'tip') && memberText(tip, 'stall_code') === code ? '你的逛集贴士：「' + memberText(tip, 'tip') + '」' : '',
  });
}

function fillStallChoice(stalls, tip) {
  const select = $('fOutingMarketStall');
  if (!select) return;
  const keep = memberText(tip, 'stall_code') || select.value;
  const options = stalls.map((s) => [memberText(s, 'stall_code'), memberText(s, 'title') || memberText(s, 'stall_code')])
    .filter(([code]) => code);
  fillSelect(select, '选择摊位…', options, document.activeElement === select ? select.value : keep);
}

function renderRoutesMarket(doc) {
  const routes = memberList(doc, 'routes').filter(isRecord);
  const market = memberRecord(doc, 'festival_market');
  const stalls = memberList(market, 'stalls').filter(isRecord);
  const wishes = memberList(market, 'her_wishes').filter(isRecord);
  const tip = memberRecord(market, 'partner_market_tip');
  const wallet = walletText(market);
  setText('homeOutingRoutesMain', (routes.length ? routes.length + ' 条公开散步线 · ' : '') + '集市 ' + stalls.length + ' 摊');
  setText('homeOutingRoutesSub', '虚拟余额参考：' + wallet + (memberText(tip, 'tip') ? ' · 已留逛集贴士' : ' · 纯虚拟币不扣款'));
  setText('homeOutingWalletBadge', '参考余额：' + wallet);
  setHTML('homeOutingRoutesList', routes.length ? routes.map(routeRow).join('')
    : homeDrawerEmpty(pron() + '目前没有公开散步路线（默认私密保存，公开时也自动隐去底层相册编号）。'));
  setHTML('homeOutingMarketList', stalls.length ? stalls.map((s) => stallRow(s, wishes, tip)).join('') : homeDrawerEmpty('节日集市还没有开摊。'));
  fillStallChoice(stalls, tip);
  fillUnfocused('fOutingMarketTip', memberText(tip, 'tip'));
}

// ---- the gallery and the blueprints ----

function exhibitRow(exhibit) {
  const excerpt = memberText(exhibit, 'excerpt');
  if (exhibit.status !== 'available' || !excerpt) {
    return homeDrawerRow({ text: '有一格展位对应的版本尚未向你寄达或已归档，展签与正文自动保密扣留。',
      pills: [{ text: '保密展位' }], muted: true });
  }
  const number = memberText(exhibit, 'version_number');
  const caption = memberText(exhibit, 'wall_caption');
  return homeDrawerRow({
    title: (memberText(exhibit, 'title') || '展出作品') + (number ? ' v' + number : ''),
    pills: [{ text: '已寄达展品', cls: 'mine' }],
    note: caption ? '展签：「' + caption + '」' : '',
    text: charsUpTo(excerpt, EXHIBIT_EXCERPT_CHARS),
  });
}

function isPartnerBlueprint(card) {
  return memberText(card, 'author_side').toLowerCase() === 'partner';
}

function blueprintRow(card) {
  const mine = isPartnerBlueprint(card);
  const id = memberText(card, 'blueprint_id');
  return homeDrawerRow({
    title: memberText(card, 'title') || '新地点设想',
    pills: [{ text: mine ? '你画的草图' : pron() + '画的草图', cls: mine ? 'mine' : '' }, mine ? null : { text: pron() + '的署名' }],
    text: '草图：' + memberText(card, 'sketch_note'),
    note: '定义功能：' + memberText(card, 'intended_use'),
    actions: mine && id ? [{ label: '改图', cls: 'ghost', data: { 'blueprint-edit': id } },
      { label: '收起', cls: 'ghost', data: { 'blueprint-archive': id } }] : [],
  });
}

function activeBlueprints(doc) {
  return memberList(memberRecord(doc, 'place_blueprints'), 'cards').filter((c) => isRecord(c) && memberText(c, 'status').toUpperCase() === 'ACTIVE');
}

function renderGalleryBlueprint(doc) {
  const gallery = memberRecord(doc, 'gallery');
  const exhibits = memberList(gallery, 'exhibits').filter(isRecord);
  const cards = activeBlueprints(doc);
  outingBlueprintsById = new Map(cards.map((c) => [memberText(c, 'blueprint_id'), c]));
  setText('homeOutingGalleryMain', '小展 ' + (Number(gallery.available_count) || 0) + ' 件 · 新地点草图 ' + cards.length + ' 张');
  setText('homeOutingGallerySub', '点此逛寄达作品小展廊，或一起画新地点草图并定用途');
  setHTML('homeOutingGalleryList', exhibits.length ? exhibits.map(exhibitRow).join('')
    : homeDrawerEmpty('小展廊目前空着；' + pron() + '把满意的作品版本挂上展墙且向你本地寄达后，可以随时回来重看。'));
  setHTML('homeOutingBlueprintsList', cards.length ? cards.map(blueprintRow).join('')
    : homeDrawerEmpty('还没有画过共同的新地点草图。在下方写下名字、画面设想和用途，就能一起留一张未来想去的小角落蓝图。'));
}

// ---- loading ----

function renderOutingWaiting(code) {
  setText('homeOutingBenchMain', '长椅与橱窗待同步');
  setText('homeOutingBenchSub', trimmedText(code) === 'DAY_PORT_OFFLINE' ? '日常服务尚未就绪' : '当前运行环境尚未启用房间外日常接口');
  setText('homeOutingRoutesMain', '散步与集市待同步');
  setText('homeOutingRoutesSub', '连接房间外接口后展示公开慢走路线与节令集市');
  setText('homeOutingGalleryMain', '小展廊与草图待同步');
  setText('homeOutingGallerySub', '连接房间外接口后可看寄达小展并共绘新地点');
}

function renderOutingPlaces(reply) {
  if (reply.supported !== true || !isRecord(reply.bench_bookstore)) {
    renderOutingWaiting(reply.reason_code);
    return;
  }
  renderBenchBookstore(reply.bench_bookstore);
  renderRoutesMarket(recordOf(reply.routes_market));
  renderGalleryBlueprint(recordOf(reply.gallery_blueprint));
}

function loadV07OutingPlaces(force) {
  return loadHomeStrip(force, {
    firstId: 'homeOutingBenchTile', route: OUTING_ROUTE, throttleMs: OUTING_THROTTLE_MS,
    lastAt: () => v07LastOutingPlacesAt, stamp: (ms) => { v07LastOutingPlacesAt = ms; }, show: renderOutingPlaces,
  });
}

// ---- the partner's writes ----

function reloadOutingPlaces() {
  return loadV07OutingPlaces(true);
}

function outingWrite(body, done, button, failed = '未能保存：', errored = '保存失败：', then = reloadOutingPlaces) {
  return postHomeDrawerWrite(OUTING_ROUTE, body, { done, failed, errored, then }, button);
}

// A clear: on success the field empties and the toast shows; a refusal or failure says nothing.
async function clearOutingEntry(op, fieldId, done, button) {
  button.disabled = true;
  try {
    const reply = await jpost(OUTING_ROUTE, { op });
    if (!isRecord(reply) || reply.ok !== true) return;
    $(fieldId).value = '';
    await reloadOutingPlaces();
    showToast(done, 'ok');
  } catch (_) {
    // silent: the note or tip stays as it is shown
  } finally {
    button.disabled = false;
  }
}

function saveWindowNote() {
  const note = trimmedText($('fOutingWindowNote').value);
  if (!note) {
    showToast('请先写下一句橱窗共读短笺');
    shake($('fOutingWindowNote'));
    return null;
  }
  const slot = Number.parseInt($('fOutingWindowSlot').value, 10);
  return outingWrite({ op: 'set_window_note', slot_index: Number.isInteger(slot) ? slot : 0, note },
    '已在书店橱窗留下短笺', $('btnSaveOutingWindowNote'));
}

function saveMarketTip() {
  const stall = trimmedText($('fOutingMarketStall').value);
  const tip = trimmedText($('fOutingMarketTip').value);
  if (!stall || !tip) {
    showToast('请选择集市摊位并写一句逛集小贴士');
    shake($(!stall ? 'fOutingMarketStall' : 'fOutingMarketTip'));
    return null;
  }
  return outingWrite({ op: 'set_market_tip', stall_code: stall, tip }, '已留下节日集市小贴士', $('btnSaveOutingMarketTip'));
}

const BLUEPRINT_FIELDS = ['fOutingBpTitle', 'fOutingBpSketch', 'fOutingBpUse'];

function endBlueprintEdit() {
  editingPartnerBlueprintId = '';
  $('homeOutingBpEditBar').hidden = true;
  setText('btnSaveOutingBlueprint', '添进草图册');
  for (const id of BLUEPRINT_FIELDS) $(id).value = '';
}

function editBlueprint(id) {
  const card = outingBlueprintsById.get(id);
  if (!card) return;
  $('fOutingBpTitle').value = memberText(card, 'title');
  $('fOutingBpSketch').value = memberText(card, 'sketch_note');
  $('fOutingBpUse').value = memberText(card, 'intended_use');
  editingPartnerBlueprintId = id;
  setText('homeOutingBpEditHint', '正在修改你画的「' + memberText(card, 'title') + '」');
  $('homeOutingBpEditBar').hidden = false;
  setText('btnSaveOutingBlueprint', '保存草图修改');
  $('fOutingBpTitle').focus();
}

function saveBlueprint() {
  const [title, sketch, use] = BLUEPRINT_FIELDS.map((id) => trimmedText($(id).value));
  if (!title || !sketch || !use) {
    showToast('请填好新地点名称、画面草图与用途');
    shake($(BLUEPRINT_FIELDS[[title, sketch, use].indexOf('')]));
    return null;
  }
  const editing = editingPartnerBlueprintId;
  const body = { op: 'upsert_blueprint', title, sketch_note: sketch, intended_use: use };
  if (editing) body.blueprint_id = editing;
  return outingWrite(body, editing ? '已更新新地点草图卡' : '已添进共同新地点草图册', $('btnSaveOutingBlueprint'),
    '未能保存：', '保存失败：', () => {
      endBlueprintEdit();
      return reloadOutingPlaces();
    });
}

function archiveBlueprint(button, id) {
  return outingWrite({ op: 'archive_blueprint', blueprint_id: id }, '已收起这张新地点草图', button, '未能收起：', '操作失败：', () => {
    endBlueprintEdit();
    return reloadOutingPlaces();
  });
}

// ---- the drawer ----

// Opens (true), closes (false) or flips (no flag) the outing drawer. Returns whether it is open.
function toggleOutingDrawer(open, event) {
  return setOrFlipHomeDrawer('homeOutingDrawer', open, OUTING_DRAWER_CLOSES, event);
}

function bindOutingPlaces() {
  bindRowTiles(OUTING_TILES, 'homeOutingDrawer', loadV07OutingPlaces, toggleOutingDrawer);
  onClick('btnCloseOutingDrawer', () => toggleOutingDrawer(false));
  onClick('btnSaveOutingWindowNote', saveWindowNote);
  onClick('btnClearOutingWindowNote', (e) => clearOutingEntry('clear_window_note', 'fOutingWindowNote', '已撤下橱窗短笺', e.currentTarget));
  onClick('btnSaveOutingMarketTip', saveMarketTip);
  onClick('btnClearOutingMarketTip', (e) => clearOutingEntry('clear_market_tip', 'fOutingMarketTip', '已撤下集市贴士', e.currentTarget));
  onClick('btnSaveOutingBlueprint', saveBlueprint);
  onClick('btnCancelOutingBpEdit', endBlueprintEdit);
  onListAction('homeOutingBlueprintsList', 'blueprint-edit', (button, id) => editBlueprint(id));
  onListAction('homeOutingBlueprintsList', 'blueprint-archive', archiveBlueprint);
}

registerHomeDrawerLoader(['homeOutingDrawer'], loadV07OutingPlaces);
bindOutingPlaces();

window.loadV07OutingPlaces = loadV07OutingPlaces;
