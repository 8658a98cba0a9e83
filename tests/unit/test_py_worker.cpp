// The Python sidecar and pyExec against this machine's python3 as the backend's interpreter.
#include "common/files.h"
#include "common/text.h"
#include "common/tokens.h"
#include "platform/py_worker.h"
#include "platform/wsl_host.h"
#include "platform/wsl_share.h"
#include "support/fake_wsl_host.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <thread>

namespace velkin {
namespace {

using namespace std::chrono_literals;

// A backend root whose venv interpreter is this machine's python3.
std::string layOutRoot(const std::string& dir) {
  const std::string bin = joinPath(dir, "root/vendor/ridiri/.venv/bin");
  EXPECT_TRUE(makeDirs(bin).ok());
  EXPECT_EQ(::symlink("/usr/bin/python3", joinPath(bin, "python").c_str()), 0);
  return joinPath(dir, "root");
}

class PyWorkerTest : public ::testing::Test {
 protected:
  PyWorkerTest() {
    cfg.distro = thisDistroName();
    cfg.root = layOutRoot(dir.path());
  }
  // A snippet that appends one line to a file each time it runs (so tests can count runs), then
  // does `rest`.
  std::string counting(const std::string& rest) const {
    return "open(" + Json(runsFile()).dump() + ", 'a').write('run\\n')\n" + rest;
  }
  std::string runsFile() const { return joinPath(dir.path(), "runs.txt"); }
  std::size_t runs() const {
    const std::string text = readFile(runsFile()).bytes;
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  }

  TempDir dir;
  LocalWslHost wsl;
  PyWorker worker{wsl};
  Config cfg;
};

TEST_F(PyWorkerTest, AnswersAndStaysUp) {
  auto out = worker.Exec("import json, sys\nprint(json.dumps({'a': '中文'}, ensure_ascii=False))\nsys.exit(0)\nprint('never')", 5s, cfg);
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_EQ(out.value(), "{\"a\": \"中文\"}\n");
  // Imported modules stay; globals do not.
  ASSERT_TRUE(worker.Exec("import json\nx = 1", 5s, cfg).ok());
  auto second = worker.Exec("print('json' in __import__('sys').modules, 'x' in globals())", 5s, cfg);
  EXPECT_EQ(second.valueOr("failed"), "True False\n");
  EXPECT_EQ(worker.Stats().up, true);
  EXPECT_EQ(worker.Stats().served, 3);

  // A line longer than any buffer is read whole.
  auto big = worker.Exec("print('x' * 3000000)", 10s, cfg);
  ASSERT_TRUE(big.ok());
  EXPECT_EQ(big->size(), 3000001u);

  worker.Close();
  EXPECT_EQ(worker.Stats().up, false);
  ASSERT_TRUE(worker.Exec("pass", 5s, cfg).ok());
  EXPECT_EQ(worker.Stats().served, 1);  // a fresh sidecar
}

TEST_F(PyWorkerTest, ExceptionKeepsTheSidecarAndReadingSnippetsRunOnceMore) {
  const std::string snippet =
      counting("import sys\nif sys.argv[0] == '-c':\n    raise ValueError('x')\nprint('  one-shot \\0 ')");
  auto direct = worker.Exec(snippet, 5s, cfg);
  ASSERT_FALSE(direct.ok());
  EXPECT_EQ(direct.error(), "ValueError: x");
  EXPECT_TRUE(worker.Stats().up);

  auto read = pyExec(worker, snippet, SnippetKind::read, 5s, cfg);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read.value(), "one-shot");
  EXPECT_EQ(runs(), 3u);

  // A writing snippet that may have run is never run again.
  auto write = pyExec(worker, snippet, SnippetKind::write, 5s, cfg);
  ASSERT_FALSE(write.ok());
  EXPECT_EQ(write.error(), "ValueError: x");
  EXPECT_EQ(runs(), 4u);
}

// The snippet sleeps past every limit and every test run: a call that returns at all returned on
// its own limit, which the error names.
TEST_F(PyWorkerTest, TimeOutRestartsWithinTheLimit) {
  const std::string snippet = counting("import time\ntime.sleep(3600)");
  // Each timed query runs on a warm sidecar, so the snippet surely starts within its limit.
  const auto warm = [&] { ASSERT_TRUE(worker.Exec("pass", 20s, cfg).ok()); };
  warm();
  auto r = worker.Exec(snippet, 1s, cfg);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "查询超时（1s），已重启查询进程");
  EXPECT_FALSE(worker.Stats().up);
  EXPECT_EQ(runs(), 1u);

