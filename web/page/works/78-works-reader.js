// ---- the project reader: one work with its future questions, new versions, the version list with
// a comparison against the current version, and the archive ----
// openProjectReader(id) reads the work and draws it into v05ProjectReader. The reader keeps the
// work it shows in projectReader; every write names the version or revision read there, so the
// day service refuses a write over a newer state instead of losing it.

let projectReader = null;
let projectReaderSeq = 0;
// What projSubSlot shows: '' (nothing), 'commit' or 'versions'.
let projectSubView = '';

const FQ_DRAFT_QUESTION = '你现在会怎么回答它？';

function projectFromReply(reply) {
  const top = recordOf(reply);
  let work = isRecord(top.data) ? top.data : isRecord(top.project) ? top.project : top;
  if (isRecord(work.project)) work = work.project;
  return work;
}

// The reader's view of a work read from /api/v05/project.
function readProjectDoc(id, reply) {
  const work = projectFromReply(reply);
  const sources = [recordOf(work.artifact), work];
  const pick = (keys) => {
    for (const source of sources) {
      const text = firstString(source, keys);
      if (text) return text;
    }
    return '';
  };
  const number = (key) => sources.map((s) => memberNumber(s, key)).find((n) => n != null && n >= 1);
  const versionNumber = Math.trunc(number('version_number') || 1);
  const questions = Array.isArray(recordOf(reply).future_questions) ? reply.future_questions
    : Array.isArray(work.future_questions) ? work.future_questions : [];
  const content = sources.map((s) => s.content).find((c) => typeof c === 'string') || '';
  return {
    id: pick(['artifact_id', 'id']) || id,
    title: pick(['title']) || '无题',
    versionNumber,
    lifecycle: pick(['lifecycle']).toUpperCase(),
    headVersionId: pick(['head_version_id', 'version_id', 'head']),
    revision: Math.trunc(number('revision') || versionNumber),
    content: stripArtifactMarkers(content),
    questions: questions.filter(isRecord),
  };
}

function readerBox() {
  const box = $('v05ProjectReader');
  if (box) box.hidden = false;
  return box;
}

async function openProjectReader(id) {
  const workId = trimmedText(id);
  if (!workId) return;
  if (pageView.curNavKey !== 'world:notes') navGo('world:notes', 'nav');
  const seq = ++projectReaderSeq;
  const box = readerBox();
  if (!box) return;
  if (!projectReader || projectReader.id !== workId) setHTML(box, '<div class="muted">正在读取…</div>');
  let reply = null;
  let failure = '';
  try {
    reply = await jget('/api/v05/project?id=' + encodeURIComponent(workId));
    if (!isRecord(reply)) failure = '返回内容无法识别';
    else if (reply.ok === false) failure = worksReason(reply, '作品暂不可读');
  } catch (err) {
    failure = errorMessage(err);
  }
  if (seq !== projectReaderSeq) return;
  if (failure) {
    projectReader = null;
    setHTML(box, '<div class="muted">' + esc('读取失败：' + failure) + '</div>');
    return;
  }
  projectReader = readProjectDoc(workId, reply);
  projectSubView = '';
  drawProjectReader();
}

function closeProjectReader() {
  projectReaderSeq++;
  projectReader = null;
  projectSubView = '';
  const box = $('v05ProjectReader');
  if (box) {
    box.hidden = true;
    box.replaceChildren();
  }
}

function projectArchived() {
  return !!projectReader && projectReader.lifecycle === 'ARCHIVED';
}

function drawProjectReader() {
  const box = readerBox();
  const work = projectReader;
  if (!box || !work) return;
  const archived = projectArchived();
  const state = WORK_LIFECYCLE_CN[work.lifecycle] || '';
  setHTML(box, '<div class="proj-head"><b>' + esc(work.title) + '</b><span class="ws-badge">v' + work.versionNumber + '</span>'
    + (state ? '<span class="ws-badge' + (archived ? '' : ' on') + '">' + state + '</span>' : '') + '</div>'
    + '<div class="proj-actions">'
    + (archived ? '' : '<button class="btn" type="button" data-proj-act="commit">续写新版本</button>'
      + '<button class="btn ghost" type="button" data-proj-act="archive">归档</button>')
    + '<button class="btn ghost" type="button" data-proj-act="versions">历史版本与对比</button>'
    + '<button class="btn ghost" type="button" data-proj-act="close">收起</button></div>'
    + '<div id="projQuestionsBox" class="proj-questions"></div><div id="projSubSlot" class="proj-sub"></div>'
    + '<pre id="projBodyView" class="proj-body"></pre>');
  setText('projBodyView', work.content || '（正文为空）');
  drawProjectQuestions();
}

// ---- future questions ----

