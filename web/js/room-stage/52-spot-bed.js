// The east window and the bed: the window's three positions, the lamp, the light lock, and the
// adult curtain corner while the gate is confirmed or a scene permit is live.

const LIVE_PERMIT_STATES = ['PROPOSED', 'ACTIVE', 'PAUSED', 'PAUSED_PRESENCE_UNKNOWN', 'AFTERCARE'];

function activePermit() {
  const view = recordOf(recordOf(room.adult).intimacy);
  return recordOf(recordOf(view.scene_permit).active_permit);
}

function permitState(permit) {
  return firstString(permit, ['effective_state', 'state', 'status']).toUpperCase();
}

function adultCornerShown() {
  const view = recordOf(recordOf(room.adult).intimacy);
  return recordOf(view.adult_gate).adult_confirmed === true || LIVE_PERMIT_STATES.includes(permitState(activePermit()));
}

async function narrowScene() {
  const permitId = firstString(activePermit(), ['permit_id', 'id']);
  if (permitId) {
    try {
      await jpost('/api/v07/adult-intimacy', { op: 'narrow_scene', permit_id: permitId, tier_cap: 'FADE_OUT' });
    } catch (_) { /* the limits below still apply */ }
  }
  return runAction('adult', { op: 'update_partner_limits', preferred_tier: 'FADE_OUT' }, '已收紧回拉灯留白');
}

function adultCurtainBox() {
  const box = textElement('div', 'v05-adult-curtain');
  box.id = 'v05AdultCurtain';
  box.append(textElement('b', '', '卧榻窗帘角 · 双向同意门已开启'));
  box.append(actionButton('立即停下并温存',
    () => runAction('adult', { op: 'stop_scene', transition: 'AFTERCARE', reason: 'PARTNER_STOP_BUTTON' }, '已立即停下并转入温存照料'),
    { className: 'v05-pop-btn v05-pop-stop' }));
  box.append(textElement('div', 'v05-adult-state', '当前状态：' + (permitState(activePermit()) || '待命') + ' · 停止指令随时优先'));
  box.append(actionButton('收紧回拉灯留白', narrowScene), drawerButton('打开亲密边界细项', 'homeAdultIntimacyDrawer'));
  return box;
}

function windowButton(id, label, state, message) {
  return actionButton(label, () => runAction('trace', { action: 'adjust_microzone_comfort', window_state: state }, message), { id });
}

SPOT_VIEWS.bed = () => {
  const bed = hotspot('bed');
  const aroma = stringText(stagePart('weather').aroma_cue);
  const lampOn = stagePart('lighting').lamp_on === true;
  const locked = room.roofOptics.lock_default_light === true;
  const lock = actionButton('固定默认采光', toggleLightLock, { id: 'v05BtnLockDefaultLight' });
  lock.classList.toggle('active', locked);
  lock.setAttribute('aria-pressed', String(locked));
  return {
    title: '东窗、盆栽与卧榻床头',
    tag: '窗扇 / 盆栽 / 灯光 / 感官',
    desc: '当前窗扇【' + (stringText(bed.window_label) || '未同步') + '】，' + (stringText(bed.detail) || '窗台与床头角状态平稳。')
      + (aroma ? ' 气味线索：' + aroma + '。' : ''),
    meta: adultCornerShown() ? [adultCurtainBox()] : [],
    actions: [
      windowButton('v05WinClose', '关好东窗', 'closed', '顺手把窗关好了'),
      windowButton('v05WinAjar', '窗留条小缝', 'ajar', '窗留了一条小缝'),
      windowButton('v05WinOpen', '敞开通风', 'open', '已敞开窗扇通风'),
      actionButton(lampOn ? '关掉柔光侧灯' : '开盏柔光侧灯',
        () => runAction('trace', { action: 'adjust_microzone_comfort', lamp_on: !lampOn, lamp_angle: 'soft_side' }, lampOn ? '已关掉柔光侧灯' : '已点亮柔光侧灯'),
        { id: 'v05ToggleLamp' }),
      lock,
      actionButton('随身手机备忘便签', () => openPocketTab('memo'), { id: 'v05BedOpenMemo' }),
      actionButton('五感声景与角色包', () => openDrawer('homeSensoryPackDrawer'), { id: 'v05BedOpenSensory', className: 'v05-pop-btn v05-pop-drawer' }),
    ],
  };
};
