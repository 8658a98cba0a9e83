// The street-and-play strip against the desktop on a laid-out stand-in backend, as in `make run`:
// what each drawer shows of the stand-in's street and playful days, and what the day service
// received for each control, read from its journal. The tests share one stand-in, whose
// documents keep every change: they run in order.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  dayServicePosts, drawerRows, errorText, openDrawer, openPage, setDayScenario, standInDate, toastIs, until, useBrowserAndDesktop,
} from './harness.mjs';

const env = useBrowserAndDesktop({ backend: true });

const STREET = '/api/phone/v04/neighborhood';
const PLAY = '/api/phone/v04/elastic-play';

// The bodies the day service received on a path, each without its operation key, which must be
// the desktop's own ("desk-<family>-<op>-<ns>") since the page sends none.
function journaled(pathname, family, from = 0) {
  return dayServicePosts(env.desktop, pathname).slice(from).map(({ operation_key: key, ...body }) => {
    assert.match(key, new RegExp('^desk-' + family + '-' + body.action + '-\\d+$'));
    return body;
  });
}

// The stand-in's town as these tests draw it: drizzle, the day after the autumn equinox (秋分), and
// the companion out on its walk, which the rain turns back.
const WORLD = { world_weather: 'drizzle', world_date: '2025-09-24', stage_walk: true };

// The home page's classic view on the town category, once the strip shows the stand-in's street
// and play.
async function openStreet() {
  setDayScenario(env.desktop, WORLD);
  const opened = await openPage(env.browser, env.desktop, { timezoneId: 'Asia/Shanghai' });
  await opened.page.evaluate(() => {
    VelkinKit.$('page-her').classList.add('v05-classic-mode');
    chooseHerCategory('town');
  });
  await until('the stand-in\'s street and play', async () => {
    await opened.page.evaluate(() => loadV07V04Living(true));
    return opened.page.evaluate(() => VelkinKit.$('homeV04YardMain').textContent !== '晴朗微风 · 院子与门廊'
      && VelkinKit.$('homeV04PlayMain').textContent !== '共享小本子 · 自在玩心');
  }, 60000);
  return opened;
}

const rows = drawerRows;


// Clicks (or presses Enter in an input) and waits for the toast; gives what the day service
// received on pathname meanwhile.
async function act(page, selector, toast, pathname, family, enter = false) {
  const before = dayServicePosts(env.desktop, pathname).length;
  await page.evaluate(() => { VelkinKit.$('toastPill').textContent = ''; });
  if (enter) await page.press(selector, 'Enter');
  else await page.click(selector);
  await toastIs(page, toast);
  return journaled(pathname, family, before);
}

