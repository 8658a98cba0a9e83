// ---- the side-by-side revisit of two delivered versions of one of the companion's works, in the
// wardrobe drawer: the work catalogue behind its pickers (the revisitable works, the overview's
// projects, version lists read on demand), the pickers, and the revisit read with its two sides.
// populateWorkAndModelDropdowns also fills the model and palette pickers of other panels when
// they are on the page. ----

// artifact id -> { id, title, versions: [{ id, label }] }; only grows, never cleared.
const _workCatalogMap = new Map();

const CARRIER_EXTRA_MODELS = [['claude-sonnet-4-5', 'Claude Sonnet 4.5'], ['gpt-4.1', 'GPT-4.1']];

const REVISIT_WITHHELD_CN = {
  VERSION_NOT_DELIVERED: '该版本尚未向你寄达，原文严格保密',
  ARCHIVED_SOURCE: '该作品已归档收起，历史正文暂不展开',
};

// ---- the catalogue ----

function catalogWork(id, title) {
  let work = _workCatalogMap.get(id);
  if (!work) {
    work = { id, title: title || id, versions: [] };
    _workCatalogMap.set(id, work);
  } else if (title && work.title === id) {
    work.title = title;
  }
  return work;
}

function catalogVersion(work, id, label) {
  if (id && !work.versions.some((v) => v.id === id)) work.versions.push({ id, label });
}

// A revisitable work of the wardrobe route; with every listed version too when `allVersions`.
function catalogRevisitableWork(entry, allVersions) {
  const id = memberText(entry, 'artifact_id');
  if (!id) return;
  const work = catalogWork(id, memberText(entry, 'label') || memberText(entry, 'title'));
  const left = memberText(entry, 'left_version_id');
  const right = memberText(entry, 'right_version_id');
  catalogVersion(work, left, '较早寄达版 (' + charsUpTo(left, 12) + ')');
  catalogVersion(work, right, '较新寄达版 (' + charsUpTo(right, 12) + ')');
  if (!allVersions || !Array.isArray(entry.versions)) return;
  for (const version of entry.versions.filter(isRecord)) {
    const versionId = memberText(version, 'version_id');
    const number = memberText(version, 'version_number');
    catalogVersion(work, versionId, number ? '第 ' + number + ' 版' : charsUpTo(versionId, 14));
  }
}

// The projects of the world overview the page keeps, each with its head version.
function catalogOverviewProjects() {
  const projects = recordOf(cachedOverview()).projects;
  const items = memberRecord({ projects }, 'projects').items;
  const list = Array.isArray(projects) ? projects : Array.isArray(items) ? items : [];
  for (const project of list.filter(isRecord)) {
    const id = memberText(project, 'artifact_id') || memberText(project, 'id');
    if (!id) continue;
    const work = catalogWork(id, memberText(project, 'title'));
    const head = memberText(project, 'head_version_id') || memberText(project, 'version_id');
    const number = memberText(project, 'version_number');
    catalogVersion(work, head, '当前版本' + (number ? ' v' + number : ''));
  }
}

// ---- the pickers ----

// Rebuilds a select from [value, text, label?] options (label kept as data-label), keeping `keep`
// chosen when it is still listed.
function fillSelect(select, placeholder, options, keep) {
  const html = '<option value="">' + esc(placeholder) + '</option>'
    + options.map(([value, text, label]) => '<option value="' + esc(value) + '"'
      + (label ? ' data-label="' + esc(label) + '"' : '') + '>' + esc(text) + '</option>').join('');
  if (select.innerHTML !== html) select.innerHTML = html;
  select.value = options.some(([value]) => value === keep) ? keep : '';
}

function workOptions() {
  return [..._workCatalogMap.values()].map((work) => [work.id, work.title]);
}

