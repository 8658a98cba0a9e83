// Chatting with the companion in a real browser: the talk page and the home card against the
// desktop on a laid-out stand-in backend (the desktop's supervisor runs the stand-in gateway),
// stopping a turn before and after its run is known, the blocking fallback, and the chat's
// Markdown; a busy companion whose stand-in day service leaves the messages of the talk page and
// of the home card in its mailbox, where the talk page finds them again after a reload, and the
// room display reloaded once such a message is answered. Frames the stand-in cannot produce (a gate's stop, tool steps,
// a failure) are scripted through request interception.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { calls, errorText, fakeJson, liveJson, openPageQuickStart, recordRequests, standIns, until, useBrowserAndDesktop, waitPageStarted } from './harness.mjs';

const env = useBrowserAndDesktop({ backend: true });
const STAND_INS = ['loadV07V03Companion', 'loadV07AutonomyRhythm', 'refreshActiveLivingCards'];

// The desktop's supervisor starts the gateway a moment after the desktop itself.
let gatewayUp = null;
function gatewayReady() {
  gatewayUp = gatewayUp || env.desktop.gateway.ready();
  return gatewayUp;
}

// The page opened on the home page: the status snapshot and the settings (routes of later
// features) are answered in the browser as for an installed backend. options go to openPage.
async function openHome(setup, options = {}) {
  await gatewayReady();
  return openPageQuickStart(env.browser, env.desktop, {
    ...options,
    setup: async (page) => {
      await fakeJson(page, '/api/snapshot', { ok: true, pid: 4242 });
      await fakeJson(page, '/api/config', { ok: true, config: { profile: env.desktop.backend.profile }, model: { model: 'demo-model' } });
      // An empty conversation whose badge never asks for a reload: these tests script their own turns.
      await fakeJson(page, '/api/history', { session: 'velkin-desktop', messages: [] });
      await fakeJson(page, '/api/session', { id: 'velkin-desktop', title: '' });
      await page.addInitScript(...standIns(STAND_INS));
      if (setup) await setup(page);
    },
  });
}

// The page opened on the home page, then the talk page through the navigation.
async function openTalk(setup, options) {
  const opened = await openHome(setup, options);
  await opened.page.waitForFunction(() => VelkinKit.pageView.curPage === 'her');
  await opened.page.click('#nav > .nav-btn[data-nav="talk"]');
  await opened.page.waitForFunction(() => VelkinKit.pageView.curPage === 'talk');
  return opened;
}

// An event stream made of these frames, as the chat route writes them.
function sse(frames) {
  return frames.map((f) => 'data: ' + JSON.stringify(f) + '\n\n').join('');
}

function companionRows(page) {
  return page.evaluate(() => [...document.querySelectorAll('#chat .mrow.her')].map((r) => ({
    text: r.dataset.fullText, raw: r.dataset.rawText, time: r.querySelector('.mtime').textContent,
  })));
}

function runsReceived() {
  return env.desktop.gateway.journal('/v1/runs').map((e) => JSON.parse(e.body));
}

