// ---- the street map: terrain by the world's theme, roads with the companion's route, place
// nodes and their label pills; drawn full on the world page or small on the home card ----
// Colours come from the theme's --map-* tokens through the classes of 50-town.css.

const MAP_WIDTH = 1000;
const MINI_LABEL_IDS = new Set(['station', 'cafe', 'lighthouse', 'shrine', 'library']);
// The map is drawn a few hundred pixels wide, so its texts are sized for the screen: labels at
// least this many pixels, whatever the width the map is drawn at.
const MAP_TEXT_MIN_PX = 12;
// The map column's width at the default window size, for a map drawn while it is hidden.
const MAP_DRAWN_WIDTH_GUESS = 455;

// The page's last drawn bundle and world view, for the clicks on what they drew.
let townView = { pkg: null, world: {} };
// The width the world page's map was last drawn for, and the observer that redraws it.
let townMapDrawnWidth = 0;
let townMapResizes = null;

function mapPoint(location) {
  const map = isRecord(location.map) ? location.map : {};
  const x = Number(map.x);
  const y = Number(map.y);
  return [Number.isFinite(x) && map.x !== null && map.x !== '' ? x : 500, Number.isFinite(y) && map.y !== null && map.y !== '' ? y : 340];
}

function terrainKind(pkg) {
  const world = pkgMember(pkg, 'world');
  const raw = (memberText(world, 'theme') || memberText(world, 'preset') || memberText(world, 'template') || 'coastal_town').toLowerCase();
  if (raw === 'mountain_town' || raw.includes('mountain')) return 'mountain';
  if (raw === 'rural_farming' || raw.includes('rural') || raw.includes('farm')) return 'rural';
  if (raw === 'coastal_town' || raw.includes('coast')) return 'coastal';
  return raw === 'procedural' ? 'procedural' : 'other';
}

function terrainCaptions(kind, name) {
  switch (kind) {
    case 'mountain': return [name + ' · 温泉溪谷', '北侧山岭 · 云雾林道'];
    case 'rural': return [name + ' · 田畴水渠', '北侧缓坡 · 防风林'];
    case 'coastal': return [name + (name.endsWith('湾') ? '' : '湾') + ' · 海滨岸线', '北侧山坡 · 高台'];
    default: return [name + ' · ' + (kind === 'procedural' ? '全随机专属小镇' : '河岸绿道'), '北侧街区 · 缓坡'];
  }
}

function terrainSvg(kind, height, suffix) {
  const grad = 'mapGrad-' + suffix;
  const stops = (token) => '<stop offset="0" style="stop-color:var(' + token + ');stop-opacity:.35"/>'
    + '<stop offset="1" style="stop-color:var(' + token + ');stop-opacity:.9"/>';
  const hill = '<ellipse class="map-hill" cx="500" cy="-40" rx="560" ry="150"/>';
  switch (kind) {
    case 'mountain':
      return '<defs><linearGradient id="' + grad + '" x1="0" y1="0" x2="0" y2="1">' + stops('--map-hill') + '</linearGradient></defs>'
        + '<path fill="url(#' + grad + ')" d="M0 0H1000V150Q750 210 500 150T0 170Z"/>'
        + '<path class="map-hill" opacity=".5" d="M0 0H1000V80Q700 130 420 90T0 110Z"/>'
        + '<path class="map-stream" d="M80 ' + height + 'C220 480 180 360 360 300S640 180 760 60"/>';
    case 'rural':
      return hill + [[70, 420, 220, 130], [320, 460, 200, 120], [620, 430, 240, 140], [120, 170, 200, 110]]
        .map(([x, y, w, h]) => '<rect class="map-field" x="' + x + '" y="' + y + '" width="' + w + '" height="' + h + '" rx="10"/>').join('')
        + '<path class="map-stream" d="M0 400H1000"/>';
    case 'coastal':
      return '<defs><linearGradient id="' + grad + '" x1="0" y1="0" x2="0" y2="1">' + stops('--map-sea') + '</linearGradient></defs>'
        + hill + '<path fill="url(#' + grad + ')" d="M0 ' + (height - 110) + 'Q250 ' + (height - 140) + ' 500 ' + (height - 105)
        + 'T1000 ' + (height - 120) + 'V' + height + 'H0Z"/>';
    default:
      return hill + '<rect class="map-zone" x="0" y="' + (height - 120) + '" width="1000" height="70"/>';
  }
}

