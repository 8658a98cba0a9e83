// Pages at 1180×830 on the stand-in's lived-in town: fields look alike, the street's labels and
// the kitchen's hint read whole, the swatch codes read, the wordmark is whole; the lightbox fills
// its stage and the co-reading bench offers only the import without material; the install page
// lights its navigation entry; and the world editor's frames show the town, saying so only once
// its page has loaded.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { contrastRatio, errorText, useBrowserAndDesktop } from './harness.mjs';
import { openAt, roomDrawn, runUntil } from './page-layout-common.mjs';

const env = useBrowserAndDesktop({ backend: true });


test('fields look alike, the street\'s labels and the kitchen\'s hint read whole, the swatch codes read, the wordmark is whole', async () => {
  const { page, errors, close } = await openAt(env);
  try {
    await roomDrawn(page, env);
    // the kitchen's hint fits its field; the street's meta labels keep to one line
    await page.click('#v05RoomSvg .v05-hotspot[data-spot="kitchen"] .v05-hs-box');
    const hint = await page.$eval('#v05PopInlineArea input[type="text"]', (input) => {
      const cs = getComputedStyle(input);
      const ctx = document.createElement('canvas').getContext('2d');
      ctx.font = cs.fontSize + ' ' + cs.fontFamily;
      return [ctx.measureText(input.placeholder).width, input.clientWidth - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight)];
    });
    assert.ok(hint[0] <= hint[1], 'the hint takes ' + hint[0] + ' of ' + hint[1] + ' px');
    await page.click('#btnV05TabStreet');
    await runUntil(page, 'the street scene', () => VelkinKit.$('v05StreetSpotMeta').textContent.includes('此刻街景剪影'));
    // a label on one line is no taller than its line (a label squeezed to a character a line was)
    const labels = await page.$$eval('#v05StreetSpotMeta .v05-pop-meta-label', (els) => els.map((e) => {
      const range = document.createRange();
      range.selectNodeContents(e);
      return [e.textContent, new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size];
    }));
    assert.ok(labels.some(([label]) => label === '此刻街景剪影'), JSON.stringify(labels));
    for (const [label, lines] of labels) if (Array.from(label).length <= 8) assert.equal(lines, 1, label);

    // the pocket phone's swatch codes
    await page.click('#btnV05PocketPhone');
    await page.click('#v05PhoneTabs [data-ptab="sketch"]');
    await runUntil(page, 'the swatches', () => !!document.querySelector('#v05PhoneContent .v05-phone-chip-hex'));
    const codes = await page.$$eval('#v05PhoneContent .v05-phone-chip-hex', (els) => els.map((e) => {
      const cs = getComputedStyle(e);
      return { text: e.textContent, px: parseFloat(cs.fontSize), color: cs.color, background: cs.backgroundColor };
    }));
    for (const code of codes) {
      assert.ok(code.px >= 12, code.text + ' at ' + code.px + ' px');
      assert.ok(contrastRatio(code.color, code.background) >= 4.5, code.text);
    }
    await page.click('#btnV05ClosePhone');

    // every field of these pages has the page's rounded look
    for (const key of ['world:ev', 'world:notes', 'world:media', 'world:map', 'settings:env']) {
      await page.evaluate((k) => navGo(k, 'nav'), key);
      await page.clock.runFor(1000);
      await page.evaluate(() => document.querySelectorAll('.page.on .fold-box').forEach((b) => b.classList.add('open')));
      const square = await page.$$eval('.page.on input:not([type=checkbox]):not([type=radio]):not([type=color]):not([type=file]):not([type=range]), .page.on select, .page.on textarea',
        (els) => els.filter((e) => e.getClientRects().length && parseFloat(getComputedStyle(e).borderTopLeftRadius) < 4).map((e) => e.id || e.outerHTML.slice(0, 60)));
      assert.deepEqual(square, [], key);
    }

    // both wordmarks are whole: as much room right of the name as left of it
    for (const picture of ['/wordmark.png', '/wordmark-dark.png']) {
      const [left, right] = await page.evaluate(async (src) => {
        const bitmap = await createImageBitmap(await (await fetch(src)).blob());
        const canvas = document.createElement('canvas');
        canvas.width = bitmap.width;
        canvas.height = bitmap.height;
        const ctx = canvas.getContext('2d');
        ctx.drawImage(bitmap, 0, 0);
        const data = ctx.getImageData(0, 0, bitmap.width, bitmap.height).data;
        let first = bitmap.width;
        let last = -1;
        for (let i = 3; i < data.length; i += 4) {
          if (data[i] < 128) continue;
          const x = ((i - 3) / 4) % bitmap.width;
          first = Math.min(first, x);
          last = Math.max(last, x);
        }
        return [first, bitmap.width - 1 - last];
      }, picture);
      assert.ok(right >= left - 2, picture + ': ' + right + ' px right of the name, ' + left + ' left');
    }
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the lightbox fills its stage, and the co-reading bench without material offers only the import', async () => {
  const { page, errors, close } = await openAt(env);
  try {
    await page.evaluate(() => navGo('world:media', 'nav'));
    await runUntil(page, 'the empty bench', () => VelkinKit.$('readBookTitle').textContent === '待导入读物');
    const needing = await page.$$eval('.reading-bench [data-needs-material]', (els) => els.map((e) => [e.id || e.className, e.getClientRects().length]));
    assert.ok(needing.length >= 6, JSON.stringify(needing));
    for (const [what, shown] of needing) assert.equal(shown, 0, what + ' shows without material');
    assert.equal(await page.isVisible('#btnToggleReadImport'), true);
    assert.equal(await page.isVisible('#readBookmarkTag'), false);

    await runUntil(page, 'the album', () => [...document.querySelectorAll('#page-world [data-lightbox-index]')].some((b) => b.getClientRects().length));
    await page.locator('#page-world [data-lightbox-index]').filter({ visible: true }).first().click();
    await runUntil(page, 'the lightbox', () => VelkinKit.$('albumLightbox').classList.contains('on') && VelkinKit.$('lbImg').complete && VelkinKit.$('lbImg').naturalWidth > 0);
    const [picture, thumb] = await page.evaluate(() => [VelkinKit.$('lbImg').getBoundingClientRect().width, VelkinKit.$('lbImg').naturalWidth]);
    assert.ok(picture >= 400 && picture > thumb, 'the picture is ' + picture + ' px wide');
    assert.equal(await page.$eval('#btnDownloadLb', (a) => getComputedStyle(a).textDecorationLine), 'none');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the install page lights the settings\' environment entry in each of its panes', async () => {
  const { page, errors, close } = await openAt(env);
  try {
    await page.evaluate(() => go('install', 'nav'));
    for (const pane of ['setup', 'wsl', 'uninstall']) {
      await page.click('#instModeTabs [data-inst-mode="' + pane + '"]');
      assert.deepEqual(await page.evaluate(() => [VelkinKit.$('btnSideSettings').classList.contains('on'),
        [...document.querySelectorAll('#navSubSettings .sub-btn.on')].map((b) => b.dataset.nav)]), [true, ['settings:env']], pane);
    }
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the world editor\'s frames show the town it edits, and say so only once its page has loaded', async () => {
  let release;
  const held = new Promise((resolve) => { release = resolve; });
  const { page, errors, close } = await openAt(env, {
    setup: (p) => p.route((url) => url.port !== new URL(env.desktop.origin).port && url.pathname === '/', async (route) => {
      await held;
      await route.continue();
    }),
  });
  try {
    await page.click('#btnV05OpenWorkshop');
    await runUntil(page, 'the editor\'s address', () => !!(VelkinKit.$('v05WorkshopFrame') && VelkinKit.$('v05WorkshopFrame').getAttribute('src')));
    assert.equal(await page.textContent('#v05WorkshopStatus'), '正在载入造世界工作台…');
    release();
    await runUntil(page, 'the embedded editor', () => VelkinKit.$('v05WorkshopStatus').textContent === '已嵌入造世界工作台（关窗即自动刷新画布）');
    const town = await (await page.$('#v05WorkshopFrame')).contentFrame();
    assert.ok((await town.textContent('#worldName')).trim().length > 0);
    assert.ok((await town.$$('#places li')).length >= 3, 'the town\'s places are listed');
    assert.ok((await town.$$('svg.map circle')).length >= 3, 'and drawn on its map');
    await page.click('#btnV05CloseWorkshop');

    await page.evaluate(() => navGo('world:map', 'nav'));
    await page.click('#btnOpenWorldEditor');
    await runUntil(page, 'the drawer\'s editor', () => VelkinKit.$('worldEditorUrlBadge').textContent === '软件内嵌画布 · 已就绪');
    const drawerTown = await (await page.$('#worldEditorFrame')).contentFrame();
    assert.ok((await drawerTown.$$('#places li')).length >= 3);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    release();
    await close();
  }
});

