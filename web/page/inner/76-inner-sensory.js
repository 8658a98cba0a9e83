// ---- the sensory strip of the home page: what the companion's room sounds, looks and smells
// like, the sound cards it shares and the partner's room notes, over one drawer that also holds
// the character-pack studio (presets, name, pronoun, call names, sensory preferences,
// accessories, import and export); and the settings page's preset bar with the adult-fiction
// attestation. Everything reads and writes /api/v07/sensory-character, the pack transfer
// /api/v07/character-pack. ----

const SENSORY_ROUTE = '/api/v07/sensory-character';
const CHARACTER_PACK_ROUTE = '/api/v07/character-pack';
const CP_PACK_KIND = 'proposed.character_pack.v1';
const CP_FILE_MAX_BYTES = 2 * 1024 * 1024;
const CP_DOWNLOAD_RELEASE_MS = 300;
const SENSORY_NOTE_LIMIT = 3;
const SENSORY_DRAWER = 'homeSensoryPackDrawer';
const SENSORY_TILES = ['homeSensoryEarEyeTile', 'homeSensoryLoadTile', 'homeCharacterPackTile'];

// The four presets of the three bars (drawer, settings, first-run wizard).
const CP_PRESETS = {
  neutral_resident: '默认数字个体',
  haru: '晴',
  sola: '空',
  tavik: '海风纸艺师 · 示例包',
};

// The studio fields whose edits the form keeps through a reload that is not forced: all eleven,
// so that a poll never takes back a sensory preference the user has just chosen either.
const CP_FORM_FIELDS = ['cpDisplayName', 'cpPronouns', 'cpCallUser', 'cpNoiseSens', 'cpLightPref', 'cpAcc1Kind',
  'cpAcc1Label', 'cpAcc1Mode', 'cpAcc2Kind', 'cpAcc2Label', 'cpAcc2Mode'];
const CP_ACCESSORY_ROWS = [['cpAcc1Kind', 'cpAcc1Label', 'cpAcc1Mode'], ['cpAcc2Kind', 'cpAcc2Label', 'cpAcc2Mode']];

// ---- display tables: a code's label; a missing code shows the fallback ----

const SENSORY_ATTENUATION_CN = {
  none: '开窗直通·无隔音遮挡',
  partial_window: '窗留微缝·半隔音柔化',
  closed_window_not_soundproof: '关窗闷响（非绝对隔音）',
  headphones_ambient_filter: '佩戴耳机滤噪柔化',
  outdoor_direct: '户外现场直接听感',
  unknown: '隔音状态待同步',
};
const SENSORY_CLARITY_CN = { clear: '清晰入耳', softened: '轻柔弱化', muffled: '隔窗微闷', unknown: '待感知' };
const SENSORY_QUIETNESS_CN = {
  quiet: '安静沉稳',
  gentle_background: '轻柔背景音',
  lively: '有些热闹动静',
  noisy: '略显嘈杂',
  unknown: '安静度待核',
};
const SENSORY_LIGHTING_CN = {
  dim_lamp_pool: '床头微暗灯圈',
  warm_reading_light: '暖光灯适读圈',
  window_glare: '窗边日照纸面反光',
  natural_daylight: '柔和自然天光',
  unlit_indoor: '室内尚未开灯',
  outdoor_open: '户外自然光',
  unknown: '光线待核',
};
const SENSORY_READING_CN = {
  comfortable: '适宜读写',
  glare_near_window: '窗侧反光晃眼·宜挪位或拉帘',
  too_dim: '偏暗费眼·宜开灯',
  unknown: '读写光线未知',
};
const SENSORY_LOAD_CN = {
  calm: '感官舒缓平稳',
  noticeable: '略有环境干扰',
  elevated: '感官负荷偏高·宜调窗灯或座位',
  unknown: '负荷待核',
};
const CP_ACCESSORY_KIND_CN = {
  glasses: '眼镜',
  headphones: '头戴耳机',
  scarf: '围巾',
  watch: '手表',
  hat: '帽子',
  brooch: '胸针',
  hairband: '发带',
  hairclip: '发夹',
};
const CP_SEED_STATUS_CN = { DRAFT: '草稿待确认', CONFIRMED: '已确认生效', EMPTY: '未填写', NONE: '未填写' };

// The label of a code in a table, else fallback.
function sensoryLabel(table, code, fallback) {
  const key = typeof code === 'string' ? code.trim() : '';
  return key && Object.prototype.hasOwnProperty.call(table, key) ? table[key] : fallback;
}

