// The sensory strip and the character-pack studio in a real browser: with the day service down
// (the desktop's own route answers), and with the route answered in the browser (liveJson) for
// the display rules, the failure texts of every control and the export's file name.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { test } from 'node:test';
import { errorText, openInstalledHome, openPage, rowTexts, until, useBrowserAndDesktop, waitToast } from './harness.mjs';

const env = useBrowserAndDesktop();

const ROUTE = '/api/v07/sensory-character';
const PACK_ROUTE = '/api/v07/character-pack';
const MARKUP = '<b>粗</b><img src=x onerror="window.__injected=1">';

async function clickAndToast(page, selector, toast) {
  await page.evaluate(() => { VelkinKit.$('toastPill').textContent = ''; });
  await page.click(selector);
  await waitToast(page, toast);
}

async function openDrawer(page) {
  await page.click('#herCategoryFilterBar [data-her-cat="room"]');
  await page.click('#homeCharacterPackTile');
  await page.waitForSelector('#homeSensoryPackDrawer.open');
}

// A supported reply whose every member tests a display rule.
function oddDocument() {
  return {
    ok: true, supported: true, reason_code: null,
    local_identity: { name: '本地名', pronoun: '她' },
    character_pack: {
      adult_gate_preview: { verdict: 'fail', reasons: ['adult_gate', MARKUP] },
      seed_summary: { effective_seed_status: 'odd_status' },
      deployment_attestation: { adult_confirmed: false },
      attested: false,
      active_pack: {
        pack_id: 'p"1', display_name: MARKUP, pronouns: '它',
        everyday_accessories: [{ kind: 'hairclip' }, { kind: 'cape', label: '' }, 'not an accessory'],
        address: { subject_calls_user: ['你', 7, ' 阿澄 '] },
        sensory_preferences: { noise_sensitivity: 'deafening', light_preference: 'soft_warm' },
      },
    },
    sensory_field: {
      channels: {
        auditory: { attenuation: 'space_vacuum', clarity: 7, quietness: 'noisy', headphones_filter: true,
          adjacent_unseen_sounds: [{ place_id: 'attic', summary: MARKUP }, { summary: '脚步声' }] },
        visual: { cues: [{ summary: '只有摘要的光' }] },
        olfactory: { status: 'active', enabled_by_preference: false, cues: [{ label: '不该出现的气味' }] },
        sensory_load: { load_band: 'elevated', suggested_adjustments: [{ code: 'move_seat' }] },
      },
      sound_cards: { items: [{ title: MARKUP, heard_sources: ['鸟', 3] }] },
      partner_sensory_notes: { items: [{ note_id: 'n"1', text: MARKUP }, { text: '没有 id 的便签' }] },
    },
  };
}

