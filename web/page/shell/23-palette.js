// ---- the command palette (Mod+K): views, actions, themes, the town's places, desk toys ----
// An item: { group, title, sub, keys (search words), hint, action }.

let cmdPaletteOpen = false;
let cmdPaletteOpening = false;
let cmdItems = [];
let cmdSelected = 0;

function later(ms, action) {
  setTimeout(() => {
    try {
      action();
    } catch (err) {
      console.warn('velkin: palette action failed:', err);
    }
  }, ms);
}

function viewItem(title, hint, key, keys, then) {
  return {
    group: '视图跳转', title, sub: NAV_TITLES[key] || '', hint, keys,
    action: () => {
      navGo(key, 'nav');
      if (then) then();
    },
  };
}

function viewItems() {
  return [
    viewItem('总览 · 此刻与近况', 'Ctrl+1', 'her', '总览 首页 主页 近况 home overview'),
    viewItem('对话 · 实时交流', 'Ctrl+2', 'talk', '对话 聊天 消息 talk chat message', () => later(60, () => { const input = $('msgInput'); if (input) input.focus(); })),
    viewItem('街区总图 · 雾汀 17 处场所', 'Ctrl+3', 'world:map', '街区 地图 小镇 地点 town map world'),
    viewItem('商店与背包 · 线上目录 / 便利店', 'Ctrl+4', 'world:shop', '商店 背包 购物 便利店 shop store bag'),
    viewItem('记忆 · 常驻记忆与过往经验', 'Ctrl+5', 'world:ev', '记忆 常驻记忆 经验 memory records evidence'),
    viewItem('记忆 · 随笔与私人作品', 'Ctrl+6', 'world:notes', '随笔 作品 笔记 创作 notes works writing'),
    viewItem('记忆 · 相册与共读工作台', 'Ctrl+7', 'world:media', '相册 共读 照片 阅读 album photo reading media'),
    viewItem('记忆 · 共处、研究课题与共同实践', 'Ctrl+8', 'world:social', '共处 研究 实践 社交 social research practice'),
    viewItem('设置 · 伴侣档案 / 模型接口 / 系统环境', 'Ctrl+9', 'settings:identity', '设置 档案 模型 环境 settings identity model env'),
  ];
}

function currentThemeIsLight() {
  return document.documentElement.getAttribute('data-mode') === 'light';
}

// Theme names come from the theme catalogue of the page, when it has one.
function themeMeta(id) {
  if (typeof THEME_CATALOG === 'undefined' || !THEME_CATALOG) return null;
  const meta = Array.isArray(THEME_CATALOG) ? THEME_CATALOG.find((t) => t && t.id === id) : THEME_CATALOG[id];
  return meta && meta.name ? meta : null;
}

function themeItems() {
  const items = [];
  for (const id of THEME_IDS) {
    const meta = themeMeta(id);
    if (!meta) continue;
    const light = meta.mode === 'light';
    items.push({
      group: '外观主题', title: '主题 · ' + meta.name + (light ? '（浅色）' : '（深色）'), sub: meta.sub || meta.subtitle || '',
      hint: '', keys: '主题 外观 配色 theme ' + id + (light ? ' 浅色 light' : ' 深色 dark'),
      action: () => tryCall('applyTheme', applyTheme, id, true, true),
    });
  }
  return items;
}

function actionItem(title, hint, keys, action) {
  return { group: '快捷动作', title, sub: '', hint, keys, action };
}

function actionItemsBeforeThemes() {
  return [
    actionItem('切换深色 / 浅色外观', '', '深色 浅色 外观 夜间 dark light mode theme', () => tryCall('applyTheme', applyTheme, !currentThemeIsLight(), true, true)),
    actionItem('轮换下一款外观配色', '', '轮换 配色 主题 外观 next theme cycle', () => tryCall('cycleTheme', cycleTheme)),
  ];
}

