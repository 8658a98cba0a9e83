// The living-agency strip against the desktop on a laid-out stand-in backend, as in `make run`:
// the three cards drawn from the stand-in's partner view, the cache of its reads, the pocket
// phone's summary leading back to the strip, and every write reaching the day service and coming
// back into the strip.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  dayServicePosts, errorText, openPage, recordRequests, setDayScenario, standInDate, standInWorld, toastIs, until, useBrowserAndDesktop,
} from './harness.mjs';

const env = useBrowserAndDesktop({ backend: true });

const STRIP = '#homeV09LivingAgencyStrip';
const PHONE_AGENCY = '/api/phone/v09/living-agency';
const PHONE_WORLD = '/api/phone/v09/world-commitments';
const SEAL = '5e0f4b7c2a9d8e1f3b6a0c4d7e2f9a1b8c3d6e0f5a2b9c7d4e1f8a3b6c0d9e2f';

const stripText = (page) => page.$eval(STRIP, (el) => el.innerText);
const partText = (page, selector) => page.$eval(STRIP + ' ' + selector, (el) => el.innerText);
const button = (within, label) => STRIP + ' ' + within + ' button:text-is("' + label + '")';
const field = (key) => STRIP + ' [data-la-field="' + key + '"]';

// Opens the home page and waits until the strip shows the stand-in's documents (the desktop
// starts the day service with the gateway, so early reads may find it down).
async function openStrip() {
  const opened = await openPage(env.browser, env.desktop, { timezoneId: 'Asia/Shanghai' });
  await until('the stand-in agency documents', async () => {
    const snap = await opened.page.evaluate(() => window.VelkinV09LivingAgency.refresh({ force: true, silent: true }));
    return snap.agencyOk && snap.worldOk;
  }, 60000);
  return opened;
}

// Clicks a strip button with the strip redrawn between the press and the release.
async function pressWhileRedrawn(page, selector) {
  await page.evaluate(() => document.addEventListener('mousedown', () => {
    document.dispatchEvent(new CustomEvent('velkin:v05-identity-updated'));
  }, { once: true }));
  await page.click(selector);
}

