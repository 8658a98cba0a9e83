// The emergent-echoes strip and its drawer in a real browser against the desktop on a laid-out
// stand-in backend: tiles, summary and blocks from the stand-in's documents, the idiom and notice
// forms and the confirm button through the desktop to the stand-in, the idiom chips above the
// talk input, the body-care box at the end of the drawer, and the replies the stand-in does not
// give (unavailable, refused, failed), which are answered in the browser.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  errorText, liveJson, openPage, postedBodies as posted, recordRequests, toastIs, until, useBrowserAndDesktop,
  v08RowTexts as rowTexts, waitToast,
} from './harness.mjs';

const env = useBrowserAndDesktop({ backend: true });
const ROUTE = '/api/v08/emergent-echoes';
const BODY_ROUTE = '/api/v08/composable-body';

// The home page, once the strip shows the stand-in's echoes (the day service starts with the
// backend, so the loader is asked again until it answers).
async function openFilled() {
  const opened = await openPage(env.browser, env.desktop);
  await until('the stand-in\'s echoes in the strip', () => opened.page.evaluate(async () => {
    await loadV08EmergentEchoes(true);
    return /^共同说法 · /.test(VelkinKit.$('v08EmergentIdiomsMain').textContent);
  }), 60000);
  return opened;
}

function chipTexts(page) {
  return page.$$eval('#talkIdiomChips .idiom-chip', (chips) => chips.map((c) => c.textContent));
}

test('the stand-in\'s shared echoes in the tiles, the summary, the blocks and the chips', async () => {
  const { page, errors, close } = await openFilled();
  try {
    for (const [id, text] of [
      ['v08EmergentIdiomsMain', '共同说法 · 2 条'], ['v08EmergentIdiomsSub', '已认可 1 条 · 其余还在一起琢磨'],
      ['v08DivergentNoticesMain', '同看拾遗 · 2 件'], ['v08DivergentNoticesSub', '同一件事 · 各看各的 · 不比分也不较真'],
      ['v08SharedEchoesMain', '共享回声 · 3 条'], ['v08SharedEchoesSub', '往事新解 1 条 · 分享的念头与火花 2 条'],
      ['v08EmergentEchoesSummaryLine', '共同说法 2 条 ｜ 同看拾遗 2 件 ｜ 共享回声 3 条'],
    ]) {
      assert.equal(await page.textContent('#' + id), text, id);
    }
    await page.click('#tileV08SharedEchoes');
    await page.waitForFunction(() => VelkinKit.$('homeEmergentEchoesDrawer').classList.contains('open'));
    const pronoun = await page.evaluate(() => VelkinKit.v08Pronoun());

    const idioms = await rowTexts(page, 'v08SharedIdiomsList');
    assert.match(idioms[0], /^檐下那口茶 已经一起认可 意思：忙里偷个闲 起于：一起在书店屋檐下避雨那次$/);
    assert.match(idioms[1], /^退潮去捡字 顺手提议的 .*确认这个默契说法$/);
    assert.deepEqual(await page.$$eval('[data-v08-confirm-idiom]', (b) => b.map((x) => x.getAttribute('data-v08-confirm-idiom'))),
      ['idiom-002'], 'the confirm button only on the unconfirmed idiom with an id');
    const notices = await rowTexts(page, 'v08DivergentNoticesList');
    assert.match(notices[0], new RegExp('^桌角那道旧痕 就这件聊聊 ' + pronoun + ' 注意到的：像是谁用指甲划下的一道潮水线 我注意到的：痕迹像一枚浅浅的月牙$'));
    assert.equal(notices[1], '渡口那只铜铃 就这件聊聊 ' + pronoun + ' 注意到的：还没写下注意到的细节 我注意到的：还没写下注意到的细节');
    const echoes = await rowTexts(page, 'v08SharedEchoesList');
    assert.equal(echoes.length, 3);
    assert.match(echoes[0], /^第一次在旧书店避雨 往事新解 就这件聊聊 现在回看，那本诗集.* 留着原先介意的一处：还是觉得那天店里太闷 新觉得有意思的一处：店主把伞借给了陌生人 眼下的把握：照着眼前看到的，改了一点$/);
    assert.equal(echoes[1], '明年春天还会去渡口看第一班船吗？ 分享出来的念头 留给一年后的自己');
    assert.equal(echoes[2], '想学用贝壳粉调颜料 兴致火花 在市集上看到一位老人这么做');
    assert.deepEqual(await rowTexts(page, 'v08CraftGenealogyList'), ['潮天泡茶总有股闷味 顺手小办法 壶先烫一遍，茶叶晾十分钟再泡 什么时候不这么用：新茶不用晾'],
      'the craft tips show, though the scrubbed entries carry no shared-tip flag');
    assert.deepEqual(await rowTexts(page, 'v08PersonalRitualsList'),
      ['傍晚关窗前看一眼海 跨场景变体复用 下雨天改成听一会儿雨 · 适用场景：天晴的傍晚 · 起于：搬来第一周的习惯']);
    assert.deepEqual(await rowTexts(page, 'v08LingeringThreadsList'),
      ['昨晚说到一半的那个梦 还没散掉 梦里有一艘纸船 ' + pronoun + ' 此刻还留着这点余绪，不必急着回应']);

    // The body-care box and the day directions of both documents.
    await page.waitForFunction(() => VelkinKit.$('v08RecentPartnerCareList').querySelectorAll('.v08-row').length === 2);
    assert.equal(await page.textContent('#v08OrdinaryBodyCareHint'), pronoun + ' 刚刚随口提了一句需要的小照应 · 午后窗边有点凉，想捧点热乎的');
    assert.deepEqual(await rowTexts(page, 'v08RecentPartnerCareList'), ['泡杯温热饮 顺手递过去的 泡了杯姜枣茶，放在书桌左手边', '备好替换日用品 顺手递过去的']);
    assert.deepEqual(await rowTexts(page, 'v08DayDirectionsList'), ['把旧书店那本潮汐诗集读完 正在做 读到第三辑了', '给窗台的薄荷换个大一点的盆 先有个想法',
      '下午去码头看渔船回港 正在做 顺路买一袋海盐']);
    assert.equal(await page.isVisible('#v08DayDirectionsBlock'), true);
    assert.match(await page.textContent('#homeOrdinaryBodyCareBox h4'), new RegExp('^日常身体照应（' + pronoun + '没开口就不追问'));

    assert.deepEqual(await chipTexts(page), ['默契：檐下那口茶']);
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !VelkinKit.$('homeEmergentEchoesDrawer').classList.contains('open'));
    assert.equal(errors.length, 0, errorText(errors));
  } finally {
    await close();
  }
});

