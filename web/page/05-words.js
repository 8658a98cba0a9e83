// ---- words for the user: the one way the page shows a code, a title, a time and a failure ----
// Every section, and the /js/ scripts through window, shows outside values through these:
//  - a code (an ASCII identifier such as "READING" or "home_fridge") shows as the Chinese word of
//    its table, else as the label its reply carries, else as a neutral word; never as itself
//    (codeWord, isBareCode), also inside a sentence (codesInText);
//  - a work's title is put in 《》 once, and markup in a title shows as plain text (bookTitle,
//    plainTitle);
//  - the companion is referred to by the pronoun her identity gives, "TA" until it is known
//    (v08Pronoun);
//  - a text that already starts with its prefix is not prefixed again (prefixOnce, joinOnce);
//  - every time is read on the town's clock: the zone the day service reports (setTownZone), in
//    24-hour form, the zone named where it differs from the machine's (townTime, townDateTime,
//    dateTimeText, townDate, townDayKey, townWhen, townParts, townZoneWord, townZoneNote); a time
//    typed into a field is read in 24-hour form too (clockText);
//  - a failure reads as a Chinese sentence of what happened and what to do, and its English
//    detail goes to the console log (failureWords).

// ---- codes ----

// An ASCII identifier: letters, digits and _, optionally joined by . : / or - ("home_fridge",
// "READING", "room:home/kitchen"). Texts with a blank or any other character are not codes.
function isBareCode(value) {
  return typeof value === 'string' && /^[A-Za-z_][A-Za-z0-9_]*(?:[.:/-][A-Za-z0-9_]+)*$/.test(value.trim());
}

// Whether a text has a Chinese character (a word the user can read, as opposed to a code or an
// English message).
function hasChineseText(value) {
  return /[\u3400-\u9fff\uf900-\ufaff]/.test(String(value == null ? '' : value));
}

function ownEntry(table, key) {
  return table && Object.prototype.hasOwnProperty.call(table, key) ? table[key] : undefined;
}

// The word to show for a code: its entry in table (looked up as given, lower-cased and
// upper-cased), else the reply's own label when that is readable, else the value itself when it
// is readable (words, not a code), else the fallback ("其他" unless given). Markup in a label or
// value shows as plain text.
function codeWord(value, table, { label, fallback } = {}) {
  const text = trimmedText(value);
  if (text) {
    for (const key of [text, text.toLowerCase(), text.toUpperCase()]) {
      const word = ownEntry(table, key);
      if (typeof word === 'string' && word) return word;
    }
  }
  const given = plainTitle(label);
  if (given && !isBareCode(given)) return given;
  if (text && !isBareCode(text)) return plainTitle(text);
  return fallback == null ? '其他' : String(fallback);
}

// A sentence with the codes inside it put in words: an id in 「」 or in brackets, and every bare
// id the pattern finds (snake_case ids unless given), become labelOf(id); an id it does not know
// becomes the neutral word in 「」 or bare, and is left out in brackets; a bracketed id right
// after its own label ("旧井台 (old_well)") is left out.
function codesInText(text, labelOf, { pattern = /[A-Za-z][A-Za-z0-9]*(?:_[A-Za-z0-9]+)+/g, neutral = '某处' } = {}) {
  const label = (id) => String(labelOf(id) || '');
  return String(text == null ? '' : text)
    .replace(/「([A-Za-z][A-Za-z0-9_:.-]*)」/g, (whole, id) => '「' + (label(id) || neutral) + '」')
    .replace(/\s*[(（]\s*([A-Za-z][A-Za-z0-9_:.-]*)\s*[)）]/g, (whole, id, at, all) => {
      const word = label(id);
      return !word || all.slice(0, at).trimEnd().endsWith(word) ? '' : '（' + word + '）';
    })
    .replace(pattern, (id) => label(id) || neutral);
}

// ---- the companion ----

// The companion's pronoun ("TA" until the identity is known).
function v08Pronoun() {
  return trimmedText(callPage('pron')) || 'TA';
}

// ---- titles and prefixes ----

// A text with any markup taken out: "<b>雾</b>里" reads "雾里" and "&amp;" reads "&". Never
// puts the text into the document.
function plainTitle(value) {
  const text = trimmedText(value);
  if (!/[<&]/.test(text)) return text;
  return trimmedText(new DOMParser().parseFromString(text, 'text/html').body.textContent);
}

