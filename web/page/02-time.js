// ---- times and durations: epoch and date texts, clock texts, the town clock, waits ----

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

function hhmm(time) {
  if (time == null) return '--:--';
  const text = String(time).trim();
  if (!text) return '--:--';
  if (typeof time === 'string' && !/(Z|[+-]\d{2}:?\d{2})$/i.test(text)) {
    const m = /T(\d{2}):(\d{2})/.exec(text);
    if (m) return m[1] + ':' + m[2];
  }
  const ms = parseEpochOrISO(time);
  if (!Number.isFinite(ms)) return text.slice(0, 16);
  const d = new Date(ms);
  return pad2(d.getHours()) + ':' + pad2(d.getMinutes());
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

// Made on first use: a formatter with a time zone loads the zone's rules, which costs the page's
// start tens of milliseconds it does not need to spend.
let tokyoClockFormat;
function tokyoClockFormatter() {
  if (tokyoClockFormat === undefined) {
    try {
      tokyoClockFormat = new Intl.DateTimeFormat('en-US', {
        timeZone: 'Asia/Tokyo', hourCycle: 'h23', hour: '2-digit', minute: '2-digit', weekday: 'short',
      });
    } catch (_) {
      tokyoClockFormat = null;
    }
  }
  return tokyoClockFormat;
}
const WEEKDAY_ISO = { Mon: 1, Tue: 2, Wed: 3, Thu: 4, Fri: 5, Sat: 6, Sun: 7 };

// The town's clock: { hour, minute, minuteOfDay, isoWeekday (1 = Monday), hhmm }, from the world
// clock's local_time when it carries "THH:MM", else from the time in Tokyo, else local time.
function getTokyoClock(worldClock) {
  let hour = NaN;
  let minute = NaN;
  let isoWeekday = 0;
  const local = worldClock && typeof worldClock === 'object' ? String(worldClock.local_time || '') : '';
  const m = /^(?:(\d{4})-(\d{2})-(\d{2}))?.*?T(\d{2}):(\d{2})/.exec(local);
  if (m) {
    hour = Number(m[4]);
    minute = Number(m[5]);
    if (m[1]) isoWeekday = new Date(Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3]))).getUTCDay() || 7;
  }
  if (!Number.isFinite(hour) || !isoWeekday) {
    const now = new Date();
    let zoneHour = now.getHours();
    let zoneMinute = now.getMinutes();
    let zoneWeekday = now.getDay() || 7;
    const format = tokyoClockFormatter();
    if (format) {
      const parts = {};
      for (const p of format.formatToParts(now)) parts[p.type] = p.value;
      zoneHour = Number(parts.hour);
      zoneMinute = Number(parts.minute);
      zoneWeekday = WEEKDAY_ISO[parts.weekday] || zoneWeekday;
    }
    if (!Number.isFinite(hour)) {
      hour = Number.isFinite(zoneHour) ? zoneHour : 12;
      minute = Number.isFinite(zoneMinute) ? zoneMinute : 0;
    }
    if (!isoWeekday) isoWeekday = zoneWeekday;
  }
  return { hour, minute, minuteOfDay: hour * 60 + minute, isoWeekday, hhmm: pad2(hour) + ':' + pad2(minute) };
}

function delay(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}
