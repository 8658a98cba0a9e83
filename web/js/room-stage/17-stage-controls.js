// The stage's top-bar controls: the ambient sound, the world workshop and the mini companion bar
// (with the window's strip). Every server call here is best effort; only the workshop reports a
// failure, in its status pill.

// ---- ambient sound ----
// The page's own rain-and-room noise while no soundscape module is loaded: a looped two-second
// buffer of three smoothed noises through a low-pass filter and a gain.
const fallbackAudio = { ctx: null, filter: null, gain: null, on: false };
const WINDOW_CUTOFF_HZ = { closed: 280, cracked: 620, half: 1050, wide: 1850 };

function soundscape() {
  const s = window.VelkinAmbientSoundscape;
  return s && typeof s.toggle === 'function' ? s : null;
}

function stageEnvironment() {
  const preview = room.lightingPreview;
  if (isObject(preview)) {
    return { weather: str(preview.weather) || 'clear', windowState: firstStr(preview, 'windowState', 'window_state') || 'closed',
      date: preview.date, hour: preview.hour, season: effectiveSeasonState().season };
  }
  const weather = stagePart('weather');
  return {
    weather: str(weather.weather) || 'clear',
    windowState: str(weather.window_state) || 'closed',
    season: effectiveSeasonState().season,
  };
}

function makeFallbackAudio() {
  const Ctx = window.AudioContext || window.webkitAudioContext;
  if (!Ctx) return false;
  const ctx = new Ctx();
  const length = ctx.sampleRate * 2;
  const buffer = ctx.createBuffer(1, length, ctx.sampleRate);
  const data = buffer.getChannelData(0);
  let b0 = 0;
  let b1 = 0;
  let b2 = 0;
  for (let i = 0; i < length; i += 1) {
    const white = Math.random() * 2 - 1;
    b0 = 0.997 * b0 + 0.029 * white;
    b1 = 0.985 * b1 + 0.032 * white;
    b2 = 0.950 * b2 + 0.048 * white;
    data[i] = b0 + b1 + b2;
  }
  const source = ctx.createBufferSource();
  source.buffer = buffer;
  source.loop = true;
  const filter = ctx.createBiquadFilter();
  filter.type = 'lowpass';
  const gain = ctx.createGain();
  gain.gain.value = 0;
  source.connect(filter).connect(gain).connect(ctx.destination);
  source.start();
  Object.assign(fallbackAudio, { ctx, filter, gain });
  return true;
}

function updateAudioFilter() {
  const env = stageEnvironment();
  const s = soundscape();
  if (s) {
    if (typeof s.syncEnvironment === 'function') {
      try {
        s.syncEnvironment(env);
      } catch (_) { /* the sound is a nicety */ }
    }
    return;
  }
  if (!fallbackAudio.ctx) return;
  const now = fallbackAudio.ctx.currentTime;
  const cutoff = WINDOW_CUTOFF_HZ[env.windowState] || 520;
  const rainy = /rain|drizzle/.test(env.weather);
  const level = !fallbackAudio.on ? 0 : rainy ? 0.042 : 0.014;
  fallbackAudio.filter.frequency.setTargetAtTime(cutoff, now, 0.08);
  fallbackAudio.gain.gain.setTargetAtTime(level, now, 0.08);
}

parts.updateAudioFilter = updateAudioFilter;

function showAudioState(on) {
  const button = byId('btnV05AmbientAudio');
  if (!button) return;
  button.textContent = on ? '环境微音：开' : '环境微音：关';
  button.classList.toggle('active', on);
  button.setAttribute('aria-pressed', String(on));
}

async function toggleAmbientAudio() {
  const s = soundscape();
  if (s) {
    let on = false;
    try {
      on = (await s.toggle()) === true;
    } catch (_) { /* stays off */ }
    showAudioState(on);
    updateAudioFilter();
    return;
  }
  if (!fallbackAudio.ctx && !makeFallbackAudio()) {
    showToast('当前环境暂不支持音频播放');
    showAudioState(false);
    return;
  }
  fallbackAudio.on = !fallbackAudio.on;
  if (fallbackAudio.on && fallbackAudio.ctx.state === 'suspended') fallbackAudio.ctx.resume().catch(() => {});
  showAudioState(fallbackAudio.on);
  updateAudioFilter();
}

