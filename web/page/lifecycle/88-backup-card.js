// ---- the settings page's card of backups and suitcases: the local snapshot list with create,
// restore and the backups folder, and the portable suitcases (export and download, import from a
// file or from the list, the import receipt). The runtime drawer's mirror of the suitcase
// controls is served by the same functions whenever its markup is on the page. ----

const BACKUP_ROUTE = '/api/v07/backup';
const BACKUP_EMPTY_ROW = '尚未创建本地备份包。点击右上角「立即新建备份」可随时封存当前记忆与小镇状态。';
const SUITCASE_MODE_OPTIONS = [
  ['selective_practice', '自选保留技能与实践（推荐）'],
  ['records_and_objects', '核心记录 + 房间随身器物'],
  ['records_only', '轻装：仅带走核心记忆与书信'],
  ['full_practice', '完整打包：记录、器物与全部实践'],
];

const BACKUP_CARD_HTML = '<section id="v07BackupWrap" class="panel set-card">'
  + '<div class="panel-head"><div class="backup-head"><h3>便携旅行箱 (.velkin-suitcase.zip) 与本地完整备份</h3>'
  + '<p class="set-hint" data-pron-tpl="把{p}的记忆、作品、随身器物与小镇进度整箱带走，导出内容不含 API 密钥。">'
  + '把TA的记忆、作品、随身器物与小镇进度整箱带走，导出内容不含 API 密钥。</p></div>'
  + '<div class="head-actions"><button id="btnOpenBackupDir" class="btn" type="button">打开备份文件夹</button>'
  + '<button id="btnCreateBackup" class="btn btn-primary" type="button">立即新建备份</button></div></div>'
  + '<div id="suitcaseControls" class="suitcase-controls">'
  + '<div class="set-actions"><select id="suitcaseProfileModeSelect">'
  + SUITCASE_MODE_OPTIONS.map(([value, label], i) => '<option value="' + value + '"' + (i === 0 ? ' selected' : '') + '>'
    + label + '</option>').join('')
  + '</select><label class="check"><input id="chkSuitcaseKeepPractice" type="checkbox" checked> 保留共同实践草稿</label></div>'
  + '<input id="inpSuitcaseFile" type="file" accept=".zip,.json" hidden>'
  + '<div class="set-actions"><button id="btnExportSuitcaseZip" class="btn" type="button">导出便携旅行箱 (.velkin-suitcase.zip)</button>'
  + '<button id="btnImportSuitcaseFile" class="btn" type="button">选择旅行箱文件导入恢复</button></div>'
  + '<div id="suitcaseImportReceiptBox" class="suitcase-receipt" hidden></div>'
  + '<div id="v07SuitcaseList" class="backup-list"></div></div>'
  + '<h4 class="backup-sub">本机完整快照备份列表</h4>'
  + '<div id="v07BackupList" class="backup-list"><div class="backup-row muted">正在读取本地备份列表…</div></div>'
  + '</section>';

function backupTimeText(value) {
  return String(value == null ? '' : value).slice(0, 19).replace('T', ' ');
}

function backupRowHTML(entry) {
  const name = String((entry && entry.name) || '');
  return '<div class="backup-row"><div class="backup-row-text"><b>' + esc(name) + '</b>'
    + '<small>大小：' + esc(fmtBytes(entry && entry.size_bytes)) + ' · 创建时间：' + esc(backupTimeText(entry && entry.created_at))
    + '</small></div><button class="btn btn-small" type="button" data-restore-backup="' + esc(name) + '">恢复此备份</button></div>';
}

async function loadV07Backups() {
  const list = $('v07BackupList');
  if (!list) return;
  let reply;
  try {
    reply = await jget(BACKUP_ROUTE);
  } catch (_) {
    return;
  }
  if (!reply || reply.ok !== true) return;
  const entries = Array.isArray(reply.backups) ? reply.backups : [];
  list.innerHTML = entries.length
    ? entries.map(backupRowHTML).join('')
    : '<div class="backup-row muted">' + BACKUP_EMPTY_ROW + '</div>';
}

