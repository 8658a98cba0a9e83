// ---- the deep strip of the home page's classic view: three tiles (tastes and small rules,
// palettes, the running rhythm), each opening one drawer, at most one open at a time. One shared
// loader reads the five deep documents and hands each to its drawer's render functions; every
// action of the drawers runs under a busy lock of its own key. The taste drawer's rows and
// actions are in 82-deep-taste.js, the palette and runtime drawers in sections of their own. ----

const V02_DRAWER_IDS = ['homeV02AgencyDepthDrawer', 'homeV02CrossmodalDrawer', 'homeV02RuntimeMigrationDrawer'];
const V02_STRIP_ID = 'homeV02DeepStrip';
const V02_RUNTIME_DRAWER = 'homeV02RuntimeMigrationDrawer';
const V02_FAILED_ACTION = '操作未完成，请稍后再试';

// The five deep routes, and the render functions of each reply in the same order.
const V02_DEEP_ROUTES = [
  '/api/v07/v02-agency-depth',
  '/api/v07/v02-crossmodal',
  '/api/v07/v02-runtime-migration',
  '/api/v07/v02-common-ground',
  '/api/v07/v02-recall-projection',
];
const V02_DEEP_RENDERERS = [
  [renderV02AgencyDepth, renderV02Batch2AgencyExtras, renderV02AgencyClosure],
  [renderV02Crossmodal],
  [renderV02RuntimeMigration],
  [renderV02CommonGround, renderV02CommonGroundClosure],
  [renderV02RecallProjection],
];

// Page state of the strip (the palette and runtime drawers use the last four).
let _v02FetchInFlight = null;
let _v02SelectedImageB64 = '';
let _v02SelectedImageLabel = '';
let _v02ChatlessReviewOpen = true;
let _v02LastRmDoc = null;
// Only the newest load draws, so an older reply never draws last.
const v02Loads = newestLoads();

// ---- replies ----

// Whether a deep reply can be drawn: ok true, not marked unavailable, and holding "data" or the
// member of its envelope kind.
function isV02Available(reply, kind) {
  if (!isRecord(reply) || reply.ok !== true || reply.unavailable === true) return false;
  const own = kind || memberText(reply, 'kind');
  return isRecord(reply.data) || (!!own && isRecord(reply[own]));
}

// The document of an available reply ({} otherwise).
function v02DocumentOf(reply, kind) {
  if (!isV02Available(reply, kind)) return {};
  return isRecord(reply.data) ? reply.data : reply[kind || memberText(reply, 'kind')];
}

// The reason to show for a reply that is not available: its own reason, else the route's text.
function v02UnavailableText(reply, routeText) {
  return v02SafeText(isRecord(reply) ? reply.reason : null, routeText);
}

// The object entries of the first of the members that holds a non-empty list (read with
// v04AsArray: a list, or an object holding one under items, entries or list).
function v02Items(doc, names) {
  for (const name of names) {
    const list = callPage('v04AsArray', isRecord(doc) ? doc[name] : null, ['items', 'entries', 'list']);
    const entries = Array.isArray(list) ? list.filter(isRecord) : [];
    if (entries.length) return entries;
  }
  return [];
}

// The first member holding plain text (a text or a number), trimmed; '' when none does.
function v02Text(record, names) {
  for (const name of names) {
    const text = isRecord(record) ? v02PlainText(record[name]) : '';
    if (text) return text;
  }
  return '';
}

function v02Number(record, names) {
  for (const name of names) {
    const n = isRecord(record) ? record[name] : undefined;
    if (typeof n === 'number' && Number.isFinite(n)) return n;
  }
  return null;
}

// ---- markup of the drawers' rows ----

// Tags (pills) are the v0.8 panels' v08Tag.
const v02Tag = v08Tag;

function v02Line(label, text) {
  return text ? '<div class="v02-row-line">' + esc(label + text) + '</div>' : '';
}

