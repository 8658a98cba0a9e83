// The settings page in a real browser against the desktop on a laid-out stand-in backend: each
// pane's save and what it shows, the save that a failed fresh read aborts, the model test's
// texts, the channel card's tags and lists, the Weixin QR login and its poll chain, the logs,
// the home page's starter guide and the install page's first-run block. Routes of later
// features, and replies the stand-in cannot give, are answered in the browser.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { errorText, fakeJson, openPage, pauseClockAhead, until, useBrowserAndDesktop } from './harness.mjs';

const env = useBrowserAndDesktop({ backend: true });
const PAUSE_AHEAD_MS = 1000;

// The page opened on a settings section (or another hash), once its first settings read is drawn
// and the desktop says the backend runs. The reloads that showing a settings section starts are
// held off, so that they never refill a field a test has just filled.
// While the backend is not running the footer's note is the status's ("后台服务当前未运行"), over a
// save's note, and a busy machine may take a while to start the stand-in: the saves' notes are
// checked once the page has drawn a status with the backend up.
async function openSettings(hash = '#settings:model', setup) {
  const opened = await openPage(env.browser, env.desktop, { hash, setup });
  if (hash.startsWith('#settings')) {
    await opened.page.waitForFunction(() => VelkinKit.$('keyHint').textContent !== '读取中…' && VelkinKit.$('fRoot').value !== '');
    await opened.page.evaluate(() => holdSettingsReloads());
    await until('the backend to run', () => opened.page.evaluate(async () => (await VelkinKit.jget('/api/snapshot')).alive === true));
    await opened.page.evaluate(() => loadSnapshot());
  }
  await opened.page.evaluate(recordFootNotes);
  return opened;
}

// Records the bodies of the requests to a path (the list it gives; stop() ends the recording).
// With reply(body, request) -> [status, doc] the browser answers; otherwise the request goes on
// to the desktop.
async function recordRequests(page, pathname, reply, method = 'POST') {
  const seen = [];
  const matches = (url) => url.pathname === pathname;
  Object.defineProperty(seen, 'stop', { value: () => page.unroute(matches) });
  await page.route(matches, (route) => {
    const request = route.request();
    if (request.method() !== method) return route.fallback();
    const raw = request.postData();
    const body = raw ? JSON.parse(raw) : null;
    seen.push(body);
    if (!reply) return route.continue();
    const [status, doc] = reply(body, request);
    return route.fulfill({ status, contentType: 'application/json; charset=utf-8', body: JSON.stringify(doc) });
  });
  return seen;
}

function textOf(page, id) {
  return page.evaluate((el) => VelkinKit.$(el).textContent, id);
}

// Keeps every text the footer's note shows, in order, so that a wait for a note that fails can say
// what the note said meanwhile and what the save buttons show.
function recordFootNotes() {
  const note = VelkinKit.$('footNote');
  window.footNoteHistory = [note.textContent];
  new MutationObserver(() => window.footNoteHistory.push(note.textContent))
    .observe(note, { childList: true, characterData: true, subtree: true });
}

async function footerState(page) {
  return page.evaluate(() => ({
    notes: window.footNoteHistory,
    buttons: ['btnSave', 'btnSaveModelCard'].map((id) => VelkinKit.$(id) && [id, VelkinKit.$(id).textContent, VelkinKit.$(id).disabled]),
  }));
}

async function waitText(page, id, expected) {
  await page.waitForFunction(([el, want]) => VelkinKit.$(el).textContent === want, [id, expected]).catch(async (err) => {
    const said = id === 'footNote' ? '; the footer: ' + JSON.stringify(await footerState(page)) : '';
    throw new Error('#' + id + ' never read "' + expected + '" (it reads "' + await textOf(page, id) + '"' + said + '): ' + err.message);
  });
}

