// ---- the install page's first-run block "初见设定与模型接入": character pack preset, the adult
// fiction attestation, identity and model in one step once the backend is deployed ----

const FIRST_RUN_MODEL_PRESETS = {
  deepseek: MODEL_PRESETS.deepseek,
  siliconflow: MODEL_PRESETS.siliconflow,
  qwen: MODEL_PRESETS.qwen,
  openai: { label: 'OpenAI', model: 'gpt-4o', base: MODEL_PRESETS.openai.base },
  ollama: MODEL_PRESETS.ollama,
};
// Preset id -> its default name and pronoun.
const FIRST_RUN_PACKS = {
  tavik: { name: '海风纸艺师', pronoun: '她' },
  haru: { name: '晴', pronoun: '他' },
  sola: { name: '空', pronoun: 'TA' },
};
const FIRST_RUN_HOME_DELAY_MS = 3500;
const DESKTOP_BINDING = 'agent:main:api_server:dm:local-owner';

let wizardPackId = 'neutral_resident';

function inStandaloneWizard() {
  return document.body.classList.contains('standalone-wizard');
}

function markPressed(selector, attribute, value) {
  for (const el of document.querySelectorAll(selector)) el.classList.toggle('on', el.getAttribute(attribute) === value);
}

function selectPresetRemotely(packId) {
  return jpost('/api/v07/sensory-character', { op: 'select_preset', preset_id: packId }).catch(() => null);
}

function chooseWizardPack(packId) {
  wizardPackId = packId;
  markPressed('[data-w-cp-preset]', 'data-w-cp-preset', packId);
  const field = $('wName');
  const name = field ? trimmedText(field.value) : '';
  const presetNames = Object.values(FIRST_RUN_PACKS).map((p) => p.name);
  const pack = FIRST_RUN_PACKS[packId];
  if (pack) {
    const replaceable = ['', '伴侣', 'TA', ...presetNames.filter((n) => n !== pack.name)];
    if (field && replaceable.includes(name)) field.value = pack.name;
    setField('wPronoun', pack.pronoun);
  } else {
    if (field && presetNames.includes(name)) field.value = '';
    setField('wPronoun', 'TA');
  }
  paintPronounChips(true);
  selectPresetRemotely(packId);
}

async function attestCharacterPack(packId) {
  const body = {
    op: 'attest_character_pack',
    action: 'attest_character_pack',
    pack_id: trimmedText(packId) || wizardPackId || 'neutral_resident',
    version: '1.0',
    adult_confirmed: true,
    fictional_confirmed: true,
    life_stage: 'adult',
    declared_age: 22,
    note: 'desktop_owner_attested',
  };
  let reply;
  try {
    reply = await jpost('/api/v07/character-pack', body);
  } catch (err) {
    return { ok: false, reason: err && err.payload ? memberText(err.payload, 'reason') : '' };
  }
  if (replyOk(reply)) setText('setCharPackAttestTag', '已确认成年虚构声明');
  return isRecord(reply) ? reply : { ok: false };
}

async function attestFromWizard() {
  const box = $('chkWizardAttestAdult');
  if (box) box.checked = true;
  const reply = await attestCharacterPack(wizardPackId);
  if (reply.ok === true) {
    setText('btnWizardAttestCharPack', '已确认声明');
    showToast('已确认成年虚构角色声明', 'ok');
  } else {
    showToast(memberText(reply, 'reason') || '将在后台就绪后自动同步声明');
  }
}

function applyFirstRunModelPreset(button) {
  const preset = FIRST_RUN_MODEL_PRESETS[button.getAttribute('data-w-mpreset')];
  if (!preset) return;
  setField('wModel', preset.model);
  setField('wBase', preset.base);
  markPressed('[data-w-mpreset]', 'data-w-mpreset', button.getAttribute('data-w-mpreset'));
  const key = $('wKey');
  if (key) key.focus();
  showToast('已填入 ' + button.textContent.trim() + ' 推荐接口配置', 'ok', 1500);
}

function launchFromWizard() {
  return jpost('/api/v07/setup/launch', {}).catch(() => null);
}

function firstRunBody() {
  return {
    model: { model: fieldText('wModel'), provider: 'custom', base_url: fieldText('wBase'), has_key: false, key_env: '' },
    api_key: fieldText('wKey'),
    tavik: {
      owner: 'local-owner', memory: true, life: true, cognition_shadow: false, memory_tool_policy: 'restricted',
      gateway_bindings: { api_server: [DESKTOP_BINDING] },
    },
    paths: null,
  };
}

async function saveFirstRunIdentity() {
  const pack = FIRST_RUN_PACKS[wizardPackId];
  const name = fieldText('wName') || (pack ? pack.name : '') || '伴侣';
  const pronoun = fieldText('wPronoun') || (pack ? pack.pronoun : '') || 'TA';
  try {
    const reply = await jpost('/api/identity', { name, pronoun });
    if (replyOk(reply) && isRecord(reply.identity)) callPage('applyIdentity', reply.identity);
  } catch (_) { /* the settings page can set it later */ }
}

async function finishFirstRun() {
  if (!fieldText('wModel') || !fieldText('wBase')) {
    setText('setupHint', '请填写模型名称与接口地址。');
    shake($('wModel'));
    return;
  }
  const button = $('btnFinishSetup');
  if (button) button.disabled = true;
  await selectPresetRemotely(wizardPackId);
  await saveFirstRunIdentity();
  const box = $('chkWizardAttestAdult');
  if (box && box.checked) await attestCharacterPack(wizardPackId);
  let reply = null;
  try {
    reply = await jpost('/api/config', firstRunBody());
  } catch (err) {
    reply = { ok: false, reason: errorMessage(err) };
  }
  if (!isRecord(reply) || reply.ok !== true) {
    setText('setupHint', saveFailureText(reply));
    if (button) button.disabled = false;
    return;
  }
  setText('setupHint', '配置已保存，正在拉起服务…');
  if (inStandaloneWizard()) {
    launchFromWizard();
    return;
  }
  setTimeout(() => {
    go('her', 'nav');
    reloadLiveViews();
  }, FIRST_RUN_HOME_DELAY_MS);
}

function skipFirstRun() {
  if (inStandaloneWizard()) {
    launchFromWizard();
    return;
  }
  go('her', 'nav');
  awaitPage('loadSnapshot');
}

function onFirstRunClick(e) {
  const target = e.target.closest ? e.target : e.target.parentElement;
  if (!target || !target.closest('#instSetupBlock')) return;
  const pack = target.closest('[data-w-cp-preset]');
  if (pack) return chooseWizardPack(pack.getAttribute('data-w-cp-preset'));
  const preset = target.closest('[data-w-mpreset]');
  if (preset) return applyFirstRunModelPreset(preset);
  const button = target.closest('button[id]');
  if (!button) return undefined;
  if (button.id === 'btnWizardAttestCharPack') attestFromWizard();
  else if (button.id === 'btnFinishSetup') finishFirstRun();
  else if (button.id === 'btnSkipSetup') skipFirstRun();
  return undefined;
}

document.addEventListener('click', onFirstRunClick);

// The installer's panes ask whether they run in the stand-alone wizard; the character pack's
// attestation is shared with the sensory card.
window.attestCharacterPack = attestCharacterPack;
window.inStandaloneWizard = inStandaloneWizard;
