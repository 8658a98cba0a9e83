// ---- the living world overview: one read of /api/v05/overview drawn into the home scene card,
// the side labels and the world page ----
// loadV05Overview(force) reads the overview (one read at a time, shared by every caller) and
// draws it when it differs from the last one or when forced; the reply stays in cachedV05, its
// JSON text in lastV05Sig (cleared by invalidateV07Cache to force the next draw). While the day
// service is offline the page warms up: a forced reload every 1.3 s, at most 10 times.

let cachedV05 = null;
let lastV05Sig = '';
let overviewRun = null;
let overviewRunForced = false;
let overviewRunWrites = 0;  // writesSoFar() when the running read began
let overviewRunStale = false;  // a write came after the running read began and a forced read follows: it draws nothing
let overviewFollowUp = null;
let lastDayOnline = null;
let worldWarmTries = 0;
let worldWarmTimer = 0;
const worldPageBootAt = Date.now();

const WORLD_WARM_MS = 10000;
const WORLD_WARM_RETRY_MS = 1300;
const WORLD_WARM_MAX_TRIES = 10;
const POSE_VERB = { seated: '坐着', lying: '躺着休息', standing: '站着', transitioning: '走动中' };
const DEFAULT_HOME_NAME = '临海的住居';

// ---- reading documents: a member of the wrong type counts as missing ----

// A phone document's data member when it has one, else the document itself ({} for none).
function docData(doc) {
  const record = recordOf(doc);
  return isRecord(record.data) ? record.data : record;
}

// The first list found under one of the keys of a document's data (or the data itself).
function docList(doc, keys) {
  if (Array.isArray(doc)) return doc;
  const record = recordOf(doc);
  if (Array.isArray(record.data)) return record.data;
  const data = docData(record);
  for (const key of keys) {
    if (Array.isArray(data[key])) return data[key];
    if (Array.isArray(record[key])) return record[key];
  }
  return [];
}

// A text that is not a bare backend code ('' otherwise).
function plainText(value) {
  const text = trimmedText(value);
  return text && !isUpperCode(text) && !isLowerCode(text) ? text : '';
}

// ---- the world package, read through the town engine's cache ----

function wpLocations(pkg) {
  const topology = recordOf(recordOf(pkg).topology);
  return listOf(topology.locations).filter(isRecord);
}

function wpLocation(pkg, id) {
  return wpLocations(pkg).find((loc) => trimmedText(loc.location_id) === id) || null;
}

function wpPlaceName(pkg, id) {
  const loc = wpLocation(pkg, id);
  return (loc && trimmedText(loc.name)) || id;
}

function wpLore(pkg, id) {
  const entries = recordOf(recordOf(recordOf(pkg).content).entries);
  return recordOf(entries[id]);
}

// The name of an area of a place from the package's rooms or areas ('' when unknown).
function wpAreaName(pkg, placeId, areaId) {
  const loc = wpLocation(pkg, placeId);
  if (!loc || !areaId) return '';
  for (const area of [...listOf(loc.areas), ...listOf(loc.rooms)]) {
    if (isRecord(area) && (trimmedText(area.area_id) === areaId || trimmedText(area.room_id) === areaId)) {
      return trimmedText(area.name);
    }
  }
  return '';
}

// ---- the companion's place ----

function worldPlaceId(world) {
  const location = recordOf(world.location);
  return trimmedText(location.place_id) || trimmedText(location.node) || 'home';
}

function worldAreaId(world) {
  return trimmedText(recordOf(world.location).area_id) || trimmedText(recordOf(recordOf(world.local_environment).area).area_id);
}

function worldBody(world) {
  return recordOf(world.body);
}

function worldPose(world) {
  return trimmedText(worldBody(world).pose) || trimmedText(world.pose);
}