// A suggested adjustment in words: its label, else the given words (its code is not shown).
function adjustmentWords(adjustment, fallback) {
  return codeWord(firstString(adjustment, ['code']), null, { label: firstString(adjustment, ['label']), fallback });
}

// The label of an accessory kind: its Chinese name, else the kind itself.
function cpKindName(kind) {
  return sensoryLabel(CP_ACCESSORY_KIND_CN, kind, trimmedText(kind));
}

// ---- page state ----

// character_pack.active_pack of the last supported read (null until then); the attestation, the
// export and the adult drawer's boundary save read it.
let _cpLatestActivePack = null;
// Set by an edit of a studio field; while set, a reload that is not forced leaves the form.
let _cpFormDirty = false;
// A later load supersedes an earlier one still running; a forced fill passes on to it.
const sensoryLoads = newestLoads();
let sensoryFillPending = false;

// ---- reading the reply ----

// A member that should be a list: the list, else the `items` of an object, else none.
function sensoryList(value) {
  if (Array.isArray(value)) return value;
  return isRecord(value) && Array.isArray(value.items) ? value.items : [];
}

function sensoryView(reply) {
  const field = recordOf(reply.sensory_field);
  const channels = memberRecord(field, 'channels');
  return {
    auditory: memberRecord(channels, 'auditory'),
    visual: memberRecord(channels, 'visual'),
    olfactory: memberRecord(channels, 'olfactory'),
    load: memberRecord(channels, 'sensory_load'),
    cards: innerObjects(sensoryList(field.sound_cards)),
    notes: innerObjects(sensoryList(field.partner_sensory_notes)),
  };
}

// The texts of a list that are not blank, trimmed; an entry of another type counts as missing.
function sensoryTexts(value) {
  return Array.isArray(value) ? value.filter((v) => typeof v === 'string' && v.trim()).map((v) => v.trim()) : [];
}

// The companion's name and pronoun: the record's, else the local identity's, else the page's,
// else TA.
function cpNameAndPronoun(record, nameKey, pronounKey, localIdentity) {
  const local = recordOf(localIdentity);
  return {
    name: firstString(record, [nameKey]) || firstString(local, ['name']) || trimmedText(Ident.name) || 'TA',
    pronoun: firstString(record, [pronounKey]) || firstString(local, ['pronoun']) || trimmedText(Ident.pronoun) || 'TA',
  };
}

// "name · pronoun", or the name alone when the two are equal or the pronoun is empty.
function cpNameLine({ name, pronoun }) {
  return !pronoun || pronoun === name ? name : name + ' · ' + pronoun;
}

function cpAccessoryLabels(pack) {
  return innerObjects(pack.everyday_accessories)
    .map((a) => firstString(a, ['label']) || codeWord(firstString(a, ['kind']), CP_ACCESSORY_KIND_CN, { fallback: '随身小物' }))
    .filter(Boolean);
}

// ---- the offline strip ----

function renderSensoryOffline(localIdentity) {
  setText('homeSensoryEarEyeMain', '日常服务未启动');
  setText('homeSensoryEarEyeSub', '启动后实时呈现窗扇隔音、邻近声源与局部光影气味');
  setText('homeSensoryLoadMain', '感官与声音卡待连接');
  setText('homeSensoryLoadSub', '连接后如实呈现屋里动静与光线');
  setText('homeCharacterPackMain', cpNameLine(cpNameAndPronoun(null, '', '', localIdentity)));
  setText('homeCharacterPackSub', '当前读取本地身份设置（启动日常服务后可切换完整角色包）');
  setHTML('homeSensoryChannelsList', innerMutedRow('日常服务启动后，这里会如实列出屋里的声音、光线与气味。'));
  setHTML('homeSoundCardsList', innerMutedRow('日常服务启动后，这里会显示分享的声音卡与你的环境贴心话。'));
}

// ---- the tiles ----

// Whether scent hints are switched off by the companion's preference.
function sensoryScentOff(olfactory) {
  return firstString(olfactory, ['status']).toLowerCase() === 'disabled_by_preference'
    || olfactory.scent_note_enabled === false || olfactory.enabled_by_preference === false;
}