// A work's title in 《》, once: the marks a title already carries are taken off first; '' for a
// blank title.
function bookTitle(value) {
  let text = plainTitle(value);
  for (let before = ''; before !== text;) {
    before = text;
    text = text.replace(/^[《「『]/, '').replace(/[》」』]$/, '').trim();
  }
  return text ? '《' + text + '》' : '';
}

// prefix + text, unless the text already starts with the prefix's words (its closing marks
// such as "：" or " · " aside), or with the words the prefix ends in ("已把今日" + "今日天气"
// reads "已把今日天气"). A blank text gives ''.
function prefixOnce(prefix, text) {
  const lead = String(prefix == null ? '' : prefix);
  const body = trimmedText(text);
  if (!body) return '';
  const bare = lead.replace(/[\s:：,，、·—–-]+$/u, '');
  if (bare && body.startsWith(bare)) return body;
  for (let k = Math.min(lead.length, body.length); k >= 2; k -= 1) {
    if (lead.endsWith(body.slice(0, k))) return lead.slice(0, lead.length - k) + body;
  }
  return lead + body;
}

// head, separator, tail: the tail alone when it already starts with the head, the head alone
// when the tail is blank or the head already ends with it.
function joinOnce(head, separator, tail) {
  const first = trimmedText(head);
  const second = trimmedText(tail);
  if (!second || first.endsWith(second)) return first;
  if (!first || second.startsWith(first)) return second;
  return first + separator + second;
}

// ---- the town's clock ----

// Until the day service names its zone, the town keeps the fixed UTC+8 zone in which the room's
// calendar (its seasons and solar terms) is reckoned.
const DEFAULT_TOWN_ZONE = 'Asia/Shanghai';
const TOWN_ZONE_WORDS = {
  'Asia/Tokyo': '东京时间', 'Asia/Shanghai': '北京时间', 'Asia/Hong_Kong': '香港时间', 'Asia/Taipei': '台北时间',
  'Asia/Seoul': '首尔时间', 'Asia/Singapore': '新加坡时间', 'Europe/London': '伦敦时间', 'Europe/Paris': '巴黎时间',
  'America/New_York': '纽约时间', 'America/Los_Angeles': '洛杉矶时间', UTC: '协调世界时', 'Etc/UTC': '协调世界时',
};
const CHINESE_NUMBERS = ['零', '一', '二', '三', '四', '五', '六', '七', '八', '九', '十', '十一', '十二', '十三', '十四'];

const TOWN_ZONE_KEY = 'velkin.townZone';

// { name } for a named zone, { offset } (minutes east of UTC) for a fixed one: the zone the day
// service last reported (kept from the last start), else the default.
let townZone = { name: DEFAULT_TOWN_ZONE };
// zone name -> its formatter, made on first use (a formatter loads the zone's rules, which the
// page's start need not pay for).
const townZoneFormats = new Map();

function zoneFormatter(name) {
  if (!townZoneFormats.has(name)) {
    let format = null;
    try {
      format = new Intl.DateTimeFormat('en-US', {
        timeZone: name, hourCycle: 'h23', year: 'numeric', month: '2-digit', day: '2-digit',
        hour: '2-digit', minute: '2-digit', second: '2-digit', weekday: 'short',
      });
    } catch (_) {
      format = null;
    }
    townZoneFormats.set(name, format);
  }
  return townZoneFormats.get(name);
}

// A zone as the day service writes it: a zone name ("Asia/Tokyo"), or a fixed offset ("+09:00",
// "UTC+8", "GMT-05:30", "Z"); null for anything else.
function parseTownZone(value) {
  const text = trimmedText(value);
  if (!text) return null;
  const offset = /^(?:UTC|GMT)?\s*([+-])(\d{1,2})(?::?(\d{2}))?$/i.exec(text);
  if (offset) {
    const minutes = Number(offset[2]) * 60 + Number(offset[3] || 0);
    return minutes <= 14 * 60 ? { offset: (offset[1] === '-' ? -1 : 1) * minutes } : null;
  }
  if (/^(Z|UTC|GMT)$/i.test(text)) return { offset: 0 };
  if (/^[A-Za-z_]+(?:\/[A-Za-z0-9_+-]+)+$/.test(text) && zoneFormatter(text)) return { name: text };
  return null;
}

