// The home page's inner-life strips in a real browser, with the three inner-life routes answered
// in the browser (liveJson): the autonomy drawer's inbox, threads and preferences with its six
// calls, the companion drawers' rows and buttons, the page-wide reason formatter and the display
// rules, and the offline texts from the desktop's own routes.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { calls, errorText, openDrawer, openInstalledHome, standIns, useBrowserAndDesktop, waitToast } from './harness.mjs';

const env = useBrowserAndDesktop();

const RHYTHM = '/api/v07/autonomy-rhythm';
const TENSION = '/api/v07/emotional-tension';
const DESK = '/api/v07/stance-containment';
const INTIMACY = '/api/v07/adult-intimacy';
const MARKUP = '<b>粗体</b><img src=x onerror="window.__injected=1">';

function rhythmDoc() {
  return {
    preferences: { pace_mode: 'immediate_only', away_delay_minutes: 150, thread_hold_min: 60, anti_errand_firmness: 'gentle_firm',
      spontaneous_pivot_enabled: false },
    refusal_guard: {
      active_refusals: [{ category: 'plain_unwilling', topic_label: '不该出现：有锁时读锁' }],
      active_locks: [{ category: 'WORK_OUTSOURCING', push_attempts: 3, topic_label: '替你写周报', reason_summary: 'TA陪你理思路，但不代写' },
        { category: 'SOME_NEW_CODE', push_attempts: 1, request_excerpt: '帮我跑一趟' }],
    },
    topic_threads: { held_threads: [
      { thread_id: 't-mid', topic_label: MARKUP, reason: 'MID_TELLING' },
      { thread_id: 't-back', summary: '你刚想说又咽回去的话', reason: 'USER_RETRACTED' },
      { thread_id: 't-gone', topic_label: '已经摆过手的', reason: 'USER_RETRACTED', waved_off: true },
    ] },
    spontaneous_pivot: { candidate_cue: { topic_prompt: '窗台那盆薄荷又长高了', short_label: '窗台薄荷', grounded_source: ' World.Window ' } },
    reply_rhythm: {
      availability: 'DEFERRED_DEEP_FOCUS', estimated_delay_minutes: 150, status_line: 'TA正专心揉面',
      pending_messages: [
        { msg_id: 'm-queued', preview_text: '晚上一起吃饭吗', text: '晚上一起吃饭吗？我订了位子', deliver_after: '2025-05-01T06:30:00Z' },
        { msg_id: 'm-ready', status: 'READY_TO_REPLY', user_text: '到家了吗' },
        { msg_id: 'm-urgent', status: 'QUEUED_ON_PHONE', urgent: true, text: '急事' },
        { msg_id: 'm-odd', status: 7, text: '状态不是文字' },
        { msg_id: 'm-done', status: 'DELIVERED', text: '已经回过了' },
        'not a message',
      ],
    },
  };
}

const supported = (key, doc) => ({ ok: true, supported: true, reason_code: null, [key]: doc });

function tensionDoc() {
  return {
    schedule: { availability_summary: 'TA在窗边发呆' },
    quarrel: { in_space: true, ruptures: [
      { rupture_id: 'r-open', status: 'OPEN', description: '回消息太晚的小别扭' },
      { rupture_id: 'r-repair', status: 'IN_REPAIR', description: MARKUP },
      { rupture_id: 'r-done', status: 'RESOLVED', description: '早就和好了' },
    ] },
    missing_partner: { surfaced_notes: [{ summary: '早市的桃子很甜' }] },
    low_mood: { in_low_mood_spell: true },
    asking_partner: { open_favor: { favor_id: 'f-1', favor_kind: 'check_weather' } },
  };
}

