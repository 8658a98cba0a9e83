// The window roof's state files (loading, normalising, the exact saved bytes, damaged files and
// write failures) and the format and text checks the roof routes share.
#include "features/stage/plain_text_check.h"
#include "features/stage/window_roof_request.h"
#include "features/stage/window_roof_store.h"

#include "common/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace velkin {
namespace {

// The tests follow the roof and pad states from raw bytes to normalised values and back to exact
// file text, then check the small text rules for times, dates, plain text and the request header.
// Loading a roof needs a moment, because due flags are worked out against it; this fixed one,
// 10:00 at +08:00, is 02:00 in UTC. Loading for a change also hands back the bytes of a file that
// did not decode, so that they can be put aside before a save replaces them. Files live in a fresh
// temporary folder per test.
const SystemTime kNow = *parseRFC3339("2026-12-16T10:00:00+08:00");

// Writes the bytes as given, so a test can store text that the save functions would not produce. A
// failed assertion here leaves just this helper; the calling test is marked as failed but goes on.
void writeRoof(const std::string& dir, std::string_view text) {
  ASSERT_TRUE(writeFileAtomic(windowRoofPath(dir), text).ok());
}

// A directory is listed in no fixed order, so the names are sorted before they are compared.
std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(WindowRoofStore, WithoutFilesBothStatesAreTheDefaults) {
  TempDir dir;
  const v05WindowRoofPersisted roof = loadWindowRoofStateZeroWrite(dir.path(), kNow);
  EXPECT_FALSE(roof.lock_default_light);
  EXPECT_FALSE(roof.bedtime_alarm.enabled);
  EXPECT_EQ(roof.bedtime_alarm.bedtime_hhmm, "01:00");
  EXPECT_TRUE(roof.tin_box.memos.empty());
  EXPECT_EQ(roof.reunion_cup.last_sipped_sig, "");
  EXPECT_EQ(roof.reunion_cup.last_reunion_cup_at_ms, 0);
  const v05WindowPadState pad = loadWindowPadStateZeroWrite(dir.path());
  EXPECT_EQ(pad.outer_text, "");
  EXPECT_FALSE(pad.folded_in);
  EXPECT_TRUE(namesIn(dir.path()).empty()) << "loading writes nothing";
}

TEST(WindowRoofStore, ReadsAFileWithAByteOrderMarkAndKeepsDefaultsForMissingKeys) {
  TempDir dir;
  // The three bytes before the brace are the UTF-8 byte order mark. The key x is unknown and is
  // passed over, and the alarm object lacks its bedtime, which must then come from the default and
  // not be empty.
  writeRoof(dir.path(), "\xEF\xBB\xBF{\"lock_default_light\":true,\"bedtime_alarm\":{\"enabled\":true},\"x\":1}");
  const v05WindowRoofPersisted roof = loadWindowRoofStateZeroWrite(dir.path(), kNow);
  EXPECT_TRUE(roof.lock_default_light);
  EXPECT_TRUE(roof.bedtime_alarm.enabled);
  EXPECT_EQ(roof.bedtime_alarm.bedtime_hhmm, "01:00");
}

TEST(WindowRoofStore, AnUndecodableFileReadsAsTheDefaultAndIsKeptBeforeItIsReplaced) {
  TempDir dir;
  // The text breaks off after the lock was given as true. The load below must still say false:
  // nothing read before the damage may leak into the result.
  const std::string broken = R"({"lock_default_light":true,"tin_box":)";
  writeRoof(dir.path(), broken);
  EXPECT_FALSE(loadWindowRoofStateZeroWrite(dir.path(), kNow).lock_default_light);

  // Unlike the plain load, this one returns the damaged bytes next to the state, so the caller can
  // keep them before writing.
  const auto loaded = loadWindowRoofForChange(dir.path(), kNow);
  ASSERT_TRUE(loaded.damagedBytes.has_value());
  EXPECT_EQ(*loaded.damagedBytes, broken);
  const std::string path = windowRoofPath(dir.path());
  // The first copy takes the name ending in .damaged, and the second finds it taken and moves on
  // to .damaged-2.
  ASSERT_TRUE(keepDamagedStateFile(path, *loaded.damagedBytes).ok());
  ASSERT_TRUE(keepDamagedStateFile(path, "second").ok());
  EXPECT_EQ(readFile(path + ".damaged").bytes, broken);
  EXPECT_EQ(readFile(path + ".damaged-2").bytes, "second") << "an earlier copy is never overwritten";
  EXPECT_EQ(fileMode(path + ".damaged"), 0600u);

  // This is well-formed JSON, but a string stands where a boolean belongs, and that counts as
  // damage just like broken syntax.
  writeRoof(dir.path(), R"({"lock_default_light":"yes"})");
  EXPECT_TRUE(loadWindowRoofForChange(dir.path(), kNow).damagedBytes.has_value()) << "a wrong type does not decode";
  std::filesystem::remove(path);
  EXPECT_FALSE(loadWindowRoofForChange(dir.path(), kNow).damagedBytes.has_value()) << "a missing file is no damage";
}

TEST(WindowRoofStore, NormalisesBedtimesAndDueFlagsForTheMoment) {
  // Hours need two digits and must be in range, otherwise the default 01:00 takes over. A valid
  // time with spaces around it is accepted and handed back with its spaces, so code that uses it
  // must allow for them.
  const struct {
    const char* stored;
    const char* read;
  } bedtimes[] = {{"25:00", "01:00"}, {"1:00", "01:00"}, {"+1:00", "01:00"}, {"", "01:00"},
                  {"23:59", "23:59"}, {" 07:30 ", " 07:30 "}};
  for (const auto& c : bedtimes) {
    SCOPED_TRACE(c.stored);
    v05WindowRoofPersisted s;
    s.bedtime_alarm.bedtime_hhmm = c.stored;
    EXPECT_EQ(normalizeWindowRoofPersisted(kNow, s).bedtime_alarm.bedtime_hhmm, c.read);
  }

  v05WindowRoofPersisted s;
  // The stored flags of the first, second, third and fifth memo are wrong on purpose, to show that
  // the flag is recomputed. A memo without a time is not due, one whose time cannot be read is,
  // and 02:00Z is exactly the test's moment, which already counts as due.
  s.tin_box.memos = {{"tm_1", "过去", "09:00", "2026-12-16T09:00:00+08:00", false, ""},
                     {"tm_2", "将来", "11:00", "2026-12-16T11:00:00+08:00", true, ""},
                     {"tm_3", "没有时间", "", "", true, ""},
                     {"tm_4", "读不出", "", "not a time", true, ""},
                     {"tm_5", "正好", "10:00", "2026-12-16T02:00:00Z", false, ""}};
  const auto memos = normalizeWindowRoofPersisted(kNow, s).tin_box.memos;
  const bool expected[] = {true, false, false, true, true};
  for (std::size_t i = 0; i < memos.size(); ++i) EXPECT_EQ(memos[i].is_due, expected[i]) << memos[i].memo_id;
}

TEST(WindowRoofStore, SavesTheExactFileFormWholeAndPrivate) {
  TempDir dir;
  // The folder does not exist yet, so the save has to create it, and the mode check below covers
  // that too.
  const std::string appDir = dir.path() + "/velkin";
  v05WindowRoofPersisted s;
  s.tin_box.memos = {{"tm_1", "<b>拿 & 放</b>", "", "", false, "2026-12-16T10:00:00+08:00"}};
  ASSERT_TRUE(saveWindowRoofStateAtomic(appDir, s).ok());
  const std::string expected = R"({
  "lock_default_light": false,
  "bedtime_alarm": {
    "enabled": false,
    "bedtime_hhmm": "01:00",
    "tonight_override_bright": false,
    "override_date": "",
    "dwm_tint_active": false,
    "last_bedtime_water_date": ""
  },
  "tin_box": {
    "memos": [
      {
        "memo_id": "tm_1",
        "text": "\u003cb\u003e拿 \u0026 放\u003c/b\u003e",
        "due_hhmm": "",
        "due_at_iso": "",
        "is_due": false,
        "created_at": "2026-12-16T10:00:00+08:00"
      }
    ]
  },
  "reunion_cup": {
    "last_sipped_sig": "",
    "last_reunion_cup_at_ms": 0,
    "water_ring_started_at_ms": 0
  }
}
)";
  EXPECT_EQ(readFile(windowRoofPath(appDir)).bytes, expected);
  EXPECT_EQ(fileMode(windowRoofPath(appDir)), 0600u);
  EXPECT_EQ(fileMode(appDir), 0700u);
  EXPECT_EQ(namesIn(appDir), std::vector<std::string>{"window_roof.json"}) << "no temporary file is left";
  // Reading the file back undoes the escapes, so the memo's text is the same as before the save.
  EXPECT_EQ(loadWindowRoofStateZeroWrite(appDir, kNow).tin_box.memos[0].text, "<b>拿 & 放</b>");

  s.tin_box.memos.clear();
  s.next_memo_seq = 3;
  s.updated_at = "2026-12-16T10:00:00+08:00";
  // An empty memo list stays as [] and is not dropped or null. Once set, the two optional keys
  // come last, in this order.
  const std::string text = windowRoofFileText(s);
  EXPECT_NE(text.find("\"memos\": []"), std::string::npos) << text;
  EXPECT_NE(text.find("\"next_memo_seq\": 3,\n  \"updated_at\": \"2026-12-16T10:00:00+08:00\"\n}\n"), std::string::npos)
      << text;

  v05WindowPadState pad{"第一行\n第二行", true, "trace-1", "", "t", "t"};
  // An empty folded_object_id is left out of the pad's file altogether; once set, it survives the
  // save and load below.
  EXPECT_EQ(windowPadFileText(pad).find("folded_object_id"), std::string::npos);
  pad.folded_object_id = "home_desk";
  ASSERT_TRUE(saveWindowPadStateAtomic(appDir, pad).ok());
  const v05WindowPadState back = loadWindowPadStateZeroWrite(appDir);
  EXPECT_EQ(back.outer_text, "第一行\n第二行");
  EXPECT_EQ(back.folded_object_id, "home_desk");
}

