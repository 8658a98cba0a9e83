// The proactive reminders on the page: the knock card, its two buttons, the talk banner, the
// settings row's switch, quiet window and test knock. First against the laid-out stand-in (the
// desktop's own quiet window emptied, so the knock shows at any hour), then on faked statuses.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { dayServicePosts, dayServiceReady, errorText, fakeJson, liveJson, openPage, recordRequests, postedBodies, standInWorld, until, useBrowserAndDesktop, waitToast } from './harness.mjs';

const env = useBrowserAndDesktop({ backend: true, env: { TZ: 'CST-8' } });

const ROUTE = '/api/v07/proactive';
const ACK = '/api/phone/outbound/ack';

async function openKnock(options = {}) {
  const opened = await openPage(env.browser, env.desktop, { timezoneId: 'Asia/Shanghai', knockCard: true, ...options });
  return opened;
}

// The status the page reads, with the window empty so nothing is held back by the hour.
async function emptyQuietWindow(page) {
  await page.evaluate((route) => VelkinKit.jpost(route, { quiet_start: '00:00', quiet_end: '00:00' }), ROUTE);
}

const cardShown = (page) => page.evaluate(() => !VelkinKit.$('v07ProactiveCard').hidden);

test('a stand-in message knocks on the card and in the talk banner; "稍后" dismisses it for good with both acknowledgements', async () => {
  const { page, errors, close } = await openKnock();
  try {
    await emptyQuietWindow(page);
    const note = standInWorld(env.desktop).weather.forecast_cn + '。';  // the care note of the town's weather
    await until('the stand-in\'s care note on the card', async () => {
      await page.evaluate(() => loadV07Proactive());
      return page.evaluate((text) => VelkinKit.$('v07ProactiveBody').textContent === text && !VelkinKit.$('v07ProactiveCard').hidden, note);
    });
    assert.match(await page.textContent('#v07ProactiveBadge'), /轻轻敲了敲门$/);
    assert.ok((await page.textContent('#talkProactiveBody')).includes(note.slice(0, 6)), 'the talk banner carries the same ping');
    const requests = recordRequests(page, ROUTE);
    await page.click('#btnDismissProactive');
    assert.equal(await cardShown(page), false);
    await until('the dismissal posted', () => postedBodies(requests).length === 1);
    assert.deepEqual(postedBodies(requests)[0], {
      action: 'dismiss', ping_id: 'outbox:ob-care-1', item_id: 'ob-care-1', item_kind: 'proactive_outreach', status: 'UNREAD',
    });
    await until('both acknowledgements reached the day service', () => dayServicePosts(env.desktop, ACK).length >= 2);
    assert.deepEqual(dayServicePosts(env.desktop, ACK).map((b) => [b.action, b.item_id, b.operation_key]), [
      ['ack_delivered', 'ob-care-1', 'desk_ack_delivered_ob-care-1'], ['ack_read', 'ob-care-1', 'desk_ack_read_ob-care-1']]);
    await page.evaluate(() => loadV07Proactive());
    assert.notEqual(await page.textContent('#v07ProactiveBody'), note, 'the next poll no longer shows it');
    assert.equal(errors.length, 0, errorText(errors));
  } finally {
    await close();
  }
});

