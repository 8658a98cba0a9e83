/*
 * Runs the desktop executable as a child whose standard output and standard error share one pipe,
 * and calls it over HTTP as its page would. A test starts the process, waits for the boot link,
 * which also sets the port, and hands both to openPageSession. The two waits append what they read
 * to out_. waitExit reaps the child; if it has not, the destructor kills and reaps it.
 */
#include "support/desktop_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <stdexcept>
#include <thread>

namespace velkin {

PageSession openPageSession(int port, const std::string& bootURL) {
  const std::size_t boot = bootURL.find("/__velkin_boot");
  if (boot == std::string::npos) return {};
  const RawResponse booted = rawExchange(port, buildRequest("GET", bootURL.substr(boot), port));
  const std::string setCookie = booted.header("set-cookie");
  // Keeps the part before the first ';', since a Cookie header carries no attributes: "sid=ab;
  // Path=/" becomes "sid=ab". Without a ';' the whole value is kept.
  PageSession session{.port = port, .cookie = setCookie.substr(0, setCookie.find(';')), .csrf = ""};
  const RawResponse page = rawExchange(port, buildRequest("GET", "/", port, {{"Cookie", session.cookie}}));
  constexpr std::string_view kMeta = "name=\"velkin-csrf\" content=\"";
  const std::size_t at = page.body.find(kMeta);
  if (session.cookie.empty() || at == std::string::npos) return {};
  session.csrf = page.body.substr(at + kMeta.size(), 64);
  return session;
}

RawResponse PageSession::request(const std::string& method, const std::string& target, const std::string& body) const {
  std::vector<std::pair<std::string, std::string>> headers = {{"Cookie", cookie}, {"X-Velkin-CSRF", csrf}};
  if (!body.empty()) headers.emplace_back("Content-Type", "application/json");
  return rawExchange(port, buildRequest(method, target, port, headers, body));
}

DesktopProcess::DesktopProcess(const std::string& appDataRoot, std::vector<std::string> args,
                               const DesktopProcessOptions& options) {
  int fds[2];
  // Both ends close on exec but the dup2 copies do not, so the program holds the pipe only as its
  // output.
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  // No display unless a test gives one: the desktop then runs headless.
  std::vector<std::string> argv = {"/usr/bin/env", "LOCALAPPDATA=" + appDataRoot, "DISPLAY=" + options.display,
                                   "WAYLAND_DISPLAY="};
  // These follow the variables above, so a name given again here wins. They must come before the
  // binary, as env runs the first word that has no '='.
  argv.insert(argv.end(), options.env.begin(), options.env.end());
  argv.push_back(options.binary.empty() ? VELKIN_BINARY : options.binary);
  argv.insert(argv.end(), args.begin(), args.end());
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    ::dup2(fds[1], STDERR_FILENO);
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    ::execv(cargv[0], cargv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  outFd_ = fds[0];
}

std::string DesktopProcess::builtBinary() { return VELKIN_BINARY; }

DesktopProcess::~DesktopProcess() {
  // Once reaped, the pid may belong to another process, so it must not be signalled.
  if (!reaped_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (outFd_ >= 0) ::close(outFd_);
}

std::string DesktopProcess::waitForBootURL(std::chrono::milliseconds limit) {
  const std::regex link(R"(http://127\.0\.0\.1:(\d+)/__velkin_boot\?t=[0-9a-f]{64})");
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    std::smatch m;
    // All of out_ is searched each round, so a link split across two reads is still found, and
    // only once its 64 hex digits are there.
    if (std::regex_search(out_, m, link)) {
      port_ = std::stoi(m[1]);
      return m[0];
    }
    pollfd p{outFd_, POLLIN, 0};
    if (::poll(&p, 1, 100) == 1) {
      char buf[4096];
      const ssize_t n = ::read(outFd_, buf, sizeof buf);
      if (n <= 0) break;
      out_.append(buf, static_cast<std::size_t>(n));
    }
  }
  return "";
}

std::optional<int> DesktopProcess::waitExit(std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (true) {
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      reaped_ = true;
      char buf[4096];
      ssize_t n = 0;
      while ((n = ::read(outFd_, buf, sizeof buf)) > 0) out_.append(buf, static_cast<std::size_t>(n));
      // Death by a signal maps to 128 plus its number, as in a shell: SIGKILL (9) gives 137.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (std::chrono::steady_clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void DesktopProcess::signal(int sig) { ::kill(pid_, sig); }

}  // namespace velkin
