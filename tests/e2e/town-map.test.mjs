// The town's page side in a real browser against the desktop on a laid-out stand-in backend with
// the stand-in world: the world package's cache and back-off, buildings and floorplans, the
// street map and its labels, walks between places and home rooms, residents' presence, the
// new-town drawer, the try-live drawer and the town vocabulary. Routes that have not landed in
// the desktop yet (towns, switching, generation, try-live) and odd bundles are answered in the
// browser (fakeJson / page.route); time runs on page.clock where it matters.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { contrastRatio, errorText, fakeJson, liveJson, openPageQuickStart, pauseClockAhead, until, useBrowserAndDesktop, waitToast } from './harness.mjs';

const env = useBrowserAndDesktop({ backend: true });

// A small town: home, a café without floorplan, a promenade, a hill, a bookstore whose
// floorplan is filed under its name, a bakery, a station.
const TOWN = {
  ok: true,
  world: { name: '测试镇', theme: 'coastal_town' },
  topology: {
    locations: [
      { location_id: 'home', name: '临海的住居', kind: 'home', map: { x: 300, y: 300 } },
      { location_id: 'cafe', name: '港口咖啡', kind: 'cafe', map: { x: 500, y: 300 } },
      { location_id: 'harbor_promenade', name: '海边步道', kind: 'walk', map: { x: 700, y: 420 } },
      { location_id: 'lookout', name: '望海坡', kind: 'hill', map: { x: 800, y: 150 } },
      { location_id: 'books', name: '旧书店', kind: 'bookstore', map: { x: 400, y: 180 } },
      { location_id: 'bakery', name: '烘焙坊', kind: 'bakery', map: { x: 600, y: 180 } },
      { location_id: 'station', name: '小站', kind: 'station', map: { x: 200, y: 500 } },
    ],
    edges: [{ from: 'home', to: 'cafe', walk_seconds: 90 }, { from: 'cafe', to: 'bakery', walk_seconds: 30 }],
  },
  floorplans: { 旧书店: '<svg class="pkg-fp" viewBox="0 0 100 100"><rect fill="#fbfbf7" x="0" y="0" width="100" height="100"/><g><text fill="#555">书架</text></g></svg>' },
  objects: [], npcs: [], rules: { locations: {} }, content: { entries: {} },
};

function openTown(setup) {
  return openPageQuickStart(env.browser, env.desktop, { setup });
}

test('the bundle backs off 10, 20, 40, 80 and 120 s after failed loads; a forced load asks at once', async () => {
  const { page, errors, close } = await openTown(async (p) => {
    await p.clock.install({ time: new Date('2026-03-02T10:00:00+09:00') });
  });
  try {
    // The page's clock stands still between the steps: real time spent on a loaded machine must
    // not open a wait early.
    await pauseClockAhead(page, 1000);
    const loads = await liveJson(page, '/api/v05/world-package', () => [500, { ok: false }]);
    const ask = () => page.evaluate(() => ensureWorldPackage(false).then(() => null));
    await ask();
    assert.equal(loads.count, 1);
    for (const [i, wait] of [10, 20, 40, 80, 120, 120].entries()) {
      await page.clock.runFor(wait * 1000 - 500);
      await ask();
      assert.equal(loads.count, i + 1, 'no request before ' + wait + ' s');
      await page.clock.runFor(500);
      await ask();
      assert.equal(loads.count, i + 2, 'a request after ' + wait + ' s');
    }
    await page.evaluate(() => ensureWorldPackage(true));
    assert.equal(loads.count, 8, 'a forced load asks at once');
    assert.equal(await page.evaluate(() => VelkinKit.cachedPackage()), null, 'nothing good was ever loaded');
    assert.equal(errors.length, 0, errorText(errors));
  } finally {
    await close();
  }
});

