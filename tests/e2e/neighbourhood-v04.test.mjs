// The home page's street-and-play strip in a real browser, with its two documents answered in
// the browser (liveJson): one side unavailable while the other draws, documents the stand-in
// lacks (markup, wrongly typed members, words no table knows), the state the controls post from
// (weather, plant care, the notebook's head), the forms that send nothing, refusals and failed
// answers, and the café draft across the 18 s poll.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { calls, drawerRows, errorText, openDrawer, openInstalledHome, standIns, textsOf, toastIs, until, useBrowserAndDesktop } from './harness.mjs';

const env = useBrowserAndDesktop();

const STREET = '/api/v07/v04-neighborhood';
const PLAY = '/api/v07/v04-elastic-play';
const MARKUP = '<b>粗体</b><img src=x onerror="window.__injected=1">';

const supported = (key, doc) => ({ ok: true, supported: true, [key]: doc, data: doc });
const unsupported = (key, code) => ({ ok: true, supported: false, reason_code: code, [key]: null });
const NO_STREET = unsupported('neighborhood', 'V04_NEIGHBORHOOD_UNAVAILABLE');
const NO_PLAY = unsupported('elastic_play', 'V04_ELASTIC_PLAY_UNAVAILABLE');

// Both routes answered in the browser: a GET with what street() and play() give at the time, a
// POST with post(body) ([status, reply]; ok true unless given).
function routesOf({ street = () => NO_STREET, play = () => NO_PLAY, post = () => [200, { ok: true }] }) {
  const answer = (read) => (request) => (request.method() === 'POST' ? post(JSON.parse(request.postData())) : [200, read()]);
  return { [STREET]: answer(street), [PLAY]: answer(play) };
}

// The classic home view on the town category, after a forced load of the strip.
async function openHome(routes, setup, options) {
  const opened = await openInstalledHome(env.browser, env.desktop, routes, setup, options);
  await opened.page.evaluate(async () => {
    VelkinKit.$('page-her').classList.add('v05-classic-mode');
    chooseHerCategory('town');
    await loadV07V04Living(true);
  });
  return opened;
}

const texts = textsOf;

// Each row of a list: its title, tags, lines and buttons as text; a muted row's text.
const rows = drawerRows;


const posts = (seen) => seen.bodies;

// Clicks and waits until the button is enabled again (or gone with the redrawn rows); gives the
// toast ('' for none).
async function press(page, selector) {
  await page.evaluate(() => { VelkinKit.$('toastPill').textContent = ''; });
  await page.click(selector);
  await page.waitForFunction((s) => !document.querySelector(s) || !document.querySelector(s).disabled, selector);
  return (await page.textContent('#toastPill')).replace('✓', '').trim();
}

