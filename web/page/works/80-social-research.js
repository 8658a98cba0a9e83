// ---- the social section's practice pane, part two: the research studies, the drawer that opens
// one on checked materials (importing a first clue when there is none), and the inspector that
// adds a version and closes the study ----

const RESEARCH_CHECK_CN = { CURRENT: '资料最新', STALE: '源资料已更新', UNAVAILABLE: '资料缺失' };
const RESEARCH_CHECKLIST_SHOWN = 12;
const RESEARCH_TITLE_FROM_QUESTION = 18;

// The study shown in the inspector: { id, head, revision }, or null.
let researchInspecting = null;
// The material ids the user checked in the checklist, once the user has touched it (null before:
// then the first material is checked).
let researchCheckedIds = null;

function researchId(record) {
  return firstString(record, ['artifact_id', 'id']);
}

function researchArchived(record) {
  return firstString(record, ['lifecycle']).toUpperCase() === 'ARCHIVED';
}

function researchRowHTML(study) {
  const id = researchId(study);
  const question = firstString(study, ['question', 'summary']);
  const stage = researchArchived(study) ? '已结题' : 'v' + materialVersionNumber(study) + ' · 研究中';
  return '<div class="works-row soc-row"><div class="works-main">'
    + '<span class="works-tags"><b>' + esc(firstString(study, ['title']) || id) + '</b>' + socTag(stage, !researchArchived(study)) + '</span>'
    + (question ? '<span class="works-body">' + esc(question) + '</span>' : '') + '</div>'
    + (id ? socButton('查看与推进', { 'open-research': id }) : '') + '</div>';
}

function renderResearchList(studies) {
  knownResearchIds.clear();
  for (const study of studies) {
    const id = researchId(study);
    if (id) knownResearchIds.add(id);
  }
  if (pageView.curPage === 'world' && pageView.curWorldSec === 'notes') renderProjectsAndNotesList();
  setHTML('v05ResearchList', studies.length ? studies.map(researchRowHTML).join('')
    : socEmpty('还没有研究课题：写下一个想弄明白的问题。'));
}

// ---- the checklist of materials ----

function researchChecklistRowHTML(material, index) {
  const ref = materialRef(material);
  const checked = researchCheckedIds ? researchCheckedIds.has(ref.artifact) : index === 0;
  return '<label class="soc-check"><input type="checkbox" data-ref-artifact="' + esc(ref.artifact)
    + '" data-ref-revision="' + esc(ref.version) + '"' + (checked ? ' checked' : '') + '>'
    + '<span>' + esc(codeWord(firstString(material, ['title']), null, { fallback: '参考资料' })) + '</span>'
    + socTag('v' + materialVersionNumber(material)) + '</label>';
}

function renderResearchChecklist(materials) {
  const shown = materials.slice(0, RESEARCH_CHECKLIST_SHOWN);
  setHTML('resSourceChecklist', shown.length ? shown.map(researchChecklistRowHTML).join('')
    : socEmpty('资料库还是空的：立项时会把研究问题存成一份背景资料，作为第一条线索。'));
}

function checkedResearchBoxes() {
  return [...document.querySelectorAll('#resSourceChecklist input[type="checkbox"]')].filter((box) => box.checked);
}

// Keeps the user's choice across redraws of the checklist.
function noteResearchChecklistChoice() {
  researchCheckedIds = new Set(checkedResearchBoxes().map((box) => box.getAttribute('data-ref-artifact')));
}

// The references of a new study: the checked materials, else the first material, else a first
// clue imported from the question.
async function researchSourceRefs(question, title, scope) {
  const checked = checkedResearchBoxes()
    .map((box) => ({ artifact_id: box.getAttribute('data-ref-artifact') || '', source_revision: box.getAttribute('data-ref-revision') || '' }))
    .filter((ref) => ref.artifact_id);
  if (checked.length) return checked;
  const first = cachedMaterials.length ? materialRef(cachedMaterials[0]) : { artifact: '' };
  if (first.artifact) return [{ artifact_id: first.artifact, source_revision: first.version }];
  const clue = await importMaterialFor({
    title: (title || worksCut(question, RESEARCH_TITLE_FROM_QUESTION)) + ' · 初始线索',
    text: '研究问题：' + question + (scope ? '\n观察范围：' + scope : ''),
    origin: '研究课题立项自动建档',
  });
  return [{ artifact_id: clue.artifact, source_revision: clue.version }];
}

async function createResearch() {
  const question = fieldText('fResQuestion');
  if (!question) {
    showToast('请填写核心研究问题');
    shake($('fResQuestion'));
    return;
  }
  const button = $('btnCreateResearch');
  if (button) button.textContent = '立项中…';
  try {
    await withButtonBusy(button, () => sendResearchOpening(question, fieldText('fResTitle'), fieldText('fResScope')));
  } finally {
    if (button) button.textContent = '建立研究课题';
  }
}

