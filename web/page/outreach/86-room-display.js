// ---- the room display on the world map page: what stands on the companion's shelf (no
// furniture), what lies open on the desk, the wall photos, the workbench corner, the shared
// palettes and the keepsakes, then the day's footprints through the day story; and the shelf bar
// on the home page. Read from /api/v07/room-display (4 s throttle unless forced) by the classic
// home cards, the map page's refreshes, the refresh button and every action that changes the room.
// Every text from the reply goes through esc or textContent. ----

// When the room display was last read, for the 4 s throttle.
let v07LastRoomAt = 0;

const ROOM_DISPLAY_ROUTE = '/api/v07/room-display';
const ROOM_DISPLAY_THROTTLE_MS = 4000;
const ROOM_EMPTY_SHELF = '置物架上暂时空着；去商店买点小物件或拍张明信片，就会摆在这里。';
const ROOM_EMPTY_DESK = '书桌上整洁安静，可前往「相册与共读」放上一本共读读物。';
// The drawers the refresh button reloads with the room.
const ROOM_REFRESH_DRAWERS = ['loadV07DeskPresence', 'loadV07WindowKeepsakes', 'loadV07WorkbenchCurio',
  'loadV07HomeHearth', 'loadV07SomaticComfort', 'loadV07WardrobePocket'];

// A list of the reply, also when it comes as an object with an `items` list.
function roomList(value) {
  if (Array.isArray(value)) return value;
  return isRecord(value) && Array.isArray(value.items) ? value.items : [];
}

function roomChipHTML(label, badge, attrs) {
  const tag = attrs ? 'button' : 'span';
  return '<' + tag + ' class="room-chip"' + (attrs ? ' type="button" ' + attrs : '') + '>' + esc(label) +
    '<span class="room-chip-badge">' + esc(badge) + '</span></' + tag + '>';
}

function shelfItemName(item) {
  return codeWord(firstText(item, ['item_id', 'object_id']), null, { label: firstText(item, ['name', 'label']), fallback: '随身小物' });
}

function shelfItemBadge(item, roomBadge) {
  if (item.source === 'room') return roomBadge;
  const qty = Number(item.qty);
  return Number.isFinite(qty) && qty > 1 ? 'x' + qty : '随身';
}

function renderRoomShelf(shelf, photos, keepsakes) {
  const host = $('v07ShelfItems');
  const chips = shelf.slice(0, 12).map((item) => roomChipHTML(shelfItemName(item), shelfItemBadge(item, '摆在房里')))
    .concat(keepsakes.slice(0, 4).map((k) => roomChipHTML(
      '信物 · ' + ([...(firstText(k, ['title', 'label', 'name']))].slice(0, 14).join('') || '窗边信物'), '珍藏',
      'data-room-jump="workbench"')))
    .concat(photos.slice(0, 3).map((p) => roomChipHTML(
      '相框 · ' + ([...(firstText(p, ['title', 'caption']))].slice(0, 14).join('') || '墙上留影'), '照片墙',
      'data-room-jump="album"')));
  host.innerHTML = chips.length ? chips.join('') : '<div class="room-shelf-empty">' + esc(ROOM_EMPTY_SHELF) + '</div>';
}

function renderHomeShelfBar(shelf, photos) {
  const bar = $('homeRoomShelfBar');
  if (!bar) return;
  if (!shelf.length && !photos.length) {
    bar.hidden = true;
    bar.innerHTML = '';
    return;
  }
  bar.innerHTML = '<span class="strip-kicker">屋里陈设</span>' +
    shelf.slice(0, 8).map((item) => roomChipHTML(shelfItemName(item), shelfItemBadge(item, '房里'),
      'data-room-jump="curio"')).join('') +
    photos.slice(0, 2).map((p) => roomChipHTML(
      [...(firstText(p, ['title', 'caption']) || '墙上留影')].slice(0, 12).join(''), '照片墙',
      'data-room-jump="album"')).join('');
  bar.hidden = false;
}

// A title without the book marks at its ends.
function bareBookTitle(title) {
  return trimmedText(title).replace(/^[《「『]+|[》」』]+$/g, '').trim();
}

function firstPresent(record, keys, fallback) {
  for (const key of keys) {
    if (record[key] !== undefined && record[key] !== null && record[key] !== '') return record[key];
  }
  return fallback;
}

function renderRoomDesk(reply) {
  const desk = isRecord(reply.desk_reading) ? reply.desk_reading : {};
  const lines = [];
  const title = desk.available ? bareBookTitle(desk.title) : '';
  if (title) {
    const page = firstPresent(desk, ['bookmark_page', 'page'], 1);
    const pages = firstPresent(desk, ['pages'], 1);
    const notes = firstPresent(desk, ['annotation_count'], 0);
    lines.push('<div class="room-desk-line">' + esc('书桌正摊开《' + title + '》· 读到第 ' + page + ' / ' + pages +
      ' 页（共 ' + notes + ' 条批注）') + '</div>');
    const latest = isRecord(desk.latest_annotation) ? firstText(desk.latest_annotation, ['body', 'note']) : '';
    if (!isRecord(reply.desk_presence) && latest) {
      lines.push('<div class="room-desk-line">' + esc('最新页边批注：「' + [...latest].slice(0, 56).join('') + '」') + '</div>');
    }
  }
  const project = isRecord(desk.active_project) ? desk.active_project : null;
  const projectTitle = project ? trimmedText(project.title) : '';
  if (projectTitle) {
    lines.push('<div class="room-desk-line">' + esc('手头正在写的文稿：《' + projectTitle + '》') +
      '<span class="room-desk-tag">' + esc('v' + firstPresent(project, ['version_number'], 1)) + '</span></div>');
  }
  $('v07DeskReading').innerHTML = lines.length ? lines.join('') : '<div class="room-desk-line">' + esc(ROOM_EMPTY_DESK) + '</div>';
}

