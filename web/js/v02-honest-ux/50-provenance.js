// Slot 1: where the state comes from, when it was last synced and how far it is verified.

function provenanceOf(doc, data) {
  if (isRecord(data.provenance)) return data.provenance;
  return recordOf(recordOf(doc).provenance);
}

// A sync time as the person reads it: where the text is a date, the moment on the town's clock
// ("HH:MM" today, "MM-DD HH:MM" on another day), so that it never reads as a duration.
function formatSyncTime(value) {
  const text = scalarText(value);
  if (!text) return '尚未同步';
  const when = /\d{4}-\d{2}-\d{2}/.test(text) ? new Date(text) : null;
  if (when && Number.isFinite(when.getTime())) {
    return townWhen(when.getTime());
  }
  const afterT = text.indexOf('T');
  if (afterT >= 0 && /^\d{2}:\d{2}/.test(text.slice(afterT + 1))) return text.slice(afterT + 1, afterT + 9);
  if (/^\d{2}:\d{2}/.test(text)) return text.slice(0, 8);
  return '最近已记录';
}

function buildProvenanceSummary(doc) {
  const reply = recordOf(doc);
  const data = honestData(reply);
  const prov = provenanceOf(reply, data);
  const unavailable = isUnavailableDocument(doc);
  const offline = isOfflineDocument(doc);
  const domain = firstScalarText(prov.source_domain, data.source_domain) || (unavailable ? 'unavailable' : 'living_traces');
  let domainLabel = lookupLabel(SOURCE_DOMAIN_LABELS, domain) || '本地生活状态';
  if (unavailable) domainLabel = offline ? '暂未连接上游服务' : '状态读取异常';
  const syncedAt = firstScalarText(prov.last_synced_at, data.last_synced_at, reply.last_synced_at,
    data.observed_at, prov.observed_at, reply.observed_at);
  let syncLabel = formatSyncTime(syncedAt);
  if (unavailable) syncLabel = offline ? '未连接' : '未完成读取';
  const epistemic = (firstScalarText(prov.epistemic_status, data.epistemic_status, reply.epistemic_status)
    || (unavailable ? 'UNAVAILABLE' : 'VERIFIED')).toUpperCase();
  const unverifiedCount = Math.max(0, numberOf(prov.unverified_count) ?? numberOf(data.unverified_count) ?? 0);
  const hasUnknown = unavailable || prov.has_unknown === true || data.has_unknown === true
    || unverifiedCount > 0 || epistemic === 'UNKNOWN' || epistemic === 'UNVERIFIED';
  let epistemicLabel = lookupLabel(EPISTEMIC_LABELS, epistemic) || EPISTEMIC_LABELS.UNKNOWN;
  if (unavailable) epistemicLabel = offline ? '暂未连接，显示为未核实状态' : '状态读取未完成，暂无法核实';
  if (unverifiedCount > 0) epistemicLabel += '（' + unverifiedCount + ' 项待核实）';
  return {
    domain, domainLabel, syncedAt, syncLabel, epistemic, epistemicLabel,
    unverifiedCount, hasUnknown, unavailable, offline,
  };
}

function chatlessToggleHtml() {
  return buttonHtml(hux.chatless ? '恢复显示聊天记录' : '隐去聊天，只看生活痕迹',
    { 'hux-action': 'toggle-chatless' }, { ghost: true, pressed: hux.chatless });
}

function renderProvenanceStrip(container, doc) {
  const host = resolveElement(container);
  if (!host) return;
  injectStyles();
  const summary = buildProvenanceSummary(doc);
  const strip = document.createElement('div');
  strip.className = 'v02-hux-strip';
  strip.dataset.huxSlot = 'provenance';
  strip.innerHTML = pillHtml('来源：' + summary.domainLabel)
    + pillHtml('最后同步：' + summary.syncLabel, 'muted')
    + pillHtml(summary.epistemicLabel, summary.hasUnknown ? 'warn' : 'ok')
    + chatlessToggleHtml();
  strip.querySelector('[data-hux-action="toggle-chatless"]').addEventListener('click', () => {
    // Through the published object, so that a host's wrapper of the toggle runs too.
    publishedToggle()();
  });
  host.replaceChildren(strip);
}
