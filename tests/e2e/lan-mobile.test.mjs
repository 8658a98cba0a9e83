// The LAN phone connection: the card in the pocket phone's mailbox tab switches the bridge on,
// shows the code, address and picture, renews the token and switches off; the phone page, opened
// at the shown address (the bridge binds 127.0.0.1 here), draws the stand-in's town and fogged
// window and sends its quick actions through to the day service.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  dayServicePosts, errorText, openPage, setDayScenario, until, useBrowserAndDesktop,
} from './harness.mjs';

const env = useBrowserAndDesktop({ backend: true });

const LAN = '/api/v05/lan-mobile';
let scenarioStamp = 0;
const setRules = (rules) => setDayScenario(env.desktop, { stamp: ++scenarioStamp, rules });

async function openWithLanHost() {
  const opened = await openPage(env.browser, env.desktop);
  await opened.page.evaluate(() => {
    const box = document.createElement('div');
    box.id = 'tLanBox';
    box.innerHTML = '<div id="tLan"></div>';
    document.body.append(box);
  });
  return opened;
}

const feedbackIs = (page, text) => page.waitForFunction((t) => VelkinKit.$('v05LanFeedback') && VelkinKit.$('v05LanFeedback').textContent === t, text);

// Switches the bridge on through the control route, as the page would; gives the status.
function switchBridge(page, action) {
  return page.evaluate(async ([route, body]) => (await fetch(route, {
    method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body),
  })).json(), [LAN, { action }]);
}

test('the LAN card: switch on, code, address and picture, a new token, switch off', async () => {
  const { page, errors, close } = await openWithLanHost();
  try {
    await page.evaluate(() => VelkinV05LivingWorld.renderLanMobileCard(VelkinKit.$('tLan'), {}));
    assert.equal(await page.evaluate(() => VelkinKit.$('tLan').querySelector('h4').textContent), '床头手机连回屋里（同 Wi-Fi 局域网）');
    assert.match(await page.evaluate(() => VelkinKit.$('tLan').innerText), /仅限同一 Wi-Fi 局域网内访问/);

    await page.click('#v05LanEnableBtn');
    await feedbackIs(page, '局域网配对已更新。');
    const first = await page.evaluate(() => ({
      url: VelkinKit.$('v05LanUrlText').textContent,
      text: VelkinKit.$('tLan').innerText,
      cells: VelkinKit.$('v05LanSvgWrap').querySelectorAll('svg rect').length,
      label: VelkinKit.$('v05LanSvgWrap').querySelector('svg').getAttribute('aria-label'),
    }));
    assert.match(first.url, /^http:\/\/127\.0\.0\.1:\d+\/mobile\?pair=[0-9a-f]{32}$/);
    const status = await page.evaluate(async (route) => (await fetch(route)).json(), LAN);
    assert.equal(status.mobile_url, first.url);
    assert.ok(first.text.includes('核对短码：' + status.pairing_code), first.text);
    assert.ok(first.text.includes('状态：已开启（已连设备 0 台）'), first.text);
    assert.equal(first.label, '局域网配对码');
    assert.ok(first.cells > 52, 'the background, 51 marks and the set data cells');

    await page.click('#v05LanCopyBtn');
    await feedbackIs(page, '链接已复制，发到同一 Wi-Fi 的手机浏览器打开即可。');

    await page.click('#v05LanRotateBtn');
    await feedbackIs(page, '局域网配对已更新。');
    const renewed = await page.evaluate(() => VelkinKit.$('v05LanUrlText').textContent);
    assert.notEqual(renewed, first.url);
    assert.equal(renewed.split('?')[0], first.url.split('?')[0], 'same port');

    await page.click('#v05LanDisableBtn');
    await feedbackIs(page, '已经关闭端口，手机连接已全部断开。');
    assert.ok(await page.evaluate(() => !!VelkinKit.$('v05LanEnableBtn') && !VelkinKit.$('v05LanUrlText')));

    // A refusal shows in the feedback line.
    await page.route('**' + LAN, (route) => (route.request().method() === 'POST'
      ? route.fulfill({ status: 500, contentType: 'application/json', body: JSON.stringify({ ok: false, error: 'LAN_BIND_FAILED', reason: 'listen tcp 0.0.0.0:0: bind: denied' }) })
      : route.continue()));
    await page.click('#v05LanEnableBtn');
    await feedbackIs(page, '操作失败：listen tcp 0.0.0.0:0: bind: denied');
    assert.equal(errorText(errors), '');
  } finally {
    await close();
  }
});

