// ---- the wardrobe row of the home page: the companion's outfit and accessory choices with its
// seasonal textiles, its public pocket lists with the partner's suggestion cards, and the works
// delivered in several versions, from /api/v07/wardrobe-pocket. The drawer lists all three and
// takes up to three suggestion cards; the side-by-side revisit is 63-work-revisit.js. ----

const WARDROBE_THROTTLE_MS = 3800;
const WARDROBE_ROUTE = '/api/v07/wardrobe-pocket';
// The drawers that share the space below the rows with the wardrobe drawer.
const WARDROBE_DRAWER_CLOSES = ['homeCurioTrioDrawer', 'homeHearthDrawer', 'homeOutingDrawer', 'homeLongtermDrawer'];
const WARDROBE_TILES = ['homeWardrobeTile', 'homePocketListsTile', 'homeWorkRevisitTile'];

// When the wardrobe was last requested (0: the next load requests again).
let v07LastWardrobePocketAt = 0;

const WARDROBE_SLOTS = [
  ['outfit', 'homewear', '居家穿搭'],
  ['outfit', 'outdoor', '外出穿搭'],
  ['accessories', 'hairband', '发带搭配'],
  ['accessories', 'hairclip', '发夹搭配'],
];

const TEXTILE_SEASON_CN = { summer: '夏款薄织', spring_autumn: '春秋常备', winter: '冬款厚暖' };

const POCKET_LIST_KINDS = [['playlist', '歌单'], ['favorites', '收藏夹'], ['want_to_try', '想试清单']];

const POCKET_STATUS_CN = {
  active: '常听/在列', resting: '暂歇保留', saved_unread: '待翻看', reviewed: '自报已回看',
  paused: '暂缓无妨', dropped: '放下无债', done: '已试过',
};

// ---- the wardrobe ----

function textileSeason(wardrobe, key) {
  const season = memberText(memberRecord(memberRecord(wardrobe, 'season_textiles'), key), 'season');
  return season ? TEXTILE_SEASON_CN[season] || season : '';
}

function renderWardrobe(wardrobe) {
  const badges = [];
  const rows = WARDROBE_SLOTS.map(([group, slot, label]) => {
    const style = memberText(memberRecord(memberRecord(wardrobe, group), slot), 'style');
    if (style) badges.push(style);
    return homeDrawerRow(style ? { title: label, text: '当前记下风格：' + style, pills: [{ text: '已记下', cls: 'mine' }] }
      : { title: label, text: '暂未显式挑选', pills: [{ text: '留白' }] });
  });
  const blanket = textileSeason(wardrobe, 'blanket');
  const cushion = textileSeason(wardrobe, 'cushion');
  rows.push(homeDrawerRow({ title: '换季盖毯与靠垫套', pills: [{ text: '季节软装' }],
    text: '盖毯：' + (blanket || '未换季设定') + ' · 靠垫套：' + (cushion || '未换季设定') }));
  if (blanket) badges.push('盖毯·' + blanket);
  if (cushion) badges.push('靠垫套·' + cushion);
  setHTML('homeWardrobeSlotsList', rows.join(''));
  setText('homeWardrobeMain', badges.length ? badges.slice(0, 2).join(' · ') : '衣柜目前随性留白');
  setText('homeWardrobeSub', badges.length > 2 ? '共 ' + badges.length + ' 项搭配选择 · 仅记日常穿搭偏好'
    : '日常穿搭风格与换季选择（私人备注已保密）');
}

// ---- the pocket lists ----

function publicPocketRows(pocket) {
  const lists = memberRecord(pocket, 'lists');
  const rows = [];
  for (const [key, kind] of POCKET_LIST_KINDS) {
    for (const entry of Array.isArray(lists[key]) ? lists[key] : []) {
      const title = memberText(entry, 'title');
      if (!title) continue;
      const status = memberText(entry, 'status');
      rows.push(homeDrawerRow({ title: kind + ' · ' + title, pills: [{ text: status ? codeWord(status, POCKET_STATUS_CN, { fallback: '公开' }) : '公开' }] }));
    }
  }
  return rows;
}

function suggestionCards(pocket) {
  return Array.isArray(pocket.partner_suggestions) ? pocket.partner_suggestions.filter(isRecord) : [];
}

function renderPocket(pocket) {
  const rows = publicPocketRows(pocket);
  const cards = suggestionCards(pocket);
  const parts = [];
  if (rows.length) parts.push(pron() + '公开 ' + rows.length + ' 张');
  if (cards.length) parts.push('你提议 ' + cards.length + ' 张');
  setText('homePocketListsMain', parts.length ? parts.join(' · ') : '随身夹暂时安静');
  setText('homePocketListsSub', '点此翻看公开歌单/收藏，或留下最多 3 张一起想试小建议');
  setHTML('homePocketSharedList', rows.length ? rows.join('')
    : homeDrawerEmpty(pron() + '目前没有把个人卡片设为公开（默认全部私密，撤回公开也会立刻隐藏）。你依然可以在下方留下最多 3 张轻松的小建议。'));
  fillCardRows('fPocketSugTitle', 'fPocketSugNote', 'note', cards);
}

// ---- the revisitable works ----

