// ---- the install page's frame: the three panes (native setup, backend deployment, uninstall)
// behind the tab bar #instModeTabs, and the standalone wizard's mode badge ----

const INST_MODE_BADGES = { setup: '原生安装向导', wsl: '本机环境部署', uninstall: '安全卸载向导' };
const INST_PANE_SLIDE_PX = 14;
const INST_PANE_SLIDE_MS = 220;

// The visible pane.
let curInstMode = 'setup';

// Shows a pane ("setup", "wsl" or "uninstall"; anything else means "setup"), sliding it in from
// the side it lies on when animate is set.
function switchInstMode(mode, animate) {
  const next = INSTALL_MODES.includes(mode) ? mode : 'setup';
  const direction = INSTALL_MODES.indexOf(next) < INSTALL_MODES.indexOf(curInstMode) ? -1 : 1;
  const changed = next !== curInstMode;
  curInstMode = next;
  const tabs = $('instModeTabs');
  let lit = null;
  if (tabs) {
    for (const tab of tabs.querySelectorAll('[data-inst-mode]')) {
      const on = tab.getAttribute('data-inst-mode') === next;
      tab.classList.toggle('on', on);
      tab.setAttribute('aria-selected', on ? 'true' : 'false');
      if (on) lit = tab;
    }
    callPage('slidePillBar', tabs, lit, !!animate);
  }
  let shown = null;
  for (const pane of document.querySelectorAll('.inst-pane')) {
    const on = pane.getAttribute('data-inst-pane') === next;
    pane.classList.toggle('on', on);
    if (on) shown = pane;
  }
  if (animate && changed) callPage('animatePaneSwitch', shown, INST_PANE_SLIDE_PX * direction, 0, INST_PANE_SLIDE_MS);
  setText('standaloneModeBadge', INST_MODE_BADGES[next]);
}

function onInstModeTab(e) {
  const tab = e.target.closest && e.target.closest('#instModeTabs [data-inst-mode]');
  if (!tab) return;
  const mode = tab.getAttribute('data-inst-mode');
  switchInstMode(mode, true);
  if (pageView.curPage === 'install' && !inStandaloneWizard()) history.replaceState(history.state, '', '#install:' + mode);
}

document.addEventListener('click', onInstModeTab);

// Offered to the page: the pane switch, and the pane shown.
window.switchInstMode = switchInstMode;
window.installPaneMode = () => curInstMode;