test('the yard: weather, cloth and festival rows; weather, season, cloth and plant controls as the day service received them', async () => {
  const { page, errors, close } = await openStreet();
  try {
    // the walk's words are the stand-in's, as the desktop relays them
    const journey = await page.evaluate(() => VelkinKit.jget('/api/v07/v04-neighborhood').then((r) => r.neighborhood.journey));
    assert.deepEqual(await page.evaluate(() => ['homeV04YardMain', 'homeV04YardSub'].map((id) => VelkinKit.$(id).textContent)), [
      '蒙蒙小雨·微风 ｜ 有檐门廊挂钩·微潮风干中', '途中：' + journey.summary_cn + '（中途折返中）']);
    await openDrawer(page, 'homeV04YardTile', 'homeV04YardDrawer');
    assert.deepEqual(await rows(page, 'v04WeatherList'), ['院子天气 | 蒙蒙小雨·微风 | 地面微湿（院椅带潮气）']);
    assert.deepEqual(await rows(page, 'v04ClothList'), ['棉麻布巾 | 有檐门廊挂钩 · 微潮风干中 | 有檐挡雨']);
    assert.deepEqual(await rows(page, 'v04SeasonList'), ['时令生态： | 日照 06:40-17:50 | 秋·晴明 | 秋分刚过，白昼一天天短了',
      '错过集市 · 余痕仍在 | 地上还留着几片彩纸和一只落单的风车']);
    assert.equal((await rows(page, 'v04JourneyList'))[1],
      '有过程出行与折返： | 途中折返 | ' + journey.transit_location_cn + ' | 原因：天气突变起雨，顺路折返避雨');
    const lit = () => page.$$eval('#homeV04YardDrawer .btn.active', (els) => els.map((el) => el.textContent));
    assert.deepEqual(await lit(), ['飘小雨·微风', '秋·晴明']);

    const controls = [
      ['[data-v04-weather="clear"]', '街区天气已切为：转晴·和风', { action: 'set_local_weather', weather: 'clear', airflow: 'medium' }],
      ['[data-v04-season="winter"]', '街区时令已切为：冬·暖窗', { action: 'set_local_weather', weather: 'clear', airflow: 'medium', season: 'winter' }],
      ['[data-v04-cloth="collect"]', '已把布巾收回屋里叠好', { action: 'hang_or_collect_cloth', item_id: 'wet_cloth_main', op_kind: 'collect' }],
      ['[data-v04-cloth="wet_and_hang"]', '已挂去：露天院子晾绳', { action: 'hang_or_collect_cloth', item_id: 'wet_cloth_main', op_kind: 'wet_and_hang', spot_id: 'yard_line' }],
      ['[data-v04-plant="water"]', '已给耐受盆栽浇过水啦', { action: 'water_or_move_plant', op_kind: 'water' }],
      ['[data-v04-plant="move"][data-v04-place="yard"]', '已把盆栽挪到：露天院子', { action: 'water_or_move_plant', op_kind: 'move', target_place_id: 'yard' }],
      ['#btnV04TogglePlantCare', '已开启离家街坊顺手照看盆栽', { action: 'water_or_move_plant', op_kind: 'toggle_public_care', public_care_enabled: true }],
      ['#btnV04TogglePlantCare', '已切回自家日常照看', { action: 'water_or_move_plant', op_kind: 'toggle_public_care', public_care_enabled: false }],
    ];
    for (const [selector, toast, body] of controls) {
      assert.deepEqual(await act(page, selector, toast, STREET, 'v04nb'), [body], selector);
    }
    assert.deepEqual(await lit(), ['转晴·和风', '冬·暖窗'], 'the buttons follow the reloaded weather and season');
    assert.deepEqual(await rows(page, 'v04ClothList'), ['棉麻布巾 | 露天院子晾绳 · 湿透晾晒中 | 露天受天气影响']);
    assert.match((await rows(page, 'v04PlantList'))[0], /^门廊耐受绿萝 \| 露天院子 · 枝叶舒展 \| 盆土水分 70% \|/);
    assert.equal(await page.textContent('#homeV04YardMain'), '晴朗·和风 ｜ 露天院子晾绳·湿透晾晒中');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the public corner: withheld cards, the keeper, the ruler on loan to the user, the fence, a notice and a café note', async () => {
  const { page, errors, close } = await openStreet();
  try {
    assert.equal(await page.textContent('#homeV04PublicMain'), '余纸 6 张 · 公开卡片 2 张', 'a card whose inscription is withheld is not counted');
    await openDrawer(page, 'homeV04PublicTile', 'homeV04PublicDrawer');
    assert.deepEqual((await rows(page, 'v04PaperList')).slice(1), ['公开卡片：桂花书签 | 已展示 | 「秋天的味道」', '公开卡片：雨天的门廊 | 已展示 | 「屋檐下的水珠排成一行」']);
    assert.equal((await rows(page, 'v04BookstoreList'))[1],
      '老周 | 店主日常 | 把新收来的旧诗集按年份排好 | 店内小变化：靠窗的椅子挪到了书架边；门口换了新的风铃；柜台上多了一盆吊兰');
    const due = standInDate('2025-10-15', '2025-10-15').slice(5);  // the stand-in's loan, due today
    assert.deepEqual(await rows(page, 'v04SharedShelfList'), ['共享架 · 木刻裁纸尺 | 在架可借', '共享架 · 黄铜手作夹 | 街坊借用中 | 到期：' + due + ' 18:00']);

    assert.deepEqual(await act(page, '#btnV04BorrowRuler', '已从街角共享架借出木刻裁纸尺', STREET, 'v04nb'),
      [{ action: 'shared_shelf_loan', tool_id: 'paper_ruler', op_kind: 'borrow' }]);
    assert.match((await rows(page, 'v04SharedShelfList'))[0], /^共享架 · 木刻裁纸尺 \| 你正借用中 \| 到期：\d{2}-\d{2} \d{2}:\d{2}$/);
    assert.deepEqual(await act(page, '#btnV04ExtendRuler', '已登记续借裁纸尺 12 小时', STREET, 'v04nb'),
      [{ action: 'shared_shelf_loan', tool_id: 'paper_ruler', op_kind: 'request_extension', extension_hours: 12 }]);
    assert.deepEqual(await act(page, '#btnV04ReturnRuler', '已把木刻裁纸尺归还到共享架', STREET, 'v04nb'),
      [{ action: 'shared_shelf_loan', tool_id: 'paper_ruler', op_kind: 'return' }]);

    assert.deepEqual(await act(page, '#btnV04BlockShortcut', '已设好街角近路围栏（非全知：路过亲眼见到才改道）', STREET, 'v04nb'),
      [{ action: 'set_roadblock', route_id: 'open_shortcut', blocked: true, reason: '街角小巷地面修整临时设围栏' }]);
    assert.deepEqual(await rows(page, 'v04RoadblockList'), ['临时围栏 | 临时围栏生效中（露天街角近路、街角小路）· TA只有走到路口亲眼看到才会发现并绕行']);
    assert.equal(await page.textContent('#homeV04PublicSub'), '告示 1 张 · 封路：露天街角近路、街角小路');
    assert.deepEqual(await act(page, '#btnV04UnblockShortcut', '已撤除街角近路围栏', STREET, 'v04nb'),
      [{ action: 'set_roadblock', route_id: 'open_shortcut', blocked: false }]);

    await page.fill('#v04NoticeTitle', '<b>借伞</b>');
    await page.fill('#v04NoticeBody', '门廊挂着一把旧伞，路过的街坊可以先用');
    assert.deepEqual(await act(page, '#btnV04PostNotice', '已把便条贴到街角公共告示栏', STREET, 'v04nb'),
      [{ action: 'post_public_notice', title: '<b>借伞</b>', body: '门廊挂着一把旧伞，路过的街坊可以先用', valid_hours: 24 }]);
    assert.deepEqual(await page.evaluate(() => [VelkinKit.$('v04NoticeTitle').value, VelkinKit.$('v04NoticeBody').value]), ['', '']);
    assert.equal((await rows(page, 'v04NoticeList'))[0], '<b>借伞</b> | 门廊挂着一把旧伞，路过的街坊可以先用', 'a title with markup shows as text');

    await page.fill('#v04CafeResidentNoteInp', '下次想试桂花拿铁');
    assert.deepEqual(await act(page, '#v04CafeResidentNoteInp', '已把杯垫便签留在吧台', STREET, 'v04nb', true),
      [{ action: 'interact_cafe_resident', note: '下次想试桂花拿铁' }], 'Enter presses the café button');
    assert.match((await rows(page, 'v04CafeList'))[0], /杯垫留字：雨天也要记得带伞；下次想试桂花拿铁$/);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('play: surprises, annotations and the game as drawn; the notebook head, a stale head, the game presets and the play controls', async () => {
  const { page, errors, close } = await openStreet();
  try {
    assert.equal(await page.textContent('#homeV04PlayMain'), 'TA留了 1 份小惊喜待拆开');
    await openDrawer(page, 'homeV04PlayTile', 'homeV04PlayDrawer');
    assert.deepEqual(await rows(page, 'v04SurpriseList'), [
      '来自TA的小惊喜邀请 | 攒了一点小东西想拿给你看，现在有空拆开吗？ | 拆开看看 | 忙完再看', '雨天的小诗 | 已拆开的小惊喜 | 屋檐滴答，像在数我们的步子']);
    assert.deepEqual(await rows(page, 'v04AnnotationList'), [
      '旧城地图册 | 第 12 页 | 正好撞见同一句 | TA注意到的：渡口两个字写得很用力 | 你注意到的：地图角落画着一只小猫（摘句：此处原为渡口）',
      '雨天读的小诗 | 公开批注 | 第 3 页 | TA | 第三行的停顿很像下雨'], 'the annotation already in the pair is not listed again');
    assert.deepEqual((await rows(page, 'v04GameList')).slice(1, 4), ['TA | 雨伞', '你 | 伞骨', 'TA | 骨瓷杯']);
    assert.equal(await page.inputValue('#v04GameFictionalRole'), '便签纸上的小邮差', 'the role is filled from the game');

    await page.fill('#v04SharedNotebookInput', '旧伞的伞柄上刻着一个字');
    assert.deepEqual(await act(page, '#btnV04AppendNotebook', '已写进无截止期的共享小本子', PLAY, 'v04ep'),
      [{ action: 'append_shared_notebook', text: '旧伞的伞柄上刻着一个字', expected_head_revision: 7 }]);
    assert.equal(await page.textContent('#v04PlaySummaryLine'), '共享本修订号：8 · 私密草稿与未拿出惊喜已严格隔离');
    // the companion writes meanwhile: the page's head is stale
    await page.evaluate(() => VelkinKit.jpost('/api/v07/v04-elastic-play', { op: 'append_shared_notebook', text: '另一边也写了一句' }));
    await page.fill('#v04SharedNotebookInput', '那我接着写');
    assert.deepEqual(await act(page, '#btnV04AppendNotebook', '内容刚刚更新过，已为你同步最新状态', PLAY, 'v04ep'),
      [{ action: 'append_shared_notebook', text: '那我接着写', expected_head_revision: 8 }]);
    assert.equal(await page.inputValue('#v04SharedNotebookInput'), '那我接着写', 'a refusal keeps the text');

    const controls = [
      ['[data-v04-surprise="sur-offered"][data-v04-decision="reveal"]', '已一起拆开这份小惊喜啦',
        { action: 'respond_prepared_surprise', surprise_id: 'sur-offered', decision: 'reveal' }],
      ['[data-v04-exp-keep="exp-1"]', '两边都先留着，互不打分',
        { action: 'propose_or_respond_experiment', exp_op: 'pause_keep_both', experiment_id: 'exp-1' }],
      ['[data-v04-game="word_chain"]', '已开局：词尾接龙', { action: 'play_temporary_game', game_op: 'start', game_kind: 'word_chain',
        prop_label: '随手便签纸', rule_summary: '轻松词尾接龙，卡壳不扣分随时换词', fictional_role_cn: '便签纸上的小邮差' }],
      ['#btnV04GameStop', '已收起临时规则，自在回到普通聊天', { action: 'play_temporary_game', game_op: 'stop' }],
      ['#btnV04GameStop', '当前没有进行中的小游戏', { action: 'play_temporary_game', game_op: 'stop' }],
    ];
    for (const [selector, toast, body] of controls) {
      assert.deepEqual(await act(page, selector, toast, PLAY, 'v04ep'), [body], selector);
    }
    assert.equal(await page.$('#v04SurpriseBox:not([hidden]) [data-v04-decision]'), null, 'the opened surprise has no buttons left');
    assert.equal((await rows(page, 'v04GameList'))[0], '当前在普通自在聊天态，没有挂着的小游戏规则；随时可点上方开一局十分钟小游戏。');

    await page.fill('#v04AnnMaterial', '街角植物图鉴');
    await page.fill('#v04AnnPage', '5');
    await page.fill('#v04AnnDetail', '蕨类那页夹着一片干叶子');
    assert.deepEqual(await act(page, '#btnV04ShareDistinctAnnotation', '已记下这一页的注意，不打理解分', PLAY, 'v04ep'),
      [{ action: 'share_distinct_annotation', material_title: '街角植物图鉴', page: 5, noticed_detail_cn: '蕨类那页夹着一片干叶子' }]);
    await page.selectOption('#v04PrefScope', 'world_claim_reported');
    await page.fill('#v04PrefInstruction', '转述见闻时说清楚是听来的');
    assert.deepEqual(await act(page, '#btnV04TeachScopedPref', '已按「仅对转述外部见闻生效」记下习惯，不越界改动私人创作', PLAY, 'v04ep'),
      [{ action: 'teach_scoped_preference', scope: 'world_claim_reported', instruction: '转述见闻时说清楚是听来的' }]);
    assert.equal((await rows(page, 'v04PrefList'))[0], '转述见闻时说清楚是听来的 | 仅对转述外部见闻生效');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});
