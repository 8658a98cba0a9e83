// ---- the album: the gallery of the media pane, the short list of the notes pane, the lightbox,
// the postcard of the moment, photo import and the companion's camera ----
// renderAlbumGallery(items) draws the overview's album items (null: the album was not read, so
// what is shown stays). The lightbox steps through the items that have an id. Imports and the
// camera run one at a time with their button disabled, and with no time limit: the camera makes
// its picture while the request waits.

let lightboxItems = [];
let lightboxIndex = 0;

const ALBUM_IMAGE_ROUTE = '/api/v05/album/image?id=';
const ALBUM_NOTES_ROWS = 8;
const PHOTO_MAX_BYTES = 5 * 1024 * 1024;
const PHOTO_CAPTION_MAX = 40;
const DOWNLOAD_NAME_MAX = 36;
const POSTCARD_W = 880;
const POSTCARD_H = 660;
const POSTCARD_DEFAULT_PLACE = '雾汀 · 临海的住居';
const CAMERA_DEFAULT_PLACE = '雾汀街区';
const CAMERA_FAILURE_TOAST_MS = 3000;

// The album items of an album document, or null when it holds no list.
function albumItemsOf(doc) {
  const record = recordOf(doc);
  for (const from of [recordOf(record.data), record]) {
    for (const key of ['images', 'items', 'photos', 'entries']) {
      if (Array.isArray(from[key])) return from[key];
    }
  }
  return null;
}

function albumEntry(item) {
  const id = firstString(item, ['artifact_id', 'id', 'photo_id', 'entry_id']);
  const meta = [firstString(item, ['place_name', 'location_name', 'place']), dateTimeText(item.taken_at) || dateTimeText(item.created_at)];
  return {
    id,
    src: id ? ALBUM_IMAGE_ROUTE + encodeURIComponent(id) : '',
    title: firstString(item, ['title', 'caption']) || '雾汀留影',
    meta: meta.filter(Boolean).join(' · '),
  };
}

function paletteButtonHTML(entry) {
  return '<button class="btn ghost album-palette-btn" type="button" data-album-id="' + esc(entry.id) + '" data-album-title="'
    + esc(entry.title) + '" title="提取这张照片的色板">色板</button>';
}

function albumCardHTML(entry, index) {
  const open = entry.id ? ' data-lightbox-index="' + index + '"' : '';
  return '<figure class="album-card"><button class="album-thumb" type="button"' + open + (entry.id ? '' : ' disabled') + '>'
    + (entry.src ? '<img loading="lazy" decoding="async" alt="' + esc(entry.title) + '" src="' + esc(entry.src) + '">' : '<span class="muted">无图</span>')
    + '</button><figcaption><b>' + esc(entry.title) + '</b><span class="head-note">' + esc(entry.meta) + '</span></figcaption>'
    + (entry.id ? paletteButtonHTML(entry) : '') + '</figure>';
}

function albumRowHTML(entry, index) {
  return '<div class="works-row"><button class="works-main album-row-open" type="button"' + (entry.id ? ' data-lightbox-index="' + index + '"' : ' disabled')
    + '><b>' + esc(entry.title) + '</b><span class="head-note">' + esc(entry.meta) + '</span></button>'
    + (entry.id ? paletteButtonHTML(entry) : '') + '</div>';
}

function renderAlbumGallery(items) {
  if (!Array.isArray(items)) {
    const gallery = $('v05AlbumGallery');
    if (gallery && gallery.textContent.includes('正在读取')) gallery.textContent = '相册暂未读取成功，稍后可刷新重试。';
    return;
  }
  const entries = items.filter(isRecord).map(albumEntry);
  lightboxItems = entries.filter((e) => e.id);
  const indexOf = (entry) => lightboxItems.indexOf(entry);
  setText('albumCountMeta', entries.length + ' 张');
  const empty = '<div class="muted">相册里还没有照片，可以定格此刻现场或导入一张。</div>';
  setHTML('v05AlbumGallery', entries.length ? entries.map((e) => albumCardHTML(e, indexOf(e))).join('') : empty);
  setHTML('v05AlbumList', entries.length ? entries.slice(0, ALBUM_NOTES_ROWS).map((e) => albumRowHTML(e, indexOf(e))).join('') : empty);
}

// ---- the lightbox ----

