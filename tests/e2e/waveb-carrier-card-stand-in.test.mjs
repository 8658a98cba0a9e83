// The wave-B carrier, lineage and device card against the desktop on a laid-out stand-in backend.
// The runtime drawer and the pocket phone that host it are other sections' work, so each test adds
// the host itself. Actions are checked in what the stand-in received; documents the stand-in does
// not hold are put in the runtime reply in the browser. The retirement walk seals the stand-in's
// runtime, so it runs last.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  dayServicePosts, errorText, fakeJson, openPage, setDayScenario, standInDate, toastIs, until, useBrowserAndDesktop,
} from './harness.mjs';

// A runtime fixture's time as the stand-in serves it today ("YYYY-MM-DD HH:MM", the town's clock).
const servedAt = (fixtureText) => standInDate(fixtureText, '2026-12-16').slice(0, 16).replace('T', ' ');

const env = useBrowserAndDesktop({ backend: true });

const PHONE = '/api/phone/v02/';
const RUNTIME = '/api/v07/v02-runtime-migration';
const HOST = 'v02WaveBLineageDeviceHost';
const posts = (name) => dayServicePosts(env.desktop, PHONE + name);
const actions = (name, action) => posts(name).filter((body) => body.action === action);

// textContent: the retirement block's body counts while the block is closed.
const hostText = (page) => page.evaluate((id) => document.getElementById(id).textContent, HOST);
const redraw = (page) => page.evaluate((id) => {
  VelkinV02WaveB.invalidateCache();
  return VelkinV02WaveB.renderLineageAndDeviceCard(id).then(() => true);
}, HOST);
const inCard = (selector) => '#' + HOST + ' ' + selector;
const click = (page, selector) => page.locator(inCard(selector)).dispatchEvent('click');
const buttonTexts = (page, act) => page.$$eval(inCard('[data-wb-act="' + act + '"]'), (els) => els.map((el) => el.textContent));

// The page with the host added, drawn until it shows the stand-in's documents. rewriteRuntime, when
// given, changes the runtime reply's data in the browser before the card reads it (posts still go
// to the stand-in).
async function openCard({ rewriteRuntime } = {}) {
  const opened = await openPage(env.browser, env.desktop, {
    setup: async (page) => {
      if (rewriteRuntime) {
        await page.route((url) => url.pathname === RUNTIME, async (route) => {
          if (route.request().method() !== 'GET') return route.fallback();
          const response = await route.fetch();
          const reply = await response.json();
          if (reply && reply.data) rewriteRuntime(reply.data);
          return route.fulfill({ response, json: reply });
        });
      }
    },
  });
  const { page } = opened;
  await page.evaluate((id) => {
    const host = document.createElement('div');
    host.id = id;
    document.body.prepend(host);
  }, HOST);
  await until('the stand-in documents in the card', async () => {
    await page.evaluate(() => VelkinV02WaveB.refreshAll({ force: true }));
    const shown = await hostText(page);
    return shown.includes('港口黄昏速写') && shown.includes('轻感冒') && shown.includes('长期停用与体面归档');
  }, 60000);
  return opened;
}

