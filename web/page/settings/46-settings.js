// ---- the settings page: the stored settings read into the panes, saving everything, the
// identity card with its pronoun chips, the model card (presets, connection test), the engine
// and behaviour switches, autostart, the gateway restart and the run summary ----

const SETTINGS_FOOT_CLEAR_MS = 4500;
const IDENTITY_SNAPSHOT_RELOAD_MS = 4200;
const SAVE_BUTTON_TEXT = '保存并应用配置';
const SAVE_MODEL_BUTTON_TEXT = '保存模型配置';

const MODEL_PRESETS = {
  deepseek: { label: 'DeepSeek', model: 'deepseek-chat', base: 'https://api.deepseek.com/v1' },
  siliconflow: { label: '硅基流动', model: 'deepseek-ai/DeepSeek-V3', base: 'https://api.siliconflow.cn/v1' },
  qwen: { label: '通义百炼', model: 'qwen-plus', base: 'https://dashscope.aliyuncs.com/compatible-mode/v1' },
  doubao: { label: '火山豆包', model: 'doubao-1-5-pro-32k-250115', base: 'https://ark.cn-beijing.volces.com/api/v3' },
  openai: { label: 'OpenAI', model: 'gpt-5.4', base: 'https://api.openai.com/v1' },
  openrouter: { label: 'OpenRouter', model: 'anthropic/claude-sonnet-4.5', base: 'https://openrouter.ai/api/v1' },
  ollama: { label: '本地 Ollama', model: 'qwen2.5:14b', base: 'http://127.0.0.1:11434/v1' },
};

// What the page holds until the settings are read: the engine and behaviour switches.
const settingsSwitches = { memory: true, life: true, cognition_shadow: false, close_to_tray: true, auto_start_gateway: true };
const ENGINE_SWITCH_IDS = { swMem: 'memory', swLife: 'life', swShadow: 'cognition_shadow' };

function setTag(id, text, style) {
  const el = $(id);
  if (!el) return;
  el.textContent = text;
  el.classList.remove('ok', 'warn', 'bad', 'amber', 'muted');
  if (style) el.classList.add(style);
}

function setHint(id, text, style) {
  setTag(id, text, style);
}

// "保存失败：" and the reply's errors joined by "；", else its reason.
function saveFailureText(reply) {
  const errors = isRecord(reply) && Array.isArray(reply.errors) ? reply.errors.map((e) => trimmedText(e)).filter(Boolean) : [];
  return '保存失败：' + (errors.length ? errors.join('；') : fmtBackendReason(memberText(reply, 'reason'), '请稍后重试'));
}

// A read whose failure, or whose reply that is no JSON object, counts as absent (null).
function readRecord(address) {
  return jget(address).then((reply) => (isRecord(reply) ? reply : null), () => null);
}

// Runs a task while a button shows busyText disabled; the button reads idleText again after.
async function whileBusy(button, busyText, idleText, task) {
  const el = typeof button === 'string' ? $(button) : button;
  if (el) {
    el.disabled = true;
    el.textContent = busyText;
  }
  try {
    return await task();
  } finally {
    if (el) {
      el.disabled = false;
      el.textContent = idleText;
    }
  }
}

// ---- loading ----

function paintModelSettings(reply) {
  const model = memberRecord(reply, 'model');
  fillUnfocused('fModel', trimmedText(model.model));
  fillUnfocused('fBase', trimmedText(model.base_url));
  if (reply.model_error) setTag('keyHint', '读取异常');
  else if (model.has_key === true) setTag('keyHint', '密钥已就绪', 'ok');
  else setTag('keyHint', '未配置密钥', 'warn');
  callPage('maybeShowModelNotice', trimmedText(model.model) !== '', !reply.model_error);
}

function paintEngineSwitches(tavik) {
  for (const [id, key] of Object.entries(ENGINE_SWITCH_IDS)) {
    if (typeof tavik[key] === 'boolean') settingsSwitches[key] = tavik[key];
    setSwitch(id, settingsSwitches[key]);
  }
}

function paintTrayDesc() {
  setText('trayDesc', settingsSwitches.close_to_tray ? '关闭主窗口不退出后台服务' : '关闭主窗口时直接退出程序');
}

