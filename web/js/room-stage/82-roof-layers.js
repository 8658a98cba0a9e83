// The roof's drawn layers, added once to the room drawing: night sky and glass behind the window,
// the passing beam and the sill, the desk props, and the interactive layer (cord, bedside clock,
// brass radio, tin box, wastebasket or hearth, sill pad, reunion cup). Every object the user can
// use takes focus and carries a Chinese label; Enter and Space act like a click.

const svgText = (attrs, value) => {
  const node = svgEl('text', attrs);
  node.textContent = value;
  return node;
};

function roofDefs() {
  const gradient = (tag, id, stops, attrs = {}) => svgEl(tag, { id, ...attrs },
    stops.map(([offset, colour, opacity]) => svgEl('stop', { offset, 'stop-color': colour, 'stop-opacity': opacity })));
  return svgEl('defs', { id: 'v05RoofDefs' }, [
    svgEl('clipPath', { id: 'v05RoofPaneClip' }, [
      svgEl('rect', { x: 151, y: 17, width: 74, height: 56 }),
      svgEl('rect', { id: 'v05RoofRightPaneRect', x: 226, y: 17, width: 73, height: 56 }),
    ]),
    gradient('linearGradient', 'v05RoofNightGrad', [['0', '#0f1a2e', 1], ['1', '#243a5c', 1]], { x1: 0, y1: 0, x2: 0, y2: 1 }),
    gradient('radialGradient', 'v05RoofBrassGrad', [['0', '#f3d9a0', 1], ['1', '#9a7338', 1]]),
    gradient('linearGradient', 'v05RoofBeamGrad', [['0', '#fff3cf', 0.55], ['1', '#fff3cf', 0]], { x1: 0, y1: 0, x2: 1, y2: 1 }),
  ]);
}

function nightWindowLayer() {
  const stars = [[160, 24], [178, 34], [196, 22], [214, 40], [240, 28], [262, 38], [286, 24]]
    .map(([cx, cy]) => svgEl('circle', { cx, cy, r: 1.1, fill: '#fdf6d8' }));
  return svgEl('g', { id: 'v05RoofNightWindow', 'clip-path': 'url(#v05RoofPaneClip)', 'pointer-events': 'none' }, [
    svgEl('rect', { id: 'v05RoofNightSky', x: 151, y: 17, width: 148, height: 56, fill: 'url(#v05RoofNightGrad)', opacity: 0 }),
    svgEl('g', { id: 'v05RoofStars', class: 'v05-roof-stars', opacity: 0 }, stars),
    svgEl('circle', { class: 'v05-roof-coast-lamp', cx: 188, cy: 64, r: 1.6, fill: '#ffc978' }),
    svgEl('circle', { class: 'v05-roof-coast-lamp', cx: 270, cy: 66, r: 1.4, fill: '#ffc978' }),
    svgEl('rect', { id: 'v05RoofGlassReflection', class: 'v05-roof-glass', x: 151, y: 17, width: 148, height: 56, fill: '#ffd9a0', opacity: 0 }),
    svgEl('line', { id: 'v05RoofPaneEdge', x1: 298.5, y1: 17, x2: 298.5, y2: 73, stroke: '#c8a678', 'stroke-width': 1.2, style: 'display:none' }),
  ]);
}

function beamAndSill() {
  return svgEl('g', { id: 'v05RoofBeamLayer', 'pointer-events': 'none' }, [
    svgEl('polygon', { id: 'v05RoofPassingBeam', class: 'v05-roof-passing-beam', points: '170,17 230,17 420,300 300,300',
      fill: 'url(#v05RoofBeamGrad)', style: 'display:none' }),
    svgEl('rect', { id: 'v05RoofSill', class: 'v05-roof-sill', x: 146, y: 73, width: 160, height: 5, rx: 1.5 }),
  ]);
}