// { placeId, areaId, building, area, label } of the companion's place.
function worldPlaceLabel(world, pkg) {
  const env = recordOf(world.local_environment);
  const location = recordOf(world.location);
  const placeId = worldPlaceId(world);
  const areaId = worldAreaId(world);
  const pkgLoc = wpLocation(pkg, placeId);
  const building = trimmedText(recordOf(env.building).name) || (pkgLoc && trimmedText(pkgLoc.name))
    || trimmedText(location.name) || DEFAULT_HOME_NAME;
  const area = trimmedText(recordOf(env.area).name) || trimmedText(location.area_name) || wpAreaName(pkg, placeId, areaId);
  const label = area && area !== building ? building + ' · ' + area : building;
  return { placeId, areaId, building, area, label };
}

function walletBalance(overview) {
  const data = docData(overview.wallet);
  const balance = data.balance != null ? data.balance : recordOf(data.wallet).balance;
  return { text: fmtJPY(balance, trimmedText(data.currency) === 'coin' ? '' : data.currency), known: balance != null };
}

// ---- the load ----

function overviewAlbumText(text) {
  const album = $('v05AlbumGallery');
  if (album && album.textContent.includes('正在读取')) album.textContent = text;
}

async function runOverviewLoad(force) {
  await awaitPage('ensureWorldPackage', force);
  let reply = null;
  try {
    reply = await jget('/api/v05/overview');
  } catch (err) {
    reply = null;
  }
  if (overviewRunStale) return;
  if (!isRecord(reply)) {
    overviewAlbumText('相册服务暂未就绪，稍后可刷新重试。');
    if (!worldPackageLoaded()) callPage('renderAndBindTownMap', cachedPackage(), cachedWorldData());
    return;
  }
  const sig = JSON.stringify(reply);
  if (!force && sig === lastV05Sig) return;
  lastV05Sig = sig;
  cachedV05 = reply;
  try {
    // through the page's name, which the room stage wraps to read the stage again after a change
    window.renderV05Overview(reply);
  } catch (err) {
    console.warn('velkin: world overview render failed:', err);
  }
}

// Resolves once the overview is read and drawn; never rejects. A call while a read runs joins
// it, except that a forced call reads once more after it when the running read is unforced or
// began before a write. In the second case the running read's answer may be from before the
// write (a resume right after a pause would be drawn paused), so it draws nothing.
function loadV05Overview(force) {
  const forced = !!force;
  if (overviewRun) {
    const writtenSince = overviewRunWrites !== writesSoFar();
    if (!forced || (overviewRunForced && !writtenSince)) return overviewRun;
    if (writtenSince) overviewRunStale = true;
    if (!overviewFollowUp) {
      overviewFollowUp = overviewRun.then(() => {
        overviewFollowUp = null;
        return loadV05Overview(true);
      });
    }
    return overviewFollowUp;
  }
  overviewRunForced = forced;
  overviewRunWrites = writesSoFar();
  overviewRunStale = false;
  overviewRun = awaitCall('loadV05Overview', runOverviewLoad, forced).finally(() => {
    overviewRun = null;
  });
  return overviewRun;
}

// ---- drawing ----

// The overview's times are on the town's clock: a zone learned after they were drawn redraws them.
document.addEventListener('velkin:town-zone-changed', () => {
  const reply = recordOf(cachedV05);
  const world = reply.world && isRecord(reply.world.data) ? reply.world.data : null;
  if (reply.day_online === true && world) renderWorldOnline(reply, world);
});

function renderV05Overview(overview) {
  const reply = recordOf(overview);
  const world = reply.world && isRecord(reply.world.data) ? reply.world.data : null;
  if (reply.day_online !== true || !world) renderWorldOffline(reply);
  else renderWorldOnline(reply, world);
  if (pageView.curPage === 'her') {
    loadBodyHealthLine();
    loadHerAutonomyQuickBar();
  }
}

function stopWorldWarmUp() {
  clearTimeout(worldWarmTimer);
  worldWarmTimer = 0;
  worldWarmTries = 0;
}

function scheduleWorldWarmUp() {
  if (worldWarmTimer || worldWarmTries >= WORLD_WARM_MAX_TRIES) return;
  worldWarmTries += 1;
  worldWarmTimer = setTimeout(() => {
    worldWarmTimer = 0;
    loadV05Overview(true);
  }, WORLD_WARM_RETRY_MS);
}

