// ---- the room: objects at the companion's place and the indoor controls (#wRoomVerbBox) ----
// Every button carries its world action as data attributes and runs it through the town's
// action function (doWorldAction), which posts it and shows its outcome.

const LIGHT_BAND_CN = { bright: '明亮', moderate: '柔和', dim: '微暗', dark: '幽暗' };
const ORIENTATION_CN = { north: '北', east: '东', south: '南', west: '西' };
const ORIENTATION_SHORT = { n: 'north', e: 'east', s: 'south', w: 'west' };

// A facing as the page says it: north/east/south/west or their one-letter forms, in Chinese.
function orientationCN(value) {
  const key = String(value || '').toLowerCase();
  return ORIENTATION_CN[ORIENTATION_SHORT[key] || key] || codeWord(value, null, { fallback: '某个方向' });
}
const OBJECT_PREFIX_CN = [
  ['rice_ball', '三角饭团'], ['water_bottle', '瓶装饮用水'], ['coffee', '手冲咖啡'], ['tea', '瓶装绿茶'], ['bread', '烘焙面包'],
  ['snack', '小点心'], ['bento', '海苔便当'], ['book', '随手读物'], ['towel', '干净毛巾'], ['umbrella', '长柄雨伞'],
];
const HAND_SLOTS = [['left_hand', '左手'], ['right_hand', '右手']];

// The display name of a world object or of an object id: its readable name or label, else the
// word of its id's prefix, else "日常小物" (never the id itself).
function objectDisplayName(obj) {
  const record = isRecord(obj) ? obj : {};
  const given = plainText(record.name) || plainText(record.label);
  if (given) return given;
  const code = trimmedText(record.object_id) || trimmedText(record.id) || (isRecord(obj) ? '' : trimmedText(obj));
  const lower = code.toLowerCase();
  for (const [prefix, name] of OBJECT_PREFIX_CN) {
    if (lower.startsWith(prefix)) return name;
  }
  return '日常小物';
}

function objectIdOf(obj) {
  return isRecord(obj) ? trimmedText(obj.object_id) || trimmedText(obj.id) || trimmedText(obj.item_instance_id) : trimmedText(obj);
}

// What each hand holds: { left_hand: object|null, right_hand: object|null }.
function heldObjects(world) {
  const body = worldBody(world);
  const hands = body.hands != null ? body.hands : world.hands;
  const held = { left_hand: null, right_hand: null };
  if (isRecord(hands)) {
    for (const [slot] of HAND_SLOTS) {
      const value = hands[slot] != null ? hands[slot] : hands[slot.replace('_hand', '')];
      if (value != null && value !== '' && objectIdOf(value)) held[slot] = value;
    }
    return held;
  }
  const free = HAND_SLOTS.map(([slot]) => slot);
  for (const entry of listOf(hands)) {
    if (entry == null || !objectIdOf(entry)) continue;
    const wanted = isRecord(entry) ? trimmedText(entry.slot_id) || trimmedText(entry.slot) : '';
    const slot = free.includes(wanted) ? wanted : free[0];
    if (!slot) break;
    held[slot] = entry;
    free.splice(free.indexOf(slot), 1);
  }
  return held;
}

function worldObjects(world) {
  const objects = world.objects;
  if (Array.isArray(objects)) return objects.filter(isRecord);
  const record = recordOf(objects);
  return [...listOf(record.here), ...listOf(record.items)].filter(isRecord);
}

function isPortable(obj) {
  return obj.portable === true || trimmedText(obj.kind).toLowerCase() === 'portable';
}

function isFixture(obj) {
  const kind = trimmedText(obj.kind).toLowerCase();
  return (obj.fixture === true || kind === 'fixture') && obj.furniture !== true && kind !== 'furniture';
}

function actionButton(label, action, params, actionLabel, extra) {
  return '<button class="btn' + (extra ? ' ' + extra : '') + '" type="button" data-world-action="' + esc(action)
    + '" data-world-params="' + esc(JSON.stringify(params || {})) + '" data-world-label="' + esc(actionLabel || '') + '">'
    + esc(label) + '</button>';
}

function verbRow(title, sub, buttons) {
  return '<div class="wr-row"><div class="wr-text"><b>' + esc(title) + '</b>' + (sub ? '<span class="muted">' + esc(sub) + '</span>' : '')
    + '</div><div class="wr-buttons">' + buttons + '</div></div>';
}

