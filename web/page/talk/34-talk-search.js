// ---- searching the visible conversation, and the talk page's prompt chips ----

const TALK_SEARCH_FOCUS_MS = 40;

function applyTalkSearchFilter() {
  const field = $('fTalkSearch');
  const keyword = field ? field.value.trim().toLowerCase() : '';
  const rows = [...document.querySelectorAll('#chat .mrow')];
  if (!keyword) {
    for (const row of rows) row.hidden = false;
    setText('talkSearchCount', '');
    return;
  }
  let hits = 0;
  for (const row of rows) {
    const hit = String(row.dataset.rawText || '').includes(keyword);
    row.hidden = !hit;
    if (hit) hits++;
  }
  setText('talkSearchCount', hits + ' / ' + rows.length + ' 条');
}

function closeTalkSearch() {
  const drawer = $('talkSearchWrap');
  if (!drawer || drawer.hidden) return;
  drawer.hidden = true;
  const field = $('fTalkSearch');
  if (field) field.value = '';
  applyTalkSearchFilter();
}

function toggleTalkSearch() {
  const drawer = $('talkSearchWrap');
  if (!drawer) return;
  if (!drawer.hidden) {
    closeTalkSearch();
    return;
  }
  drawer.hidden = false;
  setTalkDrawer('talkSessionsWrap', false);
  setTimeout(() => {
    const field = $('fTalkSearch');
    if (field) field.focus();
  }, TALK_SEARCH_FOCUS_MS);
}

function clearTalkSearch() {
  const field = $('fTalkSearch');
  if (field) field.value = '';
  const drawer = $('talkSearchWrap');
  if (drawer) drawer.hidden = true;
  applyTalkSearchFilter();
}

// Puts a command into the composer, grows it and focuses it.
function putIntoComposer(text) {
  const input = $('msgInput');
  if (!input) return;
  input.value = String(text == null ? '' : text);
  callPage('autoGrowComposer');
  input.focus();
}

function bindTalkPromptChipEvents() {
  const chips = $('talkPromptChips');
  if (!chips || chips.dataset.bound === '1') return;
  chips.dataset.bound = '1';
  chips.addEventListener('click', (e) => {
    const chip = e.target.closest('[data-qcmd]');
    if (chip && chips.contains(chip)) putIntoComposer(chip.dataset.qcmd);
  });
}

// The thing at hand without a leading "手边：".
function handThing(context) {
  const raw = trimmedText(context && (context.hands_label || context.holding_label));
  return raw.replace(/^手边[：:]\s*/, '').trim();
}

// Rebuilds the four prompt chips from the companion's place and the thing at hand (none without
// a context).
function syncDynamicTalkPromptChips(context) {
  const chips = $('talkPromptChips');
  if (!chips) return;
  const ctx = isRecord(context) ? context : {};
  const place = trimmedText(ctx.location_label || ctx.place_label || ctx.location_name);
  const thing = handThing(ctx);
  const specs = [
    ['你在忙什么呢', place ? '看到你在' + place + '，现在手头在忙什么呢？' : '你在忙什么呢？'],
    ['今天镇上风大不大', '今天镇上风大不大？窗外现在是什么光景？'],
    thing
      ? ['聊聊手边的' + Array.from(thing).slice(0, 6).join(''), '看你手边放着' + thing + '，刚好在弄什么好玩的事吗？']
      : ['聊聊你手头正在弄的事', '聊聊你手头正在弄的事吧，不着急慢慢说。'],
    ['定个专属暗号', '我们定个暗号叫「窗边时间」吧，意思是放下手头的事安静待一会儿。'],
  ];
  const same = chips.children.length === specs.length
    && specs.every(([label, cmd], i) => chips.children[i].textContent === label && chips.children[i].dataset.qcmd === cmd);
  if (same) return;
  chips.replaceChildren(...specs.map(([label, cmd]) => {
    const chip = document.createElement('button');
    chip.type = 'button';
    chip.className = 'chip';
    chip.dataset.qcmd = cmd;
    chip.textContent = label;
    return chip;
  }));
}

function bindTalkSearch() {
  const on = (id, type, fn) => {
    const el = $(id);
    if (el) el.addEventListener(type, fn);
  };
  on('btnToggleChatSearch', 'click', toggleTalkSearch);
  on('btnClearTalkSearch', 'click', clearTalkSearch);
  on('fTalkSearch', 'input', applyTalkSearchFilter);
  bindTalkPromptChipEvents();
}

bindTalkSearch();

window.syncDynamicTalkPromptChips = syncDynamicTalkPromptChips;
window.putIntoComposer = putIntoComposer;
