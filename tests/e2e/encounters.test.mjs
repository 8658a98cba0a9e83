// The encounters strip of the home page in a real browser against the desktop on a laid-out
// stand-in backend: tiles, summary and rows from the stand-in's documents, laying down a page and
// taking it back through the desktop to the stand-in, the "就这件聊聊" button, and the replies the
// stand-in does not give (unavailable, refused, failed), which are answered in the browser.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { errorText, liveJson, openPage, recordRequests, until, useBrowserAndDesktop, waitToast } from './harness.mjs';

const env = useBrowserAndDesktop({ backend: true });
const ROUTE = '/api/v08/v03-encounters';

// The home page, once the strip shows the stand-in's encounters (the day service starts with the
// backend, so the loader is asked again until it answers).
async function openFilled(setup) {
  const opened = await openPage(env.browser, env.desktop, { setup });
  await until('the stand-in\'s encounters in the strip', () => opened.page.evaluate(async () => {
    await loadV08Encounters(true);
    return /件见过/.test(VelkinKit.$('v03EncountersMain').textContent);
  }), 60000);
  return opened;
}

function rowTexts(page, list) {
  return page.$$eval('#' + list + ' .v08-row', (rows) => rows.map((row) => row.textContent.replace(/\s+/g, ' ').trim()));
}

test('the stand-in\'s encounters, materials and neighbours in the tiles, the summary and the drawer', async () => {
  const { page, errors, close } = await openFilled();
  try {
    const talk = recordRequests(page, '/api/talk');
    assert.equal(await page.textContent('#v03EncountersMain'), '旧物与书页 · 2 件见过');
    assert.equal(await page.textContent('#v03EncountersSub'), '看过 4 页 · 局部不同意见 1 处');
    assert.equal(await page.textContent('#v03SharedMaterialsMain'), '已轻放 3 页材料');
    assert.equal(await page.textContent('#v03SharedMaterialsSub'), '翻过 1 份 · 用进创作 1 份 · 还没翻 1 份');
    assert.equal(await page.textContent('#v03NpcHearsayMain'), '街坊近况 2 条');
    assert.equal(await page.textContent('#v03NpcHearsaySub'), '亲眼见 1 条 · 听说 1 条');
    assert.equal(await page.textContent('#v03EncountersSummaryLine'), '三次改观 2 件 ｜ 轻放材料 3 份 ｜ 街坊近况 2 条');

    await page.click('#tileV03SharedMaterials');
    await page.waitForFunction(() => VelkinKit.$('homeV03EncountersDrawer').classList.contains('open'));
    const encounters = await rowTexts(page, 'v08EncountersList');
    assert.match(encounters[0], /旧书店柜台上的手绘港口地图.*带着疑问再走近.*看过 3 \/ 5 页.*留着一处局部不同意见/);
    assert.match(encounters[0], /现在的印象：比第一次看时更像一封写给渔船的信/);
    assert.match(encounters[1], /抽屉里泛黄的信笺.*第一次在柜台遇见.*看过 1 页/);
    const materials = await rowTexts(page, 'v08SharedMaterialsList');
    assert.equal(materials.length, 3);
    assert.match(materials[0], /潮汐表的读法.*翻了一部分.*海边日常 · 读到第 2 \/ 6 页.*摘录：.*对方随手记：/);
    assert.match(materials[2], /^雾里的渡船时刻.*刚放到手边、还没翻/, "a title's markup is dropped, never drawn");
    assert.equal(await page.locator('#v08SharedMaterialsList b b').count(), 0);
    assert.deepEqual(await page.$$eval('[data-v08-withdraw]', (buttons) => buttons.map((b) => b.getAttribute('data-v08-withdraw'))),
      ['mat-103'], '"安静收回" only on the unopened material with an id');
    const neighbours = await rowTexts(page, 'v08NpcErrandsList');
    assert.match(neighbours[0], /面包房的阿澄.*手头正忙着的事.*顺路帮着搬了两筐面粉/);
    assert.match(neighbours[1], /码头的老周.*只是听来的.*还没亲眼见到.*听邮局的小林说起/);

    await page.click('#v08SharedMaterialsList .v08-row:first-child [data-v08-talk]');
    await page.waitForFunction(() => VelkinKit.pageView.curPage === 'talk' && document.activeElement === VelkinKit.$('msgInput'));
    assert.equal(await page.inputValue('#msgInput'), '我也刚看了「潮汐表的读法」，想听听你的看法');
    await page.waitForTimeout(300);
    assert.deepEqual(talk, [], 'the sentence waits in the input; no turn is posted');

    await page.click('#nav > .nav-btn[data-nav="her"]');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !VelkinKit.$('homeV03EncountersDrawer').classList.contains('open'));
    assert.equal(errors.length, 0, errorText(errors));
  } finally {
    await close();
  }
});

