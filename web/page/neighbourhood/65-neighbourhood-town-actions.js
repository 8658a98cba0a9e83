// ---- the v0.3 strip's controls: care, stipends and gifts (and taking them back), outside facts
// and delivery receipts, quiet hours, presence and contact, dishes and the pantry. Each posts its
// op with its button disabled; a request that fails outright (a 400 or 403 refusal of the route,
// no answer) ends without a word; an accepted op clears its inputs, reloads the strip and says
// so; a refused one shows its reason ----

const V03W_PROACTIVE_ROUTE = '/api/v07/proactive';
const V03W_CUSTOM_PANTRY = 'custom';
const V03W_CUSTOM_ID_CHARS = 24;

// Toasts after an answer to a contact the companion proposed, by decision.
const V03W_CONTACT_ANSWERED = {
  ACCEPT: (p) => '已自然接住' + p + '的靠近',
  GENTLE_SHIFT: () => '已轻轻换个舒服自在的姿势',
};

// The reply of a 2xx answer (one that is no object counts as a refusal), or null for a request
// that failed outright.
async function postV03World(route, body) {
  try {
    const reply = await jpost(route, body);
    return isRecord(reply) ? reply : { ok: false };
  } catch (_) {
    return null;
  }
}

// Runs work with the button disabled, and enables it again afterwards.
async function v03wBusy(button, work) {
  if (button) button.disabled = true;
  try {
    await work();
  } finally {
    if (button) button.disabled = false;
  }
}

// Posts action.body; a refusal posts action.second instead when there is one. Accepted: the
// inputs of action.clear are emptied, the strip reloads, action.after runs and action.done()
// is toasted. Refused: the strip reloads when action.reloadAlways, and the reason (the code
// first with action.codeFirst) is toasted with action.fallback, unless that is null.
function runV03WorldAction(button, action) {
  return v03wBusy(button, async () => {
    let reply = await postV03World(action.route, action.body);
    if (reply && reply.ok !== true && action.second) reply = await postV03World(action.route, action.second);
    if (!reply) return;
    const accepted = reply.ok === true;
    if (accepted) clearFields(action.clear);
    if (accepted || action.reloadAlways) await readV03World(false);
    if (accepted) {
      if (action.after) action.after();
      showToast(action.done(), 'ok');
    } else if (action.fallback !== null) {
      const reason = action.codeFirst ? reply.reason_code || reply.reason : reply.reason;
      showToast(fmtBackendReason(typeof reason === 'string' ? reason : '', action.fallback));
    }
  });
}

// ---- drawer A ----

function v03wCareAction(kind) {
  return {
    route: V03W_ECOLOGY_ROUTE,
    body: { op: 'offer_sick_care', care_kind: kind, note: fieldText('v03SickCareNote') },
    clear: ['v03SickCareNote'],
    done: () => '已把' + (v03wLookup(V03_CARE_CN, kind) || '照料') + '轻轻放到床边',
    fallback: '暂时无法送出照料',
  };
}

function v03wStipendAction() {
  const cents = parseInt(fieldText('v03StipendCents'), 10);
  return {
    route: V03W_ECOLOGY_ROUTE,
    body: {
      op: 'offer_stipend',
      amount_cents: Number.isFinite(cents) ? cents : 3000,
      note: fieldText('v03StipendNote'),
      operation_key: 'ui-stipend-' + Date.now(),
    },
    clear: ['v03StipendNote'],
    done: () => '已放入零花资助托管箱（由' + v03wPron() + '自主决定收支，跟感情好坏分开算）',
    fallback: '资助托管未成功',
  };
}

// A gift needs its name; without one nothing is sent.
function v03wGiftAction() {
  const label = fieldText('v03ItemGiftLabel');
  if (!label) {
    showToast('先写一下要递过去的小礼物名称吧');
    shake($('v03ItemGiftLabel'));
    return null;
  }
  const body = {
    action: 'offer_item_gift',
    item_label_cn: label,
    item_kind: fieldText('v03ItemGiftKind'),
    target_zone_id: fieldText('v03ItemGiftZone'),
    operation_key: 'ui-gift-' + Date.now(),
  };
  const note = fieldText('v03ItemGiftNote');
  if (note) body.note = note;
  return {
    route: V03W_ECOLOGY_ROUTE,
    body,
    clear: ['v03ItemGiftLabel', 'v03ItemGiftNote'],
    after: () => awaitPage('loadV08LivingTraces', true),
    done: () => '已把「' + label + '」放进 72 小时待收托管，等' + v03wPron() + '自主决定',
    codeFirst: true,
    fallback: '递礼物未完成',
  };
}

