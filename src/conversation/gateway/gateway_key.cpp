#include "conversation/gateway/gateway_key.h"

#include "common/files.h"
#include "common/text.h"
#include "common/tokens.h"
#include "platform/profile_file.h"
#include "platform/wsl_host.h"

namespace velkin {

namespace {

constexpr std::string_view kKeyLinePrefix = "API_SERVER_KEY=";
constexpr std::size_t kGatewayKeyBytes = 24;

std::optional<std::string> firstKeyLine(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = trimSpace(text.substr(start, end - start));
    if (line.starts_with(kKeyLinePrefix) && line.size() > kKeyLinePrefix.size()) {
      return std::string(line.substr(kKeyLinePrefix.size()));
    }
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace

Result<std::string> APIKey(WslHost& host, const Config& cfg) {
  const std::string path = profileFile(host, cfg, ".env");
  const auto lock = lockFile(path);  // concurrent first calls append one key, not several
  const FileRead file = host.shareRead(path);
  if (file.ok()) {
    if (auto key = firstKeyLine(file.bytes)) return *key;
  } else if (file.state != ReadState::missing) {
    return Error{file.error};
  }
  const Result<std::string> key = randomToken(kGatewayKeyBytes);
  if (!key.ok()) return key;
  // The old bytes stay as they were; the key line goes after them, and the file is replaced
  // whole so that no reader ever sees half a line.
  const std::string next = file.bytes + "\n" + std::string(kKeyLinePrefix) + key.value() + "\n";
  if (const Status st = host.shareWrite(path, next, 0600); !st.ok()) return Error{st.error()};
  const FileRead after = host.shareRead(path);
  if (after.ok()) {
    if (auto first = firstKeyLine(after.bytes)) return *first;
  }
  return key;
}

}  // namespace velkin