function paintBehaviour(config) {
  settingsSwitches.close_to_tray = config.close_to_tray !== false;
  settingsSwitches.auto_start_gateway = config.auto_start_gateway !== false;
  setSwitch('swTray', settingsSwitches.close_to_tray);
  setSwitch('swAutoGw', settingsSwitches.auto_start_gateway);
  paintTrayDesc();
  fillUnfocused('fRoot', trimmedText(config.root));
  fillUnfocused('fProfile', trimmedText(config.profile));
  fillUnfocused('fPort', config.port == null ? '' : String(config.port));
}

async function loadSettings() {
  const reply = await readRecord('/api/config');
  if (!reply) return;
  paintModelSettings(reply);
  paintEngineSwitches(memberRecord(reply, 'tavik'));
  const wiring = memberRecord(reply, 'wiring');
  const anchor = Number.isFinite(wiring.anchor_seconds) ? wiring.anchor_seconds : 900;
  setText('winVal', Math.round(anchor / 60) + ' 分钟');
  paintBehaviour(memberRecord(reply, 'config'));
  const identity = await readRecord('/api/identity');
  if (identity) callPage('applyIdentity', identity);
}

async function loadAbout() {
  const [version, settings] = await Promise.all([readRecord('/api/version'), readRecord('/api/config')]);
  setText('aboutVer', memberText(version, 'version') || '0.8.0');
  const config = memberRecord(settings, 'config');
  setText('aboutRoot', trimmedText(config.root) || '—');
  setText('aboutProfile', trimmedText(config.profile) || '—');
}

async function loadAutostart() {
  const state = await readRecord('/api/autostart');
  if (!state) return;
  setSwitch('swAuto', state.enabled === true);
  let desc = state.enabled === true ? '开机后静默驻留系统托盘' : '当前未开启开机自启';
  if (state.mismatch === true) desc = '路径需更新：' + Array.from(trimmedText(state.command)).slice(0, 40).join('');
  setText('autoDesc', desc);
}

// ---- pronoun chips (settings and first run) ----

const PRONOUN_CHIP_BARS = [['pronounChips', 'fPronoun'], ['wPronounChips', 'wPronoun']];

function paintPronounChips(animate) {
  for (const [barId, fieldId] of PRONOUN_CHIP_BARS) {
    const bar = $(barId);
    if (!bar) continue;
    const value = fieldText(fieldId);
    let lit = null;
    for (const chip of bar.querySelectorAll('[data-pronoun]')) {
      const on = chip.getAttribute('data-pronoun') === value;
      chip.classList.toggle('on', on);
      if (on) lit = chip;
    }
    callPage('slidePillBar', bar, lit, !!animate);
  }
}

function bindPronounChips() {
  for (const [barId, fieldId] of PRONOUN_CHIP_BARS) {
    const bar = $(barId);
    const field = $(fieldId);
    if (bar) {
      bar.addEventListener('click', (e) => {
        const chip = e.target.closest && e.target.closest('[data-pronoun]');
        if (!chip || !field) return;
        field.value = chip.getAttribute('data-pronoun');
        paintPronounChips(true);
      });
    }
    if (field) field.addEventListener('input', () => paintPronounChips(true));
  }
}

// ---- saving ----

function reloadLiveViews() {
  awaitPage('loadSnapshot');
  awaitPage('loadV05Overview');
}

// The note in the footer, cleared (with the live views reloaded) a moment later unless a later
// note has replaced it.
function footNoteThenReload(text) {
  setText('footNote', text);
  setTimeout(() => {
    const note = $('footNote');
    if (note && note.textContent === text) note.textContent = '';
    reloadLiveViews();
  }, SETTINGS_FOOT_CLEAR_MS);
}

function portOrDefault(text, fallback) {
  const n = Number.parseInt(text, 10);
  return Number.isFinite(n) ? n : fallback;
}

