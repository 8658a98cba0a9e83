// ---- the town's vocabulary: Chinese labels for the day service's ids, and the small text
// functions the town's sections share. The page never shows an id-shaped word (ASCII letters,
// digits, "_", ":" and "-" only) as text: it shows a label or a fallback instead. ----

const V04_LABELS = {
  weather: { clear: '晴朗', sunny: '晴朗', cloudy: '多云微阴', drizzle: '蒙蒙小雨', rain: '阵雨', heavy_rain: '大雨' },
  airflow: { weak: '微风', medium: '和风', strong: '劲风' },
  season: { spring: '春·抽芽', summer: '夏·长昼', autumn: '秋·晴明', winter: '冬·暖窗' },
  cloth_spot: { home_rack: '室内晾架', porch_hook: '有檐门廊挂钩', yard_line: '露天院子晾绳', collected: '已收回叠好', indoor: '室内' },
  dryness: { dry: '已干爽', damp: '微潮风干中', wet: '湿透晾晒中', soaked: '雨水打湿', collected: '已收好' },
  place: {
    home: '室内窗边', porch: '有檐门廊', yard: '露天院子', courtyard: '小院', covered_walkway: '有檐长廊', street_corner: '街角',
    bookstore: '旧书店', riverside_walk: '河岸步道', riverside: '河岸步道', old_bridge: '老石桥', station: '小站台', alley: '巷口',
    market: '街市摊位', park: '街心绿地', window_reading_nook: '窗边读书角', bookstore_counter: '旧书店柜台',
  },
  route: {
    open_shortcut: '露天街角近路', eaves_walkway: '廊檐避雨走廊', home_to_porch: '屋门至前廊', yard_path: '小院石板路',
    alley_to_bookstore: '旧书店小巷', riverside_steps: '河岸石阶', route_street_riverside: '街角至河岸步道',
    route_home_porch: '屋门至前廊', route_porch_courtyard: '门廊至小院', route_courtyard_street_open: '小院至街角露天路',
    route_courtyard_covered_walkway: '小院至有檐长廊', route_covered_walkway_street: '有檐长廊至街角',
    route_street_bookstore: '街角至旧书店', home_to_bookstore: '住居至旧书店', old_bridge: '老石桥',
  },
  mod_kind: { move_bench: '挪动长椅位置', add_shelter: '加装遮雨廊檐', block_route: '临时封闭路段', delete_place: '移除地点', rename_place: '修改地点名称' },
  object: {
    park_bench: '街心木长椅', riverside_bench: '河岸木长椅', porch_window_bench: '门廊窗边长椅', linen_cloth: '棉麻布巾',
    wet_cloth_main: '棉麻布巾', public_notice: '街角公共告示', shared_ruler: '木刻裁纸尺', paper_ruler: '木刻裁纸尺',
    craft_clips: '黄铜手作夹', porch_plant: '门廊耐受盆栽', crafted_box: '手作卡片收纳盒', card_box_wip: '半成品卡片盒',
    sketch_album_book: '植物速写小册', canvas_tote_bag: '帆布随身袋', bookshop_keeper: '旧书店店主', bookstore_counter: '旧书店柜台',
    bookstore_return_box: '书店还书箱', bookstore_shelf: '旧书店留书架', bookstore_return_box_rule: '还书箱借阅约定',
  },
  trylive_preset: {
    go_out_and_return: '出门散步与折返', yard_rain_rescue: '院子落雨抢收晾晒', public_notice_and_borrow: '街角告示与借裁纸尺',
    quiet_desk_afternoon: '午后书桌安静手作',
  },
  halt_reason: {
    route_blocked: '前方路段临时设围栏，实地看到后改道或折返', roadblock: '路口临时设了围栏，亲眼看到后改道',
    blocked_edge: '前方小路暂封，已温和折返', heavy_rain: '途中雨势转急，先往有檐处避雨折返',
    weather_turnback: '天气突变起雨，顺路折返避雨', rain_turnback: '落雨路滑，已转身折返', shop_closed: '走到门口发现已打烊休息',
  },
  plant_stage: {
    settled_green: '枝叶舒展', seedling: '幼苗抽芽', leafy: '绿叶舒展', thriving: '枝叶繁茂', paused: '耐旱缓长',
    wilting_recoverable: '微蔫待浇（浇水可恢复）',
  },
  scene_gap: {
    ready: '交互已就绪', missing_object: '缺少实体挂点', missing_affordance: '背景装饰（缺可操作属性）',
    dangling_exit: '悬空出口（未连通地点）', missing_content: '缺少可读内容载体',
  },
  pref_scope: { partner_explanation: '仅对伴侣说明生效', work_revision: '仅对商量改稿生效', world_claim_reported: '仅对转述外部见闻生效' },
  game_kind: { odd_naming: '轮流取怪名字', word_chain: '词尾接龙', object_logbook: '杯子飞船航海日志' },
  project_medium: { place_booklet: '地点小册', sound_card: '文字声音卡', map_margin_note: '地图批注', sketch_note: '随手画稿（只记表达·不改屋里摆设）' },
  project_status: { resting_not_feeling_it: '暂时不想写了·先放着', active: '还在记着' },
  entry_status: { blank_unvisited: '还没去过·留白', visited_noted: '实地记下' },
  direction_stage: { in_progress: '顺手进行中', interrupted: '中途搁下 · 无打卡债', offline_paused: '停机暂歇中 · 不补造假经历' },
};

// Lookups that lower-case first, and the text shown for an unknown id.
const V04_LOWERCASE_LOOKUPS = { project_medium: '手边小项目', project_status: '还在记着', entry_status: '随手记下' };

