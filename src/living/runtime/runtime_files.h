// File steps of the day-service start that go through the host's share: bringing the engine
// plugin's files up to date, and the one-time backups beside the files the start rewrites.
#pragma once

#include "common/result.h"

#include <string>

namespace velkin {

class WslHost;

// Makes target hold the bytes of source: nothing is written when the target already holds
// exactly them; otherwise the target's folder is created (0700, with parents) and the target is
// written whole with the mode (a unique temporary file renamed over it). The first failing
// step's error is returned (reading the source first of all).
Status copyFileIfChanged(WslHost& host, const std::string& source, const std::string& target, unsigned mode);

// Writes <path>.bak-rc1 (mode 0600, the file's bytes as they are) unless that backup exists
// already or the file cannot be read. A backup is never refreshed. Failures are silent.
void backupOnce(WslHost& host, const std::string& path);

}  // namespace velkin
