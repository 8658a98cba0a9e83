// The process log's line form, panic records and log rotation.
#include "conversation/gateway/log_rotation.h"
#include "common/files.h"
#include "common/log.h"
#include "common/tasks.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <regex>

namespace velkin {
namespace {

// regex_match has to cover the whole string, so the single space at the end is part of the
// required form.
TEST(ProcessLog, LinePrefixIsSlashedDateAndTime) {
  EXPECT_TRUE(std::regex_match(logLinePrefix(std::time(nullptr)),
                               std::regex(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )")));
}

TEST(Guard, CatchesFailuresAndWritesAPanicRecord) {
  TempDir dir;
  const std::string panic = dir.path() + "/panic.log";
  setPanicLogPath(panic);
  bool after = false;
  // after turns true only if guard swallows the exception and returns. If it escaped, the test
  // would end here.
  guard("unit.task", [] { throw std::runtime_error("boom"); });
  after = true;
  // Changed back before the checks, since a failing ASSERT returns at once and would leave the
  // path pointing into a folder that goes away with dir.
  setPanicLogPath("");
  EXPECT_TRUE(after);
  const FileRead f = readFile(panic);
  ASSERT_TRUE(f.ok());
  EXPECT_TRUE(std::regex_search(f.bytes, std::regex(R"(^\n=== \d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}  unit\.task ===\nboom\n\n)")))
      << f.bytes;
}

// The limit is inclusive: a log of exactly kLogRotateBytes is rotated, one a byte shorter stays.
// The callback says whether a log is held open, and so picks the way.
TEST(LogRotation, RotatesAtFourMiBByRenameOrCopy) {
  TempDir dir;
  const std::string desktop = dir.path() + "/desktop.log";
  const std::string gateway = dir.path() + "/gateway.log";
  ASSERT_TRUE(writeFileAtomic(desktop, std::string(kLogRotateBytes, 'a')).ok());
  ASSERT_TRUE(writeFileAtomic(gateway, std::string(kLogRotateBytes - 1, 'b')).ok());
  // Nothing is reported as open, so the desktop log is renamed and its old name disappears.
  RotateAllLogs(dir.path(), [](const std::string&) { return false; });
  EXPECT_FALSE(fileExists(desktop));
  EXPECT_EQ(readFile(desktop + ".1").bytes.size(), static_cast<std::size_t>(kLogRotateBytes));
  EXPECT_FALSE(fileExists(gateway + ".1"));

  // A log held open is copied and emptied in place.
  ASSERT_TRUE(writeFileAtomic(gateway, std::string(5 * 1024 * 1024, 'c')).ok());
  // Only the gateway log counts as open. It must keep its name and drop to zero bytes, because a
  // writer that has it open would follow a renamed file.
  RotateAllLogs(dir.path(), [&](const std::string& p) { return p == gateway; });
  EXPECT_TRUE(fileExists(gateway));
  EXPECT_EQ(readFile(gateway).bytes.size(), 0u);
  EXPECT_EQ(readFile(gateway + ".1").bytes.size(), 5u * 1024 * 1024);
}

}  // namespace
}  // namespace velkin
