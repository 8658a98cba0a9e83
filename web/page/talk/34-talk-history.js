// ---- the talk page's conversation column: its page state and its chat rows ----
// A chat row (makeMsg) is a plain centred line for "sys", or for "me" and "her" a row
// (mrow me|her) holding the bubble (msg md me|her) with the Markdown of its text and a meta line
// with the time and the copy and quote buttons. A row keeps its full text in data-full-text and
// the lower-case form in data-raw-text (the search reads it); code that changes a row's text
// later goes through setChatRowText. The column's history, sessions and search belong in this
// file too, beside the page state they share with the senders and the mailbox cards.

// The session the page believes current; SESSION_UNKNOWN until the server has named one.
const SESSION_UNKNOWN = 'default';
let curSessionId = SESSION_UNKNOWN;
// The column holds the current session's history; cleared to ask for a reload.
let historyLoaded = false;
// The mailbox cards' entries (each with its sessionId).
let transientDeferredRows = [];
// Counts the mailbox entries the page made from its own deferred turns. A pending list read that
// began before an entry was made cannot hold it, so that read does not take its card away.
let mailboxEntriesMade = 0;
// Turns the before-talk gate answered itself (a stop reply, a refusal): they never reach the
// gateway, so the message store never holds them. Kept for the page's life, each with its
// sessionId, and woven back into the column and the home card whenever those are redrawn.
let gateAnsweredTurns = [];
let gateAnsweredSeq = 0;
// The session badge's text, also the page-head pill of the talk page.
let lastSessionPill = '当前对话';

const CHAT_QUOTE_CHARS = 120;

function setChatRowText(row, text) {
  if (!row) return;
  const full = String(text == null ? '' : text);
  row.dataset.fullText = full;
  row.dataset.rawText = full.toLowerCase();
}

// The time label of a row's meta line ("HH:MM", or "HH:MM · 已停止" and the like).
function setChatRowTime(row, label) {
  const time = row && row.querySelector('.meta .mtime');
  if (time) time.textContent = String(label == null ? '' : label);
}

// The bubble of a row, drawn again with the Markdown of a text.
function setChatRowBubble(row, text) {
  const bubble = row && row.querySelector('.msg');
  if (bubble) bubble.innerHTML = renderMarkdownSafe(text);
}

function copyChatRow(row, button) {
  const text = row.dataset.fullText || '';
  if (!navigator.clipboard || typeof navigator.clipboard.writeText !== 'function') return;
  navigator.clipboard.writeText(text).then(() => {
    button.textContent = '已复制';
    showToast('已复制到剪贴板', 'ok', 1200);
    setTimeout(() => { button.textContent = '复制'; }, 1200);
  }, () => { /* the clipboard refused: nothing to tell */ });
}

// Puts "> excerpt" and a blank line into the composer.
function quoteChatRow(row) {
  const full = trimmedText(row.dataset.fullText);
  if (!full) return;
  const chars = Array.from(full.replace(/\s+/g, ' '));
  const excerpt = chars.slice(0, CHAT_QUOTE_CHARS).join('') + (chars.length > CHAT_QUOTE_CHARS ? '…' : '');
  const input = $('msgInput');
  if (!input) return;
  input.value = '> ' + excerpt + '\n\n';
  callPage('autoGrowComposer');
  input.focus();
}

function makeMsg(kind, text, at) {
  const full = String(text == null ? '' : text);
  if (kind === 'sys') {
    const line = document.createElement('div');
    line.className = 'msg sys';
    line.textContent = full;
    return line;
  }
  const who = kind === 'me' ? 'me' : 'her';
  const row = document.createElement('div');
  row.className = 'mrow ' + who;
  const bubble = document.createElement('div');
  bubble.className = 'msg md ' + who + ' msg-body';
  const meta = document.createElement('div');
  meta.className = 'meta';
  const time = document.createElement('span');
  time.className = 'mtime';
  stampTownTime(time, at);
  const copy = chatRowButton('复制', () => copyChatRow(row, copy));
  meta.append(time, copy, chatRowButton('引用', () => quoteChatRow(row)));
  row.append(bubble, meta);
  setChatRowText(row, full);
  setChatRowBubble(row, full);
  return row;
}

function scrollChatBottom(smooth) {
  const chat = $('chat');
  if (!chat) return;
  chat.scrollTo({ top: chat.scrollHeight, behavior: smooth && !calmMotion() ? 'smooth' : 'auto' });
}

