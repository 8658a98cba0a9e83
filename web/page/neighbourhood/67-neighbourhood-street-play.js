// ---- the v0.4 strip's play drawer: the day's direction, surprises, the shared notebook and
// personal projects, distinct annotations, experiments with grounded alternatives and the room's
// admin edits, scoped preferences and the ten-minute game ----

const V04L_PLAY_OFFLINE = {
  main: '共享小本子 · 自在玩心',
  sub: '日常服务就绪后同步共享本与十分钟小游戏',
  summary: '日常后台未连接或尚未启用 0.4 弹性日常玩心模块',
  summaryId: 'v04PlaySummaryLine',
  lists: {
    v04NotebookList: '共享小本子暂未同步。',
    v04AnnotationList: '各自注意到的一页暂未同步。',
    v04ExperimentList: '暂无进行中的局部小试验。',
    v04PrefList: '尚未登记分范围沟通习惯。',
    v04GameList: '十分钟小游戏暂未同步。',
  },
};
const V04L_GAME_IDLE = '当前在普通自在聊天态，没有挂着的小游戏规则；随时可点上方开一局十分钟小游戏。';
const V04L_ADMIN_EDIT_NOTE = '这是房间管理方的改动，不代表{p}事先同意过。';

// The pill of who wrote an entry: 你 for the user, else the companion's pronoun.
function v04lAuthorPill(entry) {
  return v04lPill(v04lByPartner(entry) ? '你' : v04lPron());
}

// An annotation's page: an integer from 1 to 100000 (also written as text), else null.
function v04lPage(value) {
  const n = typeof value === 'string' && /^\s*\d+\s*$/.test(value) ? Number(value) : value;
  return Number.isInteger(n) && n >= 1 && n <= 100000 ? n : null;
}

// ---- the notebook and the projects ----

function v04lNotebook(e) {
  const notebook = v04lRecord(e, 'shared_notebook');
  const head = ['head_revision', 'revision'].map((key) => v04lRaw(notebook, key)).find(Boolean);
  const value = head === undefined ? null : typeof notebook.head_revision === 'number' || typeof notebook.revision === 'number' ? Number(head) : head;
  return {
    head: value,
    entries: v04lObjects(notebook, ['entries', 'lines', 'items', 'pages']),
    branched: notebook.has_concurrent_branch === true || v04AsArray(notebook.branches).length > 0,
  };
}

function v04lProjectRows(project) {
  const shared = v04lObjects(project.entries).filter((entry) => entry.shared === true);
  if (!shared.length) return [];
  const next = v04lText(project, ['next_step_cn', 'next_step']);
  const head = v04lRow(v04lText(project, ['purpose_cn', 'purpose', 'title']) || '手边小项目', [
    v04lPill(v04Label('project_medium', v04lRaw(project, 'medium_kind')) + ' · ' + v04Label('project_status', v04lRaw(project, 'status'))),
  ], next ? '下一步：' + next : '');
  return [head].concat(v04lLatest(shared, 3).map((entry) => v04lRow(v04lText(entry, ['note_cn', 'note', 'text']) || '随手记下一笔', [
    v04lPill(v04PlaceName(v04lRaw(entry, 'place_id'), '没写地点')), v04lPill(v04Label('entry_status', v04lRaw(entry, 'entry_status'))),
  ])));
}

function v04lNotebookRows(e, notebook) {
  const rows = notebook.branched ? [v04lRow('同页并发留字', [v04lPill('双分支都保留', 'warn')], '两边同时写在了同一页，两段都原样留着，不互相覆盖。')] : [];
  for (const entry of v04lLatest(notebook.entries, 5)) {
    const text = v04lText(entry, ['text', 'text_cn', 'content']);
    if (text) rows.push(v04lRow('', [v04lAuthorPill(entry)], text));
  }
  return rows.concat(v04lObjects(e.personal_projects, ['items', 'projects']).flatMap(v04lProjectRows));
}

// ---- the day's direction and surprises ----

