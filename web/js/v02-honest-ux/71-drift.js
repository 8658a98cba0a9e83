// The personality drift card (runtime-migration drawer): how the companion's temperament moves
// on its own, what the partner noticed, and a before/after recheck when the model changes.

const ALIGNMENT_OPTIONS = [
  ['ALIGNED', '性子一致'],
  ['SHIFTED', '有偏移'],
  ['KEPT_NEW_PREFERENCE', '保留新变化'],
];
const DRIFT_TREND_STEP = 0.03;

function driftOf(data) {
  for (const key of ['personality_drift', 'personality_drift_check']) if (isRecord(data[key])) return data[key];
  return {};
}

// A bar's width in percent: a 0..1 score is a fraction, any other is clamped to 4..100.
function driftBarPercent(score) {
  const n = numberOf(score);
  if (n === null) return 50;
  if (n >= 0 && n <= 1) return Math.round(n * 100);
  return Math.min(100, Math.max(4, n));
}

function driftTrend(delta) {
  const n = numberOf(delta);
  if (n !== null && n > DRIFT_TREND_STEP) return '略偏向后者';
  if (n !== null && n < -DRIFT_TREND_STEP) return '略偏向前者';
  return '自然平稳';
}

function dimensionRow(dimension) {
  const label = readableTitle(dimension.label_cn, dimension.title_cn, dimension.name) || '一个维度';
  const bar = '<span class="v02-hux-bar" data-hux-bar="' + driftBarPercent(dimension.score)
    + '"><span style="width:' + driftBarPercent(dimension.score) + '%"></span></span>';
  return '<div class="v02-hux-row"><div class="v02-hux-row-main"><span class="v02-hux-row-title">' + esc(label)
    + '</span><span class="v02-hux-row-meta">' + esc(driftTrend(dimension.delta_30d)) + '</span></div>' + bar + '</div>';
}

function observationRow(item) {
  return rowHtml(firstScalarText(item.observation_cn, item.summary_cn, item.text) || '一条观察', firstScalarText(item.domain_cn, item.domain));
}

// The pack to answer: the one the document names active, else the last open one, else the last.
function activeRecheckPack(drift, data, packs) {
  for (const source of [drift, data]) {
    for (const key of ['active_recheck', 'current_recheck', 'open_recheck']) if (isRecord(source[key])) return source[key];
  }
  const open = packs.filter((pack) => scalarText(pack.status).toUpperCase() === 'OPEN');
  if (open.length) return open[open.length - 1];
  return packs.length ? packs[packs.length - 1] : null;
}

function recheckItemRow(recheckId, item) {
  const itemId = scalarText(item.item_id);
  const prompt = firstScalarText(item.prompt_cn, item.question_cn, item.title_cn, item.prompt) || '一道对照题';
  const before = firstScalarText(item.pre_switch_answer_cn, item.baseline_answer_cn);
  return '<div class="v02-hux-row" data-hux-recheck-item="' + esc(itemId) + '" data-hux-recheck="' + esc(recheckId) + '">'
    + '<div class="v02-hux-row-main"><span class="v02-hux-row-title">' + esc(prompt) + '</span>'
    + (before ? '<span class="v02-hux-row-meta">' + esc('换模型前：' + before) + '</span>' : '') + '</div>'
    + '<div class="v02-hux-form">' + inputHtml('post_switch_answer_cn', '换模型后的回答', 260)
    + selectHtml('alignment', ALIGNMENT_OPTIONS, 'ALIGNED')
    + buttonHtml('保存对照', { 'hux-answer': 'save' }, { ghost: true })
    + buttonHtml('保存并出结论', { 'hux-answer': 'finalize' }) + '</div></div>';
}

function recheckPackHtml(pack, answers) {
  if (!pack) return emptyHtml('还没有进行中的换模型对照。');
  const recheckId = scalarText(pack.recheck_id);
  const items = firstList(pack.items, pack.questions).filter(isRecord).slice(0, 6);
  const models = [scalarText(pack.from_model_id), scalarText(pack.to_model_id)].filter(Boolean).join(' → ');
  const saved = answers.filter((answer) => scalarText(answer.recheck_id) === recheckId).length;
  const head = '<div class="v02-hux-sub">' + esc('换模型对照' + (models ? '：' + models : '') + ' · 已保存 ' + saved + ' 条') + '</div>';
  if (!recheckId || !items.length) return head + emptyHtml('这组对照还没有题目。');
  return head + '<div class="v02-hux-rows">' + items.map((item) => recheckItemRow(recheckId, item)).join('') + '</div>';
}

