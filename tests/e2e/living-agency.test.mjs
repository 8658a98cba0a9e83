// The living-agency strip in a real browser with its two routes answered in the browser, for what
// the stand-in day service cannot give: string options and "暂时拿不准", markup in every text,
// replies of the wrong shape, the message chosen for a failed write, the restock's model hint and
// its 502 and 503, and the appointment's start in the page's time zone.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { errorText, openInstalledHome, toastIs, until, useBrowserAndDesktop } from './harness.mjs';

const env = useBrowserAndDesktop();

const AGENCY = '/api/v09/living-agency';
const WORLD = '/api/v09/world-commitments';
const STRIP = '#homeV09LivingAgencyStrip';
const MARKUP = '<b>粗体</b><img src=x onerror="window.__injected=1">';

const agencyDoc = (data) => ({ ok: true, unavailable: false, data: { blind_choices: [], growth_stances: [], ...data } });
const worldDoc = (data) => ({ ok: true, unavailable: false, data: { dynamic_catalog: { items: [], events: [] }, ...data } });
const configured = { llm_generator_status: { configured: true, model_name: 'demo-model', endpoint_host: 'llm.local:8443' } };

// Opens the home page with both routes answered by the page test: answers[path] is a function of
// the request giving { status, json } or { status, text }, or 'abort' for a network failure. The
// result records every request (method, path, body, CSRF header).
async function openAgencyHome(answers) {
  const requests = [];
  const opened = await openInstalledHome(env.browser, env.desktop, {}, async (page) => {
    for (const path of [AGENCY, WORLD]) {
      await page.route((url) => url.pathname === path, async (route) => {
        const request = route.request();
        requests.push({ method: request.method(), path, body: request.postDataJSON(), csrf: request.headers()['x-velkin-csrf'] });
        const answer = await answers[path](request);
        if (answer === 'abort') return route.abort();
        return route.fulfill({ status: answer.status || 200, contentType: 'application/json; charset=utf-8',
          body: answer.text != null ? answer.text : JSON.stringify(answer.json) });
      });
    }
  });
  await opened.page.waitForFunction(() => window.VelkinV09LivingAgency && window.VelkinV09LivingAgency.getCachedSnapshot().hasData);
  return { ...opened, requests, posts: () => requests.filter((r) => r.method === 'POST') };
}

const text = (page, selector = '') => page.$eval(STRIP + ' ' + selector, (el) => el.innerText);
const field = (key) => STRIP + ' [data-la-field="' + key + '"]';
// Empties the toast pill, so that the same message twice in a row is waited for again.
const clearToast = (page) => page.evaluate(() => { VelkinKit.$('toastPill').textContent = ''; });
const gets = (requests, path) => requests.filter((r) => r.method === 'GET' && r.path === path).length;
const forceRefresh = (page) => page.evaluate(() => window.VelkinV09LivingAgency.refresh({ force: true }));

