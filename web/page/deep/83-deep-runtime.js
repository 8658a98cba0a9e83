// ---- the runtime drawer of the deep strip: the running mode and its budget buttons, saved wakes,
// today's capabilities, the carrier check, the moving suitcase with its loss manifest, source
// freshness, relationship health, the autonomy scorecard and the chat-free review. It also hosts
// the honest-UX module's classic panel, skill book and drift card and the wave-B carrier card. ----

const V02_RUNTIME_ROUTE = '/api/v07/v02-runtime-migration';
const V02_RUNTIME_OFFLINE = '运行节律模块暂未连接';
const V02_HONEST_OFFLINE_TEXT = '诚实状态面板暂未连接，稍后再试。';

const V02_MODE_EXPLAIN = {
  NORMAL: '没有急事时安静待机，按日常节奏陪伴与生活。',
  LOW_BUDGET: '只保留小步必要的生活节奏，省下大部分后台思考。',
  DORMANT: '安静休眠，不在后台思考；醒来后如实留白，不补编假日记。',
};

const V02_BUDGET_BUTTONS = [
  ['btnV02ModeNormal', { mode: 'NORMAL', budget_scale_pct: 100, reason_cn: '恢复日常健康待机与陪伴节奏' }, '已恢复日常节奏'],
  ['btnV02ModeLowBudget', { mode: 'LOW_BUDGET_CONSERVATION', budget_scale_pct: 10, reason_cn: '切换为省电 10% 小步保活模式' }, '已切换为省电小步模式'],
  ['btnV02ModeDormant', { mode: 'DORMANT_NO_COGNITION', reason_cn: '进入安静休眠，醒来如实留白不补编假日记' }, '已进入安静休眠'],
];

const V02_SUITCASE_DOMAINS = {
  identity: '身份设定', shared_memories: '共同记忆', memories: '共同记忆', letters: '往来书信',
  world_objects: '房间物件', objects: '房间物件', practices: '共同实践与技能', skills: '技能实践',
  projects: '创作作品', diary: '日记归档', api_keys: '接口密钥', credentials: '接口密钥与凭据',
  secrets: '接口密钥', runtime_locks: '运行态临时锁', ephemeral_locks: '运行态临时锁',
  session_tokens: '本地会话令牌', consent_grants: '私密许可', local_paths: '本机绝对路径',
  vision_preview: '看图预览能力', model_carrier: '模型载体支持', audio_voice: '语音播报能力',
  local_tools: '本地工具连接', phone_slices: '便携日常切片', character_pack: '角色设定包',
  world_matter_and_traces: '空间物质状态与生活痕迹', custom_world_package: '自定义世界包',
  tombstone_watermarks: '遗忘与撤回墓碑水位', host_credentials_and_api_keys: '宿主凭据与接口密钥',
  active_36b_permits_and_solo_partition: '活跃私密许可与独处分区',
  transient_sockets_and_locks: '运行态临时锁与队列句柄', practice_habits: '个人起居习惯与身体节律',
  oversized_custom_world_package: '超限自定义世界包', private_grants: '私密许可', capability_tokens: '私密许可',
};

// Skill suggestions: id, label, short alias (the label and the alias both map back to the id).
const V02_SUITCASE_SKILLS = [
  ['markdown_local_checkpoint', '本地文稿断点保存小工具', '本地文稿保存'],
  ['shared_promise_and_delete_ledger', '双方共同约定与撤权对账', '共同约定'],
  ['nuanced_draft_stitching', '双版本长草稿差异拼合技法', '长草稿拼合'],
  ['window_sketch_tone_tuning', '窗边观察小册子分镜细调', '窗边小册子细调'],
  ['interactive_layout_live_preview', '交互小卡片实时预览排布', '实时预览排布'],
];

