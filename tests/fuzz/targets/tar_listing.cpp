// What tar listed of a backup archive before a restore (the verbose and the name listing, as the
// distribution's tar printed them): verboseListingRefusal and memberListingRefusal with
// unsafeTarMemberName, as the restore runs them.
//
// Holds: a listing is refused exactly when one of its lines is a link, a special or set-id member
// (verbose), or a name that is unsafe or lies outside both roots (names); a refusal's reason has
// the fixed frame; an unsafe name's reason ends with the name as listed. The members' sizes add
// up to at least each one's, and a total past the ceiling or the free space is refused in the
// same frame.
#include "fuzz_target.h"

#include "common/text.h"
#include "lifecycle/backup_rules.h"

#include <algorithm>
#include <charconv>

namespace {

std::string_view firstField(std::string_view line) {
  const std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  line.remove_prefix(start);
  return line.substr(0, line.find_first_of(" \t"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  const std::string_view listing = fuzz::asText(data, size);
  constexpr std::string_view kFrame = "备份包预检未通过：";
  constexpr std::string_view kTail = "，已拒绝恢复";

  bool refusable = false;
  for (std::string_view line : tarListingLines(listing)) {
    const std::string_view mode = firstField(line);
    const bool setId = (mode.size() > 3 && (mode[3] == 's' || mode[3] == 'S')) ||
                       (mode.size() > 6 && (mode[6] == 's' || mode[6] == 'S'));
    if (mode.empty()) continue;
    if (!(mode.starts_with('-') || mode.starts_with('d')) || setId) refusable = true;
  }
  const std::optional<ListingRefusal> verbose = verboseListingRefusal(listing);
  FUZZ_CHECK(verbose.has_value() == refusable, "{}: refused {}", fuzz::excerpt(listing), verbose.has_value());
  if (verbose) {
    FUZZ_CHECK(verbose->reason.starts_with(kFrame) && verbose->reason.ends_with(kTail), "{}", verbose->reason);
  }

  if (const std::optional<std::uint64_t> total = listedMemberBytes(listing)) {
    for (std::string_view line : tarListingLines(listing)) {
      std::string_view rest = line.substr(std::min(line.size(), line.find_first_not_of(" \t")));
      for (int field = 0; field < 2; ++field) {
        rest.remove_prefix(std::min(rest.size(), rest.find_first_of(" \t")));
        rest.remove_prefix(std::min(rest.size(), rest.find_first_not_of(" \t")));
      }
      std::uint64_t size = 0;
      const std::string_view digits = rest.substr(0, rest.find_first_of(" \t"));
      FUZZ_CHECK(std::from_chars(digits.data(), digits.data() + digits.size(), size).ec == std::errc() && size <= *total,
                 "{}: member of {} in a total of {}", fuzz::excerpt(line), fuzz::excerpt(digits), *total);
    }
    const std::optional<std::string> refused = restoreSizeRefusal(*total, 1 << 20, 1 << 19);
    FUZZ_CHECK(refused.has_value() == (*total > (1 << 19)), "total {} refused {}", *total, refused.has_value());
    if (refused) FUZZ_CHECK(refused->starts_with(kFrame) && refused->ends_with(kTail), "{}", *refused);
  }

  const std::string_view profile = "/home/u/.velkin-rc1";
  const std::string_view day = "/home/u/.velkin-day";
  std::optional<std::string> firstBad;
  for (std::string_view line : tarListingLines(listing)) {
    const std::string_view member = trimSpace(line);
    const std::string unsafe = unsafeTarMemberName(member);
    if (!unsafe.empty()) {
      FUZZ_CHECK(unsafe.ends_with(std::string(" ") + std::string(member)), "{} gave {}", fuzz::excerpt(member), unsafe);
      FUZZ_CHECK(member.find('/') == 0 || member.find('\\') == 0 || member.find("..") != std::string_view::npos ||
                     (member.size() > 1 && member[1] == ':'),
                 "{} called unsafe: {}", fuzz::excerpt(member), unsafe);
    }
    if (!firstBad && (!unsafe.empty() || (!memberWithinRoot(member, profile) && !memberWithinRoot(member, day)))) {
      firstBad = std::string(member);
    }
    if (unsafe.empty() && (memberWithinRoot(member, profile) || memberWithinRoot(member, day))) {
      std::string_view name = member;
      if (name.starts_with("./")) name.remove_prefix(2);
      FUZZ_CHECK(name.starts_with("home/u/.velkin-"), "{} admitted", fuzz::excerpt(member));
    }
  }
  const std::optional<ListingRefusal> names = memberListingRefusal(listing, profile, day);
  FUZZ_CHECK(names.has_value() == firstBad.has_value(), "{}: refused {}", fuzz::excerpt(listing), names.has_value());
  if (names) {
    FUZZ_CHECK(names->reason.starts_with(kFrame) && names->reason.ends_with(std::string(*firstBad) + std::string(kTail)),
               "{} gave {}", fuzz::excerpt(listing), names->reason);
  }
  return 0;
}