// Whether a change of zone is being announced (see setTownZone).
let announcingTownZone = false;

// Takes the zone the day service reported (a zone name or an offset); gives whether it was
// understood. Anything else leaves the town's zone as it was. A new zone is kept for the next
// start (so the page's first times are already on it) and announced with the event
// "velkin:town-zone-changed", after the times stamped with stampTownTime are rewritten; views
// that drew times otherwise redraw on that event.
function setTownZone(value) {
  const zone = parseTownZone(value);
  if (!zone) return false;
  if (zone.name === townZone.name && zone.offset === townZone.offset) return true;
  townZone = zone;
  storageSet(TOWN_ZONE_KEY, zone.name || zoneOffsetText(zone.offset));
  for (const el of document.querySelectorAll('[data-town-at]')) {
    el.textContent = townTime(el.dataset.townAt) + (el.dataset.townSuffix || '');
  }
  // A view redrawn for the change may report the zone again; it is announced once.
  if (!announcingTownZone) {
    announcingTownZone = true;
    try {
      document.dispatchEvent(new CustomEvent('velkin:town-zone-changed'));
    } finally {
      announcingTownZone = false;
    }
  }
  return true;
}

function zoneOffsetText(minutes) {
  const abs = Math.abs(minutes);
  return (minutes < 0 ? '-' : '+') + pad2(Math.floor(abs / 60)) + ':' + pad2(abs % 60);
}

// Writes a time into an element as "HH:MM" on the town's clock (and a suffix), and marks it so
// that a change of the town's zone rewrites it.
function stampTownTime(el, value, suffix = '') {
  if (!el) return;
  const time = townTime(value);
  el.textContent = (time || '--:--') + suffix;
  if (time && value != null) {
    el.dataset.townAt = typeof value === 'number' ? String(value) : String(value).trim();
    if (suffix) el.dataset.townSuffix = suffix;
  } else {
    delete el.dataset.townAt;
  }
}

// The zone the last start learned, read once as the page starts (it was checked when kept, so
// no formatter is made for it here).
(() => {
  const kept = trimmedText(storageGet(TOWN_ZONE_KEY));
  if (/^[A-Za-z_]+(?:\/[A-Za-z0-9_+-]+)+$/.test(kept)) townZone = { name: kept };
  else if (kept) townZone = parseTownZone(kept) || townZone;
})();

// The zone of a time text's own offset ("2026-05-02T09:05:00+09:00" gives +09:00), or ''.
function timeTextZone(value) {
  const m = /T\d{2}:\d{2}(?::\d{2}(?:\.\d+)?)?(Z|[+-]\d{2}:?\d{2})$/i.exec(trimmedText(value));
  return m ? m[1] : '';
}

const WEEKDAY_NUMBER = { Mon: 1, Tue: 2, Wed: 3, Thu: 4, Fri: 5, Sat: 6, Sun: 7 };

// The town's calendar at an instant (milliseconds): { year, month, day, hour, minute, second,
// isoWeekday (1 = Monday), offset (minutes east of UTC) }.
function townParts(ms) {
  const at = Number.isFinite(ms) ? ms : Date.now();
  if (townZone.offset != null) return fixedZoneParts(at, townZone.offset);
  const format = zoneFormatter(townZone.name);
  if (!format) return fixedZoneParts(at, -new Date(at).getTimezoneOffset());
  const p = {};
  for (const part of format.formatToParts(new Date(at))) p[part.type] = part.value;
  const parts = {
    year: Number(p.year), month: Number(p.month), day: Number(p.day), hour: Number(p.hour) % 24,
    minute: Number(p.minute), second: Number(p.second), isoWeekday: WEEKDAY_NUMBER[p.weekday] || 1,
  };
  const asUTC = Date.UTC(parts.year, parts.month - 1, parts.day, parts.hour, parts.minute, parts.second);
  parts.offset = Math.round((asUTC - Math.floor(at / 1000) * 1000) / 60000);
  return parts;
}

function fixedZoneParts(ms, offset) {
  const d = new Date(ms + offset * 60000);
  return {
    year: d.getUTCFullYear(), month: d.getUTCMonth() + 1, day: d.getUTCDate(), hour: d.getUTCHours(),
    minute: d.getUTCMinutes(), second: d.getUTCSeconds(), isoWeekday: d.getUTCDay() || 7, offset,
  };
}