// The edges on the route to the selected place, as "a|b" keys in both directions.
function routeEdges(worldData, current, selected) {
  const keys = new Set();
  const dest = selected && selected !== current ? destinationFor(worldData, selected) : null;
  const route = dest && Array.isArray(dest.route) ? dest.route.map(trimmedText).filter(Boolean) : [];
  if (!route.length) return keys;
  const path = route[0] === current ? route : [current, ...route];
  for (let i = 0; i + 1 < path.length; i++) {
    keys.add(path[i] + '|' + path[i + 1]);
    keys.add(path[i + 1] + '|' + path[i]);
  }
  return keys;
}

function placeOpen(worldData, id) {
  const live = destinationFor(worldData, id);
  if (!live || !isRecord(live.availability)) return true;
  const status = memberText(live.availability, 'status');
  return !status || status.toUpperCase() === 'OPEN';
}

function boxesOverlap(a, b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// How much the map's texts are enlarged, drawn into `el`: enough for a 12-unit label to reach
// MAP_TEXT_MIN_PX on screen, never less than the map's own size.
function townMapTextScale(el) {
  const width = el && el.clientWidth > 0 ? el.clientWidth : MAP_DRAWN_WIDTH_GUESS;
  return Math.max(1, (MAP_TEXT_MIN_PX * MAP_WIDTH) / (12 * width));
}

// Label box candidates around a node, in the order they are tried (centre points); a pill of
// height 18 sits 21 below or above its node, and 40 further out.
function labelCandidates(x, y, w, h) {
  const side = 14 + w / 2;
  const diag = 10 + w / 2;
  const near = 12 + h / 2;
  const tilt = 10 + h / 2;
  const far = near + h + 1;
  const low = (h * 2) / 3;
  return [[x, y + near], [x, y - near], [x + side, y], [x - side, y], [x + diag, y + tilt], [x - diag, y - tilt],
    [x + diag, y - tilt], [x - diag, y + tilt], [x, y + far], [x, y - far], [x - side, y + low], [x + side, y + low]];
}

function placeLabel(x, y, w, h, height, reserved) {
  const boxes = labelCandidates(x, y, w, h).map(([cx, cy]) => ({ x: cx - w / 2, y: cy - h / 2, w, h }));
  const fits = (box) => {
    const m = { x: box.x - 2, y: box.y - 2, w: box.w + 4, h: box.h + 4 };
    return m.x >= 4 && m.x + m.w <= MAP_WIDTH - 4 && m.y >= 6 && m.y + m.h <= height - 6 && !reserved.some((r) => boxesOverlap(m, r));
  };
  const chosen = boxes.find(fits) || boxes[0];
  reserved.push(chosen);
  return chosen;
}

function orderedNodes(nodes, current, selected) {
  const rank = (node) => (node.here && node.id === current ? 0 : node.selected ? 1 : 2);
  return nodes.slice().sort((a, b) => rank(a) - rank(b));
}

// The map as SVG markup; opts.mini for the home card's small map, opts.textScale to enlarge its
// texts (townMapTextScale of the element it is drawn into).
function townMapSvg(pkg, worldData, opts) {
  const mini = !!(opts && opts.mini);
  const scale = opts && Number.isFinite(opts.textScale) && opts.textScale > 1 ? opts.textScale : 1;
  const size = (units) => Math.round(units * scale * 10) / 10;
  const locations = townLocations(pkg).filter((loc) => townLocationId(loc));
  if (!locations.length) return '<div class="map-placeholder">暂无街区拓扑数据</div>';
  const height = mini ? 650 : 660;
  const current = currentTownPlace(worldData);
  const selected = mini ? '' : selectedTownPlace(pkg, worldData);
  const onRoute = routeEdges(worldData, current, selectedTownPlace(pkg, worldData));
  const worldName = townWorldName(pkg, '当前街区');
  const points = new Map(locations.map((loc) => [townLocationId(loc), mapPoint(loc)]));
  const kind = terrainKind(pkg);
  let svg = '<svg class="town-map' + (mini ? ' mini' : '') + '" viewBox="0 0 ' + MAP_WIDTH + ' ' + height
    + '" role="img" aria-label="' + esc(worldName + '街区地图') + '" xmlns="http://www.w3.org/2000/svg">'
    + '<rect class="map-bg" x="0" y="0" width="' + MAP_WIDTH + '" height="' + height + '"/>'
    + terrainSvg(kind, height, mini ? 'mini' : 'full');
  if (!mini) {
    const [south, north] = terrainCaptions(kind, townWorldName(pkg, '当前街区'));
    const caption = size(12.5);
    svg += '<text class="map-caption" x="24" y="' + (height - 18) + '" font-size="' + caption + '">' + esc(south) + '</text>'
      + '<text class="map-caption" x="24" y="' + Math.max(30, size(30)) + '" font-size="' + caption + '">' + esc(north) + '</text>';
  }
  for (const edge of townEdges(pkg)) {
    const from = memberText(edge, 'from');
    const to = memberText(edge, 'to');
    if (!points.has(from) || !points.has(to)) continue;
    const [x1, y1] = points.get(from);
    const [x2, y2] = points.get(to);
    const routed = onRoute.has(from + '|' + to);
    svg += '<line class="map-road' + (routed ? ' on-route' : '') + '" x1="' + x1 + '" y1="' + y1 + '" x2="' + x2 + '" y2="' + y2
      + '" stroke-width="' + (routed ? 4 : mini ? 2.2 : 2.6) + '"/>';
    const walk = Number(edge.walk_seconds);
    if (routed && !mini && edge.walk_seconds != null && Number.isFinite(walk)) {
      svg += '<text class="map-walk" x="' + (x1 + x2) / 2 + '" y="' + ((y1 + y2) / 2 - 5) + '" text-anchor="middle" font-size="' + size(12) + '">'
        + Math.max(1, Math.round(walk / 60)) + '分</text>';
    }
  }
  const nodes = locations.map((loc) => {
    const id = townLocationId(loc);
    const [x, y] = points.get(id);
    return { id, x, y, name: memberText(loc, 'name') || id, here: companionAt(id, current), selected: !mini && id === selected };
  });
  const reserved = nodes.map((n) => ({ x: n.x - 10, y: n.y - 10, w: 20, h: 20 }));
  let nodeSvg = '';
  for (const node of orderedNodes(nodes, current, selected)) {
    const r = node.here ? (mini ? 9 : 10.5) : node.selected ? 9.5 : mini ? 6.5 : 7.5;
    const fill = node.here ? 'here' : placeOpen(worldData, node.id) ? 'open' : 'closed';
    let g = '<g class="map-node ' + fill + (node.selected ? ' selected' : '') + '" data-place-id="' + esc(node.id) + '"><title>'
      + esc(node.name) + '</title>';
    if (node.here) g += '<circle class="map-pulse" cx="' + node.x + '" cy="' + node.y + '" r="' + (r + 6) + '"/>';
    if (node.selected) g += '<circle class="map-sel-ring" cx="' + node.x + '" cy="' + node.y + '" r="' + (r + 4) + '"/>';
    g += '<circle class="map-dot" cx="' + node.x + '" cy="' + node.y + '" r="' + r + '"/>';
    const labelled = !mini || node.id === current || node.here || MINI_LABEL_IDS.has(node.id);
    if (labelled) {
      const w = size(Array.from(node.name).length * (mini ? 13.5 : 12.6) + 14);
      const h = size(18);
      const box = placeLabel(node.x, node.y, w, h, height, reserved);
      g += '<g class="map-label' + (node.here ? ' here' : '') + (node.selected ? ' selected' : '') + '"><rect x="' + box.x + '" y="' + box.y
        + '" width="' + w + '" height="' + h + '" rx="' + h / 2 + '"/><text x="' + (box.x + w / 2) + '" y="' + (box.y + size(13))
        + '" text-anchor="middle" font-size="' + size(mini ? 13 : 12) + '">' + esc(node.name) + '</text></g>';
    }
    nodeSvg += g + '</g>';
  }
  return svg + nodeSvg + '</svg>';
}

// The selected place: the page's selection, else the current place, else the first location, else home.
function selectedTownPlace(pkg, worldData) {
  if (pageView.selectedPlaceId) return pageView.selectedPlaceId;
  const current = currentTownPlace(worldData);
  if (townLocation(pkg, current) || isRecord(worldData) && isRecord(worldData.location)) return current;
  const first = townLocations(pkg)[0];
  return (first && townLocationId(first)) || 'home';
}

function townPackageReady(pkg) {
  return isRecord(pkg) && pkg.ok === true;
}

function townMapEmptyState() {
  return '<div class="map-empty"><p>当前街区地图包暂未载入或未找到世界地图文件。</p>'
    + '<button id="btnRetryTownMap" class="btn" type="button">重新加载街区地图</button></div>';
}

function setMapTabCounts(pkg) {
  const tabs = $('mapModeTabs');
  if (!tabs) return;
  const town = tabs.querySelector('[data-map-mode="town"]');
  const indoor = tabs.querySelector('[data-map-mode="indoor"]');
  if (town) setText(town, '街区总图 (' + townLocations(pkg).length + '处)');
  if (indoor) setText(indoor, '建筑平面图 (' + townIndoorBuildings(pkg).length + '栋)');
}

function renderAndBindTownMap(pkg, worldData) {
  const world = isRecord(worldData) ? worldData : {};
  townView = { pkg, world };
  const wrap = $('worldSvgWrap');
  if (!wrap) return;
  if (!townPackageReady(pkg)) {
    setHTML(wrap, townMapEmptyState());
    return;
  }
  setMapTabCounts(pkg);
  watchTownMapWidth(wrap);
  townMapDrawnWidth = wrap.clientWidth || MAP_DRAWN_WIDTH_GUESS;
  const svg = townMapSvg(pkg, world, { mini: false, textScale: townMapTextScale(wrap) });
  // a press on a place ends in its click before the map is drawn anew
  drawUnlessPressed(wrap, () => setHTML(wrap, svg));
}

// A map whose drawn width changes much (the window resized, the page shown after a draw while
// hidden) is drawn again, so its texts keep their size on screen.
function watchTownMapWidth(wrap) {
  if (townMapResizes || typeof ResizeObserver !== 'function') return;
  townMapResizes = new ResizeObserver(() => {
    const width = wrap.clientWidth;
    if (!width || Math.abs(width - townMapDrawnWidth) <= townMapDrawnWidth * 0.08) return;
    if (townPackageReady(townView.pkg) && wrap.querySelector('svg.town-map')) renderAndBindTownMap(townView.pkg, townView.world);
  });
  townMapResizes.observe(wrap);
}

async function retryTownMap(button) {
  button.disabled = true;
  button.textContent = '正在重试…';
  const pkg = await ensureWorldPackage(true);
  await awaitPage('loadV05Overview', true);
  renderAndBindTownMap(pkg || cachedWorldPkg, cachedWorldData());
  if (townPackageReady(pkg || cachedWorldPkg)) {
    renderSelectedPlaceInspector(pkg || cachedWorldPkg, cachedWorldData());
    renderFloorplanGallery(pkg || cachedWorldPkg, cachedWorldData());
  } else if (button.isConnected) {
    button.disabled = false;
    button.textContent = '重新加载街区地图';
  }
}

// Selects a place and redraws the map, the gallery and the inspector.
function selectTownPlace(placeId) {
  const id = trimmedText(placeId);
  if (!id) return;
  const changed = id !== pageView.selectedPlaceId;
  pageView.selectedPlaceId = id;
  const pkg = townView.pkg || cachedPackage();
  const world = Object.keys(townView.world).length ? townView.world : cachedWorldData();
  const loc = townLocation(pkg, id);
  if (loc && isIndoorLocation(pkg, loc)) pageView.selectedFloorId = id;
  renderAndBindTownMap(pkg, world);
  renderSelectedPlaceInspector(pkg, world, changed);
  renderFloorplanGallery(pkg, world);
}

function onTownMapClick(e) {
  const target = e.target && e.target.closest ? e.target : e.target && e.target.parentElement;
  if (!target) return;
  const node = target.closest('#worldSvgWrap .map-node[data-place-id]');
  if (node) { selectTownPlace(node.getAttribute('data-place-id')); return; }
  const retry = target.closest('#btnRetryTownMap');
  if (retry && !retry.disabled) retryTownMap(retry);
}

document.addEventListener('click', onTownMapClick);

window.renderAndBindTownMap = renderAndBindTownMap;
window.selectTownPlace = selectTownPlace;
window.townMapSvg = townMapSvg;
