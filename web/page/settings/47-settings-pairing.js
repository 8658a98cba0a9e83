// ---- the settings page's remote-access box: the local address and the live pairing links, a
// one-time link minted on request, and the command that serves the desktop on the tailnet ----

// The command that publishes the desktop's loopback address over Tailscale HTTPS.
function tailscaleServeCommand(baseUrl) {
  let port = '';
  try {
    port = new URL(baseUrl).port;
  } catch (_) { /* no address yet */ }
  return port ? 'tailscale serve --bg http://127.0.0.1:' + port : '';
}

async function loadPairAccess() {
  const reply = await readRecord('/api/v07/pair-access');
  if (!replyOk(reply)) return;
  const base = memberText(reply, 'local_base_url');
  setText('pairBaseUrl', base || '—');
  setText('pairServeCmd', tailscaleServeCommand(base) || '—');
  const count = Number.isFinite(reply.active_token_count) ? reply.active_token_count : 0;
  setTag('pairTokenCount', count > 0 ? '有效链接 ' + count + ' 个' : '暂无有效链接', count > 0 ? 'ok' : '');
}

async function mintPairLink() {
  const button = $('btnMintPair');
  if (button) button.disabled = true;
  try {
    const reply = await jpost('/api/v07/pair-access', { enable_tailscale: true });
    const link = memberText(reply, 'local_pair_url');
    if (replyOk(reply) && link) {
      setText('pairLink', link);
      const copy = $('btnCopyPairLink');
      if (copy) copy.hidden = false;
      setText('pairHint', '链接 15 分钟内有效，仅能使用一次。');
      showToast('已生成一次性配对链接', 'ok');
    } else {
      setText('pairHint', '生成失败：' + fmtBackendReason(memberText(reply, 'reason'), '请稍后重试'));
    }
  } catch (err) {
    setText('pairHint', '生成失败：' + errorMessage(err));
  } finally {
    if (button) button.disabled = false;
    awaitPage('loadPairAccess');
  }
}

async function copyText(text) {
  if (!text || text === '—') return;
  try {
    await navigator.clipboard.writeText(text);
    showToast('已复制到剪贴板', 'ok');
  } catch (_) {
    showToast('复制失败，请手动选择文本复制');
  }
}

function onPairingClick(e) {
  const target = e.target.closest ? e.target : e.target.parentElement;
  const button = target && target.closest('#btnMintPair, #btnCopyPairLink, #btnCopyServeCmd');
  if (!button) return;
  if (button.id === 'btnMintPair') mintPairLink();
  else if (button.id === 'btnCopyPairLink') copyText(trimmedText($('pairLink') && $('pairLink').textContent));
  else copyText(trimmedText($('pairServeCmd') && $('pairServeCmd').textContent));
}

document.addEventListener('click', onPairingClick);

window.loadPairAccess = loadPairAccess;
