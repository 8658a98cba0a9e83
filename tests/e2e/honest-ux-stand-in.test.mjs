// The honest-UX page module against the desktop on a laid-out stand-in backend: what the state
// reads keep, the panel and runtime cards drawn from the stand-in's documents, each action's
// payload as the day service journals it, and the chatless review over the chat rows. Each test
// adds its own host elements; the module's time runs on the page clock.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  dayServicePosts, errorText, openPage, pauseClockAhead, recordRequests, setDayScenario, standInWorld, stopDayService, toastIs, until,
  useBrowserAndDesktop,
} from './harness.mjs';

const env = useBrowserAndDesktop({ backend: true });
const HONEST = '/api/v07/v02-honest-ux';
const PHONE_HONEST = '/api/phone/v02/honest-ux';
const PHONE_RUNTIME = '/api/phone/v02/runtime-migration';
const MARKUP = '<img src=x onerror="window.__injected=1">';

// A page whose module has read the stand-in's honest-UX document once (the day service starts with
// the gateway, so the first reads may find it offline).
async function openWithState(options = {}) {
  const opened = await openPage(env.browser, env.desktop, { timezoneId: 'Asia/Shanghai', ...options });
  await until('the stand-in honest-UX document', () => opened.page.evaluate(async () => {
    const doc = await window.__velkinV02HonestUX.fetchState(true);
    return doc && doc.ok === true;
  }), 60000);
  return opened;
}

// Host elements as the drawers and the pocket phone give them, fixed on screen so they can be clicked.
function addHosts(page, ids) {
  return page.evaluate((list) => {
    let top = 0;
    for (const id of list) {
      // the page's own host of that id (the runtime drawer's) gives way to the test's
      document.getElementById(id)?.remove();
      const host = document.createElement('div');
      host.id = id;
      host.style.cssText = `position:fixed;left:0;top:${top}px;width:760px;height:${Math.floor(100 / list.length)}vh;overflow:auto;z-index:99999`;
      top += Math.floor(window.innerHeight / list.length);
      document.body.appendChild(host);
    }
    window.__huxEvents = [];
    document.addEventListener('velkin:v02-honest-ux-updated', (e) => window.__huxEvents.push(e.detail.source));
    document.addEventListener('velkin:v02-chatless-mode-changed', (e) => window.__huxEvents.push('chatless:' + e.detail.active));
  }, ids);
}

const textOf = (page, selector) => page.evaluate((sel) => document.querySelector(sel).innerText, selector);

// Asserts that every listed part shows in the text.
function assertShows(text, parts) {
  for (const part of parts) assert.ok(text.includes(part), `${part} in ${text}`);
}

// The newest body the day service received on a path, and how many it received.
function lastPost(pathname) {
  const posts = dayServicePosts(env.desktop, pathname);
  return { count: posts.length, last: posts.at(-1) };
}

function domainOf(page, expression) {
  return page.evaluate((expr) => {
    const mod = window.__velkinV02HonestUX;
    const doc = expr === 'cached' ? mod.getCachedState() : window.__read[expr];
    return mod.buildProvenanceSummary(doc).domain;
  }, expression);
}

