// ---- the talk page's conversation column: its page state and its chat rows ----
// A chat row (makeMsg) is a plain centred line for "sys", or for "me" and "her" a row
// (mrow me|her) holding the bubble (msg md me|her) with the Markdown of its text and a meta line
// with the time and the copy and quote buttons. A row keeps its full text in data-full-text and
// the lower-case form in data-raw-text (the search reads it); code that changes a row's text
// later goes through setChatRowText. The column's history, sessions and search belong in this
// file too, beside the page state they share with the senders and the mailbox cards.

// The session the page believes current.
let curSessionId = 'default';
// The column holds the current session's history; cleared to ask for a reload.
let historyLoaded = false;
// The mailbox cards' entries (each with its sessionId).
let transientDeferredRows = [];

const CHAT_QUOTE_CHARS = 120;

function setChatRowText(row, text) {
  if (!row) return;
  const full = String(text == null ? '' : text);
  row.dataset.fullText = full;
  row.dataset.rawText = full.toLowerCase();
}

// The time label of a row's meta line ("HH:MM", or "HH:MM · 已停止" and the like).
function setChatRowTime(row, label) {
  const time = row && row.querySelector('.meta .mtime');
  if (time) time.textContent = String(label == null ? '' : label);
}

// The bubble of a row, drawn again with the Markdown of a text.
function setChatRowBubble(row, text) {
  const bubble = row && row.querySelector('.msg');
  if (bubble) bubble.innerHTML = renderMarkdownSafe(text);
}

function chatRowButton(label, onClick) {
  const button = document.createElement('button');
  button.type = 'button';
  button.className = 'mbtn';
  button.textContent = label;
  button.addEventListener('click', onClick);
  return button;
}

function copyChatRow(row, button) {
  const text = row.dataset.fullText || '';
  if (!navigator.clipboard || typeof navigator.clipboard.writeText !== 'function') return;
  navigator.clipboard.writeText(text).then(() => {
    button.textContent = '已复制';
    showToast('已复制到剪贴板', 'ok', 1200);
    setTimeout(() => { button.textContent = '复制'; }, 1200);
  }, () => { /* the clipboard refused: nothing to tell */ });
}

// Puts "> excerpt" and a blank line into the composer.
function quoteChatRow(row) {
  const full = trimmedText(row.dataset.fullText);
  if (!full) return;
  const chars = Array.from(full.replace(/\s+/g, ' '));
  const excerpt = chars.slice(0, CHAT_QUOTE_CHARS).join('') + (chars.length > CHAT_QUOTE_CHARS ? '…' : '');
  const input = $('msgInput');
  if (!input) return;
  input.value = '> ' + excerpt + '\n\n';
  callPage('autoGrowComposer');
  input.focus();
}

function makeMsg(kind, text, at) {
  const full = String(text == null ? '' : text);
  if (kind === 'sys') {
    const line = document.createElement('div');
    line.className = 'msg sys';
    line.textContent = full;
    return line;
  }
  const who = kind === 'me' ? 'me' : 'her';
  const row = document.createElement('div');
  row.className = 'mrow ' + who;
  const bubble = document.createElement('div');
  bubble.className = 'msg md ' + who + ' msg-body';
  const meta = document.createElement('div');
  meta.className = 'meta';
  const time = document.createElement('span');
  time.className = 'mtime';
  time.textContent = hhmm(at);
  const copy = chatRowButton('复制', () => copyChatRow(row, copy));
  meta.append(time, copy, chatRowButton('引用', () => quoteChatRow(row)));
  row.append(bubble, meta);
  setChatRowText(row, full);
  setChatRowBubble(row, full);
  return row;
}

function scrollChatBottom(smooth) {
  const chat = $('chat');
  if (!chat) return;
  chat.scrollTo({ top: chat.scrollHeight, behavior: smooth && !calmMotion() ? 'smooth' : 'auto' });
}

// Builds a row, marks it fresh (unless "sys"), appends it to the column and scrolls to it.
function addMsg(kind, text, at) {
  const row = makeMsg(kind, text, at);
  if (kind !== 'sys') row.classList.add('fresh');
  const chat = $('chat');
  if (chat) chat.append(row);
  scrollChatBottom(true);
  return row;
}
