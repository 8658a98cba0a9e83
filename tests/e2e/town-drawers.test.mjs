// The drawers above the town map in a real browser against the desktop on a laid-out stand-in
// backend: the new-town drawer (list, generation, switching and the page's refresh after a
// move), the try-live drawer against faked documents and then against the stand-in day service's
// bench, and the town vocabulary. The town list and generation, and the try-live route outside
// the stand-in flow, are answered in the browser (fakeJson / page.route).
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { dayServiceReady, errorText, fakeJson, liveJson, openPageQuickStart, until, useBrowserAndDesktop, waitToast } from './harness.mjs';

const env = useBrowserAndDesktop({ backend: true });

const isGet = (request) => request.method() === 'GET';

function townList(active) {
  return {
    ok: true, active_world: active,
    worlds: [
      { slug: 'wuting', name: '雾汀', preset: 'coastal_town', preset_cn: '海滨小镇', locations: 6, region: '海边', active: active === 'wuting' },
      { slug: 'tide', name: '潮汐坡', preset: 'procedural', locations: 9, active: active === 'tide' },
    ],
  };
}

async function openMap(setup) {
  const opened = await openPageQuickStart(env.browser, env.desktop, { setup });
  await opened.page.click('#nav > .nav-btn[data-nav="world:map"]');
  await opened.page.waitForFunction(() => VelkinKit.pageView.curPage === 'world' && VelkinKit.pageView.curWorldSec === 'map');
  return opened;
}

test('the stand-in town\'s map, floorplans and the empty state with its retry', async () => {
  let fail = true;
  const { page, errors, close } = await openMap(async (p) => {
    await p.route((url) => url.pathname === '/api/v05/world-package', (route) =>
      (fail ? route.fulfill({ status: 500, contentType: 'application/json', body: '{"ok":false}' }) : route.fallback()));
  });
  try {
    await page.waitForSelector('#btnRetryTownMap');
    assert.match(await page.textContent('#worldSvgWrap'), /当前街区地图包暂未载入或未找到世界地图文件。/);
    fail = false;
    // the desktop lays out the stand-in town while its backend starts: retry until it is there
    await until('the stand-in town on the map', async () => {
      if (await page.locator('#worldSvgWrap .map-node[data-place-id="cafe"]').count()) return true;
      // the world page redraws the map while its overview warms up, so the button is pressed
      // where it stands rather than waited on
      await page.evaluate(() => { const retry = document.getElementById('btnRetryTownMap'); if (retry && !retry.disabled) retry.click(); });
      return false;
    }, 60000);
    assert.match(await page.textContent('#mapModeTabs'), /街区总图 \(\d+处\)/);
    assert.match(await page.textContent('#mapModeTabs'), /建筑平面图 \(\d+栋\)/);
    await page.click('#worldSvgWrap .map-node[data-place-id="cafe"] .map-dot');
    await page.waitForFunction(() => VelkinKit.pageView.selectedPlaceId === 'cafe');
    assert.equal(await page.locator('#selPlaceBody .insp-floor svg').count(), 1, 'the café\'s floorplan in the inspector');
    await page.click('#mapModeTabs [data-map-mode="indoor"]');
    await page.waitForSelector('#floorTabs [data-floor-id="home"]');
    await page.click('#floorTabs [data-floor-id="home"]');
    assert.equal(await page.locator('#floorGallery .fp-room').count(), 3, 'the home\'s floorplan with its room zones');

    // walks, posted to the stand-in world as they are: the map is drawn from the laid-out files, a
    // walk goes to the day service, which may still be starting on a busy machine
    await dayServiceReady(env.desktop);
    const moves = [];
    await page.route((url) => url.pathname === '/api/v05/world/action', (route) => {
      moves.push(JSON.parse(route.request().postData()).params.destination_location_id);
      return route.fallback();
    });
    await page.click('#floorGallery .fp-room[data-home-room="kitchen"] .fp-room-hit');
    await waitToast(page, '已迈向「厨房」');
    assert.deepEqual(moves, ['home/living', 'home/kitchen'], 'from the bedroom through the living room');
    assert.ok(await page.evaluate(() => doWorldAction('MOVE', { destination_location_id: 'cafe', multi_hop: true }, '咖啡馆')));
    await waitToast(page, '已迈向「咖啡馆」');
    assert.equal(errors.length, 0, errorText(errors));
  } finally {
    await close();
  }
});

