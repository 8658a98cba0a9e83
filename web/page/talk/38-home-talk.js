// ---- the home card "最近交流": the last exchange (loadResume), the quick send (homeSend) and the
// memory teaser (loadTeaser) ----

const RESUME_QUESTION_CHARS = 110;
const RESUME_ANSWER_CHARS = 240;
const TEASER_ROWS = 3;

// The signatures of what the card and the teaser show ('' makes the next load draw again).
let lastResumeSig = '';
let lastTeaserSig = '';
// Counts the card's own sends: a history read that began before a send is older than what the
// send drew, and is dropped.
let homeSendsStarted = 0;
// The teaser leaves out the memory of the exchange the card already shows.
let teaserExcludeText = '';

function continueLink() {
  const link = document.createElement('button');
  link.type = 'button';
  link.className = 'link-btn rx-cont';
  link.dataset.goTalkCont = '1';
  link.textContent = '去对话页继续聊 →';
  return link;
}

// The card's exchange: the user's text, then the given reply nodes. Returns the reply's box.
function drawHomeExchange(question, ...answer) {
  const box = $('resumeBox');
  if (!box) return null;
  const q = document.createElement('div');
  q.className = 'rx-q';
  q.textContent = question;
  const a = document.createElement('div');
  a.className = 'rx-a msg-body';
  a.append(...answer);
  box.replaceChildren(q, a);
  return a;
}

function markdownNode(text) {
  const node = document.createElement('div');
  node.className = 'md';
  node.innerHTML = renderMarkdownSafe(text);
  return node;
}

function homeTalkBusy(busy) {
  setSendButtons('btnHomeSend', 'btnHomeStop', busy);
}

async function homeSend(textOverride, urgent, mailboxMsgId) {
  if (activeTalkRun) return;
  const input = $('homeInput');
  const given = typeof textOverride === 'string' && textOverride.trim() !== '';
  const text = trimmedText(given ? textOverride : input && input.value);
  if (!text) return;
  const placeholder = reserveTalkSlot();
  try {
    if (!given && input) input.value = '';
    homeTalkBusy(true);
    lastResumeSig = '';
    homeSendsStarted++;
    const turnAt = new Date().toISOString();
    const bubble = document.createElement('div');
    bubble.className = 'md';
    bubble.innerHTML = TYPING_HTML;
    drawHomeExchange(text, bubble);
    const box = $('resumeBox');
    const painter = makeReplyPainter(bubble, {
      toolLine: false,
      follow: () => () => { if (box) box.scrollTop = box.scrollHeight; },
    });
    const baseline = await snapshotReceiptBaseline();
    await streamTalkTurn(text, {
      onDelta(_, accumulated) {
        painter.setText(accumulated);
      },
      onTool(step, active) {
        if (active) painter.setTool(step);
      },
      onDeferred(doc) {
        painter.cancel();
        rememberMailboxEntry(text, doc, turnAt);
        showHomeMailboxNotice(text, doc);
      },
      onDone(output, status, meta) {
        painter.cancel();
        const reply = drawHomeExchange(text, markdownNode(output || '（空回复）'), continueLink());
        setText('resumeAt', '刚刚');
        teaserExcludeText = text;
        historyLoaded = false;
        fetchTurnActionReceipts(baseline).then((receipts) => {
          const pills = buildActionReceiptPillsEl(receipts);
          if (pills && reply) {
            pills.classList.add('rx-receipts');
            reply.insertBefore(pills, reply.querySelector('.rx-cont'));
          }
          awaitPage('refreshActiveLivingCards');
        });
        if (meta && meta.stop_triggered) awaitPage('loadV07V03Companion', false);
        // an urgent turn is a reply the mailbox held back, now delivered
        if (urgent === true) awaitPage('loadV07RoomDisplay', true);
        pollFast();
        loadTeaser();
        awaitPage('loadSessionInfo');
      },
      onCancelled(partial) {
        painter.cancel();
        drawHomeExchange(text, markdownNode(partial ? partial + ' （已停止）' : '已停止本轮生成'), continueLink());
        historyLoaded = false;
      },
      onError(reason, partial) {
        painter.cancel();
        const failure = document.createElement('div');
        failure.className = 'rx-fail';
        failure.textContent = partial ? partial + '\n[中断：' + reason + ']' : '失败：' + reason;
        drawHomeExchange(text, failure);
        shake(box);
      },
    }, { urgent: urgent === true, urgentMsgId: mailboxMsgId });
  } finally {
    releaseTalkSlot(placeholder);
    homeTalkBusy(false);
    if (input) input.focus();
  }
}

// The card after a deferred turn: the notice, a knock for urgent matters and the way to the
// talk page.
function showHomeMailboxNotice(text, doc) {
  drawHomeMailboxNotice(text, formatDeferredHoursSummary(doc), trimmedText(doc && doc.msg_id));
  awaitPage('loadV07AutonomyRhythm', false);
}

function drawHomeMailboxNotice(text, notice, msgId) {
  const title = document.createElement('strong');
  title.textContent = notice.title;
  const sub = document.createElement('div');
  sub.className = 'rx-sub';
  sub.textContent = notice.sub;
  const knock = document.createElement('button');
  knock.type = 'button';
  knock.className = 'btn rx-knock';
  knock.textContent = '真是急事 · 敲门找' + talkPronoun();
  knock.addEventListener('click', async () => {
    knock.disabled = true;
    if (msgId) {
      try {
        await jpost('/api/v07/autonomy-rhythm', { op: 'urgent_knock', msg_id: msgId });
      } catch (_) { /* the knock still sends the message as urgent */ }
    }
    homeSend(text, true, msgId);
  });
  drawHomeExchange(text, title, sub, knock, continueLink());
  setText('resumeAt', '已留信箱');
}

