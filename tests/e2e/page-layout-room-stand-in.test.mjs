// The home page's room at 1180×830 on the stand-in's lived-in town, in every theme: the drawing's
// captions are readable (at least 12 px, inside their boxes, apart, at 4.5:1 on what is behind
// them), a shortened one shows its whole text one hover or focus away, and the popover's buttons
// (the chosen posture among them) read on their own colour.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { contrastRatio, errorText, pixelsIn, useBrowserAndDesktop } from './harness.mjs';
import { THEMES, openAt, roomDrawn, runUntil } from './page-layout-common.mjs';

const env = useBrowserAndDesktop({ backend: true });

// Every caption of the room drawing that shows text: its whole text, what shows, its size on
// screen, the band its glyphs take (each line from the top of its characters to the bottom of
// their descent, as wide as the line) and the rectangle of its box (its plate, else its corner or
// drop box, else the drawing), and its colour. Rectangles are relative to the drawing.
function roomCaptions() {
  const svg = document.getElementById('v05RoomSvg');
  const frame = svg.getBoundingClientRect();
  const scale = frame.width / 680;
  const rectOf = (node) => {
    const r = node.getBoundingClientRect();
    return { left: r.left - frame.left, top: r.top - frame.top, right: r.right - frame.left, bottom: r.bottom - frame.top };
  };
  const glyphs = (text, size) => {
    const lines = [...text.querySelectorAll('tspan')];
    const bands = (lines.length ? lines : [text]).map((line) => {
      const r = line.getBoundingClientRect();
      const y = Number(line.getAttribute('y'));
      return { left: r.left - frame.left, right: r.right - frame.left, top: (y - 0.92 * size) * scale, bottom: (y + 0.16 * size) * scale };
    });
    return {
      left: Math.min(...bands.map((b) => b.left)), right: Math.max(...bands.map((b) => b.right)),
      top: Math.min(...bands.map((b) => b.top)), bottom: Math.max(...bands.map((b) => b.bottom)),
    };
  };
  return [...svg.querySelectorAll('text')].filter((t) => t.textContent.trim() && t.getBoundingClientRect().width > 0).map((t) => {
    const plate = t.getAttribute('data-fit-plate');
    const box = (plate && document.getElementById(plate)) || t.parentElement.querySelector(':scope > .v05-hs-box, :scope > .v05-roof-drop-box') || svg;
    const size = parseFloat(getComputedStyle(t).fontSize);
    return {
      name: t.id || t.getAttribute('data-text') || t.textContent,
      shown: t.textContent,
      px: size * scale,
      rect: glyphs(t, size),
      box: rectOf(box),
      fill: getComputedStyle(t).fill,
    };
  });
}

// The colours behind each caption: the drawing is shot with every caption's text made clear.
async function backgroundsOf(page, captions) {
  const clear = await page.addStyleTag({ content: '#v05RoomSvg text { fill: transparent !important; }' });
  const shot = await page.locator('#v05RoomSvg').screenshot();
  await clear.evaluate((node) => node.remove());
  return pixelsIn(page, shot, captions.map((c) => c.rect));
}

// The contrast a caption keeps over all but the worst tenth of the pixels behind it (a thin line
// of the drawing crossing it is not its background).
function captionContrast(caption, pixels) {
  const ratios = pixels.map((p) => contrastRatio(caption.fill, p)).sort((a, b) => a - b);
  return ratios[Math.floor(ratios.length * 0.1)];
}

const overlaps = (a, b) => a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;
const inside = (r, box) => r.left >= box.left - 0.5 && r.right <= box.right + 0.5 && r.top >= box.top - 0.5 && r.bottom <= box.bottom + 0.5;

