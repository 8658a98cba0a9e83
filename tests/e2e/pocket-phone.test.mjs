// The pocket phone of the home page in a real browser, with the routes its tabs read answered in
// the browser: the order of its reads (late results cached, never drawn over another tab or a
// closed dialog), the button's label, the mailbox and memo cards with their actions and bodies,
// documents of the wrong shape, and the cards of other modules in their hosts.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { errorText, openInstalledHome, until, useBrowserAndDesktop, waitToast } from './harness.mjs';

const env = useBrowserAndDesktop();

const RHYTHM = '/api/v07/autonomy-rhythm';
const KEEPSAKE = '/api/v07/window-keepsake';
const ECOLOGY = '/api/v07/v03-ecology';
const TENSION = '/api/v07/emotional-tension';
const PLAY = '/api/v07/v04-elastic-play';
const HEARTH = '/api/v07/home-hearth';
const DEPTH = '/api/v07/v02-agency-depth';
const BODY = '/api/v08/composable-body';
const TWISTS = '/api/v05-stage/twists';
const MARKUP = '<b>粗体</b><img src=x onerror="window.__injected=1">';

const rhythmDoc = () => ({ ok: true, data: {
  availability: { label_cn: '在海边散步，晚点回' },
  refusal_locks: [{ topic: 'a' }, { topic: 'b' }],
  pending_replies: [
    { msg_id: 'm-1', preview: MARKUP },
    { id: 'only-id', text: '晚饭吃什么' },
    {},
    { msg_id: 'm-4', text: '第四条不显示' },
  ],
} });

const keepsakeDoc = () => ({
  ok: true,
  letters: { letters: [{ id: 'l1' }, { id: 'l2' }], own_slow_letter_drafts: [{ title: '旧草稿' }] },
  keepsakes: { fridge_pins: [{ text: '海边的贝壳贴' }, { text: '第二张' }] },
});

const ecologyDoc = () => ({ data: {
  reality_bridge: { outbound_gate: { dnd_active: true } },
  slow_letters: [{}, {}, {}],
  economy: { subject_balance_jpy: 1280 },
  illness: { status_cn: '有点着凉' },
} });

const hearthDoc = () => ({ plans: { tentative_plans: [
  { title: '周末去灯塔', window_note: '周六下午', status: 'OPEN' },
  { title: '不去了', status: 'dropped' },
  { title: '改天包饺子', status: 'Dropped' },
  { title: '早市买桃' },
] } });

const depthDoc = () => ({ data: {
  belief_revisions: [
    { topic_tag: '潮汐', previous_belief_cn: '满月才大潮', revised_belief_cn: '新月也会', evidence_refs: ['潮汐表', '', '渔港公告'] },
    { new_belief_cn: '只有新看法' },
  ],
  rule_enforcements: [{ rule_title_cn: '十一点后不喝咖啡', candidate_title: '夜里的拿铁', reason_cn: '夜里的拿铁' }],
  commitment_tradeoffs: [{ resp_title: '每周日早市', new_value_cn: '想睡懒觉', tradeoff_decision: 'RESCALE_WITH_PARTNER' }],
} });

const json = (doc, status = 200) => ({ status, contentType: 'application/json; charset=utf-8', body: JSON.stringify(doc) });

// A route answered with doc(request) whose reads can be held back: hold() makes every later GET
// wait until release(). served counts the answered requests, bodies keeps the posted ones.
async function heldRoute(page, pathname, doc) {
  const route = { requests: 0, served: 0, bodies: [], gate: null, release: () => {} };
  route.hold = () => { route.gate = new Promise((resolve) => { route.release = resolve; }); };
  await page.route((url) => url.pathname === pathname, async (r) => {
    route.requests++;
    const body = r.request().postData();
    if (body) route.bodies.push(JSON.parse(body));
    const gate = r.request().method() === 'GET' ? route.gate : null;
    if (gate) await gate;
    const [status, reply] = doc(r.request());
    await r.fulfill(json(reply, status));
    route.served++;
  });
  return route;
}

