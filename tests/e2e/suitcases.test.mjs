// The settings card's suitcases in a real browser, against the desktop on a laid-out stand-in
// backend: an export packed by the stand-in day service and downloaded, the same file imported
// back twice, and (with the route answered inside the browser) the modes, the runtime drawer's
// mirror, the receipts the desktop wrote alone and a refusal.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { after, before, test } from 'node:test';
import {
  dayServicePosts, dayServiceReady, errorText, fakeJson, launchBrowser, liveJson, openPage, startDesktop, toastIs,
} from './harness.mjs';

const env = { browser: null, desktop: null };
const MIGRATION = '/api/phone/v02/runtime-migration';

before(async () => {
  [env.browser, env.desktop] = await Promise.all([launchBrowser(), startDesktop({ backend: true })]);
});

after(async () => {
  await env.browser?.close();
  if (env.desktop) assert.equal((await env.desktop.stop()).code, 0, 'the desktop ends cleanly on SIGTERM');
});

function migrations(action) {
  return dayServicePosts(env.desktop, MIGRATION).filter((body) => body.action === action);
}

function receiptRows(page, id = 'suitcaseImportReceiptBox') {
  return page.evaluate((box) => [...VelkinKit.$(box).children].map((row) => row.textContent), id);
}

// The runtime drawer's mirror of the suitcase controls, shown on the settings page: the test's
// copy replaces the (hidden) drawer's elements of the same ids.
function addDrawerMirror(page) {
  return page.evaluate(() => {
    for (const id of ['v02SuitcaseModeSelect', 'btnDrawerExportSuitcaseZip', 'btnDrawerImportSuitcaseFile', 'v02SuitcaseReceiptBox', 'v02SavedSuitcaseList']) VelkinKit.$(id)?.remove();
    const box = document.createElement('div');
    box.id = 'testRuntimeDrawerMirror';
    box.innerHTML = '<select id="v02SuitcaseModeSelect"><option value="selective_practice">a</option>'
      + '<option value="records_and_objects">b</option><option value="records_only">c</option>'
      + '<option value="full_practice">d</option></select>'
      + '<button id="btnDrawerExportSuitcaseZip" type="button">导出</button>'
      + '<button id="btnDrawerImportSuitcaseFile" type="button">选择旅行箱文件导入恢复</button>'
      + '<div id="v02SuitcaseReceiptBox" hidden></div><div id="v02SavedSuitcaseList"></div>';
    document.body.appendChild(box);
  });
}

test('an export from the card downloads under its name, and importing that file shows the day service\'s receipt, twice', async () => {
  const { page, errors, close } = await openPage(env.browser, env.desktop, { hash: '#settings:env' });
  try {
    await page.waitForFunction(() => VelkinKit.$('v07SuitcaseList').textContent.startsWith('还没有封存的便携旅行箱'));
    // The export asks the day service to pack its part only when its port answers a probe.
    await dayServiceReady(env.desktop);
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#btnExportSuitcaseZip')]);
    await page.waitForFunction(() => VelkinKit.$('toastPill').textContent.includes('便携旅行箱'));
    assert.equal(await page.evaluate(() => VelkinKit.$('toastPill').textContent.replace('✓', '').trim()), '便携旅行箱已导出并开始下载');
    const name = download.suggestedFilename();
    assert.match(name, /^velkin-\d{8}-\d{6}\.velkin-suitcase\.zip$/);
    const file = await download.path();
    assert.equal(fs.readFileSync(file).subarray(0, 4).toString('latin1'), 'PK\x03\x04');
    assert.deepEqual(migrations('export_suitcase').map((b) => [b.profile_mode, b.keep_practice]),
      [['selective_practice', true]]);
    await page.waitForFunction((n) => VelkinKit.$('v07SuitcaseList').textContent.startsWith(n), name);
    assert.match(await page.evaluate(() => VelkinKit.$('v07SuitcaseList').querySelector('.backup-row').textContent),
      /^velkin-\S+便携旅行箱大小：[\d.]+ KB · 封箱时间：\d{4}-\d\d-\d\d \d\d:\d\d:\d\d下载恢复此箱$/);
    assert.equal(await page.evaluate(() => VelkinKit.$('btnExportSuitcaseZip').textContent), '导出便携旅行箱 (.velkin-suitcase.zip)');

    for (const round of [1, 2]) {
      await page.setInputFiles('#inpSuitcaseFile', { name, mimeType: 'application/zip', buffer: fs.readFileSync(file) });
      await toastIs(page, '旅行箱恢复完成，已在下方展开详细恢复回执');
      await page.waitForFunction(() => VelkinKit.$('btnImportSuitcaseFile').textContent === '选择旅行箱文件导入恢复' && !VelkinKit.$('btnImportSuitcaseFile').disabled);
      assert.equal(migrations('import_suitcase').length, round, 'the same file chosen again imports again');
    }
    assert.deepEqual(await receiptRows(page), [
      '旅行箱恢复回执已安全导入',
      '已恢复档案分片：身份与角色包 · 常驻记忆与证据 · 已寄达信件分享 · 小镇与居所进度 · 共同实践与技能',
      '已重放撤回/删除墓碑记录：2 条（曾主动删掉或收回的内容绝不死灰复燃）',
      '待新环境重新核验项：1 项（如新模型载体能力或外部插件状态）',
      '主动留白与取舍说明：旧机的临时缓存没有带走',
    ]);
    assert.equal(errors.length, 0, errorText(errors));
  } finally {
    await close();
  }
});

