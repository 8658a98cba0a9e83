// The room stage's shared ground: the page state and small readers of the loosely typed stage
// document. Every file of this folder runs inside one closure (see scripts/assemble-joined), so
// what one file declares the others call by name; only what a file puts on `window` leaves it.

const SPOTS = ['desk', 'bed', 'kitchen', 'entrance', 'wardrobe', 'cushion'];
const POLL_MS = 15000;
const HIDDEN_RELOAD_MS = 60000;

// Page state of the room; lives as long as the page.
const room = {
  snap: null,                 // last stage reply whose ok was true
  spot: 'desk',
  streetStop: '',
  tab: 'room',
  huxDoc: null,
  huxFetching: false,
  cupSourcesLoaded: false,
  timer: 0,
  hiddenAt: 0,
  lightingPreview: null,
  // The window's optics as the roof route last told them (the roof state's `optics`).
  roofOptics: {
    dock_side: 'left', effective_light_side: 'left', lock_default_light: false, is_secondary_monitor: false,
    is_narrow_peep: false, corridor_transit_at_ms: 0,
  },
  // Cached replies of the popover and street extras (each replaced only by a reply with ok true).
  adult: null,
  stance: null,
  somatic: null,
  neighborhood: null,
  outings: null,
  encounters: null,
};

// The hour now on the town's clock.
function townHourNow() {
  return townParts(Date.now()).hour;
}

const WEATHER_LABELS = { clear: '晴朗', sunny: '晴日', rain: '落雨', drizzle: '微雨', cloudy: '多云', overcast: '阴天' };

function weatherLabel(word) {
  return stringText(word) ? codeWord(word, WEATHER_LABELS, { fallback: '天气多变' }) : '';
}

// The stage snapshot, or the empty offline stage before the first good reply.
function snapshot() {
  return room.snap || { ok: true, online: false, stage: {} };
}

function isOnline() {
  return snapshot().online === true;
}

function stage() {
  return recordOf(snapshot().stage);
}

const stagePart = (key) => recordOf(stage()[key]);
const hotspot = (spot) => recordOf(stagePart('hotspots')[spot]);
const surface = (key) => recordOf(stagePart('surfaces')[key]);

// The stage workspace is hidden in the classic card view; a hidden room does no work.
function roomShown() {
  const her = $('page-her');
  return homePageShown() && !her.classList.contains('v05-classic-mode');
}

// What each button does now. A redraw that finds its markup unchanged keeps the drawn buttons and
// hands them the actions of the fresh ones (handOverActions), which act on the data just read.
const buttonActions = new WeakMap();

function actionButton(label, onClick, { id = '', className = 'v05-pop-btn' } = {}) {
  const button = textElement('button', className, label);
  button.type = 'button';
  if (id) button.id = id;
  buttonActions.set(button, onClick);
  // A handler that gives a promise keeps the button busy until it settles (the page's
  // withButtonBusy): a double click on a write posts once.
  button.addEventListener('click', (event) => {
    event.preventDefault();
    const act = buttonActions.get(button);
    withButtonBusy(button, () => act(button));
  });
  return button;
}

// Gives each drawn button the action of the fresh button at its place; false (nothing handed
// over) when the two lists do not pair up.
function handOverActions(drawn, fresh) {
  if (drawn.length !== fresh.length) return false;
  if (drawn.some((button, i) => button.textContent !== fresh[i].textContent || !buttonActions.has(fresh[i]))) return false;
  drawn.forEach((button, i) => buttonActions.set(button, buttonActions.get(fresh[i])));
  return true;
}

