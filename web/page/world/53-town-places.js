// ---- the floorplan gallery, the place inspector, residents' live status, ambient templates
// and the needs grid ----

let floorTabsSig = '';

// A place kind's words ("store" reads "便利店"), else the fallback; never the kind's code.
function kindName(kind, fallback) {
  return codeWord(kind, KIND_CN, { fallback });
}

function pillList(items, empty) {
  if (!items.length) return '<span class="muted">' + esc(empty) + '</span>';
  return items.map((text) => '<span class="tag">' + esc(text) + '</span>').join('');
}

// The building shown in the gallery: the page's choice, else the current place, else the first.
function galleryBuilding(buildings, worldData) {
  const ids = buildings.map(townLocationId);
  if (ids.includes(pageView.selectedFloorId)) return pageView.selectedFloorId;
  const current = currentTownPlace(worldData);
  const inside = ids.find((id) => companionAt(id, current));
  return inside || ids[0] || '';
}

function floorTabsHTML(buildings, chosen) {
  return buildings.map((loc) => {
    const id = townLocationId(loc);
    return '<button class="pill' + (id === chosen ? ' on' : '') + '" type="button" data-floor-id="' + esc(id) + '">'
      + esc(memberText(loc, 'name') || id) + '</button>';
  }).join('');
}

function syncFloorTabs(buildings, chosen) {
  const bar = $('floorTabs');
  if (!bar) return;
  const sig = JSON.stringify(buildings.map((loc) => [townLocationId(loc), memberText(loc, 'name')]));
  // a press on a tab ends in its click before the tabs are drawn anew
  drawUnlessPressed(bar, () => {
    if (sig !== floorTabsSig || !bar.children.length) {
      floorTabsSig = sig;
      bar.innerHTML = floorTabsHTML(buildings, chosen);
    }
    for (const pill of bar.querySelectorAll('[data-floor-id]')) pill.classList.toggle('on', pill.getAttribute('data-floor-id') === chosen);
  });
}

function renderFloorplanGallery(pkg, worldData) {
  const world = isRecord(worldData) ? worldData : {};
  const box = $('floorGallery');
  if (!box) return;
  if (!townPackageReady(pkg)) {
    syncFloorTabs([], '');
    setHTML(box, '<div class="muted">街区地图包载入后即可查看建筑平面图。</div>');
    return;
  }
  townView = { pkg, world };
  const buildings = townIndoorBuildings(pkg);
  const chosen = galleryBuilding(buildings, world);
  syncFloorTabs(buildings, chosen);
  const loc = townLocation(pkg, chosen);
  if (!loc) {
    setHTML(box, '<div class="muted">当前街区没有可查看的室内建筑。</div>');
    return;
  }
  const lore = townLore(pkg, chosen);
  const rooms = listOf(loc.rooms).filter(isRecord).map((r) => memberText(r, 'name') || memberText(r, 'room_id')).filter(Boolean);
  const objects = townObjectsAt(pkg, chosen, ['.']).map(objectLabel).filter(Boolean);
  const inside = companionAt(chosen, currentTownPlace(world));
  let html = '<div class="fp-frame">' + decoratedFloorplan(pkg, loc, world) + '</div>';
  if (inside) html += '<span class="tag accent fp-inside">' + esc(Ident.name + ' 在此室内') + '</span>';
  html += '<div class="fp-head"><b class="fp-name">' + esc(memberText(loc, 'name') || chosen) + '</b>'
    + '<span class="tag">' + esc(kindName(loc.kind, '建筑')) + '</span></div>';
  for (const key of ['flavor', 'intro']) {
    const text = memberText(lore, key);
    if (text) html += '<p class="fp-lore">' + esc(text) + '</p>';
  }
  html += '<div class="fp-sub">室内分区</div><div class="tag-row">' + pillList(rooms, '未划分室内分区') + '</div>';
  html += objects.length
    ? '<div class="fp-sub">固定家具与室内陈设 (' + objects.length + ')</div><div class="tag-row">' + pillList(objects, '') + '</div>'
    : '<div class="fp-sub">标准街区建筑空间</div>';
  // a press on a room ends in its walk before the floorplan is drawn anew
  drawUnlessPressed(box, () => setHTML(box, html));
}