test('new town: the seed, the name a template needs, and generation without a move', async () => {
  const { page, errors, close } = await openMap();
  try {
    const gen = await liveJson(page, '/api/v07/worldgen', (r) => (isGet(r) ? [200, townList('wuting')]
      : [200, { ok: true, name: '新镇', slug: 'new_town', locations: 7, switched: false, switch_warning: '切换失败' }]));
    await page.click('#btnToggleWorldGen');
    await page.waitForSelector('#v07WorldGenList [data-world-slug="wuting"] .tag.accent');
    assert.match(await page.textContent('#v07WorldGenList [data-world-slug="wuting"]'), /当前居住中/);
    assert.match(await page.textContent('#v07WorldGenList'), /代号：wuting · 共 6 处场所 · 海边/);

    await page.selectOption('#fWorldGenTheme', 'coastal_town');
    assert.equal(await page.getAttribute('#worldGenTplChips [data-tpl="coastal_town"]', 'class'), 'pill on', 'the pills follow the select');
    // the shake lasts a moment only: its start is recorded, not looked for afterwards
    await page.evaluate(() => {
      const field = document.getElementById('fWorldGenName');
      new MutationObserver(() => { if (field.classList.contains('shake')) window.__nameShaken = true; })
        .observe(field, { attributes: true, attributeFilter: ['class'] });
    });
    await page.click('#btnRunWorldGen');
    await waitToast(page, '请先给新小镇起个名字');
    assert.equal(await page.evaluate(() => window.__nameShaken), true, 'the name field shakes');
    assert.equal(gen.bodies.length, 0, 'nothing is sent without a name');

    await page.fill('#fWorldGenName', '新镇');
    await page.fill('#fWorldGenSeed', 'abc');
    const listsBefore = gen.methods.filter((m) => m === 'GET').length;
    await page.click('#btnRunWorldGen');
    await waitToast(page, '新小镇「新镇」已生成（共 7 处场所），可点右侧「搬去这里」入住');
    assert.deepEqual(gen.bodies[0], { preset: 'coastal_town', theme: 'coastal_town', name: '新镇', slug: '', seed: 42, switch_now: true });
    await until('the list reloads', () => gen.methods.filter((m) => m === 'GET').length > listsBefore);
    assert.equal(await page.inputValue('#fWorldGenName'), '', 'the inputs are cleared');
    assert.equal(errors.length, 0, errorText(errors));
  } finally {
    await close();
  }
});

