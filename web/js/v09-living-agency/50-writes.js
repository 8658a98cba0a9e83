// The writes of the strip, one at a time (a click while one runs is ignored): the page's own
// check first (its message, nothing sent), then the post; a refused write keeps what was typed
// and tells why, a successful one clears it, takes the reply's document and tells the notice.

const AGENCY_FAILURE = '操作未能完成';
const WORLD_FAILURE = '街角操作未能完成';
const RESERVATION_HOURS = 12;

function notify(message, kind) {
  if (typeof showToast === 'function') showToast(message, kind);
}

const chars = (text) => Array.from(text).length;

async function runWrite(route, action, prefix, fields, success, clear) {
  if (state.busy) return null;
  state.busy = action;
  renderStrip();
  const reply = await postReply(route, Object.assign({ action }, fields, { operation_key: operationKey(prefix) }));
  state.busy = '';
  if (reply.ok !== true) {
    renderStrip();
    notify(failureMessage(reply, route === AGENCY_ROUTE ? AGENCY_FAILURE : WORLD_FAILURE));
    return reply;
  }
  clear();
  applyWriteReply(route, reply);
  notify(success, 'ok');
  return reply;
}

// Runs a write unless the page's check fails, which only tells its message.
function checkedWrite(problem, write) {
  if (state.busy) return;
  if (problem) {
    notify(problem);
    return;
  }
  write();
}

function closeForm(form) {
  if (state.openForm === form) state.openForm = '';
}

const OPTION_KEYS = ['choice.opt1', 'choice.opt2', 'choice.opt3', 'choice.opt4'];

function openBlindChoice() {
  const topic = typedText('choice.topic');
  const labels = OPTION_KEYS.map(typedText).filter(Boolean);
  const problem = chars(topic) < 2 ? '请先写个至少 2 个字的题目' : labels.length < 2 ? '请至少填写 2 个选项' : '';
  checkedWrite(problem, () => {
    const fields = { topic_cn: topic, options: labels.map((label, i) => ({ option_id: 'opt_' + (i + 1), label_cn: label })) };
    const prompt = typedText('choice.prompt');
    if (prompt) fields.prompt_cn = prompt;
    runWrite(AGENCY_ROUTE, 'open_blind_choice', 'bc', fields, '已发起双边盲选，双方各自落笔后同时揭晓。', () => {
      clearTyped('choice.topic', 'choice.prompt', ...OPTION_KEYS);
      closeForm('new_choice');
    });
  });
}

function submitBlindChoice(choiceId) {
  const picked = state.picked[choiceId] || '';
  checkedWrite(picked ? '' : '请先点选一个选项再提交', () => {
    const fields = { choice_id: choiceId, selected_choice_id: picked };
    const reason = typedText('reason:' + choiceId);
    if (reason) fields.partner_reason_cn = reason;
    runWrite(AGENCY_ROUTE, 'partner_submit_blind_choice', 'bs', fields, '已交出你的选择。', () => {
      clearTyped('reason:' + choiceId);
      delete state.picked[choiceId];
    });
  });
}

function discussBlindChoice(choiceId) {
  const message = typedText('discuss:' + choiceId);
  checkedWrite(chars(message) < 2 ? '请写一句至少 2 个字的讨论内容' : '', () => {
    runWrite(AGENCY_ROUTE, 'partner_discuss_blind_choice', 'bd', { choice_id: choiceId, message_cn: message },
      '已把你的补充放进两边讨论里。', () => clearTyped('discuss:' + choiceId));
  });
}

function registerTopic() {
  const topic = typedText('topic.name');
  checkedWrite(chars(topic) < 2 ? '请写一个至少 2 个字的话题名称' : '', () => {
    const fields = { topic_cn: topic };
    const question = typedText('topic.question');
    if (question) fields.prompt_cn = question;
    runWrite(AGENCY_ROUTE, 'register_unformed_topic', 'tp', fields, '已登记留白话题，等经历慢慢长出真实主见。', () => {
      clearTyped('topic.name', 'topic.question');
      closeForm('new_topic');
    });
  });
}

function persuadeStance(stanceId) {
  const argument = typedText('argue:' + stanceId);
  checkedWrite(chars(argument) < 2 ? '请写一句具体的理由或事实再商量' : '', () => {
    runWrite(AGENCY_ROUTE, 'partner_persuade_stance', 'ps', { stance_id: stanceId, partner_argument_cn: argument },
      '已温和递出你的理由，不强迫立刻改口。', () => clearTyped('argue:' + stanceId));
  });
}

function reserveShownItem(index) {
  const item = state.shownItems[index];
  if (!isRecord(item) || state.busy) return;
  const title = textOf(item) || '街角上新小物';
  const fields = { venue_id: firstString(item, ['store_id', 'venue_id']) || 'cafe', title_cn: title, arrival_in_hours: RESERVATION_HOURS };
  const itemId = stringText(item.item_id);
  if (itemId) fields.item_id = itemId;
  runWrite(WORLD_ROUTE, 'place_partner_reservation', 'rs', fields, '已请店家帮忙留一份「' + title + '」。', () => {});
}

function reserveCustom() {
  const title = typedText('reserve.title');
  checkedWrite(title ? '' : '请写下想请店家留存的书名或物品', () => {
    const fields = { venue_id: typedValue('reserve.venue'), title_cn: title, arrival_in_hours: RESERVATION_HOURS };
    runWrite(WORLD_ROUTE, 'place_partner_reservation', 'rs', fields, '已请店家记下留货：「' + title + '」。', () => {
      clearTyped('reserve.title');
      closeForm('custom_reserve');
    });
  });
}

// The start of an appointment from its preset: in 2 or 6 hours, or tomorrow at 10:00 or 15:00
// on the town's clock.
function presetStart(preset, now) {
  const at = new Date(now.getTime());
  at.setMilliseconds(0);
  if (preset === 'plus_6h') return new Date(at.getTime() + 6 * 3600000);
  if (preset === 'tomorrow_10' || preset === 'tomorrow_15') {
    const today = townParts(at.getTime());
    const wall = Date.UTC(today.year, today.month - 1, today.day + 1, preset === 'tomorrow_10' ? 10 : 15, 0, 0);
    return new Date(wall - today.offset * 60000);
  }
  return new Date(at.getTime() + 2 * 3600000);
}

function proposeAppointment() {
  const title = typedText('appt.title');
  checkedWrite(title ? '' : '请写下这次碰面或计划的主题', () => {
    const fields = {
      venue_id: typedValue('appt.venue'),
      title_cn: title,
      window_start_at: localIsoTime(presetStart(typedValue('appt.preset'), new Date())),
      weather_sensitive: typedValue('appt.weather') === true,
    };
    runWrite(WORLD_ROUTE, 'propose_shared_appointment', 'ap', fields, '已记下共同约定：「' + title + '」。', () => {
      clearTyped('appt.title');
      closeForm('new_appointment');
    });
  });
}
