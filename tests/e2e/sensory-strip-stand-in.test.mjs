// The sensory strip, the character-pack studio and the settings page's pack card against the
// desktop on a laid-out stand-in backend, as in `make run`: the room's senses and the packs come
// from the stand-in day service, what the page sent is recorded in the browser, and what the
// desktop sent on is read from the day service's journal.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { test } from 'node:test';
import { dayServicePosts, errorText, openPage, postedBodies, recordRequests, rowTexts, setDayScenario, until, useBrowserAndDesktop, waitToast } from './harness.mjs';

const env = useBrowserAndDesktop({ backend: true });

const PACK = '/api/phone/character/pack';
const SENSORY = '/api/phone/body/sensory';
const ROUTE = '/api/v07/sensory-character';
const PACK_ROUTE = '/api/v07/character-pack';
const MARKUP = '<b>别熬夜</b><img src=x onerror="window.__injected=1">';

const posted = (pathname) => dayServicePosts(env.desktop, pathname);
const packActions = () => posted(PACK).map((b) => b.action);

// A pack the stand-in accepts; `padding` makes its file that many bytes longer.
function customPack(fields, padding = 0) {
  return { kind: 'proposed.character_pack.v1', fictional: true, version: '2', ...fields, ...(padding ? { persona: { core: 'x'.repeat(padding) } } : {}) };
}

function packFile(name, pack) {
  return { name, mimeType: 'application/json', buffer: Buffer.from(JSON.stringify(pack)) };
}

async function clickAndToast(page, selector, toast) {
  await page.evaluate(() => { VelkinKit.$('toastPill').textContent = ''; });
  await page.click(selector);
  await waitToast(page, toast);
}

async function toastAfter(page, act, toast) {
  await page.evaluate(() => { VelkinKit.$('toastPill').textContent = ''; });
  await act();
  await waitToast(page, toast);
}

// The home page on the room category, once the strip shows the stand-in's senses, with the pack
// back on its first preset, no notes left and the drawer open.
async function openSensoryHome(options) {
  const opened = await openPage(env.browser, env.desktop, options);
  const { page } = opened;
  await until('the stand-in sensory field', async () => {
    await page.evaluate(() => loadV07SensoryCharacter(true));
    return page.evaluate(() => !['日常服务未启动', '听感与光线待同步'].includes(VelkinKit.$('homeSensoryEarEyeMain').textContent));
  }, 60000);
  await page.evaluate(async () => {
    await VelkinKit.jpost('/api/v07/sensory-character', { op: 'select_preset', preset_id: 'neutral_resident' });
    await VelkinKit.jpost('/api/v07/sensory-character', { op: 'clear_sensory_notes' });
    await loadV07SensoryCharacter(true);
  });
  await page.click('#herCategoryFilterBar [data-her-cat="room"]');
  await page.click('#homeSensoryEarEyeTile');
  await page.waitForSelector('#homeSensoryPackDrawer.open');
  // The drawer's opening scrolls the page frame by frame while it grows: a click aimed meanwhile
  // may land beside its button. Settled: no longer moving, and the page still for three frames.
  await page.evaluate(() => new Promise((resolve) => {
    const drawer = VelkinKit.$('homeSensoryPackDrawer');
    let last = null;
    let still = 0;
    const look = () => {
      const top = VelkinKit.$('main').scrollTop;
      still = top === last && !drawer.classList.contains('drawer-moving') ? still + 1 : 0;
      last = top;
      if (still >= 3) resolve();
      else requestAnimationFrame(look);
    };
    requestAnimationFrame(look);
  }));
  return opened;
}