// Runs the page's paused clock on in small steps until probe() holds: a timer that the page sets
// only once a reply has been handled is reached however late the reply is handled.
async function advanceUntil(page, what, probe) {
  await until(what, async () => {
    if (await probe()) return true;
    await page.clock.runFor(400);
    return false;
  });
}

function toastSeen(page, expected) {
  return page.waitForFunction((want) => VelkinKit.$('toastPill').textContent.includes(want), expected);
}

test('saving each pane sends its body and shows its result', async () => {
  const { page, errors, close } = await openSettings('#settings:model');
  try {
    const stored = await page.evaluate(() => VelkinKit.jget('/api/config'));
    const cases = [
      {
        name: 'the model card with an empty key and an empty port',
        section: 'settings:model',
        fill: { fModel: ' deepseek-chat ', fBase: 'https://models.example/v1', fKey: '', fPort: '' },
        click: '#btnSaveModelCard', path: '/api/config', reply: [200, { ok: true, restarting: true }],
        body: (b) => {
          assert.deepEqual(b.model, { model: 'deepseek-chat', provider: stored.model.provider || 'custom', base_url: 'https://models.example/v1', has_key: false, key_env: '' });
          assert.equal(b.api_key, '');
          assert.equal(b.paths.port, 8642);
          assert.equal(b.paths.distro, stored.config.distro);
          assert.equal(b.paths.day_port, stored.config.day_port);
          assert.equal(b.tavik.owner, stored.tavik.owner || 'local-owner');
          assert.deepEqual([b.tavik.memory, b.tavik.life, b.tavik.cognition_shadow], [stored.tavik.memory, stored.tavik.life, stored.tavik.cognition_shadow]);
        },
        shows: ['footNote', '配置已保存，服务正在重启…'],
      },
      {
        name: 'the footer save that the server refuses',
        section: 'settings:env',
        fill: { fKey: 'sk-new', fPort: '8700' },
        click: '#btnSave', path: '/api/config', reply: [200, { ok: false, errors: ['Root 路径格式无效', '保存模型失败：磁盘已满'] }],
        body: (b) => {
          assert.equal(b.api_key, 'sk-new');
          assert.equal(b.paths.port, 8700);
        },
        shows: ['footNote', '保存失败：Root 路径格式无效；保存模型失败：磁盘已满'],
      },
      {
        name: 'the tray switch, through the desktop',
        section: 'settings:identity',
        click: '#swTray', path: '/api/config',
        body: (b) => {
          assert.deepEqual(Object.keys(b), ['paths']);
          assert.deepEqual(b.paths, { ...stored.config, close_to_tray: false });
        },
        toast: '桌面运行偏好已更新',
      },
      {
        name: 'autostart, through the desktop',
        section: 'settings:identity',
        click: '#swAuto', path: '/api/autostart',
        body: (b) => assert.deepEqual(b, { enabled: true }),
        toast: '已开启开机自启',
        shows: ['autoDesc', '开机后静默驻留系统托盘'],
      },
      {
        name: 'the identity card, through the desktop',
        section: 'settings:identity',
        fill: { fName: ' 海风 ', fPronoun: '她' },
        click: '#btnSaveIdentity', path: '/api/identity',
        body: (b) => assert.deepEqual(b, { name: '海风', pronoun: '她' }),
        toast: '身份已保存，正在同步人格设定与角色包',
        shows: ['whoTitle', '允许跟海风对话的已授权会话'],
      },
      {
        name: 'the QQ channel, through the desktop',
        section: 'settings:model',
        fill: { fQQAppId: '102400', fQQSecret: 'qq-secret' },
        click: '#btnQQSave', path: '/api/channels/qq',
        body: (b) => assert.deepEqual(b, { enabled: true, app_id: '102400', secret: 'qq-secret', markdown: false }),
        toast: 'QQ 通道配置已保存',
      },
    ];
    for (const c of cases) {
      await page.evaluate((key) => navGo(key, 'nav'), c.section);
      const seen = await recordRequests(page, c.path, c.reply && (() => c.reply));
      await page.evaluate((fields) => {
        for (const [id, value] of Object.entries(fields || {})) VelkinKit.$(id).value = value;
        VelkinKit.$('footNote').textContent = '';
      }, c.fill);
      await page.click(c.click);
      await until(c.name + ': the request', () => seen.length === 1);
      c.body(seen[0]);
      if (c.toast) await toastSeen(page, c.toast);
      if (c.shows) await waitText(page, ...c.shows);
      await seen.stop();
    }
    // The stored settings changed where the desktop saved them.
    const after = await page.evaluate(() => VelkinKit.jget('/api/config'));
    assert.equal(after.config.close_to_tray, false);
    assert.equal(await page.evaluate(() => VelkinKit.$('fKey').value), 'sk-new', 'a refused save keeps the typed key');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('a save whose fresh read of the settings fails sends nothing', async () => {
  const { page, errors, close } = await openSettings('#settings:model');
  try {
    await page.route((url) => url.pathname === '/api/config', (route) => (route.request().method() === 'GET'
      ? route.fulfill({ status: 503, contentType: 'application/json', body: '{"ok":false}' })
      : route.fallback()));
    const posts = await recordRequests(page, '/api/config', () => [200, { ok: true }]);
    await page.click('#btnSave');
    await waitText(page, 'footNote', '保存失败：本机服务出了点问题，请稍后再试；一直这样时可到「设置 · 环境与诊断」查看日志');
    assert.deepEqual(posts, []);
    assert.deepEqual(await page.evaluate(() => [VelkinKit.$('btnSave').textContent, VelkinKit.$('btnSave').disabled]), ['保存并应用配置', false]);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the model test shows the result, the reason or the error', async () => {
  const { page, errors, close } = await openSettings('#settings:model');
  try {
    const cases = [
      [[200, { ok: true, latency_ms: 12, message: '连接成功（12 ms）· 模型 m 已响应' }], '✓ 连接成功（12 ms）· 模型 m 已响应', 'ok'],
      [[200, { ok: true, latency_ms: 7 }], '✓ 连接成功（7 ms）', 'ok'],
      [[200, { ok: false, reason: 'HTTP 401：API 密钥无效或无权限' }], '⚠ HTTP 401：API 密钥无效或无权限', 'warn'],
      [[200, { ok: false, message: '<b>不通</b>' }], '⚠ <b>不通</b>', 'warn'],
      [[200, { ok: false }], '⚠ 连接测试未通过', 'warn'],
      [[500, { ok: false }], '⚠ 测试失败：本机服务出了点问题，请稍后再试；一直这样时可到「设置 · 环境与诊断」查看日志', 'warn'],
    ];
    for (const [reply, shown, style] of cases) {
      const seen = await recordRequests(page, '/api/v05/model/test', () => reply);
      await page.evaluate(() => { VelkinKit.$('fModel').value = ' m '; VelkinKit.$('fBase').value = 'http://127.0.0.1:9/v1'; VelkinKit.$('fKey').value = 'k'; });
      await page.click('#btnTestModel');
      await page.waitForFunction(() => VelkinKit.$('btnTestModel').textContent === '测试连接' && !VelkinKit.$('btnTestModel').disabled);
      assert.deepEqual(seen, [{ model: 'm', base_url: 'http://127.0.0.1:9/v1', api_key: 'k' }]);
      assert.equal(await textOf(page, 'modelTestHint'), shown);
      assert.equal(await page.evaluate(() => VelkinKit.$('modelTestHint').className), 'set-hint ' + style);
      assert.equal(await page.evaluate(() => VelkinKit.$('modelTestHint').children.length), 0, 'server text stays text');
      await seen.stop();
    }
    // Through the desktop, against an address where nothing listens.
    await page.click('#btnTestModel');
    await page.waitForFunction(() => VelkinKit.$('modelTestHint').textContent.startsWith('⚠ 无法连接到接口地址'));
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the channel card: tags, health, the allowed and the waiting conversations', async () => {
  const channels = {
    qq: { enabled: true, app_id: '1024', has_secret: true },
    weixin: { enabled: false, account_id: 'wx-bot-1', has_token: true },
    telegram: { enabled: false, has_token: true, token_masked: '12345678…abcd' },
    bindings: {
      api_server: ['agent:main:api_server:dm:local-owner'],
      qqbot: ['qqbot:dm:friend<1>'],
      telegram: [],
    },
  };
  const health = { qqbot: { platform: 'qqbot', ok: false, line: 'websocket <closed>' }, telegram: { platform: 'telegram', ok: true, line: 'polling' } };
  const sessions = [
    { platform: 'qqbot', key: 'qqbot:dm:friend<1>', allowed: true },
    { platform: 'weixin', key: 'weixin:dm:wx-9', allowed: false },
    { platform: '', key: 'x:dm:y', allowed: false },
  ];
  const { page, errors, close } = await openSettings('#settings:model', async (p) => {
    await fakeJson(p, '/api/channels', channels);
    await fakeJson(p, '/api/channels/health', { health });
    await fakeJson(p, '/api/channels/sessions', { sessions });
  });
  try {
    await page.waitForFunction(() => VelkinKit.$('bindList').querySelectorAll('.bind-row').length === 2);
    const card = await page.evaluate(() => ({
      tags: ['qqRight', 'wxRight', 'tgRight'].map((id) => VelkinKit.$(id).textContent),
      hints: ['qqHint', 'wxHint', 'tgHint'].map((id) => VelkinKit.$(id).textContent),
      switches: ['swQQ', 'swWX', 'swTG'].map((id) => VelkinKit.$(id).classList.contains('on')),
      bound: [...VelkinKit.$('bindList').querySelectorAll('.bind-row')].map((r) => [r.querySelector('.bind-text').textContent, r.querySelector('.tag, button').textContent]),
      waiting: VelkinKit.$('discWrap').hidden ? null : [...VelkinKit.$('discList').querySelectorAll('.bind-row')].map((r) => r.querySelector('.bind-text').textContent),
      markup: VelkinKit.$('bindList').innerHTML.includes('<1>'),
    }));
    assert.deepEqual(card, {
      tags: ['连接异常', '已绑定未启用', '已配密钥未启用'],
      hints: ['✗ websocket <closed>', '已绑定账号：wx-bot-1', '已配置 Token：12345678…abcd · ✓ polling'],
      switches: [true, false, false],
      bound: [['本机桌面通道 agent:main:api_server:dm:local-owner', '主通道'], ['QQ 机器人 qqbot:dm:friend<1>', '移除']],
      waiting: ['个人微信 weixin:dm:wx-9'],
      markup: false,
    });

    const bindings = await recordRequests(page, '/api/channels/binding', () => [200, { ok: true }]);
    await page.click('#bindList button');
    await page.click('#discList button');
    await until('two binding posts', () => bindings.length === 2);
    assert.deepEqual(bindings, [
      { platform: 'qqbot', key: 'qqbot:dm:friend<1>', remove: true },
      { platform: 'weixin', key: 'weixin:dm:wx-9', remove: false },
    ]);

    // Telegram with a stored token and nothing typed: the stored one is kept (an empty token).
    const telegram = await recordRequests(page, '/api/channels/telegram', () => [200, { ok: true }]);
    await page.click('#swTG');
    await until('the telegram post', () => telegram.length === 1);
    assert.deepEqual(telegram, [{ enabled: true, token: '' }]);
    await waitText(page, 'tgHint', 'Telegram 通道已更新，网关正在重启…');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the channel switches refuse to turn on without credentials', async () => {
  const { page, errors, close } = await openSettings('#settings:model', async (p) => {
    await fakeJson(p, '/api/channels', { qq: {}, weixin: {}, telegram: {}, bindings: {} });
    await fakeJson(p, '/api/channels/health', { health: {} });
    await fakeJson(p, '/api/channels/sessions', { sessions: null });
  });
  try {
    await page.waitForFunction(() => VelkinKit.$('bindList').textContent === '当前暂无已授权会话。' && VelkinKit.$('discWrap').hidden);
    const posts = [];
    for (const path of ['/api/channels/weixin', '/api/channels/telegram', '/api/channels/qq']) {
      posts.push(await recordRequests(page, path, () => [200, { ok: true }]));
    }
    const cases = [
      ['#swWX', 'wxHint', '请先点击「扫码登录」完成绑定'],
      ['#swTG', 'tgHint', '请先填写 BotFather Token 再启用'],
      ['#btnTGSave', 'tgHint', '请填写 Telegram Bot Token'],
      ['#btnQQSave', 'qqHint', '请先填写 AppID'],
    ];
    for (const [button, hint, text] of cases) {
      await page.click(button);
      await waitText(page, hint, text);
    }
    assert.deepEqual(await page.evaluate(() => ['swWX', 'swTG'].map((id) => VelkinKit.$(id).classList.contains('on'))), [false, false]);
    assert.deepEqual(posts.map((seen) => seen.length), [0, 0, 0]);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the Weixin QR code: drawn from its matrix, polled one poll at a time, ended by a new code', async () => {
  const matrix = ['1010101', '0101010', '1110001', 'x', '0000000', '1111111', '1000001'];
  let qrServed = 0;
  const held = [];
  const polls = [];
  const { page, errors, close } = await openSettings('#settings:model', async (p) => {
    await p.clock.install({ time: new Date('2026-03-01T10:00:00+08:00') });
    await p.route((url) => url.pathname === '/api/channels/weixin/qr', (route) => {
      qrServed++;
      return route.fulfill({ contentType: 'application/json', body: JSON.stringify({ ok: true, token: 'qr-' + qrServed, matrix }) });
    });
    await p.route((url) => url.pathname === '/api/channels/weixin/poll', (route) => {
      polls.push(JSON.parse(route.request().postData()).token);
      held.push(route);
    });
  });
  const answer = (phase) => held.shift().fulfill({ contentType: 'application/json', body: JSON.stringify({ phase }) });
  try {
    await pauseClockAhead(page, PAUSE_AHEAD_MS);
    await page.clock.runFor(PAUSE_AHEAD_MS);
    await page.click('#btnWxQR');
    await waitText(page, 'wxQRText', '请使用手机微信扫码登录');
    const svg = await page.evaluate(() => {
      const el = VelkinKit.$('wxQRImg').querySelector('svg');
      return { side: el.getAttribute('width'), cells: el.querySelectorAll('g rect').length };
    });
    // The row that is not made of 1 and 0 is left out: 6 rows.
    assert.deepEqual(svg, { side: String(6 * 4 + 20), cells: 4 + 3 + 4 + 0 + 7 + 2 });

    await advanceUntil(page, 'the first poll', () => polls.length === 1);
    // However long the first poll takes, no second one starts.
    await page.clock.runFor(1600 * 6);
    assert.equal(polls.length, 1);
    await answer('error');
    await advanceUntil(page, 'a poll after an error', () => polls.length === 2);
    await answer('scaned');
    await waitText(page, 'wxQRText', '已扫码，请在手机端确认');
    await advanceUntil(page, 'the third poll', () => polls.length === 3);

    // A new code while the old chain's poll is out: the old chain ends with that poll.
    await page.click('#btnWxQR');
    await waitText(page, 'wxQRText', '请使用手机微信扫码登录');
    await answer('wait');
    await advanceUntil(page, 'the new chain\'s poll', () => polls.length === 4);
    await page.clock.runFor(1600 * 4);
    assert.deepEqual(polls, ['qr-1', 'qr-1', 'qr-1', 'qr-2']);
    await answer('expired');
    await waitText(page, 'wxQRText', '二维码已过期，请重新获取');
    await page.clock.runFor(1600 * 4);
    assert.equal(polls.length, 4, 'an expired code polls no more');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('logs: the desktop log, and the day log the backend does not have', async () => {
  const { page, errors, close } = await openSettings('#settings:env', async (p) => {
    await p.route((url) => url.pathname === '/api/logs' && url.searchParams.get('name') === 'day', (route) =>
      route.fulfill({ contentType: 'application/json', body: JSON.stringify({ name: 'day', error: '还没有这个日志' }) }));
  });
  try {
    await page.click('#btnLogDesk');
    await page.waitForFunction(() => /^desktop · 最近 \d+ 行$/.test(VelkinKit.$('logHint').textContent));
    assert.equal(await page.evaluate(() => VelkinKit.$('logBox').hidden || VelkinKit.$('logBox').textContent === ''), false);
    await page.click('#btnLogDay');
    await waitText(page, 'logHint', '还没有这个日志');
    assert.equal(await page.evaluate(() => VelkinKit.$('logBox').hidden), true);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the starter guide stays dismissed over a reload until it is asked for again', async () => {
  const { page, errors, close } = await openPage(env.browser, env.desktop);
  try {
    const shown = () => page.evaluate(() => !VelkinKit.$('homeStarterGuide').hidden);
    assert.equal(await shown(), true);
    await page.click('#btnHideStarterGuide');
    assert.equal(await shown(), false);
    await page.reload({ waitUntil: 'load' });
    await page.waitForFunction(() => document.documentElement.classList.contains('page-started'));
    assert.equal(await shown(), false);
    await page.click('#btnShowStarterGuide');
    assert.equal(await shown(), true);
    await page.reload({ waitUntil: 'load' });
    await page.waitForFunction(() => document.documentElement.classList.contains('page-started'));
    assert.equal(await shown(), true);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the first-run block: a model is required, then preset, identity, attestation and settings in order', async () => {
  const order = [];
  const { page, errors, close } = await openPage(env.browser, env.desktop, {
    hash: '#install:wsl',
    setup: async (p) => {
      for (const path of ['/api/v07/sensory-character', '/api/v07/character-pack', '/api/config', '/api/identity']) {
        await p.route((url) => url.pathname === path, (route) => {
          if (route.request().method() !== 'POST') return route.fallback();
          order.push([path, JSON.parse(route.request().postData())]);
          const reply = path === '/api/identity' ? { ok: true, identity: { name: '晴', pronoun: '他' } } : { ok: true };
          return route.fulfill({ contentType: 'application/json', body: JSON.stringify(reply) });
        });
      }
    },
  });
  try {
    await page.evaluate(() => { VelkinKit.$('instSetupBlock').hidden = false; });
    await page.click('#btnFinishSetup');
    await waitText(page, 'setupHint', '请填写模型名称与接口地址。');
    assert.equal(order.length, 0);

    await page.click('[data-w-cp-preset="haru"]');
    await page.click('[data-w-mpreset="openai"]');
    assert.deepEqual(await page.evaluate(() => [VelkinKit.$('wName').value, VelkinKit.$('wPronoun').value, VelkinKit.$('wModel').value,
      document.querySelector('#wPronounChips .on').textContent]), ['晴', '他', 'gpt-4o', '他']);
    await page.fill('#wKey', 'sk-first');
    order.length = 0;
    await page.click('#btnFinishSetup');
    await waitText(page, 'setupHint', '配置已保存，正在拉起服务…');
    assert.deepEqual(order.map(([path]) => path), ['/api/v07/sensory-character', '/api/identity', '/api/v07/character-pack', '/api/config']);
    assert.deepEqual(order[0][1], { op: 'select_preset', preset_id: 'haru' });
    assert.deepEqual(order[1][1], { name: '晴', pronoun: '他' });
    assert.equal(order[2][1].pack_id, 'haru');
    assert.deepEqual(order[3][1], {
      model: { model: 'gpt-4o', provider: 'custom', base_url: 'https://api.openai.com/v1', has_key: false, key_env: '' },
      api_key: 'sk-first',
      tavik: {
        owner: 'local-owner', memory: true, life: true, cognition_shadow: false, memory_tool_policy: 'restricted',
        gateway_bindings: { api_server: ['agent:main:api_server:dm:local-owner'] },
      },
      paths: null,
    });
    assert.equal(await page.evaluate(() => VelkinKit.Ident.name), '晴');
    await page.waitForFunction(() => VelkinKit.pageView.curPage === 'her');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the Weixin login through the desktop: scanned, confirmed, bound, then switched on', async () => {
  const { page, errors, close } = await openSettings('#settings:model');
  try {
    const polls = await recordRequests(page, '/api/channels/weixin/poll');
    await page.click('#btnWxQR');
    await waitText(page, 'wxQRText', '请使用手机微信扫码登录');
    assert.equal(await page.evaluate(() => VelkinKit.$('wxQRImg').querySelectorAll('svg g rect').length > 20), true);
    // The stand-in's login answers wait, scaned, then confirmed.
    await toastSeen(page, '微信绑定成功');
    assert.deepEqual(polls.map((b) => b.token), ['sim-qr-ticket', 'sim-qr-ticket', 'sim-qr-ticket']);
    assert.equal(await page.evaluate(() => VelkinKit.$('wxQRBox').hidden), true);
    // A confirmed login binds the account and switches the channel on.
    await page.waitForFunction(() => VelkinKit.$('wxHint').textContent.startsWith('已绑定账号：sim-bot@im.bot') && VelkinKit.$('swWX').classList.contains('on'));

    const saves = await recordRequests(page, '/api/channels/weixin');
    for (const [enabled, tag] of [[false, '已绑定未启用'], [true, null]]) {
      await page.click('#swWX');
      await until('the Weixin save', () => saves.length === (enabled ? 2 : 1));
      assert.deepEqual(saves.at(-1), { enabled, account_id: 'sim-bot@im.bot' });
      // The card reloads after the save and shows the stored switch.
      await page.waitForFunction(([on, want]) => VelkinKit.$('swWX').classList.contains('on') === on && (!want || VelkinKit.$('wxRight').textContent === want),
        [enabled, tag]);
    }
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the remote-access box: the local address, the serving command and a one-time link', async () => {
  const { page, errors, close } = await openSettings('#settings:model');
  try {
    const port = new URL(env.desktop.origin).port;
    await page.waitForFunction((origin) => VelkinKit.$('pairBaseUrl').textContent.replace(/\/$/, '') === origin, env.desktop.origin);
    assert.equal(await textOf(page, 'pairServeCmd'), 'tailscale serve --bg http://127.0.0.1:' + port);
    const tokensBefore = await textOf(page, 'pairTokenCount');
    const mints = await recordRequests(page, '/api/v07/pair-access');
    await page.click('#btnMintPair');
    await page.waitForFunction(() => VelkinKit.$('pairLink').textContent.includes('/__velkin_pair?t='));
    assert.deepEqual(mints, [{ enable_tailscale: true }]);
    assert.match(await textOf(page, 'pairLink'), new RegExp('^' + env.desktop.origin.replace(/[.]/g, '\\.') + '/__velkin_pair\\?t=[0-9a-f]{64}$'));
    assert.equal(await page.evaluate(() => VelkinKit.$('btnCopyPairLink').hidden), false);
    await page.waitForFunction((before) => VelkinKit.$('pairTokenCount').textContent !== before, tokensBefore);
    assert.match(await textOf(page, 'pairTokenCount'), /^有效链接 \d+ 个$/);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});
