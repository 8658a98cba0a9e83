// ---- the social section's practice pane, part one: the reference materials with their import
// drawer, and the shared practices with the invitations waiting for the companion, the opening
// drawer and the inspector that submits, pauses, resumes and ends rounds ----

const PRACTICE_STATE_CN = {
  OPEN: '进行中', ACTIVE: '协作中', PAUSED: '已暂停', ENDED: '已完结', CLOSED: '已归档', PENDING: '待应约', INVITED: '待应约',
};
const PRACTICE_GOOD_STATES = ['OPEN', 'ACTIVE'];
const PRACTICE_DONE_STATES = ['ENDED', 'CLOSED'];
const MATERIALS_SHOWN = 15;
const MATERIAL_VERSION_KEYS = ['head_version_id', 'version_id', 'current_version_id', 'source_revision'];
const PRACTICE_INVITATION_NOTE = '邀约已送出，等TA读完初稿后应约开始第一轮';
const PRACTICE_INVITATION_PREFIX = /^\s*共同实践\s*[:：]/;

// The materials of the last hub reply.
let cachedMaterials = [];
// Shared-practice invitations sent from this page, newest first: { title, note, at }. One leaves
// the list once the hub lists a practice with its title.
let sentPracticeInvitations = [];
// The practice shown in the inspector: { id, head, state, text }, or null.
let practiceInspecting = null;

// ---- materials ----

function materialRef(material) {
  return { artifact: firstString(material, ['artifact_id', 'id']), version: firstString(material, MATERIAL_VERSION_KEYS) };
}

function materialVersionNumber(record) {
  const number = memberNumber(record, 'version_number');
  return number != null && number >= 1 ? Math.trunc(number) : 1;
}

// A material's origin in the user's words: the reading workbench's own remark dropped, its
// English words put into Chinese.
function cleanMaterialOrigin(origin) {
  return String(origin == null ? '' : origin)
    .replace(/\s*[(（][^()（）]*reading[\s_-]*workbench[^()（）]*[)）]/gi, '')
    .replace(/reading[\s_-]*workbench/gi, '共读工作台')
    .replace(/owner/gi, '伴侣')
    .replace(/user_supplied/gi, '手动导入')
    .trim();
}

function materialRowHTML(material) {
  const origin = cleanMaterialOrigin(firstString(material, ['origin', 'source_note']));
  return '<div class="works-row soc-row"><div class="works-main">'
    + '<span class="works-tags"><b>' + esc(codeWord(firstString(material, ['title']), null, { fallback: '参考资料' })) + '</b>'
    + socTag('v' + materialVersionNumber(material)) + '</span>'
    + (origin ? '<span class="head-note">' + esc(origin) + '</span>' : '') + '</div></div>';
}

function renderMaterials(materials) {
  cachedMaterials = materials;
  knownMaterialIds.clear();
  for (const material of materials) {
    const id = firstString(material, ['artifact_id', 'id']);
    if (id) knownMaterialIds.add(id);
  }
  setHTML('v05MaterialsList', materials.length ? materials.slice(0, MATERIALS_SHOWN).map(materialRowHTML).join('')
    : socEmpty('资料库还是空的：导入一段剪报或摘录，共同实践和研究都会用到它。'));
  renderResearchChecklist(materials);
}

async function importMaterial() {
  const title = fieldText('fMatTitle');
  const text = fieldText('fMatBody');
  if (!title || !text) {
    showToast('请填写资料标题与正文');
    return;
  }
  const origin = fieldText('fMatSource') || '桌面端手动导入';
  await withButtonBusy($('btnImportMaterial'), async () => {
    const body = { title, text, origin, source_kind: 'user_supplied' };
    if (!(await socWrite('/api/v05/material/import', body, { failPrefix: '导入失败：', fallback: '不可用' }))) return;
    showToast('已保存至参考资料库', 'ok');
    closeWorksFold('matImportDrawer', 'btnToggleMatImport');
    clearFields(['fMatTitle', 'fMatBody', 'fMatSource']);
    await loadSocialOverview();
  });
}

// Imports a material made by the page and gives the artifact and version its reply names (either
// may be empty).
async function importMaterialFor(body) {
  const reply = recordOf(await jpost('/api/v05/material/import', { ...body, source_kind: 'user_supplied' }));
  const data = isRecord(reply.data) ? reply.data : reply;
  const record = isRecord(data.artifact) ? data.artifact : isRecord(data.material) ? data.material : data;
  return {
    artifact: firstString(record, ['artifact_id', 'id']) || firstString(data, ['artifact_id', 'id']),
    version: firstString(record, MATERIAL_VERSION_KEYS) || firstString(data, MATERIAL_VERSION_KEYS)
      || firstString(reply, MATERIAL_VERSION_KEYS),
  };
}