test('the LAN card sits in the pocket phone\'s mailbox tab', async () => {
  const { page, errors, close } = await openPage(env.browser, env.desktop);
  try {
    await page.evaluate(() => v05OpenPocketTab('mailbox'));
    await page.waitForSelector('#v05LanMobilePhoneHost #v05LanEnableBtn, #v05LanMobilePhoneHost #v05LanDisableBtn');
    assert.equal(errorText(errors), '');
  } finally {
    await close();
  }
});

test('the phone page draws the glance and sends its quick actions to the day service', async () => {
  const desk = await openPage(env.browser, env.desktop);
  const phoneContext = await env.browser.newContext({ viewport: { width: 390, height: 800 }, locale: 'zh-CN' });
  try {
    setRules([{ method: 'GET', path: '/api/phone/v05/inner-spark', json: { ok: true, window_frost: { text: '<b>晚安</b> & 明早见', melted: false } } }]);
    const status = await switchBridge(desk.page, 'enable');
    assert.equal(status.enabled, true);
    const phone = await phoneContext.newPage();
    const errors = [];
    phone.on('pageerror', (err) => errors.push(err));
    await phone.goto(status.mobile_url, { waitUntil: 'load' });
    assert.equal(await phone.title(), 'Velkin · 床头同屋小窗');
    assert.match(await phone.textContent('body'), /局域网直连（127\.0\.0\.1）· 仅看屋里与镇上近况，不碰私密配置/);
    await phone.waitForFunction(() => document.getElementById('glanceText').textContent.startsWith('TA 位置：'));
    const glance = await phone.textContent('#glanceText');
    assert.match(glance, /^TA 位置：.+ \| 我的落脚点：.+ \| 巷口猫：.+/);
    assert.equal(await phone.textContent('#frostState'), '玻璃上留着：「<b>晚安</b> & 明早见」');
    assert.equal(await phone.$$eval('#frostState b', (els) => els.length), 0, 'markup stays text');

    const moves = dayServicePosts(env.desktop, '/api/phone/v05/living-town').length;
    await phone.click('text=我回屋了');
    await phone.waitForFunction(() => document.getElementById('msgTip').textContent === '已经同步回屋里了。');
    await until('the move reached the day service', () => dayServicePosts(env.desktop, '/api/phone/v05/living-town').length > moves);
    const sent = dayServicePosts(env.desktop, '/api/phone/v05/living-town').at(-1);
    assert.equal(sent.action, 'move_partner_to_spot');
    assert.equal(sent.target_spot_id, 'home');
    assert.equal(sent.bringing_umbrella, false);

    await phone.fill('#frostInput', '一二三四五六七八九十'.repeat(5));
    assert.equal((await phone.inputValue('#frostInput')).length, 40, 'the field holds 40 characters');
    const frosts = dayServicePosts(env.desktop, '/api/phone/v05/inner-spark').length;
    await phone.fill('#frostInput', '  晚安  ');
    await phone.click('text=写上去');
    await until('the frost reached the day service', () => dayServicePosts(env.desktop, '/api/phone/v05/inner-spark').length > frosts);
    const frost = dayServicePosts(env.desktop, '/api/phone/v05/inner-spark').at(-1);
    assert.equal(frost.text, '晚安');
    assert.equal(frost.weather, 'breezy_cool');
    assert.equal(frost.temp_c, 7);
    assert.equal(await phone.inputValue('#frostInput'), '');

    // A new token shuts the phone out: its next read fails and says so.
    await switchBridge(desk.page, 'rotate_token');
    await phone.click('text=刷新近况');
    await phone.waitForFunction(() => document.getElementById('glanceText').textContent === '暂时连不上电脑端，请确认电脑没休眠。');
    await switchBridge(desk.page, 'disable');
    assert.equal(errorText(errors), '');
  } finally {
    await phoneContext.close();
    await desk.close();
  }
});
