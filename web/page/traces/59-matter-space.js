// ---- block D of the living-traces drawer: the room's matter space as the user may see it. The
// microclimate bar with three comfort buttons, quiet hints, the on-the-way strip, zone filters,
// the zones with their objects (nested containers, states, loans, postures, arrangements, the
// staging corner) and the companion's private zones as closed rows, the recent acts, and the
// controls to bring, preview, move and propose. It draws from the document in memory: the
// filters and the container toggles send nothing ----

const V08_ITEM_KIND_CN = v08Table({
  ingredient: '生鲜食材', prepared_food: '熟食点心', drink: '饮品', vessel: '杯碗容器',
  tool: '工具画材', paper: '纸张书信', keepsake: '纪念小物', everyday: '日常用品',
});
const V08_THERMAL_CN = v08Table({ frozen: '冻得结实', cold: '冰镇', cool: '微凉', room: '室温', warm: '温热', hot: '热乎' });
const V08_COOK_CN = v08Table({ none: '不用加热', raw: '生鲜待煮', cooked: '已做熟' });
const V08_FRESH_CN = v08Table({ fresh: '新鲜', aging: '快过保鲜期', spoiled: '已变质', non_perishable: '耐存放' });
const V08_CLEAN_CN = v08Table({ clean: '干净', used: '用过待洗', soiled: '有油污待擦' });
const V08_MOIST_CN = v08Table({ dry: '干爽', damp: '有点潮', wet: '湿着' });
const V08_AMBIENT_CN = v08Table({ room: '室温', cold: '冰箱冷藏', heating: '灶台热源旁' });
const V08_ACT_STATUS_CN = v08Table({
  applied: '完整做完', partially_applied: '做到一半停下', rejected: '没做成', failed: '没做成',
  stopped: '按意思停在半路', refused: '被真实条件拦下',
});
const V08_USE_STATUS_CN = v08Table({
  proposed: '还在提议中', adopted: '已经被采纳', adopt: '已经被采纳',
  declined: '暂时没采用', decline: '暂时没采用', rejected: '暂时没采用',
});
const V08_MZ_WEATHER_CN = v08Table({
  clear: '晴', sunny: '晴', cloudy: '多云', overcast: '阴', rain: '下着雨', rainy: '下着雨',
  drizzle: '飘着小雨', snow: '下着小雪', windy: '起了风', storm: '风有点大',
});
const V08_MZ_WINDOW_CN = v08Table({ closed: '窗闭着', ajar: '窗开着一条小缝', open: '窗开着' });
const V08_MZ_LAMP_ANGLE_CN = v08Table({ direct: '灯光直直照在桌面上', soft_side: '灯光从侧面柔柔照过来' });
const V08_LOAN_SOURCE_RING_CN = v08Table({ bookstore: '街角旧书店', shared_shelf: '街角共享架' });
const V08_LOAN_STATUS_CN = v08Table({ borrowed: '记得归还', return_box_pending: '已放进归还箱，等开门清点' });
const V08_PLACEMENT_CN = v08Table({ inside: '收在里面', draped_on: '搭在上面', leaning_on: '靠在旁边', attached_to: '贴在上面' });
const V08_POSTURE_CN = v08Table({
  neat: '摆得整整齐齐', casual_drape: '随手搭着', folded: '叠好了', half_showing: '露出一半', upright: '竖着放', tilted: '斜靠着',
});
const V08_ARRANGE_PATTERN_CN = v08Table({ row: '排成一排', arc: '摆成弧形', stack: '叠放在一起', cluster: '聚在一块' });

const V08_CARRIED_FILTER = '__carried';
const V08_NEST_MAX_DEPTH = 3;
const V08_RECENT_ACTS_SHOWN = 8;
const V08_HINTS_SHOWN = 2;
const V08_BRING_NOTE_MAX = 120;

// Block D's state in memory: the zone filter ('' for all, a zone id or V08_CARRIED_FILTER), the
// expanded containers (object ids), the traveller's journey, and what the block last drew from
// (the arguments of renderV08MatterSpace) with the view it made of them.
let v08ZoneFilter = '';
const v08ExpandedContainers = new Set();
let v08JourneyState = null;
let v08MatterLast = null;
let v08MatterLastView = null;

// ---- the matter space's view ----

function v08Same(a, b) {
  return !!a && a.toLowerCase() === b.toLowerCase();
}

// The first member that is a list or an object (boundary states come in either form).
function v08FirstShaped(records, key) {
  for (const record of records) {
    const value = isRecord(record) ? record[key] : null;
    if (Array.isArray(value) || isRecord(value)) return value;
  }
  return null;
}

// The boundary states as entries; an object's member name is the zone id unless the entry has one.
function v08BoundaryStates(space, doc) {
  const states = v08FirstShaped([space, doc], 'zone_boundary_states');
  if (Array.isArray(states)) return states.filter(isRecord);
  if (!states) return [];
  return Object.entries(states).filter(([, entry]) => isRecord(entry))
    .map(([key, entry]) => (memberString(entry, 'zone_id') ? entry : { ...entry, zone_id: key }));
}

function v08ReadStatus(space, doc) {
  for (const [record, key] of [[space, 'matter_space_read_status'], [space, 'read_status'], [doc, 'matter_space_read_status']]) {
    if (isRecord(record) && Object.prototype.hasOwnProperty.call(record, key) && record[key] != null) {
      return memberString(record, key).toUpperCase();
    }
  }
  return '';
}

