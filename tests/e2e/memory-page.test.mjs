// The records card's memory panes in a real browser: switching panes and searching the
// experiences, the labels of episodes, understandings and beliefs, experience memory and the
// on-the-spot belief check, with the insights answered in the browser; then stop-recall and the
// engine's own stores against the desktop on a laid-out stand-in backend.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { errorText, fakeJson, lastEntrance, liveJson, openPageQuickStart, recordEntrances, until, useBrowserAndDesktop, waitToast } from './harness.mjs';

const env = useBrowserAndDesktop({ backend: true });

// An insights reply with the given documents over empty ones.
function insights(docs = {}) {
  return {
    ok: true, day_online: true,
    memory: { ok: true, data: { binding_status: 'UNBOUND' } },
    experiences: { ok: true, data: { items: [] } },
    claims: { ok: true, data: { claims: [] } },
    decisions: { ok: true, data: { items: [] } },
    m1_episodes: [], m2_understandings: [],
    ...docs,
  };
}

async function openRecords(setup, options = {}) {
  const opened = await openPageQuickStart(env.browser, env.desktop, {
    ...options,
    setup: async (page) => {
      await fakeJson(page, '/api/evidence', { total: 0, shown: 0, items: [], error: '' });
      await page.addInitScript(recordEntrances);
      if (setup) await setup(page);
    },
  });
  await opened.page.evaluate(() => navGo('world:ev', 'nav'));
  return opened;
}

// What a list shows: per row its title, its tag and its text.
function rows(page, id) {
  return page.evaluate((i) => [...document.querySelectorAll('#' + i + ' .insight-item')].map((r) => [
    r.querySelector('.insight-title').textContent,
    (r.querySelector('.mem-tag') || { textContent: '' }).textContent,
    (r.querySelector('.mem-text') || { textContent: '' }).textContent,
  ]), id);
}

function shownPane(page) {
  return page.evaluate(() => [...document.querySelectorAll('#wsec-ev .ev-pane')].filter((p) => p.offsetParent).map((p) => p.id));
}

