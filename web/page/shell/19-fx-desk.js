// ---- desk toys: knocking on the door plaque, the clock's whisper and the coin toss ----

// What a knock hears, by the state in front of the desk's last door-sign key.
const KNOCK_REPLIES = [
  ['AT_HOME_OPEN|', () => '笃、笃——门没锁，屋里传来椅子轻轻挪动的声音：「门虚掩着呢，直接进来呀。」', 3600],
  ['FOCUSED_WORK|', () => '笃、笃——屋里笔尖顿了一下，隔着门板闷闷应了一声：「听见啦，等我把这一小段收个尾。」', 3700],
  ['RESTING|', () => '笃……你抬起指节又放轻了力道，门后只有均匀安静的呼吸声，还是别吵醒' + v08Pronoun() + '啦。', 3600],
  ['OUT_IN_TOWN|', () => '笃、笃——只有空屋子的轻微回音，风吹得木牌轻轻晃了两下，' + companionName() + '还没回屋呢。', 3600],
];
const KNOCK_REPLY_ELSE = ['', () => '笃、笃——指节轻叩在温润的木牌上，木牌荡了两下发出清脆闷响。', 3200];

// The clock's whisper by the world's hour (midnight counts as 24): [first hour, last hour,
// text after HH:MM, ms]. Hours 1 to 4 light the night lamp instead.
const CLOCK_WHISPERS = [
  [5, 8, () => ' · 清晨第一缕风刚漫过窗台，水壶还温在炉子上呢', 3200],
  [9, 13, () => ' · 白天光线正好，各自忙各自的事也很踏实', 3000],
  [14, 17, () => ' · 午后最容易犯困的钟点，伸个懒腰喝口水吧', 3100],
  [18, 21, () => ' · 天色慢下来了，屋里亮着灯等风凉', 3100],
  [22, 24, () => ' · 夜深安静下来了，' + companionName() + '这边的灯影也调柔了一档', 3300],
];
const TWIN_MOMENTS = ['12:34', '01:23', '23:45'];

// Coin outcomes: [final turn, toast, toast under reduced motion], each toast [text, ms].
const COIN_OUTCOMES = {
  edge: [1878, ['叮——旧硬币居然竖直立在桌缝里了！两边都别纠结，先去倒杯水歇五分钟（点硬币可重抛）', 4200],
    ['叮——旧硬币骨碌碌滚进桌缝立住了！两边都别纠结，先去倒杯水歇五分钟', 3800]],
  heads: [2160, ['叮——正面「行」朝上 · 就按你心里刚冒出来的第一个念头去做吧（点硬币可重抛）', 3600],
    ['叮——硬币停在桌角：正面朝上 · 就按你心里刚冒出来的第一个念头去做吧', 3500]],
  tails: [2340, ['叮——反面「歇」朝上 · 今天先缓一缓也没关系，天又不会塌下来（点硬币可重抛）', 3600],
    ['叮——硬币停在桌角：反面朝上 · 今天先放一放也没关系，天又不会塌下来', 3500]],
};
const COIN_TOSS_MS = 960;
const COIN_STAGE_LINGER_MS = 4600;

const coinToss = { tossing: false, hideTimer: 0, flight: null };

// The desk's last door-sign key, once the desk was read.
function lastDoorSignKey() {
  const key = callPage('deskDoorSignKey');
  return key != null ? String(key) : '';
}

function knockReply(signKey) {
  return KNOCK_REPLIES.find(([prefix]) => signKey.startsWith(prefix)) || KNOCK_REPLY_ELSE;
}

function triggerDoorPlaqueKnock(event) {
  sfxPlay('knock');
  const tile = $('deskDoorTile');
  const box = tile ? tile.getBoundingClientRect() : null;
  const point = eventPoint(event)
    || (box && box.width ? { x: box.left + box.width / 2, y: box.top + box.height / 2 } : { x: 0.32 * window.innerWidth, y: 210 });
  spawnKnockWaves(point.x, point.y);
  if (tile && !calmMotion()) pulseClass(tile, 'knock', 680);
  const [, text, ms] = knockReply(lastDoorSignKey());
  showToast(text(), 'whisper', ms);
}

// The town's clock from the cached world overview.
function worldClockNow() {
  const overview = cachedOverview();
  const data = cachedWorldData();
  const clock = (data && data.clock) || (overview && overview.clock) || null;
  return getTokyoClock(clock && typeof clock === 'object' ? clock : null);
}

function isTwinMoment(hhmmText) {
  const [hh, mm] = hhmmText.split(':');
  return hh === mm || TWIN_MOMENTS.includes(hhmmText);
}

