// ---- the v0.4 strip's controls: the yard's weather, season, cloth and plants; the ruler, the
// shortcut's fence, notices and the café note; surprises, the notebook, annotations,
// experiments, preferences and the game. Each posts with its button disabled. An accepted write
// reloads the strip and says so; a refusal (ok false) shows its reason with the control's
// fallback; an answer that is not 2xx, or none, ends without a word (the café note says it
// failed). A form that is not ready to send says what is missing and sends nothing. ----

const V04L_ROADBLOCK_REASON = '街角小巷地面修整临时设围栏';
const V04L_RESOLVE_OUTCOME = '两边读感都试过啦，按最顺耳的一版自然往前走';
const V04L_KEPT_BOTH = 'kept_both_unreplaced';
const V04L_GAME_PRESETS = {
  odd_naming: { prop_label: '桌角搪瓷杯', rule_summary: '十分钟内轮流给屋里小物取奇怪外号，随时可停' },
  word_chain: { prop_label: '随手便签纸', rule_summary: '轻松词尾接龙，卡壳不扣分随时换词' },
  object_logbook: { prop_label: '马克杯飞船号', rule_summary: '把桌上的杯子当成小飞船一人接一句航海日志' },
};
const V04L_RULER = { borrow: '已从街角共享架借出木刻裁纸尺', return: '已把木刻裁纸尺归还到共享架', request_extension: '已登记续借裁纸尺 12 小时' };

// Says what a form misses, with a shake of the input; gives null (nothing is sent).
function v04lMissing(text, inputId) {
  showToast(text);
  if (inputId) shake($(inputId));
  return null;
}

// Posts action.body to action.route with the button disabled meanwhile.
//   accepted (2xx, ok true): the inputs of action.clear emptied, the strip reloaded, done(reply) toasted;
//   refused (2xx, ok false): the reason (reason_code first with action.codeFirst) through the
//     page's formatter with action.fallback; nothing when the fallback is null;
//   no 2xx answer: action.failed toasted when given, else nothing.
// action.reloadAlways reloads the strip after any outcome.
async function runV04Action(button, action) {
  if (button) button.disabled = true;
  try {
    let reply = null;
    try {
      const answer = await jpost(action.route, action.body);
      reply = isRecord(answer) ? answer : { ok: false };
    } catch (_) {
      reply = null;
    }
    const accepted = !!reply && reply.ok === true;
    if (accepted) clearFields(action.clear);
    if (accepted || action.reloadAlways) await readV04Living();
    if (accepted) {
      showToast(action.done(reply), 'ok');
    } else if (!reply) {
      if (action.failed) showToast(action.failed);
    } else if (action.fallback !== null) {
      const reason = action.codeFirst ? reply.reason_code || reply.reason : reply.reason;
      showToast(fmtBackendReason(typeof reason === 'string' ? reason : '', action.fallback));
    }
  } finally {
    if (button) button.disabled = false;
  }
}

function v04lStreet(body, done, fallback, extra) {
  return { route: V04L_NEIGHBORHOOD_ROUTE, body, done, fallback, ...extra };
}

function v04lPlay(body, done, fallback, extra) {
  return { route: V04L_PLAY_ROUTE, body: { op: 'play_temporary_game', ...body }, done, fallback, ...extra };
}

// ---- the yard ----

function v04lWeatherAction(button) {
  const label = trimmedText(button.textContent);
  return v04lStreet({ op: 'set_local_weather', weather: button.dataset.v04Weather, airflow: button.dataset.v04Airflow },
    () => '街区天气已切为：' + label, '切换天气未完成');
}

function v04lSeasonAction(season) {
  return v04lStreet({ op: 'set_local_weather', weather: _v04LatestWeather, airflow: _v04LatestAirflow, season },
    () => '街区时令已切为：' + v04Label('season', season, season), '切换时令未完成');
}