// The matter space as block D reads it.
function v08MatterView(space, usable, unavailableText, labels, ecology, doc) {
  const ms = usable && isRecord(space) ? space : {};
  const zones = v08Members(ms, 'zones');
  const objects = v08Members(ms, 'objects');
  const byId = new Map();
  const byParent = new Map();
  for (const object of objects) {
    const id = memberString(object, 'object_id').toLowerCase();
    if (id && !byId.has(id)) byId.set(id, object);
    const parent = memberString(object, 'parent_id').toLowerCase();
    if (parent) byParent.set(parent, (byParent.get(parent) || []).concat([object]));
  }
  const zoneById = new Map();
  for (const zone of zones) {
    const id = memberString(zone, 'zone_id');
    if (id && !zoneById.has(id.toLowerCase())) zoneById.set(id.toLowerCase(), zone);
  }
  const boundaries = usable ? v08BoundaryStates(ms, doc) : [];
  return {
    usable,
    unavailableText: trimmedText(unavailableText),
    emptyText: usable ? '屋里空间暂时还没同步到这边，上面的贴纸与套路照常可以看。' : trimmedText(unavailableText) || '屋里空间模块暂未连接',
    readStatus: usable ? v08ReadStatus(ms, doc) : '',
    privateZones: boundaries.filter((b) => (memberString(b, 'storage_status') || memberString(b, 'status')).toUpperCase() === 'PRIVATE'),
    zones: zones.filter((z) => memberString(z, 'zone_id')),
    objects,
    byId,
    byParent,
    zoneById,
    labels: labels instanceof Map ? labels : new Map(Object.entries(recordOf(labels))),
    arrangements: v08Members(ms, 'active_arrangements'),
    nicknames: isRecord(ms.zone_nicknames) ? ms.zone_nicknames : {},
    staging: isRecord(ms.staging_corner) ? ms.staging_corner : null,
    acts: v08Members(ms, 'recent_acts'),
    scaffolds: v08Members(ms, 'workspace_scaffolds'),
    cues: v08Members(ms, 'familiar_absence_cues'),
    ecology: usable && isRecord(ecology) ? ecology : null,
  };
}

// The zone an object counts for in the filter pills (and the place its quick preview aims at).
function v08ObjectZone(object) {
  return memberString(object, 'effective_zone_id') || memberString(object, 'parent_id');
}

// The objects whose parent_id names the zone or object.
function v08ObjectsIn(view, parentId) {
  return view.byParent.get(parentId.toLowerCase()) || [];
}

function v08MatterLabel(object, view) {
  return memberString(object, 'label_cn') || view.labels.get(memberString(object, 'object_id')) || V08_OBJECT_FALLBACK;
}

function v08ZoneLabel(zone, fallback) {
  return memberString(zone, 'label_cn') || fallback;
}

// ---- the microclimate bar ----

// What a microzone spot can warn of: the member, its values, the words in the microclimate bar
// and those of a zone's pill.
const V08_SPOT_SIGNS = [
  ['light_quality', ['glare'], '正反光', '窗边正反光'],
  ['light_quality', ['dim', 'dark'], '有点暗', '有点暗'],
  ['shelter_exposure', ['rain_splash'], '容易潲雨', '雨会潲进来'],
  ['draft_state', ['chilly_draft', 'draft'], '有穿堂风', '有穿堂风'],
];

// A spot's warnings, as the bar words them (pill false) or as a zone's pills do (pill true).
function v08SpotSigns(spot, pill) {
  return V08_SPOT_SIGNS.filter(([key, values]) => values.includes(memberWord(spot, key))).map((sign) => sign[pill ? 3 : 2]);
}

function v08Spots(ecology) {
  return ecology && isRecord(ecology.spots) ? Object.entries(ecology.spots).filter(([, spot]) => isRecord(spot)) : [];
}

function v08MicrozoneText(view) {
  const eco = view.ecology;
  if (!eco) return { text: view.usable ? '这会儿还没感受到屋里的光线和风。' : view.unavailableText || '房间微气候模块暂未连接', muted: true };
  // Each labelled spot's warnings after its label: "东窗边有点暗、有穿堂风".
  const warnings = v08Spots(eco).filter(([, spot]) => memberString(spot, 'label_cn') && v08SpotSigns(spot, false).length)
    .map(([, spot]) => memberString(spot, 'label_cn') + v08SpotSigns(spot, false).join('、'));
  // A weather code no table knows is left out (the display text would show it as "已记录").
  const rawWeather = memberString(eco, 'weather');
  const weather = V08_MZ_WEATHER_CN[memberWord(eco, 'weather')] || (looksLikeCode(rawWeather) ? '' : v02SafeText(rawWeather, ''));
  const aroma = memberString(eco, 'aroma_cue_cn');
  const sound = memberString(eco, 'sound_cue_cn');
  if (eco.is_quiet_background === true && !weather && !aroma && !sound && !warnings.length) {
    return { text: '屋里窗闭灯歇，此刻光影和风向都正好', muted: false };
  }
  const angle = V08_MZ_LAMP_ANGLE_CN[memberWord(eco, 'lamp_angle')];
  const lamp = eco.lamp_on === true ? (angle ? '开着灯，' + angle : '开着灯') : eco.lamp_on === false ? '灯歇着' : '';
  const parts = [weather, V08_MZ_WINDOW_CN[memberWord(eco, 'window_state')] || '', lamp].concat(warnings, [aroma, sound]).filter(Boolean);
  return { text: parts.length ? parts.join(' · ') : '屋里的光线和风都正好', muted: false };
}

