// ---- the encounters strip of the home page: the old things the companion meets again and sees
// a little differently each time, the pages of material the user laid at its hand (one more may
// be laid down, an unopened one quietly taken back), and the neighbours' errands and hearsay ----

const V08_ENCOUNTERS_ROUTE = '/api/v08/v03-encounters';
const V08_ENCOUNTERS_OFFLINE = '三次遇见与随手材料模块暂未连接';
const V08_ENCOUNTERS_DRAWER = 'homeV03EncountersDrawer';

const V08_ENCOUNTER_STAGE_CN = {
  FIRST_GLANCE: '第一次在柜台遇见',
  QUESTION_DRIVEN_REVISIT: '带着疑问再走近',
  NUANCED_RECOGNITION: '比先前懂得更细',
};
const V08_MATERIAL_STATUS_CN = {
  RECEIVED_UNOPENED: '刚放到手边、还没翻',
  OPENED_PARTIAL: '翻了一部分',
  USED_IN_WORK: '已经挪进创作里用',
  WITHDRAWN: '已安静收回',
};
const V08_NEIGHBOUR_KIND_CN = { ongoing_errand: '手头正忙着的事', hearsay: '只是听来的' };

function v08EncNumber(value) {
  return typeof value === 'number' && Number.isFinite(value) ? value : null;
}

function v08EncStatus(material) {
  return memberText(material, 'status').toUpperCase();
}

// The document's view: whether it is available, its data and its three lists with their counts.
function v08EncountersView(doc) {
  const available = isRecord(doc) && doc.ok === true && doc.unavailable !== true;
  const data = !available ? {} : isRecord(doc.data) ? doc.data : isRecord(doc.v03_encounters) ? doc.v03_encounters : {};
  const encounters = v08List(data, 'encounters');
  const materials = v08List(data, 'shared_materials');
  const neighbours = v08List(data, 'npc_errands_and_hearsay');
  const withStatus = (status) => materials.filter((m) => v08EncStatus(m) === status).length;
  return {
    available,
    reason: v02SafeText(isRecord(doc) ? doc.reason : null, V08_ENCOUNTERS_OFFLINE),
    encounters,
    materials,
    neighbours,
    pagesSeen: encounters.reduce((sum, e) => sum + (v08EncNumber(e.seen_pages) || 0), 0),
    disagreements: encounters.filter((e) => e.partial_disagreement_kept === true).length,
    opened: withStatus('OPENED_PARTIAL'),
    used: withStatus('USED_IN_WORK'),
    unopened: withStatus('RECEIVED_UNOPENED'),
    inPerson: neighbours.filter((n) => n.verified_in_person === true).length,
    heard: neighbours.filter((n) => memberText(n, 'kind').toLowerCase() === 'hearsay' || n.verified_in_person === false).length,
  };
}

function renderV08EncountersTiles(view) {
  if (!view.available) {
    setText('v03EncountersMain', '旧物与书页的三次改观');
    setText('v03EncountersSub', view.reason);
    setText('v03SharedMaterialsMain', '轻轻放一页材料');
    setText('v03SharedMaterialsSub', '不派任务 · 不催促读完');
    setText('v03NpcHearsayMain', '街坊手头事与听说');
    setText('v03NpcHearsaySub', view.reason);
    setText('v03EncountersSummaryLine', view.reason);
    return;
  }
  setText('v03EncountersMain', '旧物与书页 · ' + view.encounters.length + ' 件见过');
  setText('v03EncountersSub', '看过 ' + view.pagesSeen + ' 页 · 局部不同意见 ' + view.disagreements + ' 处');
  setText('v03SharedMaterialsMain', '已轻放 ' + view.materials.length + ' 页材料');
  setText('v03SharedMaterialsSub', '翻过 ' + view.opened + ' 份 · 用进创作 ' + view.used + ' 份 · 还没翻 ' + view.unopened + ' 份');
  setText('v03NpcHearsayMain', '街坊近况 ' + view.neighbours.length + ' 条');
  setText('v03NpcHearsaySub', '亲眼见 ' + view.inPerson + ' 条 · 听说 ' + view.heard + ' 条');
  setText('v03EncountersSummaryLine', '三次改观 ' + view.encounters.length + ' 件 ｜ 轻放材料 ' + view.materials.length
    + ' 份 ｜ 街坊近况 ' + view.neighbours.length + ' 条');
}