function v04lClothAction(kind, spot) {
  const body = { op: 'hang_or_collect_cloth', item_id: 'wet_cloth_main', op_kind: kind };
  if (spot) body.spot_id = spot;
  return v04lStreet(body, () => (kind === 'collect' ? '已把布巾收回屋里叠好' : '已挂去：' + v04Label('cloth_spot', spot, '晾晒处')),
    '操作晾晒布巾未完成');
}

function v04lPlantAction(kind, place) {
  const body = { op: 'water_or_move_plant', op_kind: kind };
  if (place) body.target_place_id = place;
  return v04lStreet(body, () => (kind === 'water' ? '已给耐受盆栽浇过水啦' : '已把盆栽挪到：' + v04PlaceName(place)), '照料盆栽未完成');
}

function v04lPlantCareAction() {
  const enable = !_v04LatestPlantPublicCare;
  return v04lStreet({ op: 'water_or_move_plant', op_kind: 'toggle_public_care', public_care_enabled: enable },
    () => (enable ? '已开启离家街坊顺手照看盆栽' : '已切回自家日常照看'), '切换公共照料未完成');
}

// ---- the public corner ----

function v04lRulerAction(kind) {
  const body = { op: 'shared_shelf_loan', tool_id: 'paper_ruler', op_kind: kind };
  if (kind === 'request_extension') body.extension_hours = 12;
  return v04lStreet(body, () => V04L_RULER[kind], '操作未完成');
}

function v04lRoadblockAction(blocked) {
  const body = { op: 'set_roadblock', route_id: 'open_shortcut', blocked };
  if (blocked) body.reason = V04L_ROADBLOCK_REASON;
  return v04lStreet(body, () => (blocked ? '已设好街角近路围栏（非全知：路过亲眼见到才改道）' : '已撤除街角近路围栏'), '操作未完成');
}

function v04lNoticeAction() {
  const title = fieldText('v04NoticeTitle');
  const body = fieldText('v04NoticeBody');
  if (!title || !body) return v04lMissing('请填写告示标题与便条内容', title ? 'v04NoticeBody' : 'v04NoticeTitle');
  return v04lStreet({ op: 'post_public_notice', title, body, valid_hours: 24 }, () => '已把便条贴到街角公共告示栏', '张贴告示未成功',
    { clear: ['v04NoticeTitle', 'v04NoticeBody'] });
}

function v04lCafeAction() {
  const note = fieldText('v04CafeResidentNoteInp');
  if (!note) return v04lMissing('先写一句想留在杯垫上的话吧', 'v04CafeResidentNoteInp');
  return v04lStreet({ action: 'interact_cafe_resident', note }, () => '已把杯垫便签留在吧台', '留便签未完成',
    { clear: ['v04CafeResidentNoteInp'], codeFirst: true, failed: '留便签未完成，请稍后再试' });
}

// ---- play ----

function v04lSurpriseAction(id, decision) {
  return {
    route: V04L_PLAY_ROUTE,
    body: { op: 'respond_prepared_surprise', surprise_id: id, decision },
    done: () => (decision === 'reveal' ? '已一起拆开这份小惊喜啦' : '好呀，先替你收好，忙完随时再看'),
    fallback: '操作未完成',
  };
}

function v04lNotebookAction() {
  const text = fieldText('v04SharedNotebookInput');
  if (!text) return v04lMissing('先写一句想留在共享小本子上的话吧', 'v04SharedNotebookInput');
  const body = { op: 'append_shared_notebook', text };
  if (_v04LatestNotebookHead !== null) body.expected_head_revision = _v04LatestNotebookHead;
  return { route: V04L_PLAY_ROUTE, body, done: () => '已写进无截止期的共享小本子', fallback: '写入共享本未成功', clear: ['v04SharedNotebookInput'] };
}

