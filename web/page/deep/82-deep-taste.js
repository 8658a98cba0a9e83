// ---- the taste drawer of the deep strip: the companion's preferences and the user's low-cost
// options, parked conflicts, open questions and inquiries, small rules, its life narrative, what
// the two understand in common, how clearly it remembers, the decisions with two rationales,
// missed moments, co-authored works, contacts, the keepsakes it chose to share and its second
// thoughts. From it the user offers and withdraws options, proposes a gentle rule, passes clues,
// says where a moved thing went, writes their own rationale, fills in a missed moment, adds to a
// co-authored work and proposes a trade-off. ----

const V02_AGENCY_ROUTE = '/api/v07/v02-agency-depth';
const V02_COMMON_GROUND_ROUTE = '/api/v07/v02-common-ground';
const V02_AGENCY_OFFLINE = '品味与心事模块暂未连接';
const V02_AGENCY_FAILED_SUB = '日常服务连接后同步长期喜好与生活小默契';
const V02_COMMON_GROUND_OFFLINE = '共同认知模块暂未连接';
const V02_RECALL_OFFLINE = '回忆清晰度投影模块暂未连接';
const V02_SECOND_BATCH_MAX = 8;

const V02_CLOSURE_GROUPS = [
  ['future_self_capsules', '给未来的胶囊'],
  ['optional_next_gestures', '可顺手做的小举动'],
  ['legacy_tool_endings', '旧工具的体面落幕'],
  ['gentle_responsibility_reviews', '温和重温与照拂'],
  ['placed_memory_cues', '摆放在日常里的记忆信物'],
  ['info_environment_curations', '共享信息小窗'],
];

const V02_TITLE_MEMBERS = ['title_cn', 'title', 'label_cn', 'label', 'topic_cn', 'topic', 'name_cn', 'name'];

function v02Title(record, fallback) {
  return v02Text(record, V02_TITLE_MEMBERS) || fallback;
}

// ---- the agency-depth document: tile, preferences, options, conflicts, incubations, rules ----

function isV02Saturated(pref) {
  if (pref.saturated === true || pref.satiated === true || pref.short_term_saturated === true) return true;
  const state = memberText(pref, 'state').toLowerCase();
  if (state === 'cooling_off') return true;
  return [state, memberText(pref, 'status'), memberText(pref, 'satiation_state')].some((s) => s.toLowerCase().includes('saturat'));
}

function isV02Withdrawn(option) {
  return option.withdrawn === true || memberText(option, 'status').toLowerCase() === 'withdrawn';
}

// The user's options: partner_options, else low_cost_options, offered_options or the
// preferences object's partner_options.
function v02PartnerOptions(doc) {
  const own = v02Items(doc, ['partner_options', 'low_cost_options', 'offered_options']);
  return own.length ? own : v02Items(isRecord(doc) ? doc.preferences : null, ['partner_options']);
}

// Second-order rules and the shared gentle rules not already among them.
function v02Rules(doc) {
  const rules = v02Items(doc, ['second_order_rules']);
  const keyOf = (rule) => v02Text(rule, ['rule_id']) || v02Title(rule, '');
  const seen = new Set(rules.map(keyOf).filter(Boolean));
  for (const rule of v02Items(doc, ['shared_gentle_rules'])) {
    const key = keyOf(rule);
    if (key && seen.has(key)) continue;
    if (key) seen.add(key);
    rules.push(rule);
  }
  return rules;
}

function v02AgencyView(reply) {
  const available = isV02Available(reply, 'agency_depth');
  const doc = v02DocumentOf(reply, 'agency_depth');
  const preferences = v02Items(doc, ['preferences']);
  return {
    available,
    failed: reply == null,
    reason: v02UnavailableText(reply, V02_AGENCY_OFFLINE),
    doc,
    preferences,
    saturated: preferences.filter(isV02Saturated).length,
    options: v02PartnerOptions(doc),
    conflicts: v02Items(doc, ['parked_conflicts']),
    incubations: v02Items(doc, ['open_incubations']),
    rules: v02Rules(doc),
  };
}

