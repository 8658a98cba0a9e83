// ---- the try-live drawer: the builder's bench above the town map. Five benches each post one
// operation to /api/v07/v04-builder-trylive and show the latest result the day service keeps
// for it (the partner view's `builder`). ----

const TRYLIVE_ROUTE = '/api/v07/v04-builder-trylive';
const TRYLIVE_OFFLINE = '日常后台未连接或尚未启用 0.4 试住与体检沙盒模块';
const TRYLIVE_SUMMARY_TEMPLATE = '改动小镇前后可随时跑连通体检、检查描写缺口，或让{p}在独立沙盒里试住一小时（绝不写入真实记忆与日记）。';

function tlPronoun() {
  const p = callPage('pron');
  return typeof p === 'string' && p.trim() ? p.trim() : 'TA';
}

function tlHints() {
  const p = tlPronoun();
  return {
    tryLiveRouteAuditResult: '点击上方「路线连通与封路折返体检」检测孤岛地点、单向死路与缺钥匙门。',
    tryLiveProseGapsResult: '输入场景文字后点击「检查缺失交互」，自动比对句中提到的名词是否具备真实可交互挂点。',
    tryLiveHourResult: '选择预设路线与扰动项后点击「隔离试住一小时」，在副本中推演时间线且绝不污染真实长期记忆。',
    tryLiveWhyChangedResult: '选择上方物件点「问为什么变成这样」，并排查看世界因果链真相与' + p + '的有限认知边界。',
    tryLiveModPreviewResult: '点击上方预览按钮，在真正动刀前评估路网连通、在途行程与已绑定物件的完整性影响。',
  };
}

function tlText(value) {
  if (value == null) return '';
  return typeof value === 'string' ? value : JSON.stringify(value);
}

function tlFirst(record, keys) {
  if (!isRecord(record)) return undefined;
  for (const key of keys) {
    const v = record[key];
    if (v != null && !(typeof v === 'string' && !v.trim())) return v;
  }
  return undefined;
}

function tlList(record, keys) {
  if (!isRecord(record)) return [];
  for (const key of keys) if (Array.isArray(record[key])) return record[key];
  return [];
}

function tlRow(pill, text, pillClass) {
  return '<div class="tl-row">' + (pill ? '<span class="tag ' + (pillClass || '') + '">' + esc(pill) + '</span>' : '')
    + '<span class="tl-text">' + esc(text) + '</span></div>';
}

function tlHint(text) {
  return '<div class="tl-hint muted">' + esc(text) + '</div>';
}

// ---- 1. route audit ----

// An entry's text in words: a text as it is, else the first of the keys (ids put in words with
// the labels the reply carries), else a neutral word.
function tlEntryText(entry, keys, labels) {
  if (typeof entry === 'string') return v04BilingualText(entry, labels);
  const found = tlFirst(entry, keys);
  return found !== undefined ? v04BilingualText(tlText(found), labels) : '待核对的一项';
}

// id -> label of the places, routes and doors an audit names with their labels.
function tlAuditLabels(lists) {
  const labels = {};
  for (const entry of lists.flat()) {
    if (!isRecord(entry)) continue;
    const label = firstText(entry, ['label', 'label_cn', 'name', 'title_cn']);
    const id = firstText(entry, ['place_id', 'route_id', 'door_id', 'id']);
    if (id && label) labels[id] = label;
  }
  return labels;
}

function rehearsalText(audit) {
  const rehearsal = isRecord(audit.rehearsal) ? audit.rehearsal : {};
  const direct = tlFirst(audit, ['rehearsal_summary']) || tlFirst(rehearsal, ['summary']);
  if (direct !== undefined) return tlText(direct);
  const steps = tlList(rehearsal, ['rehearsal_steps']).length ? tlList(rehearsal, ['rehearsal_steps']) : tlList(audit, ['rehearsal_steps']);
  const summaries = steps.map((s) => (isRecord(s) ? trimmedText(s.summary) : '')).filter(Boolean);
  if (summaries.length) return summaries.join(' → ');
  const path = tlList(rehearsal, ['path']).length ? tlList(rehearsal, ['path']) : tlList(audit, ['detour_path']);
  if (path.length) return '绕行路径：' + path.map((step) => v04PlaceName(tlText(step), townPlaceName(cachedPackage(), tlText(step)))).join(' → ');
  return '已完成封路折返演练';
}

