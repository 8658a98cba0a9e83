// The path of every action: the button waits while the post runs, a failure is told in words,
// a success is told with the "ok" toast.

async function sendAction(button, post, payload, texts) {
  if (button) button.disabled = true;
  hux.actionsRunning += 1;
  let reply;
  try {
    reply = await post(payload);
  } finally {
    hux.actionsRunning -= 1;
  }
  if (!hux.actionsRunning) drawHeldPanels();
  const done = isRecord(reply) && reply.ok === true;
  if (button && !done) button.disabled = false;
  if (done) toast(texts.success, 'ok');
  else toast(formatActionFailure(reply, texts.failure));
  return done;
}

// An honest-UX action: on success the state is read again, announced and the panel redrawn.
async function runHonestAction(button, payload, texts) {
  const card = button ? button.closest('.v02-hux-card') : null;
  if (!(await sendAction(button, postAction, payload, texts))) return false;
  const doc = await fetchState(true);
  emit('velkin:v02-honest-ux-updated', { doc, source: 'hux-action' });
  const host = panelHostOf(card);
  if (host) renderHonestUXPanel(host, doc);
  return true;
}

// A runtime-migration action: on success the caller's callback re-reads its document.
async function runRuntimeAction(button, payload, texts, callback) {
  if (!(await sendAction(button, postRuntimeAction, payload, texts))) return false;
  if (button) button.disabled = false;
  if (typeof callback === 'function') {
    try {
      callback();
    } catch (_) { /* the caller's redraw is its own */ }
  }
  return true;
}

// Binds a click handler to every element of a card that matches selector.
function onClick(card, selector, handler) {
  for (const element of card.querySelectorAll(selector)) {
    element.addEventListener('click', () => { handler(element); });
  }
}
