// The first card: the joint blind choices (each side chooses privately, the companion's pick is
// sealed by a hash until both are revealed) and the companion's growth stances, with the forms to
// open a choice and to register a topic.

const OPEN_STATUSES = ['OPEN_AWAITING_BOTH', 'OPEN_SUBJECT_COMMITTED'];
const MAX_CHOICES = 6;
const MAX_STANCES = 8;

const choiceStatus = (choice) => upper(choice.status) || 'OPEN_AWAITING_BOTH';

// The options of a choice as { id, label }: a string option takes the id "opt_" + its position;
// an object its `option_id`, else the same positional id.
function choiceOptions(choice) {
  const out = [];
  listOf(choice.options).forEach((option, index) => {
    const positional = 'opt_' + (index + 1);
    if (typeof option === 'string') out.push({ id: positional, label: option });
    else if (isRecord(option)) out.push({ id: stringText(option.option_id) || positional, label: firstString(option, ['label_cn', 'label']) });
  });
  return out;
}

// The label of a chosen id: blank is "未选", "UNDECIDED" in any case "暂时选不出来", a positional
// id or an option's own text its text, an object's id its label, anything else the id itself.
function optionLabel(choice, id) {
  const value = stringText(id);
  if (!value) return '未选';
  if (value.toUpperCase() === 'UNDECIDED') return '暂时选不出来';
  const found = choiceOptions(choice).find((o) => o.id === value || o.label === value);
  return found ? found.label || value : value;
}

// A list of reasons: strings as they are, objects as their facet's label and their text.
function reasonsText(list) {
  const parts = listOf(list).map((reason) => {
    if (typeof reason === 'string') return reason.trim();
    if (!isRecord(reason)) return '';
    const text = firstString(reason, ['text_cn', 'text', 'summary_cn']);
    const facet = stringText(reason.facet);
    const facetLabel = REASON_FACETS[facet.toLowerCase()] || facet;
    return facetLabel && text ? facetLabel + '：' + text : text;
  }).filter(Boolean);
  return parts.length ? parts.join('；') : '未附详细理由';
}

// Not yet resolved first, then the newest.
function sortedChoices(list) {
  const resolved = (c) => (choiceStatus(c) === 'RESOLVED' ? 1 : 0);
  return objects(list).slice().sort((a, b) => resolved(a) - resolved(b) || byNewest(a, b)).slice(0, MAX_CHOICES);
}

// The seal's chip: when it was sealed (else that a seal is kept); the hash itself, which only a
// check needs, is its tooltip.
function hashChip(hash, sealedAt) {
  const full = stringText(hash);
  if (!full) return '';
  const when = localTime(sealedAt);
  return '<span class="v09-chip v09-hash" title="' + esc(full) + '">' + esc(when ? '封存于 ' + when : '封存凭据已留存') + '</span>';
}

function drawOpenChoice(choice, id, name) {
  const status = choiceStatus(choice);
  const sealed = status === 'OPEN_SUBJECT_COMMITTED';
  const head = sealed ? badge(name + ' 已暗中封存选择', 'accent') + hashChip(choice.subject_commit_sha256, choice.subject_committed_at) : badge('待双方各自落笔', 'neutral');
  const picked = state.picked[id] || '';
  const options = choiceOptions(choice).map((o) => actButton(o.label || o.id, 'pick', { data: { choice: id, option: o.id }, on: picked === o.id }))
    .concat(actButton('暂时拿不准', 'pick', { data: { choice: id, option: 'UNDECIDED' }, on: picked === 'UNDECIDED' }))
    .join('');
  return '<div class="v09-badges">' + head + '</div>'
    + '<div class="v09-options" role="group" aria-label="选项">' + options + '</div>'
    + '<div class="v09-form-row">' + textField('reason:' + id, 200, '可选：说说你的理由', { label: '我的理由' })
    + actButton(sealed ? '提交并揭晓' : '先封存我的选择', 'submit-choice', { data: { choice: id }, primary: true, disabled: !!state.busy })
    + '</div>';
}

function drawPartnerCommitted(choice, name) {
  return '<div class="v09-badges">' + badge('我已提交 · 等 ' + name + ' 落笔', 'accent') + '</div>'
    + line('我的选择：' + optionLabel(choice, choice.partner_choice_id))
    + line('我的理由：' + (stringText(choice.partner_reason_cn) || '未附额外说明'), 'v09-sub');
}