function deskDoc() {
  return {
    shared_desk_table: {
      copresence: { mode: 'off', pending_proposal: { target_mode: 'break_chat' } },
      table_dishes: [
        { dish_id: 'd-cookie', title: '杏仁饼干', portions_remaining: 3, initial_portions: 4, temperature_band: 'Room_Temp' },
        { dish_id: 'd-tea', title: '乌龙茶', portions_remaining: 0, initial_portions: 2, temperature_band: 'mystery_band' },
      ],
      primary_activity: { label: '整理旧信件' },
    },
    object_containment: {
      containers: [
        { container_id: 'c-open', label: '敞开的盒', place_id: 'study_desk', open_state: 'open', has_lid: true, capacity: 3, occupied_slots: 1 },
        { container_id: 'c-closed', label: '盖着的铁盒', place_id: 'bookshelf', open_state: 'closed', has_lid: true, child_container_ids: ['c-locked'] },
        { container_id: 'c-locked', label: '上锁的小盒', place_id: 'Bookshelf', open_state: 'locked', has_lid: true, parent_container_id: 'c-closed',
          nesting_depth: 1, impression_stale: true, subject_last_seen_place: 'window_sill' },
        { container_id: 'c-mug', label: '马克杯', place_id: 'attic_nook', has_lid: false, items: ['铅笔', { title: '橡皮' }] },
        { container_id: 'c-plain', label: '没写状态的盒', place_id: '书房角落' },
      ],
      items: [{ label: '旧信', inside_container_id: 'c-closed' }, { name: '回形针', container_id: 'c-open' }],
    },
    stance_revisions: { current_stances: [
      { facet: 'Appearance', text: '封面很安静', has_prior_revision: true },
      { facet: 'unheard_of', text: '第二章有点赶' },
    ] },
  };
}

// The home page of an installed desktop, with its inner-life routes answered by `routes`
// (pathname -> reply(request) for liveJson); an unlisted one goes to the desktop.
async function openHome(routes, setup) {
  const opened = await openInstalledHome(env.browser, env.desktop, routes, setup);
  // every row shown: the category filter starts on the featured rows, which hold neither strip
  await opened.page.click('#herCategoryFilterBar [data-her-cat="all"]');
  return opened;
}

const text = (page, id) => page.evaluate((i) => VelkinKit.$(i).textContent, id);
const getOnly = (doc) => (request) => (request.method() === 'GET' ? [200, doc] : [500, { ok: false }]);