test('the room\'s captions are at least 12 px, inside their boxes, apart, and at 4.5:1 on what is behind them, in every theme', async () => {
  const { page, errors, close } = await openAt(env);
  try {
    await roomDrawn(page, env);
    await runUntil(page, 'the roof layer', () => !!document.getElementById('v05RoofInteractiveLayer'));
    for (const theme of THEMES) {
      await page.evaluate((t) => setThemeCore(t), theme);
      const captions = await page.evaluate(roomCaptions);
      assert.ok(captions.length >= 20, theme + ': ' + captions.length + ' captions');
      const backgrounds = await backgroundsOf(page, captions);
      captions.forEach((caption, i) => {
        const what = theme + ' · ' + caption.name + ' «' + caption.shown + '»';
        assert.ok(caption.px >= 12, what + ' is ' + caption.px.toFixed(1) + ' px');
        assert.ok(inside(caption.rect, caption.box), what + ' leaves its box ' + JSON.stringify([caption.rect, caption.box]));
        const ratio = captionContrast(caption, backgrounds[i]);
        assert.ok(ratio >= 4.5, what + ' has a contrast of ' + ratio.toFixed(2));
        for (const other of captions.slice(i + 1)) {
          assert.ok(!overlaps(caption.rect, other.rect), what + ' overlaps ' + other.name);
        }
      });
    }
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('a shortened caption shows its whole text one hover or focus away', async () => {
  const long = '正摊开《一本名字相当长的海边散文与札记合集》第二版的第十四章';
  // the stand-in's stage with a desk status longer than its corner, then a short one
  let status = long;
  const { page, errors, close } = await openAt(env, {
    setup: (p) => p.route((url) => url.pathname === '/api/v05-stage/snapshot', async (route) => {
      const doc = await (await route.fetch()).json();
      if (doc.stage && doc.stage.hotspots && doc.stage.hotspots.desk) {
        doc.stage.hotspots.desk.status = status;
        doc.stage.hotspots.desk.detail = '桌面整洁';
      }
      await route.fulfill({ contentType: 'application/json; charset=utf-8', body: JSON.stringify(doc) });
    }),
  });
  const showStatus = async (s) => {
    await page.evaluate(() => window.loadV05StageSnapshot(true));
    await runUntil(page, 'the desk status', (t) => VelkinKit.$('v05HsDeskLabel').getAttribute('data-text') === '双人书桌 · ' + t, s);
  };
  const tip = () => page.evaluate(() => { const t = VelkinKit.$('v05RoomTip'); return t && !t.hidden ? t.textContent : ''; });
  const desk = '#v05RoomSvg .v05-hotspot[data-spot="desk"]';
  try {
    await showStatus(long);
    const shown = await page.evaluate(() => VelkinKit.$('v05HsDeskLabel').textContent);
    assert.ok(shown.endsWith('…'), shown);
    assert.match(await page.getAttribute(desk, 'aria-label'), new RegExp('双人书桌 · ' + long));
    const ways = [
      ['hover', () => page.hover(desk + ' .v05-hs-box', { position: { x: 20, y: 20 } })],
      ['focus', () => page.focus(desk)],
    ];
    for (const [way, act] of ways) {
      await page.mouse.move(1, 1);
      await page.evaluate(() => document.activeElement && document.activeElement.blur());
      assert.equal(await tip(), '', way + ': no tip before');
      await act();
      assert.ok((await tip()).includes('双人书桌 · ' + long), way + ': ' + (await tip()));
    }
    // once its captions fit, the corner shows no tip
    await page.evaluate(() => document.activeElement && document.activeElement.blur());
    status = '手稿与书签';
    await showStatus(status);
    assert.equal(await page.evaluate(() => VelkinKit.$('v05HsDeskLabel').textContent), '双人书桌 · 手稿与书签');
    await page.focus(desk);
    assert.equal(await tip(), '');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the room popover\'s buttons, the chosen posture among them, read on their own colour in every theme', async () => {
  const { page, errors, close } = await openAt(env);
  try {
    await roomDrawn(page, env);
    await page.click('#v05RoomSvg .v05-hotspot[data-spot="cushion"] .v05-hs-box');
    await runUntil(page, 'the chosen posture', () => !!document.querySelector('#v05PoseSit.active'));
    for (const theme of THEMES) {
      await page.evaluate((t) => setThemeCore(t), theme);
      // each button's text colour and what is behind it: its own background laid over its
      // ancestors' down to the first opaque one
      const buttons = await page.$$eval('#v05PopActions button', (els) => els.map((b) => {
        const rgba = (c) => (c.match(/[\d.]+/g) || []).map(Number).concat([1]).slice(0, 4);
        let over = [0, 0, 0, 0];
        for (let el = b; el && over[3] < 0.999; el = el.parentElement) {
          const [r, g, bl, a] = rgba(getComputedStyle(el).backgroundColor);
          const rest = 1 - over[3];
          over = [over[0] + r * a * rest, over[1] + g * a * rest, over[2] + bl * a * rest, over[3] + a * rest];
        }
        const alpha = over[3] || 1;
        return { label: b.textContent, active: b.classList.contains('active'), color: getComputedStyle(b).color, behind: over.slice(0, 3).map((v) => v / alpha) };
      }));
      assert.ok(buttons.some((b) => b.active && b.label === '坐下'), theme);
      for (const b of buttons) {
        assert.ok(contrastRatio(b.color, b.behind) >= 4.5, theme + ' · ' + b.label + ': ' + b.color + ' on ' + b.behind);
      }
    }
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});