const V02_SUITCASE_MODES = {
  selective_practice: ['挑选实践带走', '带走共同记忆、书信、作品和挑中的技能', '本机路径、密钥、临时锁与私密许可'],
  records_and_objects: ['记录与物件', '带走共同记忆、书信、作品与房间物件', '技能实践、本机路径、密钥与私密许可'],
  records_only: ['只带记录', '只带走共同记忆、书信与日记', '技能、物件、本机路径、密钥与私密许可'],
  full_practice: ['完整实践', '带走记录、物件与全部共同实践', '本机路径、密钥、临时锁与私密许可'],
};

const V02_CHATLESS_GROUPS = [
  ['works_and_versions', '作品与版本'],
  ['room_layout_traces', '房间布置痕迹'],
  ['reading_bookmarks', '读书书签'],
  ['methods_and_endings', '方法与收尾'],
  ['closed_and_waiting_items', '已了结与等待中的事'],
  ['verified_deliveries', '核实过的送达'],
];

const V02_ACTIVE_DECAY_STATES = new Set(['active', 'stable', 'ongoing', 'warm', 'alive']);
const V02_FRESHNESS_SKIPPED = new Set(['view', 'private_text_included', 'checked_at', 'surfaces']);

// ---- small readers ----

function v02RuntimeRecord(doc, name) {
  return isRecord(doc) && isRecord(doc[name]) ? doc[name] : null;
}

function v02PlainList(value) {
  const list = callPage('v04AsArray', value, ['items', 'entries', 'list']);
  return Array.isArray(list) ? list : [];
}

// The texts of a list of texts or records (their title or summary).
function v02ListTexts(value) {
  return v02PlainList(value).map((entry) => (isRecord(entry)
    ? v02Text(entry, ['title_cn', 'title', 'label_cn', 'label', 'summary_cn', 'text_cn', 'text', 'name'])
    : v02PlainText(entry))).filter(Boolean);
}

// ---- 1. mode ----

// {code: NORMAL | LOW_BUDGET | DORMANT, share, title, reason}
function v02RuntimeMode(doc) {
  const modeRecord = v02RuntimeRecord(doc, 'runtime_mode') || {};
  const raw = (v02Text(modeRecord, ['health_state', 'mode']) || v02Text(doc, ['mode'])).toUpperCase();
  let code = 'NORMAL';
  if (raw === 'LOW_BUDGET' || raw === 'LOW_BUDGET_CONSERVATION') code = 'LOW_BUDGET';
  else if (raw === 'DORMANT' || raw === 'DORMANT_NO_COGNITION') code = 'DORMANT';
  const given = v02Number(modeRecord, ['budget_scale_pct']);
  const share = given !== null ? given : { NORMAL: 100, LOW_BUDGET: 10, DORMANT: 0 }[code];
  let title = '安静无事健康待机';
  if (code === 'LOW_BUDGET') title = '省电 ' + (share === 0 ? 90 : 100 - share) + '% 小步节奏';
  if (code === 'DORMANT') title = '休眠不补假日记';
  return { code, share, title, reason: v02Text(modeRecord, ['reason_cn']) };
}

function renderV02RuntimeModeBox(mode) {
  setText('v02RuntimeModeTitle', mode.title);
  const share = mode.code === 'DORMANT' ? '零后台认知消耗' : '后台认知预算 ' + mode.share + '%';
  setText('v02RuntimeModeExplain', V02_MODE_EXPLAIN[mode.code] + ' · ' + share);
  setText('v02RuntimeModeNote', mode.reason ? '说明：' + mode.reason : '');
  const active = { NORMAL: 'btnV02ModeNormal', LOW_BUDGET: 'btnV02ModeLowBudget', DORMANT: 'btnV02ModeDormant' }[mode.code];
  for (const [id] of V02_BUDGET_BUTTONS) {
    const button = $(id);
    if (!button) continue;
    button.classList.toggle('active', id === active);
    button.setAttribute('aria-pressed', String(id === active));
  }
}

// ---- 2. wakes ----