function isResting(world) {
  return trimmedText(recordOf(worldBody(world).recovery).state) === 'active';
}

// ---- room objects (the world page's list) ----

function renderRoomObjects(world) {
  const objects = worldObjects(world);
  const rows = [];
  for (const obj of objects.filter(isPortable)) rows.push(verbRow(objectDisplayName(obj), '随手可取', ''));
  for (const obj of objects.filter(isFixture)) rows.push(verbRow(objectDisplayName(obj), '固定设施', ''));
  const pose = worldPose(world);
  if (isResting(world)) {
    rows.push(verbRow('正在安静休息恢复精力', '', actionButton('结束休息', 'REST', { mode: 'rest', state: 'stop' })));
  } else if (pose === 'seated' || pose === 'lying') {
    rows.push(verbRow('当前姿态适合小憩片刻', '', actionButton('开始小憩', 'REST', { mode: 'rest', state: 'start' })));
  }
  setHTML('wRoomObjects', rows.join(''));
}

// ---- indoor controls ----

function roomLight(world) {
  return recordOf(recordOf(world.local_environment).light);
}

function roomHereSub(world) {
  const light = roomLight(world);
  const band = trimmedText(light.band || light.level).toLowerCase();
  const orientation = trimmedText(worldBody(world).orientation) || trimmedText(world.orientation);
  const held = heldObjects(world);
  const hands = HAND_SLOTS.filter(([slot]) => held[slot]).map(([slot, label]) => label + '：' + objectDisplayName(held[slot]));
  return '光线' + (LIGHT_BAND_CN[band] || '自然') + ' · 朝' + (orientationCN(orientation) || '—')
    + ' · ' + (hands.length ? hands.join(' · ') : '双手空闲');
}

function candidatesOf(world, verb) {
  const v = worldVerb(world, verb);
  return v && v.available !== false ? listOf(v.candidates).filter(isRecord) : [];
}

function lampRows(world) {
  let lamps = candidatesOf(world, 'TOGGLE_FIXTURE');
  if (!lamps.length) lamps = listOf(roomLight(world).fixtures).map((f) => (isRecord(f) ? f : { object_id: trimmedText(f) }));
  return lamps.filter((l) => objectIdOf(l)).map((lamp) => {
    const state = trimmedText(lamp.state).toLowerCase();
    const on = lamp.on === true || state === 'on';
    return verbRow('灯具 · ' + objectDisplayName(lamp), on ? '已点亮' : '已关闭',
      actionButton(on ? '关灯' : '开灯', 'TOGGLE_FIXTURE', { object_id: objectIdOf(lamp), state: on ? 'off' : 'on' }));
  });
}

function orientationRow(world) {
  const pose = worldPose(world) || 'seated';
  const current = trimmedText(worldBody(world).orientation) || trimmedText(world.orientation);
  const buttons = Object.entries(ORIENTATION_CN).map(([key, cn]) => actionButton('朝' + cn, 'POSE', { pose, orientation: key }, POSE_CN[pose] || pose,
    current.toLowerCase() === key ? 'on' : '')).join('');
  return verbRow('身体朝向', current ? '当前朝' + orientationCN(current) : '', buttons);
}

function restOffersStop(world) {
  const rest = worldVerb(world, 'REST');
  if (!rest) return false;
  if (rest.can_stop === true || rest.stop === true) return true;
  return listOf(rest.candidates).some((c) => isRecord(c) && trimmedText(c.state).toLowerCase() === 'stop');
}

function restRow(world) {
  if (isResting(world) || restOffersStop(world)) {
    return verbRow('正在休息恢复精力', '恢复中', actionButton('结束休息', 'REST', { state: 'stop' }));
  }
  const pose = worldPose(world);
  const ready = pose === 'seated' || pose === 'lying';
  return verbRow('小憩与安睡', ready ? '当前姿态可直接休息' : '将自动切为躺下并休息',
    '<button class="btn" type="button" data-rest-mode="rest">小憩片刻</button>'
    + '<button class="btn" type="button" data-rest-mode="sleep_like">安睡恢复</button>');
}

function washroomRow(world) {
  const facility = candidatesOf(world, 'TOILET')[0];
  if (!facility) return '';
  const id = trimmedText(facility.facility_id) || objectIdOf(facility);
  return verbRow('洗漱设施 · ' + objectDisplayName(facility), '', actionButton('使用洗漱间', 'TOILET', { facility_id: id }));
}