function renderV02AgencyTile(view) {
  if (!view.available) {
    setText('v02AgencyDepthMain', '喜好与小规矩');
    setText('v02AgencyDepthSub', view.failed ? V02_AGENCY_FAILED_SUB : view.reason);
    setText('v02AgencyDepthSummaryLine', view.failed ? V02_AGENCY_OFFLINE : view.reason);
    return;
  }
  const saturated = view.saturated ? '（' + view.saturated + '项看腻歇息）' : '';
  setText('v02AgencyDepthMain', '喜好 ' + view.preferences.length + saturated + ' · 小规矩 ' + view.rules.length);
  const options = view.options.length ? ' · 我的选项 ' + view.options.length : '';
  setText('v02AgencyDepthSub', '搁置两难 ' + view.conflicts.length + ' · 酝酿疑问 ' + view.incubations.length + options);
  setText('v02AgencyDepthSummaryLine', '喜好 ' + view.preferences.length + ' 项' + saturated + ' ｜ 小规矩 ' + view.rules.length
    + ' 条 ｜ 搁置两难 ' + view.conflicts.length + ' ｜ 酝酿疑问 ' + view.incubations.length
    + (view.options.length ? ' ｜ 我的选项 ' + view.options.length : ''));
}

function v02PreferenceRow(pref) {
  const badge = isV02Saturated(pref) ? v02Tag('这两天看腻了·先歇歇', 'warn')
    : v02Tag(v02EnumCn(v02Text(pref, ['horizon', 'tier', 'term']), '长期喜欢'));
  return v02Row(v02Title(pref, '一项喜好'), v02Tag(v02EnumCn(pref.domain, '')) + badge,
    v02Line('', v02SafeText(pref.note_cn || pref.summary_cn || pref.note || pref.summary, '')));
}

function v02OptionRow(option) {
  const id = v02Text(option, ['option_id', 'id']);
  return v02Row(v02Text(option, ['option_title', 'title_cn', 'title']) || '一个低负担选项', v02Tag('我留的选项', 'ok') + v02Tag(v02EnumCn(option.domain, '')),
    v02Line('', v02Text(option, ['note', 'note_cn'])),
    id ? v02IdButton('v02-withdraw-option', id, '撤回选项') : '');
}

function v02ConflictRow(conflict) {
  const sides = Array.isArray(conflict.sides) ? conflict.sides.map((s) => v02SafeText(s, '')) : [];
  const first = v02Text(conflict, ['side_a_cn', 'side_a', 'first_side_cn', 'first_side']) || sides[0] || '';
  const second = v02Text(conflict, ['side_b_cn', 'side_b', 'second_side_cn', 'second_side']) || sides[1] || '';
  const both = first && second ? '一头想「' + first + '」，另一头也顾念「' + second + '」' : '';
  return v02Row(v02Title(conflict, '一件两难'), v02Tag(v02EnumCn(v02Text(conflict, ['status', 'state']), '先搁着')), v02Line('', both));
}

function v02IncubationRow(inc) {
  const clues = v02Items(inc, ['clues', 'items']);
  const count = v02Number(inc, ['clue_count', 'count']);
  const latest = v02Text(inc, ['latest_clue_cn', 'latest_clue']) || (clues.length ? v02Text(clues[clues.length - 1], ['clue_text', 'text']) : '');
  const id = v02Text(inc, ['question_id', 'id']);
  const topic = v02Text(inc, ['topic_cn', 'topic', 'question_cn', 'question']);
  const carry = '<button class="btn ghost" type="button" data-v02-carry-clue="' + esc(id) + '" data-v02-topic="' + esc(topic) + '">带入线索框</button>';
  return v02Row(topic || '一个慢慢酝酿的疑问', v02Tag(v02EnumCn(v02Text(inc, ['status', 'state']), '慢慢酝酿中')),
    v02Line('线索 ', String(count !== null ? count : clues.length) + ' 条') + v02Line('最近一条：', latest), carry);
}

function v02RuleRow(rule) {
  const kind = memberText(rule, 'kind').toLowerCase();
  const shared = rule.shared === true || kind === 'shared_gentle' || memberText(rule, 'proposed_by').toLowerCase() === 'partner';
  const kindText = shared ? '双人温和约定·可随时收回' : v02EnumCn(kind, '自己的小规矩');
  return v02Row(v02Title(rule, '一条小规矩'), v02Tag(kindText, shared ? 'ok' : ''),
    v02Line('什么时候：', v02Text(rule, ['trigger_window', 'window'])) + v02Line('为什么：', v02SafeText(rule.reason_cn || rule.reason, '')));
}

function v02RowsOr(rows, empty) {
  return rows.length ? rows.join('') : v02Empty(empty);
}

