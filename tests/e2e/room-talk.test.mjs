// The room's talk panel in a real browser against the desktop on a laid-out stand-in backend:
// each mode's turn reaches the stand-in gateway under that mode's session key, the workbench is
// told when the panel enters or leaves it, the error chip switches to the workbench before it
// sends, the history is drawn, and a deferred turn's knock resends the text as urgent (its reply
// reloads the room display). The room stage's routes and the turns the stand-in cannot produce
// are answered in the browser.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { calls, errorText, fakeJson, openPage, stageModeFirst, standIns, until, useBrowserAndDesktop } from './harness.mjs';

const env = useBrowserAndDesktop({ backend: true });

let gatewayUp = null;
function gatewayReady() {
  gatewayUp = gatewayUp || env.desktop.gateway.ready();
  return gatewayUp;
}

// The home page with the panel drawn; the stage's workbench posts are recorded and answered.
async function openRoom(setup) {
  await gatewayReady();
  const workbench = [];
  const opened = await openPage(env.browser, env.desktop, {
    setup: async (page) => {
      await stageModeFirst(page);
      await page.route((url) => url.pathname === '/api/v05-stage/workbench-mode', (route) => {
        workbench.push(JSON.parse(route.request().postData()));
        return route.fulfill({ contentType: 'application/json', body: '{"ok":true}' });
      });
      if (setup) await setup(page);
    },
  });
  await opened.page.waitForFunction(() => typeof switchMode === 'function' && VelkinKit.$('v05IdiomBar').children.length > 0);
  return { ...opened, workbench };
}

function runsReceived() {
  return env.desktop.gateway.journal('/v1/runs').map((e) => ({ body: JSON.parse(e.body), key: e.headers['x-ridiri-session-key'] }));
}

// Sends a text from the panel's input and waits until the turn has ended.
async function sendFromPanel(page, text) {
  await page.fill('#v05TalkInput', text);
  await page.press('#v05TalkInput', 'Enter');
  await page.waitForFunction(() => !VelkinKit.$('v05TalkSend').disabled && VelkinKit.$('v05TalkStop').hidden
    && !document.querySelector('#v05TalkMsgList .rt-bubble.live'));
}

function lastBubble(page) {
  return page.evaluate(() => [...document.querySelectorAll('#v05TalkMsgList .rt-row.partner .rt-bubble')].at(-1).textContent);
}

