// ---- the action receipts a chat turn left behind, as pills under the companion's reply ----
// A sender takes a baseline of the newest receipts before its turn (snapshotReceiptBaseline) and
// reads the receipts that are new after it (fetchTurnActionReceipts); attachReceiptsToRow puts
// them under a chat row. Every read here is optional: a failure means no receipts.

const RECEIPT_PILLS_MAX = 5;
const RECEIPT_DETAIL_MAX = 20;

// A receipt's identity: its id, else its operation key, else label and time. The baseline and
// the later read use this one identity, so a receipt without an id is never taken for new.
function receiptIdentity(item) {
  if (!item || typeof item !== 'object') return '';
  return firstCode(item.id, item.operation_key) || String(item.label == null ? '' : item.label) + ':' + String(item.epoch_ms == null ? '' : item.epoch_ms);
}

function receiptItems(reply) {
  return reply && Array.isArray(reply.items) ? reply.items.filter((item) => item && typeof item === 'object') : [];
}

async function snapshotReceiptBaseline() {
  try {
    return new Set(receiptItems(await jget('/api/v05/action-receipts?limit=30')).map(receiptIdentity));
  } catch (_) {
    return new Set();
  }
}

// The receipts that are not in the baseline (a set of identities, or a time in epoch
// milliseconds), oldest first.
async function fetchTurnActionReceipts(baseline) {
  try {
    const items = receiptItems(await jget('/api/v05/action-receipts?limit=15'));
    const fresh = typeof baseline === 'number'
      ? items.filter((item) => Number(item.epoch_ms) >= baseline)
      : items.filter((item) => !(baseline instanceof Set && baseline.has(receiptIdentity(item))));
    return fresh.reverse();
  } catch (_) {
    return [];
  }
}

// A receipt's navigation target when it is a page key this page knows (a page, and for the world
// and settings pages one of their sections), else the town map: the receipts file is the
// backend's, and navGo shows the home page for any key it does not know.
function receiptNavKey(target) {
  const key = typeof target === 'string' ? target.trim() : '';
  const [page, section, ...rest] = key.split(':');
  const sections = page === 'world' ? WORLD_SECTIONS : page === 'settings' ? SETTINGS_SECTIONS : null;
  const known = Object.hasOwn(PAGE_TITLES, page) && !rest.length
    && (section === undefined || (sections !== null && sections.includes(section)));
  return known ? key : 'world:map';
}

function receiptPill(item) {
  const label = trimmedText(item.label);
  const detail = trimmedText(item.detail);
  const pill = document.createElement('button');
  pill.type = 'button';
  pill.className = 'act-pill';
  const dot = document.createElement('span');
  dot.className = 'act-dot';
  const name = document.createElement('span');
  name.className = 'act-label';
  name.textContent = label;
  pill.append(dot, name);
  if (detail && Array.from(detail).length <= RECEIPT_DETAIL_MAX) {
    const more = document.createElement('span');
    more.className = 'act-detail';
    more.textContent = '· ' + detail;
    pill.append(more);
  }
  const arrow = document.createElement('span');
  arrow.className = 'act-arrow';
  arrow.textContent = '→';
  pill.append(arrow);
  pill.title = detail ? label + '（' + detail + '）· 点击跳转查看' : label + ' · 点击跳转查看';
  pill.addEventListener('click', () => {
    navGo(receiptNavKey(item.nav_target), 'nav');
    awaitPage('loadV05Overview', true);
  });
  return pill;
}

// The pills of up to five receipts with a label (each identity once), or null when none is left.
function buildActionReceiptPillsEl(receipts) {
  const seen = new Set();
  const items = [];
  for (const item of Array.isArray(receipts) ? receipts : []) {
    if (!item || !trimmedText(item.label)) continue;
    const id = receiptIdentity(item);
    if (seen.has(id)) continue;
    seen.add(id);
    items.push(item);
  }
  if (!items.length) return null;
  const box = document.createElement('div');
  box.className = 'act-receipts';
  box.append(...items.slice(0, RECEIPT_PILLS_MAX).map(receiptPill));
  return box;
}

// Replaces a row's pills, placed before its meta line (or at its end).
function attachReceiptsToRow(row, receipts) {
  if (!row) return;
  for (const old of row.querySelectorAll(':scope > .act-receipts')) old.remove();
  const pills = buildActionReceiptPillsEl(receipts);
  if (!pills) return;
  const meta = row.querySelector(':scope > .meta');
  if (meta) row.insertBefore(pills, meta);
  else row.append(pills);
}