test('with the day service down the strip waits, the pack tile names the local identity, and a save shows the route\'s reason', async () => {
  const { page, errors, close } = await openPage(env.browser, env.desktop);
  try {
    await page.evaluate(() => loadV07SensoryCharacter(true));
    const local = await page.evaluate(() => VelkinKit.jget('/api/v07/sensory-character').then((r) => r.local_identity));
    const name = local.name || 'TA';
    const pronoun = local.pronoun || 'TA';
    assert.deepEqual(await page.$$eval('#homeSensoryCharacterStrip .strip-main, #homeSensoryCharacterStrip .strip-sub', (els) => els.map((e) => e.textContent)), [
      '日常服务未启动', '启动后实时呈现窗扇隔音、邻近声源与局部光影气味',
      '感官与声音卡待连接', '连接后如实呈现屋里动静与光线',
      name === pronoun ? name : name + ' · ' + pronoun, '当前读取本地身份设置（启动日常服务后可切换完整角色包）',
    ]);
    await openDrawer(page);
    assert.equal(await page.locator('#homeSensoryChannelsList .inner-row').count(), 1);
    assert.equal(await page.locator('#homeSoundCardsList .inner-row').count(), 1);
    await clickAndToast(page, '#btnSaveCharPackIdentity', '日常服务尚未启动，暂时无法同步角色包或感官便签');
    assert.equal(await page.isDisabled('#btnSaveCharPackIdentity'), false);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('display rules: codes without a label read as words, members of the wrong type and markup from the day service', async () => {
  const { page, errors, close } = await openInstalledHome(env.browser, env.desktop, { [ROUTE]: () => [200, oddDocument()] });
  try {
    await page.evaluate(() => loadV07SensoryCharacter(true));
    await openDrawer(page);
    assert.deepEqual(await page.$$eval('#homeSensoryCharacterStrip .strip-main, #homeSensoryCharacterStrip .strip-sub', (els) => els.map((e) => e.textContent)), [
      // scent hints are off: the tile says nothing of the smell either
      '听感平稳 · 光线待核', '隔门/邻处动静 2 处（只闻其声未见其人）',
      '感官负荷偏高·宜调窗灯或座位 · 声音卡 1', '微调建议：调整窗扇或灯光',
      MARKUP + ' · 它（发夹 · 随身小物）', '当前角色包：' + MARKUP + ' · 可自由导入导出',
    ]);
    assert.deepEqual(await rowTexts(page, '#homeSensoryChannelsList .inner-row', '.inner-row-head, .inner-row-line'), [
      '听觉 | 正常 · 略显嘈杂 · 已戴隔音滤噪耳机 · 邻处传来「' + MARKUP + '」（仅闻声未见人） · 邻处传来「脚步声」（仅闻声未见人）',
      '视觉 | 光线待核 · 平稳 · 只有摘要的光',
      '嗅觉 | 气味提示已按偏好关闭',
      '感官负荷 | 感官负荷偏高·宜调窗灯或座位',
    ]);
    assert.deepEqual(await rowTexts(page, '#homeSoundCardsList .inner-row', '.inner-row-head, .inner-row-line'), [
      '声音卡' + MARKUP + ' | 听见：鸟', '你的贴心话' + MARKUP, '你的贴心话没有 id 的便签',
    ]);
    // an id in an attribute stays whole; a note without one has no withdraw button
    assert.deepEqual(await page.$$eval('[data-sensory-note]', (els) => els.map((e) => e.dataset.sensoryNote)), ['n"1']);
    assert.equal(await page.textContent('#cpContractReceiptLine'), '安全检查：已拦截不合规字段（' + MARKUP + '） · 初始偏好状态：待确认');
    assert.equal(await page.textContent('#cpActivePackBadge'), MARKUP);
    assert.equal(await page.textContent('#setCharPackAttestTag'), '待确认声明');
    // the studio: a value the select does not offer leaves it as it was
    assert.deepEqual(await page.evaluate(() => ['cpDisplayName', 'cpPronouns', 'cpCallUser', 'cpNoiseSens', 'cpLightPref', 'cpAcc1Kind', 'cpAcc1Mode', 'cpAcc2Kind']
      .map((id) => VelkinKit.$(id).value)), [MARKUP, '它', '你, 阿澄', 'moderate', 'soft_warm', 'hairclip', 'wear', '']);
    assert.equal(await page.evaluate(() => window.__injected), undefined);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

// The pack document of a supported reply with an attested, named pack.
function packDocument() {
  return {
    ok: true, supported: true, local_identity: { name: '晴', pronoun: '他' },
    character_pack: { attested: true, active_pack: { pack_id: 'haru', display_name: '晴', pronouns: '他', pack_ref: ['haru', '1.0'] } },
    sensory_field: { partner_sensory_notes: [{ note_id: 'n1', text: '早点睡' }] },
  };
}

test('each control\'s refusal and outright failure texts; the buttons are free again afterwards', async () => {
  let answer = [200, { ok: false }];
  const routes = {
    [ROUTE]: (request) => (request.method() === 'GET' ? [200, packDocument()] : answer),
    [PACK_ROUTE]: () => answer,
  };
  const { page, errors, close } = await openInstalledHome(env.browser, env.desktop, routes);
  try {
    await page.evaluate(() => loadV07SensoryCharacter(true));
    await openDrawer(page);
    assert.equal(await page.textContent('#cpActivePackBadge'), '晴 · v1.0');
    assert.equal(await page.textContent('#setCharPackAttestTag'), '已确认成年虚构声明');
    await page.click('#btnToggleCustomPackJson');
    await page.fill('#cpCustomJsonText', '{"kind": "proposed.character_pack.v1"}');
    const refused = [200, { ok: false, reason: '日常那边说不行' }];
    const silent = [200, { ok: false }];
    const broken = [500, { ok: false, reason_code: 'BOOM' }];
    const cases = [
      ['#cpPresetBtnBar [data-cp-preset="sola"]', refused, '日常那边说不行'],
      ['#cpPresetBtnBar [data-cp-preset="sola"]', silent, '切换角色包失败'],
      ['#cpPresetBtnBar [data-cp-preset="sola"]', broken, '切换失败：本机服务出了点问题，请稍后再试；一直这样时可到「设置 · 环境与诊断」查看日志'],
      ['#btnSaveCharPackIdentity', silent, '保存未成功'],
      ['#btnSaveCharPackIdentity', broken, '保存失败：本机服务出了点问题，请稍后再试；一直这样时可到「设置 · 环境与诊断」查看日志'],
      ['#btnClearSensoryNotes', silent, '清空失败'],
      ['[data-sensory-note="n1"]', refused, '日常那边说不行'],
      ['[data-sensory-note="n1"]', silent, '撤回未完成'],
      ['#btnApplyCustomPackJson', silent, '角色包内容未通过安全检查'],
      ['#btnApplyCustomPackJson', broken, '载入失败：本机服务出了点问题，请稍后再试；一直这样时可到「设置 · 环境与诊断」查看日志'],
    ];
    for (const [selector, reply, toast] of cases) {
      answer = reply;
      await clickAndToast(page, selector, toast);
      await page.waitForFunction((s) => !document.querySelector(s).disabled, selector);
    }
    for (const [reply, toast] of [[silent, '未能保存留言'], [broken, '发送失败：本机服务出了点问题，请稍后再试；一直这样时可到「设置 · 环境与诊断」查看日志']]) {
      answer = reply;
      await page.fill('#homeSensoryNoteInput', '开窗透气');
      await clickAndToast(page, '#btnSendSensoryNote', toast);
      assert.equal(await page.inputValue('#homeSensoryNoteInput'), '开窗透气');
    }
    // a file the day service refuses with a code; a file both requests fail outright
    for (const [reply, toast] of [[[200, { ok: false, reason: 'PACK_UNHAPPY' }], '角色包未通过安全检查'], [broken, '读取角色包文件失败：本机服务出了点问题，请稍后再试；一直这样时可到「设置 · 环境与诊断」查看日志']]) {
      answer = reply;
      await page.evaluate(() => { VelkinKit.$('toastPill').textContent = ''; });
      await page.setInputFiles('#cpImportPackFileInput', { name: 'x.pack.json', mimeType: 'application/json', buffer: Buffer.from('{"kind": "k"}') });
      await waitToast(page, toast);
    }
    // the withdraw and clear buttons say nothing when their request fails outright
    answer = broken;
    await page.evaluate(() => { VelkinKit.$('toastPill').textContent = ''; });
    await page.click('#btnClearSensoryNotes');
    await page.click('[data-sensory-note="n1"]');
    await page.waitForFunction(() => !VelkinKit.$('btnClearSensoryNotes').disabled);
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.equal(await page.textContent('#toastPill'), '');

    // the settings attestation: a refusal's code and an outright failure give the fallback
    await page.evaluate(() => navGo('settings:identity', 'nav'));
    for (const reply of [[200, { ok: false, reason: 'ATTEST_NOPE' }], [403, { ok: false, reason: 'DEPLOYER_LOCAL_ONLY' }]]) {
      answer = reply;
      await clickAndToast(page, '#btnSetAttestCharPack', '确认声明未完成，请确认日常后台已启动');
    }
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the export\'s file name comes from the slug or the pack id, never from the reply\'s filename', async () => {
  let answer = null;
  const { page, errors, close } = await openInstalledHome(env.browser, env.desktop, {
    [ROUTE]: () => [200, packDocument()],
    [PACK_ROUTE]: () => answer,
  });
  try {
    await page.evaluate(() => loadV07SensoryCharacter(true));
    await openDrawer(page);
    const pack = { kind: 'proposed.character_pack.v1', pack_id: '晴/../x', display_name: '晴' };
    const cases = [
      [{ ok: true, slug: 'my pack/../x', filename: '../../evil.sh', pack }, 'my_pack____x.pack.json'],
      [{ ok: true, filename: 'evil.pack.json', data: { pack_json: JSON.stringify(pack) } }, '_____x.pack.json'],
      [{ ok: true, pack: { kind: 'proposed.character_pack.v1' } }, 'companion.pack.json'],
    ];
    for (const [reply, name] of cases) {
      answer = [200, reply];
      const [download] = await Promise.all([page.waitForEvent('download'), page.click('#btnExportCharPackFile')]);
      assert.equal(download.suggestedFilename(), name);
      const text = fs.readFileSync(await download.path(), 'utf8');
      assert.equal(text, JSON.stringify(JSON.parse(text), null, 2));
      await waitToast(page, '已导出角色包文件：' + name);
    }
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the first-run wizard\'s preset buttons and attestation', async () => {
  let attest = [200, { ok: true }];
  const { page, errors, close, seen } = await openInstalledHome(env.browser, env.desktop, {
    [ROUTE]: (request) => (request.method() === 'GET' ? [200, { ok: true, supported: false }] : [500, { ok: false }]),
    [PACK_ROUTE]: () => attest,
  });
  try {
    await page.evaluate(() => { go('install', 'nav'); switchInstMode('wsl'); VelkinKit.$('instSetupBlock').hidden = false; });
    await page.waitForSelector('#wCharPackBar [data-w-cp-preset="haru"]', { state: 'visible' });
    // [name typed before, preset, name after, pronoun after]: a preset's name replaces an empty
    // field, 伴侣, TA or another preset's name, never a name of the user's own
    const cases = [
      ['', 'tavik', '海风纸艺师', '她'],
      ['伴侣', 'haru', '晴', '他'],
      ['TA', 'sola', '空', 'TA'],
      ['晴', 'tavik', '海风纸艺师', '她'],
      ['空', 'sola', '空', 'TA'],
      ['小明', 'haru', '小明', '他'],
      ['海风纸艺师', 'neutral_resident', '', 'TA'],
      ['小明', 'neutral_resident', '小明', 'TA'],
    ];
    for (const [before, preset, name, pronoun] of cases) {
      await page.fill('#wName', before);
      await page.click('#wCharPackBar [data-w-cp-preset="' + preset + '"]');
      assert.deepEqual(await page.evaluate(() => [VelkinKit.$('wName').value, VelkinKit.$('wPronoun').value, VelkinKit.$('wCharPackBar').querySelector('.on').dataset.wCpPreset]),
        [name, pronoun, preset], before + ' → ' + preset);
    }
    // each choice was posted; the failures were ignored
    await until('the posted choices', () => seen[ROUTE].bodies.length === cases.length);
    assert.deepEqual(seen[ROUTE].bodies.map((b) => b.preset_id), cases.map((c) => c[1]));

    await page.click('#wCharPackBar [data-w-cp-preset="sola"]');
    await page.evaluate(() => { VelkinKit.$('chkWizardAttestAdult').checked = false; });
    for (const [reply, toast] of [[[200, { ok: false, reason: '后台还没准备好' }], '后台还没准备好'], [[500, {}], '将在后台就绪后自动同步声明'],
      [[200, { ok: true }], '已确认成年虚构角色声明']]) {
      attest = reply;
      await clickAndToast(page, '#btnWizardAttestCharPack', toast);
    }
    assert.deepEqual(await page.evaluate(() => [VelkinKit.$('chkWizardAttestAdult').checked, VelkinKit.$('btnWizardAttestCharPack').textContent]), [true, '已确认声明']);
    assert.deepEqual(seen[PACK_ROUTE].bodies.map((b) => b.pack_id), ['sola', 'sola', 'sola']);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});