test('records_only exports without practice, and the card and drawer selects follow each other', async () => {
  const { page, errors, close } = await openPage(env.browser, env.desktop, { hash: '#settings:env' });
  try {
    const seen = await liveJson(page, '/api/v07/suitcase', (request) => (request.method() === 'GET'
      ? [200, { ok: true, suitcases: [] }]
      : [200, { ok: true, name: 'x.velkin-suitcase.zip', local_fallback: true, local_only: true }]));
    await addDrawerMirror(page);
    await page.selectOption('#suitcaseProfileModeSelect', 'records_only');
    assert.equal(await page.evaluate(() => VelkinKit.$('chkSuitcaseKeepPractice').checked), true);
    await page.click('#btnExportSuitcaseZip');
    await toastIs(page, '已生成便携旅行箱：x.velkin-suitcase.zip（未含日常服务的记忆，仅身份与人格设定）');
    assert.equal(await page.evaluate(() => VelkinKit.$('v02SuitcaseModeSelect').value), 'records_only');

    await page.selectOption('#v02SuitcaseModeSelect', 'full_practice');
    await page.click('#btnDrawerExportSuitcaseZip');
    await page.waitForFunction(() => VelkinKit.$('btnDrawerExportSuitcaseZip').textContent === '导出' && !VelkinKit.$('btnDrawerExportSuitcaseZip').disabled);
    assert.equal(await page.evaluate(() => VelkinKit.$('suitcaseProfileModeSelect').value), 'full_practice');
    const posts = seen.bodies.filter((b) => b.action === 'export');
    assert.deepEqual(posts, [
      { action: 'export', profile_mode: 'records_only', keep_practice: false },
      { action: 'export', profile_mode: 'full_practice', keep_practice: true },
    ]);
    assert.equal(errors.length, 0, errorText(errors));
  } finally {
    await close();
  }
});

test('a receipt the desktop wrote alone says so in both boxes, and a refusal shows its status', async () => {
  const { page, errors, close } = await openPage(env.browser, env.desktop, { hash: '#settings:env' });
  try {
    await addDrawerMirror(page);
    await page.evaluate(() => renderSuitcaseImportReceipt({ ok: true, import_receipt: { imported_at: '2027-01-15T16:00:00+08:00', upstream_status: 404 } }));
    const local = [
      '旅行箱恢复回执已安全导入',
      '已恢复档案分片：仅身份与人格设定（日常服务未参与，记忆未迁移）',
      '已重放撤回/删除墓碑记录：0 条（曾主动删掉或收回的内容绝不死灰复燃）',
      '待新环境重新核验项：0 项（当前全部就绪）',
      '主动留白与取舍说明：未携带旧机临时缓存与私密废稿，API 密钥保持本机独立配置',
    ];
    assert.deepEqual(await receiptRows(page), local);
    assert.deepEqual(await receiptRows(page, 'v02SuitcaseReceiptBox'), local);
    assert.equal(await page.evaluate(() => VelkinKit.$('v02SuitcaseReceiptBox').hidden), false);

    await page.evaluate(() => renderSuitcaseImportReceipt({ receipt: {
      restored_slices: [{ slice: 'album' }, 'mystery', { domain: 'reading' }], replayed_tombstones: 3,
      pending_reverify: ['a', 'b'], loss_report: [{ summary_cn: '草稿留下' }, '<b>旧缓存</b>'],
    } }));
    assert.deepEqual((await receiptRows(page)).slice(1), [
      '已恢复档案分片：相册明信片 · mystery · 共读进度与书签',
      '已重放撤回/删除墓碑记录：3 条（曾主动删掉或收回的内容绝不死灰复燃）',
      '待新环境重新核验项：2 项（如新模型载体能力或外部插件状态）',
      '主动留白与取舍说明：草稿留下；<b>旧缓存</b>',
    ], 'names and notes are shown as text');

    await fakeJson(page, '/api/v07/suitcase', { ok: false, error: 'SUITCASE_BUSY', reason: '另一个搬家导出/导入正在进行，请稍后再试' }, 409);
    await page.setInputFiles('#inpSuitcaseFile', { name: 'a.json', mimeType: 'application/json', buffer: Buffer.from('{"m":1}') });
    await page.waitForFunction(() => VelkinKit.$('toastPill').textContent.startsWith('导入失败：'));
    assert.match(await page.evaluate(() => VelkinKit.$('toastPill').textContent), /另一个搬家导出\/导入正在进行/);
    assert.equal(await page.evaluate(() => VelkinKit.$('btnDrawerImportSuitcaseFile').textContent), '选择旅行箱文件导入恢复');
    assert.equal(errors.length, 0, errorText(errors));
  } finally {
    await close();
  }
});
