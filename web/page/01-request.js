// ---- request layer: the CSRF header on same-origin writes, jget, jpost, runDedupLoader ----

const unwrappedFetch = window.fetch.bind(window);

function pageCsrfToken() {
  return readMeta('velkin-csrf').trim();
}

// Same origin means: the address, resolved against the page's own address, has the page's
// origin. So "/api/x" and "" are ours, while "//other.host/x" is not.
function isPageOrigin(input) {
  const address = input instanceof Request ? input.url : String(input == null ? '' : input);
  try {
    return new URL(address, location.href).origin === location.origin;
  } catch (_) {
    return false;
  }
}

// The options to send: for a same-origin write, a copy with X-Velkin-CSRF added (unless the
// caller set the header or the page has no token); otherwise the options unchanged.
function optionsWithCsrf(input, init) {
  const fromRequest = input instanceof Request ? input : null;
  const method = String((init && init.method) || (fromRequest ? fromRequest.method : '') || 'GET').toUpperCase();
  if (method === 'GET' || method === 'HEAD' || !isPageOrigin(input)) return init;
  const token = pageCsrfToken();
  if (!token) return init;
  const headers = new Headers((init && init.headers) || (fromRequest ? fromRequest.headers : undefined));
  if (headers.has('X-Velkin-CSRF')) return init;
  headers.set('X-Velkin-CSRF', token);
  return Object.assign({}, init, { headers });
}

window.fetch = function velkinFetch(input, init) {
  let options = init;
  try {
    options = optionsWithCsrf(input, init);
  } catch (_) {
    options = init;
  }
  return unwrappedFetch(input, options);
};

// address -> the promise of the read in flight for that exact address text
const jgetInFlight = new Map();

// Reads JSON. One request per address while it is in flight. timeoutMs defaults to 45,000;
// 0 means no limit.
function jget(address, timeoutMs) {
  const key = String(address);
  const pending = jgetInFlight.get(key);
  if (pending) return pending;
  const limit = Number.isFinite(timeoutMs) && timeoutMs >= 0 ? timeoutMs : 45000;
  const abort = limit > 0 ? new AbortController() : null;
  let timedOut = false;
  const timer = abort ? setTimeout(() => { timedOut = true; abort.abort(); }, limit) : 0;
  const read = (async () => {
    try {
      const res = await fetch(key, { headers: { Accept: 'application/json' }, signal: abort ? abort.signal : undefined });
      if (!res.ok) throw new Error('HTTP ' + res.status);
      return await res.json();
    } catch (err) {
      if (timedOut) throw new Error('请求超时（' + Math.round(limit / 1000) + 's）');
      throw err;
    }
  })();
  const shared = read.finally(() => {
    clearTimeout(timer);
    if (jgetInFlight.get(key) === shared) jgetInFlight.delete(key);
  });
  jgetInFlight.set(key, shared);
  return shared;
}

function firstCode(...values) {
  for (const value of values) {
    if (value == null) continue;
    const text = String(value).trim();
    if (text) return text;
  }
  return '';
}

// The error a failed write throws: "HTTP <status>[: <code>]" with http_status, payload, reason_code.
async function writeFailure(res) {
  let payload = null;
  try {
    const parsed = await res.json();
    if (parsed && typeof parsed === 'object' && !Array.isArray(parsed)) payload = parsed;
  } catch (_) { /* not JSON */ }
  const code = payload ? firstCode(payload.reason_code, payload.reason, payload.error_code, payload.error) : '';
  const err = new Error('HTTP ' + res.status + (code ? ': ' + code : ''));
  err.http_status = res.status;
  err.payload = payload;
  err.reason_code = code || (res.status === 403 ? 'HTTP_403' : res.status === 409 ? 'HTTP_409' : '');
  return err;
}

// Counts the writes that succeeded, so a form field edited since the last one can be told apart
// from one the page filled (see fillUnfocused).
let acceptedWrites = 0;

// Posts a JSON body ({} when none) and reads the JSON reply. Reads started before the write are
// not handed out after it.
async function jpost(address, body) {
  jgetInFlight.clear();
  try {
    const res = await fetch(address, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Accept: 'application/json' },
      body: JSON.stringify(body == null ? {} : body),
    });
    if (!res.ok) throw await writeFailure(res);
    const reply = await res.json();
    acceptedWrites += 1;
    return reply;
  } finally {
    jgetInFlight.clear();
  }
}

const dedupLoaders = new Map();

// One running promise per key, shared by every caller until it settles.
function runDedupLoader(key, loader) {
  const running = dedupLoaders.get(key);
  if (running) return running;
  const run = Promise.resolve().then(loader).finally(() => {
    if (dedupLoaders.get(key) === run) dedupLoaders.delete(key);
  });
  dedupLoaders.set(key, run);
  return run;
}
