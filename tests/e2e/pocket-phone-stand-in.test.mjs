// The pocket phone against the desktop on a laid-out stand-in backend, as in `make run`: the
// mailbox and memo tabs show the stand-in's rhythm, letters, pins, direction and plans, the
// routes not built yet read as their fallback texts, and the warm drink reaches the day service.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { dayServicePosts, errorText, openPage, until, useBrowserAndDesktop, waitToast } from './harness.mjs';

const env = useBrowserAndDesktop({ backend: true });

const phoneText = (page) => page.evaluate(() => VelkinKit.$('v05PhoneContent').innerText);

test('the mailbox and memo tabs from the stand-in day service', async () => {
  const { page, errors, close } = await openPage(env.browser, env.desktop);
  try {
    await page.click('#btnV05PocketPhone');
    // the desktop starts the day service with the gateway: read until the tab shows it
    await until('the stand-in letters', async () => {
      await page.evaluate(() => v05OpenPocketTab('mailbox'));
      return (await phoneText(page)).includes('一起看过的那场海边烟火');
    }, 60000);
    const mailbox = await phoneText(page);
    for (const part of ['节律状态：手机就在手边 · 日常拒绝锁 1 项', '已送达慢信 2 封 · 你的静置草稿 0 封 · 出站配额正常', '3 条已送达']) {
      assert.ok(mailbox.includes(part), part);
    }

    await page.click('#v05PhoneTabs [data-ptab="memo"]');
    await page.waitForFunction(() => VelkinKit.$('v05PhoneContent').dataset.drawnTab === 'memo'
      && VelkinKit.$('v05PhoneContent').innerText.includes('傍晚去码头看归船'));
    const memo = await phoneText(page);
    for (const part of ['今日方向：雨天适合慢慢读书 · 待定约定 1 项（可随时改期零负罪感）', '傍晚去码头看归船 · 周六日落前后',
      '查证改观 · 早市：早市人太多 -> 早一点去其实很安静（依据：上周六六点去过）', '小规矩实效 · 出门前看一眼潮汐表', '当下心境：平静平稳']) {
      assert.ok(memo.includes(part), part);
    }

    await page.click('#v05PhoneContent [data-phone-action="warm-drink"]');
    await waitToast(page, '已泡好一杯温热饮');
    const care = dayServicePosts(env.desktop, '/api/phone/v08/composable-body').at(-1);
    assert.equal(care.action, 'offer_ordinary_care');
    assert.equal(care.care_kind, 'warm_drink');
    assert.equal(care.note_cn, undefined, 'no note');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});