function drawResolution(choice, name) {
  const mode = upper(choice.resolution_mode);
  const reservations = listOf(choice.retained_reservations);
  if (!mode && !reservations.length) return '';
  let html = '<div class="v09-resolution">';
  if (mode) {
    const [label, tone] = tonedLabel(RESOLUTION_MODES, mode);
    html += '<div class="v09-badges">' + badge(label, tone) + '</div>';
  }
  const adopted = stringText(choice.adopted_action_choice_id);
  if (adopted) html += line('执行：' + optionLabel(choice, adopted));
  const preferred = stringText(choice.preferred_judgment_choice_id);
  if (preferred && preferred !== adopted) html += line(name + ' 原判倾向：' + optionLabel(choice, preferred));
  if (reservations.length) {
    const title = mode === 'ACCEPT_CHOICE_KEEP_REASONS' ? '照你的选，但 ' + name + ' 原先顾虑保留：' : name + ' 保留的原有考量：';
    html += line(title + reasonsText(reservations));
  }
  const changed = stringText(choice.what_changed_mind_cn);
  if (changed) html += line('改判新依据：' + changed);
  const note = stringText(choice.resolution_note_cn);
  if (note) html += line('收尾附注：' + note);
  return html + '</div>';
}

function drawDiscussion(choice, id, name, status) {
  const notes = objects(choice.discussion_notes).slice(-3).map((note) => {
    const speaker = stringText(note.speaker) === 'subject' ? name : '我';
    return line(speaker + '：' + textOf(note), 'v09-note');
  }).join('');
  const form = status === 'RESOLVED' ? ''
    : '<div class="v09-form-row">' + textField('discuss:' + id, 260, '聊聊你为什么这么选', { label: '讨论' })
      + actButton('聊聊理由', 'discuss', { data: { choice: id }, disabled: !!state.busy }) + '</div>';
  return notes + form;
}

function drawRevealed(choice, id, name, status) {
  let seal = '';
  if (choice.commit_seal_verified === true) seal = badge('封存校验一致', 'green') + hashChip(choice.subject_commit_sha256, choice.subject_committed_at);
  else if (choice.commit_seal_verified === false) seal = badge('封存校验异常', 'danger');
  const subjectPick = stringText(choice.initial_subject_choice_id) || stringText(choice.subject_choice_id);
  const subjectReasons = listOf(choice.initial_subject_reasons).length ? choice.initial_subject_reasons : choice.subject_reasons;
  return '<div class="v09-badges">' + badge(CHOICE_STATUS[status], status === 'RESOLVED' ? 'green' : 'accent') + seal + '</div>'
    + '<div class="v09-compare">'
    + '<div class="v09-compare-col"><h5>' + esc(name + ' 的原始选择') + '</h5>' + line(optionLabel(choice, subjectPick))
    + line(reasonsText(subjectReasons), 'v09-sub') + '</div>'
    + '<div class="v09-compare-col"><h5>我的选择</h5>' + line(optionLabel(choice, choice.partner_choice_id))
    + line(stringText(choice.partner_reason_cn) || '未附额外说明', 'v09-sub') + '</div>'
    + '</div>'
    + drawResolution(choice, name)
    + drawDiscussion(choice, id, name, status);
}

function drawChoice(choice, name) {
  const id = stringText(choice.choice_id);
  const status = choiceStatus(choice);
  let body;
  if (OPEN_STATUSES.includes(status)) body = drawOpenChoice(choice, id, name);
  else if (status === 'OPEN_PARTNER_COMMITTED') body = drawPartnerCommitted(choice, name);
  else if (CHOICE_STATUS[status]) body = drawRevealed(choice, id, name, status);
  else body = '<div class="v09-badges">' + badge(status, 'neutral') + '</div>' + line('当前盲选状态暂不可展开。', 'v09-sub');
  const prompt = stringText(choice.prompt_cn);
  return '<div class="v09-item v09-choice" data-choice-id="' + esc(id) + '"><div class="v09-item-title">' + esc(textOf(choice.topic_cn) || '共同盲选') + '</div>'
    + (prompt ? line(prompt, 'v09-sub') : '') + body + '</div>';
}

