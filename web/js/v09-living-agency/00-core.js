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

const objects = (v) => listOf(v).filter(isRecord);
const upper = (v) => stringText(v).toUpperCase();

function firstCount(obj, ...keys) {
  const source = recordOf(obj);
  for (const key of keys) {
    const value = finiteOrNull(source[key]);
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

const replyUsable = (reply) => isRecord(reply) && reply.ok === true && reply.unavailable !== true;

function snapshot() {
  return {
    agency: state.agencyReply,
    world: state.worldReply,
    agencyData: replyData(state.agencyReply),
    worldData: replyData(state.worldReply),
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
  return isRecord(value) ? firstString(value, [...TEXT_KEYS]) : '';
}

// A time as "MM-DD HH:MM" on the town's clock; empty when it is not a time.
function localTime(value) {
  const ms = typeof value === 'number' ? value : Date.parse(stringText(value));
  if (!Number.isFinite(ms)) return '';
  const p = townParts(ms);
  return pad2(p.month) + '-' + pad2(p.day) + ' ' + pad2(p.hour) + ':' + pad2(p.minute);
}

// An ISO 8601 date-time on the town's clock with seconds and its numeric offset, e.g.
// 2026-05-03T10:00:00+09:00.
function localIsoTime(d) {
  const p = townParts(d.getTime());
  const sign = p.offset >= 0 ? '+' : '-';
  const abs = Math.abs(p.offset);
  return p.year + '-' + pad2(p.month) + '-' + pad2(p.day)
    + 'T' + pad2(p.hour) + ':' + pad2(p.minute) + ':' + pad2(p.second)
    + sign + pad2(Math.floor(abs / 60)) + ':' + pad2(abs % 60);
}

const timeOrZero = (value) => {
  const ms = Date.parse(stringText(value));
  return Number.isFinite(ms) ? ms : 0;
};

// Newest `updated_at` first.
const byNewest = (a, b) => timeOrZero(b.updated_at) - timeOrZero(a.updated_at);
