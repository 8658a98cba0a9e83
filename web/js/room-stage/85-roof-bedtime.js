// The bedside clock and the bedtime dimming: from the bedtime the room dims for five hours
// (across midnight), unless the ceiling cord was pulled bright tonight. The desktop window's tint
// follows through one sync at a time, and the first dimming of a date leaves warm water on the
// desk. The cord and the clock change the alarm only when the roof route stored the change.

const BEDTIME_DIM_MINUTES = 300;

function overrideTonight() {
  return roof.alarm.tonight_override_bright === true && stringText(roof.alarm.override_date) === localDayKey();
}

function bedtimeDimmingActive(now = new Date()) {
  if (roof.alarm.enabled !== true || overrideTonight()) return false;
  const bedtime = minutesOfHHMM(roof.alarm.bedtime_hhmm);
  if (bedtime == null) return false;
  const since = (now.getHours() * 60 + now.getMinutes() - bedtime + 1440) % 1440;
  return since < BEDTIME_DIM_MINUTES;
}

function bedtimeCaption() {
  let caption = $('v05BedtimeCaption');
  if (caption) return caption;
  const live = $('v05IndoorStage');
  if (!live) return null;
  caption = textElement('div', 'v05-bedtime-caption');
  caption.id = 'v05BedtimeCaption';
  caption.hidden = true;
  caption.append(textElement('span', '', '已按约定熄了顶灯，留了桌角小灯与温水（点拉绳可恢复全亮）'),
    actionButton('拉绳恢复全亮', () => pullCeilingCord(), { className: 'v05-pop-btn v05-caption-btn' }));
  live.append(caption);
  return caption;
}

function applyBedtimeDimming(active) {
  roof.seen.bedtimeDimActive = active;
  const live = $('v05RoomLiveStage');
  if (live) {
    if (active) setAttr(live, 'data-v05-bedtime-dim', '1');
    else live.removeAttribute('data-v05-bedtime-dim');
  }
  const caption = active ? bedtimeCaption() : $('v05BedtimeCaption');
  if (caption) setHidden(caption, !active);
}

// Recomputes the dimming; with side effects, tells the roof route when the window's tint or
// tonight's warm water is behind.
async function syncBedtimeDimming(sideEffects = true) {
  const active = bedtimeDimmingActive();
  applyBedtimeDimming(active);
  if (!sideEffects || roof.bedtimeSyncInFlight) return;
  const today = localDayKey();
  const water = active && isOnline() && stringText(roof.alarm.last_bedtime_water_date) !== today;
  if (active === (roof.alarm.dwm_tint_active === true) && !water) return;
  roof.bedtimeSyncInFlight = true;
  try {
    const body = { action: 'sync_bedtime_dwm', active };
    if (water) body.mark_water_date = today;
    const reply = await jpost(ROOF_URL, body);
    if (isRecord(reply) && reply.ok === true) {
      if (isRecord(reply.bedtime_alarm)) roof.alarm = { ...roof.alarm, ...reply.bedtime_alarm };
      if (water) postQuietly(SOMATIC_URL, { op: 'offer', slot: 'drink', kind: 'warm_water', position: 'desk_side' });
    }
  } catch (_) {
    // refused (a paired session) or failed: the next tick asks again
  } finally {
    roof.bedtimeSyncInFlight = false;
  }
}

function renderBedsideClock() {
  const alarm = roof.alarm;
  const on = alarm.enabled === true;
  setRoomCaption('v05RoofClockLabel', on ? '熄灯 ' + stringText(alarm.bedtime_hhmm) : '熄灯钟·未设');
  const minutes = minutesOfHHMM(alarm.bedtime_hhmm) ?? 60;
  const hour = Math.floor(minutes / 60);
  const minute = minutes % 60;
  const turn = (id, degrees) => {
    const hand = $(id);
    if (!hand) return;
    setAttr(hand, 'transform', 'rotate(' + degrees + ' 118 44)');
    setAttr(hand, 'opacity', on ? '1' : '0.45');
  };
  turn('v05RoofClockHour', ((hour % 12) + minute / 60) * 30);
  turn('v05RoofClockMinute', minute * 6);
}

async function pullCeilingCord() {
  flashClass($('v05RoofCord'), 'v05-cord-tug', 240);
  const next = !overrideTonight();
  const result = await roofPost(ROOF_URL, { action: 'toggle_ceiling_cord', override_bright: next }, '拉绳未能生效');
  if (!result.ok) {
    showToast('操作失败：' + result.text);
    return;
  }
  if (isRecord(result.reply.bedtime_alarm)) roof.alarm = { ...roof.alarm, ...result.reply.bedtime_alarm };
  syncBedtimeDimming(false);
  showToast(next ? '拉亮了屋顶灯，今晚先保持全亮' : '拉回柔和顶灯节律', 'ok');
}

// The clock drawer's change: on with a time, or off keeping the time.
async function setBedtimeAlarm(enabled, hhmm) {
  const result = await roofPost(ROOF_URL, { action: 'set_bedtime_alarm', enabled, bedtime_hhmm: hhmm }, '未能拧好熄灯钟');
  if (!result.ok) {
    showToast('操作失败：' + result.text);
    renderOpenDrawer();
    return;
  }
  if (isRecord(result.reply.bedtime_alarm)) roof.alarm = { ...roof.alarm, ...result.reply.bedtime_alarm };
  renderBedsideClock();
  syncBedtimeDimming(true);
  renderOpenDrawer();
  showToast(enabled ? '已拧好床头熄灯钟：' + hhmm : '已关闭床头熄灯钟', 'ok');
}
