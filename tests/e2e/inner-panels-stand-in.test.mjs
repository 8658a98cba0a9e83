// The inner-life strips against the desktop on a laid-out stand-in backend, as in `make run`: the
// companion's answers and refusals come from the stand-in day service (refusals scripted in its
// scenario), and what the desktop sent on is read from the day service's journal.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { dayServicePosts, errorText, openPage, setDayScenario, until, useBrowserAndDesktop, waitPageStarted, waitToast } from './harness.mjs';

const env = useBrowserAndDesktop({ backend: true });

const TENSION = '/api/phone/emotion/tension';
const DESK = '/api/phone/stance/containment';
const RHYTHM = '/api/phone/autonomy/rhythm';

const dayFile = (name) => path.join(env.desktop.backend.day_root, 'sim', name);

const setScenario = (scenario) => setDayScenario(env.desktop, scenario);
const posted = (pathname) => dayServicePosts(env.desktop, pathname);

// The scenario with one refusal of the next POST to pathname; `stamp` makes each file new, so the
// stand-in counts the rule's use afresh.
function refuseOnce(pathname, code, stamp) {
  return { tension_astir: true, stamp, rules: [{ method: 'POST', path: pathname, times: 1, json: { ok: false, reason_code: code } }] };
}

// Posts made since `before` (a count) on pathname.
const postedSince = (pathname, before) => posted(pathname).slice(before);

async function clickAndToast(page, selector, toast) {
  await page.evaluate(() => { VelkinKit.$('toastPill').textContent = ''; });
  await page.click(selector);
  await waitToast(page, toast);
}

async function openLoadedHome() {
  const opened = await openPage(env.browser, env.desktop);
  // every row shown: the category filter starts on the featured rows, which hold neither strip
  await opened.page.click('#herCategoryFilterBar [data-her-cat="all"]');
  // the desktop starts the day service with the gateway: read until the strips show it
  await until('the stand-in inner-life documents', async () => {
    await opened.page.evaluate(() => Promise.all([loadV07AutonomyRhythm(true), loadV07V03Companion(true)]));
    return opened.page.evaluate(() => VelkinKit.$('arReplyMain').textContent !== '日常服务未启动'
      && VelkinKit.$('v03DeskMain').textContent !== '书桌共处待同步');
  }, 60000);
  return opened;
}

