// The opener: only web addresses and existing folders reach `xdg-open`, by argument vector.
#include "platform/opener.h"

#include "common/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

namespace velkin {
namespace {

TEST(Opener, WebAddresses) {
  const struct {
    const char* url;
    bool web;
  } cases[] = {
      {"http://127.0.0.1:1/__velkin_boot?t=ab#talk", true}, {"HTTPS://example.org/x", true},
      {"https://", false},       {"http:///etc", false},     {"file:///etc/passwd", false},
      {"javascript:alert(1)", false}, {"ftp://x", false},   {"-http://x", false},
      {"http://a b", false},     {"http://a\nb", false},     {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isWebAddress(c.url), c.web) << c.url;
}

TEST(Opener, StartsTheProgramWithOneArgumentAndRefusesTheRest) {
  TempDir dir;
  const std::string record = joinPath(dir.path(), "args");
  const std::string script = joinPath(dir.path(), "fake-open");
  ASSERT_TRUE(writeFileAtomic(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + record + "'; done\n", 0700).ok());
  XdgOpener opener(script);
  // A shell would act on the quote, the semicolon and `$(id)`; finding them unchanged in the
  // record shows that none was involved.
  EXPECT_TRUE(opener.openURL("https://example.org/a'b;$(id)").ok());
  EXPECT_TRUE(opener.openFolder(dir.path()).ok());
  EXPECT_FALSE(opener.openURL("file:///etc/passwd").ok());
  EXPECT_FALSE(opener.openFolder(joinPath(dir.path(), "missing")).ok());
  EXPECT_FALSE(opener.openFolder("relative").ok());
  // A program that cannot be started is reported by the call itself.
  EXPECT_FALSE(XdgOpener(joinPath(dir.path(), "no-such-program")).openURL("https://example.org").ok());
  std::string lines;
  for (int i = 0; i < 1500; ++i) {  // up to 30 s for the detached children on a loaded machine
    const FileRead f = readFile(record);
    // Two calls succeed with one argument each, so exactly two lines are awaited. With more,
    // `lines` stays empty and both checks below fail. The children may write in either order,
    // hence the searches instead of one comparison.
    if (f.ok() && std::count(f.bytes.begin(), f.bytes.end(), '\n') == 2) {
      lines = f.bytes;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_NE(lines.find("https://example.org/a'b;$(id)\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find(dir.path() + "\n"), std::string::npos) << lines;
}

}  // namespace
}  // namespace velkin
