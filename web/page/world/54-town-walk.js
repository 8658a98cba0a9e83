// ---- world actions and walks: doWorldAction posts one action and tells its outcome;
// walkToHomeArea walks the companion between the home's rooms (through the living room) ----


function worldActionToast(action, params, label) {
  const p = isRecord(params) ? params : {};
  switch (String(action || '').toUpperCase()) {
    case 'POSE': {
      const pose = trimmedText(label) || POSE_CN[trimmedText(p.pose)] || trimmedText(p.pose);
      const facing = trimmedText(p.orientation);
      return '已调整为「' + pose + '」' + (facing ? ' · 朝' + orientationCN(facing) : '');
    }
    case 'MOVE': return trimmedText(label) ? '已迈向「' + trimmedText(label) + '」' : '已移动位置';
    case 'REST':
      if (trimmedText(p.state).toLowerCase() === 'stop') return '已结束休息';
      return trimmedText(p.mode) === 'sleep_like' ? '已进入安睡恢复' : '已开始安静小憩';
    case 'TOGGLE_FIXTURE': return trimmedText(p.state).toLowerCase() === 'on' ? '已点亮灯具' : '已关闭灯具';
    case 'PICK_UP': return '已拿起随身小物';
    case 'PLACE': return '已将物品放在当前房间';
    case 'ARRANGE': return '已将家具布置到当前房间';
    case 'TOILET': return '已使用洗漱设施';
    default: return '世界状态已更新';
  }
}

function worldActionSucceeded(reply) {
  return isRecord(reply) && (reply.ok === true || reply.status === 'applied');
}

function worldActionReason(reply, fallback) {
  const data = isRecord(reply) && isRecord(reply.data) ? reply.data : {};
  return firstCode(reply && reply.reason_code, reply && reply.reason, reply && reply.message, data.reason) || fallback;
}

// After an action that changed the world: the overview (forced), the room display, and a moment
// later the status snapshot.
function reloadAfterWorldAction() {
  awaitPage('loadV05Overview', true);
  awaitPage('loadV07RoomDisplay');
  setTimeout(() => awaitPage('loadSnapshot'), 600);
}

// Posts one world action; true on success. Tells the outcome as a toast. Never rejects.
async function doWorldAction(action, params, label) {
  try {
    const reply = await jpost('/api/v05/world/action', { action, params: isRecord(params) ? params : {} });
    if (!worldActionSucceeded(reply)) {
      showToast(humanReason(worldActionReason(reply, '当前状态暂不允许该动作')));
      return false;
    }
    showToast(worldActionToast(action, params, label), 'ok');
    reloadAfterWorldAction();
    return true;
  } catch (err) {
    showToast('操作失败：' + errorMessage(err));
    return false;
  }
}

function areaIsRoom(area, room) {
  return area === room || ['/', ':', '#'].some((sep) => area.endsWith(sep + room));
}

async function walkToHomeArea(room, worldData) {
  const world = isRecord(worldData) ? worldData : {};
  const key = trimmedText(room);
  const label = homeRoomLabel(key);
  if (!companionAt('home', currentTownPlace(world))) {
    const home = destinationFor(world, 'home');
    const route = home && Array.isArray(home.route) ? home.route.map(trimmedText).filter(Boolean) : [];
    await doWorldAction('MOVE', { destination_location_id: route[0] || 'home' }, '临海的住居');
    return;
  }
  const area = currentAreaId(world);
  if (areaIsRoom(area, key)) {
    showToast(Ident.name + '当前已在「' + label + '」', '', 1500);
    return;
  }
  if (area === 'living' || area.endsWith('/living') || key === 'living') {
    await doWorldAction('MOVE', { destination_location_id: 'home/' + key }, label);
    return;
  }
  let reply;
  try {
    reply = await jpost('/api/v05/world/action', { action: 'MOVE', params: { destination_location_id: 'home/living' } });
  } catch (err) {
    showToast('走动未成功：' + errorMessage(err));
    return;
  }
  if (!worldActionSucceeded(reply)) {
    showToast('走动未成功：' + humanReason(worldActionReason(reply, '当前状态暂不允许该动作')));
    return;
  }
  const travel = isRecord(reply.data) && isRecord(reply.data.travel) ? reply.data.travel : {};
  const status = memberText(travel, 'status').toLowerCase();
  if (status && status !== 'arrived' && status !== 'inactive') {
    awaitPage('loadV05Overview', true);
    showToast('正先穿过客厅，抵达后即可步入' + label, '', 2400);
    return;
  }
  await doWorldAction('MOVE', { destination_location_id: 'home/' + key }, label);
}

window.doWorldAction = doWorldAction;
window.walkToHomeArea = walkToHomeArea;
window.worldActionToast = worldActionToast;
