// ---- the somatic strip of the home page: the companion's bounded bodily signals (warmth,
// damp clothes, posture, what the hands touch), the window sash and the coat on its hook, and the
// two care slots beside the companion, from /api/v07/somatic-comfort. The somatic drawer places a
// warm drink or a cushion, or takes back an offer the companion has not touched. ----

const SOMATIC_THROTTLE_MS = 3800;
const SOMATIC_ROUTE = '/api/v07/somatic-comfort';
// The drawers that share the somatic drawer's space.
const SOMATIC_DRAWER_CLOSES = ['homeKeepsakeDrawer'];

const POSTURE_TEXT = {
  supported_world_surface: '倚靠在真实的床铺或椅面支撑上',
  supported_local_cushion: '坐着且垫好了柔软坐垫支撑',
  seated_support_unverified: '正坐着（尚未垫坐垫支撑，不编造久坐酸痛）',
  lying: '正躺着放松休息',
  standing: '正站着活动',
  transitioning: '正在切换姿态',
};
const SASH_TEXT = { open: '窗扇敞开', ajar: '窗扇微掩', closed: '窗扇已关' };
const DRINK_NAME = { warm_water: '一杯温水', hot_tea: '一杯热茶' };
const DRINK_TEMPERATURE = { warm: '温热', tepid: '微温', room_temp: '已放凉至室温', unknown: '温度待核' };
// The offer buttons: [button id, slot, kind, the toast of a placed offer].
const CARE_OFFERS = [
  ['btnOfferWarmWater', 'drink', 'warm_water', () => '已轻轻放了一杯温水在' + pron() + '手边'],
  ['btnOfferHotTea', 'drink', 'hot_tea', () => '已泡好一杯热茶放在' + pron() + '手边'],
  ['btnOfferCushion', 'cushion', 'floor_cushion', () => '已在' + pron() + '身边备好柔软坐垫'],
];

// When somatic comfort was last requested (0: the next load requests again).
let v07LastSomaticAt = 0;

// ---- the signals ----

// [label, text, badge, active] of each modality.
function thermalSignal(m) {
  if (m.status === 'available' && m.quality === 'cool') {
    return ['局部冷暖', '正坐在开着的窗边，有一点微凉风意', m.salience === 'mild' ? '微凉' : '偏凉', true];
  }
  if (m.status === 'none') return ['局部冷暖', '窗扇关着，屋内没有冷风信号', '平稳', false];
  return ['局部冷暖', '未声明靠近窗侧或窗态待定（不虚构全屋冷热）', '留白', false];
}

function moistureSignal(m) {
  if (m.status === 'available' && m.quality === 'damp') return ['衣物干湿', '身上外衣带着微潮（未随聊天结束凭空瞬干）', '微潮', true];
  if (m.status === 'available' && m.quality === 'dry') return ['衣物干湿', '身上外衣干爽舒适', '干爽', true];
  if (m.status === 'none') return ['衣物干湿', '外衣已脱下挂起，身上没有潮意负担', '已挂起', false];
  return ['衣物干湿', '暂未声明外衣干湿（背景雨声不等于淋湿）', '留白', false];
}

function postureSignal(m) {
  if (m.status !== 'available') return ['姿态与支撑', '身体姿态暂未同步', '待同步', false];
  const quality = trimmedText(m.quality);
  return ['姿态与支撑', POSTURE_TEXT[quality] || '当前姿态：' + quality,
    quality === 'supported_local_cushion' ? '坐垫支撑' : '真实姿态', true];
}

function tactileSignal(m) {
  if (m.status === 'available' && m.quality === 'held_warm_contact') return ['手边触感', '手里正捧着温热的杯子', '捧着温杯', true];
  if (m.status === 'available' && m.quality === 'reachable_warm_object') return ['手边触感', '手边放着温热的饮品，伸手就能拿到', '手边温热', true];
  if (m.status === 'available' && m.quality === 'reachable_room_temp_object') return ['手边触感', '手边的饮品已自然放凉到室温', '已回室温', false];
  return ['手边触感', '手边暂未放置温热茶杯', '无触感信号', false];
}