function renderV08Microzone(view) {
  const { text, muted } = v08MicrozoneText(view);
  const summary = $('v08MicrozoneSummary');
  if (!summary) return;
  summary.textContent = text;
  summary.classList.toggle('muted', muted);
}

// The companion's ready workspaces and familiar empty spots, each once, the first two.
function renderV08Hints(view) {
  const box = $('v08ScaffoldAndAbsenceHints');
  if (!box) return;
  const texts = [];
  if (view.usable) {
    const raw = view.scaffolds.filter((s) => memberWord(s, 'startup_ease') === 'ready_at_hand').map((s) => memberString(s, 'summary_cn'))
      .concat(view.cues.filter((c) => memberWord(c, 'epistemic_state') === 'witnessed_empty' && c.zero_blame === true)
        .map((c) => memberString(c, 'cue_cn')));
    for (const text of raw.map((t) => v02SafeText(t, ''))) if (text && !texts.includes(text)) texts.push(text);
  }
  const shown = texts.slice(0, V08_HINTS_SHOWN);
  box.hidden = shown.length === 0;
  setHTML(box, shown.map((t) => v08Tag(t)).join(''));
}

// ---- the on-the-way strip ----

// Keeps the traveller's journey (the neighbourhood strip's journey object); null clears it.
function setV08JourneyState(journey) {
  v08JourneyState = isRecord(journey) ? journey : null;
}

// Shows the strip while the journey is under way and says where, or whether the route is
// sheltered; hidden otherwise.
function renderV08TransitStrip() {
  const strip = $('v08TransitStrip');
  if (!strip) return;
  const journey = v08JourneyState;
  const state = memberWord(journey, 'state');
  const active = isRecord(journey) && (journey.in_transit === true || ['in_transit', 'paused_at_node', 'returning'].includes(state));
  const place = memberString(journey, 'transit_location_cn');
  const sheltered = isRecord(journey) ? journey.active_route_sheltered : null;
  if (!active || (!place && typeof sheltered !== 'boolean')) {
    strip.hidden = true;
    setHTML('v08TransitStripMain', '');
    return;
  }
  strip.hidden = false;
  setHTML('v08TransitStripMain', esc((state === 'paused_at_node' ? '途中暂驻' : '正在路上') + (place ? ' · 现在在「' + place + '」' : ''))
    + (typeof sheltered === 'boolean' ? ' ' + v08Tag(sheltered ? '有屋檐遮雨' : '露天路段') : ''));
}

// ---- zone filters ----

function v08FilterPill(value, label, count) {
  const on = v08ZoneFilter === value;
  return '<button class="chip' + (on ? ' on' : '') + '" type="button" data-v08-zone-filter="' + esc(value) + '" aria-pressed="' + on + '">'
    + esc(label + ' (' + count + ')') + '</button>';
}

// Block D's lists of buttons redraw whole; a redraw waits while a pointer is pressed in its list,
// so a reload that lands between a press and its release does not take the button away.
function drawV08ButtonList(id, html) {
  const host = $(id);
  drawUnlessPressed(host, () => setHTML(host, html));
}

function renderV08ZoneFilters(view) {
  if (!view.usable) return drawV08ButtonList('v08ZoneFilterPills', '');
  const carried = view.objects.filter((o) => o.carried_on_journey === true).length;
  const pills = [v08FilterPill('', '全部角落', view.objects.length)];
  for (const zone of view.zones) {
    const id = memberString(zone, 'zone_id');
    pills.push(v08FilterPill(id, v08ZoneLabel(zone, '屋里的一处'), view.objects.filter((o) => v08Same(v08ObjectZone(o), id)).length));
  }
  if (carried) pills.push(v08FilterPill(V08_CARRIED_FILTER, '出门带走', carried));
  drawV08ButtonList('v08ZoneFilterPills', pills.join(''));
}

// A filter that names nothing listed any more falls back to all.
function v08CheckFilter(view) {
  if (!v08ZoneFilter) return;
  const listed = v08ZoneFilter === V08_CARRIED_FILTER ? view.objects.some((o) => o.carried_on_journey === true)
    : view.zones.some((z) => memberString(z, 'zone_id') === v08ZoneFilter);
  if (!listed) v08ZoneFilter = '';
}

// ---- object lines ----

function v08LoanText(object) {
  const loan = isRecord(object.loan_meta) ? object.loan_meta : null;
  if (!loan) return '';
  const named = memberString(loan, 'lender_label_cn');
  const lender = named && !/[/\\]/.test(named) ? named : V08_LOAN_SOURCE_RING_CN[memberWord(loan, 'source_ring')] || '街角共享架';
  const status = memberWord(loan, 'loan_status');
  let text = '从' + lender + '借来的';
  if (status === 'return_box_pending') text += '，' + V08_LOAN_STATUS_CN.return_box_pending;
  if (status === 'borrowed') {
    const date = /^(\d{4})-(\d{1,2})-(\d{1,2})(?!\d)/.exec(memberString(loan, 'due_at'));
    const month = date ? Number(date[2]) : 0;
    const day = date ? Number(date[3]) : 0;
    text += month >= 1 && month <= 12 && day >= 1 && day <= 31 ? '，记得在' + month + '月' + day + '日前归还' : '，' + V08_LOAN_STATUS_CN.borrowed;
  }
  return text;
}