function actionItemsAfterThemes() {
  return [
    actionItem('收起 / 展开左侧导航栏', 'Ctrl+Shift+S', '导航栏 侧边栏 布局 收起 展开 sidebar navigation layout', toggleSideNav),
    actionItem('定格此刻现场明信片', '', '明信片 定格 拍照 相册 postcard snapshot photo', () => {
      navGo('world:media', 'nav');
      later(120, () => pressButton('btnSnapPostcard'));
    }),
    actionItem('运行 90 秒自主生活窗口', '', '自主 生活 窗口 90秒 autonomy living window', () => {
      navGo('world:map', 'nav');
      later(120, () => pressButton('btnLivWindow'));
    }),
    actionItem('开启一段新对话', 'Ctrl+N', '新对话 新会话 聊天 new chat session', () => {
      navGo('talk', 'nav');
      later(60, () => pressButton('btnNewChat'));
    }),
    actionItem('立即刷新全部实时状态', 'Ctrl+R', '刷新 状态 同步 refresh reload status', () => {
      manualRefresh();
      showToast('状态已刷新', 'ok');
    }),
    actionItem('打开可视化世界编辑器', '', '世界编辑器 地图编辑 编辑器 world editor map', () => {
      navGo('world:map', 'nav');
      later(90, () => {
        if (!worldEditorDrawerOpen()) pressButton('btnOpenWorldEditor');
      });
    }),
    actionItem('打开六步环境部署与修复向导', '', '部署 安装 修复 向导 环境 install setup wizard repair', () => {
      if (!pressButton('btnGoInstallWizard')) go('install', 'nav');
    }),
    actionItem('打开安全卸载与数据保管向导', '', '卸载 数据 保管 备份 uninstall remove backup', () => awaitPage('openUninstallModal')),
  ];
}

function companionAtHome() {
  return currentPlaceId(cachedWorldData()) === 'home';
}

function homeRoomItems() {
  if (!companionAtHome()) return [];
  return HOME_ROOMS.map(([room, name]) => ({
    group: '室内走动', title: '在家里走向 · ' + name, sub: '家中', hint: '', keys: '家 室内 走动 ' + name + ' home room walk ' + room,
    action: () => awaitPage('walkToHomeArea', room, cachedWorldData()),
  }));
}

function locationId(location) {
  return trimmedText(location.location_id) || trimmedText(location.id) || trimmedText(location.place_id);
}

// The walk time to a place, when the overview's destinations know it.
function walkSecondsTo(placeId, worldData) {
  const places = worldData.destinations && Array.isArray(worldData.destinations.places) ? worldData.destinations.places : [];
  const dest = places.find((p) => p && (trimmedText(p.location_id) || trimmedText(p.place_id) || trimmedText(p.id)) === placeId);
  if (!dest) return null;
  const seconds = dest.walk_seconds != null ? dest.walk_seconds : dest.eta_seconds;
  return seconds == null || seconds === '' || !Number.isFinite(Number(seconds)) ? null : Number(seconds);
}

function selectPlace(location, pkg) {
  const id = locationId(location);
  const name = trimmedText(location.name);
  pageView.selectedPlaceId = id;
  const floorplans = pkg.floorplans && typeof pkg.floorplans === 'object' ? pkg.floorplans : {};
  if (id && floorplans[id]) pageView.selectedFloorId = id;
  else if (name && floorplans[name]) pageView.selectedFloorId = name;
  navGo('world:map', 'nav');
  later(60, () => {
    const world = cachedWorldData();
    callPage('renderAndBindTownMap', pkg, world);
    callPage('renderSelectedPlaceInspector', pkg, world);
    callPage('renderFloorplanGallery', pkg, world);
    const label = $('selPlaceName');
    if (label) label.scrollIntoView({ block: 'center', behavior: calmMotion() ? 'auto' : 'smooth' });
  });
}

