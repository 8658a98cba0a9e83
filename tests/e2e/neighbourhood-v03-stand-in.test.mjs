// The v0.3 strip against the desktop on a laid-out stand-in backend with its lived-in town (the
// scenario's "v03_town"), as in `make run`: what each drawer shows of the stand-in's documents,
// and what the day service received for each control, read from its journal.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { calls, dayServicePosts, drawerRows, errorText, openDrawer, openPage, setDayScenario, standInWorld, standIns, until, useBrowserAndDesktop, waitToast } from './harness.mjs';

const env = useBrowserAndDesktop({ backend: true });

const ECOLOGY = '/api/phone/v03/ecology';
const EMBODIED = '/api/phone/v03/embodied-social';

const posted = (pathname) => dayServicePosts(env.desktop, pathname);

// The home page once the strip shows the stand-in's town (the desktop starts the day service
// with the gateway).
async function openTown(options = {}) {
  setDayScenario(env.desktop, { v03_town: true });
  const opened = await openPage(env.browser, env.desktop, { timezoneId: 'Asia/Shanghai', ...options });
  await opened.page.evaluate(() => VelkinKit.$('page-her').classList.add('v05-classic-mode'));
  await until('the stand-in\'s town documents', async () => {
    await opened.page.evaluate(() => loadV07V03World(true));
    // all three town documents read (the clock adds its line to the town drawer)
    return opened.page.evaluate(() => VelkinKit.$('homeV03EcologyMain').textContent !== '身体平顺 · 独立小账本'
      && VelkinKit.$('homeV03EmbodiedMain').textContent !== '厨房烟火日常 · 自在共在' && /室内日常/.test(VelkinKit.$('v03RealityBridgeLine').textContent));
  }, 60000);
  return opened;
}

const rows = (page, id) => drawerRows(page, id, 'b, .tag, .ks-text, button');


// Clicks and waits for the toast; gives what the day service received on pathname meanwhile.
async function clickPosting(page, selector, toast, pathname) {
  const before = posted(pathname).length;
  await page.evaluate(() => { VelkinKit.$('toastPill').textContent = ''; });
  await page.click(selector);
  await waitToast(page, toast);
  return posted(pathname).slice(before);
}

