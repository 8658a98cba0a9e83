#include "platform/quit_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

namespace velkin {

namespace {

// The pipe's two ends, set once by installQuitSignals before any thread starts and only read
// afterwards (the handler cannot be handed anything else).
int signalPipe[2] = {-1, -1};

extern "C" void onQuitSignal(int sig) {
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(sig);
  [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &number, 1);
  errno = saved;
}

bool startedIgnored(int sig) {
  struct sigaction current {};
  return ::sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

}  // namespace

Status installQuitSignals() {
  if (::pipe2(signalPipe, O_CLOEXEC) != 0) return Error{std::string("quit signals: pipe: ") + std::strerror(errno)};
  // A burst of signals must never block a handler: extra numbers are dropped, one is enough.
  ::fcntl(signalPipe[1], F_SETFL, O_NONBLOCK);
  struct sigaction action {};
  action.sa_handler = onQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int sig : {SIGINT, SIGTERM}) {
    if (sig == SIGINT && startedIgnored(sig)) continue;
    if (::sigaction(sig, &action, nullptr) != 0) return Error{std::string("quit signals: ") + std::strerror(errno)};
  }
  return Status::success();
}

int waitQuitSignal() {
  unsigned char number = 0;
  while (signalPipe[0] >= 0) {
    const ssize_t n = ::read(signalPipe[0], &number, 1);
    if (n == 1) return number;
    if (n < 0 && errno == EINTR) continue;
    return 0;
  }
  return 0;
}

}  // namespace velkin