// The page input as an integer from 1 to 100000, else null.
function v04lPageInput(id) {
  const text = fieldText(id);
  const page = /^\d+$/.test(text) ? Number(text) : NaN;
  return Number.isInteger(page) && page >= 1 && page <= 100000 ? page : null;
}

function v04lAnnotationAction() {
  const material = fieldText('v04AnnMaterial');
  const detail = fieldText('v04AnnDetail');
  const page = v04lPageInput('v04AnnPage');
  if (!material) return v04lMissing('先写下书或材料名，才知道是哪一页', 'v04AnnMaterial');
  if (!detail) return v04lMissing('写一句这一页你注意到的角落或句段吧', 'v04AnnDetail');
  if (page === null) return v04lMissing('页码需要是 1 到 100000 之间的整数', 'v04AnnPage');
  const body = { op: 'share_distinct_annotation', material_title: material, page, noticed_detail_cn: detail };
  const quote = fieldText('v04AnnQuote');
  if (quote) body.quote_excerpt_cn = quote;
  return { route: V04L_PLAY_ROUTE, body, done: () => '已记下这一页的注意，不打理解分', fallback: '记录这一页的注意未成功', clear: ['v04AnnDetail', 'v04AnnQuote'] };
}

function v04lProposeExperimentAction() {
  const title = fieldText('v04ExpTitle');
  if (!title) return v04lMissing('请先写一下局部小试验的主题', 'v04ExpTitle');
  const body = { op: 'propose_or_respond_experiment', exp_op: 'propose', title };
  for (const [key, id] of [['question', 'v04ExpQuestion'], ['original_snippet', 'v04ExpOrig'], ['candidate_snippet', 'v04ExpCand']]) {
    if (fieldText(id)) body[key] = fieldText(id);
  }
  return { route: V04L_PLAY_ROUTE, body, done: () => '已发起局部小试验（只聊具体感受，不打胜负分）', fallback: '发起小试验未成功',
    clear: ['v04ExpTitle', 'v04ExpQuestion', 'v04ExpOrig', 'v04ExpCand'] };
}

function v04lResolveExperimentAction(id) {
  return {
    route: V04L_PLAY_ROUTE,
    body: { op: 'propose_or_respond_experiment', exp_op: 'resolve', experiment_id: id, outcome: V04L_RESOLVE_OUTCOME },
    done: () => '已温和收束这次局部小试验',
    fallback: null,
  };
}

// Whether a reply says the experiment is kept in both versions: its status, or the experiment of
// that id in the reply's view.
function v04lKeptBoth(reply, id) {
  if (memberWord(reply, 'status') === V04L_KEPT_BOTH || memberWord(v04lRecord(reply, 'experiment'), 'status') === V04L_KEPT_BOTH) return true;
  const view = isRecord(reply.elastic_play) ? reply.elastic_play : v04lRecord(reply, 'data');
  const exp = v04lObjects(view.experiments, ['items', 'experiments']).find((e) => v04lRaw(e, 'experiment_id') === id || v04lRaw(e, 'id') === id);
  return memberWord(exp, 'status') === V04L_KEPT_BOTH;
}

function v04lKeepBothAction(id) {
  return {
    route: V04L_PLAY_ROUTE,
    body: { op: 'propose_or_respond_experiment', exp_op: 'pause_keep_both', experiment_id: id },
    done: (reply) => (v04lKeptBoth(reply, id) ? '两边都先留着，互不打分' : '先各自留着这版，不硬替换'),
    fallback: '暂时没留成，稍后再试',
  };
}

function v04lPreferenceAction() {
  const instruction = fieldText('v04PrefInstruction');
  if (!instruction) return v04lMissing('请填写要记住的沟通习惯说明', 'v04PrefInstruction');
  const scope = fieldText('v04PrefScope') || 'partner_explanation';
  return { route: V04L_PLAY_ROUTE, body: { op: 'teach_scoped_preference', scope, instruction },
    done: () => '已按「' + v04Label('pref_scope', scope, '分范围习惯') + '」记下习惯，不越界改动私人创作', fallback: '保存沟通习惯未成功',
    clear: ['v04PrefInstruction'] };
}

