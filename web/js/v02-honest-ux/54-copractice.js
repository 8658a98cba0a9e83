// Slot 5: light shared practices at a scale with no debt: confirm one, or propose a lighter one.

// The modes the route accepts for a confirmation.
const CONFIRMABLE_COPRACTICE_MODES = ['light_relay', 'co_presence', 'async_checkin', 'pause_without_debt', 'quiet_checkin'];
const SETTLED_PRACTICE_STATUSES = ['ACTIVE', 'CONFIRMED', 'ADOPTED'];

function copracticeMode(item) {
  const mode = firstScalarText(item.scale_mode, item.mode).toLowerCase();
  return mode === 'paused_no_debt' ? 'pause_without_debt' : mode;
}

function isPartnerProposal(item) {
  if (item.pending_subject_decision === true || item.awaiting_subject === true) return true;
  const status = scalarText(item.status).toUpperCase();
  if (status === 'PARTNER_PROPOSED' || status === 'PROPOSED_BY_PARTNER') return true;
  const byPartner = scalarText(item.proposed_by).toLowerCase() === 'partner' || scalarText(item.actor_side).toLowerCase() === 'partner';
  return byPartner && !SETTLED_PRACTICE_STATUSES.includes(status);
}

function copracticeRow(item) {
  const mode = copracticeMode(item);
  const title = firstScalarText(item.title_cn, item.title, item.label_cn) || '一项共同习惯';
  const modeLabel = lookupLabel(COPRACTICE_MODE_LABELS, mode) || COPRACTICE_MODE_LABELS.rescaled;
  let action;
  if (isPartnerProposal(item)) {
    action = pillHtml(formatWithSubject('我提的，等 {name} 回应'), 'muted');
  } else {
    const confirmed = item.partner_confirmed === true;
    action = buttonHtml(confirmed ? '已确认' : '确认这个节奏', {
      'hux-confirm-practice': firstScalarText(item.practice_id, item.copractice_id),
      'hux-mode': CONFIRMABLE_COPRACTICE_MODES.includes(mode) ? mode : 'light_relay',
    }, { disabled: confirmed });
  }
  return rowHtml(title, modeLabel, action);
}

function confirmCopractice(button) {
  return runHonestAction(button, {
    action: 'confirm_rescaled_copractice',
    practice_id: button.dataset.huxConfirmPractice,
    scale_mode: button.dataset.huxMode,
    confirmed: true,
  }, { success: '已确认这项共同节奏', failure: '未能确认这项共同节奏' });
}

function proposeCopractice(button) {
  const form = button.closest('[data-hux-propose-form]');
  const title = cutText(fieldValue(form, 'title'), 80);
  if (!title) {
    toast('请先写下想调整的共同习惯名称');
    return Promise.resolve(false);
  }
  const payload = { action: 'propose_rescaled_copractice', title, scale_mode: fieldValue(form, 'scale_mode') || 'light_relay' };
  const note = cutText(fieldValue(form, 'note_cn'), 160);
  if (note) payload.note_cn = note;
  return runHonestAction(button, payload, { success: '已温和提出这个调整', failure: '未能提交这个提议' });
}

function proposalFormHtml() {
  const modes = PROPOSABLE_COPRACTICE_MODES.map((mode) => [mode, COPRACTICE_MODE_LABELS[mode]]);
  return '<div class="v02-hux-form" data-hux-propose-form="1">'
    + inputHtml('title', '想调轻的共同习惯', 80)
    + selectHtml('scale_mode', modes, 'light_relay')
    + inputHtml('note_cn', '想说的理由（可不填）', 160)
    + buttonHtml('温和提议', { 'hux-action': 'propose-copractice' }) + '</div>';
}

function renderRescaledCopracticeCard(container, doc) {
  const host = resolveElement(container);
  if (!host) return;
  injectStyles();
  const data = honestData(doc);
  const items = firstList(data.rescaled_copractices, data.copractices).filter(isRecord);
  const body = rowsBody(doc, items.map(copracticeRow), {
    offline: '暂未连接共同约定模块，稍后可重试。',
    empty: '还没有轻量的共同习惯，可以在下面温和地提一个。',
  });
  const card = drawCard(host, cardHeadHtml('轻量共在与共同节奏', pillHtml('零亏欠感', 'ok')) + body + proposalFormHtml(), 'copractice');
  onClick(card, '[data-hux-confirm-practice]', confirmCopractice);
  onClick(card, '[data-hux-action="propose-copractice"]', proposeCopractice);
}
