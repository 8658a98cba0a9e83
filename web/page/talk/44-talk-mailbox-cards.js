// ---- the mailbox cards: messages left in the companion's phone mailbox (deferred turns) stand
// in the chat column as a pair of rows, counting down to the moment the companion looks at its
// phone and then turning into a "ready" card whose button lets it answer in place ----

const MAILBOX_ACTIVE_STATUSES = ['QUEUED_ON_PHONE', 'READY_TO_REPLY', 'PENDING', 'QUEUED'];
const MAILBOX_GONE_STATUSES = ['DELIVERED', 'CLEARED', 'DISMISSED'];

// {isReady, remMin, title, sub, metaBadge} of an entry at this moment.
function computeDeferredLiveMeta(entry) {
  const p = talkPronoun();
  const due = parseEpochOrISO(entry.deliverAfter);
  const known = Number.isFinite(due);
  const now = Date.now();
  const isReady = String(entry.status || '').toUpperCase() === 'READY_TO_REPLY' || entry.isReady === true || (known && due <= now);
  let remMin = 0;
  if (known) remMin = Math.max(0, Math.ceil((due - now) / 60000));
  else if (Number.isFinite(Number(entry.delayMinutes))) remMin = Math.max(0, Number(entry.delayMinutes));
  if (isReady) {
    return {
      isReady,
      remMin,
      title: p + ' 已忙完看手机，刚刚读到了你留的这条消息',
      sub: '点击下方按钮即可让 ' + p + ' 顺着刚才的话头直接回你（原地接续，不会重复发送气泡）。',
      metaBadge: '已忙完待回信',
    };
  }
  let wait = '隔一阵子';
  if (remMin >= 60) wait = '约 ' + (remMin / 60).toFixed(1) + ' 小时后（剩 ' + remMin + ' 分钟）';
  else if (remMin >= 1) wait = '约 ' + remMin + ' 分钟后';
  const when = entry.deliverAfter ? ' · ' + hhmm(entry.deliverAfter) + ' 前后' : '';
  const line = trimmedText(entry.statusLine) || p + '此刻正忙或没看手机';
  return {
    isReady,
    remMin,
    title: '消息已留在' + p + '手机信箱（预计' + wait + when + '看手机再回）',
    sub: entry.sub ? talkAdaptPronoun(entry.sub) : talkAdaptPronoun(line) + ' —— 这是真实的异步生活节奏，不是断网报错，也不是冷战生闷气。',
    metaBadge: remMin > 0 ? '预计 ' + remMin + ' 分钟后看手机' : '已留手机信箱',
  };
}

function mailboxRows(entry) {
  return [...document.querySelectorAll('#chat [data-transient-deferred="1"]')]
    .filter((row) => row.dataset.deferredKey === entry.key || (entry.msgId && row.dataset.deferredMsgid === entry.msgId));
}

function removeTransientDeferredByKey(key) {
  const entry = transientDeferredRows.find((e) => e.key === key);
  transientDeferredRows = transientDeferredRows.filter((e) => e.key !== key);
  const rows = entry ? mailboxRows(entry) : [...document.querySelectorAll('#chat [data-transient-deferred="1"]')]
    .filter((row) => row.dataset.deferredKey === key);
  for (const row of rows) row.remove();
}

function renderDeferredStreamRowContent(entry, row, assignPrimaryReadyId) {
  const meta = computeDeferredLiveMeta(entry);
  const p = talkPronoun();
  setChatRowText(row, meta.title + ' ' + meta.sub);
  const bubble = row.querySelector('.msg');
  if (bubble) {
    const title = document.createElement('strong');
    title.textContent = meta.title;
    const sub = document.createElement('div');
    sub.className = 'mailbox-sub';
    sub.textContent = meta.sub;
    const button = document.createElement('button');
    button.type = 'button';
    if (meta.isReady) {
      button.className = 'btn btn-primary mailbox-ready';
      button.textContent = p + ' 已忙完看手机 · 让 ' + p + ' 接上话回你';
      if (assignPrimaryReadyId) button.id = 'btnDeliverReadyReply';
      button.addEventListener('click', () => {
        button.disabled = true;
        deliverDeferredInPlace(entry, row);
      });
    } else {
      button.className = 'btn mailbox-knock';
      button.textContent = entry.knockLabel || '真是急事 · 敲门找' + p;
      button.addEventListener('click', async () => {
        button.disabled = true;
        if (entry.msgId) {
          try {
            await jpost('/api/v07/autonomy-rhythm', { op: 'urgent_knock', msg_id: entry.msgId });
          } catch (_) { /* a failed knock still delivers in place */ }
        }
        deliverDeferredInPlace(entry, row);
      });
    }
    const actions = document.createElement('div');
    actions.className = 'mailbox-actions';
    actions.append(button);
    bubble.replaceChildren(title, sub, actions);
  }
  setChatRowTime(row, hhmm(entry.at || new Date().toISOString()) + ' · ' + meta.metaBadge);
  return meta.isReady;
}

