// ---- the world's records from the overview: today's timeline ----

function renderTimeline(reply) {
  const entries = timelineEntries(reply);
  const data = docData(reply.timeline);
  const day = trimmedText(data.day) || trimmedText(data.date);
  setText('wTimelineMeta', (day ? day + ' · ' : '') + entries.length + ' 条');
  const rows = foldedTrace(entries, 25);
  setHTML('wTimelineList', rows.length ? traceRowsHTML(rows) : '<div class="muted">今天尚无已记录的世界动作流水。</div>');
}
