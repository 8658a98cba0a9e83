// The conversation views and the home drawers at 1180×830 on the stand-in's lived-in town: the
// talk page and the room's talk column open at their newest row (mailbox cards included), the
// wave-B cards draw when their drawer opens, the deep drawers' one-line fields are one line high,
// tiles that share a drawer open it at their own part, and with the day service down the palette
// tile and the runtime drawer say their route is unavailable.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { errorText, stopDayService, useBrowserAndDesktop } from './harness.mjs';
import { openAt, roomDrawn, runUntil } from './page-layout-common.mjs';

const env = useBrowserAndDesktop({ backend: true });

// Waits, moving the page's clock, until a scrolling list (by id) shows its end: a list left short
// of it never gets there.
const showsEnd = (page, id) => runUntil(page, id + ' at its end', (i) => {
  const list = document.getElementById(i);
  return list.clientHeight > 0 && list.scrollHeight - list.scrollTop - list.clientHeight <= 2;
}, id);

test('the talk page and the room\'s talk column open at their newest row, the mailbox cards included', async () => {
  const { page, errors, close } = await openAt(env);
  try {
    await roomDrawn(page, env);
    await page.evaluate(() => navGo('talk', 'nav'));
    // the history is drawn, then the trays under the column show and take their room
    await runUntil(page, 'the history and the trays', () => !!VelkinKit.$('chat').querySelector('[data-transient-deferred="1"]') && !VelkinKit.$('talkContextTray').hidden);
    await showsEnd(page, 'chat');
    const cards = await page.$$eval('#chat [data-transient-deferred="1"]', (rows) => rows.map((r) => r.textContent));
    assert.ok(cards.some((t) => t.includes('周末的计划还算数吗')), cards.join('\n'));

    await page.evaluate(() => navGo('her', 'nav'));
    // the room's column reads the history again on a stage update 4 s after its last read
    await page.clock.runFor(4100);
    await page.evaluate(() => window.loadV05StageSnapshot(true));
    await runUntil(page, 'the mailbox card in the room', () => VelkinKit.$('v05TalkMsgList').textContent.includes('周末的计划还算数吗'));
    const rows = await page.$$eval('#v05TalkMsgList .rt-row', (els) => els.map((r) => r.textContent));
    assert.match(rows[rows.length - 2], /周末的计划还算数吗/);
    assert.match(rows[rows.length - 1], /消息已留在.+手机信箱/);
    await showsEnd(page, 'v05TalkMsgList');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the wave-B cards draw when their drawer opens, and the deep drawers\' one-line fields are one line high', async () => {
  const { page, errors, close } = await openAt(env, { classic: true });
  try {
    const drawers = [
      // [tile, host, the card's heading]
      ['tileV02AgencyDepth', 'v02WaveBEcologyHost', '熟屋察觉、日常串联与手艺眼光'],
      ['tileV02Crossmodal', 'v02WaveBNewsHost', '现实新闻与小镇故事严格分层'],
      ['tileV02RuntimeMigration', 'v02WaveBLineageDeviceHost', '多载体适配'],
    ];
    for (const [tile, host, heading] of drawers) {
      await page.click('#' + tile);
      await runUntil(page, heading, ([h, t]) => VelkinKit.$(h).textContent.includes(t), [host, heading]);
      const tall = await page.$$eval('.v02-drawer.open input:not([type=checkbox]):not([type=color]):not([type=file]), .v02-drawer.open select',
        (els) => els.filter((e) => e.getClientRects().length).map((e) => [e.id || e.outerHTML.slice(0, 80), e.getBoundingClientRect().height])
          .filter(([, h]) => h > 40));
      assert.deepEqual(tall, [], tile + ': fields taller than a line');
    }
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('tiles that share a drawer open it at their own part', async () => {
  const { page, errors, close } = await openAt(env, { classic: true });
  try {
    await page.evaluate(() => chooseHerCategory('all', false));
    for (const tile of ['homeWorkRevisitTile', 'homePocketListsTile', 'homePlansTile', 'homeCharacterPackTile', 'homeLettersTile']) {
      const part = await page.getAttribute('#' + tile, 'data-drawer-part');
      await page.evaluate(() => document.querySelectorAll('#page-her .fold-box.open').forEach((b) => b.classList.remove('open')));
      await page.locator('#' + tile).scrollIntoViewIfNeeded();
      await page.click('#' + tile);
      await page.clock.runFor(1500);
      const [top, atBottom] = await page.evaluate((p) => {
        const main = VelkinKit.$('main');
        return [VelkinKit.$(p).getBoundingClientRect().top - main.getBoundingClientRect().top, main.scrollTop >= main.scrollHeight - main.clientHeight - 1];
      }, part);
      assert.ok(Math.abs(top - 12) <= 3 || (atBottom && top > 0), tile + ': its part at ' + top + ' px');
    }
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

// Last: it stops the stand-in day service.
test('with the day service down, the palette tile and the runtime drawer say their route is unavailable', async () => {
  stopDayService(env.desktop);
  const { page, errors, close } = await openAt(env, { classic: true });
  try {
    const read = async (tile, main, ids) => {
      await page.click('#' + tile);
      await runUntil(page, main[1], ([id, text]) => VelkinKit.$(id).textContent === text, main);
      return page.evaluate((list) => list.map((id) => VelkinKit.$(id).textContent), ids);
    };
    const palette = await read('tileV02Crossmodal', ['v02CrossmodalMain', '色板卡待同步'], ['v02CrossmodalSub', 'v02CrossmodalSummaryLine']);
    const runtime = await read('tileV02RuntimeMigration', ['v02RuntimeMigrationMain', '运行节律待同步'],
      ['v02RuntimeMigrationSub', 'v02RuntimeMigrationSummaryLine']);
    for (const [sub, summary] of [palette, runtime]) {
      assert.equal(summary, sub);
      assert.match(sub, /暂未连接|日常服务/, sub);
    }
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});