function renderSensoryTiles(view) {
  const { auditory, visual, olfactory, load, cards, notes } = view;
  setText('homeSensoryEarEyeMain', sensoryLabel(SENSORY_CLARITY_CN, auditory.clarity, '听感平稳') + ' · '
    + sensoryLabel(SENSORY_LIGHTING_CN, visual.lighting_band, '光线待核'));
  // with scent hints off, the tile names no smell, as the list does
  const smells = sensoryScentOff(olfactory) ? [] : innerObjects(olfactory.cues);
  const unseen = innerObjects(auditory.adjacent_unseen_sounds);
  setText('homeSensoryEarEyeSub', smells.length ? firstString(smells[0], ['label', 'summary']) || '带有局部条件气味'
    : unseen.length ? '隔门/邻处动静 ' + unseen.length + ' 处（只闻其声未见其人）'
      : sensoryLabel(SENSORY_ATTENUATION_CN, auditory.attenuation, '隔音正常') + ' · '
        + sensoryLabel(SENSORY_READING_CN, visual.reading_suitability, '光线平稳'));
  setText('homeSensoryLoadMain', sensoryLabel(SENSORY_LOAD_CN, load.load_band, '负荷平稳')
    + (cards.length ? ' · 声音卡 ' + cards.length : ''));
  const adjustments = innerObjects(load.suggested_adjustments);
  setText('homeSensoryLoadSub', adjustments.length ? '微调建议：' + adjustmentWords(adjustments[0], '调整窗扇或灯光')
    : '公开文字声音卡 ' + cards.length + ' 张 · 你的环境贴心话 ' + notes.length + '/' + SENSORY_NOTE_LIMIT);
}

function renderCharacterPackTile(packDoc, pack, localIdentity) {
  const who = cpNameAndPronoun(pack, 'display_name', 'pronouns', localIdentity);
  const accessories = cpAccessoryLabels(pack);
  setText('homeCharacterPackMain', cpNameLine(who) + (accessories.length ? '（' + accessories.join(' · ') + '）' : ''));
  setText('homeCharacterPackSub', '当前角色包：' + who.name + ' · 可自由导入导出');
  const ref = Array.isArray(pack.pack_ref) ? pack.pack_ref : packDoc.pack_ref;
  const version = Array.isArray(ref) && ref.length > 1 && ref[1] != null ? trimmedText(ref[1]) : '';
  setText('cpActivePackBadge', version ? who.name + ' · v' + version : who.name);
}

// Marks the preset buttons of the three bars; the settings and wizard bars only for a known id.
function markCharacterPackPresets(packId) {
  const bars = [['#cpPresetBtnBar [data-cp-preset]', 'data-cp-preset', true],
    ['#setCharPackBar [data-set-cp-preset]', 'data-set-cp-preset', !!packId],
    ['#wCharPackBar [data-w-cp-preset]', 'data-w-cp-preset', !!packId]];
  for (const [selector, attribute, mark] of bars) {
    if (!mark) continue;
    for (const button of document.querySelectorAll(selector)) {
      const on = button.getAttribute(attribute) === packId;
      button.classList.toggle('on', on);
      button.setAttribute('aria-pressed', on ? 'true' : 'false');
    }
  }
}

function cpAttested(packDoc, pack) {
  const attestation = isRecord(packDoc.deployment_attestation) ? packDoc.deployment_attestation : recordOf(pack.deployment_attestation);
  return !!attestation.adult_confirmed || packDoc.attested === true || memberRecord(packDoc, 'adult_gate_preview').attested === true;
}

function cpContractLine(packDoc) {
  const preview = memberRecord(packDoc, 'adult_gate_preview');
  const failed = firstString(preview, ['verdict']).toUpperCase() === 'FAIL';
  // the reply names the refused fields by their keys: only the readable ones are named
  const reasons = sensoryTexts(preview.reasons).filter((r) => !isBareCode(r));
  const status = firstString(memberRecord(packDoc, 'seed_summary'), ['effective_seed_status']).toUpperCase() || 'DRAFT';
  return '安全检查：' + (failed ? '已拦截不合规字段' + (reasons.length ? '（' + reasons.join(',') + '）' : '') : '本机开关独立保管（角色包不会擅自开启）')
    + ' · 初始偏好状态：' + codeWord(status, CP_SEED_STATUS_CN, { fallback: '待确认' });
}

// ---- the studio form ----

function cpField(id) {
  const el = $(id);
  return el ? String(el.value) : '';
}