// ---- residents ----

function npcWindows(npc) {
  return listOf(npc.windows).filter(isRecord);
}

function minuteText(m) {
  const n = Math.max(0, Math.floor(Number(m) || 0));
  return pad2(Math.floor(n / 60) % 24) + ':' + pad2(n % 60);
}

function windowActive(win, clock) {
  const days = Array.isArray(win.weekdays) ? win.weekdays.map(Number) : null;
  if (days && !days.includes(clock.isoWeekday)) return false;
  const start = Number(win.start_minute);
  const end = Number(win.end_minute);
  return Number.isFinite(start) && Number.isFinite(end) && clock.minuteOfDay >= start && clock.minuteOfDay < end;
}

// A resident's presence at the town clock, as seen from a place:
// { active, text, windowText, placeId, here }.
function npcLiveStatus(npc, pkg, worldData, placeId) {
  const clock = getTokyoClock(isRecord(worldData) ? worldData.clock : null);
  const win = npcWindows(npc).find((w) => windowActive(w, clock));
  if (win) {
    const at = memberText(win, 'location_id');
    return {
      active: true, placeId: at, here: !!placeId && at === placeId,
      text: '在场 · ' + townPlaceName(pkg, at),
      windowText: minuteText(win.start_minute) + '–' + minuteText(win.end_minute),
    };
  }
  const home = memberText(npc, 'home_base_area');
  return { active: false, placeId: home, here: false, text: '休息中 · ' + (home ? townPlaceName(pkg, home) : '住宅街区'), windowText: '非当班时段' };
}

function npcsAt(pkg, placeId) {
  return townNpcs(pkg).filter((npc) => memberText(npc, 'home_base_area') === placeId
    || npcWindows(npc).some((w) => memberText(w, 'location_id') === placeId));
}

function residentRowsHTML(pkg, worldData, placeId) {
  return npcsAt(pkg, placeId).map((npc) => {
    const status = npcLiveStatus(npc, pkg, worldData, placeId);
    return '<div class="insp-resident"><b>' + esc(memberText(npc, 'display_name') || '街坊') + '</b>'
      + '<span class="muted">' + esc(memberText(npc, 'public_role')) + '</span>'
      + '<span class="tag npc-status' + (status.active ? ' active' : '') + (status.here ? ' here' : '') + '">' + esc(status.text) + '</span>'
      + '<span class="muted npc-window">' + esc(status.windowText) + '</span></div>';
  }).join('');
}

// ---- ambient and needs ----

function ambientTemplateActive(template, hour) {
  if (!isRecord(template) || template.start_hour == null || template.end_hour == null) return true;
  const start = Number(template.start_hour);
  const end = Number(template.end_hour);
  if (!Number.isFinite(start) || !Number.isFinite(end)) return true;
  return start <= end ? hour >= start && hour < end : hour >= start || hour < end;
}

function needsGridHTML(hunger, thirst) {
  const box = (title, level) => {
    const meta = NEED_META[trimmedText(level).toLowerCase()] || NEED_META.none;
    return '<div class="need-box ' + meta.cls + '"><div class="need-title">' + title + '</div><div class="need-text">' + esc(meta.text)
      + '</div><div class="need-bar"><i style="width:' + meta.pct + '%"></i></div></div>';
  };
  return '<div class="needs-grid">' + box('饮食状态', hunger) + box('饮水状态', thirst) + '</div>';
}

// ---- the place inspector ----