// The room target of PLACE and ARRANGE, or null when the place lacks an id or an area.
function roomTarget(world) {
  const location = recordOf(world.location);
  const placeId = trimmedText(location.place_id) || trimmedText(location.location_id);
  const areaId = worldAreaId(world);
  return placeId && areaId ? { kind: 'room', location_id: placeId, area_id: areaId } : null;
}

function heldRows(world) {
  const held = heldObjects(world);
  const target = roomTarget(world);
  return HAND_SLOTS.filter(([slot]) => held[slot]).map(([slot, label]) => verbRow(label, '持物 · ' + objectDisplayName(held[slot]),
    target ? actionButton('放下到当前房间', 'PLACE', { object_id: objectIdOf(held[slot]), target }) : '<span class="muted">进入室内区域后可放下</span>'));
}

function portableRows(world) {
  const held = heldObjects(world);
  const free = HAND_SLOTS.filter(([slot]) => !held[slot]);
  return worldObjects(world).filter(isPortable).map((obj) => {
    const id = objectIdOf(obj);
    const buttons = free.length
      ? free.map(([slot, label]) => actionButton(label + '拿起', 'PICK_UP', { object_id: id, slot_id: slot })).join('')
      : '<span class="muted">双手已满</span>';
    return verbRow('随身小物 · ' + objectDisplayName(obj), '', buttons);
  });
}

function furnitureToPlace(world, reply) {
  const arrange = candidatesOf(world, 'ARRANGE');
  if (arrange.length) return arrange;
  return docList(reply.inventory, ['items', 'inventory']).filter((item) => isRecord(item)
    && (trimmedText(item.usable_kind).toUpperCase() === 'FURNISH' || trimmedText(item.kind).toLowerCase() === 'furniture')
    && item.placed !== true && !itemInTransit(item));
}

function furnitureRows(world, reply) {
  const target = roomTarget(world);
  return furnitureToPlace(world, reply).map((item) => {
    const id = objectIdOf(item);
    return verbRow('待布置家具 · ' + objectDisplayName(item), '',
      target ? actionButton('布置到当前房间', 'ARRANGE', { object_id: id, target }) : '<span class="muted">回房间后可布置</span>');
  });
}

function renderIndoorControls(world, reply) {
  setText('wRoomHereSub', roomHereSub(world));
  const rows = [...lampRows(world), orientationRow(world), restRow(world), washroomRow(world), ...heldRows(world),
    ...portableRows(world), ...furnitureRows(world, reply)];
  setHTML('wRoomVerbBox', rows.filter(Boolean).join(''));
}

// ---- running the buttons ----

function worldActionFromButton(button) {
  let params = {};
  try {
    params = JSON.parse(button.dataset.worldParams || '{}');
  } catch (_) {
    params = {};
  }
  return awaitPage('doWorldAction', button.dataset.worldAction, isRecord(params) ? params : {}, button.dataset.worldLabel || '');
}

// Rest or sleep: lying down first where needed, then REST.
async function startRoomRest(mode) {
  const world = cachedWorldData();
  const pose = worldPose(world);
  const lieFirst = mode === 'sleep_like' ? pose !== 'lying' : pose !== 'seated' && pose !== 'lying';
  if (lieFirst) {
    const lay = await awaitPage('doWorldAction', 'POSE', { pose: 'lying' }, POSE_CN.lying);
    if (lay !== true) return;
  }
  await awaitPage('doWorldAction', 'REST', { state: 'start', mode }, '');
}

async function runRoomButton(button, run) {
  if (button.disabled) return;
  button.disabled = true;
  try {
    await run();
  } finally {
    button.disabled = false;
  }
}

function onRoomClick(e) {
  const target = e.target.closest ? e.target : e.target.parentElement;
  if (!target) return;
  const action = target.closest('#wRoomVerbBox [data-world-action], #wRoomObjects [data-world-action]');
  if (action) {
    runRoomButton(action, () => worldActionFromButton(action));
    return;
  }
  const rest = target.closest('#wRoomVerbBox [data-rest-mode]');
  if (rest) runRoomButton(rest, () => startRoomRest(rest.dataset.restMode));
}

document.addEventListener('click', onRoomClick);

window.actionButton = actionButton;
