// ---- the world's records from the overview: notes and works, the album count, today's timeline ----

function noteRow(note) {
  const text = trimmedText(note.title) || trimmedText(note.text) || trimmedText(note.summary) || '随笔';
  return '<div class="rec-row"><span class="ws-badge">随笔</span><span>' + esc(text) + '</span><span class="trace-at">'
    + esc(hhmm(note.updated_at || note.created_at)) + '</span></div>';
}

function workRow(work) {
  const title = trimmedText(work.title) || trimmedText(work.name) || '未命名作品';
  const version = trimmedText(work.version) || trimmedText(work.current_version);
  return '<button class="rec-row" type="button" data-work-id="' + esc(trimmedText(work.project_id) || trimmedText(work.id)) + '">'
    + '<span class="ws-badge">作品</span><span>' + esc(title + (version ? ' v' + version : '')) + '</span></button>';
}

function renderNotesAndWorks(reply) {
  const works = docList(reply.projects, ['projects', 'items', 'works']).filter(isRecord);
  const notes = docList(reply.notes, ['notes', 'items']).filter(isRecord);
  if (!works.length && !notes.length) {
    setHTML('wNotesWorksList', '<div class="muted">还没有随笔与作品。</div>');
    return;
  }
  setHTML('wNotesWorksList', works.map(workRow).join('') + notes.map(noteRow).join(''));
}

function renderAlbumCount(reply) {
  const count = docList(reply.album, ['photos', 'items', 'entries', 'album']).length;
  setText('wAlbumCount', '相册 ' + count + ' 张');
}

function renderTimeline(reply) {
  const entries = timelineEntries(reply);
  const data = docData(reply.timeline);
  const day = trimmedText(data.day) || trimmedText(data.date);
  setText('wTimelineMeta', (day ? day + ' · ' : '') + entries.length + ' 条');
  const rows = foldedTrace(entries, 25);
  setHTML('wTimelineList', rows.length ? traceRowsHTML(rows) : '<div class="muted">今天尚无已记录的世界动作流水。</div>');
}

function onWorldRecordsClick(e) {
  const target = e.target.closest ? e.target : e.target.parentElement;
  const work = target && target.closest('#wNotesWorksList [data-work-id]');
  if (work) callPage('openWorkReader', work.dataset.workId);
}

document.addEventListener('click', onWorldRecordsClick);