test('renderMarkdownSafe: the small Markdown, and nothing raw from a message', async () => {
  const { page, errors, close } = await openTalk();
  try {
    const cases = [
      ['**粗** *斜* `码`', '<p><strong>粗</strong> <em>斜</em> <code>码</code></p>'],
      ['`**不是粗体**` 和 **a*b**', '<p><code>**不是粗体**</code> 和 **a<em>b</em>*</p>'],
      ['<b>粗</b> & "引号" \'单\'', '<p>&lt;b&gt;粗&lt;/b&gt; &amp; &quot;引号&quot; \'单\'</p>'],
      ['```js\nlet a = "<x>";\n\n```', '<pre class="md-code"><code>let a = &quot;&lt;x&gt;&quot;;\n</code></pre>'],
      ['- 一\n* 二\n1. 三', '<ul><li>一</li><li>二</li></ul><ol><li>三</li></ol>'],
      ['> 她说\n>没空格\n正文', '<blockquote><div class="md-qline">她说</div><div class="md-qline">没空格</div></blockquote><p>正文</p>'],
      ['a\r\n\rb', '<p>a</p><p class="md-gap"></p><p>b</p>'],
      ['看 ``` x ``` 这里', '<p>看 <pre class="md-code"><code> x </code></pre> 这里</p>'],
      ['x\u00000\u0000y', '<p>x0y</p>'],
      ['```\nA\n```\n\u00000\u0000', '<pre class="md-code"><code>A</code></pre><p>0</p>'],
      ['# 标题 [链](javascript:x) <img src=x onerror=alert(1)> | a | b |',
        '<p># 标题 [链](javascript:x) &lt;img src=x onerror=alert(1)&gt; | a | b |</p>'],
      [null, '<p class="md-gap"></p>'],
    ];
    const got = await page.evaluate((list) => list.map(([text]) => renderMarkdownSafe(text)), cases);
    assert.deepEqual(got, cases.map(([, html]) => html));
    // Typed markup stays text once in the page.
    const tags = await page.evaluate(() => {
      const box = document.createElement('div');
      box.innerHTML = renderMarkdownSafe('<script>alert(1)</script><img src=x onerror="window.__owned=1"><a href="x">y</a>');
      return { tags: [...box.querySelectorAll('*')].map((e) => e.tagName), owned: !!window.__owned };
    });
    assert.deepEqual(tags, { tags: ['P'], owned: false });
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the talk page sends, streams the reply in, copies and quotes it', async () => {
  env.desktop.gateway.setScenario({ reply: '今天风很大，窗外的海面一片白浪，我们晚点再出门吧。', delta_ms: 120 });
  const { page, errors, close } = await openTalk((p) => p.context().grantPermissions(['clipboard-read', 'clipboard-write']));
  try {
    await page.fill('#msgInput', '  今天风大吗？  ');
    await page.press('#msgInput', 'Enter');
    await page.waitForFunction(() => document.querySelector('#chat .mrow.me')?.dataset.fullText === '今天风大吗？');
    assert.equal(await page.evaluate(() => VelkinKit.$('msgInput').value), '');
    assert.deepEqual(await page.evaluate(() => ({ label: VelkinKit.$('btnSend').textContent, disabled: VelkinKit.$('btnSend').disabled, stop: !VelkinKit.$('btnStopTalk').hidden })),
      { label: '回复中', disabled: true, stop: true });
    // The reply grows delta by delta before it is complete.
    await page.waitForFunction(() => {
      const row = document.querySelector('#chat .mrow.her');
      const text = row ? row.dataset.fullText : '';
      return text.length > 0 && text.length < 20;
    });
    await page.waitForFunction(() => document.querySelector('#chat .mrow.her')?.dataset.fullText === '今天风很大，窗外的海面一片白浪，我们晚点再出门吧。');
    await page.waitForFunction(() => VelkinKit.$('btnSend').textContent === '发送' && VelkinKit.$('btnStopTalk').hidden && !talkTurn());
    assert.equal(await page.evaluate(() => document.querySelector('#chat .mrow.her .msg').innerHTML),
      '<p>今天风很大，窗外的海面一片白浪，我们晚点再出门吧。</p>');
    assert.deepEqual(runsReceived().at(-1), { channel_mode: '', input: '今天风大吗？', session_id: 'velkin-desktop' });

    await page.click('#chat .mrow.her .mbtn:text("复制")');
    await page.waitForFunction(() => document.querySelector('#chat .mrow.her .mbtn').textContent === '已复制');
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), '今天风很大，窗外的海面一片白浪，我们晚点再出门吧。');
    assert.equal(await page.evaluate(() => VelkinKit.$('toastPill').textContent), '✓已复制到剪贴板');

    const long = '风'.repeat(300) + '  \n\n 海';
    env.desktop.gateway.setScenario({ reply: long, delta_ms: 20 });
    await page.fill('#msgInput', '再说一遍');
    await page.press('#msgInput', 'Enter');
    await page.waitForFunction(() => !talkTurn() && document.querySelector('#chat .mrow.her:last-of-type')?.dataset.fullText.startsWith('风风'));
    await page.click('#chat .mrow.her:last-of-type .mbtn:text("引用")');
    assert.equal(await page.evaluate(() => VelkinKit.$('msgInput').value), '> ' + '风'.repeat(120) + '…\n\n');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'msgInput');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the home card sends and shows the exchange with the way to the talk page', async () => {
  env.desktop.gateway.setScenario({ delta_ms: 20 });
  const { page, errors, close } = await openHome();
  try {
    await page.evaluate(() => loadHistory(true));
    const historyReads = recordRequests(page, '/api/history');
    await page.fill('#homeInput', '晚上去海边吗');
    await page.click('#btnHomeSend');
    // The continue link comes with the finished exchange; the streaming bubble has the same text before it.
    await page.waitForFunction(() => VelkinKit.$('resumeBox').querySelector('.rx-a .md')?.textContent === '收到：晚上去海边吗'
      && VelkinKit.$('resumeBox').querySelector('[data-go-talk-cont]'));
    assert.equal(await page.evaluate(() => VelkinKit.$('resumeBox').querySelector('.rx-q').textContent), '晚上去海边吗');
    assert.equal(await page.evaluate(() => VelkinKit.$('resumeAt').textContent), '刚刚');
    await page.waitForFunction(() => (window.__calls || []).some((c) => c.name === 'refreshActiveLivingCards'));
    const readsBeforeTalk = historyReads.length;
    await page.click('#resumeBox [data-go-talk-cont]');
    await page.waitForFunction(() => VelkinKit.pageView.curPage === 'talk');
    await until('the talk page reloads its history', () => historyReads.length > readsBeforeTalk);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('a history read that began before the home card sent does not draw over the exchange', async () => {
  env.desktop.gateway.setScenario({ delta_ms: 20 });
  let releaseHistory;
  const held = new Promise((resolve) => { releaseHistory = resolve; });
  const { page, errors, close } = await openHome(async (p) => {
    // The start-up's history read answers only after the exchange is drawn, with the empty history.
    await p.route((url) => url.pathname === '/api/history', async (route) => {
      await held;
      await route.fulfill({ contentType: 'application/json', body: JSON.stringify({ session: 'velkin-desktop', messages: [] }) });
    });
  });
  try {
    await page.waitForFunction(() => VelkinKit.jgetInFlight.has('/api/history'));
    await page.fill('#homeInput', '明天看日出');
    await page.click('#btnHomeSend');
    await page.waitForFunction(() => VelkinKit.$('resumeBox').querySelector('.rx-a .md')?.textContent === '收到：明天看日出'
      && VelkinKit.$('resumeBox').querySelector('[data-go-talk-cont]'));
    releaseHistory();
    await page.waitForFunction(() => !VelkinKit.jgetInFlight.has('/api/history'));
    assert.equal(await page.evaluate(() => VelkinKit.$('resumeBox').querySelector('.rx-q')?.textContent), '明天看日出');
    assert.equal(await page.evaluate(() => VelkinKit.$('resumeAt').textContent), '刚刚');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    releaseHistory();
    await close();
  }
});

test('stop before the run is known aborts the request; after it, the server stops the run', async () => {
  // The gateway takes its time to create the run: the page has the stream's head and no frame.
  env.desktop.gateway.setScenario({ rules: [{ method: 'POST', path: '/v1/runs', delay_ms: 4000, json: { run_id: 'run_slow' } }] });
  const { page, errors, close } = await openTalk();
  try {
    await page.fill('#msgInput', '在吗');
    await page.click('#btnSend');
    await page.waitForFunction(() => talkTurn() && !talkTurn().pending);
    await page.click('#btnStopTalk');
    await page.waitForFunction(() => [...document.querySelectorAll('#chat .msg.sys')].some((e) => e.textContent === '已停止本轮生成'));
    assert.equal(await page.evaluate(() => document.querySelectorAll('#chat .mrow.her').length), 0);
    assert.equal(env.desktop.gateway.journal().filter((e) => e.path.endsWith('/stop')).length, 0);

    env.desktop.gateway.setScenario({ reply: '从前有一座灯塔，灯塔里住着一只猫，猫每天都数海上的船。', delta_ms: 400 });
    await page.fill('#msgInput', '讲个故事');
    await page.click('#btnSend');
    await page.waitForFunction(() => talkTurn()?.runId && document.querySelector('#chat .mrow.her:last-of-type')?.dataset.fullText);
    const runId = await page.evaluate(() => talkTurn().runId);
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !talkTurn());
    const stops = env.desktop.gateway.journal('/v1/runs/' + runId + '/stop');
    assert.equal(stops.length, 1, 'the page asked the server to stop the run first');
    const last = (await companionRows(page)).at(-1);
    assert.ok(last.text.startsWith('从前'), last.text);
    assert.match(last.time, /^\d\d:\d\d · 已停止$/);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('a stream that cannot be read falls back to the blocking route once', async () => {
  env.desktop.gateway.setScenario({ delta_ms: 5 });
  const { page, errors, close } = await openTalk((p) => p.route((url) => url.pathname === '/api/talk/stream',
    (route) => route.fulfill({ status: 503, contentType: 'text/plain', body: 'no streams here' })));
  try {
    const before = runsReceived().length;
    await page.fill('#msgInput', '用另一条路');
    await page.click('#btnSend');
    await page.waitForFunction(() => document.querySelector('#chat .mrow.her')?.dataset.fullText === '收到：用另一条路');
    assert.equal(runsReceived().length, before + 1);

    // A blank text fails on both routes: the blocking route's 400 ends the turn as an error.
    await page.fill('#msgInput', '   \u3000');
    await page.press('#msgInput', 'Enter');
    assert.equal(await page.evaluate(() => document.querySelectorAll('.fail-row').length), 0, 'a blank text is not sent at all');
    const reasons = await page.evaluate(() => new Promise((resolve) => {
      streamTalkTurn(' ', { onDone: () => resolve('done'), onCancelled: () => resolve('cancelled'), onError: (reason) => resolve(reason) });
    }));
    assert.equal(reasons, '请先填写内容再提交', 'the refusal reads in words');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('scripted frames: tool steps, a failure with its retry, a gate stop on the home card, a deferral', async () => {
  let frames = [
    { event: 'run.admitted', run_id: 'r1' },
    { event: 'tool.started', tool: 'tavik_phone', preview: 'diary' },
    { event: 'message.delta', run_id: 'r1', delta: '我在写日记' },
    { event: 'tool.completed' },
    { event: 'run.failed', run_id: 'r1', error: '模型超时' },
  ];
  // The companion's mailbox as its rhythm and her talk presence list it: the scripted deferral's
  // message once it is sent. (The stand-in's own presence would list its own mailbox, without the
  // scripted message, and the page's next context read would take the card away.)
  let mailbox = [];
  const { page, errors, close } = await openTalk(async (p) => {
    await p.route((url) => url.pathname === '/api/talk/stream', (route) =>
      route.fulfill({ status: 200, contentType: 'text/event-stream', body: sse(frames) }));
    await liveJson(p, '/api/v07/autonomy-rhythm', () =>
      [200, { ok: true, supported: true, reason_code: null, rhythm: { reply_rhythm: { pending_messages: mailbox } } }]);
    await liveJson(p, '/api/v07/talk-presence', () => [200, { ok: true, presence: { pending_deferred: mailbox } }]);
  });
  try {
    // What a tool step reads as, from the stream's own frames.
    const firstFrames = frames;
    frames = [{ event: 'run.admitted', run_id: 'r0' }, { event: 'tool.started', tool: 'tavik_phone', preview: 'DIARY entry' },
      { event: 'run.completed', run_id: 'r0', output: '好' }];
    assert.deepEqual(await page.evaluate(() => new Promise((resolve) => {
      const steps = [];
      streamTalkTurn('写什么呢', { onTool: (text, running) => running && steps.push(text), onDone: () => resolve(steps), onError: () => resolve(steps) });
    })), ['正在随身手机上记录文字…']);
    frames = firstFrames;
    await page.waitForFunction(() => !talkTurn());
    await page.fill('#msgInput', '在干嘛');
    await page.click('#btnSend');
    await page.waitForSelector('.fail-row');
    assert.equal(await page.evaluate(() => document.querySelector('.fail-row .msg.sys').textContent), '发送失败：模型超时');
    assert.equal((await companionRows(page))[0].text, '我在写日记', 'the partial text stays');

    frames = [{ event: 'run.admitted', run_id: 'r2' }, { event: 'message.delta', delta: '好的' }, { event: 'run.completed', run_id: 'r2', output: '' }];
    await page.click('.fail-row .retry');
    await page.waitForFunction(() => document.querySelectorAll('#chat .mrow.her').length === 2 && !talkTurn());
    assert.equal((await companionRows(page))[1].text, '好的', 'an empty output keeps the streamed text');
    assert.equal(await page.evaluate(() => document.querySelectorAll('.fail-row').length), 0);
    assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('#chat .mrow.me')].map((r) => r.dataset.fullText)),
      ['在干嘛', '在干嘛']);

    // A deferral leaves the message in the companion's phone mailbox.
    frames = [{ event: 'run.deferred', status: 'deferred', deferred: { delivery_mode: 'DEFERRED_HOURS', msg_id: 'm5', delay_minutes: 125, status_line: 'TA在码头帮忙' } }];
    mailbox = [{ msg_id: 'm5', status: 'QUEUED_ON_PHONE', user_text: '晚点回我', delay_minutes: 125, status_line: 'TA在码头帮忙' }];
    await page.fill('#msgInput', '晚点回我');
    await page.click('#btnSend');
    await page.waitForFunction(() => sessionMailboxNotices().length === 1 && !talkTurn());
    const card = await page.evaluate(() => {
      const row = document.querySelector('#chat .mrow.her[data-deferred-key="def_srv_m5"]');
      return { key: sessionMailboxNotices()[0].key, msgId: row.dataset.deferredMsgid, text: row.querySelector('.msg').textContent };
    });
    assert.deepEqual(card, {
      key: 'def_srv_m5', msgId: 'm5',
      text: '消息已留在TA手机信箱（预计约 2.1 小时后（剩 125 分钟）看手机再回）TA在码头帮忙 —— 这是真实的异步生活节奏，不是断网报错，也不是冷战生闷气。真是急事 · 敲门找TA',
    });

    // The home card: a gate stop reloads the companion-state card.
    frames = [
      { event: 'run.started', stop_triggered: true, aftercare: true },
      { event: 'message.delta', delta: '好的，我们停下。' },
      { event: 'run.completed', status: 'completed', output: '好的，我们停下。', reply: '好的，我们停下。', stop_triggered: true, aftercare: true },
    ];
    await page.click('#nav > .nav-btn[data-nav="her"]');
    // the classic home view loads its cards once it shows, the companion-state card among them
    await page.waitForFunction(() => window.__calls.some((c) => c.name === 'loadV07V03Companion'));
    await page.fill('#homeInput', '停');
    await page.press('#homeInput', 'Enter');
    await page.waitForFunction(() => VelkinKit.$('resumeBox').querySelector('.rx-a .md')?.textContent === '好的，我们停下。');
    assert.equal((await calls(page, 'loadV07V03Companion')).length, 2, 'the home view\'s load and the gate stop\'s');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

// A deferred turn scripted for the talk stream: its frames, and the companion's mailbox as her talk
// presence lists it once the turn is deferred.
function scriptedDeferral(msgId, text) {
  return {
    frames: [{ event: 'run.deferred', status: 'deferred', deferred: { delivery_mode: 'DEFERRED_HOURS', msg_id: msgId, delay_minutes: 30 } }],
    mailbox: [{ msg_id: msgId, status: 'QUEUED_ON_PHONE', user_text: text, delay_minutes: 30 }],
  };
}

test('a reply the mailbox held back, once delivered on the talk page or the home card, reloads the room display', async () => {
  let frames = [];
  // The companion's mailbox as her talk presence lists it, following the scripted turns (the
  // stand-in's own presence would list its own mailbox, and a context read would take the cards away).
  let mailbox = [];
  const { page, errors, close } = await openTalk(async (p) => {
    await p.addInitScript(...standIns(['loadV07RoomDisplay']));
    await p.route((url) => url.pathname === '/api/talk/stream', (route) =>
      route.fulfill({ status: 200, contentType: 'text/event-stream', body: sse(frames) }));
    await liveJson(p, '/api/v07/talk-presence', () => [200, { ok: true, presence: { pending_deferred: mailbox } }]);
  });
  const deferral = (msgId, text) => {
    const scripted = scriptedDeferral(msgId, text);
    mailbox = scripted.mailbox;
    return scripted.frames;
  };
  const answer = [{ event: 'message.delta', delta: '我回来啦' }, { event: 'run.completed', output: '我回来啦' }];
  const answered = () => {
    mailbox = [];
    return answer;
  };
  const forced = async () => (await calls(page, 'loadV07RoomDisplay')).filter((c) => c.args[0] === true).length;
  try {
    frames = deferral('m-talk', '忙完回我');
    await page.fill('#msgInput', '忙完回我');
    await page.click('#btnSend');
    await page.waitForFunction(() => sessionMailboxNotices().length === 1 && !talkTurn());
    assert.equal(await forced(), 0, 'a deferral changes nothing in the room');
    frames = answered();
    // the card redraws itself every second, so its button is found and pressed in one step inside
    // the page, once the chat has drawn it
    await page.waitForFunction(() => {
      const button = document.querySelector('#chat .mrow.her[data-deferred-key="def_srv_m-talk"] .msg button');
      button?.click();
      return !!button;
    });
    await until('the talk page\'s forced reload', async () => (await forced()) === 1);
    // the talk page's turn is over before the home card sends (a send while a turn runs is refused)
    await page.waitForFunction(() => !talkTurn());

    await page.click('#nav > .nav-btn[data-nav="her"]');
    frames = deferral('m-home', '到家说一声');
    await page.fill('#homeInput', '到家说一声');
    await page.press('#homeInput', 'Enter');
    await page.waitForFunction(() => VelkinKit.$('resumeAt').textContent === '已留信箱');
    frames = answered();
    await page.click('#resumeBox .rx-knock');
    await page.waitForFunction(() => VelkinKit.$('resumeBox').querySelector('.rx-a .md')?.textContent === '我回来啦');
    await until('the home card\'s forced reload', async () => (await forced()) === 2);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('a pending list read that began before a deferral does not take its card away; a later one does', async () => {
  let frames = [];
  let mailbox = [];
  // The next presence read waits for this promise, and answers with the mailbox of its arrival.
  let holdNext = null;
  let presence;
  // The page's clock stands still, so no refresh of its own reads the presence meanwhile.
  const { page, errors, close } = await openTalk(async (p) => {
    await p.route((url) => url.pathname === '/api/talk/stream', (route) =>
      route.fulfill({ status: 200, contentType: 'text/event-stream', body: sse(frames) }));
    presence = await liveJson(p, '/api/v07/talk-presence', async () => {
      const listed = mailbox;
      const wait = holdNext;
      holdNext = null;
      if (wait) await wait;
      return [200, { ok: true, presence: { pending_deferred: listed } }];
    });
  }, { clock: new Date('2026-03-02T10:00:00+09:00') });
  const cards = () => page.evaluate(() => sessionMailboxNotices().map((e) => e.msgId));
  try {
    await page.evaluate(() => loadHistory(false));
    let release;
    holdNext = new Promise((resolve) => { release = resolve; });
    const readsBefore = presence.count;
    const early = page.evaluate(() => loadTalkCompanionContext(true));
    await until('the early read', () => presence.count > readsBefore);

    ({ frames, mailbox } = scriptedDeferral('m-late', '晚点聊'));
    await page.fill('#msgInput', '晚点聊');
    await page.click('#btnSend');
    await page.waitForFunction(() => sessionMailboxNotices().length === 1 && !talkTurn());
    release();
    await early;
    assert.deepEqual(await cards(), ['m-late'], 'the read from before the turn keeps its card');
    assert.equal(await page.evaluate(() => document.querySelectorAll('#chat .mrow.her[data-deferred-msgid="m-late"]').length), 1, 'its card is drawn');

    mailbox = [];
    await page.evaluate(() => loadTalkCompanionContext(true));
    assert.deepEqual(await cards(), [], 'a read after the companion answered takes the card away');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('a busy companion: messages from the talk page and the home card wait in its phone mailbox', async () => {
  // The stand-in day service (started by the desktop before the gateway) reads its scenario anew
  // for every request.
  const scenario = path.join(env.desktop.backend.day_root, 'sim', 'scenario.json');
  const { page, errors, close } = await openTalk();
  try {
    fs.writeFileSync(scenario, JSON.stringify({ busy: true }));
    const runsBefore = runsReceived().length;
    await page.fill('#msgInput', '今晚一起看电影吗');
    await page.click('#btnSend');
    await page.waitForFunction(() => sessionMailboxNotices().length === 1 && !talkTurn());
    const card = () => page.evaluate(() => {
      const entry = sessionMailboxNotices()[0];
      const row = document.querySelector('#chat .mrow.her[data-deferred-key="' + entry.key + '"]');
      return { msgId: entry.msgId, title: row ? row.querySelector('.msg strong').textContent : '' };
    });
    const first = await card();
    assert.match(first.msgId, /^msg-[0-9a-f]{12}$/);
    assert.match(first.title, /^消息已留在TA手机信箱（预计约 4[45] 分钟后 · \d\d:\d\d 前后看手机再回）$/);
    await page.evaluate(() => loadHistory(true));
    assert.deepEqual(await card(), first, 'the card survives a history reload');

    // A reload of the page forgets the turn; the card comes back from the companion's rhythm.
    await page.reload({ waitUntil: 'load' });
    await waitPageStarted(page);
    await page.click('#nav > .nav-btn[data-nav="talk"]');
    await page.waitForFunction((id) => document.querySelector('#chat .mrow.her[data-deferred-msgid="' + id + '"] .msg strong') !== null,
      first.msgId);
    const reloaded = await card();
    assert.equal(reloaded.msgId, first.msgId, 'the card survives a page reload');
    assert.match(reloaded.title, /^消息已留在TA手机信箱（预计约 4[345] 分钟后 · \d\d:\d\d 前后看手机再回）$/);
    assert.equal(await page.evaluate(() => sessionMailboxNotices().length), 1);

    await page.click('#nav > .nav-btn[data-nav="her"]');
    await page.fill('#homeInput', '记得吃饭');
    await page.press('#homeInput', 'Enter');
    await page.waitForFunction(() => VelkinKit.$('resumeAt').textContent === '已留信箱');
    const notice = await page.evaluate(() => VelkinKit.$('resumeBox').querySelector('strong').textContent);
    assert.match(notice, /^消息已留在TA手机信箱（预计约 45 分钟后 · \d\d:\d\d 前后看手机再回）$/);
    assert.equal(runsReceived().length, runsBefore, 'no deferred turn reaches the gateway');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    fs.rmSync(scenario, { force: true });
    await close();
  }
});

test('turns the gate answers itself stay on the talk page and the home card across reloads', async () => {
  // The stand-in day service holds an adult scene: "停" gets the stop reply from the gate alone.
  const scenario = path.join(env.desktop.backend.day_root, 'sim', 'scenario.json');
  await gatewayReady();
  fs.writeFileSync(scenario, JSON.stringify({ adult_scene: true }));
  const { page, errors, close } = await openPageQuickStart(env.browser, env.desktop, {
    setup: async (p) => {
      await fakeJson(p, '/api/snapshot', { ok: true, pid: 4242 });
      await p.addInitScript(...standIns(STAND_INS));
    },
  });
  const stopReply = '好的，我们停下。我陪你待一会儿，想喝口温水随时说。';
  const home = () => page.evaluate(() => ({
    q: VelkinKit.$('resumeBox').querySelector('.rx-q')?.textContent,
    a: VelkinKit.$('resumeBox').querySelector('.rx-a')?.textContent,
    at: VelkinKit.$('resumeAt').textContent,
  }));
  // The home card drawn again from the history, as the living-card refresh does.
  const redrawHome = () => page.evaluate(() => { resetResumeSig(); return loadResume(); });
  // The talk column's rows (their texts) but the mailbox cards, which follow the history.
  const column = () => page.evaluate(() => [...document.querySelectorAll('#chat .mrow:not([data-transient-deferred])')]
    .map((r) => r.dataset.fullText));
  try {
    const runsBefore = runsReceived().length;
    await page.fill('#homeInput', '停');
    await page.press('#homeInput', 'Enter');
    await page.waitForFunction((want) => VelkinKit.$('resumeBox').querySelector('.rx-a .md')?.textContent === want && !talkTurn(), stopReply);
    await redrawHome();
    assert.deepEqual(await home(), { q: '停', a: stopReply + '去对话页继续聊 →', at: '刚刚' });

    await page.click('#nav > .nav-btn[data-nav="talk"]');
    await page.waitForFunction(() => VelkinKit.pageView.curPage === 'talk' && VelkinKit.$('chat').childElementCount > 0);
    await page.evaluate(() => loadSessionInfo());
    await page.evaluate(() => loadHistory(true));
    assert.deepEqual((await column()).slice(-2), ['停', stopReply], 'the home card\'s turn is in the column');

    // A turn that reaches the gateway (the scene over), then a stop on the talk page in a new
    // scene: the badge's check and the history's reload keep every turn, in order.
    const lastReply = (want) => page.waitForFunction((text) => !talkTurn()
      && [...document.querySelectorAll('#chat .mrow.her')].at(-1).dataset.fullText === text, want);
    fs.writeFileSync(scenario, JSON.stringify({}));
    await page.fill('#msgInput', '早安');
    await page.click('#btnSend');
    await lastReply('收到：早安');
    fs.writeFileSync(scenario, JSON.stringify({ adult_scene: true }));
    await page.fill('#msgInput', '停');
    await page.click('#btnSend');
    await lastReply(stopReply);
    await page.evaluate(() => loadSessionInfo());
    await page.evaluate(() => loadHistory(true));
    assert.deepEqual((await column()).slice(-6), ['停', stopReply, '早安', '收到：早安', '停', stopReply]);
    assert.equal(await page.evaluate(() => document.querySelectorAll('#chat .mrow:not([data-transient-deferred]):not([data-gate-answered])').length), await page.evaluate(() => VelkinKit.jget('/api/session').then((i) => Math.min(80, i.messages))),
      'the badge counts the stored messages only');
    assert.deepEqual(runsReceived().slice(runsBefore).map((r) => r.input), ['早安'], 'the gate\'s turn never reached the gateway');

    // A message left in the mailbox from the home card stays on the card too.
    fs.writeFileSync(scenario, JSON.stringify({ busy: true }));
    await page.click('#nav > .nav-btn[data-nav="her"]');
    await page.fill('#homeInput', '记得吃饭');
    await page.press('#homeInput', 'Enter');
    await page.waitForFunction(() => VelkinKit.$('resumeAt').textContent === '已留信箱' && !talkTurn());
    await redrawHome();
    const left = await home();
    assert.deepEqual([left.q, left.at], ['记得吃饭', '已留信箱']);
    assert.match(left.a, /^消息已留在TA手机信箱/);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    fs.rmSync(scenario, { force: true });
    await close();
  }
});
