/*
 * Works out backup names, shell commands and restore refusals from text alone, without touching a
 * file or running a command. Creation stores members relative to / and extraction unpacks there,
 * so the member checks compare names with roots stripped of their leading slash. tarListingLines
 * splits both kinds of listing, and blankFields cuts verbose lines into columns; both hand out
 * views into the listing, which must outlive them. A refusal check that returns nothing found no
 * reason to refuse.
 */
#include "lifecycle/backup_rules.h"

#include "common/text.h"
#include "platform/bash_runner.h"
#include "platform/wsl_paths.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace velkin {

namespace {

constexpr std::string_view kRefused = "备份包预检未通过：";
constexpr std::string_view kRefusedTail = "，已拒绝恢复";
constexpr std::uint64_t kMegabyte = 1024 * 1024;

std::string_view withoutLeadingSlash(std::string_view path) {
  if (path.starts_with('/')) path.remove_prefix(1);
  return path;
}

std::vector<std::string_view> blankFields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

std::string refusal(std::string_view what) { return std::string(kRefused) + std::string(what) + std::string(kRefusedTail); }

// In a mode such as -rwsr-sr-x, position 3 is the owner's execute letter and position 6 the
// group's. A small s means set-id with execute, a capital S set-id without it.
bool hasSetIdBit(std::string_view mode) {
  const auto setId = [&](std::size_t at) { return mode.size() > at && (mode[at] == 's' || mode[at] == 'S'); };
  return setId(3) || setId(6);
}

}  // namespace

std::vector<std::string_view> tarListingLines(std::string_view listing) {
  std::vector<std::string_view> lines;
  while (!listing.empty()) {
    const std::size_t end = listing.find('\n');
    std::string_view line = listing.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!trimSpace(line).empty()) lines.push_back(line);
    // A last line without a newline has been handled by now; going on would add 1 to npos, remove
    // nothing and loop forever.
    if (end == std::string_view::npos) break;
    listing.remove_prefix(end + 1);
  }
  return lines;
}

std::string winPathToWSL(std::string_view windowsPath) {
  if (windowsPath.starts_with('/') && !windowsPath.starts_with("//")) return std::string(windowsPath);
  const std::string cleaned = cleanWindowsPath(windowsPath);
  if (cleaned.size() <= 2 || cleaned[1] != ':' || (cleaned[2] != '\\' && cleaned[2] != '/')) return "";
  if (!isAsciiAlpha(cleaned[0])) return "";
  std::string rest = cleaned.substr(2);
  std::replace(rest.begin(), rest.end(), '\\', '/');
  // Setting bit 0x20 lowers an ASCII letter, C (0x43) to c (0x63), which relies on the
  // isAsciiAlpha test above. rest still begins with its slash.
  return "/mnt/" + std::string(1, static_cast<char>(cleaned[0] | 0x20)) + rest;
}

std::string unsafeTarMemberName(std::string_view member) {
  std::string name(member);
  std::replace(name.begin(), name.end(), '\\', '/');
  if (name.starts_with('/')) return "包含绝对路径成员 " + std::string(member);
  if (name.size() >= 2 && isAsciiAlpha(name[0]) && name[1] == ':') return "包含 Windows 盘符路径成员 " + std::string(member);
  std::string_view rest = name;
  while (true) {
    const std::size_t slash = rest.find('/');
    // Compares whole elements, so "a/../b" is refused at its second one while "a/..b" passes.
    if (rest.substr(0, slash) == "..") return "包含目录穿越成员 " + std::string(member);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return "";
}

bool memberWithinRoot(std::string_view member, std::string_view root) {
  while (root.size() > 1 && root.ends_with('/')) root.remove_suffix(1);
  if (!root.starts_with('/') || root == "/") return false;
  root.remove_prefix(1);
  if (member.starts_with("./")) member.remove_prefix(2);
  if (!member.starts_with(root)) return false;
  // The character after the root must be a slash: for root /home/u/p, "home/u/p2/x" shares the
  // prefix but has a 2 there and counts as outside.
  return member.size() == root.size() || member[root.size()] == '/';
}

std::optional<ListingRefusal> verboseListingRefusal(std::string_view listing) {
  const std::vector<std::string_view> lines = tarListingLines(listing);
  // Each kind of refusal gets its own pass over the lines, so a symbolic link on the last line is
  // reported ahead of a hard link on the first.
  for (std::string_view line : lines) {
    const std::vector<std::string_view> fields = blankFields(line);
    if (!fields.empty() && fields.front().starts_with('l')) {
      return ListingRefusal{refusal("包含符号链接成员"), std::string(fields.back())};
    }
  }
  for (std::string_view line : lines) {
    const std::vector<std::string_view> fields = blankFields(line);
    if (!fields.empty() && fields.front().starts_with('h')) {
      return ListingRefusal{refusal("包含硬链接成员"), std::string(line)};
    }
  }
  for (std::string_view line : lines) {
    const std::vector<std::string_view> fields = blankFields(line);
    if (fields.empty()) continue;
    const std::string_view mode = fields.front();
    // Names what is allowed, not what is banned: a type letter other than - or d is refused, even
    // one not foreseen here.
    if ((!mode.starts_with('-') && !mode.starts_with('d')) || hasSetIdBit(mode)) {
      return ListingRefusal{refusal("包含特殊文件成员"), std::string(line)};
    }
  }
  return std::nullopt;
}

std::optional<ListingRefusal> memberListingRefusal(std::string_view listing, std::string_view profile,
                                                   std::string_view dayRoot) {
  for (std::string_view line : tarListingLines(listing)) {
    const std::string_view member = trimSpace(line);
    if (std::string why = unsafeTarMemberName(member); !why.empty()) return ListingRefusal{refusal(why), why};
    // Lying under either root is enough. A parent folder of a root, such as home/ for /home/u/p,
    // is refused.
    if (!memberWithinRoot(member, profile) && !memberWithinRoot(member, dayRoot)) {
      const std::string why = "包含档案目录以外的成员 " + std::string(member);
      return ListingRefusal{refusal(why), why};
    }
  }
  return std::nullopt;
}

std::optional<std::uint64_t> listedMemberBytes(std::string_view verboseListing) {
  std::uint64_t total = 0;
  for (std::string_view line : tarListingLines(verboseListing)) {
    const std::vector<std::string_view> fields = blankFields(line);
    if (fields.size() < 3) return std::nullopt;
    // In "-rw-r--r-- u/g 1234 ..." the size is the third field. The number must fill the field, so
    // a device's "8,0" gives no total.
    const std::string_view text = fields[2];
    std::uint64_t size = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), size);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    // The sum sticks at UINT64_MAX instead of wrapping to a small number that would pass the
    // limits.
    total = size > UINT64_MAX - total ? UINT64_MAX : total + size;
  }
  return total;
}