test('moods and the desk through the stand-in: favours, a thought, copresence, a snack and the containers', async () => {
  setScenario({ tension_astir: true });
  const { page, errors, close } = await openLoadedHome();
  try {
    assert.equal(await page.textContent('#v03TensionMain'), 'TA有点闷闷的，在窗边发呆 · 有点低落，想安静待会儿');
    assert.equal(await page.textContent('#v03DeskMain'), '各自自在做事 · 桌上 2 盘（余 3 份）');
    await page.click('#homeEmotionTensionTile');
    await page.waitForSelector('[data-v03-decision="LATER"]');

    // a refused LATER goes again as DEFER; a refused ACCEPT does not
    let before = posted(TENSION).length;
    setScenario(refuseOnce(TENSION, 'FAVOR_BUSY', 1));
    await clickAndToast(page, '[data-v03-decision="LATER"]', '已温和说声稍后再看，不催也不记账');
    assert.deepEqual(postedSince(TENSION, before).map((b) => b.decision), ['LATER', 'DEFER']);
    before = posted(TENSION).length;
    setScenario(refuseOnce(TENSION, 'FAVOR_BUSY', 2));
    await clickAndToast(page, '[data-v03-decision="ACCEPT"]', '回应小忙未完成');
    assert.deepEqual(postedSince(TENSION, before), [{ action: 'respond_favor', actor: 'partner', favor_id: 'favor-window-latch', decision: 'ACCEPT' }]);
    // answered: the favour leaves the drawer
    setScenario({ tension_astir: true });
    await clickAndToast(page, '[data-v03-decision="ACCEPT"]', '已顺手帮上忙啦');
    await page.waitForFunction(() => !VelkinKit.$('homeMissingAndFavorList').querySelector('[data-v03-decision]'));

    // a refused thought is followed by a greeting, and the toast says so
    before = posted(TENSION).length;
    setScenario(refuseOnce(TENSION, 'NOT_NOW', 3));
    await clickAndToast(page, '#btnV03ThoughtOfYou', '已跟TA打过招呼啦');
    assert.deepEqual(postedSince(TENSION, before), [
      { action: 'thought_of_him', by: 'partner', cue: '刚突然想到你' },
      { action: 'partner_arrive', partner_urgent: false },
    ]);

    // a refused switch is followed by a proposal of 45 minutes
    await page.click('#homeStanceDeskTile');
    await page.waitForSelector('#homeStanceDeskDrawer.open [data-v03-take]');
    before = posted(DESK).length;
    setScenario(refuseOnce(DESK, 'DESK_BUSY', 4));
    await clickAndToast(page, '[data-v03-copresence="quiet_parallel"]', '已发出共在邀请：安静并排做事（待TA回应）');
    assert.deepEqual(postedSince(DESK, before), [
      { action: 'switch_copresence_mode', actor: 'partner', mode: 'quiet_parallel', declared_minutes: 45 },
      { action: 'propose_copresence', actor: 'partner', target_mode: 'quiet_parallel', declared_minutes: 45 },
    ]);
    await page.waitForFunction(() => VelkinKit.$('v03DeskMain').textContent.startsWith('待回应邀请：安静并排做事'));

    // a snack is brought, and a portion of it taken
    setScenario({ tension_astir: true });
    before = posted(DESK).length;
    await page.fill('#v03SnackTitle', '  桂花糕 ');
    await page.selectOption('#v03SnackPortions', '3');
    await page.selectOption('#v03SnackTemp', 'hot');
    await clickAndToast(page, '#btnV03BringSnack', '已把「桂花糕」端到桌上啦');
    assert.deepEqual(postedSince(DESK, before), [{ action: 'partner_bring_snack', title: '桂花糕', kind: 'snack_plate', portions: 3, initial_temperature: 'hot' }]);
    const snack = page.locator('#homeTableDishesList .inner-row', { hasText: '桂花糕' });
    assert.match(await snack.textContent(), /热乎剩 3\/3 份/);
    await snack.locator('[data-v03-take]').click();
    await waitToast(page, '拿了一份尝尝');
    await page.waitForFunction(() => /桂花糕热乎剩 2\/3 份/.test(VelkinKit.$('homeTableDishesList').textContent));

    // the move-into: without a title the container goes to the study desk
    before = posted(DESK).length;
    await page.selectOption('#v03ContainerTargetPick', 'tin-cookies');
    await clickAndToast(page, '#btnV03MoveIntoContainer', '已顺手整理好桌面收纳盒位置');
    assert.deepEqual(postedSince(DESK, before), [{ action: 'partner_move_container', container_id: 'tin-cookies', to_place_id: 'study_desk', subject_witnessed: false }]);
    await page.waitForFunction(() => /饼干铁盒盖着占用 1\/4 格书桌里面套着 1 个小盒TA印象里还在书架/.test(VelkinKit.$('homeContainersStanceList').textContent));
    assert.equal(await page.textContent('[data-v03-move="tin-cookies"]'), '挪到书架');

    // with a title that the day service does not know how to place, the route moves the container
    before = posted(DESK).length;
    setScenario(refuseOnce(DESK, 'UNKNOWN_ACTION', 5));
    await page.selectOption('#v03ContainerTargetPick', 'mug-blue');
    await page.fill('#v03ContainerMoveItemTitle', '书签');
    await clickAndToast(page, '#btnV03MoveIntoContainer', '已顺手整理好桌面收纳盒位置');
    assert.deepEqual(postedSince(DESK, before), [
      { action: 'partner_place_in_container', actor: 'partner', container_id: 'mug-blue', title: '书签', label: '书签', subject_witnessed: false },
      { action: 'partner_move_container', container_id: 'mug-blue', to_place_id: 'study_desk', subject_witnessed: false },
    ]);
    // placed: the item shows inside, and the lid of the tin follows its new state
    setScenario({ tension_astir: true });
    await page.selectOption('#v03ContainerTargetPick', 'planter-window');
    await page.fill('#v03ContainerMoveItemTitle', '小石子');
    await clickAndToast(page, '#btnV03MoveIntoContainer', '已顺手把「小石子」放进收纳处');
    await page.waitForFunction(() => /里面：小石子/.test(VelkinKit.$('homeContainersStanceList').textContent));
    await clickAndToast(page, '[data-v03-lid="tin-cookies"]', '已打开收纳盒盖');
    assert.equal(await page.textContent('[data-v03-lid="tin-cookies"]'), '合盖');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    fs.rmSync(dayFile('scenario.json'), { force: true });
    await close();
  }
});

test('rhythm preferences saved through the stand-in come back after the page reloads', async () => {
  const { page, errors, close } = await openLoadedHome();
  try {
    await page.click('#homeRefusalGuardTile');
    await page.waitForFunction(() => VelkinKit.$('homeAutonomyRhythmDrawer').classList.contains('open'));
    const before = posted(RHYTHM).length;
    await page.selectOption('#arPaceMode', 'immediate_only');
    await page.selectOption('#arAwayDelayMin', '240');
    await page.selectOption('#arThreadHoldMin', '90');
    await page.selectOption('#arFirmness', 'gentle_firm');
    await page.uncheck('#arSpontaneousPivot');
    await clickAndToast(page, '#btnSaveAutonomyPrefs', '对话节律与边界偏好已保存');
    assert.deepEqual(postedSince(RHYTHM, before), [{ action: 'update_preferences', pace_mode: 'immediate_only', away_delay_minutes: 240,
      thread_hold_min: 90, spontaneous_pivot_enabled: false, anti_errand_firmness: 'gentle_firm' }]);

    await page.reload({ waitUntil: 'load' });
    await waitPageStarted(page);
    await page.waitForFunction(() => VelkinKit.$('arPaceMode').value === 'immediate_only');
    assert.deepEqual(await page.evaluate(() => [VelkinKit.$('arAwayDelayMin').value, VelkinKit.$('arThreadHoldMin').value, VelkinKit.$('arFirmness').value,
      VelkinKit.$('arSpontaneousPivot').checked]), ['240', '90', 'gentle_firm', false]);
    assert.equal(await page.textContent('#arRefusalSub'), '替你写周报');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});