// The whole settings body from the page's fields over the stored settings.
function settingsBody(stored) {
  const model = memberRecord(stored, 'model');
  const tavik = memberRecord(stored, 'tavik');
  const config = memberRecord(stored, 'config');
  const body = {
    model: { model: fieldText('fModel'), provider: trimmedText(model.provider) || 'custom', base_url: fieldText('fBase'), has_key: false, key_env: '' },
    api_key: fieldText('fKey'),
    tavik: {
      owner: trimmedText(tavik.owner) || 'local-owner',
      memory: settingsSwitches.memory,
      life: settingsSwitches.life,
      cognition_shadow: settingsSwitches.cognition_shadow,
      memory_tool_policy: trimmedText(tavik.memory_tool_policy) || 'restricted',
    },
    paths: {
      distro: trimmedText(config.distro) || 'Ubuntu',
      root: fieldText('fRoot'),
      profile: fieldText('fProfile'),
      port: portOrDefault(fieldText('fPort'), 8642),
      day_root: trimmedText(config.day_root),
      day_port: Number.isFinite(config.day_port) && config.day_port > 0 ? config.day_port : 3831,
      editor_port: Number.isFinite(config.editor_port) && config.editor_port > 0 ? config.editor_port : 8766,
      close_to_tray: settingsSwitches.close_to_tray,
      auto_start_gateway: settingsSwitches.auto_start_gateway,
    },
  };
  if (isRecord(tavik.gateway_bindings)) body.tavik.gateway_bindings = tavik.gateway_bindings;
  return body;
}

// Reads the stored settings afresh; a failed or malformed read throws, so nothing is sent over
// the stored settings from defaults.
async function freshSettings() {
  const stored = await jget('/api/config');
  if (!isRecord(stored)) throw new Error('设置读取结果无效');
  return stored;
}

let settingsSaving = false;

async function saveAll(button) {
  if (settingsSaving) return;
  settingsSaving = true;
  const buttons = [$('btnSave'), $('btnSaveModelCard')].filter(Boolean);
  const idleTexts = buttons.map((b) => b.textContent);
  for (const b of buttons) {
    b.disabled = true;
    if (b === button || b.id === 'btnSave') b.textContent = '保存中…';
  }
  try {
    const reply = await jpost('/api/config', settingsBody(await freshSettings()));
    if (replyOk(reply)) {
      setField('fKey', '');
      flashSaved($('modelPanel'));
      showToast('配置已保存，后台服务重启中', 'ok');
      footNoteThenReload('配置已保存，服务正在重启…');
    } else {
      setText('footNote', saveFailureText(reply));
    }
  } catch (err) {
    setText('footNote', '保存失败：' + errorMessage(err));
  } finally {
    buttons.forEach((b, i) => {
      b.disabled = false;
      b.textContent = b.id === 'btnSave' ? SAVE_BUTTON_TEXT : b.id === 'btnSaveModelCard' ? SAVE_MODEL_BUTTON_TEXT : idleTexts[i];
    });
    settingsSaving = false;
  }
}

// The two behaviour switches alone, over the stored paths.
async function savePaths() {
  try {
    const stored = await freshSettings();
    const paths = Object.assign({}, memberRecord(stored, 'config'), {
      close_to_tray: settingsSwitches.close_to_tray,
      auto_start_gateway: settingsSwitches.auto_start_gateway,
    });
    const reply = await jpost('/api/config', { paths });
    if (replyOk(reply)) {
      setText('behaveHint', '');
      showToast('桌面运行偏好已更新', 'ok');
    } else {
      setText('behaveHint', saveFailureText(reply));
    }
  } catch (err) {
    setText('behaveHint', '保存失败：' + errorMessage(err));
  }
}

function flipBehaviour(id, key) {
  settingsSwitches[key] = !settingsSwitches[key];
  setSwitch(id, settingsSwitches[key]);
  if (key === 'close_to_tray') paintTrayDesc();
  savePaths();
}

async function toggleAutostart() {
  const enabled = !switchIsOn('swAuto');
  setSwitch('swAuto', enabled);
  try {
    const reply = await jpost('/api/autostart', { enabled });
    if (replyOk(reply)) showToast(enabled ? '已开启开机自启' : '已关闭开机自启', 'ok');
  } catch (_) { /* the switch is read back below */ }
  await loadAutostart();
}

async function restartGateway() {
  try {
    await jpost('/api/sup/restart', {});
  } catch (_) { /* the note still tells the user */ }
  showToast('已请求重启后台服务');
  footNoteThenReload('正在重启服务…');
}

// ---- identity ----

