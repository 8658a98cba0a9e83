// Slot 2: the life traces without the chat, in four buckets.

const TRACE_BUCKETS = [
  ['objects', 'room_layout_traces'],
  ['works', 'works_and_versions'],
  ['bookmarks', 'reading_bookmarks'],
  ['waits', 'closed_and_waiting_items'],
];

function traceTitle(item) {
  if (typeof item === 'string') return item.trim() || '一条实在痕迹';
  const entry = recordOf(item);
  return firstScalarText(entry.title_cn, entry.label_cn, entry.summary_cn, entry.title) || '一条实在痕迹';
}

function traceBucketRow(bucket, items, unavailable) {
  const titles = items.slice(0, 3).map(traceTitle).join(' · ');
  const meta = titles || (unavailable ? '暂未读取到该类记录' : '暂无新增痕迹');
  return rowHtml(TRACE_BUCKET_LABELS[bucket] + ' ' + items.length, meta);
}

function renderChatlessTraceOverview(container, doc) {
  const host = resolveElement(container);
  if (!host) return;
  injectStyles();
  const data = honestData(doc);
  const unavailable = isUnavailableDocument(doc);
  const traces = isRecord(data.chatless_traces) ? data.chatless_traces : recordOf(data.chatless_life_review);
  const rows = TRACE_BUCKETS.map(([bucket, older]) => traceBucketRow(bucket, firstList(traces[bucket], traces[older]), unavailable));
  const modePill = hux.chatless ? pillHtml('聊天泡泡已隐去（仅隐藏视图，未删记录）', 'ok') : pillHtml('当前正常显示聊天', 'muted');
  drawCard(host, cardHeadHtml(formatWithSubject('不看对话，只看 {name} 留下的生活痕迹'), modePill)
    + '<div class="v02-hux-rows">' + rows.join('') + '</div>'
    + '<div class="v02-hux-note">' + esc(formatWithSubject('{name} 的私人抽屉和未公开的草稿在这里保持留白。')) + '</div>',
  'traces');
}
