// Constants, the module's one state object and the small helpers every slot uses.

const VERSION = '0.2.1';
const API_ENDPOINT = '/api/v07/v02-honest-ux';
const RUNTIME_ENDPOINT = '/api/v07/v02-runtime-migration';
const STYLE_ID = 'velkin-v02-honest-ux-style';
const CHATLESS_BODY_CLASS = 'velkin-chatless-review';
const USABLE_TTL_MS = 8000;
const UNAVAILABLE_TTL_MS = 2500;

const OFFLINE_DOCUMENT = Object.freeze({ ok: false, unavailable: true, status: 'unavailable' });

const hux = {
  chatless: false,
  cached: null,          // the last document stored
  cachedAt: 0,           // when it was stored (0: stale)
  mounted: null,         // the last element a panel was drawn into
  issued: 0,             // request numbers: the last drawn ...
  applied: 0,            // ... and the oldest one still allowed to store its answer
  inFlight: null,        // the read being shared
  actionsRunning: 0,     // posts of the panels' buttons not yet answered
  heldDraws: new Map(),  // host -> the redraw that waits for them
};

// A finite number from a number or a numeric string; anything else is missing (null).
function numberOf(value) {
  if (typeof value === 'number') return Number.isFinite(value) ? value : null;
  if (typeof value === 'string' && value.trim() !== '') {
    const n = Number(value);
    return Number.isFinite(n) ? n : null;
  }
  return null;
}

function firstList(...values) {
  for (const value of values) if (Array.isArray(value)) return value;
  return [];
}


function toast(text, kind) {
  showToast(text, kind);
}

function formatWithSubject(template) {
  return String(template == null ? '' : template)
    .split('{name}').join(companionName())
    .split('{p}').join(v08Pronoun());
}

function emit(name, detail) {
  document.dispatchEvent(new CustomEvent(name, { detail }));
}

function resolveElement(target) {
  if (target instanceof Element) return target;
  if (typeof target === 'string' && target) return document.getElementById(target.replace(/^#/, ''));
  return null;
}