test('proposing and confirming an idiom, adding a notice, and the chip that only fills the input', async () => {
  const { page, errors, close } = await openFilled();
  try {
    const requests = recordRequests(page, ROUTE);
    const talk = recordRequests(page, '/api/talk');
    await page.click('#tileV08EmergentIdioms');
    await page.fill('#v08IdiomPhrase', '  雾天慢行  ');
    await page.fill('#v08IdiomMeaning', '   ');
    await page.fill('#v08IdiomOrigin', '渡船停航那天');
    await page.click('#btnV08ProposeIdiom');
    await waitToast(page, '说法短句、意思和起于哪件小事都写一句吧');
    assert.deepEqual(posted(requests), [], 'a blank meaning sends nothing');

    await page.fill('#v08IdiomMeaning', ' 不急，慢慢走 ');
    await page.click('#btnV08ProposeIdiom');
    await waitToast(page, '已经把这个说法轻轻放在两人之间，认不认可都随你');
    assert.deepEqual(posted(requests), [{ action: 'propose_shared_idiom', phrase: '雾天慢行', meaning_cn: '不急，慢慢走', origin_summary_cn: '渡船停航那天' }]);
    for (const id of ['v08IdiomPhrase', 'v08IdiomMeaning', 'v08IdiomOrigin']) assert.equal(await page.inputValue('#' + id), '', id);
    await page.waitForFunction(() => VelkinKit.$('v08EmergentIdiomsMain').textContent === '共同说法 · 3 条');
    assert.match((await rowTexts(page, 'v08SharedIdiomsList'))[0], /^雾天慢行 顺手提议的/);

    await page.click('[data-v08-confirm-idiom="idiom-002"]');
    await waitToast(page, '这个默契说法已经一起认可了');
    assert.deepEqual(posted(requests)[1], { action: 'confirm_shared_idiom', idiom_id: 'idiom-002' });
    await page.waitForFunction(() => VelkinKit.$('v08EmergentIdiomsSub').textContent === '已认可 2 条 · 其余还在一起琢磨');
    assert.equal(await page.locator('[data-v08-confirm-idiom="idiom-002"]').count(), 0);
    assert.deepEqual(await chipTexts(page), ['默契：檐下那口茶', '默契：退潮去捡字'], 'the confirmed idiom joins the chips');

    await page.fill('#v08NoticeTarget', ' obj-ferry-bell ');
    await page.fill('#v08NoticeTitle', '渡口那只铜铃');
    await page.fill('#v08NoticeContent', ' 风大时铃声偏低 ');
    await page.click('#btnV08AddNotice');
    await waitToast(page, '已经记下我注意到的这个细节');
    assert.deepEqual(posted(requests)[2],
      { action: 'partner_add_divergent_notice', target_ref: 'obj-ferry-bell', target_title_cn: '渡口那只铜铃', notice_cn: '风大时铃声偏低' });
    assert.equal(await page.inputValue('#v08NoticeContent'), '');
    await page.waitForFunction(() => VelkinKit.$('v08DivergentNoticesMain').textContent === '同看拾遗 · 3 件');
    assert.match((await rowTexts(page, 'v08DivergentNoticesList'))[0], /注意到的：还没写下注意到的细节 我注意到的：风大时铃声偏低$/);

    await page.click('#nav > .nav-btn[data-nav="talk"]');
    await page.fill('#msgInput', '今天');
    await page.click('#talkIdiomChips [data-v08-idiom-chip="退潮去捡字"]');
    assert.equal(await page.inputValue('#msgInput'), '今天 退潮去捡字');
    await page.click('#talkIdiomChips [data-v08-idiom-chip="檐下那口茶"]');
    assert.equal(await page.inputValue('#msgInput'), '今天 退潮去捡字 檐下那口茶');
    assert.equal(await page.evaluate(() => document.activeElement === VelkinKit.$('msgInput')), true);
    await page.waitForTimeout(300);
    assert.deepEqual(talk, [], 'a chip fills the input; no turn is posted');
    assert.equal(errors.length, 0, errorText(errors));
  } finally {
    await close();
  }
  // From the next page load the room talk panel's idiom bar holds them too.
  const next = await openPage(env.browser, env.desktop);
  try {
    await next.page.waitForFunction(() => ['檐下那口茶', '退潮去捡字', '雾天慢行']
      .every((p) => [...VelkinKit.$('v05IdiomBar').querySelectorAll('button')].some((b) => b.textContent === p)));
  } finally {
    await next.close();
  }
});

