// The deployment pane against the desktop on a laid-out stand-in backend, as in `make run`: the
// built-in bootstrap script runs its six steps for real, each finds its work done, and the
// first-run block opens.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { errorText, openPage, useBrowserAndDesktop } from './harness.mjs';

const env = useBrowserAndDesktop({ backend: true });

test('"开始部署" on an installed backend walks six done steps to "部署已完成"', async () => {
  await env.desktop.gateway.ready();
  const { page, errors, close } = await openPage(env.browser, env.desktop, { hash: '#install:wsl' });
  try {
    await page.waitForFunction(() => VelkinKit.$('instSub').textContent === '本机运行环境正常');
    await page.click('#btnInstall');
    await page.waitForFunction(() => VelkinKit.$('instSub').textContent !== '正在执行六步部署…' && !VelkinKit.$('btnInstall').disabled, null, { timeout: 60000 });
    const view = await page.evaluate(() => ({
      sub: VelkinKit.$('instSub').textContent,
      button: VelkinKit.$('btnInstall').textContent,
      rows: [...document.querySelectorAll('#instSteps .inst-step-word')].map((el) => el.textContent),
      live: VelkinKit.$('instSteps').querySelector('.inst-step-live')?.textContent,
      firstRun: !VelkinKit.$('instSetupBlock').hidden,
    }));
    assert.deepEqual(view, { sub: '部署已完成', button: '重新校验', rows: Array(6).fill('已完成'), live: '全部完成', firstRun: true });
    // The verify step reached the running gateway with the profile's key.
    assert.ok(env.desktop.gateway.journal('/v1/models').length >= 1);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});
