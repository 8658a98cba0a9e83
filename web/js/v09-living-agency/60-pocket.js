// The short summary in the pocket phone's memo tab, and the way from it back to the strip.

function pocketRows(snap) {
  const name = companionName();
  const agency = snap.agencyData;
  const world = snap.worldData;
  const choices = objects(agency.blind_choices);
  const sealed = choices.filter((c) => choiceStatus(c) === 'OPEN_SUBJECT_COMMITTED').length;
  const open = choices.filter((c) => choiceStatus(c) !== 'RESOLVED').length;
  const stances = objects(agency.growth_stances).length;
  const inStock = objects(recordOf(world.dynamic_catalog).items).filter((item) => {
    const remaining = firstCount(item, 'remaining_count', 'remaining_stock', 'stock');
    return remaining == null || remaining > 0;
  }).length;
  const openCommitments = Array.isArray(world.active_commitments) ? objects(world.active_commitments).length
    : objects(world.commitments).filter(isOpenCommitment).length;
  const objectList = objects(agency.repurposed_objects);
  const holding = objectList.filter((o) => isDrinkware(o) && storedItems(o).length).length;
  return [
    ['盲选与真立场', (sealed > 0 ? name + ' 有 ' + sealed + ' 项已暗中封存待你揭晓' : '进行中盲选 ' + open + ' 项') + ' · 公开主见 ' + stances + ' 条'],
    ['街角上新与约定', '在售 ' + inStock + ' 件 · 未完约定 ' + openCommitments + ' 项 · 门牌告示 ' + activeNotices(world).length + ' 条'],
    ['旧物与分类小架', '旧物新用 ' + objectList.length + ' 件' + (holding ? '（' + holding + ' 件杯具装着小物）' : '')
      + ' · 自创分类 ' + objects(agency.custom_categories).length + ' 个'],
  ];
}

function renderPocketMemoSummary(host) {
  if (!(host instanceof Element)) return;
  if (!state.fetchedAt && !state.inFlight) refresh({ silent: true });
  const snap = snapshot();
  let body;
  if (!snap.hasData) body = line('正在同步 ' + companionName() + ' 的立场留痕、街角上新与自用小架...', 'v09-sub');
  else if (!snap.agencyOk && !snap.worldOk) body = line('生活后台暂未连接，启动后自动同步独立立场与街角动态。', 'v09-sub');
  else body = pocketRows(snap).map(([title, text]) => '<div class="v09-pocket-row"><b>' + esc(title) + '</b><span>' + esc(text) + '</span></div>').join('');
  host.innerHTML = '<div class="v09-pocket"><div class="v09-pocket-head"><h4>真立场盲选 · 街角动态 · 自用小架</h4>'
    + '<button type="button" class="v09-btn" data-la-pocket="expand">去主屏展开</button></div>' + body + '</div>';
  const button = host.querySelector('[data-la-pocket="expand"]');
  if (button) button.addEventListener('click', () => scrollToStrip());
}

function closePocketPhone() {
  const modal = $('v05PocketPhoneModal');
  const close = $('btnV05ClosePhone');
  if (modal && modal.classList.contains('open') && close) close.click();
}

function scrollToStrip(cardId) {
  closePocketPhone();
  if (!homePageShown() && typeof navGo === 'function') navGo('her', 'nav');
  if (state.collapsed) {
    state.collapsed = false;
    renderStrip();
  }
  const target = (cardId && $(String(cardId))) || $(STRIP_ID);
  if (target) target.scrollIntoView({ behavior: 'smooth', block: 'start' });
}
