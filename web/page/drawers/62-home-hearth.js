// ---- the hearth row of the home page: the reunion anchor (what really changed in the room since
// the partner last captured it), the shared book of evening teas and recipes, and the tentative
// plans kept apart from the companion's formal day, from /api/v07/home-hearth. The hearth drawer
// captures the anchor, writes and edits the partner's recipe cards, and proposes, reschedules or
// drops the partner's tentative plans. ----

const HEARTH_THROTTLE_MS = 3800;
const HEARTH_ROUTE = '/api/v07/home-hearth';
// The drawers that share the hearth drawer's space.
const HEARTH_DRAWER_CLOSES = ['homeCurioTrioDrawer', 'homeWardrobePocketDrawer', 'homeOutingDrawer', 'homeLongtermDrawer'];
const PLAN_STATUS_CN = { TENTATIVE: '待定', RESCHEDULED: '已改期', DROPPED: '已放下' };
const OPEN_PLAN_STATES = ['TENTATIVE', 'RESCHEDULED'];

// When the hearth was last requested (0: the next load requests again).
let v07LastHomeHearthAt = 0;
// The partner's recipe card being edited ('' when the form adds a new one).
let editingRecipeId = '';
// The partner's plan being rescheduled ('' when the form proposes a new one).
let reschedulingPlanId = '';

function formalPlanUnsynced() {
  return pron() + '今日正式安排：暂未同步（待定小约定独立存放，绝不强插日程）';
}

// ---- the reunion anchor ----

function reunionPlace(reunion, here, away) {
  if (reunion.at_home === true) return pron() + here;
  if (reunion.at_home === false) return pron() + away;
  return '位置待核实';
}

// What changed since the capture: highlights for the tile, rows for the drawer.
function reunionChanges(reunion) {
  const highlights = [];
  const rows = [];
  const row = (title, note) => rows.push(homeDrawerRow({ title, note }));
  const reading = memberRecord(reunion, 'reading');
  if (isRecord(reunion.reading)) {
    const delta = Number(reading.page_delta) || 0;
    const page = memberText(memberRecord(reading, 'current'), 'page');
    if (reading.comparable !== true) row('桌上的书换了本子或暂时收起来了，不做硬凑对比');
    else if (delta > 0) {
      highlights.push('书多翻了 ' + delta + ' 页');
      row('书桌读物推进了 ' + delta + ' 页', '从上次记下的页码翻到了第 ' + page + ' 页');
    } else if (delta < 0) {
      highlights.push('往回重翻了书页');
      row('书签往回翻到了第 ' + page + ' 页');
    } else row('书签还停在第 ' + page + ' 页，没有新翻动');
  }
  const delivered = memberRecord(reunion, 'delivered');
  if (delivered.comparable === true) {
    const fresh = Number(delivered.new_count) || 0;
    if (fresh > 0) {
      highlights.push('新寄达 ' + fresh + ' 份分享');
      row('新寄达了 ' + fresh + ' 份生活分享', '仅统计已真实送达的分享（共 ' + (Number(delivered.current_count) || 0) + ' 份）');
    } else row('期间没有新增寄达的生活分享');
  }
  const items = memberRecord(reunion, 'items');
  if (items.comparable === true) {
    const fresh = Number(items.new_count) || 0;
    const moved = Array.isArray(items.moved) ? items.moved.filter(isRecord) : [];
    if (fresh > 0) {
      highlights.push('添了 ' + fresh + ' 件小物');
      row('屋里新添了 ' + fresh + ' 件已购小物');
    }
    if (moved.length) {
      highlights.push('挪动了 ' + moved.length + ' 件摆设');
      row('小摆件换了位置', moved.slice(0, 3).map((m) => memberText(m, 'name')
        + '（' + homeAreaName(m.from) + ' → ' + homeAreaName(m.to) + '）').join('；'));
    }
    if (!fresh && !moved.length) row('房里的私产小物还在原来的位置');
  }
  return { highlights, rows };
}

