// ---- the v0.3 strip's tile and drawer A: the companion's illness and the care it was brought,
// its own wallet, savings, odd jobs and budget thoughts, and the stipends and gifts the user
// left it in escrow ----

const V03W_NOT_SICK = ['healthy', 'none', 'clear', 'recovered', 'well'];
const V03W_DAY_MS = 86400000;
const V03W_GIFTS_SHOWN = 6;
const V03W_ESCROWS_SHOWN = 3;
const V03W_PENDING_ESCROW = ['', 'PENDING_ESCROW', 'PENDING'];
const V03W_OFFERED_GIFT = ['OFFERED', 'PENDING', 'PENDING_ESCROW'];

// ---- the illness ----

function v03wIllness(ecology) {
  const illness = memberRecord(ecology, 'illness');
  const phase = v03wText(illness, ['phase']).toLowerCase() || 'healthy';
  const sick = !V03W_NOT_SICK.includes(phase);
  // a phase that counts as healthy but has no label of its own reads as healthy, not as ill
  const phaseLabel = v03wLabel(V03_ILLNESS_PHASE_CN, phase, sick ? '微恙静养中' : '身体康健');
  const band = v03wText(illness, ['stamina_cap_band']);
  const stamina = v03wLabel(V03_STAMINA_BAND_CN, band, '') || (sick ? '精力受限' : '充沛正常');
  return { illness, sick, phaseLabel, stamina };
}

function v03wSeverity(value) {
  if (typeof value === 'number' && Number.isFinite(value)) {
    if (value <= 0) return '';
    return value < 0.35 ? '微恙乏力' : value < 0.7 ? '明显不适' : '需卧床静养';
  }
  const word = typeof value === 'string' ? value.trim() : '';
  const lower = word.toLowerCase();
  if (lower === 'mild' || lower === 'low') return '微恙乏力';
  if (lower === 'moderate') return '明显不适';
  if (lower === 'severe' || lower === 'high') return '需卧床静养';
  return !word || v03wCodeLike(word) ? '' : word;
}

// The day of the episode: days_in_episode rounded, else counted from its opening up to the
// document's observed_at (else now), at least 1; 0 when neither is known.
function v03wEpisodeDay(ecology, illness) {
  const given = v03wNumber(illness, ['days_in_episode']);
  if (given !== null && given > 0) return Math.round(given);
  const opened = parseEpochOrISO(v03wText(illness, ['episode_opened_at']));
  if (!Number.isFinite(opened)) return 0;
  const observed = parseEpochOrISO(v03wText(ecology, ['observed_at']));
  const now = Number.isFinite(observed) ? observed : Date.now();
  return Math.max(1, Math.ceil((Math.max(now, opened) - opened + 1) / V03W_DAY_MS));
}

function v03wIllnessRows(ecology, view) {
  const p = v03wPron();
  const rows = [];
  if (view.sick) {
    const { illness } = view;
    const severity = v03wSeverity(illness.severity);
    const day = v03wEpisodeDay(ecology, illness);
    const symptoms = Array.isArray(illness.symptom_tags)
      ? illness.symptom_tags.filter((t) => typeof t === 'string' && t.trim()).map((t) => t.trim()) : [];
    const flags = [
      illness.rest_active === true ? '正在静卧休养' : '',
      illness.blocks_strenuous_outing === true ? '暂停远途剧烈外出' : '',
      illness.blocks_adult_intimacy === true ? '暂停成年亲密推进' : '',
    ].filter(Boolean);
    const line = [symptoms.length ? '症状：' + symptoms.join('、') : '', '体力档位：' + view.stamina].filter(Boolean).join(' · ')
      + (flags.length ? '（' + flags.join(' · ') + '）' : '');
    rows.push(v03wRow(view.phaseLabel + (severity ? ' · ' + severity : ''), day > 0 ? v03wTag('第 ' + day + ' 天', 'warn') : '', [line]));
  } else {
    rows.push(v03wMutedRow('目前' + p + '身体清爽健康，没有感冒发烧症状；平时也可以轻声探看或递碗热粥。'));
  }
  for (const support of v03wLatest(v03wObjects(view.illness.recovery_supports), 3)) {
    const kind = v03wText(support, ['care_kind']);
    const note = v03wText(support, ['note']);
    rows.push(v03wRow('', '', ['已收到床边照料：' + (v03wLabel(V03_CARE_CN, kind, '') || '贴心照看') + (note ? '：' + note : '')]));
  }
  return rows.join('');
}

// ---- the wallet ----

function v03wMoney(economy) {
  const jpy = v03wNumber(economy, ['gift_balance_jpy']);
  return {
    balance: v03wYuan(v03wNumber(economy, ['available_balance_cents', 'wallet_balance_cents'])),
    earned: v03wYuan(v03wNumber(economy, ['self_earned_cents', 'independent_earnings_total_cents'])),
    gift: jpy !== null ? '¥' + jpy : v03wYuan(v03wNumber(economy, ['gift_balance_cents', 'partner_gift_balance_cents'])),
  };
}

