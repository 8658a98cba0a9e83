// ---- what the v0.8 home panels share (living traces, encounters, emergent echoes, body care):
// their joint loader, the reason of a refusal, the strip's drawer, the post of one action, and
// the "就这件聊聊" button that carries a suggested sentence to the talk page ----

// Each panel's loader, and the drawers whose being open keeps it loading (the same order).
const V08_HOME_PANEL_LOADERS = ['loadV08LivingTraces', 'loadV08Encounters', 'loadV08EmergentEchoes', 'loadV08ComposableBody'];
const V08_HOME_PANEL_DRAWERS = [['homeLivingTracesDrawer'], ['homeV03EncountersDrawer'], ['homeEmergentEchoesDrawer'], ['homeSomaticDrawer']];
const V08_TALK_FOCUS_MS = 80;
const V08_BLOCK_SCROLL_MS = 80;

// Starts each v0.8 panel loader the page has: every one when forced, else those whose panel shows
// (the classic home view is visible) or whose drawer is open. Resolves once all have settled.
function loadV08HomePanels(force) {
  const classic = callPage('isClassicHomeVisible') === true;
  return Promise.all(V08_HOME_PANEL_LOADERS.map((name, i) => {
    const drawerOpen = V08_HOME_PANEL_DRAWERS[i].some((id) => callPage('isFoldOpen', id) === true);
    return force || classic || drawerOpen ? awaitPage(name, !!force) : undefined;
  }));
}

// The loader of one route's drawer: reads the route and draws the reply (a failed read draws
// null). A load asked for while one runs joins it, unless forced; a later load supersedes an
// earlier one still running, so an older reply never draws last. With a strip id, a load that
// is not forced does nothing while the home page's category filter hides that strip (showing it
// again loads it).
function v08RouteLoader(key, route, render, stripId) {
  let latest = 0;
  return (force) => {
    if (!force && stripId && herCategoryHides($(stripId))) return Promise.resolve();
    const run = async () => {
      const mine = ++latest;
      const doc = await jget(route).catch(() => null);
      if (mine === latest) render(doc);
    };
    return force ? run() : runDedupLoader(key, run);
  };
}

// ---- rows of the drawers ----

const V08_LIST_KEYS = ['items', 'entries', 'list'];

// The object entries of data[key]: a list, or an object holding it under items, entries, list or
// one of the list's own names (moreKeys).
function v08List(data, key, moreKeys) {
  const list = callPage('v04AsArray', isRecord(data) ? data[key] : null, V08_LIST_KEYS.concat(moreKeys || []));
  return Array.isArray(list) ? list.filter(isRecord) : [];
}

// One line of a row, the label before the text; '' for no text.
function v08Line(label, text) {
  return text ? '<div class="v08-row-line">' + esc(prefixOnce(label, text)) + '</div>' : '';
}

// The rows, or one muted line: the empty text when the view is available, else its reason.
function v08Rows(rows, empty, view) {
  if (rows.length) return rows.join('');
  return '<div class="v08-empty">' + esc(view.available ? empty : view.reason) + '</div>';
}

// The text of a refused action's reason, through the page's reason formatter.
function v08ReasonText(reason, fallback) {
  const formatted = callPage('fmtBackendReason', reason, fallback);
  return typeof formatted === 'string' && formatted ? formatted : fallback;
}

// A tile of a strip opens the strip's drawer when it is closed (and loads it, not forced) and
// scrolls to the tile's block a moment later; with the drawer open it closes it.
function v08ToggleStripDrawer(tile, event, drawerId, blockId, load) {
  const open = callPage('toggleFold', tile, drawerId, null, null, event) === true;
  for (const other of document.querySelectorAll('[aria-controls="' + drawerId + '"]')) {
    if (other !== tile) other.classList.remove('open');
  }
  if (!open) return;
  load(false);
  const block = $(blockId);
  setTimeout(() => {
    if (block) block.scrollIntoView({ block: 'nearest', behavior: calmMotion() ? 'auto' : 'smooth' });
  }, V08_BLOCK_SCROLL_MS);
}

function v08CloseStripDrawer(drawerId) {
  const box = $(drawerId);
  if (box) box.classList.remove('open');
  for (const tile of document.querySelectorAll('[aria-controls="' + drawerId + '"]')) {
    tile.classList.remove('open');
    tile.setAttribute('aria-expanded', 'false');
  }
}

// Posts one action (postAction: its button busy meanwhile). Accepted: texts.done (clears the
// form), texts.load(true) and the ok toast; refused: the reply's reason made readable
// (texts.refused as its fallback); a failed request, a 4xx answer included: texts.failed. The
// form keeps its text unless the action was accepted. Resolves with whether it was.
async function v08PostAction(route, button, body, texts) {
  const reply = await postAction(route, body, {
    button, ok: texts.ok, fallback: texts.refused, failed: texts.failed,
    refusal: (refused, fallback) => v08ReasonText(isRecord(refused) ? refused.reason : '', fallback),
    done: texts.done ? () => texts.done() : null,
    reload: () => { texts.load(true); },
  });
  return reply !== null;
}

// Markup of a small "就这件聊聊" link button for a suggested sentence; '' for an empty sentence or
// one whose quotes hold nothing ("「」"). A click puts the sentence into the talk page's input.
function v08TalkAboutButton(sentence) {
  const text = trimmedText(sentence);
  if (!text || text.includes('「」')) return '';
  return '<button class="link-btn v08-talk-btn" type="button" data-v08-talk="' + esc(text) + '">就这件聊聊</button>';
}

// Switches to the talk page with the sentence in its input, grown and focused a moment later.
// Nothing is sent: the user reads, changes and sends it.
function v08TalkAbout(sentence) {
  callPage('navGo', 'talk', 'nav');
  const input = $('msgInput');
  if (!input) return;
  input.value = sentence;
  setTimeout(() => {
    callPage('autoGrowComposer');
    input.focus();
  }, V08_TALK_FOCUS_MS);
}

document.addEventListener('click', (e) => {
  const button = e.target.closest ? e.target.closest('[data-v08-talk]') : null;
  if (!button) return;
  e.preventDefault();
  v08TalkAbout(button.getAttribute('data-v08-talk'));
});

window.loadV08HomePanels = loadV08HomePanels;
