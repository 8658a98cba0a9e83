// ---- what the v0.8 home panels share (living traces, encounters, emergent echoes, body care):
// their joint loader, the display text of the day service's values, the reason of a refusal,
// and the "就这件聊聊" button that carries a suggested sentence to the talk page ----

// Each panel's loader, and the drawers whose being open keeps it loading (the same order).
const V08_HOME_PANEL_LOADERS = ['loadV08LivingTraces', 'loadV08Encounters', 'loadV08EmergentEchoes', 'loadV08ComposableBody'];
const V08_HOME_PANEL_DRAWERS = [['homeLivingTracesDrawer'], ['homeV03EncountersDrawer'], ['homeEmergentEchoesDrawer'], ['homeSomaticDrawer']];
const V08_TALK_FOCUS_MS = 80;

// Starts each v0.8 panel loader the page has: every one when forced, else those whose panel shows
// (the classic home view is visible) or whose drawer is open. Resolves once all have settled.
function loadV08HomePanels(force) {
  const classic = callPage('isClassicHomeVisible') === true;
  return Promise.all(V08_HOME_PANEL_LOADERS.map((name, i) => {
    const drawerOpen = V08_HOME_PANEL_DRAWERS[i].some((id) => callPage('isFoldOpen', id) === true);
    return force || classic || drawerOpen ? awaitPage(name, !!force) : undefined;
  }));
}

// The companion's pronoun ("TA" until the identity is known).
function v08Pronoun() {
  return trimmedText(callPage('pron')) || 'TA';
}

// Display text of a value from the day service: the deep modules' v02SafeText when the page has
// it; else the trimmed text, the fallback for a blank value, a bare code or a non-text value, with
// "TA" as the companion's pronoun.
function v08SafeText(value, fallback) {
  if (pageFn('v02SafeText')) {
    const shown = callPage('v02SafeText', value, fallback);
    if (typeof shown === 'string') return shown;
  }
  const text = typeof value === 'string' || typeof value === 'number' ? trimmedText(value) : '';
  const chosen = !text || looksLikeCode(text) ? trimmedText(fallback) : text;
  const adapted = callPage('adaptPronounText', chosen);
  return typeof adapted === 'string' ? adapted : chosen;
}

// The text of a refused action's reason, through the page's reason formatter.
function v08ReasonText(reason, fallback) {
  const formatted = callPage('fmtBackendReason', reason, fallback);
  return typeof formatted === 'string' && formatted ? formatted : fallback;
}

// Markup of a small "就这件聊聊" link button for a suggested sentence; '' for an empty sentence or
// one whose quotes hold nothing ("「」"). A click puts the sentence into the talk page's input.
function v08TalkAboutButton(sentence) {
  const text = trimmedText(sentence);
  if (!text || text.includes('「」')) return '';
  return '<button class="link-btn v08-talk-btn" type="button" data-v08-talk="' + esc(text) + '">就这件聊聊</button>';
}

// Switches to the talk page with the sentence in its input, grown and focused a moment later.
// Nothing is sent: the user reads, changes and sends it.
function v08TalkAbout(sentence) {
  callPage('navGo', 'talk', 'nav');
  const input = $('msgInput');
  if (!input) return;
  input.value = sentence;
  setTimeout(() => {
    callPage('autoGrowComposer');
    input.focus();
  }, V08_TALK_FOCUS_MS);
}

document.addEventListener('click', (e) => {
  const button = e.target.closest ? e.target.closest('[data-v08-talk]') : null;
  if (!button) return;
  e.preventDefault();
  v08TalkAbout(button.getAttribute('data-v08-talk'));
});