function renderSignals(somatic) {
  const modalities = memberRecord(somatic, 'modalities');
  const signals = [
    thermalSignal(memberRecord(modalities, 'thermal')), moistureSignal(memberRecord(modalities, 'moisture')),
    postureSignal(memberRecord(modalities, 'posture')), tactileSignal(memberRecord(modalities, 'tactile')),
  ];
  const active = signals.filter((s) => s[3]).map((s) => s[2]);
  setText('homeSomaticMain', active.length ? active.join(' · ') : '体感平稳安静');
  const thirst = memberText(memberRecord(memberRecord(somatic, 'body'), 'needs'), 'thirst');
  setText('homeSomaticSub', (thirst && thirst !== 'none' ? '口渴档位：' + needWord(thirst) + ' · ' : '') + '点击查看冷暖、干湿、姿态与触感依据');
  setHTML('homeSomaticSignalsList', signals.map(([label, text, badge, on]) => homeDrawerRow({
    title: label, pills: [{ text: badge, cls: on ? 'active' : '' }], text, muted: !on,
  })).join(''));
}

// ---- the window sash and the coat ----

// [main, sub] of the coat on its hook.
function coatText(garment) {
  const name = memberText(garment, 'label') || memberText(garment, 'garment_id') || '外层外衣';
  const state = memberText(garment, 'state');
  const damp = memberText(garment, 'dryness') === 'damp';
  const position = memberText(garment, 'hang_position');
  if (garment.status !== 'available') return ['玄关未挂外衣', '未声明淋湿或穿挂状态 · 雨声不冒充淋湿'];
  if (state === 'hanging' && damp) {
    const seconds = Number(memberRecord(garment, 'drying').remaining_seconds);
    const left = Number.isFinite(seconds) && seconds > 0 ? ' · 约剩 ' + Math.max(1, Math.ceil(seconds / 60)) + ' 分钟自然变干'
      : ' · 按时间自然风干中';
    return [name + '（微潮晾挂中）', '挂在' + (position || '玄关') + left];
  }
  if (state === 'hanging' && memberText(garment, 'dryness') === 'dry') return [name + '（已晾干）', '干爽挂在' + (position || '玄关衣钩')];
  if (state === 'hanging') return [name + '（挂在门边）', '挂在' + (position || '玄关')];
  if (state === 'worn') return ['正穿着' + name + (damp ? '（微潮）' : ''), '穿脱与挂起互斥，重启后状态保持连续'];
  return ['玄关未挂外衣', '未声明淋湿或穿挂状态 · 雨声不冒充淋湿'];
}

function renderGarmentWindow(garmentWindow) {
  const sash = SASH_TEXT[memberText(memberRecord(garmentWindow, 'window'), 'state')] || '窗扇未设';
  const [coat, sub] = coatText(memberRecord(garmentWindow, 'garment'));
  setText('homeGarmentWinMain', sash + ' · ' + coat);
  setText('homeGarmentWinSub', sub);
}

// ---- the care slots ----

function slotFilled(slot) {
  const state = memberText(slot, 'state');
  return !!state && state !== 'withdrawn' && state !== 'stowed';
}

function placedByPartner(slot) {
  return memberText(slot, 'actor_side').toLowerCase() === 'partner';
}

function withdrawAction(slot, name) {
  return placedByPartner(slot) && slot.state === 'available' ? [{ label: '撤回', cls: 'ghost', data: { 'care-withdraw': name } }] : [];
}

function drinkName(drink) {
  return DRINK_NAME[memberText(drink, 'kind')] || '温热饮品';
}

function drinkTemperature(drink) {
  const band = memberText(memberRecord(drink, 'temperature'), 'band');
  return band ? DRINK_TEMPERATURE[band] || band : '温热';
}

function drinkRow(drink) {
  if (!slotFilled(drink)) {
    return homeDrawerEmpty('饮品槽空着：可点下方递一杯温水或热茶放到' + pron() + '手边（30 分钟内由温热自然回室温）。');
  }
  const temperature = drinkTemperature(drink);
  const state = memberText(drink, 'state');
  let line = '放在手边（' + temperature + '）';
  if (state === 'taken') line = pron() + '已拿在手里（' + temperature + '，拿起不等于喝完）';
  else if (state === 'consumed') line = '已真实饮用完毕';
  else if (state === 'available' && drink.location_match === false) line = '留在原房间角落（' + pron() + '已走到别处）';
  return homeDrawerRow({ title: (placedByPartner(drink) ? '你递上的' : pron() + '自己倒的') + drinkName(drink),
    text: line, actions: withdrawAction(drink, 'drink') });
}

