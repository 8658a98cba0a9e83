// Reading the honest-UX document (cached, one read shared, newest answer wins) and posting actions.

function honestData(doc) {
  const reply = recordOf(doc);
  if (isRecord(reply.data)) return reply.data;
  if (isRecord(reply.honest_ux)) return reply.honest_ux;
  return reply;
}

function runtimeData(doc) {
  const reply = recordOf(doc);
  if (isRecord(reply.data)) return reply.data;
  if (isRecord(reply.runtime_migration)) return reply.runtime_migration;
  return reply;
}

function statusWord(doc) {
  return typeof doc.status === 'string' ? doc.status.trim().toLowerCase() : '';
}

function isUnavailableDocument(doc) {
  if (!isRecord(doc)) return true;
  if (doc.unavailable === true || doc.ok === false || statusWord(doc) === 'unavailable') return true;
  return doc.supported === false && doc.ok !== true;
}

// Not connected at all, as opposed to an answer that could not be read.
function isOfflineDocument(doc) {
  return !isRecord(doc) || doc.unavailable === true || statusWord(doc) === 'unavailable';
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

async function readDocument() {
  let answer;
  try {
    answer = await jgetAnswer(API_ENDPOINT);
  } catch (_) {
    return networkFailureDocument();
  }
  const body = answer.reply;
  if (!body) return unreadableDocument(answer.status);
  if (!answer.ok && body.ok !== false) body.ok = false;
  return body;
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
  const forced = force === true || (isRecord(force) && force.force === true);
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

function rejectedPostReply(status) {
  const failed = Number.isFinite(status) && status > 0 && !(status >= 200 && status < 300);
  return {
    ok: false, http_status: status,
    reason_code: status === 403 ? 'HTTP_403' : status === 409 ? 'HTTP_409' : 'UPSTREAM_REJECTED',
    reason: failed ? '服务返回异常状态 ' + status : '响应格式异常',
  };
}

async function postJson(endpoint, payload) {
  invalidateCache();
  let answer;
  try {
    answer = await jpostAnswer(endpoint, isRecord(payload) ? payload : {});
  } catch (_) {
    return { ok: false, unavailable: true, reason: '暂未连接到上游状态服务' };
  }
  const reply = answer.reply;
  if (!reply) return rejectedPostReply(answer.status);
  if (!answer.ok) {
    reply.ok = false;
    reply.http_status = answer.status;
  }
  return reply;
}

function postAction(payload) {
  return postJson(API_ENDPOINT, payload);
}

function postRuntimeAction(payload) {
  return postJson(RUNTIME_ENDPOINT, payload);
}
