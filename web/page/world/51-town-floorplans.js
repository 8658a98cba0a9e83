// ---- floorplans: the package's own (already sanitised by the server), or drawn on the spot;
// recoloured to the theme and decorated with the home's room zones and the companion's marker ----
// Drawn floorplans keep the colour conventions of package floorplans: the base is #fbfbf7 and is
// written before its x attribute, the zones are rects with a hex fill after x, the walls after the
// first line or g are #ffffff strokes, texts #555 and the entrance a #d43f3f stroke.

// key -> [label, marker point, zone rectangle, label anchor and alignment]
const HOME_ROOM_GEOMETRY = {
  bedroom: { at: [50, 22], zone: [0, 0, 100, 45], anchor: [94, 7, 'end'] },
  living: { at: [28, 72], zone: [0, 45, 55, 55], anchor: [6, 96, 'start'] },
  kitchen: { at: [77, 72], zone: [55, 45, 45, 55], anchor: [94, 96, 'end'] },
};

function homeRoomLabel(key) {
  const row = HOME_ROOMS.find(([room]) => room === key);
  return row ? row[1] : key;
}

const FLOOR_DEFAULT_LABELS = {
  cafe: ['手冲吧台', '靠窗木桌', '烘焙点心柜', '书报架'],
  bookstore: ['新书展台', '木制书架', '窗边阅览席', '收银小台'],
  general_store: ['日用货架', '木器陈列台', '杂货柜台', '季节小物角'],
  home_goods_store: ['家居陈列架', '陶器木桌', '结账柜台', '窗边样板角'],
  craft_shop: ['手作工作台', '纸艺陈列架', '材料木柜', '临窗展示台'],
  convenience: ['冷藏饮品柜', '热食柜台', '日用货架', '收银台'],
  onsen: ['暖帘玄关', '木造汤池', '榻榻米歇席', '茶水角落'],
  library: ['静读长桌', '分类书架', '借阅服务台', '靠窗单人座'],
  station: ['候车木椅', '时刻表牌', '检票口', '站前小卖角'],
  shrine: ['拜殿木阶', '手水舍', '绘马挂架', '石灯笼侧廊'],
  school: ['讲台黑板', '靠窗课桌', '图书角', '走廊窗台'],
};
const FLOOR_FALLBACK_LABELS = ['主陈设区', '接待柜台', '靠窗座席', '收纳木架'];

const FLOOR_SLOTS = [[10, 14, 34, 18], [56, 14, 34, 18], [10, 44, 34, 18], [56, 44, 34, 18], [10, 70, 28, 15], [62, 70, 28, 15]];

const HOME_FURNITURE = [
  { box: [8, 8, 28, 18], match: /床|bed/i, fallback: '单人木床' },
  { box: [58, 8, 28, 13], match: /桌|desk/i, fallback: '靠窗书桌' },
  { box: [9, 56, 26, 15], match: /沙发|茶几|sofa|table/i, fallback: '布艺沙发' },
  { box: [63, 55, 27, 14], match: /灶|水池|冰箱|kitchen|stove|fridge/i, fallback: '料理台与茶具' },
];

function cutChars(text, n) {
  return Array.from(String(text == null ? '' : text)).slice(0, n).join('');
}

function boxText(box, label, cls) {
  const [x, y, w, h] = box;
  return '<text class="' + cls + '" x="' + (x + w / 2) + '" y="' + (y + h / 2 + 1.6) + '" text-anchor="middle" font-size="4.2" fill="#555">'
    + esc(label) + '</text>';
}

function furnitureBox(box, label) {
  const [x, y, w, h] = box;
  return '<rect class="fp-furniture" x="' + x + '" y="' + y + '" width="' + w + '" height="' + h
    + '" rx="1.6" fill="none" stroke="#ffffff" stroke-width="0.8"/>' + boxText(box, label, 'fp-label');
}

// An object's readable name or label; '' when it has only codes (the caller says what it is).
function objectLabel(obj) {
  const named = [memberText(obj, 'name'), memberText(obj, 'label')].find((text) => text && !isBareCode(text));
  return named ? plainTitle(named) : '';
}

