// The long-companionship row against the desktop on a laid-out stand-in backend, as in `make run`:
// the user writes a habit, revises and retires it, drafts a gift and gives it, lights the
// lantern's later layer and resumes the last topic in the message field; the stand-in keeps the
// writes and the drawer lists them.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { errorText, openPage, until, useBrowserAndDesktop, waitToast } from './harness.mjs';

const env = useBrowserAndDesktop({ backend: true });

const habitRow = (page, title) => page.evaluate((t) => [...VelkinKit.$('homeSharedHabitsList').querySelectorAll('.ks-row')]
  .map((row) => row.textContent).find((text) => text.startsWith(t)) || '', title);

test('a habit written, revised and retired, a gift given, the later layer lit and the topic resumed', async () => {
  const { page, errors, close } = await openPage(env.browser, env.desktop);
  try {
    await page.click('#herCategoryFilterBar [data-her-cat="companion"]');
    // the desktop starts the day service with the gateway: read until the row shows it
    await until('the stand-in long companionship', async () => {
      await page.evaluate(() => loadV07LongCompanionship(true));
      return (await page.textContent('#homeGiftsLanternMain')).startsWith('礼物 1 件');
    }, 60000);
    await page.click('#homeSharedHabitsTile');
    await page.waitForFunction(() => VelkinKit.$('homeLongtermDrawer').classList.contains('open'));
    assert.equal(await page.textContent('#homeFirstRoomMain'), '多了 6 件小物 · 新添绿植「薄荷」');
    assert.doesNotMatch(await page.textContent('#homeSharedGiftsList'), /贝壳灯|围巾/, 'the companion\'s wrapped gifts stay hidden');

    await page.fill('#fHabitTitle', '周日一起做饭');
    await page.fill('#fHabitText', '轮流掌勺');
    await page.click('#btnSavePartnerHabit');
    await waitToast(page, '已写进共同习惯册');
    await page.click('#homeSharedHabitsList [data-habit-edit]');
    await page.fill('#fHabitText', '轮流掌勺，洗碗的人挑菜');
    await page.fill('#fHabitReason', '想更公平');
    await page.click('#btnSavePartnerHabit');
    await waitToast(page, '已更新共同习惯并记入修订轨迹');
    assert.match(await habitRow(page, '周日一起做饭'), /第2版.*修订轨迹（共改 1 次）：上一版「轮流掌勺」 · 因「想更公平」修订/s);
    await page.fill('#fHabitReason', '换成外出吃');
    await page.click('#homeSharedHabitsList [data-habit-retire]');
    await waitToast(page, '已温和收起这条共同习惯，历史轨迹依然保留');
    assert.match(await habitRow(page, '周日一起做饭'), /已温和收起.*已温和收起：换成外出吃$/s);
    assert.equal(await page.locator('#homeSharedHabitsList [data-habit-edit]').count(), 0);

    await page.fill('#fGiftTitle', '手写明信片');
    await page.fill('#fGiftSeedNote', '想写下海边的风');
    await page.click('#btnSavePartnerGift');
    await waitToast(page, '已存好礼物草稿，准备好后可点正式送出');
    await page.fill('#fGiftFinishedNote', '生日快乐');
    await page.click('#homeSharedGiftsList [data-gift-send]');
    await waitToast(page, '礼物已正式送出，最初灵感草稿与成品寄语已一并留存');
    assert.match(await page.textContent('#homeSharedGiftsList'), /手写明信片你准备的礼物 · 已正式送达.*最初灵感草稿：「想写下海边的风」成品寄语：「生日快乐」/s);
    assert.equal(await page.textContent('#homeGiftsCountBadge'), '已互送 2 件 · 可见 2 件');

    await page.click('#btnLanternLaterCtx');
    await page.waitForFunction(() => VelkinKit.$('homeMemoryLanternList').textContent.includes('后来回望手记'));
    assert.match(await page.textContent('#homeMemoryLanternList'), /后来重画\/重写 #2 ：该精确版本尚未向你本地寄达，正文保密/);

    await page.click('#btnResumeTopicJump');
    assert.equal(await page.inputValue('#msgInput'), '接着上次你分享的「潮汐笔记 · 第三稿」，我们继续聊聊吧。');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});