function renderReunion(reunion) {
  if (reunion.has_anchor !== true) {
    setText('homeReunionMain', '尚未记下屋里模样');
    setText('homeReunionSub', reunionPlace(reunion, '此刻正在家里', '此刻正在外面') + ' · 点此记下此刻画面，下次重逢看真实小变化');
    setHTML('homeReunionSummaryList', homeDrawerEmpty('还没有记下屋里的模样。点“记下此刻屋里模样”，下次回来就能看到书页、分享与摆件真实的小变化。'));
    return;
  }
  const { highlights, rows } = reunionChanges(reunion);
  setText('homeReunionMain', highlights.length ? highlights.slice(0, 2).join(' · ') : '屋里摆设与上次相仿');
  setText('homeReunionSub', '对照 ' + (wallMonthDayTime(memberRecord(reunion, 'anchor').captured_at_local) || '上次记录') + ' · '
    + reunionPlace(reunion, '此刻在家', '此刻在外') + '（绝不算缺席债）');
  setHTML('homeReunionSummaryList', rows.join('') || homeDrawerEmpty('屋里摆设与上次相仿。'));
}

// ---- the recipe book ----

function recipeRow(recipe) {
  const partner = memberText(recipe, 'author_side').toLowerCase() === 'partner';
  const id = memberText(recipe, 'recipe_id');
  return homeDrawerRow({
    title: memberText(recipe, 'title') || '无题小菜谱',
    pills: [{ text: partner ? '你写的备忘' : pron() + '记下的做法', cls: partner ? 'mine' : '' }],
    text: memberText(recipe, 'memo'),
    actions: partner && id ? [{ label: '修改', cls: 'ghost',
      data: { 'recipe-id': id, 'recipe-title': memberText(recipe, 'title'), 'recipe-memo': memberText(recipe, 'memo') } }] : [],
  });
}

function renderRecipes(book) {
  const reference = memberRecord(book, 'reference');
  const pantry = Number(reference.count) || 0;
  setText('homeRecipeRefBadge', reference.status !== 'available' ? '仅作菜谱备忘 · 不冒充做过'
    : pantry > 0 ? '手边真实食材参考 ' + pantry + ' 样' : '手边暂无食材库存（仅记备忘）');
  const recipes = Array.isArray(book.recipes) ? book.recipes.filter(isRecord) : [];
  if (recipes.length) {
    setText('homeRecipesMain', '共记了 ' + recipes.length + ' 张夜茶与菜谱卡');
    setText('homeRecipesSub', '最新：「' + firstChars(memberText(recipes[recipes.length - 1], 'title') || '无题小菜谱', 14) + '」· 点此翻看或添新卡');
  } else {
    setText('homeRecipesMain', '小菜谱本还空着');
    setText('homeRecipesSub', '点此写下第一张夜茶或小菜谱备忘（至多 12 张）');
  }
  setHTML('homeRecipesList', recipes.length ? recipes.map(recipeRow).join('')
    : homeDrawerEmpty('菜谱本还空着，写下第一张夜茶或小菜谱备忘吧。'));
}

// ---- the tentative plans ----

function isOpenPlan(plan) {
  return OPEN_PLAN_STATES.includes(memberText(plan, 'status'));
}

function planRow(plan) {
  const partner = memberText(plan, 'proposer').toLowerCase() === 'partner';
  const status = memberText(plan, 'status');
  const note = memberText(plan, 'window_note');
  const id = memberText(plan, 'plan_id');
  const open = isOpenPlan(plan);
  const title = memberText(plan, 'title') || '待定小事';
  return homeDrawerRow({
    title,
    pills: [{ text: status ? codeWord(status, PLAN_STATUS_CN, { fallback: '待定' }) : '待定', cls: open ? '' : 'closed' }],
    note: (partner ? '你提议' : pron() + '提议') + (note ? ' · 时间窗：' + note : ''),
    actions: partner && open && id ? [
      { label: '改期', cls: 'ghost', data: { 'plan-resched': id, 'plan-title': title, 'plan-window': note } },
      { label: '放下', cls: 'ghost', data: { 'plan-drop': id } },
    ] : [],
    cls: open ? '' : 'plan-closed',
  });
}

