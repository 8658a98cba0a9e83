/*
 * Turns the roof and pad records into JSON files and back. The bindFields overloads give each
 * record its keys, and decoding and encoding both go through them. Both kinds of file share the
 * templates and helpers in the unnamed namespace; the public functions add the path, the optional
 * keys to leave out and, for the roof, normalisation. A caller making a change must take the
 * load-for-change form, pass any damaged bytes to keepDamagedStateFile and only then save, all
 * under its own lock.
 */
#include "features/stage/window_roof_store.h"

#include "common/files.h"
#include "common/json.h"
#include "common/text.h"

#include <chrono>

namespace velkin {

// These keys are the file format and also appear in the route's reply. Renaming one makes existing
// files read as the default for that field, because the old key is then unknown.
void bindFields(RecordFields& fields, v05BedtimeAlarmState& s) {
  fields.add("enabled", s.enabled)
      .add("bedtime_hhmm", s.bedtime_hhmm)
      .add("tonight_override_bright", s.tonight_override_bright)
      .add("override_date", s.override_date)
      .add("dwm_tint_active", s.dwm_tint_active)
      .add("last_bedtime_water_date", s.last_bedtime_water_date);
}

void bindFields(RecordFields& fields, v05TinBoxMemo& s) {
  fields.add("memo_id", s.memo_id)
      .add("text", s.text)
      .add("due_hhmm", s.due_hhmm)
      .add("due_at_iso", s.due_at_iso)
      .add("is_due", s.is_due)
      .add("created_at", s.created_at);
}

void bindFields(RecordFields& fields, v05TinBoxState& s) { fields.add("memos", s.memos); }

void bindFields(RecordFields& fields, v05ReunionCupState& s) {
  fields.add("last_sipped_sig", s.last_sipped_sig)
      .add("last_reunion_cup_at_ms", s.last_reunion_cup_at_ms)
      .add("water_ring_started_at_ms", s.water_ring_started_at_ms);
}

// Nested records are written through their own overloads above. next_memo_seq and updated_at are
// bound like the rest and removed again in windowRoofFileText when unset.
void bindFields(RecordFields& fields, v05WindowRoofPersisted& s) {
  fields.add("lock_default_light", s.lock_default_light)
      .add("bedtime_alarm", s.bedtime_alarm)
      .add("tin_box", s.tin_box)
      .add("reunion_cup", s.reunion_cup)
      .add("next_memo_seq", s.next_memo_seq)
      .add("updated_at", s.updated_at);
}

void bindFields(RecordFields& fields, v05WindowPadState& s) {
  fields.add("outer_text", s.outer_text)
      .add("folded_in", s.folded_in)
      .add("folded_trace_id", s.folded_trace_id)
      .add("folded_object_id", s.folded_object_id)
      .add("folded_at", s.folded_at)
      .add("updated_at", s.updated_at);
}

std::string windowRoofPath(const std::string& appDir) { return joinPath(appDir, "window_roof.json"); }
std::string windowPadPath(const std::string& appDir) { return joinPath(appDir, "window_pad.json"); }

namespace {

// Two ASCII digits at s[i], or -1.
int twoDigits(std::string_view s, std::size_t i) {
  // Reads s[i + 1] without a length check, so callers test the size first. A valid pair gives 0 to
  // 99 ("07" gives 7), which leaves -1 free to mean failure.
  if (!isAsciiDigit(s[i]) || !isAsciiDigit(s[i + 1])) return -1;
  return (s[i] - '0') * 10 + (s[i + 1] - '0');
}

// Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
bool isLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // month must be 1 to 12, since it indexes the table; isValidISODate checks that before calling.
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// The file form: two-space indent, the encoder's HTML escapes, a final newline. "<", ">" and "&"
// only ever occur inside strings in a JSON text, so escaping them afterwards is exact.
std::string stateFileText(const OrderedJson& value) {
  std::string text = dumpJson(value, 2);
  text = replaceAll(text, "&", "\\u0026");
  text = replaceAll(text, "<", "\\u003c");
  text = replaceAll(text, ">", "\\u003e");
  text.push_back('\n');
  return text;
}

// Decodes over a default-constructed State, which is how missing keys keep their defaults. On
// failure the partly filled state is discarded, never returned.
template <class State>
std::optional<State> decodeStateFile(std::string_view bytes) {
  // A UTF-8 byte-order mark is three bytes long, so shorter input cannot hold one.
  if (bytes.size() > 2) bytes = withoutBOM(bytes);
  State state;
  if (!decodeRecord(bytes, state).ok()) return std::nullopt;
  return state;
}

// Has two ways to end in the default state, told apart by damagedBytes: empty when the file could
// not be read, set when it was read but did not decode.
template <class State>
StateForChange<State> loadForChange(const std::string& path) {
  StateForChange<State> loaded;
  const FileRead read = readFile(path);
  if (!read.ok()) return loaded;
  if (auto decoded = decodeStateFile<State>(read.bytes)) {
    loaded.state = std::move(*decoded);
  } else {
    loaded.damagedBytes = read.bytes;
  }
  return loaded;
}

Status saveStateFile(const std::string& appDir, const std::string& path, std::string_view text) {
  // The folder has to exist before a file can be written in it; 0700 and 0600 limit both to their
  // owner.
  if (Status made = makeDirs(appDir, 0700); !made.ok()) return made;
  return writeFileAtomic(path, text, 0600);
}

}  // namespace

bool isValidHHMM(std::string_view text) {
  const std::string_view t = trimSpace(text);
  // Settles the length before twoDigits indexes the text. "7:30" fails here for having four
  // characters, while "24:00" passes and fails on the hour.
  if (t.size() != 5 || t[2] != ':') return false;
  const int hour = twoDigits(t, 0);
  const int minute = twoDigits(t, 3);
  return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59;
}

bool isValidISODate(std::string_view text) {
  const std::string_view t = trimSpace(text);
  if (t.size() != 10 || t[4] != '-' || t[7] != '-') return false;
  const int hi = twoDigits(t, 0);
  const int lo = twoDigits(t, 2);
  const int month = twoDigits(t, 5);
  const int day = twoDigits(t, 8);
  if (hi < 0 || lo < 0 || month < 1 || month > 12 || day < 1) return false;
  // The two halves make the year: "2023-02-29" gives 20 * 100 + 23 = 2023, February then has 28
  // days, and 29 is refused.
  return day <= daysInMonth(hi * 100 + lo, month);
}

// Works on its own copy and writes nothing, so due flags are brought up to date in memory on each
// load and reach the file only with the next save.
v05WindowRoofPersisted normalizeWindowRoofPersisted(SystemTime now, v05WindowRoofPersisted state) {
  if (!isValidHHMM(state.bedtime_alarm.bedtime_hhmm)) state.bedtime_alarm.bedtime_hhmm = kDefaultBedtimeHHMM;
  for (v05TinBoxMemo& memo : state.tin_box.memos) {
    if (memo.due_at_iso.empty()) {
      memo.is_due = false;
    } else if (const std::optional<SystemTime> due = parseRFC3339(memo.due_at_iso)) {
      // Due from the exact moment on, and also set back to false if the clock now reads earlier
      // than the due time.
      memo.is_due = now >= *due;
    }
  }
  return state;
}

std::optional<v05WindowRoofPersisted> decodeWindowRoofFile(std::string_view bytes) {
  return decodeStateFile<v05WindowRoofPersisted>(bytes);
}

std::optional<v05WindowPadState> decodeWindowPadFile(std::string_view bytes) {
  return decodeStateFile<v05WindowPadState>(bytes);
}

std::string windowRoofFileText(v05WindowRoofPersisted state) {
  OrderedJson doc = recordJson(state);
  // Leaving the key out loses nothing, because a missing key reads back as the same default.
  if (state.next_memo_seq == 0) doc.erase("next_memo_seq");
  if (state.updated_at.empty()) doc.erase("updated_at");
  return stateFileText(doc);
}

std::string windowPadFileText(const v05WindowPadState& state) {
  OrderedJson doc = recordJson(state);
  if (state.folded_object_id.empty()) doc.erase("folded_object_id");
  return stateFileText(doc);
}

// Normalises whatever was loaded, the default state included, and leaves damagedBytes untouched
// for the caller.
StateForChange<v05WindowRoofPersisted> loadWindowRoofForChange(const std::string& appDir, SystemTime now) {
  auto loaded = loadForChange<v05WindowRoofPersisted>(windowRoofPath(appDir));
  loaded.state = normalizeWindowRoofPersisted(now, std::move(loaded.state));
  return loaded;
}

// The pad has no time-dependent fields to refresh, so its state is returned as decoded.
StateForChange<v05WindowPadState> loadWindowPadForChange(const std::string& appDir) {
  return loadForChange<v05WindowPadState>(windowPadPath(appDir));
}

// Drops damagedBytes: a plain read of a damaged file shows the defaults and leaves the file alone.
v05WindowRoofPersisted loadWindowRoofStateZeroWrite(const std::string& appDir, SystemTime now) {
  return loadWindowRoofForChange(appDir, now).state;
}

v05WindowPadState loadWindowPadStateZeroWrite(const std::string& appDir) {
  return loadWindowPadForChange(appDir).state;
}

Status saveWindowRoofStateAtomic(const std::string& appDir, const v05WindowRoofPersisted& state) {
  return saveStateFile(appDir, windowRoofPath(appDir), windowRoofFileText(state));
}

Status saveWindowPadStateAtomic(const std::string& appDir, const v05WindowPadState& state) {
  return saveStateFile(appDir, windowPadPath(appDir), windowPadFileText(state));
}

// Picks the first free name so that an earlier copy is not overwritten: ".damaged", then
// ".damaged-2" up to ".damaged-100". With all 100 taken it returns an error, and the roof change
// that asked for the copy stops before saving.
Status keepDamagedStateFile(const std::string& path, std::string_view bytes) {
  constexpr int kMaxCopies = 100;
  std::string aside = path + ".damaged";
  for (int n = 2; fileExists(aside); ++n) {
    if (n > kMaxCopies) return Error{"too many damaged copies of " + path};
    aside = path + ".damaged-" + std::to_string(n);
  }
  return writeFileAtomic(aside, bytes, 0600);
}

}  // namespace velkin
