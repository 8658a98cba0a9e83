// ---- the emergent-echoes strip of the home page: what has grown between the companion and the
// user, as far as the companion shared it. Idioms only the two of them use (one may be confirmed
// or proposed), things they noticed differently (the user may add one), reinterpretations of old
// memories, questions and sparks, craft tips, rituals, the day's rough directions and threads
// still lingering. The shared idioms also become chips above the talk page's input ----

const V08_ECHOES_ROUTE = '/api/v08/emergent-echoes';
const V08_ECHOES_OFFLINE = '默契说法与同看拾遗模块暂未连接';
const V08_ECHOES_DRAWER = 'homeEmergentEchoesDrawer';
const V08_IDIOM_CHIP_MAX = 4;

const V08_IDIOM_STATUS_CN = { confirmed: '已经一起认可', proposed: '顺手提议的' };
const V08_HYPOTHESIS_CN = {
  open_question: '还只是个猜想，先放着看看',
  revised_by_observation: '照着眼前看到的，改了一点',
  confirmed: '现在算是确认了',
};
const V08_RITUAL_STATUS_CN = {
  provisional_custom: '临时顺手做法',
  reused_variant: '跨场景变体复用',
  faded_quietly: '平静淡出 · 零欠债',
  technique_retained: '兴趣淡了但做法仍在',
  milestone_option: '只提供一次考虑机会',
};
// Each list of the document, with the list's own name that an object may hold it under.
const V08_ECHO_LISTS = {
  idioms: ['shared_idioms', 'idioms'],
  notices: ['divergent_notices', 'notices'],
  reinterpretations: ['memory_reinterpretations', 'reinterpretations'],
  questions: ['future_self_questions', 'questions'],
  sparks: ['style_and_interest_sparks', 'sparks'],
  craft: ['craft_genealogy', 'genealogy'],
  rituals: ['personal_rituals', 'rituals'],
  directions: ['day_directions', 'directions'],
  threads: ['lingering_threads', 'threads'],
};

// The reply's view: whether it is usable, the reason shown when it is not, and its lists.
function v08EchoesView(doc) {
  const available = isRecord(doc) && doc.ok === true && doc.unavailable !== true;
  const data = !available ? {} : isRecord(doc.data) ? doc.data : isRecord(doc.emergent_echoes) ? doc.emergent_echoes : {};
  const view = { available, reason: v02SafeText(isRecord(doc) ? doc.reason : null, V08_ECHOES_OFFLINE) };
  for (const [name, [key, own]] of Object.entries(V08_ECHO_LISTS)) view[name] = v08List(data, key, [own]);
  return view;
}

// A text the user may have written (a phrase, a title, the user's own notice): shown as it came,
// so that a one-word Latin phrase is not taken for a code.
function v08GivenText(record, keys, fallback) {
  return firstText(record, keys) || fallback;
}

// A text of the companion's, through the page's safe-text rule.
function v08CompanionText(record, keys, fallback) {
  return v02SafeText(firstText(record, keys), fallback);
}

function renderV08EchoesTiles(view) {
  const total = view.reinterpretations.length + view.questions.length + view.sparks.length;
  if (!view.available) {
    setText('v08EmergentIdiomsMain', '只有彼此懂的说法');
    setText('v08EmergentIdiomsSub', view.reason);
    setText('v08DivergentNoticesMain', '同看一件事的不同注意');
    setText('v08DivergentNoticesSub', '各看各的 · 不比分');
    setText('v08SharedEchoesMain', '往事新解与共享回声');
    setText('v08SharedEchoesSub', '原事未改 · 回头看有新体会');
    setText('v08EmergentEchoesSummaryLine', view.reason);
    return;
  }
  const confirmed = view.idioms.filter((i) => memberWord(i, 'status') === 'confirmed').length;
  setText('v08EmergentIdiomsMain', '共同说法 · ' + view.idioms.length + ' 条');
  setText('v08EmergentIdiomsSub', '已认可 ' + confirmed + ' 条 · 其余还在一起琢磨');
  setText('v08DivergentNoticesMain', '同看拾遗 · ' + view.notices.length + ' 件');
  setText('v08DivergentNoticesSub', '同一件事 · 各看各的 · 不比分也不较真');
  setText('v08SharedEchoesMain', '共享回声 · ' + total + ' 条');
  setText('v08SharedEchoesSub', '往事新解 ' + view.reinterpretations.length + ' 条 · 分享的念头与火花 '
    + (view.questions.length + view.sparks.length) + ' 条');
  setText('v08EmergentEchoesSummaryLine', '共同说法 ' + view.idioms.length + ' 条 ｜ 同看拾遗 ' + view.notices.length
    + ' 件 ｜ 共享回声 ' + total + ' 条');
}

