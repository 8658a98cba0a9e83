// An update manifest (latest.json, or what the manifest address answered): decodeManifest as the
// check calls it, then the version split and comparison against the current version.
//
// Holds: a decoded manifest came from a JSON object (after a byte-order mark); any failure is the
// one "not JSON" text; the comparison is antisymmetric and agrees with the split parts; the
// address and checksum rules never throw, and a valid checksum is 64 hex digits; a plain http
// address that passes names the loopback as its whole host part (no user information, no other
// host); the download allowance is positive and never past the ceiling.
#include "fuzz_target.h"

#include "lifecycle/update_rules.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  const std::string_view bytes = fuzz::asText(data, size);
  const Result<UpdateManifest> manifest = decodeManifest(bytes);
  if (!manifest.ok()) {
    FUZZ_CHECK(manifest.error() == kManifestNotJSON, "{} gave {}", fuzz::excerpt(bytes), manifest.error());
    return 0;
  }
  const std::string& version = manifest->version;
  const int forward = versionCompare(version, "0.8.0");
  FUZZ_CHECK(forward == -versionCompare("0.8.0", version), "{} compares both ways differently", fuzz::excerpt(version));
  FUZZ_CHECK(versionCompare(version, version) == 0, "{} differs from itself", fuzz::excerpt(version));
  std::vector<std::int64_t> parts = splitVersion(version);
  FUZZ_CHECK(!parts.empty(), "{} split into nothing", fuzz::excerpt(version));
  parts.resize(std::max<std::size_t>(parts.size(), 3), 0);
  const std::vector<std::int64_t> current = {0, 8, 0};
  const int byParts = std::lexicographical_compare(parts.begin(), parts.end(), current.begin(), current.end()) ? -1
                      : std::equal(parts.begin(), parts.begin() + 3, current.begin()) &&
                              std::all_of(parts.begin() + 3, parts.end(), [](std::int64_t p) { return p == 0; })
                          ? 0
                          : 1;
  FUZZ_CHECK(forward == byParts, "{} compared {} against 0.8.0, its parts say {}", fuzz::excerpt(version), forward, byParts);
  const std::string sha = manifest->sha256;
  if (isValidSHA256Hex(sha)) FUZZ_CHECK(sha.size() == 64, "{} passed as a checksum", fuzz::excerpt(sha));
  const std::string& url = manifest->url;
  if (isAllowedRemoteUpdateURL(url) && url.starts_with("http://")) {
    const std::string_view rest = std::string_view(url).substr(7);
    const std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
    const std::string_view name = host.substr(0, host.find(':'));
    FUZZ_CHECK((name == "127.0.0.1" || name == "localhost") && host.find('@') == std::string_view::npos,
               "{} passed with the host part {}", fuzz::excerpt(url), fuzz::excerpt(host));
  }
  (void)cleanWinPath(url);
  const DownloadAllowance allowance = downloadAllowance(manifest->size);
  FUZZ_CHECK(allowance.bytes > 0 && allowance.bytes <= kDownloadCeilingBytes && !allowance.exceeded.empty(),
             "size {} allows {}", manifest->size, allowance.bytes);
  if (manifest->size > 0 && manifest->size <= kDownloadCeilingBytes) {
    FUZZ_CHECK(allowance.bytes == manifest->size, "size {} allows {}", manifest->size, allowance.bytes);
  }
  return 0;
}
