// ---- co-reading: the shared text page by page, its bookmark, notes and questions, and the import
// of a new text ----
// loadReadingMaterial(page) reads one page (no page: where the bookmark lies) and draws the
// workbench; a second call for the same page while one runs waits for it. readingState holds
// what the writes must name: the material's source revision and its private head. A failed read
// keeps what is shown; only the first read says the reading service is not reachable.

const readingState = {
  page: 1, pages: 0, title: '', text: '', sourceRevision: '', privateHead: '', annKind: 'note', loaded: false,
};
// page key ('' for the bookmark's page) -> the read in flight
const readingLoads = new Map();

const READ_PAGE_BREAK = '%%PAGE%%';
const READ_SINGLE_PAGE_MAX = 720;
const READ_PAGE_MAX = 680;
const READ_PAGES_MAX = 64;
const READ_QUOTE_MAX = 140;
const READ_PROGRESS_MIN_PCT = 4;
const READ_DEFAULT_TITLE = '共读读物';
const READ_IMPORT_DEFAULT_TITLE = '共读选篇';
const READ_EMPTY_INVITATION = '还没有共读读物。点「导入读物」粘贴一段想一起读的文字，和TA一页一页读下去，夹上书签、记下笔记和疑问。';

function charCount(text) {
  return Array.from(text).length;
}

// The pasted text as it is sent: line ends LF, trimmed; a long text without its own page breaks
// packed into pages of whole paragraphs (at most 680 characters each unless one paragraph is
// longer), the first 64 pages joined by lines "%%PAGE%%".
function formatAutoPagedText(text) {
  const plain = String(text == null ? '' : text).replace(/\r\n?/g, '\n').trim();
  if (/^[ \t]*%%PAGE%%[ \t]*$/m.test(plain) || charCount(plain) <= READ_SINGLE_PAGE_MAX) return plain;
  let paragraphs = plain.split(/\n[ \t]*\n/).map((p) => p.trim()).filter(Boolean);
  if (paragraphs.length <= 1) paragraphs = plain.split('\n').map((p) => p.trim()).filter(Boolean);
  const pages = [];
  let page = '';
  for (const paragraph of paragraphs) {
    const joined = page ? page + '\n\n' + paragraph : paragraph;
    if (page && charCount(joined) > READ_PAGE_MAX) {
      pages.push(page);
      page = paragraph;
    } else {
      page = joined;
    }
  }
  if (page) pages.push(page);
  return pages.slice(0, READ_PAGES_MAX).join('\n' + READ_PAGE_BREAK + '\n');
}

function loadReadingMaterial(page) {
  const n = Number(page);
  const key = Number.isInteger(n) && n >= 1 ? String(n) : '';
  const running = readingLoads.get(key);
  if (running) return running;
  const load = readReadingPage(key).finally(() => readingLoads.delete(key));
  readingLoads.set(key, load);
  return load;
}

// The transport-failure form of the relay: the day service gave no document.
function isRelayFailure(reply) {
  return reply.ok === false && typeof reply.http_status === 'number';
}

async function readReadingPage(key) {
  let reply = null;
  try {
    reply = await jget('/api/v05/reading' + (key ? '?page=' + key : ''));
  } catch (_) {
    reply = null;
  }
  if (!isRecord(reply) || isRelayFailure(reply)) {
    if (!readingState.loaded) setText('readPageContent', '暂未连接读物服务');
    return;
  }
  const doc = isRecord(reply.data) ? reply.data : reply;
  readingState.loaded = true;
  readingState.sourceRevision = stringText(doc.source_revision);
  readingState.privateHead = stringText(doc.private_head);
  const hasPages = memberNumber(doc, 'pages') != null && doc.pages > 0;
  if (doc.available !== true && !hasPages && typeof doc.text !== 'string') drawEmptyWorkbench();
  else drawReadingPage(doc);
  callPage('loadReadingUncertaintyInline');
}

function setReadNav(page, pages) {
  const prev = $('btnReadPrev');
  const next = $('btnReadNext');
  if (prev) prev.disabled = page <= 1;
  if (next) next.disabled = page >= pages;
}

// Without material the bench shows only its invitation and the import: the page's controls,
// bookmark and notes have nothing to act on.
function showReadingMaterial(shown) {
  const bench = $('readPageContent') && $('readPageContent').closest('.reading-bench');
  if (bench) bench.classList.toggle('no-material', !shown);
}

