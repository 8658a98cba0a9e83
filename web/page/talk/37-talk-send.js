// ---- the talk page's senders: the composer (send) with its retry row, and the in-place answer
// of a message left in the phone mailbox (deliverDeferredInPlace) ----

const COMPOSER_MIN_PX = 34;
const COMPOSER_MAX_PX = 132;
const CHAT_FOLLOW_PX = 140;
const TALK_LATE_RELOAD_MS = 650;
const TYPING_HTML = '<span class="typing" aria-label="正在输入"><i></i><i></i><i></i></span>';
const CARET_HTML = '<span class="caret" aria-hidden="true"></span>';
let deferredEntrySeq = 0;

function autoGrowComposer() {
  const input = $('msgInput');
  if (!input) return;
  input.style.height = 'auto';
  const height = Math.min(COMPOSER_MAX_PX, Math.max(COMPOSER_MIN_PX, input.scrollHeight));
  input.style.height = height + 'px';
}

// The send and stop buttons of a composer while a turn runs (busy) or not.
function setSendButtons(sendId, stopId, busy) {
  const sendButton = $(sendId);
  if (sendButton) {
    sendButton.textContent = busy ? '回复中' : '发送';
    sendButton.disabled = busy;
  }
  const stopButton = $(stopId);
  if (stopButton) stopButton.hidden = !busy;
}

// The Markdown of a reply so far with its caret, or the typing indicator while there is none.
function streamingReplyHTML(text) {
  if (!text) return TYPING_HTML;
  const html = renderMarkdownSafe(text);
  return /<\/p>$/.test(html) ? html.replace(/<\/p>$/, CARET_HTML + '</p>') : html + CARET_HTML;
}

// Paints a reply bubble while it streams, at most once per animation frame. toolLine: the tool
// step shows as a status line above the text (the talk page) instead of only while no text has
// come (the home card). follow() runs before each paint and returns what to run after it.
function makeReplyPainter(bubble, { toolLine, follow }) {
  let frame = 0;
  let text = '';
  let tool = '';
  const paint = () => {
    frame = 0;
    const after = follow ? follow() : null;
    if (toolLine) {
      bubble.innerHTML = (tool ? '<div class="tool-hint">' + esc(tool) + '</div>' : '') + streamingReplyHTML(text);
    } else {
      bubble.innerHTML = !text && tool ? '<div class="tool-hint">' + esc(tool) + '</div>' : streamingReplyHTML(text);
    }
    if (typeof after === 'function') after();
  };
  const schedule = () => {
    if (frame) cancelAnimationFrame(frame);
    frame = requestAnimationFrame(paint);
  };
  return {
    setText(value) {
      text = value;
      schedule();
    },
    setTool(value) {
      tool = value;
      schedule();
    },
    paintNow: paint,
    cancel() {
      if (frame) cancelAnimationFrame(frame);
      frame = 0;
    },
  };
}

// The talk page's painter: the column follows only when the reader was near its end.
function talkRowPainter(row) {
  return makeReplyPainter(row.querySelector('.msg'), {
    toolLine: true,
    follow: () => {
      const chat = $('chat');
      const near = !!chat && chat.scrollHeight - chat.scrollTop - chat.clientHeight <= CHAT_FOLLOW_PX;
      return () => { if (near) scrollChatBottom(false); };
    },
  });
}

// The progress callbacks of a turn painted into a talk page row.
function talkRowProgress(row, painter) {
  return {
    onDelta(_, accumulated) {
      setChatRowText(row, accumulated);
      painter.setText(accumulated);
    },
    onTool(step, active) {
      painter.setTool(active ? step : '');
    },
  };
}

function nowHHMM() {
  return hhmm(new Date().toISOString());
}

// A row's reply text, bubble and time.
function showRowReply(row, text, timeLabel) {
  setChatRowText(row, text);
  setChatRowBubble(row, text);
  setChatRowTime(row, timeLabel);
}

// A centred failure line with a button that sends the text again.
function addFailMsg(text, retryText) {
  const chat = $('chat');
  if (!chat) return null;
  const row = document.createElement('div');
  row.className = 'fail-row';
  const line = makeMsg('sys', text);
  const retry = document.createElement('button');
  retry.type = 'button';
  retry.className = 'mbtn retry';
  retry.textContent = '重试发送';
  retry.addEventListener('click', () => {
    row.remove();
    send(retryText);
  });
  row.append(line, retry);
  chat.append(row);
  scrollChatBottom(true);
  return row;
}