TEST(WindowRoofStore, AFolderInThePlaceOfTheFileFailsTheSaveAndLeavesIt) {
  TempDir dir;
  // A folder under the file's own name blocks the save at its last step, since a file cannot
  // replace it.
  ASSERT_TRUE(makeDirs(windowRoofPath(dir.path())).ok());
  const Status saved = saveWindowRoofStateAtomic(dir.path(), v05WindowRoofPersisted{});
  EXPECT_FALSE(saved.ok());
  EXPECT_FALSE(saved.error().empty());
  EXPECT_TRUE(isDirectory(windowRoofPath(dir.path())));
  // The sole name left is the folder itself, so a failed save also clears away its temporary file.
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"window_roof.json"});
}

TEST(WindowRoofChecks, ClockTimesAndDates) {
  // A time is two digits, a colon and two digits, from 00:00 to 23:59, with outer spaces allowed.
  // The last case starts with a full-width zero, which looks like a digit but is several bytes in
  // UTF-8 and must not pass.
  const struct {
    const char* text;
    bool valid;
  } times[] = {{"00:00", true}, {"23:59", true}, {" 07:30 ", true}, {"24:00", false}, {"7:30", false},
               {"07:60", false}, {"0730", false}, {"07-30", false}, {"", false},      {"０7:30", false}};
  for (const auto& c : times) EXPECT_EQ(isValidHHMM(c.text), c.valid) << c.text;

  // The day is checked against its month and year: 2024 and 2000 have a 29 February, but 2026 does
  // not, and neither does 1900, a century not divisible by 400.
  const struct {
    const char* text;
    bool valid;
  } dates[] = {{"2026-12-16", true},  {"2024-02-29", true},  {"2026-02-29", false}, {"2026-02-30", false},
               {"2000-02-29", true},  {"1900-02-29", false}, {"2026-13-01", false}, {"2026-04-31", false},
               {"2026-00-10", false}, {"2026-1-01", false},  {" 2026-12-16 ", true}, {"", false}};
  for (const auto& c : dates) EXPECT_EQ(isValidISODate(c.text), c.valid) << c.text;
}