// The home page with every route of the mailbox and memo tabs answered (overrides: pathname ->
// reply(request) giving [status, document]); routes maps each pathname to its heldRoute.
async function openPhonePage(overrides = {}) {
  const replies = {
    [RHYTHM]: () => [200, rhythmDoc()],
    [KEEPSAKE]: () => [200, keepsakeDoc()],
    [ECOLOGY]: () => [200, ecologyDoc()],
    [TENSION]: () => [200, { data: { mood: { label_cn: '有点想你' } } }],
    [PLAY]: () => [200, { data: { day_direction: { reason_cn: '天气好，出门走走' } } }],
    [HEARTH]: () => [200, hearthDoc()],
    [DEPTH]: () => [200, depthDoc()],
    [BODY]: () => [200, { ok: true }],
    [TWISTS]: () => [200, { ok: true }],
    ...overrides,
  };
  const routes = {};
  const opened = await openInstalledHome(env.browser, env.desktop, {}, async (page) => {
    for (const [pathname, reply] of Object.entries(replies)) routes[pathname] = await heldRoute(page, pathname, reply);
  });
  return { ...opened, routes };
}

const content = (page) => page.evaluate(() => VelkinKit.$('v05PhoneContent').innerText);
const drawnTab = (page) => page.evaluate(() => VelkinKit.$('v05PhoneContent').dataset.drawnTab || '');
const phoneRows = (page) => page.$$eval('#v05PhoneContent .v05-phone-row span', (els) => els.map((el) => el.textContent));
const waitContent = (page, text) => page.waitForFunction((t) => VelkinKit.$('v05PhoneContent').innerText.includes(t), text);
const settle = (page) => page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 80)));

const waitServed = (route, count) => until('the route answered ' + count + ' times', () => route.served >= count);

async function clearToast(page) {
  await page.evaluate(() => { VelkinKit.$('toastPill').textContent = ''; });
}

