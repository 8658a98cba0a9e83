// The works and media pages with the day service's replies faked in the browser, for the cases the
// stand-in does not produce: the notes filter, archived works, questions left on older versions,
// markup in a comparison, the photo size check, the postcard, the lightbox, the paging of a pasted
// text, a reading service that is down, the starter guide's steps into these panes, and the
// navigation targets of the chat's action receipts.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { errorText, fakeJson, liveJson, openPageQuickStart, postedBodies, recordRequests, toastIs, useBrowserAndDesktop } from './harness.mjs';

const env = useBrowserAndDesktop();

function overview(extra = {}) {
  return {
    ok: true, available: true, day_online: true, day_port: 1, world_meta: {},
    world: { ok: true, data: { location: { place_id: 'home', area_id: 'study' }, body: { pose: 'seated' }, destinations: { places: [] }, travel: { status: 'idle' } } },
    notes: { ok: true, data: { head: 'rev-7', items: [
      { id: 'n1', title: '潮汐表', body: '明早五点退潮', updated_at: '2025-05-01T06:00:00+08:00' },
      { id: 'n2', title: '<b>粗体</b>', body: 42 },
    ] } },
    projects: { ok: true, data: { projects: [
      { id: 'p1', artifact_id: 'p1', title: '灯塔', lifecycle: 'ACTIVE', version_number: 3 },
      { id: 'p2', artifact_id: 'p2', title: '旧码头', lifecycle: 'ARCHIVED', revision: 4 },
    ] } },
    album: { ok: true, data: { items: [] } },
    ...extra,
  };
}

async function openWith(setup, reply = overview(), options = {}) {
  const opened = await openPageQuickStart(env.browser, env.desktop, {
    ...options,
    timezoneId: 'Asia/Shanghai',
    setup: async (page) => {
      await fakeJson(page, '/api/config', { ok: true, config: { profile: '/home/demo/.ridiri' }, model: { model: 'demo-model' } });
      await fakeJson(page, '/api/v05/overview', reply);
      if (setup) await setup(page);
    },
  });
  await opened.page.evaluate(() => loadV05Overview(true));
  return opened;
}

function project(fields, questions = []) {
  return { ok: true, data: { project: { content: '<!-- velkin-artifact id=x -->\n正文', ...fields } }, future_questions: questions };
}

