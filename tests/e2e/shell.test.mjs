// The page shell in a real browser against the running desktop: skeleton and scripts, the request
// layer, the page engine, layout preferences, window controls and the display helpers.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { errorText, fakeJson, openPage, standIns, useBrowserAndDesktop, waitPageStarted } from './harness.mjs';

const NINE_SCRIPTS = [
  '/js/ambient-soundscape.js', '/js/light-sketch-card.js', '/js/v02-honest-ux.js', '/js/v02-waveb-panels.js',
  '/js/v05-living-world.js', '/js/room-stage.js', '/js/v09-living-agency.js', '/js/pocket-phone.js', '/js/talk-workbench.js',
];

const SKELETON_IDS = [
  'side', 'sideTop', 'btnNavLayout', 'brandBox', 'verLabel', 'sideNavHost', 'nav', 'navBgHl', 'navInd',
  'navEmHer', 'navEmTalk', 'navTalkUnreadBadge', 'navEmMap', 'navEmShop', 'navEmEv', 'navEmNotes',
  'foldSubRecords', 'navSubRecords', 'sideFoot', 'btnSideSettings', 'navEmEnv', 'foldSubSettings', 'navSubSettings',
  'sideCompHost', 'companionCard', 'liveDot', 'sideCardName', 'sideClockText', 'sidePoseSub', 'sideEdge',
  'topBar', 'topLeft', 'standaloneBrand', 'herHeadRight', 'topNavHost', 'topRight', 'topCompHost',
  'btnCmdPalette', 'btnRefresh', 'btnTheme', 'btnTopSettings', 'btnHelp', 'btnMin', 'btnMax', 'maxIcon', 'btnWinClose',
  'main', 'page-her', 'page-talk', 'page-world', 'topRecordsSubBar', 'wsec-map', 'wsec-shop', 'wsec-ev', 'wsec-notes',
  'wsec-media', 'wsec-social', 'page-memory', 'page-settings', 'topSettingsSubBar', 'ssec-identity', 'ssec-model',
  'ssec-env', 'page-install', 'appFooter', 'footLabel', 'footNote', 'btnRestart', 'btnSave',
  'uninstallModalMask', 'albumLightbox', 'cmdPaletteMask', 'v07ProactiveCard', 'ambientFxCanvas', 'coinTossStage',
  'roamingCatActor', 'easterTinCard', 'toastPill', 'viewEnds', 'veTop', 'veBot',
];

const env = useBrowserAndDesktop();

// The page's view of the engine state.
function viewState(page) {
  return page.evaluate(() => ({
    page: VelkinKit.pageView.curPage,
    key: VelkinKit.pageView.curNavKey,
    hash: location.hash,
    pages: [...document.querySelectorAll('.page.on')].map((e) => e.id),
    worldPane: [...document.querySelectorAll('.world-sec.on')].map((e) => e.id).join(),
    setPane: [...document.querySelectorAll('.set-sec.on')].map((e) => e.id).join(),
    lit: [...document.querySelectorAll('#nav > .nav-btn.on')].map((e) => e.dataset.nav).join(),
    settingsLit: VelkinKit.$('btnSideSettings').classList.contains('on'),
    recordsFold: VelkinKit.$('foldSubRecords').classList.contains('open'),
    recordsBar: !VelkinKit.$('topRecordsSubBar').hidden,
    footer: !VelkinKit.$('appFooter').hidden,
    saveShown: !VelkinKit.$('btnSave').hidden,
    footLabel: VelkinKit.$('footLabel').textContent,
  }));
}

