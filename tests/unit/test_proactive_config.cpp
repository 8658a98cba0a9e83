// The proactive reminder settings store: time texts, the quiet window, and the two files.
#include "conversation/profile/proactive_config.h"

#include "common/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>

namespace velkin {
namespace {

// Only the hour is required: "7" gives "07:00", and "7:5" is padded to "07:05". Spaces around the
// colon are dropped, but "7 30" has no colon and is refused. Hour 24, minute 60, a minus sign and
// a third part all return the fallback. "fb" is not a time itself, so seeing it proves the
// fallback path was taken.
TEST(ProactiveTimes, NormalizeHHMM) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {" 08 : 15 ", "08:15"}, {"7", "07:00"},   {"7:5", "07:05"},  {"+8:05", "08:05"}, {"0:0", "00:00"},
      {"23:59", "23:59"},     {"8:60", "fb"},   {"24", "fb"},      {"25:00", "fb"},    {"7:30:00", "fb"},
      {"-1:00", "fb"},        {"", "fb"},       {"ab:cd", "fb"},   {"7 30", "fb"},     {":30", "fb"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalizeHHMM(c.in, "fb"), c.out) << "in: '" << c.in << "'";
}

// Stricter than normalizeHHMM: the colon is required, and a space beside it is refused, though
// outer spaces are trimmed. "08:15" is 8 * 60 + 15 = 495. Valid results run from 0 to 1439, so the
// fallback -1 cannot be mistaken for a time.
TEST(ProactiveTimes, ParseHHMMMinutes) {
  const struct {
    const char* in;
    int out;
  } cases[] = {
      {"08:15", 495}, {" 08:15 ", 495}, {"0:0", 0},  {"23:59", 1439}, {" 8 :15", -1},
      {"8: 15", -1},  {"8", -1},        {"24:00", -1}, {"7:30:00", -1}, {"", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(parseHHMMMinutes(c.in, -1), c.out) << "in: '" << c.in << "'";
}

// The window includes its start and excludes its end. 23:30 is minute 1410 and 07:30 is minute
// 450, so the window wraps past midnight: 449 is quiet, 450 is not. Equal start and end mean an
// empty window, not a whole day. An unreadable start acts as 23:30: with "oops", 1410 is quiet and
// 1400 is not.
TEST(ProactiveTimes, QuietWindow) {
  const struct {
    int minute;
    const char* start;
    const char* end;
    bool quiet;
  } cases[] = {
      {1410, "23:30", "07:30", true},  {449, "23:30", "07:30", true},  {450, "23:30", "07:30", false},
      {720, "23:30", "07:30", false},  {780, "13:00", "14:00", true},  {840, "13:00", "14:00", false},
      {779, "13:00", "14:00", false},  {600, "10:00", "10:00", false}, {1410, "oops", "07:30", true},
      {1400, "oops", "07:30", false},  {460, "23:30", "oops", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isTimeInQuietWindow(c.minute, c.start, c.end), c.quiet) << c.minute << " in " << c.start << "-" << c.end;
  }
}

// GoogleTest builds a new fixture object for each test, so each one starts with its own directory
// and no settings files.
class ProactiveStoreTest : public ::testing::Test {
 protected:
  std::string current() const { return proactiveConfigPath(dir.path()); }
  std::string legacy() const { return legacyProactiveConfigPath(dir.path()); }
  // ASSERT_TRUE needs a void function and leaves only this helper, so after a failed write the
  // calling test still runs on.
  void write(const std::string& path, const std::string& text) { ASSERT_TRUE(writeFileAtomic(path, text).ok()); }
  TempDir dir;
};

TEST_F(ProactiveStoreTest, MissingFilesGiveDefaults) {
  const ProactiveConfig cfg = loadProactiveConfig(dir.path());
  EXPECT_TRUE(cfg.enabled);
  EXPECT_EQ(cfg.quietStart, "23:30");
  EXPECT_EQ(cfg.quietEnd, "07:30");
  EXPECT_TRUE(cfg.dismissedIDs.empty());
}

// Members are decoded one by one: the number in quiet_start leaves that default in place while
// enabled and dismissed_ids are still taken. Member names match in any letter case, as "ENABLED"
// shows, and a null list reads as empty.
TEST_F(ProactiveStoreTest, ReadingDecodesWhatItCanOverTheDefaults) {
  const struct {
    const char* name;
    const char* text;
    bool enabled;
    const char* start;
    const char* end;
    std::vector<std::string> ids;
  } cases[] = {
      {"times repaired", R"({"quiet_start":"7","quiet_end":"7:5"})", true, "07:00", "07:05", {}},
      {"times out of range", R"({"quiet_start":"25:00","quiet_end":"25:00"})", true, "23:30", "07:30", {}},
      {"one member of the wrong type", R"({"enabled":false,"quiet_start":5,"dismissed_ids":["a"]})", false, "23:30",
       "07:30", {"a"}},
      {"null list", R"({"dismissed_ids":null,"ENABLED":false})", false, "23:30", "07:30", {}},
      {"not JSON", "{enabled: no", true, "23:30", "07:30", {}},
  };
  // Its enabled and quiet_start differ from the defaults, so the "not JSON" case also shows that a
  // broken current file yields defaults and not the legacy values.
  write(legacy(), R"({"enabled":false,"quiet_start":"01:00"})");  // never read while current exists
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write(current(), c.text);
    const ProactiveConfig cfg = loadProactiveConfig(dir.path());
    EXPECT_EQ(cfg.enabled, c.enabled);
    EXPECT_EQ(cfg.quietStart, c.start);
    EXPECT_EQ(cfg.quietEnd, c.end);
    EXPECT_EQ(cfg.dismissedIDs, c.ids);
  }
}

TEST_F(ProactiveStoreTest, LegacyFileIsReadAndTheNextSaveWritesBoth) {
  write(legacy(), R"({"enabled":false,"quiet_start":"22:00","quiet_end":"06:00","dismissed_ids":["x"]})");
  ProactiveConfig cfg = loadProactiveConfig(dir.path());
  EXPECT_FALSE(cfg.enabled);
  EXPECT_EQ(cfg.quietStart, "22:00");
  EXPECT_EQ(cfg.dismissedIDs, std::vector<std::string>{"x"});

  // The loose times are normalized on the way out: " 9 " is stored as "09:00" and "6:5" as
  // "06:05".
  saveProactiveConfig(dir.path(), cfg.enabled, " 9 ", "6:5", cfg.dismissedIDs);
  const std::string expected =
      "{\n  \"enabled\": false,\n  \"quiet_start\": \"09:00\",\n  \"quiet_end\": \"06:05\",\n"
      "  \"dismissed_ids\": [\n    \"x\"\n  ]\n}";
  for (const auto& path : {current(), legacy()}) {
    EXPECT_EQ(readFile(path).bytes, expected) << path;
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask keeps just the permission bits; 0600 lets the owner alone read and write.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 2u) << "no temporary files left behind";
}

// Of 150 IDs the oldest 30 are dropped from the front, so the list runs from ping-30 to ping-149.
TEST_F(ProactiveStoreTest, SavingKeepsTheLast120DismissedIDs) {
  std::vector<std::string> ids;
  for (int i = 0; i < 150; ++i) ids.push_back("ping-" + std::to_string(i));
  const std::string nested = joinPath(dir.path(), "app/velkin");  // the folder is created
  saveProactiveConfig(nested, true, "23:30", "07:30", ids);
  // The path only labels failures. Each round loads through the folder, and removing the current
  // file at the end of the first round is what makes the second read the legacy one.
  for (const auto& path : {proactiveConfigPath(nested), legacyProactiveConfigPath(nested)}) {
    const ProactiveConfig cfg = loadProactiveConfig(nested);
    ASSERT_EQ(cfg.dismissedIDs.size(), 120u) << path;
    EXPECT_EQ(cfg.dismissedIDs.front(), "ping-30");
    EXPECT_EQ(cfg.dismissedIDs.back(), "ping-149");
    ::unlink(proactiveConfigPath(nested).c_str());  // the second round reads the legacy file
  }
}

// Each update must load, change and save as one step; otherwise two writers could start from the
// same list and the later save would drop the other's ID. The total of 8 * 10 = 80 stays below the
// 120 kept on saving, so a lower count means a lost update, not trimming.
TEST_F(ProactiveStoreTest, ConcurrentUpdatesLoseNothing) {
  std::vector<std::thread> writers;
  for (int t = 0; t < 8; ++t) {
    writers.emplace_back([this, t] {
      for (int i = 0; i < 10; ++i) {
        (void)updateProactiveConfig(dir.path(), [&](ProactiveConfig& cfg) {
          cfg.dismissedIDs.push_back(std::to_string(t) + "-" + std::to_string(i));
        });
      }
    });
  }
  for (auto& w : writers) w.join();
  EXPECT_EQ(loadProactiveConfig(dir.path()).dismissedIDs.size(), 80u);
}

}  // namespace
}  // namespace velkin
