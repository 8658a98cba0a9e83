// The ink dial's and the paper lots' files in a temporary app-data folder: what is written, what
// is read back, and what a damaged or blocked file comes to.
#include "common/files.h"
#include "common/json.h"
#include "common/record_decode.h"
#include "features/stage/ink_dial.h"
#include "features/stage/paper_lots.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>

namespace velkin {
namespace {

using namespace std::chrono;

// One fixed moment for all writes. Expected stamps are built with rfc3339Local from it, so they
// hold in whatever time zone the tests run.
const SystemTime kNow = sys_days(year(2026) / 12 / 15) + hours(11);

std::string fileText(const std::string& path) { return readFile(path).bytes; }

// The test framework builds a new fixture for each test, so no file or folder carries over from
// one test to the next.
class StageTwistFiles : public ::testing::Test {
 protected:
  // Must stay above appData, whose initialiser calls tmp.path(): members are initialised in the
  // order they are declared.
  TempDir tmp;
  std::string appData = joinPath(tmp.path(), "velkin");  // made by the first write
};

// Follows one dial object, which has both a file and a memory, beside fresh InkDial objects, which
// have the file alone. Where the two answers differ, the value came from memory.
TEST_F(StageTwistFiles, TheInkDialIsSavedWholeAndAFileWinsOverMemory) {
  InkDial dial;
  EXPECT_EQ(dial.loadV05InkDialMode(appData), "offline_zero") << "no file";
  ASSERT_TRUE(dial.saveV05InkDialMode(appData, " micro_amber ", kNow).ok());
  const std::string path = v05InkDialConfigPath(appData);
  EXPECT_EQ(path, appData + "/.velkin-v05-ink-dial.json");
  // The whole file is compared, which pins the trimmed mode, the member order, the two-space
  // indentation and the absence of a final newline.
  EXPECT_EQ(fileText(path), "{\n  \"mode\": \"micro_amber\",\n  \"updated_at\": \"" + rfc3339Local(kNow) + "\"\n}");
  EXPECT_EQ(fileMode(path), 0600u);
  EXPECT_EQ(fileMode(appData), 0700u);
  EXPECT_EQ(dial.loadV05InkDialMode(appData), "micro_amber");
  EXPECT_EQ(InkDial().loadV05InkDialMode(appData), "micro_amber") << "a new process reads the file";

  // A file naming no mode, or not decoding, falls back to what this process remembers.
  for (const char* bytes : {R"({"mode": "turbo"})", R"({"mode": "Micro_amber"})", R"({"mode": 3})", "{", "[]"}) {
    // Each pass replaces the file, while dial still remembers micro_amber from its save. Loading a
    // bad file must not disturb that memory, or the later passes would fail. "Micro_amber" is
    // among the bad ones because mode names are matched with case.
    ASSERT_TRUE(writeFileAtomic(path, bytes).ok());
    EXPECT_EQ(dial.loadV05InkDialMode(appData), "micro_amber") << bytes;
    EXPECT_EQ(InkDial().loadV05InkDialMode(appData), "offline_zero") << bytes;
  }
  // The value is trimmed on reading too, and a valid file overrides the remembered micro_amber.
  ASSERT_TRUE(writeFileAtomic(path, R"({"MODE": " local_small_model "})").ok());
  EXPECT_EQ(dial.loadV05InkDialMode(appData), "local_small_model") << "keys match without regard to case";
}

TEST_F(StageTwistFiles, AnUnknownModeIsRefusedAndNothingIsWritten) {
  InkDial dial;
  // Trimming comes before the check, so the message carries the mode without its blanks, yet the
  // capital M still makes it unknown.
  const Status refused = dial.saveV05InkDialMode(appData, " Micro_amber ", kNow);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "invalid ink dial mode: Micro_amber");
  EXPECT_FALSE(fileExists(appData)) << "not even the folder";
  EXPECT_EQ(dial.loadV05InkDialMode(appData), "offline_zero");
}

// The file is taken away after a good save and a folder blocks its path, so the final load can be
// answered from memory alone. It must give local_small_model: memory may change only once the
// write has succeeded.
TEST_F(StageTwistFiles, ADialThatCouldNotBeSavedIsNotRemembered) {
  InkDial dial;
  ASSERT_TRUE(dial.saveV05InkDialMode(appData, "local_small_model", kNow).ok());
  ASSERT_TRUE(removeFile(v05InkDialConfigPath(appData)).ok());
  ASSERT_TRUE(makeDirs(v05InkDialConfigPath(appData)).ok());  // a folder where the file goes
  EXPECT_FALSE(dial.saveV05InkDialMode(appData, "micro_amber", kNow).ok());
  EXPECT_EQ(dial.loadV05InkDialMode(appData), "local_small_model");
}

// The number makes each draw recognisable in the log. The blanks around the option are there to be
// trimmed: the expected texts further down have none.
V05PaperLotEntry draw(int n, bool tore = false) {
  return paperLotDraw(" 第" + std::to_string(n) + "张 ", "另一边", tore, kNow);
}

// Gives the drawn options in file order, and an empty list when the log does not parse or is not
// an object. An object must hold draws, and each entry a drawn_option string.
std::vector<std::string> drawnOptions(const std::string& appData) {
  const Result<Json> doc = parseJson(fileText(v05PaperLotsPath(appData)));
  std::vector<std::string> drawn;
  if (doc.ok() && doc->is_object()) {
    for (const Json& entry : (*doc)["draws"]) drawn.push_back(entry["drawn_option"]);
  }
  return drawn;
}

// With 21 draws appended to a log of 20, draw 1 drops out and draws 2 to 21 stay, oldest first.
// Only the last ticket is torn, so the two ends of the list show both outcomes.
TEST_F(StageTwistFiles, TheLotLogKeepsTheLast20DrawsInTheirOrder) {
  for (int n = 1; n <= 21; ++n) ASSERT_TRUE(appendV05PaperLotLog(appData, draw(n, n == 21), kNow)) << n;
  const std::string path = v05PaperLotsPath(appData);
  EXPECT_EQ(path, appData + "/.velkin-v05-paper-lots.json");
  std::vector<std::string> expected;
  for (int n = 2; n <= 21; ++n) expected.push_back("第" + std::to_string(n) + "张");
  EXPECT_EQ(drawnOptions(appData), expected);
  EXPECT_EQ(fileMode(path), 0600u);
  EXPECT_EQ(fileMode(appData), 0700u);

  // Parsed as OrderedJson because its comparison also takes the order of members into account,
  // which a sorted object would hide.
  const OrderedJson file = OrderedJson::parse(fileText(path));
  const OrderedJson last = {{"drawn_option", "第21张"}, {"other_option", "另一边"}, {"chosen", "另一边"},
                            {"mode", "TORN_TICKET_TRUE_WISH"}, {"user_tore_ticket", true},
                            {"drawn_at", rfc3339Local(kNow)}};
  EXPECT_EQ(file["draws"].back(), last);
  // An accepted lot takes the drawn option as chosen, whereas the torn one above takes the other
  // option.
  EXPECT_EQ(file["draws"].front()["chosen"], "第2张");
  EXPECT_EQ(file["draws"].front()["mode"], "ACCEPTED_LOT");
  EXPECT_EQ(file["updated_at"], rfc3339Local(kNow));
  EXPECT_EQ(dumpJson(file, 2), fileText(path)) << "two-space indentation, members in their order";
  std::vector<std::string> keys;
  for (const auto& [key, value] : file.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"draws", "updated_at"}));
}

