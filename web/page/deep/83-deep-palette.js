// ---- the palette drawer of the deep strip: a pixel palette read from a local image or a built-in
// sample, the shared trial pad, reading marks of half-understood pages, the works the companion
// chose to show and the shared collection's freshness. The strip's loader hands it the
// cross-modal reply (renderV02Crossmodal); its buttons post through postV02Action. Colours from
// replies reach a style only through v02CleanHex. ----

const V02_CROSSMODAL_ROUTE = '/api/v07/v02-crossmodal';
const V02_CROSSMODAL_KIND = 'crossmodal';
const V02_PALETTE_FALLBACK = '连接后可从本地照片或内置样张提取真实 #RRGGBB 像素色板。';
const V02_IMAGE_MAX_BYTES = 5 * 1024 * 1024;
// The route takes a whole request of at most this many bytes, image text included.
const V02_CROSSMODAL_BODY_CAP = 6291456;
// Room left in a request for its other members beside the image text.
const V02_IMAGE_REQUEST_SLACK = 4096;
const V02_IMAGE_TOO_LARGE = '请选择 5MB 以内的本地图片';
const V02_PREPARED_IMAGE_SIDE = 320;
const V02_COLLECTION_ITEMS_MAX = 12;
const V02_STUDY_COLOURS_MAX = 5;
const V02_SWATCH_INPUTS = ['v02SwatchColor1', 'v02SwatchColor2', 'v02SwatchColor3'];

const V02_COLLECTION_STATUS_CN = {
  fresh: '新鲜有效', revisited: '重看过', stale_source: '来源可能过时', resting: '先放着', archived: '已收起',
};
const V02_COLLECTION_KIND_CN = {
  link: '网页链接', article: '文章/书目', book: '书目', note: '小记', image: '图片', photo: '照片', song: '曲目', album_media: '相册图片',
};
const V02_CURATE_BUTTONS = [['revisited', '重看过'], ['stale_source', '标为过时'], ['archived', '收起']];

// The two built-in samples: 96 × 64 pixels, a vertical gradient over the top rows, then bands and
// a small detail.
const V02_SAMPLE_WIDTH = 96;
const V02_SAMPLE_HEIGHT = 64;
const V02_SAMPLES = {
  warm: {
    label: '海岸暖霞样张',
    gradient: ['#E07A5F', '#F2CC8F', '#F7E1C6'],
    gradientRows: 38,
    // [colour, first row, rows]
    bands: [['#3D5A80', 38, 14], ['#FAF0CA', 52, 2], ['#D4A373', 54, 10]],
    rects: [],
  },
  night: {
    label: '夜雨岩青样张',
    gradient: ['#2B3A4A', '#4A667A', '#6B8596'],
    gradientRows: 42,
    bands: [['#354F52', 42, 22]],
    // [colour, x, y, width, height]
    rects: [['#E2B46D', 62, 20, 10, 12], ['#9DB4C0', 40, 52, 16, 12]],
  },
};

// ---- small readers ----

function v02IsFlagged(record, names) {
  const status = v02Text(record, ['status', 'state']).toLowerCase();
  return names.some((name) => record[name] === true || status === name);
}

function v02ListCount(value) {
  return Array.isArray(value) ? value.length : 0;
}

function v02ColoursOf(list, max) {
  const colours = [];
  for (const entry of Array.isArray(list) ? list : []) {
    const hex = isRecord(entry) ? v02CleanHex(entry.hex) || v02CleanHex(entry.color) || v02CleanHex(entry.rgb_hex) : v02CleanHex(entry);
    if (hex) colours.push(hex);
    if (colours.length >= max) break;
  }
  return colours;
}

// ---- images ----

function v02HexToRgb(hex) {
  const n = parseInt(hex.slice(1), 16);
  return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
}