function deskProps() {
  const stackLines = (id) => svgEl('g', { id, class: 'v05-roof-book-lines' });
  return svgEl('g', { id: 'v05RoofDeskProps', class: 'v05-roof-desk-props', 'pointer-events': 'none' }, [
    svgEl('g', { id: 'v05RoofFoldedNote', style: 'display:none' }, [
      svgEl('path', { d: 'M204 214 l22 -4 l4 14 l-22 4z', fill: '#f4ecd8', stroke: '#c8a678', 'stroke-width': 0.8 }),
      svgEl('rect', { x: 210, y: 206, width: 12, height: 8, rx: 2, fill: '#8b8f98' }),
    ]),
    svgEl('g', { id: 'v05RoofDeskBook' }, [
      svgEl('rect', { id: 'v05RoofBookStackL', x: 262, y: 218, width: 30, height: 1.5, fill: '#e9dfc8' }),
      svgEl('rect', { id: 'v05RoofBookStackR', x: 294, y: 218, width: 30, height: 1.5, fill: '#e9dfc8' }),
      stackLines('v05RoofBookLinesL'),
      stackLines('v05RoofBookLinesR'),
      svgEl('line', { x1: 293, y1: 196, x2: 293, y2: 220, stroke: '#9a7338', 'stroke-width': 0.8 }),
      svgEl('g', { id: 'v05RoofBookTabsL' }),
      svgEl('g', { id: 'v05RoofBookTabsR' }),
    ]),
    svgEl('g', { id: 'v05RoofDeskCup' }, [
      svgEl('ellipse', { id: 'v05RoofWaterRingSheen', cx: 352, cy: 226, rx: 11, ry: 3.5, fill: 'var(--v05-water-ring, #9cc3d8)', opacity: 0 }),
      svgEl('ellipse', { id: 'v05RoofWaterRing', cx: 352, cy: 226, rx: 13, ry: 4.5, fill: 'none',
        stroke: 'var(--v05-water-ring, #9cc3d8)', 'stroke-width': 1.2, style: 'display:none' }),
      svgEl('path', { d: 'M344 206 h16 l-2 16 h-12z', fill: '#f2efe8', stroke: '#b9a88a', 'stroke-width': 0.8 }),
      svgEl('line', { class: 'v05-roof-glint', x1: 346, y1: 207, x2: 352, y2: 207, stroke: '#ffffff', 'stroke-width': 1 }),
    ]),
    svgEl('rect', { id: 'v05RoofCoasterSlip', x: 368, y: 222, width: 16, height: 7, rx: 1, fill: '#f6e7b6', stroke: '#c8a678',
      'stroke-width': 0.6, style: 'display:none' }),
    svgEl('g', { id: 'v05RoofDeskLamp' }, [
      svgEl('line', { x1: 432, y1: 230, x2: 432, y2: 196, stroke: '#b08a4a', 'stroke-width': 2 }),
      svgEl('path', { d: 'M422 196 h20 l-4 -8 h-12z', fill: '#c8a678' }),
    ]),
  ]);
}

// A focusable, labelled object of the roof layer.
function roofObject(id, label, children, attrs = {}) {
  return svgEl('g', { id, class: 'v05-roof-obj', tabindex: 0, role: 'button', 'aria-label': label, ...attrs }, children);
}