function questionCardHTML(entry) {
  const id = stringText(entry.id);
  const version = Math.trunc(memberNumber(entry, 'version_number') || 1);
  const revisit = version < projectReader.versionNumber;
  const reflection = stringText(entry.reflection);
  const at = dateTimeText(entry.reflected_at);
  return '<div class="fq-card" data-fq-id="' + esc(id) + '"><div class="fq-tags"><span class="ws-badge">留于 v' + version + '</span>'
    + (revisit ? '<span class="ws-badge on fq-revisit">可重读回望</span>' : '') + '</div>'
    + '<div class="fq-question">' + esc('「' + stringText(entry.question) + '」') + '</div>'
    + (reflection ? '<div class="fq-reflection">' + esc('回响：' + reflection) + (at ? '<span class="head-note"> ' + esc(at) + '</span>' : '') + '</div>' : '')
    + '<div class="fq-actions"><button class="btn ghost" type="button" data-fq-act="reflect">' + (reflection ? '更新回响' : '写下回响') + '</button>'
    + '<button class="btn ghost" type="button" data-fq-act="chat">带去聊天</button>'
    + '<button class="btn ghost" type="button" data-fq-act="delete">删除</button></div>'
    + '<div class="fq-reflect" hidden><textarea rows="2" maxlength="500" data-fq-reflection placeholder="重读到这一版时，你的回答是…"></textarea>'
    + '<button class="btn btn-primary" type="button" data-fq-act="save-reflection">保存回响</button></div></div>';
}

function drawProjectQuestions() {
  const box = $('projQuestionsBox');
  if (!box || !projectReader) return;
  const list = projectReader.questions;
  setHTML(box, '<div class="works-sub"><b>留给未来的问题 · ' + list.length + '</b>'
    + '<button class="btn ghost" type="button" data-fq-act="ask">在当前版本留一个问题</button></div>'
    + '<div class="fq-ask" hidden><textarea id="projQuestionInput" rows="2" maxlength="300" placeholder="等作品写到以后的版本时，想问它什么？"></textarea>'
    + '<button class="btn btn-primary" type="button" data-fq-act="save-question">留下问题</button></div>'
    + list.map(questionCardHTML).join(''));
  for (const card of box.querySelectorAll('.fq-card')) {
    const entry = list.find((q) => stringText(q.id) === card.getAttribute('data-fq-id'));
    const field = card.querySelector('[data-fq-reflection]');
    if (entry && field) field.value = stringText(entry.reflection);
  }
}

function takeQuestionItems(reply) {
  if (projectReader) projectReader.questions = (Array.isArray(reply.items) ? reply.items : []).filter(isRecord);
  drawProjectQuestions();
}

async function saveProjectQuestion() {
  const work = projectReader;
  const question = (($('projQuestionInput') || {}).value || '').trim();
  if (!work) return;
  if (!question) {
    showToast('请先写下想问的问题');
    return;
  }
  const reply = await worksPost('/api/v05/project/questions', {
    action: 'upsert', artifact_id: work.id, artifact_title: work.title, version_id: work.headVersionId,
    version_number: work.versionNumber, question,
  });
  if (reply.ok !== true) {
    showToast(worksReason(reply, '保存失败'));
    return;
  }
  takeQuestionItems(reply);
  showToast('问题已留给未来的版本', 'ok');
}

async function answerProjectQuestion(card) {
  const work = projectReader;
  const field = card.querySelector('[data-fq-reflection]');
  if (!work || !field) return;
  const reply = await worksPost('/api/v05/project/questions', {
    action: 'answer', artifact_id: work.id, question_id: card.getAttribute('data-fq-id'), reflection: field.value.trim(),
  });
  if (reply.ok !== true) return;
  takeQuestionItems(reply);
  showToast('重读回响已记录', 'ok');
}

async function deleteProjectQuestion(card) {
  const work = projectReader;
  if (!work) return;
  const reply = await worksPost('/api/v05/project/questions', {
    action: 'delete', artifact_id: work.id, question_id: card.getAttribute('data-fq-id'),
  });
  if (reply.ok !== true) return;
  takeQuestionItems(reply);
  showToast('已删除这条问题', 'ok');
}

function questionIntoChat(card) {
  const work = projectReader;
  const entry = work && work.questions.find((q) => stringText(q.id) === card.getAttribute('data-fq-id'));
  if (!entry) return;
  const version = Math.trunc(memberNumber(entry, 'version_number') || 1);
  jumpTalkWithDraft('关于作品《' + stripBookMarks(work.title) + '》（ID：' + work.id + '）：它现在是第 ' + work.versionNumber
    + ' 版。我在第 ' + version + ' 版时留下过一个问题：「' + stringText(entry.question) + '」' + FQ_DRAFT_QUESTION);
}

