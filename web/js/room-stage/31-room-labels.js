// The room drawing's captions. Each caption is an SVG text that knows its room in the drawing
// through attributes: data-fit-width (drawing units from its x; from its x leftwards when it is
// anchored at its end), data-fit-lines (lines it may take, 1 by default), data-fit-up (its
// baseline is that of its last line: it grows upwards), data-fit-after (the id of the caption it
// follows: it starts on the line under that one's last line), data-fit-bottom (the lowest
// baseline its last line may take) and data-fit-plate (the id of a backing plate drawn behind it
// and the other captions that name the same plate). A caption is broken into lines that fit;
// what still does not fit ends in "…". The whole text stays in data-text; the hover and focus
// tip shows it, and its corner's accessible name holds it.
//
// Widths are measured on a canvas in drawing units, so nothing here reads the page's layout.

// Caption faces in drawing units. In the two-column stage at 1180 px the drawing shows about
// 0.73 CSS px a unit, where these come out at 12.8 and 12.1 px.
const ROOM_CAPTION_FACES = {
  label: { size: 17.5, weight: 600 },
  text: { size: 16.5, weight: 400 },
};
const ROOM_CAPTION_LINE = 21;
const ROOM_CAPTION_PLATE_PAD = 6;
// The page's face (the shell's body font); the canvas measures with it.
const ROOM_CAPTION_FAMILY = '"Noto Sans CJK SC", "Segoe UI Variable Text", "Segoe UI", "Microsoft YaHei UI", "PingFang SC", system-ui, sans-serif';
// Measuring is a little kinder than drawing: keep a small margin.
const ROOM_CAPTION_SLACK = 0.99;

let captionCanvas = null;

function captionFace(node) {
  const cls = node.getAttribute('class') || '';
  return /\b(v05-hs-label|v05-roof-label)\b/.test(cls) ? ROOM_CAPTION_FACES.label : ROOM_CAPTION_FACES.text;
}

function captionMeasure(face) {
  if (!captionCanvas) captionCanvas = document.createElement('canvas').getContext('2d');
  captionCanvas.font = face.weight + ' ' + face.size + 'px ' + ROOM_CAPTION_FAMILY;
  return (value) => captionCanvas.measureText(value).width;
}

// Latin letters and digits are kept together when a line breaks inside a word of them.
const isWordChar = (ch) => /[A-Za-z0-9.]/.test(ch || '');

// The longest head of chars (from start) that fits width, moved back to a word's start when the
// break falls inside a Latin word that does not fill the whole line.
function captionLineEnd(chars, start, width, measure) {
  let end = start;
  while (end < chars.length && measure(chars.slice(start, end + 1).join('')) <= width) end++;
  if (end === start) return Math.min(chars.length, start + 1);
  if (end < chars.length && isWordChar(chars[end]) && isWordChar(chars[end - 1])) {
    let back = end;
    while (back > start && isWordChar(chars[back - 1])) back--;
    if (back > start) end = back;
  }
  return end;
}

// The lines of a text in at most maxLines lines of width; the last one ends in "…" when the text
// goes on.
function captionLines(full, width, maxLines, measure) {
  const chars = Array.from(full);
  const lines = [];
  let at = 0;
  while (at < chars.length && lines.length < maxLines) {
    const end = captionLineEnd(chars, at, width, measure);
    lines.push(chars.slice(at, end).join(''));
    at = end;
  }
  const cut = at < chars.length;
  if (cut) {
    const last = Array.from(lines.pop() || '');
    while (last.length && measure(last.join('') + '…') > width) last.pop();
    lines.push(last.join('').trimEnd() + '…');
  }
  return { lines, cut };
}

const numAttr = (node, name, fallback) => {
  const value = Number(node.getAttribute(name));
  return node.hasAttribute(name) && Number.isFinite(value) ? value : fallback;
};

// The plate (by id) behind the captions that name it, drawn around all of them.
function drawCaptionPlate(plateId) {
  const members = [...document.querySelectorAll('[data-fit-plate="' + plateId + '"]')].filter((n) => n.__captionBox);
  if (!members.length) return;
  let plate = $(plateId);
  if (!plate) {
    plate = document.createElementNS(SVG_NS, 'rect');
    plate.id = plateId;
    plate.setAttribute('class', 'v05-caption-plate');
    plate.setAttribute('rx', '6');
    members[0].before(plate);
  }
  const boxes = members.map((n) => n.__captionBox).filter((b) => b.x1 > b.x0);
  plate.style.display = boxes.length ? '' : 'none';
  if (!boxes.length) return;
  const pad = ROOM_CAPTION_PLATE_PAD;
  const x0 = Math.min(...boxes.map((b) => b.x0)) - pad;
  const y0 = Math.min(...boxes.map((b) => b.y0)) - pad / 2;
  plate.setAttribute('x', String(x0));
  plate.setAttribute('y', String(y0));
  plate.setAttribute('width', String(Math.max(...boxes.map((b) => b.x1)) + pad - x0));
  plate.setAttribute('height', String(Math.max(...boxes.map((b) => b.y1)) + pad / 2 - y0));
}

