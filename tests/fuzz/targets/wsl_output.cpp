// What wsl.exe and bash print, as the desktop decodes it: cleanWSLOutputBytes (UTF-16LE or
// UTF-8), the distribution listing read from it, and the home folder a bash run reports.
//
// Holds: decoded output is valid UTF-8 without NUL bytes; valid UTF-8 without NULs or a mark
// passes unchanged; decoding is stable (the text written as UTF-16LE with its mark, or decoded
// again as UTF-8, gives itself, less a leading mark); listed names are single trimmed lines; a
// reported home is accepted only as a clean absolute path.
#include "fuzz_target.h"

#include "common/text.h"
#include "platform/wsl_env.h"
#include "platform/wsl_paths.h"
#include "support/fake_wsl_host.h"

namespace velkin {
namespace {

void checkDecoding(std::string_view bytes) {
  const std::string out = cleanWSLOutputBytes(bytes);
  FUZZ_CHECK(isValidUTF8(out), "decoded output is not UTF-8: {}", fuzz::excerpt(out));
  FUZZ_CHECK(out.find('\0') == std::string::npos, "a NUL survived decoding: {}", fuzz::excerpt(bytes));
  // (Such text can never look like UTF-16: it holds no NUL and no FF byte.)
  if (isValidUTF8(bytes) && bytes.find('\0') == std::string_view::npos && !bytes.starts_with(kUtf8BOM)) {
    FUZZ_CHECK(out == bytes, "plain UTF-8 changed: {}", fuzz::excerpt(bytes));
  }
  const std::string_view stable = withoutBOM(out);
  FUZZ_CHECK(cleanUTF8OutputBytes(out) == stable, "decoding {} again changes it", fuzz::excerpt(out));
  FUZZ_CHECK(cleanWSLOutputBytes(utf16le(out, true)) == stable, "{} does not survive UTF-16", fuzz::excerpt(out));
}

void checkListing(std::string_view bytes) {
  FakeWslHost host;
  host.setListing(std::string(bytes));
  const auto names = listDistros(host);
  FUZZ_CHECK(names.ok(), "a finished listing failed: {}", names.error());
  for (const auto& name : *names) {
    FUZZ_CHECK(!name.empty() && trimmed(name) == name, "listed name {}", fuzz::excerpt(name));
    FUZZ_CHECK(name.find_first_of(std::string_view("\n\0", 2)) == std::string::npos, "listed name {}",
               fuzz::excerpt(name));
  }
}

void checkHome(std::string_view bytes) {
  FakeWslHost host;
  host.onRun = [&](const WslCommand&) { return finishedRun(std::string(bytes)); };
  const std::string home = detectWSLHome(host, "Ubuntu");
  if (home.empty()) return;
  FUZZ_CHECK(validateWSLPosixPath(home).ok() && trimmed(home) == home && !home.ends_with('/'), "home {} from {}",
             fuzz::excerpt(home), fuzz::excerpt(bytes));
  const DefaultPaths paths = resolveDefaultPathsForHome(home);
  FUZZ_CHECK(paths.root == home + "/velkin-v051", "root {} for home {}", fuzz::excerpt(paths.root), fuzz::excerpt(home));
}

}  // namespace
}  // namespace velkin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = velkin::fuzz::asText(data, size);
  velkin::checkDecoding(bytes);
  velkin::checkListing(bytes);
  velkin::checkHome(bytes);
  return 0;
}
