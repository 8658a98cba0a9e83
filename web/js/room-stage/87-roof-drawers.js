// The three roof drawers under the room: the sill pad (a draft kept on this machine, folded under
// the desk's paperweight when the user wants it seen), the bedside clock, and the tea-table tin
// box of short memos. At most one is open; a second click on its object closes it.

const DRAWERS = {
  pad: { id: 'v05SillPadDrawer', title: '窗沿双面折角便签', render: renderPadDrawer },
  clock: { id: 'v05BedtimeClockDrawer', title: '床头手拧熄灯小闹钟', render: renderClockDrawer },
  tin: { id: 'v05TinBoxDrawer', title: '茶几铁皮盒 · 暂存短事备忘', render: renderTinDrawer },
};
const BEDTIME_PRESETS = ['23:30', '00:00', '00:30', '01:00', '01:30'];
const PAD_FOLD_LIMIT = 80;
const TIN_TEXT_LIMIT = 160;

function drawerElement(kind) {
  const drawerInfo = DRAWERS[kind];
  let drawer = $(drawerInfo.id);
  if (drawer) return drawer;
  const indoor = $('v05IndoorStage');
  if (!indoor) return null;
  drawer = textElement('section', 'v05-roof-drawer');
  drawer.id = drawerInfo.id;
  drawer.setAttribute('aria-label', drawerInfo.title);
  drawer.hidden = true;
  const popover = $('v05SpotPopover');
  if (popover && popover.parentNode === indoor) popover.before(drawer);
  else indoor.append(drawer);
  return drawer;
}

function toggleRoofDrawer(kind) {
  roof.drawer = roof.drawer === kind ? '' : kind;
  renderOpenDrawer();
}

function renderOpenDrawer() {
  for (const [kind, drawerInfo] of Object.entries(DRAWERS)) {
    const open = roof.drawer === kind;
    const drawer = open ? drawerElement(kind) : $(drawerInfo.id);
    if (!drawer) continue;
    drawer.hidden = !open;
    if (open) fillDrawer(drawer, drawerInfo);
  }
}

function fillDrawer(drawer, drawerInfo) {
  const head = textElement('div', 'v05-roof-drawer-head');
  head.append(textElement('b', '', drawerInfo.title), actionButton('收起', () => toggleRoofDrawer(roof.drawer), { className: 'v05-pop-btn v05-roof-close' }));
  const body = textElement('div', 'v05-roof-drawer-body');
  drawerInfo.render(body, drawer);
  drawer.replaceChildren(head, body);
}

const drawerMessage = () => textElement('div', 'v05-roof-drawer-msg');

// ---- the sill pad ----
function renderPadDrawer(body, drawer) {
  const folded = roof.pad.folded_in === true;
  if (folded) {
    body.append(textElement('span', 'v05-roof-badge', '已折角压在书桌镇纸下 · 等 TA 回桌看见'),
      textElement('p', 'v05-roof-folded-text', stringText(roof.pad.outer_text) || '（已折进书桌镇纸底下）'),
      textElement('div', 'v05-pop-actions'));
    body.lastChild.append(actionButton('从镇纸下原样抽回', retractPad));
    return;
  }
  const previous = $('v05SillPadTextarea');
  const typing = previous && drawer.contains(previous) && document.activeElement === previous;
  const area = textElement('textarea', 'v05-roof-textarea');
  area.id = 'v05SillPadTextarea';
  area.maxLength = 500;
  area.rows = 3;
  area.placeholder = '写在朝外的一面，只存本机';
  area.value = typing ? previous.value : stringText(roof.pad.outer_text);
  area.addEventListener('blur', () => savePadDraft(area.value, null));
  const message = drawerMessage();
  const actions = textElement('div', 'v05-pop-actions');
  actions.append(actionButton('保存本机草稿', () => savePadDraft(area.value, message)),
    actionButton('折角推入书桌镇纸下', () => foldPad(area.value, message)));
  body.append(textElement('span', 'v05-roof-badge', '朝外平铺 · 仅存本机数据文件夹（零上传）'), area, actions, message);
  if (typing) setTimeout(() => $('v05SillPadTextarea')?.focus(), 0);
}

// Saves the draft; with a message line, says how it went (leaving the text area saves silently).
async function savePadDraft(text, message) {
  if (!message && text === stringText(roof.pad.outer_text)) return;
  if (message) message.textContent = '';
  const result = await roofPost(PAD_URL, { action: 'save_outer_draft', text }, '保存失败');
  if (result.ok) takePad(result.reply);
  if (message) message.textContent = result.ok ? '已仅保存在本机数据文件夹，零上传。' : '保存失败：' + result.text;
}

