// The install page in a real browser: its tab bar and panes, the three step lists, and the
// deployment pane, whose run is answered in the browser where a test scripts its course and by
// the desktop itself (with a failing bootstrap script in its app-data folder) where the real
// route is the point.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { errorText, fakeJson, liveJson, openPage, until, useBrowserAndDesktop, waitToast } from './harness.mjs';

const env = useBrowserAndDesktop();

const STEP_IDS = ['source', 'deps', 'profile', 'binding', 'start', 'verify'];

// An install state as /api/install/state gives it.
function installState({ running, step = '', status = '', detail = '', error = '', steps = {} }) {
  return { running, step, status, detail, error, steps: STEP_IDS.map((id) => ({ id, status: steps[id] || 'pending' })), elapsed: 3 };
}

// The deployment list as the page draws it: one "<id> <word> [<live line>]" a step.
function instRows(page) {
  return page.evaluate(() => [...document.querySelectorAll('#instSteps .inst-step')].map((row) => {
    const live = row.querySelector('.inst-step-live');
    return row.dataset.step + ' ' + row.querySelector('.inst-step-word').textContent + (live ? ' ' + live.textContent : '');
  }));
}

function deployView(page) {
  return page.evaluate(() => ({
    sub: VelkinKit.$('instSub').textContent,
    button: VelkinKit.$('btnInstall').textContent,
    disabled: VelkinKit.$('btnInstall').disabled,
    firstRun: !VelkinKit.$('instSetupBlock').hidden && getComputedStyle(VelkinKit.$('instSetupBlock')).display !== 'none',
  }));
}

// The page on the deployment pane, with the backend's reads answered as installed or not.
async function openDeployPane({ installed = true, setup } = {}) {
  return openPage(env.browser, env.desktop, {
    hash: '#install:wsl',
    setup: async (page) => {
      await fakeJson(page, '/api/snapshot', installed ? { ok: true, pid: 4242 } : { error: 'down' }, installed ? 200 : 503);
      await fakeJson(page, '/api/config', installed ? { ok: true, config: { profile: '/root/.velkin-rc1' }, model: { model: 'm' } } : { error: 'down' }, installed ? 200 : 503);
      if (setup) await setup(page);
    },
  });
}