// The colour at t (0..1) along a gradient of evenly spaced stops.
function v02GradientAt(stops, t) {
  const span = (stops.length - 1) * Math.min(1, Math.max(0, t));
  const i = Math.min(stops.length - 2, Math.floor(span));
  const [a, b] = [v02HexToRgb(stops[i]), v02HexToRgb(stops[i + 1])];
  const f = span - i;
  return 'rgb(' + a.map((c, k) => Math.round(c + (b[k] - c) * f)).join(',') + ')';
}

// The sample's PNG as a data URL.
function generateV02SampleCanvasPng(kind) {
  const sample = V02_SAMPLES[kind] || V02_SAMPLES.warm;
  const canvas = document.createElement('canvas');
  canvas.width = V02_SAMPLE_WIDTH;
  canvas.height = V02_SAMPLE_HEIGHT;
  const ctx = canvas.getContext('2d');
  for (let row = 0; row < sample.gradientRows; row += 1) {
    ctx.fillStyle = v02GradientAt(sample.gradient, row / (sample.gradientRows - 1));
    ctx.fillRect(0, row, V02_SAMPLE_WIDTH, 1);
  }
  for (const [colour, top, rows] of sample.bands) {
    ctx.fillStyle = colour;
    ctx.fillRect(0, top, V02_SAMPLE_WIDTH, rows);
  }
  for (const [colour, x, y, w, h] of sample.rects) {
    ctx.fillStyle = colour;
    ctx.fillRect(x, y, w, h);
  }
  return canvas.toDataURL('image/png');
}

// Keeps the image's base64 text (after ";base64,") for the next palette request, shows it, and
// fills an empty title with the label.
function setV02PreparedImage(dataUrl, label) {
  const text = String(dataUrl || '');
  const at = text.indexOf(';base64,');
  _v02SelectedImageB64 = at >= 0 ? text.slice(at + ';base64,'.length) : '';
  _v02SelectedImageLabel = _v02SelectedImageB64 ? String(label || '') : '';
  setText('v02PreparedImageText', _v02SelectedImageB64 ? '已就绪：' + _v02SelectedImageLabel : '还没有选图片');
  const preview = $('v02PreparedImagePreview');
  if (preview) {
    preview.hidden = !_v02SelectedImageB64;
    if (_v02SelectedImageB64) preview.src = text;
    else preview.removeAttribute('src');
  }
  const title = $('v02PaletteTitle');
  if (title && _v02SelectedImageB64 && !trimmedText(title.value)) title.value = _v02SelectedImageLabel;
}

function useV02Sample(kind) {
  const sample = V02_SAMPLES[kind];
  setV02PreparedImage(generateV02SampleCanvasPng(kind), sample.label);
  const title = $('v02PaletteTitle');
  if (title) title.value = sample.label;
}

// The image redrawn as a PNG whose longer side is at most maxSide (never below minSide); null when
// the browser cannot draw it.
async function v02RedrawAsPng(blob, maxSide, minSide) {
  let bitmap;
  try {
    bitmap = await createImageBitmap(blob);
  } catch (_) {
    return null;
  }
  const scale = Math.min(1, maxSide / Math.max(bitmap.width, bitmap.height, 1));
  const canvas = document.createElement('canvas');
  canvas.width = Math.max(minSide, Math.round(bitmap.width * scale));
  canvas.height = Math.max(minSide, Math.round(bitmap.height * scale));
  const ctx = canvas.getContext('2d');
  ctx.drawImage(bitmap, 0, 0, canvas.width, canvas.height);
  bitmap.close();
  return { canvas, ctx, dataUrl: canvas.toDataURL('image/png') };
}

// Whether a file's own data, as base64 text, still fits a palette request.
function v02FileFitsRequest(bytes) {
  return Math.ceil(bytes / 3) * 4 + V02_IMAGE_REQUEST_SLACK <= V02_CROSSMODAL_BODY_CAP;
}