function v08StateText(object) {
  const portions = memberNumber(object, 'portions_left');
  return [
    V08_COOK_CN[memberWord(object, 'cook_state')], V08_THERMAL_CN[memberWord(object, 'thermal')],
    V08_FRESH_CN[memberWord(object, 'freshness')], V08_CLEAN_CN[memberWord(object, 'cleanliness')],
    V08_MOIST_CN[memberWord(object, 'moisture')],
    portions !== null && portions > 0 ? '还剩 ' + Math.round(portions) + ' 份' : '',
    object.lent_to_subject === true || memberWord(object, 'lent_by') === 'partner' ? '先借着用' : '',
    v08LoanText(object),
  ].filter(Boolean).join(' · ');
}

function v08WholeIn(value, low, high) {
  return typeof value === 'number' && Number.isInteger(value) && value >= low && value <= high;
}

function v08PlacementParts(object) {
  const relation = memberWord(object, 'placement_relation');
  const posture = memberWord(object, 'posture_tag');
  const parts = [];
  if (relation === 'tucked_in') parts.push(v08WholeIn(object.anchor_page, 1, 2000) ? '夹在第' + object.anchor_page + '页' : '夹在里面');
  else if (relation === 'inside') parts.push(posture === 'upright' ? '插在里面' : '收在里面');
  else if (['draped_on', 'leaning_on', 'attached_to'].includes(relation)) parts.push(V08_PLACEMENT_CN[relation]);
  if (!(relation === 'inside' && posture === 'upright') && V08_POSTURE_CN[posture]) parts.push(V08_POSTURE_CN[posture]);
  return parts;
}

function v08CraftParts(object, view) {
  const parts = [];
  const units = memberNumber(object, 'material_units');
  if (units !== null && units > 1) parts.push('余 ' + Math.round(units) + ' 份');
  const assembled = Array.isArray(object.assembled_parts_ids) ? object.assembled_parts_ids.filter((id) => typeof id === 'string' && id.trim()).length : 0;
  if (assembled) parts.push('已装入配件（' + assembled + ' 件）');
  const host = memberString(object, 'assembled_into_id');
  if (host) parts.push(view.byId.has(host.toLowerCase()) ? '已装在「' + v08MatterLabel(view.byId.get(host.toLowerCase()), view) + '」里' : '已装进容器里');
  else if (memberWord(object, 'fit_status') === 'oversized_unfitted') parts.push('尺寸略宽还没装进去（先留在旁边）');
  const wear = memberWord(object, 'wear_state');
  if (wear === 'patched') parts.push('修补过' + (memberString(object, 'patch_note_cn') ? '：' + memberString(object, 'patch_note_cn') : ''));
  if (wear === 'loose_edge') parts.push('边角有些松动');
  return parts;
}

function v08ProposedUse(object) {
  const use = isRecord(object.proposed_use) ? object.proposed_use : isRecord(object.latest_proposed_use) ? object.latest_proposed_use : null;
  const text = memberString(use, 'proposed_use_cn');
  if (!text) return '';
  const status = V08_USE_STATUS_CN[memberWord(use, 'use_status') || memberWord(use, 'status')];
  return '提议：' + text + (status ? '（' + status + '）' : '');
}

// Who an association belongs to, and what they felt: "我觉得：「…」".
function v08AssociationText(value) {
  const text = memberString(value, 'text');
  if (!text) return '';
  const by = memberWord(value, 'by');
  const who = ['partner', 'partner_side'].includes(by) ? '我' : ['subject', 'self', 'owner', 'subject_side'].includes(by) ? v08Pronoun() : 'TA';
  return who + '觉得：「' + text + '」';
}

function v08SecondLine(object) {
  const version = isRecord(object.transcribed_source) ? memberString(object.transcribed_source, 'version_id') : '';
  return [
    memberString(object, 'inscribed_text_cn') ? '纸条上写着：「' + memberString(object, 'inscribed_text_cn') + '」' : '',
    memberWord(object, 'note_legibility') === 'smudged' ? '被水汽洇花，晾干后会看清' : '',
    version ? '按 ' + version + ' 版本誊写保留（改动原稿不会覆盖这张）' : '',
    v08AssociationText(object.subject_association),
  ].filter(Boolean).join('，');
}

// Where a carried object is now; '' when it has not moved with anyone.
function v08DerivedPlace(object, view) {
  const chain = Array.isArray(object.carrier_chain) ? object.carrier_chain : [];
  if (object.carried_on_journey !== true && !chain.length) return '';
  if (object.carried_on_journey === true) return '目前随身带着在外面';
  const last = chain[chain.length - 1];
  const lastId = typeof last === 'string' ? last.trim() : memberString(last, 'object_id');
  const known = lastId ? view.byId.get(lastId.toLowerCase()) : null;
  const label = memberString(last, 'label_cn') || (known ? v08MatterLabel(known, view) : view.labels.get(lastId) || '')
    || memberString(object, 'effective_zone_label_cn') || memberString(object, 'effective_place_label_cn');
  return label ? '现在跟着在：' + label : '现在跟着换了个位置';
}