  // Writing: no second run.
  warm();
  EXPECT_EQ(pyExec(worker, snippet, SnippetKind::write, 1s, cfg).error(), "查询超时（1s），已重启查询进程");
  EXPECT_EQ(runs(), 2u);
  // Reading: the one-shot run gets the same limit, and times out too.
  warm();
  EXPECT_EQ(pyExec(worker, snippet, SnippetKind::read, 1s, cfg).error(), "TIMEOUT");

  // The next query gets a new sidecar.
  EXPECT_EQ(worker.Exec("print(1)", 20s, cfg).valueOr("failed"), "1\n");
}

TEST_F(PyWorkerTest, BrokenRepliesRestartTheSidecar) {
  struct Case {
    const char* snippet;
    const char* error;  // prefix
  };
  const Case cases[] = {
      {"import os\nos.write(1, b'garbage\\n')", "回包解析失败"},
      {"import os\nos.write(1, b'{\"id\": 999999, \"out\": \"\", \"err\": \"\"}\\n')", "回包 ID 不匹配（期望 "},
      {"import os\nos._exit(3)", "EOF"},
      {"import os\nos.write(1, b'[1, 2]\\n')", "回包解析失败"},
  };
  for (const auto& c : cases) {
    auto r = worker.Exec(c.snippet, 5s, cfg);
    ASSERT_FALSE(r.ok()) << c.snippet;
    EXPECT_TRUE(startsWith(r.error(), c.error)) << r.error();
    EXPECT_FALSE(worker.Stats().up) << c.snippet;
    EXPECT_EQ(worker.Exec("print('ok')", 5s, cfg).valueOr("failed"), "ok\n");
  }
  auto mismatch = worker.Exec("import os\nos.write(1, b'{\"id\": 7, \"out\": \"\", \"err\": \"\"}\\n')", 5s, cfg);
  EXPECT_TRUE(endsWith(mismatch.error(), "，收到 7）")) << mismatch.error();
}

TEST_F(PyWorkerTest, OneQueryAtATimeAndNoWaitPastTheLimit) {
  std::vector<std::thread> callers;
  std::vector<std::string> answers(6);
  for (int i = 0; i < 6; ++i) {
    callers.emplace_back([&, i] {
      answers[i] = worker.Exec("print(" + std::to_string(i) + " * 11)", 10s, cfg).valueOr("failed");
    });
  }
  for (auto& t : callers) t.join();
  for (int i = 0; i < 6; ++i) EXPECT_EQ(answers[i], std::to_string(i * 11) + "\n");

  // A long query holds the worker from the moment its marker file exists until the test writes
  // the release file. A query that waited for the lock would wait until then: it would hang the
  // test, or (once the long query's limit ran out) be sent.
  const std::string marker = joinPath(dir.path(), "holding");
  const std::string release = joinPath(dir.path(), "release");
  std::thread slow([&] {
    EXPECT_TRUE(worker
                    .Exec("import os, time\nopen(" + Json(marker).dump() + ", 'w').close()\nwhile not os.path.exists(" +
                              Json(release).dump() + "):\n    time.sleep(0.01)",
                          std::chrono::minutes(10), cfg)
                    .ok());
  });
  while (!fileExists(marker)) std::this_thread::sleep_for(10ms);
  auto busy = worker.query("print(1)", 300ms, cfg);
  EXPECT_TRUE(writeFileAtomic(release, "").ok());
  slow.join();
  EXPECT_FALSE(busy.sent);
  EXPECT_TRUE(startsWith(busy.result.error(), "查询进程忙")) << busy.result.error();
}

TEST_F(PyWorkerTest, StartFailureFallsBackToOneShot) {
  Config missing = cfg;
  missing.root = joinPath(dir.path(), "nowhere");
  auto r = worker.query("print(1)", 2s, missing);
  EXPECT_FALSE(r.sent);
  EXPECT_TRUE(startsWith(r.result.error(), "start ")) << r.result.error();
  EXPECT_FALSE(worker.Stats().up);

  // A writing snippet runs once, one-shot, when the sidecar never ran it.
  FakeWslHost noSidecar;  // spawns fail; runs happen on this machine
  noSidecar.onRun = [](const WslCommand& cmd) { return runProcess(ProcessSpec{cmd.argv, cmd.input, cmd.mergeStderr}, 5s); };
  PyWorker w(noSidecar);
  auto once = pyExec(w, counting("print('once')"), SnippetKind::write, 5s, cfg);
  EXPECT_EQ(once.valueOr("failed"), "once");
  EXPECT_EQ(runs(), 1u);
  ASSERT_EQ(noSidecar.runs().size(), 1u);
  EXPECT_EQ(noSidecar.runs()[0].argv, (std::vector<std::string>{cfg.root + "/vendor/ridiri/.venv/bin/python", "-B", "-"}));
  EXPECT_EQ(noSidecar.spawnedDistros().size(), 1u);
}

