// ---- display vocabulary shared by the pages ----

const POSE_CN = { standing: '站立', seated: '坐下', lying: '躺下', transitioning: '走动中' };

// The rooms of the companion's home, in the order the page lists them: [key, name].
const HOME_ROOMS = [['bedroom', '卧室'], ['living', '客厅'], ['kitchen', '厨房']];

// The panes of the install page, in the order of its tabs.
const INSTALL_MODES = ['setup', 'wsl', 'uninstall'];

const NEED_META = {
  none: { text: '充沛平稳', pct: 90, cls: 'none' },
  mild: { text: '轻微消耗', pct: 70, cls: 'none' },
  moderate: { text: '需要补充', pct: 46, cls: 'warn' },
  high: { text: '明显偏高', pct: 24, cls: 'warn' },
  urgent: { text: '急需补充', pct: 12, cls: 'bad' },
};

// A need level's words ("mild" reads "轻微消耗"); an unknown level reads "需要留意".
function needWord(level) {
  const meta = NEED_META[trimmedText(level).toLowerCase()];
  return meta ? meta.text : codeWord(level, null, { fallback: '需要留意' });
}

// The parts of a permission or skill scope ("calendar_write", "kitchen").
const SCOPE_PART_CN = {
  calendar: '日程', album: '相册', memory: '记忆', kitchen: '厨房', harbor: '港口', home: '家里', room: '房间', desk: '书桌',
  message: '消息', messages: '消息', wallet: '钱包', town: '小镇', works: '作品', notes: '随笔', read: '查看', write: '写入',
};

// A scope in words: its parts' words joined ("calendar_write" reads "日程写入"), a Chinese text as
// it is, else the fallback ("这项范围" unless given).
function scopeWord(scope, fallback) {
  const text = trimmedText(scope);
  const parts = text.toLowerCase().split(/[_.:/-]+/).filter(Boolean);
  if (parts.length && parts.every((part) => Object.prototype.hasOwnProperty.call(SCOPE_PART_CN, part))) {
    return parts.map((part) => SCOPE_PART_CN[part]).join('');
  }
  return codeWord(text, null, { fallback: fallback || '这项范围' });
}

const KIND_CN = {
  home: '日常住居', cafe: '咖啡馆', bookstore: '书店', convenience: '便利店', fish_market: '鲜鱼朝市',
  general_store: '日用道具店', home_goods_store: '日用道具店', craft_shop: '手作道具屋', library: '图书角',
  park: '高台公园', clinic: '诊疗所', town_office: '町役场', school: '学园', station: '铁路车站',
  pier: '水岸栈桥', lighthouse: '海岬灯塔', shrine: '山坡神社', onsen: '温泉汤屋', inn: '温泉旅舍',
  bakery: '街角烘焙坊', farm: '田园农舍', market: '乡间市集', plaza: '街心广场', riverside: '河岸漫步道',
  bridge: '溪桥', trail: '林间步道', street: '街区道路', commercial: '商店街', residential: '住宅区',
  indoor: '室内空间',
};

const USABLE_KIND_CN = { CARRY: '随身携带', FURNISH: '家具配送到家', CONSUME: '饮食消耗', LIGHT: '室内灯具' };

const REASON_CN = {
  STALE_REVISION: '内容刚刚有了变化，请刷新后再试',
  NOT_REACHABLE: '这一步暂不可直达，请先沿相邻道路前往',
  TRAVELLING: '正在步行途中，请稍候抵达',
  REST_WHILE_TRAVELLING: '步行途中无法小憩',
  REST_REQUIRES_RESTING_POSE: '请先切换为「坐下」或「躺下」姿态再小憩',
  SLEEP_LIKE_REQUIRES_LYING_POSE: '需要先躺下才能入睡休息',
  RECOVERY_NOT_NEEDED: '目前精力充沛，无需额外恢复',
  RECOVERY_ALREADY_ACTIVE: '已经在休息恢复中了',
  NO_OPEN_RECOVERY: '当前没有正在进行的休息',
  STORE_LOCATION_REQUIRED: '需伴侣亲自走到实体道具店店内才能在柜台选购',
  STORE_CLOSED: '实体道具店当前已打烊休息',
  ITEM_NOT_SOLD_AT_STORE: '该商品不在实体店出售',
  INSUFFICIENT_FUNDS: '安家钱包余额不足',
  ALREADY_OWNED: '已经拥有这件物品了',
  HAND_SLOT_OCCUPIED: '这只手已经拿着物品了，请换一只手或先放下',
  OBJECT_NOT_HERE: '该物品不在当前所在房间',
  READING_UNBOUND: '尚未绑定共读读物，请先导入读物正文',
  MEMORY_UNBOUND: '生活经验记忆尚未开启，点击按钮即可开启',
  CAMERA_UNAVAILABLE: '本地 AI 图像生成服务（127.0.0.1:7860）当前未运行，可使用「定格此刻现场」或「导入照片」',
};