function v02WakeCounts(doc) {
  const wakes = v02RuntimeRecord(doc, 'wake_coalescer');
  if (!wakes) return null;
  const saved = v02Number(wakes, ['coalesced_saved_wakes', 'saved_wakes', 'coalesced_count', 'merged_count']) || 0;
  let total = v02Number(wakes, ['total_events']);
  if (total === null) {
    const effective = v02Number(wakes, ['effective_wakes_total']);
    total = effective !== null ? effective + saved : v02Number(wakes, ['received_count']);
  }
  return { saved, total: total || 0, summary: v02Text(wakes, ['summary_cn', 'summary']) };
}

function renderV02WakeBox(wakes) {
  if (!wakes) return setHTML('v02WakeCoalescerBox', v02Empty('还没有合并唤醒的记录。'));
  setHTML('v02WakeCoalescerBox', v02Row('合并唤醒', v02Tag('省下 ' + wakes.saved + ' 次') + v02Tag('共 ' + wakes.total + ' 件事'),
    v02Line('', wakes.summary)));
}

// ---- 4. today's capabilities ----

function renderV02CapabilityBox(doc) {
  const card = v02RuntimeRecord(doc, 'today_capability_card');
  if (!card) return setHTML('v02TodayCapabilityBox', v02Empty('今天的能力清单还没整理出来。'));
  const join = (names) => {
    for (const name of names) {
      const texts = v02ListTexts(card[name]);
      if (texts.length) return texts;
    }
    return [];
  };
  const now = join(['reliable_now', 'works_now', 'available_now']);
  const paused = join(['paused_or_limited', 'paused', 'limited']);
  const recheck = join(['needs_recheck', 'recheck']).map((t) => t + '（待试跑核对）');
  const model = [v02Text(card, ['carrier_model', 'model_id']), v02Text(card, ['carrier_name'])].filter(Boolean).join(' · ');
  setHTML('v02TodayCapabilityBox', v02Row(v02Text(card, ['headline_cn', 'headline']) || '今天能做的事',
    v02Tag(card.preview_available === true ? '看图预览就绪' : '纯文本载体模式'),
    v02Line('现在可靠：', now.join('、')) + v02Line('暂停或受限：', paused.join('、'))
    + v02Line('需要核对：', recheck.join('、')) + v02Line('当前载体：', model)));
}

// ---- 6. suitcase ----

function v02SuitcaseModeLabel(mode) {
  const view = V02_SUITCASE_MODES[mode];
  return view ? view[0] : '挑选实践带走';
}

// Splits the skills text at commas, semicolons (ASCII and full-width) and white space, and turns
// labels and short aliases back into ids; anything else is sent as typed.
function v02SuitcaseSkillIds(text) {
  const ids = [];
  for (const part of String(text || '').split(/[,;，；\s]+/)) {
    if (!part) continue;
    const known = V02_SUITCASE_SKILLS.find((skill) => skill.includes(part));
    const id = known ? known[0] : part;
    if (!ids.includes(id)) ids.push(id);
  }
  return ids;
}

function v02DomainLabels(value) {
  return v02PlainList(value).map((entry) => {
    const key = isRecord(entry) ? v02Text(entry, ['domain', 'key', 'id']) : v02PlainText(entry);
    return V02_SUITCASE_DOMAINS[key] || (isRecord(entry) ? v02Text(entry, ['label_cn', 'title_cn']) : '') || key;
  }).filter(Boolean);
}

function v02LossManifestLines(manifest) {
  if (!isRecord(manifest)) return '';
  return v02Line('一起搬走：', v02DomainLabels(manifest.travels || manifest.carried || manifest.portable).join('、'))
    + v02Line('留在这台电脑：', v02DomainLabels(manifest.stays_on_this_machine || manifest.left_behind || manifest.stays).join('、'))
    + v02Line('到新家要重新核对：', v02DomainLabels(manifest.recheck_on_new_machine || manifest.recheck_capabilities || manifest.recheck).join('、'));
}