function v04lGameStartAction(kind) {
  const preset = V04L_GAME_PRESETS[kind];
  if (!preset) return null;
  const body = { game_op: 'start', game_kind: kind, ...preset };
  const role = fieldText('v04GameFictionalRole');
  if (role) body.fictional_role_cn = role;
  return v04lPlay(body, () => '已开局：' + v04Label('game_kind', kind), '开局未成功');
}

function v04lGameTurnAction() {
  const text = fieldText('v04GameTurnInput');
  if (!text) return v04lMissing('先输入这回合想接的一句话吧', 'v04GameTurnInput');
  return v04lPlay({ game_op: 'play_turn', turn_text: text }, () => '已出牌接上一句', '请先点上方按钮开一局小游戏', { clear: ['v04GameTurnInput'] });
}

function v04lKeepsakeAction() {
  return v04lPlay({ game_op: 'save_keepsake', keepsake_title: '十分钟小游戏留念 · ' + townTime(Date.now()) },
    () => '已把这局好玩片段收成一张小纪念', '留存纪念未完成');
}

const V04L_BUTTON_ACTIONS = {
  btnV04TogglePlantCare: v04lPlantCareAction,
  btnV04BorrowRuler: () => v04lRulerAction('borrow'),
  btnV04ReturnRuler: () => v04lRulerAction('return'),
  btnV04ExtendRuler: () => v04lRulerAction('request_extension'),
  btnV04BlockShortcut: () => v04lRoadblockAction(true),
  btnV04UnblockShortcut: () => v04lRoadblockAction(false),
  btnV04PostNotice: v04lNoticeAction,
  btnV04InteractCafeResident: v04lCafeAction,
  btnV04AppendNotebook: v04lNotebookAction,
  btnV04ShareDistinctAnnotation: v04lAnnotationAction,
  btnV04ProposeExp: v04lProposeExperimentAction,
  btnV04TeachScopedPref: v04lPreferenceAction,
  btnV04GamePlayTurn: v04lGameTurnAction,
  btnV04GameSaveKeepsake: v04lKeepsakeAction,
  btnV04GameStop: () => v04lPlay({ game_op: 'stop' }, () => '已收起临时规则，自在回到普通聊天', '当前没有进行中的小游戏', { reloadAlways: true }),
};

// ---- dispatch ----

// The action of a button of the drawers, or null (also for a form that is not ready to send).
function v04lActionOf(button) {
  const data = button.dataset;
  if (V04L_BUTTON_ACTIONS[button.id]) return V04L_BUTTON_ACTIONS[button.id]();
  if (data.v04Weather) return v04lWeatherAction(button);
  if (data.v04Season) return v04lSeasonAction(data.v04Season);
  if (data.v04Cloth) return v04lClothAction(data.v04Cloth, data.v04Spot);
  if (data.v04Plant) return v04lPlantAction(data.v04Plant, data.v04Place);
  if (data.v04Surprise) return v04lSurpriseAction(data.v04Surprise, data.v04Decision);
  if (data.v04ExpResolve) return v04lResolveExperimentAction(data.v04ExpResolve);
  if (data.v04ExpKeep) return v04lKeepBothAction(data.v04ExpKeep);
  if (data.v04Game) return v04lGameStartAction(data.v04Game);
  return null;
}

function onV04LivingClick(e) {
  routeStripClick(e, 'homeV04LivingStrip', {
    drawers: Object.values(V04L_DRAWERS),
    tileAttr: 'v04l-tile',
    closeAttr: 'v04l-close',
    onTile: (tile) => toggleV04LivingDrawer(V04L_DRAWERS[tile.id], e),
    onButton: (button) => {
      const action = v04lActionOf(button);
      if (action) runV04Action(button, action);
    },
  });
}