test('a string option posts its position, "暂时拿不准" posts UNDECIDED, and markup stays text everywhere', async () => {
  const choice = { choice_id: 'c"1<x>', topic_cn: MARKUP, status: 'open_awaiting_both', options: ['海边', MARKUP, { label_cn: '家里' }] };
  const stance = { stance_id: 'st"1', topic_cn: '养猫', status: 'TENTATIVE', stance_summary_cn: MARKUP, provenance_tier: MARKUP };
  const { page, errors, close, requests, posts } = await openAgencyHome({
    [AGENCY]: (r) => (r.method() === 'GET' ? { json: agencyDoc({ blind_choices: [choice], growth_stances: [stance] }) } : { json: { ok: true } }),
    [WORLD]: () => ({ json: worldDoc({ venue_notices: [{ text_cn: MARKUP, notice_kind: MARKUP, venue_id: MARKUP }] }) }),
  });
  try {
    const row = STRIP + ' .v09-choice';
    assert.equal(await page.$eval(row, (el) => el.dataset.choiceId), 'c"1<x>', 'the id survives its attribute');
    assert.equal(await page.$eval(row + ' .v09-item-title', (el) => el.textContent), MARKUP);
    assert.equal(await page.$eval(STRIP + ' .v09-stance .v09-line', (el) => el.textContent), MARKUP);
    assert.deepEqual(await page.$$eval(STRIP + ' .v09-notice > div', (els) => els.map((el) => el.textContent)),
      ['门牌告示 · 粗体', MARKUP], 'an unknown notice kind is a door sign; a venue\'s name shows without its markup, the text as text');
    assert.equal(await page.evaluate(() => window.__injected), undefined);
    assert.equal(await page.$$eval(STRIP + ' img, ' + STRIP + ' b', (els) => els.length), 0);

    // the second and third options, then "暂时拿不准" after the three options
    for (const [position, label, id] of [[1, MARKUP, 'opt_2'], [2, '家里', 'opt_3'], [3, '暂时拿不准', 'UNDECIDED']]) {
      const before = gets(requests, AGENCY);
      await page.locator(row + ' .v09-options button').nth(position).click();
      assert.equal(await page.$eval(row + ' .v09-options button.on', (el) => el.textContent), label, 'the pick is lit');
      await clearToast(page);
      await page.click(row + ' button:text-is("先封存我的选择")');
      await toastIs(page, '已交出你的选择。');
      const body = posts().at(-1).body;
      assert.deepEqual([body.action, body.choice_id, body.selected_choice_id], ['partner_submit_blind_choice', 'c"1<x>', id]);
      assert.match(body.operation_key, /^ui_bs_\d+_\d+$/);
      assert.equal(posts().at(-1).csrf, await page.$eval('meta[name="velkin-csrf"]', (m) => m.content));
      await until('the silent read after a reply without a document', () => gets(requests, AGENCY) > before);
    }
    await page.click(row + ' button:text-is("先封存我的选择")');
    await toastIs(page, '请先点选一个选项再提交');

    // a new name: the strip is drawn again and the others are told
    const updates = await page.evaluate(() => {
      let n = 0;
      document.addEventListener('velkin:v09-living-agency-updated', () => { n++; });
      VelkinKit.Ident.name = '小海';
      document.dispatchEvent(new CustomEvent('velkin:v05-identity-updated', { detail: {} }));
      return n;
    });
    assert.equal(updates, 1);
    assert.ok((await text(page, '#v09AgencyChoicesCard')).includes('小海 的主见成长（1）'));
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('replies of the wrong shape read as missing: a missing backend and an empty list say different things', async () => {
  const answer = { [AGENCY]: { json: agencyDoc({}) }, [WORLD]: { json: worldDoc({}) } };
  const { page, errors, close } = await openAgencyHome({ [AGENCY]: () => answer[AGENCY], [WORLD]: () => answer[WORLD] });
  try {
    const unavailable = (reason) => ({ json: { ok: false, unavailable: true, supported: false, reason, llm_calls: 0 } });
    const offline = {
      pill: '离线待连接', model: '外接大模型：生活后台暂未连接（可先配置模型与通道）',
      choices: '生活后台暂未连接，启动后自动同步', notices: '街角动态服务暂未连接，启动后自动同步',
      pocket: '生活后台暂未连接，启动后自动同步独立立场与街角动态。',
    };
    const empty = {
      pill: '盲选 0 · 主见 0 · 上新 0 · 约定 0 · 分类架 0', model: '外接大模型：未配置（当前走离线模板）',
      choices: '当前还没有进行中的共同盲选。', notices: '街角各家店铺门牌如常，暂无临时雨天停摆或特别告示。', pocket: '进行中盲选 0 项 · 公开主见 0 条',
    };
    const wrongTypes = {
      blind_choices: 'x', growth_stances: { a: 1 }, repurposed_objects: [null, 3, 'jar'], custom_categories: 7,
      categorized_items: [[]], capability_gaps_summary: 'many',
    };
    const cases = [
      ['both modules unavailable', unavailable('真立场、共同选择与旧物新用模块暂未连接'), unavailable('街角上新与街坊约定模块暂未连接'), offline],
      ['a list for a reply', { json: [1, 2] }, { json: 'text' }, offline],
      ['text of a failing server', { status: 500, text: '<html>oops</html>' }, { status: 502, text: '' }, offline],
      ['no network', 'abort', 'abort', offline],
      ['empty documents', { json: agencyDoc({}) }, { json: worldDoc({}) }, empty],
      ['members of the wrong type', { json: agencyDoc(wrongTypes) },
        { json: worldDoc({ dynamic_catalog: [], venue_notices: 'rain', commitments: { a: 1 }, npcs: 'x', llm_generator_status: 'on' }) }, empty],
      ['data of the wrong type', { json: { ok: true, data: [1] } }, { json: { ok: true, data: 'x' } }, empty],
    ];
    for (const [name, agency, world, want] of cases) {
      answer[AGENCY] = agency;
      answer[WORLD] = world;
      await forceRefresh(page);
      const got = {
        pill: await text(page, '[data-la-part="pill"]'),
        model: await text(page, '[data-la-part="model"]'),
        choices: await text(page, '#v09AgencyChoicesCard .v09-empty'),
        notices: await page.$$eval(STRIP + ' #v09AgencyShelfCard .v09-empty', (els) => els.map((el) => el.textContent).join('|')),
      };
      const pocket = await page.evaluate(() => {
        const host = document.createElement('div');
        window.VelkinV09LivingAgency.renderPocketMemoSummary(host);
        return host.innerText;
      });
      assert.equal(got.pill, want.pill, name);
      assert.equal(got.model, want.model, name);
      assert.ok(got.choices.startsWith(want.choices), name + ': ' + got.choices);
      assert.ok(got.notices.includes(want.notices), name + ': ' + got.notices);
      assert.ok(pocket.includes(want.pocket), name + ': ' + pocket);
    }
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('a failed write shows the message of its code, else of its status, else its Chinese detail, and keeps the typed text', async () => {
  const stance = { stance_id: 'st-tea', topic_cn: '早上喝茶还是咖啡', status: 'FORMED', stance_summary_cn: '茶' };
  let reply = null;
  const { page, errors, close, posts } = await openAgencyHome({
    [AGENCY]: (r) => (r.method() === 'GET' ? { json: agencyDoc({ growth_stances: [stance] }) } : reply),
    [WORLD]: () => ({ json: worldDoc({}) }),
  });
  try {
    const argue = field('argue:st-tea');
    const persuade = STRIP + ' [data-stance-id="st-tea"] button:text-is("温和劝导")';
    await page.fill(argue, '好');
    await page.click(persuade);
    await toastIs(page, '请写一句具体的理由或事实再商量');
    assert.equal(posts().length, 0, 'a page check sends nothing');

    await page.fill(argue, '冬天喝热茶更暖和');
    const cases = [
      [{ status: 409, json: { ok: false, reason_code: 'BARE_INSISTENCE_NOT_EVIDENCE', reason: '坚持' } }, '仅凭口头坚持不算新的事实依据'],
      [{ status: 409, json: { ok: false, reason: 'coercion_not_persuasion' } }, '催促或施压不算真诚劝导，请写一句具体理由或新信息'],
      [{ status: 200, json: { ok: false, error_code: 'FORBIDDEN_CLIENT_KEY', reason_code: ' ' } }, '请求里包含受限字段，已被安全拦截'],
      [{ status: 429, json: { ok: false } }, '今日外接模型生成额度受限，请稍后再试或使用离线免费上新'],
      [{ status: 403, json: { reason_code: 'SOMETHING_NEW' } }, '当前操作没有执行权限'],
      [{ status: 400, json: { ok: false, reason_code: 'SOMETHING_NEW', detail: '这条理由暂时递不过去' } }, '这条理由暂时递不过去'],
      [{ status: 400, json: { ok: false, reason: 'UPSTREAM_REJECTED 已拒绝' } }, '操作未能完成'],
      [{ status: 500, text: 'oops' }, '操作未能完成'],
      ['abort', '生活后台暂未连接，启动后自动同步'],
    ];
    for (const [answer, message] of cases) {
      reply = answer;
      await clearToast(page);
      await page.click(persuade);
      await toastIs(page, message);
      assert.equal(await page.inputValue(argue), '冬天喝热茶更暖和', message + ': the typed text stays');
    }
    const sent = posts().at(-1).body;
    assert.deepEqual([sent.action, sent.stance_id, sent.partner_argument_cn], ['partner_persuade_stance', 'st-tea', '冬天喝热茶更暖和']);

    reply = { json: { ok: true, data: agencyDoc({ growth_stances: [{ ...stance, latest_persuasion_verdict: 'PERSUADED_TENTATIVE' }] }).data } };
    const gets = () => page.evaluate(() => window.VelkinV09LivingAgency.getCachedSnapshot().fetchedAt);
    const fetchedAt = await gets();
    await page.click(persuade);
    await toastIs(page, '已温和递出你的理由，不强迫立刻改口。');
    assert.equal(await page.inputValue(argue), '', 'a successful write clears it');
    assert.ok((await text(page, '[data-stance-id="st-tea"]')).includes('上次劝导回音：听进去一点，先记作初步想法'), 'the reply is the new document');
    assert.equal(await gets(), fetchedAt, 'without another read');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('restock: no model sends nothing and points to the settings; 503 and 502 without a code; the offline fallback', async () => {
  let world = worldDoc({ llm_generator_status: { configured: false, api_key_present: false } });
  let reply = null;
  const { page, errors, close, posts } = await openAgencyHome({
    [AGENCY]: () => ({ json: agencyDoc({}) }),
    [WORLD]: (r) => (r.method() === 'GET' ? { json: world } : reply),
  });
  try {
    const hint = '尚未配置外接大模型，请先前往「设置 -> 模型与通道」配置。';
    const modelButton = STRIP + ' .v09-shelf-tools button:text-is("AI 脑洞上新")';
    assert.equal(await page.$eval(modelButton, (el) => el.title), '尚未配置外接大模型，点击查看配置指引');
    await page.click(modelButton);
    await toastIs(page, hint);
    assert.equal(await text(page, '[data-la-part="feedback"]'), hint);
    assert.equal(posts().length, 0, 'nothing is sent');
    await page.click(STRIP + ' .v09-feedback button:text-is("去模型与通道设置")');
    await page.waitForFunction(() => VelkinKit.$('page-settings').classList.contains('on') && VelkinKit.$('ssec-model').classList.contains('on'));
    await page.evaluate(() => window.VelkinV09LivingAgency.scrollToStrip('v09AgencyShelfCard'));
    await page.waitForFunction(() => VelkinKit.$('page-her').classList.contains('on'));

    world = worldDoc(configured);
    await forceRefresh(page);
    const feedback = async () => page.$eval(STRIP + ' .v09-feedback', (el) => ({
      text: el.querySelector('[data-la-part="feedback"]').textContent,
      warning: el.classList.contains('v09-tone-warning'),
      settings: !!el.querySelector('button[data-la-act="settings"]'),
    }));
    const cases = [
      ['AI 脑洞上新', { status: 503, json: { ok: false } }, { text: '尚未配置外接大模型，请先前往「设置 -> 模型与通道」配置', warning: true, settings: true }],
      ['AI 脑洞上新', { status: 200, json: { ok: false, reason_code: 'llm_unconfigured' } }, { text: '尚未配置外接大模型，请先前往「设置 -> 模型与通道」配置', warning: true, settings: true }],
      ['AI 脑洞上新', { status: 502, json: { ok: false } }, { text: '外接模型服务暂时未返回有效结果，请稍后重试或检查模型服务', warning: false, settings: false }],
      ['AI 脑洞上新', { status: 200, json: { ok: false, reason_code: 'ODD' } }, { text: '外接模型本次未能生成可用新货，原货架保持不变，请稍后重试或改用离线免费上新', warning: false, settings: false }],
      ['刷新上新（离线免费）', { status: 200, json: { ok: false, reason_code: 'ODD' } }, { text: '街角离线刷新暂未完成，请稍后重试', warning: false, settings: false }],
    ];
    for (const [label, answer, want] of cases) {
      reply = answer;
      if (await page.$(STRIP + ' .v09-feedback')) await page.click(STRIP + ' .v09-feedback button:text-is("收起提示")');
      await page.click(STRIP + ' .v09-shelf-tools button:text-is("' + label + '")');
      await page.waitForFunction((t) => document.querySelector('[data-la-part="feedback"]')?.textContent === t, want.text);
      assert.deepEqual(await feedback(), want, label + ' ' + JSON.stringify(answer));
    }
    const sent = posts().at(-1).body;
    assert.deepEqual([sent.action, sent.store_id, sent.trigger_reason, sent.generation_mode], ['operator_generate_shop_arrivals', 'cafe', 'OPERATOR_RESTOCK', 'offline']);

    // a restock that added events only, with the tokens of prompt and completion
    reply = { json: { ok: true, model_name: 'demo-model', receipt: { registered_events: ['e1'], usage: { prompt_tokens: 30, completion_tokens: 12 } } } };
    await page.click(modelButton);
    await toastIs(page, '外接模型 demo-model 新增了 1 项街角小活动，本次消耗 42 tokens');
    await page.click(STRIP + ' .v09-feedback button:text-is("收起提示")');
    assert.equal(await page.$(STRIP + ' .v09-feedback'), null);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('an appointment starts at its preset in the page\'s time zone, with seconds and the offset', async () => {
  const { page, errors, close, posts } = await openAgencyHome({
    [AGENCY]: () => ({ json: agencyDoc({}) }),
    [WORLD]: () => ({ json: worldDoc({}) }),
  });
  try {
    // half past midnight in Shanghai is still the day before in UTC
    await page.clock.setFixedTime(new Date('2026-03-14T00:30:15+08:00'));
    await page.click(STRIP + ' .v09-card-head button:text-is("约个碰面/计划")');
    await page.click(STRIP + ' button:text-is("记下约定")');
    await toastIs(page, '请写下这次碰面或计划的主题');
    assert.equal(posts().length, 0);
    await page.click(field('appt.weather'));
    const cases = [
      ['plus_2h', '2026-03-14T02:30:15+08:00'],
      ['plus_6h', '2026-03-14T06:30:15+08:00'],
      ['tomorrow_10', '2026-03-15T10:00:00+08:00'],
      ['tomorrow_15', '2026-03-15T15:00:00+08:00'],
    ];
    for (const [preset, start] of cases) {
      if (!(await page.$(field('appt.title')))) await page.click(STRIP + ' .v09-card-head button:text-is("约个碰面/计划")');
      await page.selectOption(field('appt.preset'), preset);
      await page.fill(field('appt.title'), '去灯塔 ' + preset);
      await page.click(STRIP + ' button:text-is("记下约定")');
      await toastIs(page, '已记下共同约定：「去灯塔 ' + preset + '」。');
      const body = posts().at(-1).body;
      assert.deepEqual([body.action, body.venue_id, body.title_cn, body.window_start_at, body.weather_sensitive],
        ['propose_shared_appointment', 'bookstore', '去灯塔 ' + preset, start, false], preset);
    }
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the quiet refresh reads every 95 s only while the home page shows and no field of the strip has the focus', async () => {
  const { page, errors, close } = await openInstalledHome(env.browser, env.desktop, {}, async (p) => {
    // The page's reads of the agency route, counted as the page sends them.
    await p.addInitScript((path) => {
      window.__agencyReads = 0;
      const send = window.fetch;
      window.fetch = (input, ...rest) => {
        if (new URL(String(input && input.url ? input.url : input), location.href).pathname === path) window.__agencyReads++;
        return send.call(window, input, ...rest);
      };
    }, AGENCY);
    for (const path of [AGENCY, WORLD]) {
      await p.route((url) => url.pathname === path, (route) =>
        route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(path === AGENCY ? agencyDoc({}) : worldDoc({})) }));
    }
  }, { clock: new Date('2026-03-14T10:00:00+08:00') });
  try {
    await page.waitForFunction(() => window.VelkinV09LivingAgency.getCachedSnapshot().hasData);
    const reads = () => page.evaluate(() => window.__agencyReads);
    // The reads that moving the page's clock on by ms starts (its timers run inside runFor), each
    // waited for to its end, so that the next step starts from a settled strip. A read may settle
    // while runFor still moves the clock, or after it: either way it leaves a newer fetchedAt.
    const fetchedAt = () => page.evaluate(() => window.VelkinV09LivingAgency.getCachedSnapshot().fetchedAt);
    const after = async (ms) => {
      const before = await reads();
      const settledBefore = await fetchedAt();
      await page.clock.runFor(ms);
      const started = (await reads()) - before;
      if (started) {
        await page.waitForFunction((at) => window.VelkinV09LivingAgency.getCachedSnapshot().fetchedAt > at, settledBefore);
      }
      return started;
    };
    assert.equal(await after(93500), 0, 'not before 95 s');
    assert.equal(await after(2000), 1, 'then one silent read');
    await page.focus(field('store'));
    assert.equal(await after(96000), 0, 'not while the user is in a field of the strip');
    await page.evaluate(() => document.activeElement.blur());
    await page.evaluate(() => navGo('settings', 'nav'));
    assert.equal(await after(96000), 0, 'not while another page shows');
    await page.evaluate(() => navGo('her', 'nav'));
    assert.equal(await after(96000), 1);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});