// Sets a field; a select keeps its value when it has no option for the new one.
function cpSetField(id, value) {
  const el = $(id);
  if (!el) return;
  const text = value == null ? '' : String(value);
  if (el.tagName === 'SELECT' && ![...el.options].some((o) => o.value === text)) return;
  el.value = text;
}

function fillCharacterPackForm(pack) {
  cpSetField('cpDisplayName', firstString(pack, ['display_name']));
  cpSetField('cpPronouns', firstString(pack, ['pronouns']) || 'TA');
  cpSetField('cpCallUser', sensoryTexts(memberRecord(pack, 'address').subject_calls_user).join(', '));
  const preferences = memberRecord(pack, 'sensory_preferences');
  if (firstString(preferences, ['noise_sensitivity'])) cpSetField('cpNoiseSens', firstString(preferences, ['noise_sensitivity']));
  if (firstString(preferences, ['light_preference'])) cpSetField('cpLightPref', firstString(preferences, ['light_preference']));
  const accessories = innerObjects(pack.everyday_accessories);
  CP_ACCESSORY_ROWS.forEach(([kind, label, mode], i) => {
    const accessory = accessories[i];
    cpSetField(kind, '');
    cpSetField(kind, firstString(accessory, ['kind']).toLowerCase());
    cpSetField(label, firstString(accessory, ['label']));
    cpSetField(mode, 'wear');
    cpSetField(mode, firstString(accessory, ['mode']).toLowerCase());
  });
  _cpFormDirty = false;
}

// The call names of the studio: split at "," "，" or "、", blanks left out.
function cpCallNames() {
  return cpField('cpCallUser').split(/[,，、]/).map((s) => s.trim()).filter(Boolean);
}

function cpSensoryPreferences() {
  return { noise_sensitivity: cpField('cpNoiseSens') || 'moderate', light_preference: cpField('cpLightPref') || 'balanced', scent_note_enabled: true };
}

// The accessory rows with a kind; an empty label takes the kind's name.
function cpAccessories() {
  const rows = [];
  for (const [kind, label, mode] of CP_ACCESSORY_ROWS) {
    const k = cpField(kind).trim();
    if (!k) continue;
    rows.push({ kind: k, label: cpField(label).trim() || cpKindName(k), mode: cpField(mode) || 'wear' });
  }
  return rows;
}

function cpStudioBody() {
  const body = {
    op: 'update_identity',
    subject_calls_user: cpCallNames(),
    sensory_preferences: cpSensoryPreferences(),
    everyday_accessories: cpAccessories(),
    has_accessories: true,
  };
  const name = cpField('cpDisplayName').trim();
  const pronoun = cpField('cpPronouns').trim();
  if (name) body.display_name = name;
  if (pronoun) body.pronouns = pronoun;
  return body;
}

// ---- the drawer's lists ----

function sensoryJoin(parts) {
  return parts.filter(Boolean).join(' · ');
}

function sensoryCueText(cue) {
  const label = firstString(cue, ['label']);
  const summary = firstString(cue, ['summary']);
  return label && summary ? label + '：' + summary : label || summary;
}

function sensoryHearingLine(auditory) {
  const unseen = innerObjects(auditory.adjacent_unseen_sounds).filter((s) => firstString(s, ['summary']))
    .map((s) => codeWord(firstString(s, ['place_label']), null, { fallback: '邻处' }) + '传来「' + firstString(s, ['summary']) + '」（仅闻声未见人）');
  return sensoryJoin([
    sensoryLabel(SENSORY_ATTENUATION_CN, auditory.attenuation, '正常'),
    sensoryLabel(SENSORY_QUIETNESS_CN, auditory.quietness, '平稳'),
    auditory.headphones_ambient_filter === true || auditory.headphones_filter === true ? '已戴隔音滤噪耳机' : '',
    ...innerObjects(auditory.local_sounds).map((s) => firstString(s, ['summary'])),
    ...unseen,
  ]);
}

function sensorySmellLine(olfactory) {
  if (sensoryScentOff(olfactory)) return '气味提示已按偏好关闭';
  const cues = innerObjects(olfactory.cues).map(sensoryCueText).filter(Boolean);
  return cues.length ? sensoryJoin(cues) : '空气平常，没有特别的气味（不编造气味）';
}