function renderWorldOffline(reply) {
  const available = reply.available === true;
  const warming = available && Date.now() - worldPageBootAt < WORLD_WARM_MS;
  const name = trimmedText(Ident.name) || '伴侣';
  lastDayOnline = false;
  setText('herSceneHead', name + (warming ? '的世界正在唤醒…' : '的世界服务尚未就绪'));
  setText('herSceneWhere', available ? '本地世界服务正在启动中' : 'v0.8.0 世界模块未连接');
  setText('sidePoseSub', warming ? '世界正在启动…' : '世界服务待连接');
  setText('navEmMap', warming ? '启动中' : '待连接');
  const ambient = $('herAmbientLine');
  if (ambient) {
    const offer = available && !warming;
    setHidden(ambient, !offer);
    if (offer) setText('herAmbientText', '雾汀世界服务当前未在线，可一键唤醒。');
  }
  if (available && worldWarmTries < WORLD_WARM_MAX_TRIES) scheduleWorldWarmUp();
  if (!warming) {
    callPage('renderAndBindTownMap', cachedPackage(), {});
    overviewAlbumText('相册服务暂未连接，启动世界服务后即可浏览留影或导入照片。');
    for (const [id, text] of OFFLINE_LIST_TEXTS) offlineInPlaceOfReading(id, text);
  }
}

// The overview's lists that would still say they are reading: what they say while the world
// service is not connected (a list that shows something keeps it).
const OFFLINE_LIST_TEXTS = [
  ['shopList', '世界服务尚未连接，货架暂时看不到；连上后即可选购。'],
  ['v05ProjectsList', '世界服务尚未连接，作品暂时读不到；连上后会自动显示。'],
  ['v05NotesList', '世界服务尚未连接，随笔暂时读不到；连上后会自动显示。'],
  ['v05AlbumList', '世界服务尚未连接，相册暂时读不到；连上后会自动显示。'],
];

function offlineInPlaceOfReading(id, text) {
  const list = $(id);
  if (list && /^正在读取/.test(list.textContent.trim())) setHTML(list, '<div class="muted">' + esc(text) + '</div>');
}

function renderWorldOnline(reply, world) {
  stopWorldWarmUp();
  setHidden('herAmbientLine', true);
  if (lastDayOnline === false) setTimeout(() => awaitPage('refreshActiveLivingCards', true), 150);
  lastDayOnline = true;
  const pkg = cachedPackage();
  const place = worldPlaceLabel(world, pkg);
  const parts = [
    [renderHomeScene, reply, world, pkg, place], [renderWorldExits, world], [renderResidents, pkg, world],
    [renderLatestWork, reply], [renderDayTrace, reply, world], [renderWorldHead, reply, world, pkg],
    [renderTravelBanner, world, pkg], [renderTownMapViews, pkg, world], [renderShopFromOverview, reply, world],
    [renderInventory, reply], [renderRoomObjects, world], [renderIndoorControls, world, reply],
    [renderLivingSummary], [renderArrangements, reply], [renderWalletList, reply], [renderAmbientList, pkg, world],
    [renderResidentCards, pkg, world], [renderProjectsAndNotesList, reply], [renderAlbumGallery, albumItemsOf(reply.album)], [renderTimeline, reply],
  ];
  for (const [draw, ...args] of parts) drawSafely(draw, ...args);
}

// One part of the page drawn; a part that fails is logged and leaves the others drawn.
function drawSafely(draw, ...args) {
  try {
    draw(...args);
  } catch (err) {
    console.warn('velkin: ' + draw.name + ' failed:', err);
  }
}

function renderTownMapViews(pkg, world) {
  callPage('renderAndBindTownMap', pkg, world);
  callPage('renderSelectedPlaceInspector', pkg, world);
  if (pageView.curMapMode === 'indoor') callPage('renderFloorplanGallery', pkg, world);
}

function renderShopFromOverview(reply, world) {
  const places = listOf(recordOf(world.destinations).places);
  renderShopSection(docData(reply.shop), docData(reply.store), worldPlaceId(world), places);
}

// ---- the home scene card and the side labels ----

function needText(level) {
  const meta = NEED_META[trimmedText(level).toLowerCase()] || NEED_META.none;
  return meta.text.replace(/平稳|状态/g, '');
}

