// The chatless review: a view with the chat rows hidden, so only the life traces show. It hides
// and deletes nothing else; it starts off on every load.

function chatlessTargets() {
  return [document.body, document.getElementById('page-talk'), document.getElementById('chat')].filter(Boolean);
}

function applyChatlessClass(active) {
  for (const element of chatlessTargets()) element.classList.toggle(CHATLESS_BODY_CLASS, active);
}

// While the chat rows are hidden, the chat itself says why it looks empty (the sheet shows the
// note only under the body class).
function ensureChatNote() {
  const chat = document.getElementById('chat');
  if (!chat || chat.querySelector(':scope > .v02-hux-chatless-note')) return;
  const note = document.createElement('div');
  note.className = 'v02-hux-chatless-note v02-hux-note';
  note.textContent = '聊天泡泡已隐去，只看生活痕迹；聊天记录都还在，随时可以恢复显示。';
  chat.prepend(note);
}

// state: a boolean sets the mode, anything else flips it. Returns the mode in force.
function toggleChatlessReviewMode(state) {
  const active = typeof state === 'boolean' ? state : !hux.chatless;
  hux.chatless = active;
  injectStyles();
  applyChatlessClass(active);
  if (active) ensureChatNote();
  redrawMountedPanel();
  emit('velkin:v02-chatless-mode-changed', { active });
  return active;
}

function isChatlessReviewMode() {
  return hux.chatless;
}