async function foldPad(value, message) {
  message.textContent = '';
  const text = stringText(value);
  if (!text) {
    message.textContent = '先写一句想留在镇纸下的话吧。';
    return;
  }
  if (Array.from(text).length > PAD_FOLD_LIMIT) {
    message.textContent = '折进镇纸下的留话请精简在 80 字以内；长草稿可继续朝外平铺保存在本机';
    return;
  }
  let reply;
  try {
    reply = await jpost(PAD_URL, { action: 'fold_into_room', text });
  } catch (err) {
    message.textContent = refusalText(err, '折入失败');
    return;
  }
  // ok false with 200: the day service is away; the pad stays as it was.
  if (!isRecord(reply) || reply.ok !== true) return;
  takePad(reply);
  renderDeskProps();
  renderOpenDrawer();
  showToast('已把便签折角压进书桌镇纸底下', 'ok');
}

// Only a confirmed retract unfolds the pad; otherwise the note is still in the room.
async function retractPad() {
  const result = await roofPost(PAD_URL, { action: 'retract_from_room' }, '抽回失败');
  if (!result.ok) {
    showToast('抽回未完成：' + result.text);
    return;
  }
  takePad(result.reply);
  renderDeskProps();
  renderOpenDrawer();
  showToast('已从镇纸下原样抽回，原文完好保留在本机', 'ok');
}

// ---- the bedside clock ----
function renderClockDrawer(body) {
  const alarm = roof.alarm;
  const on = alarm.enabled === true;
  const bedtime = stringText(alarm.bedtime_hhmm) || '01:00';
  body.append(textElement('span', 'v05-roof-badge', on ? '已约定 ' + bedtime + ' 柔暗顶灯' : '默认关闭 · 按需开启'));
  const actions = textElement('div', 'v05-pop-actions');
  actions.append(actionButton('关闭', () => setBedtimeAlarm(false, bedtime)));
  for (const preset of BEDTIME_PRESETS) {
    const button = actionButton(preset, () => setBedtimeAlarm(true, preset));
    if (on && preset === bedtime) button.classList.add('active');
    actions.append(button);
  }
  const input = textElement('input', 'v05-roof-time');
  input.id = 'v05BedtimeTimeInp';
  // A text field read in 24-hour form: a time field would show "11:00 PM" on a machine whose
  // locale keeps a 12-hour clock.
  input.type = 'text';
  input.inputMode = 'numeric';
  input.maxLength = 5;
  input.placeholder = '23:00';
  input.value = bedtime;
  actions.append(input, actionButton('应用', () => {
    const value = clockText(input.value);
    if (minutesOfHHMM(value) == null) {
      showToast('请按 24 小时制填写熄灯时间，例如 23:00');
      return;
    }
    setBedtimeAlarm(true, value);
  }));
  body.append(actions);
}

// ---- the tin box ----
function renderTinDrawer(body) {
  const memos = listOf(roof.tin.memos).filter(isRecord);
  const list = textElement('div', 'v05-roof-memos');
  if (!memos.length) {
    list.append(textElement('p', 'v05-roof-empty', '铁皮盒里眼下空着，可以把待办短句直接拖进铁皮盒（如“周五四点拿干洗大衣”）。'));
  }
  for (const memo of memos) {
    const row = textElement('div', 'v05-roof-memo');
    const due = stringText(memo.due_hhmm) || stringText(memo.due_at_iso);
    row.append(textElement('span', 'v05-roof-memo-text', stringText(memo.text)));
    if (due) row.append(textElement('span', 'v05-roof-memo-due', '（' + due + (memo.is_due === true ? ' · 已到点' : '') + '）'));
    row.append(actionButton('收好', () => dismissTinMemo(firstString(memo, ['memo_id', 'id']))));
    list.append(row);
  }
  const input = textElement('input', 'v05-roof-input');
  input.id = 'v05TinQuickInp';
  input.type = 'text';
  input.maxLength = TIN_TEXT_LIMIT;
  input.placeholder = '一句短事，如“明天下午3点取快递”';
  const actions = textElement('div', 'v05-pop-actions');
  actions.append(input, actionButton('放进铁皮盒', async () => {
    const text = stringText(input.value);
    if (!text) return;
    const result = await storeTinMemo(text);
    if (result.ok) {
      input.value = '';
      showToast('已放进茶几铁皮盒', 'ok');
    } else {
      showToast('放入铁皮盒失败：' + result.text);
    }
  }));
  body.append(list, actions);
}

async function storeTinMemo(text) {
  const result = await roofPost(ROOF_URL, { action: 'store_tin_memo', text }, '未能放进铁皮盒');
  if (result.ok) takeTinReply(result.reply);
  return result;
}

function takeTinReply(reply) {
  if (isRecord(reply.tin_box)) roof.tin = { ...reply.tin_box, memos: listOf(reply.tin_box.memos) };
  renderDeskProps();
  renderOpenDrawer();
}

async function dismissTinMemo(memoId) {
  const result = await roofPost(ROOF_URL, { action: 'dismiss_tin_memo', memo_id: memoId }, '未能收好');
  if (result.ok) takeTinReply(result.reply);
  else showToast('操作失败：' + result.text);
}
