// The deep strip of the home page's classic view and its taste drawer, on the desktop over a
// laid-out stand-in backend: the reply vocabulary, what the drawer draws from the stand-in's and
// from hand-made documents, the drawer switching with its shared load, the busy locks, and each
// action's body as the day service receives it.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import path from 'node:path';
import { test } from 'node:test';
import { dayServicePosts, errorText, fakeJson, openPage, setDayScenario, standInDate, until, useBrowserAndDesktop, WAIT_LIMIT_MS, waitToast } from './harness.mjs';

const env = useBrowserAndDesktop({ backend: true });

const AGENCY = '/api/v07/v02-agency-depth';
const COMMON_GROUND = '/api/v07/v02-common-ground';
const RECALL = '/api/v07/v02-recall-projection';
const PHONE_AGENCY = '/api/phone/v02/agency-depth';
const PHONE_COMMON_GROUND = '/api/phone/v02/common-ground';
const DRAWER_IDS = ['homeV02AgencyDepthDrawer', 'homeV02CrossmodalDrawer', 'homeV02RuntimeMigrationDrawer'];
const DEEP_ROUTES = ['agency-depth', 'crossmodal', 'runtime-migration', 'common-ground', 'recall-projection'].map((p) => '/api/v07/v02-' + p);

// The home page in its classic view, the taste drawer open and drawn from the day service.
async function openTasteDrawer(options = {}) {
  const opened = await openPage(env.browser, env.desktop, { timezoneId: 'Asia/Shanghai', ...options });
  const { page } = opened;
  await page.evaluate(() => VelkinKit.$('page-her').classList.add('v05-classic-mode'));
  await page.click('#tileV02AgencyDepth');
  await page.waitForFunction(() => VelkinKit.$('homeV02AgencyDepthDrawer').classList.contains('open'));
  if (options.waitFor !== false) {
    // the desktop starts the day service with the gateway: load until the tile shows it
    await until('the deep documents', async () => {
      await page.evaluate(() => loadV07V02Deep(true));
      return (await page.textContent('#v02AgencyDepthMain')).startsWith('喜好 ');
    }, 60000);
  }
  return opened;
}

function rowTexts(page, listId) {
  return page.$$eval('#' + listId + ' > .v02-row, #' + listId + ' > .v02-empty', (rows) => rows.map((row) => {
    const walker = document.createTreeWalker(row, NodeFilter.SHOW_TEXT);
    const parts = [];
    while (walker.nextNode()) if (walker.currentNode.textContent.trim()) parts.push(walker.currentNode.textContent.trim());
    return parts.join(' ');
  }));
}

// Counts the page's reads of each deep route from now on.
function countDeepReads(page) {
  const counts = Object.fromEntries(DEEP_ROUTES.map((route) => [route, 0]));
  page.on('request', (request) => {
    const { pathname } = new URL(request.url());
    if (request.method() === 'GET' && pathname in counts) counts[pathname]++;
  });
  return counts;
}