function renderV02SuitcaseBox(doc) {
  const suitcase = v02RuntimeRecord(doc, 'migration_suitcase') || v02RuntimeRecord(doc, 'selective_suitcase') || {};
  const mode = v02Text(suitcase, ['profile_mode']);
  if (mode && V02_SUITCASE_MODES[mode]) fillUnfocused('v02SuitcaseModeSelect', mode);
  const view = V02_SUITCASE_MODES[mode] || V02_SUITCASE_MODES.selective_practice;
  const skills = [...new Set(v02ListTexts(suitcase.keep_skill_ids).map((id) => {
    const known = V02_SUITCASE_SKILLS.find((skill) => skill[0] === id);
    return known ? known[1] : codeWord(id, null, { fallback: '其他日常手艺' });
  }))];
  const manifest = suitcase.migration_loss_manifest || doc.migration_loss_manifest;
  setHTML('v02MigrationSuitcaseBox', v02Row('旅行箱：' + v02SuitcaseModeLabel(mode), '',
    v02Line('带走：', v02Text(suitcase, ['carried_cn', 'carry_cn']) || view[1])
    + v02Line('留下：', v02Text(suitcase, ['left_behind_cn', 'leave_cn']) || view[2])
    + v02Line('留着的技能：', skills.join('、')) + v02Line('留言：', v02Text(suitcase, ['leave_behind_note']))
    + v02LossManifestLines(manifest)));
  return mode;
}

// ---- 7–9. freshness, relationship health, scorecard ----

function renderV02SourceFreshness(doc) {
  let source = doc.source_freshness;
  if (isRecord(source) && (Array.isArray(source.surfaces) || isRecord(source.surfaces))) source = source.surfaces;
  const chips = [];
  if (Array.isArray(source)) {
    for (const entry of source.filter(isRecord)) {
      chips.push([v02Text(entry, ['label_cn', 'label', 'module', 'name']), v02Text(entry, ['last_sync_at', 'synced_at', 'updated_at'])]);
    }
  } else if (isRecord(source)) {
    for (const [key, value] of Object.entries(source)) {
      if (V02_FRESHNESS_SKIPPED.has(key)) continue;
      chips.push([isRecord(value) ? v02Text(value, ['label_cn', 'label']) || key : key,
        isRecord(value) ? v02Text(value, ['last_sync_at', 'synced_at', 'updated_at']) : v02PlainText(value)]);
    }
  }
  const html = chips.filter(([label]) => label)
    .map(([label, time]) => v02Tag(label + (time ? ' · ' + v02FmtTime(time) : ''))).join('');
  setHTML('v02SourceFreshnessList', html ? '<div class="v02-chips">' + html + '</div>' : v02Empty('还没有各模块的同步时间。'));
}

function renderV02DecayMatrix(doc) {
  const matrix = v02RuntimeRecord(doc, 'annual_decay_matrix_22');
  if (!matrix) return setHTML('v02DecayMatrix22List', v02Empty('关系健康矩阵还没有整理出来。'));
  const entries = v02Items(matrix, ['entries', 'categories', 'items']);
  const total = v02Number(matrix, ['total_categories']) || entries.length || 22;
  const active = entries.filter((e) => V02_ACTIVE_DECAY_STATES.has(v02Text(e, ['status', 'state']).toLowerCase())).length;
  let rows = '';
  if (entries.length) {
    const byDomain = new Map();
    for (const entry of entries) {
      const domain = v02Text(entry, ['domain_cn', 'domain']) || '其他';
      if (!byDomain.has(domain)) byDomain.set(domain, []);
      byDomain.get(domain).push(v02Text(entry, ['label_cn', 'title_cn', 'category', 'name']) + ' ' + v02EnumCn(v02Text(entry, ['status', 'state']), ''));
    }
    rows = [...byDomain].map(([domain, names]) => v02Line(domain + '：', names.join('、'))).join('');
  } else {
    rows = v02Items(matrix, ['categories_by_domain', 'rows']).map((row) => v02Line(v02Text(row, ['domain_cn', 'domain']) + '：',
      '活跃 ' + (v02Number(row, ['active']) || 0) + ' · 安静 ' + (v02Number(row, ['quiet']) || 0))).join('');
  }
  setHTML('v02DecayMatrix22List', v02Row('关系健康 ' + total + ' 类', entries.length ? v02Tag('活跃 ' + active) + v02Tag('安静 ' + (entries.length - active)) : '',
    v02Line('', v02Text(matrix, ['summary_cn', 'summary'])) + rows));
}