function revisitableWorkRow(work) {
  const id = memberText(work, 'artifact_id');
  return homeDrawerRow({
    title: memberText(work, 'label') || id,
    note: '已寄达 ' + (Number(work.version_count) || 2) + ' 个不同版本',
    actions: [{ label: '并排对照', cls: 'btn-primary',
      data: { 'revisit-artifact': id, 'revisit-left': memberText(work, 'left_version_id'), 'revisit-right': memberText(work, 'right_version_id') } }],
  });
}

function renderRevisitableWorks(works) {
  populateWorkAndModelDropdowns(works);
  if (works.length) {
    setText('homeWorkRevisitMain', works.length + ' 份作品可新旧并排');
    setText('homeWorkRevisitSub', '点击一键并排回看已寄达给你的两个真实版本');
    setHTML('homeRevisitableWorksList', works.map(revisitableWorkRow).join(''));
    return;
  }
  setText('homeWorkRevisitMain', '暂无多版寄达作品');
  setText('homeWorkRevisitSub', '同一作品向你寄达两版以上后，可在此安全并排回看');
  setHTML('homeRevisitableWorksList', homeDrawerEmpty(
    '目前还没有同一份作品寄达过两个以上版本；你也可以在下方下拉菜单点选已有作品回看（未寄达版本会自动保密）。'));
}

// ---- loading ----

function renderWardrobePocketWaiting(code) {
  setText('homeWardrobeMain', '衣柜与软装待同步');
  setText('homeWardrobeSub', trimmedText(code) === 'DAY_PORT_OFFLINE' ? '日常服务尚未就绪' : '当前运行环境尚未启用衣柜搭配接口');
  setText('homePocketListsMain', '随身清单待同步');
  setText('homePocketListsSub', '连接新版随身夹接口后展示公开歌单与想试建议');
  setText('homeWorkRevisitMain', '版本并排待同步');
  setText('homeWorkRevisitSub', '连接新版回看接口后可并排对照已寄达作品版本');
}

function renderWardrobePocket(reply) {
  if (reply.supported !== true || !isRecord(reply.wardrobe)) {
    renderWardrobePocketWaiting(reply.reason_code);
    return;
  }
  renderWardrobe(reply.wardrobe);
  renderPocket(recordOf(reply.pocket));
  renderRevisitableWorks(Array.isArray(reply.revisitable_works) ? reply.revisitable_works.filter(isRecord) : []);
}

// A failure while rendering is swallowed too: the tiles stay as far as they got.
function showWardrobePocket(reply) {
  try {
    renderWardrobePocket(reply);
  } catch (_) {
    // the tiles stay as they were
  }
}

function loadV07WardrobePocket(force) {
  return loadHomeStrip(force, {
    firstId: 'homeWardrobeTile', route: WARDROBE_ROUTE, throttleMs: WARDROBE_THROTTLE_MS,
    lastAt: () => v07LastWardrobePocketAt, stamp: (ms) => { v07LastWardrobePocketAt = ms; }, show: showWardrobePocket,
  });
}

// ---- the partner's suggestion cards ----

async function savePocketSuggestions() {
  const cards = cardsFromRows('fPocketSugTitle', 'fPocketSugNote', 'note', (i) => '请给第 ' + i + ' 张想试建议填上简短标题');
  if (!cards) return;
  await postHomeDrawerWrite(WARDROBE_ROUTE, { suggestions: cards }, {
    done: cards.length ? '已留下 ' + cards.length + ' 张一起想试小建议' : '已清空想试建议卡',
    failed: '未能保存：', errored: '保存失败：', then: () => loadV07WardrobePocket(true),
  }, $('btnSavePartnerPocketSug'), '保存中…');
}

function clearSuggestionInputs() {
  emptyCardRows('fPocketSugTitle', 'fPocketSugNote');
  return loadV07WardrobePocket(true);
}

function clearPocketSuggestions() {
  return postHomeDrawerWrite(WARDROBE_ROUTE, { suggestions: [] }, {
    done: '已清空你留下的想试建议卡', failed: '未能清空：', errored: '操作失败：', then: clearSuggestionInputs,
  }, $('btnClearPartnerPocketSug'));
}

// ---- the drawer ----

// Opens (true), closes (false) or flips (no flag) the wardrobe drawer. Returns whether it is open.
function toggleWardrobePocketDrawer(open, event) {
  return setOrFlipHomeDrawer('homeWardrobePocketDrawer', open, WARDROBE_DRAWER_CLOSES, event);
}

function bindWardrobePocket() {
  bindRowTiles(WARDROBE_TILES, 'homeWardrobePocketDrawer', loadV07WardrobePocket, toggleWardrobePocketDrawer);
  onClick('btnCloseWardrobePocketDrawer', () => toggleWardrobePocketDrawer(false));
  onClick('btnSavePartnerPocketSug', savePocketSuggestions);
  onClick('btnClearPartnerPocketSug', clearPocketSuggestions);
  onListAction('homeRevisitableWorksList', 'revisit-artifact', (button, artifact) => {
    runPartnerWorkRevisit(artifact, button.dataset.revisitLeft, button.dataset.revisitRight, button);
  });
}

registerHomeDrawerLoader(['homeWardrobePocketDrawer'], loadV07WardrobePocket);
bindWardrobePocket();

window.loadV07WardrobePocket = loadV07WardrobePocket;