// One row: a bold title with its tags, then lines (already made markup) and actions.
function v02Row(title, tags, lines, actions) {
  return '<div class="v02-row"><div class="v02-row-head"><b>' + esc(title) + '</b>' + (tags || '') + '</div>'
    + (lines || '') + (actions ? '<div class="v02-row-actions">' + actions + '</div>' : '') + '</div>';
}

function v02Empty(text) {
  return '<div class="v02-empty">' + esc(text) + '</div>';
}

// A button carrying an id in a data attribute (the id escaped as attribute text).
function v02IdButton(attr, id, label) {
  return '<button class="btn ghost" type="button" data-' + attr + '="' + esc(id) + '">' + esc(label) + '</button>';
}

// The element of a list that carries `id` in data-<attr>.
function v02ElementById(attr, id) {
  return document.querySelector('[data-' + attr + '="' + CSS.escape(id) + '"]');
}

// ---- drawers ----

// Opens the drawer and closes the other two, or closes it when it is open. Opening loads the
// documents (not forced) and asks the wave-B module to redraw its panels; the runtime drawer also
// gets a fresh honest-UX panel.
function toggleV02DeepDrawer(drawerId, event) {
  const open = callPage('toggleOneFoldBox', drawerId, V02_DRAWER_IDS, event) === true;
  if (!open) return false;
  loadV07V02Deep(false);
  refreshV02WaveB(false);
  if (drawerId === V02_RUNTIME_DRAWER) {
    if (_v02LastRmDoc) drawGuarded('deep strip (runtime cards)', () => renderV02Batch13RuntimeCards(_v02LastRmDoc));
    awaitCall('refreshV02HonestUXClassicHost', refreshV02HonestUXClassicHost, true);
  }
  return true;
}

function closeV02DeepDrawer(drawerId) {
  callPage('closeFoldBoxes', [drawerId]);
}

function isAnyV02DrawerOpen() {
  return V02_DRAWER_IDS.some((id) => callPage('isFoldOpen', id) === true);
}

// Asks the wave-B panels module, when the page has it, to redraw its hosts.
function refreshV02WaveB(force) {
  const module = window.VelkinV02WaveB;
  if (!module || typeof module.refreshAll !== 'function') return;
  try {
    Promise.resolve(module.refreshAll(force ? { force: true } : {})).catch((err) => console.warn('velkin: wave-B panels:', err));
  } catch (err) {
    console.warn('velkin: wave-B panels:', err);
  }
}

// ---- loading ----

async function readV07V02Deep(force, isNewest) {
  const replies = await Promise.all(V02_DEEP_ROUTES.map((route) => jget(route).catch(() => null)));
  if (!isNewest()) return;
  V02_DEEP_RENDERERS.forEach((renders, i) => {
    // a render that throws is logged, so the other drawers still draw
    for (const render of renders) drawGuarded('deep strip (' + render.name + ')', () => render(replies[i]));
  });
  if (force && callPage('isFoldOpen', V02_RUNTIME_DRAWER) === true) {
    awaitCall('refreshV02HonestUXClassicHost', refreshV02HonestUXClassicHost, true);
  }
  // the module's hosts of the strip are inside its drawers: with them closed there is nothing to redraw
  if (isAnyV02DrawerOpen()) refreshV02WaveB(false);
}

// Loads and draws the five deep documents. The v0.8 home panels load first, on their own rules.
// Without force it does nothing unless the classic home view shows or a deep drawer is open (and
// then not while the category filter hides the strip and no drawer is open); a load already
// running is shared, unless forced; its promise settles once the newest load has drawn. Errors
// are swallowed: the next load starts clean.
function loadV07V02Deep(force) {
  awaitPage('loadV08HomePanels', !!force);
  const drawerOpen = isAnyV02DrawerOpen();
  if (!force) {
    if (!drawerOpen && callPage('isClassicHomeVisible') !== true) return Promise.resolve();
    if (!drawerOpen && callPage('herCategoryHides', $(V02_STRIP_ID)) === true) return Promise.resolve();
    if (_v02FetchInFlight) return _v02FetchInFlight;
  }
  const run = v02Loads.run((isNewest) => readV07V02Deep(!!force, isNewest)).catch((err) => console.warn('velkin: deep documents:', err));
  const shared = run.finally(() => {
    if (_v02FetchInFlight === shared) _v02FetchInFlight = null;
  });
  _v02FetchInFlight = shared;
  return shared;
}