function triggerClockWhisper(event) {
  const clock = worldClockNow();
  sfxPlay('chime');
  const point = eventPoint(event);
  if (point) spawnFloatParticles(point.x, point.y, ['✦', '·']);
  if (isTwinMoment(clock.hhmm)) {
    showToast('刚好撞见 ' + clock.hhmm + ' —— 替你把这一秒偷偷折进书页角里啦', 'whisper', 3600);
    return;
  }
  if (clock.hour >= 1 && clock.hour <= 4) {
    triggerNightLampGlow(false);
    showToast('已经 ' + clock.hhmm + ' 了，屋角留着一盏最暗的暖灯，不用勉强马上睡，累了就靠会儿', 'whisper', 3700);
    return;
  }
  const hour = clock.hour === 0 ? 24 : clock.hour;
  const band = CLOCK_WHISPERS.find(([first, last]) => hour >= first && hour <= last) || CLOCK_WHISPERS[1];
  showToast(clock.hhmm + band[2](), 'whisper', band[3]);
}

function drawCoinOutcome() {
  const r = Math.random();
  return r < 0.12 ? 'edge' : r < 0.56 ? 'heads' : 'tails';
}

function coinStage() {
  return $('coinTossStage');
}

function endCoinToss(outcome) {
  coinToss.tossing = false;
  const coin = document.querySelector('#coinTossStage .coin');
  const box = coin ? coin.getBoundingClientRect() : null;
  if (box && box.width) {
    spawnFloatParticles(box.left + box.width / 2, box.top - 6, outcome === 'edge' ? ['✦', '!', '✦'] : ['✦', '·']);
  }
  const [text, ms] = COIN_OUTCOMES[outcome][1];
  showToast(text, 'whisper', ms);
  clearTimeout(coinToss.hideTimer);
  coinToss.hideTimer = setTimeout(() => {
    const stage = coinStage();
    if (!stage || coinToss.tossing) return;
    stage.classList.remove('on');
    if (coinToss.flight) coinToss.flight.cancel();
    coinToss.flight = null;
  }, COIN_STAGE_LINGER_MS);
}

// One toss at a time: heads "行", tails "歇", or now and then on its edge.
function triggerDeskCoinFlip() {
  if (coinToss.tossing) return;
  const outcome = drawCoinOutcome();
  sfxPlay('coin');
  const stage = coinStage();
  const coin = stage && stage.querySelector('.coin');
  const shadow = stage && stage.querySelector('.coin-shadow');
  if (calmMotion() || !coin || !coin.animate) {
    const [text, ms] = COIN_OUTCOMES[outcome][2];
    showToast(text, 'whisper', ms);
    return;
  }
  coinToss.tossing = true;
  clearTimeout(coinToss.hideTimer);
  stage.classList.add('on');
  const turn = COIN_OUTCOMES[outcome][0];
  const tilt = outcome === 'edge' ? 8 : randomBetween(-7, 7);
  const pose = (y, scale, degrees, tiltBy) => 'translateY(' + y + 'px) scale(' + scale + ') rotateX(' + degrees + 'deg) rotateZ(' + tilt * tiltBy + 'deg)';
  const flight = coin.animate([
    { transform: pose(0, 1, 0, 0) },
    { transform: pose(-172, 1.14, 0.56 * turn, 1.5), offset: 0.44, easing: 'cubic-bezier(.5, 0, .8, .6)' },
    { transform: pose(0, 1, turn - 28, 1), offset: 0.76 },
    { transform: pose(-24, 1, turn - 8, 1), offset: 0.88 },
    { transform: pose(0, 1, turn, 1) },
  ], { duration: COIN_TOSS_MS, easing: 'cubic-bezier(.2, .6, .4, 1)', fill: 'forwards' });
  if (shadow && shadow.animate) {
    shadow.animate([
      { transform: 'scale(1)', opacity: 0.5 },
      { transform: 'scale(.45)', opacity: 0.18, offset: 0.44 },
      { transform: 'scale(1)', opacity: 0.5, offset: 0.76 },
      { transform: 'scale(.8)', opacity: 0.4, offset: 0.88 },
      { transform: 'scale(1)', opacity: 0.5 },
    ], { duration: COIN_TOSS_MS, easing: 'linear' });
  }
  if (coinToss.flight) coinToss.flight.cancel();
  coinToss.flight = flight;
  flight.onfinish = () => endCoinToss(outcome);
}

function onDeskToyClick(e) {
  const target = e.target.closest ? e.target : e.target.parentElement;
  if (!target) return;
  if (target.closest('#coinTossStage .coin')) triggerDeskCoinFlip();
}

function onDeskToyContextMenu(e) {
  const target = e.target.closest ? e.target : e.target.parentElement;
  if (!target || !target.closest('#deskDoorTile')) return;
  e.preventDefault();
  triggerDoorPlaqueKnock(e);
}

function bindDeskToys() {
  document.addEventListener('click', onDeskToyClick);
  document.addEventListener('contextmenu', onDeskToyContextMenu);
  const clock = $('sideClockText');
  if (clock) {
    clock.addEventListener('click', (e) => {
      // The clock whispers instead of taking the companion card's way home.
      e.stopPropagation();
      triggerClockWhisper(e);
    });
  }
}

bindDeskToys();

window.coinToss = coinToss;
window.triggerDoorPlaqueKnock = triggerDoorPlaqueKnock;
window.triggerClockWhisper = triggerClockWhisper;
