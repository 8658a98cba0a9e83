// The workbench, hearth and somatic strips against the desktop on the lived-in stand-in backend of
// `make run`: the strips show the stand-in's home, and each write the user makes in a drawer
// comes back in the next read: a pick in the exchange box, the reunion anchor compared after the
// room has changed, a recipe card added and edited, a plan proposed, rescheduled and dropped, and
// a drink offered and taken back.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { errorText, openPage, standInWorld, textsOnceThey, until, useBrowserAndDesktop, waitToast } from './harness.mjs';

const env = useBrowserAndDesktop({ backend: true, livedIn: true });

test('the home drawers through the stand-in day service', async () => {
  const scenario = path.join(env.desktop.backend.day_root, 'sim', 'scenario.json');
  const { page, errors, close } = await openPage(env.browser, env.desktop);
  try {
    await page.click('#herCategoryFilterBar [data-her-cat="all"]');
    // the desktop starts the day service with the gateway: read until the strips show it
    const { workbench } = standInWorld(env.desktop);
    const tray = '托盘留着 ' + workbench.images.length + ' 张参考图 · ' + workbench.clippings.length + ' 份剪报 · 1 份文稿';
    await until('the stand-in workbench', async () => {
      await page.evaluate(() => loadV07HomeCards(true));
      return (await page.textContent('#homeWorkbenchMain')) === tray;
    }, 60000);
    // the somatic, curio and hearth strips load on requests of their own
    const mains = ['微凉 · 微潮 · 真实姿态', '3 件有来历的小物', '尚未记下屋里模样', '窗扇微掩 · 灰蓝色风衣（微潮晾挂中）'];
    assert.deepEqual(await textsOnceThey(page, ['homeSomaticMain', 'homeCurioMain', 'homeReunionMain', 'homeGarmentWinMain'], mains), mains);
    const strips = await page.textContent('#homeWorkbenchCurioStrip');
    assert.ok(!strips.includes(workbench.notes) && !strips.includes('还在路上的一样小东西'), 'no private note or withheld pick');

    // a pick in the exchange box
    await page.click('#homeTrioTile');
    await page.fill('#fTrioTitle1', '贝壳');
    await page.click('#btnSavePartnerTrio');
    await waitToast(page, '已把 1 样喜欢的小东西放进交换匣');
    assert.match(await page.textContent('#homeTrioMain'), /放了 1 样 · 你放了 1 样$/);

    // the reunion anchor, then the room moves on
    await page.click('#homeReunionTile');
    await page.waitForFunction(() => VelkinKit.$('homeHearthDrawer').classList.contains('open'));
    await page.click('#btnCaptureReunionAnchor');
    await waitToast(page, '已记下此刻屋里的书页、分享与摆件模样');
    assert.equal(await page.textContent('#homeReunionMain'), '屋里摆设与上次相仿');
    fs.writeFileSync(scenario, JSON.stringify({ ...JSON.parse(fs.readFileSync(scenario, 'utf8')), room_changed: true }));
    await page.evaluate(() => loadV07HomeHearth(true));
    const moved = await page.evaluate(() => VelkinKit.jget('/api/v07/home-hearth').then((r) => r.reunion.reading.page_delta));
    assert.ok(moved > 0, 'the book moved on');
    assert.equal(await page.textContent('#homeReunionMain'), '书多翻了 ' + moved + ' 页 · 新寄达 1 份分享');
    assert.match(await page.textContent('#homeReunionSummaryList'), /贝壳风铃（客厅 → 阳台）/);

    // a recipe card added, then edited
    await page.fill('#fRecipeTitle', '蜂蜜柚子茶');
    await page.fill('#fRecipeMemo', '温水冲开');
    await page.click('#btnSavePartnerRecipe');
    await waitToast(page, '已添进共同的小菜谱本');
    await page.click('#homeRecipesList button');
    await page.fill('#fRecipeMemo', '温水冲开，加一片柠檬');
    await page.click('#btnSavePartnerRecipe');
    await waitToast(page, '已更新这张夜茶/菜谱卡');
    assert.match(await page.textContent('#homeRecipesList'), /蜂蜜柚子茶你写的备忘温水冲开，加一片柠檬/);
    assert.equal(await page.textContent('#homeRecipesMain'), '共记了 2 张夜茶与菜谱卡');

    // a plan proposed, rescheduled and dropped
    await page.fill('#fTentativeTitle', '去看海');
    await page.click('#btnProposeTentativePlan');
    await waitToast(page, '已挂上新的待定小约定');
    const mine = page.locator('#homeTentativePlansList .ks-row', { hasText: '去看海' });
    assert.match(await mine.textContent(), /待定你提议/);
    await mine.locator('button', { hasText: '改期' }).click();
    await page.fill('#fTentativeWindow', '周日上午');
    await page.click('#btnProposeTentativePlan');
    await waitToast(page, '已改好新的待定时间窗');
    assert.match(await mine.textContent(), /已改期你提议 · 时间窗：周日上午/);
    await mine.locator('button', { hasText: '放下' }).click();
    await waitToast(page, '已轻轻放下这个待定小约定（零负担）');
    assert.match(await mine.textContent(), /已放下/);
    assert.equal(await mine.locator('button').count(), 0);

    // a drink offered and taken back
    await page.click('#homeCareTile');
    await page.waitForFunction(() => VelkinKit.$('homeSomaticDrawer').classList.contains('open'));
    await page.click('#btnOfferWarmWater');
    await waitToast(page, '已轻轻放了一杯温水在');
    assert.equal(await page.textContent('#homeCareMain'), '一杯温水 · 温热');
    assert.match(await page.textContent('#homeSomaticMain'), /手边温热/);
    await page.click('#homeCareSlotsList button');
    await waitToast(page, '已轻轻收起这份尚未动过的照顾');
    assert.equal(await page.textContent('#homeCareMain'), '手边暂时空着');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    fs.rmSync(scenario, { force: true });
    await close();
  }
});
