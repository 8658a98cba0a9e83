// The works and media pages against the desktop on a laid-out stand-in backend, as in `make run`:
// a note and a work are written, the work gets a question, a second version, a comparison and
// the archive; a photo goes into the album and opens in the lightbox; a text is imported (which
// binds the reading material and restarts the day service), paged through, bookmarked and
// annotated. The stand-in's journal shows what reached the day service.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { dayServicePosts, errorText, fakeJson, openPageQuickStart, recordRequests, postedBodies, toastIs, until, useBrowserAndDesktop } from './harness.mjs';

const env = useBrowserAndDesktop({ backend: true });

// A 1 × 1 PNG.
const TINY_PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==', 'base64');

async function openOnline() {
  const opened = await openPageQuickStart(env.browser, env.desktop, {
    timezoneId: 'Asia/Shanghai',
    setup: (page) => fakeJson(page, '/api/config', { ok: true, config: { profile: '/home/demo/.ridiri' }, model: { model: 'demo-model' } }),
  });
  await until('the day service', () => opened.page.evaluate(async () => {
    await loadV05Overview(true);
    return VelkinKit.cachedOverview()?.day_online === true;
  }), 90000);
  return opened;
}

function text(page, selector) {
  return page.textContent(selector);
}

test('notes and works: a note edited, a work with a question, a second version compared, then archived', async () => {
  const { page, errors, close } = await openOnline();
  const sent = recordRequests(page, '/api/v05/note');
  try {
    await page.evaluate(() => navGo('world:notes', 'nav'));
    await page.fill('#fNoteTitle', '海边的早晨');
    await page.fill('#fNoteBody', '潮水退得很远');
    await page.click('#btnSaveNote');
    await toastIs(page, '随笔备忘已保存');
    await page.waitForSelector('#v05NotesList [data-edit-note]');
    await page.click('#v05NotesList [data-edit-note]');
    assert.equal(await page.inputValue('#fNoteTitle'), '海边的早晨');
    assert.equal(await page.isVisible('#noteKindChips'), false, 'an edit is a note: no kind to choose');
    await page.fill('#fNoteBody', '潮水退得很远，露出一片礁石');
    await page.click('#btnSaveNote');
    await toastIs(page, '随笔修订已保存');
    await page.waitForFunction(() => VelkinKit.$('v05NotesList').textContent.includes('露出一片礁石'));

    await page.click('#noteKindChips [data-nkind="project"]');
    await page.fill('#fNoteTitle', '灯塔');
    await page.fill('#fNoteBody', '第一行\n第二行');
    await page.fill('#fNoteFutureQ', '写完时它还亮着吗？');
    await page.click('#btnSaveNote');
    await toastIs(page, '独立作品与留问已保存');
    const [note, edit, work] = postedBodies(sent);
    assert.deepEqual(note, { kind: 'note', title: '海边的早晨', body: '潮水退得很远', future_question: '' });
    assert.deepEqual(Object.keys(edit).sort(), ['body', 'expected_head', 'kind', 'note_id', 'title']);
    assert.equal(edit.expected_head, 'rev-1', 'the edit names the notes head it was read at');
    assert.deepEqual(work, { kind: 'project', title: '灯塔', body: '第一行\n第二行', future_question: '写完时它还亮着吗？' });
    await page.waitForFunction(() => VelkinKit.$('recordsArtCount').textContent === '1 部作品 · 1 则随笔');

    await page.click('#v05ProjectsList [data-open-project]');
    await page.waitForSelector('#projBodyView');
    assert.equal(await text(page, '#projBodyView'), '第一行\n第二行', 'the marker line is not shown');
    assert.match(await text(page, '#projQuestionsBox'), /留给未来的问题 · 1/);
    assert.match(await text(page, '#projQuestionsBox'), /「写完时它还亮着吗？」/);

    const commits = recordRequests(page, '/api/v05/project/commit');
    await page.click('[data-proj-act="commit"]');
    await page.fill('#projCommitContent', '第一行\n第三行');
    await page.click('#btnProjCommit');
    await toastIs(page, '已提交第 2 版');
    const [commit] = postedBodies(commits);
    assert.match(commit.expected_head, /-v1$/, 'the commit names the head it was read at');
    await page.waitForFunction(() => (openedProject() || {}).versionNumber === 2);
    assert.match(await text(page, '#v05ProjectsList'), /版本 v2/);

    await page.click('[data-proj-act="versions"]');
    await page.waitForSelector('#projSubSlot [data-proj-compare]');
    assert.equal(await page.locator('#projSubSlot .works-row').count(), 2);
    await page.click('#projSubSlot .works-row:nth-child(2) [data-proj-compare]');
    await page.waitForSelector('#projVerDiffSlot .diff-line');
    assert.deepEqual(await page.$$eval('#projVerDiffSlot .diff-line', (els) => els.map((e) => [e.textContent, e.className])),
      [['-第二行', 'diff-line del'], ['+第三行', 'diff-line add']]);

    page.once('dialog', (dialog) => dialog.accept());
    await page.click('[data-proj-act="archive"]');
    await toastIs(page, '作品已归档');
    await page.waitForFunction(() => (openedProject() || {}).lifecycle === 'ARCHIVED');
    assert.equal(await page.locator('#v05ProjectReader [data-proj-act="commit"], #v05ProjectReader [data-proj-act="archive"]').count(), 0);
    assert.match(await text(page, '#v05ProjectsList'), /已归档/);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('album: an imported photo opens in the lightbox with its download name', async () => {
  const { page, errors, close } = await openOnline();
  try {
    await page.evaluate(() => navGo('world:media', 'nav'));
    await page.waitForSelector('#v05AlbumGallery .album-card');
    const before = await page.locator('#v05AlbumGallery .album-card').count();
    await page.setInputFiles('#fPhotoFile', { name: '黄昏 的 港口.png', mimeType: 'image/png', buffer: TINY_PNG });
    await toastIs(page, '照片已导入相册');
    await page.waitForFunction((n) => document.querySelectorAll('#v05AlbumGallery .album-card').length === n + 1, before);
    assert.equal(await text(page, '#v05AlbumGallery .album-card figcaption b'), '黄昏 的 港口');
    await page.click('#v05AlbumGallery .album-thumb');
    await page.waitForFunction(() => VelkinKit.$('albumLightbox').classList.contains('on') && VelkinKit.$('lbImg').complete && VelkinKit.$('lbImg').naturalWidth === 1);
    assert.equal(await text(page, '#lbTitle'), '黄昏 的 港口');
    assert.equal(await page.getAttribute('#btnDownloadLb', 'download'), '黄昏-的-港口.png');
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});

test('co-reading: a text imported, paged through, bookmarked and annotated with the private head', async () => {
  const { page, errors, close } = await openOnline();
  try {
    await page.evaluate(() => navGo('world:media', 'nav'));
    await page.waitForFunction(() => VelkinKit.$('readBookTitle').textContent === '待导入读物');
    await page.click('#btnToggleReadImport');
    await page.fill('#fReadTitle', '《防波堤》');
    await page.fill('#fReadBody', '第一页的字\n%%PAGE%%\n第二页的字\n%%PAGE%%\n第三页的字');
    await page.click('#btnSubmitReadMat');
    await toastIs(page, '共读读物已载入');
    await page.waitForFunction(() => VelkinKit.$('readPageIndicator').textContent === '第 1 / 3 页');
    assert.equal(await text(page, '#readBookTitle'), '防波堤');
    assert.equal(await page.isDisabled('#btnReadPrev'), true);

    await page.click('#btnReadNext');
    await page.waitForFunction(() => VelkinKit.$('readPageContent').textContent === '第二页的字');
    await page.click('#btnSaveReadPos');
    await toastIs(page, '书签已夹在第 2 页');
    await page.waitForFunction(() => VelkinKit.$('readBookmarkTag').textContent === '书签 · 第 2 页');

    await page.click('#readAnnKindTabs [data-akind="unclear"]');
    await page.fill('#fReadAnnBody', '这里的「堤」指哪一段？');
    await page.click('#btnSaveReadAnn');
    await toastIs(page, '疑问已标记');
    await page.waitForFunction(() => VelkinKit.$('readAnnotationsList').textContent.includes('这里的「堤」指哪一段？'));

    const [position] = dayServicePosts(env.desktop, '/api/phone/reading/positions');
    const [annotation] = dayServicePosts(env.desktop, '/api/phone/reading/annotations');
    assert.equal(position.page, 2);
    assert.match(position.expected_head, /^read-.*:h\d+$/, 'the bookmark names the private head');
    assert.equal(annotation.kind, 'unclear');
    assert.equal(annotation.note, '这里的「堤」指哪一段？');
    assert.notEqual(annotation.expected_head, position.expected_head, 'the annotation names the head after the bookmark');

    await page.keyboard.press('ArrowRight');
    await page.waitForFunction(() => VelkinKit.$('readPageIndicator').textContent === '第 3 / 3 页');
    assert.equal(await page.isDisabled('#btnReadNext'), true);
    assert.deepEqual(errors, [], errorText(errors));
  } finally {
    await close();
  }
});
