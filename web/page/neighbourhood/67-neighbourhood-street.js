// ---- the v0.4 strip of the home page: the street and the yard, and the playful days, in three
// tiles with a drawer each, drawn from two documents read together:
//   yard    weather and airflow, the cloth line, seasons, the journey, plants  (/api/v07/v04-neighborhood)
//   public  paper cards, the bookstore and its keeper, the tinted shelf, the café, booklets, the
//           shared tool shelf, roadblocks and notices                         (/api/v07/v04-neighborhood)
//   play    the day's direction, surprises, the shared notebook and projects, annotations,
//           experiments, preferences and the ten-minute game                 (/api/v07/v04-elastic-play)
// The drawers are drawn by 67-neighbourhood-street-{yard,public,play}.js, their controls by
// 67-neighbourhood-street-actions.js. Labels come from the town's vocabulary (60-town-vocabulary.js);
// an id-shaped word is never shown as text, and every text of a document reaches the page through
// esc or textContent. ----

const V04L_NEIGHBORHOOD_ROUTE = '/api/v07/v04-neighborhood';
const V04L_PLAY_ROUTE = '/api/v07/v04-elastic-play';
// tile -> the drawer it opens; at most one of the three drawers is open
const V04L_DRAWERS = {
  homeV04YardTile: 'homeV04YardDrawer',
  homeV04PublicTile: 'homeV04PublicDrawer',
  homeV04PlayTile: 'homeV04PlayDrawer',
};

// ---- state ----

// What the last load saw: the notebook's head revision (null until one is known), whether the
// neighbours look after the plants, and the yard's weather and airflow (a season is posted with
// them).
let _v04LatestNotebookHead = null;
let _v04LatestPlantPublicCare = false;
let _v04LatestWeather = 'clear';
let _v04LatestAirflow = 'medium';
// A later load supersedes an earlier one still running.
const v04lLoads = newestLoads();

// ---- reading the day service's loosely typed documents ----

// A member that is an object, else an empty object (a member of another type counts as missing).
function v04lRecord(record, key) {
  return recordOf(recordOf(record)[key]);
}

// The first of keys whose member is an object, else an empty object.
function v04lFirstRecord(record, keys) {
  for (const key of keys) if (isRecord(recordOf(record)[key])) return record[key];
  return {};
}

// The object entries of a list (or of the first list of an object, v04AsArray's keys or those given).
function v04lObjects(value, keys) {
  return v04AsArray(value, keys).filter(isRecord);
}

// The first of keys whose member is a finite number, else null.
function v04lNumber(record, keys) {
  for (const key of keys) {
    const value = recordOf(record)[key];
    if (typeof value === 'number' && Number.isFinite(value)) return value;
  }
  return null;
}

// A count to show: a finite number rounded down and at least zero, else 0.
function v04lCount(value) {
  return typeof value === 'number' && Number.isFinite(value) ? Math.max(0, Math.floor(value)) : 0;
}

// A member that is a text or a number, trimmed; '' for anything else.
function v04lRaw(record, key) {
  const value = recordOf(record)[key];
  return typeof value === 'string' || (typeof value === 'number' && Number.isFinite(value)) ? String(value).trim() : '';
}

// The first of keys holding a text that is not blank nor id-shaped, trimmed; '' when none does.
function v04lText(record, keys) {
  for (const key of keys) {
    const text = v04lRaw(record, key);
    if (text && !v04IdShaped(text)) return text;
  }
  return '';
}

// The last n entries, newest (last) first.
function v04lLatest(list, n) {
  return list.slice(-n).reverse();
}

// Who wrote an entry: the partner (the user) or the companion.
function v04lByPartner(entry) {
  return ['author', 'actor', 'by', 'author_side'].some((key) => ['partner', 'user'].includes(memberWord(entry, key)));
}

function v04lPron() {
  return trimmedText(callPage('pron')) || 'TA';
}

// A text with the companion's pronoun for every "TA" ({p} in the templates of the Part's rows).
function v04lP(template) {
  return String(template).replace(/\{p\}/g, v04lPron());
}

// ---- rows ----

