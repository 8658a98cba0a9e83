// The living-agency strip's shared ground: its routes and limits, the one page state (replies,
// typed text, the open form, the running write), readers of the loosely typed documents, the
// companion's name, the text of a value and local times. Every file of this folder runs inside
// one closure (scripts/assemble-joined); only `VelkinV09LivingAgency` is put on the page.

const AGENCY_ROUTE = '/api/v09/living-agency';
const WORLD_ROUTE = '/api/v09/world-commitments';
const CACHE_MS = 15000;
const QUIET_REFRESH_MS = 95000;
const STRIP_ID = 'homeV09LivingAgencyStrip';
const UPDATED_EVENT = 'velkin:v09-living-agency-updated';
const CARD_IDS = { choices: 'v09AgencyChoicesCard', shelf: 'v09AgencyShelfCard', objects: 'v09AgencyObjectsCard' };

// Defaults of the form fields that are choices rather than typed text.
const FIELD_DEFAULTS = {
  'store': 'cafe',
  'appt.venue': 'bookstore',
  'appt.preset': 'plus_2h',
  'appt.weather': true,
  'reserve.venue': 'bookstore',
};

const state = {
  agencyReply: null,
  worldReply: null,
  fetchedAt: 0,          // when the last pair of reads settled; 0 before the first
  inFlight: null,        // the refresh running, joined by unforced callers
  refreshSeq: 0,         // a later refresh's replies win over an earlier one's
  loading: false,        // a visible refresh runs
  busy: '',              // the key of the one write that runs
  feedback: null,        // the shelf's last restock feedback: { tone, text, settings }
  collapsed: false,
  openForm: '',          // '', 'new_choice', 'new_topic', 'new_appointment' or 'custom_reserve'
  picked: Object.create(null),   // choice id -> the option id the user picked
  typed: Object.create(null),    // field key -> what the user typed or chose; survives re-renders
  shownItems: [],        // the shelf items drawn last, for their reserve buttons
  opCounter: 0,
  quietTimer: 0,
  started: false,
};

const isObject = (v) => !!v && typeof v === 'object' && !Array.isArray(v);
const asObject = (v) => (isObject(v) ? v : {});
const asList = (v) => (Array.isArray(v) ? v : []);
const objects = (v) => asList(v).filter(isObject);
const str = (v) => (typeof v === 'string' ? v.trim() : '');
const upper = (v) => str(v).toUpperCase();
const count = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : null);

function firstStr(obj, ...keys) {
  const source = asObject(obj);
  for (const key of keys) {
    const value = str(source[key]);
    if (value) return value;
  }
  return '';
}

function firstCount(obj, ...keys) {
  const source = asObject(obj);
  for (const key of keys) {
    const value = count(source[key]);
    if (value != null) return value;
  }
  return null;
}

function typedValue(key) {
  if (key in state.typed) return state.typed[key];
  return key in FIELD_DEFAULTS ? FIELD_DEFAULTS[key] : '';
}

function typedText(key) {
  const value = typedValue(key);
  return typeof value === 'string' ? value.trim() : '';
}

function clearTyped(...keys) {
  for (const key of keys) delete state.typed[key];
}

// A reply's document: its `data` object, else the reply itself.
function docOf(reply) {
  const value = asObject(reply);
  return isObject(value.data) ? value.data : value;
}

const replyUsable = (reply) => isObject(reply) && reply.ok === true && reply.unavailable !== true;

function snapshot() {
  return {
    agency: state.agencyReply,
    world: state.worldReply,
    agencyData: docOf(state.agencyReply),
    worldData: docOf(state.worldReply),
    agencyOk: replyUsable(state.agencyReply),
    worldOk: replyUsable(state.worldReply),
    fetchedAt: state.fetchedAt,
    hasData: state.fetchedAt > 0,
  };
}

const TEXT_KEYS = ['text_cn', 'label_cn', 'title_cn', 'name_cn', 'summary_cn', 'note_cn', 'item_label_cn',
  'custom_label_cn', 'base_name_cn', 'description_cn', 'text', 'label', 'title', 'name'];

// The text of a value: a string as it is, a number or boolean as text, an object its first
// non-blank text member; anything else is empty.
function textOf(value) {
  if (typeof value === 'string') return value;
  if (typeof value === 'number' || typeof value === 'boolean') return String(value);
  return isObject(value) ? firstStr(value, ...TEXT_KEYS) : '';
}

// The page's words kit (web/page/05-words.js); null when the script runs without the page.
function wordsKit() {
  return window.velkinWords || null;
}

// The town's calendar at an instant: { year, month, day, hour, minute, second, offset }; the
// machine's own when the page's kit is absent.
function townCalendar(ms) {
  const kit = wordsKit();
  if (kit) return kit.townParts(ms);
  const d = new Date(ms);
  return {
    year: d.getFullYear(), month: d.getMonth() + 1, day: d.getDate(), hour: d.getHours(), minute: d.getMinutes(),
    second: d.getSeconds(), offset: -d.getTimezoneOffset(),
  };
}

// A time as "MM-DD HH:MM" on the town's clock; empty when it is not a time.
function localTime(value) {
  const ms = typeof value === 'number' ? value : Date.parse(str(value));
  if (!Number.isFinite(ms)) return '';
  const p = townCalendar(ms);
  return pad2(p.month) + '-' + pad2(p.day) + ' ' + pad2(p.hour) + ':' + pad2(p.minute);
}

// An ISO 8601 date-time on the town's clock with seconds and its numeric offset, e.g.
// 2026-05-03T10:00:00+09:00.
function localIsoTime(d) {
  const p = townCalendar(d.getTime());
  const sign = p.offset >= 0 ? '+' : '-';
  const abs = Math.abs(p.offset);
  return p.year + '-' + pad2(p.month) + '-' + pad2(p.day)
    + 'T' + pad2(p.hour) + ':' + pad2(p.minute) + ':' + pad2(p.second)
    + sign + pad2(Math.floor(abs / 60)) + ':' + pad2(abs % 60);
}

const timeOrZero = (value) => {
  const ms = Date.parse(str(value));
  return Number.isFinite(ms) ? ms : 0;
};

// Newest `updated_at` first.
const byNewest = (a, b) => timeOrZero(b.updated_at) - timeOrZero(a.updated_at);

const byId = (id) => document.getElementById(id);

function homePageShown() {
  const her = byId('page-her');
  return !!(her && her.classList.contains('on'));
}