// The model picker of the carrier panel: the configured model, the presets and two more.
function rebuildCarrierModels() {
  const select = $('fCarrierNewModel');
  if (!select) return;
  const options = [];
  const add = (model, text, label) => {
    if (model && !options.some(([m]) => m === model)) options.push([model, text, label]);
  };
  const current = fieldText('fModel');
  add(current, '当前已配模型 · ' + current, '当前已配模型');
  const presets = typeof MODEL_PRESETS === 'object' && MODEL_PRESETS ? Object.values(MODEL_PRESETS) : [];
  for (const preset of presets) {
    const model = memberText(preset, 'model');
    add(model, memberText(preset, 'label') + ' · ' + model, memberText(preset, 'label'));
  }
  for (const [model, label] of CARRIER_EXTRA_MODELS) add(model, label, label);
  fillSelect(select, '从常用模型直接选…', options, select.value);
  if (!select.dataset.boundModels) {
    select.dataset.boundModels = '1';
    select.addEventListener('change', () => {
      if (!select.value) return;
      if ($('v02CarrierModelId')) $('v02CarrierModelId').value = select.value;
      const name = $('v02CarrierName');
      const label = select.options[select.selectedIndex].dataset.label || '';
      if (name && !trimmedText(name.value)) name.value = label;
    });
  }
}

// The palette panel's work picker; choosing a work names the palette after it when unnamed.
function rebuildPaletteWorks() {
  const select = $('v02PaletteWorkSelect');
  if (!select) return;
  fillSelect(select, '关联已有作品（选填）…', workOptions(), select.value);
  if (select.dataset.boundWorks) return;
  select.dataset.boundWorks = '1';
  select.addEventListener('change', () => {
    const work = _workCatalogMap.get(select.value);
    const title = $('v02PaletteTitle');
    if (work && title && !trimmedText(title.value)) title.value = work.title + ' · 配色卡';
  });
}

function rebuildRevisitWorkPicker() {
  const select = $('selRevisitArtifactPick');
  if (!select) return;
  const typed = fieldText('fRevisitArtifactId');
  fillSelect(select, '点选已有作品…', workOptions(), _workCatalogMap.has(typed) ? typed : select.value);
}

// Fills the pickers from the given revisitable works (none given: reads them from the wardrobe
// route, with every version they list) and the overview's projects.
async function populateWorkAndModelDropdowns(works) {
  rebuildCarrierModels();
  if (Array.isArray(works)) {
    for (const work of works.filter(isRecord)) catalogRevisitableWork(work, false);
  } else {
    try {
      const reply = await jget(WARDROBE_ROUTE);
      const listed = isRecord(reply) && Array.isArray(reply.revisitable_works) ? reply.revisitable_works : [];
      for (const work of listed.filter(isRecord)) catalogRevisitableWork(work, true);
    } catch (_) {
      // the pickers keep the works they know
    }
  }
  catalogOverviewProjects();
  rebuildRevisitWorkPicker();
  rebuildPaletteWorks();
}

// The versions of a work as the works route lists them: history.entries of the reply (else of
// its data), else data.versions or data.items.
function listedVersions(reply) {
  const data = memberRecord(reply, 'data');
  for (const list of [memberRecord(reply, 'history').entries, memberRecord(data, 'history').entries, data.versions, data.items]) {
    if (Array.isArray(list)) return list.filter(isRecord);
  }
  return [];
}

async function readWorkVersions(work) {
  try {
    const reply = await jget('/api/v05/project/versions?id=' + encodeURIComponent(work.id));
    const headId = memberText(memberRecord(reply, 'data'), 'head_version_id') || memberText(reply, 'head_version_id');
    for (const version of listedVersions(reply)) {
      const id = memberText(version, 'version_id') || memberText(version, 'id');
      const number = memberText(version, 'version_number');
      const head = version.is_head === true || (headId && id === headId);
      catalogVersion(work, id, (number ? '第 ' + number + ' 版' : '历史版本') + (head ? '（当前）' : ''));
    }
  } catch (_) {
    // no list for this work: the versions it knows stay
  }
}

// The two version pickers for a work: the older side takes its first version, the newer its last.
async function refreshRevisitVersionSelects(artifactId) {
  const older = $('fRevisitVerA');
  const newer = $('fRevisitVerB');
  if (!older || !newer) return;
  const id = trimmedText(artifactId);
  if (!id) {
    fillSelect(older, '选择旧版…', [], '');
    fillSelect(newer, '选择新版…', [], '');
    return;
  }
  const work = catalogWork(id, '');
  if (work.versions.length < 2) await readWorkVersions(work);
  const options = work.versions.map((v) => [v.id, v.label]);
  const first = options.length ? options[0][0] : '';
  const last = options.length > 1 ? options[options.length - 1][0] : '';
  fillSelect(older, '选择旧版…', options, first);
  fillSelect(newer, '选择新版…', options, last);
  setField('fRevisitLeftVer', first);
  setField('fRevisitRightVer', last);
}

