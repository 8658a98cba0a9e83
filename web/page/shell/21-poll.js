// ---- the adaptive poll that keeps the visible page fresh ----
// 18 s after start; then 15 s after a changed status snapshot, 22 s after one or two unchanged
// ones, 30 s after three or more; 25 s while the page is hidden or off its live pages.

const POLL_LIVE_PAGES = ['her', 'world', 'talk'];

// The home drawers' loaders. A drawer's feature registers its loader from its own section, and
// each poll of the classic home view runs, unforced, the loader of every drawer that is open:
//   registerHomeDrawerLoader(['homeKeepsakeDrawer'], loadV07WindowKeepsakes);
// One loader may serve several drawers (fold box ids); it then runs once while any is open.
const homeDrawerLoaders = [];

function registerHomeDrawerLoader(drawerIds, load) {
  const ids = (Array.isArray(drawerIds) ? drawerIds : [drawerIds]).map(String).filter(Boolean);
  if (!ids.length || typeof load !== 'function') {
    throw new TypeError('registerHomeDrawerLoader needs fold box ids and a loader function');
  }
  homeDrawerLoaders.push({ ids, load });
}

// The body of a home strip's loader. Nothing happens when the strip's first element is not on
// the page or, without force, while the home page's category filter hides it (hidden rows do no
// work until shown) or when the last read (lastAt()) lies within throttleMs; otherwise the
// read is stamped (stamp(now) sets the loader's page variable, which the cache reset zeroes), the
// route is read and a reply answering ok true goes to show(reply). A thrown error or any other
// answer goes to failed() when given; else the tiles stay as they were.
//   loadHomeStrip(force, { firstId: 'homeDeskStrip', route: DESK_ROUTE, throttleMs: DESK_THROTTLE_MS,
//     lastAt: () => v07LastDeskAt, stamp: (ms) => { v07LastDeskAt = ms; }, show: renderDesk });
async function loadHomeStrip(force, { firstId, route, throttleMs, lastAt, stamp, show, failed }) {
  const first = $(firstId);
  if (!first) return;
  if (!force && (herCategoryHides(first) || Date.now() - lastAt() < throttleMs)) return;
  stamp(Date.now());
  let reply = null;
  try {
    reply = await jget(route);
  } catch (_) {
    reply = null;
  }
  if (isRecord(reply) && reply.ok === true) show(reply);
  else if (failed) failed();
}

let pollDelay = 18000;
let pollStable = 0;
let pollTimer = 0;
let schedulePollFn = null;
let pollRunning = false;
let pollFastAsked = false;
let lastBackgroundProactiveAt = 0;
let lastStageOverviewAt = 0;

// The status reader's signature of the last snapshot ('' before the first read).
function currentSnapSig() {
  const sig = callPage('snapshotSignature');
  return sig != null ? String(sig) : '';
}

function schedulePoll(wait) {
  clearTimeout(pollTimer);
  const ms = typeof wait === 'number' && wait >= 0 ? wait : pollDelay;
  pollTimer = setTimeout(runPoll, ms);
}

function startPollScheduler() {
  pollDelay = 18000;
  pollStable = 0;
  schedulePollFn = schedulePoll;
  schedulePoll();
}

// Asks for a poll soon (after a chat turn or an action that changed state). A poll in progress
// finishes first; the next one then comes 1.5 s after it.
function pollFast() {
  pollDelay = 6000;
  pollStable = 0;
  if (!schedulePollFn) return;
  if (pollRunning) {
    pollFastAsked = true;
    return;
  }
  schedulePoll(1500);
}

async function pollHomePage(signatureChanged) {
  if (callPage('isClassicHomeVisible') === true) {
    await awaitPage('loadV05Overview');
    awaitPage('loadHerAutonomyQuickBar');
    for (const { ids, load } of homeDrawerLoaders) {
      if (ids.some(isFoldOpen)) awaitCall(load.name || 'a home drawer loader', load, false);
    }
    return;
  }
  if (signatureChanged || Date.now() - lastStageOverviewAt >= 45000) {
    lastStageOverviewAt = Date.now();
    await awaitPage('loadV05Overview');
  }
}

async function pollLivePage() {
  lastBackgroundProactiveAt = Date.now();
  const before = currentSnapSig();
  await awaitPage('loadSnapshot');
  const changed = currentSnapSig() !== before;
  if (pageView.curPage === 'her') {
    await pollHomePage(changed);
  } else if (pageView.curPage === 'world') {
    await Promise.all([
      awaitPage('loadV05Overview'),
      pageView.curWorldSec === 'map' ? awaitPage('loadLivingControl') : null,
    ]);
  } else if (pageView.curPage === 'talk') {
    await awaitPage('loadSessionInfo');
  }
  await awaitPage('loadV07Proactive');
  pollStable = currentSnapSig() !== before ? 0 : pollStable + 1;
  pollDelay = pollStable >= 3 ? 30000 : pollStable >= 1 ? 22000 : 15000;
}

async function runPoll() {
  pollTimer = 0;
  if (document.hidden || !POLL_LIVE_PAGES.includes(pageView.curPage)) {
    if (Date.now() - lastBackgroundProactiveAt >= 30000) {
      lastBackgroundProactiveAt = Date.now();
      awaitPage('loadV07Proactive');
    }
    schedulePoll(25000);
    return;
  }
  pollRunning = true;
  try {
    await pollLivePage();
  } catch (err) {
    console.warn('velkin: poll failed:', err);
  } finally {
    pollRunning = false;
    const fast = pollFastAsked;
    pollFastAsked = false;
    schedulePoll(fast ? 1500 : undefined);
  }
}

window.registerHomeDrawerLoader = registerHomeDrawerLoader;
window.homeDrawerLoaders = homeDrawerLoaders;
window.loadHomeStrip = loadHomeStrip;
window.pollFast = pollFast;
window.runPoll = runPoll;
// Stops the poll until the page is loaded again, once no poll is running: false while one runs.
// Only a page test asks it, so that the poll's reads at their own time stay out of what it counts.
window.stopPoll = () => {
  if (pollRunning) return false;
  clearTimeout(pollTimer);
  pollTimer = 0;
  schedulePollFn = null;
  return true;
};
// Whether the poll has started, and whether its next run is waiting on a timer.
window.pollState = () => ({ started: !!schedulePollFn, scheduled: !!pollTimer });
