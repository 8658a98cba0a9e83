// The gateway key in the backend profile's .env, a file the user and the installer edit: APIKey
// reads the first "API_SERVER_KEY=" line and appends a new key when there is none.
//
// Holds: a key always comes back, one line and not empty; the file's old bytes are never changed,
// only followed by "\nAPI_SERVER_KEY=<new key>\n", and only when the file had no usable key line;
// a new key is 32 URL-safe characters; asking again gives the same key and leaves the file alone.
#include "fuzz_target.h"

#include "conversation/gateway/gateway_key.h"
#include "platform/profile_file.h"
#include "support/fake_wsl_host.h"

namespace velkin {
namespace {

bool isURLSafe(const std::string& key) {
  for (const char c : key) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace
}  // namespace velkin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  const std::string input(fuzz::asText(data, size));
  FakeWslHost host;
  Config cfg;
  host.addFile(cfg.distro, cfg.profile + "/.env", input);
  const std::string path = profileFile(host, cfg, ".env");

  const Result<std::string> key = APIKey(host, cfg);
  FUZZ_CHECK(key.ok(), "no key from {}: {}", fuzz::excerpt(input), key.error());
  FUZZ_CHECK(!key->empty() && key->find('\n') == std::string::npos, "key {}", fuzz::excerpt(*key));
  const std::string after = host.shareRead(path).bytes;
  if (after != input) {
    FUZZ_CHECK(after == input + "\nAPI_SERVER_KEY=" + *key + "\n", ".env became {}", fuzz::excerpt(after));
    FUZZ_CHECK(key->size() == 32 && isURLSafe(*key), "new key {}", fuzz::excerpt(*key));
  } else {
    FUZZ_CHECK(input.find("API_SERVER_KEY=" + *key) != std::string::npos, "key {} is not in the file",
               fuzz::excerpt(*key));
  }

  const Result<std::string> again = APIKey(host, cfg);
  FUZZ_CHECK(again.ok() && *again == *key && host.shareRead(path).bytes == after, "the key of {} is not stable",
             fuzz::excerpt(input));
  return 0;
}
