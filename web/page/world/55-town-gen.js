// ---- the town drawers above the map (new town, try-live, world editor: one open at a time),
// the new-town drawer's list, switch and generation, and the page's refresh after a move ----

const TOWN_DRAWERS = ['worldGenDrawer', 'worldTryLiveDrawer', 'worldEditorDrawer'];

const WORLD_TEMPLATE_CN = {
  procedural: '全随机专属小镇', coastal_town: '临海坡道小镇', mountain_town: '山间温泉町',
  residential_town: '近郊住宅街', rural_farming: '田园农庄',
  residential_neighborhood: '日常街区', everyday_town: '日常街区',
};

// Opens one of the town drawers and closes the others; '' closes all three.
function setTownDrawer(id) {
  for (const drawer of TOWN_DRAWERS) setDrawerOpen(drawer, drawer === id);
}

function unloadWorldEditorFrame() {
  const frame = worldEditorFrame(false);
  if (frame) frame.setAttribute('src', 'about:blank');
}

function toggleWorldGenDrawer() {
  if (isFoldOpen('worldGenDrawer')) {
    setDrawerOpen('worldGenDrawer', false);
    return;
  }
  setTownDrawer('worldGenDrawer');
  loadWorldGenList();
}

// ---- the list of towns ----

function worldTemplateName(entry) {
  const preset = memberText(entry, 'preset');
  return memberText(entry, 'preset_cn') || memberText(entry, 'theme_cn') || WORLD_TEMPLATE_CN[preset] || preset || '世界包';
}

function worldGenRowHTML(entry, activeSlug) {
  const slug = memberText(entry, 'slug');
  const name = memberText(entry, 'name') || slug;
  const count = Number(entry.locations != null ? entry.locations : entry.places_count) || 0;
  const region = memberText(entry, 'region');
  const active = entry.active === true || (!!slug && slug === activeSlug);
  const action = active
    ? '<span class="tag accent">当前居住中</span>'
    : '<button class="btn" type="button" data-world-switch="' + esc(slug) + '" data-world-name="' + esc(name) + '">搬去这里</button>';
  return '<div class="clean-row world-gen-row" data-world-slug="' + esc(slug) + '"><div class="world-gen-main"><b>' + esc(name) + '</b>'
    + '<span class="tag">' + esc(worldTemplateName(entry)) + '</span>'
    + '<div class="muted">' + esc('代号：' + slug + ' · 共 ' + count + ' 处场所' + (region ? ' · ' + region : '')) + '</div></div>'
    + action + '</div>';
}

async function loadWorldGenList() {
  let reply;
  try {
    reply = await jget('/api/v07/worldgen');
  } catch (_) {
    return;
  }
  if (!isRecord(reply) || reply.ok !== true) return;
  const towns = listOf(reply.worlds).filter(isRecord);
  const active = memberText(reply, 'active_world');
  setHTML('v07WorldGenList', towns.length ? towns.map((t) => worldGenRowHTML(t, active)).join('') : '<div class="muted">暂无已安装的小镇。</div>');
}

async function switchToWorld(button) {
  const slug = button.getAttribute('data-world-switch');
  const name = button.getAttribute('data-world-name') || slug;
  button.disabled = true;
  button.textContent = '搬家中…';
  unloadWorldEditorFrame();
  let reply = null;
  let failure = '';
  try {
    reply = await jpost('/api/v07/worldgen', { action: 'switch', slug });
  } catch (err) {
    failure = errorMessage(err);
  }
  if (isRecord(reply) && reply.ok === true) {
    showToast('已搬去「' + (memberText(reply, 'name') || name) + '」，正在刷新全镇风貌与房间…', 'ok', 3000);
    await refreshAfterWorldSwitch();
    return;
  }
  showToast('切换失败：' + (failure || fmtBackendReason(memberText(reply, 'reason'), '请稍后重试')));
  if (button.isConnected) {
    button.disabled = false;
    button.textContent = '搬去这里';
  }
}

// ---- generation ----

function chosenWorldTemplate() {
  const select = $('fWorldGenTheme');
  if (select && select.value) return select.value;
  const pill = document.querySelector('#worldGenTplChips [data-tpl].on');
  return pill ? pill.getAttribute('data-tpl') : 'procedural';
}

function setWorldTemplate(tpl) {
  const select = $('fWorldGenTheme');
  if (select) select.value = tpl;
  lightPill($('worldGenTplChips'), 'data-tpl', tpl, true);
}

// The seed to send: the entered number (42 when it is no number or 0), or, left empty, the
// clock's milliseconds modulo 100,000.
function worldGenSeed(text) {
  const raw = trimmedText(text);
  if (!raw) return Date.now() % 100000;
  const n = Math.trunc(Number(raw));
  return Number.isFinite(n) && n !== 0 ? n : 42;
}