function sensoryChannelRows(view) {
  const { auditory, visual, olfactory, load } = view;
  const row = (name, line) => innerRow('<b>' + esc(name) + '</b>', [line]);
  return [
    row('听觉', sensoryHearingLine(auditory)),
    row('视觉', sensoryJoin([
      sensoryLabel(SENSORY_LIGHTING_CN, visual.lighting_band, '光线待核'),
      sensoryLabel(SENSORY_READING_CN, visual.reading_suitability, '平稳'),
      ...innerObjects(visual.cues).map(sensoryCueText),
    ])),
    row('嗅觉', sensorySmellLine(olfactory)),
    row('感官负荷', sensoryJoin([
      sensoryLabel(SENSORY_LOAD_CN, load.load_band, '负荷平稳'),
      ...innerObjects(load.suggested_adjustments).map((a) => adjustmentWords(a, '')),
    ])),
  ].join('');
}

function soundCardRow(card) {
  const sources = sensoryTexts(card.heard_sources);
  return innerRow(innerTag('声音卡') + '<b>' + esc(firstString(card, ['title']) || '一张声音卡') + '</b>', [
    codeWord(firstString(card, ['place_label']), null, { fallback: '' }),
    sources.length ? '听见：' + sources.join('、') : '',
    firstString(card, ['impression_note']),
  ]);
}

function sensoryNoteRow(note) {
  const id = firstString(note, ['note_id']);
  return innerRow(innerTag('你的贴心话') + '<b>' + esc(firstString(note, ['text'])) + '</b>', [],
    id ? buttonMarkup('撤回', { 'sensory-note': id }, 'ghost') : '');
}

function soundCardRows(view) {
  const rows = [...view.cards.map(soundCardRow), ...view.notes.map(sensoryNoteRow)];
  return rows.length ? rows.join('') : innerMutedRow(pron() + '私下的声音卡在分享之前只属于' + pron() + '自己，这里暂时没有分享的卡片。');
}

// ---- loading ----

function renderSensorySupported(reply, fill) {
  const packDoc = recordOf(reply.character_pack);
  const pack = recordOf(packDoc.active_pack);
  _cpLatestActivePack = isRecord(packDoc.active_pack) ? packDoc.active_pack : null;
  const view = sensoryView(reply);
  renderSensoryTiles(view);
  renderCharacterPackTile(packDoc, pack, reply.local_identity);
  const packId = firstString(pack, ['pack_id']);
  markCharacterPackPresets(packId);
  setText('setCharPackAttestTag', cpAttested(packDoc, pack) ? '已确认成年虚构声明' : '待确认声明');
  setText('cpContractReceiptLine', cpContractLine(packDoc));
  if ((fill || !_cpFormDirty) && packId) fillCharacterPackForm(pack);
  setHTML('homeSensoryChannelsList', sensoryChannelRows(view));
  setHTML('homeSoundCardsList', soundCardRows(view));
}

function readV07SensoryCharacter(forceFill) {
  if (!$('homeSensoryCharacterStrip') && !$('setCharPackBar')) return Promise.resolve();
  if (forceFill) sensoryFillPending = true;
  return sensoryLoads.run(async (isNewest) => {
    let reply = null;
    try {
      reply = await jget(SENSORY_ROUTE);
    } catch (_) {
      reply = null;
    }
    if (!isNewest()) return;
    const fill = sensoryFillPending;
    sensoryFillPending = false;
    if (!isRecord(reply) || reply.ok !== true) return;
    if (reply.supported !== true) renderSensoryOffline(reply.local_identity);
    else renderSensorySupported(reply, fill);
  });
}

// Loads the strip, the studio and the settings tag. Forced, it refills the studio even while it
// is being edited; unforced, it joins a load that is running.
function loadV07SensoryCharacter(forceFill) {
  return forceFill ? readV07SensoryCharacter(true) : runDedupLoader('v07-sensory-character', () => readV07SensoryCharacter(false));
}

// ---- the actions ----

// Posts one op with its button disabled. Success runs done(reply) (which reloads) and toasts
// okText; a refusal toasts its reason, else fallback; a request that fails outright toasts
// failPrefix and the error, or nothing without a failPrefix.
async function runSensoryAction(button, body, { done, okText, fallback, failPrefix }) {
  await withButtonBusy(button, async () => {
    const reply = await postInnerOp(SENSORY_ROUTE, body, failPrefix ? (err) => showToast(failPrefix + errorMessage(err)) : null);
    if (!reply) return;
    if (reply.ok !== true) {
      showToast(firstString(reply, ['reason']) || fallback);
      return;
    }
    await done(reply);
    showToast(typeof okText === 'function' ? okText(reply) : okText, 'ok');
  });
}