// Prepares a local image: over 5 MiB is refused; it is redrawn as a PNG of at most 320 pixels on
// its longer side; one the browser cannot draw is sent as it is, but only when the request
// carrying it fits the route's cap.
async function prepareV02ImageFile(file) {
  if (!file) return false;
  if (file.size > V02_IMAGE_MAX_BYTES) {
    showToast(V02_IMAGE_TOO_LARGE);
    return false;
  }
  const drawn = await v02RedrawAsPng(file, V02_PREPARED_IMAGE_SIDE, 1);
  if (drawn) {
    setV02PreparedImage(drawn.dataUrl, file.name);
    return true;
  }
  if (!v02FileFitsRequest(file.size)) {
    showToast(V02_IMAGE_TOO_LARGE);
    return false;
  }
  try {
    setV02PreparedImage(await readFileAsDataURL(file), file.name);
    return true;
  } catch (_) {
    showToast('这张图片读不出来，换一张试试');
    return false;
  }
}

// ---- actions ----

function extractV02Palette(button) {
  const title = v02InputValue('v02PaletteTitle');
  if (!title) return showToast('请先输入色板标题（或先点样张按钮自动填入）');
  if (!_v02SelectedImageB64) return showToast('请先选择一张本地图片，或点「海岸暖霞样张 / 夜雨岩青样张」');
  const body = { action: 'analyze_image_palette', title, image_base64: _v02SelectedImageB64, share_with_room: true };
  const workId = v02InputValue('v02PaletteWorkSelect');
  if (workId) body.work_id = workId;
  return postV02Action('crossmodal-palette', button, V02_CROSSMODAL_ROUTE, body, {
    ok: '色板已提取，只作配色灵感', fallback: '提取色板未完成，请稍后再试',
  });
}

// The valid colours of the three inputs as swatches labelled by their place among the valid ones.
function v02TrialSwatches() {
  return V02_SWATCH_INPUTS.map(v02InputValue).map(v02CleanHex).filter(Boolean)
    .map((hex, i) => ({ hex, label: '试色 ' + (i + 1) }));
}

function tryV02Swatches(button) {
  const swatches = v02TrialSwatches();
  if (!swatches.length) return showToast('请先选一个 #RRGGBB 颜色');
  const body = { action: 'try_color_swatches', swatches };
  const note = v02InputValue('v02SwatchNoteInput').slice(0, 140);
  if (note) body.note_cn = note;
  return postV02Action('crossmodal-swatches', button, V02_CROSSMODAL_ROUTE, body, {
    ok: '已放上试色窗', fallback: '试色未完成，请稍后再试', done: () => clearFields(['v02SwatchNoteInput']),
  });
}

function clearV02TrialPad(button) {
  return postV02Action('crossmodal-swatches', button, V02_CROSSMODAL_ROUTE, { action: 'clear_color_trial_pad' }, {
    ok: '试色窗已清空', fallback: '清空未完成，请稍后再试',
  });
}

function markV02ReadingUncertain(button) {
  const bookName = v02InputValue('v02UncertainBookTitle');
  const pageText = v02InputValue('v02UncertainPage');
  const hint = v02InputValue('v02UncertainPassageHint');
  if (!v02Required([['书名', bookName], ['页码', pageText], ['没读懂的段落', hint]])) return undefined;
  const page = Number(pageText);
  if (!/^\d+$/.test(pageText) || !Number.isInteger(page) || page < 1 || page > 99999) return showToast('页码请填 1 到 99999 的整数');
  const body = { action: 'mark_reading_uncertain', book_title: bookName, page, passage_hint: hint };
  return postV02Action('crossmodal-reading', button, V02_CROSSMODAL_ROUTE, body, {
    ok: '已折角记下', fallback: '折角未完成，请稍后再试', done: () => clearFields(['v02UncertainPassageHint']),
  });
}

function curateV02CollectionItem(button, itemId) {
  const status = button.getAttribute('data-v02-curate-status');
  const body = { action: 'curate_shared_collection', item_id: itemId, status };
  return postV02Action('crossmodal-collection:' + itemId, button, V02_CROSSMODAL_ROUTE, body, {
    ok: '收藏状态已更新', fallback: '更新收藏未完成，请稍后再试',
  });
}

