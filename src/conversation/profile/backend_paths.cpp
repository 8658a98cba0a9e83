/*
 * Resolves names in the backend profile to share paths and reads JSON files through the share,
 * using the settings copy that a Paths holds. Both readJSONFile forms go through readJSONText, so
 * a read error or a byte-order mark ends the call before any decoding starts.
 */
#include "conversation/profile/backend_paths.h"

#include "common/config_store.h"
#include "common/text.h"
#include "conversation/sessions/memory_stats.h"
#include "platform/profile_file.h"
#include "platform/wsl_host.h"
#include "server/desktop.h"

namespace velkin {

// An empty clock function falls back to the system clock, so now() can call now_ without testing
// it.
BackendReaders::BackendReaders(WslHost& host, PyWorker& py, NowFunction now)
    : host_(host),
      py_(py),
      now_(now ? std::move(now) : NowFunction([] { return std::chrono::system_clock::now(); })),
      memoryCache_(std::make_unique<MemoryStatsCache>()) {}

// Defined here because destroying the unique_ptr needs the full MemoryStatsCache type, which the
// header merely declares.
BackendReaders::~BackendReaders() = default;

std::string Paths::unc(std::string_view path) const { return host().sharePath(cfg_.distro, path); }

std::string Paths::profileFile(std::string_view relative) const { return velkin::profileFile(host(), cfg_, relative); }

Result<std::string> Paths::readJSONText(const std::string& sharePath) const {
  FileRead file = host().shareRead(sharePath);
  if (!file.ok()) return Error{file.error};
  // The decoder would pass over a byte-order mark; these files are read as they are.
  if (std::string_view(file.bytes).starts_with(kUtf8BOM)) {
    return Error{"invalid character at the start of " + sharePath + ": byte-order mark"};
  }
  return std::move(file.bytes);
}

Result<Json> Paths::readJSONFile(const std::string& sharePath) const {
  const Result<std::string> text = readJSONText(sharePath);
  if (!text.ok()) return Error{text.error()};
  return parseJson(*text);
}

Paths pathsOf(Desktop& desk) { return Paths(desk.readers(), desk.config().current()); }

}  // namespace velkin
