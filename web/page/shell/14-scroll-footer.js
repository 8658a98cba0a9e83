// ---- scroll shortcuts (viewEnds) and the context footer ----

function activeScroller() {
  return pageView.curPage === 'talk' ? $('chat') : $('main');
}

function footerShown() {
  const footer = $('appFooter');
  return !!(footer && !footer.hidden);
}

function updateViewEnds() {
  const ends = $('viewEnds');
  if (!ends) return;
  const scroller = activeScroller();
  let show = false;
  if (scroller) {
    const range = scroller.scrollHeight - scroller.clientHeight;
    show = pageView.curPage === 'talk'
      ? range > 220 && range - scroller.scrollTop > 140
      : range > 200 && scroller.scrollTop > 110;
  }
  ends.classList.toggle('on', show);
  ends.classList.toggle('lift', footerShown() && pageView.curPage !== 'talk');
}

function scrollActiveTo(end) {
  const scroller = activeScroller();
  if (!scroller) return;
  scroller.scrollTo({ top: end ? scroller.scrollHeight : 0, behavior: calmMotion() ? 'auto' : 'smooth' });
}

// The footer shows on the settings page outside the identity section, or whenever it has a note.
// Reads no layout.
function showFooterForPage() {
  const footer = $('appFooter');
  if (!footer) return false;
  const note = $('footNote');
  const hasNote = !!(note && note.textContent.trim());
  const show = (pageView.curPage === 'settings' && pageView.curSetSec !== 'identity') || hasNote;
  footer.hidden = !show;
  document.body.classList.toggle('foot-off', !show);
  return true;
}

function updateFooter() {
  if (showFooterForPage()) updateViewEnds();
}

function bindScrollShortcuts() {
  document.addEventListener('scroll', (e) => {
    const target = e.target;
    if (target && (target.id === 'main' || target.id === 'chat')) updateViewEnds();
  }, { capture: true, passive: true });
  window.addEventListener('resize', updateViewEnds);
  const top = $('veTop');
  const bottom = $('veBot');
  if (top) top.addEventListener('click', () => scrollActiveTo(false));
  if (bottom) bottom.addEventListener('click', () => scrollActiveTo(true));
  const note = $('footNote');
  if (note && typeof MutationObserver === 'function') {
    new MutationObserver(updateFooter).observe(note, { childList: true, characterData: true, subtree: true });
  }
}

bindScrollShortcuts();
// Nothing has scrolled yet, so the scroll shortcuts stay off: the start sets the footer alone and
// reads no layout before the page is first drawn.
showFooterForPage();