// ---- world workshop ----
// The frame is made when the workshop first opens: a closed workshop loads nothing.
function workshopFrame() {
  let frame = byId('v05WorkshopFrame');
  if (frame) return frame;
  const holder = byId('v05WorkshopFrameHolder');
  if (!holder) return null;
  frame = document.createElement('iframe');
  frame.id = 'v05WorkshopFrame';
  frame.className = 'v05-workshop-frame';
  frame.title = '造世界工坊可视化编辑器';
  holder.append(frame);
  return frame;
}

async function openWorkshop() {
  const modal = byId('v05WorkshopModal');
  if (!modal) return;
  modal.hidden = false;
  modal.classList.add('open');
  setText('v05WorkshopStatus', '正在启动造世界工坊…');
  let reply;
  try {
    reply = asObject(await jpost('/api/v05/world-editor/open', { open_browser: false }));
  } catch (err) {
    setText('v05WorkshopStatus', '启动失败：' + errorMessage(err));
    return;
  }
  const url = str(reply.url);
  if (reply.ok !== true || !url) {
    setText('v05WorkshopStatus', str(reply.reason) || '世界编辑器暂未启动');
    return;
  }
  const frame = workshopFrame();
  if (frame && frame.getAttribute('data-loaded-url') !== url) {
    frame.setAttribute('data-loaded-url', url);
    frame.src = url;
  }
  setText('v05WorkshopStatus', '已嵌入造世界工作台（关窗即自动刷新画布）');
}

parts.openWorkshop = openWorkshop;

function closeWorkshop() {
  const modal = byId('v05WorkshopModal');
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
  const bar = byId('v05MiniCompanionBar');
  if (!bar || bar.hidden) return;
  const location = stagePart('location');
  setText('v05MiniMainTxt', str(hotspot('desk').status) || companionName() + ' · ' + (str(location.place_label) || '屋里'));
  setText('v05MiniSubTxt', (str(location.pose_cn) || '在场') + ' · ' + (str(stagePart('weather').window_label) || '平静'));
}

parts.refreshMiniBar = refreshMiniBar;

async function toggleWindowStrip(button) {
  try {
    const state = asObject(await jget(MINI_ROUTE));
    const reply = asObject(await jpost(MINI_ROUTE, { active: state.active !== true }));
    if (reply.ok === true) button.textContent = reply.active === true ? '还原窗口' : '贴边小窗';
  } catch (_) { /* the window stays as it is */ }
}

function showMiniBar(show) {
  const bar = byId('v05MiniCompanionBar');
  if (!bar) return;
  bar.hidden = !show;
  bar.classList.toggle('show', show);
  byId('btnV05MiniBar')?.classList.toggle('active', show);
  if (show && !byId('btnV05MiniCornerWin')) {
    const corner = actionButton('贴边小窗', (button) => toggleWindowStrip(button),
      { id: 'btnV05MiniCornerWin', className: 'v05-mini-btn' });
    byId('btnV05MiniTea')?.before(corner);
  }
  if (show) refreshMiniBar();
}

function closeMiniBar() {
  showMiniBar(false);
  jpost(MINI_ROUTE, { active: false }).then(() => {
    const corner = byId('btnV05MiniCornerWin');
    if (corner) corner.textContent = '贴边小窗';
  }, () => {});
}

// ---- binding ----
parts.bindStageModeControls = () => {
  const bind = (id, handler) => {
    const button = byId(id);
    if (button) button.addEventListener('click', (event) => {
      event.preventDefault();
      handler(button);
    });
  };
  bind('btnToggleClassicHomeView', () => parts.toggleHomeMode());
  bind('btnV05AmbientAudio', toggleAmbientAudio);
  bind('btnV05OpenWorkshop', openWorkshop);
  bind('btnV05CloseWorkshop', closeWorkshop);
  bind('btnV05MiniBar', () => showMiniBar(byId('v05MiniCompanionBar')?.hidden !== false));
  bind('btnV05MiniTea', () => parts.offerHotTea('已为桌面续上一杯热茶'));
  bind('btnV05MiniClose', closeMiniBar);
};