test('notes pane: counts, a filter matching nothing, wrong types and markup as text', async () => {
  const { page, errors, close } = await openWith();
  try {
    await page.evaluate(() => navGo('world:notes', 'nav'));
    await page.waitForFunction(() => VelkinKit.$('recordsArtCount').textContent === '2 部作品 · 2 则随笔');
    assert.match(await page.textContent('#v05ProjectsList'), /灯塔个人文稿版本 v3连载中/);
    assert.match(await page.textContent('#v05ProjectsList'), /旧码头个人文稿版本 v3已归档/, 'revision 4 reads as version 3');
    assert.equal(await page.textContent('#v05NotesList .works-row:nth-child(2) b'), '<b>粗体</b>');
    assert.equal(await page.textContent('#v05NotesList .works-row:nth-child(2) .works-body'), '', 'a body that is no text is missing');
    for (const [filter, works, notes] of [
      ['zzz', '未找到匹配的作品', '未找到匹配的随笔备忘'],
      ['P2', '旧码头', '未找到匹配的随笔备忘'],
      ['退潮', '未找到匹配的作品', '潮汐表'],
    ]) {
      await page.fill('#fNotesFilter', filter);
      assert.match(await page.textContent('#v05ProjectsList'), new RegExp(works), filter);
      assert.match(await page.textContent('#v05NotesList'), new RegExp(notes), filter);
    }
    assert.equal(await page.textContent('#notesCountMeta'), '1 / 2 则');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('reader: no writes on an archived work; the revisit mark on an older version; a question taken into chat', async () => {
  const { page, errors, close } = await openWith(async (p) => {
    await liveJson(p, '/api/v05/project', (request) => (new URL(request.url()).searchParams.get('id') === 'p2'
      ? [200, project({ id: 'p2', title: '旧码头', lifecycle: 'ARCHIVED', version_number: 2 })]
      : [200, project({ id: 'p1', title: '灯塔', lifecycle: 'ACTIVE', version_number: 3, head_version_id: 'p1-v3' }, [
        { id: 'fq1', artifact_id: 'p1', version_number: 1, question: '它还亮着吗？' },
        { id: 'fq3', artifact_id: 'p1', version_number: 3, question: '<i>新</i>的问题', reflection: '还亮着' },
      ])]));
  });
  try {
    await page.evaluate(() => openProjectReader('p2'));
    await page.waitForFunction(() => (openedProject() || {}).id === 'p2');
    assert.deepEqual(await page.$$eval('#v05ProjectReader [data-proj-act]', (els) => els.map((e) => e.textContent)), ['历史版本与对比', '收起']);

    await page.evaluate(() => openProjectReader('p1'));
    await page.waitForFunction(() => (openedProject() || {}).id === 'p1');
    assert.equal(await page.textContent('#projBodyView'), '正文');
    assert.deepEqual(await page.$$eval('#projQuestionsBox .fq-card', (cards) => cards.map((c) => [
      c.querySelector('.fq-question').textContent, !!c.querySelector('.fq-revisit')])),
    [['「它还亮着吗？」', true], ['「<i>新</i>的问题」', false]]);

    await page.locator('#projQuestionsBox .fq-card [data-fq-act="chat"]').first().click();
    await page.waitForFunction(() => VelkinKit.pageView.curNavKey === 'talk' && VelkinKit.$('msgInput').value !== '');
    assert.equal(await page.inputValue('#msgInput'),
      '关于作品《灯塔》（ID：p1）：它现在是第 3 版。我在第 1 版时留下过一个问题：「它还亮着吗？」你现在会怎么回答它？');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('compare: difference lines coloured and shown as text, else the summary; a question posted for the head version', async () => {
  const { page, errors, close } = await openWith(async (p) => {
    await fakeJson(p, '/api/v05/project', project({ id: 'p1', title: '灯塔', lifecycle: 'ACTIVE', version_number: 3, head_version_id: 'p1-v3' }));
    await fakeJson(p, '/api/v05/project/versions', { ok: true, data: { history: { entries: [
      { version_id: 'p1-v3', version_number: 3, is_head: true }, { version_id: 'p1-v2', version_number: 2 }, { version_id: 'p1-v1', version_number: 1 },
    ] } } });
    await liveJson(p, '/api/v05/project/version', (request) => (new URL(request.url()).searchParams.get('vid') === 'p1-v2'
      ? [200, { ok: true, version: { ok: true, data: { version: { content: '<!-- velkin-x -->\n<script>旧</script>' } } },
        compare: { ok: true, data: { compare: { diff_lines: ['-<img src=x onerror=alert(1)>', '+<b>新</b>', ' 不变'] } } } }]
      : [200, { ok: true, version: null, compare: { compare: { identical_version: false, body_changed: true, lines: { added_lines: 2, removed_lines: 1 }, char_delta: -5 } } }]));
    await liveJson(p, '/api/v05/project/questions', () => [200, { ok: true, items: [{ id: 'q', version_number: 3, question: '问' }] }]);
  });
  const questions = recordRequests(page, '/api/v05/project/questions');
  try {
    await page.evaluate(() => openProjectReader('p1'));
    await page.waitForSelector('[data-proj-act="versions"]');
    await page.click('[data-proj-act="versions"]');
    await page.waitForSelector('#projSubSlot [data-proj-compare="p1-v2"]');
    assert.match(await page.textContent('#projSubSlot .works-row:first-child'), /v3当前p1-v3/);
    await page.click('[data-proj-compare="p1-v2"]');
    await page.waitForSelector('#projVerDiffSlot .diff-line');
    assert.deepEqual(await page.$$eval('#projVerDiffSlot .diff-line', (els) => els.map((e) => [e.textContent, e.className])),
      [['-<img src=x onerror=alert(1)>', 'diff-line del'], ['+<b>新</b>', 'diff-line add'], [' 不变', 'diff-line']]);
    assert.equal(await page.locator('#projVerDiffSlot pre *:not(.diff-line)').count(), 0);
    assert.match(await page.textContent('#projVerDiffSlot'), /<script>旧<\/script>/);

    await page.click('[data-proj-compare="p1-v1"]');
    await page.waitForSelector('#projVerDiffSlot .proj-diff-summary');
    assert.equal(await page.textContent('#projVerDiffSlot .proj-diff-summary'), '与当前版本不是同一版 · 正文有改动 · 新增 2 行 · 删去 1 行 · 字数变化 -5');

    await page.click('[data-fq-act="ask"]');
    await page.fill('#projQuestionInput', '问');
    await page.click('[data-fq-act="save-question"]');
    await toastIs(page, '问题已留给未来的版本');
    assert.deepEqual(postedBodies(questions), [{ action: 'upsert', artifact_id: 'p1', artifact_title: '灯塔', version_id: 'p1-v3', version_number: 3, question: '问' }]);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

const ALBUM = { ok: true, data: { items: [
  { artifact_id: 'a1', title: '晨光', place_name: '海边', taken_at: '2025-05-01T06:00:00+08:00' },
  { title: '没有编号的照片' },
  { artifact_id: 'a 2', caption: '午后 / 窗台: "猫"' },
  { artifact_id: 'a3' },
] } };

test('lightbox: arrows step and stop at the ends; Escape and the backdrop close it', async () => {
  const { page, errors, close } = await openWith(null, overview({ album: ALBUM }));
  try {
    await page.evaluate(() => navGo('world:media', 'nav'));
    await page.waitForFunction(() => VelkinKit.$('albumCountMeta').textContent === '4 张');
    assert.equal(await page.locator('#v05AlbumGallery [data-lightbox-index]').count(), 3, 'a photo without an id does not open');
    await page.click('#v05AlbumGallery [data-lightbox-index="1"]');
    const shown = () => page.evaluate(() => [VelkinKit.$('lbTitle').textContent, VelkinKit.$('lbCounter').textContent, VelkinKit.$('btnLbPrev').disabled, VelkinKit.$('btnLbNext').disabled,
      VelkinKit.$('lbImg').getAttribute('src'), VelkinKit.$('btnDownloadLb').download]);
    assert.deepEqual(await shown(), ['午后 / 窗台: "猫"', '2 / 3', false, false, '/api/v05/album/image?id=a%202', '午后---窗台---猫-.png']);
    for (const [key, title] of [['ArrowRight', '雾汀留影'], ['ArrowRight', '雾汀留影'], ['ArrowLeft', '午后 / 窗台: "猫"'], ['ArrowLeft', '晨光'], ['ArrowLeft', '晨光']]) {
      await page.keyboard.press(key);
      assert.equal(await page.textContent('#lbTitle'), title, key);
    }
    assert.deepEqual((await shown()).slice(1, 4), ['1 / 3', true, false]);
    assert.equal(await page.textContent('#lbMeta'), '海边 · 2025-05-01 06:00');
    await page.keyboard.press('Escape');
    assert.equal(await page.evaluate(() => VelkinKit.$('albumLightbox').classList.contains('on')), false);

    await page.click('#v05AlbumGallery [data-lightbox-index="0"]');
    await page.click('#lbTitle');
    assert.equal(await page.evaluate(() => VelkinKit.$('albumLightbox').classList.contains('on')), true, 'a click on the card keeps it open');
    await page.mouse.click(5, 5);
    assert.equal(await page.evaluate(() => VelkinKit.$('albumLightbox').classList.contains('on')), false, 'the backdrop closes it');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('photos: a 10 MiB file is refused with no request; the postcard posts an 880 × 660 PNG with its caption', async () => {
  const { page, errors, close } = await openWith((p) => fakeJson(p, '/api/v05/album/import', { ok: true }));
  const imports = recordRequests(page, '/api/v05/album/import');
  try {
    await page.evaluate(() => navGo('world:media', 'nav'));
    await page.setInputFiles('#fPhotoFile', { name: 'big.png', mimeType: 'image/png', buffer: Buffer.alloc(10 * 1024 * 1024) });
    await toastIs(page, '图片体积请控制在 5MB 以内');
    assert.equal(imports.length, 0);

    await page.click('#btnSnapPostcard');
    await toastIs(page, '已将此刻现场明信片收入相册');
    const [card] = postedBodies(imports);
    assert.match(card.caption, /^临海的住居 · \d\d:\d\d 现场留影$/);
    assert.ok(card.data_url.startsWith('data:image/png;base64,'));
    const png = Buffer.from(card.data_url.slice('data:image/png;base64,'.length), 'base64');
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [880, 660]);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('paste paging: 700 characters go as one page, 2,000 in short paragraphs as pages split by %%PAGE%%', async () => {
  const { page, errors, close } = await openWith(async (p) => {
    await fakeJson(p, '/api/v05/reading', { ok: true, data: { available: true, page: 1, pages: 1, title: '旧读物', text: '旧', source_revision: 'r1', private_head: 'h1' } });
  });
  try {
    const seen = await liveJson(page, '/api/v05/reading/material', () => [200, { ok: false, reason: 'STALE_REVISION' }]);
    await page.evaluate(() => navGo('world:media', 'nav'));
    await page.waitForFunction(() => VelkinKit.$('readBookTitle').textContent === '旧读物');
    const short = '海'.repeat(700);
    const paragraph = (i) => String(i).padStart(3, '0') + '浪'.repeat(96);
    const long = Array.from({ length: 20 }, (_, i) => paragraph(i)).join('\n\n');
    const ownBreaks = '  一\n%%PAGE%%\n' + '二'.repeat(900) + '\n';
    const lines = Array.from({ length: 80 }, () => '句'.repeat(600)).join('\n');
    for (const body of [short, long, ownBreaks, lines]) {
      await page.click('#btnToggleReadImport');
      await page.fill('#fReadBody', body);
      await page.click('#btnSubmitReadMat');
      await toastIs(page, '载入失败：内容刚刚有了变化，请刷新后再试');
      await page.evaluate(() => setFoldBox('readImportDrawer', false));
    }
    const [one, many, paged, oneLineEach] = seen.bodies;
    assert.deepEqual(one, { title: '共读选篇', content: short, expected_revision: 'r1' });
    const pages = many.content.split('\n%%PAGE%%\n');
    assert.deepEqual(pages.map((p) => p.split('\n\n').length), [6, 6, 6, 2], 'six 99-character paragraphs fit in 680');
    assert.equal(pages.join('\n\n'), long, 'every paragraph, in order');
    assert.equal(paged.content, '一\n%%PAGE%%\n' + '二'.repeat(900), 'own page breaks: only trimmed');
    assert.equal(oneLineEach.content.split('\n%%PAGE%%\n').length, 64, 'one paragraph of lines: a line a page, 64 at most');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('reading service down: the first opening says so; a later failure keeps the page shown', async () => {
  let down = true;
  // The page's clock stands still: its refresh a moment after the page shows would read the page
  // again, and a load of that page asked for while that read runs joins it.
  const { page, errors, close } = await openWith(async (p) => {
    await liveJson(p, '/api/v05/reading', () => [200, down ? { ok: false, reason: 'connection refused', http_status: 0 }
      : { ok: true, data: { available: true, page: 1, pages: 2, title: '潮声', text: '第一页', source_revision: 'r1', private_head: 'h1' } }]);
  }, overview(), { clock: Date.now() });
  try {
    await page.evaluate(() => navGo('world:media', 'nav'));
    await page.waitForFunction(() => VelkinKit.$('readPageContent').textContent === '暂未连接读物服务');
    down = false;
    await page.evaluate(() => loadReadingMaterial(1));
    assert.equal(await page.textContent('#readPageContent'), '第一页');
    assert.equal(await page.textContent('#readBookmarkTag'), '共 2 页');
    down = true;
    await page.evaluate(() => loadReadingMaterial(2));
    assert.equal(await page.textContent('#readPageContent'), '第一页');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('starter guide: "read" opens the import drawer with the sample, "futureq" the question field of a new work', async () => {
  const { page, errors, close } = await openWith();
  try {
    await page.evaluate(() => document.querySelector('[data-starter-act="read"]').click());
    await page.waitForFunction(() => VelkinKit.pageView.curNavKey === 'world:media' && VelkinKit.$('readImportDrawer').classList.contains('open') && VelkinKit.$('fReadTitle').value !== '');
    await page.evaluate(() => document.querySelector('[data-starter-act="futureq"]').click());
    await page.waitForFunction(() => VelkinKit.pageView.curNavKey === 'world:notes' && document.activeElement === VelkinKit.$('fNoteFutureQ'));
    assert.equal(await page.isVisible('#fNoteFutureQ'), true);
    assert.equal(await page.getAttribute('#noteKindChips [data-nkind="project"]', 'class'), 'pill on');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('receipt pills go only to page keys the page knows, else to the map', async () => {
  // The talk column holds one reply of the companion; its receipt is the one the test names.
  const replyAt = Date.parse('2026-03-01T10:00:00Z');
  let receipt = null;
  const { page, errors, close } = await openWith(async (p) => {
    await fakeJson(p, '/api/history', { session: 'velkin-desktop', messages: [{ role: 'assistant', text: '好的', at: new Date(replyAt).toISOString() }] });
    await liveJson(p, '/api/v05/action-receipts', () => [200, { ok: true, items: [receipt] }]);
  });
  try {
    for (const [target, key] of [
      ['javascript:x', 'world:map'], ['world:notes', 'world:notes'], ['settings:env', 'settings:env'], ['talk', 'talk'],
      ['world:nowhere', 'world:map'], ['talk:x', 'world:map'], ['https://example.com/', 'world:map'], [42, 'world:map'],
    ]) {
      await page.evaluate(() => navGo('her', 'nav'));
      receipt = { id: 'r', label: '看看', nav_target: target, epoch_ms: replyAt };
      await page.evaluate(() => loadHistory(true));
      await page.evaluate(() => document.querySelector('#chat .act-pill').click());
      assert.equal(await page.evaluate(() => VelkinKit.pageView.curNavKey), key, String(target));
    }
    assert.equal(await page.evaluate(() => location.protocol), 'http:');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});