test('laying a page down and quietly taking it back', async () => {
  const { page, errors, close } = await openFilled();
  try {
    const posts = recordRequests(page, ROUTE);
    await page.click('#tileV03SharedMaterials');
    await page.fill('#v03MaterialTitle', '  渡口的风向  ');
    await page.fill('#v03MaterialExcerpt', '   ');
    await page.click('#btnV03DropSharedMaterial');
    await waitToast(page, '材料标题和一小段摘录都写一句吧');
    assert.deepEqual(posts.filter((p) => p.method === 'POST'), [], 'a blank excerpt sends nothing');

    await page.fill('#v03MaterialExcerpt', ' 午后起东南风，渡船改走内湾 ');
    await page.fill('#v03MaterialTopic', ' 海边日常 ');
    await page.fill('#v03MaterialPages', '120');
    await page.click('#btnV03DropSharedMaterial');
    await page.waitForFunction(() => /^已把这一页材料轻轻放到.+手边，读不读都好$/.test(VelkinKit.$('toastPill').textContent.replace('✓', '')));
    const drop = posts.find((p) => p.method === 'POST');
    assert.deepEqual(JSON.parse(drop.body), {
      action: 'drop_shared_material', title_cn: '渡口的风向', excerpt_cn: '午后起东南风，渡船改走内湾', topic_tag: '海边日常', page_count: 99,
    });
    assert.equal(await page.inputValue('#v03MaterialTitle'), '');
    assert.equal(await page.inputValue('#v03MaterialExcerpt'), '');
    assert.equal(await page.inputValue('#v03MaterialTopic'), ' 海边日常 ', 'topic and pages stay');
    await page.waitForFunction(() => VelkinKit.$('v03SharedMaterialsMain').textContent === '已轻放 4 页材料');
    const first = page.locator('#v08SharedMaterialsList .v08-row').first();
    assert.match(await first.textContent(), /渡口的风向.*刚放到手边、还没翻.*海边日常 · 读到第 0 \/ 99 页/);

    await first.locator('[data-v08-withdraw]').click();
    await waitToast(page, '已把还没翻的那页材料安静收回');
    await page.waitForFunction(() => VelkinKit.$('v03SharedMaterialsMain').textContent === '已轻放 3 页材料');
    const withdraw = posts.filter((p) => p.method === 'POST')[1];
    assert.equal(JSON.parse(withdraw.body).action, 'withdraw_shared_material');
    assert.doesNotMatch((await rowTexts(page, 'v08SharedMaterialsList')).join('\n'), /渡口的风向/);
    assert.equal(errors.length, 0, errorText(errors));
  } finally {
    await close();
  }
});

