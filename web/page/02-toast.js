// ---- the toast pill ----

let toastTimer = 0;

// kind: "ok" (check mark), "whisper" (wide, centred, dot) or anything else (plain).
function showToast(message, kind, duration) {
  const pill = $('toastPill');
  if (!pill) return;
  let text = String(message == null ? '' : message).trim();
  if (looksLikeCode(text) && pageFn('fmtBackendReason')) {
    text = String(callPage('fmtBackendReason', text, '请检查输入内容或当前状态后再试') || text);
  }
  const mark = kind === 'ok' ? '✓' : kind === 'whisper' ? '•' : '';
  const children = [];
  if (mark) {
    const span = document.createElement('span');
    span.className = 'toast-mark';
    span.textContent = mark;
    children.push(span);
  }
  children.push(document.createTextNode(text));
  pill.replaceChildren(...children);
  pill.className = 'toast-pill on' + (kind === 'ok' || kind === 'whisper' ? ' ' + kind : '');
  clearTimeout(toastTimer);
  const ms = Number.isFinite(duration) && duration > 0 ? duration : 2200;
  toastTimer = setTimeout(() => pill.classList.remove('on'), ms);
}