test('buildings and floorplans', async () => {
  const { page, errors, close } = await openTown();
  try {
    const cases = await page.evaluate((town) => {
      const loc = (id) => townLocation(town, id);
      const homeLike = JSON.parse(JSON.stringify(town));
      homeLike.floorplans.station = '<svg viewBox="0 0 100 100"><rect fill="#fbfbf7" x="0" y="0" width="100" height="100"/><g><text>床头灯</text></g></svg>';
      return {
        cafe: floorplanFor(town, loc('cafe')),
        promenade: floorplanFor(town, loc('harbor_promenade')),
        hill: floorplanFor(town, loc('lookout')),
        byName: floorplanFor(town, loc('books')),
        homeZones: (decoratedFloorplan(homeLike, townLocation(homeLike, 'station'), {}).match(/data-home-room=/g) || []).length,
        buildings: townIndoorBuildings(town).map(townLocationId),
      };
    }, TOWN);
    assert.match(cases.cafe, /手冲吧台/, 'a café without a floorplan gets the café labels');
    assert.match(cases.cafe, /入口门厅/);
    assert.equal(cases.promenade, '', 'an id ending in _promenade has no interior');
    assert.equal(cases.hill, '', 'a hill has no interior');
    assert.match(cases.byName, /pkg-fp/, 'the floorplan filed under the name is found');
    assert.equal(cases.homeZones, 3, '"床头灯" brings the home room zones');
    assert.deepEqual(cases.buildings, ['home', 'cafe', 'books', 'bakery', 'station']);

    // a place without an interior shows the outdoor vignette in the inspector
    await page.evaluate((town) => {
      VelkinKit.pageView.selectedPlaceId = 'harbor_promenade';
      renderSelectedPlaceInspector(town, { location: { place_id: 'home' } });
    }, TOWN);
    assert.equal(await page.locator('#selPlaceBody .outdoor-svg').count(), 1);
    assert.equal(await page.locator('#selPlaceBody .indoor-svg').count(), 0);
    assert.equal(errors.length, 0, errorText(errors));
  } finally {
    await close();
  }
});

test('names and ids with markup and quotes show as text and still select', async () => {
  const hostileId = 'x"><img src=x id=pwned>';
  const hostileName = '<b id="bold">夜"店\'</b>';
  const town = JSON.parse(JSON.stringify(TOWN));
  town.topology.locations.push({ location_id: hostileId, name: hostileName, kind: '<i>shop</i>', map: { x: 900, y: 500 } });
  town.objects.push({ location_id: hostileId, name: '<img src=y id=pwned2>' });
  town.npcs.push({ display_name: '<img id=pwned3>', home_base_area: hostileId });
  const { page, errors, close } = await openTown((p) => fakeJson(p, '/api/v05/world-package', town));
  try {
    await page.click('#nav > .nav-btn[data-nav="world:map"]');
    const node = page.locator('#worldSvgWrap .map-node').filter({ has: page.locator('title', { hasText: hostileName }) });
    await node.locator('.map-dot').click();
    assert.equal(await page.textContent('#selPlaceName'), hostileName);
    assert.equal(await page.evaluate(() => VelkinKit.pageView.selectedPlaceId), hostileId);
    assert.equal(await page.locator('#pwned, #pwned2, #pwned3, #bold').count(), 0, 'no markup from the bundle');
    // an object's name that is only markup loses it (the object reads as its kind); a neighbour's name shows as text
    const body = await page.textContent('#selPlaceBody');
    assert.doesNotMatch(body, /pwned2/);
    assert.match(body, /<img id=pwned3>/);
    assert.equal(errors.length, 0, errorText(errors));
  } finally {
    await close();
  }
});