test('the street unavailable while play is supported: the yard and public placeholders, a null journey, the play drawer drawn; then the other way round', async () => {
  let street = NO_STREET;
  let play = [200, supported('elastic_play', {
    shared_notebook: { head_revision: 3, entries: [{ author: 'partner', text: '第一句' }] },
    temporary_game: { active: false, keepsakes: [{ title: '上一局' }] },
    scoped_preferences: 'not a list',
  })];
  const { page, errors, close } = await openHome({ [STREET]: () => [200, street], [PLAY]: () => play },
    (p) => p.addInitScript(...standIns(['setV08JourneyState', 'renderV08TransitStrip'])));
  try {
    assert.equal(await page.evaluate(() => VelkinKit.$('homeV04LivingStrip').dataset.herCats), 'town');
    assert.deepEqual(await texts(page, ['homeV04YardMain', 'homeV04YardSub', 'v04YardSummaryLine', 'homeV04PublicMain', 'homeV04PublicSub',
      'v04PublicSummaryLine']), ['晴朗微风 · 院子与门廊', '日常服务就绪后同步晾晒干湿与耐受盆栽', '日常后台未连接或尚未启用 0.4 街区院子模块',
      '纸张守恒 · 街角共享架', '日常服务就绪后同步手作盒、旧书店与借还', '日常后台未连接或尚未启用 0.4 街坊公共模块']);
    for (const id of ['v04WeatherList', 'v04ClothList', 'v04JourneyList', 'v04SeasonList', 'v04PlantList', 'v04PaperList', 'v04BookstoreList',
      'v04ShelfBookList', 'v04CafeList', 'v04BookletList', 'v04SharedShelfList', 'v04RoadblockList']) {
      assert.equal((await rows(page, id)).length, 1, id + ' shows one placeholder');
      assert.equal(await page.$$eval('#' + id + ' > .ks-empty', (els) => els.length), 1, id);
    }
    assert.deepEqual(await rows(page, 'v04NoticeList'), ['街角公共告示栏暂无新便条。']);
    const handed = (await calls(page)).map((c) => c.name);
    assert.deepEqual((await calls(page, 'setV08JourneyState')).at(-1).args, [null]);
    assert.ok(handed.indexOf('renderV08TransitStrip', handed.lastIndexOf('setV08JourneyState')) > 0, 'the transit strip is drawn after the hand-over');

    assert.deepEqual(await texts(page, ['homeV04PlayMain', 'homeV04PlaySub', 'v04PlaySummaryLine']),
      ['共享本 1 条 · 自在玩心', '小试验 0 项 · 分域习惯 0 条', '共享本修订号：3 · 私密草稿与未拿出惊喜已严格隔离']);
    assert.deepEqual(await rows(page, 'v04NotebookList'), ['你 | 第一句']);
    assert.deepEqual(await rows(page, 'v04PrefList'), ['尚未登记分范围沟通习惯。'], 'a preference list of the wrong type counts as none');
    assert.deepEqual(await rows(page, 'v04GameList'), ['当前在普通自在聊天态，没有挂着的小游戏规则；随时可点上方开一局十分钟小游戏。', '上一局 | 游戏小纪念']);
    assert.deepEqual(await page.evaluate(() => [VelkinKit.$('v04DayDirectionBox').hidden, VelkinKit.$('v04SurpriseBox').hidden]), [true, true]);

    // the street comes back with a journey under way, and the play read fails
    const journey = { state: 'in_transit', summary_cn: '去河边', transit_location_cn: '石桥上', active_route_sheltered: false };
    street = supported('neighborhood', { journey });
    play = [500, { ok: false }];
    await page.evaluate(() => loadV07V04Living(true));
    assert.deepEqual((await calls(page, 'setV08JourneyState')).at(-1).args, [journey]);
    assert.deepEqual(await texts(page, ['homeV04YardSub', 'homeV04PlayMain', 'homeV04PlaySub', 'v04PlaySummaryLine']),
      ['途中：去河边', '共享小本子 · 自在玩心', '日常服务就绪后同步共享本与十分钟小游戏', '日常后台未连接或尚未启用 0.4 弹性日常玩心模块']);
    assert.deepEqual(await rows(page, 'v04JourneyList'), ['出行状态 | 途中：去河边', '有过程出行与折返： | 石桥上 | 露天路段']);
    assert.deepEqual(await rows(page, 'v04ExperimentList'), ['暂无进行中的局部小试验。']);
    assert.deepEqual(await rows(page, 'v04PrefList'), ['尚未登记分范围沟通习惯。']);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

// A street and a play document with markup in their texts, members of the wrong type and words
// that no table knows.
const ODD_STREET = {
  weather_and_ground: { weather: 'Volcanic_Ash', airflow: 7, ground: 'lava' },
  courtyard: { drying_rack: { item_id: 'mystery_cloth', spot_id: 'roof_x', dryness: 'crispy' }, plants: { not: 'a list' } },
  potted_plant: { name: MARKUP, soil_moisture: 140, leaf_count: '3', public_care_enabled: true },
  crafts: { blank_paper_units: '9', cards: [{ title: MARKUP, inscribed_text: MARKUP }, { title: '私下', inscribed_text_withheld: true },
    { title: '收起', shared_or_displayed: false }, 'loose'] },
  bookstore: { open: false, shopkeeper_life: { heard_rumors: [{ source_name: 'npc_7', claim_cn: MARKUP }], ambient_changes: 'x' } },
  second_resident: { name: 'cafe_owner_2' },
  shared_shelf: { tools: [{ tool_id: 'mystery_tool', holder: 'neighbor_42', available: false, due_hours: 5 },
    { name_cn: MARKUP, holder: '阿栗', available: false }, { tool_id: 'paper_ruler', holder: 'subject' }] },
  roadblocks: { open_shortcut: true, back_lane_7: true, yard_path: false },
  public_notices: 'none',
};
const ODD_PLAY = {
  prepared_surprises: [{ status: 'offered', surprise_id: 's"<1>', invite_hint: MARKUP }],
  temporary_game: { active: true, game_kind: 'mystery_game', turns: [{ by: 'partner', text: MARKUP }, 5] },
  distinct_annotations: [{ shared_with_partner: true, material_title: MARKUP, page: 0, noticed_detail_cn: '一句' }],
};

test('odd documents: markup shows as text, members of the wrong type count as missing, id-shaped words never show', async () => {
  const routes = routesOf({ street: () => supported('neighborhood', ODD_STREET), play: () => supported('elastic_play', ODD_PLAY) });
  const { page, errors, close, seen } = await openHome(routes);
  try {
    const expected = {
      v04WeatherList: ['院子天气 | 天气多变·和风 | 地面微湿'],
      v04ClothList: ['棉麻布巾 | 晾晒处 · 晾晒中'],
      v04PlantList: [MARKUP + ' | 院子一角 · 耐受照看中 | 离家公共照料已开 | 宽容耐旱节律，几天没空看也不会枯死扣分。'],
      v04PaperList: ['手作纸张 | 余量未记 | 半成品收纳盒 0 件 | 空白纸用一张少一张，公开卡片才会摆出来。', '公开卡片：' + MARKUP + ' | 已展示 | 「' + MARKUP + '」'],
      v04BookstoreList: ['街角旧书店：打烊休息（可用归还箱） | 留书架 0 本 | 还书箱 0 本', '旧书店店主 | 店主日常 | 在柜台后面慢慢整理',
        '街坊传闻 | 街坊听说「' + MARKUP + '」· 未实地核实'],
      v04CafeList: ['咖啡屋店主 · 街角焙煎咖啡屋店主'],
      v04SharedShelfList: ['共享架 · 共享工具 | 街坊借用中 | 到期：5 小时后', '共享架 · ' + MARKUP + ' | 阿栗借用中', '共享架 · 木刻裁纸尺 | TA正借用中'],
      v04RoadblockList: ['临时围栏 | 临时围栏生效中（露天街角近路、街角小路）· TA只有走到路口亲眼看到才会发现并绕行'],
      v04NoticeList: ['告示栏目前空着，可以随手贴一张温和提醒或路况便条。'],
      v04SurpriseList: ['来自TA的小惊喜邀请 | ' + MARKUP + ' | 拆开看看 | 忙完再看'],
      v04GameList: ['正在玩：十分钟小游戏 | 十分钟小游戏', '你 | ' + MARKUP],
      v04AnnotationList: [MARKUP + ' | 公开批注 | TA | 一句'],
    };
    for (const [id, list] of Object.entries(expected)) assert.deepEqual(await rows(page, id), list, id);
    assert.deepEqual(await texts(page, ['homeV04YardMain', 'homeV04PublicMain', 'homeV04PublicSub', 'homeV04PlayMain', 'btnV04TogglePlantCare']), [
      '天气多变·和风 ｜ 晾晒处·晾晒中', '纸张守恒 · 公开卡片 1 张', '告示 0 张 · 封路：露天街角近路、街角小路', 'TA留了 1 份小惊喜待拆开', '切回自家日常照看']);
    assert.equal(await page.evaluate(() => document.querySelectorAll('#homeV04LivingStrip img, #homeV04LivingStrip .ks-row b').length), 0);
    assert.equal(await page.evaluate(() => window.__injected), undefined);

    // the quoted id reaches the request as it came
    await openDrawer(page, 'homeV04PlayTile', 'homeV04PlayDrawer');
    assert.equal(await press(page, '[data-v04-decision="later"]'), '好呀，先替你收好，忙完随时再看');
    assert.deepEqual(posts(seen[PLAY]), [{ op: 'respond_prepared_surprise', surprise_id: 's"<1>', decision: 'later' }]);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('what the controls post from: the last weather and airflow seen, the opposite of the plant care, the notebook head when one is known', async () => {
  let street = NO_STREET;
  let play = NO_PLAY;
  const { page, errors, close, seen } = await openHome(routesOf({ street: () => street, play: () => play }));
  try {
    await openDrawer(page, 'homeV04YardTile', 'homeV04YardDrawer');
    const cases = [
      [NO_STREET, { weather: 'clear', airflow: 'medium' }, true],
      [supported('neighborhood', { weather_and_ground: { weather: ' Rain ', airflow: 'STRONG' }, courtyard: { public_care_enabled: true } }),
        { weather: 'rain', airflow: 'strong' }, false],
      [supported('neighborhood', { weather_and_ground: { weather: 'heavy_rain', airflow: 'gale' }, potted_plant: { public_care_enabled: false } }),
        { weather: 'clear', airflow: 'medium' }, true],
    ];
    for (const [doc, sky, care] of cases) {
      street = doc;
      await page.evaluate(() => loadV07V04Living(true));
      const before = posts(seen[STREET]).length;
      assert.equal(await press(page, '[data-v04-season="spring"]'), '街区时令已切为：春·抽芽');
      assert.equal(await press(page, '#btnV04TogglePlantCare'), care ? '已开启离家街坊顺手照看盆栽' : '已切回自家日常照看');
      assert.deepEqual(posts(seen[STREET]).slice(before), [{ op: 'set_local_weather', ...sky, season: 'spring' },
        { op: 'water_or_move_plant', op_kind: 'toggle_public_care', public_care_enabled: care }], JSON.stringify(doc));
    }

    // the notebook: no head before a load, a head the document gives (as it gives it) after one
    await openDrawer(page, 'homeV04PlayTile', 'homeV04PlayDrawer');
    await page.fill('#v04SharedNotebookInput', '第一句');
    assert.equal(await press(page, '#btnV04AppendNotebook'), '已写进无截止期的共享小本子');
    assert.equal(await page.inputValue('#v04SharedNotebookInput'), '');
    play = supported('elastic_play', { shared_notebook: { revision: 'r-12', entries: [] } });
    await page.evaluate(() => loadV07V04Living(true));
    await page.fill('#v04SharedNotebookInput', '第二句');
    assert.equal(await press(page, '#btnV04AppendNotebook'), '已写进无截止期的共享小本子');
    assert.deepEqual(posts(seen[PLAY]), [{ op: 'append_shared_notebook', text: '第一句' },
      { op: 'append_shared_notebook', text: '第二句', expected_head_revision: 'r-12' }]);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('a write whose reload a newer load overtakes is told done once the newer load has drawn, so the next control posts from it', async () => {
  let weather = 'drizzle';
  // The first street read after each write is held until the test releases it, and answers with
  // the state of its arrival (the page's own polls between are answered at once).
  const held = [];
  let holdNext = false;
  const routes = {
    [STREET]: async (request) => {
      if (request.method() === 'POST') {
        weather = JSON.parse(request.postData()).weather || weather;
        holdNext = true;
        return [200, { ok: true }];
      }
      const doc = supported('neighborhood', { weather_and_ground: { weather, airflow: 'weak' } });
      if (holdNext) {
        holdNext = false;
        await new Promise((release) => held.push(release));
      }
      return [200, doc];
    },
    [PLAY]: (request) => {
      if (request.method() !== 'POST') return [200, NO_PLAY];
      holdNext = true;
      return [200, { ok: true }];
    },
  };
  const { page, errors, close } = await openHome(routes);
  try {
    await openDrawer(page, 'homeV04YardTile', 'homeV04YardDrawer');
    // the weather the strip had drawn when each toast showed
    await page.evaluate(() => {
      const pill = VelkinKit.$('toastPill');
      const show = pill.replaceChildren.bind(pill);
      window.__drawnAtToast = [];
      pill.replaceChildren = (...children) => {
        window.__drawnAtToast.push(document.querySelector('#homeV04LivingStrip [data-v04-weather][aria-pressed="true"]')?.dataset.v04Weather);
        return show(...children);
      };
    });
    await page.click('[data-v04-weather="clear"]');
    await until('the write\'s reload', () => held.length === 1);
    // a newer load of its own (a write between keeps it from sharing the reload's read)
    await page.evaluate(async () => {
      await VelkinKit.jpost('/api/v07/v04-elastic-play', { op: 'append_shared_notebook', text: '顺手一句' });
      loadV07V04Living(true);
    });
    await until('a newer load', () => held.length === 2);
    const answered = page.waitForResponse((r) => new URL(r.url()).pathname === STREET && r.request().method() === 'GET');
    held[0]();
    await answered;
    held[1]();
    await toastIs(page, '街区天气已切为：转晴·和风');
    assert.deepEqual(await page.evaluate(() => window.__drawnAtToast), ['clear'], 'told done once the newer load drew the write (its weather lit)');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('forms that are not ready send nothing and say what is missing; annotation pages outside 1 to 100000 among them', async () => {
  const { page, errors, close, seen } = await openHome(routesOf({}));
  try {
    await page.evaluate(() => { for (const id of ['homeV04PublicDrawer', 'homeV04PlayDrawer']) VelkinKit.$(id).classList.add('open'); });
    const fill = (values) => page.evaluate((v) => { for (const [id, value] of Object.entries(v)) VelkinKit.$(id).value = value; }, values);
    const annotation = { v04AnnMaterial: '旧城地图册', v04AnnDetail: '角落的小猫', v04AnnQuote: '', v04AnnPage: '12' };
    const cases = [
      [{ ...annotation, v04AnnMaterial: ' ' }, '#btnV04ShareDistinctAnnotation', '先写下书或材料名，才知道是哪一页'],
      [{ ...annotation, v04AnnDetail: '' }, '#btnV04ShareDistinctAnnotation', '写一句这一页你注意到的角落或句段吧'],
      ...['0', '100001', '2.5', '-3', ''].map((pageNo) => [{ ...annotation, v04AnnPage: pageNo }, '#btnV04ShareDistinctAnnotation', '页码需要是 1 到 100000 之间的整数']),
      [{ v04NoticeTitle: '标题', v04NoticeBody: ' ' }, '#btnV04PostNotice', '请填写告示标题与便条内容'],
      [{ v04NoticeTitle: '', v04NoticeBody: '内容' }, '#btnV04PostNotice', '请填写告示标题与便条内容'],
      [{ v04CafeResidentNoteInp: '  ' }, '#btnV04InteractCafeResident', '先写一句想留在杯垫上的话吧'],
      [{ v04SharedNotebookInput: '' }, '#btnV04AppendNotebook', '先写一句想留在共享小本子上的话吧'],
      [{ v04ExpTitle: '', v04ExpQuestion: '只有问题' }, '#btnV04ProposeExp', '请先写一下局部小试验的主题'],
      [{ v04PrefInstruction: '' }, '#btnV04TeachScopedPref', '请填写要记住的沟通习惯说明'],
      [{ v04GameTurnInput: '' }, '#btnV04GamePlayTurn', '先输入这回合想接的一句话吧'],
    ];
    for (const [values, button, toast] of cases) {
      await fill(values);
      assert.equal(await press(page, button), toast, JSON.stringify(values));
    }
    assert.deepEqual([posts(seen[STREET]), posts(seen[PLAY])], [[], []]);

    await fill({ ...annotation, v04AnnPage: '100000', v04AnnQuote: '此处原为渡口' });
    assert.equal(await press(page, '#btnV04ShareDistinctAnnotation'), '已记下这一页的注意，不打理解分');
    assert.deepEqual(posts(seen[PLAY]), [{ op: 'share_distinct_annotation', material_title: '旧城地图册', page: 100000,
      noticed_detail_cn: '角落的小猫', quote_excerpt_cn: '此处原为渡口' }]);
    assert.deepEqual(await page.evaluate(() => ['v04AnnMaterial', 'v04AnnPage', 'v04AnnDetail', 'v04AnnQuote'].map((id) => VelkinKit.$(id).value)),
      ['旧城地图册', '100000', '', ''], 'the material and page stay for the next note');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('answers: a refusal shows its reason or the fallback, an answer that is not 2xx ends silently but for the café note, a stop reloads after any answer', async () => {
  let answer = [200, { ok: true }];
  let play = NO_PLAY;
  let release = null;
  // The keepsake's title carries the minute: the page's clock stands still at 21:07.
  const { page, errors, close, seen } = await openHome(routesOf({ play: () => play, post: () => answer }), undefined,
    { clock: new Date('2025-10-14T21:07:00+08:00') });
  try {
    await page.evaluate(() => { for (const id of ['homeV04YardDrawer', 'homeV04PublicDrawer', 'homeV04PlayDrawer']) VelkinKit.$(id).classList.add('open'); });
    await page.evaluate(() => { VelkinKit.$('v04NoticeTitle').value = '标题'; VelkinKit.$('v04NoticeBody').value = '内容'; VelkinKit.$('v04CafeResidentNoteInp').value = '一句'; });
    const cases = [
      ['#btnV04BorrowRuler', [200, { ok: false, reason: 'ALREADY_BORROWED' }], '这件共享工具目前已在借用中'],
      ['[data-v04-weather="rain"]', [200, { ok: false, reason: 'WEIRD_CODE' }], '切换天气未完成'],
      ['[data-v04-cloth="collect"]', [200, { ok: false, reason: '布巾已经收好了' }], '布巾已经收好了'],
      ['[data-v04-plant="water"]', [200, 'not an object'], '照料盆栽未完成'],
      ['#btnV04PostNotice', [400, { ok: false, reason: 'EMPTY_NOTICE_TITLE' }], ''],
      ['#btnV04InteractCafeResident', [200, { ok: false, reason_code: 'CAFE_CLOSED', reason: '咖啡屋今天休息' }], '留便签未完成'],
      ['#btnV04InteractCafeResident', [500, { ok: false }], '留便签未完成，请稍后再试'],
      ['#btnV04BlockShortcut', [403, { ok: false, reason: 'FORBIDDEN' }], ''],
      ['#btnV04GamePlayTurn', [200, { ok: false, reason: 'NO_ACTIVE_GAME' }], '当前没有进行中的小游戏'],
      ['#btnV04GameSaveKeepsake', [200, { ok: true }], '已把这局好玩片段收成一张小纪念'],
    ];
    await page.evaluate(() => { VelkinKit.$('v04GameTurnInput').value = '接一句'; });
    for (const [button, reply, toast] of cases) {
      answer = reply;
      assert.equal(await press(page, button), toast, button + ' ' + JSON.stringify(reply));
    }
    assert.deepEqual(await page.evaluate(() => [VelkinKit.$('v04NoticeTitle').value, VelkinKit.$('v04NoticeBody').value, VelkinKit.$('v04CafeResidentNoteInp').value,
      VelkinKit.$('v04GameTurnInput').value]), ['标题', '内容', '一句', '接一句'], 'refused forms keep their inputs');
    assert.deepEqual(posts(seen[PLAY]).at(-1), { op: 'play_temporary_game', game_op: 'save_keepsake', keepsake_title: '十分钟小游戏留念 · 21:07' });

    // the experiment's two answers, told apart by the reply
    // the play document holds one open experiment while they are pressed; a forced load draws it afresh
    const openExperiment = supported('elastic_play', { experiments: [{ experiment_id: 'exp-9', title: '开头', status: 'open' }] });
    const drawPlay = (doc) => {
      play = doc;
      return page.evaluate(() => loadV07V04Living(true));
    };
    await drawPlay(openExperiment);
    answer = [200, { ok: true, status: 'PAUSED' }];
    assert.equal(await press(page, '[data-v04-exp-keep="exp-9"]'), '先各自留着这版，不硬替换');
    await drawPlay(openExperiment);
    answer = [200, { ok: true, status: 'DONE', elastic_play: { experiments: [{ experiment_id: 'exp-9', status: 'kept_both_unreplaced' }] } }];
    assert.equal(await press(page, '[data-v04-exp-keep="exp-9"]'), '两边都先留着，互不打分');
    await drawPlay(openExperiment);
    answer = [200, { ok: false, reason: 'WHATEVER' }];
    assert.equal(await press(page, '[data-v04-exp-resolve="exp-9"]'), '', 'a refused resolve says nothing');
    assert.deepEqual(posts(seen[PLAY]).at(-1), { op: 'propose_or_respond_experiment', exp_op: 'resolve', experiment_id: 'exp-9',
      outcome: '两边读感都试过啦，按最顺耳的一版自然往前走' });

    await drawPlay(NO_PLAY);

    // a stop answered 409 ends silently but reloads; the button is disabled until the answer comes
    const reads = seen[PLAY].methods.filter((m) => m === 'GET').length;
    answer = new Promise((resolve) => { release = () => resolve([409, { ok: false, reason: 'NO_ACTIVE_GAME' }]); });
    await page.evaluate(() => { VelkinKit.$('toastPill').textContent = ''; });
    await page.click('#btnV04GameStop');
    await until('the stop request', () => posts(seen[PLAY]).at(-1).game_op === 'stop');
    assert.equal(await page.evaluate(() => VelkinKit.$('btnV04GameStop').disabled), true);
    release();
    await page.waitForFunction(() => !VelkinKit.$('btnV04GameStop').disabled);
    assert.equal(seen[PLAY].methods.filter((m) => m === 'GET').length, reads + 1);
    assert.equal(await page.textContent('#toastPill'), '');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the café draft survives the 18 s poll of the open drawer, and Enter sends it', async () => {
  const { page, errors, close, seen } = await openHome(routesOf({ street: () => supported('neighborhood', { second_resident: { name: '阿栗' } }) }),
    undefined, { clock: new Date('2025-10-14T15:00:00+08:00') });
  try {
    await openDrawer(page, 'homeV04PublicTile', 'homeV04PublicDrawer');
    await page.waitForFunction(() => !VelkinKit.dedupLoaders.has('v07-v04-living'));
    await page.fill('#v04CafeResidentNoteInp', '还没写完的');
    const reads = seen[STREET].count;
    await page.clock.runFor(18000);
    await until('the poll\'s read of the open drawer', () => seen[STREET].count > reads);
    await page.waitForFunction(() => !VelkinKit.dedupLoaders.has('v07-v04-living'));
    assert.equal(await page.inputValue('#v04CafeResidentNoteInp'), '还没写完的');
    await page.press('#v04CafeResidentNoteInp', 'Enter');
    await toastIs(page, '已把杯垫便签留在吧台');
    assert.deepEqual(posts(seen[STREET]), [{ action: 'interact_cafe_resident', note: '还没写完的' }]);
    assert.equal(await page.inputValue('#v04CafeResidentNoteInp'), '');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});
