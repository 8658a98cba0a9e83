// The room stage's controls in a real browser: the stand-in's street, and every popover and street
// control posting its route with the CSRF header and telling the outcome (one table). The room,
// the adult corner and the street's stops are in room-stage.test.mjs.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { errorText, setDayScenario, standInWorld, toastIs, useBrowserAndDesktop } from './harness.mjs';
import {
  button, companion, fakeStage, fakeWrites, herPlace, onlineStage, openRoom as openStageRoom, stageReply,
} from './room-stage-kit.mjs';

const env = useBrowserAndDesktop({ backend: true });
const openRoom = (options) => openStageRoom(env, options);

test('the stand-in\'s street shows the diner\'s chalkboard and the street scene from the twists', async () => {
  setDayScenario(env.desktop, { world_weather: 'drizzle' });  // the town's weather, pinned
  const place = herPlace(env);
  const scene = standInWorld(env.desktop).weather.street_scene_cn;
  const { page, errors, close } = await openRoom();
  try {
    await page.waitForFunction((label) => VelkinKit.$('v05StageBrandMeta').textContent.includes(label), place);
    await page.click('#btnV05TabStreet');
    await page.waitForFunction(() => VelkinKit.$('v05StreetSpotMeta').textContent.includes('此刻街景剪影'));
    const rows = await page.$$eval('#v05StreetSpotMeta .v05-pop-meta-row', (els) => els.map((e) => e.textContent));
    assert.ok(rows.includes('小食堂粉笔黑板 · 海堤小食堂：蛤蜊味噌汤定食 680热牛奶用玻璃瓶装，自带杯子也行'), rows.join('\n'));
    assert.ok(rows.some((row) => row.startsWith('此刻街景剪影') && row.includes(' · 天气微雨 · ' + scene)), rows.join('\n'));
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
    setDayScenario(env.desktop, {});
  }
});

// Waits for the toast to read text and tells whether it is an ok toast.
async function toastKind(page, text) {
  await toastIs(page, text);
  return page.evaluate(() => VelkinKit.$('toastPill').classList.contains('ok'));
}


