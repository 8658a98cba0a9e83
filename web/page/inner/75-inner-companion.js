// ---- the companion strip of the home page: its moods, quarrels, saved-up notes and small
// favours (/api/v07/emotional-tension), the shared desk with copresence, dishes, containers and
// stances (/api/v07/stance-containment), and the adult-intimacy tile (/api/v07/adult-intimacy,
// whose drawer and controls are the adult drawer's) ----

const V03_TENSION_ROUTE = '/api/v07/emotional-tension';
const V03_DESK_ROUTE = '/api/v07/stance-containment';
const V03_INTIMACY_ROUTE = '/api/v07/adult-intimacy';
// tile -> the drawer it opens; at most one of the three drawers is open
const V03_COMPANION_DRAWERS = {
  homeEmotionTensionTile: 'homeEmotionTensionDrawer',
  homeStanceDeskTile: 'homeStanceDeskDrawer',
  homeAdultIntimacyTile: 'homeAdultIntimacyDrawer',
};
const V03_CONTAINERS_SHOWN = 6;
const V03_STANCES_SHOWN = 3;
const V03_TITLE_CHARS = 36;
const V03_DECLARED_MINUTES = 45;

const V03_COPRES_CN = {
  off: '各自自在做事',
  quiet_parallel: '安静并排做事',
  focused_do_not_disturb: '专注勿扰中',
  break_chat: '桌边歇口气闲聊',
};

const V03_RUPTURE_STATUS_CN = { OPEN: '待温和修复', IN_REPAIR: '修复沟通中', RESOLVED: '已翻篇和解' };

const V03_FAVOR_CN = {
  look_once: '顺手帮看一眼',
  pass_item: '顺手递件小东西',
  check_weather: '帮忙瞄一眼窗外天气',
  remind_later: '待会儿顺嘴提醒一声',
  carry_corner: '搭把手抬一下边角',
  small_errand: '顺路带个小物件',
};

// The intimacy tiers; the adult drawer reads them too.
const V03_INTIMACY_TIER_CN = {
  NONE: '日常纯伴侣模式',
  FADE_OUT: '留白淡出',
  SUGGESTIVE: '含蓄升温',
  EXPLICIT: '直白成年表达',
};

const V03_STANCE_FACET_CN = {
  appearance: '呈现观感',
  content: '内容内核',
  method_fit: '做法契合度',
  pacing: '节奏呼吸',
  tone: '语气调性',
  structure: '整体结构',
  practicality: '日常实用度',
};

const V03_OPEN_STATE_CN = { open_top: '敞口', open: '已打开', closed: '盖着', locked: '上锁' };

// The answers to a favour: [button, toast after it was taken].
const V03_FAVOR_DECISIONS = {
  ACCEPT: ['搭把手', '已顺手帮上忙啦'],
  LATER: ['稍后再说', '已温和说声稍后再看，不催也不记账'],
  DECLINE: ['这会儿没空', '已温和说明没空，轻松翻篇'],
};

// The adult drawer's state: the last intimacy view (the talk page reads its
// scene_permit.active_permit) and whether its boundary form was edited.
let _v03IntimacyLatest = null;
let _v03IntimacyDirty = false;
// A later load supersedes an earlier one still running.
const v03CompanionLoads = newestLoads();

// ---- the tension tile and drawer ----

function v03TensionView(tension) {
  const schedule = memberRecord(tension, 'schedule');
  const quarrel = memberRecord(tension, 'quarrel');
  const ruptures = innerObjects(quarrel.ruptures);
  const favor = memberRecord(memberRecord(tension, 'asking_partner'), 'open_favor');
  return {
    availability: adaptPronounText(firstString(schedule, ['availability_summary'])) || pron() + '在，目前有空',
    lowMood: memberRecord(tension, 'low_mood').in_low_mood_spell === true,
    inSpace: quarrel.in_space === true,
    open: ruptures.filter((r) => ['OPEN', 'IN_REPAIR'].includes(firstString(r, ['status']).toUpperCase())),
    notes: innerObjects(memberRecord(tension, 'missing_partner').surfaced_notes),
    favor: firstString(favor, ['favor_id']) ? favor : null,
  };
}