// A wall-clock text without a zone ("2026-05-02 21:30", "2026-05-02T21:30:00") read as the
// town's own time: its parts, or null when the text has a zone or is no such text.
function wallClockParts(value) {
  if (typeof value !== 'string' || timeTextZone(value)) return null;
  const m = /^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2})(?::(\d{2}))?/.exec(value.trim());
  if (!m) return null;
  return { year: Number(m[1]), month: Number(m[2]), day: Number(m[3]), hour: Number(m[4]), minute: Number(m[5]), second: Number(m[6] || 0) };
}

// The town's parts of a time (epoch seconds or milliseconds, a digit text or a date text), or
// null when it is no time. A wall-clock text without a zone is the town's own time already.
function townPartsOf(value) {
  const wall = wallClockParts(value);
  if (wall) return wall;
  const ms = parseEpochOrISO(value);
  return Number.isFinite(ms) ? townParts(ms) : null;
}

// "HH:MM" of a time on the town's clock; '' when it is no time.
function townTime(value) {
  const p = townPartsOf(value);
  return p ? pad2(p.hour) + ':' + pad2(p.minute) : '';
}

// "MM-DD HH:MM" of a time on the town's clock; '' when it is no time.
function townDateTime(value) {
  const p = townPartsOf(value);
  return p ? pad2(p.month) + '-' + pad2(p.day) + ' ' + pad2(p.hour) + ':' + pad2(p.minute) : '';
}

// "YYYY-MM-DD HH:MM" of a time on the town's clock; '' when unreadable.
function dateTimeText(value) {
  const time = townTime(value);
  return time ? townDayKey(value) + ' ' + time : '';
}

// "MM-DD" of a time, or of a calendar day ("2026-05-02"), on the town's clock; '' otherwise.
function townDate(value) {
  const day = /^(\d{4})-(\d{2})-(\d{2})$/.exec(trimmedText(value));
  if (day) return day[2] + '-' + day[3];
  const p = townPartsOf(value);
  return p ? pad2(p.month) + '-' + pad2(p.day) : '';
}

// A moment as the town's clock reads it: "HH:MM" on the town's today, else "MM-DD HH:MM"; ''
// when it is no time.
function townWhen(value) {
  const p = townPartsOf(value);
  if (!p) return '';
  const today = townParts(Date.now());
  const time = pad2(p.hour) + ':' + pad2(p.minute);
  return p.year === today.year && p.month === today.month && p.day === today.day ? time : pad2(p.month) + '-' + pad2(p.day) + ' ' + time;
}

// "YYYY-MM-DD" of a time on the town's clock (now when no time is given); '' for no time.
function townDayKey(value) {
  const p = value === undefined ? townParts(Date.now()) : townPartsOf(value);
  return p ? p.year + '-' + pad2(p.month) + '-' + pad2(p.day) : '';
}

// A time of day typed in 24-hour form ("7:30", "07:30", "23:05") as "HH:MM"; '' for anything
// else (the page's time fields are text fields, so no browser shows them in 12-hour form).
function clockText(value) {
  const m = /^\s*([01]?\d|2[0-3])\s*[:：]\s*([0-5]\d)\s*$/.exec(String(value == null ? '' : value));
  return m ? pad2(Number(m[1])) + ':' + m[2] : '';
}

function offsetWord(minutes) {
  if (!minutes) return '零时区时间';
  const hours = Math.floor(Math.abs(minutes) / 60);
  const rest = Math.abs(minutes) % 60;
  const side = minutes > 0 ? '东' : '西';
  return side + (CHINESE_NUMBERS[hours] || String(hours)) + '区' + (rest === 30 ? '半' : rest ? rest + '分' : '') + '时间';
}

// The town's zone in words: "东京时间" and the like, else the engine's own Chinese name of the
// zone, else its offset ("东八区时间").
function townZoneWord() {
  if (townZone.name) {
    const known = ownEntry(TOWN_ZONE_WORDS, townZone.name);
    if (known) return known;
    try {
      const named = new Intl.DateTimeFormat('zh-CN', { timeZone: townZone.name, timeZoneName: 'long' })
        .formatToParts(new Date()).find((p) => p.type === 'timeZoneName');
      if (named && hasChineseText(named.value) && !/[A-Za-z]/.test(named.value)) return named.value;
    } catch (_) { /* the offset names it below */ }
  }
  return offsetWord(townParts(Date.now()).offset);
}