function worldNeeds(world) {
  const body = worldBody(world);
  const needs = isRecord(body.needs) ? body.needs : isRecord(world.needs) ? world.needs : body;
  const level = (value) => (isRecord(value) ? trimmedText(value.level) : trimmedText(value));
  return { hunger: level(needs.hunger), thirst: level(needs.thirst) };
}

function needsSummary(world) {
  const { hunger, thirst } = worldNeeds(world);
  const calm = (level) => !level || level.toLowerCase() === 'none';
  if (calm(hunger) && calm(thirst)) return '状态平稳';
  return '饮食' + needText(hunger) + ' · 饮水' + needText(thirst);
}

// Ambient templates of the package that are active at the town's hour.
function activeAmbient(pkg, world) {
  const hour = getTokyoClock(world.clock).hour;
  return listOf(recordOf(pkg).ambient).filter((t) => isRecord(t) && ambientIsActive(t, hour));
}

function ambientIsActive(template, hour) {
  if (pageFn('ambientTemplateActive')) return callPage('ambientTemplateActive', template, hour) === true;
  const start = Number(template.start_hour);
  const end = Number(template.end_hour);
  if (template.start_hour == null || template.end_hour == null || !Number.isFinite(start) || !Number.isFinite(end)) return true;
  return start <= end ? hour >= start && hour < end : hour >= start || hour < end;
}

function ambientSummary(entry) {
  return trimmedText(entry.summary) || trimmedText(entry.text) || trimmedText(entry.description) || trimmedText(entry.title);
}

function sceneWhereLine(reply, world, pkg, place) {
  const env = recordOf(world.local_environment);
  const ambient = activeAmbient(pkg, world).map(ambientSummary).find(Boolean);
  const lore = wpLore(pkg, place.placeId);
  const furniture = listOf(env.furniture).map((f) => (isRecord(f) ? trimmedText(f.name) : trimmedText(f))).filter(Boolean);
  const first = ambient || trimmedText(lore.flavor) || (furniture.length ? '身边有' + furniture.slice(0, 2).join('、') : '');
  const balance = walletBalance(reply);
  return [first, needsSummary(world), balance.known ? balance.text : ''].filter(Boolean).join(' · ');
}

function recordsCount(reply) {
  return docList(reply.projects, ['projects', 'items', 'works']).length + docList(reply.notes, ['notes', 'items']).length;
}

function renderHomeScene(reply, world, pkg, place) {
  const pose = worldPose(world);
  const resting = trimmedText(recordOf(worldBody(world).recovery).state) === 'active';
  const clock = getTokyoClock(world.clock).hhmm;
  const name = trimmedText(Ident.name) || '伴侣';
  setText('sideClockText', clock);
  setText('sidePoseSub', resting ? '小憩中' : place.label + (POSE_VERB[pose] ? ' · ' + POSE_VERB[pose] : ''));
  const locations = wpLocations(pkg).length;
  setText('navEmMap', (locations || 17) + ' 处');
  setText('navEmShop', walletBalance(reply).text);
  // Beside the memory count, a records count of nothing says only noise.
  setText('navEmNotes', recordsCount(reply) ? recordsCount(reply) + ' 项' : '');
  setText('herSceneHead', name + '正在' + place.label + (POSE_VERB[pose] || ''));
  setText('herSceneWhere', sceneWhereLine(reply, world, pkg, place));
  setText('herSceneClock', joinOnce(townZoneNote(), ' ', clock));
  lightPill($('homePoseChips'), 'data-pose', pose, false);
}

// ---- exits, residents, latest work, day trace ----