function renderV02AgencyDepth(reply) {
  const view = v02AgencyView(reply);
  renderV02AgencyTile(view);
  const offline = view.failed ? V02_AGENCY_OFFLINE : view.reason;
  if (!view.available) {
    for (const id of ['v02PreferencesList', 'v02ParkedConflictsList', 'v02OpenIncubationsList', 'v02SecondOrderRulesList']) setHTML(id, v02Empty(offline));
    return;
  }
  const open = view.options.filter((o) => !isV02Withdrawn(o));
  setHTML('v02PreferencesList', v02RowsOr(view.preferences.map(v02PreferenceRow), '还没有记下长期喜好。') + open.map(v02OptionRow).join(''));
  setHTML('v02ParkedConflictsList', v02RowsOr(view.conflicts.map(v02ConflictRow), '眼下没有搁着的两难。'));
  setHTML('v02OpenIncubationsList', v02RowsOr(view.incubations.map(v02IncubationRow), '眼下没有慢慢酝酿的疑问。'));
  setHTML('v02SecondOrderRulesList', v02RowsOr(view.rules.map(v02RuleRow), '还没有生活小规矩。'));
}

// ---- the agency-depth document's second part: inquiries, narrative, second thoughts ----

function v02InquiryRow(inquiry) {
  const id = v02Text(inquiry, ['inquiry_id', 'id']);
  const spent = v02Number(inquiry, ['steps_spent', 'steps_used', 'spent_steps']);
  const budget = v02Number(inquiry, ['step_budget', 'budget_steps', 'max_steps']);
  const progress = spent !== null ? '已查 ' + spent + (budget > 0 ? ' / ' + budget : '') + ' 步' : '';
  const candidates = v02Items(inquiry, ['candidate_explanations', 'candidates', 'hypotheses']).slice(0, 4)
    .map((c) => v02Line('· ', v02SafeText(c.text_cn || c.text || c.explanation_cn || c.explanation || c.title, '一种可能')
      + ' — ' + v02EnumCn(v02Text(c, ['stance', 'status']), '还在想'))).join('');
  const clues = v02Items(inquiry, ['partner_clues', 'clues']);
  const latest = clues.length ? v02Text(clues[clues.length - 1], ['clue_text', 'text']) : '';
  const clueLine = clues.length ? v02Line('我递过的线索 ' + clues.length + ' 条', latest ? '，最近：' + latest : '') : '';
  return v02Row(v02Text(inquiry, ['question_cn', 'question', 'title_cn', 'title']) || '一个小疑问',
    v02Tag(v02EnumCn(v02Text(inquiry, ['status', 'state']), '还在心上挂着')) + v02Tag(progress),
    candidates + clueLine + v02Line('还差一点：', v02SafeText(inquiry.next_evidence_needed || inquiry.next_evidence_cn, '')),
    id ? v02IdButton('v02-pick-inquiry', id, '选这疑问') : '');
}

// Points the inquiry clue form at an inquiry (its id in the hidden target, its question in the
// hint); nothing selected, or a selection no longer listed, takes the first inquiry.
function selectV02Inquiry(inquiries, id) {
  const target = $('v02InquiryClueTarget');
  if (!target) return;
  const ids = inquiries.map((q) => v02Text(q, ['inquiry_id', 'id'])).filter(Boolean);
  const chosen = id && ids.includes(id) ? id : ids.includes(target.value) ? target.value : ids[0] || '';
  target.value = chosen;
  const inquiry = inquiries.find((q) => v02Text(q, ['inquiry_id', 'id']) === chosen);
  setText('v02InquiryClueTargetHint', inquiry ? '递给：' + (v02Text(inquiry, ['question_cn', 'question', 'title_cn', 'title']) || chosen) : '还没有可以帮忙的疑问');
}

let _v02ShownInquiries = [];

function v02NarrativeMarkup(narrative) {
  if (!isRecord(narrative)) return '';
  const names = (list) => list.map((entry) => v02SafeText(entry, '')).filter(Boolean);
  const chapters = names(callPage('v04AsArray', narrative.chapters || narrative.life_chapters, ['items']) || []).slice(0, 8);
  const turns = names(callPage('v04AsArray', narrative.turning_points, ['items']) || []).slice(0, 4);
  const motifs = names(callPage('v04AsArray', narrative.recurring_motifs || narrative.motifs, ['items']) || []).slice(0, 8);
  const horizon = narrative.narrative_horizon || narrative.horizon;
  return v02Row('生活篇章', v02Tag(horizon ? v02FormatHorizon(horizon) : ''),
    v02Line('篇章：', chapters.join(' · ')) + v02Line('转折：', turns.join(' · ')) + v02Line('反复出现的：', motifs.join(' · ')));
}

