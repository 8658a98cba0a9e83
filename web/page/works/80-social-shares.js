// ---- the social section's shares pane: the share inbox, whose entries the user delivers, defers
// or drops, and the sources, from each of which an inline box asks for a share draft ----

const SHARE_STATE_CN = {
  DRAFT: '草稿', PREPARED: '待投递', DELIVERED: '已送达', LOCAL_DELIVERED: '已送达', SENT_LOCAL: '已送达',
  DEFERRED: '稍后再看', DROPPED: '已放下', PENDING: '待处理',
};
const SHARE_DELIVERED_STATES = ['DELIVERED', 'LOCAL_DELIVERED', 'SENT_LOCAL'];
const SHARE_OPEN_STATES = ['PREPARED', 'DRAFT', 'DEFERRED', 'PENDING'];
const SHARE_SOURCE_KIND_CN = {
  reading: '共读摘录', project: '作品片段', current_work: '手头作品', foreground_work: '随笔小册',
  work: '个人作品', material: '参考资料', note: '日常随笔', research: '研究笔记',
};
const SHARE_SOURCES_SHOWN = 12;
const SHARE_DRAFT_PREFILL = '想把这段文字分享给你看看';
const SHARE_ACTION_REASON = '桌面端手动处理';

// The sources of the last hub reply, by the index their row carries.
let cachedShareSources = [];

// A share's state as it came (PREPARED when it has none).
function shareState(share) {
  return firstString(share, ['state', 'status']) || 'PREPARED';
}

function shareRowHTML(share) {
  const raw = shareState(share);
  const state = raw.toUpperCase();
  const id = firstString(share, ['share_id', 'id']);
  const excerpt = firstString(share, ['excerpt', 'body']);
  const open = id && SHARE_OPEN_STATES.includes(state);
  const at = socTime(share, ['updated_at', 'created_at']);
  const buttons = open
    ? socButton('投递', { 'share-act': 'deliver', 'share-id': id }, 'btn-primary')
      + socButton('稍后', { 'share-act': 'defer', 'share-id': id })
      + socButton('放下', { 'share-act': 'drop', 'share-id': id })
    : (at ? '<span class="head-note">' + esc(at) + '</span>' : '');
  return '<div class="works-row soc-row"><div class="works-main">'
    + '<span class="works-tags"><b>' + esc(firstString(share, ['title', 'summary']) || '分享草稿') + '</b>'
    + socTag(socLabel(SHARE_STATE_CN, raw, '待处理'), SHARE_DELIVERED_STATES.includes(state)) + '</span>'
    + (excerpt ? '<span class="works-body">' + esc(excerpt) + '</span>' : '') + '</div>'
    + '<span class="soc-actions">' + buttons + '</span></div>';
}

function renderSharesInbox(shares) {
  setHTML('v05SharesList', shares.length ? shares.map(shareRowHTML).join('')
    : socEmpty('收件箱是空的：TA摘给你的片段会出现在这里。'));
}

async function actOnShare(button) {
  const id = button.getAttribute('data-share-id');
  const action = button.getAttribute('data-share-act');
  let reply;
  try {
    reply = await withButtonBusy(button, () => jpost('/api/v05/share/action', { id, action, reason: SHARE_ACTION_REASON }));
  } catch (_) {
    return;
  }
  if (!socApplied(reply)) {
    const reason = firstString(reply, ['reason', 'message']);
    showToast(reason ? humanReason(reason) : '操作未生效');
    return;
  }
  showToast('已处理该条分享', 'ok');
  await loadSocialOverview();
}

// ---- sources ----

function shareSourceKind(source) {
  return firstString(source, ['source_kind', 'kind']) || 'work';
}

function shareSourceKindLabel(source) {
  const kind = shareSourceKind(source);
  const found = SHARE_SOURCE_KIND_CN[kind] || SHARE_SOURCE_KIND_CN[kind.toLowerCase()];
  return found || (socIsCode(kind) ? '个人作品' : kind);
}