async function sendResearchOpening(question, title, scope) {
  let refs;
  try {
    refs = await researchSourceRefs(question, title, scope);
  } catch (err) {
    showToast('立项失败：' + errorMessage(err));
    return;
  }
  const body = { question, title, scope, source_refs: refs };
  if (!(await socWrite('/api/v05/research', body, { failPrefix: '立项失败：', fallback: '请检查引用资料' }))) return;
  showToast('已建立受管研究课题', 'ok');
  closeWorksFold('newResearchDrawer', 'btnToggleNewResearch');
  clearFields(['fResTitle', 'fResScope', 'fResQuestion']);
  researchCheckedIds = null;
  await Promise.all([loadSocialOverview(), loadV05Overview(true)]);
}

// ---- the research inspector ----

function researchSources(record) {
  return socList(record, ['sources', 'citations', 'source_checks']) || [];
}

function researchSourceChipHTML(source) {
  const check = firstString(source, ['status', 'freshness']) || 'CURRENT';
  const label = codeWord(check, RESEARCH_CHECK_CN, { fallback: '待核对' });
  const name = codeWord(firstString(source, ['title']), null, { fallback: '参考资料' });
  return '<span class="ws-badge' + (check.toUpperCase() === 'CURRENT' ? '' : ' soc-warn') + '">' + esc(name + ' · ' + label) + '</span>';
}

function researchOpenPoints(record) {
  const points = record.open_points;
  if (Array.isArray(points)) return points.filter((p) => typeof p === 'string' && p.trim()).join('；');
  return firstString(record, ['open_points', 'uncertainty']);
}

// The revision a close names: the record's, else the reply's, else the version number; 1 when
// none is a positive number.
function researchRevision(record, data, reply) {
  for (const value of [record.revision, data.revision, reply.revision, record.version_number]) {
    const number = typeof value === 'string' && value.trim() ? Number(value) : value;
    if (typeof number === 'number' && Number.isFinite(number)) return number > 0 ? Math.trunc(number) : 1;
  }
  return 1;
}

function researchInspectorHTML(record, body) {
  const archived = researchArchived(record);
  const scope = firstString(record, ['scope']);
  const open = researchOpenPoints(record);
  const sources = researchSources(record);
  return '<div class="proj-head"><b>' + esc(firstString(record, ['title']) || researchInspecting.id) + '</b>'
    + socTag('v' + materialVersionNumber(record)) + socTag(archived ? '已结题' : '研究中', !archived)
    + socButton('收起', { 'close-inspector': 'v05ResearchInspector' }) + '</div>'
    + '<div class="works-body">' + esc('问题：' + (firstString(record, ['question']) || '（未写明）')) + '</div>'
    + (scope ? '<div class="head-note">' + esc('范围：' + scope) + '</div>' : '')
    + (open ? '<div class="head-note">' + esc('待解：' + open) + '</div>' : '')
    + (sources.length ? '<div class="works-tags soc-chips">' + sources.map(researchSourceChipHTML).join('') + '</div>' : '')
    + '<pre class="proj-body">' + esc(body) + '</pre>'
    + (archived ? '' : '<textarea id="fResearchBody" class="proj-commit-text" rows="8"></textarea>'
      + '<div class="works-actions">' + socButton('提交新版本', { 'research-act': 'update' }, 'btn-primary')
      + socButton('归档结题', { 'research-act': 'close' }) + '</div>');
}

async function openResearchInspector(id) {
  if (!id) return;
  const reply = await readIntoInspector('v05ResearchInspector', '/api/v05/research?id=' + encodeURIComponent(id));
  if (!reply) return;
  const data = isRecord(reply.data) ? reply.data : reply;
  const record = isRecord(data.project) ? data.project : isRecord(data.artifact) ? data.artifact : data;
  const body = stripArtifactMarkers(firstString(data, ['content']) ? data.content : firstString(record, ['content']) ? record.content : '');
  researchInspecting = {
    id,
    head: firstString(record, ['head_version_id']) || firstString(data, ['head_version_id']) || firstString(reply, ['head_version_id'])
      || firstString(record, ['version_id']),
    revision: researchRevision(record, data, reply),
  };
  setHTML('v05ResearchInspector', researchInspectorHTML(record, body));
  setField('fResearchBody', body);
}

async function actOnResearch(act) {
  if (!researchInspecting) return;
  const { id, head, revision } = researchInspecting;
  if (act === 'update') {
    const field = $('fResearchBody');
    const content = field ? field.value.trim() : '';
    if (!content) {
      showToast('研究笔记正文不能为空');
      return;
    }
    const body = { id, content, expected_head: head };
    if (!(await socWrite('/api/v05/research/update', body, { failPrefix: '更新失败：', fallback: '版本冲突' }))) return;
    showToast('已更新研究课题版本', 'ok');
  } else if (act === 'close') {
    if (!window.confirm('确认将该研究课题归档结题吗？结题后不能再提交新版本。')) return;
    const body = { id, expected_revision: revision };
    if (!(await socWrite('/api/v05/research/close', body, { failPrefix: '归档失败：', fallback: '状态未同步', thrownPrefix: null }))) return;
    showToast('研究课题已归档结题', 'ok');
  } else {
    return;
  }
  await Promise.all([openResearchInspector(id), loadSocialOverview()]);
}

// The id of the research entry the inspector shows ('' when none).
window.inspectedResearch = () => (researchInspecting ? researchInspecting.id : '');