// Builds a row, marks it fresh (unless "sys"), appends it to the column and scrolls to it.
function addMsg(kind, text, at) {
  const row = makeMsg(kind, text, at);
  if (kind !== 'sys') row.classList.add('fresh');
  const chat = $('chat');
  if (chat) chat.append(row);
  scrollChatBottom(true);
  return row;
}

// ---- the history of the current session, with the action receipts its replies left ----

// The history route's default limit: a column of more rows than this holds live rows.
const HISTORY_LIMIT = 80;
const RECEIPTS_BEFORE_USER_MS = 5000;
const RECEIPTS_BEFORE_REPLY_MS = 45000;
const RECEIPTS_AFTER_REPLY_MS = 5000;
let historyLoad = null;

// A read whose failure counts as absent (null).
function optionalRead(address) {
  return jget(address).catch(() => null);
}

// The record of a talk-presence reply: its presence, its data, or the reply itself.
function talkPresenceRecord(reply) {
  if (!isRecord(reply)) return null;
  if (isRecord(reply.presence)) return reply.presence;
  if (isRecord(reply.data)) return reply.data;
  return reply;
}

// The server's pending mailbox messages, or null when neither the talk presence nor the rhythm
// answered (then the cards stay as they are: a passing failure never looks like gone messages).
function serverPendingMessages(presenceReply, rhythmReply) {
  if (replyOk(presenceReply)) {
    const record = talkPresenceRecord(presenceReply);
    const list = Array.isArray(record.pending_deferred) ? record.pending_deferred : record.pending_messages;
    return Array.isArray(list) ? list : [];
  }
  if (replyOk(rhythmReply)) {
    const rhythm = isRecord(rhythmReply.rhythm) ? rhythmReply.rhythm : {};
    const list = isRecord(rhythm.reply_rhythm) ? rhythm.reply_rhythm.pending_messages : null;
    return Array.isArray(list) ? list : [];
  }
  return null;
}

function timeOrNull(value) {
  const ms = parseEpochOrISO(value);
  return Number.isFinite(ms) ? ms : null;
}

// The receipts' window of the companion's message at index i: [start, end] in epoch ms, or null
// when either end is unknown.
function receiptWindow(messages, i) {
  const own = timeOrNull(messages[i].at);
  let before = -1;
  for (let k = i - 1; k >= 0; k--) if (messages[k].role === 'user') { before = k; break; }
  let after = -1;
  for (let k = i + 1; k < messages.length; k++) if (messages[k].role === 'user') { after = k; break; }
  let start = null;
  if (before >= 0) {
    const t = timeOrNull(messages[before].at);
    if (t != null) start = t - RECEIPTS_BEFORE_USER_MS;
  } else if (own != null) {
    start = own - RECEIPTS_BEFORE_REPLY_MS;
  }
  if (start == null) return null;
  const next = after >= 0 ? timeOrNull(messages[after].at) : null;
  let end = own != null ? own + RECEIPTS_AFTER_REPLY_MS : null;
  if (next != null && next > start) end = end == null ? next : Math.min(end, next);
  return end == null ? null : [start, end];
}

// The receipts of the companion's message at index i that no earlier row claimed (claimed grows).
function claimReceipts(messages, i, receipts, claimed) {
  const window = receiptWindow(messages, i);
  if (!window) return [];
  const mine = [];
  for (const item of receipts) {
    const at = timeOrNull(item.epoch_ms);
    const id = receiptIdentity(item);
    if (at == null || at < window[0] || at > window[1] || claimed.has(id)) continue;
    claimed.add(id);
    mine.push(item);
  }
  return mine;
}

function historyMessages(reply) {
  const list = isRecord(reply) && Array.isArray(reply.messages) ? reply.messages : [];
  return list.filter(isRecord).map((m) => ({ role: String(m.role || ''), text: String(m.text == null ? '' : m.text), at: m.at }));
}

function sortedReceipts(reply) {
  return receiptItems(reply).sort((a, b) => (Number(a.epoch_ms) || 0) - (Number(b.epoch_ms) || 0));
}

function mailboxEntriesOf(sessionId) {
  return transientDeferredRows.filter((e) => e.sessionId === sessionId);
}

// The current session as the server names it. Turns and mailbox entries made before the page
// knew any session belong to it.
function learnSessionId(id) {
  if (typeof id !== 'string' || !id) return;
  if (curSessionId === SESSION_UNKNOWN) {
    for (const entry of [...gateAnsweredTurns, ...transientDeferredRows]) {
      if (entry.sessionId === SESSION_UNKNOWN) entry.sessionId = id;
    }
  }
  curSessionId = id;
}

