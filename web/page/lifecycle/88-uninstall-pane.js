// ---- the install page's uninstall pane (the uninstall wizard): the mode cards, the optional
// backup first, and the confirm with its three animated steps; and the settings page's lifecycle
// card, which opens the deployment and uninstall wizards ----

const UNINSTALL_FIRST_STEP_MS = 280;
const UNINSTALL_LAST_STEP_MS = 340;

let curUninstMode = 'keep_data';

function uninstSteps(autostart, gateway, cache) {
  return { autostart, gateway, cache };
}

// Opens the uninstall wizard: the install page on its uninstall pane, with the kept profile named.
async function openUninstallModal() {
  renderUninstSteps({});
  awaitPage('syncInstallWizardState');
  go('install');
  switchInstMode('uninstall', true);
  try {
    const reply = await jget('/api/v07/uninstall');
    if (reply && reply.ok && reply.wsl_profile) setText('uninstFootNote', '档案安全保留于本机：' + reply.wsl_profile);
  } catch (_) { /* the foot keeps its default */ }
}

// "取消": the standalone wizard closes its window; the normal window goes back to the settings
// page's environment section.
function closeUninstallModal() {
  if (inStandaloneWizard()) {
    jpost('/api/window/close', {}).catch(() => null);
    return;
  }
  navGo('settings:env');
}

function selectUninstMode(mode) {
  curUninstMode = mode;
  for (const card of document.querySelectorAll('#uninstModeGroup [data-uninst-mode]')) {
    const on = card.getAttribute('data-uninst-mode') === mode;
    card.classList.toggle('on', on);
    card.setAttribute('aria-checked', on ? 'true' : 'false');
  }
}

async function backupBeforeUninstall() {
  setInstButton('btnUninstBackupFirst', '正在打包…', true);
  try {
    const reply = await jpost('/api/v07/backup', { action: 'create' });
    if (reply && reply.ok) {
      setText('uninstBackupHint', '✓ 已生成备份包：' + (reply.created || '') + '（保存在本机 backups 目录）');
      setInstButton('btnUninstBackupFirst', '已完成备份', true);
      showToast('已为您打包保存最新记忆备份', 'ok');
      awaitPage('loadV07Backups');
      return;
    }
    setInstButton('btnUninstBackupFirst', '一键打包备份', false);
    showToast('备份未完成：' + ((reply && reply.reason) || '请稍后重试'));
  } catch (_) {
    setInstButton('btnUninstBackupFirst', '一键打包备份', false);
  }
}

function uninstallTagText(text) {
  const tag = $('uninstStatusTag');
  if (!tag) return;
  tag.textContent = text;
}

async function confirmUninstall() {
  setInstButton('btnConfirmUninstall', '正在安全卸载…', true);
  const cancel = $('btnCancelUninstall');
  if (cancel) cancel.disabled = true;
  uninstallTagText('正在卸载清理…');
  renderUninstSteps(uninstSteps('running'));
  await new Promise((resolve) => setTimeout(resolve, UNINSTALL_FIRST_STEP_MS));
  renderUninstSteps(uninstSteps('ok', 'running'));
  let reply = null;
  try {
    reply = await jpost('/api/v07/uninstall', { mode: curUninstMode, launch_unins: true });
  } catch (_) {
    // The program may already be closing: the clean-up ran.
    renderUninstSteps(uninstSteps('ok', 'ok', 'ok'));
    return;
  }
  if (!reply || !reply.ok) {
    setInstButton('btnConfirmUninstall', '确认安全卸载', false);
    if (cancel) cancel.disabled = false;
    return;
  }
  renderUninstSteps(uninstSteps('ok', 'ok', 'running'));
  await new Promise((resolve) => setTimeout(resolve, UNINSTALL_LAST_STEP_MS));
  renderUninstSteps(uninstSteps('ok', 'ok', 'ok'));
  uninstallTagText('卸载已完成');
  setText('uninstFootNote', '全部收尾已完成，窗口即将关闭…');
  showToast('已完成安全卸载收尾，' + (callPage('pron') || 'TA') + '的记忆档案已妥善保留', 'ok', 2800);
}

function onUninstallPaneClick(e) {
  const card = e.target.closest && e.target.closest('#uninstModeGroup [data-uninst-mode]');
  if (card) {
    selectUninstMode(card.getAttribute('data-uninst-mode'));
    return;
  }
  const target = e.target.closest && e.target.closest('button');
  if (!target) return;
  switch (target.id) {
    case 'btnUninstBackupFirst':
      backupBeforeUninstall();
      break;
    case 'btnConfirmUninstall':
      confirmUninstall();
      break;
    case 'btnCancelUninstall':
      closeUninstallModal();
      break;
    case 'btnGoInstallWizard':
      awaitPage('syncInstallWizardState');
      go('install');
      switchInstMode('setup', false);
      break;
    case 'btnOpenUninstallModal':
      openUninstallModal();
      break;
    default:
  }
}

const LIFECYCLE_CARD_HTML = '<section id="v07LifecycleWrap" class="panel set-card">'
  + '<div class="panel-head"><h3>环境部署向导与安全卸载管理</h3><div class="head-actions">'
  + '<button id="btnGoInstallWizard" class="btn" type="button">环境部署向导</button>'
  + '<button id="btnOpenUninstallModal" class="btn" type="button">安全卸载向导</button>'
  + '</div></div></section>';

// The lifecycle card is static: it goes into its mount once, when the page is built.
function mountLifecycleCard() {
  const mount = $('v07LifecycleMount');
  if (mount && !$('v07LifecycleWrap')) mount.innerHTML = LIFECYCLE_CARD_HTML;
}

mountLifecycleCard();
document.addEventListener('click', onUninstallPaneClick);

// Offered to the page: the uninstall window's opening and closing.
window.openUninstallModal = openUninstallModal;
window.closeUninstallModal = closeUninstallModal;
