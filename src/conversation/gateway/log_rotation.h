// Rotation of desktop.log and gateway.log at 4 MiB to one ".1" file.
//
// A log that a running writer holds open (this process's desktop.log, the gateway's gateway.log)
// is rotated by copying it to ".1" and emptying it in place, since its writer would otherwise go
// on writing into the moved file; other logs are renamed.
#pragma once

#include <functional>
#include <string>

namespace velkin {

inline constexpr long long kLogRotateBytes = 4LL * 1024 * 1024;

void rotateIfNeeded(const std::string& path, bool heldOpen);
// desktop.log, then gateway.log, in the app-data folder. isHeldOpen tells which are open.
void RotateAllLogs(const std::string& appDir, const std::function<bool(const std::string&)>& isHeldOpen);
// Every 45 minutes, for the life of the process.
void startLogRotation(const std::string& appDir, std::function<bool(const std::string&)> isHeldOpen);

}  // namespace velkin