test('offering a care gesture from the body-care box', async () => {
  const { page, errors, close } = await openFilled();
  try {
    const requests = recordRequests(page, BODY_ROUTE);
    await page.click('#tileV08EmergentIdioms');
    await page.waitForFunction(() => VelkinKit.$('v08RecentPartnerCareList').querySelectorAll('.v08-row').length >= 2);
    const before = (await rowTexts(page, 'v08RecentPartnerCareList')).length;
    await page.fill('#v08BodyCareNote', '  放在窗台上了  ');
    await page.click('#homeOrdinaryBodyCareBox [data-v08-body-care="2"]');
    await waitToast(page, '已经顺手递过去了，不追问也不催');
    assert.deepEqual(posted(requests), [{ action: 'offer_ordinary_care', care_kind: 'warm_drink', note_cn: '放在窗台上了' }]);
    assert.equal(await page.inputValue('#v08BodyCareNote'), '');
    await page.waitForFunction((n) => VelkinKit.$('v08RecentPartnerCareList').querySelectorAll('.v08-row').length === n, before + 1);
    assert.equal((await rowTexts(page, 'v08RecentPartnerCareList'))[0], '泡杯温热饮 顺手递过去的 放在窗台上了');

    await page.click('#homeOrdinaryBodyCareBox [data-v08-body-care="4"]');
    await until('the second offer', () => posted(requests).length === 2);
    assert.deepEqual(posted(requests)[1], { action: 'offer_ordinary_care', care_kind: 'quiet_space' }, 'no note, no note_cn');
    assert.equal(errors.length, 0, errorText(errors));
  } finally {
    await close();
  }
});

