// The settings file as the desktop loads it at start: config.json in the app-data folder, read,
// decoded, repaired and saved back by loadConfigFrom (a scripted WSL host with one distribution).
//
// Holds: loading never fails; a file that does not decode is kept, byte for byte, in
// config.json.broken and replaced by a whole settings file; whatever the file held, config.json
// afterwards decodes to exactly the settings the desktop runs with, is either the file as it was or
// the settings' own form (mode 0600); the repaired fields are usable; and the settings, encoded and
// decoded again, stay the same.
#include "fuzz_target.h"

#include "app/config_store.h"
#include "common/config.h"
#include "common/files.h"
#include "common/record_decode.h"
#include "common/text.h"
#include "support/fake_wsl_host.h"
#include "support/temp_dir.h"

#include <sys/stat.h>
#include <unistd.h>

namespace velkin {
namespace {

struct Fixture {
  TempDir dir;
  FakeWslHost host;

  Fixture() {
    host.setListing(utf16le("Ubuntu\r\n"));
    host.homes["Ubuntu"] = "/root";
  }
  std::string path(const char* name) const { return joinPath(dir.path(), name); }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

unsigned modeOf(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

std::string canonical(const Config& cfg) { return dumpJson(configJson(cfg), 2); }

}  // namespace
}  // namespace velkin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  const std::string_view input = fuzz::asText(data, size);
  const std::string file = fixture().path("config.json");
  const std::string broken = fixture().path("config.json.broken");
  ::unlink(broken.c_str());
  FUZZ_CHECK(writeFileAtomic(file, input, 0600).ok(), "cannot lay out {}", file);

  const Config cfg = loadConfigFrom(fixture().host, fixture().dir.path(), [](std::string_view) {
    return std::optional<std::string>();
  });

  Config asFiled;
  const bool decodes = decodeRecord(withoutBOM(input), asFiled).ok();
  if (!decodes) {
    const FileRead kept = readFile(broken);
    FUZZ_CHECK(kept.ok() && kept.bytes == input, "an undecodable file was not kept: {}", fuzz::excerpt(input));
  }

  const FileRead after = readFile(file);
  FUZZ_CHECK(after.ok(), "config.json is gone after loading {}", fuzz::excerpt(input));
  if (after.bytes != input) {
    FUZZ_CHECK(after.bytes == canonical(cfg), "config.json holds {} after loading", fuzz::excerpt(after.bytes));
    FUZZ_CHECK(modeOf(file) == 0600, "config.json has mode {:o}", modeOf(file));
  }
  Config reread;
  FUZZ_CHECK(decodeRecord(withoutBOM(after.bytes), reread).ok() && reread == cfg,
             "config.json does not hold the running settings after loading {}", fuzz::excerpt(input));

  FUZZ_CHECK(cfg.dayPort >= 1 && cfg.editorPort >= 1 && !cfg.dayRoot.empty(), "unrepaired settings from {}",
             fuzz::excerpt(input));
  Config again;
  FUZZ_CHECK(decodeRecord(canonical(cfg), again).ok() && again == cfg, "the settings change through their own form: {}",
             fuzz::excerpt(canonical(cfg)));
  return 0;
}