function v08StatusPills(object) {
  const until = Date.parse(memberString(object, 'scalding_until_iso'));
  const wait = memberNumber(object, 'scalding_wait_minutes');
  const hot = ['hot', 'warm'].includes(memberWord(object, 'thermal'));
  const page = memberNumber(object, 'bookmark_page');
  const revisit = memberNumber(object, 'revisit_offset');
  return [
    (Number.isFinite(until) && until > Date.now()) || (wait !== null && wait > 0 && hot) ? v08Tag('刚泡好烫嘴 · 先晾几分钟', 'warn') : '',
    page !== null && page >= 1 ? v08Tag('夹在第 ' + Math.round(page) + ' 页' + (revisit !== null && revisit < 0 ? ' · 回翻重看' : '')) : '',
  ].join('');
}

// The arrangements on a zone or an object, at the depth of what they lie on.
function v08ArrangementsOn(view, id, depth) {
  return view.arrangements.filter((a) => v08Same(memberString(a, 'zone_or_carrier_id'), id)).map((a) => v08ArrangementLine(a, view, depth)).join('');
}

function v08ArrangementLine(arrangement, view, depth) {
  const members = (Array.isArray(arrangement.member_ids) ? arrangement.member_ids : []).filter((id) => typeof id === 'string' && id.trim());
  if (!members.length) return '';
  const labels = members.map((raw) => {
    const id = raw.trim();
    const object = view.byId.get(id.toLowerCase());
    if (object) return v08MatterLabel(object, view);
    const zone = view.zoneById.get(id.toLowerCase());
    return memberString(zone, 'label_cn') || view.labels.get(id) || V08_OBJECT_FALLBACK;
  });
  const pattern = V08_ARRANGE_PATTERN_CN[memberWord(arrangement, 'pattern')];
  const association = v08AssociationText(arrangement.subject_association);
  return '<div class="v08-object v08-arrangement" style="--depth:' + depth + '">' + esc('· ' + labels.join('、') + (pattern ? ' ' + pattern : ''))
    + (association ? '<div class="v08-object-more">' + esc(association) + '</div>' : '') + '</div>';
}

// One object at a nesting depth, its children (when open) and the arrangements on it. path holds
// the ids above it, so a loop of parents never repeats an object.
function v08ObjectBlock(object, view, depth, path) {
  const id = memberString(object, 'object_id');
  const key = id.toLowerCase();
  const children = id ? v08ObjectsIn(view, id).filter((c) => c !== object && !path.has(memberString(c, 'object_id').toLowerCase())) : [];
  const label = v08MatterLabel(object, view);
  const parts = [memberString(object, 'derived_role_cn'), v08StateText(object)]
    .concat(v08PlacementParts(object), v08CraftParts(object, view), [v08ProposedUse(object)]).filter(Boolean);
  const head = '· ' + label + '（' + (V08_ITEM_KIND_CN[memberWord(object, 'item_kind')] || '日常小物') + '）' + (parts.length ? '：' + parts.join('，') : '');
  const second = v08SecondLine(object);
  const place = v08DerivedPlace(object, view);
  // A container opens when something lies in it (whatever else marks it a container, only what
  // it holds can be shown), down to the deepest level shown.
  const canOpen = !!id && children.length > 0 && depth < V08_NEST_MAX_DEPTH;
  const open = canOpen && v08ExpandedContainers.has(key);
  const buttons = id ? '<button class="link-btn" type="button" data-v08-quick-preview="' + esc(id) + '" data-v08-target="'
    + esc(v08ObjectZone(object)) + '">试摆看看</button><button class="link-btn" type="button" data-v08-pick-move="' + esc(id)
    + '">选中挪位置</button>' + (canOpen ? '<button class="link-btn" type="button" data-v08-toggle-container="' + esc(id) + '">'
    + (open ? '收起里面' : '点击展开看看里面') + '</button>' : '') : '';
  const inside = children.length && !open
    ? '<div class="v08-object-more">' + esc('里面还收着 ' + children.length + ' 件' + (canOpen ? '，点展开看看' : '')) + '</div>' : '';
  const nested = open ? children.map((c) => v08ObjectBlock(c, view, depth + 1, new Set([...path, key]))).join('') : '';
  return '<div class="v08-object" style="--depth:' + depth + '" data-v08-object="' + esc(id) + '"><div class="v08-object-line">' + esc(head) + '</div>'
    + (second ? '<div class="v08-object-more">' + esc(second) + '</div>' : '')
    + (place ? '<div class="v08-object-more">' + esc(place) + '</div>' : '')
    + '<div class="v08-object-tags">' + v08StatusPills(object) + buttons + v08TalkAboutButton('刚看到「' + label + '」，方便说说吗？') + '</div>'
    + inside + '</div>' + nested + (id ? v08ArrangementsOn(view, id, depth) : '');
}

// ---- zones ----

function v08Nickname(view, zoneId) {
  const entry = Object.prototype.hasOwnProperty.call(view.nicknames, zoneId) ? view.nicknames[zoneId]
    : Object.values(view.nicknames).find((n) => v08Same(memberString(n, 'zone_id'), zoneId));
  if (typeof entry === 'string') return entry.trim();
  return isRecord(entry) && entry.shared_with_partner === true ? memberString(entry, 'nickname_cn') : '';
}

