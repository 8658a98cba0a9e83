// ---- world page controls: pose chips, map mode, shop tabs and the world editor drawer ----
// Markup contract: chips in #homePoseChips carry data-pose; tabs in #mapModeTabs carry
// data-map-mode ("town" or "indoor"); tabs in #shopTabs carry data-shop-tab ("online" or "store").

function slidePaneIn(el, dx, ms) {
  if (!el || calmMotion()) return;
  tryCall('animatePaneSwitch', animatePaneSwitch, el, dx, 0, ms);
}

// Lights the pill of mode next in a bar and shows its pane (panes: mode -> element id, in the
// bar's order); when the mode changed, the pane slides in by px from the side of its pill.
function switchModePane(bar, attribute, panes, previous, next, px, ms) {
  const modes = Object.keys(panes);
  lightPill(bar, attribute, next, next !== previous);
  for (const mode of modes) {
    const pane = $(panes[mode]);
    if (pane) pane.classList.toggle('on', mode === next);
  }
  if (next !== previous) slidePaneIn($(panes[next]), modes.indexOf(next) > modes.indexOf(previous) ? px : -px, ms);
}

async function choosePose(chip) {
  const bar = $('homePoseChips');
  const pose = chip.dataset.pose;
  const previous = bar.querySelector('[data-pose].on');
  const previousPose = previous ? previous.dataset.pose : '';
  if (pose === previousPose) return;
  lightPill(bar, 'data-pose', pose, true);
  const ok = await awaitPage('doWorldAction', 'POSE', { pose }, POSE_CN[pose] || pose);
  if (!ok && previousPose) lightPill(bar, 'data-pose', previousPose, true);
}

function setMapMode(mode) {
  const next = mode === 'indoor' ? 'indoor' : 'town';
  const changed = next !== pageView.curMapMode;
  pageView.curMapMode = next;
  lightPill($('mapModeTabs'), 'data-map-mode', next, changed);
  const mapPane = $('worldMapPane');
  const floorPane = $('worldFloorPane');
  setHidden(mapPane, next !== 'town');
  setHidden(floorPane, next !== 'indoor');
  if (next === 'indoor') callPage('renderFloorplanGallery', cachedPackage(), cachedWorldData());
  if (changed) slidePaneIn(next === 'indoor' ? floorPane : mapPane, next === 'indoor' ? 10 : -10, 200);
}

function currentPlaceId(worldData) {
  const location = worldData && worldData.location;
  if (!location || typeof location !== 'object') return typeof location === 'string' ? location.trim() : '';
  return trimmedText(location.place_id) || trimmedText(location.location_id);
}

function setShopTab(tab) {
  const next = tab === 'store' ? 'store' : 'online';
  const changed = next !== pageView.curShopTab;
  pageView.curShopTab = next;
  lightPill($('shopTabs'), 'data-shop-tab', next, changed);
  const overview = cachedOverview();
  if (overview) {
    const world = cachedWorldData();
    const places = world.destinations && Array.isArray(world.destinations.places) ? world.destinations.places : [];
    callPage('renderShopSection', overview.shop && overview.shop.data, overview.store && overview.store.data,
      currentPlaceId(world), places);
  }
  if (changed) slidePaneIn($('shopList'), next === 'store' ? 10 : -10, 195);
}

function worldEditorDrawerOpen() {
  const drawer = $('worldEditorDrawer');
  return !!(drawer && drawer.classList.contains('open'));
}

// The editor's frame, made inside its drawer when it is first asked for (make): a frame in the
// markup has the browser style and lay out the whole page, half-parsed, before it can go on.
function worldEditorFrame(make) {
  let frame = $('worldEditorFrame');
  const drawer = $('worldEditorDrawer');
  if (!frame && make && drawer) {
    frame = document.createElement('iframe');
    frame.id = 'worldEditorFrame';
    frame.className = 'world-editor-frame';
    frame.title = '世界编辑器';
    drawer.appendChild(frame);
  }
  return frame;
}

function setDrawerOpen(id, open) {
  const drawer = $(id);
  if (drawer) drawer.classList.toggle('open', open);
}

async function openWorldEditor() {
  if (worldEditorDrawerOpen()) {
    setDrawerOpen('worldEditorDrawer', false);
    return;
  }
  const button = $('btnOpenWorldEditor');
  if (button) {
    button.disabled = true;
    button.textContent = '启动中…';
  }
  try {
    const reply = await jpost('/api/v05/world-editor/open', { open_browser: false });
    if (reply && reply.ok && reply.url) {
      setDrawerOpen('worldGenDrawer', false);
      setDrawerOpen('worldTryLiveDrawer', false);
      // the badge says ready once the editor's page has loaded in the frame
      setText('worldEditorUrlBadge', '正在载入编辑器画布…');
      loadFrameThen(worldEditorFrame(true), reply.url, () => setText('worldEditorUrlBadge', '软件内嵌画布 · 已就绪'));
      setDrawerOpen('worldEditorDrawer', true);
      showToast('已在软件内展开世界编辑器', 'ok');
    } else {
      showToast((reply && reply.reason) || '启动世界编辑器失败');
    }
  } catch (err) {
    showToast('启动失败：' + errorMessage(err));
  } finally {
    if (button) {
      button.disabled = false;
      button.textContent = '编辑器';
    }
  }
}

function closeWorldEditor() {
  setDrawerOpen('worldEditorDrawer', false);
  awaitPage('loadV08LivingTraces');
}

function onWorldControlClick(e) {
  const target = e.target.closest ? e.target : e.target.parentElement;
  if (!target) return;
  const chip = target.closest('#homePoseChips [data-pose]');
  if (chip) { choosePose(chip); return; }
  const mapTab = target.closest('#mapModeTabs [data-map-mode]');
  if (mapTab) { setMapMode(mapTab.dataset.mapMode); return; }
  const shopTab = target.closest('#shopTabs [data-shop-tab]');
  if (shopTab) { setShopTab(shopTab.dataset.shopTab); return; }
  if (target.closest('#btnOpenWorldEditor')) { openWorldEditor(); return; }
  if (target.closest('#btnCloseWorldEditor')) closeWorldEditor();
}

document.addEventListener('click', onWorldControlClick);

window.switchModePane = switchModePane;
window.setDrawerOpen = setDrawerOpen;
window.worldEditorDrawerOpen = worldEditorDrawerOpen;
window.worldEditorFrame = worldEditorFrame;