// ---- actions ----

// Runs an action's task under its busy key: further clicks while the key is busy are ignored, the
// button is disabled meanwhile, and a task that throws (a failed request, an HTTP error status
// included) shows the generic failure text. Resolves with the task's result (undefined when
// ignored or failed).
async function withV02Lock(key, button, task) {
  return withButtonBusy(button, async () => {
    try {
      return await task();
    } catch (_) {
      showToast(V02_FAILED_ACTION);
      return undefined;
    }
  }, { key: 'v02:' + key });
}

// Shows what is missing from a form: "请先填写：" and the names of the empty required inputs.
// Returns whether everything required is there.
function v02Required(fields) {
  const missing = fields.filter(([, value]) => !value).map(([name]) => name);
  if (!missing.length) return true;
  showToast('请先填写：' + missing.join('、'));
  return false;
}

// The trimmed value of a form input ('' when it is not on the page).
function v02InputValue(id) {
  const el = $(id);
  return el ? trimmedText(el.value) : '';
}

// Posts one action of a drawer under its lock (postAction keyed by the drawer's key: a redrawn
// button does not post twice). ok true: texts.done (clears the form), a forced reload and, once
// it has drawn, the success toast; another 200 answer: its reason made readable, with the form's fallback; a failed
// request: the strip's failure words. Resolves with whether the action was accepted.
async function postV02Action(key, button, route, body, texts) {
  const reply = await postAction(route, body, {
    button, key: 'v02:' + key, ok: texts.ok, fallback: texts.fallback, failed: V02_FAILED_ACTION,
    refusal: (refused, fallback) => v02FmtReason(isRecord(refused) ? refused.reason : '', fallback),
    done: texts.done ? () => texts.done() : null,
    reload: () => loadV07V02Deep(true),
  });
  return reply !== null;
}

// ---- the strip's clicks ----

// Buttons of the drawers' sections: data-v02-action names the handler the drawer registered.
const v02ActionHandlers = new Map();

function registerV02Actions(handlers) {
  for (const [name, handler] of Object.entries(handlers)) v02ActionHandlers.set(name, handler);
}

function onV02StripClick(e) {
  const target = e.target.closest ? e.target : e.target.parentElement;
  if (!target || !target.closest('#' + V02_STRIP_ID)) return;
  const tile = target.closest('[data-v02-drawer]');
  if (tile) return toggleV02DeepDrawer(tile.getAttribute('data-v02-drawer'), e);
  const close = target.closest('[data-v02-close]');
  if (close) return closeV02DeepDrawer(close.getAttribute('data-v02-close'));
  const button = target.closest('button');
  if (!button) return;
  for (const [name, handler] of v02ActionHandlers) {
    if (button.hasAttribute('data-' + name)) return handler(button, button.getAttribute('data-' + name));
  }
}

function initV02DeepStrip() {
  for (const drawerId of V02_DRAWER_IDS) {
    const tiles = [...document.querySelectorAll('[data-v02-drawer="' + drawerId + '"]')].map((tile) => tile.id);
    callPage('tilesFollowDrawer', drawerId, tiles);
  }
}

document.addEventListener('click', onV02StripClick);
callPage('registerHomeDrawerLoader', V02_DRAWER_IDS, loadV07V02Deep);
initV02DeepStrip();

window.loadV07V02Deep = loadV07V02Deep;
