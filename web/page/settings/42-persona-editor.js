// ---- the persona editor of the settings page: SOUL.md read, saved and reset ----

const SOUL_SNAPSHOT_RELOAD_MS = 4000;

async function toggleSoulEditor() {
  const box = $('soulEditBox');
  if (!box) return;
  box.hidden = !box.hidden;
  if (box.hidden) return;
  try {
    const reply = await jget('/api/soul');
    const identity = isRecord(reply) && isRecord(reply.identity) ? reply.identity : null;
    if (identity && typeof identity.soul_content === 'string') {
      Ident.soulContent = identity.soul_content;
      const field = $('fSoulContent');
      if (field) field.value = identity.soul_content;
    }
  } catch (_) { /* the editor keeps what it shows */ }
}

function soulSaved(reply, toast) {
  if (isRecord(reply.identity)) callPage('applyIdentity', reply.identity);  // the room stage follows it
  showToast(toast, 'ok');
  setTimeout(() => loadSnapshot(), SOUL_SNAPSHOT_RELOAD_MS);
}

async function saveSoul() {
  const field = $('fSoulContent');
  const content = field ? field.value : '';
  if (!content.trim()) {
    showToast('SOUL.md 内容不能为空');
    return;
  }
  const button = $('btnSaveSoul');
  if (button) {
    button.disabled = true;
    button.textContent = '保存中…';
  }
  try {
    const reply = await jpost('/api/soul', { content, reset_template: false });
    if (isRecord(reply) && reply.ok === true) soulSaved(reply, 'SOUL.md 已保存并重启网关生效');
    else showToast('保存失败：' + fmtBackendReason(memberText(reply, 'reason'), '不可用'));
  } catch (err) {
    showToast('保存失败：' + errorMessage(err));
  } finally {
    if (button) {
      button.disabled = false;
      button.textContent = '保存 SOUL.md';
    }
  }
}

async function resetSoul() {
  if (!window.confirm('确定根据当前伴侣姓名与代词恢复默认 SOUL.md 模板吗？')) return;
  try {
    const reply = await jpost('/api/soul', { reset_template: true });
    if (isRecord(reply) && reply.ok === true) soulSaved(reply, '已恢复默认人格模板');
  } catch (_) { /* silent */ }
}

function bindPersonaEditor() {
  onClick('btnToggleSoulEdit', toggleSoulEditor);
  onClick('btnSaveSoul', saveSoul);
  onClick('btnResetSoul', resetSoul);
}

bindPersonaEditor();
