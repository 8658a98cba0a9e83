// ---- the deep modules' reply vocabulary: the Chinese label of every code the deep documents and
// their refusals carry, and the text helpers that turn a day-service value into display text (a
// code no table knows never reaches the user as it is); the deep strip and the other home panels
// read their values through them ----

const V02_ENUM_CN = {
  NORMAL: '安静无事健康待机',
  normal: '日常节奏',
  LOW_BUDGET_CONSERVATION: '省电 90% 小步节奏',
  low_budget_conservation: '省电小步节奏',
  DORMANT_NO_COGNITION: '休眠不补假日记',
  dormant_no_cognition: '安静休眠',
  healthy_idle: '健康待机',
  idle_ok: '安静待机',
  active: '进行中',
  paused: '暂停中',
  dormant: '休眠中',
  records_only: '只带文字记录',
  records_and_objects: '记录与房间物件',
  selective_practice: '精选共同实践',
  full_practice: '完整带上全部实践',
  long_term: '长期喜欢',
  enduring: '一直都喜欢',
  stable: '稳定',
  fond: '挺喜欢',
  saturated: '这两天看腻了',
  satiated: '暂时满足了',
  short_term_saturated: '短期看腻·先歇歇',
  cooling_off: '先冷一冷',
  resting: '先放着',
  parked: '先搁着',
  shelved: '暂时收起',
  held_open: '留着没定',
  unresolved: '还没解开',
  incubating: '慢慢酝酿中',
  open: '还开着',
  mulling: '还在琢磨',
  pending: '等待中',
  settled: '已经定下',
  resolved: '已经解开',
  self_rule: '自己的小规矩',
  subject_self: '自己定下的',
  personal: '个人习惯',
  shared_gentle: '双人温和约定',
  shared_rule: '共同约定',
  partner_proposed: '我提议的',
  withdrawn: '已撤回',
  warm: '偏暖',
  warm_tone: '暖色调',
  warm_neutral: '暖中性',
  cool: '偏冷',
  cool_tone: '冷色调',
  cool_neutral: '冷中性',
  neutral: '中性冷暖',
  balanced: '冷暖均衡',
  bright: '明亮',
  light: '浅淡',
  high: '偏高',
  medium: '中等',
  mid: '柔和中调',
  soft: '柔和',
  dark: '深沉',
  deep: '浓深',
  low: '偏低',
  dim: '昏暗',
  uncertain: '看过但没太懂',
  not_understood: '没读懂',
  puzzled: '有点困惑',
  open_mark: '折角待解',
  revisited: '重看过',
  clarified: '已经弄懂',
  available: '可用',
  source_removed: '原图已移除',
  origin_deleted: '来源已删除',
  deleted: '已删除',
  disabled: '已停用',
  tea: '茶点',
  reading: '读书',
  walk: '散步',
  music: '音乐',
  craft: '手作',
  snack: '小零食',
  world: '小镇',
  memory: '回忆',
  phone: '手机',
  agency_depth: '品味与心事',
  crossmodal: '色板与试色',
  runtime_migration: '运行节律与迁居',
  ecology: '生活生态',
  embodied_social: '身体与街坊',
  neighborhood: '街区',
  elastic_play: '弹性玩耍',
  album: '相册',
  projects: '创作作品',
  shares: '分享',
  FORBIDDEN_PARTNER_ACTION: '该操作属于对方私人空间，伴侣侧不代为改写',
  MISSING_REQUIRED_FIELDS: '请先把必填项填写完整',
  MISSING_OR_INVALID_READING_FIELDS: '请填写书名、没读懂的片段提示，并输入大于等于 1 的整数页码',
  INVALID_SWATCHES: '请至少放上 1 至 3 个有效色块',
  INVALID_SWATCH_HEX: '色块颜色格式需为 #RRGGBB',
  INVALID_BUDGET_MODE: '请选择有效的运行节奏模式',
  INVALID_BUDGET_SCALE_PCT: '省电比例需在 1% 至 100% 之间',
  MISSING_MODEL_ID: '请先输入要体检的模型代号',
  OPEN: '还在查',
  INVESTIGATING: '正在查证',
  CONCLUDED: '已有结论',
  STOPPED: '先停下了',
  plausible: '说得通',
  supported: '有证据支持',
  ruled_out: '已排除',
  FIRST_GLANCE: '第一次在柜台遇见',
  QUESTION_DRIVEN_REVISIT: '带着疑问再走近',
  NUANCED_RECOGNITION: '比先前懂得更细',
  RECEIVED_UNOPENED: '刚放到手边、还没翻',
  OPENED_PARTIAL: '翻了一部分',
  USED_IN_WORK: '已经挪进创作里用',
  ongoing_errand: '手头正忙着的事',
  hearsay: '只是听来的',
  decaying: '正在淡去',
  decayed: '已经淡去',
  VIVID: '记忆仍很清晰',
  CLEAR: '大致清楚',
  GIST: '只记得大意',
  FUZZY: '只剩模糊轮廓',
  BLURRY: '只剩模糊范围',
  UNAVAILABLE: '已经记不起来了',
  ACKNOWLEDGED: '对方已经知道了',
  AGREED: '彼此说好了',
  SENT: '已经送到',
  READ: '对方看过了',
  UNSEEN_MOVE: '挪过了还没说',
  INVALID_PROFILE_MODE: '请选择有效的迁居旅行箱打包方式',
  MISSED_UNSEEN: '错过了还没看到',
  PARTNER_SUPPLIED: '我已补上材料',
  CAUGHT_UP: '已经补上了',
  selected_to_show: '主动挑选展示',
  LOCKED: '还锁着',
  SEALED: '已封存',
  OPENED: '已打开',
  ARCHIVED: '已收起',
  SETTLED: '已经落定',
  RETIRED: '已体面收尾',
  ACTED: '已经做了',
  DECLINED: '婉拒了',
  PROPOSED: '已提议',
  ACTIVE: '生效中',
  keep_and_adapt: '守住老承诺并换个顺手做法',
  rescale_with_partner: '和对方商量改轻节奏',
  hand_off_and_retire: '诚实交接并体面收尾',
  stale_source: '来源可能过时',
  archived: '已收起',
  fresh: '新鲜有效',
  INVALID_ALIGNMENT: '请选择有效的对照结论',
  INVALID_SUGGESTED_DECISION: '请选择有效的承诺取舍建议',
  INVALID_SOURCE_KIND: '请选择有效的收藏来源类型',
  INVALID_COLLECTION_STATUS: '请选择有效的收藏保鲜状态',
  INVALID_FINALIZE: '提交参数格式有误',
};

