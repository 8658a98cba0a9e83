// The narrow peep window: at 680 CSS pixels or less the room drawing shows one corner, the one
// the companion is in, behind a folding wooden screen over the talk column.

const PEEP_MAX_WIDTH = 680;
const PEEP_ZONES = {
  desk: [176, 124, 294, 218],
  bed: [132, 6, 250, 190],
  kitchen: [464, 84, 206, 160],
  wardrobe: [464, 210, 206, 154],
  entrance: [12, 86, 172, 152],
  cushion: [12, 224, 176, 140],
};
const PEEP_MOVE_MS = 280;
let previewZone = '';
let viewBoxFrame = 0;

function peepZone() {
  if (PEEP_ZONES[previewZone]) return previewZone;
  const location = stagePart('location');
  if (stringText(location.pose).toLowerCase() === 'lying') return 'bed';
  const place = stringText(location.place_label).toLowerCase();
  if (/餐|厨|kitchen/.test(place)) return 'kitchen';
  if (/衣|wardrobe/.test(place)) return 'wardrobe';
  if (/玄关|门|entrance/.test(place)) return 'entrance';
  return PEEP_ZONES[room.spot] ? room.spot : 'desk';
}

function setViewBox(box) {
  roof.viewBox = box.slice();
  $('v05RoomSvg')?.setAttribute('viewBox', box.map((v) => Math.round(v * 100) / 100).join(' '));
}

function moveViewBox(target, instant) {
  cancelAnimationFrame(viewBoxFrame);
  viewBoxFrame = 0;
  const from = roof.viewBox.slice();
  if (instant || prefersReducedMotion() || from.every((v, i) => v === target[i])) {
    setViewBox(target);
    return;
  }
  const started = performance.now();
  const step = (now) => {
    const t = Math.min(1, (now - started) / PEEP_MOVE_MS);
    const eased = 1 - (1 - t) ** 3;
    setViewBox(from.map((v, i) => v + (target[i] - v) * eased));
    viewBoxFrame = t < 1 ? requestAnimationFrame(step) : 0;
  };
  viewBoxFrame = requestAnimationFrame(step);
}

function peepToggleLabel() {
  return document.body.classList.contains('v05-peep-talk-open') ? '收起对话屏风' : '展开对话屏风';
}

function createPeepButton() {
  const bar = $('v05StageTopbar');
  if (!bar || $('btnV05PeepTalkToggle')) return;
  const button = actionButton(peepToggleLabel(), () => setPeepTalkOpen(!document.body.classList.contains('v05-peep-talk-open')),
    { id: 'btnV05PeepTalkToggle', className: 'v05-top-btn v05-peep-toggle' });
  bar.prepend(button);
}

function setPeepTalkOpen(open) {
  document.body.classList.toggle('v05-peep-talk-open', open);
  const button = $('btnV05PeepTalkToggle');
  if (button) {
    button.textContent = peepToggleLabel();
    button.setAttribute('aria-pressed', String(open));
  }
}

// A media query rather than innerWidth: the start lays the room out before the first frame
// and reads no layout.
const narrowQuery = window.matchMedia ? window.matchMedia('(max-width: ' + PEEP_MAX_WIDTH + 'px)') : null;

function layoutPeepWindow(instant) {
  const narrow = narrowQuery ? narrowQuery.matches : window.innerWidth <= PEEP_MAX_WIDTH;
  if (roof.narrow && !narrow) setPeepTalkOpen(false);
  roof.narrow = narrow;
  document.body.classList.toggle('v05-peep-window', narrow);
  moveViewBox(narrow ? PEEP_ZONES[peepZone()] : FULL_VIEW_BOX, instant === true);
}

function refreshPeepLayout() {
  if (roof.narrow) layoutPeepWindow(false);
}
function previewNarrowZone(zone, options) {
  previewZone = PEEP_ZONES[stringText(zone)] ? stringText(zone) : '';
  layoutPeepWindow(recordOf(options).instant === true);
}