function openingHoursText(rule, live) {
  let text = '全天开放';
  const open = Number(rule.open_hour);
  const close = Number(rule.close_hour);
  if (rule.open_hour != null && rule.close_hour != null && Number.isFinite(open) && Number.isFinite(close)) {
    text = pad2(open) + ':00–' + pad2(close) + ':00' + (rule.weekdays_only === true ? ' (工作日)' : '');
  }
  const closed = isRecord(live) && isRecord(live.availability) && memberText(live.availability, 'status').toUpperCase() === 'CLOSED';
  return { text, closed };
}

function inspectorPresence(pkg, world, id, live, name) {
  const current = currentTownPlace(world);
  if (id === current || (isRecord(live) && live.here === true)) {
    const area = currentAreaName(world);
    return '<div class="insp-here">' + esc(Ident.name + ' 当前正停留在此处' + (area ? '（' + area + '）' : ''))
      + ' <span class="tag accent">当前所在</span></div>';
  }
  const route = isRecord(live) && Array.isArray(live.route) ? live.route : [];
  const walkKnown = isRecord(live) && live.walk_seconds != null && Number.isFinite(Number(live.walk_seconds));
  if (route.length || walkKnown) {
    const walk = fmtWalk(live.walk_seconds) || '可达';
    return '<div class="insp-reach">' + esc('距当前位置步程 ' + walk + (route.length > 1 ? ' · 途经 ' + route.length + ' 段街路' : ' · 相邻直达'))
      + '</div><button id="btnInspectorGo" class="btn primary" type="button" data-place-id="' + esc(id) + '" data-place-name="'
      + esc(name) + '">动身前往</button>';
  }
  return '<div class="muted">街区地标节点</div>';
}

function inspectorFurniture(pkg, world, id, here) {
  const env = isRecord(world.local_environment) ? world.local_environment : {};
  const live = here ? listOf(env.furniture).filter(isRecord) : [];
  const items = live.length
    ? live.map((f) => memberText(f, 'name') + (memberText(f, 'note') ? ' · ' + memberText(f, 'note') : ''))
    : townObjectsAt(pkg, id, ['.', '/']).map((obj) => objectLabel(obj) || '日常陈设');
  return pillList([...new Set(items.filter(Boolean))].slice(0, 8), '开阔户外区域，无固定室内家具');
}

function inspectorAffordances(live, rule) {
  const fromLive = isRecord(live) ? listOf(live.affordances) : [];
  let items = fromLive.map((a) => (isRecord(a) ? memberText(a, 'description') || memberText(a, 'affordance_id') : trimmedText(a)));
  if (!items.filter(Boolean).length) items = listOf(rule.affordances).map((a) => (isRecord(a) ? memberText(a, 'description') || memberText(a, 'affordance_id') : trimmedText(a)));
  items = items.filter(Boolean).slice(0, 6);
  return pillList(items.length ? items : ['散步驻足', '观察街景'], '');
}

function outdoorVignette(name, kind) {
  return '<svg class="outdoor-svg" viewBox="0 0 100 60" xmlns="http://www.w3.org/2000/svg">'
    + '<rect class="map-bg" x="0" y="0" width="100" height="60" rx="6"/>'
    + '<circle class="fp-here-pulse" cx="50" cy="30" r="6"/><circle class="map-dot" cx="50" cy="30" r="3"/>'
    + '<text x="50" y="14" text-anchor="middle" font-size="5">' + esc(name) + '</text>'
    + '<text x="50" y="50" text-anchor="middle" font-size="4">' + esc(kind) + '</text></svg>';
}