function placeItems() {
  const pkg = cachedPackage();
  const locations = pkg && pkg.topology && Array.isArray(pkg.topology.locations) ? pkg.topology.locations : [];
  const world = cachedWorldData();
  const here = currentPlaceId(world);
  const items = [];
  for (const location of locations) {
    if (!location || typeof location !== 'object') continue;
    const id = locationId(location);
    const name = trimmedText(location.name) || id;
    if (!name) continue;
    const atPlace = !!id && id === here;
    const kind = trimmedText(location.kind);
    let sub = codeWord(kind, KIND_CN, { fallback: '街区地点' });
    const walk = atPlace ? null : walkSecondsTo(id, world);
    if (walk != null) sub += ' · 步程 ' + fmtWalk(walk);
    items.push({
      group: '雾汀地点', title: name + (atPlace ? '（当前所在）' : ''), sub, hint: atPlace ? '在此处' : '查看地图',
      keys: '地点 场所 地图 place location ' + id + ' ' + kind,
      action: () => selectPlace(location, pkg),
    });
  }
  return items;
}

function currentAmbientMode() {
  const canvas = $('ambientFxCanvas');
  return (canvas && canvas.dataset.mode) || 'off';
}

function toggleAmbientScene(mode) {
  tryCall('setAmbientMode', setAmbientMode, currentAmbientMode() === mode ? 'off' : mode, true);
}

function toyItem(title, sub, keys, action) {
  return { group: '屋角暗格 · 小彩蛋', title, sub, hint: '', keys, action };
}

function deskToyItems() {
  return [
    toyItem('地板下的铁皮小饼干盒', '翻出藏起来的小玩意', '彩蛋 暗号 饼干盒 secret easter 1111 秘密', () => tryCall('openEasterTinCard', openEasterTinCard, true)),
    toyItem('屋檐上的小猫', '唤它下来溜达，或送回屋檐', '小猫 猫咪 屋檐 溜达 cat kitty roam', () => tryCall('toggleRoamingCat', toggleRoamingCat)),
    toyItem('揉一揉角落的品牌小猫', '听它咕噜一声', '品牌 小猫 咕噜 摸猫 purr pet brand cat', () => tryCall('triggerCatPurr', triggerCatPurr)),
    toyItem('敲一敲书桌门牌', '笃、笃——看看屋里的回应', '敲门 门牌 书桌 knock door plaque', () => tryCall('triggerDoorPlaqueKnock', triggerDoorPlaqueKnock)),
    toyItem('抛一枚桌角硬币', '正面还是反面', '硬币 抛硬币 正反 coin toss flip', () => tryCall('triggerDeskCoinFlip', triggerDeskCoinFlip)),
    toyItem('点亮窗外夏夜流萤', '窗边的微景画布', '流萤 萤火虫 夏夜 firefly fireflies night', () => tryCall('setAmbientMode', setAmbientMode, 'firefly', true)),
    toyItem('窗外海风细雨', '再选一次收起', '细雨 下雨 海风 rain drizzle weather', () => toggleAmbientScene('rain')),
    toyItem('窗外初樱微风', '再选一次收起', '樱花 初樱 微风 sakura blossom petals', () => toggleAmbientScene('sakura')),
    toyItem('夹在书里的书签卡', '翻开看看写了什么', '书签 卡片 书 bookmark card note', () => {
      tryCall('sfxPlay', sfxPlay, 'chime');
      showToast('书签卡背面写着：慢慢来，今天也已经很好了。', 'whisper', 4000);
    }),
  ];
}

function buildCmdItems(query) {
  const items = [
    ...viewItems(),
    ...actionItemsBeforeThemes(),
    ...themeItems(),
    ...actionItemsAfterThemes(),
    ...homeRoomItems(),
    ...placeItems(),
  ];
  if (String(query == null ? '' : query).trim()) items.push(...deskToyItems());
  return items;
}

function cmdQuery() {
  const input = $('fCmdInput');
  return input ? input.value.trim().toLowerCase() : '';
}

function cmdItemMatches(item, tokens) {
  const text = [item.title, item.sub, item.group, item.keys].join(' ').toLowerCase();
  return tokens.every((token) => text.includes(token));
}