test('reads: a late mailbox result is cached without drawing over the memo tab; a close stops drawing', async () => {
  const { page, errors, close, routes } = await openPhonePage();
  try {
    const keepsake = routes[KEEPSAKE];
    keepsake.hold();
    await page.click('#btnV05PocketPhone');
    assert.equal(await page.evaluate(() => VelkinKit.$('v05PocketPhoneModal').classList.contains('open')), true);
    assert.equal(await content(page), '正在整理这一页…');
    assert.equal(await drawnTab(page), '');

    await page.click('#v05PhoneTabs [data-ptab="memo"]');
    await waitContent(page, '当下心境：有点想你');
    const servedBefore = keepsake.served;
    keepsake.release();
    await waitServed(keepsake, servedBefore + 1);
    await settle(page);
    assert.equal(await drawnTab(page), 'memo', 'the memo tab stays drawn');
    assert.ok(!(await content(page)).includes('海边的贝壳贴'));

    // the cached mailbox is drawn at once while its next read is still out
    keepsake.hold();
    await page.click('#v05PhoneTabs [data-ptab="mailbox"]');
    assert.equal(await drawnTab(page), 'mailbox');
    assert.ok((await content(page)).includes('海边的贝壳贴'));
    assert.deepEqual(await page.$$eval('#v05PhoneTabs [data-ptab]', (els) => els.filter((b) => b.classList.contains('active'))
      .map((b) => b.dataset.ptab)), ['mailbox']);
    keepsake.release();

    // closing while the memo read is out: nothing is drawn; opening again draws the cache and reads
    const depth = routes[DEPTH];
    depth.hold();
    await page.evaluate(() => v05OpenPocketTab('memo'));
    const requested = depth.requests;
    await page.click('#btnV05ClosePhone');
    await page.evaluate(() => { VelkinKit.$('v05PhoneContent').innerHTML = ''; });
    assert.equal(await page.evaluate(() => VelkinKit.$('v05PocketPhoneModal').classList.contains('open')), false);
    depth.release();
    await waitServed(depth, requested);
    await settle(page);
    assert.equal(await content(page), '', 'a read that ends after the close draws nothing');

    depth.hold();
    await page.click('#btnV05PocketPhone');
    assert.equal(await drawnTab(page), 'memo');
    assert.ok((await content(page)).includes('查证改观 · 潮汐'));
    await until('the memo tab read again', () => depth.requests > requested);
    depth.release();

    // an unknown tab keeps the current one; another tab is drawn once its own read is in
    await page.evaluate(() => v05OpenPocketTab('nope'));
    assert.equal(await page.$eval('#v05PhoneTabs .active', (b) => b.dataset.ptab), 'memo');
    await page.click('#v05PhoneTabs [data-ptab="sketch"]');
    await page.waitForFunction(() => VelkinKit.$('v05PhoneContent').dataset.drawnTab === 'sketch');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the button label: reminders first, else the stage badge, else as it was', async () => {
  const { page, errors, close } = await openPhonePage();
  try {
    const label = () => page.$eval('#btnV05PocketPhone', (b) => b.textContent);
    const fire = (name, detail) => page.evaluate(([n, d]) => document.dispatchEvent(new CustomEvent(n, { detail: d })), [name, detail]);
    assert.equal(await label(), '随身小手机 · 四册收纳');
    await fire('velkin:v07-proactive-updated', { unread_count: 0 });
    assert.equal(await label(), '随身小手机 · 四册收纳', 'no reminder and no badge keep the text');
    await fire('velkin:v05-stage-updated', { snap: { stage: { pocket_phone: { mailbox_rhythm: { badge: '2 封待回' } } } } });
    assert.equal(await label(), '随身小手机 · 2 封待回');
    const cases = [
      [{ unread_count: 0, pending_ping: { id: 'p1' } }, '随身小手机 · 1 条新提醒'],
      [{ unread_count: 3 }, '随身小手机 · 3 条新提醒'],
      [{ unread_count: '5', pending_ping: null }, '随身小手机 · 2 封待回'],
      [{ unread_count: -2, pending_ping: { id: 'p2' } }, '随身小手机 · 1 条新提醒'],
      [{}, '随身小手机 · 2 封待回'],
      [null, '随身小手机 · 2 封待回'],
    ];
    for (const [detail, expected] of cases) {
      await fire('velkin:v07-proactive-updated', detail);
      assert.equal(await label(), expected, JSON.stringify(detail));
    }
    // a stage snapshot without a badge keeps the last one
    await fire('velkin:v05-stage-updated', { snap: { stage: {} } });
    assert.equal(await label(), '随身小手机 · 2 封待回');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the mailbox: rhythm, letters and pins, the knock, the claim and the slow-letter draft', async () => {
  let savedDraft = null;
  const { page, errors, close, routes } = await openPhonePage({
    [RHYTHM]: (request) => (request.method() === 'POST' ? [200, { ok: request.postDataJSON().op === 'urgent_knock' }] : [200, rhythmDoc()]),
    [KEEPSAKE]: (request) => {
      if (request.method() === 'POST') return [200, { ok: true, draft: { title: '写给春天' } }];
      const doc = keepsakeDoc();
      if (savedDraft) doc.letters.own_slow_letter_drafts.push(savedDraft);
      return [200, doc];
    },
  });
  try {
    await page.evaluate(() => v05OpenPocketTab('mailbox'));
    await waitContent(page, '节律状态：在海边散步，晚点回');
    const text = await content(page);
    for (const part of ['节律状态：在海边散步，晚点回 · 日常拒绝锁 2 项', '已送达慢信 2 封 · 你的静置草稿 1 封 · 当前处于免打扰时段',
      '2 条已送达', '海边的贝壳贴']) assert.ok(text.includes(part), part);
    assert.deepEqual((await phoneRows(page)).slice(0, 4), [MARKUP, '晚饭吃什么', '一条待回消息', '草稿 · 旧草稿']);
    assert.equal(await page.evaluate(() => window.__injected), undefined, 'markup stays text');
    assert.deepEqual(await page.$$eval('#v05PhoneContent [data-phone-action="knock"]', (els) => els.map((b) => b.dataset.msg)),
      ['m-1', 'only-id']);

    // a pending reply without msg_id knocks with its id, then the tab is read again
    const reads = routes[RHYTHM].requests;
    await page.click('#v05PhoneContent [data-msg="only-id"]');
    await waitToast(page, '已发出敲门提醒');
    assert.deepEqual(routes[RHYTHM].bodies.at(-1), { op: 'urgent_knock', msg_id: 'only-id' });
    await page.click('#v05PhoneContent [data-phone-action="claim"]');
    await waitToast(page, '暂无可领消息');
    assert.deepEqual(routes[RHYTHM].bodies.at(-1), { op: 'claim_ready' });
    await until('a read after each action', () => routes[RHYTHM].requests >= reads + 2);

    // a slow letter needs a body
    await page.fill('#v05PhoneLetterTitle', '写给春天');
    await page.click('#v05PhoneContent [data-phone-action="save-letter"]');
    await waitToast(page, '先写点正文再存为慢信草稿吧');
    assert.equal(routes[KEEPSAKE].bodies.length, 0, 'nothing is sent without a body');

    // a saved draft is listed at once (the next read is held back), the form emptied
    routes[KEEPSAKE].hold();
    await page.fill('#v05PhoneLetterBody', '  海风很大，记得带围巾。' + '长'.repeat(300));
    await page.click('#v05PhoneContent [data-phone-action="save-letter"]');
    await waitToast(page, '已存为 72 小时静置慢信草稿');
    const posted = routes[KEEPSAKE].bodies.at(-1);
    assert.equal(posted.action, 'save_slow_letter_draft');
    assert.equal(posted.title, '写给春天');
    assert.equal(posted.postmark_place, '随身手机');
    assert.ok(posted.body.startsWith('海风很大'));
    assert.ok(Array.from(posted.body).length <= 200, 'the body keeps its limit');
    await waitContent(page, '草稿 · 写给春天');
    assert.ok((await content(page)).includes('你的静置草稿 2 封'));
    assert.deepEqual(await page.evaluate(() => [VelkinKit.$('v05PhoneLetterTitle').value, VelkinKit.$('v05PhoneLetterBody').value]), ['', '']);
    savedDraft = { title: '写给春天' };
    routes[KEEPSAKE].release();

    // a failing save toasts its fallback
    await page.route((url) => url.pathname === KEEPSAKE, (r) => (r.request().method() === 'POST' ? r.fulfill(json({ ok: false }, 500)) : r.fallback()));
    await page.fill('#v05PhoneLetterBody', '再试一次');
    await page.click('#v05PhoneContent [data-phone-action="save-letter"]');
    await waitToast(page, '保存草稿未成功');

    // a name change redraws the open tab
    await page.evaluate(() => {
      VelkinKit.Ident.name = '阿澄';
      document.dispatchEvent(new CustomEvent('velkin:v05-identity-updated', { detail: {} }));
    });
    assert.equal(await page.$eval('#v05PhoneLetterBody', (el) => el.placeholder), '写给 阿澄 的慢信正文');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('documents of the wrong shape and failed reads draw the fallback texts', async () => {
  const { page, errors, close } = await openPhonePage({
    [RHYTHM]: () => [200, { data: { availability: 'busy', pending_replies: 'x', refusal_locks: {} } }],
    [KEEPSAKE]: () => [500, { ok: false }],
    [ECOLOGY]: () => [200, ['not', 'an', 'object']],
    [TENSION]: () => [200, { data: { mood: ['x'] } }],
    [PLAY]: () => [404, {}],
    [HEARTH]: () => [200, { plans: { tentative_plans: 'soon' } }],
    [DEPTH]: () => [200, { data: null, belief_revisions: [null, 'x'] }],
  });
  try {
    const name = await page.evaluate(() => getIdentityName());
    const pronoun = await page.evaluate(() => subjectPronoun());
    await page.evaluate(() => v05OpenPocketTab('mailbox'));
    await waitContent(page, '节律状态：自然异步节律');
    let text = await content(page);
    for (const part of ['当前没有留在信箱里的待回消息，' + name + ' 有空时会自然回复。',
      '已送达慢信 0 封 · 你的静置草稿 0 封 · 出站配额正常', '暂无', pronoun + ' 送来的回忆贴与锁屏状态会安静收在这里。']) {
      assert.ok(text.includes(part), part);
    }
    await page.click('#v05PhoneTabs [data-ptab="memo"]');
    await waitContent(page, '当下心境：平静平稳（不计离开时长，送礼不算翻篇）');
    text = await content(page);
    for (const part of ['眼下还没有新的查证后更新看法记录。', '生活小规矩暂未拦下新的冲突安排。', '还没有登记老承诺与新想法的取舍记录。',
      '独立零花：双钱包独立分账 · 身体状态：日常平稳', '今日方向：' + name + ' 按自己的节奏安排 · 待定约定 0 项（可随时改期零负罪感）',
      '拿不定主意时抓张小纸条；撕掉抽到的那张，才知道自己真正想去哪边。']) {
      assert.ok(text.includes(part), part);
    }
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the memo: beliefs, rules, trade-offs, ledger and plans, and the actions with their bodies', async () => {
  const { page, errors, close, routes } = await openPhonePage({
    [TENSION]: (request) => (request.method() === 'POST' ? [200, { ok: false, reason: '此刻在忙，晚点再说' }]
      : [200, { data: { mood: { label_cn: '有点想你' } } }]),
    [ECOLOGY]: (request) => (request.method() === 'POST' ? [200, { ok: true }] : [200, ecologyDoc()]),
    [DEPTH]: (request) => (request.method() === 'POST' ? [200, { ok: true }] : [200, depthDoc()]),
    [TWISTS]: (request) => [200, { ok: true, chosen: request.postDataJSON().user_tore_ticket ? '关灯早点睡' : '' }],
  });
  try {
    await page.evaluate(() => v05OpenPocketTab('memo'));
    await waitContent(page, '查证改观 · 潮汐');
    const text = await content(page);
    for (const part of ['独立零花：1280 日元 · 身体状态：有点着凉', '今日方向：天气好，出门走走 · 待定约定 2 项（可随时改期零负罪感）',
      '夜里的拿铁', '和对方商量改轻节奏']) assert.ok(text.includes(part), part);
    assert.ok(!text.includes('夜里的拿铁 · 夜里的拿铁'), 'a reason equal to the blocked text is left out');
    assert.deepEqual(await phoneRows(page), [
      '查证改观 · 潮汐：满月才大潮 -> 新月也会（依据：潮汐表、渔港公告）',
      '查证改观：原先看法 -> 只有新看法',
      '小规矩实效 · 十一点后不喝咖啡',
      '每周日早市 · 新念头：想睡懒觉',
      '周末去灯塔 · 周六下午',
      '早市买桃',
    ]);

    // warm drink: the body route's own body; a failed request toasts nothing
    await page.click('#v05PhoneContent [data-phone-action="warm-drink"]');
    await waitToast(page, '已泡好一杯温热饮');
    assert.deepEqual(routes[BODY].bodies, [{ action: 'offer_ordinary_care', care_kind: 'warm_drink' }]);
    let failed = 0;
    await page.route((url) => url.pathname === BODY, async (r) => {
      await r.fulfill(json({ ok: false, reason: 'UPSTREAM' }, 502));
      failed++;
    });
    await clearToast(page);
    await page.click('#v05PhoneContent [data-phone-action="warm-drink"]');
    await until('the failed care request', () => failed >= 1);
    await settle(page);
    assert.equal(await page.$eval('#toastPill', (el) => el.textContent), '');

    await page.click('#v05PhoneContent [data-phone-action="sick-care"]');
    await waitToast(page, '已递出温热白粥');
    assert.deepEqual(routes[ECOLOGY].bodies.at(-1), { op: 'offer_sick_care', care_kind: 'warm_porridge', note: '趁热喝点' });
    await page.click('#v05PhoneContent [data-phone-action="thought-of-you"]');
    await waitToast(page, '此刻在忙，晚点再说');
    assert.deepEqual(routes[TENSION].bodies.at(-1), { op: 'thought_of_you' });

    // the trade-off needs all three texts
    await page.fill('#v05PhoneTradeTitle', '每周日早市');
    await page.fill('#v05PhoneTradeNew', '想睡懒觉');
    await page.click('#v05PhoneContent [data-phone-action="propose-tradeoff"]');
    await waitToast(page, '请写全老承诺、新想法和两边撞车的说明');
    assert.equal(routes[DEPTH].bodies.length, 0);
    await page.fill('#v05PhoneTradeConflict', '早市七点开门');
    await page.selectOption('#v05PhoneTradeDecision', 'hand_off_and_retire');
    const name = await page.evaluate(() => getIdentityName());
    const reads = routes[DEPTH].requests;
    await page.click('#v05PhoneContent [data-phone-action="propose-tradeoff"]');
    await waitToast(page, '已温和提议这条承诺取舍，等 ' + name + ' 一起拿主意');
    assert.deepEqual(routes[DEPTH].bodies, [{ action: 'propose_commitment_tradeoff', resp_title: '每周日早市', new_value_cn: '想睡懒觉',
      conflict_note_cn: '早市七点开门', suggested_decision: 'hand_off_and_retire' }]);
    await page.waitForFunction(() => VelkinKit.$('v05PhoneTradeTitle').value === '');
    assert.ok(routes[DEPTH].requests > reads, 'the tab is read again');

    // the paper lot: blank options fall back to the prefilled ones; a failing route is swallowed
    await page.fill('#v05PhoneLotA', '   ');
    await page.click('#v05PhoneContent [data-phone-action="lot-tear"]');
    await page.waitForFunction(() => VelkinKit.$('v05PhoneLotResult').textContent === '已撕票认出心意 → 关灯早点睡');
    assert.deepEqual(routes[TWISTS].bodies.at(-1), { action: 'paper_lot', drawn_option: '再看十页书', other_option: '关灯早点睡',
      user_tore_ticket: true });
    await page.fill('#v05PhoneLotB', '去海边');
    await page.click('#v05PhoneContent [data-phone-action="lot-follow"]');
    await page.waitForFunction(() => VelkinKit.$('v05PhoneLotResult').textContent === '顺从纸条结果 → 去海边');
    await page.route((url) => url.pathname === TWISTS, (r) => r.abort());
    await page.click('#v05PhoneContent [data-phone-action="lot-tear"]');
    await settle(page);
    assert.equal(await page.$eval('#v05PhoneLotResult', (el) => el.textContent), '顺从纸条结果 → 去海边');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('modules: their cards in the hosts, the agency summary redrawn on its event, an absent module leaves its host empty', async () => {
  const { page, errors, close } = await openPhonePage();
  try {
    await page.evaluate(() => {
      window.__mounts = [];
      const card = (name) => (host) => { window.__mounts.push(name + '@' + host.id); host.innerHTML = '<p>' + name + '</p>'; };
      window.VelkinV05LivingWorld = { renderLanMobileCard: card('lan'), renderLivingTownCard: card('town'), renderInnerSparkCard: card('spark') };
      window.VelkinV09LivingAgency = { renderPocketMemoSummary: card('agency') };
      window.VelkinV02WaveB = undefined;
      window.v05OpenMappedDrawer = (id) => window.__mounts.push('drawer:' + id);
    });
    await page.evaluate(() => v05OpenPocketTab('mailbox'));
    await page.waitForFunction(() => VelkinKit.$('v05LanMobilePhoneHost') && VelkinKit.$('v05LanMobilePhoneHost').textContent === 'lan');
    await page.click('#v05PhoneContent [data-phone-drawer="homeKeepsakeDrawer"]');
    await page.click('#v05PhoneTabs [data-ptab="memo"]');
    await page.waitForFunction(() => VelkinKit.$('v05LivingTownPhoneHost') && VelkinKit.$('v05LivingTownPhoneHost').textContent === 'town');
    assert.equal(await page.$eval('#v09LivingAgencyPhoneHost', (el) => el.textContent), 'agency');
    assert.equal(await page.$eval('#v02WaveBPhoneEcologyHost', (el) => el.innerHTML), '', 'the missing wave-B module leaves its host empty');
    assert.ok((await content(page)).includes('当下心境：有点想你'), 'and the tab still draws');

    const agencyMounts = () => page.evaluate(() => window.__mounts.filter((m) => m.startsWith('agency')).length);
    const before = await agencyMounts();
    await page.evaluate(() => document.dispatchEvent(new CustomEvent('velkin:v09-living-agency-updated', { detail: {} })));
    assert.equal(await agencyMounts(), before + 1, 'the event redraws the summary while the memo tab is open');
    await page.click('#v05PhoneTabs [data-ptab="mailbox"]');
    const onMailbox = await agencyMounts();
    await page.evaluate(() => document.dispatchEvent(new CustomEvent('velkin:v09-living-agency-updated', { detail: {} })));
    assert.equal(await agencyMounts(), onMailbox, 'and not on another tab');

    // a module that throws leaves the rest of the tab drawn
    await page.evaluate(() => { window.VelkinV05LivingWorld.renderLanMobileCard = () => { throw new Error('boom'); }; });
    await page.click('#v05PhoneTabs [data-ptab="memo"]');
    await page.click('#v05PhoneTabs [data-ptab="mailbox"]');
    await waitContent(page, '生活节律回信匣（零掉线伪装）');
    assert.ok((await page.evaluate(() => window.__mounts)).includes('drawer:homeKeepsakeDrawer'));
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});
