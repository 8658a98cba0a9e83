// The real desktop executable run as a child process on an app-data folder of the test's own.
#pragma once

#include "support/raw_http.h"
#include "support/temp_dir.h"

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace velkin {

// How the process starts, where a test needs it otherwise than headless from the build.
struct DesktopProcessOptions {
  std::string display{};  // DISPLAY; empty: none (headless)
  std::string binary{};   // the executable; empty: VELKIN_BINARY
  std::vector<std::string> env{};  // more variables, "NAME=value" each (HOME, XDG folders, ...)
};

// The page's session with a desktop process: the cookie its boot link sets and the CSRF token
// of its page, so a test can call its routes as the page does.
struct PageSession {
  int port = 0;  // 0: the session could not be opened
  std::string cookie;
  std::string csrf;
  // A request with the session's cookie and token (and a JSON body when one is given).
  RawResponse request(const std::string& method, const std::string& target, const std::string& body = "") const;
};
// Follows the boot link the desktop printed and reads the page's token.
PageSession openPageSession(int port, const std::string& bootURL);

// How long a test waits for a desktop process to end after a quit, a signal or a hand-over: past
// the desktop's last-resort exit (60 s after a signal), so only a shutdown that hangs runs into
// it. An orderly shutdown runs the gateway clean-up and the day service's stop in bash, seconds
// each on a busy machine.
inline constexpr std::chrono::seconds kProcessExitWait{90};

class DesktopProcess {
 public:
  // Starts VELKIN_BINARY with LOCALAPPDATA=appDataRoot and the arguments.
  DesktopProcess(const std::string& appDataRoot, std::vector<std::string> args = {},
                 const DesktopProcessOptions& options = {});
  ~DesktopProcess();

  // Waits for the boot link on standard output; empty when none came in time (the limit guards
  // against a hang: a sanitizer build starts in seconds on a busy machine).
  std::string waitForBootURL(std::chrono::milliseconds limit = std::chrono::seconds(60));
  int port() const { return port_; }
  // The exit status once the process has ended within the limit.
  std::optional<int> waitExit(std::chrono::milliseconds limit);
  void signal(int sig);
  const std::string& output() const { return out_; }
  pid_t pid() const { return pid_; }
  // The executable under test (VELKIN_BINARY).
  static std::string builtBinary();

 private:
  pid_t pid_ = -1;
  int outFd_ = -1;
  std::string out_;
  int port_ = 0;
  bool reaped_ = false;
};

}  // namespace velkin
