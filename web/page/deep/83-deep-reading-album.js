// ---- the palette and reading-mark actions outside the deep strip: a palette taken from an
// album photo (the lightbox and the album's rows and cards), the co-reading page's marks of
// half-understood pages, and story links that point at palettes. ----

const V02_ALBUM_PALETTE_SIDE = 240;
const V02_ALBUM_PALETTE_MIN_SIDE = 8;
const V02_ALBUM_SAMPLE_POINTS = [[0.2, 0.25], [0.5, 0.35], [0.8, 0.3], [0.3, 0.72], [0.72, 0.75]];
const V02_ALBUM_ID_PATTERN = /^[A-Za-z0-9][A-Za-z0-9._:-]{0,120}$/;
const V02_ALBUM_FAILED = '提取色卡未完成：';
const V02_READ_MARKS_MAX = 10;
const V02_READ_HINT_MAX = 180;
const V02_READ_PAGE_QUOTE = 88;
const V02_READ_DEDUPE_HINT = 32;

// ---- album ----

function v02PixelHex(ctx, x, y) {
  const [r, g, b] = ctx.getImageData(x, y, 1, 1).data;
  return '#' + [r, g, b].map((c) => c.toString(16).padStart(2, '0')).join('').toUpperCase();
}

// The distinct colours under the five sample points.
function v02AlbumFallbackColours(drawn) {
  const { canvas, ctx } = drawn;
  const colours = V02_ALBUM_SAMPLE_POINTS.map(([fx, fy]) =>
    v02PixelHex(ctx, Math.min(canvas.width - 1, Math.floor(canvas.width * fx)), Math.min(canvas.height - 1, Math.floor(canvas.height * fy))));
  return [...new Set(colours)];
}

// The colours of a palette reply: its swatches, palette, study, data, latest study or first
// palette study, in that order.
function v02ReplyColours(reply) {
  if (!isRecord(reply)) return [];
  const data = isRecord(reply.data) ? reply.data : {};
  const firstStudy = Array.isArray(data.palette_studies) ? data.palette_studies.find(isRecord) : null;
  const sources = [reply.swatches, reply.palette, reply.study, data, data.latest_study, firstStudy];
  for (const source of sources) {
    const list = Array.isArray(source) ? source : v02FirstList(source, ['swatches', 'palette', 'dominant_hex', 'colors']);
    const colours = v02ColoursOf(list, V02_SWATCH_PILLS_MAX);
    if (colours.length) return colours;
  }
  return [];
}

function v02AlbumChipsHTML(colours) {
  return '<span class="v02-album-chips">' + colours.map((hex) => '<span class="v02-album-chip" title="' + hex
    + '"><i style="background:' + hex + '"></i>' + hex + '</span>').join('')
    + '</span><button class="btn ghost" type="button" data-v02-open-palette="1">去试色窗看看 →</button>';
}

function showV02AlbumResult(box, markup, text) {
  if (!box) return;
  if (markup) box.innerHTML = markup;
  else box.textContent = text;
}

function v02AlbumFailure(reply) {
  return V02_ALBUM_FAILED + (isRecord(reply) && reply.reason ? v02FmtReason(reply.reason, '请确认日常服务在线') : '请确认日常服务在线');
}

// Reads the palette of one album photo and puts its first three colours on the trial pad; shows
// the chips (or the failure) in the result box. item: { id, title, src }.
async function extractPaletteFromAlbumItem(item, resultBoxId) {
  const box = $(resultBoxId);
  const title = (trimmedText(item && item.title) || '相册留影');
  return withV02Lock('album-palette', null, async () => {
    showV02AlbumResult(box, '', '正在提取色卡…');
    let drawn = null;
    try {
      const photo = await fetch(item.src);
      if (photo.ok) drawn = await v02RedrawAsPng(await photo.blob(), V02_ALBUM_PALETTE_SIDE, V02_ALBUM_PALETTE_MIN_SIDE);
    } catch (_) {
      drawn = null;
    }
    if (!drawn) return showV02AlbumResult(box, '', V02_ALBUM_FAILED + '这张照片读不出来');
    const fallback = v02AlbumFallbackColours(drawn);
    const body = {
      action: 'analyze_image_palette', title: title + ' · 色卡',
      image_base64: drawn.dataUrl.slice(drawn.dataUrl.indexOf(';base64,') + ';base64,'.length), share_with_room: true,
    };
    if (V02_ALBUM_ID_PATTERN.test(item.id || '')) body.album_id = item.id;
    let reply = null;
    try {
      reply = await jpost(V02_CROSSMODAL_ROUTE, body);
    } catch (_) {
      return showV02AlbumResult(box, '', v02AlbumFailure(null));
    }
    if (!isRecord(reply) || reply.ok !== true) return showV02AlbumResult(box, '', v02AlbumFailure(reply));
    const colours = v02ReplyColours(reply);
    const chips = (colours.length ? colours : fallback).slice(0, 3);
    try {
      await jpost(V02_CROSSMODAL_ROUTE, { action: 'try_color_swatches', swatches: chips, note_cn: '来自相册「' + title + '」' });
    } catch (_) {
      // the palette itself was kept; the chips still show
    }
    showV02AlbumResult(box, v02AlbumChipsHTML(chips));
    loadV07V02Deep(true);
    awaitPage('loadV07RoomDisplay', true);
    return true;
  });
}