function renderPlans(plans) {
  const formal = memberRecord(plans, 'arrangements');
  setText('homeFormalArrLine', formal.status === 'available'
    ? pron() + '今日正式安排：共 ' + (Number(formal.plan_count) || 0) + ' 项日常计划（私密标题不公开，待定小约定独立存放）'
    : formalPlanUnsynced());
  const list = Array.isArray(plans.tentative_plans) ? plans.tentative_plans.filter(isRecord) : [];
  const open = list.filter(isOpenPlan);
  if (open.length) {
    const note = memberText(open[0], 'window_note');
    setText('homePlansMain', open.length + ' 个待定小约定挂着');
    setText('homePlansSub', '「' + firstChars(memberText(open[0], 'title') || '待定小事', 14) + '」' + (note ? ' · ' + note : '') + ' · 点此查看');
  } else if (list.length) {
    setText('homePlansMain', '当前无挂起约定');
    setText('homePlansSub', '早先的小约定已自然放下 · 点此随时再约');
  } else {
    setText('homePlansMain', '还没有待定小约定');
    setText('homePlansSub', '点此提一个随时能改期或放下的小约定');
  }
  setHTML('homeTentativePlansList', list.length ? list.map(planRow).join('')
    : homeDrawerEmpty('还没有待定小约定；提一个吧，随时能改期或放下，不算任何负担。'));
}

// ---- loading ----

function renderHearthWaiting(code) {
  const offline = trimmedText(code) === 'DAY_PORT_OFFLINE';
  setText('homeReunionMain', '重逢线索待同步');
  setText('homeReunionSub', offline ? '日常服务尚未就绪' : '当前运行环境尚未启用重逢线索接口');
  setText('homeRecipesMain', '小菜谱本待同步');
  setText('homeRecipesSub', '连接新版菜谱接口后可共写夜茶与做法备忘');
  setText('homePlansMain', '待定小约定待同步');
  setText('homePlansSub', '连接新版日历接口后可提议随时改期的小约定');
  setText('homeFormalArrLine', offline ? pron() + '今日正式安排：日常服务暂未就绪' : formalPlanUnsynced());
  setHTML('homeReunionSummaryList', homeDrawerEmpty('重逢线索待同步。'));
  setHTML('homeRecipesList', homeDrawerEmpty('小菜谱本待同步。'));
  setHTML('homeTentativePlansList', homeDrawerEmpty('待定小约定待同步。'));
}

function renderHearth(reply) {
  if (reply.supported !== true || !isRecord(reply.reunion)) {
    renderHearthWaiting(reply.reason_code);
    return;
  }
  renderReunion(reply.reunion);
  renderRecipes(recordOf(reply.recipes));
  renderPlans(recordOf(reply.plans));
}

function loadV07HomeHearth(force) {
  return loadHomeStrip(force, {
    firstId: 'homeReunionTile', route: HEARTH_ROUTE, throttleMs: HEARTH_THROTTLE_MS,
    lastAt: () => v07LastHomeHearthAt, stamp: (ms) => { v07LastHomeHearthAt = ms; }, show: renderHearth,
    failed: () => setText('homeFormalArrLine', formalPlanUnsynced()),
  });
}

// ---- the forms ----

function reloadHearth() {
  return loadV07HomeHearth(true);
}

function captureReunionAnchor() {
  return postHomeDrawerWrite(HEARTH_ROUTE, { kind: 'capture_reunion' },
    { done: '已记下此刻屋里的书页、分享与摆件模样', failed: '未能记录：', errored: '记录失败：', then: reloadHearth },
    $('btnCaptureReunionAnchor'), '记录中…');
}

function resetRecipeForm() {
  editingRecipeId = '';
  $('fRecipeTitle').value = '';
  $('fRecipeMemo').value = '';
  $('homeRecipeEditBar').hidden = true;
  setText('btnSavePartnerRecipe', '添一张夜茶/菜谱卡');
}

function editRecipe(button) {
  editingRecipeId = button.dataset.recipeId || '';
  $('fRecipeTitle').value = button.dataset.recipeTitle || '';
  $('fRecipeMemo').value = button.dataset.recipeMemo || '';
  setText('homeRecipeEditHint', '正在修改你写的「' + (button.dataset.recipeTitle || '') + '」');
  $('homeRecipeEditBar').hidden = false;
  setText('btnSavePartnerRecipe', '保存修改');
  $('fRecipeMemo').focus();
}

// The text of an input, or '' after telling what it lacks.
function requiredInput(id, missing) {
  const text = trimmedText($(id).value);
  if (!text) {
    showToast(missing);
    shake($(id));
  }
  return text;
}