function v03FavorText(favor) {
  return firstString(favor, ['summary']) || innerLabel(V03_FAVOR_CN, firstString(favor, ['favor_kind', 'kind']), '一件顺手小忙');
}

function renderV03TensionTile(view) {
  const note = view.lowMood ? '有点低落，想安静待会儿' : view.inSpace ? '想自己静一静' : view.favor ? '想请你搭把手' : '';
  setText('v03TensionMain', view.availability + (note ? ' · ' + note : ''));
  setText('v03TensionSub', view.open.length ? '有 ' + view.open.length + ' 件小别扭在慢慢修复'
    : view.notes.length ? '攒了 ' + view.notes.length + ' 件想跟你说的事' : '心情平稳 · 没有攒着的别扭');
}

function v03MoodRows(view) {
  const rows = [];
  if (view.lowMood) {
    rows.push(innerRow('<b>' + esc(pron() + '这会儿有点低落') + '</b>', ['不用找原因，也不用催着好起来'],
      buttonMarkup('安静陪坐一会儿', { 'v03-comfort': '1' })));
  }
  if (view.inSpace) rows.push(innerRow('<b>' + esc(pron() + '想自己静一静') + '</b>', ['给一点空间，等' + pron() + '准备好再聊']));
  for (const rupture of view.open) {
    const id = firstString(rupture, ['rupture_id']);
    rows.push(innerRow('<b>' + esc(firstString(rupture, ['description']) || id) + '</b>'
      + innerTag(innerLabel(V03_RUPTURE_STATUS_CN, firstString(rupture, ['status']), '待温和修复'), 'warn'),
    ['真正翻篇要靠之后的实际行动'], id ? buttonMarkup('先诚恳道个歉', { 'v03-apology': id }) : ''));
  }
  return rows.length ? rows.join('') : innerMutedRow('心情平稳，没有需要修复的小别扭。');
}

function v03FavorRows(view) {
  const rows = view.notes.map((n) => innerRow(innerTag('攒着想说') + '<b>' + esc(firstString(n, ['summary']) || '一件想跟你说的小事') + '</b>', []));
  if (view.favor) {
    const id = firstString(view.favor, ['favor_id']);
    const buttons = Object.entries(V03_FAVOR_DECISIONS)
      .map(([decision, [label]]) => buttonMarkup(label, { 'v03-favor': id, 'v03-decision': decision }, decision === 'ACCEPT' ? 'btn-primary' : 'ghost'))
      .join('');
    rows.push(innerRow(innerTag('想请你搭把手', 'warn') + '<b>' + esc(v03FavorText(view.favor)) + '</b>', ['答应、稍后或没空都可以，不记账'], buttons));
  }
  return rows.length ? rows.join('') : innerMutedRow('没有攒着的话，也没有想请你帮的小忙。');
}

function renderV03Tension(tension) {
  const view = v03TensionView(tension);
  renderV03TensionTile(view);
  setText('v03ScheduleStatusLine', view.availability);
  setHTML('homeEmotionMoodList', v03MoodRows(view));
  setHTML('homeMissingAndFavorList', v03FavorRows(view));
}

function renderV03TensionOffline() {
  setText('v03TensionMain', '心意与情绪待同步');
  setText('v03TensionSub', '日常服务启动后显示心情、小别扭与想请你帮的小忙');
  setText('v03ScheduleStatusLine', '日常服务未启动，暂时读不到' + pron() + '的日程与心情');
  setHTML('homeEmotionMoodList', innerMutedRow('日常服务启动后显示心情与小别扭。'));
  setHTML('homeMissingAndFavorList', innerMutedRow('日常服务启动后显示攒着的话与小忙。'));
}

// ---- the desk tile and drawer ----

