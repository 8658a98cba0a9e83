// The proactive reminder settings in the app-data folder (.velkin-v07-proactive.json, with the
// legacy proactive.json beside it): loading over whatever the file holds, a save of what was
// loaded, and the quiet-hour texts that come from the file and from the page.
//
// Holds: loading never fails and gives times in "HH:MM"; saving what was loaded writes both
// files whole and alike (mode 0600), with at most 120 dismissed ids (the newest), and loading
// them again gives exactly what was saved; a time text that parses to minutes normalises to the
// same time, and normalising is stable.
#include "fuzz_target.h"

#include "common/files.h"
#include "conversation/profile/proactive_config.h"
#include "support/temp_dir.h"

#include <sys/stat.h>
#include <unistd.h>

namespace velkin {
namespace {

const std::string& scratch() {
  static const TempDir dir;
  return dir.path();
}

unsigned modeOf(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

bool isHHMM(const std::string& t) {
  return t.size() == 5 && t[2] == ':' && parseHHMMMinutes(t, -1) >= 0;
}

void checkTimeText(std::string_view text) {
  const std::string normal = normalizeHHMM(text, "fallback");
  FUZZ_CHECK(normal == "fallback" || isHHMM(normal), "{} normalised to {}", fuzz::excerpt(text), fuzz::excerpt(normal));
  FUZZ_CHECK(normalizeHHMM(normal, "fallback") == normal, "normalising {} again changes it", fuzz::excerpt(normal));
  const int minutes = parseHHMMMinutes(text, -1);
  if (minutes < 0) return;
  FUZZ_CHECK(minutes < 24 * 60 && normal == fmt::format("{:02}:{:02}", minutes / 60, minutes % 60),
             "{} is {} minutes but normalises to {}", fuzz::excerpt(text), minutes, fuzz::excerpt(normal));
}

void checkStore(std::string_view input) {
  const std::string& dir = scratch();
  const std::string current = proactiveConfigPath(dir);
  const std::string legacy = legacyProactiveConfigPath(dir);
  ::unlink(legacy.c_str());
  FUZZ_CHECK(writeFileAtomic(current, input, 0600).ok(), "cannot lay out {}", current);

  const ProactiveConfig loaded = loadProactiveConfig(dir);
  FUZZ_CHECK(isHHMM(loaded.quietStart) && isHHMM(loaded.quietEnd), "times {} {}", fuzz::excerpt(loaded.quietStart),
             fuzz::excerpt(loaded.quietEnd));

  const ProactiveConfig saved = updateProactiveConfig(dir, [](ProactiveConfig&) {}).config;
  FUZZ_CHECK(saved.dismissedIDs.size() <= kMaxDismissedIDs, "{} dismissed ids kept", saved.dismissedIDs.size());
  const std::size_t dropped = loaded.dismissedIDs.size() - saved.dismissedIDs.size();
  FUZZ_CHECK(std::equal(saved.dismissedIDs.begin(), saved.dismissedIDs.end(), loaded.dismissedIDs.begin() + dropped),
             "the newest dismissed ids were not the ones kept");
  const FileRead a = readFile(current);
  const FileRead b = readFile(legacy);
  FUZZ_CHECK(a.ok() && b.ok() && a.bytes == b.bytes, "the two files differ after a save");
  FUZZ_CHECK(modeOf(current) == 0600 && modeOf(legacy) == 0600, "modes {:o} {:o}", modeOf(current), modeOf(legacy));

  const ProactiveConfig reloaded = loadProactiveConfig(dir);
  FUZZ_CHECK(reloaded.enabled == saved.enabled && reloaded.quietStart == saved.quietStart &&
                 reloaded.quietEnd == saved.quietEnd && reloaded.dismissedIDs == saved.dismissedIDs,
             "the saved settings do not load back from {}", fuzz::excerpt(a.bytes));
}

}  // namespace
}  // namespace velkin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = velkin::fuzz::asText(data, size);
  velkin::checkTimeText(input);
  velkin::checkStore(input);
  return 0;
}