test('new town: generation with the move refreshes the page, and a refused switch keeps the button', async () => {
  const { page, errors, close } = await openMap();
  try {
    let active = 'wuting';
    const gen = await liveJson(page, '/api/v07/worldgen', (r) => {
      if (isGet(r)) return [200, townList(active)];
      const body = JSON.parse(r.postData());
      if (body.action === 'switch') return [200, { ok: false, reason: '找不到小镇世界包：wuting' }];
      active = 'tide';
      return [200, { ok: true, name: '潮汐坡', slug: 'tide', locations: 9, switched: true }];
    });
    const bundles = await liveJson(page, '/api/v05/world-package', () => [200, { ok: true, topology: { locations: [{ location_id: 'home', name: '家' }] } }]);
    await page.evaluate(() => {
      VelkinKit.pageView.selectedPlaceId = 'cafe';
      VelkinKit.pageView.selectedFloorId = 'cafe';
      // Notes the ask for a full refresh of the home page.
      const ask = window.askFullHomeRefresh;
      window.askFullHomeRefresh = () => {
        window.__fullHomeRefreshAsked = true;
        ask();
      };
    });
    // The editor's frame is made when the editor first opens, and a move unloads it.
    assert.equal(await page.$('#worldEditorFrame'), null);
    await fakeJson(page, '/api/v05/world-editor/open', { ok: true, url: 'about:blank#editor' });
    await page.click('#btnOpenWorldEditor');
    await waitToast(page, '已在软件内展开世界编辑器');
    assert.equal(await page.getAttribute('#worldEditorDrawer > #worldEditorFrame', 'src'), 'about:blank#editor');
    await page.click('#btnToggleWorldGen');
    await page.waitForSelector('#v07WorldGenList [data-world-switch="tide"]');
    await page.fill('#fWorldGenName', '潮汐坡');
    await page.click('#btnRunWorldGen');
    await waitToast(page, '新小镇「潮汐坡」已生成并立即入住（共 9 处场所）');
    await page.waitForSelector('#v07WorldGenList [data-world-slug="tide"] .tag.accent');
    assert.equal(typeof gen.bodies[0].seed, 'number');
    assert.equal(gen.bodies[0].switch_now, true);
    assert.deepEqual(await page.evaluate(() => [VelkinKit.pageView.selectedPlaceId, VelkinKit.pageView.selectedFloorId, window.__fullHomeRefreshAsked]), ['home', 'home', true]);
    assert.ok(bundles.count >= 1, 'the bundle reloads');
    assert.equal(await page.getAttribute('#worldEditorFrame', 'src'), 'about:blank');

    await page.click('#v07WorldGenList [data-world-switch="wuting"]');
    await waitToast(page, '切换失败：找不到小镇世界包：wuting');
    await page.waitForSelector('#v07WorldGenList [data-world-switch="wuting"]:not([disabled])');
    assert.equal(await page.textContent('#v07WorldGenList [data-world-switch="wuting"]'), '搬去这里');
    assert.equal(errors.length, 0, errorText(errors));
  } finally {
    await close();
  }
});

test('try-live: offline, the drawers, the empty prose and what is sent', async () => {
  const { page, errors, close } = await openMap();
  try {
    const bench = await liveJson(page, '/api/v07/v04-builder-trylive', (r) => (isGet(r)
      ? [200, { ok: true, supported: false, builder: null, reason_code: 'V04_BUILDER_TRYLIVE_UNAVAILABLE' }]
      : [200, { ok: true, builder: { sandbox_isolated: true } }]));
    await page.click('#btnToggleWorldGen');
    await page.click('#btnToggleTryLive');
    await page.waitForFunction(() => document.getElementById('tryLiveSummaryLine').textContent.includes('日常后台未连接或尚未启用 0.4 试住与体检沙盒模块'));
    assert.deepEqual(await page.evaluate(() => ['worldGenDrawer', 'worldTryLiveDrawer', 'worldEditorDrawer'].map(VelkinKit.isFoldOpen)), [false, true, false]);
    assert.equal(await page.locator('#worldTryLiveDrawer .tl-hint').count(), 5, 'the five hints');

    for (const box of await page.locator('[data-trylive-inj]').all()) await box.uncheck();
    await page.click('#btnRunTryLiveHour');
    await waitToast(page, '已完成一小时隔离试住推演（零真实记忆污染）');
    assert.deepEqual(bench.bodies.pop(), { op: 'run_trylive_hour', preset_id: 'go_out_and_return' }, 'no injections when nothing is ticked');
    await page.check('[data-trylive-inj="seat_taken"]');
    await page.check('[data-trylive-inj="rain"]');
    const trials = bench.bodies.length;
    await page.click('#btnRunTryLiveHour');
    await until('the second trial hour', () => bench.bodies.length > trials);

    await page.fill('#tryLiveProseInput', '   ');
    const posts = bench.bodies.length;
    await page.click('#btnCheckProseGaps');
    await waitToast(page, '请先输入一句场景描写');
    assert.equal(bench.bodies.length, posts, 'an empty prose sends nothing');

    await page.check('#chkTryLiveBlockBridge');
    await page.selectOption('#tryLiveAuditRoute', 'home_to_bookstore');
    await page.click('#btnRunRouteAudit');
    await waitToast(page, '已完成路线连通与封路折返体检');
    assert.deepEqual(bench.bodies.at(-1), { op: 'audit_routes_or_rehearse', route_id: 'home_to_bookstore', blocked_edges: ['old_bridge'] });
    assert.deepEqual(bench.bodies.at(-2), { op: 'run_trylive_hour', preset_id: 'go_out_and_return', injections: ['rain', 'seat_taken'] }, 'the ticked ones in page order');
    assert.equal(errors.length, 0, errorText(errors));
  } finally {
    await close();
  }
});