function v08ZoneSpot(view, zone) {
  const spots = v08Spots(view.ecology);
  const id = memberString(zone, 'zone_id');
  const byId = spots.find(([key]) => v08Same(key.trim(), id));
  if (byId) return byId[1];
  const label = memberString(zone, 'label_cn');
  const byLabel = label ? spots.find(([, spot]) => memberString(spot, 'label_cn') === label) : null;
  return byLabel ? byLabel[1] : null;
}

function v08SpotPills(spot) {
  return spot ? v08SpotSigns(spot, true).map((t) => v08Tag(t, 'warn')).join('') : '';
}

function v08StagingPill(view, zoneId) {
  const corner = view.staging;
  if (!corner || zoneId.toLowerCase() !== 'home_staging_corner') return '';
  const capacity = memberNumber(corner, 'capacity_slots');
  if (capacity === null || capacity <= 0) return '';
  const occupied = Math.round(memberNumber(corner, 'occupied_slots') || 0);
  const cap = Math.round(capacity);
  return corner.is_full === true || occupied >= cap ? v08Tag('暂放已满 ' + occupied + '/' + cap, 'warn') : v08Tag('暂放 ' + occupied + '/' + cap + ' 格 · 不催整理');
}

function v08ZoneRow(zone, view) {
  const id = memberString(zone, 'zone_id');
  const inside = v08ObjectsIn(view, id);
  const capacity = memberNumber(zone, 'capacity_slots');
  const nickname = v08Nickname(view, id);
  const small = [
    V08_AMBIENT_CN[memberWord(zone, 'ambient_zone')] || '',
    V08_CLEAN_CN[memberWord(zone, 'surface_cleanliness')] ? '台面' + V08_CLEAN_CN[memberWord(zone, 'surface_cleanliness')] : '',
  ].filter(Boolean).join(' · ');
  const objects = inside.map((o) => v08ObjectBlock(o, view, 0, new Set([id.toLowerCase()]))).join('');
  return '<div class="clean-row v08-row v08-zone" data-v08-zone="' + esc(id) + '"><div class="v08-row-head"><b>' + esc(v08ZoneLabel(zone, '屋里的一处')) + '</b>'
    + v08StagingPill(view, id)
    + v08Tag('占 ' + inside.length + (capacity !== null && capacity > 0 ? ' / ' + Math.round(capacity) : '') + ' 格')
    + (nickname ? v08Tag('叫作「' + nickname + '」') : '') + v08SpotPills(v08ZoneSpot(view, zone)) + '</div>'
    + v08Line('', small)
    + (objects || '<div class="v08-empty">这会儿空着，可以放东西</div>') + v08ArrangementsOn(view, id, 0) + '</div>';
}

function v08PrivateZoneRow(entry) {
  return '<div class="clean-row v08-row v08-private-zone"><div class="v08-row-head"><b>' + esc(memberString(entry, 'label_cn') || '私人抽屉') + '</b>'
    + v08Tag('私人空间 · 不对外展开') + '</div></div>';
}

function v08ZoneRows(view) {
  if (view.readStatus === 'UNAVAILABLE') return '<div class="v08-empty">房间物态暂不可读（不冒充空置）</div>';
  if (v08ZoneFilter === V08_CARRIED_FILTER) {
    const carried = view.objects.filter((o) => o.carried_on_journey === true);
    return '<div class="clean-row v08-row v08-zone"><div class="v08-row-head"><b>出门带走</b>' + v08Tag('随身 ' + carried.length + ' 件') + '</div>'
      + carried.map((o) => v08ObjectBlock(o, view, 0, new Set())).join('') + '</div>';
  }
  const zones = v08ZoneFilter ? view.zones.filter((z) => memberString(z, 'zone_id') === v08ZoneFilter) : view.zones;
  const rows = zones.map((z) => v08ZoneRow(z, view));
  if (!v08ZoneFilter) rows.push(...view.privateZones.map(v08PrivateZoneRow));
  return rows.length ? rows.join('') : '<div class="v08-empty">' + esc(view.emptyText) + '</div>';
}

// ---- recent acts and selects ----

function v08ActRow(act) {
  const steps = v08Members(act, 'steps');
  const done = memberNumber(act, 'steps_completed');
  const total = memberNumber(act, 'steps_total') ?? steps.length;
  const progress = done !== null && total > 0 ? '（' + Math.round(done) + ' / ' + Math.round(total) + ' 步）'
    : total > 0 ? '（' + steps.filter((s) => memberWord(s, 'status') === 'applied').length + ' / ' + Math.round(total) + ' 步落地）' : '';
  return '<div class="clean-row v08-row"><div class="v08-row-head"><b>' + esc(memberString(act, 'intent_cn') || memberString(act, 'summary_cn') || '做了一组实在的举动')
    + '</b>' + (progress ? '<span>' + esc(progress) + '</span>' : '') + v08Tag(V08_ACT_STATUS_CN[memberWord(act, 'status')] || '已经动过') + '</div></div>';
}

function renderV08MatterSelects(view) {
  const zoneLabel = (z) => v08ZoneLabel(z, '共享区域');
  const objectLabel = (o) => v08MatterLabel(o, view);
  fillV08Select('v08BringTargetSelect', '选一处共享区域', view.zones, 'zone_id', zoneLabel);
  fillV08Select('v08MoveTargetSelect', '选一处共享区域', view.zones, 'zone_id', zoneLabel);
  fillV08Select('v08MoveObjSelect', '选一件共享物件', view.objects, 'object_id', objectLabel);
  fillV08Select('v08ProposeObjSelect', '选一件共享物件', view.objects, 'object_id', objectLabel);
}

