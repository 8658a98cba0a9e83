// ---- the companion's autonomous living: the summary of #wRoomAndLivingPanel and its controls ----
// The summary reads the overview's living document and the last living control reply
// (GET /api/v05/living/control: window_busy, last_window, living). A window runs when the
// living document says window_running or the control says window_busy; paused when either
// living document says paused (or its state or status is "paused").

let livingControlState = null;

const LIVING_PRESETS = { '90:1': [90, 1], '600:4': [600, 4], '1800:10': [1800, 10] };

// A living document's own fields: its data member when it has one.
function livingDocFields(doc) {
  return isRecord(doc) ? docData(doc) : {};
}

function livingDocs() {
  const overview = cachedOverview();
  const control = recordOf(livingControlState);
  return [livingDocFields(overview && overview.living), livingDocFields(control.living)];
}

function livingIsPaused(doc) {
  const state = trimmedText(doc.state).toLowerCase();
  const status = trimmedText(doc.status).toLowerCase();
  return doc.paused === true || state === 'paused' || status === 'paused';
}

// { running, paused, remaining, summary } of the living state as the page knows it.
function livingSummary() {
  const docs = livingDocs();
  const control = recordOf(livingControlState);
  const running = control.window_busy === true || control.window_running === true || docs.some((d) => d.window_running === true);
  const paused = docs.some(livingIsPaused);
  const budget = docs.map((d) => (isRecord(d.budget) && d.budget.remaining_requests != null ? d.budget.remaining_requests : d.remaining_requests))
    .find((n) => n != null && Number.isFinite(Number(n)));
  const summary = trimmedText(recordOf(control.last_window).summary);
  return { running, paused, budget, summary };
}

function renderLivingSummary() {
  const s = livingSummary();
  setText('wLivingBadge', s.running ? '自主窗口运行中' : s.paused ? '已暂停' : '空闲待命');
  const badge = $('wLivingBadge');
  if (badge) badge.classList.toggle('on', s.running);
  const line = [s.running ? '伴侣正在受控时间窗口内自主行动'
    : s.paused ? '已暂停后台自主生活推演，仅响应手动互动与对话'
      : '可选择 90 秒、10 分钟或 30 分钟自主生活窗口，观察伴侣自由外出与起居'];
  if (s.budget != null) line.push('今日预算余量 ' + Number(s.budget) + ' 次');
  if (s.summary) line.push(s.summary);
  setText('wLivingLine', line.join(' · '));
  setText('btnLivToggle', s.paused ? '恢复自主行动' : '暂停自主行动');
  setHidden('btnLivStop', !s.running);
}

function arrangementRow(entry) {
  const title = trimmedText(entry.title) || trimmedText(entry.name) || trimmedText(entry.summary) || '固定安排';
  const place = trimmedText(entry.place_name) || trimmedText(entry.location_name) || wpPlaceName(cachedPackage(), trimmedText(entry.location_id));
  const start = trimmedText(entry.start_time) || trimmedText(entry.start) || trimmedText(entry.starts_at);
  const end = trimmedText(entry.end_time) || trimmedText(entry.end) || trimmedText(entry.ends_at);
  const when = start ? (start.includes('T') ? hhmm(start) : start) + (end ? '–' + (end.includes('T') ? hhmm(end) : end) : '') : '';
  return '<div class="wr-row"><b>' + esc(title) + '</b>' + (place ? '<span class="ws-badge">' + esc(place) + '</span>' : '')
    + (when ? '<span class="trace-at">' + esc(when) + '</span>' : '') + '</div>';
}

function renderArrangements(reply) {
  const entries = docList(reply.arrangements, ['items', 'arrangements']).filter(isRecord).slice(0, 8);
  setHTML('wArrangementsList', entries.length ? entries.map(arrangementRow).join('')
    : '<div class="muted">今日暂无预设固定安排，伴侣按即时心意自由起居</div>');
}

// Reads the living control state and redraws the summary; failures are silent.
async function loadLivingControl() {
  try {
    const reply = await jget('/api/v05/living/control');
    if (isRecord(reply)) livingControlState = reply;
  } catch (_) {
    return;
  }
  renderLivingSummary();
}

// ---- the buttons ----

function livingWindowText(seconds) {
  return seconds >= 60 && seconds % 60 === 0 ? seconds / 60 + ' 分钟' : seconds + ' 秒';
}

async function grantLivingWindow() {
  const button = $('btnLivWindow');
  if (!button || button.disabled) return;
  const select = $('selLivPreset');
  const [seconds, requests] = LIVING_PRESETS[select ? select.value : ''] || [90, 2];
  button.disabled = true;
  button.setAttribute('data-loaded', '1');
  button.textContent = '启动中…';
  try {
    const reply = await jpost('/api/v05/living/control', { action: 'window', duration_seconds: seconds, max_new_requests: requests });
    if (reply && reply.ok) {
      showToast('已开启 ' + livingWindowText(Number(reply.duration_seconds) || seconds) + ' 自主生活窗口', 'ok');
      loadLivingControl();
      setTimeout(() => {
        loadLivingControl();
        loadV05Overview(true);
        awaitPage('loadV07RoomDisplay');
      }, 3500);
    } else {
      showToast(trimmedText(reply && (reply.reason || reply.message)) || '启动自主窗口失败');
    }
  } catch (err) {
    showToast('启动失败：' + errorMessage(err));
  } finally {
    button.disabled = false;
    button.removeAttribute('data-loaded');
    button.textContent = '让' + pron() + '自己过一阵';
  }
}

async function toggleLiving() {
  const action = livingSummary().paused ? 'resume' : 'pause';
  try {
    const reply = await jpost('/api/v05/living/control', { action });
    if (reply && reply.ok) {
      showToast(action === 'pause' ? '已暂停自主行动' : '已恢复自主行动', 'ok');
      loadLivingControl();
      loadV05Overview(true);
    } else {
      showToast(replyReason(reply, '切换状态失败'));
    }
  } catch (err) {
    showToast(replyReason(err && err.payload, '切换状态失败'));
  }
}

async function stopLivingWindow() {
  try {
    const reply = await jpost('/api/v05/living/control', { action: 'stop' });
    if (reply && reply.ok) {
      showToast('已请求停止当前自主窗口', 'ok');
      loadLivingControl();
      loadV05Overview(true);
    }
  } catch (_) { /* a failed stop is silent */ }
}

function bindLivingControls() {
  onClick('btnLivWindow', grantLivingWindow);
  onClick('btnLivToggle', toggleLiving);
  onClick('btnLivStop', stopLivingWindow);
}

bindLivingControls();

window.loadLivingControl = loadLivingControl;
