// ---- the v0.4 strip's public drawer: the paper and the public cards, the bookstore with its
// keeper and its tinted shelf, the café's resident, place booklets, the shared tool shelf,
// roadblocks and notices ----

const V04L_KEEPER_NAME = '旧书店店主';
const V04L_CAFE_NAME = '咖啡屋店主';
const V04L_CAFE_ROLE = '街角焙煎咖啡屋店主';
const V04L_SUGGESTION_CN = { adopted: '采纳原位', relocated: '店主改挪别处' };
const V04L_COMPANION_WORDS = ['subject', 'companion'];
const V04L_PARTNER_WORDS = ['partner', 'user'];

const V04L_PUBLIC_OFFLINE = {
  main: '纸张守恒 · 街角共享架',
  sub: '日常服务就绪后同步手作盒、旧书店与借还',
  summary: '日常后台未连接或尚未启用 0.4 街坊公共模块',
  summaryId: 'v04PublicSummaryLine',
  lists: {
    v04PaperList: '手作纸张与公开卡片暂未同步。',
    v04BookstoreList: '旧书店近况暂未同步。',
    v04ShelfBookList: '今日书店展架暂未同步。',
    v04CafeList: '街角咖啡屋暂未同步。',
    v04BookletList: '公开地点小册暂未同步。',
    v04SharedShelfList: '共享工具架暂未同步。',
    v04RoadblockList: '街巷路况暂未同步。',
    v04NoticeList: '街角公共告示栏暂无新便条。',
  },
};

// ---- paper and cards ----

function v04lPaper(n) {
  const crafts = v04lRecord(n, 'crafts');
  const cards = v04lObjects(crafts.cards, ['items', 'cards']);
  return {
    units: v04lNumber(crafts, ['blank_paper_units', 'paper_units', 'paper_units_remaining', 'paper_sheets']),
    boxes: v04lCount(v04lNumber(crafts, ['wip_boxes'])),
    cards: cards.filter((card) => card.shared_or_displayed !== false && !card.inscribed_text_withheld),
  };
}

function v04lCardRow(card) {
  const inscribed = v04lText(card, ['inscribed_text', 'inscribed_text_cn']);
  return v04lRow('公开卡片：' + (v04lText(card, ['title', 'title_cn']) || '手作卡片'), [v04lPill('已展示')],
    inscribed ? '「' + inscribed + '」' : '');
}

function v04lPaperRows(paper) {
  const units = paper.units === null ? '余量未记' : '余纸 ' + v04lCount(paper.units) + ' 张';
  return [v04lRow('手作纸张', [v04lPill(units), v04lPill('半成品收纳盒 ' + paper.boxes + ' 件')], '空白纸用一张少一张，公开卡片才会摆出来。')]
    .concat(v04lLatest(paper.cards, 4).map(v04lCardRow));
}

// ---- the bookstore ----

function v04lBookstoreRows(store) {
  if (!Object.keys(store).length) return [];
  const open = typeof store.open === 'boolean' ? store.open : memberWord(store, 'status') !== 'closed';
  const rows = [v04lRow('街角旧书店：' + (open ? '营业中' : '打烊休息（可用归还箱）'), [
    v04lPill('留书架 ' + v04lCount(v04lNumber(store, ['hold_shelf_count'])) + ' 本'),
    v04lPill('还书箱 ' + v04lCount(v04lNumber(store, ['return_box_count'])) + ' 本'),
  ])];
  const life = v04lRecord(store, 'shopkeeper_life');
  if (!Object.keys(life).length) return rows;
  const changes = v04lLatest(v04AsArray(life.ambient_changes).map(v04lItemText).filter(Boolean), 3);
  rows.push(v04lRow(v04lText(life, ['shopkeeper_name', 'name', 'keeper_name']) || V04L_KEEPER_NAME, [v04lPill('店主日常')],
    v04lText(life, ['current_task_cn', 'current_task']) || '在柜台后面慢慢整理', changes.length ? '店内小变化：' + changes.join('；') : ''));
  for (const rumor of v04lLatest(v04lObjects(life.heard_rumors), 3)) {
    const claim = v04lText(rumor, ['claim_cn', 'claim']);
    if (!claim) continue;
    rows.push(v04lRow('', [v04lPill('街坊传闻')], (v04lText(rumor, ['source_name', 'source']) || '街坊') + '听说「' + claim + '」· '
      + (rumor.verified_firsthand === true ? '已实地确认' : '未实地核实')));
  }
  for (const suggestion of v04lLatest(v04lObjects(life.card_spot_suggestions), 3)) {
    rows.push(v04lRow('卡片摆放建议', [v04lPill(V04L_SUGGESTION_CN[memberWord(suggestion, 'status')] || '等他整理看看')],
      v04lText(suggestion, ['spot_note', 'spot_note_cn']), v04lText(suggestion, ['outcome_reason_cn', 'outcome_reason'])));
  }
  return rows;
}