// ---- turns the gate answered ----

// Records a turn the gate answered: the user's text, the reply, when it was sent (ISO).
function rememberGateAnsweredTurn(text, reply, at) {
  const entry = {
    key: 'gate_' + (++gateAnsweredSeq),
    sessionId: curSessionId,
    text: String(text == null ? '' : text),
    reply: String(reply == null ? '' : reply),
    at,
    replyAt: new Date().toISOString(),
  };
  gateAnsweredTurns.push(entry);
  return entry;
}

function gateAnsweredTurnsOf(sessionId) {
  return gateAnsweredTurns.filter((e) => e.sessionId === sessionId);
}

function markGateAnsweredRows(rows, entry) {
  for (const row of rows) if (row) row.dataset.gateAnswered = entry.key;
}

function gateAnsweredRows(entry) {
  const rows = [makeMsg('me', entry.text, entry.at), makeMsg('her', entry.reply, entry.replyAt)];
  markGateAnsweredRows(rows, entry);
  return rows;
}

// The history's items (items[i] stands for messages[i]) with the current session's gate-answered
// turns put in by time, each made into items by make(entry): a turn goes before the first
// message sent after it, else after the last one.
function weaveGateAnsweredTurns(messages, items, make) {
  const before = new Map();
  for (const entry of gateAnsweredTurnsOf(curSessionId)) {
    const at = timeOrNull(entry.at);
    let index = at == null ? -1 : messages.findIndex((m) => { const t = timeOrNull(m.at); return t != null && t > at; });
    if (index < 0) index = messages.length;
    before.set(index, [...(before.get(index) || []), ...make(entry)]);
  }
  const woven = [];
  items.forEach((item, i) => woven.push(...(before.get(i) || []), item));
  woven.push(...(before.get(items.length) || []));
  return woven;
}

// The history's messages ({role, text, at}) with the current session's gate-answered turns put in,
// for the other views of the conversation.
function withGateAnsweredTurns(messages) {
  const list = Array.isArray(messages) ? messages : [];
  return weaveGateAnsweredTurns(list, list, (entry) => [
    { role: 'user', text: entry.text, at: entry.at },
    { role: 'assistant', text: entry.reply, at: entry.replyAt },
  ]);
}

// The newest turn of a session that the message store does not hold (a gate-answered turn or a
// mailbox entry): {gate} or {mailbox}, with its time in ms; null when there is none.
function newestUnstoredTurn(sessionId) {
  const turns = [
    ...gateAnsweredTurnsOf(sessionId).map((gate) => ({ gate, at: timeOrNull(gate.at) })),
    ...mailboxEntriesOf(sessionId).map((mailbox) => ({ mailbox, at: timeOrNull(mailbox.at) })),
  ].filter((turn) => turn.at != null);
  return turns.reduce((newest, turn) => (!newest || turn.at >= newest.at ? turn : newest), null);
}

// The current session's mailbox cards for the other views of the conversation, oldest first:
// the message left ({text, msgId, at}) and what its card says ({title, sub}); key and ready tell
// a changed card.
function sessionMailboxNotices() {
  return mailboxEntriesOf(curSessionId).map((entry) => {
    const meta = tryCall('computeDeferredLiveMeta', computeDeferredLiveMeta, entry) || {};
    return {
      key: entry.key,
      text: [entry.fullText, entry.text, entry.previewText].find((t) => t != null && t !== '') || '（留言）',
      msgId: entry.msgId || '',
      at: entry.at,
      title: String(meta.title || ''),
      sub: String(meta.sub || ''),
      ready: meta.isReady === true,
    };
  });
}

function mountSessionMailboxCards() {
  for (const entry of mailboxEntriesOf(curSessionId)) tryCall('mountTransientDeferredRow', mountTransientDeferredRow, entry);
  tryCall('refreshDeferredRowsDOM', refreshDeferredRowsDOM);
}

function drawHistoryRows(messages, receipts) {
  const chips = $('talkPromptChips');
  const rows = [];
  const claimed = new Set();
  messages.forEach((m, i) => {
    const row = makeMsg(m.role === 'user' ? 'me' : 'her', m.text, m.at);
    if (m.role !== 'user' && receipts.length) {
      const mine = claimReceipts(messages, i, receipts, claimed);
      if (mine.length) attachReceiptsToRow(row, mine);
    }
    rows.push(row);
  });
  const woven = weaveGateAnsweredTurns(messages, rows, gateAnsweredRows);
  woven.push(makeMsg('sys', '以上是历史对话'));
  if (chips) chips.hidden = true;
  $('chat').replaceChildren(...woven);
  mountSessionMailboxCards();
  scrollChatBottom(false);
}

