// ---- the v0.3 strip of the home page: the companion's everyday town life in three tiles with a
// drawer each, drawn from four documents read together:
//   A  its health and its own wallet, with stipend and gift escrows   (/api/v07/v03-ecology)
//   B  its kitchen, its hands and the contact between the two         (/api/v07/v03-embodied-social)
//   C  its neighbours, outside facts, deliveries, slow letters and quiet hours (all three
//      documents, /api/v07/v03-clock, and the letters of /api/v07/window-keepsake)
// The drawers are drawn by 65-neighbourhood-town-{wallet,kitchen,town}.js, their controls by
// 65-neighbourhood-town-actions.js. A code of the day service that no label table knows is never
// shown as it came; every text of a document reaches the page through esc or textContent. ----

const V03W_ECOLOGY_ROUTE = '/api/v07/v03-ecology';
const V03W_EMBODIED_ROUTE = '/api/v07/v03-embodied-social';
const V03W_CLOCK_ROUTE = '/api/v07/v03-clock';
const V03W_KEEPSAKE_ROUTE = '/api/v07/window-keepsake';
// tile -> the drawer it opens; at most one of the three drawers is open
const V03W_DRAWERS = {
  homeV03EcologyTile: 'homeV03EcologyDrawer',
  homeV03EmbodiedTile: 'homeV03EmbodiedDrawer',
  homeV03TownBridgeTile: 'homeV03TownBridgeDrawer',
};

// ---- label tables ----

const V03_ILLNESS_PHASE_CN = {
  healthy: '身体康健', none: '身体康健', clear: '身体康健',
  recovered: '已恢复清爽',
  prodrome: '初起微恙',
  onset: '微感风寒初起',
  acute: '发烧/急性病程卧床', acute_illness: '发烧/急性病程卧床',
  peak: '病程高峰静养中',
  convalescence: '退烧恢复期', convalescent: '退烧恢复期',
  recovering: '慢慢恢复元气中',
};

const V03_STAMINA_BAND_CN = {
  full: '充沛正常',
  mostly_restored: '大半恢复',
  recovering: '静养恢复中',
  reduced: '精力受限',
  low: '虚弱需卧床',
};

const V03_JOB_KIND_CN = {
  proofreading: '书稿校对',
  illustration_commission: '插画约稿',
  bookshop_shift: '旧书店值班',
  translation_snippet: '短篇试译',
  craft_sale: '手作寄售',
  archival_sorting: '资料整理',
  note_indexing: '笔记编目',
  editorial_check: '文稿审校',
  lettering_piece: '手写题签',
  freelance_draft: '独立短稿',
};

const V03_ACTIVITY_CN = {
  quiet_reading: '安静看书',
  reading: '翻书阅读',
  resting: '歇口气放松',
  writing: '伏案写字',
  drafting: '整理手稿',
  sketching: '随手画草图',
  making_tea: '泡热茶',
  cooking: '在厨房备菜',
  tidying: '收拾桌面',
  listening_rain: '听窗外动静',
  daydreaming: '看着窗外发呆',
  working: '专注忙手头事',
  sorting_notes: '整理笔记卡片',
  idle: '自在闲坐',
};

const V03_NPC_FAM_CN = {
  stranger: '初识街坊',
  newcomer: '新搬街坊',
  casual: '点头之交',
  acquaintance: '街坊熟面孔',
  familiar: '常来常往',
  regular: '熟客老邻',
  friendly: '熟络老街坊', close: '熟络老街坊',
};

const V03_NPC_LIFECYCLE_CN = {
  active: '常驻镇上',
  resident: '常驻街坊',
  visiting: '短期造访',
  seasonal: '按季出摊',
  settling_in: '刚搬来不久',
  new_arrival: '新搬街坊',
  away: '暂时出远门',
  resting: '今日歇业',
  moving_away: '准备搬家',
  retired: '半歇业清闲',
};

const V03_CARE_CN = {
  warm_porridge: '温热白粥',
  fever_patch: '退热贴',
  tuck_blanket: '掖好被角',
  quiet_check: '轻声探看',
};

const V03_PRESENCE_CN = {
  absent: '暂不在同屋',
  same_room_apart: '同屋各自忙',
  at_entryway: '在玄关换鞋',
  beside_at_desk: '坐在书桌旁',
  beside_on_sofa: '挨着坐沙发',
  beside_bed: '守在床边陪伴',
};

// The words the embodied route posts for two of the page's places; the day service may report
// them back under these words.
const V03W_PRESENCE_SENT_AS = { bed_side_user: 'beside_bed', doorway_shoe_zone: 'at_entryway' };

