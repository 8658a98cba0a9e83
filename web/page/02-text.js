// ---- text for markup and display: escaping, backend codes, amounts ----

const HTML_ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

// Escapes a value for HTML text and quoted attributes.
function esc(value) {
  return String(value == null ? '' : value).replace(/[&<>"']/g, (c) => HTML_ESCAPES[c]);
}

// The markup of a button of class "btn kind" with a data-key="value" attribute for each member of
// data; the label and the values are escaped.
function buttonMarkup(label, data, kind) {
  const attrs = Object.entries(data).map(([key, value]) => ' data-' + key + '="' + esc(value) + '"').join('');
  return '<button class="btn' + (kind ? ' ' + kind : '') + '" type="button"' + attrs + '>' + esc(label) + '</button>';
}

// A small tag (pill); '' for no text. kind: ok, warn or bad.
function v08Tag(text, kind) {
  return text ? '<span class="tag' + (kind ? ' ' + kind : '') + '">' + esc(text) + '</span>' : '';
}

// A letter, then at least three letters, digits or _.:- : a backend code rather than a sentence.
function looksLikeCode(text) {
  return /^[A-Za-z][A-Za-z0-9_.:-]{3,}$/.test(text);
}

// Size text: bytes below 1 KiB, KiB with one decimal below 1 MiB, else MiB with two decimals.
function fmtBytes(value) {
  const n = Number(value);
  const bytes = Number.isFinite(n) && n > 0 ? n : 0;
  if (bytes < 1024) return bytes + ' B';
  if (bytes < 1048576) return (bytes / 1024).toFixed(1) + ' KB';
  return (bytes / 1048576).toFixed(2) + ' MB';
}

const CURRENCY_CN = { USD: '美元', CNY: '元', RMB: '元', EUR: '欧元', GBP: '英镑', KRW: '韩元', HKD: '港元', TWD: '新台币' };

// An amount of money: yen (the default currency) as "¥1,234"; another currency as the number, a
// blank and the currency's name ("12 美元", "外币" for a code no table knows).
function fmtJPY(amount, currency) {
  const n = typeof amount === 'number' ? amount : amount == null || amount === '' ? NaN : Number(amount);
  if (!Number.isFinite(n)) return '¥--';
  const code = trimmedText(currency) || 'JPY';
  if (code.toUpperCase() === 'JPY') return '¥' + n.toLocaleString('en-US');
  return String(n) + ' ' + codeWord(code, CURRENCY_CN, { fallback: '外币' });
}

// A book or work title without its own marks: trimmed, one leading 《「『 and one trailing 》」』 taken
// off, trimmed again (the page puts its own 《》 around it).
function stripBookMarks(text) {
  return trimmedText(text).replace(/^[《「『]/, '').replace(/[》」』]$/, '').trim();
}

// The first n characters of a text (by code point), with "…" when it had more.
function firstChars(text, n) {
  const chars = Array.from(String(text == null ? '' : text));
  return chars.length > n ? chars.slice(0, n).join('') + '…' : chars.join('');
}

// The first n characters of a text (by code point), without a mark when it had more.
function charsUpTo(text, n) {
  return Array.from(String(text == null ? '' : text)).slice(0, n).join('');
}