function renderSelectedPlaceInspector(pkg, worldData, animate) {
  const world = isRecord(worldData) ? worldData : {};
  const body = $('selPlaceBody');
  if (!townPackageReady(pkg)) {
    setText('selPlaceName', '街区地点');
    if (body) setHTML(body, '<div class="muted">街区地图包载入后即可查看地点详情。</div>');
    return;
  }
  townView = { pkg, world };
  const id = selectedTownPlace(pkg, world);
  const loc = townLocation(pkg, id) || {};
  const name = memberText(loc, 'name') || townPlaceName(pkg, id);
  const live = destinationFor(world, id);
  const rule = townPlaceRule(pkg, id);
  const lore = townLore(pkg, id);
  const worldName = townWorldName(pkg, '街区');
  const hours = openingHoursText(rule, live);
  const here = id === currentTownPlace(world) || (isRecord(live) && live.here === true);
  setText('selPlaceName', name);
  if (!body) return;
  const floor = isRecord(loc) && townLocationId(loc) ? decoratedFloorplan(pkg, loc, world) : '';
  const html = '<div class="insp-grid">'
    + '<div class="insp-kind"><span class="tag">' + esc(kindName(loc.kind, '街区地点')) + '</span>'
    + '<span class="tag insp-hours' + (hours.closed ? ' warn' : '') + '">' + esc(hours.text + (hours.closed ? ' · 休息中' : ' · 开放中')) + '</span></div>'
    + inspectorPresence(pkg, world, id, live, name)
    + '<p class="insp-flavor">' + esc(memberText(lore, 'flavor') || '微风吹拂的' + worldName + '一角。') + '</p>'
    + '<p class="insp-intro muted">' + esc(memberText(lore, 'intro') || worldName + '里的一处日常场所。') + '</p>'
    + '<div class="insp-floor">' + (floor || outdoorVignette(memberText(loc, 'name') || '户外街区', kindName(loc.kind, '开放街区空间'))) + '</div>'
    + '<div class="fp-sub">家具与陈设</div><div class="tag-row">' + inspectorFurniture(pkg, world, id, here) + '</div>'
    + '<div class="fp-sub">可做的事</div><div class="tag-row">' + inspectorAffordances(live, rule) + '</div>'
    + '<div class="fp-sub">街坊</div><div class="insp-residents">' + (residentRowsHTML(pkg, world, id) || '<span class="muted">此处暂无常驻街坊</span>') + '</div>'
    + '</div>';
  // a press on the walk button ends in its walk before the inspector is drawn anew
  drawUnlessPressed(body, () => {
    if (setHTML(body, html) && animate && !calmMotion()) pulseClass(body.firstElementChild, 'insp-enter', 320);
  });
}

function onTownPlacesClick(e) {
  const target = e.target && e.target.closest ? e.target : e.target && e.target.parentElement;
  if (!target) return;
  const tab = target.closest('#floorTabs [data-floor-id]');
  if (tab) {
    const id = tab.getAttribute('data-floor-id');
    pageView.selectedFloorId = id;
    selectTownPlace(id);
    return;
  }
  const room = target.closest('.fp-room[data-home-room]');
  if (room) {
    walkToHomeArea(room.getAttribute('data-home-room'), Object.keys(townView.world).length ? townView.world : cachedWorldData());
    return;
  }
  const go = target.closest('#btnInspectorGo');
  if (go && !go.disabled) {
    go.disabled = true;
    doWorldAction('MOVE', { destination_location_id: go.getAttribute('data-place-id'), multi_hop: true }, go.getAttribute('data-place-name'))
      .finally(() => { if (go.isConnected) go.disabled = false; });
  }
}

document.addEventListener('click', onTownPlacesClick);

// Floorplans take the theme's colours when they are drawn, so those on the page are drawn again
// when the theme changes.
function redrawFloorplansForTheme() {
  const { pkg, world } = townView;
  if (!townPackageReady(pkg)) return;
  const holds = (id) => { const box = $(id); return !!(box && box.querySelector('.indoor-svg')); };
  if (holds('selPlaceBody')) renderSelectedPlaceInspector(pkg, world);
  if (holds('floorGallery')) renderFloorplanGallery(pkg, world);
}

if (typeof MutationObserver === 'function') {
  new MutationObserver(redrawFloorplansForTheme).observe(document.documentElement, { attributeFilter: ['data-theme'] });
}

window.ambientTemplateActive = ambientTemplateActive;
window.npcLiveStatus = npcLiveStatus;
window.renderFloorplanGallery = renderFloorplanGallery;
window.renderSelectedPlaceInspector = renderSelectedPlaceInspector;
