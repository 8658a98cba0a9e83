// ---- the settings page's environment pane: the WSL row with its fix, the log views, the log
// folder, the diagnostics archive, and the version and update row ----

const LOG_BUTTON_NAMES = { btnLogDesk: 'desktop', btnLogGw: 'gateway', btnLogDay: 'day' };
const WSL_RELOAD_MS = 5000;
const UPDATE_POLL_MS = 800;
const UPDATE_CHECK_READ_MS = 700;
const UPDATE_PHASES = {
  idle: '尚未检查', checking: '检查中…', unconfigured: '本地独立版', uptodate: '已是最新', available: '发现新版本',
  downloading: '下载中…', ready: '已就绪', installing: '安装中…', error: '检查失败',
};

let updatePollTimer = 0;

// ---- WSL row ----

async function loadWSLEnv() {
  const env = await readRecord('/api/env');
  if (!env) return;
  const hint = $('wslHint');
  const fixRow = $('wslFixRow');
  if (memberText(env, 'error') && env.available !== true) {
    setText('wslCurrent', '不可用');
    setTag('wslTag', '异常', 'bad');
    setText('wslHint', memberText(env, 'error'));
    if (hint) hint.hidden = false;
    if (fixRow) fixRow.hidden = true;
    return;
  }
  const current = memberText(env, 'current') || 'Ubuntu';
  setText('wslCurrent', current);
  const names = Array.isArray(env.distros) ? env.distros.map((d) => trimmedText(d)).filter(Boolean) : [];
  setText('wslList', '已检测发行版：' + names.join('、'));
  const ok = env.current_ok === true;
  setTag('wslTag', ok ? '正常' : '未匹配', ok ? 'ok' : 'bad');
  setText('wslHint', ok ? '' : '当前配置为「' + current + '」，检测到可用「' + memberText(env, 'suggested') + '」。');
  if (hint) hint.hidden = ok;
  if (fixRow) fixRow.hidden = ok;
}

async function useSuggestedDistro() {
  try {
    const reply = await jpost('/api/env/use-suggested', {});
    if (replyOk(reply)) {
      showToast('已切换至 ' + memberText(reply, 'distro') + '，正在重启服务', 'ok');
      setTimeout(() => {
        awaitPage('loadWSLEnv');
        awaitPage('loadSnapshot');
      }, WSL_RELOAD_MS);
    } else {
      setText('wslHint', memberText(reply, 'reason') || '切换失败');
    }
  } catch (err) {
    setText('wslHint', '切换失败：' + errorMessage(err));
  }
}

// ---- logs and diagnostics ----

async function showLog(name) {
  const which = ['desktop', 'gateway', 'day'].includes(name) ? name : 'desktop';
  const box = $('logBox');
  setText('logHint', '正在读取日志…');
  try {
    const view = await jget('/api/logs?name=' + which + '&lines=200');
    if (!isRecord(view)) throw new Error('日志读取结果无效');
    const error = memberText(view, 'error');
    if (error) {
      if (box) box.hidden = true;
      setText('logHint', error);
      return;
    }
    if (box) {
      box.textContent = typeof view.text === 'string' && view.text ? view.text : '（日志为空）';
      box.hidden = false;
      box.scrollTop = box.scrollHeight;
    }
    setText('logHint', (memberText(view, 'name') || which) + ' · 最近 ' + (Number.isFinite(view.lines) ? view.lines : 0) + ' 行');
  } catch (err) {
    setText('logHint', '读取失败：' + errorMessage(err));
  }
}

async function openLogDir() {
  try {
    await jpost('/api/openlogdir', {});
  } catch (_) { /* nothing to show */ }
}

async function exportDiagnostics() {
  const button = $('btnDiagnose');
  if (button) button.disabled = true;
  setText('logHint', '打包中…');
  try {
    const reply = await jpost('/api/diagnose', {});
    if (replyOk(reply)) {
      setText('logHint', '已导出 ' + memberText(reply, 'name') + '（密钥已自动脱敏）');
      showToast('诊断包已导出', 'ok');
    } else {
      setText('logHint', '导出失败：' + fmtBackendReason(memberText(reply, 'reason'), '请稍后重试'));
    }
  } catch (err) {
    setText('logHint', '导出失败：' + errorMessage(err));
  } finally {
    if (button) button.disabled = false;
  }
}

