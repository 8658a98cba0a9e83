// The pocket phone's sketch and memories tabs in a real browser, with their routes answered in the
// browser (liveJson, or held until a test releases them) and the page modules they host served as
// small fakes in place of their scripts: the colour chips and the shared collection with its
// actions, the lantern layer, the runtime mode and the ink dial, the honest-UX document's read
// sequencing and the panel's re-read, and the module hosts with and without their modules.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { errorText, liveJson, openInstalledHome, pauseClockAhead, toastIs, until, useBrowserAndDesktop } from './harness.mjs';

const env = useBrowserAndDesktop();

const CROSSMODAL = '/api/v07/v02-crossmodal';
const RUNTIME = '/api/v07/v02-runtime-migration';
const COMPANIONSHIP = '/api/v07/long-companionship';
const TWISTS = '/api/v05-stage/twists';
const MARKUP = '<img src=x onerror="window.__injected=1">';

// Serves a page module's script as the given source text.
function serveScript(page, pathname, source) {
  return page.route((url) => url.pathname === pathname, (route) =>
    route.fulfill({ status: 200, contentType: 'application/javascript; charset=utf-8', body: source }));
}

// Holds each GET of a path until the test answers it: answerLater(doc) answers every held GET but
// the first, and every later one at once, with doc; answerFirst(doc) answers the first.
// held.count() gives how many GETs arrived.
async function heldJson(page, pathname) {
  const waiting = [];
  let arrived = 0;
  let later = null;
  const fulfil = (route, doc) => route.fulfill({ status: 200, contentType: 'application/json; charset=utf-8', body: JSON.stringify(doc) });
  await page.route((url) => url.pathname === pathname, (route) => {
    arrived++;
    if (later) return fulfil(route, later);
    return new Promise((resolve) => waiting.push((doc) => resolve(fulfil(route, doc))));
  });
  return {
    count: () => arrived,
    answerLater(doc) {
      later = doc;
      for (const answer of waiting.splice(1)) answer(doc);
    },
    answerFirst(doc) {
      waiting[0](doc);
    },
  };
}

// The home page of an installed desktop, where the phone's button sits.
function openPhone(setup) {
  return openInstalledHome(env.browser, env.desktop, {}, setup);
}

function openTab(page, tab) {
  return page.evaluate((t) => v05OpenPocketTab(t), tab);
}

function drawnTab(page) {
  return page.evaluate(() => VelkinKit.$('v05PhoneContent').dataset.drawnTab);
}

function rows(page, selector) {
  return page.$$eval(selector, (els) => els.map((el) => el.textContent));
}

function crossmodalDoc() {
  return {
    ok: true,
    data: {
      palette_studies: [
        { title: '没有原图', source_available: false, colors: ['#000000'] },
        { title: '海边傍晚', colors: ['#A1b2Z3', '', 'rgb(1,2,3)', '#fff', '#123456', '#abcdef', '#999999'] },
      ],
      reading_uncertainty_marks: [{ book_title: '海风与旧灯塔', page: 42, passage_hint: '灯塔那段' }],
      collection_health: { counts_by_status: { fresh: 5, revisited: -1, stale_source: 'many', archived: 2 } },
      shared_collection: {
        items: [
          { item_id: 'c-1', title: MARKUP, source_kind: 'Song', status: 'REVISITED', source_ref: '电台', note_cn: '雨天听' },
          { item_id: 'c-2', title: '潮汐表', source_kind: 'odd', status: 'stale_source' },
          { title: '', status: 'revisited' },
        ],
      },
    },
  };
}