function v03wWithdrawStipendAction(id) {
  return {
    route: V03W_ECOLOGY_ROUTE,
    body: { op: 'withdraw_stipend', escrow_id: id, stipend_id: id },
    done: () => '已温和撤回待领资助托管，零心理负担',
    fallback: '撤回资助托管未完成',
  };
}

function v03wWithdrawGiftAction(id) {
  return {
    route: V03W_ECOLOGY_ROUTE,
    body: { action: 'withdraw_item_gift', gift_id: id, operation_key: 'ui-gift-wd-' + Date.now() },
    done: () => '已主动撤回这件待收小礼物',
    codeFirst: true,
    fallback: '撤回礼物未完成',
  };
}

// ---- drawer B ----

function v03wPresenceAction(presence) {
  return {
    route: V03W_EMBODIED_ROUTE,
    body: { op: 'set_partner_presence', presence },
    done: () => '已切到：' + (v03wLookup(V03_PRESENCE_CN, presence) || '同屋日常'),
    fallback: '切换位置未成功',
  };
}

function v03wContactAction(kind) {
  return {
    route: V03W_EMBODIED_ROUTE,
    body: { op: 'propose_contact', contact_kind: kind },
    done: () => '已自然发起：' + v03wContactLabel(kind),
    fallback: '当前双手正忙或暂不方便靠近',
  };
}

// An answer to a contact the companion proposed; a refused DECLINE releases the contact instead.
function v03wAnswerAction(value) {
  const decision = String(value || '').trim().toUpperCase() || 'ACCEPT';
  const answered = V03W_CONTACT_ANSWERED[decision];
  return {
    route: V03W_EMBODIED_ROUTE,
    body: { op: 'respond_contact', decision, actor: 'partner' },
    second: decision === 'DECLINE' ? { op: 'release_contact' } : null,
    reloadAlways: true,
    done: () => (answered ? answered(v03wPron()) : '已温和说先不了，自在留白零负担'),
    fallback: '回应靠近未完成',
  };
}

// A custom ingredient's id: "ing_" and the first 24 characters of its title, URI-encoded
// without the percent signs, lower-cased.
function v03wCustomIngredientId(title) {
  return 'ing_' + encodeURIComponent(Array.from(title).slice(0, V03W_CUSTOM_ID_CHARS).join('')).replace(/%/g, '').toLowerCase();
}

// Restocks a preset (id|title) or, with the custom preset, the ingredient the user named.
function v03wRestockAction() {
  const [presetId, presetTitle] = fieldText('v03PantryPreset').split('|').map((part) => part.trim());
  const custom = fieldText('v03PantryCustomTitle');
  if (presetId === V03W_CUSTOM_PANTRY && !custom) {
    showToast('请填写要添置的食材名称');
    shake($('v03PantryCustomTitle'));
    return null;
  }
  const title = custom || presetTitle || '家常食材';
  const parsed = parseInt(fieldText('v03PantryUnits'), 10);
  const units = Number.isFinite(parsed) ? parsed : 2;
  return {
    route: V03W_EMBODIED_ROUTE,
    body: {
      op: 'restock_pantry',
      ingredient_id: presetId === V03W_CUSTOM_PANTRY ? v03wCustomIngredientId(custom) : presetId || 'egg',
      units,
      title,
    },
    clear: ['v03PantryCustomTitle'],
    done: () => '已往厨房食材柜添入 ' + title + ' ×' + units,
    fallback: '添置食材未成功',
  };
}

const V03W_BUTTON_ACTIONS = {
  btnV03OfferStipend: v03wStipendAction,
  btnV03OfferItemGift: v03wGiftAction,
  btnV03RestockPantry: v03wRestockAction,
  btnV03ReleaseContact: () => ({
    route: V03W_EMBODIED_ROUTE,
    body: { op: 'release_contact' },
    done: () => '已自然松开手退回自在距离，零关系负担',
    fallback: '松开操作未同步',
  }),
  btnV03WashDishes: () => ({
    route: V03W_EMBODIED_ROUTE,
    body: { op: 'wash_dishes', actor: 'partner' },
    reloadAlways: true,
    done: () => '已顺手把水槽里的碗碟洗干净沥好啦',
    fallback: '当前水槽里没有待洗的碗碟',
  }),
  btnV03PushExternalFact: v03wFactAction,
};