function drawnHomeFloorplan(pkg) {
  const objects = townObjectsAt(pkg, 'home', ['.', '/']);
  const furniture = HOME_FURNITURE.map(({ box, match, fallback }) => {
    const found = objects.find((obj) => match.test(memberText(obj, 'name')) || match.test(memberText(obj, 'object_id')));
    return furnitureBox(box, cutChars(found ? objectLabel(found) || fallback : fallback, 6));
  }).join('');
  return '<svg class="indoor-svg" viewBox="0 0 100 100" xmlns="http://www.w3.org/2000/svg">'
    + '<rect fill="#fbfbf7" x="0" y="0" width="100" height="100"/>'
    + '<rect x="0" y="0" width="100" height="45" fill="#e9efe4"/>'
    + '<rect x="0" y="45" width="55" height="55" fill="#f1ebdf"/>'
    + '<rect x="55" y="45" width="45" height="55" fill="#e4ecf1"/>'
    + '<line x1="0" y1="45" x2="20" y2="45" stroke="#ffffff" stroke-width="1.4"/>'
    + '<line x1="32" y1="45" x2="100" y2="45" stroke="#ffffff" stroke-width="1.4"/>'
    + '<line x1="55" y1="45" x2="55" y2="62" stroke="#ffffff" stroke-width="1.4"/>'
    + '<line x1="55" y1="76" x2="55" y2="100" stroke="#ffffff" stroke-width="1.4"/>'
    + '<line x1="22" y1="99" x2="36" y2="99" stroke="#d43f3f" stroke-width="1.8"/>'
    + '<g class="fp-furniture-set">' + furniture
    + '<text x="38" y="12" font-size="3.4" fill="#555">床头灯</text>'
    + '<text x="29" y="95" text-anchor="middle" font-size="3.4" fill="#555">玄关门</text></g>'
    + '</svg>';
}

function drawnBuildingFloorplan(pkg, location) {
  const id = townLocationId(location);
  const kind = memberText(location, 'kind').toLowerCase();
  const defaults = FLOOR_DEFAULT_LABELS[kind] || FLOOR_FALLBACK_LABELS;
  const labels = townObjectsAt(pkg, id, ['.', '/']).map(objectLabel).filter(Boolean).slice(0, 6);
  const padded = labels.length ? labels : defaults.slice();
  for (let i = 0; padded.length < 3; i++) padded.push(defaults[i % defaults.length]);
  const rooms = listOf(location.rooms).filter(isRecord);
  const roomName = (room) => memberText(room, 'name') || memberText(room, 'room_id');
  const upper = cutChars((rooms[0] && roomName(rooms[0])) || KIND_CN[kind] || '室内主厅', 8);
  const lower = cutChars((rooms[1] && roomName(rooms[1])) || '门厅与窗畔', 8);
  const furniture = padded.map((label, i) => furnitureBox(FLOOR_SLOTS[i], cutChars(label, 7))).join('');
  return '<svg class="indoor-svg" viewBox="0 0 100 100" xmlns="http://www.w3.org/2000/svg">'
    + '<rect fill="#fbfbf7" x="0" y="0" width="100" height="100"/>'
    + '<rect x="0" y="0" width="100" height="66" fill="#e9efe4"/>'
    + '<rect x="0" y="66" width="100" height="34" fill="#f1ebdf"/>'
    + '<line x1="0" y1="66" x2="40" y2="66" stroke="#ffffff" stroke-width="1.4"/>'
    + '<line x1="60" y1="66" x2="100" y2="66" stroke="#ffffff" stroke-width="1.4"/>'
    + '<line x1="41" y1="99" x2="59" y2="99" stroke="#d43f3f" stroke-width="1.8"/>'
    + '<g class="fp-furniture-set">'
    + '<text class="fp-caption" x="4" y="8" font-size="3.6" fill="#555">' + esc(upper) + '</text>'
    + '<text class="fp-caption" x="4" y="69.5" font-size="3.6" fill="#555">' + esc(lower) + '</text>'
    + furniture
    + '<text x="50" y="95" text-anchor="middle" font-size="3.4" fill="#555">入口门厅</text></g>'
    + '</svg>';
}

// The floorplan of a location: the package's, else a drawn one for a building, else ''.
function floorplanFor(pkg, location) {
  if (!isRecord(location)) return '';
  const own = packageFloorplan(pkg, location);
  if (own) return own;
  if (!isIndoorLocation(pkg, location)) return '';
  return townLocationId(location) === 'home' ? drawnHomeFloorplan(pkg) : drawnBuildingFloorplan(pkg, location);
}

