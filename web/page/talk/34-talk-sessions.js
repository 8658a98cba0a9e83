// ---- the talk page's sessions: the sessions drawer (switch, rename), a new conversation and
// the export of the current one as a Markdown file ----

const SESSION_TOAST_MS = 1400;

function sessionEntryTitle(session) {
  const id = String(session.id == null ? '' : session.id);
  return trimmedText(session.title) || trimmedText(session.preview) || '对话 ' + Array.from(id).slice(-6).join('');
}

function sessionEntryMeta(session) {
  const count = Number(session.messages) || 0;
  const age = session.updated_at ? rel(session.updated_at) : '';
  return count + ' 条消息' + (age ? ' · ' + age : '');
}

// Reloads the history (forced), the badge and the drawer together.
function reloadSessionViews() {
  return Promise.all([loadHistory(true), loadSessionInfo(), loadSessionsList()]);
}

async function switchTalkSession(id) {
  let reply;
  try {
    reply = await jpost('/api/session', { switch_id: id });
  } catch (err) {
    showToast('切换失败：' + errorMessage(err));
    return;
  }
  if (!isRecord(reply) || reply.ok === false) {
    showToast(memberText(reply, 'reason') || '切换失败');
    return;
  }
  curSessionId = id;
  transientDeferredRows = transientDeferredRows.filter((e) => e.sessionId === id);
  historyLoaded = false;
  reloadSessionViews();
  showToast('已切换对话上下文', 'ok', SESSION_TOAST_MS);
}

async function renameTalkSession(id, title, saveButton) {
  saveButton.disabled = true;
  let reply;
  try {
    reply = await jpost('/api/session', { rename_id: id, title });
  } catch (err) {
    saveButton.disabled = false;
    showToast('重命名失败：' + errorMessage(err));
    return;
  }
  saveButton.disabled = false;
  if (!isRecord(reply) || reply.ok === false) {
    showToast(memberText(reply, 'reason') || '重命名失败');
    return;
  }
  const box = saveButton.closest('.sess-rename');
  if (box) box.remove();
  loadSessionInfo();
  loadSessionsList();
  showToast('会话标题已更新', 'ok', SESSION_TOAST_MS);
}

// The inline rename box of an entry, opened once.
function openRenameBox(entry, session) {
  if (entry.querySelector('.sess-rename')) return;
  const box = document.createElement('div');
  box.className = 'sess-rename';
  box.addEventListener('click', (e) => e.stopPropagation());
  const field = document.createElement('input');
  field.type = 'text';
  field.placeholder = '输入备注标题（留空恢复默认）';
  field.value = String(session.title == null ? '' : session.title);
  const save = document.createElement('button');
  save.type = 'button';
  save.className = 'mbtn';
  save.textContent = '保存';
  save.addEventListener('click', () => renameTalkSession(String(session.id), field.value.trim(), save));
  const cancel = document.createElement('button');
  cancel.type = 'button';
  cancel.className = 'mbtn';
  cancel.textContent = '取消';
  cancel.addEventListener('click', () => box.remove());
  box.append(field, save, cancel);
  entry.append(box);
  field.focus();
}

function sessionEntry(session) {
  const entry = document.createElement('div');
  entry.className = 'sess-item' + (session.current === true ? ' on' : '');
  entry.dataset.sessionId = String(session.id == null ? '' : session.id);
  const head = document.createElement('div');
  head.className = 'sess-head';
  const title = document.createElement('span');
  title.className = 'sess-title';
  title.textContent = sessionEntryTitle(session);
  head.append(title);
  if (session.current === true) {
    const tag = document.createElement('span');
    tag.className = 'sess-tag';
    tag.textContent = '当前';
    head.append(tag);
  }
  const rename = document.createElement('button');
  rename.type = 'button';
  rename.className = 'mbtn sess-rename-btn';
  rename.textContent = '重命名';
  rename.addEventListener('click', (e) => {
    e.stopPropagation();
    openRenameBox(entry, session);
  });
  head.append(rename);
  const meta = document.createElement('div');
  meta.className = 'sess-meta';
  meta.textContent = sessionEntryMeta(session);
  entry.append(head, meta);
  entry.addEventListener('click', () => switchTalkSession(entry.dataset.sessionId));
  return entry;
}

function sessionsListLine(text) {
  const line = document.createElement('div');
  line.className = 'sess-empty';
  line.textContent = text;
  return line;
}

