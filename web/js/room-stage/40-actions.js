// The popover's action helpers: each posts one route, tells the outcome as a toast and reloads
// what the change touches. A reply without ok true shows its reason (or the helper's fallback);
// a request that fails (an HTTP error status, no connection) shows "操作失败：" and the message.

function reloadAfterStance() {
  loadSpotExtras('desk');
  loadStageSnapshot(true);
}

function reloadAfterNeighbourhood() {
  loadStreetExtras();
  loadStageSnapshot(true);
}

const ACTION_KINDS = {
  somatic: { route: '/api/v07/somatic-comfort', fallback: '当前暂不方便放这份照料', after: () => loadStageSnapshot(true) },
  stance: { route: '/api/v07/stance-containment', fallback: '未能更新书桌状态', after: reloadAfterStance },
  trace: { route: '/api/v08/living-traces', fallback: '操作未完成', after: () => loadStageSnapshot(true) },
  adult: { route: '/api/v07/adult-intimacy', fallback: '操作未完成', after: () => loadSpotExtras('bed') },
  bodyCare: { route: '/api/v08/composable-body', fallback: '操作未完成', after: null },
  neighbourhood: { route: '/api/v07/v04-neighborhood', fallback: '未能更新街区状态', after: reloadAfterNeighbourhood },
};

// Posts the body for one kind of action; true when the reply's ok is true.
async function runAction(kind, body, message) {
  const action = ACTION_KINDS[kind];
  let reply;
  try {
    reply = await jpost(action.route, body);
  } catch (err) {
    showToast('操作失败：' + errorMessage(err));
    return false;
  }
  if (!isRecord(reply) || reply.ok !== true) {
    showToast(stringText(recordOf(reply).reason) || action.fallback);
    return false;
  }
  showToast(message, 'ok');
  if (action.after) action.after();
  return true;
}

function offerSomatic(slot, kind, position, message) {
  return runAction('somatic', { op: 'offer', slot, kind, position }, message);
}

function playSound(name) {
  const soundscape = window.VelkinAmbientSoundscape;
  if (soundscape && typeof soundscape[name] === 'function') {
    try {
      soundscape[name]();
    } catch (_) { /* the sound is a nicety */ }
  }
}

function offerHotTea(message) {
  playSound('playCupSet');
  return offerSomatic('drink', 'hot_tea', 'desk_side', message || '已往桌角放好热茶');
}

// Quiet side by side: the switch first; when it is not ok, the proposal as a second try.
async function startQuietCopresence() {
  const route = ACTION_KINDS.stance.route;
  const attempt = async (body) => {
    try {
      return recordOf(await jpost(route, body));
    } catch (err) {
      return { failed: errorMessage(err) };
    }
  };
  const first = await attempt({ op: 'switch_copresence_mode', mode: 'quiet_parallel', target_mode: 'quiet_parallel', declared_minutes: 45 });
  const second = first.ok === true ? null
    : await attempt({ op: 'propose_copresence', target_mode: 'quiet_parallel', declared_minutes: 45 });
  if (first.ok === true || (second && second.ok === true)) {
    showToast('已开启安静并排坐', 'ok');
    reloadAfterStance();
    return;
  }
  if (first.failed && second && second.failed) {
    showToast('操作失败：' + first.failed);
    return;
  }
  showToast(stringText(first.reason) || stringText(second && second.reason) || ACTION_KINDS.stance.fallback);
}

// The knock at the door: only a reply with ok true counts as a greeting.
async function knockAtDoor() {
  let reply = null;
  try {
    reply = await jpost('/api/v07/emotional-tension', { op: 'partner_arrive' });
  } catch (_) {
    showToast('打招呼失败');
    return;
  }
  if (isRecord(reply) && reply.ok === true) {
    showToast('已轻轻敲门跟' + companionName() + '打招呼', 'ok');
    loadStageSnapshot(true);
  } else {
    showToast(stringText(recordOf(reply).reason) || '打招呼失败');
  }
}

// The light lock changes only when the roof route confirms it.
async function toggleLightLock() {
  const wanted = room.roofOptics.lock_default_light !== true;
  let reply;
  try {
    reply = await jpost('/api/v05/window-roof', { action: 'set_light_lock', lock_default_light: wanted });
  } catch (err) {
    showToast('操作失败：' + errorMessage(err));
    return;
  }
  if (!isRecord(reply) || reply.ok !== true) {
    showToast('操作失败：' + (firstString(reply, ['reason', 'error']) || '未能更新采光'));
    return;
  }
  room.roofOptics = isRecord(reply.optics) ? reply.optics : { ...room.roofOptics, lock_default_light: wanted };
  onRoofOptics(room.roofOptics);
  renderRoomCanvas();
  showToast(room.roofOptics.lock_default_light === true ? '已固定为默认东窗采光方向' : '已恢复随窗口贴边自动偏移采光', 'ok');
}

function openDrawer(drawerId, blockId) {
  if (typeof window.v05OpenMappedDrawer === 'function') {
    window.v05OpenMappedDrawer(drawerId, blockId);
  } else {
    showToast('切到经典列表即可打开这一项');
  }
}

function openPocketTab(tab) {
  if (typeof window.v05OpenPocketTab === 'function') window.v05OpenPocketTab(tab);
  else showToast('随身手机还在路上');
}

function drawerButton(label, drawerId, blockId) {
  return actionButton(label, () => openDrawer(drawerId, blockId), { className: 'v05-pop-btn v05-pop-drawer' });
}
