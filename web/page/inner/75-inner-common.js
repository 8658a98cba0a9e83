// ---- what the two inner-life strips of the home page share: how a control posts its op, how a
// list reads the day service's loosely typed entries, and the rows a drawer draws ----

// Posts one op and gives the reply of a 2xx answer (a reply that is no object counts as a
// refusal). A request that fails outright (a 400 or 403 refusal, no answer) gives null: the
// control's handler then ends without a toast. onFailure, when given, is told the error.
async function postInnerOp(route, body, onFailure) {
  try {
    const reply = await jpost(route, body);
    return isRecord(reply) ? reply : { ok: false };
  } catch (err) {
    if (onFailure) onFailure(err);
    return null;
  }
}

// The object entries of a list; anything that is not a list gives none.
function innerObjects(value) {
  return Array.isArray(value) ? value.filter(isRecord) : [];
}

// The label of a code in table (looked up as given, then lower- and upper-cased). Another code is
// never shown: it gives fallback. Any other text (a sentence of the day service) shows as it came.
function innerLabel(table, code, fallback) {
  const text = typeof code === 'string' ? code.trim() : '';
  for (const key of [text, text.toLowerCase(), text.toUpperCase()]) {
    if (key && Object.prototype.hasOwnProperty.call(table, key)) return table[key];
  }
  return !text || /^[A-Za-z0-9_.:-]+$/.test(text) ? fallback : text;
}

function innerTag(text, kind) {
  return text ? '<span class="tag' + (kind ? ' ' + kind : '') + '">' + esc(text) + '</span>' : '';
}

// One drawer row: a head (markup), lines of text and buttons (markup).
function innerRow(head, lines, buttons) {
  return '<div class="clean-row inner-row"><div class="inner-row-body"><div class="inner-row-head">' + head + '</div>'
    + lines.filter(Boolean).map((line) => '<div class="inner-row-line">' + esc(line) + '</div>').join('')
    + '</div>' + (buttons ? '<div class="inner-row-actions">' + buttons + '</div>' : '') + '</div>';
}

function innerMutedRow(text) {
  return '<div class="clean-row inner-row muted-row"><div class="inner-row-line">' + esc(text) + '</div></div>';
}