// A file name for a photo: its title with characters unsafe in file names and white space made
// "-", at most 36 characters, "velkin-photo" when nothing is left; ".png".
function albumDownloadName(title) {
  const safe = worksCut(trimmedText(title).replace(/[\\/:*?"<>|\u0000-\u001f\u007f\s]/g, '-'), DOWNLOAD_NAME_MAX);
  return (safe || 'velkin-photo') + '.png';
}

function showLightboxItem() {
  const entry = lightboxItems[lightboxIndex];
  if (!entry) return;
  const img = $('lbImg');
  if (img) {
    img.src = entry.src;
    img.alt = entry.title;
  }
  setText('lbTitle', entry.title);
  setText('lbMeta', entry.meta);
  const many = lightboxItems.length > 1;
  setText('lbCounter', many ? (lightboxIndex + 1) + ' / ' + lightboxItems.length : '');
  for (const [id, disabled] of [['btnLbPrev', lightboxIndex === 0], ['btnLbNext', lightboxIndex === lightboxItems.length - 1]]) {
    const button = $(id);
    if (!button) continue;
    button.hidden = !many;
    button.disabled = disabled;
  }
  const link = $('btnDownloadLb');
  if (link) {
    link.href = entry.src;
    link.download = albumDownloadName(entry.title);
  }
  setText('lbPaletteResult', '');
}

function openLightbox(index) {
  if (!lightboxItems[index]) return;
  lightboxIndex = index;
  showLightboxItem();
  const box = $('albumLightbox');
  if (!box) return;
  box.classList.add('on');
  const close = $('btnCloseLightbox');
  if (close) close.focus();
}

function closeLightbox() {
  const box = $('albumLightbox');
  if (box) box.classList.remove('on');
}

function stepLightbox(step) {
  const next = Math.min(lightboxItems.length - 1, Math.max(0, lightboxIndex + (step < 0 ? -1 : 1)));
  if (next === lightboxIndex) return;
  lightboxIndex = next;
  showLightboxItem();
}

// ---- the postcard ----

function currentPlaceName(fallback) {
  const world = cachedWorldData();
  if (!isRecord(world) || !Object.keys(world).length) return fallback;
  return worldPlaceLabel(world, cachedPackage()).label || fallback;
}

function worldClockText() {
  return getTokyoClock(cachedWorldData().clock).hhmm;
}

function drawPostcardBackground(ctx) {
  const sky = ctx.createLinearGradient(0, 0, 0, POSTCARD_H);
  sky.addColorStop(0, '#0d1b33');
  sky.addColorStop(1, '#1d3a5f');
  ctx.fillStyle = sky;
  ctx.fillRect(0, 0, POSTCARD_W, POSTCARD_H);
  const glow = ctx.createRadialGradient(660, 170, 10, 660, 170, 260);
  glow.addColorStop(0, 'rgba(255, 226, 170, .55)');
  glow.addColorStop(1, 'rgba(255, 226, 170, 0)');
  ctx.fillStyle = glow;
  ctx.fillRect(0, 0, POSTCARD_W, POSTCARD_H);
  ctx.strokeStyle = 'rgba(236, 238, 243, .55)';
  ctx.lineWidth = 2;
  ctx.strokeRect(36, 36, POSTCARD_W - 72, POSTCARD_H - 72);
  ctx.strokeStyle = 'rgba(160, 200, 240, .35)';
  for (let i = 0; i < 5; i++) {
    const y = 430 + i * 26;
    ctx.beginPath();
    for (let x = 36; x <= POSTCARD_W - 36; x += 8) {
      const wave = y + Math.sin(x / 46 + i * 0.9) * 6;
      if (x === 36) ctx.moveTo(x, wave);
      else ctx.lineTo(x, wave);
    }
    ctx.stroke();
  }
}

// The postcard of the moment as a PNG data URL, with the caption it goes into the album with.
function buildPostcardDataURL() {
  const canvas = document.createElement('canvas');
  canvas.width = POSTCARD_W;
  canvas.height = POSTCARD_H;
  const ctx = canvas.getContext('2d');
  const place = currentPlaceName(POSTCARD_DEFAULT_PLACE);
  const clock = worldClockText();
  drawPostcardBackground(ctx);
  ctx.fillStyle = '#eceef3';
  ctx.font = '600 18px sans-serif';
  ctx.fillText('VELKIN · WUTING POSTCARD', 72, 96);
  ctx.font = '600 34px sans-serif';
  ctx.fillText(place, 72, 160);
  ctx.font = '24px sans-serif';
  ctx.fillText(worksCut(trimmedText(($('herSceneHead') || {}).textContent), 30), 72, 222);
  ctx.fillStyle = '#b5b9c5';
  ctx.font = '18px sans-serif';
  ctx.fillText(worksCut(trimmedText(($('herSceneWhere') || {}).textContent), 38), 72, 260);
  const day = townDayKey().replace(/-/g, '.');
  const pose = POSE_CN[worldPose(cachedWorldData())] || '';
  const stamp = [day, townZoneWord() + ' ' + clock,
    (trimmedText(Ident.name) || '伴侣') + (pose ? ' · ' + pose : '')];
  ctx.fillStyle = '#eceef3';
  ctx.font = '16px sans-serif';
  stamp.forEach((line, i) => ctx.fillText(line, POSTCARD_W - 300, POSTCARD_H - 120 + i * 24));
  return { dataURL: canvas.toDataURL('image/png'), caption: place + ' · ' + clock + ' 现场留影' };
}

async function postAlbumImport(body, okText, failPrefix, fallback) {
  if (await worksWrite('/api/v05/album/import', body, { okText, failPrefix, fallback })) await loadV05Overview(true);
}

function snapPostcard() {
  return withButtonBusy($('btnSnapPostcard'), () => {
    const card = buildPostcardDataURL();
    return postAlbumImport({ data_url: card.dataURL, caption: card.caption }, '已将此刻现场明信片收入相册', '入库失败：', '请稍后再试');
  });
}

// ---- photo import ----

function photoCaption(fileName) {
  const base = trimmedText(fileName).replace(/\.[^.]*$/, '').trim();
  return worksCut(base, PHOTO_CAPTION_MAX) || '本地导入留影';
}

async function importPhotoFile(input) {
  const file = input.files && input.files[0];
  input.value = '';
  if (!file) return;
  if (file.size > PHOTO_MAX_BYTES) {
    showToast('图片体积请控制在 5MB 以内');
    return;
  }
  await withButtonBusy($('btnImportPhoto'), async () => {
    let dataURL = '';
    try {
      dataURL = await readFileAsDataURL(file);
    } catch (err) {
      showToast('导入失败：' + errorMessage(err));
      return;
    }
    await postAlbumImport({ data_url: dataURL, caption: photoCaption(file.name) }, '照片已导入相册', '导入失败：', '格式不支持');
  });
}

// ---- the camera ----

function cameraRequestBody() {
  const place = currentPlaceName(CAMERA_DEFAULT_PLACE);
  const scene = (($('fCamScene') || {}).value || '').trim();
  const caption = (($('fCamCaption') || {}).value || '').trim();
  return { scene: scene || place + '的日常静谧光影', caption: caption || place + '相机留影' };
}

function takeCameraPicture() {
  return withButtonBusy($('btnTakeCamera'), async () => {
    showToast('相机正在成像，可能需要几分钟…', 'whisper');
    const taken = { okText: 'TA拍下了这一幕，已收入相册', failPrefix: '拍摄未生效：', fallback: '本地图像端点未就绪', failMs: CAMERA_FAILURE_TOAST_MS };
    if (!(await worksWrite('/api/v05/camera', cameraRequestBody(), taken))) return;
    closeWorksFold('cameraDrawer', 'btnToggleCamera');
    for (const id of ['fCamScene', 'fCamCaption']) setFieldValue(id, '');
    await loadV05Overview(true);
  });
}

function onAlbumClick(e) {
  const target = e.target.closest ? e.target : e.target.parentElement;
  if (!target) return undefined;
  if (e.target.id === 'albumLightbox') return closeLightbox();
  const open = target.closest('[data-lightbox-index]');
  if (open && !open.disabled) return openLightbox(Number(open.getAttribute('data-lightbox-index')));
  const id = (target.closest('button') || {}).id;
  if (id === 'btnLbPrev') return stepLightbox(-1);
  if (id === 'btnLbNext') return stepLightbox(1);
  if (id === 'btnCloseLightbox') return closeLightbox();
  if (id === 'btnSnapPostcard') return snapPostcard();
  if (id === 'btnImportPhoto') return pressButton('fPhotoFile');
  if (id === 'btnToggleCamera') return toggleFold($('btnToggleCamera'), 'cameraDrawer', null, null, e);
  if (id === 'btnTakeCamera') return takeCameraPicture();
  return undefined;
}

document.addEventListener('click', onAlbumClick);
document.addEventListener('change', (e) => {
  if (e.target && e.target.id === 'fPhotoFile') importPhotoFile(e.target);
});

window.albumItemsOf = albumItemsOf;
window.renderAlbumGallery = renderAlbumGallery;
window.closeLightbox = closeLightbox;
window.stepLightbox = stepLightbox;
// The photo the lightbox shows (null when it is empty).
window.lightboxPhoto = () => lightboxItems[lightboxIndex] || null;
// The album's photo of that id: as the gallery holds it, else made from the id and a title.
window.albumPhoto = (id, title) => lightboxItems.find((entry) => entry.id === id)
  || { id, title: title || '', src: ALBUM_IMAGE_ROUTE + encodeURIComponent(id) };
