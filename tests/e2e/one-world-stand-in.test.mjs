// `make run`'s lived-in town tells one story. The desktop runs on the lived-in stand-in backend
// (sim/layout --lived-in, as scripts/run-demo lays it out); every section that shows where the
// companion is, how it holds itself, the weather, the season, the town's name, its number of
// places, the balance or the current reading is read, and each value must be the one the
// stand-in's world state holds (sim/world_state.py, read as the tests read it). The desk tile and
// the workbench tray open pages that agree with them, and the model the home page names is the
// one the settings show.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { errorText, openDrawer, openPage, standInWorld, until, useBrowserAndDesktop } from './harness.mjs';

const env = useBrowserAndDesktop({ backend: true, livedIn: true });
const worldState = () => standInWorld(env.desktop);

// The words the page has for a pose, a weather and a season, by the code they stand for.
const POSE_WORDS = { 坐下: 'seated', 坐着: 'seated', 站立: 'standing', 站着: 'standing', 躺下: 'lying', 躺着休息: 'lying', 走动中: 'transitioning' };
const WEATHER_WORDS = {
  晴朗: 'clear', 晴: 'clear', 晴日: 'clear', 多云: 'cloudy', 多云微阴: 'cloudy', 微雨: 'drizzle', 蒙蒙小雨: 'drizzle',
  飘着小雨: 'drizzle', 阴天: 'overcast', 阴: 'overcast', 落雨: 'rain', 阵雨: 'rain', 下着雨: 'rain',
};
const SEASON_WORDS = {
  春日: 'spring', '春·抽芽': 'spring', 夏时: 'summer', '夏·长昼': 'summer', 秋意: 'autumn', '秋·晴明': 'autumn', 冬景: 'winter', '冬·暖窗': 'winter',
};
const word = (table, text) => (text in table ? table[text] : 'unknown word ' + text);
// A book shown at a page: its title with the page, and the page alone (a section may show only that).
const book = (title, page, pages) => ({ reading: title + ' ' + page + '/' + pages, readingPage: page + '/' + pages });
const yen = (text) => Number(String(text).replace(/[,，]/g, ''));

// "家 · 卧室 · 坐着" and the like: the place, the area when there is one, the pose last.
function placeAndPose(text) {
  const parts = text.split(' · ').map((p) => p.trim()).filter(Boolean);
  const pose = word(POSE_WORDS, parts.pop());
  return parts.length > 1 ? { place: parts[0], area: parts[1], pose } : { place: parts[0], pose };
}

const text = (page, id) => page.evaluate((i) => (VelkinKit.$(i) ? VelkinKit.$(i).textContent.trim() : ''), id);

// Waits until the element's text matches the pattern and gives the match.
async function matched(page, id, pattern, what) {
  let found = null;
  await until(what + ' (#' + id + ')', async () => {
    found = pattern.exec(await text(page, id));
    return found !== null;
  }, 30000);
  return found;
}

// ---- the sections, each giving what it shows ----

async function stageSections(page) {
  const side = await matched(page, 'sidePoseSub', /^(.+ · .+)$/, 'the side card');
  const bar = await matched(page, 'v05StageBrandMeta', /^[^·]+ · (.+ · .+)$/, 'the stage bar');
  const row = await matched(page, 'v05StageWeather', /^(\S+) · (\S+) · (\S+) · /, 'the stage\'s weather row');
  const badge = await matched(page, 'v05SolarTermBadge', /^(\S+) · (\S+)$/, 'the season badge');
  const desk = await matched(page, 'v05PopDesc', /共读《(.+?)》第 (\d+)\/(\d+) 页/, 'the stage\'s desk');
  const map = await matched(page, 'navEmMap', /^(\d+) 处$/, 'the side menu\'s town');
  const shop = await matched(page, 'navEmShop', /^¥([\d,]+)$/, 'the side menu\'s shop');
  await page.click('#btnV05TabStreet');
  const street = await matched(page, 'v05StreetStage', /此刻街景剪影\s*[^ ]+ · (.+?) · 天气(\S+?) · /, 'the street tab');
  return [
    ['side card', placeAndPose(side[1])],
    ['stage bar', placeAndPose(bar[1])],
    ['stage weather row', { season: word(SEASON_WORDS, row[1]), term: row[2], weather: word(WEATHER_WORDS, row[3]) }],
    ['season badge', { season: word(SEASON_WORDS, badge[1]), term: badge[2] }],
    ['stage desk', book(desk[1], desk[2], desk[3])],
    ['side menu', { places: Number(map[1]), balance: yen(shop[1]) }],
    ['street tab', { place: street[1].split(' · ')[0], weather: word(WEATHER_WORDS, street[2]) }],
  ];
}