function v08EncounterRow(e) {
  const title = plainTitle(firstText(e, ['target_title_cn', 'title_cn'])) || '一件旧物';
  const stage = V08_ENCOUNTER_STAGE_CN[memberText(e, 'stage').toUpperCase()] || '又一次改观';
  const seen = v08EncNumber(e.seen_pages);
  const total = v08EncNumber(e.total_pages);
  const pages = total !== null && total > 0 ? '看过 ' + (seen || 0) + ' / ' + total + ' 页' : seen !== null ? '看过 ' + seen + ' 页' : '';
  return '<div class="clean-row v08-row"><div class="v08-row-head"><b>' + esc(title) + '</b>' + v08Tag(stage) + v08Tag(pages)
    + (e.partial_disagreement_kept === true ? v08Tag('留着一处局部不同意见', 'warn') : '') + '</div>'
    + v08Line('现在的印象：', memberText(e, 'current_impression_cn'))
    + v08Line('带着的疑问：', memberText(e, 'active_question_cn'))
    + v08Line('新注意到的细节：', memberText(e, 'noticed_detail_cn')) + '</div>';
}

function v08MaterialRow(m) {
  const named = plainTitle(firstText(m, ['title_cn', 'title']));
  const status = v08EncStatus(m);
  const opened = v08EncNumber(m.opened_pages);
  const total = v08EncNumber(m.page_count);
  const pages = opened !== null && total !== null && total > 0 ? '读到第 ' + opened + ' / ' + total + ' 页'
    : total !== null && total > 0 ? '共 ' + total + ' 页' : '';
  const id = memberText(m, 'material_id');
  const withdraw = status === 'RECEIVED_UNOPENED' && id
    ? '<button class="btn" type="button" data-v08-withdraw="' + esc(id) + '">安静收回</button>' : '';
  return '<div class="clean-row v08-row"><div class="v08-row-head"><b>' + esc(named || '一页参考材料') + '</b>'
    + v08Tag(V08_MATERIAL_STATUS_CN[status] || '放在手边') + v08TalkAboutButton('我也刚看了「' + named + '」，想听听你的看法')
    + '</div>'
    + v08Line('', [memberText(m, 'topic_tag'), pages].filter(Boolean).join(' · '))
    + v08Line('摘录：', memberText(m, 'excerpt_cn'))
    + v08Line('对方随手记：', memberText(m, 'reaction_cn'))
    + (withdraw ? '<div class="v08-row-actions">' + withdraw + '</div>' : '') + '</div>';
}

function v08NeighbourRow(n) {
  const kind = memberText(n, 'kind').toLowerCase();
  const seen = kind === 'hearsay' ? v08Tag(n.verified_in_person === true ? '后来亲眼见过了' : '还没亲眼见到', n.verified_in_person === true ? 'ok' : 'warn') : '';
  const source = memberText(n, 'hearsay_source_cn');
  return '<div class="clean-row v08-row"><div class="v08-row-head"><b>' + esc(firstText(n, ['npc_label_cn', 'npc_name_cn']) || '街坊')
    + '</b>' + v08Tag(V08_NEIGHBOUR_KIND_CN[kind] || '街坊的近况') + seen + '</div>'
    + v08Line('', firstText(n, ['summary_cn', 'note_cn']))
    + v08Line('', source ? '听' + source + '说起' : '')
    + v08Line('', v02SafeText(n.subject_help_status, '')) + '</div>';
}