function isHomeFloorplan(svg) {
  return String(svg).includes('床头灯');
}

// ---- recolouring ----

const SAFE_COLOUR = /^[#(),.%\w\s-]{1,64}$/;

function themeColour(style, token, fallback) {
  const value = style ? style.getPropertyValue(token).trim() : '';
  return value && SAFE_COLOUR.test(value) ? value : fallback;
}

// The theme's floorplan colours; a missing token keeps the drawn colour (zones: null).
function floorplanTheme() {
  const style = window.getComputedStyle ? getComputedStyle(document.documentElement) : null;
  const zone = (token) => themeColour(style, token, null);
  return {
    base: themeColour(style, '--fp-base', '#fbfbf7'),
    text: themeColour(style, '--fp-txt', '#555'),
    muted: themeColour(style, '--muted', '#8a8f98'),
    zones: [zone('--fp-zone-a'), zone('--fp-zone-b'), zone('--fp-zone-c')],
  };
}

// The colours floorplans are drawn in, as solidPaint gives them.
const FP_BASE = '#fbfbf7';
const FP_WALL = '#ffffff';
const FP_TEXT = '#555555';
const FP_ENTRANCE = '#d43f3f';
const NAMED_PAINTS = { white: '#ffffff', black: '#000000' };

function paintChannel(part) {
  const n = parseFloat(part);
  const value = part.endsWith('%') ? n * 2.55 : n;
  return /^[\d.]+%?$/.test(part) && Number.isFinite(value) && value >= 0 && value <= 255 ? Math.round(value) : NaN;
}

function paintOpaque(part) {
  return part.endsWith('%') ? parseFloat(part) === 100 : parseFloat(part) === 1;
}

// A paint value as "#rrggbb" when it is one opaque colour in any form a floorplan may write it
// (#rgb, #rgba, #rrggbb, #rrggbbaa, rgb() and rgba() in numbers or percentages, white, black);
// else ''.
function solidPaint(value) {
  const v = String(value).trim().toLowerCase();
  if (NAMED_PAINTS[v]) return NAMED_PAINTS[v];
  const hex = /^#([0-9a-f]{3,4}|[0-9a-f]{6}|[0-9a-f]{8})$/.exec(v);
  if (hex) {
    const digits = hex[1].length <= 4 ? [...hex[1]].map((c) => c + c).join('') : hex[1];
    return digits.length === 8 && !digits.endsWith('ff') ? '' : '#' + digits.slice(0, 6);
  }
  const fn = /^rgba?\(([^)]*)\)$/.exec(v);
  const parts = fn ? fn[1].trim().split(/\s*[,/]\s*|\s+/) : [];
  if (parts.length !== 3 && !(parts.length === 4 && paintOpaque(parts[3]))) return '';
  const channels = parts.slice(0, 3).map(paintChannel);
  return channels.every(Number.isFinite) ? '#' + channels.map((c) => c.toString(16).padStart(2, '0')).join('') : '';
}