// Field names as the phone's memo tab reads them.
function v02BeliefRow(b) {
  const refs = Array.isArray(b.evidence_refs) ? b.evidence_refs.map((r) => v02SafeText(r, '')).filter(Boolean) : [];
  const evidence = refs.length ? refs.join('、') : v02Text(b, ['evidence_ref', 'evidence_cn', 'source_ref']);
  return v02Row(v02Text(b, ['topic_tag', 'topic_cn', 'inquiry_title', 'title_cn']) || '一个改变的想法', v02Tag('查证改观'),
    v02Line('以前：', v02Text(b, ['previous_belief_cn', 'old_belief_cn', 'before_cn'])) + v02Line('现在：', v02Text(b, ['revised_belief_cn', 'new_belief_cn', 'after_cn']))
    + v02Line('依据：', evidence));
}

function v02EnforcementRow(e) {
  const blocked = v02Text(e, ['candidate_title', 'blocked_action_cn', 'deferred_item_cn', 'target_cn', 'outcome_cn']) || '已按规矩顺手拦下';
  const reason = v02Text(e, ['reason_cn', 'effect_cn']);
  return v02Row(v02Text(e, ['rule_title_cn', 'rule_title']) || '生活小规矩', v02Tag('拦下了一个计划', 'warn'),
    v02Line('', blocked + (reason && reason !== blocked ? ' · ' + reason : '')));
}

function v02TradeoffRow(t) {
  return v02Row(v02Text(t, ['resp_title', 'resp_title_cn', 'commitment_title_cn']) || '一项老承诺',
    v02Tag(v02EnumCn(v02Text(t, ['tradeoff_decision', 'suggested_decision', 'decision']), '')) + v02Tag(v02EnumCn(v02Text(t, ['status']), '')),
    v02Line('新的想法：', v02Text(t, ['new_value_cn'])) + v02Line('两头：', v02Text(t, ['conflict_note_cn'])));
}

function renderV02Batch2AgencyExtras(reply) {
  const available = isV02Available(reply, 'agency_depth');
  const doc = v02DocumentOf(reply, 'agency_depth');
  const offline = reply == null ? V02_AGENCY_OFFLINE : v02UnavailableText(reply, V02_AGENCY_OFFLINE);
  const lists = ['v02InquiriesList', 'v02P12NarrativeList', 'v02BeliefRevisionsList', 'v02RuleEnforcementsList', 'v02CommitmentTradeoffsList'];
  if (!available) {
    for (const id of lists) setHTML(id, v02Empty(offline));
    _v02ShownInquiries = [];
    selectV02Inquiry([], '');
    return;
  }
  _v02ShownInquiries = v02Items(doc, ['inquiries']);
  setHTML('v02InquiriesList', v02RowsOr(_v02ShownInquiries.map(v02InquiryRow), '眼下没有正在查证的小疑问。'));
  selectV02Inquiry(_v02ShownInquiries, '');
  setHTML('v02P12NarrativeList', v02NarrativeMarkup(doc.p12_autobiographical_narrative) || v02Empty('生活自述还在慢慢成形。'));
  const firstEight = (names) => v02Items(doc, names).slice(0, V02_SECOND_BATCH_MAX);
  setHTML('v02BeliefRevisionsList', v02RowsOr(firstEight(['belief_revisions', 'revised_beliefs']).map(v02BeliefRow), '最近没有改变的想法。'));
  setHTML('v02RuleEnforcementsList', v02RowsOr(firstEight(['rule_enforcements', 'rule_blocks']).map(v02EnforcementRow), '最近没有小规矩拦下的计划。'));
  setHTML('v02CommitmentTradeoffsList', v02RowsOr(firstEight(['commitment_tradeoffs', 'tradeoffs']).map(v02TradeoffRow), '还没有承诺取舍。'));
}

// Closure keepsakes: only the entries marked shared, in six groups.
function renderV02AgencyClosure(reply) {
  if (!isV02Available(reply, 'agency_depth')) {
    setHTML('v02AgencyClosureList', v02Empty(reply == null ? V02_AGENCY_OFFLINE : v02UnavailableText(reply, V02_AGENCY_OFFLINE)));
    return;
  }
  const doc = v02DocumentOf(reply, 'agency_depth');
  const groups = V02_CLOSURE_GROUPS.map(([key, label]) => {
    const shared = v02Items(doc, [key]).filter((entry) => entry.shared === true);
    const lines = shared.map((entry) => v02Line('· ', v02Title(entry, '') || v02SafeText(entry, '一件信物'))).join('');
    return v02Row(label, v02Tag(shared.length + ' 件'), lines || v02Line('', '暂无共享的条目'));
  });
  setHTML('v02AgencyClosureList', groups.join(''));
}