function driftFormsHtml() {
  return '<div class="v02-hux-sub">记一笔观察</div><div class="v02-hux-form" data-hux-observe-form="1">'
    + inputHtml('domain', '日常口味', 60) + inputHtml('observation_cn', '最近注意到的小变化', 240)
    + buttonHtml('记下观察', { 'hux-action': 'log-observation' }, { ghost: true }) + '</div>'
    + '<div class="v02-hux-sub">换模型后对照一次</div><div class="v02-hux-form" data-hux-launch-form="1">'
    + inputHtml('from_model_id', '原来的模型（可不填）', 100) + inputHtml('to_model_id', '新的模型（可不填）', 100)
    + buttonHtml('开始对照', { 'hux-action': 'start-recheck' }, { ghost: true }) + '</div>';
}

function logObservation(button, callback) {
  const form = button.closest('[data-hux-observe-form]');
  const observation = cutText(fieldValue(form, 'observation_cn'), 240);
  if (!observation) {
    toast('请先写下观察到的变化');
    return Promise.resolve(false);
  }
  const payload = { action: 'log_partner_taste_observation', domain: cutText(fieldValue(form, 'domain'), 60) || '日常口味', observation_cn: observation };
  return runRuntimeAction(button, payload, { success: '已记下这条观察', failure: '未能记下这条观察' }, callback);
}

function startRecheck(button, callback) {
  const form = button.closest('[data-hux-launch-form]');
  const payload = { action: 'start_model_preference_recheck' };
  const from = cutText(fieldValue(form, 'from_model_id'), 100);
  const to = cutText(fieldValue(form, 'to_model_id'), 100);
  if (from) payload.from_model_id = from;
  if (to) payload.to_model_id = to;
  return runRuntimeAction(button, payload, { success: '已开始换模型对照', failure: '未能开始换模型对照' }, callback);
}

function answerRecheck(button, callback) {
  const row = button.closest('[data-hux-recheck-item]');
  const answer = cutText(fieldValue(row, 'post_switch_answer_cn'), 260);
  if (!answer) {
    toast('请先写下换模型后的回答');
    return Promise.resolve(false);
  }
  const finalize = button.dataset.huxAnswer === 'finalize';
  return runRuntimeAction(button, {
    action: 'record_preference_recheck_answer',
    recheck_id: row.dataset.huxRecheck,
    item_id: row.dataset.huxRecheckItem,
    post_switch_answer_cn: answer,
    alignment: fieldValue(row, 'alignment') || 'ALIGNED',
    finalize,
  }, { success: finalize ? '已保存对照并出结论' : '已保存这条对照', failure: '未能保存这条对照' }, callback);
}

function maturityPill(drift) {
  const maturity = scalarText(drift.maturity).toUpperCase();
  const notable = drift.notable_shift === true || maturity === 'NOTABLE_SHIFT';
  const label = scalarText(drift.maturity_label_cn) || (notable ? '有明显变化' : '自然成长中');
  return pillHtml(label, notable ? 'warn' : 'ok');
}

function renderPersonalityDriftCard(container, doc, callback) {
  const host = resolveElement(container);
  if (!host) return;
  injectStyles();
  const data = runtimeData(doc);
  const drift = driftOf(data);
  let body;
  if (isUnavailableDocument(doc)) {
    body = emptyHtml('暂未连接运行迁移记录，稍后可重试。');
  } else {
    const dimensions = firstList(drift.dimensions, drift.observed_dimensions).filter(isRecord).slice(0, 5);
    const shifts = firstList(drift.recent_shifts, drift.shifts);
    const observations = listOf(drift.partner_observations).concat(listOf(data.taste_observations)).filter(isRecord).slice(-4);
    const packs = listOf(drift.recheck_packs).concat(listOf(data.preference_rechecks)).filter(isRecord);
    const answers = listOf(data.preference_recheck_answers).filter(isRecord);
    body = (dimensions.length ? '<div class="v02-hux-rows">' + dimensions.map(dimensionRow).join('') + '</div>'
      : emptyHtml('还没有观察到的性子维度。'))
      + (shifts.length ? '<div class="v02-hux-sub">最近的细小变化</div><div class="v02-hux-rows">' + noteRows(shifts, 6) + '</div>' : '')
      + (observations.length ? '<div class="v02-hux-sub">我记下的观察</div><div class="v02-hux-rows">' + observations.map(observationRow).join('') + '</div>' : '')
      + driftFormsHtml() + recheckPackHtml(activeRecheckPack(drift, data, packs), answers);
  }
  const card = drawCard(host, cardHeadHtml('性子细变与换模型对照', isUnavailableDocument(doc) ? '' : maturityPill(drift)) + body, 'drift');
  onClick(card, '[data-hux-action="log-observation"]', (button) => logObservation(button, callback));
  onClick(card, '[data-hux-action="start-recheck"]', (button) => startRecheck(button, callback));
  onClick(card, '[data-hux-answer]', (button) => answerRecheck(button, callback));
}