function addV02CollectionItem(button) {
  const title = v02InputValue('v02CollItemTitle');
  if (!v02Required([['收藏标题', title]])) return undefined;
  const body = {
    action: 'curate_shared_collection', title,
    source_kind: v02InputValue('v02CollItemKind') || 'link', status: v02InputValue('v02CollItemStatus') || 'fresh',
  };
  const ref = v02InputValue('v02CollItemRef');
  const note = v02InputValue('v02CollItemNote');
  if (ref) body.source_ref = ref;
  if (note) body.note_cn = note;
  return postV02Action('crossmodal-collection', button, V02_CROSSMODAL_ROUTE, body, {
    ok: '已放进共同收藏', fallback: '收藏未完成，请稍后再试', done: () => clearFields(['v02CollItemTitle', 'v02CollItemRef', 'v02CollItemNote']),
  });
}

// ---- rendering ----

function v02StudyHTML(study) {
  const title = v02Text(study, ['title', 'title_cn', 'label']) || '未命名色板';
  if (v02IsFlagged(study, ['removed', 'deleted', 'disabled']) || study.source_available === false) {
    return v02Row(title, '', v02Line('', '原图已移除，色板已停用'));
  }
  const warmth = v02SafeText(v02Text(study, ['warmth', 'warmth_label', 'temperature']), '中性冷暖');
  const tone = v02SafeText(v02Text(study, ['tone', 'tone_label', 'value_key']), '柔和中调');
  const w = v02Number(study, ['width', 'pixel_width']);
  const h = v02Number(study, ['height', 'pixel_height']);
  const colours = v02ColoursOf(v02FirstList(study, ['dominant_hex', 'colors', 'swatches', 'palette']), V02_STUDY_COLOURS_MAX);
  return v02Row(title, v02Tag('仅作配色灵感·非亲历事件'),
    v02Line('', [warmth, tone, w && h ? w + '×' + h + ' 像素' : ''].filter(Boolean).join(' · '))
    + (colours.length ? '<div class="v02-row-line">' + v02RenderSwatchPills(colours) + '</div>' : ''));
}

function v02FirstList(record, names) {
  for (const name of names) {
    if (isRecord(record) && Array.isArray(record[name]) && record[name].length) return record[name];
  }
  return [];
}

// The swatches of one side of the pad: the first of the named paths holding a list.
function v02PadSide(pad, paths) {
  for (const path of paths) {
    const value = path.reduce((at, key) => (isRecord(at) ? at[key] : undefined), pad);
    if (Array.isArray(value)) return value;
  }
  return [];
}

function v02PadColumnHTML(title, swatches, note) {
  const colours = v02ColoursOf(swatches, V02_SWATCH_PILLS_MAX);
  return '<div class="v02-pad-col"><b>' + esc(title + '（' + colours.length + '）') + '</b>'
    + (colours.length ? v02RenderSwatchPills(colours) : v02Empty('还没有试色块'))
    + (note ? v02Line('小记：', note) : '') + '</div>';
}

// The trial pad's two sides: [mine, hers], each { swatches, note }.
function v02TrialPadSides(doc) {
  const pad = isRecord(doc.color_trial_pad) ? doc.color_trial_pad : (isRecord(doc.trial_pad) ? doc.trial_pad : {});
  const mine = v02PadSide(pad, [['partner_swatches'], ['my_swatches'], ['partner', 'swatches'], ['swatches']]);
  const hers = v02PadSide(pad, [['subject_swatches'], ['her_swatches'], ['subject', 'swatches']]);
  const mineNote = v02Text(pad, ['partner_note_cn', 'note_cn']) || v02Text(pad.partner, ['note_cn']);
  const hersNote = v02Text(pad, ['subject_note_cn']) || v02Text(pad.subject, ['note_cn']);
  return [{ swatches: mine, note: mineNote }, { swatches: hers, note: hersNote }];
}