test('the tabs switch the panes, the badge follows, and the hash keeps the pane', async () => {
  const { page, errors, close } = await openDeployPane();
  try {
    const view = () => page.evaluate(() => ({
      mode: installPaneMode(),
      shown: [...document.querySelectorAll('.inst-pane')].filter((p) => getComputedStyle(p).display !== 'none').map((p) => p.id),
      lit: document.querySelector('#instModeTabs .on').textContent,
      badge: VelkinKit.$('standaloneModeBadge').textContent,
      hash: location.hash,
    }));
    assert.deepEqual(await view(), { mode: 'wsl', shown: ['instPaneWSL'], lit: '环境', badge: '本机环境部署', hash: '#install:wsl' });
    // An installed backend shows six done steps.
    await page.waitForFunction(() => VelkinKit.$('instSub').textContent === '本机运行环境正常');
    assert.deepEqual(await instRows(page), STEP_IDS.map((id) => id + ' 已完成'));
    assert.equal(await page.evaluate(() => VelkinKit.$('instSub').textContent), '本机运行环境正常');
    await page.click('#instModeTabs [data-inst-mode="uninstall"]');
    assert.deepEqual(await view(), { mode: 'uninstall', shown: ['instPaneUninstall'], lit: '卸载', badge: '安全卸载向导', hash: '#install:uninstall' });
    await page.click('#instModeTabs [data-inst-mode="setup"]');
    assert.deepEqual(await view(), { mode: 'setup', shown: ['instPaneSetup'], lit: '安装', badge: '原生安装向导', hash: '#install:setup' });
    await page.evaluate(() => switchInstMode('elsewhere', false));
    assert.equal(await page.evaluate(() => installPaneMode()), 'setup');
    // The badge belongs to the standalone wizard.
    assert.equal(await page.evaluate(() => getComputedStyle(VelkinKit.$('standaloneModeBadge')).display), 'none');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the step lists: status words, the live line, the setup and uninstall progress', async () => {
  const { page, errors, close } = await openDeployPane();
  try {
    const drawn = await page.evaluate(() => {
      const meta = VelkinKit.$('setupProgMeta');
      const rows = (id) => [...document.querySelectorAll('#' + id + ' .inst-step')].map((r) => r.querySelector('.inst-step-icon').textContent + ' ' + r.querySelector('.inst-step-word').textContent);
      const out = {};
      renderSetupSteps({ prepare: 'ok', files: 'running' }, 'files', '正在写入 <程序>');
      out.setup = rows('setupSteps');
      out.setupLive = VelkinKit.$('setupSteps').querySelector('.inst-step-live').textContent;
      out.setupMeta = meta.textContent;
      out.setupFill = VelkinKit.$('setupProgFill').style.width;
      renderSetupSteps({ prepare: 'ok', files: 'fail' });
      out.failedMeta = meta.textContent;
      renderSetupSteps({ prepare: 'ok', files: 'ok', shortcuts: 'ok', registry: 'ok' });
      out.doneMeta = meta.textContent;
      out.doneFill = VelkinKit.$('setupProgFill').style.width;
      renderUninstSteps({ autostart: 'ok', gateway: 'running', cache: 'weird' }, 'gateway', '不显示');
      out.uninst = rows('uninstSteps');
      out.uninstLive = VelkinKit.$('uninstSteps').querySelectorAll('.inst-step-live').length;
      out.uninstFill = VelkinKit.$('uninstProgFill').style.width;
      renderInstSteps({ source: 'ok', deps: 'fail' }, 'deps', '找不到 uv');
      out.inst = rows('instSteps');
      renderInstSteps({});
      out.empty = rows('instSteps');
      return out;
    });
    assert.deepEqual(drawn, {
      setup: ['✓ 已完成', ' 执行中', '3 待执行', '4 待执行'],
      setupLive: '正在写入 <程序>',
      setupMeta: '已完成 1 / 4 步',
      setupFill: '36%',
      failedMeta: '已完成 1 / 4 步 · 请检查目录权限后重试',
      doneMeta: '全部 4 步桌面安装已完成',
      doneFill: '100%',
      uninst: ['✓ 已完成', ' 处理中', '3 待执行'],
      uninstLive: 0,
      uninstFill: '48%',
      inst: ['✓ 已完成', '! 失败', '3 等待中', '4 等待中', '5 等待中', '6 等待中'],
      empty: ['1 等待中', '2 等待中', '3 等待中', '4 等待中', '5 等待中', '6 等待中'],
    });
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('a deployment walks the six steps, polls until the run ends and opens the first-run block', async () => {
  const states = [
    installState({ running: true, step: 'deps', status: 'running', detail: '安装 Python 3.13 与依赖（约 2–5 分钟）…', steps: { source: 'ok', deps: 'running' } }),
    installState({ running: false, step: 'verify', status: 'ok', detail: '全部完成', steps: Object.fromEntries(STEP_IDS.map((id) => [id, 'ok'])) }),
  ];
  let post;
  let polls;
  const { page, errors, close } = await openDeployPane({
    setup: async (p) => {
      post = await liveJson(p, '/api/install', () => [200, { ok: true, started: true }]);
      polls = await liveJson(p, '/api/install/state', () => [200, states[Math.min(polls.count - 1, states.length - 1)]]);
    },
  });
  try {
    assert.equal(await page.evaluate(() => VelkinKit.$('instSetupBlock').hidden), true, 'hidden until a deployment succeeded');
    await page.click('#btnInstall');
    assert.deepEqual(await deployView(page), { sub: '正在执行六步部署…', button: '部署中…', disabled: true, firstRun: false });
    assert.deepEqual((await instRows(page)).slice(0, 2), ['source 进行中 正在准备运行核心…', 'deps 等待中']);
    await page.waitForFunction(() => document.querySelector('#instSteps [data-step="deps"]').classList.contains('is-running'));
    assert.deepEqual((await instRows(page)).slice(0, 3), ['source 已完成', 'deps 进行中 安装 Python 3.13 与依赖（约 2–5 分钟）…', 'profile 等待中']);
    await page.waitForFunction(() => VelkinKit.$('instSub').textContent === '部署已完成');
    assert.deepEqual(await deployView(page), { sub: '部署已完成', button: '重新校验', disabled: false, firstRun: true });
    assert.equal(await page.evaluate(() => document.querySelector('#wPronounChips .on').textContent), 'TA');
    assert.equal(post.count, 1);
    assert.deepEqual(post.methods, ['POST']);
    const seen = polls.count;
    assert.ok(seen >= 2, 'polled until the run ended');
    await new Promise((resolve) => setTimeout(resolve, 2000));
    assert.equal(polls.count, seen, 'no poll after the run has ended');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('a run already in progress is watched the same way', async () => {
  let polls;
  const { page, errors, close } = await openDeployPane({
    setup: async (p) => {
      await fakeJson(p, '/api/install', {
        ok: false, reason: '已在安装中',
        state: installState({ running: true, step: 'profile', status: 'running', detail: '创建个人配置…', steps: { source: 'ok', deps: 'ok', profile: 'running' } }),
      });
      polls = await liveJson(p, '/api/install/state', () => [200, polls.count < 2
        ? installState({ running: true, step: 'profile', status: 'running', detail: '创建个人配置…', steps: { source: 'ok', deps: 'ok', profile: 'running' } })
        : installState({ running: false, step: 'binding', status: 'fail', detail: '写入配置失败', error: '步骤 binding 失败', steps: { source: 'ok', deps: 'ok', profile: 'ok', binding: 'fail' } })]);
    },
  });
  try {
    await page.click('#btnInstall');
    await page.waitForFunction(() => document.querySelector('#instSteps [data-step="profile"]').classList.contains('is-running'));
    assert.deepEqual((await instRows(page)).slice(0, 3), ['source 已完成', 'deps 已完成', 'profile 进行中 创建个人配置…']);
    await page.waitForFunction(() => VelkinKit.$('instSub').textContent.startsWith('部署未完成'));
    assert.ok(polls.count >= 2);
    assert.deepEqual(await deployView(page), { sub: '部署未完成：步骤 binding 失败', button: '重试', disabled: false, firstRun: false });
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the desktop runs a failing bootstrap script: the step shows its detail and the run its error', async () => {
  // The desktop finds this copy in its app-data folder (none lies beside the test build).
  const script = path.join(env.desktop.root, 'appdata', 'velkin', 'bootstrap.sh');
  fs.mkdirSync(path.dirname(script), { recursive: true });
  fs.writeFileSync(script, [
    '#!/bin/bash',
    'case "$1" in',
    '  source) echo \'{"step":"source","status":"running","detail":"准备源码 v0.8.0…"}\'',
    '          echo \'{"step":"source","status":"fail","detail":"下载失败"}\'; exit 1 ;;',
    '  *) echo \'{"step":"\'"$1"\'","status":"ok","detail":"完成"}\' ;;',
    'esac', ''].join('\n'), { mode: 0o700 });
  const { page, errors, close } = await openDeployPane();
  try {
    await page.click('#btnInstall');
    await page.waitForFunction(() => VelkinKit.$('instSub').textContent.startsWith('部署未完成'));
    assert.deepEqual(await deployView(page), { sub: '部署未完成：步骤 source 失败', button: '重试', disabled: false, firstRun: false });
    assert.deepEqual(await instRows(page), ['source 失败 准备源码 v0.8.0…', 'deps 等待中', 'profile 等待中', 'binding 等待中', 'start 等待中', 'verify 等待中']);
    // A second deployment runs again from the first step.
    await page.click('#btnInstall');
    await page.waitForFunction(() => VelkinKit.$('btnInstall').textContent === '重试' && !VelkinKit.$('btnInstall').disabled);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
    fs.rmSync(script, { force: true });
  }
});

test('re-check: nothing installed says so; an installed backend goes home', async () => {
  const bare = await openDeployPane({ installed: false });
  try {
    await bare.page.evaluate(() => switchInstMode('wsl', false));
    await bare.page.click('#btnRecheck');
    await bare.page.waitForFunction(() => VelkinKit.$('instSub').textContent === '尚未检测到已安装环境');
    assert.deepEqual(await instRows(bare.page), STEP_IDS.map((id) => id + ' 等待中'));
    assert.deepEqual(bare.errors, [], errorText(bare.errors));
  } finally {
    await bare.close();
  }
  const { page, errors, close } = await openDeployPane();
  try {
    await page.click('#btnRecheck');
    await waitToast(page, '检测到本机运行环境已就绪');
    await until('the home page', () => page.evaluate(() => VelkinKit.pageView.curPage === 'her'));
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});
