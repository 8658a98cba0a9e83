// The desk strip and keepsake row against the desktop on the lived-in stand-in backend of
// `make run`: the page shows the stand-in's door sign and keepsakes, and a slow-letter draft
// saved in the drawer cools, is posted once the stand-in's cooling is set short, and arrives
// among the letters.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { errorText, openPage, until, useBrowserAndDesktop, waitToast } from './harness.mjs';

const env = useBrowserAndDesktop({ backend: true, livedIn: true });

test('a slow letter from the drawer to the letters, through the stand-in day service', async () => {
  const scenario = path.join(env.desktop.backend.day_root, 'sim', 'scenario.json');
  const { page, errors, close } = await openPage(env.browser, env.desktop);
  try {
    // the desktop starts the day service with the gateway: read until the strip shows it
    await until('the stand-in desk', async () => {
      await page.evaluate(() => loadV07HomeCards(true));
      return (await page.textContent('#deskDoorKicker')) === '门口木牌 · 专注中';
    }, 60000);
    assert.equal(await page.textContent('#deskDoorSub'), '正专心翻看读物 · 轻声说话会记下');
    assert.equal(await page.textContent('#deskNotesMain'), '1 张未写完 · 1 张想找时机再说');
    const strip = await page.textContent('#homeDeskStrip');
    assert.ok(!strip.includes('海边的云像一只猫'), 'no retained share\'s text');
    await page.waitForFunction(() => VelkinKit.$('homeKeepsakeMain').textContent === '冰箱门钉着 1 张回忆卡');

    await page.click('#homeKeepsakeTile');
    await page.waitForFunction(() => VelkinKit.$('homeKeepsakeDrawer').classList.contains('open'));
    await page.fill('#v07SlowDraftTitle', '潮汐');
    await page.fill('#v07SlowDraftBody', '这封信慢慢写给你');
    await page.click('#btnV07SaveSlowDraft');
    await waitToast(page, '已存进慢信信封，静置满 72 小时后即可投递');
    const row = page.locator('#v07OwnSlowLetterDraftsList .ks-row');
    assert.equal(await row.count(), 1);
    assert.match(await row.textContent(), /静置沉淀中 · 约剩 72 小时可寄/);
    assert.equal(await row.locator('[data-slow-draft="post"]').isDisabled(), true);

    fs.writeFileSync(scenario, JSON.stringify({ ...JSON.parse(fs.readFileSync(scenario, 'utf8')), slow_letter_cooling_seconds: 0 }));
    await page.evaluate(() => loadV07WindowKeepsakes(true));
    await page.waitForSelector('#v07OwnSlowLetterDraftsList [data-slow-draft="post"]:not([disabled])');
    await page.click('#v07OwnSlowLetterDraftsList [data-slow-draft="post"]');
    await waitToast(page, '已把这封静置满期的慢信投进邮筒寄出');
    assert.match(await page.textContent('#v07OwnSlowLetterDraftsList'), /信封盒里暂无静置中的慢信草稿/);
    assert.match(await page.textContent('#homeKeepsakeDrawerList'), /「这封信慢慢写给你」/);
    assert.match(await page.textContent('#homeLettersMain'), /^收到 2 封慢信/);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    fs.rmSync(scenario, { force: true });
    await close();
  }
});
