// The social section against the desktop on a laid-out stand-in backend, as in `make run`: a
// message, a shared time begun and ended, an ending with none running; shares delivered, dropped
// and drafted; a material imported, a practice opened on it and taken through its rounds; a
// study opened, given a version and closed. The stand-in's journal shows what reached the day
// service.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { dayServicePosts, errorText, fakeJson, openPageQuickStart, toastIs, until, useBrowserAndDesktop } from './harness.mjs';

const env = useBrowserAndDesktop({ backend: true });

async function openSocial() {
  const opened = await openPageQuickStart(env.browser, env.desktop, {
    timezoneId: 'Asia/Shanghai',
    setup: (page) => fakeJson(page, '/api/config', { ok: true, config: { profile: '/home/demo/.ridiri' }, model: { model: 'demo-model' } }),
  });
  const { page } = opened;
  await until('the day service', () => page.evaluate(async () => (await VelkinKit.jget('/api/v05/social')).day_online === true), 90000);
  await page.evaluate(() => navGo('world:social', 'nav'));
  await page.waitForFunction(() => VelkinKit.$('v05ContactEventsList').textContent.includes('早上好，海边起雾了'));
  return opened;
}

async function chooseKindAndSend(page, kind, text, scope) {
  await page.click('#contactKindTabs [data-ckind="' + kind + '"]');
  if (scope != null) await page.fill('#fContactScope', scope);
  await page.fill('#fContactText', text);
  await page.click('#btnSendContact');
}

function rowOf(page, list, text) {
  return page.locator('#' + list + ' .soc-row', { hasText: text });
}