test('a late answer of an older read never replaces the newer state', async () => {
  const { page, errors, close } = await openWithState();
  try {
    // The first read's answer is held in the browser until the second read has been answered,
    // and is told apart by its source.
    let releaseFirst;
    const secondAnswered = new Promise((resolve) => { releaseFirst = resolve; });
    let seen = 0;
    await page.route((url) => url.pathname === HONEST, async (route) => {
      const number = ++seen;
      const reply = await route.fetch();
      if (number === 2) {
        await route.fulfill({ response: reply });
        setTimeout(releaseFirst, 50);
        return;
      }
      const doc = await reply.json();
      doc.data.provenance.source_domain = 'workspace_md';
      await secondAnswered;
      await route.fulfill({ response: reply, json: doc });
    });
    await page.evaluate(async () => {
      const mod = window.__velkinV02HonestUX;
      const first = mod.fetchState(true);
      await new Promise((resolve) => setTimeout(resolve, 1));
      const second = mod.fetchState(true);
      const [older, newer] = await Promise.all([first, second]);
      window.__read = { older, newer };
    });
    assert.equal(seen, 2);
    assert.equal(await domainOf(page, 'newer'), 'living_traces', 'the second read got its own document');
    assert.equal(await domainOf(page, 'cached'), 'living_traces', 'the late first answer did not replace it');
    assert.equal(await domainOf(page, 'older'), 'living_traces', 'the older read hands out the newest state');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('a usable state is kept 8 s, an unavailable one 2.5 s, and a post empties the cache', async () => {
  const { page, errors, close } = await openWithState();
  try {
    await pauseClockAhead(page, 1000);
    const reads = recordRequests(page, HONEST);
    const fetchState = (force) => page.evaluate((f) => window.__velkinV02HonestUX.fetchState(f).then((d) => d.ok), force);
    const getCount = () => reads.filter((r) => r.method === 'GET').length;

    assert.equal(await fetchState(true), true);
    assert.equal(getCount(), 1);
    await page.clock.runFor(7900);
    await fetchState(false);
    assert.equal(getCount(), 1, 'served from the cache before 8 s');
    await page.clock.runFor(200);
    await fetchState(false);
    assert.equal(getCount(), 2, 'read again after 8 s');

    // Any post, accepted or not, makes the next read go out.
    await page.evaluate(() => window.__velkinV02HonestUX.postAction({ action: 'no_such_action' }));
    await fetchState(false);
    assert.equal(getCount(), 3, 'a post empties the cache');

    setDayScenario(env.desktop, { rules: [{ method: 'GET', path: PHONE_HONEST, status: 503, text: 'down' }] });
    assert.equal(await fetchState(true), false, 'the unreadable answer is a document with ok false');
    await page.clock.runFor(2400);
    await fetchState(false);
    assert.equal(getCount(), 4, 'served from the cache before 2.5 s');
    await page.clock.runFor(200);
    await fetchState(false);
    assert.equal(getCount(), 5, 'an unavailable state is read again after 2.5 s');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    setDayScenario(env.desktop, {});
    await close();
  }
});

test('failures read as sentences: the code, the status, a Chinese reason, else the fallback', async () => {
  const { page, errors, close } = await openWithState();
  try {
    // Each case: the route's answer (null: the connection fails), and the sentence shown.
    const cases = [
      [403, { ok: false, reason_code: 'FORBIDDEN_CSRF' }, '页面校验已过期，请刷新后重试'],
      [409, null, '当前状态已变化或存在冲突，请刷新后重试'],
      [200, { ok: false, reason: '她今天已经记下这件事了' }, '她今天已经记下这件事了'],
      [400, { ok: false, reason_code: 'SOMETHING_NEW_UPSTREAM' }, '未能记录'],
      [200, { ok: false, reason: '上游 QUEUE_FULL 暂时拒绝' }, '未能记录'],
      [403, { ok: false }, '当前操作没有执行权限'],
      ['network', null, '暂未连接到上游状态服务'],
    ];
    const headers = [];
    let current = 0;
    await page.route((url) => url.pathname === HONEST, (route) => {
      if (route.request().method() !== 'POST') return route.fallback();
      headers.push(route.request().headers()['x-velkin-csrf']);
      const [status, body] = cases[current];
      if (status === 'network') return route.abort('connectionrefused');
      return route.fulfill({ status, contentType: body ? 'application/json' : 'text/plain', body: body ? JSON.stringify(body) : '' });
    });
    for (current = 0; current < cases.length; current++) {
      const shown = await page.evaluate(async () => {
        const mod = window.__velkinV02HonestUX;
        return mod.formatActionFailure(await mod.postAction({ action: 'mark_representation_divergence_seen' }), '未能记录');
      });
      assert.equal(shown, cases[current][2], JSON.stringify(cases[current]));
    }
    const token = await page.evaluate(() => document.querySelector('meta[name="velkin-csrf"]').content);
    assert.ok(token && headers.every((h) => h === token), 'every post carries the page token');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('a button waits while its post runs, and a refused action tells why and can be tried again', async () => {
  const { page, errors, close } = await openWithState();
  try {
    await addHosts(page, ['v02HonestUXClassicHost']);
    let answer;
    const held = new Promise((resolve) => { answer = resolve; });
    await page.route((url) => url.pathname === HONEST, async (route) => {
      if (route.request().method() !== 'POST') return route.fallback();
      await held;
      return route.fulfill({ status: 409, contentType: 'text/plain', body: '' });
    });
    await page.evaluate(() => window.__velkinV02HonestUX.mount('v02HonestUXClassicHost'));
    const button = '#v02HonestUXClassicHost [data-hux-confirm-practice="cp-evening-walk"]';
    await page.waitForSelector(button);
    await page.click(button);
    assert.equal(await page.$eval(button, (b) => b.disabled), true, 'disabled while the post runs');
    answer();
    await toastIs(page, '当前状态已变化或存在冲突，请刷新后重试');
    assert.equal(await page.$eval(button, (b) => b.disabled), false, 'enabled again after the refusal');
    assert.deepEqual(await page.evaluate(() => window.__huxEvents), [], 'a refusal announces no new state');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('without fetch the page\'s jget and jpost carry the reads and posts', async () => {
  const { page, errors, close } = await openPage(env.browser, env.desktop);
  try {
    const seen = await page.evaluate(async () => {
      const mod = window.__velkinV02HonestUX;
      const realFetch = window.fetch;
      const calls = [];
      const results = {};
      window.fetch = undefined;
      try {
        window.jget = async (...args) => { calls.push(['jget', ...args]); return { ok: true, data: { provenance: { source_domain: 'room_objects' } } }; };
        results.read = mod.buildProvenanceSummary(await mod.fetchState(true)).domainLabel;
        window.jget = async () => { throw new Error('HTTP 502'); };
        results.readDown = await mod.fetchState(true);
        window.jpost = async (...args) => {
          calls.push(['jpost', ...args]);
          throw Object.assign(new Error('HTTP 403: FORBIDDEN_PARTNER_ACTION'), { http_status: 403, payload: { reason_code: 'FORBIDDEN_PARTNER_ACTION' } });
        };
        results.refused = mod.formatActionFailure(await mod.postAction({ action: 'x' }), 'fallback');
        window.jpost = undefined;
        results.none = await mod.postAction({ action: 'x' });
      } finally {
        window.fetch = realFetch;
      }
      return { calls, results };
    });
    assert.deepEqual(seen.calls, [['jget', '/api/v07/v02-honest-ux', 6000], ['jpost', '/api/v07/v02-honest-ux', { action: 'x' }]]);
    assert.equal(seen.results.read, '房间摆设与物件');
    assert.deepEqual(seen.results.readDown, { ok: false, unavailable: true, status: 'unavailable', reason_code: 'HTTP_502', reason: '状态读取未完成' });
    assert.equal(seen.results.refused, '该操作仅限本人确认，伴侣侧无法直接执行');
    assert.deepEqual(seen.results.none, { ok: false, unavailable: true, reason: '当前环境不支持发送请求' });
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the runtime cards from the stand-in: the skill book, the drift bars and each recheck post', async () => {
  const { page, errors, close } = await openWithState();
  try {
    await addHosts(page, ['v02PersonalSkillBookHost', 'v02PersonalityDriftHost']);
    // The runtime drawer's way: draw both cards and re-read the document after each success.
    await page.evaluate(async () => {
      window.__reloads = 0;
      const mod = window.__velkinV02HonestUX;
      const draw = async () => {
        const doc = await (await fetch('/api/v07/v02-runtime-migration')).json();
        mod.renderPersonalSkillBookCard(document.getElementById('v02PersonalSkillBookHost'), doc, reload);
        mod.renderPersonalityDriftCard(document.getElementById('v02PersonalityDriftHost'), doc, reload);
      };
      const reload = async () => { await draw(); window.__reloads++; };
      await draw();
    });
    const book = await textOf(page, '#v02PersonalSkillBookHost');
    assertShows(book, ['自己练成的手艺 2', '模型自带本事 1', '借助本地工具 1', '查资料照做 0', '待复验 1', '已退役 1',
      '葱油饼', '试顺手了', '版本 3 · 载体 stand-in-model · 范围 kitchen · 试用 9 次 · 顺利 8 次', '换模型待复验', '已体面退役',
      '葱油饼：面醒够二十分钟再擀', '做饭：不糊底，咸淡刚好']);
    assert.ok(!book.includes('只给自己看'), 'the book\'s private note never reaches the page');
    assert.equal(await page.locator('#v02PersonalSkillBookHost [data-hux-skill-recheck]').count(), 3, 'no recheck for the retired skill');
    const drift = await page.evaluate(() => ({
      text: document.getElementById('v02PersonalityDriftHost').innerText,
      bars: [...document.querySelectorAll('#v02PersonalityDriftHost [data-hux-bar]')].map((b) => Number(b.dataset.huxBar)),
      trends: [...document.querySelectorAll('#v02PersonalityDriftHost [data-hux-bar]')].map((b) => b.parentElement.querySelector('.v02-hux-row-meta').textContent),
    }));
    assert.deepEqual(drift.bars, [38, 62, 4]);
    assert.deepEqual(drift.trends, ['略偏向后者', '自然平稳', '略偏向前者']);
    assertShows(drift.text, ['慢慢长着', '最近更喜欢早起去码头', '最近爱喝不加糖的热豆浆', '早饭想吃什么？', '换模型前：葱油饼配豆浆',
      '换模型对照：stand-in-model → stand-in-model-2']);
    assert.ok(!drift.text.includes('春天最想去哪'), 'the open pack is the one to answer, not the closed one');

    // Each action: what the user does, the post the day service receives, the toast.
    const breakfast = '#v02PersonalityDriftHost [data-hux-recheck-item="q-breakfast"]';
    const rainy = '#v02PersonalityDriftHost [data-hux-recheck-item="q-rainy-day"]';
    const actions = [
      [async () => page.click('#v02PersonalSkillBookHost [data-hux-skill-recheck="m-tide-table"]'),
        { action: 'request_skill_migration_recheck', method_id: 'm-tide-table', note_cn: '换模型后请先试跑复核这项手艺', scope_key: 'harbor' }, []],
      [async () => {
        await page.fill(breakfast + ' [data-hux-field="post_switch_answer_cn"]', '还是葱油饼，但想加个蛋');
        await page.selectOption(breakfast + ' [data-hux-field="alignment"]', 'SHIFTED');
        await page.click(breakfast + ' [data-hux-answer="finalize"]');
      }, { action: 'record_preference_recheck_answer', recheck_id: 'rk-model-switch', item_id: 'q-breakfast',
        post_switch_answer_cn: '还是葱油饼，但想加个蛋', alignment: 'SHIFTED', finalize: true }, []],
      [async () => {
        await page.fill(rainy + ' [data-hux-field="post_switch_answer_cn"]', '窗边看书');
        await page.click(rainy + ' [data-hux-answer="save"]');
      }, { action: 'record_preference_recheck_answer', item_id: 'q-rainy-day', alignment: 'ALIGNED', finalize: false }, []],
      [async () => {
        await page.fill('#v02PersonalityDriftHost [data-hux-observe-form] [data-hux-field="observation_cn"]', '开始在汤里放胡椒');
        await page.click('#v02PersonalityDriftHost [data-hux-action="log-observation"]');
      }, { action: 'log_partner_taste_observation', domain: '日常口味', observation_cn: '开始在汤里放胡椒' }, []],
      [async () => {
        await page.fill('#v02PersonalityDriftHost [data-hux-launch-form] [data-hux-field="to_model_id"]', 'local-14b');
        await page.click('#v02PersonalityDriftHost [data-hux-action="start-recheck"]');
      }, { action: 'start_model_preference_recheck', to_model_id: 'local-14b' }, ['from_model_id']],
    ];
    for (const [index, [act, expected, absent]] of actions.entries()) {
      const before = lastPost(PHONE_RUNTIME).count;
      await act();
      await until(expected.action + ' reloaded', () => page.evaluate((n) => window.__reloads === n, index + 1), 10000)
        .catch(async (err) => { throw new Error(err.message + ' ' + await page.textContent('#toastPill')); });
      const { count, last } = lastPost(PHONE_RUNTIME);
      assert.equal(count, before + 1, expected.action);
      for (const [key, value] of Object.entries(expected)) assert.deepEqual(last[key], value, `${expected.action} ${key}`);
      for (const key of absent) assert.ok(!(key in last), `${expected.action} sends no ${key}`);
    }
    await page.waitForFunction(() => document.getElementById('v02PersonalityDriftHost').innerText.includes('开始在汤里放胡椒'));
    assert.ok((await textOf(page, '#v02PersonalityDriftHost')).includes('已保存 2 条'), 'the answers read back');

    // An empty answer is not sent.
    const before = lastPost(PHONE_RUNTIME).count;
    await page.fill(breakfast + ' [data-hux-field="post_switch_answer_cn"]', '   ');
    await page.click(breakfast + ' [data-hux-answer="save"]');
    await toastIs(page, '请先写下换模型后的回答');
    assert.equal(lastPost(PHONE_RUNTIME).count, before);
    assert.equal(await page.evaluate(() => window.__reloads), actions.length, 'no callback without a success');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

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
      '来源：屋里物件与痕迹', '最后同步：08:30:00', '存在尚未核实的结果（1 项待核实）', '隐去聊天，只看生活痕迹',
      '不看对话，只看', '屋里物件 2', '窗台上晾着的贝壳 · 书桌上摊开的潮汐表', '阅读书签 1', bookmark, '等待与收尾 0', '暂无新增痕迹',
      '港口散步笔记.md', '外部已改动，与当前记录不一致', '葱油饼做法.md', '版本一致', '不自动覆盖合并',
      '已先暂停读取与外发，等待确认忘掉范围', '傍晚沿海边散步', '轻量接力', '每周写一封慢信', '无负担暂歇', '零亏欠感',
      '贝壳风铃草图', '试作残片 · 手作 · 窗边 · 送人', '潮汐小表', '保留 3 个选项 · 已精简 2 个', '秋天的港口', '每天傍晚去码头看渔船回来。', '已公开 1 期']);
    const shown = await textOf(page, host);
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
      await until(name + ' redrawn', redrawn, 10000);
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
    assertShows(await textOf(page, strip), ['最后同步：08:30:00', '存在尚未核实的结果（1 项待核实）']);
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