function v04IdShaped(text) {
  return /^[A-Za-z0-9_:-]+$/.test(String(text == null ? '' : text));
}

function v04Lookup(table, id) {
  const rows = V04_LABELS[table];
  if (!rows) return '';
  const key = trimmedText(id);
  if (!key) return '';
  if (Object.prototype.hasOwnProperty.call(rows, key)) return rows[key];
  const lower = key.toLowerCase();
  return Object.prototype.hasOwnProperty.call(rows, lower) ? rows[lower] : '';
}

// A label of a table; for the lower-cased lookups, their own text when the id is unknown.
function v04Label(table, id, fallback) {
  const found = v04Lookup(table, id);
  if (found) return found;
  if (V04_LOWERCASE_LOOKUPS[table]) return fallback || V04_LOWERCASE_LOOKUPS[table];
  const text = trimmedText(id);
  if (!text) return fallback || '';
  return v04IdShaped(text) ? fallback || '' : text;
}

function v04Named(tables, id, fallback, unknown) {
  const text = trimmedText(id);
  if (!text) return fallback || '';
  for (const table of tables) {
    const label = v04Lookup(table, text);
    if (label) return label;
  }
  return v04IdShaped(text) ? fallback || unknown : text;
}

function v04PlaceName(id, fallback) {
  return v04Named(['place'], id, fallback, '街区地点');
}

function v04RouteName(id, fallback) {
  return v04Named(['route', 'place'], id, fallback, '街角小路');
}

function v04EntityNameCn(id, fallback) {
  return v04Named(['place', 'route', 'object', 'mod_kind'], id, fallback, '世界要素');
}

function v04EntityLabel(id, tables) {
  for (const table of tables || ['place', 'route', 'object', 'mod_kind']) {
    const label = v04Lookup(table, id);
    if (label) return label;
  }
  return '';
}

// An id of the town in words: its label, a Chinese text as it is, else "世界要素".
function v04BilingualId(id) {
  const text = trimmedText(id);
  return v04EntityLabel(text) || codeWord(text, null, { fallback: '世界要素' });
}

function v04Pronoun(text) {
  const adapted = callPage('adaptPronounText', text);
  return typeof adapted === 'string' ? adapted : text;
}

const V04_SNAKE_ID = /[A-Za-z][A-Za-z0-9]*(?:_[A-Za-z0-9]+)+/g;
const V04_BILINGUAL_TABLES = ['place', 'route', 'object', 'cloth_spot'];

// A sentence of the town with its ids in words: the labels of the place, route, object and
// cloth-spot tables, else those the reply carries (labels: id -> label), else a neutral word.
function v04BilingualText(text, labels) {
  const known = isRecord(labels) ? labels : {};
  return v04Pronoun(codesInText(text, (id) => trimmedText(known[id]) || v04EntityLabel(id, V04_BILINGUAL_TABLES.concat('mod_kind')),
    { pattern: V04_SNAKE_ID }));
}

const V04_DRYNESS_BRACKETS = { damp: '（微潮）', wet: '（湿透）', dry: '（干爽）', soaked: '（淋湿）' };
const V04_VERBS = {
  borrow_item: '借取物品', place_item: '放置物品', return_item: '归还物品', take_item: '拿取物品', sit: '落座休息', read_content: '翻阅正文',
};
const V04_ALL_TABLES = Object.keys(V04_LABELS);

function v04PrettifyTextCn(text) {
  let out = String(text == null ? '' : text);
  out = out.replace(/[(（]\s*(damp|wet|dry|soaked)\s*[)）]/gi, (whole, word) => V04_DRYNESS_BRACKETS[word.toLowerCase()]);
  out = out.replace(/\b(borrow_item|place_item|return_item|take_item|sit|read_content)\b/g, (word) => V04_VERBS[word]);
  return v04Pronoun(codesInText(out, (id) => v04EntityLabel(id, V04_ALL_TABLES), { pattern: V04_SNAKE_ID }));
}

function fmtV04ShortDueTime(raw) {
  const text = trimmedText(raw);
  if (!text) return '';
  const ms = typeof raw === 'number' || /^\d+(\.\d+)?$/.test(text) ? parseEpochOrISO(raw)
    : /^\d{4}-\d{2}-\d{2}([T ]\d{2}:\d{2}(:\d{2}(\.\d+)?)?(Z|[+-]\d{2}:?\d{2})?)?$/.test(text) ? Date.parse(text.replace(' ', 'T')) : NaN;
  if (Number.isFinite(ms)) return townDateTime(wallClockParts(text) ? text : ms);
  const m = /(\d{2})-(\d{2})[T ](\d{2}):(\d{2})/.exec(text);
  return m ? m[1] + '-' + m[2] + ' ' + m[3] + ':' + m[4] : text;
}

function fmtV04HaltReason(raw) {
  const text = trimmedText(raw);
  const label = v04Lookup('halt_reason', text);
  if (label) return label;
  if (text && v04IdShaped(text)) return '前方路况受阻，已温和改道或折返';
  return v04PrettifyTextCn(text);
}

// The vocabulary's words for the rest of the page (the deep panels' due times) and for the
// vocabulary's own table test.
window.fmtV04ShortDueTime = fmtV04ShortDueTime;
window.fmtV04HaltReason = fmtV04HaltReason;
window.v04PlaceName = v04PlaceName;
window.v04RouteName = v04RouteName;
window.v04Label = v04Label;
window.v04EntityNameCn = v04EntityNameCn;
window.v04BilingualId = v04BilingualId;
window.v04BilingualText = v04BilingualText;
window.v04PrettifyTextCn = v04PrettifyTextCn;