TEST_F(StageTwistFiles, ABareListIsReadAsTheDrawsAndRewrittenAsTheObject) {
  ASSERT_TRUE(makeDirs(appData).ok());
  // The null is not dropped and does not make the log damaged: it is read as an entry with empty
  // fields, so the result has four draws with "" in third place.
  const Json bare = Json::array({recordJson(draw(1)), recordJson(draw(2)), nullptr});
  ASSERT_TRUE(writeFileAtomic(v05PaperLotsPath(appData), dumpJson(bare)).ok());
  ASSERT_TRUE(appendV05PaperLotLog(appData, draw(4), kNow));
  EXPECT_EQ(drawnOptions(appData), (std::vector<std::string>{"第1张", "第2张", "", "第4张"}));
}

TEST_F(StageTwistFiles, ADamagedLogIsKeptAsideBeforeItIsReplaced) {
  ASSERT_TRUE(makeDirs(appData).ok());
  const std::string path = v05PaperLotsPath(appData);
  // One field of the wrong type in a single draw condemns the whole log, just like text that is
  // not JSON. Each pass puts damaged bytes over the good log left by the pass before, so exactly
  // two files are set aside. The second gets the suffix -2, because reusing the first name would
  // destroy the earlier copy.
  for (const char* damaged : {R"({"draws": [{"chosen": 5}]})", "{not json"}) {
    ASSERT_TRUE(writeFileAtomic(path, damaged).ok());
    ASSERT_TRUE(appendV05PaperLotLog(appData, draw(9), kNow)) << damaged;
    EXPECT_EQ(drawnOptions(appData), std::vector<std::string>{"第9张"}) << damaged;
  }
  EXPECT_EQ(fileText(path + ".damaged"), R"({"draws": [{"chosen": 5}]})");
  EXPECT_EQ(fileText(path + ".damaged-2"), "{not json");
  EXPECT_EQ(fileMode(path + ".damaged"), 0600u);
}

// The failure comes back as false, and the folder in the way stays where it is instead of being
// set aside like a damaged file.
TEST_F(StageTwistFiles, ALogThatCannotBeWrittenIsNotRecorded) {
  ASSERT_TRUE(makeDirs(v05PaperLotsPath(appData)).ok());  // a folder where the file goes
  EXPECT_FALSE(appendV05PaperLotLog(appData, draw(1), kNow));
  EXPECT_TRUE(isDirectory(v05PaperLotsPath(appData)));
}

}  // namespace
}  // namespace velkin