// A list entry's text: the entry when it is a text, else its note, text or summary.
function v04lItemText(item) {
  if (typeof item === 'string') return item.trim() && !v04IdShaped(item.trim()) ? item.trim() : '';
  return v04lText(item, ['text', 'note_cn', 'note', 'summary_cn', 'summary']);
}

function v04lShelfRows(n, store) {
  const shelf = Object.keys(v04lRecord(n, 'concern_tinted_shelf')).length ? v04lRecord(n, 'concern_tinted_shelf')
    : v04lRecord(store, 'concern_tinted_shelf');
  const books = v04AsArray(shelf, ['shelf_books', 'public_books', 'books', 'shelf_items', 'items']).map((book) => {
    if (typeof book === 'string') return { title: v04lItemText(book), blurb: '' };
    return { title: v04lText(book, ['title', 'title_cn']), blurb: v04lText(book, ['public_blurb', 'public_blurb_cn']) };
  }).filter((book) => book.title).slice(0, 4);
  if (!books.length) return [];
  return [v04lRow('今日书店展架书目', [], books.map((b) => '《' + b.title + '》' + (b.blurb ? ' — ' + b.blurb : '')).join('\n'))];
}

// ---- the café ----

function v04lCafeRow(n) {
  const resident = Object.keys(v04lRecord(n, 'second_resident')).length ? v04lRecord(n, 'second_resident') : v04lRecord(n, 'cafe_resident');
  const name = v04lText(resident, ['name', 'name_cn', 'display_name']) || V04L_CAFE_NAME;
  const role = v04lText(resident, ['role_cn', 'role']) || V04L_CAFE_ROLE;
  const counter = v04lText(resident, ['counter_note_cn', 'counter_note']);
  const coasters = v04AsArray(resident.coasters, ['items', 'notes']).map(v04lItemText).filter(Boolean).slice(-2);
  const lines = [
    counter ? '吧台手记：' + counter : '',
    v04lText(resident, ['weather_note_cn', 'season_note_cn']),
    coasters.length ? '杯垫留字：' + coasters.join('；') : '',
  ].filter(Boolean);
  return v04lRow(name + ' · ' + role, [v04lPill(v04lText(resident, ['schedule_cn', 'schedule']))], lines.join('\n'));
}

// ---- booklets ----

function v04lBookletEntries(n) {
  const booklets = v04lObjects(n.place_booklets, ['items', 'booklets']);
  if (Array.isArray(n.place_booklets) || booklets.length) {
    return booklets.flatMap((booklet) => v04lObjects(booklet.entries).map((entry) => ({ booklet, entry })));
  }
  const single = Object.keys(v04lRecord(v04lRecord(n, 'public_life'), 'place_booklet')).length
    ? v04lRecord(v04lRecord(n, 'public_life'), 'place_booklet') : v04lRecord(n, 'place_booklet');
  return v04lObjects(single.entries).map((entry) => ({ booklet: single, entry }));
}

function v04lBookletRow({ booklet, entry }) {
  const place = v04lRaw(entry, 'place_id') || v04lRaw(booklet, 'place_id');
  return v04lRow(v04lText(entry, ['note_cn', 'note', 'text']) || '记下一笔', [v04lPill('公开地点小册'), v04lPill(v04PlaceName(place, '街区地点'))]);
}

// ---- the shared shelf and roadblocks ----

function v04lHolderText(tool) {
  const raw = v04lRaw(tool, 'holder') || v04lRaw(tool, 'borrower');
  const word = raw.toLowerCase();
  if (!word || word === 'shelf') return tool.available === false ? '借出中' : '在架可借';
  if (V04L_PARTNER_WORDS.includes(word)) return '你正借用中';
  if (V04L_COMPANION_WORDS.includes(word)) return v04lP('{p}正借用中');
  return v04IdShaped(raw) ? '街坊借用中' : raw + '借用中';
}