function drawEmptyWorkbench() {
  showReadingMaterial(false);
  Object.assign(readingState, { page: 1, pages: 0, title: '', text: '' });
  setText('readBookTitle', '待导入读物');
  setText('readBookmarkTag', '');
  setText('readBookMeta', '');
  setText('readPageContent', READ_EMPTY_INVITATION);
  setText('readPageIndicator', '');
  const fill = $('readProgFill');
  if (fill) fill.style.width = '0%';
  setReadNav(1, 0);
  setHTML('readAnnotationsList', '');
}

function bookmarkText(doc, pages) {
  const bookmark = recordOf(doc.bookmark);
  const page = memberNumber(bookmark, 'page');
  if (page == null) return '共 ' + pages + ' 页';
  return '书签 · 第 ' + page + ' 页' + (bookmark.needs_reread === true ? ' (待重读)' : '');
}

function drawReadingPage(doc) {
  const pages = Math.max(1, Math.trunc(memberNumber(doc, 'pages') || 1));
  const page = Math.min(pages, Math.max(1, Math.trunc(memberNumber(doc, 'page') || 1)));
  const material = recordOf(doc.material);
  Object.assign(readingState, {
    page, pages, title: stringText(doc.title) || stringText(material.title) || READ_DEFAULT_TITLE,
    text: typeof doc.text === 'string' ? doc.text : '',
  });
  showReadingMaterial(true);
  setText('readBookTitle', readingState.title);
  setText('readBookmarkTag', bookmarkText(doc, pages));
  setText('readBookMeta', readingState.sourceRevision ? '版本 ' + readingState.sourceRevision : '');
  setText('readPageContent', readingState.text || '（这一页是空白）');
  setText('readPageIndicator', '第 ' + page + ' / ' + pages + ' 页');
  const fill = $('readProgFill');
  if (fill) fill.style.width = Math.max(READ_PROGRESS_MIN_PCT, Math.round((page / pages) * 100)) + '%';
  setReadNav(page, pages);
  drawAnnotations(Array.isArray(doc.annotations) ? doc.annotations.filter(isRecord) : []);
}

function annotationHTML(entry) {
  const page = Math.trunc(memberNumber(entry, 'page') || 0);
  const question = stringText(entry.kind) === 'unclear';
  const title = stringText(entry.title);
  const text = stringText(entry.body) || stringText(entry.note);
  return '<button class="works-row read-ann" type="button"' + (page ? ' data-read-page="' + page + '"' : '') + '><span class="works-main">'
    + '<span class="works-tags"><span class="ws-badge' + (question ? ' on' : '') + '">' + (question ? '疑问' : '笔记') + (page ? ' · 第 ' + page + ' 页' : '') + '</span>'
    + '<span class="head-note">' + esc(dateTimeText(entry.created_at)) + '</span></span>'
    + (title ? '<b>' + esc(title) + '</b>' : '') + '<span class="works-body">' + esc(text) + '</span></span></button>';
}

function drawAnnotations(list) {
  setHTML('readAnnotationsList', list.length ? list.map(annotationHTML).join('') : '<div class="muted">还没有批注。</div>');
}

// ---- writes ----

function readingReady() {
  if (readingState.loaded && readingState.sourceRevision && readingState.pages > 0) return true;
  showToast('请先导入共读读物');
  return false;
}

async function importReadingMaterial() {
  const title = (($('fReadTitle') || {}).value || '').trim() || READ_IMPORT_DEFAULT_TITLE;
  const content = formatAutoPagedText(($('fReadBody') || {}).value || '');
  if (!content) {
    showToast('请粘贴读物正文');
    return;
  }
  await withButtonBusy($('btnSubmitReadMat'), async () => {
    showToast('正在载入共读读物…', 'whisper');
    const loaded = {
      okText: '共读读物已载入', failPrefix: '载入失败：', fallback: '校验未通过',
      taken: (reply) => worksApplied(reply) || recordOf(reply.data).available === true,
    };
    if (!(await worksWrite('/api/v05/reading/material', { title, content, expected_revision: readingState.sourceRevision }, loaded))) return;
    closeWorksFold('readImportDrawer', 'btnToggleReadImport');
    for (const id of ['fReadTitle', 'fReadBody']) setFieldValue(id, '');
    await loadReadingMaterial(1);
  });
}