function v04lWorkNotes(e, direction) {
  const notes = v04lObjects(direction.preserved_work_notes, ['notes', 'items'])
    .concat(v04lObjects(e.preserved_work_notes, ['notes', 'items']));
  return v04lLatest(notes.filter((note) => note.shared === true || v04lByPartner(note)), 2)
    .map((note) => v04lText(note, ['text', 'text_cn', 'note_cn'])).filter(Boolean);
}

function v04lDirectionRows(e) {
  const direction = v04lRecord(e, 'day_direction');
  const rows = [];
  if (Object.keys(direction).length) {
    const notes = v04lWorkNotes(e, direction);
    rows.push(v04lRow('今日随想节奏', [v04lPill(v04Label('direction_stage', v04lRaw(direction, 'stage')))],
      v04lText(direction, ['reason_cn', 'summary_cn']), notes.length ? '留存断点：' + notes.join('；') : ''));
  }
  const gap = v04lRecord(e, 'offline_gap');
  if (gap.paused === true || gap.active === true) {
    rows.push(v04lRow(V04_LABELS.direction_stage.offline_paused, [v04lPill('停机间隔', 'warn')],
      v04lText(gap, ['summary_cn', 'note_cn']) || v04lP('停机的这段时间{p}没有编造经历，回来后接着原来的节奏。')));
  }
  return rows;
}

function v04lSurprises(e) {
  return v04lObjects(e.prepared_surprises, ['items', 'surprises']);
}

function v04lSurpriseRows(surprises) {
  const offered = surprises.filter((s) => memberWord(s, 'status') === 'offered').map((s) => {
    const id = v04lRaw(s, 'surprise_id') || v04lRaw(s, 'id');
    const hint = v04lText(s, ['invite_hint', 'invite_hint_cn']);
    return v04lRow(v04lP('来自{p}的小惊喜邀请'), [], hint ? v04Pronoun(hint) : v04lP('{p}攒了一点小东西想拿给你看，现在有空拆开吗？'), '',
      id ? [{ label: '拆开看看', data: { 'v04-surprise': id, 'v04-decision': 'reveal' }, cls: 'pri' },
        { label: '忙完再看', data: { 'v04-surprise': id, 'v04-decision': 'later' } }] : []);
  });
  const revealed = v04lLatest(surprises.filter((s) => memberWord(s, 'status') === 'revealed'), 3)
    .map((s) => v04lRow(v04lText(s, ['title_cn', 'title']) || '小惊喜', [v04lPill('已拆开的小惊喜')], v04lText(s, ['content_cn', 'content'])));
  return offered.concat(revealed);
}

// ---- annotations ----

function v04lAnnotationDetail(side) {
  return v04lText(side, ['noticed_detail_cn', 'detail', 'note_cn']);
}

// The companion's and the user's sides of a pair.
function v04lPairSides(pair) {
  return [v04lFirstRecord(pair, ['subject', 'companion', 'left']), v04lFirstRecord(pair, ['partner', 'user', 'right'])];
}

function v04lSideCard(label, side) {
  const quote = v04lText(side, ['quote_excerpt_cn', 'quote']);
  return label + (v04lAnnotationDetail(side) || '这一侧还没写下细节') + (quote ? '（摘句：' + quote + '）' : '');
}

function v04lMaterial(record) {
  return v04lText(record, ['material_title', 'source_ref', 'material']) || '共读材料';
}

function v04lAnnotationRows(e) {
  const pairs = v04lObjects(e.distinct_annotation_pairs, ['items', 'pairs'])
    .filter((pair) => v04lPairSides(pair).some((side) => v04lAnnotationDetail(side)));
  const inPairs = { refs: new Set(), texts: new Set() };
  const rows = pairs.map((pair) => {
    const [companion, partner] = v04lPairSides(pair);
    for (const side of [companion, partner, pair]) {
      if (v04lRaw(side, 'annotation_ref')) inPairs.refs.add(v04lRaw(side, 'annotation_ref'));
      if (v04lAnnotationDetail(side)) inPairs.texts.add(v04lAnnotationDetail(side));
    }
    const page = v04lPage(pair.page);
    return v04lRow(v04lMaterial(pair), [page ? v04lPill('第 ' + page + ' 页') : null,
      pair.same_spot_resonance === true ? v04lPill('正好撞见同一句', 'ok') : null],
    v04lSideCard(v04lP('{p}注意到的：'), companion), v04lSideCard('你注意到的：', partner));
  });
  const singles = v04lObjects(e.distinct_annotations, ['items', 'annotations'])
    .filter((a) => a.shared_with_partner === true && !inPairs.refs.has(v04lRaw(a, 'annotation_ref')) && !inPairs.texts.has(v04lAnnotationDetail(a)));
  return rows.concat(singles.map((a) => {
    const page = v04lPage(a.page);
    const quote = v04lText(a, ['quote_excerpt_cn', 'quote']);
    return v04lRow(v04lMaterial(a), [v04lPill('公开批注'), page ? v04lPill('第 ' + page + ' 页') : null, v04lAuthorPill(a)],
      v04lAnnotationDetail(a), quote ? '摘句：' + quote : '');
  }));
}