function renderV02TrialPad(doc) {
  const box = $('v02ColorTrialPadBox');
  if (!box) return;
  const [mine, hers] = v02TrialPadSides(doc);
  box.innerHTML = v02PadColumnHTML('我的试色块', mine.swatches, mine.note) + v02PadColumnHTML(v02SafeText('', 'TA的试色块'), hers.swatches, hers.note);
}

function v02MarkHTML(mark) {
  const book = v02Text(mark, ['book_title', 'title']) || '未命名读物';
  const page = v02Number(mark, ['page']);
  const state = v02SafeText(v02Text(mark, ['state', 'state_label_cn']), '看过但没太懂');
  return v02Row('《' + book + '》' + (page ? ' 第' + page + '页' : ''), v02Tag(state),
    v02Line('', v02Text(mark, ['passage_hint', 'note', 'note_cn'])));
}

// The works the companion chose to show: selected_to_show and not taken back.
function renderV02UnshownBoxPublic(doc) {
  const list = $('v02UnshownBoxList');
  if (!list) return;
  const box = isRecord(doc) ? (isRecord(doc.unshown_work_box) ? doc.unshown_work_box : doc.unshown_box) : null;
  const items = v02Items(box, ['visible_items', 'items']).filter((item) =>
    v02Text(item, ['curation_state']).toLowerCase() === 'selected_to_show'
    && !v02IsFlagged(item, ['invalidated', 'removed', 'withdrawn', 'disabled']));
  list.innerHTML = items.length
    ? items.map((item) => v02Row(v02Text(item, ['title', 'title_cn', 'label']) || '未命名作品', v02Tag('主动挑选展示'),
      v02Line('', v02Text(item, ['note_cn', 'summary']))))
      .join('')
    : v02Empty('暂时没有挑出来给你看的作品。');
}

function v02CollectionItemHTML(item) {
  const id = v02Text(item, ['item_id', 'id']);
  const kind = v02Text(item, ['source_kind', 'kind']).toLowerCase();
  const status = v02Text(item, ['status']).toLowerCase();
  const tags = v02Tag(V02_COLLECTION_KIND_CN[kind] || '收藏') + (status ? v02Tag(codeWord(status, V02_COLLECTION_STATUS_CN, { fallback: '状态待查' })) : '');
  const actions = id ? V02_CURATE_BUTTONS.map(([value, label]) => '<button class="btn ghost" type="button" data-v02-curate="'
    + esc(id) + '" data-v02-curate-status="' + value + '">' + esc(label) + '</button>').join('') : '';
  return v02Row(v02Text(item, ['title', 'title_cn']) || '未命名收藏', tags,
    v02Line('出处：', v02Text(item, ['source_ref', 'source'])) + v02Line('', v02Text(item, ['note_cn', 'note'])), actions);
}

// The counts by status of the collection (given, else counted from its items).
function v02CollectionCounts(health, items) {
  const given = isRecord(health.counts_by_status) ? health.counts_by_status : null;
  const counts = {};
  for (const status of ['fresh', 'revisited', 'stale_source', 'archived']) {
    counts[status] = given ? (v02Number(given, [status]) || 0) : items.filter((i) => v02Text(i, ['status']).toLowerCase() === status).length;
  }
  return counts;
}

function renderV02CollectionHealth(doc) {
  const list = $('v02CollectionHealthList');
  if (!list) return;
  const health = isRecord(doc) && isRecord(doc.collection_health) ? doc.collection_health : {};
  let items = v02Items(health, ['items', 'entries']);
  if (!items.length) items = v02Items(doc, ['shared_collection']);
  const counts = v02CollectionCounts(health, items);
  const summary = '<div class="v02-row-line">' + ['fresh', 'revisited', 'stale_source', 'archived'].map((status) =>
    '<span' + (status === 'stale_source' && counts[status] ? ' class="v02-amber"' : '') + '>'
    + esc(V02_COLLECTION_STATUS_CN[status] + ' ' + counts[status]) + '</span>').join(' · ') + '</div>';
  list.innerHTML = summary + (items.length
    ? items.slice(0, V02_COLLECTION_ITEMS_MAX).map(v02CollectionItemHTML).join('')
    : v02Empty('共同收藏还空着，可以在下面放进第一件。'));
}