// After a pack change: the form follows the pack, the page the new identity.
async function cpPackChanged(reply) {
  _cpFormDirty = false;
  if (isRecord(reply.identity)) callPage('applyIdentity', reply.identity);
  await readV07SensoryCharacter(true);
}

function selectCharacterPackPreset(presetId, button) {
  return runSensoryAction(button, { op: 'select_preset', preset_id: presetId }, {
    done: cpPackChanged,
    okText: '已切换角色包预设并同步全局称呼与代词',
    fallback: '切换角色包失败',
    failPrefix: '切换失败：',
  });
}

function saveCharacterPackStudio(button) {
  return runSensoryAction(button, cpStudioBody(), {
    done: cpPackChanged,
    okText: '角色偏好、代词与随身配饰已保存',
    fallback: '保存未成功',
    failPrefix: '保存失败：',
  });
}

function sendSensoryNote(button) {
  const text = cpField('homeSensoryNoteInput').trim();
  if (!text) {
    showToast('请先写下一句环境贴心话');
    shake($('homeSensoryNoteInput'));
    return undefined;
  }
  return runSensoryAction(button, { op: 'leave_sensory_note', text }, {
    done: async () => {
      $('homeSensoryNoteInput').value = '';
      await readV07SensoryCharacter(false);
    },
    okText: '已留下环境贴心话',
    fallback: '未能保存留言',
    failPrefix: '发送失败：',
  });
}

function withdrawSensoryNote(button) {
  const id = trimmedText(button.dataset.sensoryNote);
  if (!id) return undefined;
  return runSensoryAction(button, { op: 'remove_sensory_note', note_id: id }, {
    done: () => readV07SensoryCharacter(false),
    okText: '已撤回这条环境留言',
    fallback: '撤回未完成',
  });
}

function clearSensoryNotes(button) {
  return runSensoryAction(button, { op: 'clear_sensory_notes' }, {
    done: () => readV07SensoryCharacter(false),
    okText: '已清空环境贴心留言',
    fallback: '清空失败',
  });
}

// ---- import ----

// The pack of a text: { pack } for a JSON object, else { error: 'parse' | 'shape', message }.
function cpParsePack(text) {
  let parsed;
  try {
    parsed = JSON.parse(text);
  } catch (err) {
    return { error: 'parse', message: errorMessage(err) };
  }
  return isRecord(parsed) ? { pack: parsed } : { error: 'shape' };
}

// import_pack_json with the text and the parsed pack; when that fails in any way (a body over the
// route's cap, an older day service), apply_custom_pack with the pack alone. Gives the reply, or
// null when the second request failed outright (onFailure is told why).
async function importCharacterPack(text, pack, onFailure) {
  const first = await postInnerOp(CHARACTER_PACK_ROUTE, { op: 'import_pack_json', pack_json: text, pack });
  if (first && first.ok === true) return first;
  return postInnerOp(SENSORY_ROUTE, { op: 'apply_custom_pack', pack }, onFailure);
}

async function applyCustomPackJson(button) {
  const text = cpField('cpCustomJsonText').trim();
  if (!text) return showToast('请先粘贴角色包 JSON');
  const parsed = cpParsePack(text);
  if (parsed.error === 'parse') return showToast('JSON 格式有误：' + parsed.message);
  if (parsed.error) return showToast('角色包顶层必须是 JSON 对象');
  return withButtonBusy(button, async () => {
    const reply = await importCharacterPack(text, parsed.pack, (err) => showToast('载入失败：' + errorMessage(err)));
    if (!reply) return;
    if (reply.ok !== true) {
      showToast(firstString(reply, ['reason']) || '角色包内容未通过安全检查');
      return;
    }
    if (isFoldOpen('cpCustomJsonFold')) toggleFold('btnToggleCustomPackJson', 'cpCustomJsonFold');
    await cpPackChanged(reply);
    showToast('角色包已校验通过并载入生效', 'ok');
  });
}

