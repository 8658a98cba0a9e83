// The honest-UX page module against the desktop on a laid-out stand-in backend: what the state
// reads keep, failures as sentences, a button while its post runs, reads and posts through the
// page's request kit, and the runtime cards drawn from the stand-in's documents with each recheck's
// payload as the day service journals it. The panel, the chatless review and the room's strip are
// in honest-ux-panel-stand-in.test.mjs. Each test adds its own host elements; the module's time
// runs on the page clock.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { errorText, openPage, pauseClockAhead, recordRequests, setDayScenario, toastIs, until, useBrowserAndDesktop } from './harness.mjs';
import {
  addHosts, assertShows, domainOf, HONEST, lastPost as lastPostOf, openWithState as openWithStateOf, PHONE_HONEST, PHONE_RUNTIME, textOf,
} from './honest-ux-kit.mjs';

const env = useBrowserAndDesktop({ backend: true });
const openWithState = (options) => openWithStateOf(env, options);
const lastPost = (pathname) => lastPostOf(env, pathname);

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

// While a button's post runs, the mount's read comes back with the same document, or else a read
// begun after the post brings a changed one: either way the panel on screen stays, its button
// busy, until the post is answered.
for (const changed of [false, true]) {
  test('a button waits while its post runs, and a refused action tells why and can be tried again'
    + (changed ? ' (a changed read meanwhile)' : ''), async () => {
    const { page, errors, close } = await openWithState();
    try {
      await addHosts(page, ['v02HonestUXClassicHost']);
      // The mount draws the cached document and reads it again. That read is held until the click's
      // post has begun, and the post until the test answers.
      let releaseRead;
      const readHeld = new Promise((resolve) => { releaseRead = resolve; });
      let answer;
      const held = new Promise((resolve) => { answer = resolve; });
      await page.route((url) => url.pathname === HONEST, async (route) => {
        if (route.request().method() !== 'POST') {
          await readHeld;
          if (!changed) return route.fallback();
          const reply = await route.fetch();
          const doc = await reply.json();
          doc.data.provenance.source_domain = 'workspace_md';
          return route.fulfill({ response: reply, json: doc });
        }
        await held;
        return route.fulfill({ status: 409, contentType: 'text/plain', body: '' });
      });
      // The module's reads are counted as begun and as handled: a task after a read's answer is
      // read, the module has drawn whatever it draws from it.
      await page.evaluate(() => {
        const send = window.fetch;
        const handled = () => setTimeout(() => { window.__readsHandled++; }, 0);
        Object.assign(window, { __readsBegun: 0, __readsHandled: 0 });
        window.fetch = async (address, init) => {
          if (!String(address).startsWith('/api/v07/v02-honest-ux') || (init && init.method && init.method !== 'GET')) {
            return send(address, init);
          }
          window.__readsBegun++;
          let answer;
          try {
            answer = await send(address, init);
          } catch (err) {
            handled();
            throw err;
          }
          const json = answer.json.bind(answer);
          answer.json = () => json().finally(handled);
          return answer;
        };
        window.__huxPanel = window.__velkinV02HonestUX.mount('v02HonestUXClassicHost');
        window.__firstPanel = document.querySelector('#v02HonestUXClassicHost [data-hux-panel]');
      });
      const button = '#v02HonestUXClassicHost [data-hux-confirm-practice="cp-evening-walk"]';
      const disabled = () => page.$eval(button, (b) => b.disabled);
      const firstPanelShown = () => page.evaluate(() => document.querySelector('#v02HonestUXClassicHost [data-hux-panel]') === window.__firstPanel);
      await page.click(button);
      assert.equal(await disabled(), true, 'disabled while the post runs');
      releaseRead();
      await until('the mount\'s read handled', () => page.evaluate(() => window.__readsBegun > 0 && window.__readsHandled === window.__readsBegun));
      if (changed) await page.evaluate(() => window.__huxPanel.refresh());
      assert.equal(await firstPanelShown(), true, 'the panel on screen stays while the post runs');
      assert.equal(await disabled(), true, 'still busy after the read came back');
      answer();
      await toastIs(page, '当前状态已变化或存在冲突，请刷新后重试');
      assert.equal(await disabled(), false, 'enabled again after the refusal');
      assert.equal(await firstPanelShown(), !changed, changed ? 'the changed read is drawn once the post is answered' : 'nothing new to draw');
      assert.deepEqual(await page.evaluate(() => window.__huxEvents), [], 'a refusal announces no new state');
      assert.deepEqual(errors, [], errorText(errors));
    } finally {
      await close();
    }
  });
}

test('the page\'s request kit carries the reads and posts: answers of every status, and none at all', async () => {
  const { page, errors, close } = await openPage(env.browser, env.desktop);
  try {
    const seen = await page.evaluate(async () => {
      const mod = window.__velkinV02HonestUX;
      const send = window.fetch;
      const calls = [];
      const results = {};
      // The module's requests meet the answer of the step; the others go on to the stand-in.
      let answer = null;
      window.fetch = async (address, init) => {
        if (!String(address).startsWith('/api/v07/v02-honest-ux')) return send(address, init);
        return answer(String(address), init || {});
      };
      const noted = (address, init) => calls.push([init.method || 'GET', address].concat(init.body ? [JSON.parse(init.body)] : []));
      try {
        answer = (address, init) => {
          noted(address, init);
          return Response.json({ ok: true, data: { provenance: { source_domain: 'room_objects' } } });
        };
        results.read = mod.buildProvenanceSummary(await mod.fetchState(true)).domainLabel;
        answer = () => new Response('', { status: 502 });
        results.readDown = await mod.fetchState(true);
        answer = (address, init) => {
          noted(address, init);
          return Response.json({ reason_code: 'FORBIDDEN_PARTNER_ACTION' }, { status: 403 });
        };
        results.refused = mod.formatActionFailure(await mod.postAction({ action: 'x' }), 'fallback');
        answer = () => { throw new TypeError('Failed to fetch'); };
        results.none = await mod.postAction({ action: 'x' });
      } finally {
        window.fetch = send;
      }
      return { calls, results };
    });
    assert.deepEqual(seen.calls, [['GET', '/api/v07/v02-honest-ux'], ['POST', '/api/v07/v02-honest-ux', { action: 'x' }]]);
    assert.equal(seen.results.read, '房间摆设与物件');
    assert.deepEqual(seen.results.readDown, { ok: false, unavailable: true, status: 'unavailable', reason_code: 'HTTP_502', reason: '状态读取未完成' });
    assert.equal(seen.results.refused, '该操作仅限本人确认，伴侣侧无法直接执行');
    assert.deepEqual(seen.results.none, { ok: false, unavailable: true, reason: '暂未连接到上游状态服务' });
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
      '葱油饼', '试顺手了', '版本 3 · 载体 stand-in-model · 范围 厨房 · 试用 9 次 · 顺利 8 次', '换模型待复验', '已体面退役',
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
      await until(expected.action + ' reloaded', () => page.evaluate((n) => window.__reloads === n, index + 1))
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