test('contact and shares: a shared time begun and ended, shares delivered, dropped and drafted', async () => {
  const { page, errors, close } = await openSocial();
  try {
    const name = await page.evaluate(() => getIdentityName());
    assert.equal(await page.textContent('#socCoBadge'), '本地在场');
    assert.equal(await page.isVisible('#fContactScope'), false, 'a message has no scope');

    await chooseKindAndSend(page, 'LOCAL_MESSAGE', '  今天的海很安静  ');
    await toastIs(page, '已投递给' + name);
    assert.equal(await page.inputValue('#fContactText'), '');
    await page.waitForFunction(() => VelkinKit.$('v05ContactEventsList').textContent.includes('今天的海很安静'));

    await chooseKindAndSend(page, 'CO_PRESENCE_INVITATION', '傍晚见');
    await toastIs(page, '请填写共同时间约定主题');
    await chooseKindAndSend(page, 'CO_PRESENCE_INVITATION', '傍晚见', '一起去堤上看日落');
    await toastIs(page, '已投递给' + name);
    await page.waitForFunction(() => VelkinKit.$('socCoBadge').textContent === '共处进行中');
    assert.match(await page.textContent('#v05CoPresenceBar'), /一起去堤上看日落/);

    await chooseKindAndSend(page, 'CO_PRESENCE_END', '晚安');
    await toastIs(page, '已投递给' + name);
    await page.waitForFunction(() => VelkinKit.$('socCoBadge').textContent === '本地在场');
    await chooseKindAndSend(page, 'CO_PRESENCE_END', '再说一次晚安');
    await toastIs(page, '投递未生效：当前没有进行中的共同时间邀约');
    assert.equal(await page.inputValue('#fContactText'), '再说一次晚安', 'a refused send keeps the text');

    const [message, invitation, ending] = dayServicePosts(env.desktop, '/api/phone/contact/events');
    assert.equal(message.event_kind, 'LOCAL_MESSAGE');
    assert.equal(message.text, '今天的海很安静');
    assert.equal(invitation.scope, '一起去堤上看日落');
    assert.equal(ending.reason, '晚安');
    assert.equal(ending.explicit_end, true);
    assert.match(ending.invitation_id, /^inv/, 'the ending closes the running invitation the route looked up');

    await page.click('#socialModeTabs [data-smode="shares"]');
    await page.waitForSelector('#socPaneShares.on');
    const harbor = rowOf(page, 'v05SharesList', '港口速写 · 第二稿');
    assert.equal(await harbor.locator('[data-share-act]').count(), 3);
    assert.match(await harbor.textContent(), /待处理.*傍晚的港口/);
    await harbor.locator('[data-share-act="deliver"]').click();
    await toastIs(page, '已处理该条分享');
    await page.waitForFunction(() => /港口速写 · 第二稿已送达/.test(VelkinKit.$('v05SharesList').textContent));
    assert.equal(await harbor.locator('[data-share-act]').count(), 0, 'a delivered share has no buttons');
    await rowOf(page, 'v05SharesList', '灯塔随笔 · 摘句').locator('[data-share-act="drop"]').click();
    await toastIs(page, '已处理该条分享');
    await page.waitForFunction(() => /灯塔随笔 · 摘句已放下/.test(VelkinKit.$('v05SharesList').textContent));
    const [delivery] = dayServicePosts(env.desktop, '/api/phone/shares/share-harbor-sketch/actions');
    assert.deepEqual([delivery.action, delivery.expected_head, delivery.reason], ['send_local', 'sh-harbor-1', '桌面端手动处理']);

    const source = page.locator('#v05ShareSourcesList .soc-source', { hasText: '港口速写' });
    await source.locator('[data-share-draft-open]').click();
    await source.locator('[data-share-draft-open]').click();
    assert.equal(await source.locator('.soc-draft-box').count(), 1, 'one draft box a row');
    assert.equal(await source.locator('.soc-draft-box input').inputValue(), '想把这段文字分享给你看看');
    await source.locator('.soc-draft-box input').fill('  船一只只回来  ');
    await source.locator('[data-share-draft-send]').click();
    await toastIs(page, '已生成分享草稿');
    const [draft] = dayServicePosts(env.desktop, '/api/phone/shares');
    assert.deepEqual([draft.source_artifact_id, draft.share_text], ['work-harbor', '船一只只回来']);
    await page.waitForFunction(() => VelkinKit.$('v05SharesList').textContent.includes('船一只只回来'));
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('practice and research: a material imported, a practice through its rounds, a study updated and closed', async () => {
  const { page, errors, close } = await openSocial();
  try {
    await page.click('#socialModeTabs [data-smode="practice"]');
    await page.waitForFunction(() => VelkinKit.$('v05MaterialsList').textContent.includes('旧港剪报'));
    await page.click('#btnToggleMatImport');
    await page.fill('#fMatTitle', '潮汐表');
    await page.fill('#fMatBody', '初一十五大潮');
    await page.click('#btnImportMaterial');
    await toastIs(page, '已保存至参考资料库');
    await page.waitForFunction(() => VelkinKit.$('v05MaterialsList').textContent.includes('潮汐表'));
    const [material] = dayServicePosts(env.desktop, '/api/phone/materials');
    assert.deepEqual([material.origin, material.source_kind], ['桌面端手动导入', 'user_supplied']);

    await page.click('#btnToggleNewPractice');
    await page.fill('#fPracTitle', '潮水的诗');
    await page.fill('#fPracGoal', '写满三行');
    await page.fill('#fPracBody', '水退了');
    await page.click('#btnOpenPractice');
    await toastIs(page, '已发出共同实践邀约《潮水的诗》');
    await page.waitForFunction(() => VelkinKit.$('btnOpenPractice').textContent === '创建并开启第一轮' && !VelkinKit.$('btnOpenPractice').disabled);
    const [opening] = dayServicePosts(env.desktop, '/api/phone/shared-practice');
    assert.equal(opening.text, '【目标】写满三行\n\n水退了');
    assert.match(opening.source_artifact_id, /^mat/, 'the practice rests on the newest material');
    assert.equal(opening.source_version_id, opening.source_artifact_id + '-v1');
    const practice = rowOf(page, 'v05PracticeList', '潮水的诗');
    await practice.locator('[data-open-practice]').waitFor();
    assert.equal(await page.locator('#v05PracticeList .soc-row', { hasText: '待应约' }).count(), 0,
      'a listed practice is no longer pending');

    await practice.locator('[data-open-practice]').click();
    await page.waitForSelector('#fPracticeRound');
    assert.equal(await page.inputValue('#fPracticeRound'), '【目标】写满三行\n\n水退了');
    await page.fill('#fPracticeRound', '水退了\n礁石露出来');
    await page.click('[data-practice-act="submit"]');
    await toastIs(page, '已提交新一轮共创草稿');
    await page.click('[data-practice-act="pause"]');
    await toastIs(page, '已暂停课题');
    await page.waitForFunction(() => document.querySelector('[data-practice-act="pause"]')?.textContent === '继续课题');
    await page.click('[data-practice-act="pause"]');
    await toastIs(page, '已提交新稿继续课题');
    page.once('dialog', (dialog) => dialog.accept());
    await page.click('[data-practice-act="end"]');
    await toastIs(page, '课题已顺利结项');
    await page.waitForFunction(() => !VelkinKit.$('fPracticeRound') && VelkinKit.$('v05PracticeInspector').textContent.includes('已完结'));
    const rounds = dayServicePosts(env.desktop, '/api/phone/shared-practice/works/' + (await practice.locator('[data-open-practice]').getAttribute('data-open-practice')) + '/actions');
    assert.deepEqual(rounds.map((r) => [r.action, r.text, r.expected_head.replace(/^.*-h/, 'h')]),
      [['submit', '水退了\n礁石露出来', 'h1'], ['pause', undefined, 'h2'], ['modify', '水退了\n礁石露出来', 'h3'], ['end', undefined, 'h4']]);

    await page.click('#btnToggleNewResearch');
    assert.deepEqual(await page.$$eval('#resSourceChecklist input', (els) => els.map((e) => e.checked)), [true, false]);
    await page.fill('#fResQuestion', '大潮为什么在初一？');
    await page.click('#btnCreateResearch');
    await toastIs(page, '已建立受管研究课题');
    const [study] = dayServicePosts(env.desktop, '/api/phone/research');
    assert.deepEqual(study.source_refs, [{ artifact_id: opening.source_artifact_id, source_revision: opening.source_version_id }]);
    const studyRow = rowOf(page, 'v05ResearchList', '大潮为什么在初一？');
    await studyRow.locator('[data-open-research]').click();
    await page.waitForSelector('#fResearchBody');
    await page.fill('#fResearchBody', '月亮和太阳站成一线。');
    await page.click('[data-research-act="update"]');
    await toastIs(page, '已更新研究课题版本');
    await page.waitForFunction(() => VelkinKit.$('v05ResearchInspector').textContent.includes('v2'));
    page.once('dialog', (dialog) => dialog.accept());
    await page.click('[data-research-act="close"]');
    await toastIs(page, '研究课题已归档结题');
    await page.waitForFunction(() => /已结题/.test(VelkinKit.$('v05ResearchList').textContent) && !VelkinKit.$('fResearchBody'));
    const id = await studyRow.locator('[data-open-research]').getAttribute('data-open-research');
    const [update] = dayServicePosts(env.desktop, '/api/phone/research/' + id + '/updates');
    const [closing] = dayServicePosts(env.desktop, '/api/phone/research/' + id + '/close');
    assert.equal(update.expected_head, id + '-v1');
    assert.equal(closing.expected_revision, 2, 'the close names the revision after the update');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});