test('the map: the current ring, the selected outline, a label with no room, the mini map', async () => {
  const { page, errors, close } = await openTown();
  try {
    const result = await page.evaluate((town) => {
      const t = JSON.parse(JSON.stringify(town));
      t.topology.locations.push({ location_id: 'far', name: '长'.repeat(90), map: { x: 500, y: 600 } });
      VelkinKit.pageView.selectedPlaceId = 'bakery';
      const world = { location: { place_id: 'cafe' }, destinations: { places: [{ location_id: 'bakery', route: ['bakery'], walk_seconds: 30 }] } };
      const box = document.createElement('div');
      box.innerHTML = townMapSvg(t, world, { mini: false });
      const nodeOf = (id) => box.querySelector('.map-node[data-place-id="' + CSS.escape(id) + '"]');
      const far = nodeOf('far');
      const mini = (place) => {
        const m = document.createElement('div');
        m.innerHTML = townMapSvg(t, { location: { place_id: place } }, { mini: true });
        return !!m.querySelector('.map-node[data-place-id="bakery"] .map-label');
      };
      return {
        ring: !!nodeOf('cafe').querySelector('.map-pulse'),
        ringElsewhere: box.querySelectorAll('.map-pulse').length,
        outline: !!nodeOf('bakery').querySelector('.map-sel-ring'),
        routed: [...box.querySelectorAll('.map-road.on-route')].length,
        walkLabel: box.querySelector('.map-walk') && box.querySelector('.map-walk').textContent,
        farLabelY: Number(far.querySelector('.map-label rect').getAttribute('y')),
        farNodeY: Number(far.querySelector('.map-dot').getAttribute('cy')),
        miniAway: mini('home'),
        miniThere: mini('bakery'),
        miniStation: (() => { const m = document.createElement('div'); m.innerHTML = townMapSvg(t, { location: { place_id: 'home' } }, { mini: true }); return !!m.querySelector('.map-node[data-place-id="station"] .map-label'); })(),
      };
    }, TOWN);
    assert.equal(result.ring, true, 'a pulsing ring around the current place');
    assert.equal(result.ringElsewhere, 1);
    assert.equal(result.outline, true, 'an outline around the selected place');
    assert.equal(result.routed, 1, 'the edge on the route is highlighted');
    assert.equal(result.walkLabel, '1分');
    assert.ok(result.farLabelY > result.farNodeY, 'a label that fits nowhere sits below its node');
    assert.equal(result.miniAway, false, 'on the mini map the bakery has no label');
    assert.equal(result.miniThere, true, '... unless the companion is there');
    assert.equal(result.miniStation, true);
    assert.equal(errors.length, 0, errorText(errors));
  } finally {
    await close();
  }
});

