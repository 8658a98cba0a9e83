// ---- the notes pane: works and notes from the world overview, their filter, and the composer ----
// loadV05Overview hands each overview to renderProjectsAndNotesList, which takes the overview's
// project list, note list and notes head into the caches below and draws both lists; a list the
// overview does not carry keeps what was read before. The composer writes a note or a work (with
// a question for the work's future self), or a new revision of a note read at the notes' head.

let worksProjects = [];
let worksNotes = [];
let worksNotesHead = '';
let noteComposerKind = 'note';
// The note being edited: { id, head } (the notes' head when it was opened), or null.
let noteEditing = null;

const WORK_KIND_CN = { work: '作品', material: '参考资料', research: '研究', reading: '共读读物' };
const WORK_LIFECYCLE_CN = { ACTIVE: '连载中', ARCHIVED: '已归档' };
const NOTE_BODY_PLACEHOLDER = '随手记下此刻的念头…';
const WORK_BODY_PLACEHOLDER = '作品的第一版正文：之后每次续写都会留下一个新版本';

// A list under `data` or at the top of a document, or null when it has none.
function worksDocList(doc, key) {
  const record = recordOf(doc);
  if (Array.isArray(recordOf(record.data)[key])) return record.data[key];
  return Array.isArray(record[key]) ? record[key] : null;
}

function takeWorksFromOverview(overview) {
  const reply = recordOf(overview);
  const projects = worksDocList(reply.projects, 'projects');
  if (projects) worksProjects = projects.filter(isRecord);
  const notes = worksDocList(reply.notes, 'items');
  if (notes) {
    worksNotes = notes.filter(isRecord);
    const doc = recordOf(reply.notes);
    worksNotesHead = stringText(recordOf(doc.data).head) || stringText(doc.head);
  }
}

function workId(work) {
  return firstString(work, ['artifact_id', 'id', 'project_id']);
}

function workVersionNumber(work) {
  const number = memberNumber(work, 'version_number');
  if (number != null && number >= 1) return Math.trunc(number);
  const revision = memberNumber(work, 'revision');
  return revision != null && revision > 1 ? Math.trunc(revision) - 1 : 1;
}

function workKindLabel(work) {
  const id = workId(work);
  if (id && knownResearchIds.has(id)) return WORK_KIND_CN.research;
  if (id && knownMaterialIds.has(id)) return WORK_KIND_CN.material;
  const kind = firstString(work, ['kind', 'artifact_kind']).toLowerCase();
  return WORK_KIND_CN[kind] || '个人文稿';
}

function workRowHTML(work) {
  const id = workId(work);
  const lifecycle = stringText(work.lifecycle).toUpperCase();
  const state = WORK_LIFECYCLE_CN[lifecycle];
  return '<div class="works-row"><div class="works-main"><b>' + esc(stringText(work.title) || '无题') + '</b>'
    + '<span class="works-tags"><span class="ws-badge">' + esc(workKindLabel(work)) + '</span>'
    + '<span class="ws-badge">版本 v' + workVersionNumber(work) + '</span>'
    + (state ? '<span class="ws-badge' + (lifecycle === 'ACTIVE' ? ' on' : '') + '">' + state + '</span>' : '') + '</span></div>'
    + (id ? '<button class="btn ghost" type="button" data-open-project="' + esc(id) + '">阅读</button>' : '') + '</div>';
}

function noteRowHTML(note) {
  const id = stringText(note.id) || stringText(note.note_id);
  const at = dateTimeText(note.updated_at) || dateTimeText(note.created_at);
  return '<div class="works-row"><div class="works-main"><b>' + esc(stringText(note.title) || '无题') + '</b>'
    + '<span class="works-body">' + esc(stringText(note.body)) + '</span>'
    + (at ? '<span class="head-note">' + esc(at) + '</span>' : '') + '</div>'
    + (id ? '<button class="btn ghost" type="button" data-edit-note="' + esc(id) + '">修改</button>' : '') + '</div>';
}

function worksFilterText() {
  const field = $('fNotesFilter');
  return field ? field.value.trim().toLowerCase() : '';
}

function countText(kept, all, filtering) {
  return filtering ? kept + ' / ' + all : String(all);
}