// ---- experiments, alternatives and admin edits ----

function v04lExperimentState(exp) {
  const status = memberWord(exp, 'status');
  if (status === 'kept_both_unreplaced') return 'kept';
  return status === 'resolved' || v04lText(exp, ['outcome', 'outcome_cn']) ? 'resolved' : 'open';
}

const V04L_EXPERIMENT_PILL = { kept: '两边都先留着，互不打分', resolved: '已温和收束', open: '试读对比中·不打分' };

function v04lExperimentRow(exp) {
  const state = v04lExperimentState(exp);
  const id = v04lRaw(exp, 'experiment_id') || v04lRaw(exp, 'id');
  const question = v04lText(exp, ['question', 'question_cn']);
  const outcome = v04lText(exp, ['outcome', 'outcome_cn', 'summary_cn']);
  return v04lRow(v04lText(exp, ['title', 'title_cn']) || '局部小试验', [v04lPill(V04L_EXPERIMENT_PILL[state], state === 'open' ? '' : 'ok')],
    [question ? '问题：' + question : '', outcome ? '小结：' + outcome : ''].filter(Boolean).join('\n'), '',
    state === 'open' && id ? [{ label: '先各自留着这版（不硬替换）', data: { 'v04-exp-keep': id } }, { label: '温和收束', data: { 'v04-exp-resolve': id } }] : []);
}

function v04lAlternativeRow(alt) {
  const lines = [['原本在商量：', 'target_suggestion_cn'], ['这样折中的原因：', 'grounded_basis_cn']]
    .map(([label, key]) => (v04lText(alt, [key]) ? label + v04lText(alt, [key]) : '')).filter(Boolean);
  return v04lRow(v04lP('{p}提了个顺手折中：') + (v04lText(alt, ['alternative_cn', 'alternative']) || '换个更顺手的做法'),
    [v04lPill('顺手折中')], lines.join('\n'));
}

function v04lAdminEditRow(edit) {
  const opinion = v04lText(edit, ['subject_opinion_cn']);
  return v04lRow(v04lText(edit, ['change_summary_cn', 'summary_cn']) || v04EntityNameCn(v04lRaw(edit, 'modification_kind'), '房间布局调整'),
    [v04lPill('房里改过布局', 'warn')], (opinion ? v04lP('{p}后来自己说过：') + opinion + '\n' : '') + v04lP(V04L_ADMIN_EDIT_NOTE));
}

// ---- the game ----

function v04lGameActive(game) {
  return game.active === true || memberWord(game, 'status') === 'active';
}

function v04lGameKind(game) {
  return v04Label('game_kind', v04lRaw(game, 'game_kind'), '十分钟小游戏');
}

function v04lGameRows(e, game) {
  const keepsakes = v04lLatest(v04lObjects(game.keepsakes, ['items']).concat(v04lObjects(e.game_keepsakes, ['items'])), 2)
    .map((k) => v04lRow(v04lText(k, ['title', 'keepsake_title']) || '十分钟小游戏留念', [v04lPill('游戏小纪念')]));
  if (!v04lGameActive(game)) return [homeDrawerEmpty(V04L_GAME_IDLE)].concat(keepsakes);
  const lines = [['道具：', 'prop_label'], ['规则：', 'rule_summary']]
    .map(([label, key]) => (v04lText(game, [key]) ? label + v04lText(game, [key]) : '')).concat(v04lText(game, ['fictional_scope_cn']));
  const turns = v04lObjects(game.turns, ['items', 'turns']).slice(-4)
    .map((turn) => v04lRow('', [v04lAuthorPill(turn)], v04lText(turn, ['text', 'turn_text'])));
  return [v04lRow('正在玩：' + v04lGameKind(game), [v04lPill('十分钟小游戏', 'ok')], lines.filter(Boolean).join('\n'))].concat(turns, keepsakes);
}