test('an unavailable reply, refusals and failed requests', async () => {
  let mode = 'usable';
  const usable = {
    ok: true,
    data: {
      shared_idioms: { idioms: [{ idiom_id: 'i1', phrase: '檐下', status: 'proposed' }, { phrase: '慢行', status: 'active' }, { phrase: '慢行' }] },
      craft_genealogy: [{ problem_pattern_cn: '潮天', shareable_tip_cn: '晾一晾' }, { operation_cn: '私藏', visibility: ' Private ' }],
      personal_rituals: [{ title_cn: '看海' }, { title_cn: '只给自己', visibility: 'owner_only' }],
    },
  };
  const { page, errors, close } = await openPage(env.browser, env.desktop, {
    setup: async (p) => {
      await liveJson(p, ROUTE, (request) => {
        if (request.method() === 'GET') {
          return mode === 'unavailable' ? [200, { ok: false, unavailable: true, supported: false, reason: '默契模块正在整理' }] : [200, usable];
        }
        return mode === 'refused' ? [200, { ok: false, reason: 'IDIOM_ALREADY_CONFIRMED' }] : [400, { ok: false, reason: 'MISSING_REQUIRED_FIELDS' }];
      });
      await liveJson(p, BODY_ROUTE, (request) => (request.method() === 'GET'
        ? [200, { ok: false, unavailable: true, supported: false, reason: '日常身体照应模块暂未连接' }]
        : mode === 'refused' ? [200, { ok: false, reason: '她这会儿想一个人待着' }] : [400, { ok: false, reason: 'INVALID_NOTE' }]));
    },
  });
  // A forced load shares a read already in flight when no write came between, and the drawer's
  // tile starts one: what the route answers changes only once the reads in flight have ended.
  const answerAs = async (next) => {
    await page.evaluate(() => loadV08EmergentEchoes(true));
    mode = next;
  };
  try {
    await page.evaluate(() => loadV08EmergentEchoes(true));
    await page.click('#tileV08EmergentIdioms');
    assert.deepEqual(await chipTexts(page), ['默契：慢行'], 'a phrase once, a proposed one not at all');
    assert.deepEqual(await rowTexts(page, 'v08CraftGenealogyList'), ['潮天 顺手小办法 晾一晾']);
    assert.deepEqual(await rowTexts(page, 'v08PersonalRitualsList'), ['看海']);

    await answerAs('unavailable');
    await page.evaluate(() => loadV08EmergentEchoes(true));
    for (const [id, text] of [
      ['v08EmergentIdiomsMain', '只有彼此懂的说法'], ['v08EmergentIdiomsSub', '默契模块正在整理'],
      ['v08DivergentNoticesMain', '同看一件事的不同注意'], ['v08SharedEchoesMain', '往事新解与共享回声'],
      ['v08EmergentEchoesSummaryLine', '默契模块正在整理'], ['v08SharedIdiomsList', '默契模块正在整理'], ['v08SharedEchoesList', '默契模块正在整理'],
    ]) {
      assert.equal(await page.textContent('#' + id), text, id);
    }
    for (const id of ['v08CraftGenealogyBlock', 'v08PersonalRitualsBlock', 'talkIdiomChips', 'v08LingeringThreadsBlock']) {
      assert.equal(await page.evaluate((i) => VelkinKit.$(i).hidden, id), true, id + ' hidden');
    }
    await page.waitForFunction(() => VelkinKit.$('v08RecentPartnerCareList').textContent === '日常身体照应模块暂未连接');

    await answerAs('refused');
    await page.evaluate(() => loadV08EmergentEchoes(true));
    await page.click('[data-v08-confirm-idiom="i1"]');
    await toastIs(page, '确认默契说法未完成');
    await page.click('#homeOrdinaryBodyCareBox [data-v08-body-care="1"]');
    await waitToast(page, '她这会儿想一个人待着');

    await answerAs('failed');
    await page.fill('#v08NoticeTarget', '桌');
    await page.fill('#v08NoticeTitle', '旧痕');
    await page.fill('#v08NoticeContent', '像月牙');
    await page.click('#btnV08AddNotice');
    await waitToast(page, '记录同看拾遗未完成，请稍后再试');
    assert.equal(await page.inputValue('#v08NoticeContent'), '像月牙', 'a failed write keeps what was written');
    await page.fill('#v08BodyCareNote', '热水');
    await page.click('#homeOrdinaryBodyCareBox [data-v08-body-care="2"]');
    await waitToast(page, '递过去未完成，请稍后再试');
    assert.equal(await page.inputValue('#v08BodyCareNote'), '热水');
    assert.equal(await page.isDisabled('#homeOrdinaryBodyCareBox [data-v08-body-care="2"]'), false);
    assert.equal(errors.length, 0, errorText(errors));
  } finally {
    await close();
  }
});