test('try-live: a refused audit reloads first; trial rows and the preview guard', async () => {
  const steps = Array.from({ length: 12 }, (_, i) => ({ minute: i * 5, summary: 'step ' + i, place_id: 'yard', subject_observation: 'step ' + i }));
  const diffs = Array.from({ length: 6 }, (_, i) => ({ builder_truth: 'truth ' + i, subject_view: 'view ' + i }));
  const builder = {
    sandbox_isolated: false,
    last_trylive_run: { preset_id: 'yard_rain_rescue', timeline: steps, perspective_diffs: diffs, final_sandbox_state: { undiscovered_truth_kept_hidden: ['a'] } },
    last_modification_preview: { mod_kind: 'move_bench', target_id: 'park_bench', from_place_id: 'park', to_place_id: 'yard', allow_apply: false, blocking_reasons: ['<b>x</b>'] },
    last_route_audit: { isolated_places: ['old_bridge'], one_way_traps: [], missing_key_doors: [] },
  };
  const order = [];
  const { page, errors, close } = await openMap();
  try {
    await liveJson(page, '/api/v07/v04-builder-trylive', (r) => {
      order.push(r.method());
      return isGet(r) ? [200, { ok: true, supported: true, builder }] : [200, { ok: false, reason: 'V04_BUILDER_TRYLIVE_REJECTED' }];
    });
    await page.click('#btnToggleTryLive');
    await page.waitForSelector('#tryLiveHourResult .tl-step');
    assert.equal(await page.locator('#tryLiveHourResult .tl-step').count(), 8, '12 steps show 8');
    assert.equal(await page.locator('#tryLiveHourResult .tag', { hasText: '明暗视角差' }).count(), 4, 'at most 4 view differences');
    assert.equal(await page.locator('#tryLiveHourResult .tag', { hasText: '未剧透暗处路况' }).count(), 0);
    assert.match(await page.textContent('#tryLiveHourResult'), /试住剧本：院子落雨抢收晾晒/);
    assert.match(await page.textContent('#tryLiveHourResult'), /\+5m · 露天院子/);
    assert.match(await page.textContent('#tryLiveModPreviewResult'), /完整性保护拦截/);
    assert.match(await page.textContent('#tryLiveModPreviewResult'), /挪动长椅位置 · 街心木长椅【街心绿地 → 露天院子】/);
    assert.match(await page.textContent('#tryLiveModPreviewResult'), /<b>x<\/b>/);
    assert.equal(await page.textContent('#tryLiveSandboxBadge'), '体检视图');

    order.length = 0;
    await page.click('#btnRunRouteAudit');
    await waitToast(page, '路线体检未完成');
    assert.deepEqual(order, ['POST', 'GET'], 'the drawer reloads before the toast');
    assert.equal(errors.length, 0, errorText(errors));
  } finally {
    await close();
  }
});

