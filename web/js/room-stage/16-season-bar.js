// The season bar above the room and the season layers of its drawing. The bar's local four-season
// preview is kept for the browser session only: it redraws the room and never calls the server or
// changes the companion's world.

const SEASON_PREVIEW_KEY = 'velkin.v05.seasonPreviewMode';
const SVG_NS = 'http://www.w3.org/2000/svg';
const SEASON_WORDS = ['spring', 'summer', 'autumn', 'winter'];
const PREVIEW_BUTTONS = [['live', '实况'], ['spring', '春'], ['summer', '夏'], ['autumn', '秋'], ['winter', '冬']];

function sessionGet(key) {
  try {
    return window.sessionStorage.getItem(key);
  } catch (_) {
    return null;
  }
}

function sessionSet(key, value) {
  try {
    window.sessionStorage.setItem(key, value);
  } catch (_) { /* no session storage: the preview lasts until the next load */ }
}

let previewMode = normalizeSeason(sessionGet(SEASON_PREVIEW_KEY)) || 'live';

function storedSeasonPreviewMode() {
  return previewMode;
}

function setSeasonPreviewMode(mode) {
  previewMode = normalizeSeason(mode) || 'live';
  sessionSet(SEASON_PREVIEW_KEY, previewMode);
  renderRoomCanvas();
}

function ensureSeasonBar() {
  let bar = $('v05SeasonPreviewBar');
  if (bar) return bar;
  const live = $('v05RoomLiveStage');
  const indoor = $('v05IndoorStage');
  if (!live || !indoor) return null;
  bar = textElement('div', 'v05-season-bar');
  bar.id = 'v05SeasonPreviewBar';
  const badge = textElement('span', 'v05-season-badge', '时令同步中');
  badge.id = 'v05SolarTermBadge';
  const phenology = textElement('span', 'v05-season-phenology');
  phenology.id = 'v05SeasonPhenology';
  const sunlight = textElement('span', 'v05-season-sunlight');
  sunlight.id = 'v05SeasonSunlight';
  const group = textElement('div', 'v05-season-preview');
  group.setAttribute('role', 'group');
  group.setAttribute('aria-label', '预览四季');
  group.append(textElement('span', 'v05-season-preview-label', '预览四季：'));
  for (const [mode, label] of PREVIEW_BUTTONS) {
    const button = actionButton(label, () => setSeasonPreviewMode(mode), { className: 'v05-season-btn' });
    button.setAttribute('data-v05-season-preview', mode);
    button.setAttribute('aria-pressed', 'false');
    group.append(button);
  }
  const notice = textElement('div', 'v05-season-notice');
  notice.id = 'v05SeasonPreviewNotice';
  notice.hidden = true;
  bar.append(badge, phenology, sunlight, group, notice);
  indoor.before(bar);
  return bar;
}

function svgEl(tag, attrs, children = []) {
  const node = document.createElementNS(SVG_NS, tag);
  for (const [key, value] of Object.entries(attrs || {})) node.setAttribute(key, String(value));
  for (const child of children) node.append(child);
  return node;
}

const SKY_STOPS = {
  v05SkyGradSpring: ['#cfe8d2', '#e9f3dc', '#fbf1dc'],
  v05SkyGradSummer: ['#9fd0f0', '#cde8f6', '#fdf3d6'],
  v05SkyGradAutumn: ['#f3c98b', '#f7dcb0', '#fbeede'],
  v05SkyGradWinter: ['#b9c6d6', '#d6dee8', '#eef1f5'],
};

function seasonDefs() {
  const gradients = Object.entries(SKY_STOPS).map(([id, colours]) => svgEl('linearGradient',
    { id, x1: 0, y1: 0, x2: 1, y2: 1 },
    colours.map((colour, i) => svgEl('stop', { offset: String(i / 2), 'stop-color': colour }))));
  const lamp = svgEl('radialGradient', { id: 'v05WinterLampGrad' }, [
    svgEl('stop', { offset: '0', 'stop-color': '#ffd79a', 'stop-opacity': '0.55' }),
    svgEl('stop', { offset: '1', 'stop-color': '#ffd79a', 'stop-opacity': '0' }),
  ]);
  const clip = svgEl('clipPath', { id: 'v05EastWindowClip' }, [svgEl('rect', { x: 151, y: 17, width: 148, height: 56, rx: 6 })]);
  return svgEl('defs', { id: 'v05SeasonSvgDefs' }, [...gradients, lamp, clip]);
}