async function saveReadingBookmark() {
  if (!readingReady()) return;
  const page = readingState.page;
  await withButtonBusy($('btnSaveReadPos'), async () => {
    const body = { page, source_revision: readingState.sourceRevision, expected_head: readingState.privateHead };
    const saved = { okText: '书签已夹在第 ' + page + ' 页', failPrefix: '保存书签失败：', fallback: '请刷新后重试' };
    if (!(await worksWrite('/api/v05/reading/position', body, saved))) return;
    await loadReadingMaterial(page);
  });
}

function setReadAnnKind(kind) {
  readingState.annKind = kind === 'unclear' ? 'unclear' : 'note';
  lightPill($('readAnnKindTabs'), 'data-akind', readingState.annKind, true);
  const title = $('fReadAnnTitle');
  if (title) title.closest('label').hidden = readingState.annKind === 'unclear';
}

function annotationBody() {
  const title = (($('fReadAnnTitle') || {}).value || '').trim();
  const text = (($('fReadAnnBody') || {}).value || '').trim();
  const base = { kind: readingState.annKind, page: readingState.page, source_revision: readingState.sourceRevision, expected_head: readingState.privateHead };
  if (readingState.annKind === 'note') {
    if (!title || !text) return { refusal: '阅读笔记需填写小标题与内容' };
    return { body: { ...base, title, body: text } };
  }
  if (!text) return { refusal: '请填写要标记的疑问内容' };
  return { body: { ...base, note: text } };
}

async function saveReadingAnnotation() {
  if (!readingReady()) return;
  const { body, refusal } = annotationBody();
  if (refusal) {
    showToast(refusal);
    return;
  }
  await withButtonBusy($('btnSaveReadAnn'), async () => {
    const saved = { okText: body.kind === 'note' ? '阅读笔记已记下' : '疑问已标记', failPrefix: '记录失败：', fallback: '请刷新后重试' };
    if (!(await worksWrite('/api/v05/reading/annotation', body, saved))) return;
    for (const id of ['fReadAnnTitle', 'fReadAnnBody']) setFieldValue(id, '');
    await loadReadingMaterial(body.page);
  });
}

// The selected text inside the page, else the page's text.
function readingQuoteSource() {
  const selection = window.getSelection ? window.getSelection() : null;
  const content = $('readPageContent');
  if (selection && content && selection.rangeCount && content.contains(selection.anchorNode)) {
    const picked = selection.toString().trim();
    if (picked) return picked;
  }
  return readingState.text.trim();
}

function discussReadingPage() {
  if (!readingReady()) return;
  const quote = worksCut(readingQuoteSource().replace(/\s+/g, ' '), READ_QUOTE_MAX, true);
  jumpTalkWithDraft('我们在共读《' + stripBookMarks(readingState.title) + '》第 ' + readingState.page + ' 页：「' + quote
    + '」读到这里，你是怎么想的？');
}

function onReadingClick(e) {
  const target = e.target.closest ? e.target : e.target.parentElement;
  if (!target || !target.closest('#wsec-media')) return undefined;
  const kind = target.closest('#readAnnKindTabs [data-akind]');
  if (kind) return setReadAnnKind(kind.getAttribute('data-akind'));
  const pageLink = target.closest('[data-read-page]');
  if (pageLink) return loadReadingMaterial(Number(pageLink.getAttribute('data-read-page')));
  const button = target.closest('button');
  const id = button ? button.id : '';
  if (id === 'btnReadPrev' || id === 'btnReadNext') {
    const step = id === 'btnReadPrev' ? -1 : 1;
    return loadReadingMaterial(Math.min(readingState.pages, Math.max(1, readingState.page + step)));
  }
  if (id === 'btnToggleReadImport') return toggleFold(button, 'readImportDrawer', null, null, e);
  if (id === 'btnSubmitReadMat') return importReadingMaterial();
  if (id === 'btnSaveReadPos') return saveReadingBookmark();
  if (id === 'btnSaveReadAnn') return saveReadingAnnotation();
  if (id === 'btnDiscussReadPage') return discussReadingPage();
  return undefined;
}

document.addEventListener('click', onReadingClick);

window.loadReadingMaterial = loadReadingMaterial;
// What the workbench shows (page, pages, title, text, whether a read has drawn: loaded) and
// whether a read of it is under way (loading).
window.currentReading = () => ({ ...readingState, loading: readingLoads.size > 0 });
