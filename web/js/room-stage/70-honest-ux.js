// The top bar's honest-UX strip, drawn by the honest-UX page module when the page has it.

const HUX_PLACEHOLDER = { ok: false, unavailable: true, status: 'unavailable' };

function honestUX() {
  const module = window.__velkinV02HonestUX;
  return module && typeof module.renderProvenanceStrip === 'function' ? module : null;
}

function drawHonestUXStrip() {
  const host = $('v02HonestUXTopbarStrip');
  const module = honestUX();
  if (!host || !module) return;
  try {
    // Drawn aside first: every poll draws the strip again, and an equal strip stays as it is.
    const fresh = document.createElement('div');
    module.renderProvenanceStrip(fresh, room.huxDoc || HUX_PLACEHOLDER);
    if (fresh.innerHTML !== host.innerHTML) host.replaceChildren(...fresh.childNodes);
  } catch (_) { /* the strip is a nicety */ }
}

function announceHonestUX(source) {
  document.dispatchEvent(new CustomEvent('velkin:v02-honest-ux-updated', { detail: { doc: room.huxDoc, source } }));
}

// Wraps the module's chatless toggle once, so that the strip follows it.
function wrapChatlessToggle(module) {
  if (window.__v05WrappedHonestUXToggle || typeof module.toggleChatlessReviewMode !== 'function') return;
  window.__v05WrappedHonestUXToggle = true;
  const original = module.toggleChatlessReviewMode.bind(module);
  module.toggleChatlessReviewMode = (...args) => {
    const result = original(...args);
    drawHonestUXStrip();
    announceHonestUX('toggle');
    return result;
  };
}

async function syncHonestUXStrip(forceFetch) {
  const host = $('v02HonestUXTopbarStrip');
  const module = honestUX();
  if (!host || !module) return;
  wrapChatlessToggle(module);
  if (!room.huxDoc) drawHonestUXStrip();
  if ((forceFetch || !room.huxDoc) && !room.huxFetching && typeof module.fetchState === 'function') {
    room.huxFetching = true;
    try {
      const doc = await module.fetchState(true);
      room.huxDoc = isRecord(doc) ? doc : HUX_PLACEHOLDER;
    } catch (_) {
      room.huxDoc = HUX_PLACEHOLDER;
    } finally {
      room.huxFetching = false;
    }
    drawHonestUXStrip();
    announceHonestUX('stage');
  }
}

window.v02SyncHonestUXStrip = (force) => syncHonestUXStrip(force === true);

function bindHonestUXEvents() {
  document.addEventListener('velkin:v02-honest-ux-updated', (event) => {
    const detail = recordOf(event.detail);
    if (detail.source === 'toggle' || detail.source === 'stage') return;
    if (isRecord(detail.doc)) room.huxDoc = detail.doc;
    drawHonestUXStrip();
  });
  if (window.__velkinHuxDocClickBound) return;
  window.__velkinHuxDocClickBound = true;
  document.addEventListener('click', (event) => {
    const target = event.target instanceof Element ? event.target.closest('[data-hux-action="toggle-chatless"]') : null;
    if (!target) return;
    drawHonestUXStrip();
    const module = honestUX();
    const phoneHost = $('v02HonestUXPhoneHost');
    if (module && phoneHost && typeof module.renderHonestUXPanel === 'function') {
      try {
        module.renderHonestUXPanel(phoneHost, room.huxDoc || HUX_PLACEHOLDER);
      } catch (_) { /* the panel is a nicety */ }
    }
  });
}
