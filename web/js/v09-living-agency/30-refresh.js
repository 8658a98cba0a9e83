// Reading both routes: a refresh joins the one in flight and answers from the cache for 15 s
// unless forced; a visible one shows the loading state first. Every change ends in a whole
// re-render and the update event, whose detail is the snapshot.

function announce() {
  renderStrip();
  document.dispatchEvent(new CustomEvent(UPDATED_EVENT, { detail: snapshot() }));
}

function refresh(options) {
  const { force = false, silent = false } = recordOf(options);
  if (!force) {
    if (state.inFlight) return state.inFlight;
    if (state.fetchedAt && Date.now() - state.fetchedAt < CACHE_MS) return Promise.resolve(snapshot());
  }
  const mine = ++state.refreshSeq;
  if (!silent) {
    state.loading = true;
    renderStrip();
  }
  const run = (async () => {
    const [agency, world] = await Promise.all([getReply(AGENCY_ROUTE), getReply(WORLD_ROUTE)]);
    if (mine === state.refreshSeq) {
      state.agencyReply = agency;
      state.worldReply = world;
      state.fetchedAt = Date.now();
      state.loading = false;
      announce();
    }
    return snapshot();
  })();
  state.inFlight = run;
  run.finally(() => {
    if (state.inFlight === run) state.inFlight = null;
  });
  return run;
}

// After a successful write: its reply becomes the route's cached document when it carries `ok`
// and a `data` object; otherwise the route is read again, silently.
function applyWriteReply(route, reply) {
  if (reply.ok === true && isRecord(reply.data)) {
    if (route === AGENCY_ROUTE) state.agencyReply = reply;
    else state.worldReply = reply;
    announce();
    return;
  }
  renderStrip();
  refresh({ force: true, silent: true });
}