async function restoreBackup(button) {
  const name = button.getAttribute('data-restore-backup') || '';
  if (!window.confirm('确定要恢复备份「' + name + '」吗？当前档案与小镇进度将被该备份覆盖（不会改动你的 API 密钥）。')) return;
  button.disabled = true;
  button.textContent = '恢复中…';
  try {
    const reply = await jpost(BACKUP_ROUTE, { action: 'restore', name });
    if (reply && reply.ok) {
      showToast('备份已成功恢复，正在刷新状态', 'ok', 3000);
      awaitPage('loadSnapshot');
      awaitPage('loadV05Overview');
    } else {
      showToast('恢复失败：' + ((reply && reply.reason) || '请检查备份文件'));
    }
  } catch (err) {
    showToast('恢复失败：' + errorMessage(err));
  } finally {
    button.disabled = false;
    button.textContent = '恢复此备份';
  }
}

async function createBackup() {
  const button = $('btnCreateBackup');
  if (button) {
    button.disabled = true;
    button.textContent = '打包备份中…';
  }
  try {
    const reply = await jpost(BACKUP_ROUTE, { action: 'create' });
    if (reply && reply.ok) {
      const without = reply.day_root_included === false ? '，未包含日常服务目录' : '';
      showToast('已生成备份包：' + (reply.created || '') + without, 'ok', 3000);
      await loadV07Backups();
    } else {
      showToast('备份失败：' + ((reply && reply.reason) || '本机归档未完成'));
    }
  } catch (err) {
    showToast('备份失败：' + errorMessage(err));
  } finally {
    if (button) {
      button.disabled = false;
      button.textContent = '立即新建备份';
    }
  }
}

async function openBackupDir() {
  try {
    await jpost(BACKUP_ROUTE, { action: 'open_dir' });
    showToast('已在资源管理器打开备份文件夹', 'ok');
  } catch (_) { /* nothing to show: the folder simply did not open */ }
}

function onBackupCardClick(e) {
  const target = e.target.closest ? e.target : e.target.parentElement;
  const button = target && target.closest('#v07BackupWrap button');
  if (!button || button.disabled) return;
  if (button.hasAttribute('data-restore-backup')) restoreBackup(button);
  else if (button.id === 'btnCreateBackup') createBackup();
  else if (button.id === 'btnOpenBackupDir') openBackupDir();
}

// The card's markup is static: it goes into its mount once, when the page is built; its list
// loads with the settings page.
function mountBackupCard() {
  const mount = $('v07BackupMount');
  if (mount && !$('v07BackupWrap')) mount.innerHTML = BACKUP_CARD_HTML;
}

// ---- suitcases ----

const SUITCASE_ROUTE = '/api/v07/suitcase';
const SUITCASE_MODE_CN = {
  records_only: '轻装：核心记忆与书信',
  records_and_objects: '核心记录 + 房间随身器物',
  selective_practice: '自选保留技能与实践',
  full_practice: '完整记录、器物与实践',
};
const SUITCASE_SLICE_CN = {
  identity: '身份与角色包', character_pack: '角色包设定', memory: '常驻记忆与证据', records: '记忆与对话回溯',
  shares: '已寄达信件分享', projects: '创作文稿', world: '小镇与居所进度', objects: '房间随身器物', album: '相册明信片',
  reading: '共读进度与书签', habits: '共同习惯与礼物', practice: '共同实践与技能', crossmodal: '画面色卡与试色板',
};
const SUITCASE_IMPORT_LABEL = '选择旅行箱文件导入恢复';
const SUITCASE_EMPTY_ROW = '还没有封存的便携旅行箱。点击上方「导出便携旅行箱」即可把当前记忆与小镇进度整箱带走。';
// A receipt that the day service did not write: only identity and persona came across.
const SUITCASE_LOCAL_SLICES = '仅身份与人格设定（日常服务未参与，记忆未迁移）';

function suitcaseErrText(err) {
  return errorMessage(err);
}

