// Slot 4: "forget what I just said" requests waiting for their scope. The conversation text itself
// is never shown.

const PENDING_FORGET_STATUS = 'HOLD_PENDING_SCOPE_CLARIFICATION';

function forgetStatus(item) {
  return (scalarText(item.status) || PENDING_FORGET_STATUS).toUpperCase();
}

function forgetCaseRow(item) {
  const status = forgetStatus(item);
  const label = lookupLabel(FORGET_STATUS_LABELS, status) || '等待确认范围（已屏蔽原文）';
  const when = scalarText(item.created_at) ? '记于 ' + formatSyncTime(item.created_at) : '';
  if (status !== PENDING_FORGET_STATUS || !scalarText(item.case_id)) return rowHtml(label, when);
  const form = '<span class="v02-hux-form" data-hux-case-form="' + esc(scalarText(item.case_id)) + '">'
    + selectHtml('scope_choice', FORGET_SCOPE_OPTIONS, FORGET_SCOPE_OPTIONS[0][0])
    + buttonHtml('确认范围', { 'hux-clarify-case': scalarText(item.case_id) }) + '</span>';
  return rowHtml(label, when, form);
}

function clarifyForgetScope(button) {
  const form = button.closest('[data-hux-case-form]');
  const scope = form ? fieldValue(form, 'scope_choice') : '';
  const payload = { action: 'clarify_forget_scope', case_id: button.dataset.huxClarifyCase, scope_choice: scope };
  if (scope === 'time_window') payload.window_minutes = 30;
  return runHonestAction(button, payload, { success: '已确认要忘掉的范围', failure: '未能确认遗忘范围' });
}

function requestForgetHold(button) {
  return runHonestAction(button, { action: 'request_forget_scope_hold', scope_hint: 'recent_turn' },
    { success: '已先暂停刚才那段', failure: '未能暂停刚才那段' });
}

function renderForgetScopeSelector(container, doc) {
  const host = resolveElement(container);
  if (!host) return;
  injectStyles();
  const data = honestData(doc);
  const cases = firstList(data.forget_cases, data.pending_forget_holds).filter(isRecord);
  const body = rowsBody(doc, cases.map(forgetCaseRow), {
    offline: '暂未连接记忆边界模块，稍后可重试。',
    empty: '没有等待确认的遗忘请求。想忘掉刚才说的话，可以先点“先暂停刚才那段”。',
  });
  const holdButton = buttonHtml('先暂停刚才那段', { 'hux-action': 'forget-hold' }, { ghost: true });
  const card = drawCard(host, cardHeadHtml('“忘掉刚才那段”范围澄清', holdButton)
    + '<div class="v02-hux-note">只显示请求的状态，不显示对话原文。</div>' + body, 'forget');
  onClick(card, '[data-hux-clarify-case]', clarifyForgetScope);
  onClick(card, '[data-hux-action="forget-hold"]', requestForgetHold);
}
