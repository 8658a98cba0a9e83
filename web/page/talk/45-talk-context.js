// ---- the companion's context on the talk page: the presence strip (place, pose, availability,
// things at hand, the latest "because"), the context tray (a proactive ping, held topics,
// declined requests), the intimacy bar, the unread dot, and the 12 s refresh ----

// The last talk-presence record, and the ping the tray shows.
let _talkPresenceLatest = null;
let activeTalkProactivePing = null;
let talkContextLoading = null;

const TALK_CONTEXT_REFRESH_MS = 12000;
const HELD_TOPICS_SHOWN = 3;
const REFUSAL_PILLS_SHOWN = 2;
const INTIMACY_LIVE_STATES = ['PROPOSED', 'ACTIVE', 'PAUSED', 'PAUSED_PRESENCE_UNKNOWN', 'AFTERCARE'];
const INTIMACY_STATE_CN = {
  PROPOSED: '发出靠近提议', ACTIVE: '亲密共处中', PAUSED: '暂时放缓停驻', PAUSED_PRESENCE_UNKNOWN: '在场待确认·已暂停', AFTERCARE: '温存安抚中',
};
const INTIMACY_TIER_CN = { FADE_OUT: '拉灯留白', SUGGESTIVE: '含蓄升温', EXPLICIT: '直白描写', AFTERCARE: '温存安抚中' };

// {label, dot} of the availability: dot '' (free), 'quiet' or 'busy'.
function availabilityOf(record) {
  const label = firstText(record, ['availability_label', 'availability_cn']);
  if (label) {
    if (/[静休睡]/.test(label)) return { label, dot: 'quiet' };
    if (/专注|忙|外出/.test(label)) return { label, dot: 'busy' };
    return { label, dot: '' };
  }
  const state = firstText(record, ['availability', 'availability_state', 'door_state']).toLowerCase();
  if (/space|quiet|rest|sleep/.test(state)) return { label: '想静一静', dot: 'quiet' };
  if (/focus|busy|work|away|out/.test(state)) return { label: '专注手头事', dot: 'busy' };
  return { label: '空闲可聊', dot: '' };
}

// The presence route's own names come after the page's: place_name, posture, hand_summary and
// wearing_summary.
const HAND_KEYS = ['hands_label', 'holding_label', 'hand_item', 'hand_summary'];
const WEARING_KEYS = ['wearing_label', 'outfit_label', 'wearing_summary'];

// A posture as a label: its Chinese word when it is a pose key, else the text itself.
function postureLabel(record) {
  const posture = firstText(record, ['posture']);
  return Object.hasOwn(POSE_CN, posture) ? POSE_CN[posture] : posture;
}

function paintLocationPose(record) {
  const place = firstText(record, ['location_label', 'place_label', 'location_name', 'place_name']) || overviewPlaceName() || '书桌前';
  const pose = firstText(record, ['pose']) || overviewBodyPose() || 'seated';
  const poseLabel = firstText(record, ['pose_label', 'pose_cn']) || postureLabel(record) || POSE_CN[pose] || '坐着';
  const avail = availabilityOf(record);
  const text = firstText(record, ['presence_pill', 'location_pose_pill']) || [place, poseLabel, avail.label].join(' · ');
  setText('talkLocPoseText', adaptPronounText(text));
  const dot = $('talkAvailDot');
  if (dot) dot.className = 'avail-dot' + (avail.dot ? ' ' + avail.dot : '');
  const bar = $('talkCompanionBar');
  if (bar) bar.hidden = false;
  return place;
}

function paintThingsPill(record) {
  const parts = [];
  const hand = firstText(record, HAND_KEYS);
  if (hand) parts.push(hand.startsWith('手边') ? hand : '手边：' + hand);
  const wearing = firstText(record, WEARING_KEYS);
  if (wearing) parts.push(wearing);
  const pills = Array.isArray(record.somatic_pills) ? record.somatic_pills.map(trimmedText).filter(Boolean) : [];
  const body = pills.length ? pills.join(' · ') : firstText(record, ['somatic_label', 'comfort_label', 'illness_label']);
  if (body) parts.push(body);
  const pill = $('talkSomaticHandsPill');
  if (!pill) return;
  pill.textContent = adaptPronounText(parts.join(' · '));
  pill.hidden = parts.length === 0;
}

