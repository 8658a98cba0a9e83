// ---- the social section of the world page: four panes (contact, shares, practice, phrases)
// drawn from the one reply of the social hub, /api/v05/social. Every action reloads the whole
// hub rather than patching its pane. The hub's documents are the day service's as they came:
// each is read through its `data` when it has one, and a member of the wrong type counts as
// missing. Every text of theirs reaches the page through esc or textContent. ----

const SOC_PANES = { contact: 'socPaneContact', shares: 'socPaneShares', practice: 'socPanePractice', phrases: 'socPanePhrases' };
const SOC_PANE_SLIDE_PX = 12;
const SOC_PANE_SLIDE_MS = 220;
const CONTACT_KINDS = ['LOCAL_MESSAGE', 'CO_PRESENCE_INVITATION', 'CO_PRESENCE_END'];
const CONTACT_EVENTS_SHOWN = 15;

const CONTACT_TEXT_PLACEHOLDER = {
  LOCAL_MESSAGE: '写一句想对TA说的话',
  CO_PRESENCE_INVITATION: '邀约的话，例如：今晚一起去堤上走走吧',
  CO_PRESENCE_END: '结束时想说的话，例如：今天就到这里，晚安',
};

// The pane shown and the contact kind chosen.
let curSocMode = 'contact';
let curContactKind = 'LOCAL_MESSAGE';

// ---- reading the hub's documents ----

// A hub document through its `data` when it has one; anything but an object counts as missing.
function socDoc(hub, key) {
  const doc = recordOf(recordOf(hub)[key]);
  return isRecord(doc.data) ? doc.data : doc;
}

// The object entries of the first of keys whose member is a list, or null when none is.
function socList(record, keys) {
  for (const key of keys) {
    if (isRecord(record) && Array.isArray(record[key])) return record[key].filter(isRecord);
  }
  return null;
}

// Letters, digits, "_", ":" and "-" only: a code of the day service rather than a phrase.
function socIsCode(text) {
  return /^[A-Za-z0-9_:-]+$/.test(text);
}

// A label from a table of upper-case codes; a value the table lacks gives codeFallback when it
// is a code, else the value as it came.
function socLabel(table, value, codeFallback) {
  const upper = value.toUpperCase();
  if (Object.prototype.hasOwnProperty.call(table, upper)) return table[upper];
  return socIsCode(value) ? codeFallback : value;
}

// A text member shown as a time of day ('' when the record has none of keys).
function socTime(record, keys) {
  const at = firstString(record, keys);
  return at ? hhmm(at) : '';
}

function socTag(text, good) {
  return text ? '<span class="ws-badge' + (good ? ' on' : '') + '">' + esc(text) + '</span>' : '';
}

// A hint in place of an empty list ("TA" there is the companion's pronoun).
function socEmpty(text) {
  return '<div class="muted soc-empty">' + esc(adaptPronounText(text)) + '</div>';
}

function socButton(label, data, kind) {
  return buttonMarkup(label, data, kind || 'ghost');
}

// A reply taken as a success: `ok` true or `status` "applied".
function socApplied(reply) {
  return worksApplied(reply);
}

// Posts an action and gives its reply when the day service took it, else null after a toast of
// failPrefix and the reason (fallback when the reply names none). A request that threw toasts
// thrownPrefix (failPrefix unless given) and the error's message; with thrownPrefix null, nothing.
async function socWrite(address, body, { failPrefix, fallback, thrownPrefix }) {
  let reply;
  try {
    reply = await jpost(address, body);
  } catch (err) {
    const prefix = thrownPrefix === undefined ? failPrefix : thrownPrefix;
    if (prefix !== null) showToast(prefix + errorMessage(err));
    return null;
  }
  if (!socApplied(reply)) {
    showToast(failPrefix + worksReason(reply, fallback));
    return null;
  }
  return reply;
}

// ---- contact ----

const CONTACT_KIND_CN = { LOCAL_MESSAGE: '日常来话', CO_PRESENCE_INVITATION: '共处邀约', CO_PRESENCE_END: '结束共处' };
const CONTACT_STATE_CN = { PENDING: '待伴侣查看', OBSERVED: '已阅知', ACCEPTED: '已应约', REPLIED: '已回话', ENDED: '已结束' };

function contactKindOf(event) {
  return firstString(event, ['event_kind', 'kind']);
}

function contactKindLabel(event) {
  const kind = contactKindOf(event);
  if (!kind) return '互动';
  return codeWord(kind, CONTACT_KIND_CN, { fallback: '来话' });
}