// ---- the common-ground document ----

function isV02PrivateUnshared(item) {
  return memberText(item, 'ground_status').toUpperCase() === 'PRIVATE_UNSHARED';
}

function v02ReceiptText(receipt) {
  if (isRecord(receipt)) return v02EnumCn(v02Text(receipt, ['status', 'state']), '') || v02SafeText(receipt, '');
  return v02EnumCn(receipt, '');
}

function v02GroundRow(item) {
  return v02Row(v02Text(item, ['topic_cn', 'topic', 'title_cn', 'title', 'summary_cn']) || '一件共同认知',
    v02Tag(v02EnumCn(v02Text(item, ['ground_status', 'status']), '彼此说好了'), 'ok'),
    v02Line('', v02SafeText(item.understanding_cn || item.summary_cn, '')) + v02Line('沟通回执：', v02ReceiptText(item.communication_receipt)));
}

function v02MoveRow(move) {
  const id = v02Text(move, ['object_id']);
  const input = '<input class="v02-inline-input" type="text" maxlength="80" placeholder="挪到了哪里" data-v02-spot-input="' + esc(id) + '">';
  return v02Row(v02Text(move, ['object_label_cn', 'object_title', 'title_cn', 'title']) || '一件挪过的东西', v02Tag('挪过了还没说', 'warn'),
    v02Line('', v02SafeText(move.summary_cn || move.question_cn, '')), input + v02IdButton('v02-clarify', id, '轻声说明'));
}

function renderV02CommonGround(reply) {
  if (!isV02Available(reply, 'common_ground')) {
    setHTML('v02CommonGroundList', v02Empty(reply == null ? V02_COMMON_GROUND_OFFLINE : v02UnavailableText(reply, V02_COMMON_GROUND_OFFLINE)));
    return;
  }
  const doc = v02DocumentOf(reply, 'common_ground');
  const items = v02Items(doc, ['items', 'common_ground_items', 'understandings']).filter((item) => !isV02PrivateUnshared(item));
  const moves = v02Items(doc, ['unseen_moves', 'unseen_move_queries', 'partner_clarifications', 'clarifications'])
    .filter((move) => v02Text(move, ['object_id']));
  setHTML('v02CommonGroundList', v02RowsOr(items.map(v02GroundRow).concat(moves.map(v02MoveRow)), '还没有记下的共同认知。'));
}

function v02RationaleRow(decision) {
  const id = v02Text(decision, ['decision_id', 'id']);
  const mine = v02Text(decision, ['partner_rationale_cn', 'my_rationale_cn']);
  const edit = id ? '<textarea class="v02-inline-input" rows="2" maxlength="400" data-v02-rationale-input="' + esc(id) + '">' + esc(mine) + '</textarea>'
    + v02IdButton('v02-save-rationale', id, '保存我的理由') : '';
  return v02Row(v02Title(decision, '一个决定'), '',
    v02Line(v08Pronoun() + '的理由：', v02SafeText(decision.subject_rationale_cn || decision.rationale_cn, '没有说')) + v02Line('我的理由：', mine || '暂未写下'), edit);
}

function v02MomentStatus(moment) {
  return v02Text(moment, ['status', 'state']) || 'MISSED_UNSEEN';
}

function v02MomentRow(moment) {
  const id = v02Text(moment, ['moment_id', 'id']);
  return v02Row(v02Title(moment, '一件错过的小事'), v02Tag(v02EnumCn(v02MomentStatus(moment), '错过了还没看到')),
    v02Line('在：', v02SafeText(moment.place_cn || moment.place, '')) + v02Line('我补上的：', v02Text(moment, ['material_note_cn', 'partner_material_cn'])),
    id ? v02IdButton('v02-pick-moment', id, '选这件小事') : '');
}

function v02CoauthorRow(c) {
  const author = c.is_simulated === true ? '模拟居民参考' : '伴侣手写';
  return v02Row(v02Text(c, ['work_title_cn', 'work_title', 'work_ref', 'title_cn', 'title']) || '一部合写的作品',
    v02Tag(v02Text(c, ['author_label_cn']) || '') + v02Tag(author, c.is_simulated === true ? 'warn' : 'ok') + v02Tag(v02EnumCn(v02Text(c, ['status']), '')),
    v02Line('改动：', v02Text(c, ['diff_summary_cn', 'change_summary_cn'])));
}

