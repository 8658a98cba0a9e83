// The home page's long-companionship row in a real browser, with /api/v07/long-companionship
// answered in the browser (liveJson): the tiles and the drawer as the reply fills them, the
// lantern's two layers as requested and shown, the recovery status words, the partner's habit and
// gift writes as they are posted, and the resume buttons.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { errorText, fakeJson, liveJson, openPageQuickStart, useBrowserAndDesktop, waitToast } from './harness.mjs';

const env = useBrowserAndDesktop();

const ROUTE = '/api/v07/long-companionship';
const MARKUP = '<b>粗体</b><img src=x onerror="window.__injected=1">';

function version(title, excerpt, extra = {}) {
  return { status: 'available', reason_code: null, title, excerpt, ...extra };
}

function longtermReply(layer = 'then_only', overrides = {}) {
  const later = layer === 'with_later_context';
  return {
    ok: true, supported: true, reason_code: null, layer,
    first_room_habits: {
      first_room: { captured: true, captured_at: '2025-03-02T08:10:00+08:00', baseline: { furniture_count: 6, item_count: 14 },
        new_item_names: ['贝壳风铃', '旧木书架', '手织杯垫', '海玻璃瓶', '灯塔明信片', '第六件'], new_plant_names: ['薄荷'],
        item_delta: 6, delivered_share_delta: 3, reading_page_delta: 42, photo_status: 'withheld' },
      plant_sketch_links: { items: [
        { plant_name: '薄荷', target_kind: 'project', target_status: 'available', observation_note: MARKUP },
        { plant_id: 'pothos', target_kind: 'album', target_status: 'available' },
        { target_kind: 'project', target_status: 'withheld' }], home_plants: ['薄荷', { name: '绿萝' }] },
      shared_habits: { items: [
        { habit_id: 'hb-her', title: '睡前互道晚安', habit_text: '睡前说一声', author_side: 'her', status: 'ACTIVE', revision_count: 1,
          revisions: [{ previous_text: '十一点前说晚安', revised_reason: '有时候会晚' }] },
        { habit_id: 'hb-mine', title: '周日一起做饭', habit_text: '轮流掌勺', author_side: 'partner', status: 'ACTIVE', revision_count: 0 },
        { habit_id: 'hb-old', title: '早市', habit_text: '周六去早市', author_side: 'partner', status: 'RETIRED', retired_reason: '早市搬走了' }] },
    },
    gifts_lantern: {
      shared_gifts: { gifted_count: 1, gifts: [
        { gift_id: 'gf-her', author_side: 'her', stage: 'gifted', title: '潮汐诗稿', draft_seed_note: '一句话', finished_note: '给看海的人',
          linked_work_status: 'available', linked_work_excerpt: '潮'.repeat(120) },
        { gift_id: 'gf-mine', author_side: 'partner', stage: 'wrapped', title: '明信片', draft_seed_note: '海边', finished_note: '生日快乐' }] },
      memory_lantern: { layer, entries: [
        { entry_id: 'e1', then_snapshot: version('潮汐笔记', '第一行', { purpose: '第一次寄给你' }),
          later_remakes: later ? [version('潮汐笔记 · 第三稿', '浪来了也不怕'), { status: 'withheld', reason_code: 'VERSION_NOT_DELIVERED' }] : [],
          later_reflection: later ? { reflection_note: '笨拙也很可爱', shared: true } : null },
        { entry_id: 'e2', then_snapshot: { status: 'withheld', reason_code: 'ARCHIVED_SOURCE' }, later_remakes: [], later_reflection: null }] },
    },
    resume_hub: {
      project_cue: { has_active_project: true, title: '潮汐笔记 · 第三稿' },
      reading_cue: { has_book: true, current_page: 128, total_pages: 320 },
      topic_cue: { has_recent_topic: true, latest_share_title: '灯塔随笔' },
      closed_projects: { archived_count: 3 },
      recovery_overview: { status: 'degraded', backup_restore_status: 'SOMETHING_NEW' },
    },
    ...overrides,
  };
}