const V03_CONTACT_CN = {
  none: '自然留白无接触',
  sit_close: '挨近并坐',
  brush_shoulder: '轻碰肩膀',
  lean_shoulder: '靠着肩膀',
  hold_one_hand: '牵着一只手',
  two_hand_interlock: '十指相扣',
  forehead_touch: '贴贴额头',
  hug: '温和相拥',
};

const V03_FACT_CAT_CN = {
  weather: '今日天气',
  solar_term: '节气物候',
  calendar: '日程提醒',
  shared_link: '摘录分享',
};

const V03_ITEM_GIFT_KIND_CN = {
  keepsake: '日常摆件', everyday: '日常摆件',
  prepared_food: '现成点心',
  drink: '饮品茶水',
  tool: '手作材料',
  paper: '纸张书信',
  vessel: '杯碗容器',
  ingredient: '生鲜食材',
};

const V03_ITEM_GIFT_ZONE_CN = {
  desk_surface: '书桌台面', home_desk: '书桌台面',
  hallway_table: '玄关小桌',
  home_staging_corner: '顺手暂放角',
};

// Upper-cased status -> its text, "TA" standing for the companion's pronoun.
const V03_ITEM_GIFT_STATUS_TPL = {
  OFFERED: '待 TA 决定（72h 内有效）', PENDING: '待 TA 决定（72h 内有效）',
  ACCEPTED: '已收下摆进屋里',
  DECLINED: '已婉拒退回',
  EXPIRED: '超时自然退回',
  WITHDRAWN_BY_PARTNER: '已主动撤回', WITHDRAWN: '已主动撤回',
};

// ---- state ----

// Set when one of the quota inputs is changed, cleared after a save or a refill: while set, an
// unforced load leaves the user's unsaved quota inputs alone.
let _v03QuotaDirty = false;
// A later load supersedes an earlier one still running; a superseded forced load hands its
// refill of the quota inputs on to the load that draws.
const v03wLoads = newestLoads();
let v03wFillPending = false;

// ---- reading the day service's loosely typed documents ----

// Only ASCII letters, digits, _, : and -: a code of the day service rather than a text.
function v03wCodeLike(text) {
  return /^[A-Za-z0-9_:-]+$/.test(text);
}

// The companion's pronoun as the page knows it ("TA" until the identity is known).
function v03wPron() {
  return trimmedText(callPage('pron')) || 'TA';
}

// Every "TA" of a text as the companion's pronoun.
function v03wAdapt(text) {
  const adapted = callPage('adaptPronounText', text);
  return typeof adapted === 'string' ? adapted : text;
}

// The first of keys whose member passes accept, else undefined.
function v03wMember(record, keys, accept) {
  if (!isRecord(record)) return undefined;
  const key = keys.find((k) => accept(record[k]));
  return key === undefined ? undefined : record[key];
}

function v03wBlank(value) {
  return typeof value !== 'string' || !value.trim();
}

// The first of keys whose member is a text that is not blank, trimmed; '' when none is. A member
// of another type counts as missing.
function v03wText(record, keys) {
  const text = v03wMember(record, keys, (value) => !v03wBlank(value));
  return text === undefined ? '' : text.trim();
}

// The first of keys whose member is a finite number, else null.
function v03wNumber(record, keys) {
  const number = v03wMember(record, keys, Number.isFinite);
  return number === undefined ? null : number;
}

// The object entries of a list; anything else gives none.
function v03wObjects(value) {
  return Array.isArray(value) ? value.filter(isRecord) : [];
}

// A list member that may also come as a single object (a list of one).
function v03wObjectOrList(value) {
  return isRecord(value) ? [value] : v03wObjects(value);
}

// The first of keys whose member is a list holding objects, else the last such list that is
// there (empty), else none.
function v03wFirstList(record, keys) {
  let found = [];
  for (const key of keys) {
    const list = v03wObjects(isRecord(record) ? record[key] : null);
    if (list.length) return list;
    if (isRecord(record) && Array.isArray(record[key])) found = list;
  }
  return found;
}

// The last n entries, newest (last) first.
function v03wLatest(list, n) {
  return list.slice(-n).reverse();
}

// A table's label of a word, looked up as given and then lower-cased; '' when the table lacks it.
function v03wLookup(table, word) {
  const text = typeof word === 'string' ? word.trim() : '';
  for (const key of [text, text.toLowerCase()]) {
    if (key && Object.prototype.hasOwnProperty.call(table, key)) return table[key];
  }
  return '';
}

