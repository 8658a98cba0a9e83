// The app-data folder, found from the environment and created with its subfolder.
#include "common/files.h"
#include "platform/app_data.h"
#include "support/fake_env.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace velkin {
namespace {

// An empty LOCALAPPDATA counts as unset and a relative XDG_DATA_HOME is passed over, so the third
// row falls through to HOME and gives /home/ann/.local/share/velkin.
TEST(AppData, TheFolderFromTheEnvironment) {
  struct Case {
    std::map<std::string, std::string> env;
    const char* want;
  };
  const Case cases[] = {
      {{{"LOCALAPPDATA", "/tmp/a"}, {"XDG_DATA_HOME", "/x"}, {"HOME", "/home/ann"}}, "/tmp/a/velkin"},
      {{{"LOCALAPPDATA", ""}, {"XDG_DATA_HOME", "/x/data"}, {"HOME", "/home/ann"}}, "/x/data/velkin"},
      {{{"XDG_DATA_HOME", "relative"}, {"HOME", "/home/ann"}}, "/home/ann/.local/share/velkin"},
      {{{"HOME", "/home/ann"}}, "/home/ann/.local/share/velkin"},
  };
  for (const auto& c : cases) EXPECT_EQ(appDataDirFrom(envOf(c.env)), c.want);

  TempDir dir;
  const std::string app = joinPath(dir.path(), "deep/velkin");
  // Neither deep nor deep/velkin exists yet, so the missing parents have to be created too.
  ASSERT_TRUE(ensureDirsIn(app).ok());
  struct stat st{};
  ASSERT_EQ(::stat(joinPath(app, "webview").c_str(), &st), 0);
  // The mask drops the file-type bits; what remains must be access for the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace
}  // namespace velkin
