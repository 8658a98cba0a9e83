// The talk page's views in a real browser against the desktop on a laid-out stand-in backend:
// history with its receipts and the badge's reload, the sessions drawer, search and export; the
// identity's pronoun in texts and in the static markup; the status snapshot; the memory notes;
// the mailbox cards and the companion context. Routes of later features are answered in the
// browser (fakeJson / page.route); time runs on page.clock where it matters.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { test } from 'node:test';
import { errorText, fakeJson, liveJson, openPageQuickStart, standIns, stopPoll, until, useBrowserAndDesktop, waitToast } from './harness.mjs';

const env = useBrowserAndDesktop({ backend: true });
const STAND_INS = ['loadV07V03Companion', 'loadV07AutonomyRhythm'];
const BASE = Date.parse('2026-03-01T10:00:00Z');
const at = (seconds) => new Date(BASE + seconds * 1000).toISOString();

// The session the sessions drawer marks current.
const currentSession = (page) => page.evaluate(() => document.querySelector('#talkSessionsList .sess-item.on')?.dataset.sessionId);

// Serves the talk presence the test sets in served.presence, and a rhythm that adds nothing to it;
// the page reads them in its context load (loadTalkCompanionContext).
async function servePresence(page, served) {
  await liveJson(page, '/api/v07/talk-presence', () => [200, { ok: true, presence: served.presence }]);
  await liveJson(page, '/api/v07/autonomy-rhythm', () => [200, { ok: true }]);
}

// The page opened on the home page, then on the talk page through the navigation.
async function openTalk(setup, options = {}) {
  const opened = await openPageQuickStart(env.browser, env.desktop, {
    ...options,
    setup: async (page) => {
      await page.addInitScript(...standIns(STAND_INS));
      if (setup) await setup(page);
    },
  });
  await opened.page.click('#nav > .nav-btn[data-nav="talk"]');
  // The talk page reads its history a quarter second after it shows; a page clock that stands
  // still is moved past that.
  if (options.clock != null) await opened.page.clock.runFor(250);
  await opened.page.waitForFunction(() => VelkinKit.pageView.curPage === 'talk' && VelkinKit.$('chat').childElementCount > 0);
  return opened;
}

function rowTexts(page, selector = '#chat .mrow') {
  return page.evaluate((sel) => [...document.querySelectorAll(sel)].map((r) => r.dataset.fullText), selector);
}