test('the wallet drawer: the illness day, escrows and gifts; care, a stipend and a gift given and taken back', async () => {
  const { page, errors, close } = await openTown({ setup: (p) => p.addInitScript(...standIns(['loadV08LivingTraces'])) });
  try {
    assert.equal(await page.textContent('#homeV03EcologyMain'), '退烧恢复期 · 余额 ¥' + standInWorld(env.desktop).wallet.balance.toFixed(2));
    await openDrawer(page, 'homeV03EcologyTile', 'homeV03EcologyDrawer');
    assert.equal((await rows(page, 'v03IllnessStatusList'))[0],
      '退烧恢复期 · 微恙乏力 | 第 2 天 | 症状：低烧、嗓子有点哑 · 体力档位：静养恢复中（正在静卧休养 · 暂停远途剧烈外出）',
      'an episode opened 30 h before the document was observed is on its second day');
    const escrows = (await rows(page, 'v03EconomyList')).filter((r) => r.startsWith('伴侣资助托管'));
    assert.deepEqual(escrows, ['伴侣资助托管：¥300.00 | 留言：买杯热饮暖暖手 | 撤回托管', '伴侣资助托管：¥500.00 | TA已收下 | 留言：补点家用'],
      'an escrow without a status has no pill but can be taken back');
    assert.deepEqual(await rows(page, 'v03ItemGiftEscrowList'), [
      '手织杯垫 | 日常摆件 · 书桌台面 | 待 TA 决定（72h 内有效） | 附言：放在书桌上垫茶杯 | 撤回', '桂花糖 | 现成点心 · 玄关小桌 | 已主动撤回']);

    await page.fill('#v03SickCareNote', '趁热');
    const care = await clickPosting(page, '[data-v03-care="warm_porridge"]', '已把温热白粥轻轻放到床边', ECOLOGY);
    assert.deepEqual(care, [{ action: 'offer_sick_care', care_kind: 'warm_porridge', note: '趁热' }]);
    assert.equal((await rows(page, 'v03IllnessStatusList'))[1], '已收到床边照料：温热白粥：趁热');

    // a stipend of 0 cents is refused by the route: nothing is sent, said or kept disabled
    const before = posted(ECOLOGY).length;
    await page.evaluate(() => { VelkinKit.$('toastPill').textContent = ''; VelkinKit.$('v03StipendCents').options[0].value = '0'; VelkinKit.$('v03StipendCents').value = '0'; });
    await page.click('#btnV03OfferStipend');
    await page.waitForFunction(() => !VelkinKit.$('btnV03OfferStipend').disabled);
    assert.equal(await page.textContent('#toastPill'), '');
    assert.equal(posted(ECOLOGY).length, before);

    await page.evaluate(() => { VelkinKit.$('v03StipendCents').options[0].value = '1500'; VelkinKit.$('v03StipendCents').value = '1500'; });
    const [stipend] = await clickPosting(page, '#btnV03OfferStipend', '已放入零花资助托管箱（由TA自主决定收支，跟感情好坏分开算）', ECOLOGY);
    assert.deepEqual([stipend.action, stipend.amount_cents], ['offer_stipend', 1500]);
    assert.match(stipend.operation_key, /^ui-stipend-\d+$/);
    const newest = page.locator('#v03EconomyList .ks-row', { hasText: '¥15.00' });
    assert.match(await newest.textContent(), /托管待TA决定/);
    const escrowId = await newest.locator('[data-v03-withdraw-stipend]').getAttribute('data-v03-withdraw-stipend');
    const withdrawn = await clickPosting(page, `[data-v03-withdraw-stipend="${escrowId}"]`, '已温和撤回待领资助托管，零心理负担', ECOLOGY);
    assert.equal(withdrawn[0].escrow_id, escrowId);
    await page.waitForFunction(() => !/¥15\.00/.test(VelkinKit.$('v03EconomyList').textContent));

    // the home page's own loads (its deep strip's among them) also start the living traces
    await page.evaluate(() => { window.__calls.length = 0; });
    await page.fill('#v03ItemGiftLabel', '暖手宝');
    const [gift] = await clickPosting(page, '#btnV03OfferItemGift', '已把「暖手宝」放进 72 小时待收托管，等TA自主决定', ECOLOGY);
    assert.deepEqual([gift.action, gift.item_label_cn, gift.item_kind, gift.target_zone_id], ['offer_item_gift', '暖手宝', 'keepsake', 'desk_surface']);
    assert.deepEqual((await calls(page, 'loadV08LivingTraces')).map((c) => c.args), [[true]], 'the living traces reload after a gift');
    const giftId = await page.getAttribute('#v03ItemGiftEscrowList .ks-row:first-child [data-v03-withdraw-gift]', 'data-v03-withdraw-gift');
    const [back] = await clickPosting(page, `[data-v03-withdraw-gift="${giftId}"]`, '已主动撤回这件待收小礼物', ECOLOGY);
    assert.deepEqual([back.action, back.gift_id], ['withdraw_item_gift', giftId]);
    assert.equal((await rows(page, 'v03ItemGiftEscrowList'))[0], '暖手宝 | 日常摆件 · 书桌台面 | 已主动撤回');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the kitchen drawer: a spoiled dish, the companion\'s proposal answered, presence by the bed, contact, dishes and a custom ingredient', async () => {
  const { page, errors, close } = await openTown();
  try {
    await openDrawer(page, 'homeV03EmbodiedTile', 'homeV03EmbodiedDrawer');
    assert.equal(await page.textContent('#homeV03EmbodiedMain'), '同屋各自忙 · TA想靠着肩膀');
    assert.deepEqual((await rows(page, 'v03KitchenList')).slice(-3), ['家常热菜：番茄炒蛋（余 2 份 · 温热）',
      '家常热菜：葱油拌面（余 1 份 · 已放凉（可复热） · 需先热透）', '家常热菜：隔夜咖喱（余 1 份 · 已变质不可食）']);
    assert.equal(await page.evaluate(() => VelkinKit.$('v03SubjectContactPromptBar').hidden), false);
    assert.equal(await page.textContent('#v03SubjectContactPromptText'), 'TA轻轻靠近想「靠着肩膀」，看你这会儿想怎么回应：');

    const [answer] = await clickPosting(page, '[data-v03-resp-contact="gentle_shift"]', '已轻轻换个舒服自在的姿势', EMBODIED);
    assert.deepEqual([answer.action, answer.decision.toUpperCase()], ['respond_contact', 'GENTLE_SHIFT']);
    await page.waitForFunction(() => VelkinKit.$('v03SubjectContactPromptBar').hidden);
    assert.match(await page.textContent('#v03EmbodiedStatusLine'), /接触状态：挨近并坐$/);

    const [presence] = await clickPosting(page, '[data-v03-presence="beside_bed"]', '已切到：守在床边陪伴', EMBODIED);
    assert.deepEqual([presence.action, presence.presence_mode], ['set_partner_presence', 'bed_side_user']);
    await page.waitForFunction(() => document.querySelector('[data-v03-presence="beside_bed"]').classList.contains('pri'));
    assert.match(await page.textContent('#v03EmbodiedStatusLine'), /^当前位置：守在床边陪伴 · /);

    const [release] = await clickPosting(page, '#btnV03ReleaseContact', '已自然松开手退回自在距离，零关系负担', EMBODIED);
    assert.equal(release.action, 'release_contact');
    await page.waitForFunction(() => /接触状态：自然留白无接触$/.test(VelkinKit.$('v03EmbodiedStatusLine').textContent));
    const [hug] = await clickPosting(page, '[data-v03-contact="hug"]', '已自然发起：温和相拥', EMBODIED);
    assert.deepEqual([hug.action, hug.contact_kind], ['propose_contact', 'hug']);
    await page.waitForFunction(() => document.querySelector('[data-v03-contact="hug"]').classList.contains('active'));
    assert.match(await page.textContent('#v03EmbodiedStatusLine'), /接触状态：已伸手示意：温和相拥（等TA回应）$/);

    const [wash] = await clickPosting(page, '#btnV03WashDishes', '已顺手把水槽里的碗碟洗干净沥好啦', EMBODIED);
    assert.equal(wash.action, 'wash_dishes');
    await page.waitForFunction(() => !/水槽里还留着/.test(VelkinKit.$('v03KitchenList').textContent));

    await page.selectOption('#v03PantryPreset', 'custom|自定义食材');
    await page.fill('#v03PantryCustomTitle', '桂花');
    const [restock] = await clickPosting(page, '#btnV03RestockPantry', '已往厨房食材柜添入 桂花 ×2', EMBODIED);
    assert.deepEqual([restock.action, restock.ingredient_id, restock.units_added], ['restock_pantry', 'ing_e6a182e88ab1', 2]);
    assert.match((await rows(page, 'v03KitchenList'))[0], /桂花 ×2份/);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the town drawer: facts, deliveries, letters and neighbours; a fact, a receipt and quiet hours', async () => {
  const { page, errors, close } = await openTown();
  try {
    await openDrawer(page, 'homeV03TownBridgeTile', 'homeV03TownBridgeDrawer');
    const { town, weather, season } = standInWorld(env.desktop);
    assert.deepEqual(await page.evaluate(() => ['homeV03TownBridgeMain', 'homeV03TownBridgeSub', 'v03RealityBridgeLine'].map((id) => VelkinKit.$(id).textContent)), [
      town.name + ' · 街坊 3 位', '此刻正安静发呆放空 · 近期偶遇 3 次',
      '小镇风貌：' + town.name + ' · 主动消息状态：温和限频开启 · 室内日常随时间自然流转 · TA的私人日记严格保密']);
    assert.deepEqual(await rows(page, 'v03RealityClaimsList'), [
      '发呆放空 | TA此刻正安静放空：看着窗外的' + weather.sky_cn + '发呆（不用每分钟都忙正事）', '衣物晾晒 | 淋湿的风衣：自然风干中', '衣物晾晒 | 帆布鞋：已自然风干',
      '摘录分享 | 一篇讲潮汐和月亮的小文章', '今日天气 | ' + weather.forecast_cn, '节气物候 | ' + season.term_phrase_cn + '，' + season.phenology_cn,
      '主动带话：早上烧退了，别担心 | 确认收到', '已读 | 主动带话：今天晚霞很好看，想起你了']);
    assert.deepEqual(await rows(page, 'v03SlowLetterInboxList'), ['邮路在途 | 还有 1 封慢信正在路上慢慢寄来，到点拆封前内容严格保密。',
      '雨夜的信 | ' + town.name + '邮局 3月9日 | 窗外一直在下雨。\n我把你上次说的那本书读完了。']);
    assert.deepEqual((await rows(page, 'v03TownNpcsList')).slice(0, 3), ['林阿姨 | 街口早点铺 | 常来常往 · 常驻街坊 | 正忙着：蒸第二笼包子',
      '陈老板 | 潮声旧书店 | 街坊熟面孔 · 常驻镇上 | 正忙着：整理笔记卡片', '许先生 | 街区地点 | 暂不在店 | 正忙着：修补渔网']);

    await page.selectOption('#v03FactCategory', 'calendar');
    await page.fill('#v03FactSummary', '周六一起去看海');
    const [fact] = await clickPosting(page, '#btnV03PushExternalFact', '已把今日日程提醒温和带给TA', ECOLOGY);
    assert.deepEqual([fact.action, fact.category, fact.summary], ['push_external_fact', 'calendar', '周六一起去看海']);
    await page.waitForFunction(() => /日程提醒周六一起去看海/.test(VelkinKit.$('v03RealityClaimsList').textContent));

    const [ack] = await clickPosting(page, '[data-v03-ack="ob-0314"]', '已确认收到带话，未读计数已清空', ECOLOGY);
    assert.deepEqual([ack.action, ack.outbound_id], ['ack_outbound_read', 'ob-0314']);
    await page.waitForFunction(() => !document.querySelector('[data-v03-ack]'));

    assert.deepEqual(await page.evaluate(() => [VelkinKit.$('v03QuietStart').value, VelkinKit.$('v03QuietEnd').value, VelkinKit.$('v03DailyOutboundLimit').value]), ['23:00', '07:30', '2']);
    await page.fill('#v03QuietStart', '22:30');
    await page.fill('#v03QuietEnd', '07:00');
    await page.selectOption('#v03DailyOutboundLimit', '3');
    const quota = await clickPosting(page, '#btnV03SaveOutboundQuota', '已保存免打扰（22:30～07:00）与每日最多 3 条上限', ECOLOGY);
    assert.equal(quota[0].action, 'configure_outbound_quota');
    assert.deepEqual(await page.evaluate(() => [VelkinKit.$('v03QuietStart').value, VelkinKit.$('v03QuietEnd').value, VelkinKit.$('v03DailyOutboundLimit').value]),
      ['22:30', '07:00', '3'], 'the reload shows the policy the day service now keeps');
    const settings = JSON.parse(fs.readFileSync(path.join(env.desktop.backend.appdata, 'velkin', '.velkin-v07-proactive.json'), 'utf8'));
    assert.deepEqual([settings.quiet_start, settings.quiet_end], ['22:30', '07:00'], 'the desktop\'s reminders keep the same quiet hours');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});
