// The living-world cards (living town, inner spark, home craft) against the desktop on a laid-out
// stand-in backend. Most tests draw the cards into hosts of their own inside a scroll box
// #v05PhoneContent (the phone's own box is renamed for them); the last one opens the pocket phone,
// whose memo and sketch tabs hold the cards. Replies the stand-in cannot give (a reply that is not
// JSON) are faked in the browser; everything else goes through the desktop to the day service,
// scripted by its scenario where a test needs a particular answer.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { test } from 'node:test';
import {
  dayServicePosts, errorText, openPage, postedBodies, recordRequests, setDayScenario, standInWorld, until, useBrowserAndDesktop,
} from './harness.mjs';

const env = useBrowserAndDesktop({ backend: true });

const TOWN = '/api/v05/living-town';
const SPARK = '/api/v05/inner-spark';
const CRAFT = '/api/v05/home-craft';
const DAY_TOWN = '/api/phone/v05/living-town';
const DAY_CRAFT = '/api/phone/v05/home-craft';

// A real 1x1 PNG.
const PNG_BASE64 = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';

// The town's calendar is pinned to a day of cold dew (寒露), autumn, whose words the cards draw.
const WORLD_DATE = '2025-10-14';
let scenarioStamp = 0;
// The day service's scenario: rules answered instead of its own replies (a fresh stamp each time,
// so the stand-in counts the uses of `times` rules afresh).
const setRules = (rules) => setDayScenario(env.desktop, { world_date: WORLD_DATE, stamp: ++scenarioStamp, rules });

// Opens the page with three hosts (#tTown, #tSpark, #tCraft) in a 360 px scroll box, once the
// stand-in's living world answers through the desktop.
async function openWithHosts() {
  if (scenarioStamp === 0) setRules([]);  // the pinned day from the first page on; rules a test set stay
  const opened = await openPage(env.browser, env.desktop);
  const { page } = opened;
  await until('the stand-in living world', () => page.evaluate(async (route) => {
    const reply = await (await fetch(route)).json();
    return reply.ok === true;
  }, TOWN), 60000);
  await page.evaluate(() => {
    const own = document.getElementById('v05PhoneContent');
    if (own) own.id = 'v05PhoneContentOfThePhone';
    const box = document.createElement('div');
    box.id = 'v05PhoneContent';
    box.style.cssText = 'position:fixed;top:0;left:0;width:440px;height:360px;overflow:auto;z-index:2147483000;background:#fff';
    box.innerHTML = '<div id="tTown"></div><div id="tSpark"></div><div id="tCraft"></div>';
    document.body.append(box);
  });
  return opened;
}

const draw = {
  town: (page, options) => page.evaluate((o) => VelkinV05LivingWorld.renderLivingTownCard(VelkinKit.$('tTown'), o), options),
  spark: (page) => page.evaluate(() => VelkinV05LivingWorld.renderInnerSparkCard(VelkinKit.$('tSpark'), {})),
  craft: (page) => page.evaluate(() => VelkinV05LivingWorld.renderHomeCraftCard(VelkinKit.$('tCraft'), null, {})),
};

const textOf = (page, selector) => page.evaluate((s) => document.querySelector(s).innerText, selector);
const feedback = (page, id) => page.evaluate((i) => VelkinKit.$(i).textContent, id);
const waitFeedback = (page, id, text) => page.waitForFunction(([i, t]) => VelkinKit.$(i) && VelkinKit.$(i).textContent === t, [id, text]);
const waitFeedbackNot = (page, id, text) => page.waitForFunction(([i, t]) => VelkinKit.$(i) && VelkinKit.$(i).textContent && VelkinKit.$(i).textContent !== t, [id, text]);

// Plays a table of [what the user does, the body the page posts or null for none, the feedback
// line]; with dayPath, each posted body must also have reached the day service.
async function playCases(page, { sent, feedbackId, dayPath, cases }) {
  for (const [doIt, body, message] of cases) {
    const before = postedBodies(sent).length;
    const dayBefore = dayPath ? dayServicePosts(env.desktop, dayPath).length : 0;
    await page.evaluate((id) => { VelkinKit.$(id).textContent = ''; }, feedbackId);
    await doIt();
    await waitFeedback(page, feedbackId, message);
    assert.deepEqual(postedBodies(sent).slice(before), body ? [body] : [], message);
    if (dayPath) assert.equal(dayServicePosts(env.desktop, dayPath).length, dayBefore + (body ? 1 : 0), message + ': the day service got it');
  }
}