function v08Row(head, lines, actions) {
  return '<div class="clean-row v08-row"><div class="v08-row-head">' + head + '</div>' + lines
    + (actions ? '<div class="v08-row-actions">' + actions + '</div>' : '') + '</div>';
}

function v08IdiomRow(idiom) {
  const status = memberWord(idiom, 'status');
  const id = memberText(idiom, 'idiom_id');
  const confirm = id && status !== 'confirmed'
    ? '<button class="btn" type="button" data-v08-confirm-idiom="' + esc(id) + '">确认这个默契说法</button>' : '';
  return v08Row('<b>' + esc(v08GivenText(idiom, ['phrase', 'idiom'], '一句只有彼此懂的话')) + '</b>'
    + v08Tag(V08_IDIOM_STATUS_CN[status] || '还在一起琢磨', status === 'confirmed' ? 'ok' : ''),
  v08Line('意思：', firstText(idiom, ['meaning_cn'])) + v08Line('起于：', firstText(idiom, ['origin_summary_cn'])),
  confirm);
}

function v08NoticeRow(notice) {
  const title = firstText(notice, ['target_title_cn', 'title_cn']) || v02SafeText(notice.target_ref, '一件一起看过的事');
  const missing = '还没写下注意到的细节';
  return v08Row('<b>' + esc(title) + '</b>' + v08TalkAboutButton('刚看到「' + title + '」，方便说说吗？'),
    v08Line(v08Pronoun() + ' 注意到的：', v08CompanionText(notice, ['subject_notice_cn', 'ta_notice_cn', 'subject_detail_cn'], missing))
    + v08Line('我注意到的：', v08GivenText(notice, ['partner_notice_cn', 'my_notice_cn', 'notice_cn'], missing)));
}

function v08ReinterpretationRow(r) {
  const title = firstText(r, ['target_title_cn', 'title_cn']) || v02SafeText(r.target_ref, '一件旧事');
  return v08Row('<b>' + esc(title) + '</b>' + v08Tag('往事新解') + v08TalkAboutButton('我也刚看了「' + title + '」，想听听你的看法'),
    v08Line('现在回看：', v08CompanionText(r, ['new_view_cn', 'reinterpretation_cn', 'current_view_cn', 'summary_cn'], ''))
    + v08Line('留着原先介意的一处：', v08CompanionText(r, ['preserved_reservation_cn'], ''))
    + v08Line('新觉得有意思的一处：', v08CompanionText(r, ['appreciation_facet_cn'], ''))
    + v08Line('眼下的把握：', V08_HYPOTHESIS_CN[memberWord(r, 'hypothesis_status')] || ''));
}

function v08QuestionRow(q) {
  return v08Row('<b>' + esc(v08CompanionText(q, ['question_cn', 'title_cn', 'summary_cn'], '一个挂在心上的念头')) + '</b>'
    + v08Tag('分享出来的念头'), v08Line('', v08CompanionText(q, ['note_cn', 'detail_cn'], '')));
}

function v08SparkRow(s) {
  return v08Row('<b>' + esc(v08CompanionText(s, ['title_cn', 'summary_cn', 'spark_cn'], '一点兴致火花')) + '</b>'
    + v08Tag('兴致火花'), v08Line('', v08CompanionText(s, ['detail_cn', 'note_cn'], '')));
}