function onQuestionAction(act, button) {
  const card = button.closest('.fq-card');
  if (act === 'ask') {
    const ask = document.querySelector('#projQuestionsBox .fq-ask');
    if (ask) ask.hidden = !ask.hidden;
    if (ask && !ask.hidden) $('projQuestionInput').focus();
  } else if (act === 'save-question') {
    return saveProjectQuestion();
  } else if (card && act === 'reflect') {
    const form = card.querySelector('.fq-reflect');
    if (form) form.hidden = !form.hidden;
  } else if (card && act === 'save-reflection') {
    return answerProjectQuestion(card);
  } else if (card && act === 'chat') {
    questionIntoChat(card);
  } else if (card && act === 'delete') {
    return deleteProjectQuestion(card);
  }
  return undefined;
}

// ---- the sub-slot: the commit form or the version list ----

function showProjectSub(view) {
  projectSubView = projectSubView === view ? '' : view;
  const slot = $('projSubSlot');
  const body = $('projBodyView');
  if (!slot || !projectReader) return;
  if (body) body.hidden = projectSubView === 'commit';
  if (projectSubView === 'commit') drawCommitForm(slot);
  else if (projectSubView === 'versions') loadProjectVersions(slot);
  else slot.replaceChildren();
}

function drawCommitForm(slot) {
  const work = projectReader;
  setHTML(slot, '<div class="works-sub"><b>续写新版本</b><span class="head-note">提交后将成为第 ' + (work.versionNumber + 1)
    + ' 版</span></div><textarea id="projCommitContent" class="proj-commit-text" rows="10"></textarea>'
    + '<label class="field">留给这一版未来的问题（可不填）<textarea id="projCommitQuestion" rows="2" maxlength="300"></textarea></label>'
    + '<div class="works-actions"><button id="btnProjCommit" class="btn btn-primary" type="button" data-proj-act="commit-save">提交新版本</button></div>');
  $('projCommitContent').value = work.content;
}

async function commitProjectVersion() {
  const work = projectReader;
  const content = (($('projCommitContent') || {}).value) || '';
  if (!work) return;
  if (!content.trim()) {
    showToast('请填写新版本正文');
    return;
  }
  await withButtonBusy($('btnProjCommit'), async () => {
    const body = {
      id: work.id, title: work.title, content, expected_head: work.headVersionId,
      future_question: ((($('projCommitQuestion') || {}).value) || '').trim(),
    };
    const committed = { okText: '已提交第 ' + (work.versionNumber + 1) + ' 版', failPrefix: '提交失败：', fallback: '版本冲突' };
    if (!(await worksWrite('/api/v05/project/commit', body, committed))) return;
    await loadV05Overview(true);
    await openProjectReader(work.id);
  });
}

function versionEntries(reply) {
  const top = recordOf(reply);
  const data = recordOf(top.data);
  for (const history of [top.history, data.history]) {
    if (isRecord(history) && Array.isArray(history.entries)) return history.entries;
  }
  if (Array.isArray(data.versions)) return data.versions;
  if (Array.isArray(data.items)) return data.items;
  return null;
}

function versionRowHTML(entry) {
  const id = firstString(entry, ['version_id', 'id']);
  const number = Math.trunc(memberNumber(entry, 'version_number') || 0);
  return '<div class="works-row"><div class="works-main"><b>v' + (number || '?') + '</b>'
    + (entry.is_head === true ? '<span class="ws-badge on">当前</span>' : '')
    + '<span class="head-note">' + esc(worksCut(id, 22)) + '</span><span class="head-note">' + esc(dateTimeText(entry.created_at)) + '</span></div>'
    + (id ? '<button class="btn ghost" type="button" data-proj-compare="' + esc(id) + '">查看对比</button>' : '') + '</div>';
}

async function loadProjectVersions(slot) {
  const work = projectReader;
  setHTML(slot, '<div class="muted">正在读取版本列表…</div>');
  let entries = null;
  try {
    entries = versionEntries(await jget('/api/v05/project/versions?id=' + encodeURIComponent(work.id)));
  } catch (_) {
    entries = null;
  }
  if (projectReader !== work || projectSubView !== 'versions') return;
  if (!entries) {
    setHTML(slot, '<div class="muted">读取版本列表失败</div>');
    return;
  }
  const rows = entries.filter(isRecord);
  setHTML(slot, (rows.length ? rows.map(versionRowHTML).join('') : '<div class="muted">当前仅有初始版本</div>')
    + '<div id="projVerDiffSlot" class="proj-diff"></div>');
}

// The document inside a relayed read: doc[key], else doc.data[key], else doc.data, else doc.
function innerDoc(doc, key) {
  const record = recordOf(doc);
  if (isRecord(record[key])) return record[key];
  if (isRecord(record.data)) return isRecord(record.data[key]) ? record.data[key] : record.data;
  return record;
}