function radioObject() {
  const ticks = [];
  for (let mhz = 88; mhz <= 108; mhz += 2) {
    const x = 523 + 80 * (mhz - 88) / 20;
    ticks.push(svgEl('line', { x1: x, y1: 30, x2: x, y2: mhz % 10 === 0 ? 36 : 33, stroke: '#5a4526', 'stroke-width': 0.7 }));
  }
  return roofObject('v05RoofRadio', '墙上黄铜收音机（方向键或滚轮调台）', [
    svgEl('rect', { x: 512, y: 18, width: 128, height: 54, rx: 8, fill: 'url(#v05RoofBrassGrad)', stroke: '#7a5a2a' }),
    svgEl('g', { class: 'v05-roof-grille' }, [0, 1, 2, 3].map((i) =>
      svgEl('line', { x1: 516, y1: 48 + i * 5, x2: 560, y2: 48 + i * 5, stroke: '#6b4e24', 'stroke-width': 1 }))),
    svgEl('rect', { id: 'v05RoofRadioScale', x: 519, y: 24, width: 88, height: 16, rx: 2, fill: 'var(--v05-radio-dial, #f3e3bd)' }),
    ...ticks,
    svgEl('line', { id: 'v05RoofRadioNeedle', x1: 523, y1: 24, x2: 523, y2: 40, stroke: '#c2512f', 'stroke-width': 1.4 }),
    svgEl('rect', { id: 'v05RoofMagicEyeA', x: 566, y: 46, width: 2.5, height: 4, rx: 1, fill: '#c8a678' }),
    svgEl('rect', { id: 'v05RoofMagicEyeB', x: 566, y: 52, width: 2.5, height: 4, rx: 1, fill: '#c8a678' }),
    // The frequency and station under the radio, on the wall above the kitchen.
    svgText({ id: 'v05RoofRadioText', class: 'v05-roof-sub', x: 668, y: 91, 'text-anchor': 'end', 'data-fit-width': 188,
      'data-fit-plate': 'v05RoofRadioPlate' }, '89.6 MHz · 窗檐雨丝声'),
    svgEl('g', { id: 'v05RoofRadioKnob', role: 'slider', tabindex: 0, 'aria-label': '调频旋钮', 'aria-valuemin': 88,
      'aria-valuemax': 108, 'aria-valuenow': 89.6 }, [
      svgEl('circle', { cx: 624, cy: 44, r: 11, fill: 'var(--v05-radio-knob-core, #6b4e24)', stroke: '#f3d9a0' }),
      svgEl('line', { id: 'v05RoofKnobPointer', x1: 624, y1: 44, x2: 624, y2: 35, stroke: '#f3d9a0', 'stroke-width': 1.6 }),
    ]),
  ]);
}

function interactiveLayer() {
  const clockHand = (id, length, width) => svgEl('line', { id, x1: 118, y1: 44, x2: 118, y2: 44 - length, stroke: '#3b3f46',
    'stroke-width': width, 'stroke-linecap': 'round' });
  return svgEl('g', { id: 'v05RoofInteractiveLayer' }, [
    roofObject('v05RoofCord', '天花板拉绳（今晚保持全亮或恢复柔和）', [
      svgEl('line', { x1: 334, y1: 0, x2: 334, y2: 48, stroke: '#8b7355', 'stroke-width': 1.2 }),
      svgEl('circle', { cx: 334, cy: 52, r: 4, fill: '#c8a678' }),
    ]),
    roofObject('v05RoofClock', '床头熄灯小闹钟', [
      svgEl('circle', { class: 'v05-roof-clock-face', cx: 118, cy: 44, r: 14 }),
      clockHand('v05RoofClockHour', 6, 2),
      clockHand('v05RoofClockMinute', 10, 1.2),
      svgText({ id: 'v05RoofClockLabel', class: 'v05-roof-sub', x: 144, y: 80, 'text-anchor': 'end', 'data-fit-width': 134,
        'data-fit-plate': 'v05RoofClockPlate' }, '熄灯钟·未设'),
    ]),
    radioObject(),
    roofObject('v05RoofTinZone', '茶几铁皮盒（拖入短事暂存）', [
      svgEl('rect', { class: 'v05-roof-drop-box', x: 188, y: 268, width: 116, height: 78, rx: 8 }),
      svgText({ class: 'v05-roof-label', x: 198, y: 290, 'data-fit-width': 96 }, '茶几铁皮盒'),
      svgText({ id: 'v05RoofTinSub', class: 'v05-roof-sub', x: 198, y: 313, 'data-fit-width': 96, 'data-fit-lines': 2 }, '拖入短事暂存'),
    ], { 'data-v05-drop': 'tin' }),
    roofObject('v05RoofDisposalZone', '桌角废纸篓（拖入废稿）', [
      svgEl('rect', { class: 'v05-roof-drop-box', x: 314, y: 268, width: 142, height: 78, rx: 8 }),
      svgText({ id: 'v05RoofDisposalTitle', class: 'v05-roof-label', x: 324, y: 290, 'data-fit-width': 122 }, '桌角废纸篓'),
      svgText({ id: 'v05RoofDisposalSub', class: 'v05-roof-sub', x: 324, y: 313, 'data-fit-width': 122, 'data-fit-lines': 2 }, '拖入废稿 · 零字化灰'),
      svgEl('circle', { id: 'v05RoofCrumple', class: 'v05-roof-crumple', cx: 430, cy: 300, r: 7, style: 'display:none' }),
    ], { 'data-v05-drop': 'disposal' }),
    roofObject('v05RoofSillPad', '窗沿双面便签', [
      svgEl('rect', { class: 'v05-roof-hit', x: 302, y: 52, width: 72, height: 36 }),
      svgEl('rect', { x: 306, y: 56, width: 34, height: 18, rx: 2, fill: '#f6f1e4', stroke: '#c8a678', 'stroke-width': 0.8 }),
      svgEl('path', { id: 'v05RoofPadCorner', d: 'M332 56 h8 v8z', fill: '#e0d3b4' }),
      svgText({ id: 'v05RoofPadLabel', class: 'v05-roof-sub', x: 306, y: 97, 'data-fit-width': 164, 'data-fit-plate': 'v05RoofPadPlate' },
        '双面便签 · 朝外本机'),
    ]),
    roofObject('v05RoofSillCup', '窗沿重逢杯', [
      svgEl('rect', { class: 'v05-roof-hit', x: 148, y: 56, width: 64, height: 42 }),
      svgEl('path', { d: 'M160 60 h12 l-2 12 h-8z', fill: '#f2efe8', stroke: '#b9a88a', 'stroke-width': 0.8 }),
      svgEl('line', { class: 'v05-roof-glint', x1: 162, y1: 61, x2: 167, y2: 61, stroke: '#ffffff', 'stroke-width': 1 }),
      svgText({ id: 'v05RoofCupLabel', class: 'v05-roof-sub', x: 172, y: 97, 'data-fit-width': 128, 'data-fit-plate': 'v05RoofCupPlate' }, ''),
    ], { style: 'display:none' }),
  ]);
}