async function importCharacterPackFile(input) {
  const file = input.files && input.files[0];
  if (!file) return;
  const button = $('btnImportCharPackFile');
  try {
    if (file.size > CP_FILE_MAX_BYTES) {
      showToast('请选择 2MB 以内的角色包文件 (.pack.json)');
      return;
    }
    const text = await file.text();
    const parsed = cpParsePack(text);
    if (parsed.error === 'parse') {
      showToast('文件内容不是有效的 JSON 格式');
      return;
    }
    if (parsed.error) {
      showToast('角色包文件内容格式不正确');
      return;
    }
    await withButtonBusy(button, async () => {
      const reply = await importCharacterPack(text, parsed.pack, (err) => showToast('读取角色包文件失败：' + errorMessage(err)));
      if (!reply) return;
      if (reply.ok !== true) {
        showToast(fmtBackendReason(reply.reason, '角色包未通过安全检查'));
        return;
      }
      await cpPackChanged(reply);
      showToast('已导入角色包「' + (firstString(parsed.pack, ['display_name']) || file.name) + '」', 'ok');
    });
  } finally {
    input.value = '';  // the same file can be chosen again
  }
}

// ---- export ----

// A file stem: every character outside A-Z, a-z, 0-9, "_" and "-" becomes "_".
function cpFileStem(text) {
  return Array.from(trimmedText(text)).map((c) => (/^[A-Za-z0-9_-]$/.test(c) ? c : '_')).join('');
}

// The pack of an export reply (at the top or under data): its `pack`, else `pack_json` parsed;
// null when it has neither.
function cpExportedPack(reply) {
  if (!isRecord(reply) || reply.ok !== true) return null;
  for (const source of [reply, recordOf(reply.data)]) {
    if (isRecord(source.pack)) return { pack: source.pack, slug: firstString(source, ['slug']) || firstString(reply, ['slug']) };
    if (typeof source.pack_json === 'string') {
      const parsed = cpParsePack(source.pack_json);
      if (parsed.pack) return { pack: parsed.pack, slug: firstString(source, ['slug']) || firstString(reply, ['slug']) };
    }
  }
  return null;
}

// The pack the page builds itself from the studio and the latest active pack.
function cpBuiltPack() {
  const active = recordOf(_cpLatestActivePack);
  const ref = Array.isArray(active.pack_ref) ? active.pack_ref : [];
  const version = Number(ref.length > 1 && ref[1] != null ? ref[1] : active.version);
  const adult = memberRecord(active, 'adult');
  const age = adult.declared_age;
  const calls = cpCallNames();
  const activeCalls = memberRecord(active, 'address').subject_calls_user;
  return {
    kind: CP_PACK_KIND,
    pack_id: cpFileStem(firstString(active, ['pack_id'])) || 'custom_companion',
    version: Number.isFinite(version) ? version : 1,
    display_name: cpField('cpDisplayName').trim() || firstString(active, ['display_name']) || subjectName(),
    pronouns: cpField('cpPronouns').trim() || firstString(active, ['pronouns']) || pron(),
    fictional: true,
    address: { subject_calls_user: calls.length || !Array.isArray(activeCalls) ? calls : activeCalls },
    adult: {
      life_stage: firstString(adult, ['life_stage']) || firstString(active, ['life_stage']) || 'independent_adult',
      declared_age: typeof age === 'number' && Number.isFinite(age) ? age : null,
    },
    relation_to_user: firstString(active, ['relation_to_user']) || 'partner',
    sensory_preferences: cpSensoryPreferences(),
    everyday_accessories: cpAccessories(),
  };
}

async function exportCharacterPack(button) {
  await withButtonBusy(button, async () => {
    const exported = cpExportedPack(await postInnerOp(CHARACTER_PACK_ROUTE, { op: 'export_pack' }));
    const pack = exported ? exported.pack : cpBuiltPack();
    // the reply's own `filename` is never used: the name comes from this rule only
    const stem = exported ? cpFileStem(exported.slug || firstString(pack, ['pack_id'])) || 'companion' : pack.pack_id;
    const fileName = stem + '.pack.json';
    offerDownload(JSON.stringify(pack, null, 2), fileName, { type: 'application/json;charset=utf-8', releaseMs: CP_DOWNLOAD_RELEASE_MS });
    showToast('已导出角色包文件：' + fileName, 'ok');
  });
}

// ---- the settings page's card ----

const SET_CHAR_PACK_CARD = '<section id="setCharPackPanel" class="panel set-card">'
  + '<div class="panel-head"><h3>角色包与成年虚构声明</h3><span id="setCharPackAttestTag" class="tag">待确认声明</span></div>'
  + '<div id="setCharPackBar" class="preset-bar" role="group" aria-label="角色包预设">'
  + Object.entries(CP_PRESETS).map(([id, label]) => '<button class="chip" type="button" data-set-cp-preset="' + esc(id) + '">' + esc(label) + '</button>').join('')
  + '</div><div class="set-row"><span class="set-row-text"><b>成年虚构角色声明</b>'
  + '<small>确认当前角色包描述的是成年虚构角色；这份声明只在本机确认，不会擅自开启任何成年内容</small></span>'
  + '<button id="btnSetAttestCharPack" class="btn" type="button">确认声明</button></div></section>';