function windowSky() {
  const canopy = svgEl('g', { id: 'v05SummerWindowCanopy', class: 'v05-season-canopy', style: 'display:none' },
    [166, 196, 226, 256, 286].map((cx, i) => svgEl('circle', { cx, cy: 20 + (i % 2) * 4, r: 14, fill: '#5f9a5a', opacity: 0.7 })));
  return svgEl('g', { id: 'v05SeasonWindowSky', 'clip-path': 'url(#v05EastWindowClip)', 'pointer-events': 'none' }, [
    svgEl('rect', { id: 'v05SeasonSkyRect', x: 151, y: 17, width: 148, height: 56, opacity: 0.52, fill: 'url(#v05SkyGradAutumn)' }),
    canopy,
  ]);
}

function backLayer() {
  const halo = svgEl('circle', { id: 'v05WinterLampHalo', cx: 322, cy: 196, r: 126, fill: 'url(#v05WinterLampGrad)', style: 'display:none' });
  return svgEl('g', { id: 'v05SeasonBackLayer', 'pointer-events': 'none' }, [halo]);
}

// The summer's swaying leaf shadows on the floor move, so they lie in the moving layer above the
// room (under the season's other shapes) rather than in the room's own drawing.
function leafShadows() {
  return svgEl('g', { id: 'v05SummerLeafShadows', class: 'v05-layer-off', style: 'display:none' },
    [[210, 290], [260, 310], [320, 286], [370, 318], [420, 296], [300, 336]].map(([cx, cy]) =>
      svgEl('ellipse', { class: 'v05-leaf-sway', cx, cy, rx: 18, ry: 7, fill: '#2e4a2a', opacity: 0.16 })));
}

function staggered(nodes, step) {
  nodes.forEach((node, i) => node.style.setProperty('animation-delay', (i * step).toFixed(2) + 's'));
  return nodes;
}

function overlayLayer() {
  const spring = svgEl('g', { id: 'v05SeasonLayerSpring', class: 'v05-season-layer' }, [
    svgEl('path', { d: 'M170 74 q4 -10 10 -12 M176 74 q-2 -8 -8 -10', stroke: '#6fa35f', fill: 'none', 'stroke-width': 2 }),
    svgEl('path', { d: 'M270 74 q4 -10 10 -12 M276 74 q-2 -8 -8 -10', stroke: '#6fa35f', fill: 'none', 'stroke-width': 2 }),
    ...staggered([200, 240, 320, 380, 430].map((cx, i) =>
      svgEl('ellipse', { class: 'v05-petal-drift', cx, cy: 96 + i * 6, rx: 4, ry: 2.5, fill: '#f4b6c6' })), 0.82),
  ]);
  const summer = svgEl('g', { id: 'v05SeasonLayerSummer', class: 'v05-season-layer' },
    [[190, 110], [260, 150], [330, 120], [400, 170]].map(([cx, cy]) => svgEl('circle', { cx, cy, r: 3, fill: '#fff4c2', opacity: 0.8 })));
  const autumn = svgEl('g', { id: 'v05SeasonLayerAutumn', class: 'v05-season-layer' }, staggered([
    ...[[210, 100], [300, 120], [390, 96]].map(([x, y]) => svgEl('path', { class: 'v05-leaf-drift', d: `M${x} ${y} q6 -8 12 0 q-6 4 -12 0z`, fill: '#e3b23c' })),
    ...[[250, 110], [350, 104], [440, 118]].map(([x, y]) => svgEl('path', { class: 'v05-leaf-drift', d: `M${x} ${y} l5 -8 l5 8 l-5 4z`, fill: '#c2512f' })),
  ], 0.55));
  const frost = svgEl('g', { id: 'v05WinterFrostRim' }, [
    svgEl('path', { d: 'M151 17 l14 0 l-14 10z', fill: '#eef6ff', opacity: 0.8 }),
    svgEl('path', { d: 'M299 17 l-14 0 l14 10z', fill: '#eef6ff', opacity: 0.8 }),
    svgEl('path', { d: 'M151 73 l14 0 l-14 -10z', fill: '#eef6ff', opacity: 0.8 }),
    svgEl('path', { d: 'M299 73 l-14 0 l14 -10z', fill: '#eef6ff', opacity: 0.8 }),
    svgEl('rect', { x: 155, y: 21, width: 140, height: 48, rx: 5, fill: 'none', stroke: '#eef6ff', 'stroke-dasharray': '3 4', opacity: 0.6 }),
  ]);
  const snow = staggered([160, 180, 205, 225, 245, 262, 280, 292, 172].map((cx, i) =>
    svgEl('circle', { class: 'v05-snow-fall', cx, cy: 22 + (i % 3) * 14, r: 1.8, fill: '#ffffff' })), 0.4);
  const steam = svgEl('g', { id: 'v05WinterTeacupSteam' }, [300, 308, 316].map((x) =>
    svgEl('path', { class: 'v05-steam-rise', d: `M${x} 168 q-4 -8 0 -14 q4 -6 0 -12`, stroke: '#ffffff', fill: 'none', opacity: 0.55 })));
  const winter = svgEl('g', { id: 'v05SeasonLayerWinter', class: 'v05-season-layer' }, [frost, ...snow, steam]);
  return svgEl('g', { id: 'v05SeasonOverlayLayer', 'pointer-events': 'none', 'data-quiet-motion': '' },
    [leafShadows(), spring, summer, autumn, winter]);
}

