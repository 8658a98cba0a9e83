// The social section with the hub and the routes faked in the browser, for what the stand-in does
// not produce: the label tables and their fallbacks, members of the wrong type, markup in the day
// service's texts, pending practice invitations, openings with no material to rest on, the
// revision a research close names, failed reads and writes, the phrase book and the panes.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { errorText, fakeJson, lastEntrance, liveJson, openPageQuickStart, postedBodies, recordEntrances, recordRequests, rowTexts, toastIs, until, useBrowserAndDesktop } from './harness.mjs';

const env = useBrowserAndDesktop();

const MARKUP = '<img src="x" onerror="window.__injected=1"><b>粗</b>';
const ROW_PARTS = 'b, .ws-badge, .works-body, .head-note, button';

function hub(docs = {}) {
  return { ok: true, day_online: true, shared_phrases: [], ...docs };
}

// Opens the page with the hub answering whatever hubDoc() gives at the time, and the social
// section shown once its first load has been drawn. routes: more pathname -> reply(request).
async function openSocial(hubDoc, routes = {}, options = {}) {
  const seen = {};
  const opened = await openPageQuickStart(env.browser, env.desktop, {
    timezoneId: 'Asia/Shanghai',
    ...options,
    setup: async (page) => {
      await page.addInitScript(recordEntrances);
      await fakeJson(page, '/api/config', { ok: true, config: { profile: '/home/demo/.ridiri' }, model: { model: 'demo-model' } });
      seen.hub = await liveJson(page, '/api/v05/social', () => [200, hubDoc()]);
      for (const [pathname, reply] of Object.entries(routes)) seen[pathname] = await liveJson(page, pathname, reply);
    },
  });
  await opened.page.evaluate(() => navGo('world:social', 'nav'));
  await opened.page.waitForFunction(() => !VelkinKit.$('v05ContactEventsList').textContent.includes('正在读取'));
  return { ...opened, seen };
}