// text: what the tile's sub line and the summary line say (the route's unavailable text, or the
// reply's reason).
function renderV02CrossmodalFallback(text) {
  setText('v02CrossmodalMain', '色板卡待同步');
  setText('v02CrossmodalSub', text);
  setText('v02CrossmodalSummaryLine', text);
  const fallbacks = {
    v02PaletteStudiesList: V02_PALETTE_FALLBACK,
    v02ColorTrialPadBox: '连接后可以把颜色放上双人试色窗。',
    v02ReadingUncertaintyList: '连接后显示折角的书页。',
    v02UnshownBoxList: '连接后显示主动挑选展示的作品。',
    v02CollectionHealthList: '连接后显示共同收藏的新鲜程度。',
  };
  for (const [id, fallback] of Object.entries(fallbacks)) {
    const el = $(id);
    if (el) el.innerHTML = v02Empty(fallback);
  }
}

function renderV02Crossmodal(reply) {
  if (!isV02Available(reply, V02_CROSSMODAL_KIND)) {
    renderV02CrossmodalFallback(isRecord(reply) ? v02UnavailableText(reply, '跨模态色板与试色窗模块暂未连接') : V02_PALETTE_FALLBACK);
    return;
  }
  const doc = v02DocumentOf(reply, V02_CROSSMODAL_KIND);
  const studies = v02Items(doc, ['palette_studies']);
  const marks = v02Items(doc, ['reading_uncertainty_marks']);
  const [mine, hers] = v02TrialPadSides(doc);
  const swatchCount = v02ColoursOf(mine.swatches, Infinity).length + v02ColoursOf(hers.swatches, Infinity).length;
  setText('v02CrossmodalMain', '色板卡 ' + studies.length + ' · 试色 ' + swatchCount);
  setText('v02CrossmodalSub', '折角 ' + marks.length + ' · 仅作配色灵感非亲历事件');
  setText('v02CrossmodalSummaryLine', '色板 ' + studies.length + ' 组 · 试色 ' + swatchCount + ' 块 · 折角书页 ' + marks.length + ' 处');
  const studiesList = $('v02PaletteStudiesList');
  if (studiesList) studiesList.innerHTML = studies.length ? studies.map(v02StudyHTML).join('') : v02Empty(V02_PALETTE_FALLBACK);
  renderV02TrialPad(doc);
  const marksList = $('v02ReadingUncertaintyList');
  if (marksList) marksList.innerHTML = marks.length ? marks.map(v02MarkHTML).join('') : v02Empty('还没有折角的书页。');
  renderV02UnshownBoxPublic(doc);
  renderV02CollectionHealth(doc);
}

// ---- wiring ----

registerV02Actions({ 'v02-curate': curateV02CollectionItem });

const V02_PALETTE_BUTTONS = {
  btnV02PickImage: () => { const input = $('v02ImageFileInput'); if (input) input.click(); },
  btnV02SampleWarm: () => useV02Sample('warm'),
  btnV02SampleNight: () => useV02Sample('night'),
  btnV02ExtractPalette: extractV02Palette,
  btnV02TrySwatches: tryV02Swatches,
  btnV02ClearTrialPad: clearV02TrialPad,
  btnV02MarkUncertain: markV02ReadingUncertain,
  btnV02CurateCollection: addV02CollectionItem,
};

for (const [id, handler] of Object.entries(V02_PALETTE_BUTTONS)) {
  const button = $(id);
  if (button) button.addEventListener('click', () => handler(button));
}

const v02ImageInput = $('v02ImageFileInput');
if (v02ImageInput) {
  v02ImageInput.addEventListener('change', async () => {
    const file = v02ImageInput.files && v02ImageInput.files[0];
    await prepareV02ImageFile(file);
    v02ImageInput.value = '';
  });
}