test('the strip shows the room\'s senses and shared cards, and notes are left, withdrawn and cleared', async () => {
  const { page, errors, close } = await openSensoryHome();
  try {
    assert.deepEqual(await page.$$eval('#homeSensoryCharacterStrip .strip-main, #homeSensoryCharacterStrip .strip-sub', (els) => els.map((e) => e.textContent)).then((t) => t.slice(0, 4)), [
      '轻柔弱化 · 暖光灯适读圈', '刚泡好的乌龙茶香', '感官舒缓平稳 · 声音卡 1', '微调建议：把窗缝再关小一点',
    ]);
    assert.deepEqual(await rowTexts(page, '#homeSensoryChannelsList .inner-row', '.inner-row-head, .inner-row-line'), [
      '听觉 | 窗留微缝·半隔音柔化 · 轻柔背景音 · 水壶在炉子上轻轻咕嘟 · 楼梯间传来「有人拖着行李上楼」（仅闻声未见人）',
      '视觉 | 暖光灯适读圈 · 适宜读写 · 台灯暖光落在书页上：纸面不反光',
      '嗅觉 | 刚泡好的乌龙茶香：从书桌那边飘过来',
      '感官负荷 | 感官舒缓平稳 · 把窗缝再关小一点',
    ]);
    // only the shared card; the companion's unshared one stays private
    assert.deepEqual(await rowTexts(page, '#homeSoundCardsList .inner-row', '.inner-row-head, .inner-row-line'), [
      '声音卡傍晚港口的钟声 | 海堤 | 听见：钟声、海浪 | 像在提醒该回家吃饭了',
    ]);
    assert.equal(await page.textContent('#cpContractReceiptLine'), '安全检查：本机开关独立保管（角色包不会擅自开启） · 初始偏好状态：草稿待确认');

    // an empty note sends nothing
    const before = posted(SENSORY).length;
    await clickAndToast(page, '#btnSendSensoryNote', '请先写下一句环境贴心话');
    assert.equal(posted(SENSORY).length, before);

    // notes are kept as text, at most three
    for (const text of [MARKUP, '第二条', '第三条']) {
      await page.fill('#homeSensoryNoteInput', '  ' + text + ' ');
      await clickAndToast(page, '#btnSendSensoryNote', '已留下环境贴心话');
    }
    assert.equal(await page.inputValue('#homeSensoryNoteInput'), '');
    assert.equal(posted(SENSORY).at(-3).text, MARKUP);
    await page.waitForFunction(() => VelkinKit.$('homeSoundCardsList').querySelectorAll('[data-sensory-note]').length === 3);
    assert.equal(await page.textContent('#homeSoundCardsList .inner-row:nth-child(2) b'), MARKUP);
    assert.equal(await page.evaluate(() => window.__injected), undefined);
    await page.fill('#homeSensoryNoteInput', '第四条');
    await clickAndToast(page, '#btnSendSensoryNote', '环境贴心便签已满 3 条，可以先清空旧便签再写新的');

    // withdrawn by its id, then all cleared
    await clickAndToast(page, '[data-sensory-note="' + (await page.getAttribute('#homeSoundCardsList [data-sensory-note]', 'data-sensory-note')) + '"]', '已撤回这条环境留言');
    assert.deepEqual(posted(SENSORY).at(-1).action, 'remove_sensory_note');
    await page.waitForFunction(() => VelkinKit.$('homeSoundCardsList').querySelectorAll('[data-sensory-note]').length === 2);
    await clickAndToast(page, '#btnClearSensoryNotes', '已清空环境贴心留言');
    await page.waitForFunction(() => !VelkinKit.$('homeSoundCardsList').querySelector('[data-sensory-note]'));
    assert.equal(await page.textContent('#homeSensoryLoadSub'), '微调建议：把窗缝再关小一点');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the studio: a preset renames the companion everywhere, edits survive a poll, and the save sends the form', async () => {
  const { page, errors, close } = await openSensoryHome();
  try {
    await clickAndToast(page, '#cpPresetBtnBar [data-cp-preset="haru"]', '已切换角色包预设并同步全局称呼与代词');
    assert.deepEqual(posted(PACK).at(-1), { action: 'select_preset', preset_id: 'haru', seed_siblings: true });
    await page.waitForFunction(() => VelkinKit.$('homeCharacterPackMain').textContent === '晴 · 他（旧机械表）');
    assert.deepEqual(await page.evaluate(() => [document.title, VelkinKit.$('sideCardName').textContent, VelkinKit.$('cpActivePackBadge').textContent,
      VelkinKit.$('homeCharacterPackSub').textContent, VelkinKit.$('cpPresetBtnBar').querySelector('.on').dataset.cpPreset]),
    ['velkin · 晴', '晴', '晴 · v1.0', '当前角色包：晴 · 可自由导入导出', 'haru']);
    const form = () => page.evaluate(() => ['cpDisplayName', 'cpPronouns', 'cpCallUser', 'cpNoiseSens', 'cpLightPref', 'cpAcc1Kind',
      'cpAcc1Label', 'cpAcc1Mode', 'cpAcc2Kind', 'cpAcc2Label', 'cpAcc2Mode'].map((id) => VelkinKit.$(id).value));
    assert.deepEqual(await form(), ['晴', '他', '你', 'moderate', 'bright_clear', 'watch', '旧机械表', 'wear', '', '', 'wear']);

    // a typed name or a chosen light survives the poll's reload; a preset clears the edit and
    // refills the form
    for (const [id, value] of [['#cpDisplayName', '晴天'], ['#cpLightPref', 'soft_warm']]) {
      if (id === '#cpDisplayName') await page.fill(id, value);
      else await page.selectOption(id, value);
      await page.click('#homeSensoryNoteInput');
      // the poll reloads the open drawer's strip unforced; the second call waits for that load
      await page.evaluate(async () => {
        await runPoll();
        await loadV07SensoryCharacter(false);
      });
      assert.equal(await page.inputValue(id), value);
      await clickAndToast(page, '#cpPresetBtnBar [data-cp-preset="haru"]', '已切换角色包预设并同步全局称呼与代词');
      assert.deepEqual(await form(), ['晴', '他', '你', 'moderate', 'bright_clear', 'watch', '旧机械表', 'wear', '', '', 'wear']);
    }

    // both rows set to none clear the accessories
    const sent = recordRequests(page, ROUTE);
    await page.selectOption('#cpAcc1Kind', '');
    await clickAndToast(page, '#btnSaveCharPackIdentity', '角色偏好、代词与随身配饰已保存');
    assert.deepEqual(postedBodies(sent).at(-1), {
      op: 'update_identity', subject_calls_user: ['你'],
      sensory_preferences: { noise_sensitivity: 'moderate', light_preference: 'bright_clear', scent_note_enabled: true },
      everyday_accessories: [], has_accessories: true, display_name: '晴', pronouns: '他',
    });
    await page.waitForFunction(() => VelkinKit.$('homeCharacterPackMain').textContent === '晴 · 他');

    // a kind without a label sends the kind's name; the call names split at three separators
    await page.fill('#cpDisplayName', '阿晴');
    await page.fill('#cpPronouns', 'TA');
    await page.fill('#cpCallUser', '你，小鱼、 阿澄,');
    await page.selectOption('#cpNoiseSens', 'high');
    await page.selectOption('#cpLightPref', 'soft_warm');
    await page.selectOption('#cpAcc1Kind', 'scarf');
    await page.selectOption('#cpAcc1Mode', 'stowed');
    await page.selectOption('#cpAcc2Kind', 'headphones');
    await page.fill('#cpAcc2Label', ' 大耳机 ');
    await page.selectOption('#cpAcc2Mode', 'ambient_filter');
    await clickAndToast(page, '#btnSaveCharPackIdentity', '角色偏好、代词与随身配饰已保存');
    assert.deepEqual(postedBodies(sent).at(-1), {
      op: 'update_identity', subject_calls_user: ['你', '小鱼', '阿澄'],
      sensory_preferences: { noise_sensitivity: 'high', light_preference: 'soft_warm', scent_note_enabled: true },
      everyday_accessories: [{ kind: 'scarf', label: '围巾', mode: 'stowed' }, { kind: 'headphones', label: '大耳机', mode: 'ambient_filter' }],
      has_accessories: true, display_name: '阿晴', pronouns: 'TA',
    });
    await page.waitForFunction(() => VelkinKit.$('homeCharacterPackMain').textContent === '阿晴 · TA（围巾 · 大耳机）');
    assert.equal(await page.evaluate(() => VelkinKit.$('sideCardName').textContent), '阿晴');
    // a refusal of the day service shows its reason: a filter mode on a scarf
    await page.selectOption('#cpAcc1Mode', 'ambient_filter');
    await clickAndToast(page, '#btnSaveCharPackIdentity', '只有耳机类配饰可以开启「隔音滤噪」模式哦');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('imports: the route\'s cap falls back to applying the pack, a bad paste or file sends nothing', async () => {
  const { page, errors, close } = await openSensoryHome();
  const sent = { pack: recordRequests(page, PACK_ROUTE), sensory: recordRequests(page, ROUTE) };
  const statuses = [];
  page.on('response', (r) => { if (r.request().method() === 'POST') statuses.push([new URL(r.url()).pathname, r.status()]); });
  const sentCount = () => postedBodies(sent.pack).length + postedBodies(sent.sensory).length;
  try {
    // refused on the page
    await page.click('#btnToggleCustomPackJson');
    await page.waitForSelector('#cpCustomJsonFold.open');
    for (const [text, toast] of [['  ', '请先粘贴角色包 JSON'], ['{"kind": ', 'JSON 格式有误：'], ['[{"kind": "x"}]', '角色包顶层必须是 JSON 对象'],
      ['"晴"', '角色包顶层必须是 JSON 对象']]) {
      await page.fill('#cpCustomJsonText', text);
      await clickAndToast(page, '#btnApplyCustomPackJson', toast);
    }
    for (const [file, toast] of [
      [{ name: 'a.pack.json', mimeType: 'application/json', buffer: Buffer.from('not json') }, '文件内容不是有效的 JSON 格式'],
      [{ name: 'a.pack.json', mimeType: 'application/json', buffer: Buffer.from('[1, 2]') }, '角色包文件内容格式不正确'],
      [packFile('huge.pack.json', customPack({ pack_id: 'huge' }, 2 * 1024 * 1024)), '请选择 2MB 以内的角色包文件 (.pack.json)'],
    ]) {
      await toastAfter(page, () => page.setInputFiles('#cpImportPackFileInput', file), toast);
    }
    assert.equal(sentCount(), 0);

    // 150 KiB: the text and the object together pass the route's cap, the object alone does not
    let actions = packActions().length;
    await toastAfter(page, () => page.setInputFiles('#cpImportPackFileInput', packFile('big.pack.json', customPack({ pack_id: 'big', display_name: '大包裹' }, 150 * 1024))),
      '已导入角色包「大包裹」');
    assert.deepEqual(statuses.splice(0).slice(0, 2), [[PACK_ROUTE, 400], [ROUTE, 200]]);
    assert.deepEqual(postedBodies(sent.sensory).at(-1).op, 'apply_custom_pack');
    assert.deepEqual(packActions().slice(actions), ['apply_custom_pack']);
    await page.waitForFunction(() => VelkinKit.$('homeCharacterPackMain').textContent.startsWith('大包裹'));

    // 300 KiB fails both ways
    actions = packActions().length;
    await toastAfter(page, () => page.setInputFiles('#cpImportPackFileInput', packFile('bigger.pack.json', customPack({ pack_id: 'bigger' }, 300 * 1024))),
      '读取角色包文件失败：提交的内容格式不对，请刷新页面后再试');
    assert.deepEqual(statuses.splice(0).slice(0, 2), [[PACK_ROUTE, 400], [ROUTE, 400]]);
    assert.deepEqual(packActions().slice(actions), []);

    // a paste the day service refuses both ways shows the reason; an accepted one closes the fold
    await page.fill('#cpCustomJsonText', JSON.stringify({ ...customPack({ pack_id: 'odd' }), kind: 'other.kind' }));
    await clickAndToast(page, '#btnApplyCustomPackJson', '角色包 kind 必须为 proposed.character_pack.v1');
    await page.fill('#cpCustomJsonText', JSON.stringify(customPack({ pack_id: 'pasted', display_name: '贴来的猫', pronouns: '它' })));
    await clickAndToast(page, '#btnApplyCustomPackJson', '角色包已校验通过并载入生效');
    assert.deepEqual(packActions().at(-1), 'import_pack_json');
    await page.waitForSelector('#cpCustomJsonFold:not(.open)', { state: 'attached' });
    await page.waitForFunction(() => VelkinKit.$('homeCharacterPackMain').textContent === '贴来的猫 · 它' && document.title === 'velkin · 贴来的猫');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('an exported pack is saved under the stem rule\'s name and imports back', async () => {
  const { page, errors, close } = await openSensoryHome();
  try {
    await page.evaluate((pack) => VelkinKit.jpost('/api/v07/character-pack', { op: 'import_pack_json', pack }),
      customPack({ pack_id: 'café-1', display_name: '咖啡馆的猫', pronouns: '她', address: { subject_calls_user: ['店长'] } }));
    await page.evaluate(() => loadV07SensoryCharacter(true));
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#btnExportCharPackFile')]);
    await waitToast(page, '已导出角色包文件：caf_-1.pack.json');
    assert.equal(download.suggestedFilename(), 'caf_-1.pack.json');
    const saved = await download.path();
    const text = fs.readFileSync(saved, 'utf8');
    const pack = JSON.parse(text);
    assert.equal(text, JSON.stringify(pack, null, 2));
    assert.deepEqual([pack.kind, pack.pack_id, pack.display_name, pack.fictional], ['proposed.character_pack.v1', 'café-1', '咖啡馆的猫', true]);

    // back on another preset, the saved file brings the character back
    await clickAndToast(page, '#cpPresetBtnBar [data-cp-preset="sola"]', '已切换角色包预设并同步全局称呼与代词');
    await toastAfter(page, () => page.setInputFiles('#cpImportPackFileInput', saved), '已导入角色包「咖啡馆的猫」');
    await page.waitForFunction(() => VelkinKit.$('homeCharacterPackMain').textContent === '咖啡馆的猫 · 她' && VelkinKit.$('cpCallUser').value === '店长');

    // without an export answer the page builds the pack from the studio and the active pack
    await page.route((url) => url.pathname === '/api/v07/character-pack', (route) =>
      route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ ok: false, reason: '读取角色包失败，请稍后重试' }) }));
    await page.fill('#cpDisplayName', '小猫');
    await page.selectOption('#cpNoiseSens', 'low');
    await page.selectOption('#cpLightPref', 'balanced');
    const [built] = await Promise.all([page.waitForEvent('download'), page.click('#btnExportCharPackFile')]);
    assert.equal(built.suggestedFilename(), 'caf_-1.pack.json');
    const own = JSON.parse(fs.readFileSync(await built.path(), 'utf8'));
    assert.deepEqual(own, {
      kind: 'proposed.character_pack.v1', pack_id: 'caf_-1', version: 2, display_name: '小猫', pronouns: '她', fictional: true,
      address: { subject_calls_user: ['店长'] }, adult: { life_stage: 'independent_adult', declared_age: null }, relation_to_user: 'partner',
      sensory_preferences: { noise_sensitivity: 'low', light_preference: 'balanced', scent_note_enabled: true }, everyday_accessories: [],
    });
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('the settings card attests the active pack and switches presets; an identity save reloads the strip with a force', async () => {
  const { page, errors, close } = await openSensoryHome();
  try {
    await clickAndToast(page, '#cpPresetBtnBar [data-cp-preset="tavik"]', '已切换角色包预设并同步全局称呼与代词');
    await page.evaluate(() => navGo('settings:identity', 'nav'));
    await page.waitForSelector('#btnSetAttestCharPack', { state: 'visible' });
    assert.deepEqual(await page.evaluate(() => [VelkinKit.$('setCharPackAttestTag').textContent, VelkinKit.$('setCharPackBar').querySelector('.on').dataset.setCpPreset,
      VelkinKit.$('wCharPackBar').querySelector('.on').dataset.wCpPreset]), ['待确认声明', 'tavik', 'tavik']);
    const sent = recordRequests(page, PACK_ROUTE);
    await clickAndToast(page, '#btnSetAttestCharPack', '已确认成年虚构角色声明');
    assert.equal(await page.textContent('#setCharPackAttestTag'), '已确认成年虚构声明');
    assert.deepEqual(postedBodies(sent), [{
      op: 'attest_character_pack', action: 'attest_character_pack', pack_id: 'tavik', version: '1.0', adult_confirmed: true,
      fictional_confirmed: true, life_stage: 'adult', declared_age: 22, note: 'desktop_owner_attested',
    }]);
    assert.equal(posted(PACK).at(-1).action, 'attest_character_pack');

    // a new pack needs a new attestation
    await clickAndToast(page, '#setCharPackBar [data-set-cp-preset="sola"]', '已切换角色包预设并同步全局称呼与代词');
    await page.waitForFunction(() => VelkinKit.$('setCharPackAttestTag').textContent === '待确认声明' && VelkinKit.$('setCharPackBar').querySelector('.on').dataset.setCpPreset === 'sola');

    // an edited studio field is refilled after the identity save: the reload was forced
    await page.evaluate(() => {
      VelkinKit.$('cpCallUser').value = '还没保存的称呼';
      VelkinKit.$('cpCallUser').dispatchEvent(new Event('input', { bubbles: true }));
    });
    // the desktop's own rename notice is lost and the page's rename is held until a read of the
    // strip has been answered (a slow day service): the forced reload waits for the rename
    await page.fill('#fName', '星星');
    await page.fill('#fPronoun', '她');
    const renames = () => posted(PACK).filter((b) => b.action === 'update_identity').length;
    const renamesBefore = renames();
    setDayScenario(env.desktop, { rules: [{ method: 'POST', path: PACK, times: 1, json: { ok: true } }] });
    let releaseRename;
    const renameHeld = new Promise((resolve) => { releaseRename = resolve; });
    await page.route((url) => url.pathname === ROUTE, async (route) => {
      if (route.request().method() === 'POST' && route.request().postDataJSON().op === 'update_identity') await renameHeld;
      await route.fallback();
    });
    await clickAndToast(page, '#btnSaveIdentity', '身份已保存，正在同步人格设定与角色包');
    await until('the desktop\'s rename notice', async () => renames() > renamesBefore);
    await page.evaluate((route) => VelkinKit.jget(route), ROUTE);
    releaseRename();
    await page.waitForFunction(() => VelkinKit.$('cpCallUser').value === '你' && VelkinKit.$('homeCharacterPackMain').textContent.startsWith('星星 · 她'));
    setDayScenario(env.desktop, { rules: [] });
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});