TEST_F(PyWorkerTest, DistributionOrRootChangeRestarts) {
  FakeWslHost fake;
  fake.runLocally = true;
  PyWorker w(fake);
  Config a = cfg;
  a.distro = "Ubuntu";
  Config b = a;
  b.profile = "/elsewhere";  // the profile alone does not restart
  Config c = a;
  c.distro = "Debian";
  Config d = c;
  d.root = joinPath(dir.path(), "root/.");
  for (const Config* each : {&a, &b, &c, &d}) ASSERT_TRUE(w.Exec("pass", 5s, *each).ok());
  EXPECT_EQ(fake.spawnedDistros(), (std::vector<std::string>{"Ubuntu", "Debian", "Debian"}));

  // Another distribution on this machine fails as wsl.exe does.
  Config elsewhere = cfg;
  elsewhere.distro = "NoSuchDistro";
  EXPECT_EQ(pyExec(worker, "print(1)", SnippetKind::read, 2s, elsewhere).error(), kNoSuchDistribution);
}

TEST_F(PyWorkerTest, InputTravelsEncodedAndNeverComesBackInErrors) {
  const Json input = {{"api_key", "sk-very-secret-key-0123456789"}, {"text", "引号 \" 和 '"}, {"n", 3}};
  const std::string echo = "import base64, json\n"
                           "_IN = json.loads(base64.b64decode('__VELKIN_B64__').decode('utf-8'))\n"
                           "print(json.dumps({'same': _IN['text'], 'n': _IN['n'] + 1}, ensure_ascii=False))";
  const std::string filled = pyScriptWithInput(echo, input);
  EXPECT_EQ(filled.find("__VELKIN_B64__"), std::string::npos);
  EXPECT_EQ(filled.find("sk-very-secret"), std::string::npos);
  auto echoed = pyExec(worker, filled, SnippetKind::read, 5s, cfg);
  ASSERT_TRUE(echoed.ok()) << echoed.error();
  EXPECT_EQ(Json::parse(echoed.value()), (Json{{"same", "引号 \" 和 '"}, {"n", 4}}));

  // A snippet that fails on the line holding its input: the one-shot run's traceback shows that
  // line, and the error keeps nothing of the encoded input.
  const std::string broken = pyScriptWithInput(
      "import base64, json\n_IN = json.loads(base64.b64decode(\"__VELKIN_B64__\")))\n", input);
  const std::string encoded = base64Encode(dumpJson(input));
  for (SnippetKind kind : {SnippetKind::read, SnippetKind::write}) {
    auto r = pyExec(worker, broken, kind, 5s, cfg);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find("SyntaxError"), std::string::npos) << r.error();
    EXPECT_EQ(r.error().find(encoded.substr(0, 8)), std::string::npos) << r.error();
  }
  // Cut at the output limit, what is left of the input goes too.
  const std::string longSnippet = pyScriptWithInput("x = '__VELKIN_B64__'", Json{{"k", std::string(600, 'a')}});
  const std::string longEncoded = base64Encode(dumpJson(Json{{"k", std::string(600, 'a')}}));
  EXPECT_EQ(redactSnippetInput("line: x = '" + longEncoded.substr(0, 300) + "…", longSnippet), "line: x = '***…");
  EXPECT_EQ(redactSnippetInput("ValueError: provider", "print('provider')"), "ValueError: provider");
}

TEST(PyScriptWithInput, EveryPlaceholderGetsTheInput) {
  EXPECT_EQ(pyScriptWithInput("a='__VELKIN_B64__' b=\"__VELKIN_B64__\"", Json::object()), "a='e30=' b=\"e30=\"");
  EXPECT_EQ(pyScriptWithInput("no placeholder", Json{{"k", 1}}), "no placeholder");
}

}  // namespace
}  // namespace velkin