async function savePartnerRecipe() {
  const title = requiredInput('fRecipeTitle', '请填上夜茶或小菜谱的名称');
  if (!title) return;
  const memo = requiredInput('fRecipeMemo', '请写一句做法或口味备忘');
  if (!memo) return;
  const editing = editingRecipeId;
  const body = { kind: 'upsert_recipe', title, memo };
  if (editing) body.recipe_id = editing;
  await postHomeDrawerWrite(HEARTH_ROUTE, body, {
    done: editing ? '已更新这张夜茶/菜谱卡' : '已添进共同的小菜谱本', failed: '未能保存：', errored: '保存失败：',
    then: () => {
      resetRecipeForm();
      return reloadHearth();
    },
  }, $('btnSavePartnerRecipe'));
}

function resetPlanForm() {
  reschedulingPlanId = '';
  const title = $('fTentativeTitle');
  title.disabled = false;
  title.value = '';
  $('fTentativeWindow').value = '';
  $('homePlanEditBar').hidden = true;
  setText('btnProposeTentativePlan', '提一个待定小约定');
}

function startPlanReschedule(button) {
  reschedulingPlanId = button.dataset.planResched || '';
  const title = $('fTentativeTitle');
  title.value = button.dataset.planTitle || '';
  title.disabled = true;
  $('fTentativeWindow').value = button.dataset.planWindow || '';
  setText('homePlanEditHint', '正在为「' + (button.dataset.planTitle || '') + '」改写新的时间窗备注');
  $('homePlanEditBar').hidden = false;
  setText('btnProposeTentativePlan', '确认改期');
  $('fTentativeWindow').focus();
}

function afterPlanWrite() {
  resetPlanForm();
  return reloadHearth();
}

async function submitTentativePlan() {
  const planId = reschedulingPlanId;
  const button = $('btnProposeTentativePlan');
  if (planId) {
    const windowNote = requiredInput('fTentativeWindow', '改期时请填写新的时间窗备注');
    if (!windowNote) return;
    await postHomeDrawerWrite(HEARTH_ROUTE, { kind: 'reschedule_plan', plan_id: planId, window_note: windowNote },
      { done: '已改好新的待定时间窗', failed: '未能改期：', errored: '改期失败：', then: afterPlanWrite }, button);
    return;
  }
  const title = requiredInput('fTentativeTitle', '请写下想约的待定小事');
  if (!title) return;
  await postHomeDrawerWrite(HEARTH_ROUTE, { kind: 'propose_plan', title, window_note: trimmedText($('fTentativeWindow').value) },
    { done: '已挂上新的待定小约定', failed: '未能提议：', errored: '提议失败：', then: afterPlanWrite }, button);
}

function dropTentativePlan(button, planId) {
  return postHomeDrawerWrite(HEARTH_ROUTE, { kind: 'drop_plan', plan_id: planId }, {
    done: '已轻轻放下这个待定小约定（零负担）', failed: '未能放下：', errored: '操作失败：',
    then: () => (reschedulingPlanId === planId ? afterPlanWrite() : reloadHearth()),
  }, button);
}

// ---- the drawer ----

function toggleHearthDrawer(event) {
  toggleHomeDrawer('homeHearthDrawer', HEARTH_DRAWER_CLOSES, loadV07HomeHearth, event);
}

function bindHomeHearth() {
  for (const id of ['homeReunionTile', 'homeRecipesTile', 'homePlansTile']) onClick(id, toggleHearthDrawer);
  onClick('btnCloseHearthDrawer', () => setFoldBox('homeHearthDrawer', false));
  onClick('btnCaptureReunionAnchor', captureReunionAnchor);
  onClick('btnSavePartnerRecipe', savePartnerRecipe);
  onClick('btnCancelRecipeEdit', resetRecipeForm);
  onClick('btnProposeTentativePlan', submitTentativePlan);
  onClick('btnCancelPlanResched', resetPlanForm);
  onListAction('homeRecipesList', 'recipe-id', editRecipe);
  onListAction('homeTentativePlansList', 'plan-resched', startPlanReschedule);
  onListAction('homeTentativePlansList', 'plan-drop', dropTentativePlan);
  tilesFollowDrawer('homeHearthDrawer', ['homeReunionTile', 'homeRecipesTile', 'homePlansTile']);
}

registerHomeDrawerLoader(['homeHearthDrawer'], loadV07HomeHearth);
bindHomeHearth();

window.loadV07HomeHearth = loadV07HomeHearth;