test('offline: the tiles show their default texts and every list one muted row', async () => {
  const { page, errors, close } = await openHome({});
  try {
    await page.waitForFunction(() => VelkinKit.$('arReplyMain').textContent === '日常服务未启动' && VelkinKit.$('homeContainersStanceList').children.length === 1);
    assert.deepEqual(await page.evaluate(() => ['arRefusalMain', 'arTopicMain', 'arReplyMain', 'v03TensionMain', 'v03DeskMain',
      'homeAdultIntimacyMain', 'homeAdultIntimacySub', 'arTopicPivotBadge'].map((id) => VelkinKit.$(id).textContent)),
    ['不当工具人边界', '话题余温与改画风', '日常服务未启动', '心意与情绪待同步', '书桌共处待同步', '默认关闭 · 双向同意门',
      '日常陪伴完全独立 · 停止词与撤权随时生效', '挂着 0/2 条 · 不记跳转账']);
    const lists = ['arRefusalList', 'arThreadList', 'arPendingList', 'homeEmotionMoodList', 'homeMissingAndFavorList',
      'homeTableDishesList', 'homeContainersStanceList'];
    const rows = await page.evaluate((ids) => ids.map((id) => [VelkinKit.$(id).children.length, VelkinKit.$(id).querySelectorAll('.muted-row').length]), lists);
    assert.deepEqual(rows, lists.map(() => [1, 1]));
    assert.equal(await page.evaluate(() => latestIntimacyView()), null);
    // the strips sit in the companion category of the home page
    assert.deepEqual(await page.evaluate(() => ['homeAutonomyRhythmStrip', 'homeV03CompanionStrip'].map((id) => VelkinKit.$(id).dataset.herCats)),
      ['companion', 'companion']);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the autonomy drawer: refusals, held threads, the pivot cue and the inbox with its buttons', async () => {
  const { page, errors, close } = await openHome({ [RHYTHM]: getOnly(supported('rhythm', rhythmDoc())) });
  try {
    await page.waitForFunction(() => VelkinKit.$('arReplyMain').textContent === '正投入忙手头活 · 忙完再回');
    assert.deepEqual(await page.evaluate(() => ['arRefusalMain', 'arRefusalSub', 'arTopicMain', 'arTopicSub', 'arReplySub']
      .map((id) => VelkinKit.$(id).textContent)),
    ['守着 2 件不代劳的事 · 顶住了 3 次软磨', '替你写周报', '挂着 2 个没说完的话头', '可能聊到：窗台薄荷 · 窗边天气',
      'TA正专心揉面 · 待回信箱 3/8 条']);
    await openDrawer(page, 'homeReplyRhythmTile', 'homeAutonomyRhythmDrawer');
    assert.deepEqual(await page.evaluate(() => ['homeRefusalGuardTile', 'homeTopicPivotTile', 'homeReplyRhythmTile']
      .map((id) => VelkinKit.$(id).getAttribute('aria-expanded'))), ['true', 'true', 'true']);
    assert.equal(await text(page, 'arAvailabilityLine'), '正投入忙手头活 · 忙完再回 · 预计约 2.5 小时后回 · 待回信箱 3/8 条');
    assert.equal(await text(page, 'arTopicPivotBadge'), '挂着 2/2 条 · 不记跳转账');

    const rows = await page.$$eval('#arPendingList .inner-row', (els) => els.map((el) => ({
      text: el.querySelector('b').textContent,
      badge: el.querySelector('.tag').textContent,
      buttons: [...el.querySelectorAll('button')].map((b) => b.textContent),
    })));
    assert.deepEqual(rows, [
      { text: '晚上一起吃饭吗', badge: '预计 14:30 前后回', buttons: ['急事敲门'] },
      { text: '到家了吗', badge: '已空下来 · 可回', buttons: ['现在接上话'] },
      { text: '急事', badge: '已急事敲门', buttons: [] },
      { text: '状态不是文字', badge: '排队等回', buttons: ['急事敲门'] },
      { text: '已经回过了', badge: '已处理', buttons: [] },
    ]);

    const refusals = await page.$$eval('#arRefusalList .inner-row', (els) => els.map((el) => el.textContent));
    assert.deepEqual(refusals, ['外包写稿/干活当工具人替你写周报被软磨 3 次仍未改口TA陪你理思路，但不代写', '不想代劳的事帮我跑一趟']);
    const threads = await page.$$eval('#arThreadList .inner-row', (els) => els.map((el) => [el.querySelector('b').textContent,
      [...el.querySelectorAll('button')].map((b) => b.dataset.arWaveOff)]));
    assert.deepEqual(threads, [['<b>粗体</b><img src=x onerror="window.__injected=1">', []], ['你刚想说又咽回去的话', ['t-back']]]);
    assert.equal(await page.evaluate(() => window.__injected), undefined, 'markup in a topic label shows as text');
    assert.match(await text(page, 'arPivotCue'), /可能突然改画风窗台薄荷窗边天气窗台那盆薄荷又长高了/);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the rhythm preferences: the day service fills them, a poll keeps edits, a forced load and a save do not', async () => {
  let doc = rhythmDoc();
  let saveReply = [200, { ok: true, status: 'UPDATED', data: null }];
  const { page, errors, close, seen } = await openHome({
    [RHYTHM]: (request) => {
      if (request.method() === 'GET') return [200, supported('rhythm', doc)];
      const body = JSON.parse(request.postData());
      if (saveReply[0] === 200 && saveReply[1].ok) doc = { ...doc, preferences: { ...body } };
      return saveReply;
    },
  });
  const controls = () => page.evaluate(() => [VelkinKit.$('arPaceMode').value, VelkinKit.$('arAwayDelayMin').value, VelkinKit.$('arThreadHoldMin').value,
    VelkinKit.$('arFirmness').value, VelkinKit.$('arSpontaneousPivot').checked, rhythmPreferencesEdited()]);
  try {
    await page.waitForFunction(() => VelkinKit.$('arPaceMode').value === 'immediate_only');
    assert.deepEqual(await controls(), ['immediate_only', '120', '60', 'gentle_firm', false, false],
      'a delay of 150 that the select does not offer leaves it as it was');
    await openDrawer(page, 'homeRefusalGuardTile', 'homeAutonomyRhythmDrawer');
    await page.selectOption('#arThreadHoldMin', '15');
    await page.selectOption('#arFirmness', 'firm');

    const reads = seen[RHYTHM].count;
    await page.evaluate(() => runPoll());
    await page.waitForFunction(() => typeof window.VelkinKit === 'object' && !VelkinKit.dedupLoaders.has('v07-autonomy-rhythm'));
    assert.ok(seen[RHYTHM].count > reads, 'the poll read the rhythm again');
    assert.deepEqual(await controls(), ['immediate_only', '120', '15', 'firm', false, true], 'a poll keeps what the user edited');
    await page.evaluate(() => loadV07AutonomyRhythm(true));
    assert.deepEqual(await controls(), ['immediate_only', '120', '60', 'gentle_firm', false, false], 'a forced load fills them again');

    await page.selectOption('#arPaceMode', 'natural_async');
    await page.selectOption('#arAwayDelayMin', '240');
    await page.selectOption('#arThreadHoldMin', '90');
    await page.selectOption('#arFirmness', 'firm');
    await page.check('#arSpontaneousPivot');
    await page.click('#btnSaveAutonomyPrefs');
    await waitToast(page, '对话节律与边界偏好已保存');
    assert.deepEqual(seen[RHYTHM].bodies.at(-1), { op: 'update_preferences', pace_mode: 'natural_async', away_delay_minutes: 240,
      thread_hold_min: 90, anti_errand_firmness: 'firm', spontaneous_pivot_enabled: true });
    assert.deepEqual(await controls(), ['natural_async', '240', '90', 'firm', true, false]);
    assert.equal(await text(page, 'btnSaveAutonomyPrefs'), '保存节律偏好');

    const refusals = [
      [[200, { ok: false, reason: 'INVALID_PREFERENCE' }], '保存未成功'],
      [[200, { ok: false, reason: '忙时/出门延迟回信时长请在 15 ~ 480 分钟（8 小时）之间' }], '忙时/出门延迟回信时长请在 15 ~ 480 分钟（8 小时）之间'],
      [[400, { ok: false, error: 'BAD_JSON', reason: 'BAD_JSON' }], '保存失败：提交的内容格式不对，请刷新页面后再试'],
    ];
    for (const [reply, toast] of refusals) {
      saveReply = reply;
      await page.click('#btnSaveAutonomyPrefs');
      await waitToast(page, toast);
      await page.waitForFunction(() => !VelkinKit.$('btnSaveAutonomyPrefs').disabled);
    }
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the knock, the resume and the other inbox calls: their bodies, toasts and the urgent turn', async () => {
  let replies = {};
  const { page, errors, close, seen } = await openHome({
    [RHYTHM]: (request) => {
      if (request.method() === 'GET') return [200, supported('rhythm', rhythmDoc())];
      return replies[JSON.parse(request.postData()).op] || [200, { ok: true, status: 'OK', data: {} }];
    },
  }, (page) => page.addInitScript(...standIns(['homeSend'])));
  const posts = () => seen[RHYTHM].bodies;
  try {
    await openDrawer(page, 'homeReplyRhythmTile', 'homeAutonomyRhythmDrawer');
    await page.waitForSelector('[data-ar-knock="m-queued"]');

    // a refused knock (403) ends there: no toast, no turn, the button enabled again
    replies = { urgent_knock: [403, { ok: false, reason: 'FORBIDDEN' }] };
    await page.evaluate(() => { VelkinKit.$('toastPill').textContent = ''; });
    await page.click('[data-ar-knock="m-queued"]');
    await page.waitForFunction(() => !VelkinKit.$('arPendingList').querySelector('[data-ar-knock="m-queued"]').disabled);
    assert.deepEqual(posts(), [{ op: 'urgent_knock', msg_id: 'm-queued' }]);
    assert.equal(await text(page, 'toastPill'), '');
    assert.deepEqual(await calls(page, 'homeSend'), []);

    // the knock: posted, then the whole text goes again as an urgent turn with its message id
    replies = {};
    const reads = seen[RHYTHM].count - posts().length;
    await page.click('[data-ar-knock="m-queued"]');
    await page.waitForFunction(() => window.__calls.some((c) => c.name === 'homeSend'));
    assert.deepEqual((await calls(page, 'homeSend')).map((c) => c.args), [['晚上一起吃饭吗？我订了位子', true, 'm-queued']]);
    assert.ok(seen[RHYTHM].count - posts().length > reads, 'the drawer read the rhythm again first');

    // the resume goes on whatever the clearing answered
    replies = { clear_delivered_messages: [403, { ok: false }] };
    await page.click('[data-ar-resume="m-ready"]');
    await page.waitForFunction(() => window.__calls.filter((c) => c.name === 'homeSend').length === 2);
    assert.deepEqual((await calls(page, 'homeSend'))[1].args, ['到家了吗', true, 'm-ready']);
    assert.deepEqual(posts().at(-1), { op: 'clear_delivered_messages' });

    // claim, clear and wave off: body -> toast
    const cases = [
      ['#btnClaimReadyReplies', { claim_ready_messages: [200, { ok: true, data: { claimed_messages: [{}, {}], ready_messages: [{}] } }] },
        { op: 'claim_ready_messages' }, '有 2 条消息已到点可接上话'],
      ['#btnClaimReadyReplies', { claim_ready_messages: [200, { ok: true, data: { ready_messages: [] } }] },
        { op: 'claim_ready_messages' }, '暂时还没有到点的待回消息，等TA忙完吧'],
      ['#btnClaimReadyReplies', { claim_ready_messages: [200, { ok: false, reason: 'INBOX_LOCKED' }] },
        { op: 'claim_ready_messages' }, '检查待回消息未完成'],
      ['#btnClearDeliveredReplies', {}, { op: 'clear_delivered_messages' }, '已清理手机信箱里已处理的消息记录'],
      ['#btnClearDeliveredReplies', { clear_delivered_messages: [200, { ok: false }] }, { op: 'clear_delivered_messages' }, '清理未完成'],
      ['[data-ar-wave-off="t-back"]', {}, { op: 'wave_off_retracted', thread_id: 't-back' }, '已摆手带过，不再追问啦'],
    ];
    for (const [selector, scripted, body, toast] of cases) {
      replies = scripted;
      await page.evaluate(() => { VelkinKit.$('toastPill').textContent = ''; });
      await page.click(selector);
      await waitToast(page, toast);
      assert.deepEqual(posts().at(-1), body, toast);
    }
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the companion drawers: one open at a time, the tension and desk rows, and the lid and move buttons', async () => {
  const { page, errors, close } = await openHome({
    [TENSION]: getOnly(supported('tension', tensionDoc())),
    [DESK]: getOnly(supported('containment', deskDoc())),
  });
  try {
    await page.waitForFunction(() => VelkinKit.$('v03DeskMain').textContent !== '书桌共处待同步');
    assert.deepEqual(await page.evaluate(() => ['v03TensionMain', 'v03TensionSub', 'v03DeskMain', 'v03DeskSub']
      .map((id) => VelkinKit.$(id).textContent)),
    ['TA在窗边发呆 · 有点低落，想安静待会儿', '有 2 件小别扭在慢慢修复', '待回应邀请：桌边歇口气闲聊 · 桌上 2 盘（余 3 份）', '整理旧信件']);

    await openDrawer(page, 'homeEmotionTensionTile', 'homeEmotionTensionDrawer');
    await openDrawer(page, 'homeStanceDeskTile', 'homeStanceDeskDrawer');
    assert.deepEqual(await page.evaluate(() => ['homeEmotionTensionDrawer', 'homeStanceDeskDrawer'].map((id) => VelkinKit.$(id).classList.contains('open'))),
      [false, true], 'opening one drawer closes the other');
    assert.equal(await page.getAttribute('#homeEmotionTensionTile', 'aria-expanded'), 'false');
    await openDrawer(page, 'homeAdultIntimacyTile', 'homeAdultIntimacyDrawer');
    assert.deepEqual(await page.evaluate(() => ['homeStanceDeskDrawer', 'homeAdultIntimacyDrawer'].map((id) => VelkinKit.$(id).classList.contains('open'))),
      [false, true], 'the adult tile opens its drawer and closes the desk drawer');
    await openDrawer(page, 'homeStanceDeskTile', 'homeStanceDeskDrawer');

    const mood = await page.$$eval('#homeEmotionMoodList .inner-row', (els) => els.map((el) => [el.querySelector('b').textContent,
      [...el.querySelectorAll('button')].map((b) => b.textContent + (b.dataset.v03Apology ? ':' + b.dataset.v03Apology : ''))]));
    assert.deepEqual(mood, [['TA这会儿有点低落', ['安静陪坐一会儿']], ['TA想自己静一静', []],
      ['回消息太晚的小别扭', ['先诚恳道个歉:r-open']], [MARKUP, ['先诚恳道个歉:r-repair']]]);
    const favours = await page.$$eval('#homeMissingAndFavorList .inner-row', (els) => els.map((el) => [el.querySelector('b').textContent,
      [...el.querySelectorAll('button')].map((b) => b.dataset.v03Decision)]));
    assert.deepEqual(favours, [['早市的桃子很甜', []], ['帮忙瞄一眼窗外天气', ['ACCEPT', 'LATER', 'DECLINE']]]);

    const dishes = await page.$$eval('#homeTableDishesList .inner-row', (els) => els.map((el) => el.textContent));
    assert.deepEqual(dishes, ['杏仁饼干常温剩 3/4 份尝 1 份', '乌龙茶常温剩 0/2 份收走空盘']);
    const containers = await page.$$eval('#homeContainersStanceList .inner-row', (els) => els.map((el) => ({
      head: [...el.querySelectorAll('.tag')].map((t) => t.textContent).join('|'),
      line: el.querySelector('.inner-row-line') ? el.querySelector('.inner-row-line').textContent : '',
      buttons: [...el.querySelectorAll('button')].map((b) => b.textContent + '>' + (b.dataset.v03State || b.dataset.v03To)),
    })));
    assert.deepEqual(containers, [
      { head: '已打开|占用 1/3 格|书桌', line: '里面：回形针', buttons: ['合盖>closed', '挪到书架>bookshelf'] },
      { head: '盖着|书架|里面套着 1 个小盒', line: '里面：旧信', buttons: ['开盖>open', '挪到书桌>study_desk'] },
      { head: '上锁|书架|第 1 层 · 套在「盖着的铁盒」里|TA印象里还在窗台', line: '', buttons: ['试着开盖>open', '挪到书桌>study_desk'] },
      { head: '敞口|室内角落', line: '里面：铅笔、橡皮', buttons: ['挪到书架>bookshelf'] },
      { head: '已打开|书房角落', line: '', buttons: ['合盖>closed', '挪到书架>bookshelf'] },
      { head: '呈现观感|改过看法', line: '', buttons: [] },
      { head: '作品感受', line: '', buttons: [] },
    ]);
    assert.deepEqual(await page.$$eval('#v03ContainerTargetPick option', (els) => els.map((o) => o.value)),
      ['c-open', 'c-closed', 'c-locked', 'c-mug', 'c-plain']);
    await page.selectOption('#v03ContainerTargetPick', 'c-mug');
    await page.evaluate(() => loadV07V03Companion(true));
    assert.equal(await page.inputValue('#v03ContainerTargetPick'), 'c-mug', 'the chosen container stays while it is there');
    assert.equal(await page.evaluate(() => window.__injected), undefined);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('companion calls: a 403 ends silently, an empty desk or title sends nothing, a refusal shows its reason', async () => {
  let reply = [403, { ok: false, reason: 'SUBJECT_EMOTION_AUTONOMY_FORBIDDEN' }];
  const { page, errors, close, seen } = await openHome({
    [TENSION]: (request) => (request.method() === 'GET' ? [200, supported('tension', tensionDoc())] : reply),
    [DESK]: (request) => (request.method() === 'GET' ? [200, supported('containment', { shared_desk_table: {} })] : reply),
  });
  try {
    await openDrawer(page, 'homeEmotionTensionTile', 'homeEmotionTensionDrawer');
    await page.waitForSelector('[data-v03-decision="LATER"]');
    await page.evaluate(() => { VelkinKit.$('toastPill').textContent = ''; });
    await page.click('[data-v03-decision="LATER"]');
    await page.waitForFunction(() => !VelkinKit.$('homeMissingAndFavorList').querySelector('[data-v03-decision="LATER"]').disabled);
    assert.deepEqual(seen[TENSION].bodies, [{ op: 'respond_favor', favor_id: 'f-1', decision: 'LATER' }], 'no DEFER after a 403');
    assert.equal(await text(page, 'toastPill'), '');

    reply = [200, { ok: false, reason: 'RUPTURE_NOT_FOUND' }];
    await page.click('[data-v03-apology="r-open"]');
    await waitToast(page, '回应未完成');
    reply = [200, { ok: false, reason: '这件小忙已经自然翻篇或过期啦，完全不用放在心上' }];
    await page.click('[data-v03-decision="ACCEPT"]');
    await waitToast(page, '这件小忙已经自然翻篇或过期啦，完全不用放在心上');
    assert.equal(seen[TENSION].bodies.length, 3, 'a refused ACCEPT is not sent again');

    await openDrawer(page, 'homeStanceDeskTile', 'homeStanceDeskDrawer');
    await page.click('#btnV03MoveIntoContainer');
    await waitToast(page, '请先选择一个桌面收纳杯盒');
    await page.fill('#v03SnackTitle', '   ');
    await page.click('#btnV03BringSnack');
    await waitToast(page, '先写一下端上桌的点心或茶水名字吧');
    assert.equal(seen[DESK].bodies.length, 0, 'nothing was sent to the desk');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the page-wide reason formatter and the display rules of places and pivot sources', async () => {
  const { page, errors, close } = await openHome({});
  try {
    const reasons = [
      [['NO_ACTIVE_GAME', '随便什么'], '当前没有进行中的小游戏'],
      [['no_active_game'], '当前没有进行中的小游戏'],
      [['INVALID_FOO', '收纳挪放未完成'], '收纳挪放未完成'],
      [['INVALID_FOO'], '请检查输入内容或当前状态后再试'],
      [['  那个桌面容器已经塞满啦 ', '收纳挪放未完成'], '那个桌面容器已经塞满啦'],
      [['', '收盘未完成'], '收盘未完成'],
      [['   '], '操作未完成'],
      [[null], '操作未完成'],
    ];
    for (const [args, want] of reasons) {
      assert.equal(await page.evaluate((a) => VelkinKit.fmtBackendReason(...a), args), want, JSON.stringify(args));
    }
    const places = [['study_desk', '书桌'], ['Window_Sill', '窗台'], ['attic_nook_2', '室内角落'], ['阁楼的角落', '阁楼的角落'],
      ['', ''], [7, '']];
    for (const [place, want] of places) assert.equal(await page.evaluate((p) => VelkinKit.fmtV03RoomPlace(p), place), want, String(place));
    const sources = [[' World.Desk ', '书桌手边'], ['daily_rhythm', '日常起居'], ['world.home_garden', '屋里手边'],
      ['world.harbor', '小镇眼前事'], ['memory:thread-9', '眼前小事 · 无需铺垫'], ['', '眼前小事 · 无需铺垫'], ['楼下面包店的香味', '楼下面包店的香味']];
    for (const [source, want] of sources) assert.equal(await page.evaluate((s) => arPivotSourceText(s), source), want, source);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});
