/*
 * Starts dbus-daemon on a socket in the temporary folder and keeps the line it prints as the
 * address, waiting ten seconds at most; on any failure address_ stays empty.
 */
#include "support/private_bus.h"

#include <chrono>

namespace velkin {

PrivateBus::PrivateBus() {
  auto started = ChildProcess::start({"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                      "--address=unix:path=" + dir_.path() + "/bus", "--print-address=1"});
  if (!started.ok()) return;
  daemon_ = std::move(started).value();
  const LineRead line = daemon_->readLine(std::chrono::steady_clock::now() + std::chrono::seconds(10));
  if (line.state == LineRead::State::line) address_ = line.text;
}

PrivateBus::~PrivateBus() {
  if (daemon_) daemon_->kill();
}

}  // namespace velkin