function suitcaseRowHTML(entry) {
  const name = String(entry.name || entry.filename || entry.file_name || 'suitcase.velkin-suitcase.zip');
  const mode = entry.profile_mode ? (SUITCASE_MODE_CN[entry.profile_mode] || String(entry.profile_mode)) : '便携旅行箱';
  const size = entry.size_bytes != null ? entry.size_bytes : entry.size;
  const when = entry.created_at ? ' · 封箱时间：' + backupTimeText(entry.created_at) : '';
  const url = entry.download_url || SUITCASE_ROUTE + '?download=' + encodeURIComponent(name);
  return '<div class="backup-row"><div class="backup-row-text"><b>' + esc(name) + '</b>'
    + '<small><span class="suitcase-postmark">' + esc(mode) + '</span>大小：' + esc(fmtBytes(size)) + esc(when) + '</small></div>'
    + '<a class="btn btn-small" href="' + esc(url) + '" download="' + esc(name) + '">下载</a>'
    + '<button class="btn btn-small" type="button" data-restore-suitcase="' + esc(name) + '">恢复此箱</button></div>';
}

async function loadV07Suitcases() {
  const lists = ['v07SuitcaseList', 'v02SavedSuitcaseList'].map($).filter(Boolean);
  if (!lists.length) return;
  let reply;
  try {
    reply = await jget(SUITCASE_ROUTE);
  } catch (_) {
    return;
  }
  if (!reply || reply.ok !== true) return;
  const found = [reply.suitcases, reply.files, reply.archives, reply.items].find(Array.isArray) || [];
  const entries = found.filter((entry) => entry && typeof entry === 'object').slice(0, 8);
  const html = entries.length
    ? entries.map(suitcaseRowHTML).join('')
    : '<div class="backup-row muted">' + SUITCASE_EMPTY_ROW + '</div>';
  for (const list of lists) list.innerHTML = html;
}

function reloadAfterSuitcaseImport() {
  callPage('loadSnapshot');
  callPage('loadV05Overview');
  callPage('loadV07RoomDisplay');
  callPage('loadV07V02Deep');
}

// Starts the browser's download of an export reply: its download address, else the archive it
// carries. Returns whether a download started.
function triggerSuitcaseDownload(reply) {
  const r = reply || {};
  const name = r.filename || r.name || 'velkin-' + new Date().toISOString().slice(0, 10) + '.velkin-suitcase.zip';
  const link = document.createElement('a');
  link.download = name;
  link.hidden = true;
  if (r.download_url) {
    link.href = r.download_url;
    document.body.appendChild(link);
    link.click();
    setTimeout(() => link.remove(), 400);
    return true;
  }
  if (!r.archive_base64) return false;
  const raw = atob(String(r.archive_base64));
  const bytes = new Uint8Array(raw.length);
  for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
  const url = URL.createObjectURL(new Blob([bytes], { type: 'application/zip' }));
  link.href = url;
  document.body.appendChild(link);
  link.click();
  setTimeout(() => {
    URL.revokeObjectURL(url);
    link.remove();
  }, 1200);
  return true;
}

function suitcaseModeSelects(fromDrawer) {
  const drawer = $('v02SuitcaseModeSelect');
  const card = $('suitcaseProfileModeSelect');
  return { chosen: fromDrawer ? (drawer || card) : (card || drawer), all: [drawer, card].filter(Boolean) };
}