test('an unavailable reply, a refusal and a failed request', async () => {
  let mode = 'unavailable';
  const { page, errors, close } = await openPage(env.browser, env.desktop, {
    setup: async (p) => {
      await liveJson(p, ROUTE, (request) => {
        if (request.method() === 'GET') {
          return mode === 'unavailable'
            ? [200, { ok: false, unavailable: true, supported: false, reason: '三次遇见与随手材料模块暂未连接' }]
            : [200, { ok: true, data: { shared_materials: [{ material_id: 'm1', title_cn: '一页', status: 'RECEIVED_UNOPENED' }] } }];
        }
        return mode === 'refused' ? [200, { ok: false, reason: 'REVISION_CONFLICT' }] : [400, { ok: false, reason: 'INVALID_PAGE_COUNT' }];
      });
    },
  });
  try {
    await page.evaluate(() => loadV08Encounters(true));
    for (const [id, text] of [
      ['v03EncountersMain', '旧物与书页的三次改观'], ['v03EncountersSub', '三次遇见与随手材料模块暂未连接'],
      ['v03SharedMaterialsMain', '轻轻放一页材料'], ['v03SharedMaterialsSub', '不派任务 · 不催促读完'],
      ['v03NpcHearsayMain', '街坊手头事与听说'], ['v03NpcHearsaySub', '三次遇见与随手材料模块暂未连接'],
      ['v03EncountersSummaryLine', '三次遇见与随手材料模块暂未连接'], ['v08NpcErrandsList', '三次遇见与随手材料模块暂未连接'],
    ]) {
      assert.equal(await page.textContent('#' + id), text, id);
    }

    mode = 'refused';
    await page.evaluate(() => loadV08Encounters(true));
    await page.click('#tileV03Encounters');
    await page.click('[data-v08-withdraw="m1"]');
    await waitToast(page, '内容刚刚更新过，已为你同步最新状态');
    mode = 'failed';
    await page.fill('#v03MaterialTitle', '标题');
    await page.fill('#v03MaterialExcerpt', '摘录');
    await page.click('#btnV03DropSharedMaterial');
    await waitToast(page, '放材料未完成，请稍后再试');
    assert.equal(await page.inputValue('#v03MaterialTitle'), '标题', 'a failed drop keeps what was written');
    assert.equal(await page.isDisabled('#btnV03DropSharedMaterial'), false);
    assert.equal(errors.length, 0, errorText(errors));
  } finally {
    await close();
  }
});

test('the v0.8 panels\' joint loader, display text and talk button', async () => {
  // two materials: one without a title, and one whose title holds quotes
  const materials = { ok: true, data: { shared_materials: [{ material_id: 'm-1' }, { material_id: 'm-2', title_cn: '灯"塔"&海' }] } };
  const { page, errors, close } = await openPage(env.browser, env.desktop, {
    setup: (p) => p.route((url) => url.pathname === ROUTE, (route) => route.fulfill({ contentType: 'application/json', body: JSON.stringify(materials) })),
  });
  try {
    await page.evaluate(() => loadV08Encounters(true));
    const talks = await page.$$eval('#v08SharedMaterialsList .v08-row', (rows) => rows.map((row) => {
      const button = row.querySelector('[data-v08-talk]');
      return button ? button.getAttribute('data-v08-talk') : null;
    }));
    assert.deepEqual(talks, [null, '我也刚看了「灯"塔"&海」，想听听你的看法'], 'no talk button for an untitled material; quotes kept whole');

    const runs = await page.evaluate(async () => {
      const ran = [];
      for (const name of ['loadV08LivingTraces', 'loadV08Encounters', 'loadV08EmergentEchoes', 'loadV08ComposableBody']) {
        window[name] = (force) => { ran.push([name, force]); };
      }
      const round = async (force) => {
        await loadV08HomePanels(force);
        return ran.splice(0);
      };
      const classic = await round(false);
      VelkinKit.$('page-her').classList.remove('v05-classic-mode');
      const hidden = await round(false);
      VelkinKit.$('homeV03EncountersDrawer').classList.add('open');
      const drawerOpen = await round(false);
      VelkinKit.$('homeV03EncountersDrawer').classList.remove('open');
      return { classic, hidden, drawerOpen, forced: await round(true) };
    });
    const all = (force) => ['loadV08LivingTraces', 'loadV08Encounters', 'loadV08EmergentEchoes', 'loadV08ComposableBody'].map((n) => [n, force]);
    assert.deepEqual(runs, { classic: all(false), hidden: [], drawerOpen: [['loadV08Encounters', false]], forced: all(true) });

    const safe = await page.evaluate(() => {
      applyIdentity({ name: '小雾', pronoun: '她' });
      return [VelkinKit.v02SafeText(' TA 在码头 ', '回退'), VelkinKit.v02SafeText('BUSY_AT_SHOP', 'TA正忙'), VelkinKit.v02SafeText('  ', '空'), VelkinKit.v02SafeText({ a: 1 }, '对象'),
        VelkinKit.v02SafeText(12, '')];
    });
    assert.deepEqual(safe, ['她 在码头', '她正忙', '空', '对象', '12']);
    assert.equal(errors.length, 0, errorText(errors));
  } finally {
    await close();
  }
});