// What follows a finished reply on the talk page. inPlace: the answer of a mailbox card, which
// reloads the overview and the room display after the receipt read in any case.
function afterTalkReply(row, baseline, meta, inPlace) {
  historyLoaded = true;
  lastResumeSig = '';
  askFullHomeRefresh();
  callPage('invalidateV07Cache');
  fetchTurnActionReceipts(baseline).then((receipts) => {
    if (receipts.length) {
      attachReceiptsToRow(row, receipts);
      scrollChatBottom(true);
      callPage('invalidateV07Cache');
    }
    if (receipts.length || inPlace) {
      awaitPage('loadV05Overview', true);
      awaitPage('loadV07RoomDisplay', true);
    }
    if (receipts.length && !inPlace) awaitPage('loadV07WardrobePocket', true);
  });
  pollFast();
  awaitPage('loadV07AutonomyRhythm', false);
  awaitPage('loadTalkCompanionContext', true);
  if (meta && meta.stop_triggered) awaitPage('loadV07V03Companion', false);
  setTimeout(() => {
    awaitPage('loadSnapshot');
    if (!inPlace) awaitPage('loadV05Overview');
    awaitPage('loadSessionInfo');
    awaitPage('loadTeaser');
  }, TALK_LATE_RELOAD_MS);
}

// A finished reply in its row, then what follows it.
function showFinishedReply(row, output, baseline, meta, inPlace) {
  showRowReply(row, output || '（空回复）', nowHHMM());
  scrollChatBottom(true);
  afterTalkReply(row, baseline, meta, inPlace);
}

// Marks both rows of a mailbox card, or takes the marks away (entry null).
function markMailboxRows(rows, entry) {
  for (const row of rows) {
    if (!row) continue;
    if (entry) {
      row.dataset.transientDeferred = '1';
      row.dataset.deferredKey = entry.key;
      if (entry.msgId) row.dataset.deferredMsgid = entry.msgId;
    } else {
      delete row.dataset.transientDeferred;
      delete row.dataset.deferredKey;
      delete row.dataset.deferredMsgid;
    }
  }
}

// The mailbox entry of a deferred turn, replacing any entry of the same key or message id.
function rememberMailboxEntry(text, doc, turnAt) {
  const msgId = trimmedText(doc.msg_id);
  const notice = formatDeferredHoursSummary(doc);
  const status = trimmedText(doc.status) || 'QUEUED_ON_PHONE';
  const entry = {
    key: msgId ? 'def_srv_' + msgId : 'def_' + (++deferredEntrySeq) + '_' + Date.now(),
    fromServer: !!msgId,
    sessionId: curSessionId,
    text,
    fullText: text,
    previewText: text,
    msgId,
    deliverAfter: doc.deliver_after || '',
    delayMinutes: Number(doc.delay_minutes) || 0,
    status,
    isReady: doc.is_ready === true || status.toUpperCase() === 'READY_TO_REPLY',
    statusLine: trimmedText(doc.status_line),
    title: notice.title,
    sub: notice.sub,
    noticeText: notice.title + ' ' + notice.sub,
    knockLabel: '真是急事 · 敲门找' + talkPronoun(),
    at: turnAt,
    made: ++mailboxEntriesMade,
  };
  transientDeferredRows = transientDeferredRows.filter((e) => e.key !== entry.key && !(msgId && e.msgId === msgId));
  transientDeferredRows.push(entry);
  return entry;
}

async function send(retryText, urgent, mailboxMsgId) {
  if (activeTalkRun) return;
  const input = $('msgInput');
  const retrying = typeof retryText === 'string' && retryText.trim() !== '';
  const text = trimmedText(retrying ? retryText : input && input.value);
  if (!text) return;
  const msgId = trimmedText(mailboxMsgId);
  const placeholder = reserveTalkSlot();
  try {
    if (!retrying && input) {
      input.value = '';
      autoGrowComposer();
    }
    if (!historyLoaded) await awaitPage('loadHistory', true);
    const chips = $('talkPromptChips');
    if (chips) chips.hidden = true;
    const turnAt = new Date().toISOString();
    const mine = addMsg('me', text, turnAt);
    const row = makeMsg('her', '', turnAt);
    row.classList.add('fresh');
    row.querySelector('.msg').innerHTML = TYPING_HTML;
    const chat = $('chat');
    if (chat) chat.append(row);
    scrollChatBottom(true);
    setSendButtons('btnSend', 'btnStopTalk', true);
    const painter = talkRowPainter(row);
    const baseline = await snapshotReceiptBaseline();
    await streamTalkTurn(text, {
      ...talkRowProgress(row, painter),
      onDeferred(doc) {
        painter.cancel();
        const entry = rememberMailboxEntry(text, doc, turnAt);
        markMailboxRows([mine, row], entry);
        tryCall('refreshDeferredRowsDOM', refreshDeferredRowsDOM);
        scrollChatBottom(true);
        awaitPage('loadV07AutonomyRhythm', false);
        awaitPage('loadTalkCompanionContext', true);
      },
      onDone(output, status, meta) {
        painter.cancel();
        if (meta && meta.gateTurn) markGateAnsweredRows([mine, row], meta.gateTurn);
        showFinishedReply(row, output, baseline, meta, false);
      },
      onCancelled(partial) {
        painter.cancel();
        if (partial) {
          showRowReply(row, partial, nowHHMM() + ' · 已停止');
        } else {
          row.remove();
          addMsg('sys', '已停止本轮生成');
        }
      },
      onError(reason, partial) {
        painter.cancel();
        if (partial) showRowReply(row, partial, nowHHMM());
        else row.remove();
        addFailMsg('发送失败：' + (reason || '未知原因'), text);
      },
    }, { urgent: urgent === true, urgentMsgId: msgId });
  } finally {
    releaseTalkSlot(placeholder);
    setSendButtons('btnSend', 'btnStopTalk', false);
    if (input) input.focus();
  }
}

