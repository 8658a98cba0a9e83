// ---- times and durations: epoch and date texts, clock texts, the town clock, waits (the town's
// zone and calendar are the words kit's, 05-words.js) ----

function pad2(n) {
  return String(n).padStart(2, '0');
}

// Seconds when strictly between 1e9 and 1e11, else milliseconds.
function epochToMillis(n) {
  return n > 1e9 && n < 1e11 ? n * 1000 : n;
}

// Milliseconds since the epoch from a number, a text of digits, or a date text; NaN when empty.
function parseEpochOrISO(value) {
  if (value == null || value === '') return NaN;
  if (typeof value === 'number') return epochToMillis(value);
  const text = String(value).trim();
  if (!text) return NaN;
  if (/^\d+(\.\d+)?$/.test(text)) return epochToMillis(Number(text));
  return Date.parse(text);
}

// "HH:MM" of a time on the town's clock (a wall-clock text without a zone as it reads);
// "--:--" for nothing, the text's first 16 characters for a text that is no time.
function hhmm(time) {
  if (time == null) return '--:--';
  const text = String(time).trim();
  if (!text) return '--:--';
  return townTime(typeof time === 'string' ? text : time) || text.slice(0, 16);
}

// "刚刚", "N 分钟前", "N 小时前", "N 天前" or "N 个月前"; empty for an unreadable time.
function rel(time) {
  const ms = parseEpochOrISO(time);
  if (!Number.isFinite(ms)) return '';
  const seconds = (Date.now() - ms) / 1000;
  if (seconds < 60) return '刚刚';
  if (seconds < 3600) return Math.floor(seconds / 60) + ' 分钟前';
  if (seconds < 86400) return Math.floor(seconds / 3600) + ' 小时前';
  if (seconds < 30 * 86400) return Math.floor(seconds / 86400) + ' 天前';
  return Math.floor(seconds / (30 * 86400)) + ' 个月前';
}

function fmtWalk(seconds) {
  if (seconds == null || seconds === '') return '';
  const s = Number(seconds);
  if (!Number.isFinite(s)) return '';
  if (s <= 0) return '即刻可达';
  if (s < 60) return Math.round(s) + ' 秒';
  return '约 ' + Math.max(1, Math.round(s / 60)) + ' 分钟';
}

// The town's clock: { hour, minute, minuteOfDay, isoWeekday (1 = Monday), hhmm }, from the world
// clock's local_time when it carries "THH:MM", else from the time now on the town's clock.
function getTokyoClock(worldClock) {
  const local = worldClock && typeof worldClock === 'object' ? String(worldClock.local_time || '') : '';
  const now = townParts(Date.now());
  let hour = now.hour;
  let minute = now.minute;
  let isoWeekday = now.isoWeekday;
  const m = /^(?:(\d{4})-(\d{2})-(\d{2}))?.*?T(\d{2}):(\d{2})/.exec(local);
  if (m) {
    hour = Number(m[4]);
    minute = Number(m[5]);
    if (m[1]) isoWeekday = new Date(Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3]))).getUTCDay() || 7;
  }
  return { hour, minute, minuteOfDay: hour * 60 + minute, isoWeekday, hhmm: pad2(hour) + ':' + pad2(minute) };
}

// "YYYY-MM-DD" of a date on the machine's own calendar (today when none is given); the town's
// calendar is townDayKey's.
function localDayKey(date = new Date()) {
  return date.getFullYear() + '-' + pad2(date.getMonth() + 1) + '-' + pad2(date.getDate());
}

function delay(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// "spring" (March to May), "summer", "autumn" or "winter" of a date's month.
function seasonOfMonth(date) {
  const month = date.getMonth() + 1;
  if (month >= 3 && month <= 5) return 'spring';
  if (month >= 6 && month <= 8) return 'summer';
  if (month >= 9 && month <= 11) return 'autumn';
  return 'winter';
}
