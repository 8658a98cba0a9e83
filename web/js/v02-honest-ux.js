// v02-honest-ux.js: what the desktop honestly knows of the companion's life, joined at build time
// from the files of web/js/v02-honest-ux/ into one closure.
//
// Publishes `window.__velkinV02HonestUX` (and the same object as `module.exports` where a module
// system exists). Its members:
//   VERSION, API_ENDPOINT, CHATLESS_BODY_CLASS       "0.2.1", "/api/v07/v02-honest-ux", the body class
//   fetchState (force)        the honest-UX document; cached 8 s (2.5 s while unavailable), one read in
//                             flight shared, a late answer of an older read never replaces a newer one;
//                             failures come back as documents ({ok: false, ...}), never as rejections
//   getCachedState ()         the last document read, or null
//   postAction (payload)      POSTs one action to the honest-UX route, with the CSRF header; the reply
//                             object, or a failure object {ok: false, reason_code | reason, ...}
//   formatActionFailure (reply, fallback)   the Chinese sentence for a failed reply
//   buildProvenanceSummary (doc)            where the state comes from, when synced, how verified
//   injectStyles ()           one <style id="velkin-v02-honest-ux-style"> with the v02-hux-* classes
//                             (cards, rows, pills, inputs, selects, buttons) and the chatless rules
//   toggleChatlessReviewMode (state), isChatlessReviewMode ()
//                             hides the chat rows and bubbles (only a view; nothing is deleted);
//                             sends "velkin:v02-chatless-mode-changed" {active}
//   getSubjectName (), getSubjectPronoun (), formatWithSubject (template)   "{name}" and "{p}"
//   renderProvenanceStrip, renderChatlessTraceOverview, renderMarkdownConflictCard,
//   renderForgetScopeSelector, renderRescaledCopracticeCard (= renderCopracticesCard),
//   renderCraftAndToolsCard, renderPeriodsSnapshotCard    (container, doc): one slot each
//   renderHonestUXPanel (container, doc)    the seven slots; the container becomes the mounted one
//   renderPersonalSkillBookCard, renderPersonalityDriftCard (container, runtime document, callback)
//                             the runtime-migration cards; the callback runs after each success
//   mount (element or id) -> {refresh, toggleChatlessReviewMode, isChatlessReviewMode}; unmount ()
// A successful honest action re-reads the state and sends "velkin:v02-honest-ux-updated"
// {doc, source: "hux-action"}.
//
// Uses the page's esc, showToast, companionName, v08Pronoun, and jget/jpost only
// where the browser has no fetch. Every outside text goes in through esc or textContent; ids live in
// data- attributes; listeners are bound in code.