function mountTransientDeferredRow(entry) {
  const chat = $('chat');
  if (!chat || !entry) return;
  if (entry.msgId) {
    const existing = [...chat.querySelectorAll('.mrow.her[data-transient-deferred="1"]')]
      .find((row) => row.dataset.deferredMsgid === entry.msgId);
    if (existing) {
      renderDeferredStreamRowContent(entry, existing, !$('btnDeliverReadyReply'));
      return;
    }
  }
  if ([...chat.querySelectorAll('[data-transient-deferred="1"]')].some((row) => row.dataset.deferredKey === entry.key)) return;
  const at = entry.at || new Date().toISOString();
  const text = [entry.fullText, entry.text, entry.previewText].find((t) => t != null && t !== '') || '（留言）';
  const mine = makeMsg('me', text, at);
  const card = makeMsg('her', '', at);
  markMailboxRows([mine, card], entry);
  renderDeferredStreamRowContent(entry, card, !$('btnDeliverReadyReply'));
  chat.append(mine, card);
}

function mailboxEntryOfRow(row) {
  return transientDeferredRows.find((e) => e.key === row.dataset.deferredKey)
    || transientDeferredRows.find((e) => e.msgId && e.msgId === row.dataset.deferredMsgid) || null;
}

// Redraws every card; the first ready one in page order takes the primary id. Returns the
// number of ready cards.
function refreshDeferredRowsDOM() {
  const cards = [...document.querySelectorAll('#chat .mrow.her[data-transient-deferred="1"]')]
    .map((row) => [row, mailboxEntryOfRow(row)]).filter(([, entry]) => entry);
  for (const [row] of cards) {
    const primary = row.querySelector('#btnDeliverReadyReply');
    if (primary) primary.removeAttribute('id');
  }
  let ready = 0;
  for (const [row, entry] of cards) {
    if (renderDeferredStreamRowContent(entry, row, ready === 0 && !$('btnDeliverReadyReply'))) ready++;
  }
  return ready;
}

function pendingItemId(item) {
  return trimmedText(item.msg_id) || trimmedText(item.id);
}

function pendingItemActive(item) {
  if (item.delivered === true) return false;
  const status = trimmedText(item.status).toUpperCase();
  if (MAILBOX_GONE_STATUSES.includes(status)) return false;
  return !status || MAILBOX_ACTIVE_STATUSES.includes(status);
}

function pendingItemText(item) {
  for (const key of ['full_text', 'user_text', 'text', 'preview_text', 'preview']) {
    const text = trimmedText(item[key]);
    if (text) return text;
  }
  return '';
}

function updateMailboxEntry(entry, item) {
  const text = pendingItemText(item);
  const full = trimmedText(item.full_text);
  if (full || !entry.fullText) entry.fullText = text || entry.fullText || '（留给伴侣的消息）';
  if (!entry.text) entry.text = text || '（留给伴侣的消息）';
  entry.previewText = text || entry.previewText || '（留给伴侣的消息）';
  const due = item.deliver_after || item.ready_at;
  if (due) entry.deliverAfter = due;
  if (item.delay_minutes != null && Number.isFinite(Number(item.delay_minutes))) entry.delayMinutes = Number(item.delay_minutes);
  if (trimmedText(item.status)) entry.status = trimmedText(item.status);
  entry.isReady = item.is_ready === true || String(entry.status).toUpperCase() === 'READY_TO_REPLY';
  if (trimmedText(item.status_line)) entry.statusLine = trimmedText(item.status_line);
}

function newServerMailboxEntry(id, item) {
  const text = pendingItemText(item) || '（留给伴侣的消息）';
  const status = trimmedText(item.status) || 'QUEUED_ON_PHONE';
  return {
    key: 'def_srv_' + id,
    fromServer: true,
    sessionId: curSessionId,
    text,
    fullText: text,
    previewText: text,
    msgId: id,
    deliverAfter: item.deliver_after || item.ready_at || '',
    delayMinutes: Number.isFinite(Number(item.delay_minutes)) ? Number(item.delay_minutes) : 0,
    status,
    isReady: item.is_ready === true || status.toUpperCase() === 'READY_TO_REPLY',
    statusLine: trimmedText(item.status_line),
    at: item.queued_at || item.created_at || item.at || new Date().toISOString(),
  };
}

function dropGreetingLine() {
  for (const line of document.querySelectorAll('#chat .msg.sys')) {
    if (line.textContent.includes('打个招呼')) line.remove();
  }
}

// Brings the cards up to date from the server's pending list; returns the number of ready cards.
// madeBefore: the count of mailbox entries made when the list's read began (entries the page made
// later stay, as the list cannot know them).
function rehydrateDeferredRowsFromServer(list, madeBefore) {
  if (activeTalkRun) return 0;
  const items = (Array.isArray(list) ? list : []).filter(isRecord);
  const active = new Set();
  for (const item of items) {
    const id = pendingItemId(item);
    if (!id || !pendingItemActive(item)) continue;
    active.add(id);
    let entry = transientDeferredRows.find((e) => e.msgId === id);
    if (entry) {
      entry.fromServer = true;
      updateMailboxEntry(entry, item);
    } else {
      entry = newServerMailboxEntry(id, item);
      transientDeferredRows.push(entry);
    }
    if (historyLoaded && entry.sessionId === curSessionId) {
      const chips = $('talkPromptChips');
      if (chips) chips.hidden = true;
      dropGreetingLine();
      mountTransientDeferredRow(entry);
    }
  }
  for (const entry of transientDeferredRows.slice()) {
    const newerThanList = Number.isFinite(madeBefore) && entry.made > madeBefore;
    if (entry.fromServer && entry.msgId && !active.has(entry.msgId) && !newerThanList) removeTransientDeferredByKey(entry.key);
  }
  return refreshDeferredRowsDOM();
}