async function classicSections(page) {
  await page.evaluate(() => chooseHerCategory('all'));
  const scene = await matched(page, 'herSceneHead', /正在(.+?) · (.+?)(坐着|站着|躺着休息|走动中)$/, 'the classic card');
  const where = await matched(page, 'herSceneWhere', /¥([\d,]+)$/, 'the classic card\'s wallet');
  const desk = await matched(page, 'deskSurfaceMain', /^《(.+?)》 · 第 (\d+)\/(\d+) 页$/, 'the desk tile');
  const ecology = await matched(page, 'homeV03EcologyMain', /余额 ¥([\d,.]+)$/, 'the ledger tile');
  const town = await matched(page, 'homeV03TownBridgeMain', /^(.+?) · 街坊/, 'the neighbours\' tile');
  const market = await matched(page, 'homeOutingRoutesSub', /虚拟余额参考：([\d,]+) 虚拟日元/, 'the outings\' market');
  await openDrawer(page, 'homeV03TownBridgeTile', 'homeV03TownBridgeDrawer');
  const term = await matched(page, 'homeV03TownBridgeDrawer', /节气物候\s*(\S+?)(?:刚过|过了\d+天)/, 'the town bridge\'s solar term');
  await openDrawer(page, 'homeV04YardTile', 'homeV04YardDrawer');
  const sky = await matched(page, 'v04WeatherList', /院子天气\s*(\S+?)·/, 'the yard\'s weather');
  const season = await matched(page, 'v04SeasonList', /时令生态：.*?(\S·\S\S)\s*(\S+?)(?:刚过|过了\d+天)/, 'the yard\'s season');
  const journey = await matched(page, 'v04JourneyList', /回到了(.+)$/, 'the yard\'s journey');
  await openDrawer(page, 'tileV08LivingTraces', 'homeLivingTracesDrawer');
  const zone = await matched(page, 'v08MicrozoneSummary', /^(\S+?) · /, 'the matter space\'s weather');
  await openDrawer(page, 'homeGiftsLanternTile', 'homeLongtermDrawer');
  const resume = await matched(page, 'homeResumeHubList', /共读书签停在第 (\d+) \/ (\d+) 页/, 'the resume hub');
  const journeyPlace = journey[1].split(' · ');
  return [
    ['classic card', { place: scene[1], area: scene[2], pose: word(POSE_WORDS, scene[3]), balance: yen(where[1]) }],
    ['desk tile', book(desk[1], desk[2], desk[3])],
    ['ledger tile', { balance: yen(ecology[1]) }],
    ['neighbours\' tile', { town: town[1] }],
    ['outings\' market', { balance: yen(market[1]) }],
    ['town bridge drawer', { term: term[1] }],
    ['yard drawer', { weather: word(WEATHER_WORDS, sky[1]), season: word(SEASON_WORDS, season[1]), term: season[2],
      place: journeyPlace[0], area: journeyPlace[1] }],
    ['matter space drawer', { weather: word(WEATHER_WORDS, zone[1]) }],
    ['resume hub', { readingPage: resume[1] + '/' + resume[2] }],
  ];
}

async function talkSection(page) {
  await page.evaluate(() => navGo('talk', 'nav'));
  const bar = await matched(page, 'talkLocPoseText', /^(.+) · 在场可聊$/, 'the talk page\'s header');
  return [['talk header', placeAndPose(bar[1])]];
}

async function worldSections(page) {
  await page.evaluate(() => navGo('world', 'nav'));
  const title = await matched(page, 'wTitle', /^(\S+)$/, 'the world page\'s title');
  const tabs = await matched(page, 'mapModeTabs', /街区总图 \((\d+)处\)/, 'the map\'s tab');
  const here = await matched(page, 'herHeadRight', /^当前在 · (.+)$/, 'the world page\'s head');
  const wallet = await matched(page, 'wWalletBalance', /¥([\d,]+)/, 'the wallet');
  const room = await matched(page, 'v07DeskReading', /书桌正摊开《(.+?)》· 读到第 (\d+) \/ (\d+) 页/, 'the room display\'s desk');
  return [
    ['world page', { town: title[1], places: Number(tabs[1]), place: here[1].split(' · ')[0], balance: yen(wallet[1]) }],
    ['room display', book(room[1], room[2], room[3])],
  ];
}

async function paletteSection(page) {
  await page.click('#btnCmdPalette');
  // The palette's rows as it lists them: each with its title and the group it stands under.
  const rows = () => page.evaluate(() => {
    const listed = [];
    let group = null;
    for (const el of VelkinKit.$('cmdList').children) {
      if (el.classList.contains('cmd-group')) group = el.textContent;
      else if (el.classList.contains('cmd-item')) listed.push({ group, title: el.querySelector('.cmd-title').textContent });
    }
    return listed;
  });
  await until('the palette\'s places', async () => (await rows()).some((item) => item.group === '雾汀地点'));
  const listed = await rows();
  const view = listed.map((item) => item.title).find((title) => /街区总图/.test(title));
  const places = listed.filter((item) => item.group === '雾汀地点').length;
  await page.keyboard.press('Escape');
  const [, town, count] = /街区总图 · (\S+) (\d+) 处场所/.exec(view);
  return [['command palette', { town, places: Number(count) }], ['palette\'s places', { places }]];
}