TEST(WindowRoofChecks, EmojiSymbolsAndControlCharacters) {
  const struct {
    const char* name;
    std::string text;
    bool lineBreaksAllowed;
    bool disallowed;
  } cases[] = {
      {"plain Chinese", "明天下午3点取快递", false, false},
      {"an emoji", "买牛奶🥛", false, true},
      {"a sun from the symbols block", "晴☀", false, true},
      {"a variation selector", "心\xEF\xB8\x8F", false, true},
      {"the degree sign", "36.5°", false, true},
      {"the copyright sign", "©", false, true},
      {"a bell", "a\x07", false, true},
      {"U+0085", "a\xC2\x85", false, true},
      {"DEL", "a\x7F", false, true},
      {"a line feed on one line", "a\nb", false, true},
      {"line feed, CR and tab on a pad", "a\r\nb\tc", true, false},
      {"a bell on a pad", "a\x07", true, true},
      {"punctuation and the yen sign", "（好）、¥5", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(containsDisallowedEmojiOrControl(c.text, c.lineBreaksAllowed), c.disallowed);
  }
}

TEST(WindowRoofChecks, TheRoutesCsrfHeaderMustMatchAHeldToken) {
  // A blank held token matches nothing, not even an equally blank header, so a missing token
  // closes the routes instead of opening them. Spaces and tabs around the header are ignored, but
  // the rest must be equal in full.
  const struct {
    const char* name;
    const char* held;
    const char* header;
    bool passes;
  } cases[] = {
      {"no token held", "", "", false},
      {"blank token held", "  ", "  ", false},
      {"no header", "tok-123", "", false},
      {"wrong header", "tok-123", "tok-124", false},
      {"prefix only", "tok-123", "tok-12", false},
      {"padded header", "tok-123", "  tok-123\t", true},
      {"right header", "tok-123", "tok-123", true},
  };
  for (const auto& c : cases) EXPECT_EQ(roofCSRFHeaderMatches(c.held, c.header), c.passes) << c.name;
}

TEST(WindowRoofChecks, OneLinePlainText) {
  // A run of breaks, tabs or spaces becomes one space, so the CR and LF pair leaves a single gap,
  // and the ends are trimmed.
  EXPECT_EQ(oneLinePlainText(" 买\r\n牛奶\t和\r面包\n "), "买 牛奶 和 面包");
  // Text made of nothing but breaks comes out empty, so a caller can test for emptiness after this
  // step.
  EXPECT_EQ(oneLinePlainText("\r\n\t"), "");
}

}  // namespace
}  // namespace velkin