// A turn the message store does not hold, newer than the history's last message: a turn the gate
// answered (the exchange) or a message left in the mailbox (its notice).
function drawUnstoredHomeTurn({ gate, mailbox }) {
  if (gate) {
    drawHomeExchange(firstChars(gate.text, RESUME_QUESTION_CHARS), markdownNode(firstChars(gate.reply, RESUME_ANSWER_CHARS)), continueLink());
    setText('resumeAt', rel(gate.replyAt));
    teaserExcludeText = gate.text;
    return;
  }
  const text = mailbox.fullText || mailbox.text || mailbox.previewText;
  const notice = formatDeferredHoursSummary({
    deliver_after: mailbox.deliverAfter, delay_minutes: mailbox.delayMinutes, status_line: mailbox.statusLine,
  });
  drawHomeMailboxNotice(text, notice, mailbox.msgId);
}

// The last exchange of the current conversation; an unchanged one is not drawn again.
async function loadResume() {
  const sendsBefore = homeSendsStarted;
  try {
    const reply = await jget('/api/history');
    if (sendsBefore !== homeSendsStarted) return;
    const messages = reply && Array.isArray(reply.messages) ? reply.messages.filter((m) => m && typeof m === 'object') : [];
    const last = messages[messages.length - 1];
    if (reply && typeof reply === 'object') learnSessionId(reply.session);
    const unstored = newestUnstoredTurn(curSessionId);
    const lastAt = last ? timeOrNull(last.at) : null;
    if (unstored && (lastAt == null || unstored.at > lastAt)) {
      const sig = 'unstored|' + (unstored.gate || unstored.mailbox).key;
      if (sig === lastResumeSig) return;
      lastResumeSig = sig;
      drawUnstoredHomeTurn(unstored);
      await loadTeaser();
      return;
    }
    const sig = last ? messages.length + '|' + String(last.at || '') + '|' + firstChars(last.text, 40) : 'empty';
    if (sig === lastResumeSig) return;
    lastResumeSig = sig;
    if (!last) {
      const box = $('resumeBox');
      if (box) {
        const empty = document.createElement('div');
        empty.className = 'rx-empty';
        empty.textContent = '还没有对话记录，在下方输入一句即可开始交流。';
        box.replaceChildren(empty);
      }
      setText('resumeAt', '');
    } else {
      let at = -1;
      for (let i = messages.length - 1; i >= 0; i--) {
        if (messages[i].role === 'user') {
          at = i;
          break;
        }
      }
      const question = at >= 0 ? messages[at] : null;
      const answer = at >= 0 ? messages[at + 1] : last;
      const shown = answer && answer.role !== 'user' ? [markdownNode(firstChars(answer.text, RESUME_ANSWER_CHARS))] : [];
      drawHomeExchange(question ? firstChars(question.text, RESUME_QUESTION_CHARS) : '', ...shown, continueLink());
      setText('resumeAt', (answer && answer.role !== 'user' && rel(answer.at)) || (question && rel(question.at)) || '');
      if (question) teaserExcludeText = String(question.text == null ? '' : question.text);
    }
    await loadTeaser();
  } catch (_) { /* the card keeps what it shows */ }
}

function teaserRow(item) {
  const row = document.createElement('div');
  row.className = 'teaser-row';
  const text = document.createElement('span');
  text.className = 'teaser-text';
  text.textContent = String(item.text == null ? '' : item.text);
  if (item.corrected) {
    const tag = document.createElement('span');
    tag.className = 'teaser-tag';
    tag.textContent = '已纠正';
    text.append(tag);
  }
  const when = document.createElement('span');
  when.className = 'teaser-at';
  when.textContent = rel(item.at);
  row.append(text, when);
  return row;
}

// The newest remembered facts, leaving out the one the card shows.
async function loadTeaser() {
  const list = $('memTeaser');
  if (!list) return;
  try {
    const reply = await jget('/api/evidence?limit=16');
    const items = (reply && Array.isArray(reply.items) ? reply.items : []).filter((it) => it && typeof it === 'object' && !it.suppressed);
    const others = items.filter((it) => trimmedText(it.text) !== trimmedText(teaserExcludeText));
    const shown = others.length ? others : items;
    const sig = JSON.stringify([shown.slice(0, 5).map((it) => [it.id, it.text, it.at, !!it.corrected]), items.length, reply && reply.total]);
    if (sig === lastTeaserSig) return;
    lastTeaserSig = sig;
    if (shown.length) {
      list.replaceChildren(...shown.slice(0, TEASER_ROWS).map(teaserRow));
    } else {
      const empty = document.createElement('div');
      empty.className = 'teaser-row muted';
      empty.textContent = '与伴侣日常交流后，这里会自动沉淀记住的对话事实。';
      list.replaceChildren(empty);
    }
    setText('teaserRight', reply && Number(reply.total) !== 0 ? '共 ' + items.length + ' 条' : '');
  } catch (_) { /* the teaser keeps what it shows */ }
}

function bindHomeTalk() {
  bindComposer('homeInput', 'btnHomeSend', 'btnHomeStop', () => homeSend(), false);
  const box = $('resumeBox');
  if (box) {
    box.addEventListener('click', (e) => {
      if (e.target.closest && e.target.closest('[data-go-talk-cont]')) navGo('talk', 'nav');
    });
  }
}

bindHomeTalk();

window.loadTeaser = loadTeaser;
window.loadResume = loadResume;
window.homeSend = homeSend;
// The next read of the card and of the teaser draws even when its reply is the one drawn last.
window.resetResumeSig = () => { lastResumeSig = ''; };
window.resetTeaserSig = () => { lastTeaserSig = ''; };