function markCmdSelection(list) {
  const rows = list.querySelectorAll('.cmd-item');
  rows.forEach((row, i) => {
    const selected = i === cmdSelected;
    row.classList.toggle('sel', selected);
    row.setAttribute('aria-selected', selected ? 'true' : 'false');
    if (selected) row.scrollIntoView({ block: 'nearest' });
  });
}

function cmdRow(item, index) {
  const row = document.createElement('div');
  row.className = 'cmd-item';
  row.setAttribute('role', 'option');
  for (const [cls, text] of [['cmd-title', item.title], ['cmd-sub', item.sub], ['cmd-hint', item.hint]]) {
    const span = document.createElement('span');
    span.className = cls;
    span.textContent = text || '';
    row.append(span);
  }
  row.addEventListener('mousemove', () => {
    if (cmdSelected === index) return;
    cmdSelected = index;
    markCmdSelection(row.parentElement);
  });
  row.addEventListener('click', () => execCmdItem(index));
  return row;
}

function renderCmdList() {
  const list = $('cmdList');
  const query = cmdQuery();
  const tokens = query.split(/\s+/).filter(Boolean);
  cmdItems = buildCmdItems(query).filter((item) => !tokens.length || cmdItemMatches(item, tokens));
  if (cmdSelected >= cmdItems.length) cmdSelected = 0;
  if (cmdSelected < 0) cmdSelected = Math.max(0, cmdItems.length - 1);
  setText('cmdCountMeta', cmdItems.length ? '共 ' + cmdItems.length + ' 项可执行' : '无匹配指令');
  if (!list) return;
  if (!cmdItems.length) {
    const empty = document.createElement('div');
    empty.className = 'cmd-empty';
    empty.textContent = '没有找到与「' + query + '」匹配的地点或指令';
    list.replaceChildren(empty);
    return;
  }
  const rows = [];
  let group = null;
  cmdItems.forEach((item, i) => {
    if (item.group !== group) {
      group = item.group;
      const label = document.createElement('div');
      label.className = 'cmd-group';
      label.textContent = group;
      rows.push(label);
    }
    rows.push(cmdRow(item, i));
  });
  list.replaceChildren(...rows);
  markCmdSelection(list);
}

function moveCmdSelection(step) {
  if (!cmdItems.length) return;
  cmdSelected = (cmdSelected + step + cmdItems.length) % cmdItems.length;
  renderCmdList();
}

async function openCmdPalette() {
  if (cmdPaletteOpen || cmdPaletteOpening) return;
  cmdPaletteOpening = true;
  try {
    if (!worldPackageLoaded() && pageFn('ensureWorldPackage')) await awaitPage('ensureWorldPackage', false);
  } finally {
    cmdPaletteOpening = false;
  }
  const mask = $('cmdPaletteMask');
  if (!mask) return;
  mask.classList.add('on');
  cmdPaletteOpen = true;
  cmdSelected = 0;
  const input = $('fCmdInput');
  if (input) input.value = '';
  renderCmdList();
  setTimeout(() => { if (cmdPaletteOpen && input) input.focus(); }, 20);
}

function closeCmdPalette() {
  const mask = $('cmdPaletteMask');
  if (mask) mask.classList.remove('on');
  cmdPaletteOpen = false;
}

function execCmdItem(index) {
  const item = cmdItems[index];
  if (!item) return;
  closeCmdPalette();
  try {
    const result = item.action();
    if (result && typeof result.catch === 'function') result.catch(() => null);
  } catch (err) {
    console.warn('velkin: palette action failed:', err);
  }
}

function bindCmdPalette() {
  const button = $('btnCmdPalette');
  if (button) button.addEventListener('click', () => (cmdPaletteOpen ? closeCmdPalette() : openCmdPalette()));
  const close = $('btnCloseCmdPalette');
  if (close) close.addEventListener('click', closeCmdPalette);
  const mask = $('cmdPaletteMask');
  if (mask) mask.addEventListener('click', (e) => { if (e.target === mask) closeCmdPalette(); });
  const input = $('fCmdInput');
  if (input) {
    input.addEventListener('input', () => {
      cmdSelected = 0;
      renderCmdList();
    });
  }
}

bindCmdPalette();