// The zone's words where the town's clock differs from the machine's at this moment, else ''.
function townZoneNote() {
  const now = Date.now();
  return townParts(now).offset === -new Date(now).getTimezoneOffset() ? '' : townZoneWord();
}

// ---- failures ----

const FAILURE_SENTENCES = [
  [/failed to fetch|networkerror|load failed|network error/i, '连不上本机服务，请确认桌面程序还在运行，再试一次'],
  [/timed? ?out|timeout|deadline|请求超时/i, '等了太久没有回音，请稍后再试'],
  [/refused|unreachable|no route|reset|\beof\b|broken pipe|connect|closed|offline|not running|unavailable/i,
    '伴侣的日常服务暂时没有响应，请稍后再试；一直这样时可到「设置 · 环境与诊断」查看服务状态'],
  [/\bHTTP 40[13]\b|forbidden|denied/i, '这一步没有获得许可，请刷新页面后再试'],
  [/\bHTTP 404\b|not found/i, '要找的内容已经不在了，请刷新后再看'],
  [/\bHTTP 409\b|conflict/i, '内容刚刚有了变化，请刷新后再试'],
  [/\bHTTP 429\b|too many/i, '操作有点频繁，请稍等片刻再试'],
  [/\bHTTP 4\d\d\b/i, '这次提交没有被接受，请检查填写的内容后再试'],
  [/\bHTTP 5\d\d\b|internal/i, '本机服务出了点问题，请稍后再试；一直这样时可到「设置 · 环境与诊断」查看日志'],
];

// The sentence of a reason code from the page's reason tables, or ''.
function reasonSentence(code) {
  const text = trimmedText(code);
  if (!isBareCode(text)) return '';
  for (const table of [typeof V07_REASON_CODE_CN === 'object' ? V07_REASON_CODE_CN : null, typeof REASON_CN === 'object' ? REASON_CN : null]) {
    const word = ownEntry(table, text) || ownEntry(table, text.toUpperCase());
    if (word) return word;
  }
  return '';
}

// A failure in the user's words. detail is a caught error or a reason text: a Chinese sentence
// stays as it is (an English detail after its "：" is put in words); a code of the page's reason
// tables gives its sentence; any other text or error gives the sentence of its kind (connection,
// time-out, refusal, server fault), else fallback (else a general sentence), and its English
// detail is logged.
function failureWords(detail, fallback) {
  const err = detail instanceof Error ? detail : null;
  const payload = err && isRecord(err.payload) ? err.payload : {};
  const code = err ? trimmedText(err.reason_code) || firstText(payload, ['reason', 'reason_code']) : '';
  const text = code || (err ? trimmedText(err.message) : trimmedText(detail));
  // "提交失败：connection refused": the Chinese head stays, the English detail is put in words.
  const mixed = /^(.*[\u3400-\u9fff].*?[：:]\s*)([^\u3400-\u9fff]*[A-Za-z]{2}[^\u3400-\u9fff]*)$/u.exec(text);
  if (mixed) return mixed[1] + failureWords(mixed[2], fallback);
  if (hasChineseText(text)) return text;
  const known = reasonSentence(text);
  if (known) return known;
  if (text || err) console.warn('velkin: failure detail:', err ? err.message || text : text);
  // A refused write is told by its status; a failed call by its message; a code says no more.
  const said = err && err.http_status ? 'HTTP ' + err.http_status : err ? trimmedText(err.message) : isBareCode(text) ? '' : text;
  for (const [pattern, sentence] of FAILURE_SENTENCES) {
    if (said && pattern.test(said)) return sentence;
  }
  return trimmedText(fallback) || '这一步没有完成，请稍后再试';
}

// The companion's name as the page shows it.
function companionDisplayName() {
  return trimmedText(callPage('getIdentityName')) || trimmedText(Ident && Ident.name) || '伴侣';
}

// The companion's name in a short text such as an effect's line ("TA" while none is known).
function companionName() {
  return trimmedText(callPage('getIdentityName')) || 'TA';
}