test('the strip shows the partner view of the stand-in, reads once per 15 s, and the memo summary leads back to it', async () => {
  const { page, errors, close } = await openStrip();
  try {
    assert.equal(await partText(page, '[data-la-part="pill"]'), '盲选 2 · 主见 1 · 上新 2 · 约定 0 · 分类架 1');
    const { model } = standInWorld(env.desktop);  // the profile's chat model, the one the settings show
    assert.equal(await partText(page, '[data-la-part="model"]'), '外接大模型：' + model.model_name + '（已配置 · ' + new URL(model.base_url).host + '）');

    const name = await page.evaluate(() => getIdentityName());
    const sealed = await partText(page, '[data-choice-id="bc-weekend"]');
    assert.ok(sealed.includes(name + ' 已暗中封存选择'), sealed);
    assert.match(sealed, /封存于 \d{2}-\d{2} \d{2}:\d{2}/, 'the seal chip shows when it was sealed, the hash only as its tooltip');
    assert.equal(await page.$eval(STRIP + ' [data-choice-id="bc-weekend"] .v09-hash', (el) => el.title), SEAL);
    assert.ok(sealed.includes('先封存我的选择') === false && sealed.includes('提交并揭晓'), 'the companion sealed first');
    const revealed = await partText(page, '[data-choice-id="bc-rainy"]');
    for (const part of ['已双边揭晓', '封存校验一致', name + ' 的原始选择', '看旧电影', '雨声配电影刚好', '想窝在沙发里', name + '：雨声配老电影，刚刚好']) {
      assert.ok(revealed.includes(part), part);
    }

    const text = await stripText(page);
    // the fixtures' moments as the stand-in serves them today, "MM-DD HH:MM"
    const shown = (stamp) => standInDate(stamp, '2024-05-03').replace(/^\d{4}-(\d\d-\d\d)T(\d\d:\d\d).*$/, '$1 $2');
    for (const part of [
      '已成形主见', '亲身试过', '茶，慢一点开始一天', '留着的疑问：冬天的早上会不会太凉；赶时间的日子来不及泡', '上次劝导回音：暂时还没有被说服',
      '草编遮阳帽', '余 2 / 4 件', '街角杂货铺 · 1800 日元', '海盐焙茶拿铁', '已售罄', 'AI 脑洞', '空盒可留用',
      '新茶试饮', '茶点品鉴 · 茶点烘焙铺 · 周日午后，三款新茶一起尝',
      '门牌与天气告示（2）', '面包店周六上新', '街坊自理安排', '街坊计划中', '发起：杂货铺阿姨', '时间：' + shown('2024-05-04T07:30:00+08:00'), '说周六一早就出炉',
      '「春天专用」', '收存 2 / 3 件', '位置：窗台左边', '野花', shown('2024-04-28T09:30:00+08:00') + ' 洗了三遍',
      '「窗台上的东西」', '2 件已归档', '海边捡的贝壳 · 小物 · 贴在耳边听得见海', '从「未公开分类」移至「窗台上的东西」：想每天都看见',
      '真实受阻能力线索：2 类（已过滤临时售罄与店休摩擦）',
    ]) {
      assert.ok(text.includes(part), part);
    }
    assert.ok(!text.includes('限量诗集已售完'), 'an inactive notice is left out');
    assert.ok(text.indexOf('露台市集今晚摆出旧书小摊') < text.indexOf('雨天提前打烊'), 'the newest notice first');

    // two refreshes within 15 s: one pair of reads, and the second answers from the cache
    const reads = recordRequests(page, '/api/v09/');
    const [first, joined] = await page.evaluate(() => Promise.all([
      window.VelkinV09LivingAgency.refresh({ force: true }), window.VelkinV09LivingAgency.refresh()]));
    const cached = await page.evaluate(() => window.VelkinV09LivingAgency.refresh());
    assert.equal(reads.length, 2, JSON.stringify(reads));
    assert.equal(joined.fetchedAt, first.fetchedAt);
    assert.equal(cached.fetchedAt, first.fetchedAt);

    // the memo summary, and its way back to the collapsed strip
    await page.click(button('.v09-strip-head', '收起'));
    assert.equal(await page.$$eval(STRIP + ' .v09-card', (els) => els.length), 0, 'a collapsed strip draws no cards');
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.click('#btnV05PocketPhone');
    await page.click('#v05PhoneTabs [data-ptab="memo"]');
    await page.waitForFunction(() => document.querySelector('#v09LivingAgencyPhoneHost .v09-pocket-row'));
    const summary = await page.$eval('#v09LivingAgencyPhoneHost', (el) => el.innerText);
    for (const part of [name + ' 有 1 项已暗中封存待你揭晓 · 公开主见 1 条', '在售 1 件 · 未完约定 0 项 · 门牌告示 2 条', '旧物新用 1 件 · 自创分类 1 个']) {
      assert.ok(summary.includes(part), part);
    }
    await page.click('#v09LivingAgencyPhoneHost button:text-is("去主屏展开")');
    await page.waitForFunction((s) => {
      const strip = document.querySelector(s);
      const top = strip.getBoundingClientRect().top;
      return strip.querySelector('.v09-card') && top >= -1 && top < innerHeight / 2;
    }, STRIP);
    assert.equal(await page.$eval('#v05PocketPhoneModal', (el) => el.classList.contains('open')), false, 'the phone closes');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('blind choices, topics and persuasion reach the day service, a refusal keeps what was typed', async () => {
  const { page, errors, close } = await openStrip();
  try {
    // a new blind choice, opened while a redraw lands between press and release (a poll's reply):
    // the click still reaches the button; one option is not enough, and nothing is sent
    await pressWhileRedrawn(page, button('.v09-card-head', '发起盲选'));
    await page.fill(field('choice.topic'), '今晚吃什么');
    await page.fill(field('choice.opt1'), '煮面');
    await page.click(button('.v09-form', '发布盲选'));
    await toastIs(page, '请至少填写 2 个选项');
    assert.equal(dayServicePosts(env.desktop, PHONE_AGENCY).length, 0);
    await page.fill(field('choice.opt2'), '去码头吃鱼');
    await page.click(button('.v09-form', '发布盲选'));
    await toastIs(page, '已发起双边盲选，双方各自落笔后同时揭晓。');
    const opened = dayServicePosts(env.desktop, PHONE_AGENCY).at(-1);
    assert.equal(opened.action, 'open_blind_choice');
    assert.equal(opened.topic_cn, '今晚吃什么');
    assert.deepEqual(opened.options, [{ option_id: 'opt_1', label_cn: '煮面' }, { option_id: 'opt_2', label_cn: '去码头吃鱼' }]);
    assert.equal(await page.$(STRIP + ' [data-la-form="new_choice"]'), null, 'the form closes');
    const fresh = await page.$eval(STRIP + ' .v09-choice', (el) => el.innerText);
    assert.ok(fresh.includes('今晚吃什么') && fresh.includes('待双方各自落笔'), 'the new choice comes first: ' + fresh);

    // the answer to the sealed choice: refused once, typed reason kept; then revealed
    const weekend = STRIP + ' [data-choice-id="bc-weekend"]';
    await page.click(weekend + ' button:text-is("去海边走走")');
    await page.fill(field('reason:bc-weekend'), '想听海浪');
    setDayScenario(env.desktop, { rules: [{ method: 'POST', path: PHONE_AGENCY, status: 409, json: { ok: false, reason_code: 'PARTNER_ALREADY_COMMITTED' } }] });
    await page.click(weekend + ' button:text-is("提交并揭晓")');
    await toastIs(page, '你已经提交过自己的选择了');
    assert.equal(await page.inputValue(field('reason:bc-weekend')), '想听海浪', 'a refused write keeps the typed reason');
    setDayScenario(env.desktop, { rules: [] });
    await page.click(weekend + ' button:text-is("提交并揭晓")');
    await toastIs(page, '已交出你的选择。');
    const submitted = dayServicePosts(env.desktop, PHONE_AGENCY).at(-1);
    assert.equal(submitted.selected_choice_id, 'opt-sea');
    assert.equal(submitted.partner_reason_cn, '想听海浪');
    await page.waitForFunction((s) => document.querySelector(s).innerText.includes('已双边揭晓'), weekend);
    assert.ok((await page.$eval(weekend, (el) => el.innerText)).includes('想听海浪'));

    // talking a revealed choice over
    await page.fill(field('discuss:bc-rainy'), '下次换部喜剧');
    await page.click(STRIP + ' [data-choice-id="bc-rainy"] button:text-is("聊聊理由")');
    await toastIs(page, '已把你的补充放进两边讨论里。');
    assert.equal(dayServicePosts(env.desktop, PHONE_AGENCY).at(-1).message_cn, '下次换部喜剧');
    assert.equal(await page.inputValue(field('discuss:bc-rainy')), '', 'a successful write clears the typed text');
    assert.ok((await partText(page, '[data-choice-id="bc-rainy"]')).includes('我：下次换部喜剧'));

    // a topic, then gentle persuasion
    await page.click(button('.v09-card-head', '提个新话题'));
    await page.fill(field('topic.name'), '夜间海边露营');
    await page.click(button('.v09-form', '登记留白话题'));
    await toastIs(page, '已登记留白话题，等经历慢慢长出真实主见。');
    const topic = await page.$eval(STRIP + ' .v09-stance:last-of-type', (el) => el.innerText);
    assert.ok(topic.includes('夜间海边露营') && topic.includes('留白未定') && topic.includes('这件事我还没想过'), topic);
    await page.fill(field('argue:st-tea'), '冬天喝热茶更暖和');
    await page.click(STRIP + ' [data-stance-id="st-tea"] button:text-is("温和劝导")');
    await toastIs(page, '已温和递出你的理由，不强迫立刻改口。');
    const persuaded = dayServicePosts(env.desktop, PHONE_AGENCY).at(-1);
    assert.deepEqual([persuaded.action, persuaded.stance_id, persuaded.partner_argument_cn], ['partner_persuade_stance', 'st-tea', '冬天喝热茶更暖和']);
    assert.ok((await partText(page, '[data-stance-id="st-tea"]')).includes('上次劝导回音：接受了一部分，仍留着疑问'));
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    setDayScenario(env.desktop, { rules: [] });
    await close();
  }
});

test('reservations, an appointment and both restocks reach the day service and come back as commitments and goods', async () => {
  const { page, errors, close } = await openStrip();
  try {
    await page.click(STRIP + ' .v09-shelf-item:has-text("草编遮阳帽") button:text-is("请店家留一份")');
    await toastIs(page, '已请店家帮忙留一份「草编遮阳帽」。');
    const reserved = dayServicePosts(env.desktop, PHONE_WORLD).at(-1);
    assert.deepEqual([reserved.action, reserved.venue_id, reserved.title_cn, reserved.arrival_in_hours, reserved.item_id],
      ['place_partner_reservation', 'corner-shop', '草编遮阳帽', 12, 'cat-sunhat']);
    const held = await page.$eval(STRIP + ' .v09-commitment:has(.v09-item-title)', (el) => el.innerText);
    assert.ok(held.includes('草编遮阳帽') && held.includes('留货预订') && held.includes('等货中') && held.includes('发起：我'), held);

    await page.click(button('.v09-card-head', '约个碰面/计划'));
    await page.selectOption(field('appt.venue'), 'porch_market');
    await page.selectOption(field('appt.preset'), 'tomorrow_10');
    await page.fill(field('appt.title'), '一起逛露台市集');
    await page.click(button('.v09-form', '记下约定'));
    await toastIs(page, '已记下共同约定：「一起逛露台市集」。');
    const appointment = dayServicePosts(env.desktop, PHONE_WORLD).at(-1);
    assert.equal(appointment.venue_id, 'porch_market');
    assert.equal(appointment.weather_sensitive, true);
    assert.match(appointment.window_start_at, /^\d{4}-\d{2}-\d{2}T10:00:00\+08:00$/);
    assert.ok((await stripText(page)).includes('共同约定'));

    await page.selectOption(field('store'), 'bookstore');
    await page.click(button('.v09-shelf-tools', '刷新上新（离线免费）'));
    await toastIs(page, '已按当季风物离线免费上新 2 件货（零模型调用）');
    const offline = dayServicePosts(env.desktop, PHONE_WORLD).at(-1);
    assert.deepEqual([offline.action, offline.store_id, offline.generation_mode, offline.trigger_reason],
      ['operator_generate_shop_arrivals', 'bookstore', 'offline', 'OPERATOR_RESTOCK']);
    assert.match(offline.operation_key, /^desk-v09-wc-/, 'the desktop mints its own key');
    await page.click(button('.v09-shelf-tools', 'AI 脑洞上新'));
    await toastIs(page, '外接模型 stand-in-model 新上了 2 件货，本次消耗 508 tokens');
    assert.equal(await partText(page, '[data-la-part="feedback"]'), '外接模型 stand-in-model 新上了 2 件货，本次消耗 508 tokens');
    assert.equal(dayServicePosts(env.desktop, PHONE_WORLD).at(-1).generation_mode, 'llm');
    assert.ok((await stripText(page)).includes('街角动态货架（6）'));
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});