// Draws both lists from the caches; given an overview, takes its lists into the caches first.
function renderProjectsAndNotesList(overview) {
  if (overview) takeWorksFromOverview(overview);
  const filter = worksFilterText();
  const matches = (...texts) => !filter || texts.join('').toLowerCase().includes(filter);
  const notes = worksNotes.filter((n) => matches(stringText(n.title), stringText(n.body)));
  const works = worksProjects.filter((w) => matches(stringText(w.title), stringText(w.artifact_id)));
  setText('projCountMeta', countText(works.length, worksProjects.length, !!filter) + ' 部');
  setText('notesCountMeta', countText(notes.length, worksNotes.length, !!filter) + ' 则');
  setText('recordsArtCount', worksProjects.length + ' 部作品 · ' + worksNotes.length + ' 则随笔');
  setHTML('v05ProjectsList', works.length ? works.map(workRowHTML).join('')
    : '<div class="muted">' + (filter ? '未找到匹配的作品' : '还没有独立作品，写下第一部吧。') + '</div>');
  setHTML('v05NotesList', notes.length ? notes.map(noteRowHTML).join('')
    : '<div class="muted">' + (filter ? '未找到匹配的随笔备忘' : '还没有随笔备忘。') + '</div>');
}

// ---- the composer ----

function setNoteComposerKind(kind) {
  noteComposerKind = kind === 'project' ? 'project' : 'note';
  lightPill($('noteKindChips'), 'data-nkind', noteComposerKind, true);
  const wrap = $('noteFutureQWrap');
  if (wrap) wrap.hidden = noteComposerKind !== 'project';
  const body = $('fNoteBody');
  if (body) body.placeholder = noteComposerKind === 'project' ? WORK_BODY_PLACEHOLDER : NOTE_BODY_PLACEHOLDER;
}

function setFieldValue(id, value) {
  const field = $(id);
  if (field) field.value = value;
}

function resetNoteComposer() {
  noteEditing = null;
  for (const id of ['fNoteTitle', 'fNoteBody', 'fNoteFutureQ']) setFieldValue(id, '');
  setText('noteFormTitle', '写一则新随笔');
  const chips = $('noteKindChips');
  if (chips) chips.hidden = false;
  const cancel = $('btnCancelNoteEdit');
  if (cancel) cancel.hidden = true;
  setNoteComposerKind('note');
}

function startNoteEdit(noteId) {
  const note = worksNotes.find((n) => (stringText(n.id) || stringText(n.note_id)) === noteId);
  if (!note) return;
  setNoteComposerKind('note');
  noteEditing = { id: noteId, head: worksNotesHead };
  setFieldValue('fNoteTitle', stringText(note.title));
  setFieldValue('fNoteBody', stringText(note.body));
  setText('noteFormTitle', '修改随笔');
  const chips = $('noteKindChips');
  if (chips) chips.hidden = true;
  const cancel = $('btnCancelNoteEdit');
  if (cancel) cancel.hidden = false;
  const panel = $('noteComposerPanel');
  if (panel) panel.scrollIntoView({ block: 'nearest', behavior: calmMotion() ? 'auto' : 'smooth' });
}

function noteSaveBody(title, body) {
  if (noteEditing) return { kind: 'note', title, body, note_id: noteEditing.id, expected_head: noteEditing.head };
  const question = noteComposerKind === 'project' ? ($('fNoteFutureQ') || {}).value || '' : '';
  return { kind: noteComposerKind, title, body, future_question: question.trim() };
}

function noteSavedToast(sent) {
  if (sent.note_id) return '随笔修订已保存';
  if (sent.kind === 'project') return sent.future_question ? '独立作品与留问已保存' : '独立作品已保存';
  return '随笔备忘已保存';
}

async function saveNote() {
  const title = (($('fNoteTitle') || {}).value || '').trim();
  const body = (($('fNoteBody') || {}).value || '').trim();
  if (!title || !body) {
    showToast('请填写标题和正文');
    return;
  }
  await withButtonBusy($('btnSaveNote'), async () => {
    const sent = noteSaveBody(title, body);
    const saved = { okText: noteSavedToast(sent), failPrefix: '保存失败：', fallback: '请稍后再试' };
    if (!(await worksWrite('/api/v05/note', sent, saved))) return;
    resetNoteComposer();
    await loadV05Overview(true);
  });
}

function onNotesPaneClick(e) {
  const target = e.target.closest ? e.target : e.target.parentElement;
  if (!target || !target.closest('#wsec-notes')) return;
  const kind = target.closest('#noteKindChips [data-nkind]');
  if (kind) return setNoteComposerKind(kind.getAttribute('data-nkind'));
  const open = target.closest('[data-open-project]');
  if (open) return openProjectReader(open.getAttribute('data-open-project'));
  const edit = target.closest('[data-edit-note]');
  if (edit) return startNoteEdit(edit.getAttribute('data-edit-note'));
  if (target.closest('#btnCancelNoteEdit')) return resetNoteComposer();
  if (target.closest('#btnSaveNote')) return saveNote();
  if (target.closest('#btnGoMediaFromNotes')) return navGo('world:media', 'nav');
  return undefined;
}

document.addEventListener('click', onNotesPaneClick);
document.addEventListener('input', (e) => {
  if (e.target && e.target.id === 'fNotesFilter') renderProjectsAndNotesList();
});

window.renderProjectsAndNotesList = renderProjectsAndNotesList;
