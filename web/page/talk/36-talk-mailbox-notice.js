// ---- the notice of a message left in the companion's phone mailbox (a deferred turn) ----

// The companion's pronoun, as the identity view gives it.
function talkPronoun() {
  return trimmedText(callPage('pron')) || trimmedText(Ident && Ident.pronoun) || 'TA';
}

// A server text with the companion's pronoun put in.
function talkAdaptPronoun(text) {
  const adapted = callPage('adaptPronounText', text);
  return typeof adapted === 'string' ? adapted : String(text == null ? '' : text);
}

// {title, sub} of the notice for a deferral document (delay_minutes, deliver_after, status_line).
function formatDeferredHoursSummary(doc) {
  const d = doc && typeof doc === 'object' ? doc : {};
  const p = talkPronoun();
  const minutes = Number(d.delay_minutes);
  let wait = '隔一阵子';
  if (minutes >= 60) wait = '约 ' + (minutes / 60).toFixed(1) + ' 小时后';
  else if (minutes > 0) wait = '约 ' + Math.round(minutes) + ' 分钟后';
  const time = d.deliver_after ? hhmm(d.deliver_after) : '';
  const when = time && time !== '--:--' ? ' · ' + time + ' 前后' : '';
  const title = '消息已留在' + p + '手机信箱（预计' + wait + when + '看手机再回）';
  const line = trimmedText(d.status_line) || p + '此刻正忙或没看手机';
  const sub = talkAdaptPronoun(line) + ' —— 这是真实的异步生活节奏，不是断网报错，也不是冷战生闷气。';
  return { title, sub };
}