function v03DeskView(containment) {
  const table = memberRecord(containment, 'shared_desk_table');
  const copresence = memberRecord(table, 'copresence');
  const mode = firstString(copresence, ['mode']).toLowerCase() || 'off';
  const proposed = firstString(memberRecord(copresence, 'pending_proposal'), ['target_mode', 'mode']).toLowerCase();
  const objects = memberRecord(containment, 'object_containment');
  const dishes = innerObjects(table.table_dishes);
  return {
    mode,
    proposed: mode === 'off' ? proposed : '',
    dishes,
    portions: dishes.reduce((sum, d) => sum + Math.max(0, memberNumber(d, 'portions_remaining') || 0), 0),
    activity: firstString(memberRecord(table, 'primary_activity'), ['label']),
    containers: innerObjects(objects.containers),
    items: innerObjects(objects.items),
    stances: innerObjects(memberRecord(containment, 'stance_revisions').current_stances),
  };
}

function v03ModeLabel(mode) {
  return innerLabel(V03_COPRES_CN, mode, '书桌共处中');
}

function renderV03DeskTile(view) {
  const main = view.proposed ? '待回应邀请：' + v03ModeLabel(view.proposed) : v03ModeLabel(view.mode);
  setText('v03DeskMain', main + (view.dishes.length ? ' · 桌上 ' + view.dishes.length + ' 盘（余 ' + view.portions + ' 份）' : ''));
  setText('v03DeskSub', view.activity || '收纳 ' + view.containers.length + ' 处 · 看法 ' + view.stances.length + ' 条');
  for (const button of document.querySelectorAll('#homeStanceDeskDrawer [data-v03-copresence]')) {
    const active = button.dataset.v03Copresence === view.mode;
    button.classList.toggle('on', active);
    button.setAttribute('aria-pressed', active ? 'true' : 'false');
  }
}

function v03DishRow(dish) {
  const id = firstString(dish, ['dish_id']);
  const left = memberNumber(dish, 'portions_remaining');
  const initial = memberNumber(dish, 'initial_portions');
  const remaining = left !== null && left > 0 ? left : 0;
  const button = !id ? '' : remaining > 0 ? buttonMarkup('尝 1 份', { 'v03-take': id }) : buttonMarkup('收走空盘', { 'v03-clear-dish': id }, 'ghost');
  return innerRow('<b>' + esc(firstString(dish, ['title']) || '一盘点心') + '</b>'
    + innerTag(innerLabel(V03_TEMP_CN, firstString(dish, ['temperature_band']), V03_TEMP_CN.unknown))
    + innerTag('剩 ' + remaining + (initial !== null ? '/' + initial : '') + ' 份'), [], button);
}

// A container's open state; without one, a lidless container is open at the top.
function v03OpenState(container) {
  const state = firstString(container, ['open_state']).toLowerCase();
  if (state) return state;
  return container.has_lid === false ? 'open_top' : 'open';
}

function v03ItemName(item) {
  if (typeof item === 'string') return item.trim();
  return firstString(item, ['label', 'title', 'name']);
}

// What lies in a container: its own list, else the desk's items that name it.
function v03ContainerItems(container, items) {
  for (const key of ['items', 'stored_items', 'contents']) {
    if (Array.isArray(container[key])) return container[key].map(v03ItemName).filter(Boolean);
  }
  const id = firstString(container, ['container_id']);
  return items.filter((item) => id && firstString(item, ['container_id', 'inside_container_id']) === id).map(v03ItemName).filter(Boolean);
}

function v03NestingTag(container, byId) {
  const given = memberNumber(container, 'nesting_depth');
  const depth = given !== null ? given : memberNumber(container, 'depth');
  const parent = byId.get(firstString(container, ['parent_container_id', 'nested_in']));
  if (depth !== null && depth > 0) {
    return innerTag('第 ' + depth + ' 层' + (parent ? ' · 套在「' + (firstString(parent, ['label']) || '收纳盒') + '」里' : ''));
  }
  const children = Array.isArray(container.child_container_ids) ? container.child_container_ids.length : 0;
  return children > 0 ? innerTag('里面套着 ' + children + ' 个小盒') : '';
}