function diffLines(compare) {
  for (const key of ['diff_lines', 'lines']) {
    if (Array.isArray(compare[key])) return compare[key].filter((l) => typeof l === 'string');
  }
  return typeof compare.diff === 'string' && compare.diff ? compare.diff.split('\n') : [];
}

function diffSummary(compare) {
  const parts = [];
  if (typeof compare.identical_version === 'boolean') parts.push(compare.identical_version ? '这就是当前版本' : '与当前版本不是同一版');
  if (typeof compare.body_changed === 'boolean') parts.push(compare.body_changed ? '正文有改动' : '正文没有改动');
  const lines = recordOf(compare.lines);
  const added = memberNumber(lines, 'added_lines');
  const removed = memberNumber(lines, 'removed_lines');
  if (added != null || removed != null) parts.push('新增 ' + (added || 0) + ' 行 · 删去 ' + (removed || 0) + ' 行');
  const delta = memberNumber(compare, 'char_delta');
  if (delta != null) parts.push('字数变化 ' + (delta > 0 ? '+' : '') + delta);
  const first = recordOf(compare.first_difference);
  const from = memberNumber(first, 'from_line');
  const to = memberNumber(first, 'to_line');
  if (from != null || to != null) parts.push('首处差异：第 ' + (from == null ? '?' : from) + ' 行 → 第 ' + (to == null ? '?' : to) + ' 行');
  return parts.length ? parts.join(' · ') : stringText(compare.summary);
}

function diffHTML(compare) {
  const lines = diffLines(compare);
  if (!lines.length) return '<div class="proj-diff-summary">' + esc(diffSummary(compare) || '没有可显示的差异') + '</div>';
  return '<pre class="proj-diff-lines">' + lines.map((line) => {
    const kind = line.startsWith('+') ? ' add' : line.startsWith('-') ? ' del' : '';
    return '<span class="diff-line' + kind + '">' + esc(line) + '</span>';
  }).join('\n') + '</pre>';
}

async function compareProjectVersion(versionId) {
  const work = projectReader;
  const slot = $('projVerDiffSlot');
  if (!work || !slot) return;
  setHTML(slot, '<div class="muted">正在对比…</div>');
  let reply = null;
  try {
    reply = recordOf(await jget('/api/v05/project/version?id=' + encodeURIComponent(work.id) + '&vid=' + encodeURIComponent(versionId)));
  } catch (_) {
    reply = null;
  }
  if (projectReader !== work || !slot.isConnected) return;
  if (!reply) {
    setHTML(slot, '<div class="muted">读取失败</div>');
    return;
  }
  const version = innerDoc(reply.version, 'version');
  const snapshot = typeof version.content === 'string' ? stripArtifactMarkers(version.content) : '';
  setHTML(slot, '<div class="works-sub"><b>' + esc('与当前版本对比 · ' + worksCut(versionId, 22)) + '</b></div>'
    + diffHTML(innerDoc(reply.compare, 'compare'))
    + '<div class="works-sub"><b>这一版的正文</b></div><pre class="proj-body">' + esc(snapshot || '（未能读取这一版的正文）') + '</pre>');
}

// ---- archive ----

async function archiveProject() {
  const work = projectReader;
  if (!work || !window.confirm('确定归档《' + stripBookMarks(work.title) + '》吗？归档后不能再续写新版本。')) return;
  const archived = { okText: '作品已归档', failPrefix: '归档失败：', fallback: '状态未同步' };
  if (!(await worksWrite('/api/v05/project/close', { id: work.id, expected_revision: work.revision || 1 }, archived))) return;
  await loadV05Overview(true);
  await openProjectReader(work.id);
}

function onProjectReaderClick(e) {
  const target = e.target.closest ? e.target : e.target.parentElement;
  if (!target || !target.closest('#v05ProjectReader')) return undefined;
  const question = target.closest('[data-fq-act]');
  if (question) return onQuestionAction(question.getAttribute('data-fq-act'), question);
  const compare = target.closest('[data-proj-compare]');
  if (compare) return compareProjectVersion(compare.getAttribute('data-proj-compare'));
  const action = target.closest('[data-proj-act]');
  if (!action) return undefined;
  const act = action.getAttribute('data-proj-act');
  if (act === 'commit' || act === 'versions') return showProjectSub(act);
  if (act === 'commit-save') return commitProjectVersion();
  if (act === 'archive') return archiveProject();
  if (act === 'close') return closeProjectReader();
  return undefined;
}

document.addEventListener('click', onProjectReaderClick);

window.openProjectReader = openProjectReader;

// The project the reader shows (id, versionNumber, lifecycle …), null when it shows none.
window.openedProject = () => (projectReader ? { ...projectReader } : null);