function v04lPill(text, cls) {
  return text ? { text, cls } : null;
}

// A drawer row (the home drawers' shared row; every text escaped there).
function v04lRow(title, pills, text, note, actions) {
  return homeDrawerRow({ title, pills: (pills || []).filter(Boolean), text: text || '', note: note || '', actions: actions || [] });
}

// The rows, or the muted placeholder when there are none.
function v04lRows(rows, empty) {
  const drawn = rows.filter(Boolean);
  return drawn.length ? drawn.join('') : homeDrawerEmpty(empty);
}

// Sets each list's markup; an error while any is built leaves them all as they were.
function v04lFill(lists) {
  for (const [id, html] of Object.entries(lists)) setHTML(id, html);
}

// A drawer's side when its document is unavailable: the tile's texts, the summary line and one
// muted sentence in each list.
function v04lOffline(texts, tile) {
  setText(tile + 'Main', texts.main);
  setText(tile + 'Sub', texts.sub);
  setText(texts.summaryId, texts.summary);
  v04lFill(Object.fromEntries(Object.entries(texts.lists).map(([id, text]) => [id, homeDrawerEmpty(text)])));
}

// Lights the buttons of a group whose data value equals the current one.
function v04lHighlight(attribute, current) {
  for (const button of document.querySelectorAll('#homeV04LivingStrip [' + attribute + ']')) {
    const on = !!current && button.getAttribute(attribute) === current;
    button.classList.toggle('active', on);
    button.setAttribute('aria-pressed', on ? 'true' : 'false');
  }
}

// ---- loading ----

// Reads both documents and draws the strip. A control's write awaits this reload, and the next
// control posts from the state drawn after the write (the season post carries the weather shown).
function readV04Living() {
  if (!$('homeV04LivingStrip')) return Promise.resolve();
  return v04lLoads.run(async (isNewest) => {
    const read = (route) => jget(route).catch(() => null);
    const [street, play] = await Promise.all([read(V04L_NEIGHBORHOOD_ROUTE), read(V04L_PLAY_ROUTE)]);
    if (!isNewest()) return;
    const neighborhood = supportedView(street, 'neighborhood') ? street.neighborhood : null;
    const elastic = supportedView(play, 'elastic_play') ? play.elastic_play : null;
    callPage('setV08JourneyState', neighborhood && isRecord(neighborhood.journey) ? neighborhood.journey : null);
    callPage('renderV08TransitStrip');
    drawGuarded('v0.4 strip (yard)', () => renderV04Yard(neighborhood));
    drawGuarded('v0.4 strip (public)', () => renderV04Public(neighborhood));
    drawGuarded('v0.4 strip (play)', () => renderV04Play(elastic));
  });
}

// Reloads the strip from both documents. A forced load reads afresh; an unforced one joins a
// load that is running, and does nothing while the home page's category filter hides the strip.
function loadV07V04Living(force) {
  const strip = $('homeV04LivingStrip');
  if (!strip) return undefined;
  if (force) return readV04Living();
  if (herCategoryHides(strip)) return undefined;
  return runDedupLoader('v07-v04-living', readV04Living);
}

// ---- the drawers ----

// Opens a drawer (closing the other two) and loads the strip, or closes it when it is open.
function toggleV04LivingDrawer(id, event) {
  if (toggleOneFoldBox(id, Object.values(V04L_DRAWERS), event)) loadV07V04Living(false);
}

function bindV04Living() {
  document.addEventListener('click', onV04LivingClick);
  const cafe = $('v04CafeResidentNoteInp');
  if (cafe) {
    cafe.addEventListener('keydown', (e) => {
      if (e.key !== 'Enter' || e.isComposing) return;
      e.preventDefault();
      pressButton('btnV04InteractCafeResident');
    });
  }
  for (const [tile, drawer] of Object.entries(V04L_DRAWERS)) tilesFollowDrawer(drawer, [tile]);
}

window.loadV07V04Living = loadV07V04Living;
registerHomeDrawerLoader(Object.values(V04L_DRAWERS), loadV07V04Living);
bindV04Living();