test('hub documents: every label table with its fallbacks, members of the wrong type, markup as text', async () => {
  const doc = hub({
    shared_phrases: [{ id: 'phr_1', phrase: MARKUP, meaning: '<i>坐一会儿</i>', origin: '某天' }],
    contact: { ok: true, data: { co_presence: 'running', session: { status: 'active', topic: '<i>看海</i>' } } },
    contact_events: { ok: true, data: { events: [
      { event_kind: 'LOCAL_MESSAGE', text: MARKUP, created_at: '2026-03-01T07:10:00+08:00' },
      { kind: 'co_presence_invitation', scope: '堤上', state: 'accepted' },
      { event_kind: 'WAVE', text: 7 },
      'not an event',
      {},
    ] } },
    shares: { ok: true, data: { items: [
      { id: 's1', title: '送达的', state: 'DELIVERED', excerpt: '摘句', updated_at: '2026-03-01T08:05:00+08:00' },
      { id: 's2', title: '排队的', state: 'queued', created_at: '2026-03-01T09:30:00+08:00' },
      { share_id: 's3', summary: '草稿摘要', status: 'draft', body: '正文' },
      { title: 42, state: '等你回来' },
      { id: 's5', state: 'sent_local' },
      { state: 'PENDING', title: '没有 id' },
    ], shares: [{ id: 'ignored' }] } },
    share_sources: { ok: true, data: { sources: [
      { artifact_id: 'a1', version_id: 'v1', title: '甲', kind: 'reading' },
      { source_artifact_id: 'a2', title: '乙', source_kind: 'Material' },
      { id: 'a3', head_version_id: 'h3', kind: '手写' },
      { id: 'a4', source_version_id: 'v4', title: '丁', kind: 'zine' },
    ] } },
    materials: { ok: true, data: { items: [
      { artifact_id: 'm1', title: '剪报', origin: 'Owner (from the owner READING WORKBENCH) user_supplied', head_version_id: 'm1-v2', version_number: 2 },
      { id: 'm2', source_note: 'reading workbench 摘录', version_id: 'm2-v1' },
    ] } },
    shared_practice: { ok: true, data: { practices: [
      { practice_id: 'p1', title: '三行诗', state: 'active' },
      { id: 'p2', title: '旧稿', status: 'closed' },
      { work_id: 'p3', title: '新稿', state: 'rehearsal' },
      { session_id: 'p4', title: '半稿', state: '写到一半' },
    ] } },
    research: { data: { projects: [
      { id: 'r1', title: '潮汐', version_number: 2, question: '为什么' },
      { artifact_id: 'r2', lifecycle: 'archived', summary: '已写完' },
    ] } },
  });
  const { page, errors, close } = await openSocial(() => doc);
  try {
    assert.equal(await page.textContent('#socCoBadge'), '共处进行中', 'a session that is no object is passed over');
    assert.match(await page.textContent('#v05CoPresenceBar'), /^<i>看海<\/i>/);
    assert.deepEqual(await rowTexts(page, '#v05ContactEventsList .soc-row', ROW_PARTS), [
      '日常来话 | ' + MARKUP + ' | 07:10', '共处邀约 | 堤上 | 已应约', '来话', '互动',
    ]);

    await page.click('#socialModeTabs [data-smode="shares"]');
    assert.deepEqual(await rowTexts(page, '#v05SharesList .soc-row', ROW_PARTS), [
      '送达的 | 已送达 | 摘句 | 08:05',
      '排队的 | 待处理 | 09:30',
      '草稿摘要 | 草稿 | 正文 | 投递 | 稍后 | 放下',
      '分享草稿 | 等你回来',
      '分享草稿 | 已送达',
      '没有 id | 待处理',
    ]);
    assert.deepEqual(await page.$$eval('#v05SharesList .ws-badge.on', (els) => els.map((e) => e.textContent)), ['已送达', '已送达']);
    assert.deepEqual(await rowTexts(page, '#v05ShareSourcesList .soc-row', ROW_PARTS), [
      '甲 | 共读摘录 | 生成分享草稿', '乙 | 参考资料', 'a3 | 手写 | 生成分享草稿', '丁 | 个人作品 | 生成分享草稿',
    ]);
    assert.equal(await page.evaluate(() => VelkinKit.$('v07KeepsakeLettersWrap').hidden), true, 'the letters wait for the keepsake loader');

    await page.click('#socialModeTabs [data-smode="practice"]');
    assert.deepEqual(await rowTexts(page, '#v05MaterialsList .soc-row', ROW_PARTS), ['剪报 | v2 | 伴侣 手动导入', '参考资料 | v1 | 共读工作台 摘录']);
    assert.deepEqual(await page.$$eval('#resSourceChecklist input', (els) => els.map((e) => [e.checked, e.dataset.refArtifact, e.dataset.refRevision])),
      [[true, 'm1', 'm1-v2'], [false, 'm2', 'm2-v1']]);
    assert.deepEqual(await rowTexts(page, '#v05PracticeList .soc-row', ROW_PARTS), [
      '三行诗 | 协作中 | 进入协作', '旧稿 | 已归档 | 进入协作', '新稿 | 进行中 | 进入协作', '半稿 | 写到一半 | 进入协作',
    ]);
    assert.deepEqual(await rowTexts(page, '#v05ResearchList .soc-row', ROW_PARTS), [
      '潮汐 | v2 · 研究中 | 为什么 | 查看与推进', 'r2 | 已结题 | 已写完 | 查看与推进',
    ]);
    assert.deepEqual(await page.evaluate(() => socialWorkIds()), { materials: ['m1', 'm2'], research: ['r1', 'r2'] });

    await page.click('#socialModeTabs [data-smode="phrases"]');
    assert.equal(await page.textContent('#phrasesCountMeta'), '1 条');
    assert.deepEqual(await rowTexts(page, '#v05PhrasesList .soc-row', ROW_PARTS),
      ['「' + MARKUP + '」 | 某天 | <i>坐一会儿</i> | 带去对话 | 编辑 | 删除']);
    assert.equal(await page.locator('#wsec-social img, #wsec-social i, .soc-row b b').count(), 0, 'no markup of the day service is drawn');
    assert.equal(await page.evaluate(() => window.__injected), undefined);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('panes: each switch reloads the hub and slides the pane in from the side of its pill; a failed read keeps the panes', async () => {
  const { page, errors, close, seen } = await openSocial(() => hub({
    contact_events: { data: { events: [{ event_kind: 'LOCAL_MESSAGE', text: '早' }] } },
  }));
  try {
    // The pane's entrance as it started: a busy machine may have finished it before the test looks.
    const slide = (pane) => lastEntrance(page, pane);
    for (const [mode, pane, side] of [['practice', 'socPanePractice', /translate\(12px/], ['shares', 'socPaneShares', /translate\(-12px/]]) {
      const before = seen.hub.count;
      await page.click('#socialModeTabs [data-smode="' + mode + '"]');
      assert.match(await slide(pane), side, mode);
      await until('the hub read again', () => seen.hub.count > before);
    }
    assert.deepEqual(await page.$$eval('.soc-pane', (els) => els.map((e) => e.classList.contains('on'))), [false, true, false, false]);

    await page.route((url) => url.pathname === '/api/v05/social', (route) => route.fulfill({ status: 502, body: 'down' }));
    await page.click('#socialModeTabs [data-smode="contact"]');
    await page.evaluate(() => loadSocialOverview());
    assert.equal(await page.textContent('#v05ContactEventsList .works-body'), '早', 'a failed read leaves the panes');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('practice invitations: sent ones stay pending until the hub lists that exact title; contact invitations by their state', async () => {
  let practices = [{ id: 'p1', title: '三行诗', state: 'ACTIVE' }];
  const invitation = (scope, state) => ({ event_kind: 'CO_PRESENCE_INVITATION', scope, ...(state ? { state } : {}) });
  const { page, errors, close, seen } = await openSocial(() => hub({
    contact_events: { data: { events: [
      invitation('共同实践：海边小记', 'PENDING'),
      { ...invitation('共同实践:灯塔'), status: 'observed' },
      invitation('一起看海'),
      invitation('共同实践：旧码头', 'ACCEPTED'),
      invitation('共同实践：海边小记', 'PENDING'),
      invitation('三行诗'),
      { event_kind: 'LOCAL_MESSAGE', scope: '共同实践：不是邀约' },
    ] } },
    materials: { data: { materials: [{ artifact_id: 'm1', head_version_id: 'm1-v1', title: '剪报' }] } },
    shared_practice: { data: { works: practices } },
  }), { '/api/v05/shared-practice/open': () => [200, { ok: true, data: { note: '等她读完初稿' } }] });
  try {
    await page.click('#socialModeTabs [data-smode="practice"]');
    const pendingTitles = () => page.$$eval('#v05PracticeList .soc-row', (rows) => rows
      .filter((r) => r.textContent.includes('待应约')).map((r) => r.querySelector('b').textContent));
    assert.deepEqual(await pendingTitles(), ['海边小记', '灯塔', '一起看海']);

    await page.click('#btnToggleNewPractice');
    await page.fill('#fPracTitle', '港口夜色');
    await page.fill('#fPracBody', '灯一盏盏亮了');
    await page.click('#btnOpenPractice');
    await toastIs(page, '已发出共同实践邀约《港口夜色》');
    assert.deepEqual(seen['/api/v05/shared-practice/open'].bodies,
      [{ title: '港口夜色', text: '灯一盏盏亮了', source_artifact_id: 'm1', source_version_id: 'm1-v1' }]);
    await page.waitForFunction(() => VelkinKit.$('v05PracticeList').textContent.includes('等她读完初稿'));
    assert.deepEqual(await pendingTitles(), ['港口夜色', '海边小记', '灯塔', '一起看海']);

    practices = [{ id: 'p2', title: '港口夜色（二）' }, ...practices];
    await page.evaluate(() => loadSocialOverview());
    assert.deepEqual(await pendingTitles(), ['港口夜色', '海边小记', '灯塔', '一起看海'], 'another title keeps it pending');
    practices = [{ id: 'p3', title: '港口夜色' }, ...practices];
    await page.evaluate(() => loadSocialOverview());
    assert.deepEqual(await pendingTitles(), ['海边小记', '灯塔', '一起看海']);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('openings with no material: a practice imports its background first, a study its first clue from the question', async () => {
  let made = 0;
  const { page, errors, close, seen } = await openSocial(() => hub(), {
    '/api/v05/material/import': () => {
      made++;
      return [200, { ok: true, status: 'applied', data: { material: { artifact_id: 'mat-' + made, head_version_id: 'mat-' + made + '-v1' } } }];
    },
    '/api/v05/shared-practice/open': () => [200, { ok: true }],
    '/api/v05/research': () => [200, { ok: true, status: 'created' }],
    '/api/v05/overview': () => [200, { ok: true, day_online: false }],
  });
  const sent = recordRequests(page, '/api/v05/');
  try {
    await page.click('#socialModeTabs [data-smode="practice"]');
    assert.match(await page.textContent('#resSourceChecklist'), /背景资料/);
    await page.click('#btnToggleNewPractice');
    await page.fill('#fPracTitle', '港口夜色');
    await page.fill('#fPracGoal', '写成一首短诗');
    await page.fill('#fPracBody', '灯一盏盏亮了');
    await page.click('#btnOpenPractice');
    await toastIs(page, '已发出共同实践邀约《港口夜色》');

    const question = '为什么初一和十五的潮水特别大呢，这个问题想了很久';
    const overviews = seen['/api/v05/overview'].count;
    await page.click('#btnToggleNewResearch');
    await page.fill('#fResQuestion', question);
    await page.fill('#fResScope', '雾汀海湾');
    await page.click('#btnCreateResearch');
    await toastIs(page, '已建立受管研究课题');
    await until('the world overview read again', () => seen['/api/v05/overview'].count > overviews);
    assert.deepEqual(postedBodies(sent), [
      { title: '港口夜色 · 背景资料', text: '写成一首短诗\n\n灯一盏盏亮了', origin: '共同实践初稿自动建档', source_kind: 'user_supplied' },
      { title: '港口夜色', text: '【目标】写成一首短诗\n\n灯一盏盏亮了', source_artifact_id: 'mat-1', source_version_id: 'mat-1-v1' },
      { title: [...question].slice(0, 18).join('') + ' · 初始线索', text: '研究问题：' + question + '\n观察范围：雾汀海湾',
        origin: '研究课题立项自动建档', source_kind: 'user_supplied' },
      { question, title: '', scope: '雾汀海湾', source_refs: [{ artifact_id: 'mat-2', source_revision: 'mat-2-v1' }] },
    ]);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('inspectors: the revision a close names, the body without its markers, refused and failed writes and reads', async () => {
  const studies = {
    r3: { id: 'r3', title: '潮汐', version_number: 3, head_version_id: 'r3-v3', content: '<!-- velkin-artifact id=r3 -->\n第三版' + MARKUP,
      sources: [{ title: '剪报', status: 'STALE' }, { artifact_id: 'm2', freshness: 'checked' }] },
    r7: { id: 'r7', revision: '7', version_number: 3 },
    r0: { id: 'r0', revision: 0, version_number: 3 },
  };
  const { page, errors, close, seen } = await openSocial(() => hub({
    research: { data: { projects: Object.values(studies) } },
    shared_practice: { data: { practices: [{ id: 'p1', title: '三行诗' }] } },
  }), {
    '/api/v05/research': (request) => {
      const id = new URL(request.url()).searchParams.get('id');
      return studies[id] ? [200, { ok: true, data: { project: studies[id] } }] : [200, { ok: false, reason: '没有这个课题' }];
    },
    '/api/v05/research/close': () => [200, { ok: true, status: 'applied' }],
    '/api/v05/research/update': () => [200, { ok: false }],
    '/api/v05/shared-practice/work': () => [200, { ok: true, data: { work: { id: 'p1', title: '三行诗', state: 'PAUSED', work: { text: '船回来了', version_id: 'p1-w2' } } } }],
    '/api/v05/shared-practice/action': () => [200, { ok: false, reason: '这一轮已被改动' }],
    '/api/v05/contact': () => [400, { ok: false, reason: 'BAD_JSON' }],
  });
  try {
    await page.click('#socialModeTabs [data-smode="practice"]');
    await page.click('[data-open-research="r3"]');
    await page.waitForSelector('#fResearchBody');
    assert.equal(await page.textContent('#v05ResearchInspector .proj-body'), '第三版' + MARKUP);
    assert.deepEqual(await page.$$eval('#v05ResearchInspector .soc-chips .ws-badge', (els) => els.map((e) => e.textContent)),
      ['剪报 · 源资料已更新', '参考资料 · 待核对']);
    await page.fill('#fResearchBody', '  ');
    await page.click('[data-research-act="update"]');
    await toastIs(page, '研究笔记正文不能为空');
    await page.fill('#fResearchBody', '第四版');
    await page.click('[data-research-act="update"]');
    await toastIs(page, '更新失败：版本冲突');
    assert.deepEqual(seen['/api/v05/research/update'].bodies, [{ id: 'r3', content: '第四版', expected_head: 'r3-v3' }]);

    for (const id of ['r3', 'r7', 'r0']) {
      await page.click('[data-open-research="' + id + '"]');
      await page.waitForFunction((i) => inspectedResearch() === i && VelkinKit.$('fResearchBody'), id);
      page.once('dialog', (dialog) => dialog.accept());
      await page.click('[data-research-act="close"]');
      await toastIs(page, '研究课题已归档结题');
      await page.evaluate(() => VelkinKit.showToast(''));
    }
    assert.deepEqual(seen['/api/v05/research/close'].bodies.map((b) => [b.id, b.expected_revision]), [['r3', 3], ['r7', 7], ['r0', 1]]);

    // a research entry that is gone by the time it is opened
    await page.evaluate(() => {
      const gone = document.createElement('button');
      gone.setAttribute('data-open-research', 'gone');
      VelkinKit.$('v05ResearchList').append(gone);
      gone.click();
      gone.remove();
    });
    await page.waitForFunction(() => VelkinKit.$('v05ResearchInspector').textContent !== '正在读取…');
    assert.equal(await page.textContent('#v05ResearchInspector'), '读取失败：没有这个课题');

    await page.click('[data-open-practice="p1"]');
    await page.waitForSelector('#fPracticeRound');
    assert.equal(await page.inputValue('#fPracticeRound'), '船回来了');
    assert.equal(await page.textContent('[data-practice-act="pause"]'), '继续课题');
    await page.click('[data-practice-act="submit"]');
    await toastIs(page, '这一轮已被改动');
    assert.deepEqual(seen['/api/v05/shared-practice/action'].bodies, [{ id: 'p1', action: 'submit', expected_head: 'p1-w2', text: '船回来了' }]);

    await page.click('#socialModeTabs [data-smode="contact"]');
    await page.fill('#fContactText', '早');
    await page.click('#btnSendContact');
    await toastIs(page, '投递失败：提交的内容格式不对，请刷新页面后再试');
    assert.deepEqual(seen['/api/v05/contact'].bodies, [{ kind: 'LOCAL_MESSAGE', text: '早', scope: '' }]);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('phrase book: a new phrase, an edit cancelled and saved, a delete of the one edited, a failed save; a sample fills the form', async () => {
  let items = [];
  let refuse = null;
  const { page, errors, close, seen } = await openSocial(() => hub({ shared_phrases: items }), {
    '/api/v05/phrases': (request) => {
      const body = JSON.parse(request.postData());
      if (refuse) return [200, { ok: false, reason: refuse }];
      if (body.action === 'delete') {
        const before = items.length;
        items = items.filter((e) => e.id !== body.id);
        return [200, { ok: items.length < before, items }];
      }
      const entry = { id: body.id || 'phr_' + (items.length + 1), phrase: body.phrase, meaning: body.meaning, origin: body.origin };
      items = [entry, ...items.filter((e) => e.id !== entry.id)];
      return [200, { ok: true, entry, items }];
    },
  });
  try {
    await page.click('#socialModeTabs [data-smode="phrases"]');
    await page.click('#btnSavePhrase');
    await toastIs(page, '请填写说法词条与约定含义');
    await page.click('[data-phrase-sample="tea"]');
    assert.deepEqual(await Promise.all(['#fPhraseTerm', '#fPhraseOrigin', '#fPhraseMeaning'].map((f) => page.inputValue(f))),
      ['续一壶', '聊到兴头上总要再泡一壶茶', '这个话题还没聊完，我们接着说']);
    await page.click('#btnSavePhrase');
    await toastIs(page, '已记住说法「续一壶」');
    assert.equal(await page.inputValue('#fPhraseTerm'), '', 'a saved phrase resets the form');
    assert.equal(await page.textContent('#phrasesCountMeta'), '1 条');

    // which phrase an edit saves shows in the bodies the day service receives (below)
    const form = () => page.evaluate(() => [VelkinKit.$('fPhraseTerm').value, VelkinKit.$('btnSavePhrase').textContent, VelkinKit.$('btnCancelPhraseEdit').hidden]);
    await page.click('[data-phrase-act="edit"]');
    assert.deepEqual(await form(), ['续一壶', '保存修改', false]);
    await page.click('#btnCancelPhraseEdit');
    assert.deepEqual(await form(), ['', '保存说法', true]);
    await page.click('[data-phrase-act="edit"]');
    await page.fill('#fPhraseMeaning', '再聊一会儿');
    await page.click('#btnSavePhrase');
    await toastIs(page, '共同说法已更新');
    assert.match(await page.textContent('#v05PhrasesList'), /再聊一会儿/);

    await page.click('[data-phrase-act="edit"]');
    await page.click('[data-phrase-act="delete"]');
    await toastIs(page, '已删除「续一壶」');
    assert.deepEqual(await form(), ['', '保存说法', true]);
    assert.equal(await page.textContent('#phrasesCountMeta'), '0 条');

    refuse = '共同说法本最多保存 64 条，请先整理旧词条';
    await page.fill('#fPhraseTerm', '看海');
    await page.fill('#fPhraseMeaning', '出去走走');
    await page.click('#btnSavePhrase');
    await toastIs(page, refuse);
    assert.equal(await page.inputValue('#fPhraseTerm'), '看海', 'a refused save keeps the form');
    assert.deepEqual(seen['/api/v05/phrases'].bodies.map((b) => [b.action, b.id, b.phrase]), [
      ['upsert', '', '续一壶'], ['upsert', 'phr_1', '续一壶'], ['delete', 'phr_1', '续一壶'], ['upsert', '', '看海'],
    ]);

    refuse = null;
    await page.click('#btnSavePhrase');
    await toastIs(page, '已记住说法「看海」');
    await page.click('#socialModeTabs [data-smode="contact"]');
    await page.evaluate(() => document.querySelector('[data-starter-act="phrase"]').click());
    await page.waitForFunction(() => document.activeElement === VelkinKit.$('fPhraseTerm'));
    assert.equal(await page.evaluate(() => VelkinKit.$('socPanePhrases').classList.contains('on')), true, 'the guide\'s phrase step opens the phrase book');
    await page.click('[data-phrase-act="talk"]');
    await page.waitForFunction(() => VelkinKit.pageView.curNavKey === 'talk' && VelkinKit.$('msgInput').value === '看海');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});
