// talk-workbench.js: the room's talk panel. Three ways of being together, each its own
// conversation in the gateway: "wechat" (texting from across the street), "room" (in the same
// room) and "workbench" (side by side at the desk). The panel shows the last messages of the
// current session, offers the shared idioms as one-tap prompts, and holds the three-sentence
// home drawer. Turns run through the page's streamTalkTurn with the mode as channel_mode.
// Page functions: switchMode(mode), sendTalkMessage(text, urgent, mailboxMsgId).
(() => {
  'use strict';
  const { $, companionName, esc, isRecord, jget, jpost, pageFn, trimmedText, v08Pronoun } = VelkinKit;

  const MODES = ['wechat', 'room', 'workbench'];
  const HISTORY_ROWS = 10;
  const HISTORY_QUIET_MS = 4000;
  const MAX_IDIOM_CHIPS = 4;
  const ENVELOPE_HEAD = '[当前真实处境与自主节律（非对方台词';
  const ENVELOPE_END = '【伴侣此刻发来的原话】';
  const FIXED_CHIPS = [
    { label: '窗边时间', prompt: '我们开一会儿窗边时间吧' },
    { label: '顺手查一段报错', prompt: '帮我看一眼这段报错和连接问题' },
    { label: '约傍晚去街区散步', prompt: '等忙完这阵一起去街区走走？' },
  ];

  const state = {
    curMode: 'room',
    sending: false,
    historySig: '',
    historyAt: 0,
    historyRead: null,
    idioms: [],
    idiomsLoaded: false,
    idiomRead: null,
    stage: null,
    drawnHistory: null,  // the history rows and mailbox cards last drawn, for a redraw when the town's zone is learned
  };

  function markdownHTML(source) {
    const render = pageFn('renderMarkdownSafe');
    if (render) return render(source);
    const div = document.createElement('div');
    div.textContent = source;
    return div.innerHTML;
  }

  // ---- the stage document's fields ----

  function stageField(section, key) {
    const doc = state.stage;
    return isRecord(doc) && isRecord(doc[section]) ? trimmedText(doc[section][key]) : '';
  }

  function deskHotspot() {
    const doc = state.stage;
    return isRecord(doc) && isRecord(doc.hotspots) && isRecord(doc.hotspots.desk) ? doc.hotspots.desk : {};
  }

  function workReference() {
    const desk = deskHotspot();
    const title = trimmedText(desk.work_title) || trimmedText(desk.reading_title);
    return title ? '《' + title + '》' : '手头事';
  }

  function contextPill() {
    const place = stageField('location', 'place_label') || '屋里';
    const clock = stageField('lighting', 'clock_hhmm') || '此刻';
    if (state.curMode === 'workbench') {
      return {
        title: '工作台并肩模式（已暂存 ' + workReference() + ' 断点书签）',
        desc: '收起日常闲笔，专注陪你查代码、梳理文档或排查报错；忙完再切回同屋共处。',
      };
    }
    if (state.curMode === 'wechat') {
      return {
        title: '手机微信远聊（隔街距离 · 异步节律）',
        desc: clock + ' · ' + companionName() + ' 当前在' + place + '；保持 1~2 句自然消息节奏，不隔空代关室内窗户。',
      };
    }
    const windowLabel = stageField('weather', 'window_label') || '安静';
    const deskStatus = trimmedText(deskHotspot().status) || '桌面平稳';
    return {
      title: '推门同屋共处（' + clock + ' · ' + place + '）',
      desc: '窗户' + windowLabel + ' · ' + deskStatus + ' · ' + v08Pronoun() + '就在屋里，随时可以直接搭话。',
    };
  }

  function drawContext() {
    const pill = contextPill();
    // Drawn on every poll of the room: an unchanged text is left alone (a rewrite repaints it).
    const put = (id, value) => {
      const node = $(id);
      if (node && node.textContent !== value) node.textContent = value;
    };
    put('v05ContextTitle', pill.title);
    put('v05ContextDesc', pill.desc);
    put('v05TalkHeaderTitle', '同一个 ' + companionName() + ' · 远近与协作切换');
  }

  // ---- modes ----

  function postQuietly(address, body) {
    return Promise.resolve()
      .then(() => jpost(address, body))
      .catch(() => null);
  }

  function workbenchEnterBody() {
    const desk = deskHotspot();
    const page = Number(desk.reading_page);
    return {
      action: 'enter',
      book_title: trimmedText(desk.reading_title) || trimmedText(desk.work_title) || '《海堤风物记》',
      book_page: desk.reading_page != null && desk.reading_page !== '' && Number.isFinite(page) ? page : 4,
    };
  }

  function switchMode(mode) {
    if (!MODES.includes(mode)) return undefined;
    const previous = state.curMode;
    state.curMode = mode;
    for (const button of document.querySelectorAll('#v05ModeSeg [data-mode]')) {
      button.classList.toggle('on', button.getAttribute('data-mode') === mode);
    }
    const seg = $('v05ModeSeg');
    if (seg && pageFn('slidePillBar')) window.slidePillBar(seg, null, true);
    let told = Promise.resolve(null);
    if (mode === 'workbench' && previous !== 'workbench') {
      told = postQuietly('/api/v05-stage/workbench-mode', workbenchEnterBody());
    } else if (previous === 'workbench' && mode !== 'workbench') {
      told = postQuietly('/api/v05-stage/workbench-mode', { action: 'exit', summary_cn: '从并肩工作台切回日常共处' });
    }
    drawContext();
    return told;
  }

  // ---- idioms ----

  function idiomChips() {
    const list = state.idioms.slice(0, MAX_IDIOM_CHIPS);
    if (!list.length) return FIXED_CHIPS;
    return list.map((idiom) => {
      const phrase = trimmedText(idiom.phrase);
      return {
        label: phrase || trimmedText(idiom.idiom) || '暗号',
        prompt: phrase ? '关于「' + phrase + '」：' + (trimmedText(idiom.meaning_cn) || '歇一会儿吧') : '聊聊手头的事',
      };
    });
  }

  async function sendChip(prompt) {
    if (prompt.includes('报错') && state.curMode !== 'workbench') await switchMode('workbench');
    sendTalkMessage(prompt);
  }

  function drawChips() {
    const bar = $('v05IdiomBar');
    if (!bar) return;
    const label = make('span', { className: 'muted', textContent: '共同默契：' });
    const tooltip = '发给 ' + v08Pronoun();
    const chips = idiomChips().map((chip) => {
      const button = make('button', { type: 'button', className: 'chip', textContent: chip.label, title: tooltip });
      button.addEventListener('click', () => sendChip(chip.prompt));
      return button;
    });
    bar.replaceChildren(label, ...chips);
  }

  function readIdioms() {
    if (state.idiomsLoaded) return Promise.resolve();
    if (state.idiomRead) return state.idiomRead;
    state.idiomRead = Promise.resolve()
      .then(() => jget('/api/v08/emergent-echoes'))
      .then((reply) => {
        const source = isRecord(reply) && isRecord(reply.data) && Array.isArray(reply.data.shared_idioms)
          ? reply.data.shared_idioms
          : isRecord(reply) && Array.isArray(reply.shared_idioms) ? reply.shared_idioms : null;
        if (!source) return;
        state.idioms = source.filter((i) => isRecord(i) && (trimmedText(i.phrase) || trimmedText(i.idiom)));
        state.idiomsLoaded = true;
        drawChips();
      })
      .catch(() => null)
      .finally(() => { state.idiomRead = null; });
    return state.idiomRead;
  }

  // ---- history ----

  // The user's text without a leading turn envelope.
  function withoutEnvelope(raw) {
    const value = String(raw == null ? '' : raw).replace(/^\s+/, '');
    if (!value.startsWith(ENVELOPE_HEAD) && !value.startsWith(ENVELOPE_END)) return value.trim();
    const at = value.indexOf(ENVELOPE_END);
    if (at < 0) return value.trim();
    return value.slice(at + ENVELOPE_END.length).replace(/^[^\S\n]*\r?\n/, '').trim();
  }

  function timeLabel(at) {
    if (at == null || at === '') return '';
    const hhmm = pageFn('hhmm');
    const fromPage = hhmm ? hhmm(at) : '--:--';
    if (fromPage && fromPage !== '--:--') return fromPage;
    const ms = Date.parse(String(at));
    if (Number.isFinite(ms)) {
      const d = new Date(ms);
      return String(d.getHours()).padStart(2, '0') + ':' + String(d.getMinutes()).padStart(2, '0');
    }
    const m = /T(\d{2}:\d{2})/.exec(String(at));
    return m ? m[1] : '';
  }

  function messageRow(kind, meta) {
    const row = make('div', { className: 'rt-row ' + kind });
    row.dataset.role = 'chat-bubble';  // hidden, not removed, while the chatless review is on
    const bubble = make('div', { className: 'rt-bubble msg-body' });
    row.append(make('div', { className: 'rt-meta', textContent: meta }), bubble);
    return { row, bubble };
  }

  function scrollListEnd() {
    const list = $('v05TalkMsgList');
    if (list) list.scrollTop = list.scrollHeight;
  }

  // A message left in the companion's phone mailbox: the message and the card's notice.
  function mailboxRows(notice) {
    const time = timeLabel(notice.at);
    const mine = messageRow('me', '我' + (time ? ' · ' + time : ''));
    mine.bubble.textContent = trimmedText(notice.text);
    const card = messageRow('partner', companionName());
    card.row.classList.add('rt-mailbox');
    card.bubble.append(make('strong', { textContent: trimmedText(notice.title) }), make('div', { className: 'rt-mailbox-sub', textContent: trimmedText(notice.sub) }),
      knockButton(trimmedText(notice.text), trimmedText(notice.msgId)));
    return [mine.row, card.row];
  }

  function drawHistory(messages, notices) {
    const list = $('v05TalkMsgList');
    if (!list) return;
    state.drawnHistory = { messages, notices };
    if (!messages.length && !notices.length) {
      const { row, bubble } = messageRow('partner', companionName());
      bubble.textContent = '还没有最近对话，直接在下面说句话吧。';
      list.replaceChildren(row);
      return;
    }
    const rows = messages.map((m) => {
      const mine = trimmedText(m.role) === 'user';
      const time = timeLabel(m.at);
      const { row, bubble } = messageRow(mine ? 'me' : 'partner', (mine ? '我' : companionName()) + (time ? ' · ' + time : ''));
      if (mine) bubble.textContent = withoutEnvelope(m.text);
      else bubble.innerHTML = markdownHTML(m.text == null ? '' : String(m.text));
      return row;
    });
    list.replaceChildren(...rows, ...notices.flatMap(mailboxRows));
    scrollListEnd();
  }

  function historySignature(messages) {
    const last = messages[messages.length - 1];
    return messages.length + '|' + (last ? trimmedText(last.at) + '|' + Array.from(String(last.text == null ? '' : last.text)).slice(0, 32).join('') : '');
  }

  function readHistory(force) {
    if (state.sending) return Promise.resolve();
    if (state.historyRead) return state.historyRead;
    if (!force && Date.now() - state.historyAt < HISTORY_QUIET_MS) return Promise.resolve();
    state.historyAt = Date.now();
    state.historyRead = Promise.resolve()
      .then(() => jget('/api/history'))
      .then((reply) => {
        if (!isRecord(reply) || state.sending) return;
        const stored = Array.isArray(reply.messages) ? reply.messages.filter((entry) => isRecord(entry)) : [];
        // Turns the gate answered itself never reach the message store: the page keeps them.
        const weave = pageFn('withGateAnsweredTurns');
        const all = weave ? weave(stored) : stored;
        const messages = all.slice(-HISTORY_ROWS);
        const mailbox = pageFn('sessionMailboxNotices');
        const notices = mailbox ? mailbox().filter((entry) => isRecord(entry)) : [];
        const sig = historySignature(messages) + '|' + notices.map((n) => trimmedText(n.key) + (n.ready ? '+' : '')).join(',');
        if (!force && sig === state.historySig) return;
        state.historySig = sig;
        drawHistory(messages, notices);
      })
      .catch(() => null)
      .finally(() => { state.historyRead = null; });
    return state.historyRead;
  }

  // ---- sending ----

  function setBusy(busy) {
    const send = $('v05TalkSend');
    const stop = $('v05TalkStop');
    if (send) {
      send.disabled = busy;
      send.textContent = busy ? '发送中…' : '发送';
    }
    if (stop) stop.hidden = !busy;
  }

  function liveBubble(bubble) {
    let pending = '';
    let frame = 0;
    let live = true;
    const paint = (html) => {
      bubble.innerHTML = html;
      scrollListEnd();
    };
    return {
      delta(accumulated) {
        pending = accumulated;
        if (frame) return;
        frame = requestAnimationFrame(() => {
          frame = 0;
          if (live) paint(markdownHTML(pending) + '<span class="caret">▍</span>');
        });
      },
      tool(step) {
        if (!live || pending || !step) return;
        bubble.replaceChildren(make('span', { className: 'rt-muted', textContent: step }));
      },
      end(html, warn) {
        live = false;
        bubble.classList.remove('live');
        if (frame) cancelAnimationFrame(frame);
        frame = 0;
        bubble.classList.toggle('warn', !!warn);
        paint(html);
      },
      node(...nodes) {
        live = false;
        bubble.classList.remove('live');
        if (frame) cancelAnimationFrame(frame);
        frame = 0;
        bubble.replaceChildren(...nodes);
        scrollListEnd();
      },
    };
  }

  // Knocks for a message left in the mailbox: the urgent knock (when its id is known), then the
  // same text again as urgent.
  function knockButton(textSent, msgId) {
    const knock = make('button', { type: 'button', className: 'btn', textContent: '真是急事 · 敲门找 ' + v08Pronoun() });
    knock.addEventListener('click', async () => {
      knock.disabled = true;
      if (msgId) await postQuietly('/api/v07/autonomy-rhythm', { op: 'urgent_knock', msg_id: msgId });
      state.sending = false;
      sendTalkMessage(textSent, true, msgId);
    });
    return knock;
  }

  function deferredNodes(doc, textSent, bubbleCtl) {
    const title = make('b', { textContent: '消息已进入手机待回匣' });
    const line = make('div', { className: 'rt-muted', textContent: companionName() + ' 眼下在忙或外出中，有空后会看手机回复。' });
    bubbleCtl.node(title, line, knockButton(textSent, isRecord(doc) ? trimmedText(doc.msg_id) : ''));
  }

  async function sendTalkMessage(given, urgent, mailboxMsgId) {
    const input = $('v05TalkInput');
    const fromInput = !(typeof given === 'string' && given.trim());
    const message = trimmedText(fromInput ? input && input.value : given);
    const stream = pageFn('streamTalkTurn');
    if (!message || state.sending || !stream) return;
    if (fromInput && input) input.value = '';
    state.sending = true;
    setBusy(true);
    const list = $('v05TalkMsgList');
    let bubble = document.createElement('div');
    if (list) {
      for (const placeholder of list.querySelectorAll('.rt-loading')) placeholder.remove();
      const mine = messageRow('me', '我 · 刚刚');
      mine.bubble.textContent = message;
      const theirs = messageRow('partner', companionName());
      theirs.bubble.classList.add('live');
      theirs.bubble.textContent = '正在思考回应…';
      list.append(mine.row, theirs.row);
      scrollListEnd();
      bubble = theirs.bubble;
    }
    const ctl = liveBubble(bubble);
    const turnAt = new Date().toISOString();
    try {
      await stream(message, {
        onDelta: (_, accumulated) => ctl.delta(accumulated),
        onTool: (step, active) => { if (active) ctl.tool(step); },
        onDeferred: (doc) => {
          // kept with the session's other mailbox cards, so every view of the conversation shows it
          const remember = pageFn('rememberMailboxEntry');
          if (remember && isRecord(doc)) remember(message, doc, turnAt);
          deferredNodes(doc, message, ctl);
        },
        onDone: (output) => {
          const out = output == null ? '' : String(output);
          ctl.end(out ? markdownHTML(out) : '（空回复）');
          state.historySig = '';
          const resume = pageFn('loadResume');
          if (resume) Promise.resolve().then(() => resume()).catch(() => null);
          const stage = pageFn('loadV05StageSnapshot');
          if (stage) Promise.resolve().then(() => stage()).catch(() => null);
          // an urgent turn is a reply the mailbox held back, now delivered
          const room = urgent === true && pageFn('loadV07RoomDisplay');
          if (room) Promise.resolve().then(() => room(true)).catch(() => null);
        },
        onCancelled: (partial) => ctl.end(partial ? markdownHTML(partial + ' （已停止）') : '已停止本轮生成'),
        onError: (reason, partial) => ctl.end(partial
          ? markdownHTML(partial) + '<br>' + esc('[中断：' + reason + ']')
          : esc('失败：' + reason), true),
      }, { urgent: urgent === true, urgentMsgId: trimmedText(mailboxMsgId), channelMode: state.curMode });
    } finally {
      state.sending = false;
      setBusy(false);
      if (input) input.focus();
    }
  }

  // ---- three-sentence home drawer ----

  function hatchObjects(raw) {
    return String(raw == null ? '' : raw).split(/[,，、\s]+/).filter(Boolean).slice(0, 2);
  }

  function hatchResultText(reply) {
    const drying = trimmedText(reply.outdoor_drying_zone) === 'balcony' ? '封窗向阳小阳台' : '门外小院';
    return '已生成：' + trimmedText(reply.terrain_base) + ' · 户外晾晒：' + drying + ' · 已解锁地点：' + trimmedText(reply.unlocked_count) + ' 处';
  }

  async function hatchWorld(sentence, objects, legacy, result) {
    try {
      const reply = await jpost('/api/v05-stage/hatch-world', {
        opening_sentence_cn: trimmedText(sentence.value) || '能听见高架电车的十楼都市公寓',
        starter_objects: hatchObjects(objects.value),
        is_legacy_upgrade: legacy.checked,
      });
      if (isRecord(reply) && reply.ok === true) result.textContent = hatchResultText(reply);
      else result.textContent = '生成失败：' + (isRecord(reply) ? trimmedText(reply.error) || trimmedText(reply.reason) : '');
    } catch (err) {
      result.textContent = '生成失败：' + (err && err.message ? err.message : String(err));
    }
  }

  // An element with its properties set (className, textContent, type, placeholder, ...).
  function make(tag, props) {
    return Object.assign(document.createElement(tag), props);
  }

  function buildHatchDrawer() {
    const drawer = make('div', { id: 'v05HatchDrawer', className: 'rt-hatch' });
    const close = make('button', { type: 'button', className: 'link-btn', textContent: '收起' });
    close.addEventListener('click', () => { drawer.hidden = true; });
    const head = make('div', { className: 'rt-head' });
    head.append(make('b', { textContent: '三句话安家开荒（零预设渐进扩图）' }), close);
    const sentence = make('input', { type: 'text', placeholder: '能听见高架电车的十楼都市公寓' });
    const objects = make('input', { type: 'text', placeholder: '两件随身物件，用逗号隔开' });
    const legacy = make('input', { type: 'checkbox' });
    const legacyLabel = make('label', { className: 'check' });
    legacyLabel.append(legacy, ' 老存档升级（全镇三圈直接畅行）');
    const go = make('button', { type: 'button', className: 'btn btn-primary', textContent: '立即安家落脚' });
    const result = make('div', { className: 'rt-muted' });
    go.addEventListener('click', () => hatchWorld(sentence, objects, legacy, result));
    drawer.append(head, sentence, objects, legacyLabel, go, result);
    return drawer;
  }

  function toggleHatchDrawer() {
    const existing = $('v05HatchDrawer');
    if (existing) {
      existing.hidden = !existing.hidden;
      return;
    }
    const bar = $('v05IdiomBar');
    if (bar) bar.after(buildHatchDrawer());
  }

  function placeHatchLink() {
    const full = $('btnV05JumpFullTalk');
    if (!full || $('btnV05HatchWorld')) return;
    const link = make('button', { id: 'btnV05HatchWorld', type: 'button', className: 'link-btn', textContent: '三句话开荒' });
    link.addEventListener('click', toggleHatchDrawer);
    full.before(link);
  }

  // ---- start ----

  function bindPanel() {
    const seg = $('v05ModeSeg');
    if (seg) {
      seg.addEventListener('click', (e) => {
        const button = e.target.closest && e.target.closest('[data-mode]');
        if (button) switchMode(button.getAttribute('data-mode'));
      });
    }
    const full = $('btnV05JumpFullTalk');
    if (full) {
      full.addEventListener('click', () => {
        if (pageFn('navGo')) window.navGo('talk', 'nav');
      });
    }
    const send = $('v05TalkSend');
    if (send) send.addEventListener('click', () => sendTalkMessage());
    const stop = $('v05TalkStop');
    if (stop) {
      stop.addEventListener('click', () => {
        const fn = pageFn('stopActiveTalk');
        if (fn) fn();
      });
    }
    const input = $('v05TalkInput');
    if (input) {
      input.addEventListener('keydown', (e) => {
        if (e.key === 'Enter' && !e.isComposing && e.keyCode !== 229) {
          e.preventDefault();
          sendTalkMessage();
        }
      });
    }
    document.addEventListener('velkin:v05-stage-updated', (e) => {
      if (e.detail && isRecord(e.detail.snap)) state.stage = e.detail.snap;
      drawContext();
      readHistory(false);
    });
    // The stamps are on the town's clock: a zone learned after they were drawn redraws them.
    document.addEventListener('velkin:town-zone-changed', () => {
      if (state.drawnHistory) drawHistory(state.drawnHistory.messages, state.drawnHistory.notices);
    });
    document.addEventListener('velkin:v05-identity-updated', () => {
      drawContext();
      drawChips();
      readHistory(true);
    });
  }

  function start() {
    if (!$('v05TalkWorkbench')) return;
    const follow = pageFn('keepScrolledToEnd');
    if (follow) follow($('v05TalkMsgList'));
    placeHatchLink();
    bindPanel();
    drawContext();
    drawChips();
    readIdioms();
    readHistory(true);
  }

  window.switchMode = switchMode;
  window.sendTalkMessage = sendTalkMessage;
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start, { once: true });
  else start();
})();
