// The wardrobe and outing rows against the desktop on a laid-out stand-in backend, as in
// `make run`: the user switches to all categories, compares the two delivered versions of the
// stand-in's work side by side, leaves a window note, and draws a blueprint that the stand-in
// keeps and the drawer then lists.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { errorText, openPage, until, useBrowserAndDesktop, waitToast } from './harness.mjs';

const env = useBrowserAndDesktop({ backend: true });

test('a work compared and a blueprint drawn, through the stand-in day service', async () => {
  const { page, errors, close } = await openPage(env.browser, env.desktop);
  try {
    await page.click('#herCategoryFilterBar [data-her-cat="all"]');
    // the desktop starts the day service with the gateway: read until the rows show it
    await until('the stand-in wardrobe', async () => {
      await page.evaluate(() => loadV07WardrobePocket(true));
      return (await page.textContent('#homeWorkRevisitMain')) === '1 份作品可新旧并排';
    }, 60000);
    assert.equal(await page.textContent('#homeWardrobeMain'), '亚麻宽松家居服 · 海军蓝针织开衫');
    assert.match(await page.textContent('#homePocketListsMain'), /^TA公开 4 张$/);

    await page.click('#homeWorkRevisitTile');
    await page.click('#homeRevisitableWorksList [data-revisit-artifact="work-tide"]');
    await page.waitForFunction(() => VelkinKit.$('homeWorkRevisitResult').textContent.includes('新版侧'));
    const result = await page.textContent('#homeWorkRevisitResult');
    assert.match(result, /两版已寄达分享正文存在改动/);
    assert.match(result, /旧版侧 · 第 1 版（ver-tide-1）已寄达摘要潮水退去的时候，我在沙上写下第一行。/);
    assert.match(result, /新版侧 · 第 3 版（ver-tide-3）/);

    await page.click('#homeOutingBenchTile');
    await page.waitForFunction(() => VelkinKit.$('homeOutingDrawer').classList.contains('open')
      && VelkinKit.$('homeOutingBenchMain').textContent.startsWith('长椅公开 1 次'));
    assert.equal(await page.evaluate(() => VelkinKit.$('homeWardrobePocketDrawer').classList.contains('open')), false);
    // Chosen and sent in one task: a drawer reload in between refills the slot from the day service.
    await page.evaluate(() => {
      VelkinKit.$('fOutingWindowSlot').value = '2';
      VelkinKit.$('fOutingWindowNote').value = '这本地图集想和你一起翻';
      VelkinKit.$('btnSaveOutingWindowNote').click();
    });
    await waitToast(page, '已在书店橱窗留下短笺');
    assert.match(await page.textContent('#homeOutingWindowList'), /第 3 格 · 《雾汀旧地图集》.*你的橱窗短笺：「这本地图集想和你一起翻」/);

    await page.fill('#fOutingBpTitle', '屋顶小菜园');
    await page.fill('#fOutingBpSketch', '几只木箱和一排番茄');
    await page.fill('#fOutingBpUse', '夏天一起摘番茄');
    await page.click('#btnSaveOutingBlueprint');
    await waitToast(page, '已添进共同新地点草图册');
    const cards = await page.textContent('#homeOutingBlueprintsList');
    assert.match(cards, /屋顶小菜园你画的草图草图：几只木箱和一排番茄定义功能：夏天一起摘番茄/);
    assert.match(await page.textContent('#homeOutingGalleryMain'), /新地点草图 2 张$/);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});
