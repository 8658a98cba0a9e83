// The home page's category filter, wardrobe row and outing row in a real browser, with the
// wardrobe-pocket, outing-places and version-list routes answered in the browser (liveJson): the
// chips and the click rules for hidden rows, the loaders' throttle, what the drawers show, the
// suggestion cards and outing writes as they are posted, the revisit and its picker, and the
// drawers that close each other.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { errorText, fakeJson, liveJson, openPageQuickStart, textsOnceThey, until, useBrowserAndDesktop, waitToast } from './harness.mjs';

const env = useBrowserAndDesktop();

const WARDROBE = '/api/v07/wardrobe-pocket';
const OUTING = '/api/v07/outing-places';
const VERSIONS = '/api/v05/project/versions';
const MARKUP = '<b>粗体</b><img src=x onerror="window.__injected=1">';

function wardrobeReply(cards = [{ title: '清晨看渔船', note: '带热茶' }]) {
  return {
    ok: true, supported: true, reason_code: null,
    wardrobe: {
      view: 'partner_default', pairing_note: null,
      outfit: { homewear: { style: '亚麻宽松家居服' }, outdoor: { style: '海军蓝开衫' } },
      accessories: { hairband: { style: '米白细发带' }, hairclip: {} },
      season_textiles: { blanket: { season: 'spring_autumn' }, cushion: { season: 'monsoon' } },
    },
    pocket: {
      lists: {
        playlist: [{ title: '海边的第一首歌', status: 'active', shared: true }],
        favorites: [{ title: MARKUP, status: 'saved_unread', shared: true }],
        want_to_try: [{ title: '去灯塔', status: '', shared: true }, { title: '学做挞', status: 'someday', shared: true }],
      },
      partner_suggestions: cards,
    },
    revisitable_works: [{ artifact_id: 'work-tide', label: '潮汐笔记', left_version_id: 'ver-tide-1', right_version_id: 'ver-tide-3',
      version_count: 3, versions: [] }],
  };
}

function outingReply(overrides = {}) {
  return {
    ok: true, supported: true, reason_code: null,
    bench_bookstore: {
      bench: { visits: [{ place_name: '码头长椅', note: '看归港的船', visited_at: '2025-04-30T17:40:00+08:00', shared: true }],
        candidate_places: [{ name: '码头长椅' }, { name: '崖边长椅' }] },
      bookstore_window: {
        featured_slots: [{ slot_index: 0, book_code: 'bk-sea', title: '《海风与旧灯塔》', window_line: '适合雨天读' },
          { slot_index: 1, book_code: 'bk-cat', title: '书店的猫', window_line: '新到的绘本' }],
        her_bookmarks: [{ book_code: 'bk-cat', title: '书店的猫', shared: true }],
        partner_window_note: { slot_index: 1, note: '想和你一起翻' }, bookstore_in_world: true,
      },
    },
    routes_market: {
      routes: [{ title: '傍晚的防波堤', stops: [{ name: '码头' }, '灯塔'], photo_status: 'available', caption: '风很大', shared: true },
        { title: '', stops: [], photo_status: 'odd', shared: true }],
      festival_market: {
        stalls: [{ stall_code: 'lantern', title: '纸灯笼摊', scene: '暖黄的灯笼', suggested_virtual_jpy: 300 },
          { stall_code: 'glass', title: '玻璃浮球摊', scene: '手作浮球' }],
        wallet_status: 'available', balance_jpy: 1280,
        her_wishes: [{ stall_code: 'lantern', budget_cap_jpy: 500, shared: true }, { stall_code: 'glass', shared: true }],
        partner_market_tip: { stall_code: 'glass', tip: '先看浮球' },
      },
    },
    gallery_blueprint: {
      gallery: { available_count: 1, exhibits: [
        { status: 'available', title: '潮汐笔记', version_number: 3, excerpt: '潮水'.repeat(100), wall_caption: '写给看海的人' },
        { status: 'withheld', reason_code: 'VERSION_NOT_DELIVERED', excerpt: null }] },
      place_blueprints: { cards: [
        { blueprint_id: 'bp-her', title: '坡道茶屋', sketch_note: '木窗', intended_use: '躲雨', author_side: 'her', status: 'ACTIVE' },
        { blueprint_id: 'bp-mine', title: '屋顶菜园', sketch_note: '木箱', intended_use: '摘菜', author_side: 'partner', status: 'ACTIVE' },
        { blueprint_id: 'bp-old', title: '旧的', author_side: 'partner', status: 'ARCHIVED' }] },
    },
    ...overrides,
  };
}

