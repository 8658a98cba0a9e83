// The adult-intimacy drawer against the desktop on a laid-out stand-in backend, as in `make run`:
// the stand-in day service keeps the boundary, and what the desktop sent on is read from its
// journal.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { FALLBACK_STANCES } from './adult-fallback-stances.mjs';
import { dayServicePosts, errorText, openDrawer, openPage, setDayScenario, toastIs, until, useBrowserAndDesktop } from './harness.mjs';

const env = useBrowserAndDesktop({ backend: true });

const ADULT = '/api/phone/intimacy/adult';

const posted = () => dayServicePosts(env.desktop, ADULT);

// The home page with every row shown and the adult drawer open, once the stand-in day service
// answers the boundary; setup runs before the page opens.
async function openAdultDrawer(setup) {
  const opened = await openPage(env.browser, env.desktop, { setup });
  const { page } = opened;
  await page.click('#herCategoryFilterBar [data-her-cat="all"]');
  await until('the stand-in boundary', async () => {
    await page.evaluate(() => loadV07V03Companion(true));
    // the sensory strip's first load has brought the active pack too
    return page.evaluate(() => latestIntimacyView() !== null && activeCharacterPack() !== null);
  }, 60000);
  await openDrawer(page, 'homeAdultIntimacyTile', 'homeAdultIntimacyDrawer');
  return opened;
}

async function clickAndToast(page, selector, toast) {
  await page.evaluate(() => { VelkinKit.$('toastPill').textContent = ''; });
  await page.click(selector);
  await toastIs(page, toast);
}

test('with a scene going on, the live bar shows and the drawer\'s stop moves the scene to aftercare', async () => {
  setDayScenario(env.desktop, { adult_scene: true });
  const { page, errors, close } = await openAdultDrawer();
  try {
    await page.waitForFunction(() => !VelkinKit.$('v03IntimacyLiveSceneBar').hidden);
    assert.deepEqual(await page.evaluate(() => [VelkinKit.$('homeAdultIntimacyMain').textContent, VelkinKit.$('v03LiveSceneState').textContent,
      VelkinKit.$('v03LiveSceneTier').textContent, VelkinKit.$('v03AftercareQuickRow').hidden]), ['双方同意进行中 · 含蓄升温', '双方同意进行中', '当前尺度：含蓄升温', true]);
    const before = posted().length;
    await clickAndToast(page, '#btnV03StopScene', '已立即中止场景并切回温存安抚，零关系惩罚');
    assert.deepEqual(posted().slice(before), [{ action: 'stop_scene', transition: 'AFTERCARE', reason: 'PARTNER_STOP_BUTTON', by: 'partner' }]);
    assert.deepEqual(await page.evaluate(() => [VelkinKit.$('homeAdultIntimacyMain').textContent, VelkinKit.$('homeAdultIntimacySub').textContent,
      VelkinKit.$('v03LiveSceneState').textContent, VelkinKit.$('v03AftercareQuickRow').hidden]),
    ['事后温存安抚中 · 含蓄升温', '说「停/不要了」立即中止并温存 · 闲置自动暂停', '事后温存安抚中', false]);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    setDayScenario(env.desktop, {});
    await close();
  }
});

test('a boundary save from another machine stops at the deployer-only gate step with nothing after it', async () => {
  const { page, errors, close } = await openAdultDrawer(async (p) => {
    // as if the request came through a proxy from elsewhere, which the deployer check refuses
    await p.route((url) => url.pathname === '/api/v07/adult-intimacy', (route) => route.continue({
      headers: { ...route.request().headers(), 'x-forwarded-for': '192.0.2.7' } }));
  });
  try {
    const before = posted().length;
    await page.check('#v03AdultConfirmed');
    await page.evaluate(() => { VelkinKit.$('toastPill').textContent = ''; });
    await page.click('#btnV03SaveIntimacyPrefs');
    await page.waitForFunction(() => VelkinKit.$('toastPill').textContent.startsWith('保存失败：'));
    assert.equal(await page.textContent('#toastPill'), '保存失败：这一步没有获得许可，请刷新页面后再试');
    assert.deepEqual(posted().slice(before), [{ action: 'configure_body_profile', preset: 'neutral' }],
      'the body profile stays applied; no step after the gate is sent');
    assert.equal(await page.textContent('#homeAdultIntimacyMain'), '默认关闭 · 日常独立陪伴');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('a boundary save from the window sends its six steps in order and opens the gate at the tier chosen', async () => {
  const { page, errors, close } = await openAdultDrawer();
  try {
    // no seed and no active pack known: the fallback stances and no life stage
    await page.evaluate(() => setActiveCharacterPack(null));
    assert.equal(await page.evaluate(() => VelkinKit.$('v03LocalInitConfirmFold').open), true, 'the local confirmation is open while the gate is closed');
    await page.check('#v03AdultConfirmed');
    await page.check('#v03ConfirmSeed');
    await page.selectOption('#v03DeployTierCap', 'EXPLICIT');
    await page.selectOption('#v03BodyPreset', 'female');
    await page.selectOption('#v03PartnerTier', 'SUGGESTIVE');
    await page.selectOption('#v03RoomPrivacy', 'private_closed');
    const before = posted().length;
    await clickAndToast(page, '#btnV03SaveIntimacyPrefs', '亲密边界与房间隐私设置已更新');
    assert.deepEqual(posted().slice(before), [
      { action: 'configure_body_profile', preset: 'female' },
      { action: 'configure_adult_gate', adult_confirmed: true, feature_enabled: true, deploy_tier_cap: 'EXPLICIT', attested_by: 'deployer' },
      { action: 'register_render_route', route_id: 'primary_safe_route', max_tier: 'EXPLICIT', adult_content_allowed: true,
        policy_basis: 'deployer_configured_standard', set_default: true },
      { action: 'confirm_preference_seed', desire_baseline: 'moderate', initiation_style: 'sometimes', vocabulary_register: 'natural',
        stances: FALLBACK_STANCES, attested_by: 'deployer' },
      { action: 'update_partner_limits', preferred_tier: 'SUGGESTIVE', allow_subject_initiation: false, stances: FALLBACK_STANCES,
        save_moment: true, save_transcript: false },
      { action: 'update_private_space', place: 'living_room', door_closed: true, door_locked: true, curtains_closed: true, third_party_present: false },
    ]);
    assert.deepEqual(await page.evaluate(() => [VelkinKit.$('homeAdultIntimacyMain').textContent, VelkinKit.$('homeAdultIntimacySub').textContent,
      VelkinKit.$('v03IntimacyStatusLine').textContent, VelkinKit.$('v03LocalInitConfirmFold').open, VelkinKit.$('v03DeployTierCap').value, VelkinKit.$('v03PartnerTier').value]),
    ['双向边界门已设 · 含蓄升温', '偏好交集已确认 · 不攒任何欲望压力值',
      '成年确认门：已开启 ｜ 偏好种子：已确认求交 ｜ 卧室隐私：室内关门私密 ｜ 有效呈现尺度：含蓄升温', false, 'EXPLICIT', 'SUGGESTIVE']);

    // revoking closes the gate again
    await clickAndToast(page, '#btnV03RevokeConsent', '已一键撤回亲密同意并关回默认安全门');
    assert.equal(await page.textContent('#homeAdultIntimacyMain'), '默认关闭 · 日常独立陪伴');
    assert.equal(await page.evaluate(() => VelkinKit.$('v03AdultConfirmed').checked), false);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});
