// The palette drawer of the deep strip on the desktop over a laid-out stand-in backend: images
// prepared for a palette (size limits, the redraw, the built-in sample), the trial pad, a reading
// mark and a collection item, each as the day service receives it.
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { deflateSync } from 'node:zlib';
import { test } from 'node:test';
import { dayServicePosts, errorText, fakeJson, openPage, pixelsIn, until, useBrowserAndDesktop, waitToast } from './harness.mjs';

const env = useBrowserAndDesktop({ backend: true });

const PHONE_CROSSMODAL = '/api/phone/v02/crossmodal';

function postsSince(from) {
  return dayServicePosts(env.desktop, PHONE_CROSSMODAL).slice(from).map(({ operation_key: key, ...body }) => body);
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(buf) {
  let c = 0xffffffff;
  for (const byte of buf) c = CRC_TABLE[(c ^ byte) & 255] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function pngChunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'ascii');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

// An RGB PNG of random noise (it hardly compresses, so its size follows its pixels).
function noisePng(width, height) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr.set([8, 2, 0, 0, 0], 8);
  const raw = Buffer.alloc((width * 3 + 1) * height);
  randomBytes(raw.length).copy(raw);
  for (let y = 0; y < height; y++) raw[y * (width * 3 + 1)] = 0;
  const signature = Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]);
  return Buffer.concat([signature, pngChunk('IHDR', ihdr), pngChunk('IDAT', deflateSync(raw, { level: 0 })), pngChunk('IEND', Buffer.alloc(0))]);
}

function pngSize(base64) {
  const buf = Buffer.from(base64, 'base64');
  assert.equal(buf.subarray(1, 4).toString('ascii'), 'PNG');
  return [buf.readUInt32BE(16), buf.readUInt32BE(20)];
}

// The home page in its classic view with the palette drawer open and drawn from the day service.
async function openPaletteDrawer() {
  const opened = await openPage(env.browser, env.desktop, { timezoneId: 'Asia/Shanghai' });
  const { page } = opened;
  await page.evaluate(() => VelkinKit.$('page-her').classList.add('v05-classic-mode'));
  // the page's first home load may still be settling the drawers: open until it stays open
  await until('the palette drawer open', () => page.evaluate(() => {
    if (!VelkinKit.$('homeV02CrossmodalDrawer').classList.contains('open')) VelkinKit.$('tileV02Crossmodal').click();
    return VelkinKit.$('homeV02CrossmodalDrawer').classList.contains('open');
  }));
  await until('the cross-modal document', async () => {
    await page.evaluate(() => loadV07V02Deep(true));
    return (await page.textContent('#v02CrossmodalMain')).startsWith('色板卡 ');
  }, 60000);
  return opened;
}

