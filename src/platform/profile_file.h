// The backend profile's files as the desktop reaches them through the host's file share, and the
// locked read-modify-write of a profile file that holds one JSON object.
//
// A JSON object file is read with a UTF-8 byte-order mark skipped; a missing, empty or null file
// counts as {}. A file that cannot be read or decoded, or holds anything but an object, is an
// error, never "empty, then overwritten". An update runs under the file's lock (lockFile) and
// writes the whole file through the share (a unique temporary file that replaces the target, so a
// failed write leaves the old file), mode 0600: profile files may hold keys.
#pragma once

#include "common/json.h"
#include "common/result.h"

#include <functional>
#include <string>
#include <string_view>

namespace velkin {

struct Config;
class WslHost;

// <profile>/<relative> as the host's share names it.
std::string profileFile(const WslHost& host, const Config& cfg, std::string_view relative);

// Writes a file of the profile folder (a path from profileFile) whole, mode 0600, after creating
// the profile folder (0700) when it is missing.
Status writeProfileFile(WslHost& host, const Config& cfg, const std::string& path, std::string_view bytes);

// The file's object, without taking its lock. `name` names the file in the errors
// "<name> 无法解析，未改动：<why>" and "<name> 不是 JSON 对象，未改动"; an unreadable file gives
// the read's own error.
Result<Json> readProfileObject(const WslHost& host, const std::string& path, std::string_view name);

// Reads the object under the file's lock, lets `change` edit it, and writes it whole (indent < 0:
// compact). Nothing is written when the read fails.
Status updateProfileObject(WslHost& host, const std::string& path, std::string_view name,
                           const std::function<void(Json&)>& change, int indent = -1);

// Keeps what a file held before it is replaced because it could not be decoded: the bytes are
// written whole to "<path>.damaged", or to "<path>.damaged-2", "-3", ... when that name is taken
// (mode 0600). Returns the copy's path; the caller writes the file only when this succeeded.
Result<std::string> setAsideDamagedFile(WslHost& host, const std::string& path, std::string_view bytes);

}  // namespace velkin