function v02RiskLabel(risk) {
  const code = String(risk || '').toUpperCase();
  if (code === 'HIGH') return ['需调整', true];
  if (code === 'MEDIUM') return ['多留意', true];
  return ['风险低', false];
}

function v02RiskTag(risk) {
  const [label, warn] = v02RiskLabel(risk);
  return warn ? '<span class="v08-tag v02-warn">' + esc(label) + '</span>' : v02Tag(label);
}

function renderV02Scorecard(doc) {
  const card = v02RuntimeRecord(doc, 'antipuppet_scorecard');
  if (!card) return setHTML('v02AntipuppetScorecardList', v02Empty('自主评分卡还没有生成。'));
  const dims = v02Items(card, ['dimensions']).map((d) => v02Line(v02Text(d, ['label_cn', 'dimension', 'name']) + '：', v02RiskLabel(v02Text(d, ['risk', 'risk_level']))[0])).join('');
  const checks = v02Items(card, ['r0_r5_checks']).map((c) => v02Line(v02Text(c, ['stage', 'id']) + ' ' + v02Text(c, ['label_cn', 'title_cn']) + '：',
    c.passed === true || /^(pass|passed|ok)$/i.test(v02Text(c, ['status'])) ? '已通过' : '待调整')).join('');
  setHTML('v02AntipuppetScorecardList', v02Row('自主评分卡', v02RiskTag(v02Text(card, ['overall_risk', 'risk'])),
    v02Line('', '总评跟着最弱的一项走。') + v02Line('', v02Text(card, ['plain_chinese_receipt', 'summary_cn'])) + dims + checks));
}

// ---- 10. chat-free review ----

function renderV02ChatlessReview(doc) {
  const review = v02RuntimeRecord(doc, 'chatless_life_review');
  if (!review) {
    setHTML('v02ChatlessReviewList', v02Empty('没有聊天记录的生活回看还没有整理出来。'));
  } else {
    const groups = V02_CHATLESS_GROUPS.map(([name, label]) => {
      const texts = v02ListTexts(review[name]);
      return v02Row(label, v02Tag(texts.length + ' 条'), texts.length ? texts.slice(0, 8).map((t) => v02Line('· ', t)).join('') : v02Line('', '暂未留下新增条目'));
    }).join('');
    const drawer = isRecord(review.subject_private_drawer) ? v02Line('', '她有一个自己的小抽屉，内容不公开。') : '';
    setHTML('v02ChatlessReviewList', groups + drawer);
  }
  syncV02ChatlessDrawerUI(_v02ChatlessReviewOpen);
}

function syncV02ChatlessDrawerUI(active) {
  _v02ChatlessReviewOpen = active === true;
  const list = $('v02ChatlessReviewList');
  if (list) list.hidden = !_v02ChatlessReviewOpen;
  const button = $('btnV02ToggleChatlessReview');
  if (button) {
    button.textContent = _v02ChatlessReviewOpen ? '收起生活回看' : '展开生活回看';
    button.setAttribute('aria-pressed', String(_v02ChatlessReviewOpen));
  }
}

function toggleV02ChatlessReview() {
  const module = window.__velkinV02HonestUX;
  const wanted = !_v02ChatlessReviewOpen;
  if (module && typeof module.toggleChatlessReviewMode === 'function') {
    try {
      syncV02ChatlessDrawerUI(module.toggleChatlessReviewMode(wanted) === true);
      return;
    } catch (err) {
      console.warn('velkin: chat-free review:', err);
    }
  }
  syncV02ChatlessDrawerUI(wanted);
}