// The home page of an installed desktop with the long-companionship row shown.
async function openHome(reply) {
  let seen;
  const opened = await openPageQuickStart(env.browser, env.desktop, {
    setup: async (page) => {
      await fakeJson(page, '/api/config', { ok: true, config: { profile: '/home/u/.ridiri' }, model: { model: 'demo-model' } });
      seen = await liveJson(page, ROUTE, (r) => reply(r));
    },
  });
  await opened.page.click('#herCategoryFilterBar [data-her-cat="companion"]');
  return { ...opened, seen };
}

const layerOf = (r) => new URL(r.url()).searchParams.get('layer');
const texts = (page, ids) => page.evaluate((list) => list.map((id) => VelkinKit.$(id).textContent), ids);

test('the tiles and the drawer; the later tab asks for its layer and the gifts tile follows', async () => {
  const layers = [];
  const opened = await openHome((r) => {
    layers.push(layerOf(r));
    return [200, longtermReply(layerOf(r))];
  });
  const { page, errors, close } = opened;
  try {
    await page.click('#homeGiftsLanternTile');
    await page.waitForFunction(() => VelkinKit.$('homeLongtermDrawer').classList.contains('open') && VelkinKit.$('homeMemoryLanternList').textContent);
    assert.deepEqual(await texts(page, ['homeFirstRoomMain', 'homeFirstRoomSub', 'homeFirstRoomBadge', 'homeSharedHabitsMain',
      'homeSharedHabitsSub', 'homeGiftsLanternMain', 'homeGiftsLanternSub', 'homeGiftsCountBadge']), [
      '多了 6 件小物 · 新添绿植「薄荷」', '首日基线已永久封存 · 公开绿植手账 3 条', '首日留影暂存私密相册',
      '活跃默契 2 条 · 已收起 1 条', '「睡前互道晚安」· 可随时修订或温和收起',
      '礼物 2 件 · 回忆灯 2 组', '当前只亮当年快照 · 支持一键续接上次话题与读物', '已互送 1 件 · 可见 2 件']);
    assert.equal(await page.textContent('#homeFirstRoomCompareBox'), '第一天房间 vs 今日房间模样不可覆盖基线'
      + '第一天（2025-03-02）：家具 6 件、物品 14 件 · 后来添置：贝壳风铃、旧木书架、手织杯垫、海玻璃瓶、灯塔明信片 · 新养绿植：薄荷'
      + ' · 书签比第一天推进 +42 页 · 比第一天多寄达 3 份生活分享');
    const plants = await page.textContent('#homePlantSketchList');
    assert.ok(plants.includes('绿植观察 · 薄荷连结已寄达手账插画「' + MARKUP + '」'), 'a note\'s markup shows as text');
    assert.ok(plants.includes('绿植观察 · 室内盆栽连结随手拍') && plants.includes('绿植观察 · 室内盆栽手账插画暂未寄达'));
    assert.equal(await page.locator('#homeLongtermDrawer b:not(.home-drawer-head b), #homeLongtermDrawer img').count(), 0);
    const lantern = await page.textContent('#homeMemoryLanternList');
    assert.ok(lantern.includes('当年快照 《潮汐笔记》第一次寄给你第一行第一层灯光：只停留在当年那一版'));
    assert.ok(lantern.includes('当年快照 ：该版本来源已归档收起，正文保密'));
    assert.ok(!lantern.includes('浪来了也不怕'));
    assert.ok(!(await page.textContent('#homeSharedGiftsList')).includes('潮'.repeat(91)), 'the excerpt is cut to 90');

    await page.click('#btnLanternLaterCtx');
    await page.waitForFunction(() => VelkinKit.$('homeGiftsLanternSub').textContent.startsWith('已点亮后来重画与回望'));
    assert.equal(layers.at(-1), 'with_later_context');
    assert.ok(layers.slice(0, -1).every((l) => l === 'then_only'), layers.join());
    assert.equal(await page.getAttribute('#btnLanternLaterCtx', 'aria-selected'), 'true');
    const later = await page.textContent('#homeMemoryLanternList');
    assert.ok(later.includes('后来重画/重写 #1 《潮汐笔记 · 第三稿》浪来了也不怕'));
    assert.ok(later.includes('后来重画/重写 #2 ：该精确版本尚未向你本地寄达，正文保密'));
    assert.ok(later.includes('后来回望手记：「笨拙也很可爱」'));
    assert.ok(later.includes('第二层灯光已打开：目前暂无公开的后续重画或回望手记。'), 'the archived entry has neither');
    assert.equal(await page.evaluate(() => window.__injected), undefined);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('status words, the waiting texts, and an answer for a layer left since', async () => {
  let reply = longtermReply();
  const opened = await openHome(() => [200, reply]);
  const { page, errors, close } = opened;
  const resumeRow = () => page.evaluate(() => VelkinKit.$('homeResumeHubList').querySelectorAll('.ks-row')[1].textContent);
  try {
    await page.click('#homeFirstRoomTile');
    await page.waitForFunction(() => VelkinKit.$('homeResumeHubList').textContent);
    assert.equal(await resumeRow(), '已安静收起的归档项目：3 项零催促完结或放下的旧项目干净收好，绝不弹窗催促 · '
      + '运行与备份恢复状态：部分待核对 · 备份恢复：只读就绪');
    assert.equal(await page.evaluate(() => VelkinKit.$('homeResumeHubList').querySelector('.ks-row').textContent),
      '上次项目 · 书页 · 话题线索随时续看最新已寄达创作：《潮汐笔记 · 第三稿》（TA手头另有进行中作品） · 共读书签停在第 128 / 320 页'
      + ' · 最近分享话题：「灯塔随笔」');

    const cases = [
      [{ status: 'HEALTHY', backup_restore_status: ' one_day_unbound ' }, '健康正常', '单日模式未绑定备份'],
      [{ status: 'v2.1:ok', backup_restore_status: '' }, '正常', '只读就绪'],
      [{ status: '人工核对中', backup_restore_status: 'RESTORED' }, '人工核对中', '已核验恢复'],
    ];
    for (const [recovery, status, backup] of cases) {
      reply = longtermReply('then_only', { resume_hub: { recovery_overview: recovery } });
      await page.evaluate(() => loadV07LongCompanionship(true));
      await page.waitForFunction((want) => VelkinKit.$('homeResumeHubList').textContent.includes(want), status + ' · 备份恢复：' + backup);
    }
    assert.ok((await page.textContent('#homeResumeHubList')).includes('当前暂无进行中作品 · 书桌上当前没有摊开的共读读物 · 可随时开启一段新对话'));

    // a reply for the snapshot layer arriving after the later tab was chosen changes nothing
    reply = { ...longtermReply(), layer: 'then_only', first_room_habits: { first_room: { captured: false } } };
    // (the load forced after the click shares the tab's read, so it ends once that answer was taken or left)
    await page.evaluate(() => { VelkinKit.$('btnLanternLaterCtx').click(); return loadV07LongCompanionship(true); });
    assert.equal(await page.textContent('#homeFirstRoomMain'), '多了 6 件小物 · 新添绿植「薄荷」');
    await page.evaluate(() => { VelkinKit.$('btnLanternThenOnly').click(); return loadV07LongCompanionship(true); });

    reply = { ...longtermReply(), first_room_habits: { first_room: { captured: false }, plant_sketch_links: { items: [], home_plants: ['薄荷'] } } };
    await page.evaluate(() => loadV07LongCompanionship(true));
    await page.waitForFunction(() => VelkinKit.$('homeFirstRoomBadge').textContent === '待封存首日照');
    assert.deepEqual(await texts(page, ['homeFirstRoomMain', 'homeFirstRoomSub', 'homePlantSketchList']), ['首日基线待TA封存',
      '屋内现有绿植 1 盆 · 封存后永久保留第一天模样',
      '目前还没有公开的盆栽手账插画连结（屋内绿植：薄荷）。TA给薄荷或盆栽写观察并公开后，这里会连到手账而不泄露私密相册编号。']);

    reply = { ok: true, supported: false, reason_code: 'DAY_PORT_OFFLINE', layer: 'then_only', first_room_habits: null };
    await page.evaluate(() => loadV07LongCompanionship(true));
    await page.waitForFunction(() => VelkinKit.$('homeFirstRoomMain').textContent === '首日房间与绿植待同步');
    assert.deepEqual(await texts(page, ['homeFirstRoomSub', 'homeSharedHabitsMain', 'homeGiftsLanternMain']),
      ['日常服务尚未就绪', '共同习惯册待同步', '礼物与双层灯待同步']);
    reply = { ok: true, supported: false, reason_code: 'LONGTERM_API_NOT_DEPLOYED', layer: 'then_only' };
    await page.evaluate(() => loadV07LongCompanionship(true));
    await page.waitForFunction(() => VelkinKit.$('homeFirstRoomSub').textContent === '当前运行环境尚未启用长久相处接口');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('habits and gifts: edit links only on the partner\'s open entries, and the writes as posted', async () => {
  let postReply = [200, { ok: true, status: 'ok' }];
  const opened = await openHome((r) => (r.method() === 'GET' ? [200, longtermReply()] : postReply));
  const { page, errors, close } = opened;
  const posted = () => opened.seen.bodies;
  try {
    await page.click('#homeSharedHabitsTile');
    await page.waitForFunction(() => VelkinKit.$('homeSharedHabitsList').textContent);
    const rows = await page.evaluate(() => [...VelkinKit.$('homeSharedHabitsList').querySelectorAll('.ks-row')].map((row) => ({
      text: row.textContent, actions: [...row.querySelectorAll('button')].map((b) => b.textContent), dim: row.classList.contains('habit-retired') })));
    assert.deepEqual(rows.map((r) => r.actions), [[], ['修订', '温和收起'], []]);
    assert.ok(rows[0].text.startsWith('睡前互道晚安TA记下 · 第2版TA的署名睡前说一声修订轨迹（共改 1 次）：上一版「十一点前说晚安」 · 因「有时候会晚」修订'));
    assert.equal(rows[2].text, '早市你记下已温和收起周六去早市已温和收起：早市搬走了');
    assert.equal(rows[2].dim, true);

    await page.click('#btnSavePartnerHabit');
    await waitToast(page, '请填好习惯标题与具体内容');
    await page.click('#homeSharedHabitsList [data-habit-edit="hb-mine"]');
    assert.deepEqual(await page.evaluate(() => [VelkinKit.$('fHabitTitle').value, VelkinKit.$('fHabitText').value, VelkinKit.$('homeHabitEditHint').textContent,
      VelkinKit.$('btnSavePartnerHabit').textContent, VelkinKit.$('homeHabitEditBar').hidden]),
    ['周日一起做饭', '轮流掌勺', '正在修订你记下的「周日一起做饭」（旧版会自动留进修订轨迹）', '保存习惯修订', false]);
    await page.fill('#fHabitText', ' 轮流掌勺，洗碗的人挑菜 ');
    await page.fill('#fHabitReason', '想更公平');
    await page.click('#btnSavePartnerHabit');
    await waitToast(page, '已更新共同习惯并记入修订轨迹');
    assert.deepEqual(await page.evaluate(() => [VelkinKit.$('btnSavePartnerHabit').textContent, VelkinKit.$('homeHabitEditBar').hidden, VelkinKit.$('fHabitTitle').value]),
      ['写进习惯册', true, '']);
    await page.click('#homeSharedHabitsList [data-habit-retire="hb-mine"]');
    await waitToast(page, '已温和收起这条共同习惯，历史轨迹依然保留');

    await page.click('#homeSharedGiftsList [data-gift-edit="gf-mine"]');
    assert.deepEqual(await page.evaluate(() => [VelkinKit.$('fGiftStage').value, VelkinKit.$('fGiftTitle').value, VelkinKit.$('fGiftSeedNote').value,
      VelkinKit.$('fGiftFinishedNote').value, VelkinKit.$('homeGiftEditHint').textContent, VelkinKit.$('btnSavePartnerGift').textContent]),
    ['wrapped', '明信片', '海边', '生日快乐', '正在打磨你准备的「明信片」', '保存礼物修改']);
    await page.click('#btnSavePartnerGift');
    await waitToast(page, '已更新礼物草稿/包装进度');
    await page.fill('#fGiftTitle', '贝壳');
    await page.fill('#fGiftSeedNote', '捡贝壳');
    await page.click('#btnSavePartnerGift');
    await waitToast(page, '已存好礼物草稿，准备好后可点正式送出');
    await page.click('#homeSharedGiftsList [data-gift-send="gf-mine"]');
    await waitToast(page, '礼物已正式送出，最初灵感草稿与成品寄语已一并留存');
    assert.equal(await page.locator('#homeSharedGiftsList [data-gift-send="gf-her"]').count(), 0, 'the companion\'s gift has no links');

    assert.deepEqual(posted(), [
      { op: 'upsert_habit', title: '周日一起做饭', habit_text: '轮流掌勺，洗碗的人挑菜', habit_id: 'hb-mine', revised_reason: '想更公平' },
      { op: 'retire_habit', habit_id: 'hb-mine' },
      { op: 'upsert_gift', stage: 'wrapped', title: '明信片', draft_seed_note: '海边', gift_id: 'gf-mine', finished_note: '生日快乐' },
      { op: 'upsert_gift', stage: 'draft', title: '贝壳', draft_seed_note: '捡贝壳' },
      { op: 'send_gift', gift_id: 'gf-mine', finished_note: '生日快乐' },
    ]);

    postReply = [200, { ok: false, reason: '这份礼物已经正式送出，草稿与成品心意已永久留存' }];
    await page.click('#homeSharedGiftsList [data-gift-send="gf-mine"]');
    await waitToast(page, '未能送出：这份礼物已经正式送出，草稿与成品心意已永久留存');
    postReply = [400, { ok: false, reason: 'UNKNOWN_LONGTERM_OP' }];
    await page.click('#homeSharedHabitsList [data-habit-retire="hb-mine"]');
    await waitToast(page, '操作失败：这次提交没有被接受，请检查填写的内容后再试');
    assert.equal(await page.isDisabled('#homeSharedHabitsList [data-habit-retire="hb-mine"]'), false, 'enabled again');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the resume buttons: the notes, the reading corner, and the talk page with the topic in the message field', async () => {
  const opened = await openHome(() => [200, longtermReply()]);
  const { page, errors, close } = opened;
  try {
    await page.click('#homeFirstRoomTile');
    await page.waitForFunction(() => VelkinKit.$('homeResumeHubList').textContent);
    await page.click('#btnResumeProjectJump');
    assert.equal(await page.evaluate(() => VelkinKit.pageView.curNavKey), 'world:notes');
    await page.evaluate(() => navGo('her'));
    await page.click('#btnResumeReadingJump');
    assert.equal(await page.evaluate(() => VelkinKit.pageView.curNavKey), 'world:media');
    await page.evaluate(() => navGo('her'));
    await page.click('#btnResumeTopicJump');
    assert.equal(await page.evaluate(() => VelkinKit.pageView.curNavKey), 'talk');
    assert.equal(await page.inputValue('#msgInput'), '接着上次你分享的「灯塔随笔」，我们继续聊聊吧。');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});