// ---- the drawer ----

function renderV04Play(e) {
  if (!e) {
    v04lOffline(V04L_PLAY_OFFLINE, 'homeV04Play');
    $('v04DayDirectionBox').hidden = true;
    $('v04SurpriseBox').hidden = true;
    return;
  }
  const notebook = v04lNotebook(e);
  const surprises = v04lSurprises(e);
  const game = v04lRecord(e, 'temporary_game');
  const experiments = v04lObjects(e.experiments, ['items', 'experiments']);
  const preferences = v04lObjects(e.scoped_preferences, ['items', 'preferences']);
  const directionRows = v04lDirectionRows(e);
  const surpriseRows = v04lSurpriseRows(surprises);
  _v04LatestNotebookHead = notebook.head;
  v04lFill({
    v04DayDirectionList: directionRows.join(''),
    v04SurpriseList: surpriseRows.join(''),
    v04NotebookList: v04lRows(v04lNotebookRows(e, notebook), '共享本还空着，写下第一句吧。'),
    v04AnnotationList: v04lRows(v04lAnnotationRows(e), '还没有各自注意到的一页。'),
    v04ExperimentList: v04lRows(v04lLatest(experiments, 4).map(v04lExperimentRow)
      .concat(v04lLatest(v04lObjects(e.grounded_alternatives, ['items']), 4).map(v04lAlternativeRow))
      .concat(v04lLatest(v04lObjects(e.admin_world_edits, ['edits', 'items']), 4).map(v04lAdminEditRow)), '暂无进行中的局部小试验。'),
    v04PrefList: v04lRows(v04lLatest(preferences, 4).map((pref) => v04lRow(v04lText(pref, ['instruction', 'instruction_cn']) || '一条沟通习惯',
      [v04lPill(v04Label('pref_scope', v04lRaw(pref, 'scope'), '分范围习惯'))])), '尚未登记分范围沟通习惯。'),
    v04GameList: v04lGameRows(e, game).join(''),
  });
  $('v04DayDirectionBox').hidden = directionRows.length === 0;
  $('v04SurpriseBox').hidden = surpriseRows.length === 0;
  const role = v04lText(game, ['fictional_role_cn']);
  if (v04lGameActive(game) && role && !trimmedText($('v04GameFictionalRole').value)) fillUnfocused('v04GameFictionalRole', role);
  v04lPlayTile(e, notebook, surprises, game, experiments.length, preferences.length);
}

function v04lPlayTile(e, notebook, surprises, game, experiments, preferences) {
  const offered = surprises.filter((s) => memberWord(s, 'status') === 'offered').length;
  setText('homeV04PlayMain', offered ? v04lP('{p}留了 ' + offered + ' 份小惊喜待拆开')
    : v04lGameActive(game) ? '小游戏中：' + v04lGameKind(game) : '共享本 ' + notebook.entries.length + ' 条 · 自在玩心');
  const direction = v04lRecord(e, 'day_direction');
  const thoughts = v04lObjects(direction.optional_directions).length;
  const stage = v04Label('direction_stage', v04lRaw(direction, 'stage'), '');
  setText('homeV04PlaySub', '小试验 ' + experiments + ' 项 · 分域习惯 ' + preferences + ' 条'
    + (thoughts ? ' · 今日随想 ' + thoughts + ' 条' : '') + (stage ? ' · ' + stage : ''));
  setText('v04PlaySummaryLine', '共享本修订号：' + (notebook.head === null ? '初始页' : notebook.head)
    + (notebook.branched ? '（检测到同页并发留字，已完整保留双分支）' : '') + ' · 私密草稿与未拿出惊喜已严格隔离');
}
