// Reading the honest-UX document (cached, one read shared, newest answer wins) and posting actions.

function honestData(doc) {
  const reply = asObject(doc);
  if (isObject(reply.data)) return reply.data;
  if (isObject(reply.honest_ux)) return reply.honest_ux;
  return reply;
}

function runtimeData(doc) {
  const reply = asObject(doc);
  if (isObject(reply.data)) return reply.data;
  if (isObject(reply.runtime_migration)) return reply.runtime_migration;
  return reply;
}

function statusWord(doc) {
  return typeof doc.status === 'string' ? doc.status.trim().toLowerCase() : '';
}

function isUnavailableDocument(doc) {
  if (!isObject(doc)) return true;
  if (doc.unavailable === true || doc.ok === false || statusWord(doc) === 'unavailable') return true;
  return doc.supported === false && doc.ok !== true;
}

// Not connected at all, as opposed to an answer that could not be read.
function isOfflineDocument(doc) {
  return !isObject(doc) || doc.unavailable === true || statusWord(doc) === 'unavailable';
}

function timeToLive(doc) {
  return isUnavailableDocument(doc) ? UNAVAILABLE_TTL_MS : USABLE_TTL_MS;
}

function networkFailureDocument() {
  return { ok: false, unavailable: true, status: 'unavailable', reason: '暂未连接到上游状态服务' };
}

function unreadableDocument(status) {
  const down = status >= 500;
  return {
    ok: false, unavailable: down, status: down ? 'unavailable' : 'rejected',
    reason_code: 'HTTP_' + status, reason: '状态读取未完成',
  };
}

async function jsonBodyOf(res) {
  try {
    return await res.json();
  } catch (_) {
    return undefined;
  }
}

async function readThroughFetch() {
  let res;
  try {
    res = await window.fetch(API_ENDPOINT, { headers: { Accept: 'application/json' } });
  } catch (_) {
    return networkFailureDocument();
  }
  const body = await jsonBodyOf(res);
  if (!isObject(body)) return unreadableDocument(res.status);
  if (!res.ok && body.ok !== false) body.ok = false;
  return body;
}

// The page's jget throws "HTTP <status>" for an answer that is not a success.
async function readThroughJget() {
  if (typeof window.jget !== 'function') return networkFailureDocument();
  try {
    const body = await window.jget(API_ENDPOINT, JGET_LIMIT_MS);
    return isObject(body) ? body : unreadableDocument(200);
  } catch (err) {
    const status = /^HTTP (\d{3})/.exec(String(err && err.message));
    return status ? unreadableDocument(Number(status[1])) : networkFailureDocument();
  }
}

function readDocument() {
  return typeof window.fetch === 'function' ? readThroughFetch() : readThroughJget();
}

function isFreshCache() {
  return hux.cached !== null && hux.cachedAt > 0 && Date.now() - hux.cachedAt < timeToLive(hux.cached);
}

function storeDocument(doc) {
  hux.cached = doc;
  hux.cachedAt = Date.now();
}

// force: true or {force: true}. Never rejects: failures are documents with ok false.
function fetchState(force) {
  const forced = force === true || (isObject(force) && force.force === true);
  if (!forced && isFreshCache()) return Promise.resolve(hux.cached);
  if (!forced && hux.inFlight) return hux.inFlight;
  const number = ++hux.issued;
  const read = readDocument().then((doc) => {
    if (number >= hux.applied) {
      hux.applied = number;
      storeDocument(doc);
    }
    return hux.cached || doc;
  }).finally(() => {
    if (hux.inFlight === read) hux.inFlight = null;
  });
  hux.inFlight = read;
  return read;
}

function getCachedState() {
  return hux.cached;
}

// A post changes the state: the cache goes stale, and a read sent before the post may no longer
// store what it brings back (its number is below the new floor).
function invalidateCache() {
  hux.cachedAt = 0;
  hux.inFlight = null;
  hux.applied = hux.issued + 1;
}

function csrfToken() {
  const meta = document.querySelector('meta[name="velkin-csrf"]');
  return meta ? String(meta.getAttribute('content') || '').trim() : '';
}

function rejectedPostReply(status) {
  const failed = Number.isFinite(status) && status > 0 && !(status >= 200 && status < 300);
  return {
    ok: false, http_status: status,
    reason_code: status === 403 ? 'HTTP_403' : status === 409 ? 'HTTP_409' : 'UPSTREAM_REJECTED',
    reason: failed ? '服务返回异常状态 ' + status : '响应格式异常',
  };
}

async function postThroughFetch(endpoint, body) {
  const headers = { 'Content-Type': 'application/json', Accept: 'application/json' };
  const token = csrfToken();
  if (token) headers['X-Velkin-CSRF'] = token;
  let res;
  try {
    res = await window.fetch(endpoint, { method: 'POST', headers, body: JSON.stringify(body) });
  } catch (_) {
    return { ok: false, unavailable: true, reason: '暂未连接到上游状态服务' };
  }
  const reply = await jsonBodyOf(res);
  if (!isObject(reply)) return rejectedPostReply(res.status);
  if (!res.ok) {
    reply.ok = false;
    reply.http_status = res.status;
  }
  return reply;
}

// The page's jpost throws an error carrying the reply's payload, status and code.
async function postThroughJpost(endpoint, body) {
  try {
    const reply = await window.jpost(endpoint, body);
    return isObject(reply) ? reply : rejectedPostReply(0);
  } catch (err) {
    const failure = Object.assign({}, asObject(err && err.payload), { ok: false });
    if (err && err.http_status) failure.http_status = err.http_status;
    if (err && err.reason_code && !failure.reason_code) failure.reason_code = err.reason_code;
    if (!err || !err.http_status) {
      failure.unavailable = true;
      if (!failure.reason) failure.reason = '暂未连接到上游状态服务';
    }
    return failure;
  }
}

function postJson(endpoint, payload) {
  invalidateCache();
  const body = isObject(payload) ? payload : {};
  if (typeof window.fetch === 'function') return postThroughFetch(endpoint, body);
  if (typeof window.jpost === 'function') return postThroughJpost(endpoint, body);
  return Promise.resolve({ ok: false, unavailable: true, reason: '当前环境不支持发送请求' });
}

function postAction(payload) {
  return postJson(API_ENDPOINT, payload);
}

function postRuntimeAction(payload) {
  return postJson(RUNTIME_ENDPOINT, payload);
}