function renderRouteAudit(audit) {
  if (!isRecord(audit)) return tlHint(tlHints().tryLiveRouteAuditResult);
  const islands = tlList(audit, ['isolated_places', 'islands']);
  const traps = tlList(audit, ['one_way_traps', 'dead_ends']);
  const doors = tlList(audit, ['missing_key_doors', 'locked_without_key']);
  const labels = tlAuditLabels([islands, traps, doors]);
  const summary = trimmedText(audit.summary);
  const head = summary ? v04BilingualText(summary, labels)
    : islands.length + traps.length + doors.length === 0 ? '全镇街巷来回顺畅，无孤岛与死胡同' : '发现待调整的路网缺口';
  let html = '<div class="tl-row tl-head"><span class="tl-text">' + esc('全镇路线检查结果：' + head) + '</span><span class="tag">'
    + esc('孤岛 ' + islands.length + ' · 单向死路 ' + traps.length + ' · 缺钥匙门 ' + doors.length) + '</span></div>';
  html += islands.map((e) => tlRow('孤岛', tlEntryText(e, ['label', 'place_id'], labels), 'warn')).join('');
  html += traps.map((e) => tlRow('单向死路', tlEntryText(e, ['summary', 'route_id'], labels), 'warn')).join('');
  html += doors.map((e) => tlRow('缺钥匙门', tlEntryText(e, ['summary', 'door_id'], labels), 'warn')).join('');
  if (audit.rehearsal != null || audit.detour_path != null || audit.rehearsal_summary != null) {
    html += tlRow('封路排练', v04BilingualText(rehearsalText(audit), labels));
  }
  return html;
}

// ---- 2. prose gaps ----

const SCENE_GAP_PILLS = V04_LABELS.scene_gap;

function renderProseGaps(check) {
  if (!isRecord(check)) return tlHint(tlHints().tryLiveProseGapsResult);
  const source = tlFirst(check, ['gaps', 'missing_affordances', 'missing_objects']);
  const gaps = v04AsArray(source !== undefined ? source : check, ['gaps', 'items']);
  if (!gaps.length) return tlRow('', v04PrettifyTextCn(trimmedText(check.summary) || '描写里提到的物件均已挂好交互定义，无悬空名词缺口。'));
  return gaps.map((gap) => {
    if (!isRecord(gap)) return tlRow('缺失交互', v04PrettifyTextCn(tlText(gap)), 'warn');
    const noun = tlText(tlFirst(gap, ['target', 'noun', 'object_label', 'term'])) || '未挂载物件';
    const severity = trimmedText(gap.severity);
    const other = tlFirst(gap, ['expected_affordance', 'gap_kind', 'severity']);
    const pill = SCENE_GAP_PILLS[severity] || (other !== undefined ? v04PrettifyTextCn(tlText(other)) : '缺少可操作挂点');
    const advice = tlFirst(gap, ['suggestion', 'message', 'detail']);
    return '<div class="tl-row"><b>' + esc(noun) + '</b><span class="tag warn">' + esc(pill) + '</span>'
      + (advice !== undefined ? '<span class="tl-text">' + esc('建议：' + v04PrettifyTextCn(tlText(advice))) + '</span>' : '') + '</div>';
  }).join('');
}

// ---- 3. trial hour ----