async function saveIdentity() {
  const name = fieldText('fName') || 'TA';
  const pronoun = fieldText('fPronoun') || 'TA';
  await whileBusy('btnSaveIdentity', '保存中…', '保存身份', async () => {
    try {
      const reply = await jpost('/api/identity', { name, pronoun });
      if (replyOk(reply)) identitySaved(reply, name, pronoun);
      else setHint('soulHint', '保存失败：' + fmtBackendReason(memberText(reply, 'reason'), '请稍后重试'), 'amber');
    } catch (err) {
      setHint('soulHint', '保存失败：' + errorMessage(err), 'amber');
    }
  });
}

// The pack takes the new name before the strip is read again; a read sent beside the write could
// be answered first and show the old name until the next change.
function identitySaved(reply, name, pronoun) {
  if (isRecord(reply.identity)) callPage('applyIdentity', reply.identity);
  jpost('/api/v07/sensory-character', { op: 'update_identity', display_name: name, pronouns: pronoun }).catch(() => null)
    .then(() => awaitPage('loadV07SensoryCharacter', true));
  callPage('invalidateV07Cache');
  awaitPage('refreshActiveLivingCards', true);
  flashSaved($('identityPanel'));
  showToast('身份已保存，正在同步人格设定与角色包', 'ok');
  setTimeout(() => awaitPage('loadSnapshot'), IDENTITY_SNAPSHOT_RELOAD_MS);
}

// ---- model card ----

function applyModelPreset(key) {
  const preset = MODEL_PRESETS[key];
  if (!preset) return;
  setField('fModel', preset.model);
  setField('fBase', preset.base);
  const keyField = $('fKey');
  if (keyField) keyField.focus();
  setHint('modelTestHint', '已填入 ' + preset.label + ' 默认地址与模型名，填入密钥后点击「保存模型配置」即可');
}

async function testModel() {
  setHint('modelTestHint', '正在测试模型连接是否顺畅…', 'muted');
  await whileBusy('btnTestModel', '测试中…', '测试连接', async () => {
    try {
      const reply = await jpost('/api/v05/model/test', { model: fieldText('fModel'), base_url: fieldText('fBase'), api_key: fieldText('fKey') });
      if (replyOk(reply)) {
        const text = memberText(reply, 'message') || '连接成功（' + reply.latency_ms + ' ms）';
        setHint('modelTestHint', '✓ ' + text, 'ok');
        showToast(text, 'ok');
      } else {
        const text = memberText(reply, 'reason') || memberText(reply, 'message') || '连接测试未通过';
        setHint('modelTestHint', '⚠ ' + text, 'warn');
        showToast(text);
      }
    } catch (err) {
      setHint('modelTestHint', '⚠ 测试失败：' + errorMessage(err), 'warn');
    }
  });
}

function flipEngineSwitch(id) {
  const key = ENGINE_SWITCH_IDS[id];
  settingsSwitches[key] = !settingsSwitches[key];
  setSwitch(id, settingsSwitches[key]);
}

function onSettingsClick(e) {
  const target = e.target.closest ? e.target : e.target.parentElement;
  if (!target) return;
  const preset = target.closest('[data-mpreset]');
  if (preset) {
    applyModelPreset(preset.getAttribute('data-mpreset'));
    return;
  }
  const button = target.closest('button[id]');
  if (!button) return;
  const id = button.id;
  if (ENGINE_SWITCH_IDS[id]) flipEngineSwitch(id);
  else if (id === 'swTray') flipBehaviour(id, 'close_to_tray');
  else if (id === 'swAutoGw') flipBehaviour(id, 'auto_start_gateway');
  else if (id === 'swAuto') toggleAutostart();
  else if (id === 'btnSave' || id === 'btnSaveModelCard') saveAll(button);
  else if (id === 'btnRestart') restartGateway();
  else if (id === 'btnSaveIdentity') saveIdentity();
  else if (id === 'btnTestModel') testModel();
}

document.addEventListener('click', onSettingsClick);
bindPronounChips();

// The settings loaders, the model presets (the revisit drawer's model picker lists them too) and the
// pronoun chips.
window.MODEL_PRESETS = MODEL_PRESETS;
window.loadAbout = loadAbout;
window.loadAutostart = loadAutostart;
window.loadSettings = loadSettings;
window.paintPronounChips = paintPronounChips;