// ---- drawer C ----

// An outside fact needs its sentence; without one nothing is sent.
function v03wFactAction() {
  const summary = fieldText('v03FactSummary');
  if (!summary) {
    showToast('先写一句要同步的天气、节气或日程吧');
    return null;
  }
  const category = fieldText('v03FactCategory');
  return {
    route: V03W_ECOLOGY_ROUTE,
    body: { op: 'push_external_fact', category, summary },
    clear: ['v03FactSummary'],
    done: () => prefixOnce('已把今日', v03wLookup(V03_FACT_CAT_CN, category) || '现实线索') + '温和带给' + v03wPron(),
    fallback: '同步未成功',
  };
}

function v03wAckAction(id) {
  return {
    route: V03W_ECOLOGY_ROUTE,
    body: { op: 'ack_outbound_read', outbound_id: id },
    done: () => '已确认收到带话，未读计数已清空',
    fallback: null,
  };
}

// Saves the quiet hours and the daily limit with the day service. When its answer is missing or
// a refusal, the times go to the desktop's own reminder settings instead, whose acceptance then
// counts. The user's inputs stay as they are after a refusal.
function saveV03Quota(button) {
  const start = fieldText('v03QuietStart') ? clockText(fieldText('v03QuietStart')) : '23:30';
  const end = fieldText('v03QuietEnd') ? clockText(fieldText('v03QuietEnd')) : '07:30';
  if (!start || !end) {
    showToast('请按 24 小时制填写免打扰时间，例如 23:30');
    return Promise.resolve();
  }
  const parsed = parseInt(fieldText('v03DailyOutboundLimit'), 10);
  const limit = Number.isFinite(parsed) ? parsed : 3;
  return v03wBusy(button, async () => {
    let reply = await postV03World(V03W_ECOLOGY_ROUTE, {
      op: 'configure_outbound_quota', quiet_hours_start: start, quiet_hours_end: end, daily_max_messages: limit, daily_limit: limit,
    });
    if (!reply || reply.ok !== true) {
      const local = await postV03World(V03W_PROACTIVE_ROUTE, { quiet_start: start, quiet_end: end });
      if (!local) return;
      if (local.ok === true || !reply) reply = local;
    }
    if (reply.ok === true) _v03QuotaDirty = false;
    await readV03World(false);
    if (reply.ok === true) showToast('已保存免打扰（' + start + '～' + end + '）与每日最多 ' + limit + ' 条上限', 'ok');
    else showToast(fmtBackendReason(typeof reply.reason === 'string' ? reply.reason : '', '保存免打扰设置未完成'));
  });
}

// ---- dispatch ----

// The action of a button of the drawers, or null (also for a form that is not ready to send).
function v03wActionOf(button) {
  const data = button.dataset;
  if (V03W_BUTTON_ACTIONS[button.id]) return V03W_BUTTON_ACTIONS[button.id]();
  if (data.v03Care) return v03wCareAction(data.v03Care);
  if (data.v03WithdrawStipend) return v03wWithdrawStipendAction(data.v03WithdrawStipend);
  if (data.v03WithdrawGift) return v03wWithdrawGiftAction(data.v03WithdrawGift);
  if (data.v03Ack) return v03wAckAction(data.v03Ack);
  if (data.v03Presence) return v03wPresenceAction(data.v03Presence);
  if (data.v03RespContact !== undefined) return v03wAnswerAction(data.v03RespContact);
  if (data.v03Contact) return v03wContactAction(data.v03Contact);
  return null;
}

function onV03WorldClick(e) {
  routeStripClick(e, 'homeV03WorldStrip', {
    drawers: Object.values(V03W_DRAWERS),
    tileAttr: 'v03w-tile',
    closeAttr: 'v03w-close',
    onTile: (tile) => toggleV03WorldDrawer(V03W_DRAWERS[tile.id], e),
    onButton: (button) => {
      if (button.id === 'btnV03SaveOutboundQuota') {
        saveV03Quota(button);
        return;
      }
      const action = v03wActionOf(button);
      if (action) runV03WorldAction(button, action);
    },
  });
}
