// The personal skill book (runtime-migration drawer): what the companion can do and where it
// came from, and a recheck of a skill after the carrying model changed.

const SKILL_ORIGIN_BUCKETS = [
  ['自己练成的手艺', ['PRACTICED_MASTERY', 'OWN_PRACTICE', 'PERSONAL_MASTERY']],
  ['模型自带本事', ['MODEL_NATIVE', 'MODEL_GENERAL']],
  ['借助本地工具', ['BORROWED_TOOL', 'TOOL_ASSISTED', 'LOCAL_TOOL']],
  ['查资料照做', ['RETRIEVED_GUIDE', 'EXTERNAL_LOOKUP']],
];
const SKILL_STATUS_LABELS = {
  CANDIDATE: '刚记下',
  TRIAL: '试着用着',
  VALIDATED: '试顺手了',
  DEGRADED: '最近不太稳',
  SUSPENDED: '暂先搁着',
  UNVALIDATED_AFTER_MIGRATION: '换模型待复验',
  NEEDS_RECHECK: '换模型待复验',
  RETIRED: '已体面退役',
};
const RECHECK_STATUSES = ['UNVALIDATED_AFTER_MIGRATION', 'NEEDS_RECHECK'];
const SKILL_RECHECK_NOTE = '换模型后请先试跑复核这项手艺';

// The bucket of an origin code; unknown codes count as practised.
function originBucket(code) {
  const key = scalarText(code).toUpperCase();
  const found = SKILL_ORIGIN_BUCKETS.findIndex(([, codes]) => codes.includes(key));
  return found < 0 ? 0 : found;
}

function skillOrigin(entry) {
  return firstScalarText(entry.origin, entry.origin_kind, entry.source_kind);
}

function skillStatus(entry) {
  return scalarText(entry.status).toUpperCase();
}

// Counts per bucket from the book's count object where it gives any, else from the entries.
function originCounts(counts, entries) {
  const fromBook = [0, 0, 0, 0];
  let given = false;
  for (const [code, value] of Object.entries(counts)) {
    const n = numberOf(value);
    const key = code.toUpperCase();
    if (n === null || !SKILL_ORIGIN_BUCKETS.some(([, codes]) => codes.includes(key))) continue;
    fromBook[originBucket(key)] += n;
    given = true;
  }
  if (given) return fromBook;
  const counted = [0, 0, 0, 0];
  for (const entry of entries) counted[originBucket(skillOrigin(entry))] += 1;
  return counted;
}

function skillBookOf(data) {
  if (isRecord(data.personal_skill_book)) return data.personal_skill_book;
  return recordOf(data.skill_book);
}

function skillFigures(entry) {
  const parts = [];
  const version = scalarText(entry.version);
  if (version) parts.push('版本 ' + version);
  const model = firstScalarText(entry.carrier_model, entry.carrier_model_id, entry.model_id);
  if (model) parts.push('载体 ' + model);
  const scope = scalarText(entry.scope_key);
  if (scope) parts.push('范围 ' + (typeof scopeWord === 'function' ? scopeWord(scope, '日常范围') : scope));
  const trials = numberOf(entry.trial_count);
  const successes = numberOf(entry.success_count);
  if (trials !== null) parts.push('试用 ' + trials + ' 次' + (successes !== null ? ' · 顺利 ' + successes + ' 次' : ''));
  return parts.join(' · ');
}

function skillEntryRow(entry) {
  const status = skillStatus(entry);
  const title = firstScalarText(entry.title_cn, entry.name_cn, entry.title, entry.name, entry.method_id) || '一项手艺';
  const methodId = firstScalarText(entry.method_id, entry.skill_id);
  const pills = pillHtml(SKILL_ORIGIN_BUCKETS[originBucket(skillOrigin(entry))][0], 'muted')
    + pillHtml(SKILL_STATUS_LABELS[status] || '常规可用', RECHECK_STATUSES.includes(status) ? 'warn' : '');
  const recheck = status !== 'RETIRED' && methodId
    ? buttonHtml('请求换模型复查', { 'hux-skill-recheck': methodId, 'hux-scope': scalarText(entry.scope_key) }, { ghost: true })
    : '';
  return rowHtml(title, skillFigures(entry), pills + recheck);
}

function noteRows(items, limit) {
  return items.slice(0, limit).map((item) => rowHtml(typeof item === 'string' ? item
    : firstScalarText(item.title_cn, item.summary_cn, item.label_cn, item.title, item.summary) || '一条记录', '')).join('');
}

function renderPersonalSkillBookCard(container, doc, callback) {
  const host = resolveElement(container);
  if (!host) return;
  injectStyles();
  const data = runtimeData(doc);
  const book = skillBookOf(data);
  const entries = firstList(book.entries, book.skills, book.releases, book.items).filter(isRecord);
  const counts = isRecord(book.counts) ? book.counts : recordOf(book.origin_counts);
  const byOrigin = originCounts(counts, entries);
  const waiting = numberOf(counts.needs_recheck) ?? entries.filter((e) => RECHECK_STATUSES.includes(skillStatus(e))).length;
  const retired = numberOf(counts.retired) ?? entries.filter((e) => skillStatus(e) === 'RETIRED').length;
  let body;
  if (isUnavailableDocument(doc)) {
    body = emptyHtml('暂未连接运行迁移记录，稍后可重试。');
  } else {
    const summary = SKILL_ORIGIN_BUCKETS.map(([label], i) => pillHtml(label + ' ' + byOrigin[i], 'muted')).join('')
      + pillHtml('待复验 ' + waiting, waiting > 0 ? 'warn' : 'muted') + pillHtml('已退役 ' + retired, 'muted');
    const patches = firstList(book.method_patches, data.method_patches);
    const standards = firstList(book.evaluation_standards, data.evaluation_standards);
    body = '<div class="v02-hux-strip">' + summary + '</div>'
      + (entries.length ? '<div class="v02-hux-rows">' + entries.slice(0, 12).map(skillEntryRow).join('') + '</div>'
        : emptyHtml('手艺本里还没有记下的手艺。'))
      + (patches.length ? '<div class="v02-hux-sub">方法小修补</div><div class="v02-hux-rows">' + noteRows(patches, 6) + '</div>' : '')
      + (standards.length ? '<div class="v02-hux-sub">评估标准</div><div class="v02-hux-rows">' + noteRows(standards, 6) + '</div>' : '');
  }
  const card = drawCard(host, cardHeadHtml('个人手艺本与换模型复查') + body, 'skill-book');
  onClick(card, '[data-hux-skill-recheck]', (button) => {
    const payload = { action: 'request_skill_migration_recheck', method_id: button.dataset.huxSkillRecheck, note_cn: SKILL_RECHECK_NOTE };
    if (button.dataset.huxScope) payload.scope_key = button.dataset.huxScope;
    return runRuntimeAction(button, payload,
      { success: formatWithSubject('已请 {name} 换模型后先试跑这项手艺'), failure: '未能发起手艺复查' }, callback);
  });
}
