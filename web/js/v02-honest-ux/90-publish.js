// The published object: the page's other parts only call these.

const api = {
  VERSION,
  API_ENDPOINT,
  CHATLESS_BODY_CLASS,
  getSubjectName: () => companionName(),
  getSubjectPronoun: () => v08Pronoun(),
  formatWithSubject,
  injectStyles,
  fetchState,
  getCachedState,
  postAction,
  toggleChatlessReviewMode,
  isChatlessReviewMode,
  buildProvenanceSummary,
  formatActionFailure,
  renderProvenanceStrip,
  renderChatlessTraceOverview,
  renderMarkdownConflictCard,
  renderForgetScopeSelector,
  renderRescaledCopracticeCard,
  renderCopracticesCard: renderRescaledCopracticeCard,
  renderCraftAndToolsCard,
  renderPeriodsSnapshotCard,
  renderPersonalSkillBookCard,
  renderPersonalityDriftCard,
  renderHonestUXPanel,
  mount,
  unmount,
};

// The toggle as the page sees it: a host may have wrapped the published member.
function publishedToggle() {
  return (state) => (typeof api.toggleChatlessReviewMode === 'function'
    ? api.toggleChatlessReviewMode(state) : toggleChatlessReviewMode(state));
}

window.__velkinV02HonestUX = api;
if (typeof module === 'object' && module && typeof module.exports === 'object') module.exports = api;