// Builds the layers once, when the room drawing exists and the roof layer does not yet.
function createRoofLayers() {
  const svg = $('v05RoomSvg');
  if (!svg || $('v05RoofInteractiveLayer')) return false;
  svg.prepend(roofDefs());
  const bedBox = svg.querySelector('.v05-hotspot[data-spot="bed"] .v05-hs-box');
  const seasonSky = $('v05SeasonWindowSky');
  const windowAnchor = seasonSky || bedBox;
  if (windowAnchor) windowAnchor.after(nightWindowLayer());
  const sunbeam = $('v05SunbeamPoly');
  if (sunbeam) sunbeam.after(beamAndSill());
  const desk = svg.querySelector('.v05-hotspot[data-spot="desk"]');
  if (desk) {
    desk.setAttribute('data-v05-drop', 'desk');
    desk.append(deskProps());
  }
  // On top of the room's own drawing; the season's moving layer is a drawing of its own laid over
  // the room and lets the pointer through to these objects.
  svg.append(interactiveLayer());
  layoutFixedCaptions();
  bindRoofInteractions();
  return true;
}

// Enter and Space act like a click on the object.
function onActivate(id, handler) {
  const node = $(id);
  if (!node) return;
  node.addEventListener('click', (event) => {
    event.stopPropagation();
    handler(event);
  });
  node.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter' && event.key !== ' ') return;
    event.preventDefault();
    event.stopPropagation();
    handler(event);
  });
}

function bindRoofInteractions() {
  onActivate('v05RoofCord', () => pullCeilingCord());
  onActivate('v05RoofClock', () => toggleRoofDrawer('clock'));
  onActivate('v05RoofTinZone', () => toggleRoofDrawer('tin'));
  onActivate('v05RoofSillPad', () => toggleRoofDrawer('pad'));
  onActivate('v05RoofSillCup', () => sipSillCup());
  onActivate('v05RoofDisposalZone', () => showToast('把想丢弃的草稿文字拖到这里，纸团会揉皱化灰，原文零留存'));
  bindRadioInputs();
  bindDropTargets();
}