function v04lDueText(tool) {
  const due = v04lRaw(tool, 'due_at') || v04lRaw(tool, 'due_time');
  if (due) return '到期：' + fmtV04ShortDueTime(due);
  const hours = v04lNumber(tool, ['due_hours', 'due_in_hours']);
  return hours === null ? '' : '到期：' + Math.max(0, Math.round(hours)) + ' 小时后';
}

function v04lToolRow(tool) {
  const name = v04lText(tool, ['name_cn', 'name', 'label']) || v04EntityNameCn(v04lRaw(tool, 'tool_id'), '共享工具');
  const holder = v04lHolderText(tool);
  const lent = holder !== '在架可借';
  return v04lRow('共享架 · ' + name, [v04lPill(holder, lent ? 'warn' : 'ok'), lent ? v04lPill(v04lDueText(tool)) : null]);
}

// The names of the routes fenced off now.
function v04lBlockedRoutes(n) {
  const blocks = n.roadblocks;
  const ids = Array.isArray(blocks)
    ? blocks.filter((b) => isRecord(b) && b.blocked !== false).map((b) => v04lRaw(b, 'route_id') || v04lRaw(b, 'route') || v04lRaw(b, 'edge_id'))
    : Object.entries(recordOf(blocks)).filter(([, flag]) => flag === true).map(([id]) => id);
  return [...new Set(ids.filter(Boolean).map((id) => v04RouteName(id)))];
}

function v04lRoadblockRow(routes) {
  return routes.length
    ? v04lRow('', [v04lPill('临时围栏', 'warn')], v04lP('临时围栏生效中（' + routes.join('、') + '）· {p}只有走到路口亲眼看到才会发现并绕行'))
    : v04lRow('', [v04lPill('路况', 'ok')], '各条小巷畅通无围栏');
}

function v04lNoticeRow(notice) {
  const edge = v04lRaw(notice, 'roadblock_edge') || v04lRaw(notice, 'route_id');
  return v04lRow(v04lText(notice, ['title', 'title_cn']) || '街角告示', [edge ? v04lPill('关联路段：' + v04RouteName(edge)) : null],
    v04lText(notice, ['body', 'body_cn']));
}

// ---- the drawer ----

function renderV04Public(n) {
  if (!n) {
    v04lOffline(V04L_PUBLIC_OFFLINE, 'homeV04Public');
    return;
  }
  const paper = v04lPaper(n);
  const store = v04lRecord(n, 'bookstore');
  const routes = v04lBlockedRoutes(n);
  const notices = v04lObjects(n.public_notices, ['notices', 'items']);
  v04lFill({
    v04PaperList: v04lPaperRows(paper).join(''),
    v04BookstoreList: v04lRows(v04lBookstoreRows(store), '街角旧书店今天没有新动静。'),
    v04ShelfBookList: v04lRows(v04lShelfRows(n, store), '今日书店展架还没摆出书目。'),
    v04CafeList: v04lCafeRow(n),
    v04BookletList: v04lRows(v04lLatest(v04lBookletEntries(n), 4).map(v04lBookletRow), '公开地点小册里还没有记下的地方。'),
    v04SharedShelfList: v04lRows(v04lObjects(n.shared_shelf, ['tools', 'items', 'entries']).map(v04lToolRow), '共享工具架上暂时空着。'),
    v04RoadblockList: v04lRoadblockRow(routes),
    v04NoticeList: v04lRows(v04lLatest(notices, 4).map(v04lNoticeRow), '告示栏目前空着，可以随手贴一张温和提醒或路况便条。'),
  });
  const units = paper.units === null ? null : v04lCount(paper.units);
  setText('homeV04PublicMain', (units === null ? '纸张守恒 · ' : '余纸 ' + units + ' 张 · ') + '公开卡片 ' + paper.cards.length + ' 张');
  setText('homeV04PublicSub', '告示 ' + notices.length + ' 张 · ' + (routes.length ? '封路：' + routes.join('、') : '共享架与旧书店流转正常'));
  setText('v04PublicSummaryLine', '空白手作纸余 ' + (units || 0) + ' 单元 · 半成品收纳盒 ' + paper.boxes + ' 件 · 街角告示 ' + notices.length + ' 条');
}