test('"试一下敲门" shows a test knock; "去和TA聊聊" opens the talk page with its reply prompt; saving toasts the times', async () => {
  // The page's clock stands still, so no poll of the status replaces the test knock on the card
  // (with a ping of its own) between reading its prompt and the click.
  const { page, errors, close } = await openKnock({ clock: new Date() });
  try {
    await page.evaluate(() => navGo('settings', 'nav'));
    await page.click('#btnTestProactive');
    await waitToast(page, '已触发一次伴侣敲门提醒预览');
    assert.equal(await cardShown(page), true);
    assert.match(await page.textContent('#v07ProactiveTitle'), /刚在.+停下手头的事$/);
    const prompt = await page.evaluate(() => proactiveCardPing().reply_prompt);
    await page.click('#btnReplyProactive');
    await page.clock.runFor(1000);  // the composer takes the prompt a moment after the talk page opens
    await page.waitForFunction((p) => VelkinKit.pageView.curPage === 'talk' && VelkinKit.$('msgInput').value === p, prompt);
    assert.equal(await cardShown(page), false);

    await page.evaluate(() => navGo('settings', 'nav'));
    // The desktop mirrors the quiet window to the day service only when a probe finds it up.
    await dayServiceReady(env.desktop);
    await page.fill('#fQuietStart', '7');
    await page.fill('#fQuietEnd', ' 7:00 ');
    await page.click('#btnSaveProactiveCfg');
    await waitToast(page, '已开启主动提醒（免打扰 07:00 至 07:00）');
    const mirrored = dayServicePosts(env.desktop, '/api/phone/v03/ecology').filter((b) => b.action === 'configure_outbound_quota');
    assert.deepEqual(mirrored.at(-1), { action: 'configure_outbound_quota', quiet_start_hhmm: '07:00', quiet_end_hhmm: '07:00' });
    assert.equal(errors.length, 0, errorText(errors));
  } finally {
    await close();
  }
});

// A status around one pending item.
function status(item, { quiet = false, enabled = true, unread = 1 } = {}) {
  return {
    ok: true, config: { enabled, quiet_start: '22:15', quiet_end: '06:45', dismissed_ids: [] },
    in_quiet_hours: quiet, pending_ping: item, pending_items: item ? [item] : [], ready_reply_count: 0, unread_count: unread,
  };
}

// A page whose notifications are counted and granted, and whose proactive events are kept.
async function openFaked(reply) {
  const held = {};
  const opened = await openKnock({
    setup: async (page) => {
      await page.addInitScript(() => {
        window.__notes = [];
        window.__events = [];
        window.Notification = class {
          constructor(title, options) { window.__notes.push({ title, body: options && options.body }); }
          static get permission() { return 'granted'; }
          static requestPermission() { return Promise.resolve('granted'); }
        };
        document.addEventListener('velkin:v07-proactive-updated', (e) => window.__events.push(e.detail));
      });
      held.seen = await liveJson(page, ROUTE, (request) => (request.method() === 'POST' ? [200, { ok: true, config: {} }] : [200, reply.current]));
    },
  });
  return { ...opened, seen: held.seen };
}

test('faked statuses: one notification per id, an item_id alone, the weather title, quiet hours, a focused input, a test knock through polls', async () => {
  const reply = { current: status({ id: 'outbox:w1', item_id: 'w1', reason_kind: 'sudden_weather_care', body: '要下雨了', at: '2026-12-15T01:05:00Z' }) };
  const opened = await openFaked(reply);
  const { page, errors, close } = opened;
  try {
    for (let i = 0; i < 3; i++) await page.evaluate(() => loadV07Proactive());
    assert.equal(await page.textContent('#v07ProactiveTitle'), '窗外天气提醒');
    assert.equal(await page.textContent('#v07ProactiveTime'), '09:05', 'the time in the page\'s zone');
    assert.deepEqual(await page.evaluate(() => window.__notes), [{ title: '窗外天气提醒', body: '要下雨了' }], 'one notification for a ping seen on every poll');

    reply.current = status({ item_id: 'only-item', title: '只有条目号', body: 'x' });
    await page.evaluate(() => loadV07Proactive());
    assert.equal(await page.evaluate(() => proactiveCardPing().id), 'outbox:only-item');
    await page.click('#btnDismissProactive');
    await until('the dismissal posted', () => opened.seen.bodies.length === 1);
    assert.deepEqual(opened.seen.bodies[0], { action: 'dismiss', ping_id: 'outbox:only-item', item_id: 'only-item' });

    reply.current = status({ id: 'q-1', title: '安静时段', body: 'y' }, { quiet: true, unread: 3 });
    await page.evaluate(() => { window.__events = []; });
    await page.evaluate(() => loadV07Proactive());
    assert.equal(await cardShown(page), false, 'quiet hours hide the card');
    assert.deepEqual(await page.evaluate(() => window.__events.map((e) => [e.unread_count, e.pending_ping, e.pending_items.length])), [[0, null, 1]]);

    await page.evaluate(() => navGo('settings', 'nav'));
    await page.fill('#fQuietStart', '21:0');
    await page.focus('#fQuietStart');
    await page.evaluate(() => loadV07Proactive());
    assert.equal(await page.inputValue('#fQuietStart'), '21:0', 'a focused input is kept');
    assert.equal(await page.inputValue('#fQuietEnd'), '06:45', 'the other input is filled');
    await page.focus('#fQuietEnd');
    await page.evaluate(() => loadV07Proactive());
    assert.equal(await page.inputValue('#fQuietStart'), '21:0', 'an edit not saved yet is kept once the user has left the field');

    await page.evaluate(() => showProactiveCard({ id: 'test-1', kind: 'test_ping', title: '试敲', body: 'z' }));
    reply.current = status(null, { unread: 0 });
    for (let i = 0; i < 2; i++) await page.evaluate(() => loadV07Proactive());
    assert.equal(await cardShown(page), true, 'a test knock stays through polls without a ping');
    assert.equal(await page.textContent('#v07ProactiveTitle'), '试敲');
    assert.equal(errors.length, 0, errorText(errors));
  } finally {
    await close();
  }
});