// The mailbox entry's row pair leaves the mailbox: the entry and every entry of its message id
// are dropped, and the rows lose their marks.
function dropMailboxEntry(entry, rows) {
  transientDeferredRows = transientDeferredRows.filter((e) => e !== entry && !(entry.msgId && e.msgId === entry.msgId));
  markMailboxRows(rows, null);
}

function redrawMailboxCard(entry, row) {
  const primary = $('btnDeliverReadyReply');
  const takesPrimary = !primary || row.contains(primary);
  tryCall('renderDeferredStreamRowContent', renderDeferredStreamRowContent, entry, row, takesPrimary);
}

// The companion answers a message it had left in its mailbox, into that card's own row.
async function deliverDeferredInPlace(entry, row) {
  if (!entry || !row || activeTalkRun) return;
  const text = trimmedText(entry.fullText || entry.text || entry.previewText);
  if (!text) return;
  const msgId = trimmedText(entry.msgId);
  const placeholder = reserveTalkSlot();
  try {
    setSendButtons('btnSend', 'btnStopTalk', true);
    const mine = [...document.querySelectorAll('#chat .mrow.me[data-deferred-key]')]
      .find((el) => el.dataset.deferredKey === entry.key) || null;
    row.querySelector('.msg').innerHTML = TYPING_HTML;
    setChatRowTime(row, nowHHMM() + ' · 正在接话回复…');
    const painter = talkRowPainter(row);
    const baseline = await snapshotReceiptBaseline();
    await streamTalkTurn(text, {
      ...talkRowProgress(row, painter),
      onDeferred(doc) {
        painter.cancel();
        if (doc.deliver_after) entry.deliverAfter = doc.deliver_after;
        if (doc.status) entry.status = String(doc.status);
        redrawMailboxCard(entry, row);
      },
      onDone(output, status, meta) {
        painter.cancel();
        dropMailboxEntry(entry, [mine, row]);
        if (meta && meta.gateTurn) markGateAnsweredRows([mine, row], meta.gateTurn);
        showFinishedReply(row, output, baseline, meta, true);
      },
      onCancelled(partial) {
        painter.cancel();
        if (partial) {
          dropMailboxEntry(entry, [mine, row]);
          showRowReply(row, partial, nowHHMM() + ' · 已停止');
        } else {
          redrawMailboxCard(entry, row);
        }
      },
      onError(reason) {
        painter.cancel();
        redrawMailboxCard(entry, row);
        showToast('接续回复未完成：' + (reason || '请稍后重试'));
      },
    }, { urgent: true, urgentMsgId: msgId });
  } finally {
    releaseTalkSlot(placeholder);
    setSendButtons('btnSend', 'btnStopTalk', false);
  }
}

// Binds a composer: Enter in its input sends (never while an input method composes; with
// shiftBreaks, Shift+Enter is left to break the line), the send button sends, the stop button
// stops the running turn.
function bindComposer(inputId, sendId, stopId, sendNow, shiftBreaks) {
  const input = $(inputId);
  if (input) {
    input.addEventListener('keydown', (e) => {
      if (e.key !== 'Enter' || (shiftBreaks && e.shiftKey) || e.isComposing || e.keyCode === 229) return;
      e.preventDefault();
      sendNow();
    });
  }
  const sendButton = $(sendId);
  if (sendButton) sendButton.addEventListener('click', () => sendNow());
  const stopButton = $(stopId);
  if (stopButton) stopButton.addEventListener('click', () => stopActiveTalk());
}

function bindTalkComposer() {
  const input = $('msgInput');
  if (input) input.addEventListener('input', autoGrowComposer);
  bindComposer('msgInput', 'btnSend', 'btnStopTalk', () => send(), true);
}

bindTalkComposer();

window.autoGrowComposer = autoGrowComposer;
window.rememberMailboxEntry = rememberMailboxEntry;