// A non-negative whole number, or the sum of an object's non-negative whole numbers.
function workbenchCountsTotal(counts) {
  const whole = (n) => (Number.isInteger(n) && n >= 0 ? n : 0);
  if (typeof counts === 'number') return whole(counts);
  if (!isRecord(counts)) return 0;
  return Object.values(counts).reduce((sum, n) => sum + whole(n), 0);
}

function workbenchRowHTML(bench) {
  if (!isRecord(bench)) return '';
  const items = Array.isArray(bench.items) ? bench.items : [];
  let count = Number.isFinite(bench.reference_count) ? bench.reference_count
    : Number.isFinite(bench.count) ? bench.count : items.length || workbenchCountsTotal(bench.counts);
  const summary = firstText(bench, ['summary', 'active_title']) || (isRecord(items[0]) ? firstText(items[0], ['title', 'label']) : '');
  const materialsOnly = !(count > 0) && !summary && bench.has_materials === true;
  if (!(count > 0) && !summary && !materialsOnly) return '';
  return '<div class="room-extra-row"><b>工作台一角</b>' +
    (count > 0 ? '<span>' + esc('留着 ' + count + ' 份材料') + '</span>' : '') +
    (summary ? '<span>' + esc(summary) + '</span>' : '') +
    '<button class="btn ghost" type="button" data-room-jump="workbench">查看工作台 →</button></div>';
}

// Colour chips: only "#" and six hex digits, upper-cased.
function paletteColours(palette) {
  const raw = [palette.dominant_hex, palette.swatches, palette.colors].find((v) => Array.isArray(v) && v.length) || [];
  return raw.map((c) => (typeof c === 'string' ? c : isRecord(c) ? (c.hex || c.color) : ''))
    .filter((c) => typeof c === 'string' && /^#[0-9a-fA-F]{6}$/.test(c.trim()))
    .map((c) => c.trim().toUpperCase()).slice(0, 5);
}

function paletteRowHTML(palettes) {
  if (!palettes.length) return '';
  return '<div class="room-extra-row"><b>双人试色板与墙面色卡</b><span>' + esc(palettes.length + ' 组') + '</span>' +
    palettes.slice(0, 3).map((p) => '<span class="room-palette">' + esc(firstText(p, ['title', 'label']) || '相册提取色卡') +
      paletteColours(p).map((hex) => ' <i class="room-swatch" title="' + esc(hex) + '" style="background:' + hex + '"></i>').join('') +
      '</span>').join('') +
    '<button class="btn ghost" type="button" data-room-jump="crossmodal">打开试色窗 →</button></div>';
}

function keepsakeRowHTML(keepsakes) {
  if (!keepsakes.length) return '';
  const titles = keepsakes.slice(0, 4).map((k) => firstText(k, ['title', 'label', 'name'])).filter(Boolean);
  return '<div class="room-extra-row"><b>窗台与随身纪念信物</b><span>' + esc(keepsakes.length + ' 件') + '</span>' +
    '<span>' + esc(titles.join(' · ')) + '</span>' +
    '<button class="btn ghost" type="button" data-room-jump="habits">查看详情 →</button></div>';
}

function renderRoomExtras(reply, palettes, keepsakes) {
  const wrap = $('v07RoomExtraWrap');
  const rows = workbenchRowHTML(reply.workbench) + paletteRowHTML(palettes) + keepsakeRowHTML(keepsakes);
  wrap.innerHTML = rows;
  wrap.hidden = !rows;
}

async function loadV07RoomDisplay(force) {
  if (!$('v07ShelfItems')) return;
  const now = Date.now();
  if (!force && now - v07LastRoomAt < ROOM_DISPLAY_THROTTLE_MS) return;
  v07LastRoomAt = now;
  const reply = await jget(ROOM_DISPLAY_ROUTE).catch(() => null);
  if (!isRecord(reply) || !reply.ok) return;
  const shelf = roomList(reply.shelf_items).filter(isRecord);
  const photos = roomList(reply.wall_photos).filter(isRecord);
  const keepsakes = roomList(reply.keepsakes).filter(isRecord);
  const palettes = roomList(reply.shared_palettes).filter(isRecord);
  renderRoomShelf(shelf, photos, keepsakes);
  renderHomeShelfBar(shelf, photos);
  renderRoomDesk(reply);
  renderRoomExtras(reply, palettes, keepsakes);
  await awaitPage('loadV07DayStory', true, Array.isArray(reply.day_footprints) ? reply.day_footprints : []);
}

function onRoomChipClick(e) {
  const chip = e.target.closest ? e.target.closest('[data-room-jump]') : null;
  if (!chip) return;
  const target = chip.getAttribute('data-room-jump');
  if (target === 'curio') return openHomeDrawer('homeCurioTrioDrawer', 'companion', 'loadV07WorkbenchCurio');
  callPage('jumpFromStoryTarget', target);
}

function bindRoomDisplay() {
  onClick('btnRefreshRoomDisplay', () => {
    loadV07RoomDisplay(true);
    for (const name of ROOM_REFRESH_DRAWERS) callPage(name, true);
  });
  for (const id of ['v07ShelfItems', 'v07RoomExtraWrap', 'homeRoomShelfBar']) {
    const host = $(id);
    if (host) host.addEventListener('click', onRoomChipClick);
  }
}

bindRoomDisplay();

// Offered to the page: the loader, and a reset of its throttle so that the next load reads afresh.
window.loadV07RoomDisplay = loadV07RoomDisplay;
window.resetRoomDisplayThrottle = () => {
  v07LastRoomAt = 0;
};
