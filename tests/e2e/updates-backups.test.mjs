// The settings page's update row and backup card in a real browser, against the desktop on a
// laid-out stand-in backend: an update checked and downloaded from a loopback release the test
// serves itself, and snapshots of the laid-out profile made and restored by the real tar.
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import http from 'node:http';
import { after, before, test } from 'node:test';
import { errorText, fakeJson, launchBrowser, openPage, startDesktop, toastIs } from './harness.mjs';

const INSTALLER = Buffer.alloc(3 * 1048576, 7);
const PARTS = 24;
const env = { browser: null, desktop: null, release: null, manifestHeld: null };

// The release: /latest.json names /setup.bin, which goes out in parts a little apart (with its
// length), so the page sees the download under way. While env.manifestHeld is a promise,
// /latest.json is answered once it settles.
function startRelease() {
  const server = http.createServer(async (req, res) => {
    const base = 'http://127.0.0.1:' + server.address().port;
    if (req.url === '/latest.json') {
      await env.manifestHeld;
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify({
        version: 'v0.8.1', url: base + '/setup.bin', notes: '新版本：更稳的小镇存档',
        sha256: crypto.createHash('sha256').update(INSTALLER).digest('hex'),
      }));
      return;
    }
    if (req.url !== '/setup.bin') {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': INSTALLER.length });
    const size = INSTALLER.length / PARTS;
    let part = 0;
    const next = () => {
      if (res.destroyed) return;
      res.write(INSTALLER.subarray(part * size, (part + 1) * size));
      part += 1;
      if (part === PARTS) res.end();
      else setTimeout(next, 80);
    };
    next();
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

before(async () => {
  env.release = await startRelease();
  const manifest = 'http://127.0.0.1:' + env.release.address().port + '/latest.json';
  [env.browser, env.desktop] = await Promise.all([
    launchBrowser(),
    startDesktop({ backend: true, env: { VELKIN_UPDATE_MANIFEST: manifest } }),
  ]);
});

after(async () => {
  await env.browser?.close();
  if (env.desktop) assert.equal((await env.desktop.stop()).code, 0, 'the desktop ends cleanly on SIGTERM');
  env.release?.close();
});

function updateRow(page) {
  return page.evaluate(() => ({
    phase: VelkinKit.$('updPhase').textContent,
    hint: VelkinKit.$('updHint').textContent,
    latest: VelkinKit.$('updLatest').textContent,
    bar: !VelkinKit.$('updBar').hidden,
    barText: VelkinKit.$('updBarText').textContent,
    fill: VelkinKit.$('updFill').style.width,
    download: !VelkinKit.$('btnUpdDownload').hidden,
    install: !VelkinKit.$('btnUpdInstall').hidden,
  }));
}

function backupRows(page) {
  return page.evaluate(() => [...VelkinKit.$('v07BackupList').querySelectorAll('.backup-row')].map((row) => row.textContent));
}

test('a check finds the release, the download shows its bar and ends ready at 100 % with the install button', async () => {
  const { page, errors, close } = await openPage(env.browser, env.desktop, { hash: '#settings:env' });
  try {
    // The release answers only once the page has shown the check still running: the row keeps
    // reading until the check has its outcome.
    let answer;
    env.manifestHeld = new Promise((resolve) => { answer = resolve; });
    await page.click('#btnUpdCheck');
    await page.waitForFunction(() => VelkinKit.$('updPhase').textContent === '检查中…');
    answer();
    env.manifestHeld = null;
    await page.waitForFunction(() => VelkinKit.$('updPhase').textContent === '发现新版本');
    let row = await updateRow(page);
    assert.equal(row.hint, '新版本：更稳的小镇存档');
    assert.equal(row.latest, 'v0.8.1');
    assert.equal(row.download, true);
    assert.equal(row.install, false);

    await page.click('#btnUpdDownload');
    await page.waitForFunction(() => VelkinKit.$('updPhase').textContent === '下载中…' && !VelkinKit.$('updBar').hidden);
    await page.waitForFunction(() => VelkinKit.$('updPhase').textContent === '已就绪');
    row = await updateRow(page);
    assert.equal(row.bar, true);
    assert.equal(row.fill, '100%');
    assert.equal(row.barText, '3.0 MB · 100%');
    assert.equal(row.download, false);
    assert.equal(row.install, true);
    assert.equal(errors.length, 0, errorText(errors));
  } finally {
    await close();
  }
});

test('a new backup of the laid-out profile adds a row, and restoring it reports success', async () => {
  const { page, errors, close } = await openPage(env.browser, env.desktop, { hash: '#settings:env' });
  try {
    await page.waitForFunction(() => VelkinKit.$('v07BackupList').textContent.startsWith('尚未创建本地备份包'));
    await page.click('#btnCreateBackup');
    await page.waitForFunction(() => VelkinKit.$('toastPill').textContent.includes('已生成备份包：velkin-backup-'));
    // The toast comes before the list's reload has answered.
    await page.waitForFunction(() => VelkinKit.$('v07BackupList').textContent.startsWith('velkin-backup-'));
    const rows = await backupRows(page);
    assert.equal(rows.length, 1);
    assert.match(rows[0], /^velkin-backup-\d{8}-\d{6}\.tar\.gz大小：[\d.]+ (B|KB|MB) · 创建时间：\d{4}-\d\d-\d\d \d\d:\d\d:\d\d恢复此备份$/);
    assert.equal(await page.evaluate(() => VelkinKit.$('btnCreateBackup').textContent), '立即新建备份');

    page.once('dialog', (dialog) => dialog.accept());
    await page.click('#v07BackupList [data-restore-backup]');
    await toastIs(page, '备份已成功恢复，正在刷新状态');
    assert.equal(await page.evaluate(() => VelkinKit.$('v07BackupList').querySelector('button').textContent), '恢复此备份');
    assert.equal(await page.evaluate(() => VelkinKit.$('suitcaseControls').hidden), false, 'the suitcase controls show beside the backups');
    assert.equal(errors.length, 0, errorText(errors));
  } finally {
    await close();
  }
});

test('a failed listing keeps the first row, and fmtBytes names sizes', async () => {
  const { page, errors, close } = await openPage(env.browser, env.desktop, {
    hash: '#settings:env',
    setup: (p) => fakeJson(p, '/api/v07/backup', { ok: false, error: 'boom' }, 500),
  });
  try {
    await page.evaluate(() => loadV07Backups());
    assert.deepEqual(await backupRows(page), ['正在读取本地备份列表…']);
    assert.deepEqual(await page.evaluate(() => [0, 1023, 1024, 1536, 1048575, 1048576, 5 * 1048576 + 10485].map(VelkinKit.fmtBytes)),
      ['0 B', '1023 B', '1.0 KB', '1.5 KB', '1024.0 KB', '1.00 MB', '5.01 MB']);
    assert.equal(errors.length, 0, errorText(errors));
  } finally {
    await close();
  }
});