function trialStepRow(step, p) {
  const s = isRecord(step) ? step : { summary: tlText(step) };
  const minute = tlFirst(s, ['minute', 'minute_offset', 't_min', 'offset_minutes']);
  let time = minute !== undefined ? '+' + tlText(minute) + 'm' : tlText(tlFirst(s, ['time', 'at'])) || '节点';
  if (s.place_id != null) time += ' · ' + v04PlaceName(tlText(s.place_id), '街区');
  const text = tlText(tlFirst(s, ['summary', 'action', 'event']));
  let html = '<div class="tl-row tl-step"><span class="tag">' + esc(time) + '</span><span class="tl-text">' + esc(v04PrettifyTextCn(text)) + '</span>';
  const truth = tlFirst(s, ['world_truth_note']);
  if (truth !== undefined) html += '<span class="tl-sub">' + esc('世界真值：' + v04PrettifyTextCn(tlText(truth))) + '</span>';
  const seen = tlFirst(s, ['subject_observation', 'subject_notice']);
  if (seen !== undefined && tlText(seen) !== text) {
    html += '<span class="tl-sub">' + esc(p + '所见：' + v04PrettifyTextCn(tlText(seen))) + '</span>';
  } else if (seen !== undefined && truth === undefined) {
    html += '<span class="tl-sub">' + esc(p + '所见视角：仅凭当场感官所见行动，无后台预知') + '</span>';
  }
  return html + '</div>';
}

function hiddenTruthText(entry) {
  if (typeof entry === 'string') return entry;
  const found = tlFirst(entry, ['summary', 'note', 'truth']);
  return found !== undefined ? v04BilingualText(tlText(found)) : '暗处路况保持隐藏';
}

function renderTrialHour(run) {
  if (!isRecord(run)) return { html: tlHint(tlHints().tryLiveHourResult), summary: '' };
  const p = tlPronoun();
  const timeline = tlList(run, ['timeline', 'steps', 'events']);
  const diffs = tlList(run, ['perspective_diffs', 'truth_vs_subject', 'diffs']);
  const title = tlText(tlFirst(run, ['title', 'scenario_title', 'preset_label']))
    || v04Lookup('trylive_preset', run.preset_id) || '一小时沙盒推演';
  const versionDiff = isRecord(run.version_diff) ? run.version_diff : {};
  const summary = tlText(tlFirst(versionDiff, ['summary']) || tlFirst(run, ['summary']))
    || '已完成试住推演（共 ' + timeline.length + ' 步记录）· 零正式存档污染';
  const verified = run.polluted_live_memory === false || run.memory_polluted === false || run.live_state_mutated === false
    || run.zero_memory_pollution !== false;
  let html = '<div class="tl-row tl-head"><span class="tl-text">' + esc('试住剧本：' + v04PrettifyTextCn(title)) + '</span>'
    + '<span class="tag ' + (verified ? 'ok' : '') + '">' + (verified ? '零记忆污染已核验' : '沙盒副本') + '</span>'
    + '<span class="tl-sub">' + esc(v04PrettifyTextCn(summary)) + '</span></div>';
  html += timeline.slice(0, 8).map((step) => trialStepRow(step, p)).join('');
  const state = isRecord(run.final_sandbox_state) ? run.final_sandbox_state : {};
  const hidden = tlList(state, ['undiscovered_truth_kept_hidden']);
  if (diffs.length) {
    html += diffs.slice(0, 4).map((d) => tlRow('明暗视角差', v04PrettifyTextCn('后台真相：' + tlText(tlFirst(d, ['builder_truth', 'world_truth']))
      + ' ｜ ' + p + '视角：' + tlText(tlFirst(d, ['subject_view', 'character_view']))))).join('');
  } else if (hidden.length) {
    html += hidden.slice(0, 4).map((h) => tlRow('未剧透暗处路况', v04PrettifyTextCn(p + '未走到该处亲眼撞见，保持非全知未剧透：' + hiddenTruthText(h)))).join('');
  } else if (isRecord(state.fault_assertions) && state.fault_assertions.roadblock_local_perception_only) {
    html += tlRow('明暗视角差核验', v04PrettifyTextCn('封路与落雨扰动均遵循实地局部感知：' + p + '仅在亲眼见到围挡或落雨后才调整动作，未发生跨图全知剧透。'));
  }
  return { html, summary: v04PrettifyTextCn(summary) };
}

