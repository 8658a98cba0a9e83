// pocket-phone.js: the small four-tab phone of the home page.
//
// A floating button (#btnV05PocketPhone) toggles a dialog (#v05PocketPhoneModal) with four tabs of
// short cards gathered from many partner routes. A tab reads its routes each time it is shown, all
// in parallel, a failed read counting as an empty document; the cards are drawn from the cache at
// once and again when the reads settle, but only while the dialog is open on that same tab and no
// newer read or tab switch came in between (see readTab). The rest of the page reaches the phone
// through `v05OpenPocketTab` (tab) and four document events; other modules draw into hosts inside
// the tabs, each only when the module is loaded.
//
// Each tab is described once, by definePhoneTab (name, view):
//   view.reads     -> [{ key, url, data }] the documents of the tab (data: use the `data` member
//                     when the reply has one), or { key, load } for a read of another kind;
//   view.draw      (docs) -> the tab's markup; every outside text goes through esc;
//   view.mount     (content, docs) optional: draws other modules into the tab's hosts;
//   view.actions   { name: (button, content) } run by a click on [data-phone-action="name"];
//   view.settled   (docs, ticket) optional: runs when a read of the tab has settled.
// A tab without a view reads nothing and keeps the placeholder.
//
// Uses the page frame's jget, jpost, postAction, $, esc, showToast, companionName and v08Pronoun.
(function pocketPhone() {
  'use strict';
  const { $, charsUpTo, companionName, esc, firstScalarText, isRecord, jget, jpost, listOf, postAction, recordOf, replyData, scalarText, setText, showToast, v08Pronoun } = VelkinKit;

  const TABS = ['mailbox', 'memo', 'sketch', 'memories'];
  const PLACEHOLDER = '正在整理这一页…';
  const LABEL_PREFIX = '随身小手机 · ';

  // The module state: what is shown, what is cached and the numbers that order the reads.
  const state = {
    phoneOpen: false,
    activeTab: 'mailbox',
    lanternLayer: 'then_only',
    cache: { tabs: {}, honestUX: null },
    fetchReqSeq: 0,
    renderSeq: 0,
    huxActionEpoch: 0,
    lastStageBadge: '',
    lastProactiveUnread: 0,
    drawnTab: '', // the tab whose cards the content box holds ('' while the placeholder shows)
  };

  const tabViews = {};

  function definePhoneTab(name, view) {
    tabViews[name] = view;
  }

  // ---- shared pieces of the cards ----

  function card(title, body) {
    return '<section class="v05-phone-card"><h4>' + esc(title) + '</h4>' + body + '</section>';
  }

  function line(text, cls) {
    return '<p class="' + esc(cls || 'v05-phone-line') + '">' + esc(text) + '</p>';
  }

  function drawerButton(drawerId, label) {
    return '<button type="button" class="v05-phone-drawer" data-phone-drawer="' + esc(drawerId) + '">' + esc(label) + '</button>';
  }

  function actionButton(action, label, attrs) {
    let extra = '';
    for (const [name, value] of Object.entries(attrs || {})) extra += ' data-' + name + '="' + esc(value) + '"';
    return '<button type="button" class="v05-phone-act" data-phone-action="' + esc(action) + '"' + extra + '>' + esc(label) + '</button>';
  }

  function row(text, buttons) {
    return '<div class="v05-phone-row"><span>' + esc(text) + '</span>' + (buttons || '') + '</div>';
  }

  function buttonRow(html) {
    return '<div class="v05-phone-buttons">' + html + '</div>';
  }

  function host(id) {
    return '<div id="' + esc(id) + '" class="v05-phone-host"></div>';
  }

  function fieldValue(content, id) {
    const field = content.querySelector('#' + id);
    return field ? String(field.value || '') : '';
  }

  // Calls module[fn](...args) when the page has the module and its function; a failure leaves the
  // host as the module left it.
  function mountModule(globalName, fn, ...args) {
    const mod = window[globalName];
    if (!mod || typeof mod[fn] !== 'function') return;
    try {
      const result = mod[fn](...args);
      if (result && typeof result.catch === 'function') result.catch(() => {});
    } catch (_) { /* the module's own failure */ }
  }

  // Posts an action with its button busy (the page's postAction) and toasts its outcome: the
  // success text on `ok`, else the reply's reason, else the fallback; a failed request toasts the
  // fallback (or nothing when quiet). Gives the reply on `ok`, else null.
  function phonePost(url, body, success, fallback, { button = null, quiet = false } = {}) {
    return postAction(url, body, {
      button, ok: success, fallback, failed: quiet ? null : fallback,
      refusal: (reply, words) => scalarText(recordOf(reply).reason) || words,
    });
  }

  // Opens a drawer of the home page: through the room stage when it is there, else the drawer's
  // own fold box with its loader.
  function openDrawer(drawerId) {
    if (typeof window.v05OpenMappedDrawer === 'function') {
      window.v05OpenMappedDrawer(drawerId);
      return;
    }
    const box = $(drawerId);
    if (!box) return;
    const allChip = document.querySelector('[data-her-cat="all"]');
    if (allChip && box.closest('.her-cat-hidden')) allChip.click();
    if (typeof setFoldBox === 'function') setFoldBox(drawerId, true);
    else box.classList.add('open');
    if (typeof homeDrawerLoaders !== 'undefined') {
      for (const { ids, load } of homeDrawerLoaders) {
        if (ids.includes(drawerId)) Promise.resolve().then(() => load(true)).catch(() => {});
      }
    }
    box.scrollIntoView({ block: 'nearest' });
  }

  // ---- the frame: button, dialog, tabs and the order of reads ----

  function content() {
    return $('v05PhoneContent');
  }

  function updateButtonLabel() {
    const button = $('btnV05PocketPhone');
    if (!button) return;
    if (state.lastProactiveUnread > 0) setText(button, LABEL_PREFIX + state.lastProactiveUnread + ' 条新提醒');
    else if (state.lastStageBadge) setText(button, LABEL_PREFIX + state.lastStageBadge);
  }

  function markTabButtons() {
    const bar = $('v05PhoneTabs');
    if (!bar) return;
    for (const button of bar.querySelectorAll('[data-ptab]')) {
      const on = button.dataset.ptab === state.activeTab;
      button.classList.toggle('active', on);
      button.setAttribute('aria-selected', on ? 'true' : 'false');
    }
  }

  // Keeps what the user typed (and the focus) across a redraw of the content box.
  function redrawKeepingFields(box, html) {
    const kept = new Map();
    for (const field of box.querySelectorAll('input[id], textarea[id], select[id]')) kept.set(field.id, field.value);
    const focused = document.activeElement && box.contains(document.activeElement) ? document.activeElement.id : '';
    box.innerHTML = html;
    for (const [id, value] of kept) {
      const field = box.querySelector('#' + id);
      if (field) field.value = value;
    }
    if (focused) {
      const again = box.querySelector('#' + focused);
      if (again) again.focus();
    }
  }

  // Draws the tab's cards from the cache.
  function drawTab(tab) {
    const box = content();
    const view = tabViews[tab];
    const docs = state.cache.tabs[tab];
    if (!box || !view || !docs) return;
    redrawKeepingFields(box, view.draw(docs));
    box.dataset.drawnTab = tab;
    state.drawnTab = tab;
    if (view.mount) view.mount(box, docs);
  }

  function showPlaceholder() {
    const box = content();
    if (!box) return;
    box.innerHTML = '<p class="v05-phone-placeholder">' + esc(PLACEHOLDER) + '</p>';
    delete box.dataset.drawnTab;
    state.drawnTab = '';
  }

  async function readOne(entry) {
    try {
      const reply = entry.load ? await entry.load() : await jget(entry.url);
      if (entry.raw) return reply;
      return entry.data ? replyData(reply) : recordOf(reply);
    } catch (_) {
      return {};
    }
  }

  // Reads a tab's documents; the result replaces the tab's cache entry and is drawn only when the
  // dialog is open on that tab, no newer read of any tab was started and no tab was shown and the
  // dialog not closed since renderNo.
  async function readTab(tab, renderNo) {
    const view = tabViews[tab];
    if (!view) return;
    const ticket = { reqNo: ++state.fetchReqSeq, renderNo, epoch: state.huxActionEpoch };
    const entries = view.reads();
    const values = await Promise.all(entries.map(readOne));
    const docs = {};
    entries.forEach((entry, i) => { docs[entry.key] = values[i]; });
    state.cache.tabs[tab] = docs;
    if (view.settled) view.settled(docs, ticket);
    if (state.phoneOpen && state.activeTab === tab && ticket.reqNo === state.fetchReqSeq && ticket.renderNo === state.renderSeq) {
      drawTab(tab);
    }
  }

  // Shows the active tab: from the cache at once when it has the tab, else the placeholder; then
  // reads the tab again.
  function showTab() {
    const renderNo = ++state.renderSeq;
    const tab = state.activeTab;
    if (state.cache.tabs[tab] && tabViews[tab]) drawTab(tab);
    else showPlaceholder();
    return readTab(tab, renderNo);
  }

  // Reads a tab again after an action changed what it shows, when the dialog is open on it.
  function rereadTab(tab) {
    if (state.phoneOpen && state.activeTab === tab) return readTab(tab, state.renderSeq);
    return Promise.resolve();
  }

  function setDialogOpen(open) {
    const modal = $('v05PocketPhoneModal');
    if (modal) {
      modal.classList.toggle('open', open);
      modal.setAttribute('aria-hidden', open ? 'false' : 'true');
    }
    const button = $('btnV05PocketPhone');
    if (button) button.setAttribute('aria-expanded', open ? 'true' : 'false');
  }

  function openPocketTab(tab) {
    if (TABS.includes(tab)) state.activeTab = tab;
    markTabButtons();
    state.phoneOpen = true;
    setDialogOpen(true);
    showTab();
  }

  function closePhone() {
    state.phoneOpen = false;
    state.renderSeq++;
    setDialogOpen(false);
  }

  function togglePhone() {
    if (state.phoneOpen) closePhone();
    else openPocketTab(state.activeTab);
  }

  function onContentClick(event) {
    const target = event.target instanceof Element ? event.target : null;
    const drawerButtonEl = target && target.closest('[data-phone-drawer]');
    if (drawerButtonEl) {
      openDrawer(drawerButtonEl.dataset.phoneDrawer);
      return;
    }
    const actionEl = target && target.closest('[data-phone-action]');
    if (!actionEl || actionEl.disabled) return;
    const view = tabViews[state.drawnTab];
    const action = view && view.actions && view.actions[actionEl.dataset.phoneAction];
    if (action) action(actionEl, content());
  }

  // ---- events of the rest of the page ----

  function onStageUpdated(event) {
    const snap = recordOf(event.detail && event.detail.snap);
    const badge = scalarText(recordOf(recordOf(recordOf(snap.stage).pocket_phone).mailbox_rhythm).badge);
    if (badge) state.lastStageBadge = badge;
    updateButtonLabel();
    if (state.phoneOpen && state.drawnTab !== state.activeTab && state.cache.tabs[state.activeTab]) drawTab(state.activeTab);
  }

  function onProactiveUpdated(event) {
    const detail = recordOf(event.detail);
    const unread = detail.unread_count;
    if (typeof unread === 'number' && Number.isFinite(unread) && unread > 0) state.lastProactiveUnread = Math.max(1, Math.floor(unread));
    else state.lastProactiveUnread = detail.pending_ping ? 1 : 0;
    updateButtonLabel();
  }

  function onIdentityUpdated() {
    if (state.phoneOpen && state.drawnTab === state.activeTab) drawTab(state.activeTab);
  }

  function onLivingAgencyUpdated() {
    if (state.phoneOpen && state.activeTab === 'memo' && state.drawnTab === 'memo') {
      const box = content();
      const summaryHost = box && box.querySelector('#v09LivingAgencyPhoneHost');
      if (summaryHost) mountModule('VelkinV09LivingAgency', 'renderPocketMemoSummary', summaryHost);
    }
  }

  function bindFrame() {
    const button = $('btnV05PocketPhone');
    if (!button || button.dataset.bound) return;
    button.dataset.bound = '1';
    button.addEventListener('click', togglePhone);
    const close = $('btnV05ClosePhone');
    if (close) close.addEventListener('click', closePhone);
    const bar = $('v05PhoneTabs');
    if (bar) {
      bar.addEventListener('click', (event) => {
        const tabButton = event.target instanceof Element ? event.target.closest('[data-ptab]') : null;
        if (tabButton) openPocketTab(tabButton.dataset.ptab);
      });
    }
    const box = content();
    if (box) box.addEventListener('click', onContentClick);
    document.addEventListener('velkin:v05-stage-updated', onStageUpdated);
    document.addEventListener('velkin:v07-proactive-updated', onProactiveUpdated);
    document.addEventListener('velkin:v05-identity-updated', onIdentityUpdated);
    document.addEventListener('velkin:v09-living-agency-updated', onLivingAgencyUpdated);
    markTabButtons();
  }

  // ---- the mailbox tab: reply rhythm, slow letters and drafts, fridge pins, the LAN card ----

  const mailbox = { lettersPosting: false };

  // The rhythm route nests the reply rhythm and the refusal guard inside `rhythm`; their fields
  // stand in where the document lacks the flat ones.
  function rhythmStatus(rhythm) {
    const availability = recordOf(rhythm.availability);
    return firstScalarText(availability.label_cn, availability.mode, recordOf(recordOf(rhythm.rhythm).reply_rhythm).status_line);
  }

  function rhythmPending(rhythm) {
    const own = listOf(rhythm.pending_replies);
    return own.length ? own : listOf(recordOf(recordOf(rhythm.rhythm).reply_rhythm).pending_messages);
  }

  function rhythmLocks(rhythm) {
    const own = listOf(rhythm.refusal_locks);
    return own.length ? own : listOf(recordOf(recordOf(rhythm.rhythm).refusal_guard).active_locks);
  }

  function drawRhythmCard(rhythm) {
    const locks = rhythmLocks(rhythm);
    let status = '节律状态：' + (rhythmStatus(rhythm) || '自然异步节律');
    if (locks.length) status += ' · 日常拒绝锁 ' + locks.length + ' 项';
    const pending = rhythmPending(rhythm).slice(0, 3).map((entry) => {
      const reply = isRecord(entry) ? entry : { text: entry };
      const id = firstScalarText(reply.msg_id, reply.id);
      return row(firstScalarText(reply.preview, reply.text) || '一条待回消息', id ? actionButton('knock', '敲门唤醒', { msg: id }) : '');
    });
    const rows = pending.length ? pending.join('')
      : line('当前没有留在信箱里的待回消息，' + companionName() + ' 有空时会自然回复。', 'v05-phone-muted');
    return card('生活节律回信匣（零掉线伪装）', line(status) + rows
      + buttonRow(actionButton('claim', '查看已空出消息') + drawerButton('homeAutonomyRhythmDrawer', '调整回信节律与边界')));
  }

  function draftTitle(draft) {
    const entry = recordOf(draft);
    return firstScalarText(entry.title, entry.subject) || charsUpTo(firstScalarText(entry.body, entry.text), 16) || '一封慢信草稿';
  }

  function drawLettersCard(keepsake, ecology) {
    const letters = recordOf(keepsake.letters);
    const delivered = Array.isArray(letters.letters) ? letters.letters : listOf(ecology.slow_letters);
    const drafts = listOf(letters.own_slow_letter_drafts);
    const dnd = recordOf(recordOf(ecology.reality_bridge).outbound_gate).dnd_active === true;
    const summary = '已送达慢信 ' + delivered.length + ' 封 · 你的静置草稿 ' + drafts.length + ' 封 · '
      + (dnd ? '当前处于免打扰时段' : '出站配额正常');
    const draftRows = drafts.slice(-3).reverse().map((draft) => row('草稿 · ' + draftTitle(draft))).join('');
    const form = '<div class="v05-phone-form">'
      + '<input id="v05PhoneLetterTitle" type="text" maxlength="40" placeholder="慢信标题（可空）">'
      + '<textarea id="v05PhoneLetterBody" maxlength="200" rows="3" placeholder="写给 ' + esc(companionName()) + ' 的慢信正文"></textarea>'
      + buttonRow(actionButton('save-letter', '存慢信草稿'))
      + '</div>';
    return card('72 小时慢信箱与现实桥梁', line(summary) + draftRows + form
      + buttonRow(drawerButton('homeV03TownBridgeDrawer', '外链与免打扰设置') + drawerButton('homeKeepsakeDrawer', '冰箱贴、锁屏与完整慢信匣')));
  }

  function drawFridgeCard(keepsake) {
    const pins = listOf(recordOf(keepsake.keepsakes).fridge_pins);
    const head = pins.length ? pins.length + ' 条已送达' : '暂无';
    const first = pins.length ? firstScalarText(recordOf(pins[0]).text) || '已送达冰箱贴'
      : v08Pronoun() + ' 送来的回忆贴与锁屏状态会安静收在这里。';
    return card('冰箱门回忆贴与锁屏状态', line(head) + line(first, 'v05-phone-muted'));
  }

  async function knock(button) {
    await phonePost('/api/v07/autonomy-rhythm', { op: 'urgent_knock', msg_id: button.dataset.msg || '' },
      '已发出敲门提醒', '未能唤醒', { button });
    await rereadTab('mailbox');
  }

  async function claimReady(button) {
    await phonePost('/api/v07/autonomy-rhythm', { op: 'claim_ready' }, '已同步可回复消息', '暂无可领消息', { button });
    await rereadTab('mailbox');
  }

  // A draft needs a body; on success the form is emptied, the draft listed at once and the tab
  // read again.
  async function saveSlowLetter(button, box) {
    if (mailbox.lettersPosting) return;
    const title = charsUpTo(fieldValue(box, 'v05PhoneLetterTitle').trim(), 40);
    const body = charsUpTo(fieldValue(box, 'v05PhoneLetterBody').trim(), 200);
    if (!body) {
      showToast('先写点正文再存为慢信草稿吧');
      return;
    }
    mailbox.lettersPosting = true;
    let reply = null;
    try {
      reply = await phonePost('/api/v07/window-keepsake',
        { action: 'save_slow_letter_draft', title, body, postmark_place: '随身手机' },
        '已存为 72 小时静置慢信草稿', '保存草稿未成功', { button });
    } finally {
      mailbox.lettersPosting = false;
    }
    if (!reply) return;
    for (const id of ['v05PhoneLetterTitle', 'v05PhoneLetterBody']) {
      const field = box.querySelector('#' + id);
      if (field) field.value = '';
    }
    const docs = state.cache.tabs.mailbox;
    if (docs) {
      const keepsake = recordOf(docs.keepsake);
      const letters = recordOf(keepsake.letters);
      const draft = isRecord(reply.draft) ? reply.draft : { title, body };
      docs.keepsake = Object.assign({}, keepsake, {
        letters: Object.assign({}, letters, { own_slow_letter_drafts: listOf(letters.own_slow_letter_drafts).concat([draft]) }),
      });
      if (state.phoneOpen && state.activeTab === 'mailbox') drawTab('mailbox');
      delete state.cache.tabs.mailbox;
    }
    await rereadTab('mailbox');
  }

  definePhoneTab('mailbox', {
    reads: () => [
      { key: 'rhythm', url: '/api/v07/autonomy-rhythm', data: true },
      { key: 'keepsake', url: '/api/v07/window-keepsake' },
      { key: 'ecology', url: '/api/v07/v03-ecology', data: true },
    ],
    draw: (docs) => drawRhythmCard(recordOf(docs.rhythm)) + drawLettersCard(recordOf(docs.keepsake), recordOf(docs.ecology))
      + drawFridgeCard(recordOf(docs.keepsake)) + host('v05LanMobilePhoneHost'),
    mount: (box) => {
      const lan = box.querySelector('#v05LanMobilePhoneHost');
      if (lan) mountModule('VelkinV05LivingWorld', 'renderLanMobileCard', lan);
    },
    actions: { knock, claim: claimReady, 'save-letter': saveSlowLetter },
  });

  // ---- the memo tab: mood, beliefs and rules, trade-offs, ledger and illness, plans, the paper
  // lot and the cards of the agency, ecology-growth and living-town modules ----

  // Commitment trade-off decisions (lower-cased).
  const TRADEOFF_LABELS = {
    keep_and_adapt: '守住老承诺并换个顺手做法',
    rescale_with_partner: '和对方商量改轻节奏',
    hand_off_and_retire: '诚实交接并体面收尾',
  };
  const TRADEOFF_CHOICES = ['rescale_with_partner', 'keep_and_adapt', 'hand_off_and_retire'];

  function tradeoffLabel(value) {
    return TRADEOFF_LABELS[scalarText(value).toLowerCase()] || '待商量取舍';
  }

  const LOT_DEFAULTS = ['再看十页书', '关灯早点睡'];
  const LOT_START = '拿不定主意时抓张小纸条；撕掉抽到的那张，才知道自己真正想去哪边。';
  const memo = { lotResult: LOT_START, lotPosting: false, tradeoffPosting: false };

  function drawMoodCard(tension) {
    const mood = recordOf(tension.mood);
    const text = '当下心境：' + (firstScalarText(mood.label_cn, mood.summary_cn) || '平静平稳') + '（不计离开时长，送礼不算翻篇）';
    return card('情绪心事、想念留话与顺手小忙', line(text)
      + buttonRow(actionButton('thought-of-you', '刚突然想到你')
        + drawerButton('homeEmotionTensionDrawer', '心事与摩擦修复') + drawerButton('homeV04PlayDrawer', '共享本子与十分钟游戏')));
  }

  function beliefLine(entry) {
    const topic = firstScalarText(entry.topic_tag, entry.topic_cn, entry.inquiry_title, entry.title_cn);
    const before = firstScalarText(entry.previous_belief_cn, entry.old_belief_cn, entry.before_cn) || '原先看法';
    const after = firstScalarText(entry.revised_belief_cn, entry.new_belief_cn, entry.after_cn) || '更新后的看法';
    const refs = listOf(entry.evidence_refs).map(scalarText).filter(Boolean);
    const evidence = refs.length ? refs.join('、') : firstScalarText(entry.evidence_ref, entry.evidence_cn, entry.source_ref);
    return '查证改观' + (topic ? ' · ' + topic : '') + '：' + before + ' -> ' + after + (evidence ? '（依据：' + evidence + '）' : '');
  }

  function ruleRow(entry) {
    const rule = firstScalarText(entry.rule_title_cn, entry.rule_title) || '生活小规矩';
    const blocked = firstScalarText(entry.candidate_title, entry.blocked_action_cn, entry.deferred_item_cn, entry.target_cn, entry.outcome_cn)
      || '已按规矩顺手拦下';
    const reason = firstScalarText(entry.reason_cn, entry.effect_cn);
    return row('小规矩实效 · ' + rule) + line(blocked + (reason && reason !== blocked ? ' · ' + reason : ''), 'v05-phone-sub');
  }

  function tradeoffRow(entry) {
    const title = firstScalarText(entry.resp_title, entry.resp_title_cn, entry.commitment_title_cn) || '一项老承诺';
    const fresh = firstScalarText(entry.new_value_cn);
    return row(title + (fresh ? ' · 新念头：' + fresh : ''))
      + line(tradeoffLabel(firstScalarText(entry.tradeoff_decision, entry.suggested_decision, entry.decision)), 'v05-phone-sub');
  }

  function rowsOrNone(entries, draw, none) {
    const objects = listOf(entries).filter(isRecord).slice(0, 3);
    return objects.length ? objects.map(draw).join('') : line(none, 'v05-phone-muted');
  }

  function drawAgencyDepthCard(depth) {
    const beliefs = rowsOrNone(depth.belief_revisions, (e) => row(beliefLine(e)), '眼下还没有新的查证后更新看法记录。');
    const rules = rowsOrNone(depth.rule_enforcements, ruleRow, '生活小规矩暂未拦下新的冲突安排。');
    const tradeoffs = rowsOrNone(depth.commitment_tradeoffs, tradeoffRow, '还没有登记老承诺与新想法的取舍记录。');
    const options = TRADEOFF_CHOICES.map((value) => '<option value="' + esc(value) + '">' + esc(TRADEOFF_LABELS[value]) + '</option>').join('');
    const form = '<div class="v05-phone-form">'
      + '<input id="v05PhoneTradeTitle" type="text" maxlength="80" placeholder="老承诺（例如每周日一起早市）">'
      + '<input id="v05PhoneTradeNew" type="text" maxlength="120" placeholder="新想法">'
      + '<input id="v05PhoneTradeConflict" type="text" maxlength="160" placeholder="两边撞车在哪里">'
      + '<select id="v05PhoneTradeDecision">' + options + '</select>'
      + buttonRow(actionButton('propose-tradeoff', '温和提议一条承诺取舍') + drawerButton('homeV02AgencyDepthDrawer', '完整品味与取舍'))
      + '</div>';
    return card('查证更新的看法 · 小规矩实效 · 老承诺取舍', beliefs + rules + tradeoffs + form);
  }

  function drawLedgerCard(ecology) {
    const economy = recordOf(ecology.economy);
    const balance = [economy.subject_balance_jpy, economy.gift_balance_jpy]
      .find((value) => typeof value === 'number' && Number.isFinite(value));
    const health = isRecord(ecology.illness) ? ecology.illness : recordOf(ecology.health);
    const text = '独立零花：' + (balance === undefined ? '双钱包独立分账' : balance + ' 日元')
      + ' · 身体状态：' + (firstScalarText(health.status_cn, health.stage) || '日常平稳');
    return card('自立小账本与生病恢复', line(text)
      + buttonRow(actionButton('sick-care', '递温热白粥') + actionButton('warm-drink', '泡杯温热饮')
        + drawerButton('homeV03EcologyDrawer', '打开完整账本')));
  }

  function planEntries(hearth) {
    const plans = recordOf(hearth.plans);
    const entries = Array.isArray(plans.tentative_plans) ? plans.tentative_plans : listOf(plans.items);
    return entries.filter((entry) => !(isRecord(entry) && scalarText(entry.status).toUpperCase() === 'DROPPED'));
  }

  function drawPlansCard(play, hearth) {
    const direction = isRecord(play.day_direction) ? play.day_direction : recordOf(hearth.day_direction);
    const plans = planEntries(hearth);
    const text = '今日方向：' + (firstScalarText(direction.reason_cn, direction.mode) || companionName() + ' 按自己的节奏安排')
      + ' · 待定约定 ' + plans.length + ' 项（可随时改期零负罪感）';
    const rows = plans.slice(0, 3).map((entry) => {
      const plan = isRecord(entry) ? entry : { title: entry };
      const note = firstScalarText(plan.window_note);
      return row((firstScalarText(plan.title) || '待定小约定') + (note ? ' · ' + note : ''));
    }).join('');
    return card('待定小约定 & 今日粗略方向', line(text) + rows + buttonRow(drawerButton('homeHearthDrawer', '菜谱与约定细项')));
  }

  function drawPaperLotCard() {
    const form = '<div class="v05-phone-form v05-phone-lot">'
      + '<input id="v05PhoneLotA" type="text" maxlength="24" value="' + esc(LOT_DEFAULTS[0]) + '">'
      + '<input id="v05PhoneLotB" type="text" maxlength="24" value="' + esc(LOT_DEFAULTS[1]) + '">'
      + buttonRow(actionButton('lot-follow', '顺从阄面') + actionButton('lot-tear', '撕票选另半边'))
      + '</div>';
    return card('抓阄小纸团（可撕票见真心）', form + '<p id="v05PhoneLotResult" class="v05-phone-line">' + esc(memo.lotResult) + '</p>');
  }

  async function thoughtOfYou(button) {
    await phonePost('/api/v07/emotional-tension', { op: 'thought_of_you' }, '已轻轻留下想念', '未能发送', { button });
  }

  async function offerSickCare(button) {
    await phonePost('/api/v07/v03-ecology', { op: 'offer_sick_care', care_kind: 'warm_porridge', note: '趁热喝点' },
      '已递出温热白粥', '当前无需额外照料', { button });
  }

  async function offerWarmDrink(button) {
    await phonePost('/api/v08/composable-body', { action: 'offer_ordinary_care', care_kind: 'warm_drink' },
      '已泡好一杯温热饮', '未能完成', { button, quiet: true });
  }

  // The proposal needs all three texts.
  async function proposeTradeoff(button, box) {
    if (memo.tradeoffPosting) return;
    const respTitle = charsUpTo(fieldValue(box, 'v05PhoneTradeTitle').trim(), 80);
    const newValue = charsUpTo(fieldValue(box, 'v05PhoneTradeNew').trim(), 120);
    const conflict = charsUpTo(fieldValue(box, 'v05PhoneTradeConflict').trim(), 160);
    const chosen = fieldValue(box, 'v05PhoneTradeDecision');
    if (!respTitle || !newValue || !conflict) {
      showToast('请写全老承诺、新想法和两边撞车的说明');
      return;
    }
    memo.tradeoffPosting = true;
    let reply = null;
    try {
      reply = await phonePost('/api/v07/v02-agency-depth', {
        action: 'propose_commitment_tradeoff', resp_title: respTitle, new_value_cn: newValue, conflict_note_cn: conflict,
        suggested_decision: TRADEOFF_CHOICES.includes(chosen) ? chosen : TRADEOFF_CHOICES[0],
      }, '已温和提议这条承诺取舍，等 ' + companionName() + ' 一起拿主意', '提议承诺取舍未完成', { button });
    } finally {
      memo.tradeoffPosting = false;
    }
    if (!reply) return;
    for (const id of ['v05PhoneTradeTitle', 'v05PhoneTradeNew', 'v05PhoneTradeConflict']) {
      const field = box.querySelector('#' + id);
      if (field) field.value = '';
    }
    await rereadTab('memo');
  }

  // Draws a lot between the two options; tearing the drawn ticket picks the other one. The line
  // shows the outcome; failures leave it as it was.
  async function drawPaperLot(box, tore) {
    if (memo.lotPosting) return;
    memo.lotPosting = true;
    try {
      const drawn = charsUpTo(fieldValue(box, 'v05PhoneLotA').trim(), 24) || LOT_DEFAULTS[0];
      const other = charsUpTo(fieldValue(box, 'v05PhoneLotB').trim(), 24) || LOT_DEFAULTS[1];
      const reply = recordOf(await jpost('/api/v05-stage/twists',
        { action: 'paper_lot', drawn_option: drawn, other_option: other, user_tore_ticket: tore }));
      if (reply.ok === false) return;
      memo.lotResult = (tore ? '已撕票认出心意 → ' : '顺从纸条结果 → ') + (firstScalarText(reply.chosen) || other);
      const result = content() && content().querySelector('#v05PhoneLotResult');
      if (result) result.textContent = memo.lotResult;
    } catch (_) {
      /* the stage route is not there or failed: the line stays */
    } finally {
      memo.lotPosting = false;
    }
  }

  definePhoneTab('memo', {
    reads: () => [
      { key: 'tension', url: '/api/v07/emotional-tension', data: true },
      { key: 'play', url: '/api/v07/v04-elastic-play', data: true },
      { key: 'ecology', url: '/api/v07/v03-ecology', data: true },
      { key: 'hearth', url: '/api/v07/home-hearth' },
      { key: 'depth', url: '/api/v07/v02-agency-depth', data: true },
    ],
    draw: (docs) => drawMoodCard(recordOf(docs.tension)) + drawAgencyDepthCard(recordOf(docs.depth)) + drawLedgerCard(recordOf(docs.ecology))
      + drawPlansCard(recordOf(docs.play), recordOf(docs.hearth)) + drawPaperLotCard()
      + host('v09LivingAgencyPhoneHost') + host('v02WaveBPhoneEcologyHost') + host('v05LivingTownPhoneHost'),
    mount: (box) => {
      const agency = box.querySelector('#v09LivingAgencyPhoneHost');
      if (agency) mountModule('VelkinV09LivingAgency', 'renderPocketMemoSummary', agency);
      const ecology = box.querySelector('#v02WaveBPhoneEcologyHost');
      if (ecology) mountModule('VelkinV02WaveB', 'renderEcologyGrowthCard', ecology);
      const town = box.querySelector('#v05LivingTownPhoneHost');
      if (town) mountModule('VelkinV05LivingWorld', 'renderLivingTownCard', town);
    },
    actions: {
      'thought-of-you': thoughtOfYou,
      'sick-care': offerSickCare,
      'warm-drink': offerWarmDrink,
      'propose-tradeoff': proposeTradeoff,
      'lot-follow': (button, box) => drawPaperLot(box, false),
      'lot-tear': (button, box) => drawPaperLot(box, true),
    },
  });

  // ---- the sketch tab: palettes and the reading mark, the shared collection, pocket lists, the
  // trio box, the shortwave callsign and the skin check, and the news-layering and inner-spark
  // cards ----

  const CROSSMODAL_ROUTE = '/api/v07/v02-crossmodal';
  const TWISTS_ROUTE = '/api/v05-stage/twists';
  const COLLECTION_STATUS_LABELS = {
    fresh: '新鲜有效', revisited: '重看过', stale_source: '来源可能过时', resting: '先放着', archived: '已收起',
  };
  const COLLECTION_KIND_LABELS = {
    link: '网页链接', article: '文章/书目', book: '书目', note: '小记', image: '图片', photo: '照片', song: '曲目',
    album_media: '相册图片',
  };
  const COLLECTION_COUNTED = ['fresh', 'revisited', 'stale_source', 'archived'];
  const COLLECTION_FORM_KINDS = ['link', 'article', 'note', 'image', 'song'];
  const COLLECTION_FORM_STATUSES = ['fresh', 'revisited', 'stale_source', 'archived'];
  const COLOUR_FALLBACK = '#7da6db';
  const SKIN_TEMPLATE = '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 400 300">\n'
    + '  <g id="sky-outside"></g>\n  <g id="window-glass"></g>\n  <g id="room-base"></g>\n'
    + '  <g id="lamp-glow"></g>\n  <g id="spots"></g>\n</svg>';
  const sketch = { collectionPosting: false };

  // A status or kind: lower-cased; a missing status is "fresh", a missing kind "link".
  function collectionStatus(item) {
    const status = scalarText(item.status).toLowerCase();
    return status in COLLECTION_STATUS_LABELS ? status : 'fresh';
  }

  function collectionKindLabel(item) {
    return COLLECTION_KIND_LABELS[scalarText(item.source_kind).toLowerCase() || 'link'] || '收藏';
  }

  // Only "#", digits and a-f stay, so a colour can never leave its style attribute.
  function safeColour(value) {
    return scalarText(value).replace(/[^#0-9a-fA-F]/g, '') || COLOUR_FALLBACK;
  }

  // The first study whose source is still there and that has colours, else the first study.
  function paletteStudy(cross) {
    const studies = listOf([cross.palette_studies, cross.palettes, cross.album_palettes].find(Array.isArray)).filter(isRecord);
    const usable = studies.find((s) => s.source_available !== false && (scalarText(s.dominant_hex) || listOf(s.colors).length));
    return usable || studies[0] || {};
  }

  function studyColours(study) {
    const colours = listOf(study.colors).map((c) => (isRecord(c) ? firstScalarText(c.hex, c.color, c.value) : scalarText(c)));
    const chosen = colours.length ? colours : scalarText(study.dominant_hex) ? [study.dominant_hex] : [];
    return chosen.slice(0, 6).map(safeColour);
  }

  function readingMarkText(cross) {
    const mark = listOf([cross.reading_uncertainty_marks, cross.reading_bookmarks].find(Array.isArray)).find(isRecord);
    if (!mark) return '阅读折角书签：暂未标记卡壳段落';
    return '阅读折角书签：《' + scalarText(mark.book_title) + '》 第 ' + scalarText(mark.page) + ' 页 · '
      + (firstScalarText(mark.passage_hint, mark.note, mark.title) || '已夹好折角');
  }

  function drawPaletteCard(cross) {
    const colours = studyColours(paletteStudy(cross));
    const chips = colours.length
      ? '<div class="v05-phone-chips">' + colours.map((c) => '<span class="v05-phone-chip" style="background:' + esc(c)
        + '" title="' + esc(c) + '"><span class="v05-phone-chip-hex">' + esc(c) + '</span></span>').join('') + '</div>'
      : line('还没有从真实画作提取过色板，点右侧「双人试色窗」试试。', 'v05-phone-muted');
    return card('像素提色与 6 色试色板', chips + '<p id="v05PhoneReadingMark" class="v05-phone-line">' + esc(readingMarkText(cross)) + '</p>'
      + buttonRow(drawerButton('homeV02CrossmodalDrawer', '双人试色窗')));
  }

  function collectionItems(cross) {
    const shared = cross.shared_collection;
    const found = [shared, recordOf(shared).items, recordOf(cross.collection_health).items].find(Array.isArray);
    return listOf(found).filter(isRecord);
  }

  // Each count from `counts_by_status` when it is a finite number of at least 0, else counted.
  function collectionCounts(cross, items) {
    const stated = recordOf(recordOf(cross.collection_health).counts_by_status);
    const counts = {};
    for (const status of COLLECTION_COUNTED) {
      const given = stated[status];
      counts[status] = typeof given === 'number' && Number.isFinite(given) && given >= 0 ? Math.floor(given)
        : items.filter((item) => collectionStatus(item) === status).length;
    }
    return counts;
  }

  function collectionRow(item) {
    let text = (firstScalarText(item.title) || '一条共同收藏') + ' · ' + collectionKindLabel(item) + ' · '
      + (firstScalarText(item.status_label_cn) || COLLECTION_STATUS_LABELS[collectionStatus(item)]);
    if (firstScalarText(item.source_ref)) text += ' · 出处：' + firstScalarText(item.source_ref);
    if (firstScalarText(item.note_cn)) text += '（' + firstScalarText(item.note_cn) + '）';
    const id = firstScalarText(item.item_id);
    const buttons = id ? actionButton('curate', '重看过', { item: id, status: 'revisited' })
      + actionButton('curate', '标过时', { item: id, status: 'stale_source' }) : '';
    return row(text, buttons);
  }

  function options(values, labels) {
    return values.map((v) => '<option value="' + esc(v) + '">' + esc(labels[v]) + '</option>').join('');
  }

  function drawCollectionCard(cross) {
    const items = collectionItems(cross);
    const counts = collectionCounts(cross, items);
    const countLine = COLLECTION_COUNTED.map((s) => COLLECTION_STATUS_LABELS[s] + ' ' + counts[s]).join(' · ');
    const rows = items.length
      ? '<div id="v05PhoneCollectionRows">' + items.slice(0, 6).map(collectionRow).join('') + '</div>'
      : line('还没有登记到共同收藏保鲜本的条目；收藏不等于已经读完，也不等于一辈子喜欢。', 'v05-phone-muted');
    const form = '<div class="v05-phone-form">'
      + '<input id="v05PhoneCollTitle" type="text" maxlength="100" placeholder="收藏名称">'
      + '<select id="v05PhoneCollKind">' + options(COLLECTION_FORM_KINDS, COLLECTION_KIND_LABELS) + '</select>'
      + '<select id="v05PhoneCollStatus">' + options(COLLECTION_FORM_STATUSES, COLLECTION_STATUS_LABELS) + '</select>'
      + '<input id="v05PhoneCollNote" type="text" maxlength="160" placeholder="一句备注（可不填）">'
      + buttonRow(actionButton('add-collection', '添一条共同收藏 / 标为过时或重看')) + '</div>';
    return card('共同收藏保鲜与整理', '<p id="v05PhoneCollectionCounts" class="v05-phone-line">' + esc(countLine) + '</p>' + rows + form);
  }

  // The public pocket lists: `pocket_lists.items`, else every entry of the wardrobe's pocket lists.
  function pocketListCount(wardrobe) {
    const items = recordOf(wardrobe.pocket_lists).items;
    if (Array.isArray(items)) return items.length;
    return Object.values(recordOf(recordOf(wardrobe.pocket).lists)).reduce((n, entries) => n + listOf(entries).length, 0);
  }

  function drawShortwaveCard() {
    return card('短波气象呼号 & 五层房间皮肤校验',
      '<p id="v05PhoneCallsign" class="v05-phone-line">短波呼号：点击右侧同步当期离线呼号</p>'
      + buttonRow(actionButton('sync-callsign', '同步呼号'))
      + '<div class="v05-phone-form"><textarea id="v05PhoneSkinSvg" rows="5" spellcheck="false">' + esc(SKIN_TEMPLATE) + '</textarea></div>'
      + '<p id="v05PhoneSkinCheck" class="v05-phone-line">校验外部房间 SVG 皮肤（自动拦脚本与缺层）。</p>'
      + buttonRow(actionButton('check-skin', '检五层皮肤')));
  }

  function drawSketchTab(docs) {
    const cross = recordOf(docs.cross);
    const picks = listOf(recordOf(recordOf(recordOf(docs.curio).trio).her).picks);
    return drawPaletteCard(cross) + drawCollectionCard(cross)
      + card('歌单、收藏、穿搭与作品并排', line('公开清单 ' + pocketListCount(recordOf(docs.wardrobe)) + ' 项 · 支持查看已寄达作品的新旧两版对比。')
        + buttonRow(drawerButton('homeWardrobePocketDrawer', '打开衣柜与收藏夹')))
      + card('三样喜欢交换匣', line('公开摆出 ' + picks.length + ' 样小物，无打卡倒计时。')
        + buttonRow(drawerButton('homeCurioTrioDrawer', '放入/查看交换匣')))
      + drawShortwaveCard() + host('v02WaveBPhoneNewsHost') + host('v05InnerSparkPhoneHost');
  }

  async function curateCollectionItem(button) {
    const reply = await phonePost(CROSSMODAL_ROUTE,
      { action: 'curate_shared_collection', item_id: button.dataset.item, status: button.dataset.status },
      '已更新共同收藏状态', '更新收藏状态未完成', { button });
    if (reply) await rereadTab('sketch');
  }

  // A new entry needs a title; the note goes only when given.
  async function addCollectionEntry(button, box) {
    if (sketch.collectionPosting) return;
    const title = charsUpTo(fieldValue(box, 'v05PhoneCollTitle').trim(), 100);
    if (!title) {
      showToast('请先填写收藏名称');
      return;
    }
    const body = {
      action: 'curate_shared_collection', title,
      source_kind: COLLECTION_FORM_KINDS.includes(fieldValue(box, 'v05PhoneCollKind')) ? fieldValue(box, 'v05PhoneCollKind') : 'link',
      status: COLLECTION_FORM_STATUSES.includes(fieldValue(box, 'v05PhoneCollStatus')) ? fieldValue(box, 'v05PhoneCollStatus') : 'fresh',
    };
    const note = charsUpTo(fieldValue(box, 'v05PhoneCollNote').trim(), 160);
    if (note) body.note_cn = note;
    sketch.collectionPosting = true;
    let reply = null;
    try {
      reply = await phonePost(CROSSMODAL_ROUTE, body, '已记入共同收藏保鲜本', '保存共同收藏未完成', { button });
    } finally {
      sketch.collectionPosting = false;
    }
    if (!reply) return;
    for (const id of ['v05PhoneCollTitle', 'v05PhoneCollNote']) {
      const field = box.querySelector('#' + id);
      if (field) field.value = '';
    }
    await rereadTab('sketch');
  }

  async function syncCallsign(button, box) {
    try {
      const callsign = firstScalarText(recordOf(await jget(TWISTS_ROUTE)).shortwave_callsign);
      const target = box.querySelector('#v05PhoneCallsign');
      if (callsign && target) target.textContent = '当期离线短波呼号：' + callsign;
    } catch (_) { /* the stage route is not there or failed: the line stays */ }
  }

  async function checkSkin(button, box) {
    try {
      const reply = recordOf(await jpost(TWISTS_ROUTE, { action: 'validate_svg_skin', svg_text: fieldValue(box, 'v05PhoneSkinSvg') }));
      const target = box.querySelector('#v05PhoneSkinCheck');
      if (target) target.textContent = reply.valid === true ? '五层皮肤安全可用（无脚本泄漏）' : '已拦截：' + (firstScalarText(reply.reason) || '不合规');
    } catch (_) { /* the stage route is not there or failed: the line stays */ }
  }

  definePhoneTab('sketch', {
    reads: () => [
      { key: 'cross', url: CROSSMODAL_ROUTE, data: true },
      { key: 'wardrobe', url: '/api/v07/wardrobe-pocket' },
      { key: 'curio', url: '/api/v07/workbench-curio' },
    ],
    draw: drawSketchTab,
    mount: (box) => {
      const news = box.querySelector('#v02WaveBPhoneNewsHost');
      if (news) mountModule('VelkinV02WaveB', 'renderNewsLayeringCard', news);
      const spark = box.querySelector('#v05InnerSparkPhoneHost');
      if (spark) mountModule('VelkinV05LivingWorld', 'renderInnerSparkCard', spark, {});
    },
    actions: { curate: curateCollectionItem, 'add-collection': addCollectionEntry, 'sync-callsign': syncCallsign, 'check-skin': checkSkin },
  });

  // ---- the memories tab: lanterns and habits, the runtime mode and suitcases, the honesty
  // receipt and ink dial, and the honest-UX and carrier cards ----

  const RUNTIME_ROUTE = '/api/v07/v02-runtime-migration';
  const RUNTIME_MODE_LABELS = {
    NORMAL: '常规', REDUCED: '轻度节流', LOW_BUDGET: '省电小步', LOW_BUDGET_CONSERVATION: '省电 10% 小步',
    CONSERVATION: '省电小步', DORMANT: '安静休眠', DORMANT_NO_COGNITION: '安静休眠',
  };
  const LANTERN_LAYERS = [['then_only', '只亮当年快照'], ['with_later_context', '点亮后来重画与回望']];
  const BUDGET_MODES = [['NORMAL', '日常节奏'], ['LOW_BUDGET_CONSERVATION', '省电 10% 小步'], ['DORMANT_NO_COGNITION', '安静休眠']];
  const INK_DIALS = {
    offline_zero: ['离线 0 元档', '已切为纯离线 0 元烟火档'],
    micro_amber: ['微醺一毛档', '已切为月均一毛微醺轻墨档'],
    local_small_model: ['本机小模型', '已切为本机小模型零花费档'],
  };
  const RECEIPT_START = '正在核对本地真实度回执…';
  const UNAVAILABLE_HONEST_UX = { ok: false, unavailable: true, status: 'unavailable' };
  const HONEST_UX_PANEL_ACTIONS = '[data-hux-action]:not([data-hux-action="toggle-chatless"]), [data-hux-clarify-case], '
    + '[data-hux-mark-seen], [data-hux-confirm-practice]';
  const HONEST_UX_REREAD_MS = 260;

  // Upper-cased and trimmed; unknown and empty modes are the everyday one.
  function runtimeModeLabel(mode) {
    return RUNTIME_MODE_LABELS[scalarText(mode).toUpperCase()] || '常规';
  }

  // The shared habits without the retired ones (plain texts stay), or null when there is no list.
  function sharedHabits(companionship) {
    const room = recordOf(companionship.first_room_habits);
    const shared = room.shared_habits;
    const found = [recordOf(shared).items, shared, recordOf(room.habits).items, recordOf(companionship.habits).items].find(Array.isArray);
    if (!found) return null;
    return found.filter((h) => (typeof h === 'string' ? h.trim() !== '' : isRecord(h) && scalarText(h.status).toUpperCase() !== 'RETIRED'));
  }

  function habitText(habit) {
    if (typeof habit === 'string') return habit.trim();
    return firstScalarText(habit.text, habit.title, habit.label_cn, habit.summary_cn, habit.note) || '一条共同习惯';
  }

  function habitCount(companionship, habits) {
    if (habits) return habits.length;
    const stated = recordOf(recordOf(companionship.first_room_habits).shared_habits).active_count;
    return typeof stated === 'number' && Number.isFinite(stated) && stated >= 0 ? Math.floor(stated) : 0;
  }

  function idiomCount(echoes) {
    const idioms = echoes.shared_idioms;
    return listOf(Array.isArray(idioms) ? idioms : recordOf(idioms).items).length;
  }

  function drawLanternCard(companionship, echoes) {
    const segments = LANTERN_LAYERS.map(([layer, label]) => '<button type="button" class="v05-phone-act'
      + (layer === state.lanternLayer ? ' active' : '') + '" data-phone-action="lantern" data-layer="' + layer
      + '" aria-pressed="' + (layer === state.lanternLayer) + '">' + esc(label) + '</button>').join('');
    const habits = sharedHabits(companionship);
    const rows = listOf(habits).slice(0, 3).map((h) => row(habitText(h))).join('');
    return card('回忆双层灯光与首日房间对照', '<div class="v05-phone-buttons v05-phone-segments">' + segments + '</div>'
      + '<p id="v05PhoneHabitCount" class="v05-phone-line">' + esc('共同习惯 ' + habitCount(companionship, habits) + ' 条 · 默契暗语 '
        + idiomCount(echoes) + ' 组 · 不篡改当年原貌。') + '</p>'
      + (rows ? '<div id="v05PhoneHabitRows">' + rows + '</div>' : '')
      + buttonRow(drawerButton('homeLongtermDrawer', '首日对照、礼物与回忆灯') + drawerButton('homeEmergentEchoesDrawer', '默契暗语与给未来留题')
        + drawerButton('homeV02AgencyDepthDrawer', '品味演化和四档清晰度')));
  }

  function drawRuntimeCard(runtime, suitcase) {
    const modeRecord = runtime.runtime_mode;
    const label = runtimeModeLabel(firstScalarText(isRecord(modeRecord) ? modeRecord.mode : modeRecord) || runtime.mode);
    const buttons = BUDGET_MODES.map(([mode, text]) => actionButton('budget', text, { mode })).join('');
    return card('省电休眠档与便携搬家行李箱',
      '<p id="v05PhoneRuntimeMode" class="v05-phone-line">' + esc('当前运行档：' + label + ' · 本地行李箱归档 '
        + listOf(suitcase.suitcases).length + ' 份。') + '</p>'
      + buttonRow(buttons + drawerButton('homeV02RuntimeMigrationDrawer', '完整体检与行李箱')));
  }

  function drawReceiptCard() {
    const dials = Object.entries(INK_DIALS).map(([mode, [text]]) => actionButton('ink-dial', text, { mode })).join('');
    return card('三行白话真实度回执 & 烟火档位', '<p id="v05PhoneReceipt" class="v05-phone-line v05-phone-receipt">' + esc(RECEIPT_START) + '</p>'
      + '<div id="v05PhoneInkDials" class="v05-phone-buttons">' + dials + '</div>');
  }

  function drawMemoriesTab(docs) {
    return drawLanternCard(recordOf(docs.companionship), replyData(docs.echoes)) + drawRuntimeCard(replyData(docs.runtime), recordOf(docs.suitcase))
      + drawReceiptCard() + host('v02HonestUXPhoneSkillBookHost') + host('v02HonestUXPhoneDriftHost') + host('v02HonestUXPhoneHost')
      + host('v02WaveBPhoneLineageDeviceHost');
  }

  function markInkDial(box, mode) {
    for (const button of box.querySelectorAll('#v05PhoneInkDials [data-mode]')) {
      const on = button.dataset.mode === mode;
      button.classList.toggle('active', on);
      button.setAttribute('aria-pressed', on ? 'true' : 'false');
    }
  }

  function receiptText(receipt) {
    if (Array.isArray(receipt)) return receipt.map(scalarText).filter(Boolean).join('\n');
    return scalarText(receipt);
  }

  // The stage's receipt and dial mode, applied only while this same drawing of the tab is shown.
  async function loadTwists(box, renderNo) {
    let twists = {};
    try {
      twists = recordOf(await jget(TWISTS_ROUTE));
    } catch (_) { /* the stage route is not there or failed: the receipt line stays */ }
    if (!state.phoneOpen || state.activeTab !== 'memories' || state.drawnTab !== 'memories' || state.renderSeq !== renderNo) return;
    const receipt = receiptText(twists.scorecard_receipt);
    const line = box.querySelector('#v05PhoneReceipt');
    if (receipt && line) line.textContent = receipt;
    if (scalarText(twists.ink_dial_mode)) markInkDial(box, scalarText(twists.ink_dial_mode));
  }

  function honestUXModule() {
    const mod = window.__velkinV02HonestUX;
    return mod && typeof mod === 'object' ? mod : null;
  }

  // The panel shows the module's own cached state, else the phone's, else the offline document.
  function honestUXPanelDoc() {
    const mod = honestUXModule();
    let cached = null;
    try {
      if (mod && typeof mod.getCachedState === 'function') cached = mod.getCachedState();
    } catch (_) { cached = null; }
    if (isRecord(cached)) return cached;
    return isRecord(state.cache.honestUX) ? state.cache.honestUX : UNAVAILABLE_HONEST_UX;
  }

  function drawHonestUXPanel(box) {
    const panel = box.querySelector('#v02HonestUXPhoneHost');
    if (panel) mountModule('__velkinV02HonestUX', 'renderHonestUXPanel', panel, honestUXPanelDoc());
  }

  function announceHonestUX(doc) {
    state.cache.honestUX = doc;
    document.dispatchEvent(new CustomEvent('velkin:v02-honest-ux-updated', { detail: { doc, source: 'phone' } }));
  }

  function readHonestUX(force) {
    const mod = honestUXModule();
    return mod && typeof mod.fetchState === 'function' ? mod.fetchState(force) : Promise.resolve(null);
  }

  // A panel action of the module is followed by a fresh read of its state, cached and announced.
  function rereadHonestUXLater() {
    setTimeout(() => {
      Promise.resolve().then(() => readHonestUX(true)).then((doc) => {
        if (isRecord(doc)) announceHonestUX(doc);
      }).catch(() => {});
    }, HONEST_UX_REREAD_MS);
  }

  function onHonestUXUpdated(event) {
    const detail = recordOf(event.detail);
    if (detail.source === 'hux-action') state.huxActionEpoch++;
    if (isRecord(detail.doc)) state.cache.honestUX = detail.doc;
    if (detail.source === 'phone' || detail.source === 'hux-action') return;
    const box = content();
    if (state.phoneOpen && state.activeTab === 'memories' && state.drawnTab === 'memories' && box) drawHonestUXPanel(box);
  }

  function onHonestUXPanelClick(event) {
    const target = event.target instanceof Element ? event.target : null;
    if (target && target.closest('#v02HonestUXPhoneHost') && target.closest(HONEST_UX_PANEL_ACTIONS)) rereadHonestUXLater();
  }

  function switchLantern(button) {
    const layer = button.dataset.layer;
    if (!LANTERN_LAYERS.some(([name]) => name === layer) || layer === state.lanternLayer) return;
    state.lanternLayer = layer;
    for (const segment of button.parentElement.querySelectorAll('[data-layer]')) {
      segment.classList.toggle('active', segment === button);
      segment.setAttribute('aria-pressed', String(segment === button));
    }
    return rereadTab('memories');
  }

  async function setBudgetMode(button) {
    await phonePost(RUNTIME_ROUTE, { action: 'set_budget_mode', mode: button.dataset.mode }, '已切换运行节奏', '未能切换', { button });
    await rereadTab('memories');
  }

  // Toasts the outcome; a saved mode is marked and the tab read again.
  async function setInkDial(button, box) {
    const mode = button.dataset.mode;
    if (!INK_DIALS[mode]) return;
    try {
      const reply = recordOf(await jpost(TWISTS_ROUTE, { action: 'set_ink_dial', mode }));
      if (reply.ok !== true) {
        showToast(firstScalarText(reply.reason) || '未能切换烟火档位');
        return;
      }
      showToast(INK_DIALS[mode][1], 'ok');
      markInkDial(box, mode);
      await rereadTab('memories');
    } catch (_) { /* the stage route is not there or failed: the dial stays */ }
  }

  definePhoneTab('memories', {
    reads: () => [
      { key: 'companionship', url: '/api/v07/long-companionship?layer=' + encodeURIComponent(state.lanternLayer) },
      { key: 'echoes', url: '/api/v08/emergent-echoes', data: true },
      { key: 'depth', url: '/api/v07/v02-agency-depth', data: true },
      { key: 'runtime', url: RUNTIME_ROUTE, raw: true },
      { key: 'suitcase', url: '/api/v07/suitcase' },
      { key: 'honestUX', load: () => readHonestUX(false), raw: true },
    ],
    draw: drawMemoriesTab,
    mount: (box, docs) => {
      const runtime = recordOf(docs.runtime);
      const reload = () => rereadTab('memories');
      const book = box.querySelector('#v02HonestUXPhoneSkillBookHost');
      if (book) mountModule('__velkinV02HonestUX', 'renderPersonalSkillBookCard', book, runtime, reload);
      const drift = box.querySelector('#v02HonestUXPhoneDriftHost');
      if (drift) mountModule('__velkinV02HonestUX', 'renderPersonalityDriftCard', drift, runtime, reload);
      drawHonestUXPanel(box);
      const lineage = box.querySelector('#v02WaveBPhoneLineageDeviceHost');
      if (lineage) mountModule('VelkinV02WaveB', 'renderCarrierLineageAndDeviceCard', lineage);
      loadTwists(box, state.renderSeq);
    },
    // The module's own action during the read is newer than what the phone read.
    settled: (docs, ticket) => {
      if (isRecord(docs.honestUX) && ticket.epoch === state.huxActionEpoch) announceHonestUX(docs.honestUX);
    },
    actions: { lantern: switchLantern, budget: setBudgetMode, 'ink-dial': setInkDial },
  });

  document.addEventListener('velkin:v02-honest-ux-updated', onHonestUXUpdated);
  document.addEventListener('click', onHonestUXPanelClick);

  // ---- start ----

  window.v05OpenPocketTab = openPocketTab;
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', bindFrame);
  else bindFrame();
})();