function contactStateLabel(event) {
  const state = firstString(event, ['state', 'status']);
  return state ? CONTACT_STATE_CN[state.toUpperCase()] || '' : '';
}

// The running shared time of the contact document, or null.
function runningCoPresence(contact) {
  for (const key of ['co_presence', 'session', 'active_session']) {
    const session = contact[key];
    if (!isRecord(session)) continue;
    const running = session.active === true || session.status === 'active' || session.state === 'ACTIVE';
    return running ? session : null;
  }
  return null;
}

// The contact events: the first list among the events document's and the contact document's.
function contactEventsOf(hub) {
  return socList(socDoc(hub, 'contact_events'), ['events', 'items'])
    || socList(socDoc(hub, 'contact'), ['events', 'items', 'recent']) || [];
}

function renderCoPresence(contact) {
  const session = runningCoPresence(contact);
  const badge = $('socCoBadge');
  if (badge) {
    badge.textContent = session ? '共处进行中' : '本地在场';
    badge.classList.toggle('on', !!session);
  }
  const name = getIdentityName();
  setHTML('v05CoPresenceBar', session
    ? '<b>' + esc(firstString(session, ['scope', 'topic']) || '安静相伴') + '</b>'
      + '<div class="head-note">' + esc(name + '正和你共度这段时间 · 想结束时，选「结束共处」投递一句话') + '</div>'
    : '<div class="head-note">此刻没有进行中的共同时间 · 选「共处邀约」写下想一起做的事，就能发起一段共处</div>');
}

function contactEventRowHTML(event) {
  const scope = firstString(event, ['scope']);
  const text = firstString(event, ['text', 'summary', 'reason', 'preview']) || contactStateLabel(event);
  const at = socTime(event, ['created_at', 'occurred_at', 'received_at']);
  return '<div class="works-row soc-row"><div class="works-main">'
    + '<span class="works-tags">' + socTag(contactKindLabel(event)) + (scope ? '<b>' + esc(scope) + '</b>' : '') + '</span>'
    + (text ? '<span class="works-body">' + esc(text) + '</span>' : '') + '</div>'
    + (at ? '<span class="head-note">' + esc(at) + '</span>' : '') + '</div>';
}

function renderContactEvents(events) {
  setHTML('v05ContactEventsList', events.length
    ? events.slice(0, CONTACT_EVENTS_SHOWN).map(contactEventRowHTML).join('')
    : socEmpty('还没有来往记录：写一句话或发一个邀约吧。'));
}

function setContactKind(kind) {
  curContactKind = CONTACT_KINDS.includes(kind) ? kind : 'LOCAL_MESSAGE';
  lightPill($('contactKindTabs'), 'data-ckind', curContactKind, true);
  const scope = $('contactScopeWrap');
  if (scope) scope.hidden = curContactKind !== 'CO_PRESENCE_INVITATION';
  const text = $('fContactText');
  if (text) text.placeholder = adaptPronounText(CONTACT_TEXT_PLACEHOLDER[curContactKind]);
}

async function sendContact() {
  const textField = $('fContactText');
  const scopeField = $('fContactScope');
  const text = textField ? textField.value.trim() : '';
  const scope = scopeField ? scopeField.value.trim() : '';
  if (!text) {
    showToast('请先输入来话或邀约说明');
    shake(textField);
    return;
  }
  if (curContactKind === 'CO_PRESENCE_INVITATION' && !scope) {
    showToast('请填写共同时间约定主题');
    shake(scopeField);
    return;
  }
  await withButtonBusy($('btnSendContact'), async () => {
    const sent = await socWrite('/api/v05/contact', { kind: curContactKind, text, scope },
      { failPrefix: '投递未生效：', fallback: '状态不匹配', thrownPrefix: '投递失败：' });
    if (!sent) return;
    showToast('已投递给' + getIdentityName(), 'ok');
    if (textField) textField.value = '';
    if (scopeField) scopeField.value = '';
    await loadSocialOverview();
  });
}

// ---- the hub ----

function drawSocialHub(hub) {
  if (Array.isArray(hub.shared_phrases)) renderSharedPhrasesList(hub.shared_phrases);
  const contact = socDoc(hub, 'contact');
  const events = contactEventsOf(hub);
  renderCoPresence(contact);
  renderContactEvents(events);
  renderSharesInbox(socList(socDoc(hub, 'shares'), ['items', 'shares']) || []);
  renderShareSources(socList(socDoc(hub, 'share_sources'), ['sources', 'items']) || []);
  renderMaterials(socList(socDoc(hub, 'materials'), ['materials', 'items']) || []);
  renderResearchList(socList(socDoc(hub, 'research'), ['projects', 'research', 'items']) || []);
  renderPracticeList(socList(socDoc(hub, 'shared_practice'), ['practices', 'works', 'items']) || [], events);
}