// The contact directory: a list, or an object of channel lists; an entry goes to the simulated
// residents when it says so or came from a resident list.
function v02ContactGroups(directory) {
  const real = [];
  const simulated = [];
  const place = (entry, fromResidents) => (entry.is_simulated === true || fromResidents ? simulated : real).push(entry);
  if (Array.isArray(directory)) {
    directory.filter(isRecord).forEach((entry) => place(entry, false));
  } else if (isRecord(directory)) {
    for (const [key, list] of Object.entries(directory)) {
      if (!Array.isArray(list)) continue;
      const residents = /npc|resident|simulated|neighbo/i.test(key);
      list.filter(isRecord).forEach((entry) => place(entry, residents));
    }
  }
  return { real, simulated };
}

function v02ContactLine(entry) {
  const name = v02Text(entry, ['display_name_cn', 'display_name', 'label_cn', 'name_cn', 'name']) || '一位联系人';
  const role = v02SafeText(entry.role_cn || entry.role || entry.channel_label_cn, '');
  return v02Line('· ', name + (role ? '（' + role + '）' : ''));
}

function renderV02CommonGroundClosure(reply) {
  const lists = ['v02DualRationaleList', 'v02MissedMomentList', 'v02AsyncCoauthorList', 'v02ContactDirectoryList'];
  if (!isV02Available(reply, 'common_ground')) {
    const offline = reply == null ? V02_COMMON_GROUND_OFFLINE : v02UnavailableText(reply, V02_COMMON_GROUND_OFFLINE);
    for (const id of lists) setHTML(id, v02Empty(offline));
    return;
  }
  const doc = v02DocumentOf(reply, 'common_ground');
  setHTML('v02DualRationaleList', v02RowsOr(v02Items(doc, ['dual_rationale_decisions']).map(v02RationaleRow), '还没有需要两份理由的决定。'));
  const moments = v02Items(doc, ['missed_moment_reconnections']);
  setHTML('v02MissedMomentList', v02RowsOr(moments.map(v02MomentRow), '没有错过的小事。'));
  const idInput = $('v02MissedMomentIdInput');
  if (idInput && !trimmedText(idInput.value)) {
    const first = moments.find((m) => v02MomentStatus(m).toUpperCase() === 'MISSED_UNSEEN');
    if (first) idInput.value = v02Text(first, ['moment_id', 'id']);
  }
  setHTML('v02AsyncCoauthorList', v02RowsOr(v02Items(doc, ['async_coauthor_contributions']).map(v02CoauthorRow), '还没有一起写的段落。'));
  const { real, simulated } = v02ContactGroups(doc.contact_directory);
  setHTML('v02ContactDirectoryList', v02Row('真实配对通道', v02Tag(real.length + ' 个'), real.map(v02ContactLine).join('') || v02Line('', '暂无'))
    + v02Row('街区熟人 · 模拟居民', v02Tag(simulated.length + ' 位'), simulated.map(v02ContactLine).join('') || v02Line('', '暂无')));
}

// ---- the recall projection ----

const V02_RECALL_FIXED_ROWS = [
  [['clear_count', 'vivid_count'], ['clear_samples', 'vivid_samples'], 'CLEAR'],
  [['gist_count'], ['gist_samples'], 'GIST'],
  [['blurry_count', 'fuzzy_count'], ['blurry_samples', 'fuzzy_samples'], 'BLURRY'],
  [['unavailable_count'], ['unavailable_samples'], 'UNAVAILABLE'],
];

function v02SampleTitles(list) {
  return (Array.isArray(list) ? list : []).map((s) => (isRecord(s) ? v02Title(s, '') : v02PlainText(s))).filter(Boolean).slice(0, 4);
}

function v02RecallRow(label, count, samples) {
  return v02Row(label, v02Tag(count !== null ? count + ' 段' : '如实留白'), v02Line('比如：', samples.join(' · ')));
}

