// ---- the brand cat: the wordmark's cat wags its head, and purrs when petted often enough.
// While it moves, the wordmark is drawn as two slices, the cat and the text.

const BRAND_STREAK_MS = 1600;
const PURR_LATER_LINES = [
  () => '小猫抖了抖胡须，掉下一小片晒过太阳的干草叶',
  () => '小猫打了个细细的哈欠，把下巴搁回爪子上了',
  () => '屋檐上传来两声很轻的呼噜，像老旧收音机调准了频道',
  () => '小猫眯着一只眼看你：再摸也不会替' + companionName() + '给你开后门的',
];

const brandCat = { streak: 0, lastClick: 0, purrs: 0, wagTimer: 0 };

function brandBox() {
  return $('brandBox');
}

function brandBusy(box) {
  return box.classList.contains('wag') || box.classList.contains('purr');
}

function endWag() {
  clearTimeout(brandCat.wagTimer);
  brandCat.wagTimer = 0;
  const box = brandBox();
  if (box) box.classList.remove('wag');
}

// A head wag, unless one runs, the cat purrs, or motion is reduced.
function wagLogo() {
  const box = brandBox();
  if (!box || brandBusy(box) || calmMotion()) return;
  box.classList.add('wag');
  brandCat.wagTimer = setTimeout(endWag, 880);
}

function purrToast(count) {
  if (count === 1) return ['咕噜噜——小猫从左上角屋檐跳下来溜达啦！（点它会翻跟头，右键送它回屋檐）', 3600];
  if (count === 2) return ['耳朵尖都揉热啦，' + companionName() + '在屋里好像听见动静往窗边瞄了一眼', 3400];
  if (count === 3) return ['小猫把尾巴一卷背过身去了：今天摸够本啦，暂不营业', 3400];
  return [PURR_LATER_LINES[(count - 4) % PURR_LATER_LINES.length](), 3200];
}

function purrPoint(event) {
  const point = eventPoint(event);
  if (point) return point;
  const box = brandBox();
  const rect = box ? box.getBoundingClientRect() : null;
  if (rect && rect.width) return { x: rect.left + 22, y: rect.top + 14 };
  return { x: 54, y: 26 };
}

function triggerCatPurr(event) {
  const box = brandBox();
  if (box && !calmMotion()) {
    endWag();
    pulseClass(box, 'purr', 1020);
    if (box.animate) {
      box.animate([
        { transform: 'none' },
        { transform: 'translateY(-7px) scale(1.12) rotate(-4deg)', offset: 0.4 },
        { transform: 'translateY(2px) scale(.96) rotate(2deg)', offset: 0.72 },
        { transform: 'none' },
      ], { duration: 480, easing: 'cubic-bezier(.2, .8, .2, 1)' });
    }
  }
  sfxPlay('purr');
  const point = purrPoint(event);
  spawnFloatParticles(point.x, point.y, ['♪', '✦', '♡', '♩', '·']);
  if (!cat.active) toggleRoamingCat(true, true);
  brandCat.purrs += 1;
  const [text, ms] = purrToast(brandCat.purrs);
  showToast(text, 'whisper', ms);
}

// Clicks within 1.6 s of each other make a streak: the first goes home (the page engine does),
// the second to fourth wag, the fifth purrs and starts over.
function onBrandClick(e) {
  const now = Date.now();
  brandCat.streak = now - brandCat.lastClick <= BRAND_STREAK_MS ? brandCat.streak + 1 : 1;
  brandCat.lastClick = now;
  if (brandCat.streak === 1) return;
  if (brandCat.streak <= 4) {
    wagLogo();
    const point = eventPoint(e);
    if (point) spawnFloatParticles(point.x, point.y, ['·', '♪']);
    return;
  }
  brandCat.streak = 0;
  triggerCatPurr(e);
}

function bindBrandCat() {
  const box = brandBox();
  if (!box) return;
  box.addEventListener('click', onBrandClick);
  box.addEventListener('mouseenter', wagLogo);
  box.addEventListener('animationend', (e) => {
    if (e.target && e.target.classList && e.target.classList.contains('brand-slice-cat') && box.classList.contains('wag')) endWag();
  });
  setTimeout(wagLogo, 280);
}

bindBrandCat();

window.brandCat = brandCat;
window.triggerCatPurr = triggerCatPurr;