// Every value read, by what it stands for, against the world state; a value no section showed is
// a fault of the test, so each must come from two sections at least.
function compare(sections, expected) {
  const seen = {};
  const wrong = [];
  for (const [section, values] of sections) {
    for (const [key, value] of Object.entries(values)) {
      (seen[key] = seen[key] || []).push(section);
      if (value !== expected[key]) wrong.push(section + ' shows ' + key + ' ' + JSON.stringify(value) + ', the world ' + JSON.stringify(expected[key]));
    }
  }
  for (const key of Object.keys(expected)) assert.ok((seen[key] || []).length >= 2, key + ' was read by ' + (seen[key] || []).join(', '));
  assert.deepEqual(wrong, []);
}

test('every section of the lived-in town shows the one place, pose, weather, season, town, places, balance and reading', async () => {
  const world = worldState();
  const expected = {
    place: world.position.place_name, area: world.position.area_name, pose: world.position.pose,
    weather: world.weather.code, season: world.season.code, term: world.season.term_cn,
    town: world.town.name, places: world.town.places.length, balance: world.wallet.balance,
    reading: world.reading.title + ' ' + world.reading.bookmark_page + '/' + world.reading.pages,
    readingPage: world.reading.bookmark_page + '/' + world.reading.pages,
  };
  const sections = [];
  const stage = await openPage(env.browser, env.desktop, { viewport: { width: 1180, height: 830 }, homeMode: null, timezoneId: 'Asia/Shanghai' });
  try {
    sections.push(...await stageSections(stage.page));
    assert.deepEqual(stage.errors, [], errorText(stage.errors));
  } finally {
    await stage.close();
  }
  const classic = await openPage(env.browser, env.desktop, { viewport: { width: 1180, height: 830 }, timezoneId: 'Asia/Shanghai' });
  try {
    sections.push(...await classicSections(classic.page));
    sections.push(...await talkSection(classic.page));
    sections.push(...await worldSections(classic.page));
    sections.push(...await paletteSection(classic.page));
    assert.deepEqual(classic.errors, [], errorText(classic.errors));
  } finally {
    await classic.close();
  }
  compare(sections, expected);
});

test('the desk tile and the workbench tray open pages that agree with them; the home page and the settings name one model', async () => {
  const world = worldState();
  const { page, errors, close } = await openPage(env.browser, env.desktop, { viewport: { width: 1180, height: 830 }, timezoneId: 'Asia/Shanghai' });
  try {
    await page.evaluate(() => chooseHerCategory('all'));
    const desk = await matched(page, 'deskSurfaceMain', /^《(.+?)》 · 第 (\d+)\/(\d+) 页$/, 'the desk tile');
    await page.click('#deskSurfaceTile');
    await matched(page, 'readPageIndicator', /^第 (\d+) \/ (\d+) 页$/, 'the co-reading page');
    await until('the co-reading page\'s reads', () => page.evaluate(() => !currentReading().loading));
    const opened = await matched(page, 'readPageIndicator', /^第 (\d+) \/ (\d+) 页$/, 'the co-reading page');
    assert.deepEqual([await text(page, 'readBookTitle'), opened[1], opened[2]], [desk[1], desk[2], desk[3]]);
    assert.deepEqual([desk[1], Number(desk[2]), Number(desk[3])], [world.reading.title, world.reading.bookmark_page, world.reading.pages]);

    await page.evaluate(() => navGo('her', 'nav'));
    const tray = await matched(page, 'homeWorkbenchMain', /^托盘留着 (\d+) 张参考图 · (\d+) 份剪报 · (\d+) 份文稿$/, 'the workbench tray');
    await page.click('#homeWorkbenchTile');
    const works = await matched(page, 'recordsArtCount', /^(\d+) 部作品 · (\d+) 则随笔$/, 'the works page');
    const listed = await text(page, 'v05ProjectsList');
    const manuscript = world.works.find((w) => w.artifact_id === world.workbench.manuscript);
    assert.deepEqual(tray.slice(1).map(Number), [world.workbench.images.length, world.workbench.clippings.length, 1]);
    assert.deepEqual(works.slice(1).map(Number), [world.works.length, world.notes.length]);
    assert.ok(listed.includes(manuscript.title), 'the tray\'s manuscript is among the works: ' + listed);

    await page.evaluate(() => navGo('her', 'nav'));
    const bar = await until('the living-agency strip\'s model', async () =>
      /^外接大模型：(.+?)（已配置 · (.+)）$/.exec(await page.evaluate(() => VelkinKit.$('homeV09LivingAgencyStrip').querySelector('[data-la-part="model"]')?.textContent || '')));
    await page.evaluate(() => navGo('settings:model', 'nav'));
    await until('the model settings', async () => (await text(page, 'keyHint')) === '密钥已就绪');
    const settings = await page.evaluate(() => ({ model: VelkinKit.$('fModel').value, base: VelkinKit.$('fBase').value }));
    assert.deepEqual([bar[1], bar[2]], [settings.model, new URL(settings.base).host]);
    assert.deepEqual(settings.model, world.model.model_name);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});