// Craft tips the companion chose to pass on; the scrubbed entries carry no shared-tip flag, so
// the page does not ask for one.
function v08CraftRows(entries) {
  return entries.filter((c) => !['private', 'subject_only', 'hidden'].includes(memberWord(c, 'visibility'))
    && firstText(c, ['shareable_tip_cn', 'operation_cn']))
    .map((c) => v08Row('<b>' + esc(v08CompanionText(c, ['problem_pattern_cn'], '')) + '</b>' + v08Tag('顺手小办法'),
      v08Line('', v08CompanionText(c, ['shareable_tip_cn', 'operation_cn'], ''))
      + v08Line('什么时候不这么用：', v08CompanionText(c, ['mismatch_boundary_cn'], ''))));
}

function v08RitualRows(entries) {
  return entries.filter((r) => !memberText(r, 'visibility') || memberWord(r, 'visibility') === 'shared')
    .map((r) => {
      const detail = [v08CompanionText(r, ['variant_note_cn'], ''),
        memberText(r, 'context_scope_cn') ? '适用场景：' + v08CompanionText(r, ['context_scope_cn'], '') : '',
        memberText(r, 'origin_trace_cn') ? '起于：' + v08CompanionText(r, ['origin_trace_cn'], '') : ''].filter(Boolean).join(' · ');
      return v08Row('<b>' + esc(v08CompanionText(r, ['title_cn'], '一点顺手的小习惯')) + '</b>'
        + v08Tag(V08_RITUAL_STATUS_CN[memberWord(r, 'status')] || ''), v08Line('', detail));
    });
}

// A block that shows only with rows.
function setV08Block(blockId, listId, rows) {
  const block = $(blockId);
  if (block) block.hidden = rows.length === 0;
  setHTML(listId, rows.join(''));
}

// The talk page's idiom chips: the confirmed or active idioms' phrases (or those without a
// status), each once, at most four; hidden when the reply is not usable or no phrase is left.
function renderV08IdiomChips(view) {
  const box = $('talkIdiomChips');
  if (!box) return;
  const phrases = [];
  for (const idiom of view.available ? view.idioms : []) {
    const phrase = memberText(idiom, 'phrase');
    if (phrase && ['', 'confirmed', 'active'].includes(memberWord(idiom, 'status')) && !phrases.includes(phrase)) phrases.push(phrase);
  }
  const shown = phrases.slice(0, V08_IDIOM_CHIP_MAX);
  box.hidden = shown.length === 0;
  setHTML(box, shown.map((p) => '<button class="idiom-chip" type="button" data-v08-idiom-chip="' + esc(p) + '">默契：' + esc(p) + '</button>').join(''));
}

function renderV08EmergentEchoes(doc) {
  const view = v08EchoesView(doc);
  renderV08EchoesTiles(view);
  setHTML('v08SharedIdiomsList', v08Rows(view.idioms.map(v08IdiomRow), '还没有共同说法，可以在下面轻声提议一句。', view));
  setHTML('v08DivergentNoticesList', v08Rows(view.notices.map(v08NoticeRow), '还没有同看拾遗，可以先把注意到的小细节记下来。', view));
  const echoes = view.reinterpretations.map(v08ReinterpretationRow).concat(view.questions.map(v08QuestionRow), view.sparks.map(v08SparkRow));
  setHTML('v08SharedEchoesList', v08Rows(echoes, '还没有分享出来的回声，等它自然浮现就好。', view));
  setV08Block('v08CraftGenealogyBlock', 'v08CraftGenealogyList', view.available ? v08CraftRows(view.craft) : []);
  setV08Block('v08PersonalRitualsBlock', 'v08PersonalRitualsList', view.available ? v08RitualRows(view.rituals) : []);
  renderV08DayDirections('echoes', view.available ? view.directions : []);
  renderV08LingeringThreads(view.available ? view.threads : []);
  renderV08IdiomChips(view);
}

const v08EchoesLoad = v08RouteLoader('v08-emergent-echoes', V08_ECHOES_ROUTE, renderV08EmergentEchoes,
  'homeEmergentEchoesStrip');

// Reads the route and draws the strip, the drawer and the talk page's chips.
function loadV08EmergentEchoes(force) {
  return v08EchoesLoad(force);
}

// The drawer's two documents: the echoes, and the body-care box at its end.
function loadV08EchoesDrawer(force) {
  loadV08ComposableBody(force);
  return loadV08EmergentEchoes(force);
}