function v03LidButton(id, state) {
  if (state === 'open') return buttonMarkup('合盖', { 'v03-lid': id, 'v03-state': 'closed' }, 'ghost');
  if (state === 'closed') return buttonMarkup('开盖', { 'v03-lid': id, 'v03-state': 'open' }, 'ghost');
  if (state === 'locked') return buttonMarkup('试着开盖', { 'v03-lid': id, 'v03-state': 'open' }, 'ghost');
  return '';
}

function v03ContainerRow(container, view, byId) {
  const id = firstString(container, ['container_id']);
  const state = v03OpenState(container);
  const place = firstString(container, ['place_id']);
  const used = memberNumber(container, 'occupied_slots');
  const capacity = memberNumber(container, 'capacity');
  const seen = fmtV03RoomPlace(container.subject_last_seen_place);
  const stale = container.impression_stale === true
    ? innerTag(pron() + '印象里还在' + (seen || '原处'), 'warn') : '';
  const items = v03ContainerItems(container, view.items);
  const target = place.toLowerCase() === 'bookshelf' ? 'study_desk' : 'bookshelf';
  const buttons = !id ? '' : (container.has_lid === false ? '' : v03LidButton(id, state))
    + buttonMarkup('挪到' + fmtV03RoomPlace(target), { 'v03-move': id, 'v03-to': target }, 'ghost');
  return innerRow('<b>' + esc(firstString(container, ['label']) || '桌面收纳') + '</b>'
    + innerTag(innerLabel(V03_OPEN_STATE_CN, state, '已打开'))
    + (used !== null && capacity !== null ? innerTag('占用 ' + used + '/' + capacity + ' 格') : '')
    + (place ? innerTag(fmtV03RoomPlace(place)) : '') + v03NestingTag(container, byId) + stale,
  [items.length ? '里面：' + items.join('、') : ''], buttons);
}

function v03StanceRow(stance) {
  const facet = firstString(stance, ['facet']).toLowerCase();
  return innerRow(innerTag(innerLabel(V03_STANCE_FACET_CN, facet, '作品感受')) + '<b>' + esc(firstString(stance, ['text']) || '一条看法') + '</b>'
    + (stance.has_prior_revision === true ? innerTag('改过看法', 'ok') : ''), []);
}

function v03ContainerStanceRows(view) {
  const byId = new Map(view.containers.map((c) => [firstString(c, ['container_id']), c]));
  const rows = view.containers.slice(0, V03_CONTAINERS_SHOWN).map((c) => v03ContainerRow(c, view, byId));
  if (!rows.length) rows.push(innerMutedRow('桌面上还没有收纳杯盒。'));
  const stances = view.stances.slice(0, V03_STANCES_SHOWN).map(v03StanceRow);
  rows.push(...(stances.length ? stances : [innerMutedRow(pron() + '还没有分享出来的作品看法。')]));
  return rows.join('');
}

// The containers to put something into; the choice stays while its container is still there.
function fillV03ContainerPick(containers) {
  const pick = $('v03ContainerTargetPick');
  if (!pick) return;
  const previous = pick.value;
  const options = containers.map((c) => [firstString(c, ['container_id']), firstString(c, ['label']) || '桌面收纳']).filter(([id]) => id);
  pick.replaceChildren(...options.map(([id, label]) => {
    const option = document.createElement('option');
    option.value = id;
    option.textContent = label;
    return option;
  }));
  if (options.some(([id]) => id === previous)) pick.value = previous;
}

function renderV03Desk(containment) {
  const view = v03DeskView(containment);
  renderV03DeskTile(view);
  setHTML('homeTableDishesList', view.dishes.length ? view.dishes.map(v03DishRow).join('') : innerMutedRow('桌上暂时空着，可以端点心或茶水上来。'));
  setHTML('homeContainersStanceList', v03ContainerStanceRows(view));
  fillV03ContainerPick(view.containers);
}

