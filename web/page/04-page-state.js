// ---- navigation keys and the page view state shared by every script of the document ----

// Navigation keys in their order (also the direction order of the view entrance).
const NAV_ORDER = [
  'her', 'talk', 'world:map', 'world:shop', 'world:ev', 'world:notes', 'world:media', 'world:social',
  'settings:identity', 'settings:model', 'settings:env', 'install',
];

const NAV_TITLES = {
  her: '总览',
  talk: '对话',
  'world:map': '街区与房间',
  'world:shop': '商店与账本',
  'world:ev': '常驻记忆',
  'world:notes': '随笔与创作',
  'world:media': '相册与共读',
  'world:social': '共处与实践',
  'settings:identity': '身份与偏好',
  'settings:model': '模型与通道',
  'settings:env': '环境与诊断',
  install: '环境部署',
};

const PAGE_TITLES = {
  her: '总览', talk: '对话', world: '雾汀生活', memory: '常驻记忆', settings: '桌面设置', install: '环境部署',
};

const WORLD_SECTIONS = ['map', 'shop', 'ev', 'notes', 'media', 'social'];
const SETTINGS_SECTIONS = ['identity', 'model', 'env'];

// Where the page stands: its page, the sections and tabs shown, the place and floor picked. One
// object that every group reads and writes through the kit, so no one holds a stale copy.
const pageView = {
  curPage: 'her',
  curWorldSec: 'map',
  curSetSec: 'identity',
  curNavKey: 'her',
  curMapMode: 'town',
  curShopTab: 'online',
  selectedPlaceId: '',
  selectedFloorId: '',
};

// Whether the home page is the one shown (its element carries the class "on").
function homePageShown() {
  const her = $('page-her');
  return !!(her && her.classList.contains('on'));
}

// The companion's identity for texts, until the identity reader fills it (in place).
const Ident = { name: '伴侣', pronoun: 'TA', soulPreview: '', soulCustom: false, soulContent: '' };

// The last world overview and world package, when their readers have filled them.
function cachedOverview() {
  const overview = callPage('lastWorldOverview');
  return overview && typeof overview === 'object' ? overview : null;
}

function cachedPackage() {
  const pkg = callPage('lastWorldPackage');
  return pkg && typeof pkg === 'object' ? pkg : null;
}

function worldPackageLoaded() {
  const pkg = cachedPackage();
  return !!(pkg && pkg.ok);
}

// The companion's world state from the last overview ({} when none).
function cachedWorldData() {
  const overview = cachedOverview();
  const data = overview && overview.world && overview.world.data;
  return data && typeof data === 'object' ? data : {};
}