async function loadSessionsList() {
  const list = $('talkSessionsList');
  if (!list) return;
  let reply;
  try {
    reply = await jget('/api/sessions');
  } catch (_) {
    list.replaceChildren(sessionsListLine('读取会话列表失败'));
    return;
  }
  const sessions = isRecord(reply) && Array.isArray(reply.sessions) ? reply.sessions.filter(isRecord) : [];
  if (!sessions.length) {
    list.replaceChildren(sessionsListLine('暂无历史对话记录'));
    return;
  }
  const renaming = openRenameState(list);
  list.replaceChildren(...sessions.map(sessionEntry));
  if (renaming) reopenRenameBox(list, sessions, renaming);
}

// A rename box the user has open survives a reload of the list (the page refreshes it on its
// own), with what was typed and the focus.
function openRenameState(list) {
  const box = list.querySelector('.sess-rename');
  const entry = box && box.closest('.sess-item');
  const field = box && box.querySelector('input');
  if (!entry || !field) return null;
  return { id: entry.dataset.sessionId, value: field.value, focus: document.activeElement };
}

function reopenRenameBox(list, sessions, state) {
  const session = sessions.find((s) => String(s.id == null ? '' : s.id) === state.id);
  const entry = [...list.querySelectorAll('.sess-item')].find((e) => e.dataset.sessionId === state.id);
  if (!session || !entry) return;
  openRenameBox(entry, session);
  const field = entry.querySelector('.sess-rename input');
  if (!field) return;
  field.value = state.value;
  // The box takes the focus only when it had it: typing elsewhere goes on undisturbed.
  if (state.focus && state.focus.isConnected && state.focus !== document.activeElement) state.focus.focus();
}

function setTalkDrawer(id, open) {
  const drawer = $(id);
  if (drawer) drawer.hidden = !open;
}

function toggleSessionsDrawer() {
  const drawer = $('talkSessionsWrap');
  if (!drawer) return;
  const open = drawer.hidden;
  setTalkDrawer('talkSessionsWrap', open);
  if (open) {
    closeTalkSearch();
    loadSessionsList();
  }
}

async function startNewChat() {
  const ok = window.confirm('开启一段新对话？\n\n过往记忆仍会保留在常驻记忆库中，当前聊天窗口将重新开始。');
  if (!ok) return;
  try {
    const reply = await jpost('/api/session', { new: true });
    if (isRecord(reply) && reply.ok === false) return;
  } catch (_) {
    return;
  }
  transientDeferredRows = [];
  historyLoaded = false;
  const chat = $('chat');
  if (chat) chat.replaceChildren();
  const chips = $('talkPromptChips');
  if (chips) chips.hidden = false;
  addMsg('sys', '已开启新对话');
  loadSessionInfo();
  showToast('已开启新对话', 'ok');
}

// The Markdown text of an exported conversation.
function exportMarkdown(messages, name, now) {
  const lines = ['# 我与 ' + name + ' 的对话记录', '', '导出时间：' + townDayKey(now.getTime()) + ' ' + townTime(now.getTime()), '', '---', ''];
  for (const m of messages) {
    const at = timeOrNull(m.at);
    const speaker = m.role === 'user' ? '我' : name;
    lines.push('**' + speaker + '**' + (at != null ? ' (' + hhmm(m.at) + ')' : ''), '', m.text, '');
  }
  return lines.join('\n');
}

async function exportConversation() {
  const button = $('btnExport');
  if (button) {
    button.disabled = true;
    button.textContent = '导出中…';
  }
  try {
    const messages = historyMessages(await jget('/api/history'));
    if (!messages.length) {
      showToast('当前暂无可导出的对话');
      return;
    }
    const name = companionDisplayName();
    const now = new Date();
    offerDownload(exportMarkdown(messages, name, now), 'velkin-' + name + '-' + now.toISOString().slice(0, 10) + '.md');
    showToast('对话记录已导出为 Markdown', 'ok');
  } catch (_) {
    showToast('导出失败');
  } finally {
    if (button) {
      button.disabled = false;
      button.textContent = '导出记录';
    }
  }
}

function bindTalkSessions() {
  onClick('btnToggleSessions', toggleSessionsDrawer);
  onClick('btnCloseSessions', () => setTalkDrawer('talkSessionsWrap', false));
  onClick('btnNewChat', startNewChat);
  onClick('btnExport', exportConversation);
}

bindTalkSessions();

window.loadSessionsList = loadSessionsList;