// ---- 11. the honest-UX cards ----

function v02HonestModule() {
  const module = window.__velkinV02HonestUX;
  return module && typeof module === 'object' ? module : null;
}

function renderV02Batch13RuntimeCards(reply) {
  const module = v02HonestModule();
  if (!module) return;
  const doc = isRecord(reply) ? reply : {};
  const reload = () => loadV07V02Deep(true);
  for (const [id, name] of [['v02PersonalSkillBookHost', 'renderPersonalSkillBookCard'], ['v02PersonalityDriftHost', 'renderPersonalityDriftCard']]) {
    const host = $(id);
    if (!host || typeof module[name] !== 'function') continue;
    try {
      module[name](host, doc, reload);
    } catch (err) {
      console.warn('velkin: ' + name + ':', err);
    }
  }
}

// Draws the classic honest-UX panel from the module's cached state; fetched when there is none or
// when forced, with an unavailable line when that fails.
async function refreshV02HonestUXClassicHost(force) {
  const host = $('v02HonestUXClassicHost');
  const module = v02HonestModule();
  if (!host || !module || typeof module.renderHonestUXPanel !== 'function') return;
  let doc = typeof module.getCachedState === 'function' ? module.getCachedState() : null;
  if (force || !isRecord(doc)) {
    try {
      doc = await module.fetchState(!!force);
    } catch (_) {
      doc = null;
    }
  }
  if (!isRecord(doc)) return setHTML(host, v02Empty(V02_HONEST_OFFLINE_TEXT));
  module.renderHonestUXPanel(host, doc);
}

// ---- the runtime reply ----

function renderV02RuntimeMigration(reply) {
  const available = isV02Available(reply, 'runtime_migration');
  const doc = v02DocumentOf(reply, 'runtime_migration');
  if (!available) {
    const offline = reply == null ? V02_RUNTIME_OFFLINE : v02UnavailableText(reply, V02_RUNTIME_OFFLINE);
    setText('v02RuntimeMigrationMain', '运行节律待同步');
    setText('v02RuntimeMigrationSub', offline);
    setText('v02RuntimeMigrationSummaryLine', offline);
    setText('v02RuntimeModeTitle', offline);
    for (const id of ['v02WakeCoalescerBox', 'v02TodayCapabilityBox', 'v02MigrationSuitcaseBox', 'v02SourceFreshnessList',
      'v02DecayMatrix22List', 'v02AntipuppetScorecardList', 'v02ChatlessReviewList']) setHTML(id, v02Empty(offline));
    return;
  }
  _v02LastRmDoc = reply;
  const mode = v02RuntimeMode(doc);
  renderV02RuntimeModeBox(mode);
  const wakes = v02WakeCounts(doc);
  renderV02WakeBox(wakes);
  renderV02CapabilityBox(doc);
  const suitcaseMode = renderV02SuitcaseBox(doc);
  renderV02SourceFreshness(doc);
  renderV02DecayMatrix(doc);
  renderV02Scorecard(doc);
  renderV02ChatlessReview(doc);
  const sub = '省下唤醒 ' + (wakes ? wakes.saved : 0) + ' 次 · 旅行箱：' + v02SuitcaseModeLabel(suitcaseMode);
  setText('v02RuntimeMigrationMain', mode.title);
  setText('v02RuntimeMigrationSub', sub);
  // The drawer's summary says what the tile says, from the same reply.
  setText('v02RuntimeMigrationSummaryLine', mode.title + ' · ' + sub);
  // The tile's lines are read with the drawer closed too; its cards are drawn only while it is open
  // (opening draws them from the kept reply).
  if (callPage('isFoldOpen', V02_RUNTIME_DRAWER) === true) renderV02Batch13RuntimeCards(reply);
}

// ---- actions ----