async function exportPortableSuitcase(fromDrawer) {
  const button = $(fromDrawer ? 'btnDrawerExportSuitcaseZip' : 'btnExportSuitcaseZip');
  const selects = suitcaseModeSelects(fromDrawer);
  const mode = (selects.chosen && selects.chosen.value) || 'selective_practice';
  for (const select of selects.all) select.value = mode;
  const keep = $('chkSuitcaseKeepPractice');
  const keepPractice = mode === 'records_only' ? false : (keep ? keep.checked : true);
  const label = button ? button.textContent : '';
  if (button) {
    button.disabled = true;
    button.textContent = '正在封箱导出…';
  }
  try {
    const reply = await jpost(SUITCASE_ROUTE, { action: 'export', profile_mode: mode, keep_practice: keepPractice });
    if (reply && reply.ok) {
      const started = triggerSuitcaseDownload(reply);
      loadV07Suitcases();
      callPage('loadV07V02Deep');
      const text = started ? '便携旅行箱已导出并开始下载' : '已生成便携旅行箱：' + (reply.filename || reply.name || '');
      showToast(text + (reply.local_fallback ? '（未含日常服务的记忆，仅身份与人格设定）' : ''), 'ok', 3200);
    } else {
      showToast('导出未完成：' + ((reply && reply.reason) || '请检查运行环境后重试'));
    }
  } catch (err) {
    showToast('导出失败：' + suitcaseErrText(err));
  } finally {
    if (button) {
      button.disabled = false;
      button.textContent = label;
    }
  }
}

function suitcaseImportButtons() {
  return ['btnImportSuitcaseFile', 'btnDrawerImportSuitcaseFile'].map($).filter(Boolean);
}

function setSuitcaseImportBusy(busy) {
  for (const button of suitcaseImportButtons()) {
    button.disabled = busy;
    button.textContent = busy ? '正在校验恢复…' : SUITCASE_IMPORT_LABEL;
  }
}

async function importPortableSuitcaseFile(file) {
  if (!file) return;
  setSuitcaseImportBusy(true);
  try {
    const archive = dataURLBase64(await readFileAsDataURL(file));
    const reply = await jpost(SUITCASE_ROUTE, {
      action: 'import', filename: file.name || 'upload.velkin-suitcase.zip', archive_base64: archive,
    });
    if (reply && reply.ok) {
      renderSuitcaseImportReceipt(reply);
      loadV07Suitcases();
      reloadAfterSuitcaseImport();
      showToast('旅行箱恢复完成，已在下方展开详细恢复回执', 'ok', 3400);
    } else {
      showToast('导入未通过校验：' + ((reply && reply.reason) || '请确认文件为有效的旅行箱归档'));
    }
  } catch (err) {
    showToast('导入失败：' + suitcaseErrText(err));
  } finally {
    setSuitcaseImportBusy(false);
  }
}

function suitcaseSliceText(slices) {
  const labels = (Array.isArray(slices) ? slices : []).map((slice) => {
    const key = slice && typeof slice === 'object' ? (slice.slice || slice.name || slice.domain) : slice;
    return key == null || key === '' ? '' : (SUITCASE_SLICE_CN[key] || String(key));
  }).filter(Boolean);
  return labels.length ? labels.join(' · ') : '核心记忆、书信与小镇档案';
}

function suitcaseTombstoneCount(r) {
  if (Array.isArray(r.replayed_tombstones)) return r.replayed_tombstones.length;
  if (typeof r.replayed_tombstones === 'number') return r.replayed_tombstones;
  return Number(r.replayed_tombstones_count) || 0;
}

function suitcaseReverifyCount(r) {
  if (r.pending_reverify_count != null) return Number(r.pending_reverify_count) || 0;
  return Array.isArray(r.pending_reverify) ? r.pending_reverify.length : 0;
}

function suitcaseLossText(loss) {
  if (Array.isArray(loss)) {
    return loss.map((item) => (item && typeof item === 'object'
      ? (item.summary_cn || item.summary || item.note || item.reason || item.domain || '')
      : String(item == null ? '' : item))).filter(Boolean).join('；');
  }
  if (loss && typeof loss === 'object') {
    if (loss.summary_cn || loss.summary || loss.note) return String(loss.summary_cn || loss.summary || loss.note);
    const items = [loss.omitted_slices, loss.left_behind, loss.items].find(Array.isArray) || [];
    return items.map(String).join('、');
  }
  return typeof loss === 'string' ? loss.trim() : '';
}