function shareSourceRef(source) {
  return {
    artifact: firstString(source, ['artifact_id', 'source_artifact_id', 'id']),
    version: firstString(source, ['head_version_id', 'version_id', 'source_version_id']),
  };
}

function shareSourceRowHTML(source, index) {
  const ref = shareSourceRef(source);
  return '<div class="soc-source" data-source-index="' + index + '"><div class="works-row soc-row"><div class="works-main">'
    + '<span class="works-tags"><b>' + esc(firstString(source, ['title']) || ref.artifact) + '</b>'
    + socTag(shareSourceKindLabel(source)) + '</span></div>'
    + (ref.artifact && ref.version ? socButton('生成分享草稿', { 'share-draft-open': index }) : '')
    + '</div></div>';
}

// The texts of the draft boxes open now, by their source's artifact and version.
function openShareDraftTexts() {
  const open = new Map();
  for (const box of document.querySelectorAll('#v05ShareSourcesList .soc-draft-box')) {
    const source = cachedShareSources[Number(box.closest('.soc-source').getAttribute('data-source-index'))];
    const ref = shareSourceRef(source);
    open.set(ref.artifact + '\n' + ref.version, box.querySelector('input').value);
  }
  return open;
}

// Draws the sources; a draft box open before stays open with its text (the hub is read again
// while the user types).
function renderShareSources(sources) {
  const open = openShareDraftTexts();
  cachedShareSources = sources.slice(0, SHARE_SOURCES_SHOWN);
  setHTML('v05ShareSourcesList', cachedShareSources.length ? cachedShareSources.map(shareSourceRowHTML).join('')
    : socEmpty('还没有可以分享的作品或资料。'));
  cachedShareSources.forEach((source, index) => {
    const ref = shareSourceRef(source);
    const key = ref.artifact + '\n' + ref.version;
    if (open.has(key)) addShareDraftBox(index, open.get(key));
  });
}

function shareSourceRow(index) {
  return document.querySelector('#v05ShareSourcesList .soc-source[data-source-index="' + index + '"]');
}

// Adds the draft box below a source's row, once; gives its text field.
function addShareDraftBox(index, text) {
  const row = shareSourceRow(index);
  if (!row) return null;
  const existing = row.querySelector('.soc-draft-box input');
  if (existing) return existing;
  const box = document.createElement('div');
  box.className = 'soc-draft-box';
  box.innerHTML = '<input type="text" maxlength="200">'
    + socButton('生成', { 'share-draft-send': index }, 'btn-primary') + socButton('取消', { 'share-draft-cancel': index });
  const field = box.querySelector('input');
  field.value = text;
  row.appendChild(box);
  return field;
}

function openShareDraftBox(button) {
  const field = addShareDraftBox(button.getAttribute('data-share-draft-open'), SHARE_DRAFT_PREFILL);
  if (field) field.focus();
}

function closeShareDraftBox(button) {
  const box = button.closest('.soc-draft-box');
  if (box) box.remove();
}

async function sendShareDraft(button) {
  const index = Number(button.getAttribute('data-share-draft-send'));
  const source = cachedShareSources[index];
  const box = button.closest('.soc-draft-box');
  if (!source || !box) return;
  const ref = shareSourceRef(source);
  const body = {
    source_kind: shareSourceKind(source),
    source_artifact_id: ref.artifact,
    source_version_id: ref.version,
    summary: box.querySelector('input').value.trim() || firstString(source, ['title']) || '分享摘录',
  };
  const prepared = { failPrefix: '生成失败：', fallback: '暂不可用', thrownPrefix: null };
  if (!(await withButtonBusy(button, () => socWrite('/api/v05/share/prepare', body, prepared)))) return;
  box.remove();
  showToast('已生成分享草稿', 'ok');
  await loadSocialOverview();
}