async function runWorldGen() {
  const button = $('btnRunWorldGen');
  const nameField = $('fWorldGenName');
  const template = chosenWorldTemplate();
  const name = trimmedText(nameField && nameField.value);
  const slug = trimmedText($('fWorldGenSlug') && $('fWorldGenSlug').value);
  const seed = worldGenSeed($('fWorldGenSeed') && $('fWorldGenSeed').value);
  const switchNow = !!($('chkWorldGenSwitch') && $('chkWorldGenSwitch').checked);
  if (template !== 'procedural' && !name) {
    showToast('请先给新小镇起个名字');
    shake(nameField);
    return;
  }
  if (button) {
    button.disabled = true;
    button.textContent = '正在生成…';
  }
  if (switchNow) unloadWorldEditorFrame();
  try {
    const reply = await jpost('/api/v07/worldgen', { preset: template, theme: template, name, slug, seed, switch_now: switchNow });
    if (isRecord(reply) && reply.ok === true) {
      for (const id of ['fWorldGenName', 'fWorldGenSlug', 'fWorldGenSeed']) if ($(id)) $(id).value = '';
      const shown = memberText(reply, 'name') || name || memberText(reply, 'slug') || '专属小镇';
      const places = Number(reply.locations != null ? reply.locations : reply.places_count);
      const count = (reply.locations != null || reply.places_count != null) && Number.isFinite(places) ? places : 12;
      if (reply.switched === true) {
        showToast('新小镇「' + shown + '」已生成并立即入住（共 ' + count + ' 处场所）', 'ok', 3400);
        await refreshAfterWorldSwitch();
      } else {
        showToast('新小镇「' + shown + '」已生成（共 ' + count + ' 处场所），可点右侧「搬去这里」入住', 'ok', 3200);
        await loadWorldGenList();
      }
    } else {
      showToast('生成失败：' + fmtBackendReason(memberText(reply, 'reason'), '请检查参数'));
    }
  } catch (err) {
    showToast('生成失败：' + errorMessage(err));
  } finally {
    if (button) {
      button.disabled = false;
      button.textContent = '一键生成专属小镇';
    }
  }
}

// ---- after a move to another town ----

async function reopenWorldEditor() {
  try {
    const reply = await jpost('/api/v05/world-editor/open', { open_browser: false });
    const frame = worldEditorFrame(false);
    if (isRecord(reply) && reply.ok && reply.url && frame) frame.setAttribute('src', String(reply.url));
  } catch (err) {
    console.warn('velkin: world editor after a move:', err);
  }
}

async function refreshAfterWorldSwitch() {
  cachedWorldPkg = null;
  pageView.selectedPlaceId = 'home';
  pageView.selectedFloorId = 'home';
  callPage('invalidateV07Cache');
  askFullHomeRefresh();
  const editorWasOpen = worldEditorDrawerOpen();
  unloadWorldEditorFrame();
  const [pkg] = await Promise.all([
    ensureWorldPackage(true),
    awaitPage('loadV05Overview', true),
    awaitPage('loadV07RoomDisplay'),
    loadWorldGenList(),
    awaitPage('loadSnapshot'),
  ]);
  const world = cachedWorldData();
  renderAndBindTownMap(pkg || cachedWorldPkg, world);
  renderSelectedPlaceInspector(pkg || cachedWorldPkg, world);
  renderFloorplanGallery(pkg || cachedWorldPkg, world);
  if (editorWasOpen) await reopenWorldEditor();
  awaitPage('loadV07OutingPlaces', true);
  awaitPage('loadV07V04Living', true);
  awaitPage('loadV07V02Deep', true);
  awaitPage('loadV08LivingTraces', true);
}

function onTownGenClick(e) {
  const target = e.target && e.target.closest ? e.target : e.target && e.target.parentElement;
  if (!target) return;
  if (target.closest('#btnToggleWorldGen')) { toggleWorldGenDrawer(); return; }
  const chip = target.closest('#worldGenTplChips [data-tpl]');
  if (chip) { setWorldTemplate(chip.getAttribute('data-tpl')); return; }
  const move = target.closest('#v07WorldGenList [data-world-switch]');
  if (move && !move.disabled) { switchToWorld(move); return; }
  const run = target.closest('#btnRunWorldGen');
  if (run && !run.disabled) runWorldGen();
}

function bindTownGen() {
  document.addEventListener('click', onTownGenClick);
  const select = $('fWorldGenTheme');
  if (select) select.addEventListener('change', () => setWorldTemplate(select.value));
}

bindTownGen();

window.setTownDrawer = setTownDrawer;