// ---- 4. why changed ----

function whyText(value) {
  return typeof value === 'string' ? v04PrettifyTextCn(value) : tlText(value);
}

function renderWhyChanged(why) {
  if (!isRecord(why)) return tlHint(tlHints().tryLiveWhyChangedResult);
  const p = tlPronoun();
  const builderView = isRecord(why.builder_view) ? why.builder_view : null;
  let truth = tlFirst(why, ['builder_truth', 'world_truth', 'truth_summary']);
  if (truth === undefined && builderView) truth = tlFirst(builderView, ['summary']);
  if (truth === undefined && builderView) {
    const parts = [];
    if (trimmedText(builderView.label)) parts.push('【' + trimmedText(builderView.label) + '】');
    if (trimmedText(builderView.admin_mechanism_explanation)) parts.push(trimmedText(builderView.admin_mechanism_explanation));
    if (trimmedText(builderView.missing_history_note)) parts.push('（历史记录：' + trimmedText(builderView.missing_history_note) + '）');
    if (parts.length) truth = parts.join(' ');
  }
  if (truth === undefined) truth = '记录了完整物理与伴侣操作因果链';
  const bounded = isRecord(why.subject_bounded_view) ? why.subject_bounded_view : isRecord(why.subject_view) ? why.subject_view : null;
  let seen = tlFirst(why, ['subject_perspective', 'character_perspective', 'subject_summary']);
  if (seen === undefined && bounded) seen = tlFirst(bounded, ['sensory_impression', 'summary']);
  if (seen === undefined) seen = p + '只知道自己亲眼见过或听说的那一截变化';
  return '<div class="tl-why"><div class="tl-why-box"><div class="tl-why-title">建设者全知真相</div><div>' + esc(whyText(truth)) + '</div></div>'
    + '<div class="tl-why-box"><div class="tl-why-title">' + esc(p + '的有限视角') + '</div><div>' + esc(whyText(seen)) + '</div></div></div>';
}

// ---- 5. modification preview ----

function previewImpacts(preview) {
  const impacts = [];
  for (const reason of tlList(preview, ['blocking_reasons'])) impacts.push(reason);
  if (preview.migration_note != null && trimmedText(preview.migration_note)) impacts.push(preview.migration_note);
  for (const key of ['impacts', 'warnings', 'guards']) {
    const v = preview[key];
    if (v == null) continue;
    impacts.push(...(Array.isArray(v) ? v : tlList(v, ['items', 'impacts', 'warnings'])));
    break;
  }
  return impacts;
}

function impactText(entry) {
  if (typeof entry === 'string') return entry;
  const found = tlFirst(entry, ['message', 'summary', 'detail']);
  return found !== undefined ? tlText(found) : '一项待核对的影响';
}

function renderModPreview(preview) {
  if (!isRecord(preview)) return tlHint(tlHints().tryLiveModPreviewResult);
  const blocked = !!preview.blocked_by_integrity || !!preview.unsafe || preview.allow_apply === false || preview.allowed_immediately === false;
  const impacts = previewImpacts(preview);
  let target = trimmedText(preview.mod_kind) ? v04BilingualId(preview.mod_kind) : '改动预览';
  if (trimmedText(preview.target_id)) target += ' · ' + v04BilingualId(preview.target_id);
  const from = trimmedText(preview.from_place_id);
  const to = trimmedText(preview.to_place_id);
  if (from && to) target += '【' + v04PlaceName(from, townPlaceName(cachedPackage(), from)) + ' → ' + v04PlaceName(to, townPlaceName(cachedPackage(), to)) + '】';
  let html = '<div class="tl-row tl-head"><span class="tl-text">' + esc('预览目标：' + target) + '</span>'
    + '<span class="tag ' + (blocked ? 'warn' : 'ok') + '">' + (blocked ? '完整性保护拦截' : '可安全迁移/应用') + '</span>'
    + (trimmedText(preview.summary) ? '<span class="tl-sub">' + esc(v04BilingualText(preview.summary)) + '</span>' : '') + '</div>';
  if (impacts.length) {
    html += impacts.slice(0, 6).map((e) => tlRow('', v04BilingualText(impactText(e)))).join('');
  } else {
    const items = tlList(preview, ['affected_items']).map((i) => v04BilingualId(tlText(i)));
    if (items.length) html += tlRow('', '关联物件：' + items.join('、'));
  }
  return html;
}