test('images: too large or undrawable files are refused, a photo is redrawn small, a sample is drawn', async () => {
  const { page, errors, close } = await openPaletteDrawer();
  try {
    const from = dayServicePosts(env.desktop, PHONE_CROSSMODAL).length;
    const refused = [
      ['six-megabytes.png', randomBytes(6 * 1000 * 1000)],
      // under 5 MiB, but as base64 text it no longer fits one request of the route
      ['undrawable.png', randomBytes(5 * 1000 * 1000)],
    ];
    for (const [name, buffer] of refused) {
      await page.evaluate(() => { VelkinKit.$('toastPill').textContent = ''; });
      await page.setInputFiles('#v02ImageFileInput', { name, mimeType: 'image/png', buffer });
      await waitToast(page, '请选择 5MB 以内的本地图片');
      assert.equal(await page.textContent('#v02PreparedImageText'), '还没有选图片', name + ' is not prepared');
    }
    await page.fill('#v02PaletteTitle', '港口');
    await page.click('#btnV02ExtractPalette');
    await waitToast(page, '请先选择一张本地图片，或点「海岸暖霞样张 / 夜雨岩青样张」');
    await page.fill('#v02PaletteTitle', '');
    await page.click('#btnV02ExtractPalette');
    await waitToast(page, '请先输入色板标题');

    const photo = noisePng(1200, 1160);
    assert.ok(photo.length > 4 * 1000 * 1000 && photo.length < 5 * 1024 * 1024, 'a photo of about 4 MB');
    await page.setInputFiles('#v02ImageFileInput', { name: 'harbour.png', mimeType: 'image/png', buffer: photo });
    await page.waitForFunction(() => VelkinKit.$('v02PreparedImageText').textContent === '已就绪：harbour.png');
    assert.equal(await page.inputValue('#v02PaletteTitle'), 'harbour.png', 'an empty title takes the label');
    await page.click('#btnV02ExtractPalette');
    await waitToast(page, '色板已提取');
    let posts = postsSince(from);
    assert.equal(posts.length, 1, 'only the drawable photo was sent');
    assert.equal(posts[0].action, 'analyze_image_palette');
    assert.equal(posts[0].share_with_room, true);
    const [w, h] = pngSize(posts[0].image_base64);
    assert.deepEqual([w, h], [320, 309], 'the longer side is 320 pixels');

    await page.click('#btnV02SampleWarm');
    assert.equal(await page.inputValue('#v02PaletteTitle'), '海岸暖霞样张');
    await page.click('#btnV02ExtractPalette');
    await until('the sample journaled', () => postsSince(from).length === 2);
    posts = postsSince(from);
    assert.equal(posts[1].title, '海岸暖霞样张');
    assert.deepEqual(pngSize(posts[1].image_base64), [96, 64]);
    const at = (x, y) => ({ left: x, top: y, right: x + 1, bottom: y + 1 });
    const [[sky], [sea]] = await pixelsIn(page, posts[1].image_base64, [at(10, 0), at(48, 45)]);
    assert.deepEqual({ sky, sea }, { sky: [0xe0, 0x7a, 0x5f], sea: [0x3d, 0x5a, 0x80] });
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('trial pad, reading mark and collection: the bodies sent and what the next read shows', async () => {
  const { page, errors, close } = await openPaletteDrawer();
  try {
    const from = dayServicePosts(env.desktop, PHONE_CROSSMODAL).length;
    // the third input no longer holds a colour: two swatches go out
    await page.evaluate(() => { const input = VelkinKit.$('v02SwatchColor3'); input.type = 'text'; input.value = 'sea'; });
    await page.fill('#v02SwatchNoteInput', '窗帘试试');
    const request = page.waitForRequest((r) => r.url().endsWith('/api/v07/v02-crossmodal') && r.method() === 'POST');
    await page.click('#btnV02TrySwatches');
    assert.deepEqual((await request).postDataJSON(), {
      action: 'try_color_swatches', swatches: [{ hex: '#D98A6C', label: '试色 1' }, { hex: '#E8C59F', label: '试色 2' }], note_cn: '窗帘试试',
    });
    await waitToast(page, '已放上试色窗');
    assert.deepEqual(postsSince(from), [{ action: 'try_color_swatches', swatches: ['#D98A6C', '#E8C59F'], note_cn: '窗帘试试' }]);
    await page.waitForFunction(() => VelkinKit.$('v02ColorTrialPadBox').textContent.includes('我的试色块（2）'));
    assert.match(await page.textContent('#v02CrossmodalMain'), /试色 2$/);

    await page.fill('#v02UncertainBookTitle', '海边的灯');
    await page.fill('#v02UncertainPage', '23');
    await page.fill('#v02UncertainPassageHint', '灯塔为什么熄了');
    await page.click('#btnV02MarkUncertain');
    await waitToast(page, '已折角记下');
    await page.waitForFunction(() => VelkinKit.$('v02ReadingUncertaintyList').textContent.includes('《海边的灯》 第23页'));
    assert.deepEqual(postsSince(from + 1), [{ action: 'mark_reading_uncertain', book_title: '海边的灯', page: 23, passage_hint: '灯塔为什么熄了' }]);
    assert.equal(await page.inputValue('#v02UncertainPassageHint'), '', 'the hint is cleared');

    await page.fill('#v02UncertainPage', '0');
    await page.fill('#v02UncertainPassageHint', '再来一处');
    await page.click('#btnV02MarkUncertain');
    await waitToast(page, '页码请填 1 到 99999 的整数');
    assert.equal(postsSince(from).length, 2, 'a page below 1 sends nothing');

    const stale = page.locator('#v02CollectionHealthList [data-v02-curate="col-map"][data-v02-curate-status="stale_source"]');
    assert.equal(await stale.textContent(), '标为过时');
    await stale.click();
    await waitToast(page, '收藏状态已更新');
    assert.deepEqual(postsSince(from + 2), [{ action: 'curate_shared_collection', item_id: 'col-map', status: 'stale_source' }]);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('album: a lightbox photo gives a palette and swatches with chips; a failed request says so', async () => {
  const { page, errors, close } = await openPaletteDrawer();
  try {
    await page.route((url) => url.pathname === '/api/v05/album/image', (route) =>
      route.fulfill({ status: 200, contentType: 'image/png', body: noisePng(600, 400) }));
    // the page's own overview read draws the stand-in's album: it lands first, then the test's own
    await page.evaluate(async () => {
      navGo('world:media', 'nav');
      await loadV05Overview(true);
      renderAlbumGallery([{ id: 'ph-1', title: '黄昏' }, { id: '../x', title: '' }]);
      VelkinKit.$('v05AlbumGallery').querySelector('[data-lightbox-index="0"]').click();
    });
    const from = dayServicePosts(env.desktop, PHONE_CROSSMODAL).length;
    await page.click('#btnExtractLbPalette');
    await page.waitForSelector('#lbPaletteResult .v02-album-chip');
    const posts = postsSince(from);
    assert.deepEqual(posts.map((p) => p.action), ['analyze_image_palette', 'try_color_swatches']);
    assert.equal(posts[0].title, '黄昏 · 色卡');
    assert.equal(posts[0].album_id, 'ph-1');
    assert.deepEqual(pngSize(posts[0].image_base64), [240, 160]);
    assert.equal(posts[1].note_cn, '来自相册「黄昏」');
    assert.ok(posts[1].swatches.length >= 1 && posts[1].swatches.length <= 3);
    for (const hex of posts[1].swatches) assert.match(hex, /^#[0-9A-F]{6}$/);
    assert.deepEqual(await page.$$eval('#lbPaletteResult .v02-album-chip', (chips) => chips.map((c) => c.textContent)), posts[1].swatches);

    // a photo whose id the day service would refuse goes without it
    await page.click('#btnLbNext');
    await page.click('#btnExtractLbPalette');
    await until('the second photo', () => postsSince(from).length === 4);
    const second = postsSince(from)[2];
    assert.equal(second.title, '雾汀留影 · 色卡', "the album's own name of an untitled photo");
    assert.equal('album_id' in second, false);

    await page.route((url) => url.pathname === '/api/v07/v02-crossmodal', (route) =>
      route.fulfill({ status: 503, contentType: 'application/json', body: '{"ok":false}' }));
    await page.click('#btnExtractLbPalette');
    await page.waitForFunction(() => VelkinKit.$('lbPaletteResult').textContent === '提取色卡未完成：请确认日常服务在线');
    assert.equal(postsSince(from).length, 4, 'nothing reached the day service');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('co-reading: a selected passage is the hint; the list drops repeats', async () => {
  const { page, errors, close } = await openPaletteDrawer();
  try {
    await fakeJson(page, '/api/v05/reading', { ok: true, data: { available: true, title: '灯塔手记', page: 7, pages: 9, text: '潮水退去的时候，灯塔的影子很长。' } });
    await page.evaluate(() => navGo('world:media', 'nav'));
    await until('the book drawn', () => page.evaluate(() => currentReading().title === '灯塔手记' && !currentReading().loading));
    await page.evaluate(() => {
      const text = VelkinKit.$('readPageContent').firstChild;
      const range = document.createRange();
      range.setStart(text, 8);
      range.setEnd(text, text.length);
      getSelection().removeAllRanges();
      getSelection().addRange(range);
    });
    const from = dayServicePosts(env.desktop, PHONE_CROSSMODAL).length;
    await page.evaluate(() => VelkinKit.$('btnMarkReadUncertainInline').click());
    await waitToast(page, '已折角记下这一处');
    assert.deepEqual(postsSince(from), [{ action: 'mark_reading_uncertain', book_title: '灯塔手记', page: 7, passage_hint: '灯塔的影子很长。' }]);
    await page.waitForFunction(() => VelkinKit.$('readUncertaintyInlineList').textContent.includes('灯塔的影子很长。'));

    const marks = [
      { mark_id: 'm-1', book_title: '灯塔手记', page: 12, passage_hint: '潮水' },
      { mark_id: 'm-1', book_title: '灯塔手记', page: 12, passage_hint: '潮水' },
      { book_title: '别的书', page: 3, passage_hint: 'a'.repeat(40) },
      { book_title: '别的书', page: 3, passage_hint: 'a'.repeat(32) + 'b' },
      ...Array.from({ length: 12 }, (_, i) => ({ mark_id: 'n-' + i, book_title: '别的书', page: i + 1, passage_hint: '第' + i })),
    ];
    await page.route((url) => url.pathname === '/api/v07/v02-crossmodal', (route) =>
      route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ ok: true, data: { reading_uncertainty_marks: marks } }) }));
    // a read of the stand-in's document may still be in flight: load until the new one is drawn
    await until('the marks drawn', async () => {
      await page.evaluate(() => loadReadingUncertaintyInline());
      return (await page.locator('#readUncertaintyInlineList > .read-ann').count()) === 10;
    });
    const rows = await page.$$eval('#readUncertaintyInlineList > .read-ann', (els) => els.map((el) => [el.tagName, el.querySelector('b').textContent]));
    assert.equal(rows.length, 10);
    assert.deepEqual(rows.slice(0, 3), [['BUTTON', '《灯塔手记》 第 12 页'], ['DIV', '《别的书》 第 3 页'], ['DIV', '《别的书》 第 1 页']]);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the inline reading marks: a read begun before a write never draws over the list read after it', async () => {
  const { page, errors, close } = await openPaletteDrawer();
  try {
    const marksReply = (marks) => ({ status: 200, contentType: 'application/json', body: JSON.stringify({ ok: true, data: { reading_uncertainty_marks: marks } }) });
    let releaseOlder;
    const olderHeld = new Promise((resolve) => { releaseOlder = resolve; });
    let reads = 0;
    await page.route((url) => url.pathname === '/api/v07/v02-crossmodal', async (route) => {
      if (route.request().method() !== 'GET') return route.fulfill(marksReply([]));
      reads += 1;
      if (reads === 1) {
        await olderHeld;
        return route.fulfill(marksReply([]));
      }
      return route.fulfill(marksReply([{ book_title: '灯塔手记', page: 7, passage_hint: '写下之后的一处' }]));
    });
    await page.evaluate(() => { window.olderMarksLoad = loadReadingUncertaintyInline(); });
    await until('the older read sent', async () => reads === 1);
    // a write between the two reads, so the newer one is a read of its own
    await page.evaluate(() => fetch('/api/v07/v02-crossmodal', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{}' }));
    await page.evaluate(() => { loadReadingUncertaintyInline(); });
    await page.waitForFunction(() => VelkinKit.$('readUncertaintyInlineList').textContent.includes('写下之后的一处'));
    releaseOlder();
    await page.evaluate(() => window.olderMarksLoad);
    assert.match(await page.textContent('#readUncertaintyInlineList'), /写下之后的一处/, 'the older read drew nothing');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});