// Draws block D from the matter space, whether the document is usable, the text shown when it is
// not, the reachable objects' labels by id, the microzone ecology and the document itself.
function renderV08MatterSpace(space, usable, unavailableText, labels, ecology, doc) {
  v08MatterLast = [space, usable, unavailableText, labels, ecology, doc];
  const view = v08MatterView(space, usable, unavailableText, labels, ecology, doc);
  v08MatterLastView = view;
  v08CheckFilter(view);
  renderV08Microzone(view);
  renderV08Hints(view);
  renderV08TransitStrip();
  renderV08ZoneFilters(view);
  drawV08ButtonList('v08MatterZonesList', v08ZoneRows(view));
  const acts = view.acts.slice(0, V08_RECENT_ACTS_SHOWN).map(v08ActRow);
  setHTML('v08MatterRecentActsList', acts.length ? acts.join('')
    : '<div class="v08-empty">' + esc(view.usable ? '这会儿还没有开放多步的实际举动记录。' : view.emptyText) + '</div>');
  renderV08MatterSelects(view);
}

function redrawV08MatterSpace() {
  if (v08MatterLast) renderV08MatterSpace(...v08MatterLast);
}

// ---- actions ----

// Posts one room action with its button disabled while it runs; accepted: a forced reload and the
// success toast; refused: the reason made readable; failed: the failure text "，请稍后再试".
function v08MatterPost(body, button, okText, failText, done) {
  return postV08LivingTraces(button, body, { ok: okText, refused: failText, failed: failText + '，请稍后再试', done });
}

function v08Value(id) {
  return trimmedText($(id) && $(id).value);
}

function bringV08Item(button) {
  const label = v08Value('v08BringLabelInp');
  const kind = v08Value('v08BringKindSelect');
  const target = v08Value('v08BringTargetSelect');
  if (!label || !kind || !target) return showToast('把物件名称、类别和要放的区域都选好');
  const body = { action: 'partner_bring_item', label_cn: label, item_kind: kind, target_parent_id: target };
  const portions = v08Value('v08BringPortionsInp');
  if (portions) {
    if (!/^\d+$/.test(portions) || Number(portions) < 1 || Number(portions) > 12) {
      callPage('shake', $('v08BringPortionsInp'));
      return showToast('份数填 1 到 12 之间的整数');
    }
    body.portions = Number(portions);
  }
  if ($('v08BringLentChk') && $('v08BringLentChk').checked) body.lent_to_subject = true;
  const units = Number(v08Value('selV08MatterBringUnits'));
  if (units > 1) body.material_units = units;
  const role = v08Value('selV08MatterBringRole');
  if (role && role !== 'none') body.assembly_role = role;
  const note = v08Value('inpV08MatterBringNote');
  if (note) {
    if ([...note].length > V08_BRING_NOTE_MAX) {
      callPage('shake', $('inpV08MatterBringNote'));
      return showToast('纸条上的字控制在 120 字以内');
    }
    body.inscribed_text_cn = note;
  }
  return v08MatterPost(body, button, '已经按真实空位带进屋放好', '带进屋未完成', () => {
    for (const id of ['v08BringLabelInp', 'v08BringPortionsInp', 'inpV08MatterBringNote']) $(id).value = '';
    $('v08BringLentChk').checked = false;
    $('selV08MatterBringUnits').value = '1';
    $('selV08MatterBringRole').value = 'none';
  });
}

// The preview's lines: the place, what placing would take (or why it cannot), the effects.
function v08PreviewLines(answer, quick) {
  const data = isRecord(answer.data) ? answer.data : isRecord(answer.living_traces) ? answer.living_traces : {};
  const lines = [];
  const place = memberString(data, 'target_label_cn');
  if (place) lines.push('在「' + place + '」先看看：');
  const after = memberNumber(data, 'slots_after');
  const capacity = memberNumber(data, 'capacity_slots');
  const blocking = memberString(data, 'blocking_reason_cn');
  if (data.can_place === true && after > 0 && capacity > 0) {
    const slots = Math.round(after) + ' / ' + Math.round(capacity);
    lines.push(quick ? '会占第 ' + slots + ' 格，没有真的挪动。' : '将占用第 ' + slots + ' 格，不真放。');
  } else if (data.can_place === false) {
    lines.push(blocking ? '这会儿放不进去：' + blocking : '这会儿放不进去，可以换个地方试试。');
  } else {
    lines.push('预览只读，不会真的挪动屋里的东西。');
  }
  for (const effect of v08ListOf(data.predicted_effects_cn)) if (typeof effect === 'string' && effect.trim()) lines.push('· ' + effect.trim());
  return lines;
}

function showV08PreviewHint(lines) {
  setHTML('v08MatterPreviewHint', lines.map((line) => '<div>' + esc(line) + '</div>').join(''));
}