test('the card draws every section from the stand-in; carrier switch, meaning note and lease revocation are posted', async () => {
  const { page, errors, close } = await openCard();
  try {
    assert.equal(await page.evaluate(() => VelkinV02WaveB.renderLineageAndDeviceCard), await page.evaluate(
      () => VelkinV02WaveB.renderCarrierLineageAndDeviceCard));
    const shown = await hostText(page);
    const titles = ['多载体感官与习惯适配', '身体状态长期历程', '备份防改历史 · 意义版本 · 分叉谱系', '设备接力与省电保底（Ch.13）',
      '运行状态与四段预算一眼看', '主动联络节制开关', '长期停用与体面归档'];
    const at = titles.map((title) => shown.indexOf(title));
    assert.ok(at.every((i, n) => i >= 0 && (n === 0 || i > at[n - 1])), 'sections in order: ' + at);
    for (const part of [
      '无镜头输入适配', '看不到镜头时靠文字描述来认人',
      '嗓子有点哑，多喝了几天姜茶 · 晚上早睡一小时', servedAt('2026-12-03T21:10:00+08:00'),
      '最近一次备份已核对，恢复时会如实标注回档点。', '只是个老建筑 -> 回家的方向', '该扔的杂物 -> 做手工的好材料', '第 3 版',
      '我也觉得它像在等人回家。', '起点：初到小镇的那份备份 · 此后的日常都记在这条线上',
      '当前活跃设备：书房台式机 · 接力轮次 第 3 轮 · 已开启防旧端误覆盖',
      '当前档位：正常充裕（可用步幅 100%） · 如实说明省电，不装累找借口 · 重要约定照常守住 / 工作区断点继续保留 / 遗忘与删改照常生效 / 保留断点 2 处 / 守住约定 1 项',
      '已关联作品配色 2 处 · 工作区文档核对 2 项 · 最近关联：港口黄昏速写（#F4A261 / #2A9D8F） · 作品草稿（#9AA5B1）',
      '今天平顺无阻塞，安安静静地过日常。',
      '当前时段：午后段（本段余量 2 / 4） · 今日剩余 7 / 12（已用 5） · 结余滚存 25%',
      '总账：日志 128 条 / 决定 14 项（待核收 1 项） · 情绪记录：共 9 条（活跃 2 条） · 权限租约：有效 2 / 过期 1 / 已收回 0 · 省电层级：轻度节流小步',
      '今日已排入 1 / 3 次 · 最近一次：' + servedAt('2026-12-15T09:40:00+08:00'),
      '缘由：散步时看到退潮 · ' + servedAt('2026-12-15T10:05:00+08:00'),
    ]) assert.ok(shown.includes(part), part);
    assert.ok(!shown.includes('只记给自己的'), 'private meaning notes stay out');
    assert.equal(await page.getAttribute(inCard('[data-wb-carrier="desktop_gui"]'), 'aria-pressed'), 'true');
    assert.deepEqual(await buttonTexts(page, 'revoke'), ['收回租约：日程写入'], 'only the active lease with a scope, in words');

    // The meaning note needs its subject; nothing is sent without it.
    const form = inCard('[data-wb-form="meaning"] ');
    await page.fill(form + '[data-wb-field="meaning_note"]', '像一封没寄出的信');
    await click(page, '[data-wb-act="meaning"]');
    await toastIs(page, '请先写上物件或往事名称，再留下你的意义随记');
    assert.deepEqual(actions('world-lineage', 'propose_meaning_note'), []);
    await page.fill(form + '[data-wb-field="meaning_subject"]', '<b>窗台贝壳</b>');
    await click(page, '[data-wb-act="meaning"]');
    await toastIs(page, '已记下这条意义随记，和原先理解并排保存');
    assert.deepEqual(actions('world-lineage', 'propose_meaning_note').map(({ subject_title_cn, note_cn }) => [subject_title_cn, note_cn]),
      [['<b>窗台贝壳</b>', '像一封没寄出的信']]);
    await page.waitForFunction((id) => document.getElementById(id).textContent.includes('<b>窗台贝壳</b>'), HOST);
    assert.equal(await page.locator(inCard('b')).count(), 0, 'markup in a reply shows as text');

    await click(page, '[data-wb-carrier="pocket_web"]');
    await toastIs(page, '已同步为「轻网页随身版」并更新习惯适配建议');
    const [carrier] = actions('world-lineage', 'sync_carrier_profile_and_adapt_habits');
    assert.deepEqual({ ...carrier, operation_key: undefined }, {
      action: 'sync_carrier_profile_and_adapt_habits', carrier_kind: 'pocket_web', visual_preview: true, audio_output: false,
      desk_stage: false, camera_input: false, operation_key: undefined,
    });
    await page.waitForFunction((id) => document.querySelector('#' + id + ' [data-wb-carrier="pocket_web"][aria-pressed="true"]'), HOST);
    assert.match(await page.textContent(inCard('.v02-hux-head')), /轻网页随身版/);

    await click(page, '[data-wb-act="revoke"]');
    await toastIs(page, '已收回范围「日程写入」的权限租约');
    const [revoke] = actions('runtime-migration', 'revoke_representation_lease');
    assert.deepEqual([revoke.scope, revoke.lease_id, revoke.reason_cn], ['calendar_write', 'lease-calendar', '伴侣端主动收回权限租约']);
    await page.waitForFunction((id) => !document.querySelector('#' + id + ' [data-wb-act="revoke"]'), HOST);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('outbound restraint: defaults for numbers out of range, checks in the page before any post, the queue decisions', async () => {
  const { page, errors, close } = await openCard({
    rewriteRuntime: (data) => {
      data.proactive_outbound.daily_cap = 9;
      data.proactive_outbound.min_cooldown_minutes = '120';
    },
  });
  const form = inCard('[data-wb-form="outbound"] ');
  const fill = async (values) => {
    for (const [name, value] of Object.entries(values)) await page.fill(form + '[data-wb-field="' + name + '"]', value);
  };
  try {
    assert.equal(await page.inputValue(form + '[data-wb-field="daily_cap"]'), '2');
    assert.equal(await page.inputValue(form + '[data-wb-field="cooldown"]'), '180', 'a cooldown of the wrong type counts as missing');
    assert.equal(await page.inputValue(form + '[data-wb-field="quiet_start"]'), '22:30');
    assert.ok((await hostText(page)).includes('已开启节制联络'));

    const refused = [
      [{ quiet_start: '7:30' }, '免打扰时间请按 24 小时制填写，例如 22:30'],
      [{ quiet_start: '22:30', quiet_end: '24:00' }, '免打扰时间请按 24 小时制填写，例如 22:30'],
      [{ quiet_end: '07:30', daily_cap: '7' }, '每日上限请设在 1 到 6 次之间'],
      [{ daily_cap: '2.5' }, '每日上限请设在 1 到 6 次之间'],
      [{ daily_cap: '4', cooldown: '20' }, '最小间隔请设在 30 到 1440 分钟之间'],
    ];
    for (const [values, message] of refused) {
      await fill(values);
      await click(page, '[data-wb-act="outbound"]');
      await toastIs(page, message);
      await page.evaluate(() => { document.getElementById('toastPill').textContent = ''; });
    }
    assert.deepEqual(actions('runtime-migration', 'configure_proactive_outbound'), [], 'nothing sent');

    await fill({ cooldown: '240' });
    await page.uncheck(form + '[data-wb-field="outbound_enabled"]');
    await click(page, '[data-wb-act="outbound"]');
    await toastIs(page, '已保持主动联络关闭并保存设置');
    const [saved] = actions('runtime-migration', 'configure_proactive_outbound');
    assert.deepEqual([saved.enabled, saved.quiet_start_hm, saved.quiet_end_hm, saved.daily_cap, saved.min_cooldown_minutes],
      [false, '22:30', '07:30', 4, 240]);
    await page.waitForFunction((id) => document.getElementById(id).textContent.includes('默认关闭·不主动打扰'), HOST);

    assert.deepEqual(await buttonTexts(page, 'queue'), ['收到了', '先取消'], 'only the queued message has buttons');
    await click(page, '[data-wb-decision="cancel"]');
    await toastIs(page, '已取消这条排队中的主动消息');
    const [decision] = actions('runtime-migration', 'acknowledge_or_cancel_proactive_message');
    assert.deepEqual([decision.message_id, decision.decision], ['pmsg-tide', 'cancel']);
    await page.waitForFunction((id) => !document.querySelector('#' + id + ' [data-wb-act="queue"]'), HOST);
    assert.ok((await hostText(page)).includes('已取消'));
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

// Runtime documents the stand-in does not hold, each with what the card must show (and not show).
const RUNTIME_CASES = [
  {
    name: 'an inactive lease hides the device label; only used and present counts the day',
    data: {
      device_presence: { active_device_label: '客厅平板', lease_active: false, lease_epoch: 5, epoch_guarded: false },
      budget_quota_status: { used: 4, present: true },
      representation_lease_health: { leases: [{ scope: 'album_read', status: 'EXPIRED', lease_id: 'l1' }, { scope: '', status: 'active' }] },
    },
    shows: ['当前活跃设备：当前暂无独占接力设备（随时可平稳接手） · 接力轮次 第 5 轮', '今日已用 4 次', '权限租约：有效 0 / 过期 0 / 已收回 0'],
    hides: ['客厅平板', '已开启防旧端误覆盖'],
    revokes: [],
  },
  {
    name: 'without lease flags the label shows; a stalled state warns; an expired flag counts as no device',
    data: {
      device_presence: { active_device: { device_name: '<img src=x onerror="window.__pwned=1">' } },
      observability_status: { observability_class: 'quiet_eventless_day', stalled_flag: true },
      budget_quota_status: { active_slot: 'dusk', slot_cap: 3, daily_cap: 4, used: 6, exhausted: true },
      representation_lease_health: { leases: [{ scope: 'notes', status: 'Active' }] },
    },
    shows: ['当前活跃设备：<img src=x onerror="window.__pwned=1"> · 接力轮次 第 0 轮 · 已开启防旧端误覆盖', '运行卡顿需关注',
      '检测到运行节奏卡住', '当前时段：黄昏段（本段上限 3） · 今日剩余 0 / 4（已用 6） · 本段已用完，安静等待下时段'],
    hides: [],
    revokes: ['收回租约：随笔'],
  },
  {
    name: 'members of the wrong type count as missing',
    data: {
      device_presence: 'desk', observability_status: [], budget_quota_status: { daily_cap: '5', used: '2' },
      canonical_ledger_status: { present: 'yes' }, representation_lease_health: { leases: 'all' },
      proactive_outbound: { enabled: 'true', pending_queue: {} }, retirement_status: { status: 7 },
    },
    shows: ['当前暂无独占接力设备', '日常运行平稳，没有发现阻滞或异常。', '今日暂未产生预算消耗记录', '总账：待首次写入',
      '默认关闭·不主动打扰', '当前没有排队待发的主动消息。', '第一步：准备只读封存清单'],
    hides: [],
    revokes: [],
  },
];

test('device, budget and lease edge cases, wrong types and markup in the runtime reply', async () => {
  let current = {};
  const { page, errors, close } = await openCard({ rewriteRuntime: (data) => Object.assign(data, current) });
  try {
    for (const c of RUNTIME_CASES) {
      current = c.data;
      await redraw(page);
      const shown = await hostText(page);
      for (const part of c.shows) assert.ok(shown.includes(part), c.name + ': ' + part);
      for (const part of c.hides) assert.ok(!shown.includes(part), c.name + ': not ' + part);
      assert.deepEqual(await buttonTexts(page, 'revoke'), c.revokes, c.name);
    }
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('all four replies unavailable, and a reply that is not JSON: every section says it is not connected', async () => {
  const { page, errors, close } = await openCard();
  const notConnected = ['多载体适配模块暂未连接，稍后可切换当前终端体验。', '身体状态长期历程模块暂未连接。', '备份核对模块暂未连接，当前保持诚实留白。',
    '暂未读取到意义版本记录。', '暂未读取到分叉谱系记录。', '设备接力状态暂未连接。', '省电保底状态暂未连接。', '工作台断点与色板关联模块暂未连接。',
    '运行状态接口暂未连接，当前保持诚实留白。', '四段预算状态暂未连接。', '总账、情绪与权限租约健康信息暂未连接。', '主动联络队列暂未连接。',
    '归档封存状态暂未连接，请待服务在线后再操作。'];
  try {
    setDayScenario(env.desktop, { rules: ['world-lineage', 'runtime-migration', 'honest-ux', 'crossmodal']
      .map((name) => ({ method: 'GET', path: PHONE + name, status: 503, text: 'down' })) });
    await redraw(page);
    let shown = await hostText(page);
    for (const part of notConnected) assert.ok(shown.includes(part), part);
    assert.equal(await page.getAttribute(inCard('[data-wb-retirement]'), 'data-wb-retirement'), 'UNAVAILABLE');
    for (const control of ['[data-wb-act^="retire"]', '[data-wb-act="revoke"]', '[aria-pressed]']) {
      assert.equal(await page.locator(inCard(control)).count(), 0, control);
    }

    setDayScenario(env.desktop, {});
    await page.route((url) => url.pathname === RUNTIME, (route) => route.fulfill({ status: 200, contentType: 'text/html', body: '<html>' }));
    await redraw(page);
    shown = await hostText(page);
    assert.ok(shown.includes('运行状态接口暂未连接') && shown.includes('书房台式机') === false, 'the runtime sections only');
    assert.ok(shown.includes('港口黄昏速写') && shown.includes('轻感冒'), 'the other replies still draw');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    setDayScenario(env.desktop, {});
    await close();
  }
});

test('retirement in lower case opens at step two', async () => {
  const { page, errors, close } = await openCard({
    rewriteRuntime: (data) => {
      data.retirement_status = { status: 'pending_confirmation', prepared_at: '2026-12-01', archive_manifest: { keepsake_count: 3, works_count: 2 } };
    },
  });
  try {
    assert.equal(await page.getAttribute(inCard('details[data-wb-retirement]'), 'open'), '');
    const shown = await hostText(page);
    for (const part of ['待二次确认', '第二步：核对清单并二次确认只读封存', '清单准备时间：2026-12-01', '只读保留清单：珍藏信物 3 项 · 作品草稿 2 项',
      '「确认温和封存归档」']) assert.ok(shown.includes(part), part);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('retirement walks from step one to sealed with the service phrase', async () => {
  const { page, errors, close } = await openCard();
  const state = () => page.getAttribute(inCard('details[data-wb-retirement]'), 'data-wb-retirement');
  try {
    assert.equal(await state(), 'ACTIVE');
    assert.equal(await page.getAttribute(inCard('details[data-wb-retirement]'), 'open'), null, 'closed while active');
    await page.click(inCard('details[data-wb-retirement] > summary'));
    await page.fill(inCard('[data-wb-form="retire-prepare"] [data-wb-field="reason"]'), '想让她好好休息');
    await click(page, '[data-wb-act="retire-prepare"]');
    await toastIs(page, '已整理只读封存清单，请核对口令后决定是否二次确认');
    const [prepare] = actions('runtime-migration', 'prepare_dignified_retirement');
    assert.deepEqual([prepare.reason_cn, 'farewell_note_cn' in prepare], ['想让她好好休息', false]);
    await page.waitForFunction((id) => document.querySelector('#' + id + ' [data-wb-retirement="PENDING_CONFIRMATION"][open]'), HOST);
    const shown = await hostText(page);
    for (const part of ['「我同意让她安静地封存」', '只读保留清单：全部回忆、信物与手艺记录只读保留 · 回忆记录 42 项 · 珍藏信物 7 项 · 手艺条目 5 项',
    ]) assert.ok(shown.includes(part), part);
    // the stand-in stamps the list when it prepares it, on the town's clock
    assert.match(shown, /清单准备时间：\d{4}-\d{2}-\d{2} \d{2}:\d{2}/);

    await click(page, '[data-wb-act="retire-confirm"]');
    await toastIs(page, '请先完整输入确认口令后再确认封存');
    assert.deepEqual(actions('runtime-migration', 'confirm_dignified_retirement'), [], 'an empty phrase is not sent');
    const confirmForm = inCard('[data-wb-form="retire-confirm"] ');
    await page.fill(confirmForm + '[data-wb-field="phrase"]', '随便');
    await click(page, '[data-wb-act="retire-confirm"]');
    await toastIs(page, '输入的确认口令与清单口令不一致，请核对后再试');
    await page.fill(confirmForm + '[data-wb-field="phrase"]', '我同意让她安静地封存');
    await page.fill(confirmForm + '[data-wb-field="farewell"]', '晚安，小镇');
    await click(page, '[data-wb-act="retire-confirm"]');
    await toastIs(page, '已完成只读封存归档，所有回忆与信物均完好留存');
    const confirms = actions('runtime-migration', 'confirm_dignified_retirement');
    assert.deepEqual([confirms.at(-1).confirmation_phrase, confirms.at(-1).farewell_note_cn], ['我同意让她安静地封存', '晚安，小镇']);
    await page.waitForFunction((id) => document.querySelector('#' + id + ' [data-wb-retirement="RETIRED_ARCHIVE_SEALED"][open]'), HOST);
    const sealed = await hostText(page);
    for (const part of ['已温和封存为只读档案', '告别留话：晚安，小镇', '已温和封存']) assert.ok(sealed.includes(part), part);
    assert.match(sealed, /封存时间：\d{4}-\d{2}-\d{2} \d{2}:\d{2}/, "the stand-in's stamp of the sealing");
    assert.equal(await page.locator(inCard('[data-wb-act^="retire"]')).count(), 0, 'no controls once sealed');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});