// ---- 6. proposals (where the page shows them) ----

function renderProposals(doc) {
  const list = tlList(doc, ['modification_proposals', 'proposals']);
  if (!list.length) return '<div class="muted">暂无待处理的街区共建改动提案。</div>';
  return list.slice(-6).reverse().map((p) => {
    const e = isRecord(p) ? p : {};
    const kind = v04Lookup('mod_kind', e.mod_kind || e.kind) || '街区改动';
    const name = trimmedText(e.target_name) || (trimmedText(e.target_id) ? v04EntityNameCn(e.target_id, '目标点位') : '目标点位');
    const move = e.from_place_id != null && e.to_place_id != null
      ? '【' + v04PlaceName(tlText(e.from_place_id), '原处') + ' → ' + v04PlaceName(tlText(e.to_place_id), '新位置') + '】' : '';
    return tlRow('', kind + ' · ' + name + move);
  }).join('');
}

// ---- the drawer ----

function renderTryLive(doc) {
  const d = isRecord(doc) ? doc : {};
  setText('tryLiveSandboxBadge', d.sandbox_isolated === false ? '体检视图' : '沙盒隔离 · 零记忆污染');
  setHTML('tryLiveRouteAuditResult', renderRouteAudit(d.last_route_audit));
  setHTML('tryLiveProseGapsResult', renderProseGaps(isRecord(d.last_prose_check) ? d.last_prose_check : d.last_scene_gap_check));
  const trial = renderTrialHour(d.last_trylive_run);
  setHTML('tryLiveHourResult', trial.html);
  if (trial.summary) setText('tryLiveSummaryLine', trial.summary);
  setHTML('tryLiveWhyChangedResult', renderWhyChanged(d.last_why_changed));
  setHTML('tryLiveModPreviewResult', renderModPreview(isRecord(d.last_modification_preview) ? d.last_modification_preview : d.last_impact_preview));
  if ($('v04ModProposalsList')) setHTML('v04ModProposalsList', renderProposals(d));
}

async function loadTryLiveDrawer() {
  let reply;
  try {
    reply = await jget(TRYLIVE_ROUTE);
  } catch (_) {
    return;
  }
  if (!isRecord(reply) || reply.ok !== true || reply.supported !== true || !isRecord(reply.builder)) {
    setText('tryLiveSummaryLine', TRYLIVE_OFFLINE);
    renderTryLive({});
    return;
  }
  setText('tryLiveSummaryLine', TRYLIVE_SUMMARY_TEMPLATE.replace('{p}', tlPronoun()));
  renderTryLive(reply.builder);
}

function tlReasonText(reason, fallback) {
  const formatted = callPage('fmtBackendReason', reason, fallback);
  if (typeof formatted === 'string' && formatted) return formatted;
  const text = trimmedText(reason);
  if (!text || looksLikeCode(text)) return fallback;
  return text;
}

