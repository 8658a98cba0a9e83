// The tray with a real tray host (an XEmbed system tray on a private display): closing the
// window hides the desktop in the tray, the tray's "打开主界面" brings the window back, and its
// "退出" ends the desktop cleanly. The menu is worked from the keyboard once the icon has opened
// it, as a user could, so no item's pixel place matters.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { desktopSession, startDesktop, startDisplay, until } from './harness.mjs';

let display;
// The window and the tray icon carry the same title ("velkin · TA"); the icon is the small one.
const mainWindow = async () => (await display.windows('^velkin')).find((w) => w.w >= 320);
const trayIcon = async () => (await display.windows('^velkin')).find((w) => w.w < 100);

before(async () => {
  display = await startDisplay({ tray: true });
});

after(async () => {
  await display?.stop();
});

test('closing hides the window in the tray, the tray brings it back and quits', async () => {
  const desktop = await startDesktop({ env: display.env });
  try {
    const call = await desktopSession(desktop);
    await until('the page in the window', async () => (await call('GET', '/api/ui/dpr')).value);
    const icon = await until('the tray icon', trayIcon);
    // A click on the icon opens the menu: one more visible window of the desktop's own.
    const ownWindows = async () => (await display.windows('^velkin$', { by: 'class' })).length;
    const openMenu = async () => {
      const before = await ownWindows();
      await display.pointer('mousemove', icon.x + Math.floor(icon.w / 2), icon.y + Math.floor(icon.h / 2), 'click', 1);
      await until('the tray menu', async () => (await ownWindows()) > before);
    };

    assert.deepEqual(await call('POST', '/api/window/close'), { ok: true });
    await until('the hidden window', async () => !(await mainWindow()));
    const log = fs.readFileSync(path.join(desktop.root, 'appdata', 'velkin', 'desktop.log'), 'utf8');
    assert.doesNotMatch(log, /没有托盘宿主/, 'the tray host was found');
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.deepEqual(await call('GET', '/api/window/state'), { maximized: false }, 'the desktop serves on');

    await openMenu();
    await display.pointer('key', 'Down', 'Return');  // the first item: "打开主界面"
    const shown = await until('the window again', mainWindow);
    assert.deepEqual([shown.w, shown.h], [1180, 830]);

    await openMenu();
    await display.pointer('key', 'Up', 'Return');  // the last item: "退出"
    let timer;
    const exit = await Promise.race([desktop.exited, new Promise((resolve) => { timer = setTimeout(() => resolve(null), 60000); })]);
    clearTimeout(timer);
    assert.deepEqual(exit, { code: 0, signal: null }, 'the tray\'s quit ends the desktop cleanly');
  } catch (err) {
    console.log(desktop.output.join(''));
    throw err;
  } finally {
    await desktop.stop();
  }
});
