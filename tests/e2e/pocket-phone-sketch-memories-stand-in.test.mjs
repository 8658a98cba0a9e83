// The pocket phone's sketch and memories tabs against the desktop on a laid-out stand-in backend,
// as in `make run`: the pocket lists, the trio box, the shared habits and idioms, the palette, reading
// mark and shared collection come from the stand-in's documents, and the routes not built yet read as
// their fallback texts.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { errorText, openPage, standInWorld, until, useBrowserAndDesktop } from './harness.mjs';

const env = useBrowserAndDesktop({ backend: true });

const phoneText = (page) => page.evaluate(() => VelkinKit.$('v05PhoneContent').innerText);

test('the sketch and memories tabs from the stand-in day service', async () => {
  const { page, errors, close } = await openPage(env.browser, env.desktop);
  try {
    await page.click('#btnV05PocketPhone');
    // the desktop starts the day service with the gateway: read until the tab shows both of its
    // reads from it (the trio box and the palette study answer separately, and on a busy machine
    // one may still fall back when the other is there)
    await until('the stand-in trio box and palette study', async () => {
      await page.evaluate(() => v05OpenPocketTab('sketch'));
      const text = await phoneText(page);
      return text.includes('公开摆出') && !text.includes('公开摆出 0 样小物') && !text.includes('还没有从真实画作提取过色板');
    }, 60000);
    const sketch = await phoneText(page);
    assert.equal(await page.evaluate(() => document.querySelectorAll('#v05PhoneContent .v05-phone-chip').length), 3);
    for (const part of ['公开清单 4 项 · 支持查看已寄达作品的新旧两版对比。', '公开摆出 2 样小物，无打卡倒计时。',
      '阅读折角书签：《' + standInWorld(env.desktop).reading.title + '》 第 2 页 · 铁盒里的信一年只取两回', '新鲜有效 1 · 重看过 1 · 来源可能过时 0 · 已收起 0']) {
      assert.ok(sketch.includes(part), part);
    }
    await page.click('#v05PhoneTabs [data-ptab="memories"]');
    await page.waitForFunction(() => VelkinKit.$('v05PhoneContent').dataset.drawnTab === 'memories');
    await until('the stand-in habits and idioms', async () => !(await phoneText(page)).includes('默契暗语 0 组'));
    const memories = await phoneText(page);
    for (const part of ['共同习惯 1 条 · 默契暗语 2 组 · 不篡改当年原貌。', '睡前互道晚安', '当前运行档：常规 · 本地行李箱归档 0 份。']) {
      assert.ok(memories.includes(part), part);
    }
    // The receipt line: the check still under way, or the stand-in runtime's receipt once it answered.
    assert.ok(memories.includes('正在核对本地真实度回执…') || memories.includes('没有调用语言模型编造生活细节'), memories);

    // The drawer buttons open the home page's own drawers.
    await page.click('#v05PhoneTabs [data-ptab="sketch"]');
    await page.click('#v05PhoneContent [data-phone-drawer="homeWardrobePocketDrawer"]');
    await page.waitForFunction(() => VelkinKit.$('homeWardrobePocketDrawer').classList.contains('open'));
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});
