// The honest-UX page module's panel against the desktop on a laid-out stand-in backend: runtime
// cards from other document shapes, the chatless review over the chat rows, bad document input,
// the panel's actions journaled by the day service, the room stage's provenance strip, and the
// module offline. Each test adds its own host elements.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { errorText, openPage, setDayScenario, standInWorld, stopDayService, toastIs, until, useBrowserAndDesktop } from './harness.mjs';
import {
  addHosts, assertShows, lastPost as lastPostOf, MARKUP, openWithState as openWithStateOf, PHONE_HONEST, textOf,
} from './honest-ux-kit.mjs';

const env = useBrowserAndDesktop({ backend: true });
const openWithState = (options) => openWithStateOf(env, options);
const lastPost = (pathname) => lastPostOf(env, pathname);

test('runtime cards from other document shapes: counted origins, bar widths and the active pack', async () => {
  const { page, errors, close } = await openPage(env.browser, env.desktop);
  try {
    await addHosts(page, ['v02PersonalSkillBookHost', 'v02PersonalityDriftHost']);
    const seen = await page.evaluate(() => {
      const mod = window.__velkinV02HonestUX;
      const book = document.getElementById('v02PersonalSkillBookHost');
      const drift = document.getElementById('v02PersonalityDriftHost');
      mod.renderPersonalSkillBookCard(book, { ok: true, runtime_migration: { skill_book: { counts: { retired: 'many' }, items: [
        { method_id: 'a', origin: 'LOCAL_TOOL' }, { method_id: 'b', origin: 'SOMETHING_ELSE', status: 'UNVALIDATED_AFTER_MIGRATION' },
        { method_id: 'c', origin: 'EXTERNAL_LOOKUP', status: 'odd' }, 'not an entry'] } } });
      mod.renderPersonalityDriftCard(drift, { ok: true, data: { personality_drift: {
        notable_shift: true,
        dimensions: [{ score: 0 }, { score: 1 }, { score: 0.5 }, { score: 150 }, { score: -3 }, { score: 'high' }],
        recheck_packs: [{ recheck_id: 'p1', status: 'OPEN', items: [{ item_id: 'i1', prompt_cn: '第一组' }] },
          { recheck_id: 'p2', status: 'DONE', items: [{ item_id: 'i2', prompt_cn: '第二组' }] }] } } });
      return {
        book: book.innerText,
        bars: [...drift.querySelectorAll('[data-hux-bar]')].map((b) => Number(b.dataset.huxBar)),
        drift: drift.innerText,
        warn: drift.querySelector('.v02-hux-head .v02-hux-pill').classList.contains('is-warn'),
      };
    });
    assertShows(seen.book, ['自己练成的手艺 1', '借助本地工具 1', '查资料照做 1', '待复验 1', '已退役 0', '常规可用']);
    assert.deepEqual(seen.bars, [0, 100, 50, 100, 4], 'five dimensions at most; 0..1 as a fraction, else clamped');
    assert.ok(seen.drift.includes('第一组') && !seen.drift.includes('第二组'), 'the last open pack, not the last pack');
    assert.ok(seen.warn, 'a notable shift is a warning');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('chatless review hides the chat rows and shows them again; unmount ends it', async () => {
  const { page, errors, close } = await openWithState();
  try {
    await addHosts(page, ['v02HonestUXClassicHost']);
    await page.evaluate(() => {
      // Two chat rows of the talk page, as its history draws them.
      for (const text of ['早上好', '今天去码头吗']) {
        const row = document.createElement('div');
        row.className = 'mrow';
        row.textContent = text;
        document.getElementById('chat').appendChild(row);
      }
      window.__velkinV02HonestUX.mount('v02HonestUXClassicHost');
    });
    await page.locator('#page-talk').evaluate((talk) => { talk.style.display = 'block'; });
    const rowsShown = () => page.evaluate(() => [...document.querySelectorAll('#chat .mrow')].map((r) => getComputedStyle(r).display !== 'none'));
    const toggle = '#v02HonestUXClassicHost [data-hux-action="toggle-chatless"]';
    await page.waitForSelector(toggle);
    assert.deepEqual(await rowsShown(), [true, true]);

    await page.click(toggle);
    assert.deepEqual(await rowsShown(), [false, false], 'hidden under the chatless class');
    const on = await page.evaluate(() => ({
      classes: ['body', '#page-talk', '#chat'].map((s) => document.querySelector(s).classList.contains('velkin-chatless-review')),
      pressed: document.querySelector('[data-hux-action="toggle-chatless"]').getAttribute('aria-pressed'),
      label: document.querySelector('[data-hux-action="toggle-chatless"]').textContent,
      note: getComputedStyle(document.querySelector('[data-hux-note-for="chat"]')).display,
      pill: document.querySelector('[data-hux-slot="traces"]').innerText,
      rows: document.querySelectorAll('#chat .mrow').length,
    }));
    assert.deepEqual(on.classes, [true, true, true]);
    assert.equal(on.pressed, 'true');
    assert.equal(on.label, '恢复显示聊天记录');
    assert.notEqual(on.note, 'none', 'the chat says why it looks empty');
    assert.ok(on.pill.includes('聊天泡泡已隐去（仅隐藏视图，未删记录）'));
    assert.equal(on.rows, 2, 'nothing is deleted');

    await page.click(toggle);
    assert.deepEqual(await rowsShown(), [true, true], 'shown again');
    assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector('[data-hux-note-for="chat"]')).display), 'none');
    assert.deepEqual(await page.evaluate(() => window.__huxEvents), ['chatless:true', 'chatless:false']);

    assert.equal(await page.evaluate(() => window.__velkinV02HonestUX.toggleChatlessReviewMode(true)), true);
    await page.evaluate(() => window.__velkinV02HonestUX.unmount());
    assert.deepEqual(await rowsShown(), [true, true], 'unmount ends the mode');
    assert.equal(await page.evaluate(() => window.__velkinV02HonestUX.isChatlessReviewMode()), false);
    assert.equal(await page.evaluate(() => document.getElementById('v02HonestUXClassicHost').childElementCount), 0);
    assert.deepEqual((await page.evaluate(() => window.__huxEvents)).slice(-2), ['chatless:true', 'chatless:false']);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('bad document input falls back and markup in its texts shows as text', async () => {
  const { page, errors, close } = await openWithState();
  try {
    setDayScenario(env.desktop, { rules: [{ method: 'GET', path: PHONE_HONEST, json: { ok: true, data: {
      provenance: { source_domain: 'somewhere_new', last_synced_at: 'yesterday-ish', unverified_count: 'two', epistemic_status: 'VERIFIED' },
      scraps: [{ title_cn: MARKUP, shared: true, outcome: 'unfinished', applicability_tags: [MARKUP, 'b', 'c', 'd'] }],
      personal_tools: 'not a list',
      periods: [{ title_cn: '港口', shared: true, episode_count: 'many', period_id: 'p-1' }],
      md_conflicts: [{ artifact_id: 'md-x', label_cn: MARKUP, shared: true }],
      rescaled_copractices: { not: 'a list' },
    } } }] });
    await addHosts(page, ['v02HonestUXClassicHost']);
    await page.evaluate(async () => {
      const mod = window.__velkinV02HonestUX;
      mod.renderHonestUXPanel(document.getElementById('v02HonestUXClassicHost'), await mod.fetchState(true));
    });
    const text = await textOf(page, '#v02HonestUXClassicHost');
    assertShows(text, ['来源：本地生活状态', '最后同步：最近已记录', '已按来源核实', MARKUP, '未完稿回收 · ' + MARKUP + ' · b · c',
      '残片 1 · 工具 0', '汇整了 0 段该时期的真实经过', '还没有轻量的共同习惯']);
    assert.ok(!text.includes('· d'), 'three tags at most');
    assert.ok(!text.includes('项待核实'), 'a count that is not a number counts as none');
    assert.equal(await page.evaluate(() => document.querySelectorAll('#v02HonestUXClassicHost img').length), 0);
    assert.equal(await page.evaluate(() => window.__injected), undefined);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    setDayScenario(env.desktop, {});
    await close();
  }
});

test('the panel from the stand-in: each action journals its payload, re-reads and redraws', async () => {
  const { page, errors, close } = await openWithState();
  try {
    await addHosts(page, ['v02HonestUXClassicHost']);
    await page.evaluate(() => window.__velkinV02HonestUX.mount(document.getElementById('v02HonestUXClassicHost')));
    const host = '#v02HonestUXClassicHost';
    await page.waitForSelector(host + ' [data-hux-mark-seen]');
    const { reading } = standInWorld(env.desktop);
    const bookmark = '《' + reading.title + '》第 ' + reading.bookmark_page + ' 页';  // the world's book at its bookmark
    assertShows(await textOf(page, host), [
      '来源：屋里物件与痕迹', '存在尚未核实的结果（1 项待核实）', '隐去聊天，只看生活痕迹',
      '不看对话，只看', '屋里物件 2', '窗台上晾着的贝壳 · 书桌上摊开的潮汐表', '阅读书签 1', bookmark, '等待与收尾 0', '暂无新增痕迹',
      '港口散步笔记', '外部已改动，与当前记录不一致', '葱油饼做法', '版本一致', '不自动覆盖合并',
      '已先暂停读取与外发，等待确认忘掉范围', '傍晚沿海边散步', '轻量接力', '每周写一封慢信', '无负担暂歇', '零亏欠感',
      '贝壳风铃草图', '试作残片 · 手作 · 窗边 · 送人', '潮汐小表', '保留 3 个选项 · 已精简 2 个', '秋天的港口', '每天傍晚去码头看渔船回来。', '已公开 1 期']);
    const shown = await textOf(page, host);
    assert.match(shown, /最后同步：(\d{2}-\d{2} )?08:30(?!:)/, 'the sync time is a moment on the town\'s clock, not a duration');
    assert.ok(!/\.md\b/.test(shown), 'documents are named without their file kind');
    assert.ok(!shown.includes('昨晚说的那句气话') && !shown.includes('私人小账本'), 'no conversation text, no private tool');
    assert.equal(await page.locator(host + ' [data-hux-mark-seen]').count(), 1, 'only the diverged document can be marked');
    assert.equal(await page.locator(host + ' [data-hux-confirm-practice]').count(), 1, 'the partner\'s own proposal waits');

    const clarify = async (caseId, scope) => {
      const form = `${host} [data-hux-case-form="${caseId}"]`;
      await page.selectOption(form + ' [data-hux-field="scope_choice"]', scope);
      await page.click(form + ' [data-hux-clarify-case]');
    };
    // Each action: what the user does, the fields the day service receives (and those it must not),
    // the toast, and what the redrawn panel shows.
    const actions = [
      ['mark seen', () => page.click(host + ' [data-hux-mark-seen="md-harbor-notes"]'),
        { action: 'mark_representation_divergence_seen', artifact_id: 'md-harbor-notes', representation_state: 'DIVERGED', observed_head_hash: '9f2c41ab07' },
        [], '已记录知悉外部改动', () => page.$eval(host + ' [data-hux-mark-seen]', (b) => b.disabled && b.textContent === '已标记知悉')],
      ['pause the last passage', () => page.click(host + ' [data-hux-action="forget-hold"]'),
        { action: 'request_forget_scope_hold', scope_hint: 'recent_turn' }, [], '已先暂停刚才那段',
        () => page.$$eval(host + ' [data-hux-clarify-case]', (b) => b.length === 2)],
      ['clarify a time window', () => clarify('forget-evening', 'time_window'),
        { action: 'clarify_forget_scope', case_id: 'forget-evening', scope_choice: 'time_window', window_minutes: 30 }, [], '已确认要忘掉的范围',
        () => page.$$eval(host + ' [data-hux-clarify-case]', (b) => b.length === 1)],
      ['clarify a topic', () => clarify('forget-2', 'current_topic'),
        { action: 'clarify_forget_scope', case_id: 'forget-2', scope_choice: 'current_topic' }, ['window_minutes'], '已确认要忘掉的范围',
        () => page.$$eval(host + ' [data-hux-clarify-case]', (b) => b.length === 0)],
      ['confirm a practice', () => page.click(host + ' [data-hux-confirm-practice="cp-evening-walk"]'),
        { action: 'confirm_rescaled_copractice', practice_id: 'cp-evening-walk', scale_mode: 'light_relay', confirmed: true }, [], '已确认这项共同节奏',
        () => page.$eval(host + ' [data-hux-confirm-practice]', (b) => b.disabled && b.textContent === '已确认')],
      ['propose a practice', async () => {
        await page.fill(host + ' [data-hux-propose-form] [data-hux-field="title"]', '周末一起晒被子');
        await page.selectOption(host + ' [data-hux-propose-form] [data-hux-field="scale_mode"]', 'quiet_checkin');
        await page.fill(host + ' [data-hux-propose-form] [data-hux-field="note_cn"]', '不用每周都做');
        await page.click(host + ' [data-hux-action="propose-copractice"]');
      }, { action: 'propose_rescaled_copractice', title: '周末一起晒被子', scale_mode: 'quiet_checkin', note_cn: '不用每周都做' }, [], '已温和提出这个调整',
      () => page.$eval(host, (h) => h.innerText.includes('周末一起晒被子') && h.querySelectorAll('[data-hux-confirm-practice]').length === 1)],
    ];
    for (const [name, act, expected, absent, toast, redrawn] of actions) {
      const before = lastPost(PHONE_HONEST).count;
      const events = (await page.evaluate(() => window.__huxEvents)).length;
      await act();
      await toastIs(page, toast);
      await until(name + ' redrawn', redrawn);
      const { count, last } = lastPost(PHONE_HONEST);
      assert.equal(count, before + 1, name);
      for (const [key, value] of Object.entries(expected)) assert.deepEqual(last[key], value, `${name}: ${key}`);
      for (const key of absent) assert.ok(!(key in last), `${name} sends no ${key}`);
      assert.deepEqual((await page.evaluate(() => window.__huxEvents)).slice(events), ['hux-action'], name);
    }

    // A proposal without a title is not sent.
    const before = lastPost(PHONE_HONEST).count;
    await page.click(host + ' [data-hux-action="propose-copractice"]');
    await toastIs(page, '请先写下想调整的共同习惯名称');
    assert.equal(lastPost(PHONE_HONEST).count, before);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the room stage: the provenance strip in its top bar hides the talk column\'s bubbles', async () => {
  const { page, errors, close } = await openWithState({ homeMode: 'stage' });
  try {
    const strip = '#v02HonestUXTopbarStrip';
    await until('the strip from the stand-in', async () => {
      await page.evaluate(() => window.v02SyncHonestUXStrip(true));
      return (await textOf(page, strip)).includes('来源：屋里物件与痕迹');
    }, 20000);
    assertShows(await textOf(page, strip), ['最后同步：', '存在尚未核实的结果（1 项待核实）']);
    assert.match(await textOf(page, strip), /最后同步：(\d{2}-\d{2} )?08:30(?!:)/);
    await page.waitForSelector('#v05TalkMsgList .rt-row');
    const bubblesShown = () => page.$$eval('#v05TalkMsgList .rt-row', (rows) => rows.map((r) => getComputedStyle(r).display !== 'none'));
    assert.ok((await bubblesShown()).every(Boolean));
    await page.click(strip + ' [data-hux-action="toggle-chatless"]');
    assert.ok((await bubblesShown()).every((shown) => !shown), 'hidden from the strip');
    assert.equal(await page.getAttribute(strip + ' [data-hux-action="toggle-chatless"]', 'aria-pressed'), 'true', 'the strip follows');
    assert.ok(await page.isVisible('[data-hux-note-for="v05TalkMsgList"]'));
    await page.click(strip + ' [data-hux-action="toggle-chatless"]');
    assert.ok((await bubblesShown()).every(Boolean), 'shown again');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

// Last: it stops the day service.
test('offline: the strip says not connected and no card lists anything', async () => {
  const { page, errors, close } = await openWithState();
  try {
    stopDayService(env.desktop);
    await addHosts(page, ['v02HonestUXClassicHost']);
    await until('the offline document', () => page.evaluate(async () => {
      const doc = await window.__velkinV02HonestUX.fetchState(true);
      return doc.status === 'unavailable';
    }), 30000);
    await page.evaluate(() => window.__velkinV02HonestUX.renderHonestUXPanel(document.getElementById('v02HonestUXClassicHost')));
    const host = '#v02HonestUXClassicHost';
    assertShows(await textOf(page, host + ' [data-hux-slot="provenance"]'), ['暂未连接上游服务', '未连接', '暂未连接，显示为未核实状态']);
    assertShows(await textOf(page, host), ['暂未连接记忆边界模块，稍后可重试。']);
    assert.equal(await page.locator(host + ' [data-hux-slot]:not([data-hux-slot="traces"]) .v02-hux-row').count(), 0);
    assert.deepEqual(await page.$$eval(host + ' [data-hux-slot="traces"] .v02-hux-row-meta', (m) => m.map((e) => e.textContent)),
      Array(4).fill('暂未读取到该类记录'));
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});