function cushionRow(cushion) {
  if (!slotFilled(cushion)) return homeDrawerEmpty('坐垫槽空着：可点下方帮' + pron() + '在身边备好一只柔软坐垫。');
  let line = '放在手边随时可用';
  let badge = '待使用';
  if (cushion.state === 'in_use' && cushion.support_active === true) {
    line = pron() + '正坐着使用，提供稳稳的坐姿支撑';
    badge = '支撑生效中';
  } else if (cushion.state === 'in_use') {
    line = pron() + '刚站起或换了位置，坐垫支撑暂停（绝不虚构远程支撑）';
    badge = '随姿态暂停';
  }
  return homeDrawerRow({ title: placedByPartner(cushion) ? '你垫好的坐垫' : pron() + '放好的坐垫',
    pills: [{ text: badge }], text: line, actions: withdrawAction(cushion, 'cushion') });
}

function renderCare(care) {
  const drink = memberRecord(care, 'drink');
  const cushion = memberRecord(care, 'cushion');
  const parts = [];
  if (slotFilled(drink)) parts.push(drinkName(drink) + ' · ' + drinkTemperature(drink));
  if (slotFilled(cushion)) parts.push(cushion.state === 'in_use' && cushion.support_active === true ? '坐垫支撑中' : '已备好坐垫');
  setText('homeCareMain', parts.length ? parts.join(' · ') : '手边暂时空着');
  setText('homeCareSub', parts.length ? '局部小照顾在场 · 点此查看或调整' : '点此递一杯温水、热茶或垫好坐垫');
  setHTML('homeCareSlotsList', drinkRow(drink) + cushionRow(cushion));
}

// ---- loading ----

function renderSomaticWaiting(code) {
  setText('homeSomaticMain', '具身体感待同步');
  setText('homeSomaticSub', trimmedText(code) === 'DAY_PORT_OFFLINE' ? '日常服务尚未就绪' : '当前运行环境尚未启用具身体感接口');
  setText('homeGarmentWinMain', '窗扇与衣架待同步');
  setText('homeGarmentWinSub', '连接新版体感接口后展示窗扇联动与外衣晾干');
  setText('homeCareMain', '小照顾台待同步');
  setText('homeCareSub', '连接新版照顾接口后可递温水、热茶或垫好坐垫');
  setHTML('homeSomaticSignalsList', homeDrawerEmpty('具身体感待同步。'));
  setHTML('homeCareSlotsList', homeDrawerEmpty('小照顾台待同步。'));
}

function renderSomaticComfort(reply) {
  if (reply.supported !== true || !isRecord(reply.somatic)) {
    renderSomaticWaiting(reply.reason_code);
    return;
  }
  renderSignals(reply.somatic);
  renderGarmentWindow(recordOf(reply.garment_window));
  renderCare(recordOf(reply.care));
}

function loadV07SomaticComfort(force) {
  return loadHomeStrip(force, {
    firstId: 'homeSomaticTile', route: SOMATIC_ROUTE, throttleMs: SOMATIC_THROTTLE_MS,
    lastAt: () => v07LastSomaticAt, stamp: (ms) => { v07LastSomaticAt = ms; }, show: renderSomaticComfort,
  });
}

// ---- the forms ----

function reloadSomatic() {
  return loadV07SomaticComfort(true);
}

function offerCare(button, slot, kind, done) {
  return postHomeDrawerWrite(SOMATIC_ROUTE, { op: 'offer', slot, kind, position: 'hand_side' },
    { done: done(), failed: '未能递上：', errored: '操作失败：', then: reloadSomatic }, button);
}

function withdrawCare(button, slot) {
  return postHomeDrawerWrite(SOMATIC_ROUTE, { op: 'withdraw', slot },
    { done: '已轻轻收起这份尚未动过的照顾', failed: '未能撤回：', errored: '撤回失败：', then: reloadSomatic }, button);
}

// ---- the drawer ----

function toggleSomaticDrawer(event) {
  toggleHomeDrawer('homeSomaticDrawer', SOMATIC_DRAWER_CLOSES, loadV07SomaticComfort, event);
}

function bindSomaticComfort() {
  for (const id of ['homeSomaticTile', 'homeGarmentWinTile', 'homeCareTile']) onClick(id, toggleSomaticDrawer);
  onClick('btnCloseSomaticDrawer', () => setFoldBox('homeSomaticDrawer', false));
  for (const [id, slot, kind, done] of CARE_OFFERS) onClick(id, () => offerCare($(id), slot, kind, done));
  onListAction('homeCareSlotsList', 'care-withdraw', withdrawCare);
  tilesFollowDrawer('homeSomaticDrawer', ['homeSomaticTile', 'homeGarmentWinTile', 'homeCareTile']);
}

registerHomeDrawerLoader(['homeSomaticDrawer'], loadV07SomaticComfort);
bindSomaticComfort();

window.loadV07SomaticComfort = loadV07SomaticComfort;