test('a save that does not go through puts the switch back where the service has it and says so, as does a refused test knock', async () => {
  const answer = { current: null };
  // The page's clock stands still: no poll of the status sets the switch between a press and the check.
  const { page, errors, close } = await openKnock({
    clock: new Date(),
    setup: (p) => liveJson(p, ROUTE, (request) => (request.method() === 'POST' ? answer.current : [200, status(null, { unread: 0 })])),
  });
  const LATER = '提醒设置没有写入成功，请稍后再试';
  const cases = [
    // what the save is answered with, the press, the switch after it, the toast
    { reply: [503, { ok: false }], press: '#swProactive', on: true, toast: '提醒设置没有写入成功：本机服务出了点问题' },
    { reply: [403, { ok: false }], press: '#swProactive', on: true, toast: '提醒设置没有写入成功：这一步没有获得许可' },
    { reply: [200, { ok: false }], press: '#swProactive', on: true, toast: LATER },
    { reply: [200, ['not', 'a', 'status']], press: '#swProactive', on: true, toast: LATER },
    { reply: [200, { ok: false, config: { enabled: false } }], press: '#swProactive', on: false, toast: LATER },
    { reply: [503, { ok: false }], press: '#btnSaveProactiveCfg', on: false, toast: '提醒设置没有写入成功：本机服务出了点问题' },
  ];
  // Presses with the service's next answer and waits for the toast it brings.
  const pressAnswered = async (press, reply, toast) => {
    answer.current = reply;
    await page.evaluate(() => { VelkinKit.$('toastPill').textContent = ''; });
    await page.click(press);
    await waitToast(page, toast);
  };
  try {
    await page.evaluate(() => loadV07Proactive());
    await page.evaluate(() => navGo('settings', 'nav'));
    for (const { reply, press, on, toast } of cases) {
      await pressAnswered(press, reply, toast);
      assert.equal(await page.evaluate(() => VelkinKit.switchIsOn('swProactive')), on, `${JSON.stringify(reply)} after ${press}`);
    }
    // A test knock that is refused says so too.
    await pressAnswered('#btnTestProactive', [503, { ok: false }], '敲门预览没有发出：本机服务出了点问题');
    await pressAnswered('#btnTestProactive', [200, { ok: false }], '敲门预览没有发出，请稍后再试');
    // The one that goes through still reads as saved.
    await pressAnswered('#swProactive', [200, { ok: true, config: { enabled: true, quiet_start: '22:15', quiet_end: '06:45' } }],
      '已开启主动提醒（免打扰 22:15 至 06:45）');
    assert.equal(await page.evaluate(() => VelkinKit.switchIsOn('swProactive')), true);
    assert.equal(errors.length, 0, errorText(errors));
  } finally {
    await close();
  }
});