function drawEmptyHistory() {
  const cards = mailboxEntriesOf(curSessionId);
  const answered = gateAnsweredTurnsOf(curSessionId);
  const chips = $('talkPromptChips');
  if (chips) chips.hidden = cards.length + answered.length > 0;
  const chat = $('chat');
  if (cards.length || answered.length) {
    chat.replaceChildren(...answered.flatMap(gateAnsweredRows));
    mountSessionMailboxCards();
  } else {
    chat.replaceChildren(makeMsg('sys', '跟' + companionDisplayName() + '打个招呼吧'));
  }
}

async function runHistoryLoad() {
  // A sender that loads the history before its turn holds the slot already: only a turn that
  // started during the reads stops the load.
  const runAtStart = activeTalkRun;
  const madeBefore = mailboxEntriesMade;
  let history;
  let receiptsReply;
  let presenceReply;
  let rhythmReply;
  try {
    [history, receiptsReply, presenceReply, rhythmReply] = await Promise.all([
      jget('/api/history'),
      optionalRead('/api/v05/action-receipts?limit=60'),
      optionalRead('/api/v07/talk-presence'),
      optionalRead('/api/v07/autonomy-rhythm'),
    ]);
  } catch (_) {
    return;  // the column stays as it was
  }
  if ((activeTalkRun && activeTalkRun !== runAtStart) || !$('chat')) return;
  if (isRecord(history)) learnSessionId(history.session);
  const pending = serverPendingMessages(presenceReply, rhythmReply);
  if (pending) {
    if (pending.length) {
      for (const entry of transientDeferredRows) if (entry.fromServer) entry.sessionId = curSessionId;
    }
    tryCall('rehydrateDeferredRowsFromServer', rehydrateDeferredRowsFromServer, pending, madeBefore);
  }
  const messages = historyMessages(history);
  if (messages.length) drawHistoryRows(messages, sortedReceipts(receiptsReply));
  else drawEmptyHistory();
  historyLoaded = true;
  if (replyOk(presenceReply)) tryCall('applyTalkPresenceData', applyTalkPresenceData, talkPresenceRecord(presenceReply), rhythmReply, { madeBefore });
}

// Loads the current session's history into the column. Unforced, it does nothing when the
// history is loaded or a turn runs, and joins a load under way.
function loadHistory(force) {
  if (!force) {
    if (historyLoaded || activeTalkRun) return Promise.resolve();
    if (historyLoad) return historyLoad;
  }
  const load = runHistoryLoad().finally(() => { if (historyLoad === load) historyLoad = null; });
  historyLoad = load;
  return load;
}

// ---- the session badge, and the check that pulls in turns made elsewhere ----

function sessionBadgeText(info) {
  const title = trimmedText(info.title);
  const count = Number(info.messages);
  if (count > 0) return (title ? title + ' · ' : '当前会话 · ') + count + ' 条消息';
  return title || '新对话';
}

// The column's rows that the message store holds too.
function historyRowCount() {
  return document.querySelectorAll('#chat .mrow:not([data-transient-deferred]):not([data-gate-answered])').length;
}

async function loadSessionInfo() {
  let info;
  try {
    info = await jget('/api/session');
  } catch (_) {
    return;
  }
  if (!isRecord(info)) return;
  learnSessionId(info.id);
  const count = Number(info.messages);
  lastSessionPill = sessionBadgeText(info);
  setText('talkSessionBadge', lastSessionPill);
  setText('navEmTalk', count > 0 ? count + ' 条' : '');
  if (pageView.curPage === 'talk') callPage('syncPageHeadRight', 'talk');
  if (activeTalkRun || !historyLoaded || typeof info.messages !== 'number') return;
  const expected = Math.min(HISTORY_LIMIT, Math.max(0, info.messages));
  if (historyRowCount() !== expected) {
    historyLoaded = false;
    if (pageView.curPage === 'talk') await loadHistory(true);
  }
}

keepScrolledToEnd($('chat'));

window.scrollChatBottom = scrollChatBottom;
window.loadHistory = loadHistory;
window.loadSessionInfo = loadSessionInfo;
window.withGateAnsweredTurns = withGateAnsweredTurns;
window.sessionMailboxNotices = sessionMailboxNotices;
window.sessionPillText = () => lastSessionPill;