// ---- the revisit ----

function revisitSideHeading(name, side) {
  const id = memberText(side, 'version_id');
  const number = memberText(side, 'version_number');
  const which = number ? '第 ' + number + ' 版（' + id + '）' : id || '未知版本';
  return name + ' · ' + which;
}

function revisitSide(name, side) {
  const excerpt = memberText(side, 'excerpt');
  if (side.status === 'available' && excerpt) {
    return homeDrawerRow({ title: revisitSideHeading(name, side), pills: [{ text: '已寄达摘要', cls: 'mine' }], text: excerpt });
  }
  const code = memberText(side, 'reason_code');
  return homeDrawerRow({ title: revisitSideHeading(name, side), pills: [{ text: '保密扣留' }], muted: true,
    note: REVISIT_WITHHELD_CN[code] || '暂不展开（' + (code || '未公开') + '）' });
}

function comparisonLine(comparison) {
  if (comparison.changed === true) return '两版已寄达分享正文存在改动（仅基于已寄达文本核对，不展示逐字隐私差异）';
  if (comparison.changed === false) return '两版已寄达分享正文内容一致';
  return '有一侧尚未寄达，无法判断两版寄达正文是否改动';
}

function renderRevisit(revisit) {
  const versions = memberRecord(revisit, 'versions');
  setHTML('homeWorkRevisitResult', '<div class="revisit-line">' + esc(comparisonLine(memberRecord(revisit, 'comparison'))) + '</div>'
    + '<div class="revisit-sides">' + revisitSide('旧版侧', memberRecord(versions, 'left'))
    + revisitSide('新版侧', memberRecord(versions, 'right')) + '</div>');
}

// Reads the two versions side by side; refuses, without asking, a missing id or one version twice.
async function runPartnerWorkRevisit(artifactId, leftVersionId, rightVersionId, button) {
  const artifact = trimmedText(artifactId);
  const left = trimmedText(leftVersionId);
  const right = trimmedText(rightVersionId);
  if (!artifact || !left || !right) {
    showToast('请填好作品编号与左右两个不同的版本编号');
    return;
  }
  if (left === right) {
    showToast('左右两侧需要选择不同的历史版本');
    return;
  }
  setField('fRevisitArtifactId', artifact);
  setField('fRevisitLeftVer', left);
  setField('fRevisitRightVer', right);
  if (button) button.disabled = true;
  try {
    const reply = await jget(WARDROBE_ROUTE + '?mode=revisit&artifact_id=' + encodeURIComponent(artifact)
      + '&left_version_id=' + encodeURIComponent(left) + '&right_version_id=' + encodeURIComponent(right));
    if (!isRecord(reply) || reply.ok !== true || !isRecord(reply.revisit)) {
      showToast('未能并排回看：' + fmtBackendReason(memberText(reply, 'reason'), '请检查版本编号'));
      return;
    }
    renderRevisit(reply.revisit);
  } catch (err) {
    showToast('读取版本对比失败：' + errorMessage(err));
  } finally {
    if (button) button.disabled = false;
  }
}

function pickedOr(fieldId, selectId) {
  return fieldText(fieldId) || fieldText(selectId);
}

function bindWorkRevisit() {
  const pick = $('selRevisitArtifactPick');
  if (!pick) return;
  pick.addEventListener('change', () => {
    setField('fRevisitArtifactId', pick.value);
    refreshRevisitVersionSelects(pick.value);
  });
  for (const [selectId, fieldId] of [['fRevisitVerA', 'fRevisitLeftVer'], ['fRevisitVerB', 'fRevisitRightVer']]) {
    const select = $(selectId);
    select.addEventListener('change', () => setField(fieldId, select.value));
  }
  onClick('btnRunWorkRevisit', (e) => runPartnerWorkRevisit(pickedOr('fRevisitArtifactId', 'selRevisitArtifactPick'),
    pickedOr('fRevisitLeftVer', 'fRevisitVerA'), pickedOr('fRevisitRightVer', 'fRevisitVerB'), e.currentTarget));
}

bindWorkRevisit();

window.populateWorkAndModelDropdowns = populateWorkAndModelDropdowns;