function buildSettingsCharacterPackCard() {
  const mount = $('setCharPackMount');
  if (mount && !$('setCharPackBar')) mount.innerHTML = SET_CHAR_PACK_CARD;
}

async function attestFromSettings(button) {
  await withButtonBusy(button, async () => {
    const reply = await attestCharacterPack(firstString(_cpLatestActivePack, ['pack_id']) || 'neutral_resident');
    if (!isRecord(reply) || reply.ok !== true) {
      showToast(fmtBackendReason(memberText(reply, 'reason'), '确认声明未完成，请确认日常后台已启动'));
      return;
    }
    setText('setCharPackAttestTag', '已确认成年虚构声明');
    await Promise.all([readV07SensoryCharacter(false), awaitPage('loadV07V03Companion', false)]);
    showToast('已确认成年虚构角色声明', 'ok');
  });
}

// ---- the drawer and the clicks ----

function toggleSensoryPackDrawer(open, event) {
  const drawer = $(SENSORY_DRAWER);
  if (!drawer) return false;
  const wanted = open == null ? !drawer.classList.contains('open') : !!open;
  setFoldBox(SENSORY_DRAWER, wanted, event);
  return wanted;
}

function onSensoryClick(e) {
  const target = e.target.closest ? e.target : e.target.parentElement;
  if (!target) return undefined;
  const settingsPreset = target.closest('#setCharPackBar [data-set-cp-preset]');
  if (settingsPreset) return settingsPreset.disabled ? undefined : selectCharacterPackPreset(settingsPreset.getAttribute('data-set-cp-preset'), settingsPreset);
  const attest = target.closest('#btnSetAttestCharPack');
  if (attest) return attest.disabled ? undefined : attestFromSettings(attest);
  if (!target.closest('#homeSensoryCharacterStrip')) return undefined;
  if (target.closest('[data-sensory-tile]')) return toggleSensoryPackDrawer(undefined, e);
  const button = target.closest('button');
  if (!button || button.disabled) return undefined;
  if (button.dataset.cpPreset) return selectCharacterPackPreset(button.dataset.cpPreset, button);
  if (button.dataset.sensoryNote) return withdrawSensoryNote(button);
  const actions = {
    btnCloseSensoryPackDrawer: () => toggleSensoryPackDrawer(false),
    btnSendSensoryNote: sendSensoryNote,
    btnClearSensoryNotes: clearSensoryNotes,
    btnSaveCharPackIdentity: saveCharacterPackStudio,
    btnToggleCustomPackJson: () => toggleFold(button, 'cpCustomJsonFold', null, null, e),
    btnApplyCustomPackJson: applyCustomPackJson,
    btnImportCharPackFile: () => $('cpImportPackFileInput').click(),
    btnExportCharPackFile: exportCharacterPack,
  };
  return actions[button.id] ? actions[button.id](button) : undefined;
}

function onCharacterPackFormEdit(e) {
  if (e.target && CP_FORM_FIELDS.includes(e.target.id)) _cpFormDirty = true;
}

function bindSensoryStrip() {
  buildSettingsCharacterPackCard();
  document.addEventListener('click', onSensoryClick);
  document.addEventListener('input', onCharacterPackFormEdit);
  document.addEventListener('change', onCharacterPackFormEdit);
  const file = $('cpImportPackFileInput');
  if (file) file.addEventListener('change', () => importCharacterPackFile(file));
  tilesFollowDrawer(SENSORY_DRAWER, SENSORY_TILES);
}

registerHomeDrawerLoader(SENSORY_DRAWER, loadV07SensoryCharacter);
bindSensoryStrip();

// Offered to the page: the loader, and the active character pack as last read, with a way to set
// it for a boundary save that has no read behind it.
window.loadV07SensoryCharacter = loadV07SensoryCharacter;
window.activeCharacterPack = () => _cpLatestActivePack;
window.setActiveCharacterPack = (pack) => {
  _cpLatestActivePack = isRecord(pack) ? pack : null;
};