test('the booted page has its full skeleton, its own script, the nine scripts and the style sheet, and no page error', async () => {
  const responses = new Map();
  const { page, errors, close } = await openPage(env.browser, env.desktop, {
    setup: (p) => p.on('response', (r) => responses.set(new URL(r.url()).pathname, r)),
  });
  try {
    await page.waitForFunction(() => document.readyState === 'complete');
    const doc = await page.evaluate((ids) => ({
      missing: ids.filter((id) => !document.getElementById(id)),
      scripts: [...document.querySelectorAll('script[src]')].map((s) => ({
        src: s.getAttribute('src'), defer: s.defer, type: s.type, blocking: s.getAttribute('blocking'),
      })),
      inline: [...document.querySelectorAll('body script:not([src])')].length,
      sheets: [...document.querySelectorAll('link[rel="stylesheet"]')].map((l) => l.getAttribute('href')),
      title: document.title,
      lang: document.documentElement.lang,
      theme: document.documentElement.dataset.theme,
      csrf: document.querySelector('meta[name="velkin-csrf"]').content,
    }), SKELETON_IDS);
    assert.deepEqual(doc.missing, []);
    assert.deepEqual(doc.scripts.map((s) => s.src), ['/js/page.js', ...NINE_SCRIPTS]);
    assert.ok(doc.scripts.every((s) => s.defer && s.type === ''), 'classic deferred scripts, never modules');
    assert.deepEqual(doc.scripts.map((s) => s.blocking), ['render', ...NINE_SCRIPTS.map(() => null)],
      'the first frame waits for the page\'s own script only');
    assert.equal(doc.inline, 0, 'no inline script in the body (the head holds only the first-paint theme)');
    assert.deepEqual(doc.sheets, ['/styles/matte-apple.css']);
    assert.match(doc.title, /^velkin( · .+)?$/, 'the served title, followed by the companion\'s name once the identity is read');
    assert.equal(doc.lang, 'zh-CN');
    assert.equal(doc.theme, 'dark');
    assert.match(doc.csrf, /^[0-9a-f]{64}$/);
    for (const path of ['/js/page.js', ...NINE_SCRIPTS, '/styles/matte-apple.css']) {
      assert.equal(responses.get(path)?.status(), 200, path);
    }
    assert.match(responses.get('/js/room-stage.js').headers()['content-type'], /^application\/javascript/);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('same-origin writes carry the CSRF token; reads, other origins and a caller\'s own header do not get it', async () => {
  const seen = [];
  const { page, errors, close } = await openPage(env.browser, env.desktop, {
    bypassCSP: true,
    setup: (p) => p.route((url) => url.pathname === '/csrf-probe', (route) => {
      const req = route.request();
      const cors = { 'Access-Control-Allow-Origin': '*', 'Access-Control-Allow-Headers': '*', 'Access-Control-Allow-Methods': '*' };
      if (req.method() === 'OPTIONS') return route.fulfill({ status: 204, headers: cors });
      seen.push({ host: new URL(req.url()).host, method: req.method(), csrf: req.headers()['x-velkin-csrf'] ?? null });
      return route.fulfill({ status: 200, headers: cors, contentType: 'application/json', body: '{}' });
    }),
  });
  try {
    const token = await page.evaluate(() => document.querySelector('meta[name="velkin-csrf"]').content);
    const cases = [
      ['same-origin POST', "fetch('/csrf-probe', { method: 'post' })", token],
      ['relative POST', "fetch('csrf-probe', { method: 'POST', body: 'x' })", token],
      ['absolute own-origin PUT', "fetch(location.origin + '/csrf-probe', { method: 'PUT' })", token],
      ['Request object POST', "fetch(new Request('/csrf-probe', { method: 'POST' }))", token],
      ['GET', "fetch('/csrf-probe')", null],
      ['HEAD', "fetch('/csrf-probe', { method: 'HEAD' })", null],
      ['scheme-relative other host', "fetch('//other.host/csrf-probe', { method: 'POST' })", null],
      ['absolute other host', "fetch('http://other.host/csrf-probe', { method: 'POST' })", null],
      ['caller-set header', "fetch('/csrf-probe', { method: 'POST', headers: { 'X-Velkin-CSRF': 'mine' } })", 'mine'],
    ];
    for (const [name, call, expected] of cases) {
      seen.length = 0;
      await page.evaluate(`${call}.then((r) => r.status)`);
      assert.equal(seen.length, 1, name);
      assert.equal(seen[0].csrf, expected, name);
    }
    // The real server accepts the page's writes: the token is the one it checks.
    assert.equal(await page.evaluate(() => fetch('/api/window/min', { method: 'POST' }).then((r) => r.status)), 200);
    assert.equal(await page.evaluate(() => fetch('/api/window/min', { method: 'POST', headers: { 'X-Velkin-CSRF': 'x' } }).then((r) => r.status)), 403);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('jget shares a read in flight until a jpost, and both report failures in their forms', async () => {
  let reads = 0;
  const { page, close } = await openPage(env.browser, env.desktop, {
    setup: async (p) => {
      await p.route((url) => url.pathname === '/api/slow-read', async (route) => {
        const n = ++reads;
        await new Promise((r) => setTimeout(r, 150));
        await route.fulfill({ contentType: 'application/json', body: JSON.stringify({ n }) });
      });
      await p.route((url) => url.pathname === '/api/refused', (route) => route.fulfill({ status: 403, body: '' }));
      await fakeJson(p, '/api/conflict', { ok: false, reason: '冲突', reason_code: 'SLOT_TAKEN' }, 409);
    },
  });
  try {
    const shared = await page.evaluate(async () => {
      const a = VelkinKit.jget('/api/slow-read');
      const b = VelkinKit.jget('/api/slow-read');
      const same = a === b;
      await a;
      return same;
    });
    assert.equal(shared, true);
    assert.equal(reads, 1);
    const afterWrite = await page.evaluate(async () => {
      const a = VelkinKit.jget('/api/slow-read');
      await VelkinKit.jpost('/api/window/min', {});
      const b = VelkinKit.jget('/api/slow-read');
      return [(await a).n, (await b).n, a === b];
    });
    assert.deepEqual(afterWrite, [2, 3, false]);

    const failures = await page.evaluate(async () => {
      const out = {};
      const catchIt = (p) => p.then(() => null, (e) => ({ message: e.message, status: e.http_status ?? null, code: e.reason_code ?? null, payload: e.payload ?? null }));
      out.missing = await catchIt(VelkinKit.jget('/api/no-such-route'));
      out.refused = await catchIt(VelkinKit.jpost('/api/refused'));
      out.conflict = await catchIt(VelkinKit.jpost('/api/conflict', { a: 1 }));
      return out;
    });
    assert.equal(failures.missing.message, 'HTTP 404');
    assert.deepEqual(failures.refused, { message: 'HTTP 403', status: 403, code: 'HTTP_403', payload: null });
    assert.equal(failures.conflict.message, 'HTTP 409: SLOT_TAKEN');
    assert.equal(failures.conflict.code, 'SLOT_TAKEN');
    assert.equal(failures.conflict.payload.reason, '冲突');
  } finally {
    await close();
  }
});

test('navGo and the page engine switch pages, sections, navigation and footer', async () => {
  // The status read is stood in for: its note about a stopped backend would show the footer everywhere.
  const { page, errors, close } = await openPage(env.browser, env.desktop, { setup: (p) => p.addInitScript(...standIns(['refreshActiveLivingCards', 'loadSnapshot'])) });
  try {
    await page.evaluate(() => navGo('memory', 'nav'));
    assert.deepEqual(await viewState(page), {
      page: 'world', key: 'world:ev', hash: '#world:ev', pages: ['page-world'], worldPane: 'wsec-ev', setPane: 'ssec-identity',
      lit: 'world:ev', settingsLit: false, recordsFold: true, recordsBar: true, footer: false, saveShown: false, footLabel: '常驻记忆',
    });
    // A records section keeps the records button lit; map and shop light their own.
    await page.evaluate(() => navGo('world:media', 'nav'));
    assert.equal((await viewState(page)).lit, 'world:ev');
    await page.evaluate(() => navGo('world:shop', 'nav'));
    let state = await viewState(page);
    assert.equal(state.lit, 'world:shop');
    assert.equal(state.recordsFold, false);
    assert.equal(await page.evaluate(() => VelkinKit.$('foldSubRecords').inert), true, 'a closed fold is inert');

    for (const [section, pane] of [['records', 'wsec-ev'], ['trace', 'wsec-notes'], ['nowhere', 'wsec-map'], ['social', 'wsec-social']]) {
      await page.evaluate((s) => navGo('world:' + s, 'nav'), section);
      assert.equal((await viewState(page)).worldPane, pane, section);
    }

    await page.evaluate(() => navGo('settings:model', 'nav'));
    state = await viewState(page);
    assert.deepEqual([state.page, state.setPane, state.lit, state.settingsLit, state.footer, state.saveShown, state.hash],
      ['settings', 'ssec-model', '', true, true, true, '#settings:model']);
    // The settings sub-navigation is also found by data-subnav, in both layouts.
    assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('#navSubSettings [data-nav], #topSettingsSubBar [data-nav]')]
      .map((b) => b.dataset.subnav === b.dataset.nav && b.dataset.nav.startsWith('settings:'))), Array(6).fill(true));
    await page.evaluate(() => { navGo('her', 'nav'); document.querySelector('[data-subnav="settings:env"]').click(); });
    assert.equal((await viewState(page)).setPane, 'ssec-env');
    await page.evaluate(() => navGo('settings:bogus', 'nav'));
    state = await viewState(page);
    assert.deepEqual([state.setPane, state.footer], ['ssec-identity', false], 'identity hides the footer');
    await page.evaluate(() => VelkinKit.setText('footNote', '有一条说明'));
    await page.waitForFunction(() => !VelkinKit.$('appFooter').hidden);

    // Clicking through the navigation; the talk page marks main.
    await page.click('#nav > .nav-btn[data-nav="talk"]');
    assert.equal((await viewState(page)).hash, '#talk');
    assert.equal(await page.evaluate(() => VelkinKit.$('main').classList.contains('is-talk')), true);

    // Clicking the lit button again only refreshes the page and scrolls it to the top.
    await page.evaluate(() => navGo('her', 'nav'));
    await page.evaluate(() => {
      const tall = document.createElement('div');
      tall.style.height = '4000px';
      VelkinKit.$('page-her').append(tall);
      VelkinKit.$('main').scrollTop = 900;
      window.__calls.length = 0;
    });
    await page.click('#nav > .nav-btn[data-nav="her"]');
    await page.waitForFunction(() => VelkinKit.$('main').scrollTop === 0);
    await page.waitForFunction(() => window.__calls.some((c) => c.name === 'refreshActiveLivingCards'));
    assert.equal((await viewState(page)).hash, '#her');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the side width and layout preferences are read, clamped and stored', async () => {
  const { page, close } = await openPage(env.browser, env.desktop, {
    setup: (p) => p.addInitScript(() => {
      if (!sessionStorage.getItem('seeded')) {
        sessionStorage.setItem('seeded', '1');
        localStorage.setItem('velkin.sideW', '300');
      }
    }),
  });
  try {
    const sideWidth = () => page.evaluate(() => ({
      css: document.documentElement.style.getPropertyValue('--side-w'),
      stored: localStorage.getItem('velkin.sideW'),
      box: Math.round(VelkinKit.$('side').getBoundingClientRect().width),
    }));
    assert.deepEqual(await sideWidth(), { css: '204px', stored: '300', box: 204 }, 'a stored 300 is ignored');
    const edge = await page.locator('#sideEdge').boundingBox();
    await page.mouse.move(edge.x + 4, edge.y + 200);
    await page.mouse.down();
    await page.mouse.move(150, edge.y + 200, { steps: 4 });
    await page.mouse.up();
    assert.deepEqual(await sideWidth(), { css: '196px', stored: '196', box: 196 });
    await page.dblclick('#sideEdge');
    assert.deepEqual(await sideWidth(), { css: '204px', stored: null, box: 204 });

    await page.keyboard.press('Control+Shift+S');
    // the layout changes inside a view transition, a frame or more after the key
    await page.waitForFunction(() => !document.body.classList.contains('side-nav'));
    const top = await page.evaluate(() => ({
      sideNav: document.body.classList.contains('side-nav'),
      navHost: VelkinKit.$('nav').parentElement.id,
      cardHost: VelkinKit.$('companionCard').parentElement.id,
      firstInTopLeft: VelkinKit.$('topLeft').firstElementChild.id,
      title: VelkinKit.$('btnNavLayout').title,
      stored: localStorage.getItem('velkin.navLayout'),
    }));
    assert.deepEqual(top, {
      sideNav: false, navHost: 'topNavHost', cardHost: 'topCompHost', firstInTopLeft: 'btnNavLayout',
      title: '展开侧边栏 (Ctrl+Shift+S)', stored: 'top',
    });
    // The stored layout holds after a reload; nav=side in the address overrides it for one load.
    // The page places the navigation in its first frame, which may come well after the load event.
    const navHostOnceDrawn = async () => {
      await waitPageStarted(page);
      // a frame asked for now comes with or after the page's first
      await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => done())));
      return page.evaluate(() => ({ host: VelkinKit.$('nav').parentElement.id, sideNav: document.body.classList.contains('side-nav') }));
    };
    await page.reload();
    assert.deepEqual(await navHostOnceDrawn(), { host: 'topNavHost', sideNav: false });
    await page.goto(env.desktop.origin + '/?nav=side');
    assert.deepEqual(await navHostOnceDrawn(), { host: 'sideNavHost', sideNav: true });
  } finally {
    await close();
  }
});

test('window controls: drags and double-clicks on the bar, never on its controls', async () => {
  const posted = [];
  const { page, close } = await openPage(env.browser, env.desktop, {
    setup: (p) => p.on('request', (r) => {
      const path = new URL(r.url()).pathname;
      if (r.method() === 'POST' && path.startsWith('/api/window/')) posted.push(path);
    }),
  });
  try {
    // Requests the page sent by now: a marker POST goes last and is waited for.
    const sentSoFar = async () => {
      await page.evaluate(() => fetch('/api/window/state?marker=1', { method: 'POST' }).catch(() => null));
      const marker = posted.indexOf('/api/window/state');
      assert.ok(marker >= 0, 'the marker request was seen');
      return posted.splice(0).slice(0, marker);
    };
    await page.dblclick('#btnRefresh');
    await page.dblclick('#btnMin');
    assert.ok(!(await sentSoFar()).includes('/api/window/max'), 'a double-click on a control does not maximise');
    const bar = await page.locator('#topBar').boundingBox();
    await page.mouse.click(bar.x + bar.width / 2 - 120, bar.y + 20);
    assert.deepEqual(await sentSoFar(), ['/api/window/drag', '/api/window/dragend']);
    await page.mouse.dblclick(bar.x + bar.width / 2 - 120, bar.y + 20);
    assert.ok((await sentSoFar()).includes('/api/window/max'));
    assert.equal(await page.evaluate(() => VelkinKit.$('btnMax').title), '最大化');
  } finally {
    await close();
  }
});

test('display helpers give their texts', async () => {
  const { page, close } = await openPage(env.browser, env.desktop);
  try {
    const out = await page.evaluate(() => {
      const now = Date.now();
      return {
        esc: VelkinKit.esc(`<a href="x" title='y'>&</a>`),
        hhmm: [VelkinKit.hhmm('2025-03-01T07:05:00'), VelkinKit.hhmm(''), VelkinKit.hhmm('not a time at all, really'), VelkinKit.hhmm(null)],
        epoch: [VelkinKit.parseEpochOrISO(1700000000), VelkinKit.parseEpochOrISO('1700000000.5'), VelkinKit.parseEpochOrISO(1700000000000), VelkinKit.parseEpochOrISO('')],
        rel: [VelkinKit.rel(now - 30e3), VelkinKit.rel(now - 5 * 60e3), VelkinKit.rel((now - 3 * 3600e3) / 1000), VelkinKit.rel(now - 2 * 86400e3), VelkinKit.rel(now - 65 * 86400e3)],
        walk: [VelkinKit.fmtWalk(null), VelkinKit.fmtWalk(0), VelkinKit.fmtWalk(42), VelkinKit.fmtWalk(61), VelkinKit.fmtWalk(20)],
        money: [VelkinKit.fmtJPY(1234567), VelkinKit.fmtJPY('x'), VelkinKit.fmtJPY(12, 'USD')],
        reason: [VelkinKit.humanReason(' store_closed '), VelkinKit.humanReason('SOMETHING_NEW')],
        backend: [
          VelkinKit.fmtBackendReason('NO_ACTIVE_GAME', '回退'), VelkinKit.fmtBackendReason(' revision_conflict '), VelkinKit.fmtBackendReason('INVALID_FOO', '没完成'),
          VelkinKit.fmtBackendReason('INVALID_FOO'), VelkinKit.fmtBackendReason(' 她还在忙，晚点再说 ', '没完成'), VelkinKit.fmtBackendReason('', ''),
          VelkinKit.fmtBackendReason(null, '没完成'), VelkinKit.fmtBackendReason('OK'),
        ],
        place: ['room:home/bedroom', 'room:home/attic_bed', 'room:home/garden', 'room:cafe/seat', 'crate_3', '窗台上', ''].map(VelkinKit.humanItemLocation),
        wallet: [
          VelkinKit.humanWalletTx(null), VelkinKit.humanWalletTx({ summary: '买了伞' }), VelkinKit.humanWalletTx({ summary: 'STORE_PURCHASE', item_name: '伞' }),
          VelkinKit.humanWalletTx({ reason: 'refund' }), VelkinKit.humanWalletTx({ kind: 'REFUND' }), VelkinKit.humanWalletTx({ type: 'weird_code' }),
        ],
        labels: [VelkinKit.humanSource('weixin'), VelkinKit.humanSource(''), VelkinKit.humanOutcome('accepted'), VelkinKit.humanOutcome('BLOCKED'), VelkinKit.humanOutcome('queued')],
      };
    });
    assert.equal(out.esc, '&lt;a href=&quot;x&quot; title=&#39;y&#39;&gt;&amp;&lt;/a&gt;');
    assert.deepEqual(out.hhmm, ['07:05', '--:--', 'not a time at al', '--:--']);
    assert.deepEqual(out.epoch, [1700000000000, 1700000000500, 1700000000000, NaN]);
    assert.deepEqual(out.rel, ['刚刚', '5 分钟前', '3 小时前', '2 天前', '2 个月前']);
    assert.deepEqual(out.walk, ['', '即刻可达', '42 秒', '约 1 分钟', '20 秒']);
    assert.deepEqual(out.money, ['¥1,234,567', '¥--', '12 美元']);
    assert.deepEqual(out.reason, ['实体道具店当前已打烊休息', '这一步没有完成，请稍后再试']);
    assert.deepEqual(out.backend, [
      '当前没有进行中的小游戏', '内容刚刚更新过，已为你同步最新状态', '没完成', '请检查输入内容或当前状态后再试', '她还在忙，晚点再说',
      '操作未完成', '没完成', '请检查输入内容或当前状态后再试',
    ]);
    assert.deepEqual(out.place, ['家中·卧室', '家中·卧室', '家中·室内', '室内陈设', '家中收纳', '窗台上', '已送达']);
    assert.deepEqual(out.wallet, ['消费记录', '买了伞', '购入「伞」', '退回款项', '退回款项', '日常账目记录']);
    assert.deepEqual(out.labels, ['个人微信', '本机通道', '已接收', '已拦截', '已登记']);
  } finally {
    await close();
  }
});

test('a toast shows a backend code as text and the kind\'s mark', async () => {
  const { page, close } = await openPage(env.browser, env.desktop);
  try {
    const toast = () => page.evaluate(() => ({ text: VelkinKit.$('toastPill').textContent, cls: VelkinKit.$('toastPill').className }));
    await page.evaluate(() => VelkinKit.showToast('HANDS_OCCUPIED', 'ok'));
    assert.deepEqual(await toast(), { text: '✓当前双手正拿着东西，暂不方便牵手', cls: 'toast-pill on ok' });
    await page.evaluate(() => VelkinKit.showToast('UNHEARD_OF_CODE'));
    assert.equal((await toast()).text, '请检查输入内容或当前状态后再试');
    // Read in the same turn as it is shown: 50 ms may be gone before a second round trip.
    const whisper = await page.evaluate(() => {
      VelkinKit.showToast('<b>不是代码</b>', 'whisper', 50);
      return { text: VelkinKit.$('toastPill').textContent, cls: VelkinKit.$('toastPill').className };
    });
    assert.deepEqual(whisper, { text: '•<b>不是代码</b>', cls: 'toast-pill on whisper' });
    await page.waitForFunction(() => !VelkinKit.$('toastPill').classList.contains('on'));
  } finally {
    await close();
  }
});