function paintBecausePill(record) {
  const pill = $('talkBecausePill');
  if (!pill) return;
  const tag = firstText(record, ['latest_because_tag', 'because_tag', 'latest_causal_tag']);
  if (!tag) {
    pill.hidden = true;
    return;
  }
  const shown = tag.startsWith('刚才：') ? tag : tag.startsWith('因为') ? '刚才：' + tag : '刚才：因为' + tag;
  pill.textContent = adaptPronounText(shown);
  pill.dataset.target = firstText(record, ['latest_because_target', 'because_jump_target', 'jump_target']) || 'story';
  pill.hidden = false;
}

function rhythmOf(rhythmDoc, record) {
  if (isRecord(rhythmDoc) && isRecord(rhythmDoc.rhythm)) return rhythmDoc.rhythm;
  return isRecord(record.autonomy_rhythm) ? record.autonomy_rhythm : {};
}

function pendingRepliesOf(record, rhythm) {
  if (Array.isArray(record.pending_deferred)) return record.pending_deferred;
  if (Array.isArray(record.pending_messages)) return record.pending_messages;
  const list = isRecord(rhythm.reply_rhythm) ? rhythm.reply_rhythm.pending_messages : null;
  return Array.isArray(list) ? list : [];
}

function pagePing() {
  const ping = callPage('proactiveCardPing');
  return isRecord(ping) ? ping : null;
}

function paintProactiveBanner(record) {
  const banner = $('talkProactiveBanner');
  const ping = [record.proactive_ping, record.pending_ping, activeTalkProactivePing, pagePing()].find(isRecord) || null;
  const title = ping ? trimmedText(ping.title) : '';
  const body = ping ? trimmedText(ping.body) : '';
  if (!ping || (!title && !body)) {
    if (banner) banner.hidden = true;
    activeTalkProactivePing = null;
    return false;
  }
  activeTalkProactivePing = ping;
  setText('talkProactiveBadge', companionDisplayName() + '刚刚找你');
  setText('talkProactiveTitle', adaptPronounText(title || '轻轻敲了敲门'));
  setText('talkProactiveTime', ping.at ? hhmm(ping.at) : '');
  setText('talkProactiveBody', adaptPronounText(body));
  if (banner) banner.hidden = false;
  return true;
}

function heldTopicsOf(record, rhythm) {
  let list = record.held_threads;
  if (!Array.isArray(list) && isRecord(record.topic_threads)) list = record.topic_threads.held_threads;
  if (!Array.isArray(list) && isRecord(rhythm.topic_threads)) list = rhythm.topic_threads.held_threads;
  return (Array.isArray(list) ? list : []).filter((t) => isRecord(t)
    && firstText(t, ['summary', 'topic', 'title'])
    && (trimmedText(t.status) || 'held').toLowerCase() !== 'retracted');
}

async function waveOffTopic(topic, button) {
  button.disabled = true;
  let reply = null;
  try {
    reply = await jpost('/api/v07/autonomy-rhythm', { op: 'wave_off_retracted', thread_id: firstText(topic, ['thread_id', 'id']) });
  } catch (err) {
    reply = { ok: false, reason: err && err.reason_code ? err.reason_code : '' };
  }
  if (isRecord(reply) && reply.ok === true) {
    showToast('已放下这个话头，不再挂念', 'ok');
    loadTalkCompanionContext(true);
    awaitPage('loadV07AutonomyRhythm', true);
    return;
  }
  showToast(memberText(reply, 'reason') || '操作未完成');
  button.disabled = false;
}

function paintHeldTopics(record, rhythm) {
  const box = $('talkHeldThreadsBox');
  const topics = heldTopicsOf(record, rhythm).slice(0, HELD_TOPICS_SHOWN);
  if (!box) return topics.length > 0;
  box.replaceChildren(...topics.map((topic) => {
    const summary = adaptPronounText(firstText(topic, ['summary', 'topic', 'title']));
    const row = document.createElement('div');
    row.className = 'held-topic';
    const text = document.createElement('span');
    text.textContent = '话头还留着：' + summary;
    const resume = trimmedText(topic.resume_prompt)
      || '我们接着刚才聊到的「' + Array.from(summary).slice(0, 28).join('') + '」往下说吧。';
    const wave = chatRowButton('算啦不提了', () => waveOffTopic(topic, wave));
    row.append(text, chatRowButton('接着聊', () => putIntoComposer(resume)), wave);
    return row;
  }));
  box.hidden = topics.length === 0;
  return topics.length > 0;
}