function renderV03DeskOffline() {
  setText('v03DeskMain', '书桌共处待同步');
  setText('v03DeskSub', '日常服务启动后显示书桌、点心与收纳');
  setHTML('homeTableDishesList', innerMutedRow('日常服务启动后显示桌上的点心与茶水。'));
  setHTML('homeContainersStanceList', innerMutedRow('日常服务启动后显示桌面收纳与看法。'));
  fillV03ContainerPick([]);
}

// ---- the adult tile ----

function renderV03IntimacyClosed() {
  setText('homeAdultIntimacyMain', '默认关闭 · 双向同意门');
  setText('homeAdultIntimacySub', '日常陪伴完全独立 · 停止词与撤权随时生效');
}

// A supported view is kept for the talk page; the adult drawer draws every reply (an unsupported
// one closes its tile and hides its scene bar).
function renderV03Intimacy(reply, force) {
  const supported = isRecord(reply) && reply.ok === true && reply.supported === true && isRecord(reply.intimacy);
  if (supported) _v03IntimacyLatest = reply.intimacy;
  renderV03IntimacyView(reply, force);
}

// ---- loading ----

// A reply that says the module's view is there: ok, supported and the view object.
function v03Supported(reply, key) {
  return isRecord(reply) && reply.ok === true && reply.supported === true && isRecord(reply[key]);
}

function readV03Companion(force) {
  if (!$('homeV03CompanionStrip')) return Promise.resolve();
  return v03CompanionLoads.run(async (isNewest) => {
    const read = (route) => jget(route).catch(() => null);
    const [tension, desk, intimacy] = await Promise.all([read(V03_TENSION_ROUTE), read(V03_DESK_ROUTE), read(V03_INTIMACY_ROUTE)]);
    if (!isNewest()) return;
    if (v03Supported(tension, 'tension')) renderV03Tension(tension.tension);
    else renderV03TensionOffline();
    if (v03Supported(desk, 'containment')) renderV03Desk(desk.containment);
    else renderV03DeskOffline();
    renderV03Intimacy(intimacy, force);
  });
}

// Reloads the three tiles and their drawers. Unforced, it joins a load that is running.
function loadV07V03Companion(force) {
  return force ? readV03Companion(true) : runDedupLoader('v07-v03-companion', () => readV03Companion(false));
}

// ---- the drawers' controls ----

// Posts one action with its button disabled. A refusal (200, ok false) sends `second` instead
// when there is one; success reloads (a forced reload with force) and toasts done(reply,
// sentSecond); a refusal toasts its reason, else fallback. A request that fails outright ends
// silently. before, when given, runs first with the button already disabled.
async function runV03Action(button, route, body, { second, done, fallback, force, before }) {
  await withButtonBusy(button, async () => {
    if (before) await before();
    let reply = await postInnerOp(route, body);
    let sentSecond = false;
    if (reply && reply.ok !== true && second) {
      reply = await postInnerOp(route, second);
      sentSecond = true;
    }
    if (!reply) return;
    if (reply.ok !== true) {
      showToast(fmtBackendReason(reply.reason, fallback));
      return;
    }
    await readV03Companion(!!force);
    showToast(done(reply, sentSecond), 'ok');
  });
}

function v03Input(id) {
  const el = $(id);
  return el ? String(el.value) : '';
}

// Trimmed and cut to V03_TITLE_CHARS characters.
function v03Title(id) {
  return Array.from(v03Input(id).trim()).slice(0, V03_TITLE_CHARS).join('').trim();
}

const V03_TENSION_BUTTONS = {
  btnV03ThoughtOfYou: () => ({
    body: { op: 'thought_of_you', note: '刚突然想到你' },
    second: { op: 'partner_arrive', partner_urgent: false },
    // after the greeting instead, the toast says what was sent
    done: (_, greeted) => (greeted ? '已跟' + pron() + '打过招呼啦' : '已轻轻告诉' + pron() + '「刚突然想到你」'),
    fallback: '发送轻互动未完成',
  }),
  btnV03PartnerArrive: () => ({
    body: { op: 'partner_arrive', partner_urgent: false },
    done: () => '已跟' + pron() + '打过招呼啦',
    fallback: '操作未完成',
  }),
  btnV03AskWhatsNew: () => ({
    body: { op: 'partner_ask_whats_new' },
    done: () => '已问问' + pron() + '最近有没有留着想说的近况',
    fallback: '操作未完成',
  }),
};