// Reads the hub and draws the four panes; a failed read leaves them as they were. Does nothing
// while the section is not on the page.
async function loadSocialOverview() {
  if (!$('v05CoPresenceBar')) return;
  let hub;
  try {
    hub = await jget('/api/v05/social');
  } catch (_) {
    return;
  }
  if (isRecord(hub)) drawSocialHub(hub);
}

// ---- panes ----

// Marks the pill, moves the slider, shows the pane (sliding in from the side of its pill when
// it changed) and reloads the hub.
function setSocMode(mode) {
  const next = Object.prototype.hasOwnProperty.call(SOC_PANES, mode) ? mode : 'contact';
  const previous = curSocMode;
  curSocMode = next;
  switchModePane($('socialModeTabs'), 'data-smode', SOC_PANES, previous, next, SOC_PANE_SLIDE_PX, SOC_PANE_SLIDE_MS);
  loadSocialOverview();
}

// The first button or control of the section that the target lies in, with its action.
const SOC_CLICKS = [
  ['#socialModeTabs [data-smode]', (el) => setSocMode(el.getAttribute('data-smode'))],
  ['#contactKindTabs [data-ckind]', (el) => setContactKind(el.getAttribute('data-ckind'))],
  ['#btnSendContact', () => sendContact()],
  ['[data-share-act]', (el) => actOnShare(el)],
  ['[data-share-draft-open]', (el) => openShareDraftBox(el)],
  ['[data-share-draft-send]', (el) => sendShareDraft(el)],
  ['[data-share-draft-cancel]', (el) => closeShareDraftBox(el)],
  ['#btnToggleMatImport', (el, e) => toggleFold(el, 'matImportDrawer', null, null, e)],
  ['#btnImportMaterial', () => importMaterial()],
  ['#btnToggleNewPractice', (el, e) => toggleFold(el, 'newPracticeDrawer', null, null, e)],
  ['#btnOpenPractice', () => openPractice()],
  ['[data-open-practice]', (el) => openPracticeInspector(el.getAttribute('data-open-practice'))],
  ['[data-practice-act]', (el) => actOnPractice(el.getAttribute('data-practice-act'))],
  ['#btnToggleNewResearch', (el, e) => toggleFold(el, 'newResearchDrawer', null, null, e)],
  ['#btnCreateResearch', () => createResearch()],
  ['[data-open-research]', (el) => openResearchInspector(el.getAttribute('data-open-research'))],
  ['[data-research-act]', (el) => actOnResearch(el.getAttribute('data-research-act'))],
  ['[data-close-inspector]', (el) => closeSocInspector(el.getAttribute('data-close-inspector'))],
  ['#btnSavePhrase', () => saveSharedPhrase()],
  ['#btnCancelPhraseEdit', () => resetPhraseForm()],
  ['[data-phrase-act]', (el) => actOnPhrase(el.getAttribute('data-phrase-act'), el.getAttribute('data-phrase-id'))],
];

function onSocialClick(e) {
  const target = e.target.closest ? e.target : e.target.parentElement;
  if (!target || !target.closest('#wsec-social')) return;
  for (const [selector, act] of SOC_CLICKS) {
    const el = target.closest(selector);
    if (el) {
      act(el, e);
      return;
    }
  }
}

// Opens an inspector box on a loading line and reads its record: the reply, or null once the box
// says why the read failed (a thrown request or a reply with `ok` false).
async function readIntoInspector(boxId, address) {
  const box = $(boxId);
  if (!box) return null;
  box.hidden = false;
  setHTML(box, '<div class="muted">正在读取…</div>');
  let reply;
  try {
    reply = await jget(address);
  } catch (err) {
    setHTML(box, '<div class="muted">' + esc('读取失败：' + errorMessage(err)) + '</div>');
    return null;
  }
  if (!isRecord(reply) || reply.ok === false) {
    setHTML(box, '<div class="muted">' + esc('读取失败：' + worksReason(reply, '不可用')) + '</div>');
    return null;
  }
  return reply;
}

function closeSocInspector(id) {
  const box = $(id);
  if (box && (id === 'v05PracticeInspector' || id === 'v05ResearchInspector')) box.hidden = true;
}

document.addEventListener('click', onSocialClick);
document.addEventListener('change', (e) => {
  if (e.target && e.target.closest && e.target.closest('#resSourceChecklist')) noteResearchChecklistChoice();
});

window.loadSocialOverview = loadSocialOverview;