// The adjacent exits: the MOVE verb's candidates, then the adjacent areas (20 s), no repeats.
function worldExits(world) {
  const exits = [];
  const seen = new Set();
  const add = (id, label, walk) => {
    if (!id || seen.has(id)) return;
    seen.add(id);
    exits.push({ id, label: label || id, walk });
  };
  const move = worldVerb(world, 'MOVE');
  for (const c of listOf(move && move.candidates)) {
    if (!isRecord(c)) continue;
    const id = trimmedText(c.destination_location_id) || trimmedText(c.location_id) || trimmedText(c.area_id) || trimmedText(c.id);
    add(id, trimmedText(c.label) || trimmedText(c.name), c.walk_seconds);
  }
  for (const a of listOf(recordOf(world.local_environment).adjacent_areas)) {
    if (!isRecord(a)) continue;
    add(trimmedText(a.location_id) || trimmedText(a.area_id) || trimmedText(a.id), trimmedText(a.name) || trimmedText(a.label), 20);
  }
  return exits.slice(0, 5);
}

// A verb of the world view's actions: { name, available, candidates, ... } or null.
function worldVerb(world, name) {
  const verbs = recordOf(world.actions).verbs;
  if (Array.isArray(verbs)) {
    return verbs.find((v) => isRecord(v) && trimmedText(v.verb || v.action || v.name).toUpperCase() === name) || null;
  }
  const verb = recordOf(verbs)[name];
  return isRecord(verb) ? verb : null;
}

function exitButtons(exits) {
  if (!exits.length) return '<div class="muted">暂无直接相邻出口</div>';
  return exits.map((e) => {
    const walk = fmtWalk(e.walk);
    return '<button class="btn ws-exit" type="button" data-exit-id="' + esc(e.id) + '" data-exit-label="' + esc(e.label) + '">'
      + esc('去 ' + e.label + (walk ? ' · ' + walk : '')) + '</button>';
  }).join('');
}

function renderWorldExits(world) {
  const html = exitButtons(worldExits(world));
  setHTML('herExits', html);
  setHTML('wExits', html);
}

function residentPresence(npc, pkg, world) {
  const live = callPage('npcLiveStatus', npc, pkg, world);
  return isRecord(live) ? { text: trimmedText(live.text), active: !!live.active, placeId: trimmedText(live.placeId) } : null;
}

function residentPlace(npc, presence) {
  return (presence && presence.active && presence.placeId) || trimmedText(npc.home_base_area);
}

function residentChip(npc, pkg, world, card) {
  const presence = residentPresence(npc, pkg, world);
  const name = trimmedText(npc.display_name) || trimmedText(npc.name) || '街坊';
  const role = trimmedText(npc.public_role);
  const badge = presence && presence.text
    ? '<span class="ws-badge' + (presence.active ? ' on' : '') + '">' + esc(presence.text) + '</span>' : '';
  const about = card && trimmedText(npc.public_description) ? '<span class="muted">' + esc(npc.public_description) + '</span>' : '';
  return '<button class="' + (card ? 'wl-resident' : 'ws-resident') + '" type="button" data-place-id="'
    + esc(residentPlace(npc, presence)) + '"><b>' + esc(name) + '</b>' + (role ? '<span>' + esc(role) + '</span>' : '')
    + badge + about + '</button>';
}

function townResidents(pkg) {
  return listOf(recordOf(pkg).npcs).filter(isRecord);
}

function renderResidents(pkg, world) {
  setHTML('herResidents', townResidents(pkg).map((npc) => residentChip(npc, pkg, world, false)).join(''));
}

function renderResidentCards(pkg, world) {
  setHTML('wResidentCards', townResidents(pkg).map((npc) => residentChip(npc, pkg, world, true)).join(''));
}

function renderLatestWork(reply) {
  const box = $('herLatestWork');
  if (!box) return;
  const work = docList(reply.projects, ['projects', 'items', 'works']).find(isRecord);
  setHidden(box, !work);
  if (!work) return;
  const title = trimmedText(work.title) || trimmedText(work.name) || '未命名作品';
  const version = trimmedText(work.version) || trimmedText(work.current_version);
  setHTML(box, '<button class="ws-work-btn" type="button" data-work-id="' + esc(trimmedText(work.project_id) || trimmedText(work.id))
    + '"><span>' + esc('私人作品 · ' + title + (version ? ' v' + version : '')) + '</span><span class="ws-more">点击阅读 ›</span></button>');
}