function v03wGoalTitle(goal) {
  return v03wText(goal, ['item_title', 'title']) || '心愿单';
}

// A job's title: a word of the table as its label; "kind:reference" with a known kind as the
// label and the reference; another code as the label of job_kind, else 日常兼职; a text as it is.
function v03wJobTitle(job) {
  const title = v03wText(job, ['title', 'job_kind', 'kind']);
  const kindLabel = v03wLookup(V03_JOB_KIND_CN, v03wText(job, ['job_kind']));
  if (!title) return '日常兼职';
  const label = v03wLookup(V03_JOB_KIND_CN, title);
  if (label) return label;
  const colon = title.indexOf(':');
  if (colon > 0) {
    const prefix = v03wLookup(V03_JOB_KIND_CN, title.slice(0, colon));
    const reference = title.slice(colon + 1).trim();
    if (prefix && reference) return prefix + '（' + reference + '）';
  }
  return v03wCodeLike(title) ? kindLabel || '日常兼职' : title;
}

function v03wIsOwnWork(entry) {
  const kind = v03wText(entry, ['entry_kind']).toUpperCase();
  return kind === 'INDEPENDENT_WORK_CREDIT'
    || v03wText(entry, ['kind']).toLowerCase() === 'independent_work'
    || (v03wText(entry, ['direction']).toUpperCase() === 'CREDIT' && kind !== 'PARTNER_STIPEND_CREDIT');
}

function v03wJobs(economy) {
  const jobs = v03wObjects(economy.recent_jobs);
  return jobs.length ? jobs : v03wObjects(economy.ledger_entries).filter(v03wIsOwnWork);
}

function v03wEscrowStatus(status) {
  const p = v03wPron();
  const upper = status.toUpperCase();
  if (upper === 'PENDING_ESCROW' || upper === 'PENDING') return '托管待' + p + '决定';
  if (upper === 'ACCEPTED' || upper === 'CLAIMED') return p + '已收下';
  if (['DECLINED_RETURNED', 'RETURNED', 'DECLINED'].includes(upper)) return p + '婉拒并退回';
  if (!status) return '';
  return v03wCodeLike(status) ? '待' + p + '处理' : status;
}

// The stipend escrows with an amount or a note, newest offer first (a later list position first
// on a tie).
function v03wEscrows(economy) {
  const shown = v03wObjectOrList(economy.partner_stipend_escrow)
    .map((escrow, at) => ({ escrow, at, when: v03wText(escrow, ['offered_at', 'created_at', 'updated_at']) }))
    .filter(({ escrow }) => v03wNumber(escrow, ['amount_cents', 'pending_cents']) !== null || v03wText(escrow, ['note']));
  shown.sort((a, b) => (a.when === b.when ? b.at - a.at : a.when < b.when ? 1 : -1));
  return shown.slice(0, V03W_ESCROWS_SHOWN).map(({ escrow }) => escrow);
}

function v03wEscrowRow(escrow) {
  const status = v03wText(escrow, ['status']);
  const note = v03wText(escrow, ['note']);
  const id = v03wText(escrow, ['escrow_id', 'stipend_id', 'id']) || 'latest';
  const pending = V03W_PENDING_ESCROW.includes(status.toUpperCase());
  return v03wRow('伴侣资助托管：' + v03wYuan(v03wNumber(escrow, ['amount_cents', 'pending_cents'])),
    v03wTag(v03wEscrowStatus(status)), [note ? '留言：' + note : ''],
    pending ? v03wButton('撤回托管', { 'v03-withdraw-stipend': id }, 'ghost') : '');
}

function v03wEconomyRows(economy, money) {
  const rows = [v03wRow('独立零钱余额：' + money.balance, v03wTag('与心意专款分账'),
    ['靠自己的零工稿费累计挣了 ' + money.earned + '；你留下的心意专款（' + money.gift + '）单独记账，跟感情好坏完全分开算。'])];
  for (const goal of v03wObjects(economy.savings_goals).slice(0, 2)) {
    const saved = v03wYuan(v03wNumber(goal, ['allocated_cents', 'saved_cents', 'current_cents']));
    rows.push(v03wRow('', '', ['攒钱心愿：' + v03wGoalTitle(goal) + '（已攒 ' + saved + ' / 目标 ' + v03wYuan(v03wNumber(goal, ['target_cents'])) + '）']));
  }
  for (const job of v03wLatest(v03wJobs(economy), 2)) {
    const amount = v03wNumber(job, ['earned_cents', 'amount_cents', 'delta_cents']);
    rows.push(v03wRow('', '', ['最近自立活计：' + v03wJobTitle(job) + (amount !== null ? ' · +' + v03wYuan(amount) : '')]));
  }
  for (const thought of v03wLatest(v03wObjects(economy.budget_deliberations), 2)) {
    rows.push(v03wRow('', '', ['预算盘算：' + (v03wText(thought, ['summary', 'item_title', 'title']) || '日常收支权衡')]));
  }
  rows.push(...v03wEscrows(economy).map(v03wEscrowRow));
  return rows.join('');
}