// A refusal's reason in the user's words: a code of REASON_CN its sentence, a Chinese text as it
// came, anything else the sentence failureWords gives it.
function humanReason(code) {
  const text = String(code == null ? '' : code).trim();
  if (!text) return '';
  return REASON_CN[text.toUpperCase()] || failureWords(text);
}

const ITEM_LOCATION_CN = {
  'room:home/bedroom': '家中·卧室', 'home/bedroom': '家中·卧室',
  'room:home/living': '家中·客厅', 'room:home/living_room': '家中·客厅',
  'home/living': '家中·客厅', 'home/living_room': '家中·客厅',
  'room:home/kitchen': '家中·厨房', 'home/kitchen': '家中·厨房',
  'room:home': '家中', home: '家中',
  inventory: '随身携带', carried: '随身携带', pocket: '随身口袋', bag: '随身背包', in_hand: '拿在手里',
  shelf: '房间陈设架', delivered: '已送达家中',
};

function humanItemLocation(value) {
  const raw = String(value == null ? '' : value);
  const key = raw.trim().toLowerCase();
  if (!key) return '已送达';
  if (ITEM_LOCATION_CN[key]) return ITEM_LOCATION_CN[key];
  if (key.startsWith('room:home/')) {
    const room = key.slice('room:home/'.length);
    if (room.includes('bed')) return '家中·卧室';
    if (room.includes('liv')) return '家中·客厅';
    if (room.includes('kit')) return '家中·厨房';
    return '家中·室内';
  }
  if (key.startsWith('room:')) return '室内陈设';
  if (/^[A-Za-z0-9_:/.-]+$/.test(raw.trim())) return '家中收纳';
  return raw;
}

const WALLET_CODE_CN = {
  PURCHASE: '日常采买', SHOP_PURCHASE: '日常采买', BUY: '日常采买',
  ONLINE_PURCHASE: '线上小店采买', STORE_PURCHASE: '实体店当面购买',
  INCOME: '劳作收入', EARN: '劳作收入', STIPEND: '伴侣零花支持', ALLOWANCE: '日常零花',
  INITIAL_GRANT: '初始安家费', INIT: '初始安家费', REFUND: '退回款项',
  EXPENSE: '日常支出', DEBIT: '日常支出', CREDIT: '账本入账',
};

function isUpperCode(text) {
  return /^[A-Z][A-Z0-9_.:-]*$/.test(text);
}

function isLowerCode(text) {
  return /^[a-z][a-z0-9_.:-]*$/.test(text);
}

// A JSON object (not null, not a list).
function isRecord(value) {
  return !!value && typeof value === 'object' && !Array.isArray(value);
}

// A member that should be an object: anything else counts as missing.
function recordOf(value) {
  return isRecord(value) ? value : {};
}

// A member that should be a list: anything else counts as empty.
function listOf(value) {
  return Array.isArray(value) ? value : [];
}

// The names the day service gives its lists.
const V04_AS_ARRAY_KEYS = ['items', 'entries', 'list', 'records', 'notices', 'cards', 'plants', 'loans', 'surprises', 'experiments', 'preferences', 'turns'];

// The list a reply holds: the value itself when it is one, else its first array under keys (by
// default V04_AS_ARRAY_KEYS), else an empty list.
function v04AsArray(value, keys) {
  if (Array.isArray(value)) return value;
  if (!isRecord(value)) return [];
  for (const key of keys || V04_AS_ARRAY_KEYS) if (Array.isArray(value[key])) return value[key];
  return [];
}

// reply[key] when both are objects, else an empty object.
function memberRecord(reply, key) {
  return recordOf(recordOf(reply)[key]);
}

// A partner route's reply that carries its module's view: ok, supported and the view object.
function supportedView(reply, key) {
  return isRecord(reply) && reply.ok === true && reply.supported === true && isRecord(reply[key]);
}