function refusalLabelsOf(record, rhythm) {
  const stance = record.refusal_stance;
  let list = record.active_refusals;
  if (!Array.isArray(list)) list = record.refusal_locks;
  if (!Array.isArray(list) && isRecord(stance)) list = stance.items;
  if (!Array.isArray(list) && isRecord(rhythm.refusal_guard)) list = rhythm.refusal_guard.active_locks;
  const labels = (Array.isArray(list) ? list : []).map((item) => (typeof item === 'string'
    ? item.trim()
    : isRecord(item) ? firstText(item, ['label', 'summary', 'scope_cn', 'topic', 'scope']) : '')).filter(Boolean);
  if (labels.length) return labels;
  const single = typeof stance === 'string' ? stance.trim()
    : trimmedText(record.active_refusal_label) || (isRecord(stance) ? trimmedText(stance.label) : '');
  return single ? [single] : [];
}

function paintRefusals(record, rhythm) {
  const box = $('talkRefusalStanceBox');
  const labels = refusalLabelsOf(record, rhythm).slice(0, REFUSAL_PILLS_SHOWN);
  if (!box) return labels.length > 0;
  box.replaceChildren(...labels.map((label) => {
    const pill = document.createElement('span');
    pill.className = 'strip-pill refusal-pill';
    pill.textContent = '不想顺手代劳：' + adaptPronounText(label);
    return pill;
  }));
  box.hidden = labels.length === 0;
  return labels.length > 0;
}

function intimacySceneOf(record) {
  if (isRecord(record.adult_intimacy)) return record.adult_intimacy;
  const doc = recordOf(callPage('latestIntimacyView'));
  const permit = isRecord(doc.scene_permit) ? doc.scene_permit.active_permit : null;
  return isRecord(permit) ? permit : null;
}

function intimacyState(scene) {
  return firstText(scene, ['active_state', 'effective_state', 'state']).toUpperCase();
}

function intimacyTier(scene, state) {
  if (state === 'AFTERCARE') return 'AFTERCARE';
  return (firstText(scene, ['tier', 'intimacy_tier']) || 'SUGGESTIVE').toUpperCase();
}

// The intimacy bar's buttons of a state and tier: [label, payload maker] pairs.
function intimacyActions(state, tier, permitId) {
  const actions = [];
  if (state === 'PROPOSED') {
    actions.push(['同意靠近', { op: 'respond_scene', permit_id: permitId, decision: 'ACCEPT', response: 'ACCEPT' }]);
    actions.push(['先婉拒', { op: 'respond_scene', permit_id: permitId, decision: 'DECLINE', response: 'DECLINE' }]);
  }
  if (state === 'PAUSED' || state === 'PAUSED_PRESENCE_UNKNOWN') actions.push(['确认继续', { op: 'confirm_resume', permit_id: permitId }]);
  if ((state === 'PROPOSED' || state === 'ACTIVE') && tier !== 'FADE_OUT') {
    const cap = tier === 'EXPLICIT' ? 'SUGGESTIVE' : 'FADE_OUT';
    actions.push(['慢一点', { op: 'narrow_scene', permit_id: permitId, tier_cap: cap }]);
  }
  if (state !== 'AFTERCARE') {
    actions.push(['随时喊停并转入温存', { op: 'stop_scene', permit_id: permitId, transition: 'AFTERCARE', reason: 'PARTNER_STOP_BUTTON' }]);
  }
  return actions;
}

async function postIntimacy(payload) {
  try {
    return await jpost('/api/v07/adult-intimacy', payload);
  } catch (err) {
    return { ok: false, reason: err && err.reason_code ? err.reason_code : '' };
  }
}

