// Slot 3: workspace documents whose outside copy changed; the partner can mark a change as seen.
// Nothing is merged or overwritten from here.

function documentState(item) {
  return (firstScalarText(item.state, item.representation_state) || 'DIVERGED').toUpperCase();
}

function divergenceRow(item) {
  const state = documentState(item);
  // A workspace document's name is its file's: shown without the file's extension.
  const label = readableTitle(item.label_cn, item.title_cn, item.label, item.title).replace(/\.(md|markdown|txt)$/i, '')
    || '一份工作区文档';
  let button = '';
  if (state === 'DIVERGED' || state === 'MISSING') {
    const seen = item.divergence_seen === true;
    button = buttonHtml(seen ? '已标记知悉' : '已知悉外部改动', {
      'hux-mark-seen': scalarText(item.artifact_id), 'hux-state': state, 'hux-head': scalarText(item.observed_head_hash),
    }, { ghost: true, disabled: seen });
  }
  return rowHtml(label, lookupLabel(DOCUMENT_STATE_LABELS, state) || '状态待核对', button);
}

function markDivergenceSeen(button) {
  const payload = {
    action: 'mark_representation_divergence_seen',
    artifact_id: button.dataset.huxMarkSeen,
    representation_state: button.dataset.huxState,
  };
  if (button.dataset.huxHead) payload.observed_head_hash = button.dataset.huxHead;
  return runHonestAction(button, payload, { success: '已记录知悉外部改动', failure: '未能记录知悉状态' });
}

function renderMarkdownConflictCard(container, doc) {
  const host = resolveElement(container);
  if (!host) return;
  injectStyles();
  const data = honestData(doc);
  const items = firstList(data.md_conflicts, data.representations).filter(isRecord);
  const body = rowsBody(doc, items.map(divergenceRow), {
    offline: '暂未连接工作区文档核对，稍后可重试。',
    empty: '工作区文档与记录一致，没有外部改动。',
  });
  const card = drawCard(host, cardHeadHtml('文档外部改动核对', pillHtml('不自动覆盖合并', 'muted')) + body, 'divergence');
  onClick(card, '[data-hux-mark-seen]', markDivergenceSeen);
}