// A word's label; a code the table lacks gives codeFallback; other text shows as it came; no
// word gives ''.
function v03wLabel(table, word, codeFallback) {
  const text = typeof word === 'string' ? word.trim() : '';
  if (!text) return '';
  return v03wLookup(table, text) || (v03wCodeLike(text) ? codeFallback : text);
}

// Cents as "¥" with two decimals; anything but a number is "¥0.00".
function v03wYuan(cents) {
  const n = typeof cents === 'number' && Number.isFinite(cents) ? cents : 0;
  return '¥' + (n / 100).toFixed(2);
}

// ---- rows ----

function v03wTag(text, kind) {
  return text ? '<span class="tag' + (kind ? ' ' + kind : '') + '">' + esc(text) + '</span>' : '';
}

// A button whose data- attributes name what it acts on (values escaped).
function v03wButton(label, data, kind) {
  const attrs = Object.entries(data).map(([key, value]) => ' data-' + key + '="' + esc(value) + '"').join('');
  return '<button class="btn' + (kind ? ' ' + kind : '') + '" type="button"' + attrs + '>' + esc(label) + '</button>';
}

// One drawer row (the home drawers' rows): a title, tags (markup), lines of text and buttons
// (markup).
function v03wRow(title, tags, lines, buttons) {
  return '<div class="clean-row ks-row"><div class="ks-body"><div class="ks-head">'
    + (title ? '<b>' + esc(title) + '</b>' : '') + (tags || '') + '</div>'
    + (lines || []).filter(Boolean).map((line) => '<div class="ks-text">' + esc(line) + '</div>').join('')
    + '</div>' + (buttons ? '<div class="ks-actions">' + buttons + '</div>' : '') + '</div>';
}

function v03wMutedRow(text) {
  return '<div class="ks-empty">' + esc(text) + '</div>';
}

// ---- loading ----

function readV03World(forceFill) {
  if (!$('homeV03WorldStrip')) return Promise.resolve();
  if (forceFill) v03wFillPending = true;
  return v03wLoads.run(async (isNewest) => {
    const read = (route) => jget(route).catch(() => null);
    const [ecology, embodied, clock, keepsake] = await Promise.all([
      read(V03W_ECOLOGY_ROUTE), read(V03W_EMBODIED_ROUTE), read(V03W_CLOCK_ROUTE), read(V03W_KEEPSAKE_ROUTE),
    ]);
    if (!isNewest()) return;
    const fill = v03wFillPending;
    v03wFillPending = false;
    const docs = {
      ecology: supportedView(ecology, 'ecology') ? ecology.ecology : null,
      embodied: supportedView(embodied, 'embodied_social') ? embodied.embodied_social : null,
      clock: supportedView(clock, 'clock') ? clock.clock : null,
      keepsake: isRecord(keepsake) ? keepsake : null,
    };
    drawGuarded('v0.3 strip (wallet)', () => renderV03Ecology(docs.ecology));
    drawGuarded('v0.3 strip (kitchen)', () => renderV03Embodied(docs.embodied));
    drawGuarded('v0.3 strip (town)', () => renderV03Town(docs, fill));
  });
}

// Reloads the strip from the four documents. forceFill refills the quota inputs even when the
// user has changed them; unforced, it joins a load that is running.
function loadV07V03World(forceFill) {
  return forceFill ? readV03World(true) : runDedupLoader('v07-v03-world', () => readV03World(false));
}

// ---- the drawers ----

// Opens a drawer (closing the other two) and loads the strip, or closes it when it is open.
function toggleV03WorldDrawer(id, event) {
  if (toggleOneFoldBox(id, Object.values(V03W_DRAWERS), event)) loadV07V03World(false);
}

function bindV03World() {
  document.addEventListener('click', onV03WorldClick);
  for (const id of ['v03QuietStart', 'v03QuietEnd', 'v03DailyOutboundLimit']) {
    const input = $(id);
    if (!input) continue;
    input.addEventListener('input', markV03QuotaDirty);
    input.addEventListener('change', markV03QuotaDirty);
  }
  for (const [tile, drawer] of Object.entries(V03W_DRAWERS)) tilesFollowDrawer(drawer, [tile]);
}

function markV03QuotaDirty() {
  _v03QuotaDirty = true;
}

window.loadV07V03World = loadV07V03World;
registerHomeDrawerLoader(Object.values(V03W_DRAWERS), loadV07V03World);
bindV03World();