test('recolouring takes every spelling of the floorplan colours, in attributes and in styles', async () => {
  const { page, errors, close } = await openTown();
  try {
    const theme = { base: '#101010', text: '#c0c0c0', muted: '#808080', zones: ['#202020', '#303030', '#404040'] };
    const recolour = (svg) => page.evaluate(([s, t]) => recolourFloorplan(s, t), [svg, theme]);
    const cases = [
      // [the floorplan's part, how it comes out]
      ['<rect fill="#FBFBF7" x="0"/>', '<rect fill="#101010" x="0"/>'],
      ['<rect fill=\'rgb(251, 251, 247)\' x="0"/>', '<rect fill=\'#101010\' x="0"/>'],
      ['<rect x="0" fill="#abc"/><rect x="1" fill="rgb(1 2 3)"/><rect x="2" fill="white"/><rect x="3" fill="#E4ECF1"/><rect x="4" fill="none"/>',
        '<rect x="0" fill="#202020"/><rect x="1" fill="#303030"/><rect x="2" fill="#404040"/><rect x="3" fill="#202020"/><rect x="4" fill="none"/>'],
      ...['#fff', '#ffffff', '#FFFFFF', '#ffff', 'white', 'White', 'rgb(255,255,255)', 'rgb(255, 255, 255)', 'rgba(255, 255, 255, 1)', 'rgb(100%, 100%, 100%)']
        .map((white) => ['<g/><line stroke="' + white + '"/>', '<g/><line stroke="#101010"/>']),
      ['<g/><line stroke="rgba(255, 255, 255, 0.5)"/><line stroke="#fffe"/>', '<g/><line stroke="rgba(255, 255, 255, 0.5)"/><line stroke="#fffe"/>'],
      ...['#555', '#555555', 'rgb(85, 85, 85)'].map((grey) => ['<g/><text fill="' + grey + '">字</text>', '<g/><text fill="#c0c0c0">字</text>']),
      ['<g/><line stroke="#D43F3F"/>', '<g/><line stroke="#808080" stroke-opacity="0.55"/>'],
      ['<g/><line style="stroke: white; stroke-width: 2"/>', '<g/><line style="stroke: #101010; stroke-width: 2"/>'],
      ['<g/><text style="fill:#555">fill: white</text>', '<g/><text style="fill:#c0c0c0">fill: white</text>'],
      ['<g/><line style="stroke:rgb(212,63,63)"/>', '<g/><line style="stroke:#808080;stroke-opacity:0.55"/>'],
    ];
    for (const [before, after] of cases) assert.equal(await recolour(before), after, before);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

// WCAG contrast of two computed colours (an alpha is laid over the colour behind first).
const contrast = contrastRatio;

test('the home floorplan and the map labels read in every theme at the default window size', async () => {
  const { page, errors, close } = await openPageQuickStart(env.browser, env.desktop, { viewport: { width: 1180, height: 830 } });
  try {
    await page.click('#nav > .nav-btn[data-nav="world:map"]');
    await page.waitForSelector('#selPlaceBody .indoor-svg .fp-room-label');
    await page.waitForSelector('#worldSvgWrap .map-label');
    for (const theme of ['dark', 'light', 'sakura', 'ocean', 'midnight', 'latte']) {
      await page.evaluate((id) => setThemeCore(id), theme);
      await page.waitForFunction(() => document.querySelector('#selPlaceBody .indoor-svg rect').getAttribute('fill')
        === getComputedStyle(document.documentElement).getPropertyValue('--fp-base').trim());
      // Each label: its text colour, its outline, the colour it is drawn over and its height.
      const labels = await page.evaluate(() => {
        const rgba = (css) => {
          const m = /^rgba?\(([^)]*)\)$/.exec(css);
          if (!m) return null;
          const [r, g, b, a = 1] = m[1].split(/[\s,/]+/).filter(Boolean).map(Number);
          return [r, g, b, a];
        };
        const over = (top, below) => top.slice(0, 3).map((c, i) => c * top[3] + below[i] * (1 - top[3]));
        // What lies under a point: the shapes below the text, down to the first element with a background.
        const backdrop = (text) => {
          const box = text.getBoundingClientRect();
          const stack = document.elementsFromPoint(box.left + box.width / 2, box.top + box.height / 2);
          const layers = [];
          for (const el of stack.slice(stack.indexOf(text) + 1)) {
            const style = getComputedStyle(el);
            const paint = rgba(el instanceof SVGElement ? style.fill : style.backgroundColor);
            if (!paint || paint[3] === 0) continue;
            paint[3] *= el instanceof SVGElement ? Number(style.fillOpacity) : 1;
            layers.push(paint);
            if (paint[3] === 1) break;
          }
          return layers.reduceRight((below, top) => over(top, below), [255, 255, 255]);
        };
        return [...document.querySelectorAll('#selPlaceBody .indoor-svg text, #worldSvgWrap .map-label text')].map((text) => {
          const style = getComputedStyle(text);
          return {
            text: text.textContent, map: !!text.closest('.town-map'), here: !!text.closest('.map-label.here'),
            fill: rgba(style.fill), stroke: style.stroke === 'none' ? null : rgba(style.stroke),
            behind: backdrop(text), height: text.getBoundingClientRect().height,
          };
        });
      });
      assert.ok(labels.length >= 12, theme + ': ' + labels.length + ' labels');
      for (const label of labels) {
        const what = theme + ' ' + label.text + ' ' + JSON.stringify(label);
        assert.ok(label.fill && label.fill[3] === 1, what);
        // The accent pill of the current place keeps the theme's own accent pairing.
        assert.ok(contrast(label.fill, label.behind) >= (label.here ? 3 : 4.5), 'legible: ' + what);
        assert.ok(!label.stroke || contrast(label.stroke, label.behind) < 1.2, 'outlined in the colour behind it: ' + what);
        if (label.map) assert.ok(label.height >= 12, 'at least 12 px high: ' + what);
      }
    }
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('walking between home rooms and to home', async () => {
  const { page, errors, close } = await openTown();
  try {
    let travel = 'arrived';
    const moves = await liveJson(page, '/api/v05/world/action', () => [200, { ok: true, data: { travel: { status: travel } } }]);
    const walk = (room, world) => page.evaluate(([r, w]) => walkToHomeArea(r, w), [room, world]);
    const inBedroom = { location: { place_id: 'home', area_id: 'home/bedroom' } };
    const targets = () => moves.bodies.map((b) => b.params.destination_location_id);

    await walk('kitchen', inBedroom);
    assert.deepEqual(targets(), ['home/living', 'home/kitchen'], 'through the living room first');

    moves.bodies.length = 0;
    travel = 'in_progress';
    await walk('kitchen', inBedroom);
    assert.deepEqual(targets(), ['home/living'], 'stops while that walk is under way');
    await waitToast(page, '正先穿过客厅，抵达后即可步入厨房');

    moves.bodies.length = 0;
    travel = 'arrived';
    await walk('bedroom', { location: { place_id: 'cafe' }, destinations: { places: [{ location_id: 'home', route: ['street', 'home'] }] } });
    assert.deepEqual(moves.bodies, [{ action: 'MOVE', params: { destination_location_id: 'street' } }], 'away from home: the first route element');
    await waitToast(page, '已迈向「临海的住居」');

    moves.bodies.length = 0;
    await walk('bedroom', inBedroom);
    assert.equal(moves.count, 4, 'already there: nothing is posted');
    await waitToast(page, '当前已在「卧室」');

    // the inspector's walk to a place
    await page.click('#nav > .nav-btn[data-nav="world:map"]');
    // Drawn and pressed in one step: the page's own overview load may redraw the inspector
    // from the stand-in's world at any moment after the switch to the map.
    const reach = await page.evaluate((town) => {
      VelkinKit.pageView.selectedPlaceId = 'bakery';
      renderSelectedPlaceInspector(town, { location: { place_id: 'cafe' }, destinations: { places: [{ location_id: 'bakery', route: ['bakery'], walk_seconds: 30 }] } });
      const text = document.querySelector('#selPlaceBody .insp-reach').textContent;
      VelkinKit.$('btnInspectorGo').click();
      return text;
    }, TOWN);
    assert.match(reach, /^距当前位置步程 30 秒 · 相邻直达$/);
    await waitToast(page, '已迈向「烘焙坊」');
    assert.deepEqual(moves.bodies.at(-1), { action: 'MOVE', params: { destination_location_id: 'bakery', multi_hop: true } });
    assert.equal(errors.length, 0, errorText(errors));
  } finally {
    await close();
  }
});

test('a press on a place, a room, a floor tab or the walk button ends in its click when it is drawn anew meanwhile', async () => {
  const home = '<svg viewBox="0 0 100 100"><rect fill="#fbfbf7" x="0" y="0" width="100" height="100"/><g><text>床头灯</text></g></svg>';
  const town = { ...TOWN, floorplans: { ...TOWN.floorplans, home } };
  // the same town with one more building: its floor tabs are drawn anew
  const grown = { ...town, floorplans: { ...town.floorplans, station: home } };
  const { page, errors, close } = await openTown((p) => fakeJson(p, '/api/v05/world-package', town));
  try {
    const moves = await liveJson(page, '/api/v05/world/action', () => [200, { ok: true, data: { travel: { status: 'arrived' } } }]);
    await page.click('#nav > .nav-btn[data-nav="world:map"]');
    // The section's own loads draw above the map (the living control) and move it down: the press
    // is aimed once they are in. A read in flight is shared, so these end with the section's own.
    await page.evaluate(() => Promise.all([loadLivingControl(), ensureWorldPackage(false)]));
    // The map, the inspector and the floorplans drawn with the companion at a place: each place
    // draws them differently (her ring on the map, "当前所在" or the walk button in the inspector,
    // "在此室内" on the floorplan).
    const drawAt = (place, pkg = town) => page.evaluate(([t, at]) => {
      const world = { location: { place_id: at }, destinations: { places: [{ location_id: 'bakery', route: ['bakery'], walk_seconds: 30 }] } };
      renderAndBindTownMap(t, world);
      renderSelectedPlaceInspector(t, world);
      renderFloorplanGallery(t, world);
    }, [pkg, place]);
    const pressWhileDrawnAt = async (selector, place, pkg) => {
      // aimed once the section's entrance has settled (a trial click waits until it stands still)
      await page.locator(selector).click({ trial: true });
      const box = await page.locator(selector).boundingBox();
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await page.mouse.down();
      assert.ok(await page.evaluate((s) => VelkinKit.pressedInside(document.querySelector(s)), selector), 'the press landed on ' + selector);
      await drawAt(place, pkg);
      await page.mouse.up();
    };

    await drawAt('home');
    await pressWhileDrawnAt('#worldSvgWrap .map-node[data-place-id="bakery"] .map-dot', 'cafe');
    assert.equal(await page.evaluate(() => VelkinKit.pageView.selectedPlaceId), 'bakery', 'the place pressed is selected');

    await page.click('#mapModeTabs [data-map-mode="indoor"]');
    await pressWhileDrawnAt('#floorTabs [data-floor-id="home"]', 'home', grown);
    assert.equal(await page.evaluate(() => VelkinKit.pageView.selectedFloorId), 'home', 'the floor tab pressed is chosen');

    await drawAt('home');
    await pressWhileDrawnAt('#floorGallery .fp-room[data-home-room="kitchen"] .fp-room-hit', 'cafe');
    await waitToast(page, '已迈向「临海的住居」');
    assert.deepEqual(moves.bodies.map((b) => b.params.destination_location_id), ['home'], 'the walk of the room pressed');
    // the walk's own reload of the overview is over before the next press is aimed
    await page.evaluate(() => loadV05Overview(false));

    await page.click('#mapModeTabs [data-map-mode="town"]');
    await page.evaluate(() => selectTownPlace('bakery'));
    await drawAt('cafe');
    await pressWhileDrawnAt('#btnInspectorGo', 'bakery');
    await waitToast(page, '已迈向「烘焙坊」');
    assert.deepEqual(moves.bodies.map((b) => b.params.destination_location_id), ['home', 'bakery'], 'the walk of the place pressed');
    assert.equal(errors.length, 0, errorText(errors));
  } finally {
    await close();
  }
});

test('residents\' live status at a fixed town clock', async () => {
  const { page, errors, close } = await openTown();
  try {
    const monday1030 = { clock: { local_time: '2026-03-02T10:30:00+09:00' } };
    const rows = await page.evaluate(([town, world]) => {
      const npc = (weekdays, start, end) => ({ display_name: '店主', home_base_area: 'station', windows: [{ weekdays, start_minute: start, end_minute: end, location_id: 'cafe' }] });
      return [
        npcLiveStatus(npc([1, 2], 600, 720), town, world, 'cafe'),
        npcLiveStatus(npc([1, 2], 631, 720), town, world, 'cafe'),
        npcLiveStatus(npc([3, 4], 600, 720), town, world, 'cafe'),
      ].map((s) => [s.active, s.text, s.windowText, s.here]);
    }, [TOWN, monday1030]);
    assert.deepEqual(rows, [
      [true, '在场 · 港口咖啡', '10:00–12:00', true],
      [false, '休息中 · 小站', '非当班时段', false],
      [false, '休息中 · 小站', '非当班时段', false],
    ]);
    assert.equal(errors.length, 0, errorText(errors));
  } finally {
    await close();
  }
});

test('ambient hours and the toasts of world actions, as tables', async () => {
  const { page, errors, close } = await openTown();
  try {
    const ambient = await page.evaluate(() => [
      [{}, 3], [{ start_hour: 8, end_hour: 18 }, 8], [{ start_hour: 8, end_hour: 18 }, 18],
      [{ start_hour: 22, end_hour: 5 }, 23], [{ start_hour: 22, end_hour: 5 }, 4], [{ start_hour: 22, end_hour: 5 }, 12],
    ].map(([tpl, hour]) => ambientTemplateActive(tpl, hour)));
    assert.deepEqual(ambient, [true, true, false, true, true, false]);
    const toasts = await page.evaluate(() => [
      ['POSE', { pose: 'seated', orientation: 'north' }, '坐下'], ['MOVE', {}, '咖啡馆'], ['MOVE', {}, ''],
      ['REST', { state: 'stop' }], ['REST', { state: 'start', mode: 'sleep_like' }], ['REST', { state: 'start', mode: 'rest' }],
      ['TOGGLE_FIXTURE', { state: 'on' }], ['TOGGLE_FIXTURE', { state: 'off' }], ['PICK_UP', {}], ['PLACE', {}],
      ['ARRANGE', {}], ['TOILET', {}], ['day_start', {}],
    ].map(([action, params, label]) => worldActionToast(action, params, label)));
    assert.deepEqual(toasts, ['已调整为「坐下」 · 朝北', '已迈向「咖啡馆」', '已移动位置', '已结束休息', '已进入安睡恢复', '已开始安静小憩',
      '已点亮灯具', '已关闭灯具', '已拿起随身小物', '已将物品放在当前房间', '已将家具布置到当前房间', '已使用洗漱设施', '世界状态已更新']);
    await page.route((url) => url.pathname === '/api/v05/world/action', (route) =>
      route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ ok: false, reason_code: 'TRAVELLING' }) }));
    assert.equal(await page.evaluate(() => doWorldAction('MOVE', { destination_location_id: 'cafe' }, '咖啡馆')), false);
    assert.equal(await page.textContent('#toastPill'), '正在步行途中，请稍候抵达');
    assert.equal(errors.length, 0, errorText(errors));
  } finally {
    await close();
  }
});
