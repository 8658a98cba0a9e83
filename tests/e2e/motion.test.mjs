// Motion, drawers and notices in a real browser: the spring highlight and when it jumps, the
// sliders, the view entrance, fold boxes with toggleFold, and the home page's notices.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { errorText, fakeJson, openPageQuickStart, pauseClockAhead, useBrowserAndDesktop } from './harness.mjs';

const env = useBrowserAndDesktop();

const openQuick = (options) => openPageQuickStart(env.browser, env.desktop, options);

// The highlight's box and the box of the lit button, both relative to the navigation.
function highlight(page) {
  return page.evaluate(() => {
    const nav = VelkinKit.$('nav').getBoundingClientRect();
    const hl = VelkinKit.$('navBgHl').getBoundingClientRect();
    const lit = document.querySelector('#nav > .nav-btn.on').getBoundingClientRect();
    return { top: hl.top - nav.top, litTop: lit.top - nav.top, running: runningFrames().nav, shown: VelkinKit.$('navBgHl').classList.contains('on') };
  });
}

test('the highlight glides on a spring, and jumps after a long frame gap or on a hidden page', async () => {
  const { page, errors, close } = await openQuick({
    setup: (p) => p.clock.install({ time: new Date('2025-05-01T10:00:00+09:00') }),
  });
  try {
    await pauseClockAhead(page, 1000);
    await page.evaluate(() => navGo('her', 'boot'));
    const start = await highlight(page);
    assert.ok(start.shown && !start.running && Math.abs(start.top - start.litTop) < 0.6, JSON.stringify(start));

    // Gliding: a few frames move it part of the way, and it settles on the target.
    await page.evaluate(() => navGo('world:shop', 'nav'));
    await page.clock.runFor(50);
    const moving = await highlight(page);
    assert.ok(moving.running && moving.top > start.top + 1 && moving.top < moving.litTop - 1, JSON.stringify(moving));
    await page.clock.runFor(1500);
    const settled = await highlight(page);
    assert.ok(!settled.running && Math.abs(settled.top - settled.litTop) < 0.6, JSON.stringify(settled));

    // A frame gap over 220 ms: the next frame puts it on the target at once.
    await page.evaluate(() => navGo('her', 'nav'));
    await page.clock.runFor(20);
    assert.ok((await highlight(page)).running);
    await page.clock.fastForward(300);
    const jumped = await highlight(page);
    assert.ok(!jumped.running && Math.abs(jumped.top - jumped.litTop) < 0.6, JSON.stringify(jumped));

    // A hidden page: the same.
    await page.evaluate(() => navGo('world:ev', 'nav'));
    await page.clock.runFor(20);
    assert.ok((await highlight(page)).running);
    await page.evaluate(() => Object.defineProperty(document, 'hidden', { configurable: true, get: () => true }));
    await page.clock.runFor(20);
    const hidden = await highlight(page);
    assert.ok(!hidden.running && Math.abs(hidden.top - hidden.litTop) < 0.6, JSON.stringify(hidden));

    // On the settings page no primary button is lit, and the highlight hides.
    await page.evaluate(() => { delete document.hidden; navGo('settings:env', 'nav'); });
    assert.equal((await page.evaluate(() => VelkinKit.$('navBgHl').classList.contains('on'))), false);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('sliders sit under the lit pill; view entrances fade cards in by direction and leave no transform', async () => {
  const { page, errors, close } = await openQuick();
  try {
    await page.evaluate(() => navGo('settings:model', 'nav'));
    const glider = () => page.evaluate(() => {
      const bar = VelkinKit.$('topSettingsSubBar');
      const g = bar.querySelector('.pill-glider');
      const lit = bar.querySelector('.pill.on');
      return { shown: g.classList.contains('shown'), left: g.offsetLeft, width: g.offsetWidth, litLeft: lit.offsetLeft, litWidth: lit.offsetWidth };
    });
    await page.waitForFunction(() => VelkinKit.$('topSettingsSubBar').querySelector('.pill-glider.shown'));
    let g = await glider();
    assert.ok(g.shown && Math.abs(g.left - g.litLeft) <= 1 && Math.abs(g.width - g.litWidth) <= 1, JSON.stringify(g));
    // Placed while the entrance still draws the bar scaled, it takes the box it gets at rest.
    const placements = await page.evaluate(() => {
      const bar = VelkinKit.$('topSettingsSubBar');
      const glider = bar.querySelector('.pill-glider');
      const place = () => {
        slidePillBar(bar, null, false);
        return { transform: getComputedStyle(bar).transform, left: glider.style.left, width: glider.style.width };
      };
      navGo('settings:identity', 'nav');
      navGo('settings:model', 'nav');
      const entrance = bar.getAnimations()[0];
      entrance.pause();
      entrance.currentTime = 0;
      const scaled = place();
      entrance.finish();
      return { scaled, rest: place() };
    });
    assert.notEqual(placements.scaled.transform, 'none', 'the bar is mid-entrance');
    assert.deepEqual([placements.scaled.left, placements.scaled.width], [placements.rest.left, placements.rest.width], JSON.stringify(placements));
    await page.evaluate(() => navGo('settings:env', 'nav'));
    await page.waitForFunction(() => !VelkinKit.$('topSettingsSubBar').querySelector('.pill-glider').getAnimations().length);
    g = await glider();
    assert.ok(Math.abs(g.left - g.litLeft) <= 1, JSON.stringify(g));

    // A bar of zero width hides its glider.
    assert.equal(await page.evaluate(() => {
      const bar = VelkinKit.$('topSettingsSubBar');
      bar.style.display = 'none';
      slidePillBar(bar, null, true);
      bar.style.display = '';
      return bar.querySelector('.pill-glider').classList.contains('shown');
    }), false);

    // The entrance: back in the navigation order comes from above, at most six elements, and
    // the cards hold no transform afterwards.
    const frames = await page.evaluate(() => {
      const pane = VelkinKit.$('wsec-notes');
      for (let i = 0; i < 8; i++) pane.insertAdjacentHTML('beforeend', '<div class="panel">卡片</div>');
      navGo('world:notes', 'nav');
      navGo('world:ev', 'nav');
      navGo('world:notes', 'nav');
      const forward = document.querySelector('#wsec-notes .panel').getAnimations().map((a) => a.effect.getKeyframes()[0].transform);
      navGo('her', 'nav');
      navGo('world:notes', 'nav');
      navGo('world:ev', 'nav');
      navGo('world:notes', 'nav');
      return { forward, animated: [VelkinKit.$('topRecordsSubBar'), ...document.querySelectorAll('#wsec-notes .panel')].filter((p) => p.getAnimations().length).length };
    });
    assert.deepEqual(frames.forward, ['translateY(12px) scale(0.986)']);
    assert.equal(frames.animated, 6, 'the sub-bar and the first five cards');
    const back = await page.evaluate(() => {
      navGo('her', 'nav');
      // first on the page, so that it is among the six cards that come in
      VelkinKit.$('page-her').insertAdjacentHTML('afterbegin', '<div class="panel" id="homeCard">卡片</div>');
      navGo('settings:env', 'nav');
      navGo('her', 'nav');
      return VelkinKit.$('homeCard').getAnimations()[0].effect.getKeyframes()[0].transform;
    });
    assert.equal(back, 'translateY(-12px) scale(0.986)');
    await page.waitForFunction(() => !document.querySelectorAll('.panel').values().some((p) => p.getAnimations().length));
    assert.equal(await page.evaluate(() => getComputedStyle(VelkinKit.$('homeCard')).transform), 'none');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('drawers open and close with toggleFold and the class alone, and unroll into view', async () => {
  const { page, errors, close } = await openQuick();
  try {
    // The test's drawers come first on the home page, once its start-up reads have drawn: a card
    // drawn above the button after Playwright aimed at it would take the click.
    await page.waitForFunction(() => VelkinKit.jgetInFlight.size === 0);
    await page.evaluate(() => {
      navGo('her', 'nav');
      VelkinKit.$('page-her').insertAdjacentHTML('afterbegin', '<div style="height:1200px"></div>'
        + '<button id="tMoreBtn" class="btn"><span class="more-lbl">展开</span><span class="chev">⌄</span></button>'
        + '<div id="tMore" class="more-wrap"><div style="height:400px">更多</div></div>'
        + '<div id="tFold" class="fold-box">' + '<div class="clean-row">行</div>'.repeat(5) + '<div class="field-grid">格</div>'.repeat(3) + '</div>');
      VelkinKit.$('tMoreBtn').addEventListener('click', (e) => toggleFold(VelkinKit.$('tMoreBtn'), 'tMore', '收起', '展开', e));
    });
    const box = () => page.evaluate(() => ({
      open: VelkinKit.$('tMore').classList.contains('open'),
      buttonOpen: VelkinKit.$('tMoreBtn').classList.contains('open'),
      label: VelkinKit.$('tMoreBtn').querySelector('.more-lbl').textContent,
      height: VelkinKit.$('tMore').getBoundingClientRect().height,
      scroll: VelkinKit.$('main').scrollTop,
    }));
    const closed = await box();
    assert.deepEqual([closed.open, closed.height], [false, 0]);

    await page.evaluate(() => VelkinKit.$('tMoreBtn').scrollIntoView({ block: 'end' }));
    const before = (await box()).scroll;
    await page.click('#tMoreBtn');
    // the stage follows the box frame by frame, up to a frame after the growth ends
    await page.waitForFunction((b) => !VelkinKit.$('tMore').getAnimations().length && VelkinKit.$('tMore').getBoundingClientRect().height === 400
      && VelkinKit.$('main').scrollTop > b + 100, before).catch(() => {});
    const opened = await box();
    assert.deepEqual([opened.open, opened.buttonOpen, opened.label, opened.height], [true, true, '收起', 400]);
    assert.ok(opened.scroll > before + 100, 'the stage scrolled with the growing box: ' + before + ' -> ' + opened.scroll);

    // A pointer pressed while the box unrolls stops the stage where it is: nothing moves under a
    // press, so its click lands where it began.
    await page.evaluate(() => VelkinKit.$('tMore').classList.remove('open'));
    await page.waitForFunction(() => VelkinKit.$('tMore').getBoundingClientRect().height === 0);
    await page.evaluate(() => VelkinKit.$('tMoreBtn').scrollIntoView({ block: 'end' }));
    const button = await page.locator('#tMoreBtn').boundingBox();
    await page.click('#tMoreBtn');
    await page.mouse.move(button.x + 4, button.y - 300);
    await page.mouse.down();
    const pressed = (await box()).scroll;
    await page.waitForFunction(() => !VelkinKit.$('tMore').getAnimations().length && VelkinKit.$('tMore').getBoundingClientRect().height === 400);
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    assert.equal((await box()).scroll, pressed, 'the stage kept still after the press');
    await page.mouse.up();

    // Closing by the class alone animates the height down to zero.
    const closing = await page.evaluate(() => {
      VelkinKit.$('tMore').classList.remove('open');
      return new Promise((resolve) => requestAnimationFrame(() => resolve(VelkinKit.$('tMore').getBoundingClientRect().height)));
    });
    assert.ok(closing > 0 && closing <= 400, 'height while closing: ' + closing);
    await page.waitForFunction(() => VelkinKit.$('tMore').getBoundingClientRect().height === 0);

    // An opening fold box brings its first six rows in, 26 ms apart.
    const rows = await page.evaluate(() => {
      VelkinKit.$('tFold').classList.add('open');
      return new Promise((resolve) => setTimeout(() => resolve([...VelkinKit.$('tFold').children].map((r) => r.getAnimations().map((a) => a.effect.getTiming().delay)[0] ?? null)), 0));
    });
    assert.deepEqual(rows, [0, 26, 52, 78, 104, 130, null, null]);

    // The settings page's advanced fold.
    await page.evaluate(() => navGo('settings:env', 'nav'));
    const fold = () => page.evaluate(() => [VelkinKit.$('advWrap').classList.contains('open'), VelkinKit.$('btnAdv').querySelector('.more-lbl').textContent]);
    await page.click('#btnAdv');
    assert.deepEqual(await fold(), [true, '收起高级本机路径与端口配置']);
    await page.click('#btnAdv');
    assert.deepEqual(await fold(), [false, '展开高级本机路径与端口配置']);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the notices show by the table, and their buttons go to the fields or stay dismissed', async () => {
  const { page, errors, close } = await openQuick({
    setup: (p) => fakeJson(p, '/api/config', { ok: true, config: {}, model: { model: '  ' } }),
  });
  try {
    await page.evaluate(() => navGo('her', 'nav'));
    assert.equal(await page.evaluate(() => VelkinKit.$('modelNotice').hidden), false, 'start-up shows the notice for a blank model');

    const modelCases = [[false, true, true], [false, undefined, true], [true, true, false], [false, false, false], ['', null, true]];
    for (const [hasModel, known, shown] of modelCases) {
      assert.equal(await page.evaluate(([h, k]) => { maybeShowModelNotice(h, k); return !VelkinKit.$('modelNotice').hidden; }, [hasModel, known]), shown, JSON.stringify([hasModel, known]));
    }

    const nameCases = [
      [{ name: 'TA', soul_customized: false }, null, true],
      [{ name: '  ' }, null, true],
      [{ name: '阿澄', soul_customized: false }, null, false],
      [{ name: 'TA', soul_customized: true }, null, false],
      [{ name: 'TA' }, '1', false],
      [{ name: 'TA' }, 'yes', true],
    ];
    for (const [identity, dismissed, shown] of nameCases) {
      const visible = await page.evaluate(([record, stored]) => {
        if (stored == null) localStorage.removeItem('velkin.nameNoticeDismissed');
        else localStorage.setItem('velkin.nameNoticeDismissed', stored);
        VelkinKit.$('nameNotice').hidden = true;
        maybeShowNameNotice(record);
        return !VelkinKit.$('nameNotice').hidden;
      }, [identity, dismissed]);
      assert.equal(visible, shown, JSON.stringify([identity, dismissed]));
    }

    await page.evaluate(() => {
      localStorage.removeItem('velkin.nameNoticeDismissed');
      maybeShowNameNotice({ name: 'TA' });
      VelkinKit.$('ssec-identity').insertAdjacentHTML('beforeend', '<input id="fName" value="TA">');
      VelkinKit.$('ssec-model').insertAdjacentHTML('beforeend', '<input id="fModel">');
    });
    await page.click('#btnGoName');
    await page.waitForFunction(() => document.activeElement === VelkinKit.$('fName'));
    assert.deepEqual(await page.evaluate(() => [VelkinKit.pageView.curNavKey, VelkinKit.$('fName').selectionStart, VelkinKit.$('fName').selectionEnd]), ['settings:identity', 0, 2]);
    await page.evaluate(() => navGo('her', 'nav'));
    await page.click('#btnGoModel');
    await page.waitForFunction(() => document.activeElement === VelkinKit.$('fModel'));
    assert.equal(await page.evaluate(() => VelkinKit.pageView.curNavKey), 'settings:model');
    await page.evaluate(() => navGo('her', 'nav'));
    await page.click('#btnHideName');
    assert.deepEqual(await page.evaluate(() => [VelkinKit.$('nameNotice').hidden, localStorage.getItem('velkin.nameNoticeDismissed')]), [true, '1']);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});