// Lays the caption's text out in its room: lines as tspans, its plate fitted around them.
function layoutCaption(node) {
  const full = node.getAttribute('data-text') || '';
  const face = captionFace(node);
  const measure = captionMeasure(face);
  const width = numAttr(node, 'data-fit-width', 120) * ROOM_CAPTION_SLACK;
  const x = numAttr(node, 'x', 0);
  const after = $(node.getAttribute('data-fit-after') || '');
  const afterLines = after ? after.querySelectorAll('tspan').length || 1 : 0;
  const baseY = after ? numAttr(after, 'y', 0) + afterLines * ROOM_CAPTION_LINE : numAttr(node, 'data-fit-y', numAttr(node, 'y', 0));
  if (!node.hasAttribute('data-fit-y')) node.setAttribute('data-fit-y', String(baseY));
  let maxLines = Math.max(1, numAttr(node, 'data-fit-lines', 1));
  if (node.hasAttribute('data-fit-bottom')) {
    maxLines = Math.max(1, Math.min(maxLines, Math.floor((numAttr(node, 'data-fit-bottom', baseY) - baseY) / ROOM_CAPTION_LINE) + 1));
  }
  const { lines, cut } = full ? captionLines(full, width, maxLines, measure) : { lines: [], cut: false };
  const count = Math.max(1, lines.length);
  const firstY = node.hasAttribute('data-fit-up') ? baseY - (count - 1) * ROOM_CAPTION_LINE : baseY;
  node.setAttribute('y', String(firstY));
  node.style.fontSize = face.size + 'px';
  node.style.fontWeight = String(face.weight);
  node.replaceChildren(...lines.map((line, i) => {
    const span = document.createElementNS(SVG_NS, 'tspan');
    span.setAttribute('x', String(x));
    span.setAttribute('y', String(firstY + i * ROOM_CAPTION_LINE));
    span.textContent = line;
    return span;
  }));
  node.toggleAttribute('data-cut', cut);
  // The drawn extent, for the plate: from the first line's cap height to the last line's descent.
  const drawn = lines.length ? Math.max(...lines.map(measure)) / ROOM_CAPTION_SLACK : 0;
  const x0 = node.getAttribute('text-anchor') === 'end' ? x - drawn : x;
  node.__captionBox = { x0, x1: x0 + drawn, y0: firstY - face.size, y1: firstY + (count - 1) * ROOM_CAPTION_LINE + face.size * 0.25 };
  const plateId = node.getAttribute('data-fit-plate');
  if (plateId) drawCaptionPlate(plateId);
  nameCorner(node.closest('.v05-hotspot'));
}

// A corner's accessible name is the whole text of its captions, however they are shortened.
function nameCorner(corner) {
  if (!corner) return;
  const whole = [...corner.querySelectorAll('text[data-text]')].map((t) => t.getAttribute('data-text')).filter(Boolean);
  corner.setAttribute('aria-label', whole.join('，'));
}

// Lays out the captions that follow node (data-fit-after) again.
function layoutFollowers(node) {
  if (!node.id) return;
  for (const next of document.querySelectorAll('[data-fit-after="' + node.id + '"]')) layoutCaption(next);
}

// Sets a caption's whole text and lays it out; nothing happens when the text is unchanged.
function setRoomCaption(id, value) {
  const node = typeof id === 'string' ? $(id) : id;
  if (!node) return false;
  const full = String(value == null ? '' : value);
  if (node.getAttribute('data-text') === full && node.hasAttribute('data-fit-y')) return false;
  node.setAttribute('data-text', full);
  layoutCaption(node);
  layoutFollowers(node);
  return true;
}

// The captions written into the markup (the hint lines) take their own text as their whole text.
function layoutFixedCaptions() {
  const svg = $('v05RoomSvg');
  if (!svg) return;
  for (const node of svg.querySelectorAll('text[data-fit-width]:not([data-text])')) setRoomCaption(node, node.textContent);
}

// ---- the tip: a shortened caption's whole text, one hover or focus away ----

const TIP_OWNERS = '.v05-hotspot, .v05-roof-obj';

function tipLines(owner) {
  const cut = [...owner.querySelectorAll('text[data-cut]')];
  return cut.length ? [...owner.querySelectorAll('text[data-text]')].map((node) => node.getAttribute('data-text')).filter(Boolean) : [];
}

function roomTip() {
  let tip = $('v05RoomTip');
  const indoor = $('v05IndoorStage');
  if (!tip && indoor) {
    tip = textElement('div', 'v05-room-tip');
    tip.id = 'v05RoomTip';
    tip.setAttribute('role', 'tooltip');
    tip.hidden = true;
    indoor.append(tip);
  }
  return tip;
}

function showRoomTip(owner) {
  const lines = owner ? tipLines(owner) : [];
  const tip = lines.length ? roomTip() : $('v05RoomTip');
  if (!tip) return;
  if (!lines.length) {
    tip.hidden = true;
    return;
  }
  tip.textContent = lines.join('\n');
  const indoor = $('v05IndoorStage');
  const frame = indoor.getBoundingClientRect();
  const box = owner.getBoundingClientRect();
  tip.style.left = Math.max(0, Math.round(box.left - frame.left)) + 'px';
  tip.style.top = Math.round(box.bottom - frame.top + 4) + 'px';
  tip.style.maxWidth = Math.max(160, Math.round(frame.width - (box.left - frame.left))) + 'px';
  tip.hidden = false;
}

function bindRoomTip() {
  const svg = $('v05RoomSvg');
  if (!svg) return;
  const ownerOf = (target) => (target instanceof Element ? target.closest(TIP_OWNERS) : null);
  svg.addEventListener('pointerover', (event) => showRoomTip(ownerOf(event.target)));
  svg.addEventListener('pointerleave', () => showRoomTip(null));
  svg.addEventListener('focusin', (event) => showRoomTip(ownerOf(event.target)));
  svg.addEventListener('focusout', () => showRoomTip(null));
}
