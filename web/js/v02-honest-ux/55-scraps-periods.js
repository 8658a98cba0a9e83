// Slots 6 and 7: the shared scraps and personal tools, and the shared periods of life.

function scrapRow(item) {
  const outcome = scalarText(item.outcome).toLowerCase();
  const tags = listOf(item.applicability_tags).map(scalarText).filter(Boolean).slice(0, 3);
  const meta = [SCRAP_OUTCOME_LABELS[outcome] || SCRAP_OUTCOME_OTHER].concat(tags).join(' · ');
  return rowHtml(firstScalarText(item.title_cn, item.title, item.label_cn) || '一段试作残片', meta);
}

// How many options a tool keeps and how many were pruned away.
function toolMeta(item) {
  const active = numberOf(item.active_options);
  const pruned = numberOf(item.pruned_options);
  if (active !== null || pruned !== null) return '保留 ' + (active ?? 0) + ' 个选项 · 已精简 ' + (pruned ?? 0) + ' 个';
  const options = listOf(item.options).filter(isRecord);
  if (options.length) {
    const prunedCount = options.filter((option) => option.pruned === true).length;
    return '保留 ' + (options.length - prunedCount) + ' 个选项 · 已精简 ' + prunedCount + ' 个';
  }
  const simplified = numberOf(item.simplification_count);
  return simplified !== null ? '已精简 ' + simplified + ' 次' : '还没有精简记录';
}

function toolRow(item) {
  return rowHtml(firstScalarText(item.title_cn, item.title, item.label_cn) || '一件顺手工具', toolMeta(item));
}

function renderCraftAndToolsCard(container, doc) {
  const host = resolveElement(container);
  if (!host) return;
  injectStyles();
  const data = honestData(doc);
  const scraps = listOf(data.scraps).filter(isRecord);
  const tools = listOf(data.personal_tools).filter(isRecord);
  const body = rowsBody(doc, [...scraps.slice(0, 4).map(scrapRow), ...tools.slice(0, 4).map(toolRow)], {
    offline: '暂未连接残片与工具记录，稍后可重试。',
    empty: '还没有公开的试作残片或顺手工具。',
  });
  drawCard(host, cardHeadHtml('试作残片与顺手工具', pillHtml('残片 ' + scraps.length + ' · 工具 ' + tools.length, 'muted')) + body, 'craft');
}

function periodRow(item) {
  const episodes = numberOf(item.episode_count) ?? listOf(item.episodes).length;
  const summary = firstScalarText(item.summary_cn, item.summary) || '汇整了 ' + episodes + ' 段该时期的真实经过';
  return rowHtml(firstScalarText(item.title_cn, item.title, item.label_cn) || '一段生活时期', summary, item.shared === true ? pillHtml('已分享', 'muted') : '');
}

function renderPeriodsSnapshotCard(container, doc) {
  const host = resolveElement(container);
  if (!host) return;
  injectStyles();
  const periods = listOf(honestData(doc).periods).filter(isRecord);
  const body = rowsBody(doc, periods.slice(0, 4).map(periodRow), {
    offline: '暂未连接生活时期记录，稍后可重试。',
    empty: '还没有公开的生活时期。',
  });
  drawCard(host, cardHeadHtml('已公开的生活时期', pillHtml('已公开 ' + periods.length + ' 期', 'muted')) + body, 'periods');
}
