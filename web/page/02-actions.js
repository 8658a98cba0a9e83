// ---- write buttons: one write at a time, and the toast that says how it went ----
// Every write a button starts runs through withButtonBusy (postAction does so itself): the button
// is disabled until the request settles, so a double click posts once. A key guards a write
// whose button may be redrawn meanwhile (the new button is not the busy one).

const busyButtons = new WeakSet();
const busyKeys = new Set();

// Runs work with the button disabled (reading busyLabel meanwhile when given) and enables it
// again afterwards. While the same button or key is busy nothing runs: gives undefined.
async function withButtonBusy(button, work, { key = '', busyLabel = '' } = {}) {
  if ((button && busyButtons.has(button)) || (key && busyKeys.has(key))) return undefined;
  const label = button ? button.textContent : '';
  if (key) busyKeys.add(key);
  if (button) {
    busyButtons.add(button);
    button.disabled = true;
    if (busyLabel) button.textContent = busyLabel;
  }
  try {
    return await work();
  } finally {
    if (key) busyKeys.delete(key);
    if (button) {
      busyButtons.delete(button);
      button.disabled = false;
      if (busyLabel) button.textContent = label;
    }
  }
}

// The reply took the write: ok true.
function replyTaken(reply) {
  return isRecord(reply) && reply.ok === true;
}

// The words of a refusal: its reason made readable, the fallback when it says nothing.
function refusalWords(reply, fallback) {
  return fmtBackendReason(isRecord(reply) ? reply.reason : '', fallback);
}

// Posts one write with its button busy and says in a toast how it went. Gives the reply when the
// write was taken, else null. Options:
//   button, key, busyLabel  the in-flight guard (withButtonBusy): a second press posts nothing
//   ok          the toast when taken (none when empty)
//   fallback    the words of a refusal that says nothing readable
//   failPrefix  put before the words of a refusal or of a failed request
//   refusal     (reply, fallback) -> the words of a refusal; refusalWords unless given
//   failed      the toast of a request that failed outright (a 4xx answer among them): a text,
//               a function of the error, or null for none; failPrefix and the error's words
//               unless given
//   failMs      how long a refusal or failure toast stays (the toast's own time unless given)
//   taken       (reply) -> whether the day service took it; ok true unless given
//   done        (reply) run when taken (a form reset)
//   reload      run when taken and awaited before the ok toast (the section's forced read)
// A taken write releases the edited fields of the button's form (see fillUnfocused).
async function postAction(route, body, options = {}) {
  const { button = null, key = '', busyLabel = '', ok = '', fallback = '', failPrefix = '' } = options;
  const outcome = await withButtonBusy(button, async () => {
    try {
      return { reply: await jpost(route, body, { releases: formScopeOf(button) }) };
    } catch (error) {
      return { error };
    }
  }, { key, busyLabel });
  if (!outcome) return null;
  if (outcome.error) {
    const text = failureToast(outcome.error, options);
    if (text) showToast(text, '', options.failMs);
    return null;
  }
  const { reply } = outcome;
  if (!(options.taken || replyTaken)(reply)) {
    showToast(failPrefix + (options.refusal || refusalWords)(reply, fallback), '', options.failMs);
    return null;
  }
  if (options.done) options.done(reply);
  if (options.reload) await awaitCall('the read after ' + route, options.reload);
  if (ok) showToast(ok, 'ok');
  return isRecord(reply) ? reply : {};
}

function failureToast(error, { failed, failPrefix = '' }) {
  if (failed === null) return '';
  if (typeof failed === 'function') return failed(error);
  if (typeof failed === 'string') return failed;
  return failPrefix + errorMessage(error);
}