// ---- the practice list ----

function practiceTitle(practice) {
  return firstString(practice, ['title']);
}

function practiceId(practice) {
  return firstString(practice, ['practice_id', 'session_id', 'work_id', 'artifact_id', 'id']);
}

// A practice's state as it came (OPEN when it has none).
function practiceState(record) {
  return firstString(record, ['state', 'status']) || 'OPEN';
}

function practiceStateTag(state) {
  return socTag(socLabel(PRACTICE_STATE_CN, state, '进行中'), PRACTICE_GOOD_STATES.includes(state.toUpperCase()));
}

// The invitations still waiting: the ones sent from this page whose practice is not listed yet,
// then the contact invitations still pending, titled by their scope.
function pendingPracticeInvitations(practices, events) {
  const titles = new Set(practices.map(practiceTitle).filter(Boolean));
  sentPracticeInvitations = sentPracticeInvitations.filter((inv) => !titles.has(inv.title));
  const pending = sentPracticeInvitations.slice();
  const pendingTitles = new Set(pending.map((inv) => inv.title));
  for (const event of events) {
    if ((contactKindOf(event) || '').toUpperCase() !== 'CO_PRESENCE_INVITATION') continue;
    const state = (firstString(event, ['state', 'status']) || 'PENDING').toUpperCase();
    if (state !== 'PENDING' && state !== 'OBSERVED') continue;
    const title = firstString(event, ['scope']).replace(PRACTICE_INVITATION_PREFIX, '').trim();
    if (!title || titles.has(title) || pendingTitles.has(title)) continue;
    pendingTitles.add(title);
    pending.push({ title, note: '', at: firstString(event, ['created_at', 'occurred_at', 'received_at']) });
  }
  return pending;
}

function pendingInvitationRowHTML(inv) {
  return '<div class="works-row soc-row"><div class="works-main">'
    + '<span class="works-tags"><b>' + esc(inv.title) + '</b>' + socTag('待应约') + '</span>'
    + '<span class="works-body">' + esc('已发出《' + inv.title + '》的共同实践邀约，等' + getIdentityName() + '应约') + '</span>'
    + '<span class="head-note">' + esc(inv.note || adaptPronounText(PRACTICE_INVITATION_NOTE)) + '</span></div>'
    + (inv.at ? '<span class="head-note">' + esc(hhmm(inv.at)) + '</span>' : '') + '</div>';
}

function practiceRowHTML(practice) {
  const id = practiceId(practice);
  return '<div class="works-row soc-row"><div class="works-main">'
    + '<span class="works-tags"><b>' + esc(practiceTitle(practice) || id || '共同实践') + '</b>'
    + practiceStateTag(practiceState(practice)) + '</span></div>'
    + (id ? socButton('进入协作', { 'open-practice': id }) : '') + '</div>';
}

function renderPracticeList(practices, events) {
  const pending = pendingPracticeInvitations(practices, events);
  const rows = pending.map(pendingInvitationRowHTML).concat(practices.map(practiceRowHTML));
  setHTML('v05PracticeList', rows.length ? rows.join('')
    : socEmpty('还没有共同实践：挑一份资料，写下第一段，邀TA一起打磨。'));
}

// ---- opening a practice ----

async function openPractice() {
  const title = fieldText('fPracTitle');
  const goal = fieldText('fPracGoal');
  const body = fieldText('fPracBody');
  if (!title || !body) {
    showToast('请填写协作课题名称与初稿段落');
    return;
  }
  const button = $('btnOpenPractice');
  if (button) button.textContent = '创建中…';
  try {
    await withButtonBusy(button, () => sendPracticeOpening(title, goal, body));
  } finally {
    if (button) button.textContent = '创建并开启第一轮';
  }
}

// The material a new practice rests on: the first one cached, else a background material made
// from the practice's own text.
async function practiceMaterialRef(title, goal, body) {
  const ref = cachedMaterials.length ? materialRef(cachedMaterials[0]) : { artifact: '', version: '' };
  if (ref.artifact && ref.version) return ref;
  return importMaterialFor({ title: title + ' · 背景资料', text: goal ? goal + '\n\n' + body : body, origin: '共同实践初稿自动建档' });
}