// Letters, digits and _.:- only: a value that still reads as a code.
const V02_CODE_CHARS = /^[A-Za-z0-9_.:-]+$/;
// A letter and two or more code characters: a text v02SafeText looks up instead of showing.
const V02_CODE_TEXT = /^[A-Za-z][A-Za-z0-9_.:-]{2,}$/;
// A code inside free text: letters, "_", then letters and digits (snake_case words).
const V02_CODE_IN_TEXT = /\b[A-Za-z]+(?:_[A-Za-z0-9]+)+\b/g;
const V02_TEXT_MEMBERS = ['summary_cn', 'label_cn', 'text_cn', 'title_cn', 'description_cn', 'summary', 'label', 'text', 'title', 'description'];
const V02_HORIZON_MEMBERS = ['coverage', 'start_date', 'end_date', 'from', 'to', 'start', 'end', 'span_days', 'days'];
const V02_SWATCH_PILLS_MAX = 6;

// The text of a plain value (a text or a finite number), trimmed; '' for anything else.
function v02PlainText(value) {
  if (typeof value === 'string') return value.trim();
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  return '';
}

// The label of a code as given, lower-cased or upper-cased; '' when the table has none.
function v02Label(text) {
  for (const key of [text, text.toLowerCase(), text.toUpperCase()]) {
    if (Object.prototype.hasOwnProperty.call(V02_ENUM_CN, key)) return V02_ENUM_CN[key];
  }
  return '';
}

function v02Adapted(text) {
  const adapted = callPage('adaptPronounText', text);
  return typeof adapted === 'string' ? adapted : text;
}

// The label of a code; empty gives the fallback; a code no table knows gives the fallback (else
// "常规状态"); any other text shows as it is, with the companion's pronoun.
function v02EnumCn(value, fallback) {
  const text = v02PlainText(value);
  if (!text) return trimmedText(fallback);
  const label = v02Label(text);
  if (label) return label;
  if (V02_CODE_CHARS.test(text)) return trimmedText(fallback) || '常规状态';
  return v02Adapted(text);
}