function tryLiveBodies() {
  const route = $('tryLiveAuditRoute') ? $('tryLiveAuditRoute').value : '';
  const injections = [...document.querySelectorAll('#worldTryLiveDrawer [data-trylive-inj]')]
    .filter((box) => box.checked).map((box) => box.getAttribute('data-trylive-inj'));
  const audit = { op: 'audit_routes_or_rehearse' };
  if (route) audit.route_id = route;
  if ($('chkTryLiveBlockBridge') && $('chkTryLiveBlockBridge').checked) audit.blocked_edges = ['old_bridge'];
  const hour = { op: 'run_trylive_hour', preset_id: ($('tryLivePresetSelect') && $('tryLivePresetSelect').value) || 'go_out_and_return' };
  if (injections.length) hour.injections = injections;
  return {
    btnRunRouteAudit: [audit, '已完成路线连通与封路折返体检', '路线体检未完成'],
    btnCheckProseGaps: [{ op: 'check_scene_prose_gaps', prose: trimmedText($('tryLiveProseInput') && $('tryLiveProseInput').value) },
      '已完成场景描写交互缺口检查', '检查缺失交互未完成'],
    btnRunTryLiveHour: [hour, '已完成一小时隔离试住推演（零真实记忆污染）', '隔离试住未完成'],
    btnInspectWhyChanged: [{ op: 'inspect_why_changed', object_id: ($('tryLiveWhyObjectSelect') && $('tryLiveWhyObjectSelect').value) || 'linen_cloth' },
      '已生成建设者真相与角色有限视角对照', '查询变化原因未完成'],
    btnPreviewMoveBench: [{ op: 'preview_world_modification', mod_kind: 'move_bench', target_id: 'park_bench', to_place_id: 'courtyard' },
      '已生成搬移长椅影响预览', '预览未完成'],
    btnPreviewDeletePlace: [{ op: 'preview_world_modification', mod_kind: 'delete_place', target_id: 'bookstore' },
      '已生成删除旧书店完整性保护预览', '预览未完成'],
    btnPreviewBlockRoute: [{ op: 'preview_world_modification', mod_kind: 'block_route', target_id: 'old_bridge' },
      '已生成封锁老桥影响预览', '预览未完成'],
  };
}

async function runTryLiveBench(button) {
  const [body, success, fallback] = tryLiveBodies()[button.id];
  if (body.op === 'check_scene_prose_gaps' && !body.prose) {
    showToast('请先输入一句场景描写');
    return;
  }
  button.disabled = true;
  try {
    const reply = await jpost(TRYLIVE_ROUTE, body);
    if (isRecord(reply) && reply.ok === true && isRecord(reply.builder)) {
      renderTryLive(reply.builder);
      showToast(success, 'ok');
    } else {
      if (body.op === 'audit_routes_or_rehearse') await loadTryLiveDrawer();
      showToast(tlReasonText(isRecord(reply) ? firstCode(reply.reason, reply.reason_code) : '', fallback));
    }
  } catch (_) {
    // a refused or failed request ends quietly
  } finally {
    button.disabled = false;
  }
}

function toggleTryLiveDrawer() {
  if (isFoldOpen('worldTryLiveDrawer')) {
    setDrawerOpen('worldTryLiveDrawer', false);
    return;
  }
  setTownDrawer('worldTryLiveDrawer');
  loadTryLiveDrawer();
}

const TRYLIVE_BUTTONS = ['btnRunRouteAudit', 'btnCheckProseGaps', 'btnRunTryLiveHour', 'btnInspectWhyChanged',
  'btnPreviewMoveBench', 'btnPreviewDeletePlace', 'btnPreviewBlockRoute'];

function onTryLiveClick(e) {
  const target = e.target && e.target.closest ? e.target : e.target && e.target.parentElement;
  if (!target) return;
  if (target.closest('#btnToggleTryLive')) { toggleTryLiveDrawer(); return; }
  if (target.closest('#btnCloseTryLiveDrawer')) { setDrawerOpen('worldTryLiveDrawer', false); return; }
  const bench = target.closest('button[id]');
  if (bench && TRYLIVE_BUTTONS.includes(bench.id) && !bench.disabled) runTryLiveBench(bench);
}

function bindTryLive() {
  document.addEventListener('click', onTryLiveClick);
  setText('tryLiveSummaryLine', TRYLIVE_SUMMARY_TEMPLATE.replace('{p}', tlPronoun()));
  renderTryLive({});
}

window.loadTryLiveDrawer = loadTryLiveDrawer;
bindTryLive();
