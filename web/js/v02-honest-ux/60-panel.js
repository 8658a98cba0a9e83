// The panel: the seven slots in order, the mounted container, the redraw after an action, and
// the mount's own read, which redraws only what changed.

function panelSlots() {
  return [
    ['provenance', renderProvenanceStrip],
    ['traces', renderChatlessTraceOverview],
    ['divergence', renderMarkdownConflictCard],
    ['forget', renderForgetScopeSelector],
    ['copractice', renderRescaledCopracticeCard],
    ['craft', renderCraftAndToolsCard],
    ['periods', renderPeriodsSnapshotCard],
  ];
}

function renderHonestUXPanel(container, doc) {
  const host = resolveElement(container);
  if (!host) return;
  showPanel(host, buildPanel(host, doc));
}

// The panel's shell for doc (the cached document when doc is none); doc becomes the cached one.
function buildPanel(host, doc) {
  injectStyles();
  hux.mounted = host;
  if (isRecord(doc)) hux.cached = doc;
  const current = isRecord(doc) ? doc : hux.cached || OFFLINE_DOCUMENT;
  const shell = document.createElement('div');
  shell.className = 'v02-hux-panel';
  shell.dataset.huxPanel = '1';
  for (const [slot, render] of panelSlots()) {
    const box = document.createElement('div');
    box.dataset.huxSlotHost = slot;
    shell.appendChild(box);
    render(box, current);
  }
  return shell;
}

// host -> { shell, markup }: the panel shown in a host and its markup as drawn, before any of its
// buttons went busy.
const shownPanels = new WeakMap();

function showPanel(host, shell) {
  shownPanels.set(host, { shell, markup: shell.innerHTML });
  host.replaceChildren(shell);
}

// Shows a read's panel unless the host shows the same one already: the buttons on screen stay
// (a press on one still ends in its click, and a busy one stays busy). A changed panel waits
// while a button's post runs (drawn anew, the busy button would be pressable again) and while a
// pointer is pressed in the host, and gives way to any drawing of the host meanwhile.
function redrawPanelIfChanged(host, doc) {
  const shown = shownPanels.get(host);
  const shell = buildPanel(host, doc);
  if (shown && shown.shell.parentNode === host && shown.markup === shell.innerHTML) return;
  const draw = () => {
    if (hux.mounted === host && shownPanels.get(host) === shown) showPanel(host, shell);
  };
  if (hux.actionsRunning > 0) hux.heldDraws.set(host, draw);
  else drawUnlessPressed(host, draw);
}

// Draws the panels that waited for the buttons' posts.
function drawHeldPanels() {
  const held = [...hux.heldDraws];
  hux.heldDraws.clear();
  for (const [host, draw] of held) drawUnlessPressed(host, draw);
}

function redrawMountedPanel() {
  if (hux.mounted && hux.mounted.isConnected) renderHonestUXPanel(hux.mounted, hux.cached || OFFLINE_DOCUMENT);
}

// The element whose panel a card belongs to: its panel shell's host, else the mounted container,
// else the pocket phone's host, else the runtime drawer's.
function panelHostOf(card) {
  const shell = card && card.closest ? card.closest('[data-hux-panel]') : null;
  if (shell && shell.parentElement) return shell.parentElement;
  if (hux.mounted && hux.mounted.isConnected) return hux.mounted;
  return document.getElementById('v02HonestUXPhoneHost') || document.getElementById('v02HonestUXClassicHost');
}

function mount(target) {
  const host = resolveElement(target);
  const handle = { refresh, toggleChatlessReviewMode: publishedToggle(), isChatlessReviewMode };
  if (!host) return handle;
  hux.mounted = host;
  renderHonestUXPanel(host, hux.cached || undefined);
  refresh();
  return handle;

  function refresh() {
    return fetchState(true).then((doc) => {
      if (hux.mounted === host) redrawPanelIfChanged(host, doc);
      return doc;
    });
  }
}

function unmount() {
  const host = hux.mounted;
  hux.mounted = null;
  if (hux.chatless) toggleChatlessReviewMode(false);
  else applyChatlessClass(false);
  if (host) host.replaceChildren();
}
