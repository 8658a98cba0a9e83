// ---- the workbench strip of the home page: the paused-work tray, the curios with where they
// came from, and the trio exchange box, from /api/v07/workbench-curio. The curio drawer lists the
// curios and both sides of the box, and takes the partner's up to three picks. ----

const CURIO_THROTTLE_MS = 3800;
const CURIO_ROUTE = '/api/v07/workbench-curio';
const CURIO_LIST_MOST = 12;
// The drawers that share the curio drawer's space.
const CURIO_DRAWER_CLOSES = ['homeHearthDrawer', 'homeWardrobePocketDrawer'];

// When the workbench curios were last requested (0: the next load requests again).
let v07LastWorkbenchCurioAt = 0;

// ---- the workbench tray ----

function renderWorkbenchTile(workbench) {
  const counts = memberRecord(workbench, 'counts');
  const parts = [[counts.images, '张参考图'], [counts.materials, '份剪报'], [counts.works, '份文稿']]
    .map(([n, unit]) => [Number(n) || 0, unit]).filter(([n]) => n > 0);
  if (workbench.has_materials === true && parts.length) {
    setText('homeWorkbenchMain', '托盘留着 ' + parts.map(([n, unit]) => n + ' ' + unit).join(' · '));
    setText('homeWorkbenchSub', '留着下次接着弄 · 不算待办任务，私密备注不公开');
  } else {
    setText('homeWorkbenchMain', '工作台托盘空着');
    setText('homeWorkbenchSub', '暂未搁置参考图或半截草稿 · 点击前往创作台');
  }
}

// ---- the curios ----

// Where a curio is: [the tile's words, the list's words].
function curioPlace(item) {
  const position = memberRecord(item, 'position');
  const area = memberText(position, 'area_id');
  if (position.carried === true) return ['随身带着', '随身包里'];
  if (position.status === 'available' && area) return ['摆在' + homeAreaName(area), '房间 · ' + homeAreaName(area)];
  if (position.status === 'pending_delivery') return ['在途配送中', '店购配送途中'];
  return ['位置待核实', '位置待确认'];
}

function curioRow(item) {
  const acquired = memberRecord(item, 'acquired');
  const price = memberText(acquired, 'price');
  const currency = memberText(acquired, 'currency');
  const text = '购入来历：' + (dateTimeText(acquired.acquired_at) || '真实账本记录')
    + (price && currency ? ' · ' + fmtJPY(price, currency) : '') + ' · 如实记录摆放位置';
  return homeDrawerRow({
    title: codeWord(memberText(item, 'catalog_item_id'), null, { label: memberText(item, 'name'), fallback: '私人物品' }),
    pills: [{ text: curioPlace(item)[1] }],
    note: text,
  });
}

function renderCurios(curios) {
  const items = Array.isArray(curios.items) ? curios.items.filter(isRecord) : [];
  if (!items.length) {
    setText('homeCurioMain', '暂无已购私产小物');
    setText('homeCurioSub', '从线上小店或街区道具店买回的东西会记下真实来历');
    setHTML('homeCurioProvenanceList', homeDrawerEmpty('还没有买回来的小物；从小店买下的东西会带着真实的购入时间与摆放位置出现在这里。'));
    return;
  }
  setText('homeCurioMain', items.length + ' 件有来历的小物');
  setText('homeCurioSub', (memberText(items[0], 'name') || '已购小物') + '（' + curioPlace(items[0])[0] + '）· 点此看全部履历');
  setHTML('homeCurioProvenanceList', items.slice(0, CURIO_LIST_MOST).map(curioRow).join(''));
}

// ---- the trio exchange box ----

function isDeliveredPick(pick) {
  return isRecord(pick) && pick.state === 'LOCAL_DELIVERED' && pick.status === 'available' && pick.text_withheld !== true
    && !!trimmedText(pick.text);
}

function subjectPickRow(pick, i) {
  if (!isDeliveredPick(pick)) {
    return homeDrawerRow({ title: '第 ' + (i + 1) + ' 样', note: '该分享因撤回或权限变更暂不显示正文', side: '已保密', muted: true });
  }
  return homeDrawerRow({ title: '第 ' + (i + 1) + ' 样', text: '「' + trimmedText(pick.text) + '」',
    side: monthDayTime(pick.delivered_at) });
}


