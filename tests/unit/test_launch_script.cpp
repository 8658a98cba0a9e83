// The launch script: exact text, refused names, and a real run in which every value reaches the
// program as one literal word and the group file names the program's own process group.
#include "common/files.h"
#include "common/json.h"
#include "common/text.h"
#include "platform/bash_runner.h"
#include "platform/launch_script.h"
#include "platform/process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace velkin {
namespace {

using namespace std::chrono_literals;

// The environment is written sorted by key, so API_KEY comes before Z_KEY although it is given
// second. Values are quoted twice: it's becomes 'it'\''s' for the inner shell, and then each of
// those quotes is escaped again because the whole command is one quoted word for bash -c.
TEST(LaunchScript, ExactText) {
  auto script = buildLaunchScript("/run/user/1000/velkin-supervisor", "gateway", "/home/ann/velkin-v051",
                                  {{"Z_KEY", "z"}, {"API_KEY", "it's"}}, {"/r/python", "-m", "gateway run"});
  ASSERT_TRUE(script.ok()) << script.error();
  EXPECT_EQ(*script,
            "mkdir -p -m 700 '/run/user/1000/velkin-supervisor'\n"
            "rm -f '/run/user/1000/velkin-supervisor/gateway.pgid'\n"
            "setsid bash -c 'echo $$ > '\\''/run/user/1000/velkin-supervisor/gateway.pgid'\\''; "
            "export API_KEY='\\''it'\\''\\'\\'''\\''s'\\''; export Z_KEY='\\''z'\\''; "
            "cd '\\''/home/ann/velkin-v051'\\'' && exec '\\''/r/python'\\'' '\\''-m'\\'' '\\''gateway run'\\''' &\n"
            "wait\n");
  EXPECT_EQ(shellQuote("a'b"), "'a'\\''b'");
}

// Program names may hold lower-case letters, digits and hyphens, as in day-svc2, but no
// underscore. Environment keys may hold underscores but cannot start with a digit. Keys must be
// plain because the script writes them unquoted after export, where A;B would end the command.
TEST(LaunchScript, RefusesNamesThatAreNotPlain) {
  for (const char* name : {"", "Gateway", "gate way", "../x", "gw;rm", "gw_1"}) {
    EXPECT_FALSE(buildLaunchScript("/s", name, "", {}, {"true"}).ok()) << name;
  }
  for (const char* key : {"", "1A", "A-B", "A B", "A=B", "A;B", "PATH$"}) {
    EXPECT_FALSE(buildLaunchScript("/s", "gateway", "", {{key, "v"}}, {"true"}).ok()) << key;
  }
  EXPECT_TRUE(buildLaunchScript("/s", "day-svc2", "", {{"_OK_1", "v"}}, {"true"}).ok());
}

TEST(LaunchScript, ValuesArriveLiterallyAndTheGroupFileNamesTheProgram) {
  TempDir dir;
  const std::string state = joinPath(dir.path(), "state");
  const std::string work = joinPath(dir.path(), "work dir 'quoted'");
  ASSERT_TRUE(makeDirs(work).ok());
  // Holds characters the shell would act on if they were left unquoted: a quote, a variable, a
  // command substitution, a backslash and separators.
  const std::string tricky = "it's $HOME `id` \"x\" \\ ; && |";
  // Reports as JSON what the started program really sees. Its own single quotes and parentheses
  // have to survive the quoting too.
  const std::string program =
      "import json, os, sys; print(json.dumps({'v': os.environ['V'], 'args': sys.argv[1:], 'cwd': os.getcwd(),"
      " 'pid': os.getpid(), 'pgid': os.getpgid(0), 'sid': os.getsid(0)}))";
  auto script = buildLaunchScript(state, "probe", work, {{"V", tricky}}, {"/usr/bin/python3", "-c", program, tricky, ""});
  ASSERT_TRUE(script.ok());

  // With -s bash reads the script from standard input, so no script file is needed.
  const ProcessResult run = runProcess(ProcessSpec{{"bash", "-s"}, *script, false}, 10s);
  ASSERT_TRUE(run.ok()) << run.err;
  const Json seen = Json::parse(run.out);
  EXPECT_EQ(seen["v"], tricky);
  EXPECT_EQ(seen["args"], Json::array({tricky, ""}));
  EXPECT_EQ(seen["cwd"], work);
  // setsid makes the inner shell the leader of a new session and group, and exec keeps its pid.
  // The pid that shell wrote with $$ is therefore the program's pid, group and session at once.
  EXPECT_EQ(seen["pgid"], seen["pid"]);
  EXPECT_EQ(seen["sid"], seen["pid"]);
  EXPECT_EQ(trimmed(readFile(launchGroupFile(state, "probe")).bytes), std::to_string(seen["pid"].get<int>()));
  struct stat st{};
  // The test never creates this folder itself, because mkdir -p -m sets the mode only on a folder
  // it makes.
  ASSERT_EQ(::stat(state.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// The runtime folder is used only when it is an absolute path to an existing folder closed to
// other users. In the other cases shown, mode 0755 among them, the state goes below the app
// folder.
TEST(LaunchScript, StateFolderIsPrivate) {
  TempDir runtime;  // created 0700
  const std::string app = "/home/ann/.local/share/velkin";
  EXPECT_EQ(launchStateDirFor(app, runtime.path()), joinPath(runtime.path(), "velkin-supervisor"));
  ASSERT_EQ(::chmod(runtime.path().c_str(), 0755), 0);
  EXPECT_EQ(launchStateDirFor(app, runtime.path()), app + "/supervisor");
  EXPECT_EQ(launchStateDirFor(app, ""), app + "/supervisor");
  EXPECT_EQ(launchStateDirFor(app, "relative/run"), app + "/supervisor");
  EXPECT_EQ(launchStateDirFor(app, joinPath(runtime.path(), "missing")), app + "/supervisor");
  EXPECT_EQ(launchGroupFile("/s", "gateway"), "/s/gateway.pgid");
}

}  // namespace
}  // namespace velkin
