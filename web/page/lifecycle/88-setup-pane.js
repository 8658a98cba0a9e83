// ---- the install page's native setup pane: the install folder (typed or picked), the desktop
// shortcut and autostart switches, the install itself and the hand-over to the installed copy ----

function setupDirValue() {
  const field = $('fSetupDir');
  return field ? field.value.trim() : '';
}

function setInstButton(id, text, disabled) {
  const button = $(id);
  if (!button) return;
  button.textContent = text;
  button.disabled = !!disabled;
}

function showLaunchButton() {
  const launch = $('btnLaunchAfterSetup');
  if (launch) launch.hidden = false;
}

// Reads what the setup pane shows; a folder the user typed stays. Failures are silent.
async function loadNativeSetupInfo() {
  let info = null;
  try {
    info = await jget('/api/v07/setup');
  } catch (_) {
    return;
  }
  if (!info || !info.ok) return;
  if (info.version) setText('instNativeVerSub', 'v' + info.version + ' · 本地桌面客户端');
  const field = $('fSetupDir');
  if (field && !field.value.trim() && info.default_dir) field.value = info.default_dir;
  setSwitch('swSetupAutostart', info.autostart === true);
  if (info.already_installed) {
    setText('setupProgMeta', '当前已安装 v' + (info.version || '0.8.0'));
    setInstButton('btnRunNativeSetup', '重新安装', false);
    showLaunchButton();
  } else {
    setText('setupProgMeta', '准备就绪');
  }
}

async function browseSetupDir() {
  setInstButton('btnBrowseSetupDir', '选择中', true);
  try {
    const reply = await jpost('/api/v07/setup/browse', { current: setupDirValue() });
    const field = $('fSetupDir');
    if (reply && reply.ok && reply.path && field) field.value = reply.path;
  } catch (_) { /* a failed picker leaves the field as it was */ }
  setInstButton('btnBrowseSetupDir', '浏览', false);
}

async function runNativeSetup() {
  setInstButton('btnRunNativeSetup', '安装中…', true);
  setText('setupProgMeta', '正在写入程序与快捷方式…');
  try {
    const reply = await jpost('/api/v07/setup', {
      install_dir: setupDirValue(),
      desktop_shortcut: switchIsOn('swSetupDesktop'),
      autostart: switchIsOn('swSetupAutostart'),
    });
    if (reply && reply.ok) {
      setText('setupProgMeta', '安装已完成');
      setInstButton('btnRunNativeSetup', '重新安装', false);
      showLaunchButton();
      showToast('已安装完成', 'ok', 2000);
      return;
    }
    setText('setupProgMeta', (reply && reply.reason) || '安装未完成');
  } catch (err) {
    setText('setupProgMeta', errorMessage(err));
  }
  setInstButton('btnRunNativeSetup', '重试', false);
}

// In the standalone wizard: hands over to the installed copy (this process then ends); in the
// window: the home page.
function launchInstalledCopy() {
  if (!inStandaloneWizard()) {
    navGo('her');
    return;
  }
  setInstButton('btnLaunchAfterSetup', '启动中…', true);
  jpost('/api/v07/setup/launch', { install_dir: setupDirValue() }).catch(() => null);
}

function onSetupPaneClick(e) {
  const target = e.target.closest && e.target.closest('#instPaneSetup button');
  if (!target) return;
  switch (target.id) {
    case 'swSetupDesktop':
    case 'swSetupAutostart':
      setSwitch(target.id, !switchIsOn(target.id));
      break;
    case 'btnBrowseSetupDir':
      browseSetupDir();
      break;
    case 'btnRunNativeSetup':
      runNativeSetup();
      break;
    case 'btnLaunchAfterSetup':
      launchInstalledCopy();
      break;
    case 'btnBackFromInstall':
      navGo('her');
      break;
    default:
  }
}

document.addEventListener('click', onSetupPaneClick);

// Offered to the page: the loader of the set-up pane.
window.loadNativeSetupInfo = loadNativeSetupInfo;