// ---- version and update row ----

function mebibytes(bytes) {
  return (Number.isFinite(bytes) ? bytes / 1048576 : 0).toFixed(1);
}

function paintUpdateBar(state, phase) {
  const bar = $('updBar');
  const progress = Number.isFinite(state.progress) ? Math.max(0, Math.min(100, state.progress)) : 0;
  const shown = phase === 'downloading' || (phase === 'ready' && progress > 0);
  if (bar) bar.hidden = !shown;
  if (!shown) return;
  const fill = $('updFill');
  if (fill) fill.style.width = progress + '%';
  setText('updBarText', mebibytes(state.done_bytes) + ' MB · ' + progress + '%');
}

function updateHintText(state, phase) {
  switch (phase) {
    case 'unconfigured': return '当前运行已校验的本地 v0.8.0 完整发行包。';
    case 'error': return '检查失败：' + failureWords(memberText(state, 'error'), '请稍后再试');
    case 'available': return memberText(state, 'notes') || '发现新版本 ' + memberText(state, 'latest');
    case 'uptodate': return '当前已是最新版本 ' + memberText(state, 'current');
    default: return null;
  }
}

function renderUpdate(state) {
  const phase = memberText(state, 'phase');
  setText('updCur', memberText(state, 'current') || trimmedText($('verLabel') && $('verLabel').textContent) || '0.8.0');
  // The latest version is known only from a check: before one it says so, not a made-up number.
  const latest = memberText(state, 'latest') || (phase === 'uptodate' ? memberText(state, 'current') : '');
  setTag('updLatest', latest || '待检查', phase === 'available' ? 'warn' : '');
  setTag('updPhase', phase ? codeWord(phase, UPDATE_PHASES, { fallback: '状态待查' }) : '本地独立版');
  paintUpdateBar(state, phase);
  const hint = updateHintText(state, phase);
  if (hint != null) setText('updHint', hint);
  const download = $('btnUpdDownload');
  if (download) download.hidden = phase !== 'available';
  const install = $('btnUpdInstall');
  if (install) install.hidden = phase !== 'ready';
  clearTimeout(updatePollTimer);
  updatePollTimer = 0;
  // A check runs in the background and may take longer than the first read after it (a slow
  // release server, a busy machine): the row is read again until it has an outcome.
  if (phase === 'checking' || phase === 'downloading' || phase === 'installing') {
    updatePollTimer = setTimeout(() => awaitPage('loadUpdate'), UPDATE_POLL_MS);
  }
}

async function loadUpdate() {
  const state = await readRecord('/api/update/state');
  if (state) renderUpdate(state);
}

async function updateAction(id) {
  try {
    if (id === 'btnUpdCheck') {
      await jpost('/api/update/check', {});
      setTimeout(() => awaitPage('loadUpdate'), UPDATE_CHECK_READ_MS);
    } else if (id === 'btnUpdDownload') {
      await jpost('/api/update/download', {});
      awaitPage('loadUpdate');
    } else if (window.confirm('确认立即安装更新并重启程序？')) {
      await jpost('/api/update/install', {});
      awaitPage('loadUpdate');
    }
  } catch (_) { /* the row shows the state it reads next */ }
}

function onEnvClick(e) {
  const target = e.target.closest ? e.target : e.target.parentElement;
  const button = target && target.closest('button[id]');
  if (!button || !button.closest('#ssec-env')) return;
  const id = button.id;
  if (LOG_BUTTON_NAMES[id]) showLog(LOG_BUTTON_NAMES[id]);
  else if (id === 'btnLogDir') openLogDir();
  else if (id === 'btnDiagnose') exportDiagnostics();
  else if (id === 'btnUseSuggested') useSuggestedDistro();
  else if (id === 'btnUpdCheck' || id === 'btnUpdDownload' || id === 'btnUpdInstall') updateAction(id);
}

document.addEventListener('click', onEnvClick);

window.loadUpdate = loadUpdate;
window.loadWSLEnv = loadWSLEnv;
window.showLog = showLog;
