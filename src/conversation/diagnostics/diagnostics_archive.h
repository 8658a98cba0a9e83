// The diagnostics archive: one zip file in the app-data folder, "diagnose-<YYYYMMDD>-<HHMMSS>.zip"
// after the local time of the export (a second export within the same second replaces the
// first), holding in this order: summary.json, config.yaml, tavik.json, env.redacted.txt,
// identity.json, runtime-status.json, desktop.log, gateway.log, panic.log, README.txt. Every
// entry is deflated.
//
// Secrets are masked (redactSecrets) and sensitive log lines blanked (sanitizeDiagnosticLogText);
// besides, every occurrence of a secret value found in the profile's settings files is masked in
// every entry, so a key that a log line or URL repeats does not leak. The archive holds neither
// the persona text nor conversation text. A profile file that cannot be read is left out; a log
// that cannot be read is written as its error in brackets.
#pragma once

#include "common/clock.h"
#include "common/result.h"

#include <string>

namespace velkin {

class Desktop;

// <appDir>/diagnose-<YYYYMMDD>-<HHMMSS>.zip for the local time.
std::string diagnosticsArchivePath(const std::string& appDir, SystemTime at);

// Writes the archive for the export time; returns its path. Fails when the archive cannot be
// created or completed. One export runs at a time.
Result<std::string> buildDiagnostics(Desktop& desk, SystemTime at);

}  // namespace velkin
