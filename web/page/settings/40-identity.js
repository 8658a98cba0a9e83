// ---- the companion's identity on the page: name and pronoun in every text, including the
// static texts of the markup (captured once as templates, so any sequence of pronoun changes
// comes out right), the presence labels, and the application of an identity record ----

// Captured places: { kind: 'text'|'attr'|'tpl'|'tpl-title', node, attr, text }.
let pronounTemplates = null;

const PRONOUN_SKIPPED_TAGS = new Set(['SCRIPT', 'STYLE', 'CODE', 'TEXTAREA', 'INPUT', 'SELECT']);
const PRONOUN_KEPT_OUT_IDS = ['pronounChips', 'wPronounChips'];
const PRONOUN_FIELD_IDS = new Set(['fPronoun', 'wPronoun', 'cpPronouns']);

function pron() {
  return trimmedText(Ident && Ident.pronoun) || 'TA';
}

function subjectPronoun() {
  return pron();
}

function subjectName() {
  return trimmedText(Ident && Ident.name) || 'TA';
}

function getIdentityName() {
  return subjectName();
}

// Every "TA" that no Latin letter touches becomes the pronoun.
function adaptPronounText(text) {
  if (text == null) return '';
  const value = String(text);
  const p = pron();
  if (p === 'TA') return value;
  return value.replace(/(?<![A-Za-z])TA(?![A-Za-z])/g, p);
}

function keptOutOfPronoun(el) {
  for (let node = el; node && node.nodeType === 1; node = node.parentElement) {
    if (PRONOUN_SKIPPED_TAGS.has(node.tagName)) return true;
    if (PRONOUN_KEPT_OUT_IDS.includes(node.id) || node.hasAttribute('data-keep-pronoun')) return true;
  }
  return false;
}

function initStaticPronounTemplates() {
  if (pronounTemplates) return;
  pronounTemplates = [];
  const body = document.body;
  if (!body) return;
  const walker = document.createTreeWalker(body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (node.nodeValue.includes('她') && !keptOutOfPronoun(node.parentElement)) {
      pronounTemplates.push({ kind: 'text', node, text: node.nodeValue });
    }
  }
  for (const el of body.querySelectorAll('[data-pron-tpl], [data-pron-title]')) {
    const tpl = el.getAttribute('data-pron-tpl');
    if (tpl && tpl.includes('{p}')) pronounTemplates.push({ kind: 'tpl', node: el, text: tpl });
    const title = el.getAttribute('data-pron-title');
    if (title && title.includes('{p}')) pronounTemplates.push({ kind: 'tpl-title', node: el, text: title });
  }
  for (const el of body.querySelectorAll('[title], [placeholder]')) {
    if (PRONOUN_FIELD_IDS.has(el.id) || keptOutOfPronoun(el.parentElement) || el.hasAttribute('data-keep-pronoun')) continue;
    for (const attr of ['title', 'placeholder']) {
      const value = el.getAttribute(attr);
      if (value && value.includes('她')) pronounTemplates.push({ kind: 'attr', node: el, attr, text: value });
    }
  }
}

function syncStaticPronounTemplates() {
  initStaticPronounTemplates();
  const p = pron();
  for (const place of pronounTemplates) {
    const el = place.node;
    if (place.kind === 'tpl') {
      if (el.getAttribute('data-loaded') === '1') continue;
      const text = place.text.split('{p}').join(p);
      if (el.textContent !== text) el.textContent = text;
    } else if (place.kind === 'tpl-title') {
      const text = place.text.split('{p}').join(p);
      if (el.getAttribute('title') !== text) el.setAttribute('title', text);
    } else {
      const text = p === '她' ? place.text : place.text.split('她').join(p);
      if (place.kind === 'text') {
        if (el.nodeValue !== text) el.nodeValue = text;
      } else if (el.getAttribute(place.attr) !== text) {
        el.setAttribute(place.attr, text);
      }
    }
  }
}

function buildHerNarrative() {
  if (lastAlive) return '最近交流';
  return cachedSnap && cachedSnap.pid ? '后台服务已停止运行' : '正在等待后台服务启动…';
}

// The town overview is missing or the day service is offline.
function townOverviewOffline() {
  const overview = cachedOverview();
  return !overview || overview.day_online !== true;
}

// The companion's place name and body pose in the last town overview ('' when none).
function overviewPlaceName() {
  const location = cachedWorldData().location;
  return memberText(location, 'name');
}

function overviewBodyPose() {
  const body = cachedWorldData().body;
  return memberText(body, 'pose');
}

function syncPresenceLabels() {
  const display = trimmedText(Ident.name) || '伴侣';
  const proper = display !== 'TA' && display !== '伴侣' ? display : '';
  setText('sideAvatarChar', proper ? Array.from(proper)[0] : '·');
  setText('talkHerName', display);
  setText('sideCardName', display);
  const input = $('homeInput');
  const placeholder = '跟' + (proper || pron()) + '说句话，按 Enter 发送…';
  if (input && input.placeholder !== placeholder) input.placeholder = placeholder;
  if (townOverviewOffline()) setText('sidePoseSub', lastAlive ? '服务运行正常' : '服务未运行');
  setText('herLine', buildHerNarrative());
  syncStaticPronounTemplates();
  callPage('syncDynamicTalkPromptChips');
}

function applyIdentity(identity) {
  if (!isRecord(identity)) return;
  Ident.name = trimmedText(identity.name) || '伴侣';
  Ident.pronoun = trimmedText(identity.pronoun) || 'TA';
  Ident.soulCustom = identity.soul_customized === true;
  Ident.soulPreview = identity.soul_preview == null ? '' : String(identity.soul_preview);
  if (typeof identity.soul_content === 'string') Ident.soulContent = identity.soul_content;
  setText('navName', '总览');
  document.title = 'velkin · ' + Ident.name;
  fillUnfocused('fName', Ident.name);
  fillUnfocused('fPronoun', Ident.pronoun);
  fillUnfocused('cpDisplayName', Ident.name);
  fillUnfocused('cpPronouns', Ident.pronoun);
  if (typeof identity.soul_content === 'string') fillUnfocused('fSoulContent', identity.soul_content);
  setText('teaserTitle', Ident.name + '记住的事');
  setText('recordsTitle', Ident.name + '记住的对话事实');
  setText('whoTitle', '允许跟' + Ident.name + '对话的已授权会话');
  const hint = $('soulHint');
  if (hint) {
    hint.textContent = Ident.soulCustom
      ? '检测到自定义 SOUL.md，修改称呼不会覆盖自定义人格正文。'
      : '保存后自动同步更新人格设定文件 SOUL.md。';
    hint.classList.toggle('amber', Ident.soulCustom);
  }
  syncPresenceLabels();
  callPage('paintPronounChips');
  callPage('maybeShowNameNotice', identity);
}

// The identity as the rest of the page reads it, and the pronoun's capture of the markup.
window.adaptPronounText = adaptPronounText;
window.applyIdentity = applyIdentity;
window.getIdentityName = getIdentityName;
window.initStaticPronounTemplates = initStaticPronounTemplates;
window.overviewBodyPose = overviewBodyPose;
window.overviewPlaceName = overviewPlaceName;
window.pron = pron;
window.subjectName = subjectName;
window.subjectPronoun = subjectPronoun;
window.syncStaticPronounTemplates = syncStaticPronounTemplates;
// The places of the markup captured for the pronoun; recapture drops them, so the next identity
// applied captures the markup as it stands then.
window.pronounPlaces = ({ recapture = false } = {}) => {
  if (recapture) pronounTemplates = null;
  return pronounTemplates;
};