function renderV02RecallProjection(reply) {
  if (!isV02Available(reply, 'recall_projection')) {
    setHTML('v02RecallProjectionList', v02Empty(reply == null ? V02_RECALL_OFFLINE : v02UnavailableText(reply, V02_RECALL_OFFLINE)));
    return;
  }
  const doc = v02DocumentOf(reply, 'recall_projection');
  const items = v02Items(doc, ['items']);
  const buckets = v02Items(doc, ['buckets', 'levels', 'distribution', 'tiers']);
  if (buckets.length) {
    const shown = new Set();
    const rows = [];
    for (const bucket of buckets) {
      const level = v02Text(bucket, ['level', 'tier', 'clarity', 'code']);
      const label = v02EnumCn(level, '清晰度不明');
      if (shown.has(label)) continue;
      shown.add(label);
      const count = v02Number(bucket, ['count', 'item_count', level.toLowerCase() + '_count']);
      const own = v02SampleTitles(bucket.sample_titles || bucket.samples || bucket.examples);
      const samples = own.length ? own : v02SampleTitles(items.filter((item) => memberText(item, 'level').toLowerCase() === level.toLowerCase()));
      rows.push(v02RecallRow(label, count, samples));
    }
    setHTML('v02RecallProjectionList', rows.join(''));
    return;
  }
  if (V02_RECALL_FIXED_ROWS.some(([counts]) => v02Number(doc, counts) !== null)) {
    setHTML('v02RecallProjectionList', V02_RECALL_FIXED_ROWS.map(([counts, samples, level]) =>
      v02RecallRow(V02_ENUM_CN[level], v02Number(doc, counts), v02SampleTitles(doc[samples.find((s) => Array.isArray(doc[s]))]))).join(''));
    return;
  }
  setHTML('v02RecallProjectionList', v02Empty(v02SafeText(doc.summary_cn || doc.summary, '眼下没有可展示的回忆清晰度分布，如实留白。')));
}

// ---- actions ----

function offerV02Option(button) {
  const domain = v02InputValue('v02OptDomain');
  const title = v02InputValue('v02OptTitle');
  if (!v02Required([['领域', domain], ['选项', title]])) return;
  const body = { action: 'offer_low_cost_option', domain, option_title: title };
  const note = v02InputValue('v02OptNote');
  if (note) body.note = note;
  postV02Action('offer_option', button, V02_AGENCY_ROUTE, body, {
    ok: '已留下一个低负担选项，要不要选由' + v08Pronoun() + '决定',
    fallback: '留选项未完成',
    done: () => clearFields(['v02OptTitle', 'v02OptNote']),
  });
}

function withdrawV02Option(button, id) {
  postV02Action('withdraw:' + id, button, V02_AGENCY_ROUTE, { action: 'withdraw_partner_option', option_id: id }, {
    ok: '已撤回这个选项', fallback: '撤回选项未完成',
  });
}

function proposeV02Rule(button) {
  const title = v02InputValue('v02RuleTitle');
  const triggerWindow = v02InputValue('v02RuleWindow');
  if (!v02Required([['约定', title], ['什么时候', triggerWindow]])) return;
  const body = { action: 'propose_shared_gentle_rule', title, trigger_window: triggerWindow };
  const reason = v02InputValue('v02RuleReason');
  if (reason) body.reason_cn = reason;
  postV02Action('propose_rule', button, V02_AGENCY_ROUTE, body, {
    ok: '已提出一条温和小约定，随时可以收回', fallback: '提约定未完成',
    done: () => clearFields(['v02RuleTitle', 'v02RuleReason']),
  });
}

function carryV02Clue(button, id) {
  const questionId = $('v02ClueQuestionId');
  const topic = $('v02ClueTopic');
  if (questionId) questionId.value = id;
  if (topic) topic.value = button.getAttribute('data-v02-topic') || '';
  const text = $('v02ClueText');
  if (text) text.focus();
}

function shareV02Clue(button) {
  const text = v02InputValue('v02ClueText');
  if (!v02Required([['线索', text]])) return;
  const body = { action: 'share_incubation_clue', clue_text: text };
  const questionId = v02InputValue('v02ClueQuestionId');
  const topic = v02InputValue('v02ClueTopic');
  if (questionId) body.question_id = questionId;
  if (topic) body.topic = topic;
  postV02Action('share_clue', button, V02_AGENCY_ROUTE, body, {
    ok: '线索已经递过去了，' + v08Pronoun() + '会慢慢想', fallback: '递线索未完成',
    done: () => clearFields(['v02ClueText']),
  });
}

function pickV02Inquiry(button, id) {
  selectV02Inquiry(_v02ShownInquiries, id);
}

function shareV02InquiryClue(button) {
  const inquiryId = v02InputValue('v02InquiryClueTarget');
  const text = v02InputValue('v02InquiryClueText');
  if (!v02Required([['要帮忙的疑问', inquiryId], ['我的线索', text]])) return;
  postV02Action('inquiry_clue:' + inquiryId, button, V02_AGENCY_ROUTE, { action: 'share_inquiry_clue', inquiry_id: inquiryId, clue_text: text }, {
    ok: '线索已经递给这个疑问了', fallback: '递线索未完成',
    done: () => clearFields(['v02InquiryClueText']),
  });
}