// The horizontal start of the pane's latest entrance, or null without one.
async function paneSlide(page, id) {
  const m = /translate\((-?\d+)px/.exec(await lastEntrance(page, id));
  return m ? Number(m[1]) : null;
}

test('panes switch and slide in from the side of their pill; the experiences search with the field', async () => {
  let reply = insights({
    memory: { ok: true, data: { binding_status: ' bound ', count: 7 } },
    experiences: { ok: true, data: { items: [
      { title: '<b>海风</b>', detail: '<img src=x onerror="window.__owned=1">', occurred_at: '2026-03-03T06:40:00+08:00' },
      { summary: '躲雨', body: '在面包店' }, { topic: '海堤' }, {},
    ] } },
    m1_episodes: [{ status: 'CLOSED', summary: '计划去海边', closed_at: '2026-03-01T09:40:00+08:00' },
      { status: 'OPEN', turn_count: 3, opened_at: '2026-03-03T08:20:00+08:00' }],
    m2_understandings: [{ subject: '口味', statement: '不吃生香菜', status: '仍在慢慢体会' },
      { kind: 'routine', summary: '周末晚起', status: 'ACTIVE' }, { statement: '爱看海', status: 'pending' },
      { statement: '旧的理解', status: 'superseded_v2' }, { statement: '没有状态' }],
  });
  const searched = [];  // the search text of each insights read that had one
  let insightsRead;
  // The page's clock stays paused, so the page refreshes only when the test asks it to.
  const { page, errors, close } = await openRecords(async (p) => {
    insightsRead = await liveJson(p, '/api/v05/memory/insights', (request) => {
      const q = new URL(request.url()).searchParams.get('q');
      if (q !== null) searched.push(q);
      return [200, reply];
    });
  }, { clock: '2026-03-03T10:00:00+08:00' });
  try {
    assert.deepEqual(await shownPane(page), ['evPaneFacts']);
    assert.equal(insightsRead.count, 0, 'nothing read while the facts are shown');

    // text left in the experiences' search field from an earlier visit
    await page.evaluate(() => { VelkinKit.$('fExpQuery').value = ' 海 边 '; });
    await page.click('#evModeTabs [data-evmode="exp"]');
    await page.waitForFunction(() => VelkinKit.$('v05ExpList').children.length === 4);
    assert.deepEqual(await shownPane(page), ['evPaneExp']);
    assert.equal(await paneSlide(page, 'evPaneExp'), 12, 'from the right: it lies after the facts');
    assert.deepEqual(searched, ['海 边'], 'the field\'s trimmed text');
    assert.equal(await page.evaluate(() => VelkinKit.$('expStatusLine').textContent), '生活经验记忆已开启 · 已留存 7 条日常经验');
    assert.equal(await page.isVisible('#btnEnableExpMem'), false, 'bound in lower case counts as on');
    assert.deepEqual((await rows(page, 'v05ExpList')).map((r) => [r[0], r[2]]), [
      ['<b>海风</b>', '<img src=x onerror="window.__owned=1">'], ['躲雨', '在面包店'], ['海堤', ''], ['日常经验', '']]);
    assert.equal(await page.evaluate(() => !!document.querySelector('#v05ExpList b, #v05ExpList img') || !!window.__owned), false,
      'markup from the day service shows as text');
    assert.deepEqual(await rows(page, 'v05M1List'), [['计划去海边', '已封存片段', ''], ['包含 3 轮交流', '记录中片段', '']]);
    assert.deepEqual((await rows(page, 'v05M2List')).map((r) => r[1]), ['仍在慢慢体会', '生效', '归纳中', '生效', '生效']);
    assert.deepEqual((await rows(page, 'v05M2List')).map((r) => r[0]), ['口味', '日常习惯', '长期理解', '长期理解', '长期理解']);

    await page.fill('#fExpQuery', '码头');
    await page.click('#btnSearchExp');
    await page.fill('#fExpQuery', '灯塔 ');
    await page.press('#fExpQuery', 'Enter');
    await until('two searches', async () => searched.length === 3);
    assert.deepEqual(searched.slice(1), ['码头', '灯塔']);

    reply = insights({ experiences: { ok: true, data: { items: [] } } });
    await page.click('#evModeTabs [data-evmode="claims"]');
    await until('the third search', async () => searched.length === 4);
    assert.equal(searched[3], '灯塔', 'the field\'s text is searched on a pane switch too');
    assert.equal(await paneSlide(page, 'evPaneClaims'), 12);
    await page.click('#evModeTabs [data-evmode="exp"]');
    await page.waitForFunction(() => VelkinKit.$('v05ExpList').textContent.includes('灯塔'));
    assert.equal(await paneSlide(page, 'evPaneExp'), -12, 'from the left: it lies before the beliefs');
    assert.equal(await page.evaluate(() => VelkinKit.$('v05ExpList').textContent), '没有找到与「灯塔」相关的日常经验。');
    assert.equal(await page.isVisible('#btnEnableExpMem'), true, 'UNBOUND is off');

    // the page's refresh reads the insights with the search the field still holds, and draws them
    // under it (it read them unsearched, and drew every experience under the search "灯塔")
    // The pane switch's read may still be on its way (the claims pane's read drew the text the
    // test waited for), and a read of the same address in flight is shared: let it end first.
    await page.evaluate(() => loadMemoryInsights());
    reply = insights({ experiences: { ok: true, data: { items: [{ title: '海风' }] } } });
    const [before, searches] = [insightsRead.count, searched.length];
    await page.evaluate(() => refreshActiveLivingCards(false));
    await until('the refresh\'s read', async () => insightsRead.count > before);
    assert.deepEqual(searched.slice(searches), ['灯塔'], 'the refresh searches what the field holds');
    await page.waitForFunction(() => VelkinKit.$('v05ExpList').textContent.includes('海风'));

    await page.click('#evModeTabs [data-evmode="facts"]');
    const reads = insightsRead.count;
    await page.click('#evModeTabs [data-evmode="facts"]');
    assert.deepEqual(await shownPane(page), ['evPaneFacts']);
    assert.equal(insightsRead.count, reads, 'the facts read no insights');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('beliefs as a table with their verification, decisions with their reasons', async () => {
  const decisions = Array.from({ length: 16 }, (_, i) => ({ chosen_action: '决定' + i, rationale: '因为' + i }));
  decisions[1] = { action: 'REST', reason: '下雨' };
  decisions[2] = { summary: '顺路' };
  const { page, errors, close } = await openRecords(async (p) => {
    await fakeJson(p, '/api/v05/memory/insights', insights({
      claims: { ok: true, data: { claims: [
        { subject: '面包店', statement: '周一不开门', verification_state: 'contradicted' },
        { target: '码头', claim_text: '七点收摊' },
        { summary: '长椅刷过漆', verification_state: ' supported ' },
        { subject: '灯塔', statement: '八点亮灯', verification_state: 'stale' },
        { statement: '新进了洋桔梗', status: 'Some_Code' },
        { statement: '还没去看', verification_state: '正在路上确认' },
        { statement: '<i>斜体</i>', status: 'UNVERIFIED' },
      ] } },
      decisions: { ok: true, data: { entries: decisions } },
    }));
  });
  try {
    await page.click('#evModeTabs [data-evmode="claims"]');
    await page.waitForSelector('#v05ClaimsList table');
    const table = await page.evaluate(() => [...document.querySelectorAll('#v05ClaimsList tbody tr')].map((tr) =>
      [...tr.children].map((td) => td.textContent).concat(tr.querySelector('.mem-tag').className)));
    assert.deepEqual(table, [
      ['面包店', '周一不开门', '与实地不符', 'mem-tag warn'],
      ['码头', '七点收摊', '当前持有', 'mem-tag'],
      ['环境认知', '长椅刷过漆', '已核实', 'mem-tag good'],
      ['灯塔', '八点亮灯', '待重新确认', 'mem-tag'],
      ['环境认知', '新进了洋桔梗', '当前持有', 'mem-tag'],
      ['环境认知', '还没去看', '正在路上确认', 'mem-tag'],
      ['环境认知', '<i>斜体</i>', '待核验', 'mem-tag'],
    ]);
    const shown = await rows(page, 'v05DecisionsList');
    assert.equal(shown.length, 15);
    assert.deepEqual(shown.slice(0, 3).map((r) => [r[0], r[2]]), [['决定0', '因为0'], ['安静休息', '下雨'], ['自主决策', '顺路']]);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('switching on experience memory and the belief check', async () => {
  let bound = false;
  let releaseCheck;
  let checkReply = [200, { ok: true, status: 'applied' }];
  const posts = [];
  const { page, errors, close } = await openRecords(async (p) => {
    await liveJson(p, '/api/v05/memory/insights', () => [200, insights({
      memory: { ok: true, data: bound ? { recall_ready: true, count: 4 } : { binding_status: 'UNBOUND' } },
      experiences: { ok: true, data: { items: [{ title: '一条' }] } },
    })]);
    await p.route((url) => url.pathname === '/api/v05/memory/enable', (route) => {
      posts.push(['enable', route.request().postDataJSON()]);
      bound = true;
      return route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ ok: false, data: { enable_status: 'ready' } }) });
    });
    await p.route((url) => url.pathname === '/api/v05/claims/observe', async (route) => {
      posts.push(['observe', route.request().postDataJSON()]);
      await new Promise((resolve) => { releaseCheck = resolve; });
      const [status, doc] = checkReply;
      return route.fulfill({ status, contentType: 'application/json', body: JSON.stringify(doc) });
    });
  });
  try {
    await page.click('#evModeTabs [data-evmode="exp"]');
    await page.waitForFunction(() => !VelkinKit.$('btnEnableExpMem').hidden);
    assert.match(await page.evaluate(() => VelkinKit.$('expStatusLine').textContent), /尚未开启/);
    await page.click('#btnEnableExpMem');
    await waitToast(page, '已开启一日生活经验记忆');
    assert.equal(await page.isVisible('#btnEnableExpMem'), false, 'enabling hides the button');
    await page.waitForFunction(() => VelkinKit.$('expStatusLine').textContent === '生活经验记忆已开启 · 已留存 4 条日常经验');

    await page.click('#evModeTabs [data-evmode="claims"]');
    const button = () => page.evaluate(() => [VelkinKit.$('btnObserveClaims').textContent, VelkinKit.$('btnObserveClaims').disabled]);
    assert.deepEqual(await button(), ['触发实地感知核验', false]);
    await page.click('#btnObserveClaims');
    await until('the check in flight', () => releaseCheck);
    assert.deepEqual(await button(), ['核验中…', true]);
    releaseCheck();
    await waitToast(page, '已完成当前环境实地感知核验');
    assert.deepEqual(await button(), ['触发实地感知核验', false]);

    for (const [reply, toast] of [[[200, { ok: false }], '当前无需额外核验'],
      [[200, { ok: false, reason_code: 'MEMORY_UNBOUND' }], '生活经验记忆尚未开启，点击按钮即可开启'],
      [[500, { ok: false }], '核验失败：本机服务出了点问题，请稍后再试；一直这样时可到「设置 · 环境与诊断」查看日志']]) {
      checkReply = reply;
      releaseCheck = null;
      await page.click('#btnObserveClaims');
      await until('the check in flight', () => releaseCheck);
      releaseCheck();
      await waitToast(page, toast);
    }
    assert.deepEqual(posts.map((p) => p[0]), ['enable', 'observe', 'observe', 'observe', 'observe']);
    assert.ok(posts.every((p) => JSON.stringify(p[1]) === '{}'), 'empty objects');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('against the laid-out backend: stop-recall stays after a reload, and the engine\'s stores show', async () => {
  const { page, errors, close } = await openPageQuickStart(env.browser, env.desktop);
  try {
    await page.evaluate(() => navGo('world:ev', 'nav'));
    await page.waitForFunction(() => VelkinKit.$('memList').textContent.includes('下周三要体检'));
    const row = page.locator('#memList .mem-item', { hasText: '下周三要体检' });
    page.once('dialog', (d) => d.accept());
    await row.locator('.mbtn', { hasText: '停止召回' }).click();
    await waitToast(page, '之后不会再想起这条记忆了');
    await page.waitForFunction(() => !VelkinKit.$('memList').textContent.includes('下周三要体检'));
    const evidence = await page.evaluate(async () => (await VelkinKit.jget('/api/evidence?limit=120')).items.find((i) => i.text === '下周三要体检'));
    assert.equal(evidence.suppressed, true, '/api/evidence says so');

    await page.reload({ waitUntil: 'load' });
    await page.waitForFunction(() => document.documentElement.classList.contains('page-started'));
    await page.evaluate(() => navGo('world:ev', 'nav'));
    await page.waitForFunction(() => !VelkinKit.$('btnToggleSuppressed').hidden);
    await page.click('#btnToggleSuppressed');
    const stopped = page.locator('#memList .mem-item', { hasText: '下周三要体检' });
    assert.equal(await stopped.locator('.mem-tag', { hasText: '已停止召回' }).count(), 1);
    assert.equal(await stopped.locator('.mbtn').count(), 0);

    await page.click('#evModeTabs [data-evmode="exp"]');
    await page.waitForFunction(() => VelkinKit.$('v05M1List').textContent.includes('一起计划周末去海边'));
    assert.ok((await rows(page, 'v05M2List')).some((r) => r[1] === '仍在慢慢体会'), 'a free phrase is its own tag');
    await until('the day service', () => page.evaluate(async () => (await VelkinKit.jget('/api/v05/memory/insights')).day_online), 90000);
    await page.evaluate(() => loadMemoryInsights(''));
    await page.waitForFunction(() => !VelkinKit.$('btnEnableExpMem').hidden);
    await page.click('#btnEnableExpMem');
    await page.waitForFunction(() => VelkinKit.$('expStatusLine').textContent === '生活经验记忆已开启 · 已留存 4 条日常经验');
    assert.equal(await page.isVisible('#btnEnableExpMem'), false);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});