function bindV02BudgetModeBtn(id, body, okText) {
  const button = $(id);
  if (!button || button.dataset.v02Bound) return;
  button.dataset.v02Bound = '1';
  button.addEventListener('click', () => postV02Action('runtime-mode', button, V02_RUNTIME_ROUTE,
    Object.assign({ action: 'set_budget_mode' }, body), { ok: okText, fallback: '切换运行节奏未完成' }));
}

function recordV02CarrierCheck(button) {
  const modelId = v02InputValue('v02CarrierModelId');
  if (!v02Required([['模型名称', modelId]])) return;
  const body = { action: 'record_carrier_check', model_id: modelId, preview_available: !!($('v02CarrierPreviewAvail') || {}).checked };
  const name = v02InputValue('v02CarrierName');
  if (name) body.carrier_name = name;
  postV02Action('carrier-check', button, V02_RUNTIME_ROUTE, body, { ok: '已记下这次换模型体检', fallback: '换模型体检未完成' });
}

function packV02Suitcase(button) {
  const select = $('v02SuitcaseModeSelect');
  const body = { action: 'pack_selective_suitcase', profile_mode: (select && select.value) || 'selective_practice' };
  const ids = v02SuitcaseSkillIds(v02InputValue('v02SuitcaseSkillsInput'));
  if (ids.length) body.keep_skill_ids = ids;
  const note = v02InputValue('v02SuitcaseLeaveNote');
  if (note) body.leave_behind_note = note;
  postV02Action('suitcase', button, V02_RUNTIME_ROUTE, body, { ok: '旅行箱清单已整理好', fallback: '整理旅行箱未完成' });
}

function goV02BackupsPage() {
  callPage('navGo', 'settings:env');
  awaitPage('loadV07Backups');
  setTimeout(() => {
    const area = $('v07BackupWrap') || $('v07BackupMount');
    if (area && area.scrollIntoView) area.scrollIntoView({ block: 'start' });
  }, 80);
}

function initV02RuntimeDrawer() {
  for (const [id, body, okText] of V02_BUDGET_BUTTONS) bindV02BudgetModeBtn(id, body, okText);
  const list = $('v02SuitcaseSkillSuggestions');
  if (list && !list.children.length) {
    list.innerHTML = V02_SUITCASE_SKILLS.map(([id, label]) => '<option value="' + esc(id) + '" label="' + esc(label) + '"></option>').join('');
  }
  const bind = (id, handler) => {
    const el = $(id);
    if (el) el.addEventListener('click', () => handler(el));
  };
  bind('btnV02CarrierCheck', recordV02CarrierCheck);
  bind('btnV02PackSuitcase', packV02Suitcase);
  bind('btnV02ToggleChatlessReview', toggleV02ChatlessReview);
  bind('btnV02GoBackups', goV02BackupsPage);
  syncV02ChatlessDrawerUI(_v02ChatlessReviewOpen);
}

function onV02HonestUpdated(event) {
  const detail = isRecord(event.detail) ? event.detail : {};
  if (detail.source === 'phone' || callPage('isFoldOpen', V02_RUNTIME_DRAWER) !== true) return;
  refreshV02HonestUXClassicHost(false);
}

function onV02ChatlessChanged(event) {
  const detail = isRecord(event.detail) ? event.detail : {};
  syncV02ChatlessDrawerUI(detail.active === true);
}

// Once the page has loaded, while the runtime drawer is open: the cards from the kept reply (or
// only the honest panel), and the wave-B panels. A closed drawer draws when it opens.
function drawV02RuntimeCardsOnLoad() {
  if (callPage('isFoldOpen', V02_RUNTIME_DRAWER) !== true) return;
  if (_v02LastRmDoc) renderV02Batch13RuntimeCards(_v02LastRmDoc);
  refreshV02HonestUXClassicHost(false);
  refreshV02WaveB(false);
}

document.addEventListener('velkin:v02-honest-ux-updated', onV02HonestUpdated);
document.addEventListener('velkin:v02-chatless-mode-changed', onV02ChatlessChanged);
window.addEventListener('load', drawV02RuntimeCardsOnLoad);
initV02RuntimeDrawer();