function clarifyV02Move(button, id) {
  const input = v02ElementById('v02-spot-input', id);
  const spot = input ? trimmedText(input.value) : '';
  if (!spot) {
    showToast('请先轻声写下挪到了哪里');
    return;
  }
  postV02Action('clarify:' + id, button, V02_COMMON_GROUND_ROUTE, { action: 'partner_clarify', object_id: id, partner_told_spot: spot }, {
    ok: '已经轻声说明了挪到哪里', fallback: '说明未完成',
    done: () => { input.value = ''; },
  });
}

function saveV02Rationale(button, id) {
  const input = v02ElementById('v02-rationale-input', id);
  const text = input ? trimmedText(input.value) : '';
  if (!v02Required([['我的理由', text]])) return;
  postV02Action('rationale:' + id, button, V02_COMMON_GROUND_ROUTE,
    { action: 'revise_own_decision_rationale', decision_id: id, new_rationale_cn: text, actor_side: 'partner' }, {
      ok: '我的理由已经保存', fallback: '保存理由未完成',
    });
}

function pickV02Moment(button, id) {
  const input = $('v02MissedMomentIdInput');
  if (input) input.value = id;
  const note = $('v02MissedMomentNoteInput');
  if (note) note.focus();
}

function supplyV02MissedMoment(button) {
  const id = v02InputValue('v02MissedMomentIdInput');
  const note = v02InputValue('v02MissedMomentNoteInput');
  if (!v02Required([['哪件小事', id], ['补上的材料', note]])) return;
  const body = { action: 'supply_missed_moment_material', moment_id: id, material_note_cn: note, actor_side: 'partner' };
  const ref = v02InputValue('v02MissedMomentRefInput');
  if (ref) body.material_ref = ref;
  postV02Action('missed_moment:' + id, button, V02_COMMON_GROUND_ROUTE, body, {
    ok: '那段错过的小事补上了', fallback: '补材料未完成',
    done: () => clearFields(['v02MissedMomentNoteInput', 'v02MissedMomentRefInput']),
  });
}

function submitV02Coauthor(button) {
  const work = v02InputValue('v02CoauthorWorkRef');
  const diff = v02InputValue('v02CoauthorDiffInput');
  if (!v02Required([['作品', work], ['我改了什么', diff]])) return;
  postV02Action('coauthor', button, V02_COMMON_GROUND_ROUTE, {
    action: 'submit_async_coauthor_contribution',
    contrib_id: 'contrib_' + Date.now(),
    work_ref: work,
    author_id: 'partner',
    author_label_cn: '我',
    is_simulated: false,
    diff_summary_cn: diff,
    actor_side: 'partner',
  }, {
    ok: '我的一段已经交上，等' + v08Pronoun() + '慢慢看', fallback: '交稿未完成',
    done: () => clearFields(['v02CoauthorDiffInput']),
  });
}

function proposeV02Tradeoff(button) {
  const title = v02InputValue('v02TradeoffRespTitle');
  const value = v02InputValue('v02TradeoffNewValue');
  const conflict = v02InputValue('v02TradeoffConflictNote');
  const decision = v02InputValue('v02TradeoffDecision') || 'rescale_with_partner';
  if (!v02Required([['哪件承诺', title], ['新的想法', value], ['两头怎么冲突', conflict]])) return;
  postV02Action('tradeoff', button, V02_AGENCY_ROUTE, {
    action: 'propose_commitment_tradeoff', resp_title: title, new_value_cn: value, conflict_note_cn: conflict, suggested_decision: decision,
  }, {
    ok: '取舍建议已经提出，由' + v08Pronoun() + '来决定', fallback: '提取舍未完成',
    done: () => clearFields(['v02TradeoffRespTitle', 'v02TradeoffNewValue', 'v02TradeoffConflictNote']),
  });
}

registerV02Actions({
  'v02-offer-option': offerV02Option,
  'v02-withdraw-option': withdrawV02Option,
  'v02-propose-rule': proposeV02Rule,
  'v02-carry-clue': carryV02Clue,
  'v02-share-clue': shareV02Clue,
  'v02-pick-inquiry': pickV02Inquiry,
  'v02-share-inquiry-clue': shareV02InquiryClue,
  'v02-clarify': clarifyV02Move,
  'v02-save-rationale': saveV02Rationale,
  'v02-pick-moment': pickV02Moment,
  'v02-supply-missed-moment': supplyV02MissedMoment,
  'v02-submit-coauthor': submitV02Coauthor,
  'v02-propose-tradeoff': proposeV02Tradeoff,
});
