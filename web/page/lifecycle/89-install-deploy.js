// ---- the install page's deployment pane: whether the backend is installed, re-check, and the
// six-step deployment (POST /api/install, then GET /api/install/state every 1.5 s while it runs),
// which opens the first-run block once it has succeeded ----

const DEPLOY_POLL_MS = 1500;
const RECHECK_HOME_DELAY_MS = 600;

let deployPollTimer = 0;
// True from the deployment's start until its run has been seen to end.
let deployWatching = false;

function allInstStepsOk() {
  return Object.fromEntries(INST_STEPS.map((step) => [step.id, 'ok']));
}

function setFirstRunShown(shown) {
  const block = $('instSetupBlock');
  if (block) block.hidden = !shown;
}

function setDeployButton(text, disabled) {
  const button = $('btnInstall');
  if (!button) return;
  button.textContent = text;
  button.disabled = !!disabled;
}

// Re-reads the setup information and whether the backend is installed, and updates the panes:
// the back button only for an installed backend outside the standalone wizard, and six done
// steps for an installed one (unless a deployment is drawing its own).
async function syncInstallWizardState() {
  await awaitPage('loadNativeSetupInfo');
  const installed = await detectInstalled();
  const back = $('btnBackFromInstall');
  if (back) back.hidden = !installed || inStandaloneWizard();
  if (installed && !deployWatching) {
    renderInstSteps(allInstStepsOk());
    setText('instSub', '本机运行环境正常');
  }
  return installed;
}

async function recheckInstall() {
  if (deployWatching) return;
  setText('instSub', '正在检查…');
  setFirstRunShown(false);
  renderInstSteps({});
  if (!(await detectInstalled())) {
    setText('instSub', '尚未检测到已安装环境');
    return;
  }
  await syncInstallWizardState();
  showToast('检测到本机运行环境已就绪', 'ok');
  if (inStandaloneWizard()) return;
  setTimeout(() => {
    go('her', 'nav');
    awaitPage('loadSnapshot');
  }, RECHECK_HOME_DELAY_MS);
}

// The install state's step list as a map of step id -> status.
function deployStepMap(state) {
  const map = {};
  for (const step of Array.isArray(state.steps) ? state.steps : []) {
    if (isRecord(step) && typeof step.id === 'string') map[step.id] = step.status;
  }
  return map;
}

function drawDeployState(state) {
  renderInstSteps(deployStepMap(state), trimmedText(state.step), trimmedText(state.detail));
}

function finishDeployment(state) {
  deployWatching = false;
  if (state.status === 'ok') {
    setDeployButton('重新校验', false);
    setText('instSub', '部署已完成');
    setFirstRunShown(true);
    callPage('paintPronounChips', false);
    return;
  }
  setDeployButton('重试', false);
  setText('instSub', '部署未完成：' + trimmedText(state.error));
}

function scheduleDeployPoll() {
  clearTimeout(deployPollTimer);
  deployPollTimer = setTimeout(pollDeployment, DEPLOY_POLL_MS);
}

// One read of the install state; a failed read is ignored and the next one follows.
async function pollDeployment() {
  let state = null;
  try {
    state = await jget('/api/install/state');
  } catch (_) {
    scheduleDeployPoll();
    return;
  }
  if (!isRecord(state)) {
    scheduleDeployPoll();
    return;
  }
  drawDeployState(state);
  if (state.running === true) scheduleDeployPoll();
  else finishDeployment(state);
}

async function startDeployment() {
  if (deployWatching) return;
  setDeployButton('部署中…', true);
  setText('instSub', '正在执行六步部署…');
  setFirstRunShown(false);
  renderInstSteps({ source: 'running' }, 'source', '正在准备运行核心…');
  let reply;
  try {
    reply = await jpost('/api/install', {});
  } catch (_) {
    setDeployButton('重试', false);
    return;
  }
  // A run already under way ("已在安装中") is watched the same way.
  deployWatching = true;
  if (isRecord(reply) && isRecord(reply.state)) drawDeployState(reply.state);
  scheduleDeployPoll();
}

function onDeployPaneClick(e) {
  const button = e.target.closest && e.target.closest('#btnInstall, #btnRecheck');
  if (!button || button.disabled) return;
  if (button.id === 'btnInstall') startDeployment();
  else recheckInstall();
}

document.addEventListener('click', onDeployPaneClick);

// Offered to the page: the wizard's state read again from the desktop.
window.syncInstallWizardState = syncInstallWizardState;
