// Markup pieces. Every outside text passes through the page's esc; callers bind listeners in code.

function pillHtml(text, tone) {
  return '<span class="v02-hux-pill' + (tone ? ' is-' + tone : '') + '">' + esc(text) + '</span>';
}

function emptyHtml(text) {
  return '<div class="v02-hux-empty">' + esc(text) + '</div>';
}

// A list card's body: the offline text while its document is unavailable, the empty text when
// there are no rows, else the rows.
function rowsBody(doc, rows, { offline, empty }) {
  if (isUnavailableDocument(doc)) return emptyHtml(offline);
  if (!rows.length) return emptyHtml(empty);
  return '<div class="v02-hux-rows">' + rows.join('') + '</div>';
}

function cardHeadHtml(title, extra) {
  return '<div class="v02-hux-head"><span class="v02-hux-title">' + esc(title) + '</span>'
    + '<span class="v02-hux-actions">' + (extra || '') + '</span></div>';
}

function rowHtml(title, meta, actions) {
  return '<div class="v02-hux-row"><div class="v02-hux-row-main">'
    + '<span class="v02-hux-row-title">' + esc(title) + '</span>'
    + (meta ? '<span class="v02-hux-row-meta">' + esc(meta) + '</span>' : '')
    + '</div>' + (actions ? '<div class="v02-hux-actions">' + actions + '</div>' : '') + '</div>';
}

// A button carrying its ids in data- attributes ({hux-action: 'x', case: 'y'} -> data-hux-action="x" ...).
function buttonHtml(label, data, options) {
  const opts = options || {};
  const attrs = Object.entries(data || {})
    .map(([key, value]) => ' data-' + key + '="' + esc(value) + '"').join('');
  return '<button type="button" class="v02-hux-btn' + (opts.ghost ? ' is-ghost' : '') + '"' + attrs
    + (opts.disabled ? ' disabled' : '') + (opts.pressed !== undefined ? ' aria-pressed="' + String(!!opts.pressed) + '"' : '')
    + '>' + esc(label) + '</button>';
}

function optionsHtml(pairs, selected) {
  return pairs.map(([value, label]) => '<option value="' + esc(value) + '"'
    + (value === selected ? ' selected' : '') + '>' + esc(label) + '</option>').join('');
}

function inputHtml(name, placeholder, maxLength) {
  return '<input class="v02-hux-input" type="text" data-hux-field="' + esc(name) + '" maxlength="'
    + maxLength + '" placeholder="' + esc(placeholder) + '">';
}

function selectHtml(name, pairs, selected) {
  return '<select class="v02-hux-select" data-hux-field="' + esc(name) + '">' + optionsHtml(pairs, selected) + '</select>';
}

// Fills a container with one card; returns the card element.
function drawCard(container, markup, slot) {
  const card = document.createElement('section');
  card.className = 'v02-hux-card';
  if (slot) card.dataset.huxSlot = slot;
  card.innerHTML = markup;
  container.replaceChildren(card);
  return card;
}

function fieldValue(scope, name) {
  const field = scope.querySelector('[data-hux-field="' + name + '"]');
  return field ? String(field.value || '').trim() : '';
}

function cutText(text, limit) {
  return Array.from(text).slice(0, limit).join('');
}
