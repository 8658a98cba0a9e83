// Start-up and the page global: the strip's clicks and typed text, the quiet refresh every 95 s
// and on the page's return, and the identity event.

const ACTIONS = {
  'refresh': () => refresh({ force: true }),
  'collapse': () => {
    state.collapsed = !state.collapsed;
    renderStrip();
  },
  'settings': openModelSettings,
  'toggle-form': (data) => {
    state.openForm = state.openForm === data.form ? '' : data.form;
    renderStrip();
  },
  'close-form': () => {
    state.openForm = '';
    renderStrip();
  },
  'dismiss-feedback': () => {
    state.feedback = null;
    renderStrip();
  },
  'pick': (data) => {
    state.picked[data.choice] = data.option;
    renderStrip();
  },
  'open-choice': openBlindChoice,
  'submit-choice': (data) => submitBlindChoice(data.choice),
  'discuss': (data) => discussBlindChoice(data.choice),
  'register-topic': registerTopic,
  'persuade': (data) => persuadeStance(data.stance),
  'reserve-item': (data) => reserveShownItem(Number(data.item)),
  'reserve-custom': reserveCustom,
  'appointment': proposeAppointment,
  'restock': (data) => restock(data.mode === 'llm' ? 'llm' : 'offline'),
};

function onStripClick(event) {
  const button = event.target instanceof Element ? event.target.closest('[data-la-act]') : null;
  if (!button || button.disabled) return;
  const action = ACTIONS[button.getAttribute('data-la-act')];
  if (action) action(Object.assign({}, button.dataset));
}

function onStripInput(event) {
  const field = event.target instanceof Element ? event.target.closest('[data-la-field]') : null;
  if (!field) return;
  state.typed[field.getAttribute('data-la-field')] = field.type === 'checkbox' ? field.checked : field.value;
}

function focusInStrip() {
  const host = $(STRIP_ID);
  const active = document.activeElement;
  return !!(host && active && host.contains(active) && /^(INPUT|TEXTAREA|SELECT)$/.test(active.tagName));
}

// A silent refresh while the user could see it and is not in the middle of something.
function quietRefresh() {
  if (document.visibilityState !== 'visible' || !homePageShown()) return;
  if (state.inFlight || state.busy || focusInStrip()) return;
  if (state.fetchedAt && Date.now() - state.fetchedAt < QUIET_REFRESH_MS) return;
  refresh({ silent: true });
}

// The quiet refresh's timer runs 95 s after the last read (or the last tick that let it be), so
// a read that settles just after a tick does not wait twice as long.
function armQuietRefresh() {
  clearTimeout(state.quietTimer);
  state.quietTimer = setTimeout(() => {
    armQuietRefresh();
    quietRefresh();
  }, QUIET_REFRESH_MS);
}

// The first read runs once the home page shows: at once when the page opens on it, else the first
// time the user goes there (a hidden page does no work).
function loadWhenHomeShown() {
  if (homePageShown()) {
    refresh({});
    return;
  }
  const her = $('page-her');
  if (!her) return;
  const watch = new MutationObserver(() => {
    if (!homePageShown()) return;
    watch.disconnect();
    if (!state.fetchedAt && !state.inFlight) refresh({});
  });
  watch.observe(her, { attributes: true, attributeFilter: ['class'] });
}

function start() {
  if (state.started) return;
  state.started = true;
  const host = $(STRIP_ID);
  if (host) {
    host.addEventListener('click', onStripClick);
    host.addEventListener('input', onStripInput);
    host.addEventListener('change', onStripInput);
    renderStrip();
    loadWhenHomeShown();
  }
  armQuietRefresh();
  document.addEventListener(UPDATED_EVENT, armQuietRefresh);
  document.addEventListener('visibilitychange', quietRefresh);
  document.addEventListener('velkin:v05-identity-updated', announce);
}

window.VelkinV09LivingAgency = {
  refresh: (options) => refresh(options),
  getCachedSnapshot: snapshot,
  renderPocketMemoSummary,
  scrollToStrip,
};

if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
else start();
