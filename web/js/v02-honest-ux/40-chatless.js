// The chatless review: a view with the chat rows hidden, so only the life traces show. It hides
// and deletes nothing else; it starts off on every load.

function chatlessTargets() {
  return [document.body, document.getElementById('page-talk'), document.getElementById('chat')].filter(Boolean);
}

function applyChatlessClass(active) {
  for (const element of chatlessTargets()) element.classList.toggle(CHATLESS_BODY_CLASS, active);
}

// While the chat rows are hidden, each chat list says why it looks empty: a note placed just
// before the list (its own redraws leave it alone), shown by the sheet only under the body class.
const CHAT_LISTS = ['chat', 'v05TalkMsgList'];

function ensureChatNotes() {
  for (const id of CHAT_LISTS) {
    const list = document.getElementById(id);
    if (!list || document.querySelector('[data-hux-note-for="' + id + '"]')) continue;
    const note = document.createElement('div');
    note.className = 'v02-hux-chatless-note v02-hux-note';
    note.dataset.huxNoteFor = id;
    note.textContent = '聊天泡泡已隐去，只看生活痕迹；聊天记录都还在，随时可以恢复显示。';
    list.before(note);
  }
}

// state: a boolean sets the mode, anything else flips it. Returns the mode in force.
function toggleChatlessReviewMode(state) {
  const active = typeof state === 'boolean' ? state : !hux.chatless;
  hux.chatless = active;
  injectStyles();
  applyChatlessClass(active);
  if (active) ensureChatNotes();
  redrawMountedPanel();
  emit('velkin:v02-chatless-mode-changed', { active });
  return active;
}

function isChatlessReviewMode() {
  return hux.chatless;
}