test('the reply vocabulary and text helpers', async () => {
  const { page, errors, close } = await openPage(env.browser, env.desktop, { timezoneId: 'Asia/Shanghai' });
  try {
    const got = await page.evaluate(() => {
      const cases = [
        ['v02EnumCn', ['vivid'], '记忆仍很清晰'],
        ['v02EnumCn', ['Cooling_Off'], '先冷一冷'],
        ['v02EnumCn', ['  ACKNOWLEDGED '], '对方已经知道了'],
        ['v02EnumCn', ['MYSTERY_CODE_9'], '常规状态'],
        ['v02EnumCn', ['MYSTERY_CODE_9', '看情况'], '看情况'],
        ['v02EnumCn', ['', '空着'], '空着'],
        ['v02EnumCn', ['TA在窗边'], 'TA在窗边'],
        ['v02SafeText', [['tea', 'walk', '', 'fresh']], '茶点 · 散步 · 新鲜有效'],
        ['v02SafeText', [{ coverage: 'NO_STATE_FILES' }], '尚无时间跨度记录'],
        ['v02SafeText', [{ start_date: '2025-03-01', end_date: '2025-03-08', span_days: 7 }], '2025-03-01 至 2025-03-08（共7天）'],
        ['v02SafeText', ['今天在 secret_drawer_x 里翻到 shared_gentle 的纸条'], '今天在 日常项 里翻到 双人温和约定 的纸条'],
        ['v02SafeText', ['hidden_thing'], '已记录'],
        ['v02SafeText', ['hidden_thing', '留白'], '留白'],
        ['v02SafeText', [{ title: 'x', summary_cn: '海边' }], '海边'],
        ['v02SafeText', [true, '留白'], '留白'],
        ['v02FormatHorizon', [{ coverage: 'no_state_files', start_date: '2025-01-01' }], '尚无时间跨度记录'],
        ['v02FormatHorizon', [{ span_days: 12 }], '跨度约 12 天'],
        ['v02FormatHorizon', [{ span_days: 0 }], '尚无时间跨度记录'],
        ['v02FormatHorizon', [{ start_date: '2025-05-02T08:00:00+08:00' }], '2025-05-02'],
        ['v02FmtTime', [1700000000], '11-15 06:13'],
        ['v02FmtTime', ['1700000000000'], '11-15 06:13'],
        ['v02FmtTime', [''], '刚刚同步'],
        ['v02FmtTime', ['2025-06-01T09:05:00+08:00'], '06-01 09:05'],
        ['v02FmtTime', ['过几天'], '近期同步'],
        ['v02FmtReason', ['', ''], '操作未完成'],
        ['v02FmtReason', ['forbidden_partner_action', '留选项未完成'], '该操作属于对方私人空间，伴侣侧不代为改写'],
        ['v02FmtReason', ['SOMETHING_NEW', '留选项未完成'], '留选项未完成'],
        ['v02FmtReason', ['SOMETHING_NEW'], '请检查填写内容后再试'],
        ['v02FmtReason', ['今天的茶铺关门了', '留选项未完成'], '今天的茶铺关门了'],
        ['v02CleanHex', [' #a1b2c3 '], '#A1B2C3'],
        ['v02CleanHex', ['#abc'], ''],
        ['v02CleanHex', ['red;background:url(x)'], ''],
        ['v02CleanHex', [{ hex: '#A1B2C3' }], ''],
      ];
      return cases.map(([fn, args, want]) => ({ call: fn + JSON.stringify(args), got: VelkinKit.pageFn(fn)(...args), want }));
    });
    for (const { call, got: value, want } of got) assert.equal(value, want, call);
    const table = await page.evaluate(() => Object.keys(VelkinKit.V02_ENUM_CN).length);
    assert.equal(table, 151);
    const pills = await page.evaluate(() => {
      const host = document.createElement('div');
      host.innerHTML = VelkinKit.v02RenderSwatchPills(['#112233', { color: '#445566', label: '<b>海</b>' }, { hex: 'url(x)' }, '#1', '#AABBCC',
        '#000001', '#000002', '#000003', '#000004']);
      return [...host.querySelectorAll('.v02-swatch-pill')].map((p) => p.querySelector('i').getAttribute('style') + '|' + p.textContent);
    });
    assert.deepEqual(pills, ['background:#112233|#112233', 'background:#445566|<b>海</b>', 'background:#AABBCC|#AABBCC',
      'background:#000001|#000001', 'background:#000002|#000002', 'background:#000003|#000003']);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the taste drawer draws the stand-in\'s documents', async () => {
  const { page, errors, close } = await openTasteDrawer();
  try {
    await page.waitForFunction(() => VelkinKit.$('v02RecallProjectionList').textContent.includes('段'));
    assert.equal(await page.textContent('#v02AgencyDepthMain'), '喜好 2 · 小规矩 1');
    assert.equal(await page.textContent('#v02AgencyDepthSub'), '搁置两难 1 · 酝酿疑问 1');
    assert.equal(await page.textContent('#v02AgencyDepthSummaryLine'), '喜好 2 项 ｜ 小规矩 1 条 ｜ 搁置两难 1 ｜ 酝酿疑问 1');
    assert.deepEqual(await rowTexts(page, 'v02SecondOrderRulesList'), ['出门前看一眼潮汐表 双人温和约定·可随时收回'], 'the private rule stays out');
    assert.deepEqual(await rowTexts(page, 'v02InquiriesList'), [
      '灯塔的钟为什么傍晚才响？ 正在查证 已查 2 / 5 步 · 守塔人傍晚才上班 — 说得通 · 潮水涨起来才需要提醒 — 有证据支持 · 只是巧合 — 已排除 还差一点：问问渡轮的船长 选这疑问',
      '巷口的猫每天去哪里吃饭？ 还在查 已查 0 步 选这疑问',
    ]);
    assert.equal(await page.textContent('#v02InquiryClueTargetHint'), '递给：灯塔的钟为什么傍晚才响？', 'the first inquiry is the default');
    const horizon = ['2025-03-01', '2025-06-01'].map((day) => standInDate(day, '2025-06-02'));  // the stand-in's dates move to now
    assert.deepEqual(await rowTexts(page, 'v02P12NarrativeList'), [
      '生活篇章 ' + horizon[0] + ' 至 ' + horizon[1] + '（共92天） 篇章：搬到海边 · 在面包店打工 · 学会看潮汐表 转折：第一次独自出海 反复出现的：灯塔 · 雨天的乌龙茶',
    ]);
    assert.deepEqual(await rowTexts(page, 'v02CommonGroundList'), [
      '周末的早餐 彼此说好了 都喜欢咸豆浆', '灯塔的故事 彼此说好了', '铜水壶 挪过了还没说 水壶从灶台上挪走了，她还没找到 轻声说明',
    ]);
    assert.deepEqual(await rowTexts(page, 'v02RecallProjectionList'), ['记忆仍很清晰 4 段 比如：第一次一起看海', '只剩模糊轮廓 7 段 比如：下雨的书店', '只记得大意 11 段']);
    assert.equal(await page.inputValue('#v02MissedMomentIdInput'), 'mm-1', 'the first missed moment is filled in');
    assert.deepEqual(await rowTexts(page, 'v02ContactDirectoryList'), ['真实配对通道 2 个 · 小林 · 手机', '街区熟人 · 模拟居民 1 位 · 王伯（渡轮船长）']);
    assert.deepEqual(await rowTexts(page, 'v02AgencyClosureList'), [
      '给未来的胶囊 0 件 暂无共享的条目', '可顺手做的小举动 1 件 · 给你留一块小蛋糕', '旧工具的体面落幕 0 件 暂无共享的条目',
      '温和重温与照拂 0 件 暂无共享的条目', '摆放在日常里的记忆信物 1 件 · 窗台上的贝壳', '共享信息小窗 1 件 · 早间海况广播',
    ]);
    assert.deepEqual(await rowTexts(page, 'v02CommitmentTradeoffsList'), ['每天早上浇花 守住老承诺并换个顺手做法 已提议 新的想法：想早起去海边跑步']);
    const drawer = await page.textContent('#homeV02AgencyDepthDrawer');
    for (const secret of ['那天没去送别', '其实是想躲开熟人', '她心里的秘密', 'sk-contact', '那家老板太热情']) assert.ok(!drawer.includes(secret), secret);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('counts, hidden entries and markup in hand-made documents', async () => {
  const agency = {
    preferences: [
      { title: '<img src=x onerror="window.__xss=1">海风', domain: 'walk', saturated: true },
      { title: '乌龙茶', state: 'cooling_off' },
      { title: '晚霞', satiation_state: 'Short_Term_Saturated' },
      { title: '旧书', status: 'fresh', horizon: 'enduring', note_cn: '翻到 private_key_store 就停' },
      'not a record',
    ],
    partner_options: [
      { option_id: 'o-1', option_title: '<b>一起</b>买豆花', status: 'offered' },
      { option_id: 'o-2', option_title: '撤掉的', status: 'withdrawn' },
    ],
    parked_conflicts: 'oops',
    open_incubations: { items: [{ question_id: 'q-1', topic: '风筝', count: 3 }] },
    second_order_rules: [{ rule_id: 'r-1', title: '看潮汐表' }, { rule_id: 'r-2', title: '雨天慢慢走', kind: 'MYSTERY_KIND' }],
    shared_gentle_rules: [{ rule_id: 'r-1', title: '看潮汐表' }, { rule_id: 'r-3', title: '十点前睡', shared: true }],
  };
  const ground = {
    items: [
      { topic: '早餐', ground_status: 'SHARED' },
      { topic: '悄悄话', ground_status: 'Private_Unshared' },
      { topic: '另一句悄悄话', ground_status: ' private_UNSHARED ' },
    ],
    unseen_moves: [{ summary_cn: '没有物件编号' }, { object_id: 'obj"]<x>', object_label_cn: '<i>台灯</i>' }],
  };
  const recall = {
    buckets: [
      { level: 'VIVID', count: 2, sample_titles: ['看海', '<script>x</script>', '雨', '书店', '第五个'] },
      { level: 'vivid', count: 9 },
      { level: 'UNAVAILABLE' },
    ],
  };
  const { page, errors, close } = await openTasteDrawer({
    waitFor: false,
    setup: async (p) => {
      await fakeJson(p, AGENCY, { ok: true, data: agency, view: 'partner_default' });
      await fakeJson(p, COMMON_GROUND, { ok: true, common_ground: ground });
      await fakeJson(p, RECALL, { ok: true, data: recall });
      // the palette drawer's render breaks at its first line: the other drawers still draw
      await p.addInitScript(() => document.addEventListener('DOMContentLoaded', () => {
        const text = Object.getOwnPropertyDescriptor(Node.prototype, 'textContent');
        Object.defineProperty(document.getElementById('v02CrossmodalMain'), 'textContent', {
          get() { return text.get.call(this); },
          set() { throw new Error('a broken drawer'); },
        });
      }));
    },
  });
  try {
    await page.waitForFunction(() => VelkinKit.$('v02AgencyDepthMain').textContent.startsWith('喜好 4'));
    assert.equal(await page.textContent('#v02AgencyDepthMain'), '喜好 4（3项看腻歇息） · 小规矩 3');
    assert.equal(await page.textContent('#v02AgencyDepthSub'), '搁置两难 0 · 酝酿疑问 1 · 我的选项 2');
    assert.deepEqual(await rowTexts(page, 'v02PreferencesList'), [
      '<img src=x onerror="window.__xss=1">海风 散步 这两天看腻了·先歇歇',
      '乌龙茶 这两天看腻了·先歇歇',
      '晚霞 这两天看腻了·先歇歇',
      '旧书 一直都喜欢 翻到 日常项 就停',
      '<b>一起</b>买豆花 我留的选项 撤回选项',
    ]);
    assert.deepEqual(await rowTexts(page, 'v02SecondOrderRulesList'), ['看潮汐表 自己的小规矩', '雨天慢慢走 自己的小规矩', '十点前睡 双人温和约定·可随时收回']);
    assert.deepEqual(await rowTexts(page, 'v02ParkedConflictsList'), ['眼下没有搁着的两难。']);
    assert.deepEqual(await rowTexts(page, 'v02CommonGroundList'), ['早餐 彼此说好了', '<i>台灯</i> 挪过了还没说 轻声说明']);
    assert.equal(await page.getAttribute('#v02CommonGroundList [data-v02-clarify]', 'data-v02-clarify'), 'obj"]<x>');
    assert.deepEqual(await rowTexts(page, 'v02RecallProjectionList'), ['记忆仍很清晰 2 段 比如：看海 · <script>x</script> · 雨 · 书店', '已经记不起来了 如实留白']);
    assert.equal(await page.evaluate(() => window.__xss), undefined);

    // the rows of a recall document with counts only, and its summary when it has no counts
    const recallShows = async (data) => {
      await fakeJson(page, RECALL, { ok: true, data });
      await page.evaluate(() => loadV07V02Deep(true));
      return page.evaluate(() => {
        const rows = [...document.querySelectorAll('#v02RecallProjectionList .v02-row')].map((r) => r.textContent);
        return rows.length ? rows : [VelkinKit.$('v02RecallProjectionList').textContent];
      });
    };
    assert.deepEqual(await recallShows({ clear_count: 2, clear_samples: ['看海'], fuzzy_count: 1, unavailable_count: 0 }),
      ['大致清楚2 段比如：看海', '只记得大意如实留白', '只剩模糊范围1 段', '已经记不起来了0 段']);
    assert.deepEqual(await recallShows({ summary_cn: '大多记得清楚' }), ['大多记得清楚']);
    assert.equal(await page.textContent('#v02CrossmodalMain'), '色板卡待同步', 'the broken drawer drew nothing');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

// A wave-B panels module that only records its refreshes (the page's own module is not needed).
const WAVE_B_RECORDER = 'window.__waveB = []; window.VelkinV02WaveB = { refreshAll: (options) => { window.__waveB.push(options); return Promise.resolve(); } };';

test('opening the taste drawer closes the palette drawer and reads each document once', async () => {
  const { page, errors, close } = await openTasteDrawer({
    setup: (p) => p.route((url) => url.pathname === '/js/v02-waveb-panels.js', (route) =>
      route.fulfill({ status: 200, contentType: 'application/javascript; charset=utf-8', body: WAVE_B_RECORDER })),
  });
  try {
    await page.click('#tileV02Crossmodal');
    await page.waitForFunction(() => VelkinKit.$('homeV02CrossmodalDrawer').classList.contains('open') && !VelkinKit.$('homeV02AgencyDepthDrawer').classList.contains('open'));
    await page.evaluate(() => loadV07V02Deep(false));  // the opening's load, shared
    const reads = countDeepReads(page);
    // the tile and the periodic refresh of the open drawers at the same moment
    await page.evaluate(async () => {
      VelkinKit.$('tileV02AgencyDepth').click();
      const polled = homeDrawerLoaders.filter(({ ids }) => ids.some((id) => !!VelkinKit.$(id) && VelkinKit.$(id).classList.contains('open'))).map(({ load }) => load(false));
      await Promise.all([loadV07V02Deep(false), ...polled]);
    });
    assert.deepEqual(reads, Object.fromEntries(DEEP_ROUTES.map((route) => [route, 1])));
    await page.evaluate(() => { window.__waveB.length = 0; });
    await page.evaluate(() => { VelkinKit.$('tileV02Crossmodal').click(); return loadV07V02Deep(false); });
    assert.deepEqual(await page.evaluate(() => window.__waveB), [{}, {}], 'the wave-B panels redraw on opening and after the load');
    await page.click('#tileV02AgencyDepth');
    assert.deepEqual(await page.evaluate((ids) => ids.map((id) => VelkinKit.$(id).classList.contains('open')), DRAWER_IDS), [true, false, false]);
    assert.deepEqual(await page.evaluate(() => ['tileV02AgencyDepth', 'tileV02Crossmodal'].map((id) => VelkinKit.$(id).getAttribute('aria-expanded'))), ['true', 'false']);
    await page.click('#btnCloseV02AgencyDepthDrawer');
    assert.deepEqual(await page.evaluate((ids) => ids.map((id) => VelkinKit.$(id).classList.contains('open')), DRAWER_IDS), [false, false, false]);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

// The posts the day service received on a path since `from` of them, without the desktop's key.
function postsSince(pathname, from) {
  return dayServicePosts(env.desktop, pathname).slice(from).map(({ operation_key: key, ...body }) => body);
}

test('an option offered once on a double click, then withdrawn', async () => {
  const { page, errors, close } = await openTasteDrawer();
  try {
    const from = dayServicePosts(env.desktop, PHONE_AGENCY).length;
    await page.fill('#v02OptTitle', '周末一起去早市');
    await page.fill('#v02OptNote', '想去就去');
    await page.dblclick('#btnV02OfferOption');
    await waitToast(page, '已留下一个低负担选项');
    await page.waitForSelector('#v02PreferencesList [data-v02-withdraw-option]');
    assert.deepEqual(postsSince(PHONE_AGENCY, from), [{ action: 'offer_low_cost_option', domain: '日常茶点', option_title: '周末一起去早市', note: '想去就去' }]);
    assert.deepEqual([await page.inputValue('#v02OptDomain'), await page.inputValue('#v02OptTitle'), await page.inputValue('#v02OptNote')], ['日常茶点', '', '']);
    assert.match(await page.textContent('#v02AgencyDepthSub'), /我的选项 1$/);

    const id = await page.getAttribute('#v02PreferencesList [data-v02-withdraw-option]', 'data-v02-withdraw-option');
    await page.click('#v02PreferencesList [data-v02-withdraw-option]');
    await waitToast(page, '已撤回这个选项');
    await page.waitForFunction(() => !document.querySelector('#v02PreferencesList [data-v02-withdraw-option]'));
    assert.deepEqual(postsSince(PHONE_AGENCY, from + 1), [{ action: 'withdraw_partner_option', option_id: id }]);
    assert.match(await page.textContent('#v02AgencyDepthSub'), /我的选项 1$/, 'a withdrawn option still counts');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('a refused action shows its reason, and the form keeps its text', async () => {
  const { page, errors, close } = await openTasteDrawer();
  try {
    const cases = [
      [{ status: 200, json: { ok: false, reason: 'FORBIDDEN_PARTNER_ACTION' } }, '该操作属于对方私人空间，伴侣侧不代为改写'],
      [{ status: 200, json: { ok: false, reason: 'SOMETHING_NEW_9' } }, '留选项未完成'],
      [{ status: 400, json: { ok: false, reason: 'BAD_FIELD' } }, '操作未完成，请稍后再试'],
    ];
    for (const [rule, toast] of cases) {
      setDayScenario(env.desktop, { rules: [{ method: 'POST', path: PHONE_AGENCY, ...rule }] });
      await page.evaluate(() => { VelkinKit.$('toastPill').textContent = ''; });
      await page.fill('#v02OptTitle', '看一场电影');
      await page.click('#btnV02OfferOption');
      await waitToast(page, toast);
      assert.equal(await page.inputValue('#v02OptTitle'), '看一场电影', toast);
    }
    setDayScenario(env.desktop, {});
    await page.fill('#v02OptTitle', '');
    await page.fill('#v02OptDomain', '');
    const from = dayServicePosts(env.desktop, PHONE_AGENCY).length;
    await page.click('#btnV02OfferOption');
    await waitToast(page, '请先填写：领域、选项');
    assert.equal(dayServicePosts(env.desktop, PHONE_AGENCY).length, from, 'nothing is sent without the required inputs');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    setDayScenario(env.desktop, {});
    await close();
  }
});

test('each form\'s body as the day service receives it, and what the next read shows', async () => {
  const { page, errors, close } = await openTasteDrawer();
  try {
    const agencyFrom = dayServicePosts(env.desktop, PHONE_AGENCY).length;
    const groundFrom = dayServicePosts(env.desktop, PHONE_COMMON_GROUND).length;
    const act = async (fills, button, toast) => {
      for (const [selector, value] of fills) await page.fill(selector, value);
      await page.click(button);
      await waitToast(page, toast);  // told once the read after the write has drawn
    };

    await act([['#v02RuleTitle', '下雨天不催出门'], ['#v02RuleWindow', '下雨的傍晚']], '#btnV02ProposeRule', '已提出一条温和小约定');
    await page.click('#v02OpenIncubationsList [data-v02-carry-clue]');
    await act([['#v02ClueText', '沙滩上风最稳']], '#btnV02ShareClue', '线索已经递过去了');
    await act([['#v02InquiryClueText', '船长说钟是潮汐钟']], '#btnV02ShareInquiryClue', '线索已经递给这个疑问了');
    await act([['#v02TradeoffRespTitle', '每天早上浇花'], ['#v02TradeoffNewValue', '想去海边跑步'], ['#v02TradeoffConflictNote', '时间撞在一起']],
      '#btnV02ProposeTradeoff', '取舍建议已经提出');
    assert.deepEqual(postsSince(PHONE_AGENCY, agencyFrom), [
      { action: 'propose_shared_gentle_rule', title: '下雨天不催出门', trigger_window: '下雨的傍晚' },
      { action: 'share_incubation_clue', clue_text: '沙滩上风最稳', question_id: 'inc-kite', topic: '要不要学放风筝' },
      { action: 'share_inquiry_clue', inquiry_id: 'inq-bell', clue_text: '船长说钟是潮汐钟' },
      { action: 'propose_commitment_tradeoff', resp_title: '每天早上浇花', new_value_cn: '想去海边跑步', conflict_note_cn: '时间撞在一起', suggested_decision: 'rescale_with_partner' },
    ]);
    assert.deepEqual(await Promise.all(['#v02RuleTitle', '#v02RuleWindow', '#v02ClueText', '#v02InquiryClueText', '#v02TradeoffRespTitle'].map((s) => page.inputValue(s))),
      ['', '下雨的傍晚', '', '', '']);
    assert.match(await page.textContent('#v02SecondOrderRulesList'), /下雨天不催出门/);
    assert.match(await page.textContent('#v02OpenIncubationsList'), /最近一条：沙滩上风最稳/);
    assert.match(await page.textContent('#v02InquiriesList'), /我递过的线索 1 条，最近：船长说钟是潮汐钟/);
    assert.match(await page.textContent('#v02CommitmentTradeoffsList'), /想去海边跑步/);

    await page.click('#v02CommonGroundList [data-v02-clarify="obj-kettle"]');
    await waitToast(page, '请先轻声写下挪到了哪里');
    assert.equal(dayServicePosts(env.desktop, PHONE_COMMON_GROUND).length, groundFrom, 'an empty spot sends nothing');
    await act([['#v02CommonGroundList [data-v02-spot-input="obj-kettle"]', '放到窗台上了']], '#v02CommonGroundList [data-v02-clarify="obj-kettle"]', '已经轻声说明了挪到哪里');
    await act([['#v02DualRationaleList [data-v02-rationale-input="d-1"]', '想走路过去']], '#v02DualRationaleList [data-v02-save-rationale="d-1"]', '我的理由已经保存');
    await act([['#v02MissedMomentNoteInput', '那天我在码头拍了照'], ['#v02MissedMomentRefInput', '码头照片']], '#btnV02SupplyMissedMoment', '那段错过的小事补上了');
    const before = Date.now();
    await act([['#v02CoauthorWorkRef', '镇上的传说'], ['#v02CoauthorDiffInput', '加了一段灯塔守夜']], '#btnV02SubmitCoauthor', '我的一段已经交上');
    const ground = postsSince(PHONE_COMMON_GROUND, groundFrom);
    const contribution = ground.find((b) => b.action === 'submit_async_coauthor_contribution');
    assert.match(contribution.contrib_id, /^contrib_\d{13}$/);
    const at = Number(contribution.contrib_id.slice('contrib_'.length));
    assert.ok(at >= before - 1000 && at <= Date.now() + 1000, 'the contribution id carries the time in milliseconds');
    assert.deepEqual(ground.map((b) => (b === contribution ? { ...b, contrib_id: 'contrib_…' } : b)), [
      { action: 'partner_clarify', object_id: 'obj-kettle', partner_told_spot: '放到窗台上了', delivery_state: 'AGREED' },
      { action: 'revise_own_decision_rationale', decision_id: 'd-1', new_rationale_cn: '想走路过去', actor_side: 'partner' },
      { action: 'supply_missed_moment_material', moment_id: 'mm-1', material_note_cn: '那天我在码头拍了照', actor_side: 'partner', material_ref: '码头照片' },
      { action: 'submit_async_coauthor_contribution', contrib_id: 'contrib_…', work_ref: '镇上的传说', author_id: 'partner', author_label_cn: '我',
        is_simulated: false, diff_summary_cn: '加了一段灯塔守夜', actor_side: 'partner' },
    ]);
    assert.ok(!(await page.textContent('#v02CommonGroundList')).includes('铜水壶'), 'the told move leaves the list');
    assert.match(await page.textContent('#v02DualRationaleList'), /我的理由：想走路过去/);
    assert.match(await page.textContent('#v02MissedMomentList'), /我已补上材料我补上的：那天我在码头拍了照/);
    assert.match(await page.textContent('#v02AsyncCoauthorList'), /镇上的传说.*我.*伴侣手写.*改动：加了一段灯塔守夜/s);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('a failed read and a stopped day service leave the taste tile with its offline texts', async () => {
  const failed = await openTasteDrawer({ waitFor: false, setup: (p) => fakeJson(p, AGENCY, { ok: false }, 500) });
  try {
    await failed.page.waitForFunction(() => VelkinKit.$('v02AgencyDepthSub').textContent === '日常服务连接后同步长期喜好与生活小默契');
    assert.equal(await failed.page.textContent('#v02AgencyDepthSummaryLine'), '品味与心事模块暂未连接');
    assert.deepEqual(await rowTexts(failed.page, 'v02PreferencesList'), ['品味与心事模块暂未连接']);
    assert.deepEqual(failed.errors, [], errorText(failed.errors));
  } finally {
    await failed.close();
  }

  const { page, errors, close } = await openTasteDrawer();
  try {
    spawnSync('/usr/bin/python3', [path.join(env.desktop.backend.root, 'scripts', 'velkin_day.py'), 'stop', '--root', env.desktop.backend.day_root],
      { stdio: 'ignore', timeout: WAIT_LIMIT_MS });
    await until('the offline texts', async () => {
      await page.evaluate(() => loadV07V02Deep(true));
      return (await page.textContent('#v02AgencyDepthSub')) === '品味与心事模块暂未连接';
    });
    assert.equal(await page.textContent('#v02AgencyDepthSummaryLine'), '品味与心事模块暂未连接');
    assert.deepEqual(await rowTexts(page, 'v02CommonGroundList'), ['共同认知模块暂未连接']);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});
