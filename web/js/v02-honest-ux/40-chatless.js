// The chatless review: a view with the chat rows hidden, so only the life traces show. It hides
// and deletes nothing else; it starts off on every load.

function chatlessTargets() {
  return [document.body, document.getElementById('page-talk'), document.getElementById('chat')].filter(Boolean);
}

function applyChatlessClass(active) {
  for (const element of chatlessTargets()) element.classList.toggle(CHATLESS_BODY_CLASS, active);
}

// state: a boolean sets the mode, anything else flips it. Returns the mode in force.
function toggleChatlessReviewMode(state) {
  const active = typeof state === 'boolean' ? state : !hux.chatless;
  hux.chatless = active;
  injectStyles();
  applyChatlessClass(active);
  redrawMountedPanel();
  emit('velkin:v02-chatless-mode-changed', { active });
  return active;
}

function isChatlessReviewMode() {
  return hux.chatless;
}
