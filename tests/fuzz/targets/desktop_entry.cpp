// A desktop entry as the program reads it back (the uninstall entry, the autostart entry):
// parseDesktopEntry, entryValue, and renderDesktopEntry for what was read.
//
// Holds: every key read comes from the "[Desktop Entry]" group and holds no line feed; writing
// the keys read and reading them again gives the same keys (so a value with a line feed, a
// backslash or blanks at its ends never adds or changes a key); entryValue gives a key's last
// value; escaping and unescaping a value gives it back.
#include "fuzz_target.h"

#include "platform/desktop_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  const std::string_view text = fuzz::asText(data, size);
  const DesktopEntryKeys keys = parseDesktopEntry(text);
  for (const auto& [key, value] : keys) {
    FUZZ_CHECK(key.find('\n') == std::string::npos, "{} gave a key with a line feed", fuzz::excerpt(text));
    FUZZ_CHECK(unescapeDesktopEntryValue(escapeDesktopEntryValue(value)) == value, "value {} does not round-trip",
               fuzz::excerpt(value));
  }
  const std::string rendered = renderDesktopEntry(keys);
  const DesktopEntryKeys again = parseDesktopEntry(rendered);
  FUZZ_CHECK(again == keys, "{} read back as other keys from {}", fuzz::excerpt(text), fuzz::excerpt(rendered));
  if (!keys.empty()) {
    const std::string& key = keys.back().first;
    FUZZ_CHECK(entryValue(keys, key) == keys.back().second, "{}: not the last value of {}", fuzz::excerpt(text),
               fuzz::excerpt(key));
  }
  // The text's own value as one key of a written entry stays that value.
  const DesktopEntryKeys one = {{"X-Velkin-InstallLocation", std::string(text)}};
  FUZZ_CHECK(parseDesktopEntry(renderDesktopEntry(one)) == one, "{} as a value does not read back",
             fuzz::excerpt(text));
  return 0;
}
