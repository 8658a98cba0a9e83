// ---- the home page's starter guide: four first things to try, its dismissal kept in storage,
// and the sample fills of the reading import and the shared phrase fields ----

const STARTER_DISMISSED_KEY = 'velkin.starterDismissed';
const STARTER_MOVE_MESSAGE = '我们去客厅窗边坐一会儿吧，顺便帮我记一下：今晚早点睡。';
const STARTER_FIELD_DELAY_MS = 120;

const READING_SAMPLES = {
  breakwater: {
    title: '傍晚去雾汀防波堤',
    body: '傍晚的风从海面推过来，沿着雾汀的防波堤一路往前走，水泥墙上还留着白天的温度。'
      + '%%PAGE%%堤尽头的小灯塔刚亮，远处渔船一盏一盏回港，浪拍在消波块上，碎成细细的白沫。'
      + '%%PAGE%%回头看镇子，坡上的窗户一扇扇亮起来，我们决定明天再来，看一次完整的日落。',
  },
  cafe: {
    title: '海边咖啡馆的笔记本',
    body: '靠窗的位子上放着一本旧笔记本，封面被海风吹得有点卷，店主说是给来客随手写字的。'
      + '%%PAGE%%翻开是各种笔迹：有人记下当天的潮汐，有人画了一只趴在门口的猫，还有人只写了一句「会再来」。',
  },
};

const PHRASE_SAMPLES = {
  window: { term: '窗边时间', origin: '某个下午一起坐在窗边发呆', meaning: '放下手头的事，安静待一会儿' },
  tea: { term: '续一壶', origin: '聊到兴头上总要再泡一壶茶', meaning: '这个话题还没聊完，我们接着说' },
  seawall: { term: '去堤上', origin: '心烦时总想去防波堤吹风', meaning: '有点闷，想出去走走透口气' },
};

function starterGuideShown(shown) {
  const card = $('homeStarterGuide');
  if (card) card.hidden = !shown;
}

function syncStarterGuide() {
  starterGuideShown(storageGet(STARTER_DISMISSED_KEY) !== '1');
}

function dismissStarterGuide() {
  storageSet(STARTER_DISMISSED_KEY, '1');
  starterGuideShown(false);
}

function showStarterGuide() {
  storageSet(STARTER_DISMISSED_KEY, null);
  starterGuideShown(true);
  const card = $('homeStarterGuide');
  if (card) card.scrollIntoView({ block: 'nearest', behavior: calmMotion() ? 'auto' : 'smooth' });
}

// Focuses a field of another page once that page shows.
function focusFieldSoon(id) {
  setTimeout(() => {
    const field = $(id);
    if (field) field.focus();
  }, STARTER_FIELD_DELAY_MS);
}

function fillReadingSample(key) {
  const sample = READING_SAMPLES[key] || READING_SAMPLES.breakwater;
  setField('fReadTitle', sample.title);
  setField('fReadBody', sample.body);
  showToast('已填入示例读物「' + sample.title + '」', 'ok');
}

function fillPhraseSample(key) {
  const sample = PHRASE_SAMPLES[key] || PHRASE_SAMPLES.window;
  setField('fPhraseTerm', sample.term);
  setField('fPhraseOrigin', sample.origin);
  setField('fPhraseMeaning', sample.meaning);
  showToast('已填入示例暗号「' + sample.term + '」', 'ok');
}

function runStarterAct(act) {
  if (act === 'move') {
    navGo('talk', 'nav');
    callPage('putIntoComposer', STARTER_MOVE_MESSAGE);
  } else if (act === 'phrase') {
    navGo('world:social', 'nav');
    const pane = document.querySelector('#socialModeTabs [data-smode="phrases"]');
    if (pane) pane.click();
    focusFieldSoon('fPhraseTerm');
  } else if (act === 'read') {
    navGo('world:media', 'nav');
    const drawer = $('readImportDrawer');
    const closed = drawer && (drawer.hidden || (drawer.classList.contains('fold-box') && !drawer.classList.contains('open')));
    if (closed) pressButton('btnToggleReadImport');
    setTimeout(() => fillReadingSample('breakwater'), STARTER_FIELD_DELAY_MS);
  } else if (act === 'futureq') {
    navGo('world:notes', 'nav');
    const kind = document.querySelector('#noteKindChips [data-nkind="project"]');
    if (kind) kind.click();
    focusFieldSoon('fNoteFutureQ');
  }
}

function onStarterClick(e) {
  const target = e.target.closest ? e.target : e.target.parentElement;
  if (!target) return;
  const act = target.closest('[data-starter-act]');
  if (act) return runStarterAct(act.getAttribute('data-starter-act'));
  const readSample = target.closest('[data-read-sample]');
  if (readSample) return fillReadingSample(readSample.getAttribute('data-read-sample'));
  const phraseSample = target.closest('[data-phrase-sample]');
  if (phraseSample) return fillPhraseSample(phraseSample.getAttribute('data-phrase-sample'));
  const button = target.closest('#btnHideStarterGuide, #btnShowStarterGuide');
  if (button) {
    if (button.id === 'btnHideStarterGuide') dismissStarterGuide();
    else showStarterGuide();
  }
  return undefined;
}

document.addEventListener('click', onStarterClick);
syncStarterGuide();