test('every popover and street control posts its route with the CSRF header and tells the outcome', async () => {
  const stage = onlineStage({
    surfaces: {
      living_traces: {
        active_traces: [{ trace_id: 't1', author_side: 'partner', object_id: 'desk_cup', object_label_cn: '桌面茶杯', state_sticker_cn: '杯沿还温' }],
        matter_space: { zones: [{ zone_id: 'home_kitchen_counter', label_cn: '餐厨台面', capacity: 4, occupied_count: 1 }] },
      },
    },
  });
  const stance = { ok: true, containment: { shared_desk_table: { table_dishes: [{ dish_id: 'd1', title: '桂花糕', portions_remaining: 2 }] } } };
  let writes;
  const { page, errors, close } = await openRoom({
    setup: async (p) => {
      await fakeStage(p, () => [200, stageReply(stage)]);
      writes = await fakeWrites(p, { '/api/v07/stance-containment': stance });
    },
  });
  try {
    const who = await companion(page);
    const csrf = await page.evaluate(() => document.querySelector('meta[name="velkin-csrf"]').content);
    await page.waitForFunction(() => VelkinKit.$('v05StageClock').textContent === '21:05');
    const somatic = '/api/v07/somatic-comfort';
    const stanceRoute = '/api/v07/stance-containment';
    const traces = '/api/v08/living-traces';
    const knock = '/api/v07/emotional-tension';
    const roof = '/api/v05/window-roof';
    const cases = [
      // [spot, control, form fills, queued replies {path: [[status, doc]...]}, posts expected, toast, ok toast]
      ['desk', '泡杯热茶放桌角', {}, {}, [[somatic, { op: 'offer', slot: 'drink', kind: 'hot_tea', position: 'desk_side' }]], '已往桌角放好热茶', true],
      ['desk', '递一杯温水', {}, { [somatic]: [[200, { ok: false, reason: '桌角已经有一杯了' }]] },
        [[somatic, { op: 'offer', slot: 'drink', kind: 'warm_water', position: 'desk_side' }]], '桌角已经有一杯了', false],
      ['desk', '安静并排坐', {}, { [stanceRoute]: [[200, { ok: false, reason: 'NEEDS_PROPOSAL' }], [200, { ok: true }]] }, [
        [stanceRoute, { op: 'switch_copresence_mode', mode: 'quiet_parallel', target_mode: 'quiet_parallel', declared_minutes: 45 }],
        [stanceRoute, { op: 'propose_copresence', target_mode: 'quiet_parallel', declared_minutes: 45 }],
      ], '已开启安静并排坐', true],
      ['desk', '离开书桌', {}, {}, [[stanceRoute, { op: 'exit_copresence', note: 'partner_step_away' }]], '已离开书桌', true],
      ['desk', '吃一口', {}, {}, [[stanceRoute, { op: 'take_portion', dish_id: 'd1', portions: 1 }]], '品尝了一口桌面茶点', true],
      ['bed', '敞开通风', {}, {}, [[traces, { action: 'adjust_microzone_comfort', window_state: 'open' }]], '已敞开窗扇通风', true],
      ['bed', '关掉柔光侧灯', {}, {}, [[traces, { action: 'adjust_microzone_comfort', lamp_on: false, lamp_angle: 'soft_side' }]], '已关掉柔光侧灯', true],
      ['bed', '固定默认采光', {}, { [roof]: [[500, { ok: false, error: 'PERSIST_FAILED', reason: 'disk full' }]] },
        [[roof, { action: 'set_light_lock', lock_default_light: true }]], '操作失败：本机服务出了点问题，请稍后再试；一直这样时可到「设置 · 环境与诊断」查看日志', false],
      ['bed', '固定默认采光', {}, { [roof]: [[200, { ok: true, optics: { lock_default_light: true } }]] },
        [[roof, { action: 'set_light_lock', lock_default_light: true }]], '已固定为默认东窗采光方向', true],
      ['kitchen', '先看看摆放', {}, { [traces]: [[200, { ok: true, data: { summary_cn: '台面还空着' } }]] },
        [[traces, { action: 'preview_placement', label_cn: '热茶', target_parent_id: 'home_kitchen_counter' }]], '预览可行：台面还空着', true],
      ['kitchen', '带进屋放好', {}, {}, [], '先写一下要带进来的名称吧', false],
      ['kitchen', '带进屋放好', { v05BringLabelInp: '草莓', v05BringKindSel: 'ingredient' }, {},
        [[traces, { action: 'partner_bring_item', label_cn: '草莓', item_kind: 'ingredient', target_parent_id: 'home_kitchen_counter' }]], '已带进屋放好：草莓', true],
      ['entrance', '留贴纸', { v05TraceGestInp: '擦亮窗角', v05TraceTextInp: '水渍擦干了' }, {}, [[traces, {
        action: 'leave_partner_trace', object_id: 'desk_cup', gesture_cn: '擦亮窗角', state_sticker_cn: '水渍擦干了', fade_mode: 'timed', ttl_minutes: 60,
      }]], '已留下动态贴纸', true],
      ['entrance', '收回', {}, {}, [[traces, { action: 'clear_partner_trace', trace_id: 't1' }]], '已收回贴纸', true],
      ['entrance', '轻敲门牌打招呼', {}, {}, [[knock, { op: 'partner_arrive' }]], '已轻轻敲门跟' + who + '打招呼', true],
      ['entrance', '轻敲门牌打招呼', {}, { [knock]: [[200, { ok: false, reason: '门牌挂着勿扰' }]] }, [[knock, { op: 'partner_arrive' }]], '门牌挂着勿扰', false],
      ['entrance', '轻敲门牌打招呼', {}, { [knock]: [[200, { ok: false }]] }, [[knock, { op: 'partner_arrive' }]], '打招呼失败', false],
      ['cushion', '垫好坐垫', {}, {}, [[somatic, { op: 'offer', slot: 'cushion', kind: 'floor_cushion', position: 'hand_side' }]], '已垫好坐垫', true],
      ['cushion', '递温水袋', {}, {}, [['/api/v08/composable-body', { action: 'offer_ordinary_care', care_kind: 'warm_pad' }]], '已顺手递上温水袋', true],
    ];
    for (const [spot, control, fills, replies, expected, toast, ok] of cases) {
      const name = spot + ' / ' + control + ' → ' + toast;
      await page.click('#v05RoomSvg [data-spot="' + spot + '"]');
      await page.waitForFunction((c) => [...document.querySelectorAll('#v05SpotPopover button')].some((b) => b.textContent === c), control);
      for (const [pathname, list] of Object.entries(replies)) writes.queue(pathname, ...list);
      for (const [id, value] of Object.entries(fills)) {
        if (id.endsWith('Sel')) await page.selectOption('#' + id, value);
        else await page.fill('#' + id, value);
      }
      await page.evaluate(() => { VelkinKit.$('toastPill').textContent = ''; });
      const before = writes.posts.length;
      await button(page, control).click();
      assert.equal(await toastKind(page, toast), ok, name);
      const sent = writes.posts.slice(before);
      assert.deepEqual(sent.map((p) => [p.path, p.body]), expected, name);
      for (const p of sent) assert.equal(p.csrf, csrf, name + ': the CSRF header');
      if (control === '固定默认采光') {
        // the lock changes only with a confirming reply
        assert.equal(await page.evaluate(() => VelkinKit.$('v05BtnLockDefaultLight').getAttribute('aria-pressed')), String(ok), name);
      }
    }
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});
