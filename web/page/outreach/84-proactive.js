// ---- proactive reminders: the knock card on every page, the talk banner's ping, and the settings
// row (on/off, quiet window, a test knock); all through /api/v07/proactive ----

// The ping on the knock card, the last ping a system notification was raised for, and whether a
// status has been read yet.
let activeProactivePing = null;
let lastShownPingId = '';
let proactiveCfgLoaded = false;

const PROACTIVE_ROUTE = '/api/v07/proactive';
const PROACTIVE_EVENT = 'velkin:v07-proactive-updated';
const PROACTIVE_DEFAULT_START = '23:30';
const PROACTIVE_DEFAULT_END = '07:30';
const PROACTIVE_REPLY_PROMPT = '我看到你刚刚找我啦，我们聊聊吧。';
const PROACTIVE_BANNER_REFILL_MS = 120;

// A copy of a pending item with its id, title, body and time settled; null without an id.
function normalizeProactivePing(item) {
  if (!isRecord(item)) return null;
  const itemId = trimmedText(item.item_id);
  const id = trimmedText(item.id) || (itemId ? 'outbox:' + itemId : '');
  if (!id) return null;
  const title = trimmedText(item.title)
    || (trimmedText(item.reason_kind) === 'sudden_weather_care' ? '窗外天气提醒' : '轻轻敲了敲门');
  return {
    ...item,
    id,
    title,
    body: trimmedText(item.body) || trimmedText(item.text),
    at: trimmedText(item.at) || trimmedText(item.created_at),
  };
}

function buildProactiveDismissPayload(ping) {
  const payload = { action: 'dismiss' };
  if (!isRecord(ping)) return payload;
  const fields = { ping_id: ping.id, item_id: ping.item_id, item_kind: ping.item_kind, status: ping.status };
  for (const [key, value] of Object.entries(fields)) {
    if (trimmedText(value)) payload[key] = String(value);
  }
  return payload;
}

function announceProactive(detail) {
  document.dispatchEvent(new CustomEvent(PROACTIVE_EVENT, { bubbles: true, detail }));
}

function announceNoPing() {
  announceProactive({ unread_count: 0, pending_ping: null });
}

function postProactiveDismiss(ping) {
  if (!isRecord(ping) || !firstText(ping, ['id', 'item_id'])) return Promise.resolve(null);
  return jpost(PROACTIVE_ROUTE, buildProactiveDismissPayload(ping)).catch(() => null);
}

// ---- the knock card ----

function proactiveCardShowsTestPing() {
  const card = $('v07ProactiveCard');
  return !!(card && !card.hidden && isRecord(activeProactivePing) && activeProactivePing.kind === 'test_ping');
}

function hideProactiveCard() {
  setHidden('v07ProactiveCard', true);
}

function notifyProactivePing(ping) {
  if (ping.id === lastShownPingId) return;
  lastShownPingId = ping.id;
  if (typeof Notification === 'undefined' || Notification.permission !== 'granted') return;
  try {
    new Notification(ping.title || companionDisplayName() + '找你聊聊', { body: ping.body || '' });
  } catch (_) { /* a view without notifications */ }
}

function showProactiveCard(item) {
  const ping = normalizeProactivePing(item);
  if (!ping) return;
  activeProactivePing = ping;
  syncTalkProactiveBannerNow(ping);
  setText('v07ProactiveBadge', companionDisplayName() + '轻轻敲了敲门');
  setText('v07ProactiveTime', hhmm(ping.at || new Date().toISOString()));
  setText('v07ProactiveTitle', ping.title);
  setText('v07ProactiveBody', ping.body);
  const card = $('v07ProactiveCard');
  if (card && card.hidden) {
    card.hidden = false;
    if (!calmMotion()) pulseClass(card, 'pc-pop', 400);
  }
  notifyProactivePing(ping);
}

// ---- the talk banner ----

function syncTalkProactiveBannerNow(item) {
  callPage('showTalkProactiveBanner', normalizeProactivePing(item));
}

// ---- the status ----

// Fills a quiet-hour field from the status unless the user is in it or has changed it since a
// write of it went through (fillUnfocused), so a poll never undoes typing.
function fillQuietInput(id, value) {
  const text = trimmedText(value);
  if (text) fillUnfocused(id, text);
}

// After a save (which released her edits), the field shows the value the service stored.
function settleQuietInput(id, value) {
  const text = trimmedText(value);
  if (text) setField(id, text);
}

function applyProactiveStatus(reply) {
  proactiveCfgLoaded = true;
  const cfg = isRecord(reply.config) ? reply.config : {};
  const enabled = cfg.enabled !== false;
  setSwitch('swProactive', enabled);
  fillQuietInput('fQuietStart', cfg.quiet_start);
  fillQuietInput('fQuietEnd', cfg.quiet_end);
  const ping = normalizeProactivePing(reply.pending_ping);
  const deliverable = !!ping && reply.in_quiet_hours !== true && enabled;
  if (deliverable) {
    showProactiveCard(ping);
  } else if (!proactiveCardShowsTestPing()) {
    hideProactiveCard();
    activeProactivePing = null;
  }
  const unread = Number(reply.unread_count) || 0;
  announceProactive({
    unread_count: deliverable ? Math.max(unread, 1) : 0,
    ready_reply_count: reply.ready_reply_count,
    pending_ping: deliverable ? ping : null,
    pending_items: Array.isArray(reply.pending_items) ? reply.pending_items : [],
  });
}

