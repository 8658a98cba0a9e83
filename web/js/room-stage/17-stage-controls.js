// The stage's top-bar controls: the ambient sound, the world workshop and the mini companion bar
// (with the window's strip). Every server call here is best effort; only the workshop reports a
// failure, in its status pill.

// ---- ambient sound ----
// The sound is the soundscape module's (web/js/ambient-soundscape.js): the room hands it the
// weather, the window and the season on every redraw, and the top bar's button switches it.

function soundscape() {
  const s = window.VelkinAmbientSoundscape;
  return s && typeof s.toggle === 'function' ? s : null;
}

function stageEnvironment() {
  const preview = room.lightingPreview;
  if (isRecord(preview)) {
    return { weather: stringText(preview.weather) || 'clear', windowState: firstString(preview, ['windowState', 'window_state']) || 'closed',
      date: preview.date, hour: preview.hour, season: effectiveSeasonState().season };
  }
  const weather = stagePart('weather');
  // The live room clears any date or hour a preview set.
  return {
    weather: stringText(weather.weather) || 'clear',
    windowState: stringText(weather.window_state) || 'closed',
    season: effectiveSeasonState().season,
    date: '',
    hour: null,
  };
}

function updateAudioFilter() {
  const s = soundscape();
  if (!s || typeof s.syncEnvironment !== 'function') return;
  try {
    s.syncEnvironment(stageEnvironment());
  } catch (_) { /* the sound is a nicety */ }
}

function showAudioState(on) {
  const button = $('btnV05AmbientAudio');
  if (!button) return;
  button.textContent = on ? '环境微音：开' : '环境微音：关';
  button.classList.toggle('active', on);
  button.setAttribute('aria-pressed', String(on));
}

async function toggleAmbientAudio() {
  const s = soundscape();
  const wasOn = !!(s && typeof s.isActive === 'function' && s.isActive());
  let on = false;
  try {
    on = !!s && (await s.toggle()) === true;
  } catch (_) { /* stays off */ }
  if (!on && !wasOn) showToast('当前环境暂不支持音频播放');
  showAudioState(on);
  updateAudioFilter();
}

// ---- world workshop ----
// The frame is made when the workshop first opens: a closed workshop loads nothing.
function workshopFrame() {
  let frame = $('v05WorkshopFrame');
  if (frame) return frame;
  const holder = $('v05WorkshopFrameHolder');
  if (!holder) return null;
  frame = document.createElement('iframe');
  frame.id = 'v05WorkshopFrame';
  frame.className = 'v05-workshop-frame';
  frame.title = '造世界工坊可视化编辑器';
  holder.append(frame);
  return frame;
}

async function openWorkshop() {
  const modal = $('v05WorkshopModal');
  if (!modal) return;
  modal.hidden = false;
  modal.classList.add('open');
  setText('v05WorkshopStatus', '正在启动造世界工坊…');
  let reply;
  try {
    reply = recordOf(await jpost('/api/v05/world-editor/open', { open_browser: false }));
  } catch (err) {
    setText('v05WorkshopStatus', '启动失败：' + errorMessage(err));
    return;
  }
  const url = stringText(reply.url);
  if (reply.ok !== true || !url) {
    setText('v05WorkshopStatus', stringText(reply.reason) || '世界编辑器暂未启动');
    return;
  }
  const frame = workshopFrame();
  if (!frame) return;
  // the status says embedded once the editor's page has loaded in the frame
  setText('v05WorkshopStatus', '正在载入造世界工作台…');
  frame.setAttribute('data-loaded-url', url);
  loadFrameThen(frame, url, () => setText('v05WorkshopStatus', '已嵌入造世界工作台（关窗即自动刷新画布）'));
}

function closeWorkshop() {
  const modal = $('v05WorkshopModal');
  if (!modal) return;
  modal.classList.remove('open');
  modal.hidden = true;
  loadStageSnapshot(true);
  if (typeof loadV05Overview === 'function') Promise.resolve(loadV05Overview(true)).catch(() => {});
  if (typeof loadV08LivingTraces === 'function') Promise.resolve(loadV08LivingTraces(true)).catch(() => {});
}

// ---- mini companion bar ----
const MINI_ROUTE = '/api/v05-stage/mini-companion';

function refreshMiniBar() {
  const bar = $('v05MiniCompanionBar');
  if (!bar || bar.hidden) return;
  const location = stagePart('location');
  setText('v05MiniMainTxt', stringText(hotspot('desk').status) || companionName() + ' · ' + (stringText(location.place_label) || '屋里'));
  setText('v05MiniSubTxt', (stringText(location.pose_cn) || '在场') + ' · ' + (stringText(stagePart('weather').window_label) || '平静'));
}

async function toggleWindowStrip(button) {
  try {
    const state = recordOf(await jget(MINI_ROUTE));
    const reply = recordOf(await jpost(MINI_ROUTE, { active: state.active !== true }));
    if (reply.ok === true) button.textContent = reply.active === true ? '还原窗口' : '贴边小窗';
  } catch (_) { /* the window stays as it is */ }
}

function showMiniBar(show) {
  const bar = $('v05MiniCompanionBar');
  if (!bar) return;
  bar.hidden = !show;
  bar.classList.toggle('show', show);
  $('btnV05MiniBar')?.classList.toggle('active', show);
  if (show && !$('btnV05MiniCornerWin')) {
    const corner = actionButton('贴边小窗', (button) => toggleWindowStrip(button),
      { id: 'btnV05MiniCornerWin', className: 'v05-mini-btn' });
    $('btnV05MiniTea')?.before(corner);
  }
  if (show) refreshMiniBar();
}

function closeMiniBar() {
  showMiniBar(false);
  jpost(MINI_ROUTE, { active: false }).then(() => {
    const corner = $('btnV05MiniCornerWin');
    if (corner) corner.textContent = '贴边小窗';
  }, () => {});
}

// The talk column sticks under the sticky top bar, whose height changes as its strips wrap and
// the mini bar opens: the shell keeps it in --v05-topbar-h.
function watchTopbarHeight() {
  const bar = $('v05StageTopbar');
  const shell = $('v05StageShell');
  if (!bar || !shell || typeof ResizeObserver !== 'function') return;
  new ResizeObserver((entries) => {
    const size = entries[entries.length - 1].borderBoxSize;
    if (size && size[0]) shell.style.setProperty('--v05-topbar-h', Math.round(size[0].blockSize) + 'px');
  }).observe(bar);
}

// ---- binding ----
function bindStageModeControls() {
  const bind = (id, handler) => {
    const button = $(id);
    if (button) button.addEventListener('click', (event) => {
      event.preventDefault();
      handler(button);
    });
  };
  bind('btnToggleClassicHomeView', () => toggleHomeMode());
  bind('btnV05AmbientAudio', toggleAmbientAudio);
  bind('btnV05OpenWorkshop', openWorkshop);
  bind('btnV05CloseWorkshop', closeWorkshop);
  bind('btnV05MiniBar', () => showMiniBar($('v05MiniCompanionBar')?.hidden !== false));
  bind('btnV05MiniTea', () => offerHotTea('已为桌面续上一杯热茶'));
  bind('btnV05MiniClose', closeMiniBar);
  watchTopbarHeight();
}
