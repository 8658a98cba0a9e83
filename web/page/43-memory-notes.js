// ---- the memory notes of the town page's memory section: the evidence list with its search,
// the suppressed items' toggle, and correction and stop-recall through the memory control ----
// The memory page's tabs extend this file; these names are declared here only.

// The last evidence page and its JSON text.
let cachedEvidence = null;
let lastEvSig = '';
let showSuppressedMem = false;

const EVIDENCE_SHOWN = 48;
const MEMORY_REFUSAL_TOAST_MS = 2500;

async function loadEvidence() {
  let page;
  try {
    page = await jget('/api/evidence?limit=120');
  } catch (_) {
    return;
  }
  const doc = isRecord(page) ? page : {};
  cachedEvidence = doc;
  const sig = JSON.stringify(doc);
  if (sig === lastEvSig) return;
  lastEvSig = sig;
  renderEvidenceView(doc);
}

function evidenceItems(page) {
  return isRecord(page) && Array.isArray(page.items) ? page.items.filter(isRecord) : [];
}

function memHint(text) {
  const line = document.createElement('div');
  line.className = 'mem-hint muted';
  line.textContent = text;
  return line;
}

function memCountText(keyword, matched, all, suppressed) {
  if (keyword) return '匹配 ' + matched + ' 条';
  if (showSuppressedMem) return '共 ' + all + ' 条' + (suppressed ? '（含已屏蔽 ' + suppressed + ' 条）' : '');
  return '共 ' + (all - suppressed) + ' 条' + (suppressed ? ' · 已屏蔽 ' + suppressed + ' 条' : '');
}

function renderEvidenceView(page) {
  const list = $('memList');
  if (!list) return;
  const toggle = $('btnToggleSuppressed');
  if (isRecord(page) && trimmedText(page.error)) {
    list.replaceChildren(memHint(String(page.error)));
    setText('evCount', '');
    if (toggle) toggle.hidden = true;
    return;
  }
  const items = evidenceItems(page);
  if (!items.length) {
    list.replaceChildren(memHint('还没有记录下的对话记忆片段，日常交流后会自动留存。'));
    setText('evCount', '共 0 条');
    if (toggle) toggle.hidden = true;
    return;
  }
  const suppressed = items.filter((it) => it.suppressed === true).length;
  if (toggle) {
    toggle.hidden = suppressed === 0;
    toggle.textContent = (showSuppressedMem ? '隐藏已屏蔽 (' : '显示已屏蔽 (') + suppressed + ')';
  }
  const field = $('fMemSearch');
  const keyword = field ? field.value.trim().toLowerCase() : '';
  const shown = (showSuppressedMem ? items : items.filter((it) => it.suppressed !== true))
    .filter((it) => !keyword || String(it.text == null ? '' : it.text).toLowerCase().includes(keyword));
  setText('evCount', memCountText(keyword, shown.length, items.length, suppressed));
  if (!shown.length) {
    list.replaceChildren(memHint(keyword ? '未找到包含「' + keyword + '」的记忆。' : '还没有记录下的对话记忆片段，可点右侧查看已屏蔽记录。'));
    return;
  }
  list.replaceChildren(...shown.slice(0, EVIDENCE_SHOWN).map(memItem));
}

function memTag(text) {
  const tag = document.createElement('span');
  tag.className = 'mem-tag';
  tag.textContent = text;
  return tag;
}

function memItem(item) {
  const el = document.createElement('div');
  el.className = 'mem-item' + (item.suppressed === true ? ' suppressed' : '');
  const text = document.createElement('div');
  text.className = 'mem-text';
  text.textContent = adaptPronounText(item.text);
  const meta = document.createElement('div');
  meta.className = 'mem-meta';
  const who = item.speaker === 'user' ? '你说过' : companionDisplayName() + '回应';
  const line = document.createElement('span');
  line.textContent = hhmm(item.at) + ' · ' + who;
  meta.append(line);
  if (item.corrected === true) meta.append(memTag('已纠正'));
  if (item.suppressed === true) meta.append(memTag('已停止召回'));
  const id = trimmedText(item.id);
  if (item.suppressed !== true && id && item.speaker === 'user') {
    meta.append(
      chatRowButton('纠正', () => toggleMemCorrection(el, id, text.textContent)),
      chatRowButton('停止召回', () => {
        if (window.confirm('确定在后续对话中不再召回这条记忆吗？')) controlMemory('delete', id);
      }),
    );
  }
  el.append(text, meta);
  return el;
}

// The inline correction editor of an item; a second click closes it.
function toggleMemCorrection(el, id, shownText) {
  const open = el.querySelector('.mem-correct');
  if (open) {
    open.remove();
    return;
  }
  const box = document.createElement('div');
  box.className = 'mem-correct';
  const field = document.createElement('input');
  field.type = 'text';
  field.placeholder = '输入纠正后的准确内容…';
  field.value = shownText;
  const save = chatRowButton('保存', () => {
    const value = field.value.trim();
    if (!value || save.disabled) return;
    save.disabled = true;
    controlMemory('correct', id, value).finally(() => { save.disabled = false; });
  });
  const cancel = chatRowButton('取消', () => box.remove());
  field.addEventListener('keydown', (e) => {
    if (e.key === 'Escape') {
      e.preventDefault();
      box.remove();
    } else if (e.key === 'Enter' && !e.isComposing) {
      e.preventDefault();
      save.click();
    }
  });
  box.append(field, save, cancel);
  el.append(box);
  field.focus();
  field.select();
}

async function controlMemory(action, eventId, text) {
  let reply;
  try {
    reply = await jpost('/api/v05/memory/control', { action, event_id: eventId, text: text == null ? '' : String(text) });
  } catch (err) {
    showToast('操作失败：' + (err && err.message ? err.message : String(err)));
    return;
  }
  if (!isRecord(reply) || reply.ok !== true) {
    showToast('操作未生效：' + (memberText(reply, 'reason') || '请稍后重试'), '', MEMORY_REFUSAL_TOAST_MS);
    return;
  }
  showToast(trimmedText(reply.reply) || (action === 'delete' ? '已停止召回该条记忆' : '记忆纠正已生效'), 'ok');
  lastEvSig = '';
  if (typeof lastTeaserSig !== 'undefined') lastTeaserSig = '';
  await loadEvidence();
  await awaitPage('loadTeaser');
  await loadSnapshot();
}

function bindMemoryNotes() {
  const toggle = $('btnToggleSuppressed');
  if (toggle) {
    toggle.addEventListener('click', () => {
      showSuppressedMem = !showSuppressedMem;
      renderEvidenceView(cachedEvidence);
    });
  }
  const field = $('fMemSearch');
  if (field) field.addEventListener('input', () => renderEvidenceView(cachedEvidence));
}

bindMemoryNotes();