test('the sketch tab: colour chips, the reading mark, the collection and its actions', async () => {
  let cross = crossmodalDoc();
  const { page, errors, close } = await openPhone(async (p) => {
    await liveJson(p, CROSSMODAL, (req) => [200, req.method() === 'POST' ? { ok: true } : cross]);
    await liveJson(p, '/api/v07/wardrobe-pocket', () => [200, { pocket_lists: { items: [{}, {}, {}] } }]);
    await liveJson(p, '/api/v07/workbench-curio', () => [200, { trio: { her: { picks: [{}, {}] } } }]);
  });
  const seen = { posts: [] };
  page.on('request', (r) => {
    if (new URL(r.url()).pathname === CROSSMODAL && r.method() === 'POST') seen.posts.push(JSON.parse(r.postData()));
  });
  try {
    await openTab(page, 'sketch');
    await page.waitForSelector('#v05PhoneCollectionRows');
    assert.equal(await page.evaluate(() => VelkinKit.$('v05PocketPhoneModal').classList.contains('open')), true);
    assert.deepEqual(await rows(page, '#v05PhoneTabs .active'), ['速写色板']);
    // The first study without its source is passed over; six chips at most, each colour stripped.
    assert.deepEqual(await rows(page, '.v05-phone-chip-hex'), ['#A1b23', '#7da6db', 'b123', '#fff', '#123456', '#abcdef']);
    assert.equal(await page.$eval('.v05-phone-chip', (el) => el.getAttribute('style')), 'background:#A1b23');
    assert.equal(await page.textContent('#v05PhoneReadingMark'), '阅读折角书签：《海风与旧灯塔》 第 42 页 · 灯塔那段');
    // Counts that are not finite numbers of at least 0 are counted from the items.
    assert.equal(await page.textContent('#v05PhoneCollectionCounts'), '新鲜有效 5 · 重看过 2 · 来源可能过时 1 · 已收起 2');
    assert.deepEqual(await rows(page, '#v05PhoneCollectionRows .v05-phone-row span'), [
      MARKUP + ' · 曲目 · 重看过 · 出处：电台（雨天听）', '潮汐表 · 收藏 · 来源可能过时', '一条共同收藏 · 网页链接 · 重看过']);
    assert.equal(await page.locator('#v05PhoneCollectionRows [data-phone-action="curate"]').count(), 4, 'rows without an id have no buttons');
    assert.match(await page.textContent('#v05PhoneContent'), /公开清单 3 项.*公开摆出 2 样小物/s);

    // Curating a row, then the add form: no title sends nothing; the note only when given.
    await page.click('#v05PhoneCollectionRows [data-status="revisited"][data-item="c-2"]');
    await toastIs(page, '已更新共同收藏状态');
    await page.click('[data-phone-action="add-collection"]');
    await toastIs(page, '请先填写收藏名称');
    await page.fill('#v05PhoneCollTitle', '灯塔明信片');
    await page.selectOption('#v05PhoneCollKind', 'image');
    await page.click('[data-phone-action="add-collection"]');
    await toastIs(page, '已记入共同收藏保鲜本');
    await page.fill('#v05PhoneCollTitle', '旧港地图');
    await page.selectOption('#v05PhoneCollStatus', 'archived');
    await page.fill('#v05PhoneCollNote', '  先收起来  ');
    await page.click('[data-phone-action="add-collection"]');
    await page.waitForFunction(() => VelkinKit.$('v05PhoneCollTitle').value === '');
    assert.deepEqual(seen.posts, [
      { action: 'curate_shared_collection', item_id: 'c-2', status: 'revisited' },
      { action: 'curate_shared_collection', title: '灯塔明信片', source_kind: 'image', status: 'fresh' },
      { action: 'curate_shared_collection', title: '旧港地图', source_kind: 'image', status: 'archived', note_cn: '先收起来' },
    ]);

    // Without counts the items are counted; a document of the wrong shape shows the fallbacks.
    const cases = [
      [{ data: { shared_collection: [{ status: 'fresh' }, { status: 'ARCHIVED' }, {}] } }, '新鲜有效 2 · 重看过 0 · 来源可能过时 0 · 已收起 1'],
      [['not', 'an', 'object'], '新鲜有效 0 · 重看过 0 · 来源可能过时 0 · 已收起 0'],
    ];
    for (const [doc, counts] of cases) {
      await page.waitForFunction((route) => !VelkinKit.jgetInFlight.has(route), CROSSMODAL);
      cross = doc;
      await openTab(page, 'sketch');
      await page.waitForFunction((t) => VelkinKit.$('v05PhoneCollectionCounts').textContent === t, counts);
    }
    assert.match(await page.textContent('#v05PhoneContent'), /还没有从真实画作提取过色板.*暂未标记卡壳段落.*还没有登记到共同收藏保鲜本的条目/s);
    assert.equal(await page.evaluate(() => window.__injected), undefined);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the sketch tab\'s callsign and skin check, and the room\'s call keeps the tab for an unknown name', async () => {
  const { page, errors, close } = await openPhone(async (p) => {
    await liveJson(p, TWISTS, (req) => req.method() === 'GET' ? [200, { shortwave_callsign: 'JA-7 <b>' }]
      : [200, { ok: true, valid: false, reason: '缺少 spots 层' }]);
  });
  try {
    await openTab(page, 'sketch');
    await openTab(page, 'elsewhere');
    await page.waitForFunction(() => VelkinKit.$('v05PhoneContent').dataset.drawnTab === 'sketch');
    await page.click('[data-phone-action="sync-callsign"]');
    await page.waitForFunction(() => VelkinKit.$('v05PhoneCallsign').textContent === '当期离线短波呼号：JA-7 <b>');
    assert.match(await page.inputValue('#v05PhoneSkinSvg'), /id="sky-outside".*id="window-glass".*id="room-base".*id="lamp-glow".*id="spots"/s);
    await page.click('[data-phone-action="check-skin"]');
    await page.waitForFunction(() => VelkinKit.$('v05PhoneSkinCheck').textContent === '已拦截：缺少 spots 层');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the memories tab: lantern layer, habits, runtime mode, suitcases and the ink dial', async () => {
  let runtime = { ok: true, data: { runtime_mode: { mode: ' low_budget_conservation ' } } };
  const dialReplies = { offline_zero: { ok: true }, micro_amber: { ok: false, reason: '月度额度不够' } };
  let inkMode = 'micro_amber';
  const setDial = (mode) => {
    if (dialReplies[mode].ok) inkMode = mode;
    return dialReplies[mode];
  };
  const { page, errors, close } = await openPhone(async (p) => {
    await liveJson(p, RUNTIME, (req) => [200, req.method() === 'POST' ? { ok: true } : runtime]);
    await liveJson(p, COMPANIONSHIP, () => [200, { first_room_habits: { shared_habits: { items: [
      '周末一起晒被子', { title: '睡前道晚安', status: 'active' }, { title: '旧习惯', status: 'retired' }, {}, { note: '第四条' }] } } }]);
    await liveJson(p, '/api/v08/emergent-echoes', () => [200, { ok: true, data: { shared_idioms: [{}, {}, {}] } }]);
    await liveJson(p, '/api/v07/suitcase', () => [200, { suitcases: [{}, {}] }]);
    await liveJson(p, TWISTS, (req) => req.method() === 'GET'
      ? [200, { scorecard_receipt: ['今天的回执一', '今天的回执二'], ink_dial_mode: inkMode }]
      : [200, setDial(JSON.parse(req.postData()).mode)]);
  });
  const companionshipReads = [];
  const posts = [];
  page.on('request', (r) => {
    const url = new URL(r.url());
    if (url.pathname === COMPANIONSHIP) companionshipReads.push(url.searchParams.get('layer'));
    if (r.method() === 'POST' && [RUNTIME, TWISTS].includes(url.pathname)) posts.push([url.pathname, JSON.parse(r.postData())]);
  });
  const marked = () => page.$$eval('#v05PhoneInkDials .active', (els) => els.map((el) => el.dataset.mode));
  try {
    await openTab(page, 'memories');
    await page.waitForFunction(() => VelkinKit.$('v05PhoneReceipt') && VelkinKit.$('v05PhoneReceipt').textContent === '今天的回执一\n今天的回执二');
    assert.deepEqual(await marked(), ['micro_amber']);
    assert.equal(await page.textContent('#v05PhoneHabitCount'), '共同习惯 4 条 · 默契暗语 3 组 · 不篡改当年原貌。');
    assert.deepEqual(await rows(page, '#v05PhoneHabitRows .v05-phone-row'), ['周末一起晒被子', '睡前道晚安', '一条共同习惯']);
    assert.equal(await page.textContent('#v05PhoneRuntimeMode'), '当前运行档：省电 10% 小步 · 本地行李箱归档 2 份。');

    await page.click('[data-phone-action="lantern"][data-layer="with_later_context"]');
    await until('the lantern layer\'s re-read', () => companionshipReads.includes('with_later_context'));
    assert.equal(companionshipReads[0], 'then_only');
    assert.equal(await page.getAttribute('[data-phone-action="lantern"][data-layer="with_later_context"]', 'aria-pressed'), 'true');

    // A refused dial keeps the mark; a saved one moves it.
    await page.click('#v05PhoneInkDials [data-mode=\"micro_amber\"]');
    await toastIs(page, '月度额度不够');
    await page.click('#v05PhoneInkDials [data-mode=\"offline_zero\"]');
    await toastIs(page, '已切为纯离线 0 元烟火档');
    await page.waitForFunction(() => [...document.querySelectorAll('#v05PhoneInkDials .active')].map((el) => el.dataset.mode).join() === 'offline_zero');
    await page.click('[data-phone-action=\"budget\"][data-mode=\"DORMANT_NO_COGNITION\"]');
    await toastIs(page, '已切换运行节奏');
    assert.deepEqual(posts, [
      [TWISTS, { action: 'set_ink_dial', mode: 'micro_amber' }], [TWISTS, { action: 'set_ink_dial', mode: 'offline_zero' }],
      [RUNTIME, { action: 'set_budget_mode', mode: 'DORMANT_NO_COGNITION' }]]);

    // The runtime mode labels: upper-cased and trimmed, unknown and empty as the everyday mode.
    for (const [doc, label] of [
      [{ runtime_mode: { mode: 'WARP' } }, '常规'], [{ runtime_mode: { mode: 'dormant' } }, '安静休眠'], [{}, '常规'],
      [{ mode: 'REDUCED' }, '轻度节流'], [{ data: { runtime_mode: 'LOW_BUDGET' } }, '省电小步'],
    ]) {
      // A read still in flight would be shared by the next one (the page dedupes its GETs).
      await page.waitForFunction((route) => !VelkinKit.jgetInFlight.has(route), RUNTIME);
      runtime = doc;
      await openTab(page, 'memories');
      await page.waitForFunction((t) => VelkinKit.$('v05PhoneRuntimeMode').textContent.startsWith('当前运行档：' + t + ' ·'), label)
        .catch(async (err) => { throw new Error(label + ' never shown (' + await page.textContent('#v05PhoneRuntimeMode') + '): ' + err.message); });
    }
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('a twists reply that comes after its draw was left fills nothing', async () => {
  let twists;
  const { page, errors, close } = await openPhone(async (p) => { twists = await heldJson(p, TWISTS); });
  let companionshipReads = 0;
  page.on('requestfinished', (r) => { if (new URL(r.url()).pathname === COMPANIONSHIP) companionshipReads++; });
  try {
    await openTab(page, 'memories');
    await until('the first draw\'s twists read', () => twists.count() === 1);
    await openTab(page, 'sketch');
    // A write in between clears the page's shared in-flight reads, so the next draw asks anew.
    await page.evaluate(() => VelkinKit.jgetInFlight.clear());
    await openTab(page, 'memories');
    await until('the second draw\'s twists read', () => twists.count() === 2);
    // The tab's own read ends first: its draw shares the held twists read.
    await until('the second read of the tab', () => companionshipReads === 2);
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 100)));
    twists.answerLater({ scorecard_receipt: '新的回执', ink_dial_mode: 'local_small_model' });
    await page.waitForFunction(() => VelkinKit.$('v05PhoneReceipt') && VelkinKit.$('v05PhoneReceipt').textContent === '新的回执');
    twists.answerFirst({ scorecard_receipt: '早先的回执', ink_dial_mode: 'offline_zero' });
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 300)));
    assert.equal(await page.textContent('#v05PhoneReceipt'), '新的回执');
    assert.deepEqual(await page.$$eval('#v05PhoneInkDials .active', (els) => els.map((el) => el.dataset.mode)), ['local_small_model']);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

// A honest-UX module whose state reads the test resolves (window.__hux.resolve(doc)); it records
// its reads, the panels it drew and the events the page sent.
const HONEST_UX_FAKE = `
window.__hux = { reads: [], panels: [], events: [], waiting: [], cards: [] };
window.__hux.resolve = (doc) => window.__hux.waiting.shift()(doc);
document.addEventListener('velkin:v02-honest-ux-updated', (e) => window.__hux.events.push(e.detail));
window.__velkinV02HonestUX = {
  fetchState(force) { window.__hux.reads.push(force); return new Promise((r) => window.__hux.waiting.push(r)); },
  getCachedState() { return null; },
  renderHonestUXPanel(host, doc) {
    window.__hux.panels.push(doc.rev || doc.status);
    host.innerHTML = '<button data-hux-mark-seen="a">seen</button><button data-hux-action="toggle-chatless">chatless</button>';
  },
  renderPersonalSkillBookCard(host, doc, reload) { window.__hux.cards.push(['book', doc.tag, typeof reload]); host.textContent = 'book'; },
  renderPersonalityDriftCard(host, doc, reload) { window.__hux.cards.push(['drift', doc.tag, typeof reload]); host.textContent = 'drift'; },
};`;

test('honest UX: an action during a read keeps its newer document, and a panel click re-reads 260 ms later', async () => {
  const { page, errors, close } = await openPhone(async (p) => {
    await serveScript(p, '/js/v02-honest-ux.js', HONEST_UX_FAKE);
    // The wave-B carrier card on this tab reads through the honest module too; left out, the
    // fake's reads are the phone's own.
    await serveScript(p, '/js/v02-waveb-panels.js', 'window.VelkinV02WaveB = {};');
    await liveJson(p, RUNTIME, () => [200, { tag: 'raw', data: { runtime_mode: { mode: 'NORMAL' } } }]);
    await p.clock.install();
  });
  const hux = () => page.evaluate(() => ({ reads: window.__hux.reads, panels: window.__hux.panels, events: window.__hux.events,
    waiting: window.__hux.waiting.length, cards: window.__hux.cards }));
  try {
    // The first read is announced from the phone and drawn in the panel.
    await openTab(page, 'memories');
    await page.waitForFunction(() => window.__hux.waiting.length === 1);
    await page.evaluate(() => window.__hux.resolve({ rev: 'first' }));
    await page.waitForFunction(() => window.__hux.panels.includes('first'));
    let seen = await hux();
    assert.deepEqual(seen.events, [{ doc: { rev: 'first' }, source: 'phone' }]);
    assert.deepEqual(seen.cards.slice(-2), [['book', 'raw', 'function'], ['drift', 'raw', 'function']]);

    // The module's own action lands while the phone reads: the phone's older document is dropped.
    await page.evaluate(() => VelkinKit.$('v05PhoneTabs').querySelector('[data-ptab="memories"]').click());
    await page.waitForFunction(() => window.__hux.waiting.length === 1);
    await page.evaluate(() => document.dispatchEvent(new CustomEvent('velkin:v02-honest-ux-updated',
      { detail: { doc: { rev: 'action' }, source: 'hux-action' } })));
    const panelsBefore = (await hux()).panels.length;
    await page.evaluate(() => window.__hux.resolve({ rev: 'stale' }));
    await page.waitForFunction((n) => window.__hux.panels.length > n, panelsBefore);
    seen = await hux();
    assert.equal(seen.events.filter((e) => e.source === 'phone').length, 1, 'the stale read is not announced');
    assert.equal(seen.panels.at(-1), 'action');

    // Another source's update redraws the panel while the tab is open.
    await page.evaluate(() => document.dispatchEvent(new CustomEvent('velkin:v02-honest-ux-updated',
      { detail: { doc: { rev: 'elsewhere' }, source: 'topbar' } })));
    assert.equal((await hux()).panels.at(-1), 'elsewhere');

    // A click on a panel action re-reads 260 ms later; the chatless toggle does not.
    const readsBefore = (await hux()).reads.length;
    await pauseClockAhead(page, 10);
    await page.click('#v02HonestUXPhoneHost [data-hux-action="toggle-chatless"]');
    await page.click('#v02HonestUXPhoneHost [data-hux-mark-seen]');
    await page.clock.runFor(259);
    assert.equal((await hux()).reads.length, readsBefore);
    await page.clock.runFor(1);
    await page.waitForFunction((n) => window.__hux.reads.length === n + 1, readsBefore);
    assert.equal((await hux()).reads.at(-1), true, 'the re-read is forced');
    await page.evaluate(() => window.__hux.resolve({ rev: 'after-click' }));
    await page.waitForFunction(() => window.__hux.events.at(-1).doc.rev === 'after-click');
    assert.equal((await hux()).events.at(-1).source, 'phone');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('module hosts: a loaded module draws its card, an absent one leaves its host empty', async () => {
  const { page, errors, close } = await openPhone(async (p) => {
    await serveScript(p, '/js/v05-living-world.js', `window.VelkinV05LivingWorld = {
      renderInnerSparkCard(host) { host.innerHTML = '<p class="spark">窗上的雾字</p>'; } };`);
    // The wave-B module loads but without its news card; the honest-UX module is absent.
    await serveScript(p, '/js/v02-waveb-panels.js', 'window.VelkinV02WaveB = {};');
    await serveScript(p, '/js/v02-honest-ux.js', '// absent');
  });
  try {
    await openTab(page, 'sketch');
    await page.waitForSelector('#v05InnerSparkPhoneHost .spark');
    assert.equal(await page.innerHTML('#v02WaveBPhoneNewsHost'), '');
    assert.equal(await drawnTab(page), 'sketch');
    await openTab(page, 'memories');
    await page.waitForSelector('#v05PhoneRuntimeMode');
    for (const host of ['v02HonestUXPhoneHost', 'v02HonestUXPhoneSkillBookHost', 'v02HonestUXPhoneDriftHost', 'v02WaveBPhoneLineageDeviceHost']) {
      assert.equal(await page.innerHTML('#' + host), '', host);
    }
    assert.match(await page.textContent('#v05PhoneRuntimeMode'), /^当前运行档：常规 · 本地行李箱归档 0 份。$/);
    // The receipt line takes the twists route's answer: the day service is not running here.
    await page.waitForFunction(() => document.getElementById('v05PhoneReceipt').textContent !== '正在核对本地真实度回执…');
    assert.equal(await page.textContent('#v05PhoneReceipt'), '当前未连接本地生活后台，暂无法核对真实度回执。');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});