// The layer above the room is a drawing of its own, laid over the room's with the same view box
// (followed while the peep window moves it): a step of its motion repaints that light layer only,
// never the whole room under it.
function seasonOverlay(svg) {
  const overlay = svgEl('svg', {
    id: 'v05SeasonOverlay', class: 'v05-season-overlay', viewBox: svg.getAttribute('viewBox') || '0 0 680 370',
    'aria-hidden': 'true', focusable: 'false',
  }, [overlayLayer()]);
  new MutationObserver(() => overlay.setAttribute('viewBox', svg.getAttribute('viewBox')))
    .observe(svg, { attributes: true, attributeFilter: ['viewBox'] });
  return overlay;
}

// Created once; afterwards only shown, hidden and refilled.
function createSeasonLayers() {
  ensureSeasonBar();
  const svg = $('v05RoomSvg');
  if (!svg || $('v05SeasonSvgDefs')) return;
  svg.prepend(seasonDefs());
  const bedBox = svg.querySelector('.v05-hotspot[data-spot="bed"] .v05-hs-box');
  if (bedBox) bedBox.after(windowSky());
  const lamp = $('v05LampCircle');
  if (lamp) lamp.after(backLayer());
  svg.after(seasonOverlay(svg));
}

function seasonBadgeText(state) {
  const base = state.label + ' · ' + state.termName;
  if (state.isPreview) return base + '（预览）';
  return state.isTermDay ? base + '（今日交节）' : base;
}

// The engine keeps the animations of a hidden drawing's shapes going, so a hidden layer's loops
// are ended too (v05-layer-off) and only the shown season moves.
function showOnly(ids, shownId) {
  for (const id of ids) {
    const node = $(id);
    if (!node) continue;
    setStyle(node, 'display', id === shownId ? '' : 'none');
    node.classList.toggle('v05-layer-off', id !== shownId);
  }
}

function syncSeasonVisuals(state, lighting, raining) {
  const bar = ensureSeasonBar();
  if (bar) {
    setAttr(bar, 'data-season', state.season);
    setAttr(bar, 'data-preview-mode', state.mode);
  }
  for (const id of ['v05RoomLiveStage', 'v05RoomSvg']) setAttr(id, 'data-season', state.season);
  setText('v05SolarTermBadge', seasonBadgeText(state));
  setText('v05SeasonPhenology', state.phenology);
  setText('v05SeasonSunlight', '日照 ' + state.sunlightWindow);
  for (const button of document.querySelectorAll('#v05SeasonPreviewBar [data-v05-season-preview]')) {
    const on = button.getAttribute('data-v05-season-preview') === state.mode;
    button.classList.toggle('active', on);
    setAttr(button, 'aria-pressed', String(on));
  }
  const notice = $('v05SeasonPreviewNotice');
  if (notice) {
    setHidden(notice, !state.isPreview);
    setText(notice, state.isPreview
      ? '当前为本地四季预览（' + state.label + '）· 仅切换画面、微音与试拍明信片，未改动后台真实节气与世界存档（实况：'
        + state.liveLabel + ' · ' + state.liveTermName + '）'
      : '');
  }
  setAttr('v05SeasonSkyRect', 'fill', 'url(#' + state.row.sky + ')');
  showOnly(SEASON_WORDS.map((s) => 'v05SeasonLayer' + s[0].toUpperCase() + s.slice(1)),
    'v05SeasonLayer' + state.season[0].toUpperCase() + state.season.slice(1));
  showOnly(['v05SummerWindowCanopy'], state.season === 'summer' ? 'v05SummerWindowCanopy' : '');
  showOnly(['v05SummerLeafShadows'], state.season === 'summer' ? 'v05SummerLeafShadows' : '');
  renderRoofLayers(state, lighting, raining);
}