test('history: receipts are claimed by their replies\' windows, once each', async () => {
  const messages = [
    { role: 'assistant', text: 'm0', at: at(0) },
    { role: 'user', text: 'm1', at: at(2) },
    { role: 'assistant', text: 'm2', at: at(30) },
    { role: 'user', text: 'm3', at: at(32) },
    { role: 'assistant', text: 'm4', at: at(60) },
    { role: 'user', text: 'm5', at: at(200) },
    { role: 'assistant', text: 'm6', at: '' },
  ];
  // label -> seconds after BASE; which reply should carry it is in the table below
  const receipts = { a: -50, b: -45, c: 0, d: 2, e: 20, f: 30, g: 65, h: 66, i: 300 };
  const items = Object.entries(receipts).reverse().map(([label, s]) => ({ id: 'r-' + label, label, epoch_ms: BASE + s * 1000 }));
  const { page, errors, close } = await openTalk(async (p) => {
    await fakeJson(p, '/api/history', { session: 'velkin-desktop', messages, error: '' });
    await fakeJson(p, '/api/v05/action-receipts', { items });
    await fakeJson(p, '/api/session', { id: 'velkin-desktop', title: '', messages: 7 });
  });
  try {
    const pills = await page.evaluate(() => [...document.querySelectorAll('#chat .mrow.her')].map((row) =>
      [row.dataset.fullText, [...row.querySelectorAll('.act-label')].map((l) => l.textContent).join('')]));
    assert.deepEqual(pills, [
      ['m0', 'bcd'],  // from 45 s before it (no earlier user message), to the next user message
      ['m2', 'ef'],   // from 5 s before the earlier user message; c and d were claimed already
      ['m4', 'g'],    // to 5 s after its own time, both ends included
      ['m6', ''],     // unknown time and no later user message: no window
    ]);
    assert.equal(await page.evaluate(() => document.querySelector('#chat > :last-child').textContent), '以上是历史对话');
    assert.equal(await page.evaluate(() => VelkinKit.$('talkPromptChips').hidden), true);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the session badge reloads the history when the column and the server disagree', async () => {
  let stored = 79;
  let served = 79;
  const historyReads = { count: 0 };
  const { page, errors, close } = await openTalk(async (p) => {
    const history = await liveJson(p, '/api/history', () => [200, {
      session: 'velkin-desktop',
      messages: Array.from({ length: served }, (_, i) => ({ role: i % 2 ? 'assistant' : 'user', text: 'n' + i, at: at(i) })),
    }]);
    Object.defineProperty(historyReads, 'count', { get: () => history.count });
    await liveJson(p, '/api/session', () => [200, { id: 'velkin-desktop', title: '海边', messages: stored }]);
  });
  try {
    await stopPoll(page);
    const cases = [
      // [server's count, rows the history route gives, live rows added, reloads]
      [80, 80, 0, 1],  // 79 rows shown, 80 stored: reloaded
      [85, 80, 0, 0],  // 80 rows shown and 80 or more stored: the limit, nothing to do
      [85, 80, 2, 1],  // 82 rows (two live ones): reloaded
    ];
    for (const [count, rows, live, reloads] of cases) {
      stored = count;
      served = rows;
      // A live row: one more row of the column than the history gave.
      for (let i = 0; i < live; i++) await page.evaluate(() => VelkinKit.$('chat').append(document.querySelector('#chat .mrow').cloneNode(true)));
      const before = historyReads.count;
      await page.evaluate(() => loadSessionInfo());
      assert.equal(historyReads.count - before, reloads, `server ${count}, live rows ${live}`);
      assert.equal(await page.evaluate(() => document.querySelectorAll('#chat .mrow').length), rows, 'the column holds the history');
    }
    assert.equal(await page.evaluate(() => [VelkinKit.$('talkSessionBadge').textContent, VelkinKit.$('navEmTalk').textContent]).then((v) => v.join('|')),
      '海边 · 85 条消息|85 条');
    assert.equal(await page.evaluate(() => VelkinKit.$('herHeadRight').textContent), '海边 · 85 条消息');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('sessions drawer: switch, a refused rename, search and export', async () => {
  const { page, errors, close } = await openTalk();
  try {
    assert.deepEqual(await rowTexts(page, '#chat .mrow'), await page.evaluate(async () =>
      (await (await fetch('/api/history')).json()).messages.map((m) => m.text)), 'the current session\'s history');
    await page.click('#btnToggleSessions');
    await page.waitForSelector('#talkSessionsList .sess-item');
    const entries = await page.evaluate(() => [...document.querySelectorAll('#talkSessionsList .sess-item')].map((e) =>
      ({ id: e.dataset.sessionId, current: e.classList.contains('on'), tag: e.querySelector('.sess-tag')?.textContent || '' })));
    const current = entries.find((e) => e.current);
    const other = entries.find((e) => !e.current);
    assert.equal(current.tag, '当前');
    assert.ok(other, 'the stand-in has a second session');

    // A refused rename shows the server's reason and keeps the box.
    await page.click(`#talkSessionsList .sess-item[data-session-id="${other.id}"] .sess-rename-btn`);
    const originalTitle = await page.inputValue('#talkSessionsList .sess-rename input');
    await page.fill('#talkSessionsList .sess-rename input', '长'.repeat(41));
    // The list reloads on its own (opening the drawer, the page's refresh): an open box stays
    // open with what was typed and the focus.
    await page.evaluate(() => loadSessionsList());
    assert.deepEqual(await page.evaluate(() => {
      const field = document.querySelector('#talkSessionsList .sess-rename input');
      return [field.closest('.sess-item').dataset.sessionId, field.value.length, document.activeElement === field];
    }), [other.id, 41, true]);
    await page.click('#talkSessionsList .sess-rename .mbtn:text("保存")');
    await page.waitForFunction(() => VelkinKit.$('toastPill').textContent.includes('40'));
    assert.equal(await currentSession(page), current.id, 'a click inside the box does not switch');
    // A rename the server takes closes the box (the title saved as it was).
    await page.fill('#talkSessionsList .sess-rename input', originalTitle);
    await page.click('#talkSessionsList .sess-rename .mbtn:text("保存")');
    await page.waitForFunction(() => VelkinKit.$('toastPill').textContent.includes('会话标题已更新'));
    await page.waitForFunction(() => !document.querySelector('#talkSessionsList .sess-rename'));

    // Switching loads the other session's history.
    const switched = await page.evaluate(async (id) =>
      (await (await fetch('/api/history?session=' + encodeURIComponent(id))).json()).messages.map((m) => m.text), other.id);
    assert.ok(switched.length > 0);
    await page.click(`#talkSessionsList .sess-item[data-session-id="${other.id}"] .sess-title`);
    await page.waitForFunction((id) => document.querySelector('#talkSessionsList .sess-item.on')?.dataset.sessionId === id
      && VelkinKit.$('toastPill').textContent.includes('已切换对话上下文'), other.id);
    await page.waitForFunction((texts) => JSON.stringify([...document.querySelectorAll('#chat .mrow')].map((r) => r.dataset.fullText)) === JSON.stringify(texts), switched);

    // Search: a keyword in another case, counted over the rows shown.
    await page.click('#btnToggleChatSearch');
    const keyword = Array.from(switched[0]).slice(0, 2).join('');
    await page.fill('#fTalkSearch', keyword);
    const hits = switched.filter((t) => t.toLowerCase().includes(keyword.toLowerCase())).length;
    assert.equal(await page.evaluate(() => VelkinKit.$('talkSearchCount').textContent), hits + ' / ' + switched.length + ' 条');
    // Letters match in any case; only the rows present are counted (added and counted at once).
    const mixed = await page.evaluate(() => {
      for (const [who, text] of [['me', 'Hello abc'], ['her', 'xyz']]) {
        const row = document.querySelector('#chat .mrow.' + who).cloneNode(true);
        row.dataset.fullText = text;
        row.dataset.rawText = text.toLowerCase();
        VelkinKit.$('chat').append(row);
      }
      VelkinKit.$('fTalkSearch').value = ' ABC ';
      VelkinKit.$('fTalkSearch').dispatchEvent(new Event('input'));
      return [VelkinKit.$('talkSearchCount').textContent, [...document.querySelectorAll('#chat .mrow')].filter((r) => !r.hidden).map((r) => r.dataset.fullText)];
    });
    const abc = switched.filter((t) => t.toLowerCase().includes('abc'));
    assert.deepEqual(mixed, [(abc.length + 1) + ' / ' + (switched.length + 2) + ' 条', [...abc, 'Hello abc']]);
    await page.click('#btnClearTalkSearch');
    assert.equal(await page.evaluate(() => [...document.querySelectorAll('#chat .mrow')].filter((r) => r.hidden).length), 0);

    // Export: the Markdown file of the current session.
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#btnExport')]);
    assert.match(download.suggestedFilename(), /^velkin-.+-\d{4}-\d{2}-\d{2}\.md$/);
    const text = fs.readFileSync(await download.path(), 'utf8');
    assert.match(text, /^# 我与 .+ 的对话记录\n\n导出时间：.+\n\n---\n\n\*\*/);
    for (const line of switched) assert.ok(text.includes('\n\n' + line + '\n'), line);
    await page.waitForFunction(() => VelkinKit.$('btnExport').textContent === '导出记录' && !VelkinKit.$('btnExport').disabled);

    // Back to the first session for the other tests.
    await page.click('#btnToggleSessions');
    await page.click(`#talkSessionsList .sess-item[data-session-id="${current.id}"] .sess-title`);
    await page.waitForFunction((id) => document.querySelector('#talkSessionsList .sess-item.on')?.dataset.sessionId === id, current.id);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('sessions drawer: an empty list, an untitled entry, a failed read', async () => {
  let reply = [200, { ok: true, current: 'x', sessions: [] }];
  const { page, errors, close } = await openTalk((p) => liveJson(p, '/api/sessions', () => reply));
  try {
    const listed = async () => {
      await page.evaluate(() => loadSessionsList());
      return page.evaluate(() => [...VelkinKit.$('talkSessionsList').querySelectorAll('.sess-title, .sess-meta, .sess-empty')].map((e) => e.textContent).join('|'));
    };
    assert.equal(await listed(), '暂无历史对话记录');
    reply = [200, { ok: true, sessions: [{ id: 'velkin-20260301-093000', title: '', preview: '', messages: 3, current: false }] }];
    assert.equal(await listed(), '对话 093000|3 条消息');
    reply = [200, { ok: true, sessions: 'not a list' }];
    assert.equal(await listed(), '暂无历史对话记录');
    reply = [500, { error: 'x' }];
    assert.equal(await listed(), '读取会话列表失败');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('identity: the pronoun in texts, and the static texts restored exactly', async () => {
  const { page, errors, close } = await openTalk();
  try {
    const cases = [
      // [pronoun, text, adapted]
      ['他', 'TA 在窗边', '他 在窗边'],
      ['他', 'TAB 和 DATA', 'TAB 和 DATA'],
      ['他', '看TA的', '看他的'],
      ['TA', 'TA 在窗边', 'TA 在窗边'],
      ['', 'TA 在窗边', 'TA 在窗边'],
    ];
    for (const [pronoun, text, adapted] of cases) {
      const got = await page.evaluate(([p, t]) => {
        applyIdentity({ name: '小舟', pronoun: p });
        return adaptPronounText(t);
      }, [pronoun, text]);
      assert.equal(got, adapted, `${pronoun}: ${text}`);
    }
    // Every captured place of the markup, as it reads now and as first captured.
    const places = () => page.evaluate(() => pronounPlaces().filter((p) => p.kind === 'text' || p.kind === 'attr')
      .map((p) => [p.kind === 'text' ? p.node.nodeValue : p.node.getAttribute(p.attr), p.text]));
    // A fixture beside the page's own markup, captured afresh: text, title, template, kept-out places.
    await page.evaluate(() => {
      applyIdentity({ name: '小舟', pronoun: '她' });  // the page's own places read as first written
      const box = document.createElement('div');
      box.id = 'pronFixture';
      box.innerHTML = '<p title="她的标题">她在窗边，她很安静</p><span data-pron-tpl="{p}今天有空"></span>'
        + '<code>她</code><span data-keep-pronoun>她留着</span><input id="fPronoun" placeholder="她">';
      document.body.append(box);
      pronounPlaces({ recapture: true });
      applyIdentity({ name: '小舟', pronoun: '她' });
    });
    const fixture = () => page.evaluate(() => VelkinKit.$('pronFixture').innerHTML);
    const first = await places();
    assert.ok(first.length > 0, 'the markup has static texts with the pronoun');
    assert.deepEqual(first.filter(([now, captured]) => now !== captured), []);
    const fixtureFirst = await fixture();
    await page.evaluate(() => applyIdentity({ name: '小舟', pronoun: '他' }));
    assert.deepEqual((await places()).filter(([now]) => now.includes('她')), []);
    assert.equal(await fixture(), '<p title="他的标题">他在窗边，他很安静</p><span data-pron-tpl="{p}今天有空">他今天有空</span>'
      + '<code>她</code><span data-keep-pronoun="">她留着</span><input id="fPronoun" placeholder="她">');
    assert.equal(await page.evaluate(() => VelkinKit.$('msgInput').placeholder), '想和他说点什么…（Enter 发送，Shift+Enter 换行）');
    await page.evaluate(() => applyIdentity({ name: '小舟', pronoun: 'TA' }));
    await page.evaluate(() => applyIdentity({ name: '小舟', pronoun: '她' }));
    assert.deepEqual(await places(), first);
    assert.equal(await fixture(), fixtureFirst);
    assert.deepEqual(await page.evaluate(() => [document.title, VelkinKit.$('talkHerName').textContent, VelkinKit.$('teaserTitle').textContent, VelkinKit.$('sideAvatarChar').textContent]),
      ['velkin · 小舟', '小舟', '小舟记住的事', '小']);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('status: the snapshot with the backend up and down', async () => {
  let snapshot = [200, { alive: true, pid: 4242 }];
  const { page, errors, close } = await openPageQuickStart(env.browser, env.desktop, {
    setup: async (p) => {
      await p.clock.install({ time: BASE + 90 * 60000 });
      await liveJson(p, '/api/snapshot', () => snapshot);
    },
  });
  try {
    const draw = async (doc, status = 200) => {
      snapshot = [status, doc];
      await page.evaluate(() => loadSnapshot());
      return page.evaluate(() => ({
        dot: VelkinKit.$('liveDot').className, head: VelkinKit.$('herHeadRight').textContent, foot: VelkinKit.$('footNote').textContent,
        mods: [...document.querySelectorAll('#modules .mod-card')].map((c) => c.querySelector('.mod-dot').className.replace('mod-dot', '').trim() + ':' + c.querySelector('.mod-desc').textContent),
        inRight: VelkinKit.$('inRight').textContent, inRows: [...document.querySelectorAll('#inList .in-row')].map((r) => [...r.children].map((c) => c.textContent).join(' ')),
        modRight: VelkinKit.$('modRight').textContent, navEv: VelkinKit.$('navEmEv').textContent,
      }));
    };
    const inbound = Array.from({ length: 30 }, (_, i) => ({ at: at(i * 60), source: i % 2 ? 'qqbot' : 'api_server', event: 'DIRECT_MESSAGE', outcome: i % 3 ? 'accepted' : 'DROPPED' }));
    assert.equal(await page.evaluate(() => VelkinKit.pageView.curPage), 'her');
    const up = await draw({
      name: '伴侣', pronoun: 'TA', alive: true, pid: 7,
      authority: { acquired: at(0) },
      memory: { evidence: 12, episodes: 3, closed_episodes: 2 },
      audit: { state: 'DEGRADED' },
      modules: { memory: 'ready', life: 'OFF_PENDING', life_state: 'SLEEPING', supply: 'DEGRADED', supply_count: 0, world_body: 'HEALTHY', world_location: 'home/kitchen' },
      inbound,
    });
    assert.equal(up.dot, 'pring');
    assert.equal(up.head, '已运行 1 小时');
    assert.equal(up.foot, '');
    // the place card names where the overview puts her (the stand-in's world), before the snapshot's code
    const overviewPlace = await page.evaluate(() => VelkinKit.cachedWorldData().location?.name || '');
    assert.deepEqual(up.mods, ['ok:12 条事实', ':安静休息', 'warn:独立作品', 'ok:' + (overviewPlace || '临海的住居·厨房'), 'warn:运行正常']);
    assert.equal(up.modRight, '健康度 · 受限');
    assert.equal(up.navEv, '12 条');
    assert.equal(up.inRight, '共 30 条');
    assert.equal(up.inRows.length, 25);
    assert.equal(up.inRows[0], 'QQ 机器人 · 私聊消息 ' + await page.evaluate((t) => VelkinKit.hhmm(t), at(29 * 60)) + ' · 已接收', 'newest first');

    const worlds = [['harbor_2', '雾汀世界'], ['海边 小屋', '海边 小屋'], ['', '雾汀世界']];
    for (const [location, shown] of worlds) {
      const got = await draw({ alive: true, authority: { acquired: at(90 * 60 - 30) }, modules: { world_location: location } });
      assert.equal(got.mods[3], ':' + (overviewPlace || shown), location);
      assert.equal(got.head, '刚刚启动');
    }
    const down = await draw({ alive: false, pid: 7 });
    assert.deepEqual([down.dot, down.head, down.foot, down.inRows.length], ['pring bad', '服务未运行', '后台服务当前未运行', 0]);
    assert.equal(await page.evaluate(() => VelkinKit.$('herLine').textContent), '后台服务已停止运行');
    const failed = await draw({ error: 'x' }, 500);
    assert.deepEqual([failed.dot, failed.foot], ['pring bad', '读取状态失败：本机服务出了点问题，请稍后再试；一直这样时可到「设置 · 环境与诊断」查看日志']);
    // The status clears its own notes once the backend runs, and leaves another section's message.
    assert.equal((await draw({ alive: true, pid: 8 })).foot, '');
    await page.evaluate(() => VelkinKit.setText('footNote', '配置已保存，服务正在重启…'));
    assert.equal((await draw({ alive: true, pid: 9 })).foot, '配置已保存，服务正在重启…', 'a save\'s note outlives the next read');
    assert.equal((await draw({ alive: false, pid: 9 })).foot, '后台服务当前未运行', 'a stopped backend is said all the same');
    assert.equal((await draw({ alive: true, pid: 10 })).foot, '');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('memory notes: counts, the suppressed toggle, correction and stop-recall', async () => {
  const items = Array.from({ length: 10 }, (_, i) => ({
    id: i === 1 ? '' : 'e' + i, at: at(i * 60), speaker: i === 2 ? 'assistant' : 'user',
    text: '记忆' + i + (i === 4 ? ' 猫咪' : ''), corrected: i === 5, suppressed: i >= 7,
  }));
  let control = [200, { ok: true }];
  let posted = null;
  const { page, errors, close } = await openPageQuickStart(env.browser, env.desktop, {
    setup: async (p) => {
      await fakeJson(p, '/api/evidence', { total: 10, shown: 10, items, error: '' });
      posted = await liveJson(p, '/api/v05/memory/control', () => control);
    },
  });
  try {
    await page.evaluate(() => navGo('world:ev', 'nav'));
    await page.waitForFunction(() => VelkinKit.$('evCount').textContent !== '');
    const view = () => page.evaluate(() => ({
      count: VelkinKit.$('evCount').textContent, toggle: VelkinKit.$('btnToggleSuppressed').hidden ? '' : VelkinKit.$('btnToggleSuppressed').textContent,
      items: [...document.querySelectorAll('#memList .mem-item')].map((e) => e.querySelector('.mem-text').textContent + ':' + e.querySelectorAll('.mbtn').length),
    }));
    let v = await view();
    assert.equal(v.count, '显示 7 条 · 已屏蔽 3 条', 'the shown and the hidden add up to the ten');
    assert.equal(v.toggle, '显示已屏蔽 (3)');
    assert.deepEqual(v.items.slice(0, 3), ['记忆0:2', '记忆1:0', '记忆2:0'], 'no buttons without an id or for the companion\'s words');
    await page.click('#btnToggleSuppressed');
    v = await view();
    assert.deepEqual([v.count, v.toggle, v.items.length, v.items[9]], ['共 10 条（含已屏蔽 3 条）', '隐藏已屏蔽 (3)', 10, '记忆9:0']);
    await page.fill('#fMemSearch', '猫咪');
    assert.equal((await view()).count, '匹配 1 条');
    await page.fill('#fMemSearch', '不存在');
    assert.equal(await page.evaluate(() => VelkinKit.$('memList').textContent), '未找到包含「不存在」的记忆。');
    await page.fill('#fMemSearch', '');

    // Correction: the editor holds the shown text; Enter saves the new one.
    await page.click('#memList .mem-item:first-child .mbtn:text("纠正")');
    assert.equal(await page.evaluate(() => document.activeElement.value), '记忆0');
    await page.fill('#memList .mem-correct input', '其实是记忆零');
    await page.press('#memList .mem-correct input', 'Enter');
    await page.waitForFunction(() => VelkinKit.$('toastPill').textContent.includes('记忆纠正已生效'));
    assert.deepEqual(posted.bodies.at(-1), { action: 'correct', event_id: 'e0', text: '其实是记忆零' });

    // Stop-recall, refused by the control route.
    control = [200, { ok: false, reason: '记忆服务忙' }];
    page.once('dialog', (d) => d.accept());
    await page.click('#memList .mem-item:first-child .mbtn:text("停止召回")');
    await page.waitForFunction(() => VelkinKit.$('toastPill').textContent.includes('操作未生效：记忆服务忙'));
    assert.deepEqual(posted.bodies.at(-1), { action: 'delete', event_id: 'e0', text: '' });
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('memory notes from the stand-in\'s store: the partner\'s own lines offer correction, the companion\'s do not', async () => {
  const { page, errors, close } = await openPageQuickStart(env.browser, env.desktop);
  try {
    await page.evaluate(() => navGo('world:ev', 'nav'));
    await page.waitForFunction(() => !VelkinKit.$('btnToggleSuppressed').hidden);
    await page.click('#btnToggleSuppressed');
    // text -> [who said it, the buttons]
    const items = await page.evaluate(() => Object.fromEntries([...document.querySelectorAll('#memList .mem-item')].map((e) => [
      e.querySelector('.mem-text').textContent,
      [e.querySelector('.mem-meta span').textContent.split(' · ')[1], ...[...e.querySelectorAll('.mbtn')].map((b) => b.textContent)],
    ])));
    assert.deepEqual(items['下周三要体检'], ['你说过', '纠正', '停止召回']);
    assert.deepEqual(items['我其实只是不喜欢生的香菜'], ['你说过', '纠正', '停止召回'], 'a corrected line can be corrected again');
    const reply = items['记住了，不放香菜。'];
    assert.ok(reply.length === 1 && reply[0].endsWith('回应'), JSON.stringify(reply));
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('mailbox cards: counting down, turning ready, one primary button, delivered and kept', async () => {
  const now = BASE;
  let presence = [200, { ok: true, presence: { pending_messages: [] } }];
  let rhythm = [404, { error: 'not found' }];
  // The cards count down from now: the page's clock stands still until the test moves it.
  const { page, errors, close } = await openTalk(async (p) => {
    await fakeJson(p, '/api/history', { session: 'velkin-desktop', messages: [] });
    await fakeJson(p, '/api/session', { id: 'velkin-desktop', messages: 0 });
    await liveJson(p, '/api/v07/talk-presence', () => presence);
    await liveJson(p, '/api/v07/autonomy-rhythm', () => rhythm);
    // no town state: the context's pose is its own default
    await fakeJson(p, '/api/v05/overview', { ok: true, available: false, day_online: false, world_meta: {} });
  }, { clock: now });
  try {
    const cards = () => page.evaluate(() => [...document.querySelectorAll('#chat .mrow.her[data-transient-deferred="1"]')].map((r) =>
      r.dataset.deferredMsgid + ':' + (r.querySelector('.mailbox-ready') ? 'ready' : 'wait') + (r.querySelector('#btnDeliverReadyReply') ? '*' : '')));
    presence = [200, { ok: true, presence: { pending_messages: [
      { msg_id: 'a', text: '早点回我', status: 'QUEUED_ON_PHONE', deliver_after: new Date(now + 50000).toISOString() },
      { msg_id: 'b', text: '还有这件', status: 'READY_TO_REPLY' },
      { msg_id: 'c', text: '已经回过', status: 'DELIVERED' },
      { msg_id: 'd', text: '也回过了', delivered: true },
      { id: 'e', text: '最后一条', status: 'QUEUED', delay_minutes: 125 },
    ] } }];
    await page.evaluate(() => loadHistory(true));
    assert.deepEqual(await cards(), ['a:wait', 'b:ready*', 'e:wait']);
    assert.equal(await page.evaluate(() => document.querySelector('#chat .mrow.her[data-deferred-msgid="e"] .msg strong').textContent),
      '消息已留在TA手机信箱（预计约 2.1 小时后（剩 125 分钟）看手机再回）');
    assert.equal(await page.evaluate(() => VelkinKit.$('navTalkUnreadBadge').hidden), false);
    assert.equal(await page.evaluate(() => VelkinKit.$('talkPromptChips').hidden), true);

    // The delivery moment passes: the 12 s redraw turns the card ready without a server read.
    presence = [500, { error: 'down' }];
    await page.clock.runFor(62000);
    await page.waitForFunction(() => document.querySelectorAll('#chat .mailbox-ready').length === 2);
    assert.deepEqual(await cards(), ['a:ready*', 'b:ready', 'e:wait'], 'only the first ready card carries the primary id');
    assert.equal(await page.evaluate(() => document.querySelectorAll('#btnDeliverReadyReply').length), 1);

    // Both reads failing keeps the cards, on a history load and on a context load.
    await page.evaluate(() => Promise.all([loadHistory(true), loadTalkCompanionContext(true)]));
    assert.deepEqual(await cards(), ['a:ready*', 'b:ready', 'e:wait']);

    // The rhythm alone lists them: a DELIVERED item takes its card away.
    rhythm = [200, { ok: true, rhythm: { reply_rhythm: { pending_messages: [
      { msg_id: 'a', text: '早点回我', status: 'DELIVERED' },
      { msg_id: 'b', text: '还有这件', status: 'READY_TO_REPLY' },
      { id: 'e', text: '最后一条', status: 'QUEUED', delay_minutes: 125 },
    ] }, door_presence: { label: '想静一静' } } }];
    await page.evaluate(() => loadTalkCompanionContext(true));
    assert.deepEqual(await cards(), ['b:ready*', 'e:wait']);
    assert.equal(await page.evaluate(() => document.querySelectorAll('#chat [data-deferred-msgid="a"]').length), 0);
    assert.equal(await page.evaluate(() => VelkinKit.$('talkLocPoseText').textContent), '房间里 · 坐下 · 想静一静');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('context: the intimacy bar\'s "慢一点" caps the scene one tier lower', async () => {
  let posted = null;
  const served = { presence: {} };
  const { page, errors, close } = await openTalk(async (p) => {
    posted = await liveJson(p, '/api/v07/adult-intimacy', () => [200, { ok: true, status: 'ACTIVE', data: null }]);
    await servePresence(p, served);
  });
  try {
    for (const [tier, cap] of [['EXPLICIT', 'SUGGESTIVE'], ['SUGGESTIVE', 'FADE_OUT']]) {
      served.presence = { adult_intimacy: { state: 'active', tier, permit_id: 'p1' } };
      await page.evaluate(() => loadTalkCompanionContext(true));
      const count = posted.count;
      await page.click('#talkIntimacyActions button:text("慢一点")');
      await until('the narrowing', () => posted.count === count + 1);
      assert.deepEqual(posted.bodies.at(-1), { op: 'narrow_scene', permit_id: 'p1', tier_cap: cap }, tier);
      await waitToast(page, '已更新亲密互动分寸');
      await page.evaluate(() => loadTalkCompanionContext());  // joins the reload it starts, which repaints the bar
    }
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('context: the intimacy bar\'s buttons per state, the because pill, held topics', async () => {
  const served = { presence: {} };
  const { page, errors, close } = await openTalk((p) => servePresence(p, served));
  // The context drawn from a presence record.
  const drawn = async (presence, read) => {
    served.presence = presence;
    await page.evaluate(() => loadTalkCompanionContext(true));
    return page.evaluate(read);
  };
  try {
    const cases = [
      // [state, tier, buttons]
      ['PROPOSED', 'EXPLICIT', '同意靠近|先婉拒|慢一点|随时喊停并转入温存'],
      ['ACTIVE', 'FADE_OUT', '随时喊停并转入温存'],
      ['ACTIVE', '', '慢一点|随时喊停并转入温存'],
      ['PAUSED', 'EXPLICIT', '确认继续|随时喊停并转入温存'],
      ['PAUSED_PRESENCE_UNKNOWN', 'SUGGESTIVE', '确认继续|随时喊停并转入温存'],
      ['AFTERCARE', 'EXPLICIT', ''],
      ['ENDED', 'EXPLICIT', null],
    ];
    for (const [state, tier, buttons] of cases) {
      const got = await drawn({ adult_intimacy: { state: state.toLowerCase(), tier, permit_id: 'p1' } },
        () => (VelkinKit.$('talkIntimacyBar').hidden ? null : [...VelkinKit.$('talkIntimacyActions').children].map((b) => b.textContent).join('|')));
      assert.equal(got, buttons, state + ' ' + tier);
    }
    const tags = [['下雨了', '刚才：因为下雨了'], ['因为下雨了', '刚才：因为下雨了'], ['刚才：出门了', '刚才：出门了']];
    for (const [tag, shown] of tags) {
      assert.equal(await drawn({ because_tag: tag }, () => VelkinKit.$('talkBecausePill').textContent), shown);
    }
    const topics = await drawn({ held_threads: [
      { summary: '一', status: 'held' }, { summary: '二', status: 'retracted' }, { topic: '三' }, { title: '四' }, { summary: '五' },
    ] }, () => [...document.querySelectorAll('#talkHeldThreadsBox .held-topic span')].map((s) => s.textContent));
    assert.deepEqual(topics, ['话头还留着：一', '话头还留着：三', '话头还留着：四']);
    assert.equal(await page.evaluate(() => VelkinKit.$('talkContextTray').hidden), false);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});
