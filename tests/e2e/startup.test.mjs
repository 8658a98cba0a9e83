// The page's start-up, hash routes, adaptive poll, global shortcuts and command palette in a real
// browser against the running desktop. Page functions of features not built yet are recording
// stand-ins; the backend's routes are answered in the browser where a test needs them up.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { calls, errorText, fakeJson, openPage, pauseClockAhead, standIns, useBrowserAndDesktop } from './harness.mjs';

const STAND_INS = [
  'loadSnapshot', 'loadV05Overview', 'loadV07Proactive', 'loadNativeSetupInfo', 'syncInstallWizardState',
  'openUninstallModal', 'closeUninstallModal', 'applyIdentity', 'refreshActiveLivingCards', 'isClassicHomeVisible',
  'loadSessionInfo', 'loadLivingControl', 'loadReadingMaterial', 'loadEvidence', 'closeLightbox', 'stepLightbox',
  'renderSetupSteps', 'renderInstSteps', 'renderUninstSteps', 'walkToHomeArea', 'snapshotSignature',
];

const env = useBrowserAndDesktop();
// How far ahead of the page's clock a test pauses it.
const PAUSE_AHEAD_MS = 1000;

// The backend answers as installed: the snapshot names a running gateway.
async function backendUp(page) {
  await fakeJson(page, '/api/snapshot', { at: '2025-05-01T10:00:00+08:00', name: '小雾', pronoun: '她', alive: true, pid: 4242 });
  await fakeJson(page, '/api/config', { ok: true, config: { profile: '/root/.velkin-rc1' }, model: { model: 'demo-model' } });
  await fakeJson(page, '/api/identity', { name: '小雾', pronoun: '她', soul_customized: false });
}

async function openInstalled(options = {}) {
  return openPage(env.browser, env.desktop, {
    ...options,
    setup: async (page) => {
      await backendUp(page);
      await page.addInitScript(...standIns(STAND_INS));
      if (options.setup) await options.setup(page);
    },
  });
}

function navState(page) {
  return page.evaluate(() => ({ page: VelkinKit.pageView.curPage, key: VelkinKit.pageView.curNavKey, hash: location.hash, world: VelkinKit.pageView.curWorldSec, set: VelkinKit.pageView.curSetSec }));
}

test('start-up takes the installed path when the backend is found, the install page when not', async () => {
  const history = { session: 'velkin-desktop', messages: [{ role: 'user', text: '早', at: '' }, { role: 'assistant', text: '早呀，海边起雾了', at: '' }] };
  const installed = await openInstalled({ setup: (page) => fakeJson(page, '/api/history', history) });
  try {
    const { page, errors } = installed;
    await page.waitForFunction(() => VelkinKit.$('verLabel').textContent !== '');
    assert.deepEqual(await navState(page), { page: 'her', key: 'her', hash: '', world: 'map', set: 'identity' });
    const names = (await calls(page)).map((c) => c.name);
    for (const name of ['applyIdentity', 'loadSnapshot', 'loadV05Overview', 'loadV07Proactive']) {
      assert.ok(names.includes(name), name + ' runs at start');
    }
    // The home card's last exchange is read at start too.
    await page.waitForFunction(() => VelkinKit.$('resumeBox').textContent.includes('早呀，海边起雾了'));
    assert.ok(!names.includes('loadNativeSetupInfo'));
    assert.equal(await page.evaluate(() => installPaneMode()), 'setup', 'the install page is left alone');
    assert.deepEqual((await calls(page, 'applyIdentity'))[0].args, [{ name: '小雾', pronoun: '她', soul_customized: false }]);
    // The settings name a model, so the home page's model notice stays hidden.
    assert.equal(await page.evaluate(() => VelkinKit.$('modelNotice').hidden), true);
    assert.equal(await page.evaluate(() => VelkinKit.$('verLabel').textContent), '0.8.0');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await installed.close();
  }

  // No backend: the snapshot and settings reads fail.
  const bare = await openPage(env.browser, env.desktop, {
    hash: '#install:uninstall',
    setup: async (page) => {
      await fakeJson(page, '/api/snapshot', { error: 'down' }, 503);
      await fakeJson(page, '/api/config', { error: 'down' }, 503);
      await page.addInitScript(...standIns(STAND_INS));
    },
  });
  try {
    const { page, errors } = bare;
    const state = await page.evaluate(() => ({ page: VelkinKit.pageView.curPage, poll: pollState().started, shown: document.querySelector('.page.on').id }));
    assert.deepEqual(state, { page: 'install', poll: false, shown: 'page-install' });
    assert.equal(await page.evaluate(() => installPaneMode()), 'uninstall');
    assert.equal((await calls(page, 'loadNativeSetupInfo')).length, 1);
    assert.equal((await calls(page, 'loadSnapshot')).length, 0, 'no poll and no snapshot read');

    // detectInstalled: a process id or a settings profile means installed; any failed read means not.
    const cases = [
      [{ pid: 0 }, { config: { profile: '' } }, 200, false],
      [{ pid: 7 }, { config: { profile: '' } }, 200, true],
      [{ pid: 0 }, { config: { profile: ' /root/.velkin-rc1 ' } }, 200, true],
      [{ pid: 7 }, { error: 'down' }, 500, false],
    ];
    for (const [snapshot, settings, settingsStatus, expected] of cases) {
      await page.unrouteAll();
      await fakeJson(page, '/api/snapshot', snapshot);
      await fakeJson(page, '/api/config', settings, settingsStatus);
      assert.equal(await page.evaluate(() => detectInstalled()), expected, JSON.stringify([snapshot, settings, settingsStatus]));
    }
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await bare.close();
  }
});

