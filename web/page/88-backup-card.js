// ---- the settings page's card of backups and suitcases: the local snapshot list with create,
// restore and the backups folder; the suitcase controls stay hidden until suitcases land ----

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
  + '<div id="suitcaseControls" class="suitcase-controls" hidden>'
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

// Size text: bytes below 1 KiB, KiB with one decimal below 1 MiB, else MiB with two decimals.
function fmtBytes(value) {
  const n = Number(value);
  const bytes = Number.isFinite(n) && n > 0 ? n : 0;
  if (bytes < 1024) return bytes + ' B';
  if (bytes < 1048576) return (bytes / 1024).toFixed(1) + ' KB';
  return (bytes / 1048576).toFixed(2) + ' MB';
}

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
    showToast('恢复失败：' + (err && err.message ? err.message : err));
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
      showToast('备份失败：' + ((reply && reply.reason) || 'WSL 归档未完成'));
    }
  } catch (err) {
    showToast('备份失败：' + (err && err.message ? err.message : err));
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

mountBackupCard();
document.addEventListener('click', onBackupCardClick);