std::optional<std::string> restoreSizeRefusal(std::uint64_t total, std::uint64_t ceiling, std::uint64_t freeBytes) {
  // Totals round up and free space rounds down, so a refusal for lack of space shows two different
  // figures: 1.2 MB against 1.1 MB reads as 2 and 1.
  const auto megabytes = [](std::uint64_t bytes) { return std::to_string(bytes / kMegabyte + (bytes % kMegabyte != 0)); };
  if (total > ceiling) {
    return refusal("解压后共 " + megabytes(total) + " MB，超过恢复上限 " + megabytes(ceiling) + " MB");
  }
  if (total > freeBytes) {
    return refusal("解压后共 " + megabytes(total) + " MB，超过磁盘可用空间 " + std::to_string(freeBytes / kMegabyte) + " MB");
  }
  return std::nullopt;
}

std::string backupFileName(std::string_view stamp, std::string_view suffix) {
  std::string name = "velkin-backup-" + std::string(stamp);
  if (!suffix.empty()) name += "-" + std::string(suffix);
  return name + std::string(kBackupSuffix);
}

std::optional<std::string> restorableBackupName(std::string_view name) {
  name = trimSpace(name);
  const std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  // A ".." refuses the name even in the middle of it, as in a..tar.gz.
  if (name.empty() || !name.ends_with(kBackupSuffix) || name.find("..") != std::string_view::npos) return std::nullopt;
  return std::string(name);
}

std::string createBackupScript(std::string_view archive, std::string_view profile, std::string_view dayRoot) {
  const std::string excludes(kBackupExcludes);
  const std::string target = shellQuote(archive);
  const std::string profileMember = shellQuote(withoutLeadingSlash(profile));
  std::string s;
  s += "tar " + excludes + " -czf " + target + " -C / " + profileMember + " " + shellQuote(withoutLeadingSlash(dayRoot)) +
       " 2>/dev/null\n";
  s += "rc=$?\n";
  s += "if [ \"$rc\" -le 1 ]; then echo day_root_included=1; exit 0; fi\n";
  // -c starts the archive anew, so nothing of the first attempt stays in it. Each status is saved
  // in rc at once because the test that follows would replace $?.
  s += "tar " + excludes + " -czf " + target + " -C / " + profileMember + "\n";
  s += "rc=$?\n";
  s += "if [ \"$rc\" -le 1 ]; then echo day_root_included=0; exit 0; fi\n";
  s += "exit \"$rc\"\n";
  return s;
}

std::string verboseListingCommand(std::string_view archive) { return "tar -tvzf " + shellQuote(archive); }
std::string nameListingCommand(std::string_view archive) { return "tar -tzf " + shellQuote(archive); }
// Members were stored without their leading slash, so -C / puts home/u/p back at /home/u/p.
std::string extractCommand(std::string_view archive) {
  return "tar -xzf " + shellQuote(archive) + " -C / --no-same-owner";
}

}  // namespace velkin
