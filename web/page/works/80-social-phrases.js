// ---- the social section's phrase book: the shared phrases of /api/v05/phrases, which the user
// adds to, edits, deletes and takes into chat. Only a reply with `ok` true counts as done. The
// guide-and-samples section fills fPhraseTerm, fPhraseOrigin and fPhraseMeaning from its
// [data-phrase-sample] buttons. ----

// The phrases drawn last, and the id of the one being edited ('' while a new one is written).
let cachedSharedPhrases = [];
let editingPhraseId = '';

function phraseRowHTML(entry) {
  const id = firstString(entry, ['id']);
  const origin = firstString(entry, ['origin']);
  return '<div class="works-row soc-row"><div class="works-main">'
    + '<span class="works-tags"><b>' + esc('「' + firstString(entry, ['phrase']) + '」') + '</b>' + socTag(origin) + '</span>'
    + '<span class="works-body">' + esc(firstString(entry, ['meaning'])) + '</span></div>'
    + '<span class="soc-actions">'
    + socButton('带去对话', { 'phrase-act': 'talk', 'phrase-id': id })
    + socButton('编辑', { 'phrase-act': 'edit', 'phrase-id': id })
    + socButton('删除', { 'phrase-act': 'delete', 'phrase-id': id }) + '</span></div>';
}

function renderSharedPhrasesList(items) {
  cachedSharedPhrases = Array.isArray(items) ? items.filter((e) => isRecord(e) && firstString(e, ['phrase'])) : [];
  setText('phrasesCountMeta', cachedSharedPhrases.length + ' 条');
  setHTML('v05PhrasesList', cachedSharedPhrases.length ? cachedSharedPhrases.map(phraseRowHTML).join('')
    : socEmpty('还没有共同说法：记下一句只属于你们的话吧。'));
}

function resetPhraseForm() {
  editingPhraseId = '';
  clearFields(['fPhraseTerm', 'fPhraseOrigin', 'fPhraseMeaning']);
  const cancel = $('btnCancelPhraseEdit');
  if (cancel) cancel.hidden = true;
  setText('btnSavePhrase', '保存说法');
}

function startPhraseEdit(entry) {
  editingPhraseId = firstString(entry, ['id']);
  setField('fPhraseTerm', firstString(entry, ['phrase']));
  setField('fPhraseOrigin', firstString(entry, ['origin']));
  setField('fPhraseMeaning', firstString(entry, ['meaning']));
  const cancel = $('btnCancelPhraseEdit');
  if (cancel) cancel.hidden = false;
  setText('btnSavePhrase', '保存修改');
  const field = $('fPhraseTerm');
  if (field) field.focus();
}

async function saveSharedPhrase() {
  const phrase = fieldText('fPhraseTerm');
  const meaning = fieldText('fPhraseMeaning');
  if (!phrase || !meaning) {
    showToast('请填写说法词条与约定含义');
    shake($(phrase ? 'fPhraseMeaning' : 'fPhraseTerm'));
    return;
  }
  const editing = !!editingPhraseId;
  const body = { action: 'upsert', id: editingPhraseId, phrase, meaning, origin: fieldText('fPhraseOrigin') };
  await withButtonBusy($('btnSavePhrase'), async () => {
    let reply;
    try {
      reply = recordOf(await jpost('/api/v05/phrases', body));
    } catch (err) {
      showToast('保存失败：' + errorMessage(err));
      return;
    }
    if (reply.ok !== true) {
      showToast(firstString(reply, ['reason']) || '保存失败');
      return;
    }
    resetPhraseForm();
    if (Array.isArray(reply.items)) renderSharedPhrasesList(reply.items);
    showToast(editing ? '共同说法已更新' : '已记住说法「' + phrase + '」', 'ok');
  });
}

async function deleteSharedPhrase(entry) {
  const id = firstString(entry, ['id']);
  const phrase = firstString(entry, ['phrase']);
  let reply;
  try {
    reply = recordOf(await jpost('/api/v05/phrases', { action: 'delete', id, phrase }));
  } catch (_) {
    return;
  }
  if (reply.ok !== true) return;
  if (Array.isArray(reply.items)) renderSharedPhrasesList(reply.items);
  if (editingPhraseId && editingPhraseId === id) resetPhraseForm();
  showToast('已删除「' + phrase + '」', 'ok');
}

function actOnPhrase(act, id) {
  const entry = cachedSharedPhrases.find((e) => firstString(e, ['id']) === id);
  if (!entry) return;
  if (act === 'talk') jumpTalkWithDraft(firstString(entry, ['phrase']));
  else if (act === 'edit') startPhraseEdit(entry);
  else if (act === 'delete') deleteSharedPhrase(entry);
}