// The chips' link goes where a story link to the palettes goes.
function openV02PaletteDrawer() {
  callPage('jumpFromStoryTarget', 'crossmodal');
}

function onV02AlbumPaletteClick(e) {
  const target = e.target.closest ? e.target : e.target.parentElement;
  if (!target) return;
  if (target.closest('[data-v02-open-palette]')) return openV02PaletteDrawer();
  if (target.closest('#btnExtractLbPalette')) {
    const entry = callPage('lightboxPhoto');
    if (entry) extractPaletteFromAlbumItem(entry, 'lbPaletteResult');
    return;
  }
  const button = target.closest('.album-palette-btn');
  if (!button) return;
  const id = button.getAttribute('data-album-id') || '';
  const entry = callPage('albumPhoto', id, button.getAttribute('data-album-title') || '');
  if (entry) extractPaletteFromAlbumItem(entry, 'v05AlbumPalettePreview');
}

// ---- co-reading ----

// What the co-reading workbench shows (its title, page and text), {} before it has drawn.
function v02Reading() {
  return recordOf(callPage('currentReading'));
}

function v02MarkKey(mark) {
  const id = v02Text(mark, ['mark_id', 'id']);
  if (id) return 'id:' + id;
  return [v02Text(mark, ['book_title']), v02Number(mark, ['page']), v02Text(mark, ['passage_hint']).slice(0, V02_READ_DEDUPE_HINT)].join('|');
}

function v02InlineMarkHTML(mark) {
  const book = v02Text(mark, ['book_title', 'title']) || '未命名读物';
  const page = v02Number(mark, ['page']);
  const hint = v02Text(mark, ['passage_hint', 'note']);
  const mine = page && book === v02Reading().title;
  return '<' + (mine ? 'button type="button" data-read-page="' + page + '"' : 'div') + ' class="works-row read-ann"><span class="works-main">'
    + '<b>' + esc('《' + book + '》' + (page ? ' 第 ' + page + ' 页' : '')) + '</b><span class="head-note">' + esc(hint) + '</span></span>'
    + (mine ? '</button>' : '</div>');
}

// Lists up to ten marks of half-understood passages under the workbench, without repeats.
// The inline marks' loads: only the newest draws, so a read begun before a mark was written
// never draws over the list read after it.
const readingMarksLoads = newestLoads();

function loadReadingUncertaintyInline() {
  return readingMarksLoads.run(async (isNewest) => {
    const list = $('readUncertaintyInlineList');
    const wrap = $('readUncertaintyInlineWrap');
    if (!list) return;
    const reply = await jget(V02_CROSSMODAL_ROUTE).catch(() => null);
    if (!isNewest()) return;
    const seen = new Set();
    const marks = [];
    for (const mark of v02Items(v02DocumentOf(reply, V02_CROSSMODAL_KIND), ['reading_uncertainty_marks'])) {
      const key = v02MarkKey(mark);
      if (seen.has(key)) continue;
      seen.add(key);
      marks.push(mark);
      if (marks.length >= V02_READ_MARKS_MAX) break;
    }
    list.innerHTML = marks.map(v02InlineMarkHTML).join('');
    if (wrap) wrap.hidden = !marks.length;
  });
}

// The passage a mark points at: the selection, else the annotation draft, else the page's first
// words, else a sentence naming the page; at most 180 characters.
function v02ReadingHint() {
  const reading = v02Reading();
  const selected = trimmedText(String(window.getSelection ? window.getSelection() : ''));
  const draft = v02InputValue('fReadAnnBody');
  const pageText = trimmedText(reading.text).slice(0, V02_READ_PAGE_QUOTE);
  const hint = selected || draft || pageText || '第 ' + Math.max(1, reading.page) + ' 页有一处没太读懂';
  return [...hint].slice(0, V02_READ_HINT_MAX).join('');
}

function markReadingUncertainInline(button) {
  const reading = v02Reading();
  const body = {
    action: 'mark_reading_uncertain', book_title: reading.title || '共读读物',
    page: Math.max(1, Math.trunc(Number(reading.page) || 1)), passage_hint: v02ReadingHint(),
  };
  return withV02Lock('reading-inline', button, async () => {
    const reply = await jpost(V02_CROSSMODAL_ROUTE, body);
    if (!isRecord(reply) || reply.ok !== true) {
      showToast(v02FmtReason(isRecord(reply) ? reply.reason : '', '折角未完成，请稍后再试'));
      return;
    }
    showToast('已折角记下这一处', 'ok');
    await loadReadingUncertaintyInline();
    loadV07V02Deep(true);
    awaitPage('loadV07DayStory', true);
  });
}

document.addEventListener('click', onV02AlbumPaletteClick);
const v02ReadMarkButton = $('btnMarkReadUncertainInline');
if (v02ReadMarkButton) v02ReadMarkButton.addEventListener('click', () => markReadingUncertainInline(v02ReadMarkButton));

window.loadReadingUncertaintyInline = loadReadingUncertaintyInline;