async function sendPracticeOpening(title, goal, body) {
  let ref;
  try {
    ref = await practiceMaterialRef(title, goal, body);
  } catch (err) {
    showToast('创建失败：' + errorMessage(err));
    return;
  }
  const reply = await socWrite('/api/v05/shared-practice/open', {
    title, text: goal ? '【目标】' + goal + '\n\n' + body : body, source_artifact_id: ref.artifact, source_version_id: ref.version,
  }, { failPrefix: '创建失败：', fallback: '缺少关联资料' });
  if (!reply) return;
  const note = firstString(recordOf(reply).data, ['note']);
  sentPracticeInvitations.unshift({ title, note, at: new Date().toISOString() });
  showToast('已发出共同实践邀约《' + title + '》', 'ok');
  closeWorksFold('newPracticeDrawer', 'btnToggleNewPractice');
  clearFields(['fPracTitle', 'fPracGoal', 'fPracBody']);
  await loadSocialOverview();
}

// ---- the practice inspector ----

// The text of a practice now: its work's text, else the record's own texts, else the reply's.
function practiceCurrentText(record, reply) {
  const work = record.work;
  if (typeof work === 'string' && work.trim()) return work;
  const fromWork = firstString(work, ['text', 'content']);
  return fromWork || firstString(record, ['current_text', 'opening_text', 'text']) || firstString(reply, ['content']);
}

function practiceHead(record, reply) {
  return firstString(record, ['head_version_id']) || firstString(record.work, ['version_id']) || firstString(record, ['head'])
    || firstString(reply, ['head_version_id', 'head']);
}

function practiceInspectorHTML(record, current) {
  const state = current.state.toUpperCase();
  const done = PRACTICE_DONE_STATES.includes(state);
  return '<div class="proj-head"><b>' + esc(practiceTitle(record) || current.id) + '</b>'
    + practiceStateTag(current.state)
    + socButton('收起', { 'close-inspector': 'v05PracticeInspector' }) + '</div>'
    + '<pre class="proj-body">' + esc(current.text) + '</pre>'
    + (done ? '' : '<textarea id="fPracticeRound" class="proj-commit-text" rows="6"></textarea>'
      + '<div class="works-actions">'
      + socButton('提交本轮共创稿', { 'practice-act': 'submit' }, 'btn-primary')
      + socButton(state === 'PAUSED' ? '继续课题' : '暂停', { 'practice-act': 'pause' })
      + socButton('结项', { 'practice-act': 'end' }) + '</div>');
}

async function openPracticeInspector(id) {
  if (!id) return;
  const reply = await readIntoInspector('v05PracticeInspector', '/api/v05/shared-practice/work?id=' + encodeURIComponent(id));
  if (!reply) return;
  const data = isRecord(reply.data) ? reply.data : reply;
  const record = isRecord(data.practice) ? data.practice : isRecord(data.work) ? data.work : data;
  const text = practiceCurrentText(record, reply);
  practiceInspecting = { id, head: practiceHead(record, reply), state: practiceState(record), text };
  setHTML('v05PracticeInspector', practiceInspectorHTML(record, practiceInspecting));
  setField('fPracticeRound', text);
}

// Posts one action of the practice inspected; gives the reply, or null when the request threw.
async function postPracticeAction(action, text) {
  const body = { id: practiceInspecting.id, action, expected_head: practiceInspecting.head };
  if (text != null) body.text = text;
  try {
    return recordOf(await jpost('/api/v05/shared-practice/action', body));
  } catch (_) {
    return null;
  }
}

function practiceRoundText() {
  const field = $('fPracticeRound');
  return field ? field.value : '';
}

async function actOnPractice(act) {
  if (!practiceInspecting) return;
  const inspected = practiceInspecting;
  let reply;
  let okText;
  if (act === 'submit') {
    const text = practiceRoundText().trim();
    if (!text) {
      showToast('内容不能为空');
      return;
    }
    reply = await postPracticeAction('submit', text);
    if (reply && !socApplied(reply)) showToast(worksReason(reply, '提交未生效'));
    okText = '已提交新一轮共创草稿';
  } else if (act === 'pause') {
    const paused = inspected.state.toUpperCase() === 'PAUSED';
    reply = paused ? await postPracticeAction('modify', practiceRoundText() || inspected.text) : await postPracticeAction('pause');
    okText = paused ? '已提交新稿继续课题' : '已暂停课题';
  } else if (act === 'end') {
    if (!window.confirm('确认结束并封存该共同实践课题吗？')) return;
    reply = await postPracticeAction('end');
    okText = '课题已顺利结项';
  } else {
    return;
  }
  if (!reply || !socApplied(reply)) return;
  showToast(okText, 'ok');
  await Promise.all([openPracticeInspector(inspected.id), loadSocialOverview()]);
}