// Posts a preview and writes its lines, its refusal or its failure into the hint.
async function runV08Preview(body, button, texts) {
  if (button) button.disabled = true;
  try {
    const answer = await jpost(V08_LIVING_TRACES_ROUTE, body);
    showV08PreviewHint(isRecord(answer) && answer.ok === true ? v08PreviewLines(answer, texts.quick)
      : [v08ReasonText(isRecord(answer) ? answer.reason : '', texts.refused)]);
    if (texts.answered) showToast(texts.answered);
  } catch (_) {
    showV08PreviewHint([texts.refused + '，请稍后再试']);
  } finally {
    if (button) button.disabled = false;
  }
}

function previewV08Placement(button) {
  const target = v08Value('v08BringTargetSelect');
  if (!target) return showToast('先选一处想放过去的共享区域');
  const body = { action: 'preview_placement', target_parent_id: target };
  const label = v08Value('v08BringLabelInp');
  const kind = v08Value('v08BringKindSelect');
  if (label) body.label_cn = label;
  if (kind) body.item_kind = kind;
  if (kind === 'paper') body.paper_like = true;
  return runV08Preview(body, button, { refused: '预览没连上' });
}

// The per-object preview: where the object would go back to, nothing moved.
function v08QuickPreviewPlacement(objectId, targetId, button) {
  const target = trimmedText(targetId);
  if (!target) return showToast('这件东西暂时没有可预览的摆放位置');
  return runV08Preview({ action: 'preview_placement', target_parent_id: target, object_id: trimmedText(objectId) }, button,
    { quick: true, refused: '试摆预览没连上', answered: '试摆预览（没有真的移动）' });
}

function moveV08Object(button) {
  const objectId = v08Value('v08MoveObjSelect');
  const target = v08Value('v08MoveTargetSelect');
  if (!objectId || !target) return showToast('先选要挪的物件和要挪到的区域');
  return v08MatterPost({ action: 'partner_move_shared_object', object_id: objectId, target_parent_id: target }, button, '已经顺手挪过去了', '挪动未完成');
}

function proposeV08Use(button) {
  const objectId = v08Value('v08ProposeObjSelect');
  const use = v08Value('v08ProposeUseInp');
  if (!objectId || !use) return showToast('先选一件物件，再写一句想怎么用');
  return v08MatterPost({ action: 'partner_propose_use', object_id: objectId, proposed_use_cn: use }, button, '已经把新用法的提议放下', '提议未完成',
    () => { $('v08ProposeUseInp').value = ''; });
}

// "选中挪位置": the object is chosen in the move select, which comes into view.
function pickV08ObjectToMove(objectId) {
  const select = $('v08MoveObjSelect');
  if (!select) return;
  select.value = [...select.options].some((o) => o.value === objectId) ? objectId : '';
  select.scrollIntoView({ block: 'nearest', behavior: calmMotion() ? 'auto' : 'smooth' });
  const object = v08MatterLastView ? v08MatterLastView.byId.get(objectId.toLowerCase()) : null;
  showToast('已经选中「' + (object ? memberString(object, 'label_cn') || '这件东西' : '这件东西') + '」，选一处新位置就能挪过去');
}

const V08_COMFORT_BUTTONS = v08Table({
  btnV08MzWindowClose: [{ window_state: 'closed' }, '顺手把窗关好了', '关窗未完成'],
  btnV08MzWindowAjar: [{ window_state: 'ajar' }, '窗留了一条小缝', '开窗未完成'],
  btnV08MzSoftLamp: [{ lamp_on: true, lamp_angle: 'soft_side' }, '开了一盏柔光侧灯', '开灯未完成'],
});

const V08_MATTER_ACTIONS = v08Table({
  btnV08PartnerBringItem: bringV08Item, btnV08MatterPreviewPlace: previewV08Placement,
  btnV08PartnerMoveObj: moveV08Object, btnV08PartnerProposeUse: proposeV08Use,
});

function onV08MatterClick(e) {
  const target = e.target.closest ? e.target : e.target.parentElement;
  if (!target || !target.closest('#v08MatterBlockD')) return;
  const button = target.closest('button');
  if (!button || button.disabled) return;
  if (button.hasAttribute('data-v08-zone-filter')) {
    v08ZoneFilter = button.getAttribute('data-v08-zone-filter');
    return redrawV08MatterSpace();
  }
  const container = button.getAttribute('data-v08-toggle-container');
  if (container) {
    const key = container.toLowerCase();
    if (!v08ExpandedContainers.delete(key)) v08ExpandedContainers.add(key);
    return redrawV08MatterSpace();
  }
  if (button.hasAttribute('data-v08-quick-preview')) {
    return v08QuickPreviewPlacement(button.getAttribute('data-v08-quick-preview'), button.getAttribute('data-v08-target'), button);
  }
  if (button.hasAttribute('data-v08-pick-move')) return pickV08ObjectToMove(button.getAttribute('data-v08-pick-move'));
  const comfort = V08_COMFORT_BUTTONS[button.id];
  if (comfort) return v08MatterPost({ action: 'adjust_microzone_comfort', ...comfort[0] }, button, comfort[1], comfort[2]);
  const action = V08_MATTER_ACTIONS[button.id];
  if (action) action(button);
}

document.addEventListener('click', onV08MatterClick);

window.setV08JourneyState = setV08JourneyState;
window.renderV08TransitStrip = renderV08TransitStrip;
window.renderV08MatterSpace = renderV08MatterSpace;
// Forgets the zone filter and the opened containers, so the next drawing starts as on a fresh page.
window.resetV08MatterSpaceView = () => {
  v08ZoneFilter = '';
  v08ExpandedContainers.clear();
};