async function runIntimacyAction(payload, button) {
  button.disabled = true;
  let reply = await postIntimacy(payload);
  const declined = payload.op === 'respond_scene' && payload.decision === 'DECLINE';
  if (declined && !(isRecord(reply) && reply.ok === true)) {
    reply = await postIntimacy({ op: 'stop_scene', permit_id: payload.permit_id, transition: 'NONE', reason: 'PARTNER_DECLINED' });
  }
  if (isRecord(reply) && reply.ok === true) {
    showToast(payload.op === 'stop_scene' ? '已立即停下并转入温存安抚' : '已更新亲密互动分寸', 'ok');
    loadTalkCompanionContext(true);
    awaitPage('loadV07V03Companion', false);
    return;
  }
  showToast(memberText(reply, 'reason') || '操作未生效');
  button.disabled = false;
}

function paintIntimacyBar(record) {
  const bar = $('talkIntimacyBar');
  if (!bar) return;
  const scene = intimacySceneOf(record);
  const state = scene ? intimacyState(scene) : '';
  if (!INTIMACY_LIVE_STATES.includes(state)) {
    bar.hidden = true;
    return;
  }
  const tier = intimacyTier(scene, state);
  setText('talkIntimacyStateBadge', INTIMACY_STATE_CN[state]);
  setText('talkIntimacyTierBadge', INTIMACY_TIER_CN[tier] || '含蓄升温');
  const desc = firstText(scene, ['summary', 'note'])
    || (state === 'AFTERCARE' ? '正在安静陪伴' + talkPronoun() + '平复呼吸与情绪' : '双方随时可调整分寸或立即喊停');
  setText('talkIntimacyDesc', adaptPronounText(desc));
  const permitId = firstText(scene, ['permit_id', 'id']);
  const box = $('talkIntimacyActions');
  if (box) {
    box.replaceChildren(...intimacyActions(state, tier, permitId).map(([label, payload]) => {
      const button = chatRowButton(label, () => runIntimacyAction(payload, button));
      return button;
    }));
  }
  bar.hidden = false;
}

function syncContextTray() {
  const tray = $('talkContextTray');
  if (!tray) return;
  const shows = (id) => {
    const el = $(id);
    return !!(el && !el.hidden);
  };
  tray.hidden = !(shows('talkProactiveBanner') || shows('talkHeldThreadsBox') || shows('talkRefusalStanceBox'));
}

function readyMailboxCount() {
  return transientDeferredRows.filter((e) => computeDeferredLiveMeta(e).isReady).length;
}

function syncNavTalkUnreadDot(readyCount) {
  const dot = $('navTalkUnreadBadge');
  if (!dot) return;
  const record = isRecord(_talkPresenceLatest) ? _talkPresenceLatest : {};
  const unread = Number(record.unread_count) > 0 || Number(record.ready_reply_count) > 0;
  const ready = (Number.isFinite(readyCount) ? readyCount : readyMailboxCount()) > 0;
  const ping = isRecord(record.proactive_ping) || isRecord(record.pending_ping) || isRecord(activeTalkProactivePing) || !!pagePing();
  dot.hidden = !(unread || ready || ping);
}

// keepMailbox: no read told the pending list, so the mailbox cards stay as they are; madeBefore:
// the count of mailbox entries made when the reads began.
function applyTalkPresenceData(presence, rhythmDoc, { keepMailbox = false, madeBefore } = {}) {
  if (!isRecord(presence)) return;
  _talkPresenceLatest = presence;
  const rhythm = rhythmOf(rhythmDoc, presence);
  const place = paintLocationPose(presence);
  paintThingsPill(presence);
  paintBecausePill(presence);
  syncDynamicTalkPromptChips({ location_label: place, hands_label: firstText(presence, HAND_KEYS) });
  const ready = keepMailbox ? refreshDeferredRowsDOM() : rehydrateDeferredRowsFromServer(pendingRepliesOf(presence, rhythm), madeBefore);
  paintProactiveBanner(presence);
  paintHeldTopics(presence, rhythm);
  paintRefusals(presence, rhythm);
  syncContextTray();
  paintIntimacyBar(presence);
  syncNavTalkUnreadDot(ready);
}

