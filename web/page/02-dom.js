// ---- element lookup and writes that skip unchanged content ----

function $(id) {
  return document.getElementById(id);
}

// element -> { source, written }: what setHTML last wrote, to skip rewriting unchanged markup
// (the browser's serialisation of innerHTML may differ from the text that was written).
const lastWrittenHTML = new WeakMap();

function setHTML(id, value) {
  const el = typeof id === 'string' ? $(id) : id;
  if (!el) return false;
  const html = String(value == null ? '' : value);
  const last = lastWrittenHTML.get(el);
  if ((last && last.source === html && el.innerHTML === last.written) || el.innerHTML === html) return false;
  el.innerHTML = html;
  lastWrittenHTML.set(el, { source: html, written: el.innerHTML });
  return true;
}

function setText(id, value) {
  const el = typeof id === 'string' ? $(id) : id;
  if (!el) return false;
  const text = String(value == null ? '' : value);
  if (el.textContent === text) return false;
  el.textContent = text;
  return true;
}

// Attribute, style and hidden writes that leave an element alone when it already holds the value:
// polls draw their strips again and again, and an equal write still makes the engine work out the
// element's style and repaint it. Each gives whether it wrote.
function setAttr(id, name, value) {
  const el = typeof id === 'string' ? $(id) : id;
  const text = String(value);
  if (!el || el.getAttribute(name) === text) return false;
  el.setAttribute(name, text);
  return true;
}

function setStyle(id, property, value) {
  const el = typeof id === 'string' ? $(id) : id;
  if (!el || el.style[property] === value) return false;
  el.style[property] = value;
  return true;
}

function setHidden(id, hidden) {
  const el = typeof id === 'string' ? $(id) : id;
  if (!el || el.hidden === !!hidden) return false;
  el.hidden = !!hidden;
  return true;
}

// A new element with a class and a text (set as text, never as markup).
function textElement(tag, className, text) {
  const el = document.createElement(tag);
  if (className) el.className = className;
  el.textContent = text == null ? '' : String(text);
  return el;
}

function readMeta(name) {
  const meta = document.querySelector('meta[name="' + name + '"]');
  return meta ? meta.getAttribute('content') || '' : '';
}

// Binds a click handler to an element when it exists.
function onClick(id, handler) {
  const el = $(id);
  if (el) el.addEventListener('click', handler);
}

// Presses a button when it exists and is enabled.
function pressButton(id) {
  const el = $(id);
  if (el && !el.disabled) el.click();
  return !!el;
}

// Keeps a scrolling list at its end while its reader is there: when the list's box changes size
// (strips around it come and go, or it is shown again) or rows are added to it, it follows; a
// reader who has scrolled up keeps the place. Layout is read only in a frame, after the list has
// changed or been scrolled.
const SCROLL_END_SLACK_PX = 6;
const listsKeptAtEnd = new WeakSet();

function keepScrolledToEnd(list) {
  if (!list || listsKeptAtEnd.has(list)) return;
  listsKeptAtEnd.add(list);
  let readerAtEnd = true;
  let lastTop = 0;
  let frame = 0;
  // Only a step back up leaves the end: the event of a scroll to the end may arrive after rows
  // were added below, and must not count as the reader leaving.
  list.addEventListener('scroll', () => {
    const top = list.scrollTop;
    if (list.clientHeight > 0) {
      if (list.scrollHeight - top - list.clientHeight <= SCROLL_END_SLACK_PX) readerAtEnd = true;
      else if (top < lastTop) readerAtEnd = false;
    }
    lastTop = top;
  }, { passive: true });
  const follow = () => {
    frame = 0;
    if (readerAtEnd && list.clientHeight > 0) {
      list.scrollTop = list.scrollHeight;
      lastTop = list.scrollTop;
    }
  };
  const later = () => {
    if (!frame) frame = requestAnimationFrame(follow);
  };
  if (typeof ResizeObserver === 'function') new ResizeObserver(later).observe(list);
  new MutationObserver(later).observe(list, { childList: true });
}

// Loads url into a frame (unless it shows it already) and calls whenLoaded once the frame's page
// has loaded: at once when it had, else on its load event. A frame given another address
// meanwhile never reports the older one.
function loadFrameThen(frame, url, whenLoaded) {
  if (!frame) return;
  const address = String(url);
  if (frame.getAttribute('src') === address && frame.dataset.loadedSrc === address) {
    whenLoaded();
    return;
  }
  frame.addEventListener('load', function onLoad() {
    if (frame.getAttribute('src') !== address) return;
    frame.removeEventListener('load', onLoad);
    frame.dataset.loadedSrc = address;
    whenLoaded();
  });
  if (frame.getAttribute('src') !== address) {
    delete frame.dataset.loadedSrc;
    frame.setAttribute('src', address);
  }
}

// ---- strips that redraw whole: a redraw waits while a pointer is pressed inside the strip ----
// The press ends with pointerup, whose click is dispatched in the same task; the redraw that
// waited runs after it, so the click reaches the button it was pressed on. Of the redraws that
// waited for one strip, the last runs.

let pressedTarget = null;
const drawsAfterPress = new Map();

function endPress() {
  if (!pressedTarget) return;
  pressedTarget = null;
  setTimeout(() => {
    if (pressedTarget) return;
    const draws = [...drawsAfterPress.values()];
    drawsAfterPress.clear();
    for (const draw of draws) draw();
  }, 0);
}

document.addEventListener('pointerdown', (event) => { pressedTarget = event.target; }, true);
window.addEventListener('pointerup', endPress, true);
window.addEventListener('pointercancel', endPress, true);
window.addEventListener('blur', endPress);

// Whether a pointer is pressed inside host now.
function pressedInside(host) {
  return !!(host && pressedTarget && pressedTarget instanceof Node && host.contains(pressedTarget));
}

// Runs draw now, or once the press inside host ends. Gives whether it ran now.
function drawUnlessPressed(host, draw) {
  if (!pressedInside(host)) {
    drawsAfterPress.delete(host);
    draw();
    return true;
  }
  drawsAfterPress.set(host, draw);
  return false;
}

// Draws one part of a strip; a failure is logged under label and leaves what that part shows.
function drawGuarded(label, draw) {
  tryCall(label, draw);
}

// A small button of a row's action line (.mbtn) that runs onClick.
function chatRowButton(label, onClick) {
  const button = document.createElement('button');
  button.type = 'button';
  button.className = 'mbtn';
  button.textContent = label;
  button.addEventListener('click', onClick);
  return button;
}

// Whether the fold box (a drawer or folded card) of that id is open.
function isFoldOpen(id) {
  const box = $(id);
  return !!(box && box.classList.contains('open'));
}

// Lights the pill of a bar whose attribute holds value (the others go out) and slides the bar's
// marker to it; the lit pill, or null.
function lightPill(bar, attribute, value, animate) {
  if (!bar) return null;
  let lit = null;
  for (const pill of bar.querySelectorAll('[' + attribute + ']')) {
    const on = pill.getAttribute(attribute) === value;
    pill.classList.toggle('on', on);
    if (on) lit = pill;
  }
  if (lit) callPage('slidePillBar', bar, lit, animate);
  return lit;
}
