// The window roof's two state files in the app-data folder: window_roof.json (the light lock, the
// bedside bedtime alarm with the ceiling cord, the tin box of memos, the reunion cup) and
// window_pad.json (the window pad's draft and its fold into the room).
//
// Loaders never write ("ZeroWrite"): a missing, unreadable or undecodable file reads as the
// default state, a UTF-8 byte-order mark is skipped, keys the file lacks keep their defaults and
// unknown keys are ignored. The roof state is normalised for the moment it is read for (a memo
// becomes due without a write).
//
// Savers write the whole file (two-space indent, keys in the records' order, one final newline,
// "<", ">" and "&" inside strings as \u003c, \u003e, \u0026, the empty optional keys left out) to
// a unique temporary file that replaces the target, mode 0600, in a 0700 folder; a failure leaves
// the target as it was and is returned.
//
// A file that exists but does not decode is kept: loadFor*Change reports its bytes, and
// keepDamagedStateFile copies them to "<file>.damaged" (or -2, -3, ...) before the change is
// written over it.
//
// The functions take no lock. The routes hold the roof-store or pad-store lock (RoomStage) from
// load to save; the window optics read the roof file without a lock (the rename keeps it whole).
#pragma once

#include "common/clock.h"
#include "common/record_decode.h"
#include "common/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkin {

inline constexpr char kDefaultBedtimeHHMM[] = "01:00";
inline constexpr std::size_t kMaxTinBoxMemos = 12;

struct v05BedtimeAlarmState {
  bool enabled = false;
  std::string bedtime_hhmm = kDefaultBedtimeHHMM;
  bool tonight_override_bright = false;
  std::string override_date;  // YYYY-MM-DD local, empty when not overridden
  bool dwm_tint_active = false;
  std::string last_bedtime_water_date;
};

struct v05TinBoxMemo {
  std::string memo_id;  // "tm_<n>"
  std::string text;
  std::string due_hhmm;
  std::string due_at_iso;
  bool is_due = false;
  std::string created_at;
};

struct v05TinBoxState {
  std::vector<v05TinBoxMemo> memos;  // oldest first, at most 12
};

struct v05ReunionCupState {
  std::string last_sipped_sig;
  std::int64_t last_reunion_cup_at_ms = 0;
  std::int64_t water_ring_started_at_ms = 0;
};

struct v05WindowRoofPersisted {
  bool lock_default_light = false;
  v05BedtimeAlarmState bedtime_alarm;
  v05TinBoxState tin_box;
  v05ReunionCupState reunion_cup;
  std::int64_t next_memo_seq = 0;  // omitted from the file while 0
  std::string updated_at;          // omitted while empty
};

struct v05WindowPadState {
  std::string outer_text;  // up to 600 characters, line breaks as "\n"
  bool folded_in = false;
  std::string folded_trace_id;
  std::string folded_object_id;  // omitted while empty
  std::string folded_at;
  std::string updated_at;
};

void bindFields(RecordFields& fields, v05BedtimeAlarmState& s);
void bindFields(RecordFields& fields, v05TinBoxMemo& s);
void bindFields(RecordFields& fields, v05TinBoxState& s);
void bindFields(RecordFields& fields, v05ReunionCupState& s);
void bindFields(RecordFields& fields, v05WindowRoofPersisted& s);
void bindFields(RecordFields& fields, v05WindowPadState& s);

std::string windowRoofPath(const std::string& appDir);
std::string windowPadPath(const std::string& appDir);

// "HH:MM" (after trimming), 00:00 to 23:59.
bool isValidHHMM(std::string_view text);
// "YYYY-MM-DD" (after trimming), a real calendar date.
bool isValidISODate(std::string_view text);

// The repairs of every load: an invalid bedtime becomes "01:00"; each memo's is_due follows its
// due_at_iso (false when empty, kept when it does not read).
v05WindowRoofPersisted normalizeWindowRoofPersisted(SystemTime now, v05WindowRoofPersisted state);

// Decodes a file's bytes over the defaults (BOM skipped); nothing when they do not decode.
std::optional<v05WindowRoofPersisted> decodeWindowRoofFile(std::string_view bytes);
std::optional<v05WindowPadState> decodeWindowPadFile(std::string_view bytes);
// The exact bytes a saver writes.
std::string windowRoofFileText(v05WindowRoofPersisted state);
std::string windowPadFileText(const v05WindowPadState& state);

v05WindowRoofPersisted loadWindowRoofStateZeroWrite(const std::string& appDir, SystemTime now);
v05WindowPadState loadWindowPadStateZeroWrite(const std::string& appDir);

// A load that precedes a change: the state, and the bytes of a file that exists but did not
// decode (to be kept before the change replaces it).
template <class State>
struct StateForChange {
  State state;
  std::optional<std::string> damagedBytes;
};
StateForChange<v05WindowRoofPersisted> loadWindowRoofForChange(const std::string& appDir, SystemTime now);
StateForChange<v05WindowPadState> loadWindowPadForChange(const std::string& appDir);

[[nodiscard]] Status saveWindowRoofStateAtomic(const std::string& appDir, const v05WindowRoofPersisted& state);
[[nodiscard]] Status saveWindowPadStateAtomic(const std::string& appDir, const v05WindowPadState& state);

// Copies undecodable bytes to "<path>.damaged" (or "<path>.damaged-2", ...), whole, mode 0600.
[[nodiscard]] Status keepDamagedStateFile(const std::string& path, std::string_view bytes);

}  // namespace velkin