// What a caught failure says, for a toast or a status line: a Chinese sentence (the English
// detail goes to the console log).
function errorMessage(err) {
  return failureWords(err);
}

function trimmedText(value) {
  return value == null ? '' : String(value).trim();
}

// A string, trimmed; anything else (a number, a flag, an object) counts as missing: ''.
function stringText(value) {
  return typeof value === 'string' ? value.trim() : '';
}

// A string, trimmed, or a finite number as its text; anything else ''.
function scalarText(value) {
  if (typeof value === 'string') return value.trim();
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  return '';
}

// The first of the values whose scalarText is not blank ('' when none is).
function firstScalarText(...values) {
  for (const value of values) {
    const text = scalarText(value);
    if (text) return text;
  }
  return '';
}

// A finite number, else null.
function finiteOrNull(value) {
  return typeof value === 'number' && Number.isFinite(value) ? value : null;
}

// The document of a reply: its `data` object, else the reply itself ({} when it is no object).
function replyData(reply) {
  const whole = recordOf(reply);
  return isRecord(whole.data) ? whole.data : whole;
}

// The trimmed text of a member of a JSON object ('' when the value is no object).
function memberText(record, key) {
  return isRecord(record) ? trimmedText(record[key]) : '';
}

// A member of a JSON object that is a string, trimmed; '' for anything else (a number or a flag
// counts as missing).
function memberString(record, key) {
  return isRecord(record) ? stringText(record[key]) : '';
}

// memberString lower-cased, for lookups in a table of words.
function memberWord(record, key) {
  return memberString(record, key).toLowerCase();
}

// A member of a JSON object that is a finite number, else null.
function memberNumber(record, key) {
  const value = isRecord(record) ? record[key] : undefined;
  return typeof value === 'number' && Number.isFinite(value) ? value : null;
}

// The first of the members that holds a non-blank text, trimmed ('' when none does).
function firstText(record, keys) {
  for (const key of keys) {
    const text = memberText(record, key);
    if (text) return text;
  }
  return '';
}

// Like firstText, but only a member that is a text counts (a number or a flag is missing).
function firstString(record, keys) {
  if (!isRecord(record)) return '';
  for (const key of keys) {
    const value = record[key];
    if (typeof value === 'string' && value.trim()) return value.trim();
  }
  return '';
}

function humanWalletTx(entry) {
  if (!entry || typeof entry !== 'object') return '消费记录';
  const summary = trimmedText(entry.summary);
  if (summary && !isUpperCode(summary)) return summary;
  const reason = trimmedText(entry.reason);
  if (reason && !isUpperCode(reason) && !isLowerCode(reason)) return reason;
  const code = firstCode(entry.summary, entry.reason, entry.kind, entry.entry_kind, entry.type).toUpperCase();
  const itemName = trimmedText(entry.item_name);
  if (itemName) {
    if (!code || code === 'PURCHASE' || code === 'BUY' || code.endsWith('_PURCHASE')) return '购入「' + itemName + '」';
    return itemName;
  }
  return WALLET_CODE_CN[code] || '日常账目记录';
}

// The inbound log's words. Besides the messaging channels, the desktop's own page and the day
// service write into the log, with their own event and outcome codes.
const SOURCE_CN = {
  api_server: '本机对话', qqbot: 'QQ 机器人', weixin: '个人微信', telegram: 'Telegram 机器人',
  desktop: '桌面伴侣页', day: '日常服务',
};

function humanSource(value) {
  return trimmedText(value) ? codeWord(value, SOURCE_CN, { fallback: '其他通道' }) : '本机通道';
}

const EVENT_CN = {
  ORDINARY_COMMUNICATION: '日常对话消息', DIRECT_MESSAGE: '私聊消息', GROUP_MESSAGE: '群聊消息', HEARTBEAT: '状态心跳',
  PARTNER_MESSAGE: '伴侣留言', AMBIENT_EVENT: '生活动静',
};

function humanEvent(value) {
  return trimmedText(value) ? codeWord(value, EVENT_CN, { fallback: '其他消息' }) : '';
}

const OUTCOME_CN = { DEFERRED: '稍后处理', OBSERVED: '已留意' };

function humanOutcome(value) {
  const text = trimmedText(value);
  if (/accept/i.test(text)) return '已接收';
  if (/reject|drop|block/i.test(text)) return '已拦截';
  return text ? codeWord(text, OUTCOME_CN, { fallback: '已登记' }) : '';
}