function v03TensionRowAction(button) {
  const data = button.dataset;
  if (data.v03Comfort) {
    return {
      body: { op: 'comfort_low_mood', attempt_kind: 'LEAVE_BE', note: '安静陪坐一会儿，不催好起来' },
      done: () => '已安静陪在旁边，不催' + pron() + '立刻开心起来',
      fallback: '操作未完成',
    };
  }
  if (data.v03Apology) {
    return {
      body: { op: 'attempt_apology_or_gift_repair', rupture_id: data.v03Apology, attempt_kind: 'APOLOGY' },
      done: () => '心意已收到；真正翻篇还要看后续实际行动哦',
      fallback: '回应未完成',
    };
  }
  const decision = data.v03Decision;
  if (!data.v03Favor || !V03_FAVOR_DECISIONS[decision]) return null;
  const body = { op: 'respond_favor', favor_id: data.v03Favor, decision };
  return {
    body,
    second: decision === 'LATER' ? { ...body, decision: 'DEFER' } : null,
    done: () => V03_FAVOR_DECISIONS[decision][1],
    fallback: '回应小忙未完成',
  };
}

function v03CopresenceAction(mode) {
  if (mode === 'exit') {
    return {
      body: { op: 'exit_copresence', note: 'partner_step_away' },
      done: () => '已轻松离开书桌共在，零退出负担',
      fallback: '离开书桌共在未完成',
    };
  }
  const label = v03ModeLabel(mode);
  return {
    body: { op: 'switch_copresence_mode', mode, target_mode: mode, declared_minutes: V03_DECLARED_MINUTES },
    second: { op: 'propose_copresence', target_mode: mode, declared_minutes: V03_DECLARED_MINUTES },
    done: (_, proposed) => (proposed ? '已发出共在邀请：' + label + '（待' + pron() + '回应）' : '已切换书桌状态：' + label),
    fallback: '切换书桌状态未完成',
  };
}

function v03DeskRowAction(button) {
  const data = button.dataset;
  if (data.v03Copresence) return v03CopresenceAction(data.v03Copresence);
  if (data.v03Take) return { body: { op: 'take_portion', dish_id: data.v03Take, portions: 1 }, done: () => '拿了一份尝尝', fallback: '取用未完成' };
  if (data.v03ClearDish) {
    return { body: { op: 'clear_table_dish', dish_id: data.v03ClearDish, discard_remaining: false }, done: () => '已顺手收走空盘子', fallback: '收盘未完成' };
  }
  if (data.v03Lid) {
    const state = data.v03State;
    return {
      body: { op: 'set_container_open_state', container_id: data.v03Lid, open_state: state, subject_witnessed: false },
      done: () => (state === 'closed' ? '已轻轻合上盖子' : '已打开收纳盒盖'),
      fallback: '调整盒盖状态未完成',
    };
  }
  if (data.v03Move) {
    return {
      body: { op: 'partner_move_container', container_id: data.v03Move, to_place_id: data.v03To, subject_witnessed: false },
      done: () => '已顺手把收纳盒挪到' + fmtV03RoomPlace(data.v03To),
      fallback: '挪放收纳盒未完成',
    };
  }
  return null;
}

function bringV03Snack(button) {
  const title = v03Title('v03SnackTitle');
  if (!title) {
    showToast('先写一下端上桌的点心或茶水名字吧');
    shake($('v03SnackTitle'));
    return;
  }
  const portions = parseInt(v03Input('v03SnackPortions'), 10);
  runV03Action(button, V03_DESK_ROUTE, {
    op: 'partner_bring_snack',
    title,
    kind: 'snack_plate',
    portions: [1, 2, 3, 4].includes(portions) ? portions : 2,
    initial_temperature: v03Input('v03SnackTemp') || 'warm',
  }, {
    done: () => {
      $('v03SnackTitle').value = '';
      return '已把「' + title + '」端到桌上啦';
    },
    fallback: '端上桌未成功',
  });
}

