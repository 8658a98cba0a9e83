// The install page's setup and uninstall panes in a real browser, in the standalone wizard's
// shape (start route "setup" or "uninstall"), against the desktop's own setup route installing
// into the test's temporary home; the hand-over and the uninstall are answered in the browser.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { errorText, liveJson, openPage, until, useBrowserAndDesktop } from './harness.mjs';

const env = useBrowserAndDesktop();

function setupView(page) {
  return page.evaluate(() => ({
    dir: VelkinKit.$('fSetupDir').value,
    meta: VelkinKit.$('setupProgMeta').textContent,
    button: VelkinKit.$('btnRunNativeSetup').textContent,
    launchShown: !VelkinKit.$('btnLaunchAfterSetup').hidden,
  }));
}

test('the wizard installs into the home, then "打开 velkin" hands over to the installed copy', async () => {
  const { page, errors, close } = await openPage(env.browser, env.desktop, { startRoute: 'setup' });
  try {
    const launch = await liveJson(page, '/api/v07/setup/launch', () => [200, { ok: true, closing: true }]);
    const defaultDir = path.join(env.desktop.root, 'appdata', 'Programs', 'velkin');
    await page.waitForFunction((dir) => VelkinKit.$('fSetupDir').value === dir, defaultDir);
    assert.equal(await page.evaluate(() => getComputedStyle(VelkinKit.$('instPaneSetup')).display !== 'none'), true);
    await page.click('#swSetupDesktop');
    assert.equal(await page.evaluate(() => VelkinKit.$('swSetupDesktop').getAttribute('aria-checked')), 'false');
    await page.click('#btnRunNativeSetup');
    await page.waitForFunction(() => VelkinKit.$('setupProgMeta').textContent === '安装已完成');
    assert.deepEqual(await setupView(page), { dir: defaultDir, meta: '安装已完成', button: '重新安装', launchShown: true });
    assert.ok(fs.existsSync(path.join(defaultDir, 'velkin')), 'the program was installed');
    assert.ok(!fs.existsSync(path.join(env.desktop.root, 'home', 'Desktop', 'velkin.desktop')), 'no desktop shortcut was asked for');

    await page.click('#btnLaunchAfterSetup');
    await page.waitForFunction(() => VelkinKit.$('btnLaunchAfterSetup').textContent === '启动中…');
    assert.deepEqual(launch.bodies, [{ install_dir: defaultDir }]);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('a typed folder survives a reload, a cancelled picker keeps it, a refusal is shown', async () => {
  const { page, errors, close } = await openPage(env.browser, env.desktop, { startRoute: 'setup' });
  try {
    const browse = await liveJson(page, '/api/v07/setup/browse', () => [200, { ok: false, cancelled: true }]);
    await page.waitForFunction(() => VelkinKit.$('fSetupDir').value !== '');
    await page.fill('#fSetupDir', '/usr/lib/velkin');
    await page.evaluate(() => loadNativeSetupInfo());
    assert.equal((await setupView(page)).dir, '/usr/lib/velkin');
    await page.click('#btnBrowseSetupDir');
    await page.waitForFunction(() => VelkinKit.$('btnBrowseSetupDir').textContent === '浏览' && !VelkinKit.$('btnBrowseSetupDir').disabled);
    assert.deepEqual(browse.bodies, [{ current: '/usr/lib/velkin' }]);
    assert.equal((await setupView(page)).dir, '/usr/lib/velkin');

    await page.click('#btnRunNativeSetup');
    await page.waitForFunction(() => VelkinKit.$('btnRunNativeSetup').textContent === '重试');
    assert.equal((await setupView(page)).meta, '请勿直接安装在系统根目录或 Windows 系统目录中');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('in the wizard "稍后配置" hands over to the installed copy', async () => {
  const { page, errors, close } = await openPage(env.browser, env.desktop, { startRoute: 'setup' });
  try {
    const launch = await liveJson(page, '/api/v07/setup/launch', () => [200, { ok: true, closing: true }]);
    await page.evaluate(() => VelkinKit.$('btnSkipSetup').click());
    await until('the hand-over', () => launch.count > 0);
    assert.deepEqual(launch.bodies, [{}]);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the uninstall wizard confirms with the chosen mode and draws its three steps done', async () => {
  let uninstall = null;
  const { page, errors, close } = await openPage(env.browser, env.desktop, {
    startRoute: 'uninstall',
    setup: async (p) => {
      uninstall = await liveJson(p, '/api/v07/uninstall', (request) => (request.method() === 'GET'
        ? [200, { ok: true, wsl_profile: '/home/u/.velkin-rc1', standalone: true }]
        : [200, { ok: true, mode: 'clean_cache', launched_unins: true, steps: ['autostart', 'gateway', 'cache'] }]));
    },
  });
  try {
    await page.waitForFunction(() => VelkinKit.$('uninstFootNote').textContent === '档案安全保留于本机：/home/u/.velkin-rc1');
    assert.equal(await page.evaluate(() => installPaneMode()), 'uninstall');
    await page.click('#uninstModeGroup [data-uninst-mode="clean_cache"]');
    assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('#uninstModeGroup .on')].map((c) => c.dataset.uninstMode)), ['clean_cache']);
    await page.click('#btnConfirmUninstall');
    await page.waitForFunction(() => VelkinKit.$('uninstFootNote').textContent === '全部收尾已完成，窗口即将关闭…');
    const rows = await page.evaluate(() => [...document.querySelectorAll('#uninstSteps .inst-step')].map((r) => r.dataset.step + ' ' + r.querySelector('.inst-step-word').textContent));
    assert.deepEqual(rows, ['autostart 已完成', 'gateway 已完成', 'cache 已完成']);
    assert.deepEqual(uninstall.bodies, [{ mode: 'clean_cache', launch_unins: true }]);
    assert.deepEqual(await page.evaluate(() => [VelkinKit.$('btnConfirmUninstall').disabled, VelkinKit.$('btnCancelUninstall').disabled, VelkinKit.$('uninstStatusTag').textContent]), [true, true, '卸载已完成']);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the settings page\'s lifecycle card opens the uninstall wizard, and "取消" goes back', async () => {
  const { page, errors, close } = await openPage(env.browser, env.desktop, { hash: '#settings:env' });
  try {
    await page.waitForFunction(() => !!VelkinKit.$('v07LifecycleWrap'));
    await page.click('#btnOpenUninstallModal');
    await page.waitForFunction(() => VelkinKit.pageView.curPage === 'install' && installPaneMode() === 'uninstall');
    await page.click('#btnCancelUninstall');
    await page.waitForFunction(() => VelkinKit.pageView.curPage === 'settings');
    await page.click('#btnGoInstallWizard');
    await page.waitForFunction(() => VelkinKit.pageView.curPage === 'install' && installPaneMode() === 'setup');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});
