// ---- the v0.3 strip's tile and drawer B: where the user is in the companion's home, its two
// hands, the contact between the two (with the bar that answers a contact it proposed), and its
// kitchen: pantry, cooked dishes and the sink ----

const V03W_FREE_HAND = ['free', 'empty', 'idle'];
const V03W_COMPANION_SIDE = ['subject', 'character'];
const V03W_DISHES_SHOWN = 4;

// The word the page's presence buttons use for a reported presence.
function v03wPresenceWord(contact) {
  const word = v03wText(contact, ['partner_presence']).toLowerCase() || 'absent';
  return V03W_PRESENCE_SENT_AS[word] || word;
}

function v03wContactLabel(kind) {
  return v03wLabel(V03_CONTACT_CN, kind, '轻轻的接触');
}

// What one hand holds, or 空闲. An id or state the page has no words for reads 拿着东西.
function v03wHand(slot) {
  if (typeof slot === 'string') {
    const text = slot.trim();
    if (!text || V03W_FREE_HAND.includes(text.toLowerCase())) return '空闲';
    return v03wLookup(V03_CONTACT_CN, text) || (v03wCodeLike(text) ? '拿着东西' : text);
  }
  if (!isRecord(slot)) return '空闲';
  if (V03W_FREE_HAND.includes(v03wText(slot, ['state', 'status']).toLowerCase())) return '空闲';
  const named = v03wText(slot, ['label', 'holding', 'item']);
  if (named && !v03wCodeLike(named)) return named;
  return v03wLookup(V03_CONTACT_CN, v03wText(slot, ['contact_kind'])) || '拿着东西';
}

// The contact now: { active } with its kind, or { pending, bySubject } for a proposal, or {}.
function v03wContact(contact) {
  const active = contact.active_contact;
  const activeKind = typeof active === 'string' ? active.trim() : v03wText(active, ['contact_kind', 'kind']);
  if (activeKind && activeKind.toLowerCase() !== 'none') return { active: activeKind };
  const proposal = contact.pending_proposal;
  if (!isRecord(proposal)) return {};
  const pending = v03wText(proposal, ['contact_kind', 'kind']);
  if (!pending || pending.toLowerCase() === 'none') return {};
  const initiator = v03wText(contact, ['pending_initiator']) || v03wText(proposal, ['proposed_by', 'initiator', 'actor']);
  return { pending, bySubject: V03W_COMPANION_SIDE.includes(initiator.toLowerCase()) };
}

function v03wActivity(word) {
  return v03wLabel(V03_ACTIVITY_CN, word, '手头日常事');
}

function v03wEmbodiedView(embodied) {
  const kitchen = memberRecord(embodied, 'kitchen');
  const contact = memberRecord(embodied, 'embodied_contact');
  const hands = memberRecord(contact, 'hand_slots');
  const pantry = v03wObjects(kitchen.pantry_items);
  const presence = v03wPresenceWord(contact);
  return {
    pantry,
    stocked: pantry.filter((item) => (v03wNumber(item, ['units', 'quantity']) || 0) > 0),
    dishes: v03wObjects(kitchen.cooked_dishes),
    sink: v03wNumber(kitchen, ['sink_dishes', 'unwashed_dishes', 'dirty_dishes']) || 0,
    presence,
    presenceLabel: v03wLabel(V03_PRESENCE_CN, presence, '同屋日常'),
    left: v03wHand(hands.left_hand != null ? hands.left_hand : hands.left),
    right: v03wHand(hands.right_hand != null ? hands.right_hand : hands.right),
    contact: v03wContact(contact),
    activity: v03wActivity(v03wText(contact, ['subject_foreground_activity'])),
    posture: v03wActivity(v03wText(contact, ['posture'])),
  };
}

function v03wContactStatus(contact) {
  const p = v03wPron();
  if (contact.active) return v03wContactLabel(contact.active);
  if (!contact.pending) return V03_CONTACT_CN.none;
  const label = v03wContactLabel(contact.pending);
  return contact.bySubject ? p + '主动靠近：' + label + '（等你回应）' : '已伸手示意：' + label + '（等' + p + '回应）';
}

function renderV03EmbodiedTile(view) {
  const { contact } = view;
  let touch = '';
  if (contact.active) touch = ' · ' + v03wContactLabel(contact.active);
  else if (contact.pending) {
    const label = v03wContactLabel(contact.pending);
    touch = ' · ' + (contact.bySubject ? v03wPron() + '想' + label : '已伸手示意：' + label);
  }
  setText('homeV03EmbodiedMain', view.presenceLabel + touch);
  setText('homeV03EmbodiedSub', '有存货食材 ' + view.stocked.length + ' 种 / 热菜 ' + view.dishes.length + ' 道 · 左手:'
    + view.left + ' 右手:' + view.right);
}