// ---- the drawer's writes ----

function v08FieldValues(ids) {
  return ids.map((id) => trimmedText($(id) && $(id).value));
}

function clearV08Fields(ids) {
  for (const id of ids) if ($(id)) $(id).value = '';
}

function confirmV08Idiom(button) {
  v08PostAction(V08_ECHOES_ROUTE, button, { action: 'confirm_shared_idiom', idiom_id: button.getAttribute('data-v08-confirm-idiom') }, {
    ok: '这个默契说法已经一起认可了',
    refused: '确认默契说法未完成',
    failed: '确认默契说法未完成，请稍后再试',
    load: loadV08EmergentEchoes,
  });
}

// Posts a form's three required texts, or toasts and sends nothing when one is blank.
function postV08EchoForm(button, form) {
  const values = v08FieldValues(form.ids);
  const blank = values.findIndex((v) => !v);
  if (blank >= 0) {
    showToast(form.missing);
    callPage('shake', $(form.ids[blank]));
    return;
  }
  const body = { action: form.action };
  form.keys.forEach((key, i) => { body[key] = values[i]; });
  v08PostAction(V08_ECHOES_ROUTE, button, body, { ...form.texts, load: loadV08EmergentEchoes, done: () => clearV08Fields(form.ids) });
}

const V08_IDIOM_FORM = {
  action: 'propose_shared_idiom',
  ids: ['v08IdiomPhrase', 'v08IdiomMeaning', 'v08IdiomOrigin'],
  keys: ['phrase', 'meaning_cn', 'origin_summary_cn'],
  missing: '说法短句、意思和起于哪件小事都写一句吧',
  texts: { ok: '已经把这个说法轻轻放在两人之间，认不认可都随你', refused: '提议说法未完成', failed: '提议说法未完成，请稍后再试' },
};
const V08_NOTICE_FORM = {
  action: 'partner_add_divergent_notice',
  ids: ['v08NoticeTarget', 'v08NoticeTitle', 'v08NoticeContent'],
  keys: ['target_ref', 'target_title_cn', 'notice_cn'],
  missing: '对象、标题和我注意到的细节都写一句吧',
  texts: { ok: '已经记下我注意到的这个细节', refused: '记录同看拾遗未完成', failed: '记录同看拾遗未完成，请稍后再试' },
};

// Appends the phrase to the talk input (after a space when the input does not end in white
// space), grows and focuses it. Nothing is sent.
function appendV08IdiomPhrase(phrase) {
  const input = $('msgInput');
  if (!input || !phrase) return;
  input.value += (input.value && !/\s$/.test(input.value) ? ' ' : '') + phrase;
  callPage('autoGrowComposer');
  input.focus();
}

function onV08EchoesClick(e) {
  const target = e.target.closest ? e.target : e.target.parentElement;
  if (!target) return;
  const chip = target.closest('#talkIdiomChips [data-v08-idiom-chip]');
  if (chip) return appendV08IdiomPhrase(chip.getAttribute('data-v08-idiom-chip'));
  if (!target.closest('#homeEmergentEchoesStrip')) return;
  const tile = target.closest('[data-v08-echo-block]');
  if (tile) return v08ToggleStripDrawer(tile, e, V08_ECHOES_DRAWER, tile.getAttribute('data-v08-echo-block'), loadV08EchoesDrawer);
  if (target.closest('#btnCloseEmergentEchoesDrawer')) return v08CloseStripDrawer(V08_ECHOES_DRAWER);
  const button = target.closest('button');
  if (!button || button.disabled) return;
  if (button.id === 'btnV08ProposeIdiom') return postV08EchoForm(button, V08_IDIOM_FORM);
  if (button.id === 'btnV08AddNotice') return postV08EchoForm(button, V08_NOTICE_FORM);
  if (button.hasAttribute('data-v08-confirm-idiom')) confirmV08Idiom(button);
}

document.addEventListener('click', onV08EchoesClick);
callPage('registerHomeDrawerLoader', [V08_ECHOES_DRAWER], loadV08EmergentEchoes);

window.loadV08EmergentEchoes = loadV08EmergentEchoes;