const TRACE_VERB_CN = { POSE: '切换了身体姿态', MOVE: '在街区步行移动', REST: '安静小憩恢复精力', PICK_UP: '拿起了身边物品', PLACE: '摆放了室内物品' };
const TRACE_KIND_CN = {
  world_action: '在街区或室内执行了姿态/移动动作', activity: '完成了一段日常活动', work_version: '更新了私人作品版本',
  purchase: '在商店添置了日常物品', store_purchase: '在浜道具店购买了物品', diary_entry: '写下了一篇私密日记（正文受保护）',
  album_entry: '在相册留下了一张照片',
};

function isWalletEntry(entry) {
  const kind = trimmedText(entry.kind || entry.type).toLowerCase();
  return kind.includes('wallet') || isRecord(entry.transaction);
}

function traceLabel(entry) {
  if (isWalletEntry(entry)) {
    const tx = isRecord(entry.transaction) ? entry.transaction : entry;
    const item = trimmedText(tx.item_name) || trimmedText(entry.item_name);
    if (item) return '添置了「' + item + '」';
    const direction = trimmedText(tx.direction || tx.type || tx.kind).toLowerCase();
    return direction === 'credit' || direction === 'income' ? '收到一笔入账' : '日常采买记录';
  }
  const text = plainText(entry.summary) || plainText(entry.title);
  if (text) return text;
  const verb = trimmedText(entry.action || entry.verb).toUpperCase();
  if (TRACE_VERB_CN[verb]) return TRACE_VERB_CN[verb];
  return TRACE_KIND_CN[trimmedText(entry.kind).toLowerCase()] || '日常活动记录';
}

function timelineEntries(reply) {
  return docList(reply.timeline, ['entries', 'events', 'items', 'timeline']).filter(isRecord);
}

// Newest first, runs of the same label folded into one row with their count.
function foldedTrace(entries, limit) {
  const rows = [];
  for (const entry of [...entries].reverse()) {
    const label = traceLabel(entry);
    const last = rows[rows.length - 1];
    if (last && last.label === label) {
      last.count += 1;
      continue;
    }
    if (rows.length >= limit) break;
    rows.push({ label, count: 1, at: entry.at || entry.ts || entry.created_at || entry.time || entry.starts_at });
  }
  return rows;
}

function traceRowsHTML(rows) {
  return rows.map((r) => '<div class="trace-row"><span class="trace-at">' + esc(hhmm(r.at)) + '</span><span>'
    + esc(r.label + (r.count > 1 ? ' · ' + r.count + ' 次' : '')) + '</span></div>').join('');
}

function renderDayTrace(reply, world) {
  const rows = foldedTrace(timelineEntries(reply), 3);
  setHTML('herDayTrace', rows.length ? traceRowsHTML(rows)
    : '<div class="trace-row muted"><span class="trace-at">' + esc(getTokyoClock(world.clock).hhmm) + '</span><span>今日尚无新增活动流水</span></div>');
}

// ---- the world page head and the travel banner ----

function renderWorldHead(reply, world, pkg) {
  const meta = recordOf(reply.world_meta);
  const pkgWorld = recordOf(recordOf(pkg).world);
  setText('wTitle', trimmedText(pkgWorld.name) || trimmedText(meta.name) || '雾汀');
  setTownZone(trimmedText(pkgWorld.timezone) || trimmedText(meta.timezone));
  setText('wEyebrow', joinOnce(townZoneNote(), ' · ', getTokyoClock(world.clock).hhmm));
  const content = recordOf(recordOf(pkg).content);
  setText('wTagline', trimmedText(content.tagline) || trimmedText(meta.tagline) || trimmedText(meta.description)
    || '沿着山坡往海边走，风里开始有潮水味的时候就到了。');
  const festivals = [...listOf(content.festivals), ...listOf(meta.festivals)]
    .map((f) => (isRecord(f) ? trimmedText(f.name) : trimmedText(f))).filter(Boolean);
  setHTML('wFestivals', festivals.map((f) => '<span class="ws-badge">' + esc('岁时 · ' + f) + '</span>').join(''));
}