// Puts a small item into the chosen container. Without a title, or when the day service refuses
// the item, the container is moved to the study desk instead, and the toast says so; the route
// does the same for an older day service and marks its reply with `fallback`.
function moveIntoV03Container(button) {
  const container = v03Input('v03ContainerTargetPick').trim();
  if (!container) {
    showToast('请先选择一个桌面收纳杯盒');
    return;
  }
  const title = v03Title('v03ContainerMoveItemTitle');
  const move = { op: 'partner_move_container', container_id: container, to_place_id: 'study_desk', subject_witnessed: false };
  const moved = '已顺手整理好桌面收纳盒位置';
  const texts = { fallback: '收纳挪放未完成' };
  if (!title) {
    runV03Action(button, V03_DESK_ROUTE, move, { ...texts, done: () => moved });
    return;
  }
  runV03Action(button, V03_DESK_ROUTE,
    { op: 'partner_place_in_container', container_id: container, title, label: title, subject_witnessed: false },
    {
      ...texts,
      second: move,
      done: (reply, movedInstead) => {
        if (movedInstead || reply.fallback === 'partner_move_container') return moved;
        $('v03ContainerMoveItemTitle').value = '';
        return '已顺手把「' + title + '」放进收纳处';
      },
    });
}

function onV03CompanionClick(e) {
  const target = e.target.closest ? e.target : e.target.parentElement;
  if (!target || !target.closest('#homeV03CompanionStrip')) return;
  const tile = target.closest('[data-v03-drawer-tile]');
  if (tile) return toggleV03CompanionDrawer(tile.id, e);
  const button = target.closest('button');
  if (!button || button.disabled) return;
  if (button.dataset.v03Close) return closeV03CompanionDrawers();
  if (button.id === 'btnV03BringSnack') return bringV03Snack(button);
  if (button.id === 'btnV03MoveIntoContainer') return moveIntoV03Container(button);
  if (button.id === 'btnV03RefreshRoomImpressions') {
    return runV03Action(button, V03_DESK_ROUTE, { op: 'observe_current_room' },
      { done: () => '已走近看了一眼，房间与收纳印象已同步为当前真实状态', fallback: '同步房间实地印象未完成' });
  }
  const tension = V03_TENSION_BUTTONS[button.id] ? V03_TENSION_BUTTONS[button.id]() : v03TensionRowAction(button);
  if (tension) return runV03Action(button, V03_TENSION_ROUTE, tension.body, tension);
  const desk = v03DeskRowAction(button);
  if (desk) runV03Action(button, V03_DESK_ROUTE, desk.body, desk);
}

// ---- the drawers ----

function closeV03CompanionDrawers() {
  for (const id of Object.values(V03_COMPANION_DRAWERS)) {
    const drawer = $(id);
    if (drawer) drawer.classList.remove('open');
  }
}

// Opens a tile's drawer (closing the other two) or closes it; an opening drawer loads.
function toggleV03CompanionDrawer(tileId, event) {
  const drawerId = V03_COMPANION_DRAWERS[tileId];
  const drawer = drawerId && $(drawerId);
  if (!drawer) return;
  for (const id of Object.values(V03_COMPANION_DRAWERS)) {
    if (id !== drawerId && $(id)) $(id).classList.remove('open');
  }
  if (toggleFold(null, drawer, null, null, event)) loadV07V03Companion(false);
}

function bindV03Companion() {
  document.addEventListener('click', onV03CompanionClick);
  for (const [tile, drawer] of Object.entries(V03_COMPANION_DRAWERS)) tilesFollowDrawer(drawer, [tile]);
}

registerHomeDrawerLoader(Object.values(V03_COMPANION_DRAWERS), loadV07V03Companion);
bindV03Companion();

// Offered to the page: the loader, and the last supported intimacy view, which the talk page
// reads for its scene line.
window.loadV07V03Companion = loadV07V03Companion;
window.latestIntimacyView = () => _v03IntimacyLatest;