function loadV07Proactive() {
  return runDedupLoader('v07-proactive', async () => {
    let reply = null;
    try {
      reply = await jget(PROACTIVE_ROUTE);
    } catch (_) {
      return;
    }
    if (isRecord(reply) && reply.ok === true) applyProactiveStatus(reply);
  });
}

// ---- the settings row ----

async function saveProactiveConfig(enabled) {
  if (!proactiveCfgLoaded && enabled === undefined) await loadV07Proactive();
  const on = enabled === undefined ? switchIsOn('swProactive') : !!enabled;
  const start = fieldText('fQuietStart') || PROACTIVE_DEFAULT_START;
  const end = fieldText('fQuietEnd') || PROACTIVE_DEFAULT_END;
  // A save that did not go through leaves the switch as the service has it: the state its answer
  // gives, or else the state from before this save's flip.
  const notSaved = (stored, words) => {
    if (stored !== undefined) setSwitch('swProactive', stored);
    else if (enabled !== undefined) setSwitch('swProactive', !on);
    showToast(words);
  };
  let reply = null;
  try {
    reply = await jpost(PROACTIVE_ROUTE, { action: 'config', enabled: on, quiet_start: start, quiet_end: end },
      { releases: formScopeOf($('btnSaveProactiveCfg')) });
  } catch (error) {
    notSaved(undefined, '提醒设置没有写入成功：' + errorMessage(error));
    return;
  }
  const told = isRecord(reply) && isRecord(reply.config);
  const cfg = told ? reply.config : {};
  if (!isRecord(reply) || reply.ok !== true) {
    notSaved(told ? cfg.enabled !== false : undefined, '提醒设置没有写入成功，请稍后再试');
    return;
  }
  const nowOn = cfg.enabled !== false;
  setSwitch('swProactive', nowOn);
  settleQuietInput('fQuietStart', cfg.quiet_start);
  settleQuietInput('fQuietEnd', cfg.quiet_end);
  showToast(nowOn
    ? '已开启主动提醒（免打扰 ' + trimmedText(cfg.quiet_start) + ' 至 ' + trimmedText(cfg.quiet_end) + '）'
    : '已关闭伴侣主动提醒', 'ok');
}

function flipProactiveSwitch() {
  const on = !switchIsOn('swProactive');
  setSwitch('swProactive', on);
  if (on && typeof Notification !== 'undefined' && Notification.permission === 'default') {
    try {
      Promise.resolve(Notification.requestPermission()).catch(() => {});
    } catch (_) { /* an older permission API */ }
  }
  saveProactiveConfig(on);
}

async function tryProactiveKnock() {
  let reply = null;
  try {
    reply = await jpost(PROACTIVE_ROUTE, { action: 'test_ping' });
  } catch (error) {
    showToast('敲门预览没有发出：' + errorMessage(error));
    return;
  }
  if (isRecord(reply) && reply.ok === false) showToast('敲门预览没有发出，请稍后再试');
  if (!isRecord(reply) || reply.ok !== true || !isRecord(reply.pending_ping)) return;
  showProactiveCard(reply.pending_ping);
  showToast('已触发一次伴侣敲门提醒预览', 'ok');
}

// ---- the card's buttons ----

function putOffProactivePing() {
  const ping = activeProactivePing;
  hideProactiveCard();
  activeProactivePing = null;
  syncTalkProactiveBannerNow(null);
  announceNoPing();
  postProactiveDismiss(ping);
}

function answerProactivePing() {
  const ping = activeProactivePing;
  hideProactiveCard();
  syncTalkProactiveBannerNow(ping);
  announceNoPing();
  postProactiveDismiss(ping);
  activeProactivePing = null;
  jumpTalkWithDraft(trimmedText(ping && ping.reply_prompt) || PROACTIVE_REPLY_PROMPT);
  setTimeout(() => syncTalkProactiveBannerNow(ping), PROACTIVE_BANNER_REFILL_MS);
}

function bindProactive() {
  onClick('swProactive', flipProactiveSwitch);
  onClick('btnSaveProactiveCfg', () => saveProactiveConfig());
  onClick('btnTestProactive', tryProactiveKnock);
  onClick('btnDismissProactive', putOffProactivePing);
  onClick('btnReplyProactive', answerProactivePing);
}

bindProactive();

// Offered to the page: the loader, the card and the save the settings row drives, the dismissal
// body, and the knock card's ping, which the talk banner shows and clears with it.
window.loadV07Proactive = loadV07Proactive;
window.showProactiveCard = showProactiveCard;
window.saveProactiveConfig = saveProactiveConfig;
window.buildProactiveDismissPayload = buildProactiveDismissPayload;
window.proactiveCardPing = () => activeProactivePing;
window.forgetProactiveCardPing = () => {
  activeProactivePing = null;
};