function travelDestinationName(travel, world, pkg) {
  const to = trimmedText(travel.destination_location_id) || trimmedText(travel.to) || trimmedText(travel.destination);
  const named = trimmedText(travel.destination_name) || trimmedText(travel.to_name);
  if (named) return named;
  if (to === 'home' || to.startsWith('home/')) {
    const area = to.startsWith('home/') ? to.slice(5) : trimmedText(travel.to_area);
    if (worldPlaceId(world) === 'home' || to.startsWith('home/')) {
      const room = HOME_ROOMS.find(([key]) => area && area.includes(key));
      return DEFAULT_HOME_NAME + ' · ' + (room ? room[1] : '客厅');
    }
  }
  return wpPlaceName(pkg, to) || '目的地';
}

function renderTravelBanner(world, pkg) {
  const banner = $('wTravelBanner');
  if (!banner) return;
  const travel = recordOf(world.travel);
  const walking = trimmedText(travel.status).toLowerCase() === 'in_progress';
  setHidden(banner, !walking);
  if (!walking) return;
  setText('wTravelTitle', '正在步行前往「' + travelDestinationName(travel, world, pkg) + '」');
  const remaining = travel.remaining_seconds != null ? travel.remaining_seconds : travel.route_duration_seconds;
  setText('wTravelSub', '剩余约 ' + (fmtWalk(remaining) || '片刻') + ' · 抵达后将自动落脚');
}

// ---- ambient life ----

function renderAmbientList(pkg, world) {
  const active = activeAmbient(pkg, world).slice(0, 4);
  if (!active.length) {
    setHTML('wAmbientList', '<div class="muted">此刻街区安静平和</div>');
    return;
  }
  setHTML('wAmbientList', active.map((entry) => '<button class="wl-ambient-row" type="button" data-place-id="'
    + esc(trimmedText(entry.location_id)) + '"><span class="ws-badge">此刻</span><span>' + esc(ambientSummary(entry) || '街区日常') + '</span></button>').join(''));
}

// ---- clicks ----

function showTownPlace(placeId) {
  if (!placeId) return;
  navGo('world:map', 'nav');
  if (pageFn('selectTownPlace')) {
    callPage('selectTownPlace', placeId);
    return;
  }
  pageView.selectedPlaceId = placeId;
  const world = cachedWorldData();
  callPage('renderAndBindTownMap', cachedPackage(), world);
  callPage('renderSelectedPlaceInspector', cachedPackage(), world);
}

function openLatestWork(workId) {
  navGo('world:notes', 'nav');
  callPage('openProjectReader', workId);
}

function onWorldOverviewClick(e) {
  const target = e.target.closest ? e.target : e.target.parentElement;
  if (!target) return;
  const exit = target.closest('[data-exit-id]');
  if (exit && exit.closest('#herExits, #wExits')) {
    awaitPage('doWorldAction', 'MOVE', { destination_location_id: exit.dataset.exitId }, exit.dataset.exitLabel || '');
    return;
  }
  const place = target.closest('#herResidents [data-place-id], #wResidentCards [data-place-id], #wAmbientList [data-place-id]');
  if (place) {
    showTownPlace(place.dataset.placeId);
    return;
  }
  const work = target.closest('#herLatestWork [data-work-id]');
  if (work) {
    openLatestWork(work.dataset.workId);
    return;
  }
  if (target.closest('#btnWakeWorld')) awaitPage('doWorldAction', 'day_start', {}, '');
}

document.addEventListener('click', onWorldOverviewClick);

// The last overview read, and a reset of the drawn one so that the next read draws again (the
// cache reset calls it).
window.lastWorldOverview = () => cachedV05;
window.forgetDrawnOverview = () => {
  lastV05Sig = '';
};
// Whether an overview read runs, and whether the warm-up has spent its tries (the world page's
// tests wait on them).
window.overviewReading = () => !!overviewRun;
window.worldWarmUpSpent = () => worldWarmTries >= WORLD_WARM_MAX_TRIES && !worldWarmTimer;
window.loadV05Overview = loadV05Overview;
// The overview's drawing, which the room stage wraps to read the stage again after a change.
window.renderV05Overview = renderV05Overview;
window.worldPlaceLabel = worldPlaceLabel;
window.worldPose = worldPose;