function drawNewChoiceForm() {
  const options = [1, 2, 3, 4].map((n) => textField('choice.opt' + n, 60, n <= 2 ? '选项 ' + n + '（必填）' : '选项 ' + n + '（可选）', { label: '选项 ' + n })).join('');
  return '<div class="v09-form" data-la-form="new_choice">'
    + textField('choice.topic', 100, '想一起定什么？如：今晚吃什么', { label: '题目' })
    + textField('choice.prompt', 180, '可选：补充一句背景', { label: '补充说明' })
    + '<div class="v09-option-fields">' + options + '</div>'
    + '<div class="v09-form-actions">' + actButton('发布盲选', 'open-choice', { primary: true, disabled: !!state.busy })
    + actButton('收起', 'close-form') + '</div></div>';
}

function drawNewTopicForm() {
  return '<div class="v09-form" data-la-form="new_topic">'
    + textField('topic.name', 100, '话题名称，如：慢焙茎茶 / 夜间海边露营', { label: '话题名称' })
    + textField('topic.question', 180, '可选：想问的问题', { label: '想问的问题' })
    + '<div class="v09-form-actions">' + actButton('登记留白话题', 'register-topic', { primary: true, disabled: !!state.busy })
    + actButton('收起', 'close-form') + '</div></div>';
}

function drawStance(stance) {
  const status = upper(stance.status) || 'UNFORMED';
  const [statusLabel, tone] = tonedLabel(STANCE_STATUS, status);
  const tier = stringText(stance.provenance_tier);
  const summary = stringText(stance.stance_summary_cn) || (status === 'UNFORMED' ? '这件事我还没想过' : '');
  const doubts = listOf(stance.doubts_cn).slice(0, 2).map(textOf).filter(Boolean);
  const verdictValue = isRecord(stance.latest_persuasion_verdict) ? stance.latest_persuasion_verdict.verdict : stance.latest_persuasion_verdict;
  const verdict = upper(verdictValue);
  const id = stringText(stance.stance_id);
  return '<div class="v09-item v09-stance" data-stance-id="' + esc(id) + '"><div class="v09-item-title">' + esc(textOf(stance.topic_cn) || '话题') + '</div>'
    + '<div class="v09-badges">' + badge(statusLabel, tone) + (tier ? badge(PROVENANCE[tier] || tier, 'neutral') : '') + '</div>'
    + (summary ? line(summary) : '')
    + (doubts.length ? line('留着的疑问：' + doubts.join('；'), 'v09-sub') : '')
    + (verdict ? line('上次劝导回音：' + (PERSUASION_VERDICTS[verdict] || verdict), 'v09-sub') : '')
    + (id ? '<div class="v09-form-row">' + textField('argue:' + id, 260, '写一句具体的理由或事实', { label: '劝导理由' })
      + actButton('温和劝导', 'persuade', { data: { stance: id }, disabled: !!state.busy }) + '</div>' : '')
    + '</div>';
}

function drawChoicesCard(snap) {
  const name = companionName();
  const data = snap.agencyData;
  const choices = objects(data.blind_choices);
  const stances = objects(data.growth_stances);
  const tools = actButton('发起盲选', 'toggle-form', { data: { form: 'new_choice' }, on: state.openForm === 'new_choice' })
    + actButton('提个新话题', 'toggle-form', { data: { form: 'new_topic' }, on: state.openForm === 'new_topic' });
  const forms = (state.openForm === 'new_choice' ? drawNewChoiceForm() : '') + (state.openForm === 'new_topic' ? drawNewTopicForm() : '');
  const choiceRows = choices.length ? sortedChoices(choices).map((c) => drawChoice(c, name)).join('')
    : emptyLine(emptyText(snap, snap.agencyOk, 'LIVING_AGENCY_UNAVAILABLE', '当前还没有进行中的共同盲选。想一起定件事时，点「发起盲选」，两边各自落笔后同时揭晓。'));
  const stanceRows = stances.length ? stances.slice(0, MAX_STANCES).map(drawStance).join('')
    : emptyLine(emptyText(snap, snap.agencyOk, 'LIVING_AGENCY_UNAVAILABLE', name + ' 还没有公开的主见；可以先「提个新话题」，让经历慢慢长出看法。'));
  return card(CARD_IDS.choices, '「先各自选 · 再揭晓」与真立场留痕', tools, forms
    + block('双边盲选与顾虑留痕（' + choices.length + '）', choiceRows)
    + block(name + ' 的主见成长（' + stances.length + '）', stanceRows));
}
