// SOUL.md, the companion's persona file in the backend profile (its text: conversation/identity/persona_text.h).
//
// Written whole through the share (a unique temporary file renamed over it), mode 0600, into the
// profile folder, which is created (0700) when missing; so an interrupted write never leaves a
// truncated file behind.
#pragma once

#include "common/files.h"
#include "common/result.h"

#include <string>
#include <string_view>

namespace velkin {

struct Config;
class WslHost;

// SOUL.md as the host's share names it.
std::string soulPath(const WslHost& host, const Config& cfg);

// The file as it stands: ok, missing, or failed (it exists but cannot be read).
FileRead readSOULFile(const WslHost& host, const Config& cfg);

// Writes the whole text.
Status writeSOULFile(WslHost& host, const Config& cfg, std::string_view text);

// Whether the user's own text is in the file: an unreadable or missing file is not; otherwise
// isCustomizedSoulText with the stored hash.
bool soulIsCustomized(const FileRead& soul, std::string_view soulHash);

}  // namespace velkin