// Whether the desktop applied the import without the day service (it was down, did not take the
// bundle, or answered with something else than a receipt).
function suitcaseReceiptIsLocal(r) {
  return r.local_only === true || Boolean(r.upstream_error) || r.upstream_status != null;
}

function renderSuitcaseImportReceipt(reply) {
  const r = (reply && (reply.import_receipt || reply.receipt)) || reply || {};
  const slices = suitcaseReceiptIsLocal(r) ? SUITCASE_LOCAL_SLICES : suitcaseSliceText(r.restored_slices);
  const reverify = suitcaseReverifyCount(r);
  const loss = suitcaseLossText(r.loss_report);
  const html = '<div class="suitcase-receipt-head"><b>旅行箱恢复回执</b><span class="suitcase-postmark">已安全导入</span></div>'
    + '<div>' + esc('已恢复档案分片：' + slices) + '</div>'
    + '<div>' + esc('已重放撤回/删除墓碑记录：' + suitcaseTombstoneCount(r) + ' 条（曾主动删掉或收回的内容绝不死灰复燃）') + '</div>'
    + '<div>' + esc('待新环境重新核验项：' + reverify + ' 项' + (reverify > 0 ? '（如新模型载体能力或外部插件状态）' : '（当前全部就绪）')) + '</div>'
    + '<div>' + esc('主动留白与取舍说明：' + (loss || '未携带旧机临时缓存与私密废稿，API 密钥保持本机独立配置')) + '</div>';
  for (const box of ['suitcaseImportReceiptBox', 'v02SuitcaseReceiptBox'].map($).filter(Boolean)) {
    box.innerHTML = html;
    box.hidden = false;
  }
}

async function restoreSuitcase(button) {
  const name = button.getAttribute('data-restore-suitcase') || '';
  if (!window.confirm('确定要从便携旅行箱「' + name + '」恢复吗？恢复时会自动重放删除墓碑并保留本机 API 密钥不变。')) return;
  button.disabled = true;
  button.textContent = '恢复中…';
  try {
    const reply = await jpost(SUITCASE_ROUTE, { action: 'import', file_name: name });
    if (reply && reply.ok) {
      renderSuitcaseImportReceipt(reply);
      showToast('已从旅行箱完成恢复并生成回执', 'ok', 3000);
      reloadAfterSuitcaseImport();
    } else {
      showToast('恢复未完成：' + ((reply && reply.reason) || '请检查旅行箱文件'));
    }
  } catch (err) {
    showToast('恢复失败：' + suitcaseErrText(err));
  } finally {
    button.disabled = false;
    button.textContent = '恢复此箱';
  }
}

// The card's and the runtime drawer's suitcase buttons (the drawer's when its markup is present).
function onSuitcaseClick(e) {
  const target = e.target.closest ? e.target : e.target.parentElement;
  const button = target && target.closest('button');
  if (!button || button.disabled) return;
  if (button.hasAttribute('data-restore-suitcase')) restoreSuitcase(button);
  else if (button.id === 'btnExportSuitcaseZip') exportPortableSuitcase(false);
  else if (button.id === 'btnDrawerExportSuitcaseZip') exportPortableSuitcase(true);
  else if (button.id === 'btnImportSuitcaseFile' || button.id === 'btnDrawerImportSuitcaseFile') {
    const input = $('inpSuitcaseFile');
    if (input) input.click();
  }
}

function onSuitcaseFileChosen(e) {
  const input = e.target;
  if (!input || input.id !== 'inpSuitcaseFile') return;
  const file = input.files && input.files[0];
  input.value = '';  // the same file may be chosen again
  if (file) importPortableSuitcaseFile(file);
}

mountBackupCard();
document.addEventListener('click', onBackupCardClick);
document.addEventListener('click', onSuitcaseClick);
document.addEventListener('change', onSuitcaseFileChosen);

// Offered to the page: the two loaders, and the receipt of a suitcase import.
window.loadV07Backups = loadV07Backups;
window.loadV07Suitcases = loadV07Suitcases;
window.renderSuitcaseImportReceipt = renderSuitcaseImportReceipt;