// The bar that answers a contact the companion proposed; hidden otherwise.
function renderV03ContactPrompt(contact) {
  const bar = $('v03SubjectContactPromptBar');
  const line = $('v03SubjectContactPromptText');
  const asked = !!(contact.pending && contact.bySubject);
  if (bar) bar.hidden = !asked;
  if (!asked || !line) return;
  // the line now names the contact: the identity's template must not write over it
  line.setAttribute('data-loaded', '1');
  setText(line, v03wPron() + '轻轻靠近想「' + v03wContactLabel(contact.pending) + '」，看你这会儿想怎么回应：');
}

// The presence button of where the user is, and the contact buttons of the active (pri) and
// the pending (active) contact.
function markV03EmbodiedButtons(view) {
  for (const button of document.querySelectorAll('#homeV03EmbodiedDrawer [data-v03-presence]')) {
    button.classList.toggle('pri', !!view && button.dataset.v03Presence === view.presence);
  }
  const contact = view ? view.contact : {};
  for (const button of document.querySelectorAll('#homeV03EmbodiedDrawer [data-v03-contact]')) {
    const kind = button.dataset.v03Contact;
    button.classList.toggle('pri', !!contact.active && contact.active.toLowerCase() === kind);
    button.classList.toggle('active', !!contact.pending && contact.pending.toLowerCase() === kind);
  }
}

function v03wPantryName(item) {
  const name = v03wText(item, ['label', 'title', 'name']);
  if (name) return name;
  const id = v03wText(item, ['ingredient_id']);
  return id && !v03wCodeLike(id) ? id : '食材';
}

function v03wDishTemperature(dish, spoiled) {
  if (spoiled) return V03_TEMP_CN.spoiled;
  return v03wLabel(V03_TEMP_CN, v03wText(dish, ['temperature_band', 'temperature', 'thermal_state']), V03_TEMP_CN.unknown);
}

function v03wDishRow(dish) {
  const band = v03wText(dish, ['temperature_band', 'temperature', 'thermal_state']).toLowerCase();
  const spoiled = dish.spoiled === true || band === 'spoiled';
  const left = v03wNumber(dish, ['portions_remaining', 'servings']);
  const dishId = v03wText(dish, ['dish_id']);
  const title = v03wText(dish, ['title', 'label']) || (dishId && !v03wCodeLike(dishId) ? dishId : '家常小菜');
  const details = [
    left !== null ? '余 ' + left + ' 份' : '',
    v03wDishTemperature(dish, spoiled),
    dish.needs_reheat === true && !spoiled ? '需先热透' : '',
  ].filter(Boolean);
  return v03wRow('', '', ['家常热菜：' + title + (details.length ? '（' + details.join(' · ') + '）' : '')]);
}

function v03wKitchenRows(view) {
  const rows = [];
  if (view.stocked.length) {
    const stock = view.stocked.map((item) => v03wPantryName(item) + ' ×' + v03wNumber(item, ['units', 'quantity'])
      + (v03wText(item, ['unit_name']) || '份'));
    rows.push(v03wRow('', v03wTag('用一份少一份'), ['厨房食材柜：' + stock.join(' · ')]));
  } else {
    rows.push(v03wMutedRow('食材柜眼下还没有现成余量（共登记 ' + view.pantry.length + ' 种家常分类），可以在上方挑几样鸡蛋果蔬添进去。'));
  }
  if (view.sink > 0) rows.push(v03wRow('', '', ['厨房水槽里还留着 ' + view.sink + ' 只用过的碗碟（可点上方「顺手洗掉水槽碗碟」清清爽爽收好）。']));
  rows.push(...v03wLatest(view.dishes, V03W_DISHES_SHOWN).map(v03wDishRow));
  return rows.join('');
}

function renderV03EmbodiedOffline() {
  setText('homeV03EmbodiedMain', '厨房烟火日常 · 自在共在');
  setText('homeV03EmbodiedSub', '日常服务就绪后同步食材柜与双手接触');
  setText('v03EmbodiedStatusLine', '日常后台未连接或尚未启用具身共处模块 · 接触随时可松开');
  renderV03ContactPrompt({});
  markV03EmbodiedButtons(null);
  setHTML('v03KitchenList', v03wMutedRow('日常后台连接后展示厨房现存食材份数与刚出锅的家常菜。'));
}

// Draws tile and drawer B from the embodied view, or their placeholders without one.
function renderV03Embodied(embodied) {
  if (!embodied) {
    renderV03EmbodiedOffline();
    return;
  }
  const view = v03wEmbodiedView(embodied);
  renderV03EmbodiedTile(view);
  const doing = view.activity ? ' · 手头事：' + view.activity : view.posture ? ' · 姿态：' + view.posture : '';
  setText('v03EmbodiedStatusLine', '当前位置：' + view.presenceLabel + doing + ' · 左手：' + view.left + ' / 右手：' + view.right
    + ' · 接触状态：' + v03wContactStatus(view.contact));
  renderV03ContactPrompt(view.contact);
  markV03EmbodiedButtons(view);
  setHTML('v03KitchenList', v03wKitchenRows(view));
}