test('each mode continues its own conversation in the gateway', async () => {
  env.desktop.gateway.setScenario({ delta_ms: 5 });
  const { page, errors, close, workbench } = await openRoom();
  try {
    const keys = {
      wechat: 'agent:main:weixin:dm:remote-phone',
      room: 'agent:main:api_server:dm:local-owner',
      workbench: 'agent:main:api_server:dm:local-owner:workbench',
    };
    const cases = [
      // [mode, workbench posts this switch adds]
      ['wechat', []],
      ['room', []],
      ['workbench', ['enter']],
      ['room', ['exit']],
    ];
    for (const [mode, told] of cases) {
      const before = workbench.length;
      await page.click('#v05ModeSeg [data-mode="' + mode + '"]');
      await until('the workbench posts for ' + mode, () => workbench.length === before + told.length);
      assert.deepEqual(workbench.slice(before).map((b) => b.action), told, mode);
      const runs = runsReceived().length;
      await sendFromPanel(page, '在' + mode + '模式说一句');
      await until('the run of ' + mode, () => runsReceived().length === runs + 1);
      const run = runsReceived().at(-1);
      assert.equal(run.body.channel_mode, mode);
      assert.equal(run.key, keys[mode], mode);
      assert.equal(await lastBubble(page), '收到：在' + mode + '模式说一句');
    }
    assert.deepEqual(workbench[0], { action: 'enter', book_title: '《海堤风物记》', book_page: 4 });
    assert.deepEqual(workbench[1], { action: 'exit', summary_cn: '从并肩工作台切回日常共处' });
    assert.equal(await page.evaluate(() => VelkinKit.$('v05ContextTitle').textContent), '推门同屋共处（此刻 · 屋里）');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the error chip switches to the workbench once, then sends its prompt there', async () => {
  env.desktop.gateway.setScenario({ delta_ms: 5 });
  // No shared idioms yet, so the bar holds its built-in chips.
  const { page, errors, close, workbench } = await openRoom((p) => fakeJson(p, '/api/v08/emergent-echoes', { ok: true, data: { shared_idioms: [] } }));
  try {
    const runs = runsReceived().length;
    await page.click('#v05IdiomBar button:has-text("顺手查一段报错")');
    await until('the chip\'s run', () => runsReceived().length === runs + 1);
    assert.deepEqual(workbench.map((b) => b.action), ['enter']);
    const run = runsReceived().at(-1);
    assert.equal(run.body.input.endsWith('帮我看一眼这段报错和连接问题'), true, run.body.input);
    assert.equal(run.body.channel_mode, 'workbench');
    assert.equal(await page.evaluate(() => VelkinKit.$('v05ContextTitle').textContent), '工作台并肩模式（已暂存 手头事 断点书签）');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the history shows the last ten messages, the user\'s without their envelope', async () => {
  const envelope = '[当前真实处境与自主节律（非对方台词，仅供参考）]\n在书店整理书架\n【伴侣此刻发来的原话】\n';
  const messages = Array.from({ length: 12 }, (_, i) => ({
    role: i % 2 ? 'assistant' : 'user',
    text: i % 2 ? '**第' + i + '句**<img src=x onerror=alert(1)>' : (i === 10 ? envelope : '') + '问题' + i,
    at: '2026-03-01T10:' + String(i).padStart(2, '0') + ':00',
  }));
  const { page, errors, close } = await openRoom(async (p) => {
    await fakeJson(p, '/api/history', { session: 'velkin-desktop', messages });
  });
  try {
    await page.waitForFunction(() => VelkinKit.$('v05TalkMsgList').querySelectorAll('.rt-row').length === 10);
    const rows = await page.evaluate(() => [...document.querySelectorAll('#v05TalkMsgList .rt-row')].map((r) => [
      r.classList.contains('me') ? 'me' : 'partner', r.querySelector('.rt-meta').textContent, r.querySelector('.rt-bubble').textContent,
      r.querySelectorAll('.rt-bubble img, .rt-bubble strong').length,
    ]));
    assert.deepEqual(rows[0], ['me', '我 · 10:02', '问题2', 0]);
    assert.deepEqual(rows[8], ['me', '我 · 10:10', '问题10', 0]);
    assert.equal(rows[9][0], 'partner');
    assert.equal(rows[9][2].startsWith('第11句'), true);
    assert.equal(rows[9][3], 1, 'Markdown is drawn, the image tag is not');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('a deferred turn offers the knock, which resends the text as urgent', async () => {
  const frames = (list) => list.map((f) => 'data: ' + JSON.stringify(f) + '\n\n').join('');
  const cases = [
    // [the deferral document, the knock's post to the rhythm route]
    [{ msg_id: 'mb-7' }, [{ op: 'urgent_knock', msg_id: 'mb-7' }]],
    [{}, []],
  ];
  for (const [deferred, knocks] of cases) {
    const streams = [];
    const rhythm = [];
    const { page, errors, close } = await openRoom(async (p) => {
      await p.addInitScript(...standIns(['loadV07RoomDisplay']));
      await p.route((url) => url.pathname === '/api/talk/stream', (route) => {
        streams.push(JSON.parse(route.request().postData()));
        const body = streams.length === 1
          ? frames([{ event: 'run.deferred', deferred }])
          : frames([{ event: 'message.delta', delta: '好，' }, { event: 'message.delta', delta: '我这就来。' }, { event: 'run.completed', output: '好，我这就来。' }]);
        return route.fulfill({ status: 200, contentType: 'text/event-stream; charset=utf-8', body });
      });
      // the home page's autonomy strip reads the route too: only the knock posts
      await p.route((url) => url.pathname === '/api/v07/autonomy-rhythm', (route) => {
        if (route.request().method() === 'POST') rhythm.push(JSON.parse(route.request().postData()));
        return route.fulfill({ contentType: 'application/json', body: '{"ok":true}' });
      });
    });
    try {
      await sendFromPanel(page, '快来看看这个报错');
      const [name, pronoun] = await page.evaluate(() => [subjectName(), subjectPronoun()]);
      assert.equal(await lastBubble(page), '消息已进入手机待回匣' + name + ' 眼下在忙或外出中，有空后会看手机回复。真是急事 · 敲门找 ' + pronoun);
      await page.click('#v05TalkMsgList .rt-bubble button');
      await until('the urgent resend', () => streams.length === 2);
      await page.waitForFunction(() => [...document.querySelectorAll('#v05TalkMsgList .rt-row.partner .rt-bubble')].at(-1).textContent === '好，我这就来。');
      assert.deepEqual(rhythm, knocks);
      await until('the room display reloaded for the delivered reply', async () =>
        (await calls(page, 'loadV07RoomDisplay')).some((c) => c.args[0] === true));
      assert.deepEqual(streams.map((s) => [s.text, s.urgent, s.urgent_msg_id, s.channel_mode]), [
        ['快来看看这个报错', false, '', 'room'],
        ['快来看看这个报错', true, deferred.msg_id || '', 'room'],
      ]);
      assert.deepEqual(errors, [], errorText(errors));
    } finally {
      await close();
    }
  }
});

test('a stop the gate answered stays in the panel when its history is drawn again', async () => {
  const stop = '好的，我们停下。我陪你待一会儿，想喝口温水随时说。';
  const frames = [
    { event: 'run.started', stop_triggered: true, aftercare: true },
    { event: 'message.delta', delta: stop },
    { event: 'run.completed', status: 'completed', output: stop, reply: stop, stop_triggered: true, aftercare: true },
  ];
  const { page, errors, close } = await openRoom((p) => p.route((url) => url.pathname === '/api/talk/stream', (route) =>
    route.fulfill({ status: 200, contentType: 'text/event-stream; charset=utf-8', body: frames.map((f) => 'data: ' + JSON.stringify(f) + '\n\n').join('') })));
  try {
    await sendFromPanel(page, '停');
    assert.equal(await lastBubble(page), stop);
    const rows = () => page.evaluate(() => [...document.querySelectorAll('#v05TalkMsgList .rt-bubble')].map((b) => b.textContent).slice(-2));
    await page.evaluate(() => document.dispatchEvent(new CustomEvent('velkin:v05-identity-updated')));
    // Drawn again from the history, the live row's "刚刚" gives way to the time.
    await page.waitForFunction(() => [...document.querySelectorAll('#v05TalkMsgList .rt-row.me .rt-meta')].at(-1).textContent !== '我 · 刚刚');
    assert.deepEqual(await rows(), ['停', stop]);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});