// The display text of any value from a deep document: a list joined with " · ", a time horizon,
// an object's first plain summary, label, text, title or description (Chinese members first), a
// code through the table (else the fallback or "已记录"), and free text with every snake_case
// word replaced by its label or "日常项". Always with the companion's pronoun.
function v02SafeText(value, fallback) {
  const given = v02Adapted(trimmedText(fallback));
  if (Array.isArray(value)) {
    const parts = value.map((item) => v02SafeText(item, '')).filter(Boolean);
    return parts.length ? parts.join(' · ') : given;
  }
  if (isRecord(value)) {
    if (V02_HORIZON_MEMBERS.some((key) => key in value)) return v02FormatHorizon(value);
    const member = V02_TEXT_MEMBERS.find((key) => v02PlainText(value[key]));
    return member ? v02SafeText(value[member], fallback) : given;
  }
  const text = v02PlainText(value);
  if (!text) return given;
  if (V02_CODE_TEXT.test(text)) return v02Label(text) || given || '已记录';
  return v02Adapted(text.replace(V02_CODE_IN_TEXT, (word) => v02Label(word) || '日常项'));
}

// The toast text of a refused action: no reason gives the fallback ("操作未完成"); a code of the
// table its label; anything else the page's reason formatter, an unknown code falling back to the
// form's own text (else "请检查填写内容后再试").
function v02FmtReason(reason, fallback) {
  const given = trimmedText(fallback);
  const text = v02PlainText(reason);
  if (!text) return given || '操作未完成';
  for (const key of [text, text.toUpperCase()]) {
    if (Object.prototype.hasOwnProperty.call(V02_ENUM_CN, key)) return V02_ENUM_CN[key];
  }
  const formatted = callPage('fmtBackendReason', text, given || '请检查填写内容后再试');
  return typeof formatted === 'string' && formatted ? formatted : given || '请检查填写内容后再试';
}

function v02HorizonDate(value) {
  const text = v02PlainText(value);
  return /^\d{4}-\d{2}-\d{2}[T ]/.test(text) ? text.slice(0, 10) : text;
}

// A document's time horizon: "start 至 end（共 N 天）", one date, "跨度约 N 天", or "尚无时间跨度记录"
// when the day service kept no state files or gave neither dates nor a positive span.
function v02FormatHorizon(value) {
  const none = '尚无时间跨度记录';
  if (!isRecord(value)) return v02PlainText(value).toUpperCase() === 'NO_STATE_FILES' || !v02PlainText(value) ? none : v02SafeText(value, none);
  if (v02PlainText(value.coverage).toUpperCase() === 'NO_STATE_FILES') return none;
  const start = v02HorizonDate(value.start_date) || v02HorizonDate(value.from) || v02HorizonDate(value.start);
  const end = v02HorizonDate(value.end_date) || v02HorizonDate(value.to) || v02HorizonDate(value.end);
  const rawSpan = [value.span_days, value.days].find((n) => typeof n === 'number' && Number.isFinite(n));
  const span = rawSpan > 0 ? Math.round(rawSpan) : 0;
  if (start && end) return start + ' 至 ' + end + (span > 0 ? '（共' + span + '天）' : '');
  if (start || end) return start || end;
  return span > 0 ? '跨度约 ' + span + ' 天' : none;
}

// A sync time as month-day hour:minute: 10 digits or fewer are seconds, more are milliseconds;
// empty is "刚刚同步"; other text through the page's short due-time formatter, else "近期同步".
function v02FmtTime(value) {
  const text = v02PlainText(value);
  if (!text) return '刚刚同步';
  if (/^\d+$/.test(text)) {
    const n = Number(text);
    return townDateTime(text.length <= 10 ? n * 1000 : n) || '近期同步';
  }
  const shown = callPage('fmtV04ShortDueTime', text);
  return typeof shown === 'string' && /^\d{2}-\d{2} \d{2}:\d{2}$/.test(shown) ? shown : '近期同步';
}

// "#RRGGBB" in upper case, or '' for anything else.
function v02CleanHex(value) {
  const text = typeof value === 'string' ? value.trim() : '';
  return /^#[0-9A-Fa-f]{6}$/.test(text) ? text.toUpperCase() : '';
}

// Up to six colour pills from swatches given as texts or as objects with hex, color or rgb_hex
// and an optional label; '' when none is a valid colour.
function v02RenderSwatchPills(list) {
  const swatches = Array.isArray(list) ? list : [];
  const pills = [];
  for (const swatch of swatches) {
    if (pills.length >= V02_SWATCH_PILLS_MAX) break;
    const hex = isRecord(swatch) ? v02CleanHex(swatch.hex) || v02CleanHex(swatch.color) || v02CleanHex(swatch.rgb_hex) : v02CleanHex(swatch);
    if (!hex) continue;
    const label = isRecord(swatch) ? v02PlainText(swatch.label_cn) || v02PlainText(swatch.label) : '';
    pills.push('<span class="v02-swatch-pill"><i style="background:' + hex + '"></i>' + esc(label || hex) + '</span>');
  }
  return pills.length ? '<span class="v02-swatch-pills">' + pills.join('') + '</span>' : '';
}