// The home page of an installed desktop (its settings name a profile), with the overview's
// projects for the work picker.
function openHome(setup, options = {}) {
  return openPageQuickStart(env.browser, env.desktop, {
    ...options,
    setup: async (page) => {
      await fakeJson(page, '/api/config', { ok: true, config: { profile: '/home/u/.ridiri' }, model: { model: 'demo-model' } });
      await fakeJson(page, '/api/v05/overview', { ok: true, projects: { items: [
        { id: 'proj-1', title: '雾汀散记', head_version_id: 'v-head', version_number: 3 }] } });
      await setup(page);
    },
  });
}

const hiddenRows = (page) => page.evaluate(() => ['homeDeskStrip', 'homeWardrobePocketRow', 'homeOutingRow']
  .map((id) => VelkinKit.$(id).classList.contains('her-cat-hidden')));

test('the category filter: featured hides the rows, a chip shows its own, a click inside a hidden row shows it', async () => {
  const { page, errors, close } = await openHome(async (p) => {
    await liveJson(p, WARDROBE, () => [200, wardrobeReply()]);
    await liveJson(p, OUTING, () => [200, outingReply()]);
    // a details block of another feature, as it may carry a category
    await p.addInitScript(() => document.addEventListener('DOMContentLoaded', () => {
      const home = document.getElementById('page-her');
      if (home) home.insertAdjacentHTML('beforeend',
        '<details id="testFold" data-her-cats="companion"><summary id="testSummary">更多</summary><span id="testInside">里面</span></details>');
    }));
  });
  try {
    assert.deepEqual(await hiddenRows(page), [false, true, true], 'featured shows the desk strip only');
    assert.equal(await page.isVisible('#homeWorkbenchCurioStrip'), false, 'a strip whose only row is hidden hides with it');
    assert.equal(await page.textContent('#herCategoryHint'), '精选常用生活卡片 · 点右侧分类或「全部展开」查看其余角落');
    assert.equal(await page.evaluate(() => [...document.querySelectorAll('#page-her [data-her-cats]')]
      .every((el) => VelkinKit.$('herCategoryStrip').compareDocumentPosition(el) & Node.DOCUMENT_POSITION_FOLLOWING)), true,
    'the bar stands above the rows it filters');

    await page.click('#herCategoryFilterBar [data-her-cat="all"]');
    assert.deepEqual(await hiddenRows(page), [false, false, false]);
    assert.equal(await page.isVisible('#homeWorkbenchCurioStrip'), true);
    assert.equal(await page.textContent('#herCategoryHint'), '已展开全部生活抽屉入口');
    assert.equal(await page.getAttribute('#herCategoryFilterBar [data-her-cat="all"]', 'aria-pressed'), 'true');

    await page.click('#herCategoryFilterBar [data-her-cat="town"]');
    assert.deepEqual(await hiddenRows(page), [false, true, false]);
    assert.equal(await page.textContent('#herCategoryHint'), '当前展示：街坊熟人、慢信信箱、院子晾晒与外出足迹');
    await page.click('#herCategoryFilterBar [data-her-cat="room"]');
    assert.deepEqual(await hiddenRows(page), [false, false, true]);
    assert.equal(await page.evaluate(() => VelkinKit.$('herCategoryFilterBar').querySelector('.on').dataset.herCat), 'room');

    await page.click('#herCategoryFilterBar [data-her-cat="featured"]');
    // the room stage's shortcut clicks a tile of a hidden row: the row shows and its drawer opens
    await page.evaluate(() => VelkinKit.$('homeOutingBenchTile').click());
    assert.deepEqual(await hiddenRows(page), [false, true, false]);
    await page.waitForFunction(() => VelkinKit.$('homeOutingDrawer').classList.contains('open'));

    await page.evaluate(() => VelkinKit.$('testInside').click());
    assert.deepEqual(await page.evaluate(() => [VelkinKit.$('testFold').open, VelkinKit.$('testFold').classList.contains('her-cat-hidden')]), [true, false]);
    await page.evaluate(() => { VelkinKit.$('testFold').open = false; });
    await page.evaluate(() => VelkinKit.$('testSummary').dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true })));
    assert.equal(await page.evaluate(() => VelkinKit.$('testFold').open), true, 'a click on the summary is left to the block itself');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('two unforced wardrobe loads 2 s apart make one request; a forced one and a cache reset read again', async () => {
  let seen;
  const { page, errors, close } = await openHome(async (p) => {
    seen = await liveJson(p, WARDROBE, () => [200, wardrobeReply()]);
    await liveJson(p, OUTING, () => [200, outingReply()]);
  }, { clock: new Date('2025-05-01T10:00:00+08:00') });
  try {
    // the row shown (its loader skips unforced loads while the filter hides it), past the
    // start-up's own loads, with no read in flight
    const hidden = seen.count;
    await page.evaluate(() => loadV07WardrobePocket(false));
    assert.equal(seen.count, hidden, 'a hidden row loads nothing unforced');
    await page.click('#herCategoryFilterBar [data-her-cat="room"]');
    await page.clock.runFor(1500);
    await page.waitForFunction(() => VelkinKit.jgetInFlight.size === 0);
    await page.evaluate(() => resetDrawerThrottles());
    const before = seen.count;
    await page.evaluate(() => loadV07WardrobePocket(false));
    assert.equal(seen.count, before + 1);
    await page.clock.runFor(2000);
    await page.evaluate(() => loadV07WardrobePocket(false));
    assert.equal(seen.count, before + 1, 'within 3.8 s the second load asks nothing');
    await page.evaluate(() => loadV07WardrobePocket(true));
    assert.equal(seen.count, before + 2, 'a forced load always asks');
    await page.evaluate(() => invalidateV07Cache());
    await page.evaluate(() => loadV07WardrobePocket(false));
    assert.equal(seen.count, before + 3, 'after a cache reset the next load reads');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the wardrobe drawer: slots and badges, public lists as text, and the suggestion cards as posted', async () => {
  let postReply = [200, { ok: true, status: 'saved' }];
  let cards = undefined;
  let writes;
  const { page, errors, close } = await openHome(async (p) => {
    writes = await liveJson(p, WARDROBE, (r) => {
      if (r.method() === 'GET') return [200, wardrobeReply(cards)];
      if (postReply[1].ok) cards = r.postDataJSON().suggestions;
      return postReply;
    });
    await liveJson(p, OUTING, () => [200, outingReply()]);
  });
  try {
    assert.equal(await page.textContent('#homeWardrobeMain'), '正在看衣柜一角…', 'nothing loads for a hidden row');
    await page.click('#herCategoryFilterBar [data-her-cat="room"]');
    await page.waitForFunction(() => VelkinKit.$('homeWardrobeMain').textContent !== '正在看衣柜一角…');
    const tiles = await page.evaluate(() => ['homeWardrobeMain', 'homeWardrobeSub', 'homePocketListsMain', 'homeWorkRevisitMain']
      .map((id) => VelkinKit.$(id).textContent));
    assert.deepEqual(tiles, ['亚麻宽松家居服 · 海军蓝开衫', '共 5 项搭配选择 · 仅记日常穿搭偏好', 'TA公开 4 张 · 你提议 1 张', '1 份作品可新旧并排']);
    await page.click('#homePocketListsTile');
    await page.waitForFunction(() => VelkinKit.$('homeWardrobePocketDrawer').classList.contains('open'));
    const slots = await page.textContent('#homeWardrobeSlotsList');
    assert.match(slots, /居家穿搭.*已记下.*当前记下风格：亚麻宽松家居服/);
    assert.match(slots, /发夹搭配.*留白.*暂未显式挑选/);
    assert.match(slots, /盖毯：春秋常备 · 靠垫套：monsoon/);
    const lists = await page.textContent('#homePocketSharedList');
    assert.ok(lists.includes('收藏夹 · ' + MARKUP), 'a title\'s markup shows as text');
    assert.match(lists, /歌单 · 海边的第一首歌常听\/在列/);
    assert.match(lists, /想试清单 · 去灯塔公开/);
    assert.match(lists, /想试清单 · 学做挞公开/);
    assert.equal(await page.locator('#homePocketSharedList b, #homePocketSharedList img').count(), 0);
    assert.equal(await page.evaluate(() => window.__injected), undefined);
    assert.deepEqual(await page.evaluate(() => [VelkinKit.$('fPocketSugTitle1').value, VelkinKit.$('fPocketSugNote1').value, VelkinKit.$('fPocketSugTitle2').value]),
      ['清晨看渔船', '带热茶', '']);
    assert.equal(await page.textContent('#homeRevisitableWorksList').then((t) => t.includes('已寄达 3 个不同版本')), true);

    await page.fill('#fPocketSugTitle1', '');
    await page.fill('#fPocketSugNote1', '');
    await page.fill('#fPocketSugNote3', '只有备注');
    await page.click('#btnSavePartnerPocketSug');
    await waitToast(page, '请给第 3 张想试建议填上简短标题');
    assert.equal(writes.bodies.length, 0, 'a note without a title sends nothing');

    await page.fill('#fPocketSugNote3', '');
    await page.fill('#fPocketSugTitle2', ' 一起学做挞 ');
    await page.click('#btnSavePartnerPocketSug');
    await waitToast(page, '已留下 1 张一起想试小建议');
    assert.equal(await page.textContent('#btnSavePartnerPocketSug'), '保存想试建议');

    // the reload put the saved card first
    assert.deepEqual(await page.evaluate(() => [VelkinKit.$('fPocketSugTitle1').value, VelkinKit.$('fPocketSugTitle2').value]), ['一起学做挞', '']);
    await page.fill('#fPocketSugTitle1', '');
    await page.click('#btnSavePartnerPocketSug');
    await waitToast(page, '已清空想试建议卡');
    await page.fill('#fPocketSugTitle1', '临时');
    await page.click('#btnClearPartnerPocketSug');
    await waitToast(page, '已清空你留下的想试建议卡');
    assert.deepEqual(writes.bodies, [{ suggestions: [{ title: '一起学做挞', note: '' }] }, { suggestions: [] }, { suggestions: [] }]);

    postReply = [200, { ok: false, reason: '共同想试的小建议最多保留 3 张卡片' }];
    await page.fill('#fPocketSugTitle1', 'a');
    await page.click('#btnSavePartnerPocketSug');
    await waitToast(page, '未能保存：共同想试的小建议最多保留 3 张卡片');
    postReply = [400, { ok: false, error: 'BAD_JSON', reason: 'BAD_JSON' }];
    await page.click('#btnSavePartnerPocketSug');
    await waitToast(page, '保存失败：提交的内容格式不对，请刷新页面后再试');
    assert.equal(await page.isDisabled('#btnSavePartnerPocketSug'), false, 'enabled again');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the revisit: refused on the page without a request, two sides shown, and the picker with a version list read', async () => {
  let revisitReply = [200, { ok: true, revisit: {
    comparison: { changed: null },
    versions: { left: { status: 'available', excerpt: '潮水退去的时候', version_id: 'ver-tide-1', version_number: 1 },
      right: { status: 'withheld', reason_code: 'VERSION_NOT_DELIVERED', version_id: 'ver-tide-4' } } } }];
  const revisits = [];
  let versionReads;
  const { page, errors, close } = await openHome(async (p) => {
    await liveJson(p, WARDROBE, (r) => {
      const url = new URL(r.url());
      if (url.searchParams.get('mode') !== 'revisit') return [200, wardrobeReply()];
      revisits.push(url.search);
      return revisitReply;
    });
    await liveJson(p, OUTING, () => [200, outingReply()]);
    // the carrier and palette panels' pickers, visible on the home page; they replace the copies
    // in the closed deep drawers, so each id is there once
    await p.addInitScript(() => document.addEventListener('DOMContentLoaded', () => {
      const home = document.getElementById('page-her');
      for (const id of ['fCarrierNewModel', 'v02CarrierModelId', 'v02CarrierName', 'v02PaletteWorkSelect', 'v02PaletteTitle']) {
        document.getElementById(id)?.remove();
      }
      if (home) home.insertAdjacentHTML('beforeend', '<select id="fCarrierNewModel"></select><input id="v02CarrierModelId">'
        + '<input id="v02CarrierName"><select id="v02PaletteWorkSelect"></select><input id="v02PaletteTitle">');
    }));
    versionReads = await liveJson(p, VERSIONS, () => [200, { ok: true, data: { head_version_id: 'v-head', history: { entries: [
      { version_id: 'v-old', version_number: 1 }, { version_id: 'v-mid' }, { version_id: 'v-head', version_number: 3 }] } } }]);
  });
  try {
    await page.click('#herCategoryFilterBar [data-her-cat="all"]');
    await page.click('#homeWorkRevisitTile');
    await page.waitForFunction(() => document.querySelector('#homeRevisitableWorksList [data-revisit-artifact]'));
    // a comparison asked from the form's three fields
    const revisitFromFields = async (artifact, left, right) => {
      await page.fill('#fRevisitArtifactId', artifact);
      await page.fill('#fRevisitLeftVer', left);
      await page.fill('#fRevisitRightVer', right);
      await page.click('#btnRunWorkRevisit');
    };
    await revisitFromFields('work-tide', 'v1', ' v1 ');
    await waitToast(page, '左右两侧需要选择不同的历史版本');
    await revisitFromFields('work-tide', '', 'v2');
    await waitToast(page, '请填好作品编号与左右两个不同的版本编号');
    assert.equal(revisits.length, 0, 'neither leaves the page');

    await page.click('#homeRevisitableWorksList [data-revisit-artifact="work-tide"]');
    await page.waitForFunction(() => VelkinKit.$('homeWorkRevisitResult').textContent.includes('旧版侧'));
    assert.deepEqual(revisits, ['?mode=revisit&artifact_id=work-tide&left_version_id=ver-tide-1&right_version_id=ver-tide-3']);
    const result = await page.textContent('#homeWorkRevisitResult');
    assert.match(result, /有一侧尚未寄达，无法判断两版寄达正文是否改动/);
    assert.match(result, /旧版侧 · 第 1 版（ver-tide-1）已寄达摘要潮水退去的时候/);
    assert.match(result, /新版侧 · ver-tide-4保密扣留该版本尚未向你寄达，原文严格保密/);
    assert.deepEqual(await page.evaluate(() => [VelkinKit.$('fRevisitArtifactId').value, VelkinKit.$('fRevisitLeftVer').value, VelkinKit.$('fRevisitRightVer').value]),
      ['work-tide', 'ver-tide-1', 'ver-tide-3']);

    // the picker: the overview's project knows one version, so its list is read
    const works = await page.evaluate(() => [...VelkinKit.$('selRevisitArtifactPick').options].map((o) => [o.value, o.textContent]));
    assert.deepEqual(works, [['', '点选已有作品…'], ['work-tide', '潮汐笔记'], ['proj-1', '雾汀散记']]);
    await page.selectOption('#selRevisitArtifactPick', 'proj-1');
    await page.waitForFunction(() => VelkinKit.$('fRevisitVerB').value === 'v-mid');
    assert.equal(versionReads.count, 1);
    const options = await page.evaluate(() => [...VelkinKit.$('fRevisitVerA').options].map((o) => o.value + ':' + o.textContent));
    assert.deepEqual(options, [':选择旧版…', 'v-head:当前版本 v3', 'v-old:第 1 版', 'v-mid:历史版本']);
    assert.deepEqual(await page.evaluate(() => [VelkinKit.$('fRevisitArtifactId').value, VelkinKit.$('fRevisitLeftVer').value, VelkinKit.$('fRevisitRightVer').value]),
      ['proj-1', 'v-head', 'v-mid']);
    await page.selectOption('#fRevisitVerA', 'v-old');
    assert.equal(await page.inputValue('#fRevisitLeftVer'), 'v-old');
    revisitReply = [200, { ok: false, reason: '该编号不是可并排对照的作品手稿' }];
    await page.click('#btnRunWorkRevisit');
    await waitToast(page, '未能并排回看：该编号不是可并排对照的作品手稿');
    assert.equal(revisits.at(-1), '?mode=revisit&artifact_id=proj-1&left_version_id=v-old&right_version_id=v-mid');

    const models = await page.evaluate(() => [...VelkinKit.$('fCarrierNewModel').options].map((o) => o.value));
    assert.equal(models[0], '');
    assert.deepEqual(models.slice(-2), ['claude-sonnet-4-5', 'gpt-4.1']);
    assert.ok(models.includes('deepseek-chat'), 'the page\'s presets are listed');
    await page.selectOption('#fCarrierNewModel', 'deepseek-chat');
    assert.deepEqual(await page.evaluate(() => [VelkinKit.$('v02CarrierModelId').value, VelkinKit.$('v02CarrierName').value]), ['deepseek-chat', 'DeepSeek']);
    await page.selectOption('#v02PaletteWorkSelect', 'work-tide');
    assert.equal(await page.inputValue('#v02PaletteTitle'), '潮汐笔记 · 配色卡');

    await revisitFromFields('潮 汐&1', 'a+b', 'c=d');
    await waitToast(page, '未能并排回看：该编号不是可并排对照的作品手稿');
    assert.equal(revisits.at(-1), '?mode=revisit&artifact_id=%E6%BD%AE%20%E6%B1%90%261&left_version_id=a%2Bb&right_version_id=c%3Dd');
    revisitReply = [500, { ok: false }];
    await revisitFromFields('w', 'a', 'b');
    await waitToast(page, '读取版本对比失败：本机服务出了点问题，请稍后再试；一直这样时可到「设置 · 环境与诊断」查看日志');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the outing drawer: its rows, the writes as posted, and the drawers it closes', async () => {
  let postReply = [200, { ok: true, status: 'ok' }];
  let writes;
  const { page, errors, close } = await openHome(async (p) => {
    await liveJson(p, WARDROBE, () => [200, wardrobeReply()]);
    writes = await liveJson(p, OUTING, (r) => (r.method() === 'GET' ? [200, outingReply()] : postReply));
  });
  try {
    await page.click('#herCategoryFilterBar [data-her-cat="all"]');
    await page.click('#homeWardrobeTile');
    await page.waitForFunction(() => VelkinKit.$('homeWardrobePocketDrawer').classList.contains('open'));
    await page.evaluate(() => VelkinKit.$('homeLongtermDrawer').classList.add('open'));
    await page.click('#homeOutingGalleryTile');
    await page.waitForFunction(() => VelkinKit.$('homeOutingDrawer').classList.contains('open'));
    assert.deepEqual(await page.evaluate(() => [VelkinKit.$('homeWardrobePocketDrawer').classList.contains('open'),
      VelkinKit.$('homeLongtermDrawer').classList.contains('open')]), [false, false], 'the wardrobe and long-companionship drawers close');
    assert.equal(await page.getAttribute('#homeOutingBenchTile', 'aria-expanded'), 'true');
    assert.equal(await page.getAttribute('#homeWardrobeTile', 'aria-expanded'), 'false');

    await page.waitForFunction(() => VelkinKit.$('homeOutingBenchMain').textContent.startsWith('长椅公开'));
    const tiles = await page.evaluate(() => ['homeOutingBenchMain', 'homeOutingBenchSub', 'homeOutingBookstoreBadge', 'homeOutingRoutesMain',
      'homeOutingRoutesSub', 'homeOutingWalletBadge', 'homeOutingGalleryMain'].map((id) => VelkinKit.$(id).textContent));
    assert.deepEqual(tiles, ['长椅公开 1 次 · 橱窗 《海风与旧灯塔》', '2 处水岸/长椅点 · 已留橱窗短笺', '镇上有实体书店',
      '2 条公开散步线 · 集市 2 摊', '虚拟余额参考：1280 虚拟日元 · 已留逛集贴士', '参考余额：1280 虚拟日元', '小展 1 件 · 新地点草图 2 张']);
    const window = await page.textContent('#homeOutingWindowList');
    assert.match(window, /第 2 格 · 《书店的猫》.*新到的绘本 · TA公开收进了想读夹.*你的橱窗短笺：「想和你一起翻」/);
    assert.deepEqual(await page.evaluate(() => [VelkinKit.$('fOutingWindowSlot').value, VelkinKit.$('fOutingWindowNote').value,
      VelkinKit.$('fOutingMarketStall').value, VelkinKit.$('fOutingMarketTip').value]), ['1', '想和你一起翻', 'glass', '先看浮球']);
    assert.equal(await page.textContent('#homeOutingRoutesList'), '傍晚的防波堤附随手拍照片途经：码头 → 灯塔 · 「风很大」散步路线散步线途经：街区步道');
    const market = await page.textContent('#homeOutingMarketList');
    assert.match(market, /纸灯笼摊.*暖黄的灯笼 · TA公开记下预算上限 500 虚拟币/);
    assert.match(market, /玻璃浮球摊.*参考 0 币.*手作浮球 · TA公开记进了心愿单.*你的逛集贴士：「先看浮球」/);
    const gallery = await page.textContent('#homeOutingGalleryList');
    assert.match(gallery, /潮汐笔记 v3.*展签：「写给看海的人」/);
    assert.ok(gallery.includes('潮水'.repeat(90)) && !gallery.includes('潮水'.repeat(91)), 'the excerpt cut to 180 characters');
    assert.match(gallery, /有一格展位对应的版本尚未向你寄达或已归档/);
    const cards = await page.textContent('#homeOutingBlueprintsList');
    assert.match(cards, /坡道茶屋.*TA画的草图.*TA的署名/);
    assert.ok(!cards.includes('旧的'), 'an archived card is not listed');
    assert.equal(await page.locator('#homeOutingBlueprintsList [data-blueprint-edit]').count(), 1, 'only the partner\'s card can be edited');

    await page.fill('#fOutingWindowNote', '  ');
    await page.click('#btnSaveOutingWindowNote');
    await waitToast(page, '请先写下一句橱窗共读短笺');
    await page.fill('#fOutingWindowNote', ' 雨天读 ');
    await page.click('#btnSaveOutingWindowNote');
    await waitToast(page, '已在书店橱窗留下短笺');
    await page.click('#btnClearOutingWindowNote');
    await waitToast(page, '已撤下橱窗短笺');
    await page.selectOption('#fOutingMarketStall', 'lantern');
    await page.fill('#fOutingMarketTip', '先看灯笼');
    await page.click('#btnSaveOutingMarketTip');
    await waitToast(page, '已留下节日集市小贴士');
    await page.click('#btnClearOutingMarketTip');
    await waitToast(page, '已撤下集市贴士');

    await page.click('#homeOutingBlueprintsList [data-blueprint-edit="bp-mine"]');
    assert.equal(await page.textContent('#homeOutingBpEditHint'), '正在修改你画的「屋顶菜园」');
    assert.equal(await page.textContent('#btnSaveOutingBlueprint'), '保存草图修改');
    await page.fill('#fOutingBpTitle', '屋顶小菜园');
    await page.click('#btnSaveOutingBlueprint');
    await waitToast(page, '已更新新地点草图卡');
    assert.equal(await page.textContent('#btnSaveOutingBlueprint'), '添进草图册');
    assert.equal(await page.isVisible('#homeOutingBpEditBar'), false);
    await page.click('#btnSaveOutingBlueprint');
    await waitToast(page, '请填好新地点名称、画面草图与用途');
    await page.fill('#fOutingBpTitle', '栈桥尽头的长椅');
    await page.fill('#fOutingBpSketch', '一盏灯');
    await page.fill('#fOutingBpUse', '看日落');
    await page.click('#btnSaveOutingBlueprint');
    await waitToast(page, '已添进共同新地点草图册');
    assert.equal(await page.inputValue('#fOutingBpTitle'), '');
    await page.click('#homeOutingBlueprintsList [data-blueprint-archive="bp-mine"]');
    await waitToast(page, '已收起这张新地点草图');

    const bodies = writes.bodies;
    assert.deepEqual(bodies, [
      { op: 'set_window_note', slot_index: 1, note: '雨天读' },
      { op: 'clear_window_note' },
      { op: 'set_market_tip', stall_code: 'lantern', tip: '先看灯笼' },
      { op: 'clear_market_tip' },
      { op: 'upsert_blueprint', title: '屋顶小菜园', sketch_note: '木箱', intended_use: '摘菜', blueprint_id: 'bp-mine' },
      { op: 'upsert_blueprint', title: '栈桥尽头的长椅', sketch_note: '一盏灯', intended_use: '看日落' },
      { op: 'archive_blueprint', blueprint_id: 'bp-mine' },
    ]);

    postReply = [200, { ok: false, reason: '这张新地点草图是TA画的那一页，伴侣只能改自己署名的卡片哦' }];
    await page.click('#homeOutingBlueprintsList [data-blueprint-archive="bp-mine"]');
    await waitToast(page, '未能收起：这张新地点草图是TA画的那一页，伴侣只能改自己署名的卡片哦');
    await page.fill('#fOutingWindowNote', '留着');
    postReply = [200, { ok: false, reason: 'X' }];
    const posted = writes.bodies.length;
    await page.click('#btnClearOutingWindowNote');
    await until('the clear was posted', () => writes.bodies.length > posted);
    await page.waitForFunction(() => !VelkinKit.$('btnClearOutingWindowNote').disabled);
    assert.equal(await page.inputValue('#fOutingWindowNote'), '留着', 'a refused clear changes nothing');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('an unsaved choice in the outing drawer outlives a reload of the drawer; a save lets the day service\'s values back in', async () => {
  const { page, errors, close } = await openHome(async (p) => {
    await liveJson(p, WARDROBE, () => [200, wardrobeReply()]);
    await liveJson(p, OUTING, (r) => (r.method() === 'GET' ? [200, outingReply()] : [200, { ok: true, status: 'ok' }]));
  });
  try {
    await page.click('#herCategoryFilterBar [data-her-cat="all"]');
    await page.click('#homeOutingBenchTile');
    await page.waitForFunction(() => VelkinKit.$('fOutingWindowNote').value === '想和你一起翻');
    await page.selectOption('#fOutingWindowSlot', '0');
    await page.fill('#fOutingWindowNote', '还没想好');
    await page.evaluate(() => document.activeElement.blur());
    await page.evaluate(() => loadV07OutingPlaces(true));
    assert.deepEqual(await page.evaluate(() => [VelkinKit.$('fOutingWindowSlot').value, VelkinKit.$('fOutingWindowNote').value]), ['0', '还没想好'],
      'a reload keeps what the user chose and has not saved');

    await page.click('#btnSaveOutingWindowNote');
    await waitToast(page, '已在书店橱窗留下短笺');
    // This day service keeps its old note, and after the save the drawer shows what it keeps.
    await page.waitForFunction(() => VelkinKit.$('fOutingWindowSlot').value === '1' && VelkinKit.$('fOutingWindowNote').value === '想和你一起翻');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('offline: the rows show their waiting texts', async () => {
  let codes = ['DAY_PORT_OFFLINE', 'DAY_PORT_OFFLINE'];
  const { page, errors, close } = await openHome(async (p) => {
    await liveJson(p, WARDROBE, () => [200, { ok: true, supported: false, reason_code: codes[1], wardrobe: null, pocket: null,
      revisitable_works: [] }]);
    await liveJson(p, OUTING, () => [200, { ok: true, supported: false, reason_code: codes[0] }]);
  });
  try {
    await page.click('#herCategoryFilterBar [data-her-cat="all"]');
    // The outing and the wardrobe rows load on their own requests: read them once both have answered.
    const rows = ['homeOutingBenchMain', 'homeOutingBenchSub', 'homeOutingRoutesMain', 'homeOutingGalleryMain',
      'homeWardrobeMain', 'homeWardrobeSub', 'homePocketListsMain', 'homeWorkRevisitMain'];
    const waiting = ['长椅与橱窗待同步', '日常服务尚未就绪', '散步与集市待同步', '小展廊与草图待同步',
      '衣柜与软装待同步', '日常服务尚未就绪', '随身清单待同步', '版本并排待同步'];
    assert.deepEqual(await textsOnceThey(page, rows, waiting), waiting);
    // any other reason: the route is not there (read once no read begun before the change is in flight)
    codes = ['OUTING_PLACES_API_NOT_DEPLOYED', 'X'];
    await page.waitForFunction(() => VelkinKit.jgetInFlight.size === 0);
    await page.evaluate(() => Promise.all([loadV07OutingPlaces(true), loadV07WardrobePocket(true)]));
    assert.deepEqual(await page.evaluate(() => [VelkinKit.$('homeOutingBenchSub').textContent, VelkinKit.$('homeWardrobeSub').textContent]),
      ['当前运行环境尚未启用房间外日常接口', '当前运行环境尚未启用衣柜搭配接口']);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});