// Rewrites the fill and stroke paints of one tag, in its attributes and in its style:
// paint(name, colour) gives the new value for a solid colour, or null to keep it. A value
// ending in "|opacity" also sets the paint's opacity.
function repaintTag(tag, paint) {
  const swap = (name, value, write) => {
    const next = paint(name.toLowerCase(), solidPaint(value));
    if (next == null) return null;
    const [colour, opacity] = String(next).split('|');
    return write(colour, opacity);
  };
  return tag.replace(/(\s)(fill|stroke)(\s*=\s*)(["'])([^"']*)\4/gi, (all, space, name, eq, quote, value) =>
    swap(name, value, (colour, opacity) => space + name + eq + quote + colour + quote
      + (opacity ? ' ' + name + '-opacity=' + quote + opacity + quote : '')) ?? all)
    .replace(/(\sstyle\s*=\s*)(["'])([^"']*)\2/gi, (all, head, quote, style) => head + quote
      + style.replace(/(^|;)(\s*)(fill|stroke)(\s*:\s*)([^;]*)/gi, (decl, sep, gap, name, colon, value) =>
        swap(name, value, (colour, opacity) => sep + gap + name + colon + colour + (opacity ? ';' + name + '-opacity:' + opacity : '')) ?? decl)
      + quote);
}

function repaintTags(text, pattern, paint) {
  return text.replace(pattern, (tag) => repaintTag(tag, paint));
}

// Whether a rect tag's fill is a solid colour written after its x attribute (a room zone).
function zoneRect(tag) {
  const m = /\sx\s*=[\s\S]*?\sfill\s*=\s*(["'])([^"']*)\1/i.exec(tag);
  return !!(m && solidPaint(m[2]));
}

// The zone colour goes to the rect's first fill.
function paintZone(tag, colour) {
  let painted = false;
  return repaintTag(tag, (name) => {
    if (name !== 'fill' || painted) return null;
    painted = true;
    return colour;
  });
}

// Recolours a floorplan drawn in the package colours to the theme's: before its first line or g,
// the base fill and the room zones (in turn the three zone colours); after it, the white walls,
// the #555 texts and the red entrance. Every spelling of those colours counts.
function recolourFloorplan(svg, theme) {
  const text = String(svg);
  const split = text.search(/<(line|g)[\s>/]/i);
  let head = split < 0 ? text : text.slice(0, split);
  let rest = split < 0 ? '' : text.slice(split);
  const TAG = /<[a-z][^>]*>/gi;
  head = repaintTags(head, TAG, (name, colour) => (name === 'fill' && colour === FP_BASE ? theme.base : null));
  let zoneIndex = 0;
  head = head.replace(/<rect\b[^>]*>/gi, (tag) => {
    if (!zoneRect(tag)) return tag;
    const colour = theme.zones[zoneIndex % 3];
    zoneIndex++;
    return colour ? paintZone(tag, colour) : tag;
  });
  rest = repaintTags(rest, TAG, (name, colour) => {
    if (name === 'stroke' && colour === FP_WALL) return theme.base;
    if (name === 'fill' && colour === FP_TEXT) return theme.text;
    if (name === 'stroke' && colour === FP_ENTRANCE) return theme.muted + '|0.55';
    return null;
  });
  return head + rest;
}

// ---- decoration ----

function markerPoint(worldData) {
  const areaId = currentAreaId(worldData).toLowerCase();
  let point = [50, 52];
  for (const key of Object.keys(HOME_ROOM_GEOMETRY)) {
    if (areaId.includes(key)) { point = HOME_ROOM_GEOMETRY[key].at; break; }
  }
  const name = currentAreaName(worldData);
  if (name.includes('卧')) point = HOME_ROOM_GEOMETRY.bedroom.at;
  else if (name.includes('客')) point = HOME_ROOM_GEOMETRY.living.at;
  else if (name.includes('厨')) point = HOME_ROOM_GEOMETRY.kitchen.at;
  return point;
}

function homeRoomZones() {
  return Object.entries(HOME_ROOM_GEOMETRY).map(([key, geo]) => {
    const label = homeRoomLabel(key);
    const [x, y, w, h] = geo.zone;
    const [ax, ay, align] = geo.anchor;
    return '<g class="fp-room" data-home-room="' + key + '"><title>点击走去「' + esc(label) + '」</title>'
      + '<rect class="fp-room-hit" x="' + x + '" y="' + y + '" width="' + w + '" height="' + h + '" fill="transparent"/>'
      + '<text class="fp-room-label" x="' + ax + '" y="' + ay + '" text-anchor="' + align + '" font-size="4">' + esc(label) + '</text></g>';
  }).join('');
}

// The location's floorplan recoloured, with the home's room zones and, when the companion is in
// this building, the pulsing marker; '' for a place without one.
function decoratedFloorplan(pkg, location, worldData) {
  const svg = floorplanFor(pkg, location);
  if (!svg) return '';
  let extra = '';
  if (isHomeFloorplan(svg)) extra += homeRoomZones();
  if (companionAt(townLocationId(location), currentTownPlace(worldData))) {
    const [x, y] = markerPoint(worldData);
    extra += '<g class="fp-here"><circle class="fp-here-pulse" cx="' + x + '" cy="' + y + '" r="5"/>'
      + '<circle class="fp-here-dot" cx="' + x + '" cy="' + y + '" r="2.6"/></g>';
  }
  const painted = recolourFloorplan(svg, floorplanTheme());
  const close = painted.toLowerCase().lastIndexOf('</svg>');
  return close < 0 ? painted : painted.slice(0, close) + extra + painted.slice(close);
}

// The floorplans as the town map's tests read them.
window.floorplanFor = floorplanFor;
window.decoratedFloorplan = decoratedFloorplan;
window.recolourFloorplan = recolourFloorplan;