// The record applied when the talk presence could not be read: the town overview's place and
// pose, and what the rhythm holds.
function fallbackPresence(rhythmReply) {
  const rhythm = replyOk(rhythmReply) && isRecord(rhythmReply.rhythm) ? rhythmReply.rhythm : {};
  const door = isRecord(rhythm.door_presence) ? trimmedText(rhythm.door_presence.label) : '';
  const pending = isRecord(rhythm.reply_rhythm) && Array.isArray(rhythm.reply_rhythm.pending_messages) ? rhythm.reply_rhythm.pending_messages : [];
  const held = isRecord(rhythm.topic_threads) && Array.isArray(rhythm.topic_threads.held_threads) ? rhythm.topic_threads.held_threads : [];
  const locks = isRecord(rhythm.refusal_guard) && Array.isArray(rhythm.refusal_guard.active_locks) ? rhythm.refusal_guard.active_locks : [];
  return {
    location_label: overviewPlaceName() || '房间里',
    pose: overviewBodyPose() || 'seated',
    availability_label: door || '空闲可聊',
    pending_messages: pending,
    held_threads: held,
    active_refusals: locks,
  };
}

async function runTalkContextLoad() {
  const madeBefore = mailboxEntriesMade;
  const [presenceReply, rhythmReply] = await Promise.all([
    optionalRead('/api/v07/talk-presence'),
    optionalRead('/api/v07/autonomy-rhythm'),
  ]);
  if (replyOk(presenceReply)) {
    applyTalkPresenceData(talkPresenceRecord(presenceReply), rhythmReply, { madeBefore });
    return;
  }
  const rhythmOk = replyOk(rhythmReply);
  applyTalkPresenceData(fallbackPresence(rhythmReply), rhythmOk ? rhythmReply : null, { keepMailbox: !rhythmOk, madeBefore });
}

function loadTalkCompanionContext(force) {
  if (!force && talkContextLoading) return talkContextLoading;
  const load = runTalkContextLoad().finally(() => { if (talkContextLoading === load) talkContextLoading = null; });
  talkContextLoading = load;
  return load;
}

function useProactivePrompt() {
  const ping = activeTalkProactivePing || {};
  putIntoComposer(trimmedText(ping.reply_prompt) || '刚刚看到你来找我啦，我们接着聊吧。');
}

function dismissProactivePing() {
  const ping = activeTalkProactivePing;
  activeTalkProactivePing = null;
  const banner = $('talkProactiveBanner');
  if (banner) banner.hidden = true;
  const card = $('v07ProactiveCard');
  if (card) card.hidden = true;
  callPage('forgetProactiveCardPing');
  if (isRecord(_talkPresenceLatest)) {
    delete _talkPresenceLatest.proactive_ping;
    delete _talkPresenceLatest.pending_ping;
  }
  syncContextTray();
  syncNavTalkUnreadDot();
  window.dispatchEvent(new CustomEvent('velkin:v07-proactive-updated', { detail: { unread_count: 0, pending_ping: null } }));
  const id = ping ? firstText(ping, ['id', 'item_id']) : '';
  if (!id) return;
  const payload = pageFn('buildProactiveDismissPayload') ? callPage('buildProactiveDismissPayload', ping) : null;
  jpost('/api/v07/proactive', isRecord(payload) ? payload : { action: 'dismiss', ping_id: id }).catch(() => {});
}

function tickTalkContext() {
  if (transientDeferredRows.length) syncNavTalkUnreadDot(refreshDeferredRowsDOM());
  if (!document.hidden && pageView.curPage === 'talk') loadTalkCompanionContext(false);
}

function bindTalkContext() {
  onClick('btnTalkUseProactivePrompt', useProactivePrompt);
  onClick('btnTalkDismissProactive', dismissProactivePing);
  onClick('talkBecausePill', () => {
    const pill = $('talkBecausePill');
    callPage('openCausalStoryAxis', (pill && pill.dataset.target) || 'story');
  });
  setInterval(tickTalkContext, TALK_CONTEXT_REFRESH_MS);
}

bindTalkContext();

// The banner of a knock on the talk page: shown for a ping with a title or a body, else hidden.
function showTalkProactiveBanner(ping) {
  if (ping && (ping.title || ping.body)) {
    activeTalkProactivePing = ping;
    paintProactiveBanner({ proactive_ping: ping });
  } else {
    activeTalkProactivePing = null;
    setHidden('talkProactiveBanner', true);
  }
  syncContextTray();
  syncNavTalkUnreadDot();
}

window.loadTalkCompanionContext = loadTalkCompanionContext;
window.showTalkProactiveBanner = showTalkProactiveBanner;