test('the town card: the stand-in town, drawn again in place, a reply under data drawn as one at the top', async () => {
  const { page, errors, close } = await openWithHosts();
  try {
    // the loading line only on the first draw
    const first = await page.evaluate(() => {
      const drawing = VelkinV05LivingWorld.renderLivingTownCard(VelkinKit.$('tTown'));
      const loading = VelkinKit.$('tTown').innerText;
      return drawing.then(() => loading);
    });
    assert.match(first, /正在读取小镇海拔、熟人街坊和位置\.\.\./);
    const name = await page.evaluate(() => getIdentityName());
    const town = await textOf(page, '#tTown');
    const { season, position } = standInWorld(env.desktop);
    for (const part of [
      '今日时令与二十四节气：' + season.label_cn + ' · ' + season.term_cn + '（距' + season.next_term_cn + '还有 ' + season.days_to_next_term
        + ' 天） ｜ 日照 ' + season.sunlight_window,
      season.phenology_cn,
      '留白空坪：空坪的草尖挂着早露，踩上去沙沙响',
      '小食堂应季：小食堂今天有芋头排骨汤',
      '我在：家里（屋里） ｜ ' + name + ' 在：' + position.label_cn,
      '雨天半路撞伞汇合了：在面包房门口撞见，撑着同一把伞往回走',
      '今日偶遇奇景：海面上的双彩虹 — 雨停后，渡口方向挂起了两道彩虹',
      '闭眼听街景·声音与气味地图（此刻在家里）', '闻到：烤面包和洗衣粉的味道', '展开听听镇上另外 2 处街景',
      '巷口小猫：团子（已喂 3 次 · 常在拐角面包房）',
      '小镇漂流书箱（1 本）：', '《旧海图册》 · 安放书箱中 · 旧书店（' + name + '留下）',
      '扉页小笺：第一页有一张手画的渡口', '页边批注（镇上街坊）：这里的礁石现在还在',
      '小镇布告栏后续（2 条故事）：', '- [镇上街坊] 伞已经挂在何伯的船屋门口', '还没有新后续，欢迎顺手贴一句。',
      '镇上熟人（3 位）：', '林师傅 · 拐角面包房（熟面孔）', '应季风物：烤红薯', '熟脸人情：会多塞一个小餐包',
      '苏老师 · 旧书店（聊得来）',
    ]) assert.ok(town.includes(part), part + '\n---\n' + town);
    for (const hidden of ['不公开的熟人', '没打算给人看的书', '腰不太好']) assert.ok(!town.includes(hidden), hidden);
    assert.deepEqual(await page.$$eval('#v05LtSpotSel option', (os) => os.map((o) => o.textContent + (o.selected ? '*' : ''))), [
      '家里（海拔 12m）*', '拐角面包房（海拔 8m）', '旧书店（海拔 15m）', '投币烘衣房（海拔 6m）', '雾天望远镜坡（海拔 48m）',
      '河岸渡口（海拔 2m）', '留白空坪（海拔 20m）']);
    assert.equal(await page.textContent('#v05LtInviteBtn'), '约 ' + name + ' 顺路同行');
    assert.ok(await page.isVisible('#v05LtSurplusBtn'), 'the half-price bag is still there today');

    // drawn again: no loading line, the scroll position kept; preserveScrollTop wins
    await page.evaluate(() => { VelkinKit.$('v05PhoneContent').scrollTop = 300; });
    const second = await page.evaluate(() => {
      const drawing = VelkinV05LivingWorld.renderLivingTownCard(VelkinKit.$('tTown'));
      const text = VelkinKit.$('tTown').innerText;
      return drawing.then(() => text);
    });
    assert.ok(!second.includes('正在读取小镇海拔'), 'no loading line on a later draw');
    assert.equal(await page.evaluate(() => VelkinKit.$('v05PhoneContent').scrollTop), 300);
    await draw.town(page, { preserveScrollTop: 120 });
    await page.waitForFunction(() => VelkinKit.$('v05PhoneContent').scrollTop === 120);

    // the same document under `data` and at the top
    const doc = await page.evaluate(async (route) => (await fetch(route)).json(), TOWN);
    const drawn = {};
    for (const [shape, reply] of [['top', doc], ['data', { ok: true, data: doc }]]) {
      await page.route((url) => url.pathname === TOWN, (route) => route.fulfill({ contentType: 'application/json', body: JSON.stringify(reply) }));
      await draw.town(page);
      drawn[shape] = await page.evaluate(() => VelkinKit.$('tTown').innerHTML);
      await page.unroute((url) => url.pathname === TOWN);
    }
    assert.equal(drawn.data, drawn.top);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the town card: each action posts its body, checks stop empty forms, and success shows the receipt', async () => {
  const { page, errors, close } = await openWithHosts();
  try {
    await draw.town(page);
    const sent = recordRequests(page, TOWN);
    const name = await page.evaluate(() => getIdentityName());
    const cases = [
      [async () => { await page.selectOption('#v05LtSpotSel', 'river_pier'); await page.check('#v05LtUmbrella'); await page.click('#v05LtMoveBtn'); },
        { action: 'move_partner_to_spot', target_spot_id: 'river_pier', bringing_umbrella: true }, '已经走到河岸渡口了。'],
      [() => page.click('#v05LtInviteBtn'),
        { action: 'invite_walk_together', target_spot_id: 'river_pier', bringing_umbrella: true }, 'TA 说好，在河岸渡口碰头一起走。'],
      [async () => { await page.fill('#v05LtBookTitle', '潮汐表'); await page.click('#v05LtLeaveBookBtn'); },
        null, '先写好书名和夹在扉页的小笺吧。'],
      [async () => { await page.fill('#v05LtNoticeBody', ''); await page.click('#v05LtPostNoticeBtn'); },
        null, '先写一句想贴在布告栏上的后续吧。'],
      [async () => { await page.selectOption('#v05LtNoticeSel', 'notice-autumn-market'); await page.fill('#v05LtNoticeTitle', '不该发出'); await page.fill('#v05LtNoticeBody', '我带两本旧书去摆摊'); await page.click('#v05LtPostNoticeBtn'); },
        { action: 'post_bulletin_followup', followup_cn: '我带两本旧书去摆摊', notice_id: 'notice-autumn-market' }, '后续贴上了布告栏。'],
      [async () => { await page.selectOption('#v05LtNoticeSel', '__new__'); await page.fill('#v05LtNoticeTitle', '渡口的猫'); await page.fill('#v05LtNoticeBody', '有人见过一只三花吗'); await page.click('#v05LtPostNoticeBtn'); },
        { action: 'post_bulletin_followup', followup_cn: '有人见过一只三花吗', title_cn: '渡口的猫' }, '后续贴上了布告栏。'],
      [async () => { await page.fill('#v05LtKittenNick', '  小团子 '); await page.click('#v05LtFeedKittenBtn'); },
        { action: 'greet_or_feed_kitten', interaction_kind: 'feed', note_cn: '顺手给小猫留了口吃的', nickname: '小团子' }, '小团子过来蹭了蹭手背。'],
      [() => page.click('[data-lw-borrow="book-sea-charts"]'),
        { action: 'borrow_or_annotate_drifting_book', book_id: 'book-sea-charts', op: 'borrow' }, '借走了《旧海图册》。'],
      [async () => { await page.fill('.v05-lw-item:has([data-lw-return="book-sea-charts"]) input', '读完了'); await page.click('[data-lw-return="book-sea-charts"]'); },
        { action: 'borrow_or_annotate_drifting_book', book_id: 'book-sea-charts', op: 'return_with_note', margin_note_cn: '读完了' }, '《旧海图册》放回了书箱。'],
      [() => page.click('[data-lw-spot="coin_laundromat"]'),
        { action: 'visit_third_space', spot_id: 'coin_laundromat', note_cn: '顺路过来坐了一会儿' }, '在投币烘衣房坐了一会儿。'],
      [() => page.click('[data-lw-regular="ferryman_he"]'),
        { action: 'log_neighbor_favor', regular_id: 'ferryman_he', favor_kind: 'return_umbrella', note_cn: '顺路搭了把手' }, '何伯笑着道了谢。'],
      [() => page.click('#v05LtSurplusBtn'), { action: 'claim_surplus_bag' }, '林师傅把最后一袋面包递了过来。'],
    ];
    await playCases(page, { sent, feedbackId: 'v05LtFeedback', dayPath: DAY_TOWN, cases });
    // the redrawn card shows what the writes changed
    const town = await textOf(page, '#tTown');
    for (const part of ['巷口小猫：小团子（已喂 4 次', '页边批注（我）：读完了', '- [我] 我带两本旧书去摆摊', '渡口的猫', '我在：投币烘衣房（在镇上散步）']) {
      assert.ok(town.includes(part), part + '\n---\n' + town);
    }
    assert.ok(!(await page.isVisible('#v05LtSurplusBtn')), 'the bag is claimed for today');
    // the fixed sentence when the receipt has no words of its own
    setRules([{ method: 'POST', path: DAY_TOWN, times: 1, json: { ok: true, action: 'claim_surplus_bag' } }]);
    await page.click('[data-lw-spot="river_pier"]');
    await waitFeedback(page, 'v05LtFeedback', '去第三空间晃了一圈。');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    setRules([]);
    await close();
  }
});

test('the town card: markup-like texts and ids from the day service stay text', async () => {
  const attack = '<img src=x id=pwn onerror="window.__pwned=1">';
  const quoteId = 'bk"1\' x<y>';
  setRules([{ method: 'GET', path: DAY_TOWN, json: {
    ok: true,
    partner_presence: { location_id: 'home', location_name_cn: attack },
    alley_kitten: { nickname: '"><b id=pwn2>猫</b>', feeding_count: 'many' },
    elevation_map: [{ spot_id: 'x"><script>window.__pwned=2</script>', name_cn: attack }],
    drifting_bookbox: { items: [{ book_id: quoteId, book_title: attack, slip_note_cn: '</p><i id=pwn3>x</i>', margin_notes: [attack] }] },
    bulletin_followups: [{ notice_id: 'n\'1"', title_cn: attack, followups: [attack] }],
    regulars: 'not a list',
    sound_scent_map: { items: [{ spot_id: 'home', name_cn: attack }] },
  } }]);
  const { page, errors, close } = await openWithHosts();
  try {
    await draw.town(page);
    assert.equal(await page.$$eval('#tTown img, #tTown script, #tTown b, #tTown i, #pwn, #pwn2, #pwn3', (els) => els.length), 0);
    const text = await textOf(page, '#tTown');
    assert.ok(text.includes('我在：' + attack), text);
    assert.ok(text.includes('巷口小猫："><b id=pwn2>猫</b>（已喂 0 次'), 'a count that is not a number reads as 0');
    assert.ok(text.includes('镇上熟人（0 位）：'), 'a list of the wrong type reads as empty');
    assert.equal(await page.$eval('#v05LtNoticeSel option', (o) => o.value), 'n\'1"');
    assert.equal(await page.$eval('#v05LtSpotSel option', (o) => o.value), 'x"><script>window.__pwned=2</script>');
    const sent = recordRequests(page, TOWN);
    await page.click('[data-lw-borrow]');
    await page.waitForFunction(() => VelkinKit.$('v05LtFeedback').textContent !== '正在记录...' && VelkinKit.$('v05LtFeedback').textContent !== '');
    assert.deepEqual(postedBodies(sent), [{ action: 'borrow_or_annotate_drifting_book', book_id: quoteId, op: 'borrow' }]);
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    setRules([]);
    await close();
  }
});

test('the spark card: page notes with empty fields, the fixed sentences, checks, and home craft below', async () => {
  const { page, errors, close } = await openWithHosts();
  try {
    await draw.spark(page);
    await page.waitForSelector('#tSpark #v05HomeCraftSubHost #v05HcFeedback');
    const name = await page.evaluate(() => getIdentityName());
    const spark = await textOf(page, '#tSpark');
    for (const part of [
      standInWorld(env.desktop).season.term_cn + '前后，屋里的小念想也变得慢悠悠的',
      name + ' 分享了今早一点零碎梦影：「梦见渡口的灯一盏一盏亮起来」',
      '玻璃上留着：「早安」（清晰度约 80%，天亮回暖会自然化掉）',
      '秋意傍晚微凉易起薄雾，留痕清透适中（消融速率约 1.25x） · 节气 寒露',
      '《' + standInWorld(env.desktop).reading.title + '》 读到第 ' + standInWorld(env.desktop).reading.bookmark_page + ' 页 · 已翻出 1 张折纸条：第二页：记得带伞',
      name + ' 公开的小念想：', '[微念] 想喝一杯烤茶', '[近念] 想找一天去渡口看日落', '[长念] 以后想在海边有一间小木屋',
      '最近一次：热茶杯把折角的信纸压平了',
      '物件包浆与修补手账（共 3 件常伴小物）：',
    ]) assert.ok(spark.includes(part), part + '\n---\n' + spark);
    assert.ok(!spark.includes('没有公开的念想'), 'a wish not shared stays out');

    const sent = recordRequests(page, SPARK);
    const cases = [
      [async () => { await page.fill('#v05SpBookTitle', ''); await page.fill('#v05SpBookPage', ''); await page.fill('#v05SpBookNote', '等你翻到这里'); await page.click('#v05SpTuckBtn'); },
        { action: 'tuck_page_note', book_title: '海边旧书', target_page: 36, note_text: '等你翻到这里' }, '已经悄悄夹进第 36 页了（翻到之前不剧透）。'],
      [async () => { await page.fill('#v05SpBookTitle', ' 潮汐表 '); await page.fill('#v05SpBookPage', '0'); await page.click('#v05SpAdvanceBtn'); },
        { action: 'advance_reading_page', book_title: '潮汐表', new_page: 36 }, '翻到了第 36 页，看看有没有夹着的折纸条。'],
      [async () => { await page.fill('#v05SpBookPage', '12.7'); await page.click('#v05SpAdvanceBtn'); },
        { action: 'advance_reading_page', book_title: '海边旧书', new_page: 12 }, '翻到了第 12 页，看看有没有夹着的折纸条。'],
      [() => page.click('#v05SpTuckBtn'), null, '先写一句想藏进书页的话吧'],
      [() => page.click('#v05SpFrostBtn'), null, '先写几个字再哈气留痕吧'],
      [async () => { await page.fill('#v05SpFrostInput', '晚安'); await page.click('#v05SpFrostBtn'); },
        { action: 'sketch_window_frost', text: '晚安', weather: 'breezy_cool', temp_c: 11.5 }, '已经哈着气写在窗玻璃上了。'],
      [async () => { await page.fill('.v05-lw-item:has([data-lw-desire="desire-roasted-tea"]) input', '周末一起烤'); await page.click('[data-lw-desire="desire-roasted-tea"]'); },
        { action: 'respond_to_desire', desire_id: 'desire-roasted-tea', partner_note: '周末一起烤' }, '轻轻回应了 ' + name + ' 的小念想。'],
      [() => page.click('[data-lw-kind="half_tangerine_offering"]'),
        { action: 'trigger_object_chemistry', kind: 'half_tangerine_offering' }, '屋里的小物件悄悄起了点生活变化。'],
    ];
    await playCases(page, { sent, feedbackId: 'v05SpFeedback', cases });
    // the frost check also toasts and puts the focus in the field
    await page.click('#v05SpFrostBtn');
    await waitFeedback(page, 'v05SpFeedback', '先写几个字再哈气留痕吧');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'v05SpFrostInput');
    assert.match(await page.textContent('#toastPill'), /先写几个字再哈气留痕吧/);
    const after = await textOf(page, '#tSpark');
    for (const part of ['玻璃上留着：「晚安」', '我的回应：周末一起烤', '《潮汐表》 读到第 36 页']) assert.ok(after.includes(part), part);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the spark card with the day service down shows its offline line and the home-craft card below', async () => {
  const { page, errors, close } = await openWithHosts();
  try {
    setRules([{ method: 'GET', path_prefix: '/api/phone/v05/', status: 503, json: { ok: false } }]);
    await draw.spark(page);
    // The craft card shows a title of its own while it loads: wait for its reply's.
    await page.waitForFunction(() => document.querySelector('#tSpark #v05HomeCraftSubHost .v05-lw-title')
      ?.textContent.includes('包浆手账'));
    assert.deepEqual(await page.$$eval('#tSpark .v05-lw-card', (cards) => cards.map((c) => c.innerText.split('\n').filter(Boolean))), [
      ['心火小愿望 · 雾窗 · 书页延迟伏笔', '小愿望、雾窗留言与延迟伏笔模块暂未连接'],
      ['活色生香的小家 · 包浆手账、商量摆设、搬家纸箱与明信片墙', '物件包浆、小家布置、搬家纸箱与明信片漂流模块暂未连接'],
    ]);
    // a GET that fails in the browser shows the card's own sentence
    await page.route((url) => url.pathname === CRAFT, (route) => route.abort());
    await draw.craft(page);
    assert.deepEqual((await textOf(page, '#tCraft')).split('\n').filter(Boolean),
      ['活色生香的小家 · 包浆手账、商量摆设、搬家纸箱与明信片墙', '读取小家手艺模块失败']);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    setRules([]);
    await close();
  }
});

test('the craft card: the stand-in home, its writes, and a carton with two named items', async () => {
  const { page, errors, close } = await openWithHosts();
  try {
    await draw.craft(page);
    const name = await page.evaluate(() => getIdentityName());
    const craft = await textOf(page, '#tCraft');
    for (const part of [
      '搪瓷杯 · 放在餐桌茶台', '[用出温润包浆] 杯沿磨出了一圈温润的光（' + name + '）', '灯罩边有一道旧划痕', '旧围巾 · 放在玄关木架（已温柔收起）',
      '黄铜台灯：从书桌一角 -> 床头小几（' + name + '提议）', '想法：晚上看书想离枕头近一点',
      '已商定：搪瓷杯 · 折中摆法（放在餐桌茶台，离窗近一些）',
      '来自「北岸旧镇」的玄关纸箱（正在逐件拆箱）', '已拆出：贝壳风铃 -> 安放在东窗窗台（挂在窗边，风一吹就响）', '待拆出：旧相框 — 里面是第一次看海的照片',
      '跨电脑明信片漂流墙（收到 1 张 · 寄出 1 张）：', '「这边的银杏黄了」', '来自 山城 · 秋意 / 秋分 · 落款：阿远 · 2025-10-02', '随信小注：随信夹了一片叶子',
    ]) assert.ok(craft.includes(part), part + '\n---\n' + craft);
    assert.ok(!craft.includes('只写给自己的修补记录'), 'a note not shared stays out');
    assert.deepEqual(await page.$$eval('#v05HcPatinaObj option', (os) => os.map((o) => o.value)), ['mug-enamel', 'lamp-brass']);

    const sent = recordRequests(page, CRAFT);
    const cases = [
      [async () => { await page.fill('#v05HcCartonOrigin', '南湾'); await page.fill('#v05HcCartonLabel1', '铁皮饼干盒'); await page.fill('#v05HcCartonNote1', '装着旧车票'); await page.fill('#v05HcCartonLabel2', '小板凳'); await page.click('#v05HcPackCartonBtn'); },
        { action: 'pack_moving_carton', origin_town_cn: '南湾', items: [{ label_cn: '铁皮饼干盒', keepsake_note_cn: '装着旧车票' }, { label_cn: '小板凳', keepsake_note_cn: '打包时顺手放进来的旧物' }] },
        '纸箱封好放在玄关了。'],
      [async () => { await page.fill('#v05HcCartonOrigin', '南湾'); await page.fill('#v05HcCartonLabel1', ''); await page.click('#v05HcPackCartonBtn'); },
        null, '请至少写好旧居小镇名和第 1 件搬家小物。'],
      [async () => { await page.fill('#v05HcPatinaNote', ''); await page.click('#v05HcPatinaBtn'); }, null, '请先选好物件并写一句手记。'],
      [async () => { await page.selectOption('#v05HcPatinaObj', 'lamp-brass'); await page.selectOption('#v05HcPatinaKind', 'mended'); await page.fill('#v05HcPatinaNote', '换了灯绳'); await page.click('#v05HcPatinaBtn'); },
        { action: 'log_object_patina_or_repair', object_id: 'lamp-brass', event_kind: 'mended', note_cn: '换了灯绳' }, '黄铜台灯的手账多了一笔。'],
      [async () => { await page.selectOption('.v05-lw-item:has([data-lw-proposal="prop-lamp-bedside"]) select', 'desk'); await page.click('[data-lw-proposal="prop-lamp-bedside"][data-lw-decision="compromise_middle"]'); },
        { action: 'resolve_arrangement_compromise', proposal_id: 'prop-lamp-bedside', decision: 'compromise_middle', compromise_zone: 'desk' }, '摆法商定好了。'],
      [async () => { await page.selectOption('.v05-lw-item:has([data-lw-item="item-photo-frame"]) select', 'bedside'); await page.click('[data-lw-item="item-photo-frame"]'); },
        { action: 'unpack_carton_item', carton_id: 'carton-north-shore', item_id: 'item-photo-frame', target_zone: 'bedside' }, '旧相框安放好了。'],
      [async () => { await page.fill('#v05HcArrReason', '想晒太阳'); await page.click('#v05HcArrProposeBtn'); },
        { action: 'propose_arrangement_change', object_id: 'mug-enamel', target_zone: 'window_sill', reason_cn: '想晒太阳' }, '挪动提议放在桌上了，慢慢商量。'],
    ];
    await playCases(page, { sent, feedbackId: 'v05HcFeedback', dayPath: DAY_CRAFT, cases });
    const after = await textOf(page, '#tCraft');
    for (const part of ['来自「南湾」的玄关纸箱（正在逐件拆箱）', '待拆出：小板凳 — 打包时顺手放进来的旧物', '[动手修补妥当] 换了灯绳（我）',
      '已商定：黄铜台灯 · 折中摆法', '来自「北岸旧镇」的玄关纸箱（已全部安放妥当）', '搪瓷杯：从餐桌茶台 -> 东窗窗台（我提议）']) {
      assert.ok(after.includes(part), part + '\n---\n' + after);
    }
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the craft card: a minted postcard downloads under a clean name and shows; a friend\'s PNG is imported', async () => {
  const { page, errors, close } = await openWithHosts();
  try {
    await draw.craft(page);
    const sent = recordRequests(page, CRAFT);

    // the id "a/b" and an image with the data-URL prefix in capitals and a line break
    setRules([{ method: 'POST', path: DAY_CRAFT, times: 1, json: { ok: true, action: 'mint_parallel_postcard', action_receipt: {
      postcard_id: 'a/b', postcard_png_base64: 'DATA:IMAGE/PNG;BASE64,' + PNG_BASE64.slice(0, 20) + '\n' + PNG_BASE64.slice(20) } } }]);
    await page.fill('#v05HcPostcardGreeting', '海边起雾了');
    await page.fill('#v05HcPostcardTown', '雾汀');
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#v05HcMintPostcardBtn')]);
    assert.equal(download.suggestedFilename(), 'velkin-postcard-ab.png');
    const saved = fs.readFileSync(await download.path());
    assert.deepEqual(saved, Buffer.from(PNG_BASE64, 'base64'));
    await waitFeedback(page, 'v05HcFeedback', '可寄送的 PNG 明信片已生成并开始下载。');
    assert.equal(await textOf(page, '#v05HcMintPreview'), '已生成可寄送明信片：velkin-postcard-ab.png');
    await page.waitForFunction(() => { const img = document.querySelector('#v05HcMintPreview img'); return img && img.complete && img.naturalWidth === 1; });
    assert.deepEqual(postedBodies(sent), [{ action: 'mint_parallel_postcard', greeting_cn: '海边起雾了', town_name_cn: '雾汀' }]);
    // the hidden link goes after 1.5 s
    await page.waitForFunction(() => !document.querySelector('a[download^="velkin-postcard-"]'));

    // a mint without an image: nothing is downloaded and no preview shows
    const downloads = [];
    page.on('download', (d) => downloads.push(d));
    setRules([{ method: 'POST', path: DAY_CRAFT, times: 1, json: { ok: true, action_receipt: { reply_hint: '这次没有图' } } }]);
    await page.fill('#v05HcPostcardGreeting', '再来一张');
    await page.click('#v05HcMintPostcardBtn');
    await waitFeedback(page, 'v05HcFeedback', '这次没有图');
    assert.equal(await page.$eval('#v05HcMintPreview', (box) => box.childElementCount), 0);
    assert.equal(downloads.length, 0);
    setRules([]);

    // a file over 256 KiB is refused before any request; the chooser is cleared
    const before = sent.length;
    await page.setInputFiles('#v05HcImportFile', { name: 'big.png', mimeType: 'image/png', buffer: Buffer.alloc(300 * 1024, 1) });
    await waitFeedback(page, 'v05HcFeedback', '这张图片超过 256KB，请挑选标准漂流明信片 PNG。');
    assert.equal(sent.length, before);
    assert.equal(await page.$eval('#v05HcImportFile', (el) => el.value), '');

    // a small PNG is posted as bare base64 with the note, and pinned on the wall
    await page.fill('#v05HcFriendNote', '山那边寄来的');
    await page.setInputFiles('#v05HcImportFile', { name: 'friend.png', mimeType: 'image/png', buffer: Buffer.from(PNG_BASE64, 'base64') });
    await waitFeedback(page, 'v05HcFeedback', '明信片钉上了漂流墙。');
    assert.deepEqual(postedBodies(sent).slice(-1), [{ action: 'import_parallel_postcard', png_base64: PNG_BASE64, from_friend_note_cn: '山那边寄来的' }]);
    assert.match(await textOf(page, '#tCraft'), /收到 2 张[\s\S]*随信小注：山那边寄来的/);
    assert.equal(await page.$eval('#v05HcImportFile', (el) => el.value), '');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    setRules([]);
    await close();
  }
});

test('a write that fails keeps the card: refusals, a reply that is not JSON, one post per double click, the CSRF header', async () => {
  const { page, errors, close } = await openWithHosts();
  try {
    await draw.craft(page);
    await page.fill('#v05HcPostcardGreeting', '你好');
    // [the faked answer, the feedback line]
    const cases = [
      [{ status: 502, contentType: 'text/html', body: '<html>bad gateway</html>' }, '没办成：返回解析失败'],
      [{ status: 400, contentType: 'application/json', body: JSON.stringify({ ok: false, detail: '问候太长', error: 'INVALID_FIELDS' }) }, '没办成：问候太长'],
      [{ status: 409, contentType: 'application/json', body: JSON.stringify({ ok: false, error: 'BUSY' }) }, '没办成：BUSY'],
      [{ status: 200, contentType: 'application/json', body: JSON.stringify({ ok: 'yes' }) }, '没办成：稍后再试'],
    ];
    const headers = [];
    for (const [answer, message] of cases) {
      await page.route((url) => url.pathname === CRAFT, async (route) => {
        if (route.request().method() !== 'POST') return route.fallback();
        headers.push(route.request().headers()['x-velkin-csrf']);
        await new Promise((resolve) => setTimeout(resolve, 200)); // still on its way at the second click
        return route.fulfill(answer);
      });
      await page.evaluate(() => { VelkinKit.$('v05HcFeedback').textContent = ''; });
      await page.dblclick('#v05HcMintPostcardBtn');
      await waitFeedbackNot(page, 'v05HcFeedback', '正在记录...');
      assert.equal(await feedback(page, 'v05HcFeedback'), message);
      assert.equal(await page.inputValue('#v05HcPostcardGreeting'), '你好', 'the card is not redrawn');
      await page.unroute((url) => url.pathname === CRAFT);
      await page.evaluate(() => { window.__velkinCSRF = 'from-the-global'; });
    }
    const pageToken = await page.evaluate(() => document.querySelector('meta[name="velkin-csrf"]').content);
    assert.deepEqual(headers, [pageToken, 'from-the-global', 'from-the-global', 'from-the-global']);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the pocket phone holds the town card in its memo tab and the spark and craft cards in its sketch tab', async () => {
  const { page, errors, close } = await openPage(env.browser, env.desktop);
  try {
    await until('the stand-in living world', () => page.evaluate(async (route) => (await (await fetch(route)).json()).ok === true, TOWN), 60000);
    await page.click('#btnV05PocketPhone');
    await page.evaluate(() => v05OpenPocketTab('memo'));
    await page.waitForFunction(() => {
      const host = VelkinKit.$('v05LivingTownPhoneHost');
      // the earlier tests' writes stay in the stand-in's state: look for what none of them changes
      return !!host && host.innerText.includes('小镇布告栏后续（') && host.innerText.includes('镇上熟人（3 位）');
    });
    await page.click('#v05PhoneTabs [data-ptab="sketch"]');
    await page.waitForFunction(() => {
      const host = VelkinKit.$('v05InnerSparkPhoneHost');
      return host && host.innerText.includes('玻璃上留着：「') && host.innerText.includes('跨电脑明信片漂流墙');
    });
    // a write from inside the phone reaches the day service and redraws in place
    const before = dayServicePosts(env.desktop, '/api/phone/v05/inner-spark').length;
    await page.click('#v05InnerSparkPhoneHost [data-lw-kind="hot_mug_ironing"]');
    await waitFeedback(page, 'v05SpFeedback', '屋里的小物件悄悄起了点生活变化。');
    assert.equal(dayServicePosts(env.desktop, '/api/phone/v05/inner-spark').length, before + 1);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});