test('the standalone uninstall wizard shows only the install page under the reduced top bar', async () => {
  const { page, errors, close } = await openInstalled({
    startRoute: 'uninstall',
    setup: async (p) => {
      await fakeJson(p, '/api/v07/uninstall', { ok: true, wsl_profile: '/root/.velkin-rc1' });
      // The install page's foot note, which the install page's own markup will hold.
      await p.addInitScript(() => {
        const watch = new MutationObserver(() => {
          const host = document.getElementById('page-install');
          if (!host) return;
          const note = document.createElement('div');
          note.id = 'uninstFootNote';
          host.append(note);
          watch.disconnect();
        });
        watch.observe(document, { childList: true, subtree: true });
      });
    },
  });
  try {
    await page.waitForFunction(() => (window.__calls || []).some((c) => c.name === 'syncInstallWizardState'));
    const state = await page.evaluate(() => {
      const shown = (id) => getComputedStyle(VelkinKit.$(id)).display !== 'none';
      return {
        standalone: document.body.classList.contains('standalone-wizard'),
        page: VelkinKit.pageView.curPage,
        poll: pollState().started,
        note: VelkinKit.$('uninstFootNote').textContent,
        visible: ['btnMin', 'btnWinClose', 'standaloneBrand'].filter(shown),
        hidden: ['side', 'appFooter', 'btnMax', 'btnCmdPalette', 'btnRefresh', 'btnTheme', 'btnHelp', 'nav', 'companionCard'].filter((id) => !shown(id)).length,
        barHeight: VelkinKit.$('topBar').getBoundingClientRect().height,
      };
    });
    assert.deepEqual(state, {
      standalone: true, page: 'install', poll: false, note: '档案安全保留于本机：/root/.velkin-rc1',
      visible: ['btnMin', 'btnWinClose', 'standaloneBrand'], hidden: 9, barHeight: 38,
    });
    assert.equal(await page.evaluate(() => installPaneMode()), 'uninstall');
    assert.equal((await calls(page, 'loadSnapshot')).length, 0);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the hash routes pages at start and on every change', async () => {
  const { page, errors, close } = await openInstalled({ hash: '#world:media' });
  try {
    assert.deepEqual(await navState(page), { page: 'world', key: 'world:media', hash: '#world:media', world: 'media', set: 'identity' });
    assert.ok((await calls(page, 'loadReadingMaterial')).length >= 1, 'the first loads of the shown section run');

    const routes = [
      ['world:records', 'world', 'world:ev'],
      ['world:trace', 'world', 'world:map'],
      ['memory', 'world', 'world:ev'],
      ['settings:env', 'settings', 'settings:env'],
      ['settings:nowhere', 'settings', 'settings:identity'],
      ['talk:whatever', 'talk', 'talk'],
      ['somewhere-else', 'her', 'her'],
      ['install:wsl', 'install', 'install'],
    ];
    for (const [hash, expectedPage, expectedKey] of routes) {
      await page.evaluate((h) => { location.hash = h; }, hash);
      await page.waitForFunction(([p, k]) => VelkinKit.pageView.curPage === p && VelkinKit.pageView.curNavKey === k, [expectedPage, expectedKey]);
      if (expectedPage !== 'install') assert.equal(await page.evaluate(() => location.hash), '#' + expectedKey, hash);
    }
    assert.equal(await page.evaluate(() => installPaneMode()), 'wsl');
    await page.evaluate(() => { location.hash = 'uninstall'; });
    await page.waitForFunction(() => window.__calls.some((c) => c.name === 'openUninstallModal'));
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('Ctrl+1…9 switch views unless the palette is open; Esc closes the top-most layer', async () => {
  const { page, errors, close } = await openInstalled();
  try {
    const expected = ['her', 'talk', 'world:map', 'world:shop', 'world:ev', 'world:notes', 'world:media', 'world:social', 'settings:identity'];
    for (let i = expected.length; i >= 1; i -= 1) {
      await page.keyboard.press('Control+' + i);
      assert.equal((await navState(page)).key, expected[i - 1], 'Ctrl+' + i);
    }
    await page.keyboard.press('Control+k');
    await page.waitForFunction(() => VelkinKit.$('cmdPaletteMask').classList.contains('on'));
    await page.keyboard.press('Control+3');
    assert.equal((await navState(page)).key, 'her', 'the palette keeps Ctrl+3 from switching');
    await page.keyboard.press('Escape');
    assert.equal(await page.evaluate(() => VelkinKit.$('cmdPaletteMask').classList.contains('on')), false);

    // Fold boxes of the visible page: the newest opened closes first, or the one holding the focus;
    // a box inside a hidden world pane does not count.
    await page.evaluate(() => {
      const box = (id, host) => {
        const el = document.createElement('div');
        el.id = id;
        el.className = 'fold-box';
        el.innerHTML = '<input id="' + id + 'Input">';
        VelkinKit.$(host).append(el);
        return el;
      };
      box('foldA', 'page-her');
      box('foldB', 'page-her');
      box('foldHidden', 'wsec-shop');
    });
    const open = (ids) => page.evaluate((list) => list.forEach((id) => VelkinKit.$(id).classList.add('open')), ids);
    const openBoxes = () => page.evaluate(() => ['foldA', 'foldB'].filter((id) => VelkinKit.$(id).classList.contains('open')));
    await open(['foldA', 'foldB']);
    await page.waitForFunction(() => Number(VelkinKit.$('foldB').dataset.foldOpenSeq) > Number(VelkinKit.$('foldA').dataset.foldOpenSeq));
    await page.keyboard.press('Escape');
    assert.deepEqual(await openBoxes(), ['foldA']);
    await page.keyboard.press('Escape');
    assert.deepEqual(await openBoxes(), []);
    await open(['foldA', 'foldB']);
    await page.focus('#foldAInput');
    await page.keyboard.press('Escape');
    assert.deepEqual(await openBoxes(), ['foldB']);

    // Layers above the page go first: the palette, the lightbox, a running chat turn.
    await page.click('#btnCmdPalette');
    await page.waitForFunction(() => VelkinKit.$('cmdPaletteMask').classList.contains('on'));
    await page.keyboard.press('Escape');
    assert.deepEqual(await openBoxes(), ['foldB'], 'Esc closed only the palette');
    await page.evaluate(() => VelkinKit.$('albumLightbox').classList.add('on'));
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('Escape');
    assert.deepEqual((await calls(page)).filter((c) => /Lightbox$/.test(c.name)).map((c) => [c.name, ...c.args]),
      [['stepLightbox', 1], ['closeLightbox']]);
    // A turn that runs, as the talk group tells it, and its stop stood in for.
    await page.evaluate(() => {
      VelkinKit.$('albumLightbox').classList.remove('on');
      window.__talkStops = 0;
      window.talkTurn = () => ({ pending: true, runId: '' });
      window.stopActiveTalk = () => { window.__talkStops += 1; };
    });
    await page.keyboard.press('Escape');
    assert.equal(await page.evaluate(() => window.__talkStops), 1, 'Esc stops the running chat turn');
    assert.deepEqual(await openBoxes(), ['foldB'], 'stopping the chat turn came first');
    await page.evaluate(() => { window.talkTurn = () => null; });
    await page.keyboard.press('Escape');
    assert.deepEqual(await openBoxes(), []);
    assert.equal(await page.evaluate(() => VelkinKit.$('foldHidden').classList.contains('open')), false);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the palette finds views, places and hidden toys by query and runs the chosen item', async () => {
  const { page, errors, close } = await openInstalled();
  try {
    // The town as the palette finds it, once the start-up's own reads have settled: the world
    // group's last overview and package read.
    await page.evaluate(() => {
      const overview = { world: { data: { location: { place_id: 'home' }, destinations: { places: [{ place_id: 'cafe', walk_seconds: 300 }] } } } };
      const pkg = {
        ok: true,
        topology: { locations: [{ location_id: 'home', name: '雾汀小屋', kind: 'home' }, { location_id: 'cafe', name: '海风咖啡', kind: 'cafe' }] },
        floorplans: { cafe: {} },
      };
      window.lastWorldOverview = () => overview;
      window.lastWorldPackage = () => pkg;
    });
    const search = async (query) => {
      await page.fill('#fCmdInput', query);
      return page.evaluate(() => ({
        titles: [...document.querySelectorAll('#cmdList .cmd-title')].map((e) => e.textContent),
        groups: [...document.querySelectorAll('#cmdList .cmd-group')].map((e) => e.textContent),
        subs: [...document.querySelectorAll('#cmdList .cmd-sub')].map((e) => e.textContent),
        meta: VelkinKit.$('cmdCountMeta').textContent,
        empty: (VelkinKit.$('cmdList').querySelector('.cmd-empty') || {}).textContent || '',
      }));
    };
    await page.click('#btnCmdPalette');
    await page.waitForFunction(() => VelkinKit.$('cmdPaletteMask').classList.contains('on') && document.activeElement === VelkinKit.$('fCmdInput'));

    const all = await search('');
    assert.equal(all.titles[0], '总览 · 此刻与近况');
    assert.ok(!all.groups.includes('屋角暗格 · 小彩蛋'), 'an empty query lists no hidden toys');
    assert.equal(all.meta, '共 ' + all.titles.length + ' 项可执行');

    const coin = await search('coin');
    assert.deepEqual(coin.titles, ['抛一枚桌角硬币']);
    const kitchen = await search('厨房');
    assert.ok(kitchen.titles.includes('在家里走向 · 厨房'), kitchen.titles.join());
    const cafe = await search('咖啡 cafe');
    assert.deepEqual([cafe.titles, cafe.subs], [['海风咖啡'], ['咖啡馆 · 步程 约 5 分钟']]);
    assert.ok((await search('小屋')).titles.includes('雾汀小屋（当前所在）'));
    assert.deepEqual(await search('zzzq'), { titles: [], groups: [], subs: [], meta: '无匹配指令', empty: '没有找到与「zzzq」匹配的地点或指令' });

    // Arrow keys move the selection (wrapping) and Enter runs it, closing the palette first.
    await search('相册');
    await page.keyboard.press('ArrowUp');
    const selected = await page.evaluate(() => document.querySelector('#cmdList .cmd-item.sel .cmd-title').textContent);
    const lastTitle = await page.evaluate(() => [...document.querySelectorAll('#cmdList .cmd-title')].at(-1).textContent);
    assert.equal(selected, lastTitle);
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    assert.equal(await page.evaluate(() => VelkinKit.$('cmdPaletteMask').classList.contains('on')), false);
    assert.equal((await navState(page)).key, 'world:media');

    // A place item selects the place and its floorplan and shows the map.
    await page.keyboard.press('Control+k');
    await page.waitForFunction(() => VelkinKit.$('cmdPaletteMask').classList.contains('on'));
    await search('海风咖啡');
    await page.keyboard.press('Enter');
    assert.deepEqual(await page.evaluate(() => [VelkinKit.pageView.curNavKey, VelkinKit.pageView.selectedPlaceId, VelkinKit.pageView.selectedFloorId]), ['world:map', 'cafe', 'cafe']);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the poll keeps its rhythm: 18 s, then 15, 22 or 30 s by the snapshot, 25 s while hidden', async () => {
  // The page's clock stands still from the start: only the test's steps move it.
  const { page, errors, close } = await openInstalled({
    clock: new Date('2025-05-01T10:00:00+09:00'),
    setup: async (p) => {
      // Each snapshot read takes the next signature of the script: changed, then the same three times, then changed.
      await p.addInitScript(() => {
        const script = ['a', 'b', 'b', 'b', 'b', 'c', 'c'];
        let signature = '';
        window.__standInResults = {
          loadSnapshot: () => {
            // the signature of the snapshot just read, which the poll compares
            if (script.length) signature = script.shift();
          },
          snapshotSignature: () => signature,
        };
      });
    },
  });
  try {
    const snapshotTimes = async () => (await calls(page, 'loadSnapshot')).map((c) => c.at);
    const gaps = (times) => times.slice(1).map((t, i) => t - times[i]);

    for (const step of [18000, 15000, 22000, 22000, 30000, 15000]) await page.clock.runFor(step);
    const times = await snapshotTimes();
    assert.deepEqual(gaps(times), [18000, 15000, 22000, 22000, 30000, 15000]);

    // pollFast asks for the next poll 1.5 s later.
    const fastAt = await page.evaluate(() => {
      pollFast();
      return Date.now();
    });
    await page.clock.runFor(1500);
    assert.equal((await snapshotTimes()).at(-1) - fastAt, 1500);

    // Hidden: no snapshot reads, the proactive status at most every 30 s, a check every 25 s.
    const hiddenFrom = await page.evaluate(() => {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
      window.__calls.length = 0;
      return Date.now();
    });
    await page.clock.runFor(120000);
    assert.deepEqual(await snapshotTimes(), []);
    const proactive = (await calls(page, 'loadV07Proactive')).map((c) => c.at - hiddenFrom);
    assert.deepEqual(proactive, [47000, 97000], 'checks at 22, 47, 72 and 97 s; reads once 30 s have passed');

    // Visible again on the settings page: still only the background rhythm.
    await page.evaluate(() => {
      delete document.hidden;
      navGo('settings:env', 'nav');
      window.__calls.length = 0;
    });
    await page.clock.runFor(60000);
    assert.deepEqual(await snapshotTimes(), []);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the classic home poll runs the registered loader of each open drawer, unforced, once per poll', async () => {
  const { page, errors, close } = await openInstalled();
  try {
    const result = await page.evaluate(async () => {
      const ran = [];
      const home = VelkinKit.$('page-her');
      for (const [id, open] of [['homeTestA', false], ['homeTestB', true], ['homeTestC', false]]) {
        const box = document.createElement('div');
        box.id = id;
        box.className = 'fold-box' + (open ? ' open' : '');
        home.append(box);
      }
      // One loader for two drawers, one for a closed drawer, and one that fails.
      registerHomeDrawerLoader(['homeTestA', 'homeTestB'], (force) => { ran.push(['AB', force]); });
      registerHomeDrawerLoader('homeTestC', (force) => { ran.push(['C', force]); });
      registerHomeDrawerLoader(['homeTestB'], async () => { throw new Error('drawer read failed'); });
      const refused = [[[], () => null], [['homeTestA'], 'loadTestA']].map(([ids, load]) => {
        try {
          registerHomeDrawerLoader(ids, load);
          return 'registered';
        } catch (err) {
          return err.name;
        }
      });
      const settle = () => new Promise((r) => setTimeout(r, 0));
      await runPoll();
      await settle();
      const classicHidden = ran.splice(0);
      window.__standInResults.isClassicHomeVisible = true;
      await runPoll();
      await settle();
      const classic = ran.splice(0);
      VelkinKit.$('homeTestC').classList.add('open');
      VelkinKit.$('homeTestB').classList.remove('open');
      await runPoll();
      await settle();
      return { refused, classicHidden, classic, next: ran, scheduled: pollState().scheduled };
    });
    assert.deepEqual(result, {
      refused: ['TypeError', 'TypeError'],
      classicHidden: [],
      classic: [['AB', false]],
      next: [['C', false]],
      scheduled: true,
    });
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('jget gives up after its time limit, in seconds in the message; 0 means no limit', async () => {
  const { page, close } = await openInstalled({
    setup: async (p) => {
      await p.clock.install({ time: new Date('2025-05-01T10:00:00+09:00') });
      await p.route((url) => url.pathname.startsWith('/api/hang'), () => { /* never answers */ });
    },
  });
  try {
    await pauseClockAhead(page, PAUSE_AHEAD_MS);
    await page.evaluate(() => {
      window.__outcomes = {};
      const keep = (name, p) => p.then(() => { window.__outcomes[name] = 'resolved'; }, (e) => { window.__outcomes[name] = e.message; });
      keep('default', VelkinKit.jget('/api/hang/a'));
      keep('short', VelkinKit.jget('/api/hang/b', 1400));
      keep('unlimited', VelkinKit.jget('/api/hang/c', 0));
    });
    const outcomes = () => page.evaluate(() => ({ ...window.__outcomes }));
    await page.clock.runFor(1500);
    assert.deepEqual(await outcomes(), { short: '请求超时（1s）' });
    await page.clock.runFor(43000);
    assert.deepEqual(await outcomes(), { short: '请求超时（1s）' }, 'the default limit is still running at 44.5 s');
    await page.clock.runFor(1000);
    assert.deepEqual(await outcomes(), { short: '请求超时（1s）', default: '请求超时（45s）' });
    await page.clock.runFor(600000);
    assert.equal((await outcomes()).unlimited, undefined);
  } finally {
    await close();
  }
});

test('start-up and a poll raise no page error with the backend up and with it down', async () => {
  for (const backend of ['up', 'down']) {
    const setup = async (page) => {
      if (backend === 'up') {
        await backendUp(page);
        await fakeJson(page, '/api/v05/overview', { ok: true, world: { data: { location: { place_id: 'home', name: '家' } } } });
        await fakeJson(page, '/api/v07/proactive', { ok: true });
      } else {
        await page.route((url) => url.pathname.startsWith('/api/'), (route) => route.abort('connectionrefused'));
      }
    };
    const { page, errors, close } = await openPage(env.browser, env.desktop, { setup });
    try {
      await page.evaluate(async () => {
        if (pollState().started) await runPoll();
        for (const key of ['talk', 'world:map', 'world:ev', 'world:media', 'world:social', 'settings:model', 'settings:env', 'her']) navGo(key, 'nav');
        VelkinKit.$('btnCmdPalette').click();
      });
      await page.waitForFunction(() => VelkinKit.$('cmdPaletteMask').classList.contains('on'));
      await page.evaluate(async () => {
        VelkinKit.$('btnCloseCmdPalette').click();
        await new Promise((r) => setTimeout(r, 400));
      });
      assert.deepEqual(errors, [], backend + ': ' + errorText(errors));
    } finally {
      await close();
    }
  }
});