// ---- the gifts ----

// A gift's zone: its label, a room place's name for another code, the text as it came.
function v03wZoneLabel(zone) {
  return v03wLookup(V03_ITEM_GIFT_ZONE_CN, zone) || (v03wCodeLike(zone) ? fmtV03RoomPlace(zone) : zone);
}

function v03wGiftRow(gift) {
  const status = v03wText(gift, ['status']).toUpperCase() || 'OFFERED';
  const statusText = v03wAdapt(V03_ITEM_GIFT_STATUS_TPL[status] || V03_ITEM_GIFT_STATUS_TPL.OFFERED);
  const kind = v03wLookup(V03_ITEM_GIFT_KIND_CN, v03wText(gift, ['item_kind'])) || '日常小物';
  const zone = v03wZoneLabel(v03wText(gift, ['target_zone_id']) || 'desk_surface');
  const id = v03wText(gift, ['gift_id']);
  const note = v03wText(gift, ['note']);
  return v03wRow(v03wText(gift, ['item_label_cn', 'label_cn', 'title']) || '小礼物',
    v03wTag(kind + ' · ' + zone) + v03wTag(statusText),
    [note ? '附言：' + note : ''],
    id && V03W_OFFERED_GIFT.includes(status) ? v03wButton('撤回', { 'v03-withdraw-gift': id }, 'ghost') : '');
}

function v03wGiftRows(economy) {
  const gifts = v03wObjectOrList(economy.item_gift_escrow).filter((g) => v03wText(g, ['gift_id', 'item_label_cn']));
  const rows = v03wLatest(gifts, V03W_GIFTS_SHOWN).map(v03wGiftRow);
  return rows.length ? rows.join('')
    : v03wMutedRow('暂无待收或历史实物小礼物记录；递过去后会在托管位安静保留 72 小时，等' + v03wPron() + '自己决定收不收。');
}

// ---- the tile and the drawer ----

function renderV03EcologyTile(view, money, economy) {
  const pendingGifts = v03wNumber(economy, ['item_gift_escrow_pending_count']);
  const goals = v03wObjects(economy.savings_goals);
  const split = '自立累计 ' + money.earned + ' · 心意专款 ' + money.gift;
  setText('homeV03EcologyMain', view.sick ? view.phaseLabel + ' · 余额 ' + money.balance : '身体康健 · 小账本 ' + money.balance);
  let sub = split;
  if (view.sick) sub = '体力上限：' + view.stamina + ' · 可递温粥或退热贴';
  else if (pendingGifts !== null && pendingGifts > 0) sub = '待收礼物 ' + pendingGifts + ' 件 · ' + split;
  else if (goals.length) sub = '正为「' + v03wGoalTitle(goals[0]) + '」攒钱 · 资助不买心情';
  setText('homeV03EcologySub', sub);
}

function renderV03EcologyOffline() {
  const p = v03wPron();
  setText('homeV03EcologyMain', '身体平顺 · 独立小账本');
  setText('homeV03EcologySub', '日常服务就绪后同步账本与病中照料');
  setText('v03EcologySummaryLine', '日常后台未连接或尚未启用现实生态模块 · 资助绝不直接兑换心情');
  setHTML('v03IllnessStatusList', v03wMutedRow('日常后台连接后展示' + p + '当前的身体恢复状态与照料记录。'));
  setHTML('v03EconomyList', v03wMutedRow('日常后台连接后展示' + p + '的零工稿费、储蓄心愿与资助托管箱。'));
  setHTML('v03ItemGiftEscrowList', v03wMutedRow('日常后台连接后可递一件 72 小时待收小礼物。'));
}

// Draws tile and drawer A from the ecology view, or their placeholders without one.
function renderV03Ecology(ecology) {
  if (!ecology) {
    renderV03EcologyOffline();
    return;
  }
  const view = v03wIllness(ecology);
  const economy = memberRecord(ecology, 'economy');
  const money = v03wMoney(economy);
  renderV03EcologyTile(view, money, economy);
  setText('v03EcologySummaryLine', v03wPron() + '当前独立小账本可用 ' + money.balance + '（自立累计 ' + money.earned
    + ' · 心意专款 ' + money.gift + '） · 身体状态：' + view.phaseLabel);
  setText('v03WalletSelfVal', money.balance);
  setText('v03WalletSelfSub', '零工稿费累计 ' + money.earned);
  setText('v03WalletGiftVal', money.gift);
  setHTML('v03IllnessStatusList', v03wIllnessRows(ecology, view));
  setHTML('v03EconomyList', v03wEconomyRows(economy, money));
  setHTML('v03ItemGiftEscrowList', v03wGiftRows(economy));
}
