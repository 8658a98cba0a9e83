// A D-Bus session bus of the test's own: a dbus-daemon listening on a socket in a temporary
// folder, ended (with its process group) when the object goes. Nothing else is on it, so a test
// decides which services exist. address() is what DBUS_SESSION_BUS_ADDRESS would hold; it is
// empty when dbus-daemon could not be started.
#pragma once

#include "platform/process.h"
#include "support/temp_dir.h"

#include <memory>
#include <string>

namespace velkin {

class PrivateBus {
 public:
  PrivateBus();
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  const std::string& address() const { return address_; }

 private:
  TempDir dir_;
  std::unique_ptr<ChildProcess> daemon_;
  std::string address_;
};

}  // namespace velkin