function renderTrio(trio) {
  const herPicks = Array.isArray(memberRecord(trio, 'her').picks) ? memberRecord(trio, 'her').picks.filter(isRecord) : [];
  const partnerPicks = Array.isArray(memberRecord(trio, 'partner').picks) ? memberRecord(trio, 'partner').picks.filter(isRecord) : [];
  const delivered = herPicks.filter(isDeliveredPick);
  if (delivered.length || partnerPicks.length) {
    setText('homeTrioMain', pron() + '放了 ' + delivered.length + ' 样 · 你放了 ' + partnerPicks.length + ' 样');
    const first = delivered.length ? pron() + '：「' + firstChars(trimmedText(delivered[0].text), 14) + '」'
      : '你：「' + memberText(partnerPicks[0], 'title') + '」';
    setText('homeTrioSub', first + ' · 点此打开交换匣');
  } else {
    setText('homeTrioMain', '交换匣目前空着');
    setText('homeTrioSub', '点此放进最近喜欢的 1 至 3 样小东西跟' + pron() + '交换');
  }
  setHTML('homeTrioHerList', herPicks.length ? herPicks.map(subjectPickRow).join('')
    : homeDrawerEmpty(pron() + '这一侧还空着，等' + pron() + '把最近喜欢的小东西放进来。'));
  fillCardRows('fTrioTitle', 'fTrioDesc', 'description', partnerPicks);
}

// ---- loading ----

function renderWorkbenchCurioWaiting(code) {
  setText('homeWorkbenchMain', '创作托盘待同步');
  setText('homeWorkbenchSub', trimmedText(code) === 'DAY_PORT_OFFLINE' ? '日常服务尚未就绪' : '当前运行环境尚未启用创作托盘接口');
  setText('homeCurioMain', '小物履历待同步');
  setText('homeCurioSub', '连接新版小物接口后展示真实购入时间与摆放位置');
  setText('homeTrioMain', '交换匣待同步');
  setText('homeTrioSub', '连接新版交换匣接口后可互放最近喜欢的三样小东西');
  setHTML('homeCurioProvenanceList', homeDrawerEmpty('小物履历待同步。'));
  setHTML('homeTrioHerList', homeDrawerEmpty('交换匣待同步。'));
}

function renderWorkbenchCurio(reply) {
  if (reply.supported !== true || !isRecord(reply.workbench)) {
    renderWorkbenchCurioWaiting(reply.reason_code);
    return;
  }
  renderWorkbenchTile(reply.workbench);
  renderCurios(recordOf(reply.curios));
  renderTrio(recordOf(reply.trio));
}

function loadV07WorkbenchCurio(force) {
  return loadHomeStrip(force, {
    firstId: 'homeWorkbenchTile', route: CURIO_ROUTE, throttleMs: CURIO_THROTTLE_MS,
    lastAt: () => v07LastWorkbenchCurioAt, stamp: (ms) => { v07LastWorkbenchCurioAt = ms; }, show: renderWorkbenchCurio,
  });
}

// ---- the partner's picks ----

async function savePartnerTrio() {
  const picks = cardsFromRows('fTrioTitle', 'fTrioDesc', 'description', (i) => '请给第 ' + i + ' 张小卡填上简短名称');
  if (!picks) return;
  await postHomeDrawerWrite(CURIO_ROUTE, { partner_picks: picks }, {
    done: picks.length ? '已把 ' + picks.length + ' 样喜欢的小东西放进交换匣' : '已清空你这一侧的交换匣',
    failed: '未能保存：', errored: '保存失败：', then: () => loadV07WorkbenchCurio(true),
  }, $('btnSavePartnerTrio'), '保存中…');
}

function clearTrioInputs() {
  emptyCardRows('fTrioTitle', 'fTrioDesc');
  return loadV07WorkbenchCurio(true);
}

function clearPartnerTrio() {
  return postHomeDrawerWrite(CURIO_ROUTE, { partner_picks: [] },
    { done: '已清空你这一侧的交换匣', failed: '未能清空：', errored: '操作失败：', then: clearTrioInputs }, $('btnClearPartnerTrio'));
}

// ---- the drawer ----

function toggleCurioTrioDrawer(event) {
  toggleHomeDrawer('homeCurioTrioDrawer', CURIO_DRAWER_CLOSES, loadV07WorkbenchCurio, event);
}

function bindWorkbenchCurio() {
  onClick('homeWorkbenchTile', () => navGo('world:notes', 'nav'));
  onClick('homeCurioTile', toggleCurioTrioDrawer);
  onClick('homeTrioTile', toggleCurioTrioDrawer);
  onClick('btnCloseCurioTrioDrawer', () => setFoldBox('homeCurioTrioDrawer', false));
  onClick('btnSavePartnerTrio', savePartnerTrio);
  onClick('btnClearPartnerTrio', clearPartnerTrio);
  tilesFollowDrawer('homeCurioTrioDrawer', ['homeCurioTile', 'homeTrioTile']);
}

registerHomeDrawerLoader(['homeCurioTrioDrawer'], loadV07WorkbenchCurio);
bindWorkbenchCurio();

window.loadV07WorkbenchCurio = loadV07WorkbenchCurio;
