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

// Counts the same-origin writes begun and settled: a read that began before the count moved
// may carry an answer from before a write, so no later read shares it (see jget).
let writeGeneration = 0;

// The count of writes begun and settled so far: a read begun at an earlier count may answer from
// before a write.
function writesSoFar() {
  return writeGeneration;
}

function isWrite(input, init) {
  const fromRequest = input instanceof Request ? input : null;
  const method = String((init && init.method) || (fromRequest ? fromRequest.method : '') || 'GET').toUpperCase();
  return method !== 'GET' && method !== 'HEAD' && isPageOrigin(input);
}

window.fetch = function velkinFetch(input, init) {
  let options = init;
  let write = false;
  try {
    options = optionsWithCsrf(input, init);
    write = isWrite(input, init);
  } catch (_) {
    options = init;
  }
  if (!write) return unwrappedFetch(input, options);
  writeGeneration += 1;
  const settled = () => { writeGeneration += 1; };
  const sent = unwrappedFetch(input, options);
  sent.then(settled, settled);
  return sent;
};

// address -> { read, generation }: the read in flight for that exact address text, and the write
// count when it began
const jgetInFlight = new Map();

// Reads JSON. One request per address while it is in flight, shared only by callers that come
// before any write begins or ends: a read after a write never gets an answer from before it.
// timeoutMs defaults to 45,000; 0 means no limit.
function jget(address, timeoutMs) {
  const key = String(address);
  const pending = jgetInFlight.get(key);
  if (pending && pending.generation === writeGeneration) return pending.read;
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
  const entry = { generation: writeGeneration, read: null };
  entry.read = read.finally(() => {
    clearTimeout(timer);
    if (jgetInFlight.get(key) === entry) jgetInFlight.delete(key);
  });
  jgetInFlight.set(key, entry);
  return entry.read;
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

function sendJSON(address, body, headers) {
  return fetch(address, {
    method: 'POST',
    headers: Object.assign({ 'Content-Type': 'application/json', Accept: 'application/json' }, headers),
    body: JSON.stringify(body == null ? {} : body),
  });
}

// Posts a JSON body ({} when none) and reads the JSON reply; a 4xx or 5xx answer throws (see
// writeFailure). No read that began before the write is handed out after it (see jget). A write
// that goes through releases the edited fields of `releases` (an element), or every edited
// field when it is not given (see fillUnfocused).
async function jpost(address, body, { releases = null } = {}) {
  const res = await sendJSON(address, body);
  if (!res.ok) throw await writeFailure(res);
  const reply = await res.json();
  releaseEditedFields(releases);
  return reply;
}

// The answer's JSON object, null when it carries none.
async function answerObject(res) {
  try {
    const parsed = await res.json();
    return isRecord(parsed) ? parsed : null;
  } catch (_) {
    return null;
  }
}

// For the scripts that read a refusal's own document: posts like jpost but resolves with
// { status, ok, reply } whatever the status (reply: the answer's JSON object, or null); rejects
// only when no answer came. headers are sent besides the JSON ones.
async function jpostAnswer(address, body, { releases = null, headers } = {}) {
  const res = await sendJSON(address, body, headers);
  const reply = await answerObject(res);
  if (res.ok) releaseEditedFields(releases);
  return { status: res.status, ok: res.ok, reply };
}

// The read of jpostAnswer: { status, ok, reply } whatever the status; rejects only when no
// answer came.
async function jgetAnswer(address) {
  const res = await fetch(address, { headers: { Accept: 'application/json' } });
  return { status: res.status, ok: res.ok, reply: await answerObject(res) };
}

// The loads of one strip, of which the newest draws. run(load) starts load(isNewest): the load asks
// isNewest() before it draws and draws nothing once a newer load has begun. Its promise settles once
// the newest load begun so far has drawn, so a write that awaits its reload is told done only when
// the state after it is on screen, also when a poll overtook the reload.
function newestLoads() {
  let begun = 0;
  let newest = Promise.resolve();
  return {
    run(load) {
      const mine = ++begun;
      const isNewest = () => mine === begun;
      const drawn = (async () => {
        const value = await load(isNewest);
        return isNewest() ? value : newest;
      })();
      newest = drawn;
      return drawn;
    },
  };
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

// Whether a reply says ok: true.
function replyOk(reply) {
  return isRecord(reply) && reply.ok === true;
}