function renderV08Encounters(doc) {
  const view = v08EncountersView(doc);
  renderV08EncountersTiles(view);
  setHTML('v08EncountersList', v08Rows(view.encounters.map(v08EncounterRow), '还没有旧物进入三次改观，慢慢遇见就好。', view));
  setHTML('v08SharedMaterialsList', v08Rows(view.materials.map(v08MaterialRow), '手边还没放过材料，可以在上面轻声放一页。', view));
  setHTML('v08NpcErrandsList', v08Rows(view.neighbours.map(v08NeighbourRow), '街坊这会儿手头安静，也没有新听来的消息。', view));
}

// Reads the route and draws the strip and drawer; a failed read counts as no document. A load
// asked for while one runs joins it, unless forced.
const v08EncountersLoad = v08RouteLoader('v08-encounters', V08_ENCOUNTERS_ROUTE, renderV08Encounters, 'homeV03EncountersStrip');

function loadV08Encounters(force) {
  return v08EncountersLoad(force);
}

// ---- the drawer and its actions ----

function dropV08SharedMaterial(button) {
  const title = trimmedText($('v03MaterialTitle') && $('v03MaterialTitle').value);
  const excerpt = trimmedText($('v03MaterialExcerpt') && $('v03MaterialExcerpt').value);
  if (!title || !excerpt) {
    showToast('材料标题和一小段摘录都写一句吧');
    callPage('shake', $(title ? 'v03MaterialExcerpt' : 'v03MaterialTitle'));
    return;
  }
  const body = { action: 'drop_shared_material', title_cn: title, excerpt_cn: excerpt };
  const topic = trimmedText($('v03MaterialTopic') && $('v03MaterialTopic').value);
  if (topic) body.topic_tag = topic;
  const pages = parseInt($('v03MaterialPages') ? $('v03MaterialPages').value : '', 10);
  if (pages >= 1) body.page_count = Math.min(99, pages);
  v08PostAction(V08_ENCOUNTERS_ROUTE, button, body, {
    ok: '已把这一页材料轻轻放到' + v08Pronoun() + '手边，读不读都好',
    refused: '放材料未完成',
    failed: '放材料未完成，请稍后再试',
    load: loadV08Encounters,
    done: () => {
      $('v03MaterialTitle').value = '';
      $('v03MaterialExcerpt').value = '';
    },
  });
}

function withdrawV08SharedMaterial(button) {
  const body = { action: 'withdraw_shared_material', material_id: button.getAttribute('data-v08-withdraw') };
  v08PostAction(V08_ENCOUNTERS_ROUTE, button, body, {
    ok: '已把还没翻的那页材料安静收回',
    refused: '收回材料未完成',
    failed: '收回材料未完成，请稍后再试',
    load: loadV08Encounters,
  });
}

function onV08EncountersClick(e) {
  const target = e.target.closest ? e.target : e.target.parentElement;
  if (!target || !target.closest('#homeV03EncountersStrip')) return;
  const tile = target.closest('[data-v08-enc-block]');
  if (tile) return v08ToggleStripDrawer(tile, e, V08_ENCOUNTERS_DRAWER, tile.getAttribute('data-v08-enc-block'), loadV08Encounters);
  if (target.closest('#btnCloseV03EncountersDrawer')) return v08CloseStripDrawer(V08_ENCOUNTERS_DRAWER);
  const drop = target.closest('#btnV03DropSharedMaterial');
  if (drop && !drop.disabled) return dropV08SharedMaterial(drop);
  const withdraw = target.closest('[data-v08-withdraw]');
  if (withdraw && !withdraw.disabled) withdrawV08SharedMaterial(withdraw);
}

document.addEventListener('click', onV08EncountersClick);
callPage('registerHomeDrawerLoader', [V08_ENCOUNTERS_DRAWER], loadV08Encounters);

window.loadV08Encounters = loadV08Encounters;