test('try-live: the benches against the stand-in day service', async () => {
  const { page, errors, close } = await openMap();
  try {
    // the desktop starts the day service with the gateway: reload the drawer until it is there
    await page.click('#btnToggleTryLive');
    await until('the stand-in bench', async () => {
      await page.evaluate(() => loadTryLiveDrawer());
      return !(await page.textContent('#tryLiveSummaryLine')).includes('尚未启用');
    }, 60000);
    assert.equal(await page.textContent('#tryLiveSandboxBadge'), '沙盒隔离 · 零记忆污染');

    await page.click('#btnRunTryLiveHour');
    await waitToast(page, '已完成一小时隔离试住推演（零真实记忆污染）');
    assert.equal(await page.locator('#tryLiveHourResult .tl-step').count(), 8, 'ten steps show eight');
    assert.equal(await page.locator('#tryLiveHourResult .tag.ok', { hasText: '零记忆污染已核验' }).count(), 1);
    assert.equal(await page.locator('#tryLiveHourResult .tag', { hasText: '明暗视角差' }).count(), 2);
    assert.doesNotMatch(await page.textContent('#tryLiveHourResult'), /心里默念/, 'the private step stays private');

    await page.check('#chkTryLiveBlockBridge');
    const benches = [
      ['#btnPreviewDeletePlace', '已生成删除旧书店完整性保护预览', '#tryLiveModPreviewResult', /完整性保护拦截/],
      ['#btnPreviewMoveBench', '已生成搬移长椅影响预览', '#tryLiveModPreviewResult', /可安全迁移\/应用/],
      ['#btnPreviewBlockRoute', '已生成封锁老桥影响预览', '#tryLiveModPreviewResult', /老石桥/],
      ['#btnCheckProseGaps', '已完成场景描写交互缺口检查', '#tryLiveProseGapsResult', /借阅卡缺少实体挂点/],
      ['#btnRunRouteAudit', '已完成路线连通与封路折返体检', '#tryLiveRouteAuditResult', /孤岛地点（旧井台）.*孤岛 1 · 单向死路 0 · 缺钥匙门 0.*旧井台.*封路排练/],
      ['#btnInspectWhyChanged', '已生成建设者真相与角色有限视角对照', '#tryLiveWhyChangedResult', /建设者全知真相棉麻布巾/],
    ];
    for (const [button, toast, section, shows] of benches) {
      await page.click(button);
      await waitToast(page, toast);
      assert.match(await page.textContent(section), shows, button);
      assert.doesNotMatch(await page.textContent(section), /[a-z]+_[a-z_]+/, button + ': the ids read as words');
    }
    assert.equal(errors.length, 0, errorText(errors));
  } finally {
    await close();
  }
});

test('the town vocabulary', async () => {
  const { page, errors, close } = await openPageQuickStart(env.browser, env.desktop);
  try {
    const rows = await page.evaluate(() => [
      v04PlaceName('Bookstore'), v04PlaceName('back_lane_7'), v04PlaceName('back_lane_7', '别处'), v04PlaceName('河边的小屋'), v04PlaceName(''),
      JSON.stringify(VelkinKit.v04AsArray({ items: [1, 2] })), JSON.stringify(VelkinKit.v04AsArray({ other: [1] })), JSON.stringify(VelkinKit.v04AsArray('rain')),
      v04BilingualId('yard'), v04BilingualId('back_lane_7'),
      v04RouteName('home_to_porch'), v04RouteName('yard'), v04RouteName('x_y'),
      v04EntityNameCn('move_bench'), v04EntityNameCn('zz_q'),
      v04BilingualText('晾在yard_line上，路过「old_bridge」和(yard)'),
      v04PrettifyTextCn('TA去borrow_item了，布巾(damp)放在「porch」'),
      fmtV04HaltReason('Heavy_Rain'), fmtV04HaltReason('mud_slide'),
      fmtV04ShortDueTime('到期 2026-03-02T14:30 之前'), fmtV04ShortDueTime('随时'),
      v04Label('project_medium', 'SOUND_CARD'), v04Label('project_medium', 'unknown'),
    ]);
    assert.deepEqual(rows, [
      '旧书店', '街区地点', '别处', '河边的小屋', '',
      '[1,2]', '[]', '[]',
      '露天院子', '世界要素',
      '屋门至前廊', '露天院子', '街角小路',
      '挪动长椅位置', '世界要素',
      '晾在露天院子晾绳上，路过「老石桥」和（露天院子）',
      'TA去借取物品了，布巾（微潮）放在「有檐门廊」',
      '途中雨势转急，先往有檐处避雨折返', '前方路况受阻，已温和改道或折返',
      '03-02 14:30', '随时',
      '文字声音卡', '手边小项目',
    ]);
    assert.equal(errors.length, 0, errorText(errors));
  } finally {
    await close();
  }
});
