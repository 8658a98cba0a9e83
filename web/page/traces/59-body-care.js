// ---- the body-care box at the end of the emergent-echoes drawer: a care hint the companion
// shared, one of four ordinary care gestures to offer with a short note, and the care offered
// lately. Also the two blocks the body and echoes documents share: the day's rough directions
// and the threads still lingering ----

const V08_BODY_ROUTE = '/api/v08/composable-body';
const V08_BODY_OFFLINE = '日常身体照应模块暂未连接';
const V08_CARE_ROWS_MAX = 6;

// The care kinds in the order of the box's buttons 1 to 4.
const V08_CARE_KINDS = [
  ['warm_pad', '递温水袋'],
  ['warm_drink', '泡杯温热饮'],
  ['fresh_supplies', '备好替换日用品'],
  ['quiet_space', '留段安静时间'],
];
const V08_CARE_LABEL_CN = Object.fromEntries(V08_CARE_KINDS);
const V08_DIRECTION_STATUS_CN = {
  direction_only: '先有个想法',
  in_progress: '正在做',
  paused_at_breakpoint: '先停在这里',
  completed: '已完成',
  faded: '自然淡掉了',
};

// The day directions of each document; the block shows both, the body's first.
const v08DayDirectionSources = { body: [], echoes: [] };

function v08CareRow(care) {
  return '<div class="clean-row v08-row"><div class="v08-row-head"><b>'
    + esc(V08_CARE_LABEL_CN[memberWord(care, 'care_kind')] || '顺手照应') + '</b>' + v08Tag('顺手递过去的') + '</div>'
    + v08Line('', firstText(care, ['note_cn'])) + '</div>';
}

function v08DirectionRow(direction) {
  return '<div class="clean-row v08-row"><div class="v08-row-head"><b>'
    + esc(v08CompanionText(direction, ['label_cn', 'title_cn', 'summary_cn'], '今天的一点大致方向')) + '</b>'
    + v08Tag(V08_DIRECTION_STATUS_CN[memberWord(direction, 'status')] || '先有个想法') + '</div>'
    + v08Line('', v08CompanionText(direction, ['note_cn'], '')) + '</div>';
}

// Draws the day directions of one document ('body' or 'echoes'); an entry both documents hold
// (by direction_id) shows once. Hidden while neither has any.
function renderV08DayDirections(source, directions) {
  v08DayDirectionSources[source] = Array.isArray(directions) ? directions.filter(isRecord) : [];
  const seen = new Set();
  const rows = [];
  for (const direction of v08DayDirectionSources.body.concat(v08DayDirectionSources.echoes)) {
    const id = memberText(direction, 'direction_id');
    if (id && seen.has(id)) continue;
    if (id) seen.add(id);
    rows.push(v08DirectionRow(direction));
  }
  setV08Block('v08DayDirectionsBlock', 'v08DayDirectionsList', rows);
}

// The threads that are active now, shared and have a label; hidden when none is.
function renderV08LingeringThreads(threads) {
  const rows = (Array.isArray(threads) ? threads : []).filter((t) => isRecord(t) && t.active_now === true
    && memberWord(t, 'status') === 'active' && memberWord(t, 'visibility') === 'shared'
    && firstText(t, ['thread_cn', 'label_cn', 'title_cn', 'summary_cn']))
    .map((t) => '<div class="clean-row v08-row"><div class="v08-row-head"><b>'
      + esc(v08CompanionText(t, ['thread_cn', 'label_cn', 'title_cn', 'summary_cn'], '')) + '</b>' + v08Tag('还没散掉') + '</div>'
      + v08Line('', v08CompanionText(t, ['note_cn', 'detail_cn'], ''))
      + v08Line('', v08Pronoun() + ' 此刻还留着这点余绪，不必急着回应') + '</div>');
  setV08Block('v08LingeringThreadsBlock', 'v08LingeringThreadsList', rows);
}

// The hint the companion shared: a text, or the text of a hint object; '' when none.
function v08CareHint(data) {
  const hint = isRecord(data) ? data.shared_care_hint : null;
  if (typeof hint === 'string') return trimmedText(hint);
  return firstText(hint, ['hint_cn', 'text_cn', 'summary_cn', 'note_cn']);
}

function renderV08ComposableBody(doc) {
  const available = isRecord(doc) && doc.ok === true && doc.unavailable !== true;
  const data = !available ? null : isRecord(doc.data) ? doc.data : isRecord(doc.composable_body) ? doc.composable_body : null;
  const pronoun = v08Pronoun();
  const hint = available ? v02SafeText(v08CareHint(data), '') : '';
  setText('v08OrdinaryBodyCareHint', hint ? pronoun + ' 刚刚随口提了一句需要的小照应 · ' + hint
    : '平时不需要特意追问，只有 ' + pronoun + ' 主动提起或日常想顺手照应时再递过去就好');
  const care = v08List(data, 'recent_partner_care').slice(0, V08_CARE_ROWS_MAX);
  const view = { available, reason: v02SafeText(isRecord(doc) ? doc.reason : null, V08_BODY_OFFLINE) };
  setHTML('v08RecentPartnerCareList', v08Rows(care.map(v08CareRow), '这会儿还没有递过来的照应，顺手就好。', view));
  renderV08DayDirections('body', v08List(data, 'day_directions'));
}

const v08BodyLoad = v08RouteLoader('v08-composable-body', V08_BODY_ROUTE, renderV08ComposableBody);

// Reads the body-care route and draws the box and the day directions.
function loadV08ComposableBody(force) {
  return v08BodyLoad(force);
}

// Offers the care of button n (1 to 4), with the note when one is written.
function offerV08BodyCare(button) {
  const kind = V08_CARE_KINDS[Number(button.getAttribute('data-v08-body-care')) - 1];
  if (!kind) return;
  const body = { action: 'offer_ordinary_care', care_kind: kind[0] };
  const note = trimmedText($('v08BodyCareNote') && $('v08BodyCareNote').value);
  if (note) body.note_cn = note;
  v08PostAction(V08_BODY_ROUTE, button, body, {
    ok: '已经顺手递过去了，不追问也不催',
    refused: '递过去未完成',
    failed: '递过去未完成，请稍后再试',
    load: loadV08ComposableBody,
    done: () => clearV08Fields(['v08BodyCareNote']),
  });
}

document.addEventListener('click', (e) => {
  const button = e.target.closest ? e.target.closest('#homeOrdinaryBodyCareBox [data-v08-body-care]') : null;
  if (button && !button.disabled) offerV08BodyCare(button);
});
// The box sits in the emergent-echoes drawer, so it loads while that drawer is open.
callPage('registerHomeDrawerLoader', ['homeEmergentEchoesDrawer'], loadV08ComposableBody);

window.loadV08ComposableBody = loadV08ComposableBody;
